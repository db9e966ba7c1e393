// libfenstra.so as the shell loads it: every name the shell and scripts bind, no test hooks, and
// its own calls between its exports kept inside it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/vm/zorvvm.h"

namespace {

// Two loaded libraries share the names GETROLEGUID and daddbutton. The bridge's versions are
// called through its own handle, and the interposer's counter then tells whether a call inside the
// bridge strayed. The name checks need only the handles, while the later steps share one session
// and depend on their order: unbound calls first, then binding, then D_ADDBUTTON.
TEST(FenstraLibrary, ExportsWhatTheShellAndScriptsBindAndKeepsItsOwnCalls) {
  // RTLD_GLOBAL puts the interposer's names where libraries loaded later look first. It has to
  // precede the bridge: with RTLD_NOW the bridge's references are settled while it loads, so an
  // interposer arriving afterwards could not catch them and the zero counts below would prove
  // nothing.
  void* interposer = dlopen(INTERPOSER_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(interposer, nullptr) << dlerror();
  // RTLD_NOW makes an unresolved function fail here, with the reason from dlerror, instead of at
  // its first call. RTLD_LOCAL keeps the bridge's names out of the global scope, so the test
  // reaches them through this handle.
  void* bridge = dlopen(FENSTRA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(bridge, nullptr) << dlerror();
  const char* shellBinds[] = {"debugRun", "debugStop", "SetStyle", "GetDrawFunctions", "BlueResize", "BluePaint",
                              "SetInterVMReturn", "GT_SETAPPEXITFLAG", "InitGraphicMode", "InitDatabases",
                              "StartGrayForm", "DestroyGrayVM", "CloseApplication", "DoGrayFunc", "DReadKey",
                              "InitCppIDE", "IdeStop", "forshellCheckReindex", "SetScaleIDE", "CloseMashine",
                              "LoadInternalFuncs"};
  // EXPECT rather than ASSERT lets the loop go on after a missing name, so one run reports them
  // all.
  for (const char* name : shellBinds) EXPECT_NE(dlsym(bridge, name), nullptr) << name;
  // Lookup is case sensitive, so GetRoleGuid and GETROLEGUID are two separate exports and both
  // must be present.
  const char* scriptsCall[] = {
      "SETMSGFONT", "YESNOCANCELMSG", "YESNOMSG", "OKCANCELMSG", "CONFIRMMSG", "D_CUSTOMMSG", "ERRORMSG", "WARNINGMSG",
      "PROGRESSINIT", "PROGRESSUPDATE", "PROGRESSUPDATECAPTION", "PROGRESSHIDE", "UPDATESTATUSTEXT", "SHOWHINT",
      "HIDEHINT", "SHOWBUSYPANEL", "HIDEBUSYPANEL", "ISBUSYPANEL", "DEBUGPRINT", "D_ADDBUTTON", "D_ADDMENU",
      "D_HIDEBUTTONS", "ENDADDBUTTONS", "DISABLEBUTTON", "ENABLEBUTTON", "D_DISABLEKEY", "D_ENABLEKEY", "LISTSHOW",
      "LISTHIDE", "LISTCOLS", "LISTFILL", "LISTFOCUS", "LISTVISIBLE", "CREATEMEMO", "HIDEMEMO", "GETMEMOTEXT",
      "INSERTMEMOTEXT", "SHOWF10", "HIDEF10", "SHOWCHILDFORM", "STARTFAIL", "VMSTOP", "GETFORMCAPTION",
      "SETFORMCAPTION", "LOADDFMFILE", "LINKCONTROL", "ADDMENUITEM", "SETSTRBYPTR", "GETSTRBYPTR", "SETBOOLBYPTR",
      "GETBOOLBYPTR", "SETINTBYPTR", "SETINTBYPTRREF", "GETINTBYPTR", "SETCOLUMNBOOL", "GETCOLUMNBOOL",
      "SETCOLUMNINT", "GETCOLUMNINT", "SETCOLUMNSTR", "GETCOLUMNSTR", "COMBOADDITEM", "COMBODELITEM",
      "COMBOSETSTYLE", "CLOSEFORM", "MENUPOPUP", "SETACTIVE", "SETFOCUSTOCONTROL", "ADDHOTKEY", "SETSAVEHOTKEY",
      "REFERCALLEREXECUTE", "DSETDATASET", "DATASETREFRESH", "GETFIELDINTPROPERTY", "GETFIELDSTRPROPERTY",
      "SETFIELDSTRPROPERTY", "SETFIELDVALUE", "DATASET_SCOPE", "DATASET_SEEK", "GETARMCODE",
      "GETIDSUBSYSTEMACTIVEFORM", "GETIDSTARTNODEACTIVEFORM", "GetRoleGuid", "GETROLEGUID", "GETSERVERNAME",
      "GETCURRENTDATABASETYPE", "GETSERVERPORT", "GETEXEPATH", "SHOWGRABOXMENU", "POPFILE", "VIEW", "STARTVIEWRTF",
      "SHOWPROVODKAEDITOR", "STARTCUBE", "SRVSETLOCK", "WRITELABELINFODAT", "UP4SAVELABELINFODAT",
      "SETFR_PATHTODBWORK_SYSUPGRADE", "CLOSEAPP", "ENABLEZORV5", "EXECUTESP", "ALL_INDEX", "EXECUTESHELLMETHOD",
      "CALLGRAYFUNC", "GETVIRTUALMASHINE", "RETURNRESULTTOBLUE", "RUNGRAYFROMBLUE"};
  for (const char* name : scriptsCall) EXPECT_NE(dlsym(bridge, name), nullptr) << name;
  const char* nativeCodeCalls[] = {"DSetVarNamePublicArrayForGrayVM", "DSetVarNamePublicToNILForGrayVM",
                                   "frSetFRPublic", "frPrintReport", "frPrintReportDefault", "frRunReportDesigner",
                                   "frPrintReportDialog", "frSelectReportTemplate", "frSetTemplateDefault",
                                   "frBrowseFolder", "frShowArcReport", "zdaSelectCategory", "zdaGetParentCategoryGuid",
                                   "zdaUpgrade", "zdaUpgrade2", "zdaAaddTable", "zdaCloseDatabase", "zdaOpenDatabase",
                                   "zdaCreatePro", "zdaCopyTable", "zdaSzv4", "zdaChangeFields", "zdaCallFunction"};
  for (const char* name : nativeCodeCalls) EXPECT_NE(dlsym(bridge, name), nullptr) << name;
  // Here a null result is the pass: the library under test must be built without this hook.
  EXPECT_EQ(dlsym(bridge, "BridgeTestUnbind"), nullptr);

  // The script name GetRoleGuid calls the bridge's own GETROLEGUID, not the host's.
  DynVMSession* vm = dynvmCreate(0, 2);
  vm->hostModule = nullptr;
  // dlsym yields an untyped pointer, so the compiler cannot check this cast; the signature written
  // here must match the export exactly.
  reinterpret_cast<void (*)(DynVMSession*)>(dlsym(bridge, "GetRoleGuid"))(vm);
  auto interposed = reinterpret_cast<int (*)()>(dlsym(interposer, "InterposerCalls"));
  // The counter starts at 0, and a call that reached the host's GETROLEGUID would have made it 1.
  EXPECT_EQ(interposed(), 0);
  // Before anything is bound, the C forwards call nothing and say so.
  EXPECT_EQ(reinterpret_cast<int32_t (*)()>(dlsym(bridge, "zdaCreatePro"))(), 0);
  EXPECT_EQ(reinterpret_cast<int32_t (*)(const char*, const char*)>(dlsym(bridge, "frSetFRPublic"))("a", "b"), 0);

  // The console forms' own callbacks and builders, and the script library's window.
  const char* consoleForms[] = {"blueCreateForm4SHELL", "BlueFormInit", "BlueFormCreate", "blueCreateConsoleForm",
                                "blueCreateForm", "daddbutton", "daddmenu", "dhidebuttons", "DEndAddButtons",
                                "denablebutton", "denablemenu", "dmouserow", "dmousecol", "dsetcursor", "dsetpos",
                                "DCreateListView", "DColsListView", "DFillListView", "DHideListView",
                                "DFocusListView", "DVisibleListView", "DCreateMemo", "DHideMemo", "DGetMemoText",
                                "DGetMemoTextLength", "DInsertMemoText", "ddestroy_child_form", "gtProgressInit",
                                "gtProgressUpdate", "gtProgressHide", "xsRunBdllCreateForm",
                                "xsForRunBdllWindowClass"};
  for (const char* name : consoleForms) EXPECT_NE(dlsym(bridge, name), nullptr) << name;
  // Bound on a host without the names, the table holds the bridge's own daddbutton, never the
  // one of the same name that the process exports.
  Dl_info vmLibrary{};
  // dladdr returns 0 on failure; otherwise it gives the path of the library holding dynvmCreate,
  // which the next step needs.
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&dynvmCreate), &vmLibrary));
  // RTLD_NOLOAD loads nothing: it returns a handle to the copy already in the process, or null if
  // there is none.
  vm->hostModule = dlopen(vmLibrary.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  // Binding comes after hostModule is set and before D_ADDBUTTON, whose call is meant to go
  // through the bound table.
  reinterpret_cast<int32_t (*)(DynVMSession*)>(dlsym(bridge, "LoadInternalFuncs"))(vm);
  reinterpret_cast<void (*)(DynVMSession*)>(dlsym(bridge, "D_ADDBUTTON"))(vm);
  // The count is never reset, so it covers both calls; if only this check fails, the stray call
  // came after the first one.
  EXPECT_EQ(interposed(), 0);
  dynvmSessionDestroy(vm);
}

}  // namespace
