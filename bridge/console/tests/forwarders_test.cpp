// Every VM-callable forwarder as a script calls it: the fixture's script runs the call in the real
// VM, the fake shell records the exact arguments it received, and the script's result is checked.
// The recording shell stands in because only it can show what each argument arrived as; the same
// calls reach the real shell library in seams_test.cpp and shelllibrary_test.cpp.
#include "bridgetest.h"

namespace bridgetest {
namespace {

// Runs the tables given to Expect. A row holds the script call, the lines the fake shell must
// record, the result, and then optionally the integer answers, the texts and the cells to prepare.
// Results are written with a type letter, such as N:7, C:x or L:.T.; U is a call that gives no
// value. A row with an empty list of lines demands that the shell is not called at all.
class Forwarders : public BridgeTest {};

TEST_F(Forwarders, MessagesProgressAndStatus) {
  // With a console present, each message box row expects a CONSOLEREFRESH line before the shell's
  // own call; the progress and hint rows expect none.
  console.present = true;
  // Rows with fewer parameters fix the defaults: a missing number arrives as 0 and a missing text
  // as null. ERRORMSG and WARNINGMSG give N:0 although the shell's functions return nothing.
  // PROGRESSINIT takes one number and fills in the other bound by its sign: 100 is sent as 100, 0
  // and -5 as -5, -1. The 42 in the lines is the script's window, which the forwarder adds.
  Expect({
      {"SETMSGFONT(\"Arial\", 12)", {"SetMsgFont2(\"Arial\", 12)"}, "U"},
      {"YESNOCANCELMSG(\"Да?\", 1, 2, 3)", {"CONSOLEREFRESH", "YesNoCancelMsg2(\"Да?\", 1, 2, 3)"}, "N:7",
       {{"YesNoCancelMsg2", 7}}},
      {"YESNOMSG(\"Q\", 2)", {"CONSOLEREFRESH", "YesNoMsg2(\"Q\", 2, 0, 0)"}, "N:-1", {{"YesNoMsg2", -1}}},
      {"YESNOMSG(\"Q\")", {"CONSOLEREFRESH", "YesNoMsg2(\"Q\", 0, 0, 0)"}, "N:0"},
      {"OKCANCELMSG()", {"CONSOLEREFRESH", "OkCancelMsg2(null, 0, 0, 0)"}, "N:-1", {{"OkCancelMsg2", -1}}},
      {"CONFIRMMSG(\"Q\", 1, 0, 1)", {"CONSOLEREFRESH", "ConfirmMsg2(\"Q\", 1, 0, 1)"}, "N:1", {{"ConfirmMsg2", 1}}},
      {"D_CUSTOMMSG(\"Cap\", \"Txt\", \"'A' 1 'B' 2\", 3, 1)",
       {"CONSOLEREFRESH", "CustomMsg2(\"Cap\", \"Txt\", \"'A' 1 'B' 2\", 3, 1)"}, "N:2", {{"CustomMsg2", 2}}},
      {"ERRORMSG(\"Err\", 0, 1)", {"CONSOLEREFRESH", "ErrorMsg2(\"Err\", 0, 1)"}, "N:0"},
      {"WARNINGMSG(\"W\")", {"CONSOLEREFRESH", "WarningMsg2(\"W\", 0, 0)"}, "N:0"},
      {"PROGRESSINIT(100, \"Cap\")", {"ProgressInit2(vm, 42, 100, 0, \"Cap\")"}, "N:0"},
      {"PROGRESSINIT(-5, \"Cap\")", {"ProgressInit2(vm, 42, -5, -1, \"Cap\")"}, "N:0"},
      {"PROGRESSUPDATE(7)", {"ProgressUpdate2(vm, 42, 7)"}, "N:0"},
      {"PROGRESSUPDATECAPTION(\"c\")", {"ProgressUpdateCaption2(vm, 42, \"c\")"}, "N:0"},
      {"PROGRESSHIDE()", {"ProgressHide2()"}, "N:0"},
      {"UPDATESTATUSTEXT(\"s\")", {"UpdateStatusText2(vm, 42, 0, \"s\")"}, "U"},
      {"SHOWHINT(\"h\", 3, 4)", {"ShowHint(42, 3, 4, \"h\")"}, "U"},
      {"HIDEHINT()", {"HideHint()"}, "U"},
      {"SHOWBUSYPANEL(\"b\")", {"DShowBusyPanel(42, \"b\")"}, "U"},
      {"HIDEBUSYPANEL()", {"DispClear(vm, 42)", "DHideBusyPanel(42)"}, "U"},
      {"ISBUSYPANEL()", {"DIsBusyPanel(42)"}, "L:.T.", {{"DIsBusyPanel", 1}}},
      {"DEBUGPRINT(\"d\")", {"xbsDebugPrint(\"d\")"}, "U"},
  });
  // The rows above have all gone to the shell's functions, so the fixture's own list of boxes must
  // have stayed empty.
  EXPECT_TRUE(TakeBoxes().empty());
}

// Covers the calls that act on the script's own window, so each script call leaves the window out
// and each recorded line has it as 42.
TEST_F(Forwarders, TheScriptWindow) {
  // Pairs such as DISABLEBUTTON and ENABLEBUTTON share one export and differ only in its last
  // argument, 0 or 1. D_ADDBUTTON with a 5 in place of the code block passes null. LISTVISIBLE
  // turns any nonzero answer, here -1, into .T. Reading the memo takes two calls: the length asked
  // for first becomes the capacity of the second, and the column and line reach the script's
  // variables only if they were passed by reference.
  Expect({
      {"D_ADDBUTTON(\"Ok\", 0, 13, {|| 1}, \"hint\", .T.)", {"daddbutton(vm, 42, \"Ok\", 0, 13, B, \"hint\", 1)"}, "U"},
      {"D_ADDBUTTON(\"Ok\", 1, 0, 5, \"h\")", {"daddbutton(vm, 42, \"Ok\", 1, 0, null, \"h\", 0)"}, "U"},
      {"D_ADDMENU(\"Item\", 7, {|| 2}, \"h\", .T.)", {"daddmenu(vm, 42, \"Item\", 7, B, \"h\", 1)"}, "U"},
      {"D_HIDEBUTTONS()", {"dhidebuttons(vm, 42)"}, "U"},
      {"ENDADDBUTTONS()", {"DEndAddButtons(42)"}, "U"},
      {"DISABLEBUTTON(2)", {"denablebutton(42, 2, 0)"}, "U"},
      {"ENABLEBUTTON(2)", {"denablebutton(42, 2, 1)"}, "U"},
      {"D_DISABLEKEY(9)", {"denablemenu(42, 9, 0)"}, "U"},
      {"D_ENABLEKEY(9)", {"denablemenu(42, 9, 1)"}, "U"},
      {"LISTSHOW(3)", {"DCreateListView(42, 3)"}, "U"},
      {"LISTHIDE()", {"DHideListView(42)"}, "U"},
      {"LISTCOLS(\"Имя;10\")", {"DColsListView(42, \"Имя;10\")"}, "U"},
      {"LISTFILL(\"x\")", {"DFillListView(42, \"x\")"}, "U"},
      {"LISTFOCUS()", {"DFocusListView(42)"}, "U"},
      {"LISTVISIBLE()", {"DVisibleListView(42)"}, "L:.T.", {{"DVisibleListView", -1}}},
      {"LISTVISIBLE()", {"DVisibleListView(42)"}, "L:.F."},
      // the caret column goes before the caret row, the text last; Ctrl+W saves while it is open
      {"CREATEMEMO(1, 2, 10, 40, \"text\", 3, 4)", {"DSetHotKey(0, \"Ctrl+W\")", "DCreateMemo(42, 1, 2, 10, 40, 4, 3, \"text\")"},
       "N:0"},
      {"HIDEMEMO()", {"DHideMemo(42)", "DSetHotKey(0, \"F10\")"}, "N:5", {{"DHideMemo", 5}}},
      {"Trio(GETMEMOTEXT(@nA, @nB), nA, nB)", {"DGetMemoTextLength(42)", "DGetMemoTextSized(42, buffer, 5, &0, &0)"},
       "C:C:hello N:4 N:3", {{"DGetMemoTextLength", 5}}, {{"DGetMemoTextSized", "hello"}}, {{"line", 4}, {"column", 3}}},
      // the memo grew between the length and the copy: only what fits comes back
      {"GETMEMOTEXT()", {"DGetMemoTextLength(42)", "DGetMemoTextSized(42, buffer, 3, &0, &0)"}, "C:hel",
       {{"DGetMemoTextLength", 3}}, {{"DGetMemoTextSized", "hello"}}},
      {"INSERTMEMOTEXT(\"ins\")", {"DInsertMemoText(42, \"ins\")"}, "N:0"},
      {"SHOWF10()", {"ShowHideF10(vm, 42, 1)"}, "U"},
      {"HIDEF10()", {"ShowHideF10(vm, 42, 0)"}, "U"},
      {"STARTFAIL()", {"DStartFormState(0, 42)"}, "U"},
  });
}

// Covers calls that name a form, control or data set by number, and above all what happens when
// that number is 0.
TEST_F(Forwarders, FormsControlsAndDataSets) {
  // For many of these calls a 0 handle never reaches the shell and gives .F., 0, an empty text or
  // no value. The setters give back the value passed and not the shell's answer: SETINTBYPTR
  // returns 7 although 99 is prepared. A text from the shell's heap must be followed by
  // DFreeShellMemory, except when it is null, where the script gets an empty text and nothing is
  // released. LINKCONTROL without a by-reference variable fails with an error before the shell is
  // asked.
  Expect({
      {"LOADDFMFILE(\"form.dfm\", {1})", {"dloaddfmfile(\"form.dfm\", A)"}, "N:5", {{"dloaddfmfile", 5}}},
      {"LOADDFMFILE(\"form.dfm\", 3)", {"dloaddfmfile(\"form.dfm\", null)"}, "N:0"},
      {"LINKCONTROL(\"Edit1\", 5, @nA)", {"dlinkcontrol(\"Edit1\", 5, N:5)"}, "N:9", {{"dlinkcontrol", 9}}},
      {"LINKCONTROL(\"Edit1\", 5, nA)", {}, "E:9997 CTRL"},
      {"ADDMENUITEM(3, \"Cap\", {|| 1}, 4)", {"DAddMenuItem(3, \"Cap\", B, 4)"}, "U"},
      {"SETSTRBYPTR(3, \"Caption\", \"x\")", {"dsetstrbyptr(3, \"Caption\", \"x\")"}, "C:x"},
      {"GETSTRBYPTR(3, \"Caption\")", {"dgetstrbyptr(3, \"Caption\")", "DFreeShellMemory(\"Значение\")"}, "C:Значение",
       {}, {{"dgetstrbyptr", "Значение"}}},
      {"GETSTRBYPTR(3, \"Caption\")", {"dgetstrbyptr(3, \"Caption\")"}, "C:"},
      {"SETBOOLBYPTR(3, \"Visible\", .T.)", {"dsetboolbyptr(3, \"Visible\", 1)"}, "L:.T."},
      {"GETBOOLBYPTR(3, \"Visible\")", {"dgetboolbyptr(3, \"Visible\")"}, "L:.T.", {{"dgetboolbyptr", -1}}},
      {"SETINTBYPTR(3, \"Tag\", 7)", {"dsetintbyptr(3, \"Tag\", 7)"}, "N:7", {{"dsetintbyptr", 99}}},
      {"GETINTBYPTR(3, \"Tag\")", {"dgetintbyptr(3, \"Tag\")"}, "N:11", {{"dgetintbyptr", 11}}},
      {"GETCOLUMNBOOL(3, 2, \"Visible\")", {"DGetColumnBoolByPtr(3, 2, \"Visible\")"}, "L:.T.",
       {{"DGetColumnBoolByPtr", -1}}},
      {"SETCOLUMNBOOL(3, 2, \"Visible\", .F.)", {"DSetColumnBoolByPtr(3, 2, \"Visible\", 0)"}, "L:.F."},
      {"SETCOLUMNINT(3, 2, \"Width\", 80)", {"DSetColumnIntByPtr(3, 2, \"Width\", 80)"}, "N:80"},
      {"GETCOLUMNINT(3, 2, \"Width\")", {"DGetColumnIntByPtr(3, 2, \"Width\")"}, "N:80", {{"DGetColumnIntByPtr", 80}}},
      {"SETCOLUMNSTR(3, 2, \"Title\", \"T\")", {"DSetColumnStrByPtr(3, 2, \"Title\", \"T\")"}, "C:T"},
      {"GETCOLUMNSTR(3, 2, \"Title\")", {"DGetColumnStrByPtr(3, 2, \"Title\")", "DFreeShellMemory(\"T\")"}, "C:T", {},
       {{"DGetColumnStrByPtr", "T"}}},
      {"COMBOADDITEM(4, \"x\")", {"dcomboadditem(4, \"x\")"}, "L:.T."},
      {"COMBODELITEM(4, 1)", {"dcombodelitem(4, 1)"}, "L:.T.", {{"dcombodelitem", 1}}},
      {"COMBOSETSTYLE(4, 2)", {"dcombosetstyle(4, 2)"}, "L:.F."},
      {"CLOSEFORM(5)", {"DCloseForm(5)"}, "L:.T."},
      {"CLOSEFORM(0)", {}, "L:.F."},
      {"MENUPOPUP(6, 10, 20)", {"dpopupmenupopup(6, 10, 20)"}, "U"},
      {"MENUPOPUP(0, 10, 20)", {}, "U"},
      {"SETACTIVE(7)", {"DSetActive(7)"}, "U"},
      {"SETFOCUSTOCONTROL(7)", {"DSetFocusToControl(7)"}, "U"},
      {"SETFOCUSTOCONTROL(0)", {}, "U"},
      {"ADDHOTKEY(5, \"F5\")", {"DAddHotKey(5, \"F5\")"}, "N:3", {{"DAddHotKey", 3}}},
      {"ADDHOTKEY(0, \"F5\")", {}, "N:0"},
      {"SETSAVEHOTKEY(5, \"F2\")", {"DSetHotKey(5, \"F2\")"}, "U"},
      {"REFERCALLEREXECUTE(8)", {"drefercallerexecute(8)"}, "L:.T.", {{"drefercallerexecute", -1}}},
      {"REFERCALLEREXECUTE(0)", {}, "L:.F."},
      {"DSETDATASET(9, 10)", {"DSetDataset(9, 10)"}, "U"},
      {"DATASETREFRESH(9)", {"ddatasetrefresh(9)"}, "L:.T."},
      {"DATASETREFRESH(0)", {}, "L:.F."},
      {"GETFIELDINTPROPERTY(9, \"F\", \"Size\")", {"DGetFieldIntProperty(9, \"F\", \"Size\")"}, "N:10",
       {{"DGetFieldIntProperty", 10}}},
      {"GETFIELDINTPROPERTY(0, \"F\", \"Size\")", {}, "N:0"},
      {"GETFIELDSTRPROPERTY(9, 1, \"Name\")", {"DGetFieldStrProperty(9, 1, \"Name\")", "DFreeShellMemory(\"NM\")"}, "C:NM",
       {}, {{"DGetFieldStrProperty", "NM"}}},
      {"GETFIELDSTRPROPERTY(9, 1, \"Name\")", {"DGetFieldStrProperty(9, 1, \"Name\")"}, "C:"},
      {"GETFIELDSTRPROPERTY(0, 1, \"Name\")", {}, "C:"},
      {"SETFIELDSTRPROPERTY(9, 1, \"Name\", \"v\")", {"DSetFieldStrProperty(9, 1, \"Name\", \"v\")"}, "C:v"},
      {"SETFIELDSTRPROPERTY(0, 1, \"Name\", \"v\")", {}, "C:v"},
      {"SETFIELDVALUE(9, \"F\", \"v\")", {"DSetFieldValue(9, \"F\", \"v\")"}, "U"},
      {"SETFIELDVALUE(0, \"F\", \"v\")", {}, "U"},
      {"DATASET_SCOPE(9, \"a\", 1, @lA)", {"DDatasetScope(9, C:\"a\", N:1, L:.T.)"}, "L:.T."},
      {"DATASET_SCOPE(0, \"a\")", {}, "L:.F."},
      {"DATASET_SEEK(9, \"k\")", {"DDSSeek(9, C:\"k\", null, null)"}, "L:.T.", {{"DDSSeek", -1}}},
      {"DATASET_SEEK(0, \"k\")", {}, "L:.F."},
  });
}

// Covers texts the shell copies into a buffer, texts it allocates, and values that travel in and
// out through one parameter.
TEST_F(Forwarders, ShellServices) {
  // The 300-character name does not fit the 256 bytes offered, so the script gets an empty text
  // and not a cut one. In the POPFILE row the filter array is flattened with bars: empty parts and
  // the entry 5, which is no pair, are skipped, which leaves Текст|*.txt|Все|*.*. The rows with
  // Both return the call's result together with the variable, to show that a refused edit leaves
  // abc in place while an accepted one stores the new text.
  Expect({
      {"GETARMCODE()", {"GetCodeSubsystemActiveFormSized(buffer, 256, &0)"}, "C:01", {}, {{"GetCodeSubsystemActiveFormSized", "01"}}},
      {"GETIDSUBSYSTEMACTIVEFORM()", {"GetIDSubsystemActiveFormSized(buffer, 256, &0)"}, "C:{S}", {},
       {{"GetIDSubsystemActiveFormSized", "{S}"}}},
      {"GETIDSTARTNODEACTIVEFORM()", {"GetIDStartNodeActiveFormSized(buffer, 256, &0)"}, "C:{N}", {},
       {{"GetIDStartNodeActiveFormSized", "{N}"}}},
      {"GetRoleGuid()", {"GetRoleGuidSized(buffer, 256, &0)"}, "C:{R}", {}, {{"GetRoleGuidSized", "{R}"}}},
      {"GETSERVERNAME()", {"GetServerNameSized(buffer, 256, &0)"}, "C:сервер", {}, {{"GetServerNameSized", "сервер"}}},
      {"GETCURRENTDATABASETYPE()", {"GetCurrentDataBaseTypeSized(buffer, 256, &0)"}, "C:BUX", {},
       {{"GetCurrentDataBaseTypeSized", "BUX"}}},
      // a text longer than the buffer is not copied
      {"GETSERVERNAME()", {"GetServerNameSized(buffer, 256, &0)"}, "C:", {}, {{"GetServerNameSized", std::string(300, 'x')}}},
      {"GETSERVERPORT()", {"GetServerPort()"}, "N:2612", {{"GetServerPort", 2612}}},
      {"GETEXEPATH()", {"DGetExePath()", "DFreeShellMemory(\"/opt/zorv/bin/\")"}, "C:/opt/zorv/bin/", {},
       {{"DGetExePath", "/opt/zorv/bin/"}}},
      {"SHOWGRABOXMENU(\"a;b\", 1)", {"ShowGraBoxMenu(\"a;b\", vm, 1)", "DFreeShellMemory(\"b\")"}, "C:b", {},
       {{"ShowGraBoxMenu", "b"}}},
      {"POPFILE()", {"DPopFile(\"\", \"\", \"*.*\", \"\", \"\")"}, "C:"},
      {"POPFILE(\"x\", \"/d\", \"*.txt\", \"T\", {{\"Текст\", \"*.txt\"}, {\"Все\", \"\"}, {\"\", \"*.*\"}, 5})",
       {"DPopFile(\"x\", \"/d\", \"*.txt\", \"T\", \"Текст|*.txt|Все|*.*\")", "DFreeShellMemory(\"f.txt\")"}, "C:f.txt",
       {}, {{"DPopFile", "f.txt"}}},
      {"VIEW(\"f.txt\", \"T\", 0, .T., .F.)", {"ShowNotepad(\"f.txt\", \"T\", 1, 0)"}, "U"},
      {"VIEW(\"f.txt\", \"T\", -10)", {"ShowNotepad(\"f.txt\", \"T\", 0, 0)"}, "U"},
      {"STARTVIEWRTF(\"a.rtf\")", {"StartViewRtf(\"a.rtf\")"}, "N:2", {{"StartViewRtf", 2}}},
      {"Both(SHOWPROVODKAEDITOR(1, 7, @cA), cA)", {"dshowprovodkaeditorSized(1, 7, \"abc\", 32768)"}, "C:L:.T. C:новый",
       {{"dshowprovodkaeditorSized", -1}}, {{"dshowprovodkaeditorSized", "новый"}}},
      {"Both(SHOWPROVODKAEDITOR(1, 7, @cA), cA)", {"dshowprovodkaeditorSized(1, 7, \"abc\", 32768)"}, "C:L:.F. C:abc", {},
       {{"dshowprovodkaeditorSized", "новый"}}},
      {"STARTCUBE(\"a\", \"b\", \"c\")", {"dstartcube(\"a\", \"b\", \"c\")"}, "U"},
      // the state goes in and comes back through parameter 4; four parameters show the messages
      {"Both(SRVSETLOCK(5, \"LOCK\", 2, @nA), nA)", {"DSrvSetLock(5, \"LOCK\", 2, 1, &5, 0)"}, "C:L:.T. N:0",
       {{"DSrvSetLock", -1}}, {}, {{"DSrvSetLock", 0}}},
      {"Both(SRVSETLOCK(5, \"LOCK\", 2, @nA, .F., .T.), nA)", {"DSrvSetLock(5, \"LOCK\", 2, 0, &5, 1)"}, "C:L:.F. N:2", {},
       {}, {{"DSrvSetLock", 2}}},
      {"WRITELABELINFODAT(\"{E}\")", {"DWriteLabelInfoDat(\"{E}\")"}, "U"},
      {"UP4SAVELABELINFODAT(\"x\", \"{E}\")", {"DSaveLabelInfoDat(\"x\", \"{E}\")"}, "U"},
      {"SETFR_PATHTODBWORK_SYSUPGRADE(\"/p\")", {"SetFR_PathToDBWork(\"/p\")"}, "U"},
      {"CLOSEAPP()", {"CloseApp()"}, "U"},
      {"ENABLEZORV5(1)", {"DEnableZorv5(1)"}, "U"},
  });
}

// The readers' conversions, seen through forwarders that pass a number, a logical or a text on.
TEST_F(Forwarders, ParametersAreReadAsTheSystemReadsThem) {
  // A one-character text reads as its signed byte: the Cyrillic А is 192 in Windows-1251, so it
  // arrives as -64, while the two-character AB gives 0. Fractions are cut towards zero, -2.7 to
  // -2. A date gives 0 through SETINTBYPTR but its number through ENABLEZORV5, so the two do not
  // read a parameter the same way. For a logical, a character's code is passed on as it is, and
  // the script's result is .T. because it is not 0.
  Expect({
      {"SETINTBYPTR(3, \"T\", \"А\")", {"dsetintbyptr(3, \"T\", -64)"}, "N:-64"},
      {"SETINTBYPTR(3, \"T\", \"AB\")", {"dsetintbyptr(3, \"T\", 0)"}, "N:0"},
      {"SETINTBYPTR(3, \"T\", -2.7)", {"dsetintbyptr(3, \"T\", -2)"}, "N:-2"},
      {"SETINTBYPTR(3, \"T\", .T.)", {"dsetintbyptr(3, \"T\", 1)"}, "N:1"},
      {"SETINTBYPTR(3, \"T\", dA)", {"dsetintbyptr(3, \"T\", 0)"}, "N:0"},
      {"SETINTBYPTR(3, \"T\", @nA)", {"dsetintbyptr(3, \"T\", 5)"}, "N:5"},
      {"SETINTBYPTR(3, \"T\", {7})", {"dsetintbyptr(3, \"T\", 0)"}, "N:0"},
      {"SETINTBYPTR()", {"dsetintbyptr(0, null, 0)"}, "N:0"},
      {"ENABLEZORV5(dA)", {"DEnableZorv5(2460315)"}, "U"},
      {"SETBOOLBYPTR(3, \"V\", 5)", {"dsetboolbyptr(3, \"V\", 1)"}, "L:.T."},
      {"SETBOOLBYPTR(3, \"V\", 0.0)", {"dsetboolbyptr(3, \"V\", 0)"}, "L:.F."},
      {"SETBOOLBYPTR(3, \"V\", \"А\")", {"dsetboolbyptr(3, \"V\", -64)"}, "L:.T."},
      {"SETSTRBYPTR(3, \"C\", 5)", {"dsetstrbyptr(3, \"C\", null)"}, "C:"},
      {"SETSTRBYPTR(3, \"C\", @cA)", {"dsetstrbyptr(3, \"C\", \"abc\")"}, "C:abc"},
  });
}

// SHOWCHILDFORM asks the shell once; the captions live in the console record.
TEST_F(Forwarders, TheConsoleRecord) {
  console.present = true;
  // Both calls are made before the record is read, so the single expected line proves that the
  // second one stayed inside the bridge.
  EXPECT_EQ(Run("SHOWCHILDFORM()"), "U");
  EXPECT_EQ(Run("SHOWCHILDFORM()"), "U");
  EXPECT_EQ(fakeshell::TakeCalls(), std::vector<std::string>{"dshow_child_form(vm, 42)"});

  EXPECT_EQ(Run("GETFORMCAPTION()"), "C:");
  // Reading uses windowText, while SETFORMCAPTION below writes caption: two separate fields, so a
  // change to one does not show in the other.
  console.windowText = Cp("Окно");
  EXPECT_EQ(Run("GETFORMCAPTION()"), "C:Окно");
  EXPECT_EQ(Run("SETFORMCAPTION(Replicate(\"Я\", 300))"), "U");
  // Я is a single byte in Windows-1251, so the limit counts bytes and characters alike: of the 300
  // given, 254 remain.
  EXPECT_EQ(console.caption, std::string(254, Cp("Я")[0])) << "at most 254 characters";
  console.caption = "kept";
  // A parameter that is not a text is ignored, so the earlier caption must survive and not be
  // replaced by an empty one.
  EXPECT_EQ(Run("SETFORMCAPTION(5)"), "U");
  EXPECT_EQ(console.caption, "kept");
}

// VMSTOP tells the shell and stops the script at its next statement.
TEST_F(Forwarders, VmStopEndsTheScript) {
  // Works on a session of its own, because the stop leaves quitFlag set and the session is thrown
  // away at the end.
  DynVMSession* session = NewSession();
  // rfind with position 0 matches only at the very start, so this checks that the result begins
  // with "failed: ". Had the script run on, the result would be the 99 from the assignment after
  // VMSTOP.
  EXPECT_EQ(Run(session, "(VMSTOP(), nA := 99)").rfind("failed: ", 0), 0u) << "the script ran on";
  EXPECT_EQ(fakeshell::TakeCalls(), std::vector<std::string>{"vmstop(42)"});
  EXPECT_NE(session->quitFlag, 0);
  dynvmSessionDestroy(session);
}

// The property gets a number that names the script's variable, never its address.
TEST_F(Forwarders, AVariableTravelsAsALiveId) {
  // The script gets back the variable's value, 5, while the shell gets the id, which the next
  // lines pull out of the recorded call.
  EXPECT_EQ(Run("SETINTBYPTRREF(3, \"Tag\", @nA)"), "N:5");
  auto calls = fakeshell::TakeCalls();
  // Has to be an ASSERT, since the next line reads the first element and must not run on an empty
  // list.
  ASSERT_EQ(calls.size(), 1u);
  // Takes what follows the last comma, skipping the comma and the space. With an id of 17 the rest
  // is "17)", and stoul stops at the bracket.
  uint32_t id = uint32_t(std::stoul(calls[0].substr(calls[0].rfind(',') + 2)));
  auto variable = Library::Get().Fn<VMItem* (*)(DynVMSession*, uint32_t)>("BridgeTestVariable");
  VMItem* item = variable(vm, id);
  // Stops the test here if the id leads nowhere, before the item is read.
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(itemGetNI(item), 5);
  // A second session is needed to show that an id counts only together with the session that gave
  // it out.
  DynVMSession* other = NewSession();
  EXPECT_EQ(variable(other, id), nullptr) << "another session's id names nothing";
  // The offset gives a number that was not handed out in this session; it must give null and not
  // some other variable.
  EXPECT_EQ(variable(vm, id + 1000), nullptr);
  dynvmSessionDestroy(other);
}

}  // namespace
}  // namespace bridgetest

