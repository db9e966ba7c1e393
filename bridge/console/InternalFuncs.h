// The bridge's table of the shell's host callbacks, bound once per process by name in the module
// that hosts the VM. Every forwarder calls the shell through it; an entry the host lacks is null.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/vm/hostcatalogue.h"

namespace zorv::dsfunc {
// The console's end notice: no shell of this system exports it; another host may.
using VM_TERM = void(DynVMSession* vm);
}  // namespace zorv::dsfunc

// The rows in lookup order. Where the system's argument list carries no room for a buffer, the row
// binds the export's sized form.
#define ZORV_INTERNAL_FUNCS(X)                                                                                        \
  X(VM_TERM) X(dBlueInit) X(SetMsgFont2) X(YesNoCancelMsg2) X(YesNoMsg2) X(OkCancelMsg2) X(ConfirmMsg2) X(ErrorMsg2)  \
  X(WarningMsg2) X(ProgressInit2) X(ProgressUpdate2) X(ProgressHide2) X(ShowNotepad) X(daddbutton) X(daddmenu)        \
  X(dhidebuttons) X(DEndAddButtons) X(dmouserow) X(dmousecol) X(denablebutton) X(denablemenu)                         \
  X(ddestroy_child_form) X(DCreateListView) X(DHideListView) X(DColsListView) X(DFillListView) X(DFocusListView)      \
  X(DVisibleListView) X(DCreateMemo) X(DHideMemo) X(DGetMemoTextSized) X(DGetMemoTextLength) X(DInsertMemoText)       \
  X(ShowGraBoxMenu) X(DispClear) X(CustomMsg2) X(ProgressUpdateCaption2) X(UpdateStatusText2) X(DSrvSetLock)          \
  X(dloaddfmfile) X(dsetboolbyptr) X(dgetboolbyptr) X(dsetintbyptr) X(dgetintbyptr) X(dsetstrbyptr)                   \
  X(dgetstrbyptr) X(DSetColumnBoolByPtr) X(DGetColumnBoolByPtr) X(DSetColumnIntByPtr) X(DGetColumnIntByPtr)           \
  X(DSetColumnStrByPtr) X(DGetColumnStrByPtr) X(dcomboadditem) X(dcombodelitem) X(dcombosetstyle) X(DAddMenuItem)     \
  X(dlinkcontrol) X(dcreate_child_form) X(ddatasetrefresh) X(DCloseForm) X(DExecuteSPSized) X(DAll_Index)             \
  X(UpdateBeforeSave) X(SetFrPublic) X(FR_PrintReport) X(FR_PrintDefault) X(FR_RunReportDesigner)                     \
  X(FR_PrintReportDialog) X(ZDA_SelectCategory) X(FR_SelectReportTemplate) X(FR_SetTemplateDefault)                   \
  X(ZDA_GetParentCategoryGUID) X(ZDA_Upgrade) X(ZDA_Upgrade2) X(BrowseFolder) X(ZDA_AddTable) X(ZDA_CloseDatabase)    \
  X(ZDA_OpenDatabase) X(ZDA_CreatePro) X(ZDA_CopyTable) X(ZDA_Szv4) X(ZDA_Change_Fields) X(FR_ShowArcReport)          \
  X(ZDA_Call_Function) X(dshowprovodkaeditorSized) X(drefercallerexecute) X(dpopupmenupopup) X(dstartcube)            \
  X(DGetFieldIntProperty) X(DSetActive) X(DAddHotKey) X(DSetFocusToControl) X(DSetFieldValue) X(DDatasetScope)        \
  X(DDSSeek) X(DFreeShellMemory) X(DPopFile) X(DWriteLabelInfoDat) X(DRunGrayFromBlue)                                \
  X(GetCodeSubsystemActiveFormSized) X(GetIDSubsystemActiveFormSized) X(GetIDStartNodeActiveFormSized)                \
  X(GetRoleGuidSized) X(GetServerNameSized) X(GetCurrentDataBaseTypeSized) X(GetServerPort) X(DGetFieldStrProperty)   \
  X(DSetFieldStrProperty)                                                                                             \
  X(StartViewRtf) X(DSetDataset) X(xbsDebugPrint) X(DCancelGlobalClose) X(ShowHint) X(HideHint) X(DShowBusyPanel)     \
  X(DHideBusyPanel) X(DIsBusyPanel) X(SetFR_PathToDBWork) X(DSaveLabelInfoDat) X(DGetExePath)                         \
  X(DSetVarNamePublicArrayForGrayVM) X(DSetVarNamePublicToNILForGrayVM) X(CloseApp) X(DSetHotKey) X(DEnableZorv5)     \
  X(DCallGrayFunc) X(DStartFormState) X(vmstop) X(ShowHideF10) X(dshow_child_form)

namespace zorv::bridge {

struct InternalFuncsTable {
  std::atomic<int32_t> bound{0};
#define ZORV_TABLE_ENTRY(name) dsfunc::name* name = nullptr;
  ZORV_INTERNAL_FUNCS(ZORV_TABLE_ENTRY)
#undef ZORV_TABLE_ENTRY
};

extern InternalFuncsTable InternalFuncs;
// The VM's application record (AppGetPointer), kept by the binding: the host's module and main
// window as the host gave them to dynvmAppInit.
extern void** VmAppRecord;

// A stand-in the bridge gives for a row the host may lack (its own console form's callbacks): a
// missing name takes it, without a box. Given before the binding.
template <class F>
void SetInternalFuncDefault(F* InternalFuncsTable::*entry, F* fn);

// The number of rows, and of rows the binding filled.
int InternalFuncsRowCount();
int InternalFuncsBoundCount();
// Zero-fills the table (flag and entries); the next binding runs again. The kit's start-up and
// tests use it; nothing binds concurrently with it.
void ClearInternalFuncs();
// Binds the table on the calling session's host module unless it is bound already (the
// forwarders' first call when no entry point bound it before).
void EnsureInternalFuncs(DynVMSession* vm);

extern InternalFuncsTable InternalFuncsDefaults;

template <class F>
void SetInternalFuncDefault(F* InternalFuncsTable::*entry, F* fn) {
  InternalFuncsDefaults.*entry = fn;
}

}  // namespace zorv::bridge

// Binds the table by name in the session's host module, once per process; a missing name gets a
// message box of its own (VM_TERM excepted). Always 1.
extern "C" __attribute__((visibility("default"))) int32_t LoadInternalFuncs(DynVMSession* vm);