namespace bridgetest {
namespace {

// The plain C calls for native code beside the VM: arguments on unchanged, 1 or the answer back.
TEST_F(Forwarders, CForwardsPassTheirArgumentsOn) {
  Library& library = Library::Get();
  fakeshell::Setup& s = fakeshell::Configure();
  // The assignment replaces the whole map. The answers are chosen to differ from 1, so a forwarder
  // that returns a fixed 1 can be told from one that passes the shell's answer on.
  s.answers = {{"FR_PrintReport", 0}, {"ZDA_CreatePro", 7}, {"FR_RunReportDesigner", 5}, {"BrowseFolder", -1}};
  EXPECT_EQ(library.Fn<int32_t (*)(const char*, int32_t, const char*, int32_t)>("frPrintReport")("{T}", 1, "{S}", 2), 1)
      << "1 whatever the report did";
  // This one passes the shell's number on, unlike frPrintReport above.
  EXPECT_EQ(library.Fn<int32_t (*)()>("zdaCreatePro")(), 7);
  // Takes five arguments but hands on four: the final 5 is missing from the line expected below.
  // The prepared answer 5 is dropped as well, and the caller gets 1.
  EXPECT_EQ(library.Fn<int32_t (*)(const char*, const char*, const char*, int32_t, int32_t)>("frRunReportDesigner")(
                "a", "b", "c", 4, 5),
            1);
  // Must be writable and large enough, because the fake copies a folder into it when the answer is
  // not 0. It is recorded as buffer, so the "/home" in it does not show.
  char folder[256] = "/home";
  EXPECT_EQ(library.Fn<int32_t (*)(const char*, const char*, char*, int32_t)>("frBrowseFolder")("/", "t", folder, 3), -1);
  // The fake's functions of this name and the next one return nothing, so the 1 checked here comes
  // from the library's side.
  EXPECT_EQ(library.Fn<int32_t (*)(const char*, const char*)>("DSetVarNamePublicArrayForGrayVM")("A", "{1}"), 1);
  EXPECT_EQ(library.Fn<int32_t (*)(const char*)>("DSetVarNamePublicToNILForGrayVM")("A"), 1);
  EXPECT_EQ(library.Fn<int32_t (*)(const char*, uint8_t)>("frSetTemplateDefault")("cat", 1), 1);
  // One reading at the end covers all seven calls, so their order is checked along with their
  // arguments.
  EXPECT_EQ(fakeshell::TakeCalls(),
            (std::vector<std::string>{"FR_PrintReport(\"{T}\", 1, \"{S}\", 2)", "ZDA_CreatePro()",
                                      "FR_RunReportDesigner(\"a\", \"b\", \"c\", 4)",
                                      "BrowseFolder(\"/\", \"t\", buffer, 3)", "DSetVarNamePublicArrayForGrayVM(\"A\", \"{1}\")",
                                      "DSetVarNamePublicToNILForGrayVM(\"A\")", "FR_SetTemplateDefault(\"cat\", 1)"}));
}

}  // namespace
}  // namespace bridgetest
