// The shell's by-name calls made from scripts through the real bridge (libfenstra.so) into the real
// shell library (libzorv5.so) with its main window and its real controls, offscreen; no fakes.
// Every keyword of the property calls on every control class that has it, every export of the
// catalogue reached by name through EXECUTESHELLMETHOD, and a console form the bridge makes inside
// the shell's process.
#include <QLabel>
#include <QPointer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <set>

#include "bridge/console/ShellEntries.h"
#include "platform/ui/windowids.h"
#include "platform/vm/hostcatalogue.h"
#include "shelllibrary.h"

namespace {

using namespace shelltest;

class Seams : public ShellLibrary {
protected:
  void SetUp() override {
    // Every dialog an export opens is cancelled at once, every box answered with its first button.
    zorv::ui::setModalHook([](QDialog&) -> std::optional<int> { return 0; });
    zorv::ui::setMessageBoxHook([this](const zorv::ui::MessageBoxParams& p) -> std::optional<int> {
      shown.push_back(Utf8(p.caption) + ": " + Utf8(p.text));
      return p.buttons.empty() ? 0 : p.buttons.front().result;
    });
  }
  void TearDown() override {
    zorv::ui::setModalHook(nullptr);
    ShellLibrary::TearDown();
  }
  // ESM(...) in a row stands for EXECUTESHELLMETHOD(...).
  static std::string Seam(std::string call) {
    for (size_t at = 0; (at = call.find("ESM(", at)) != std::string::npos; at += 19) call.replace(at, 4, "EXECUTESHELLMETHOD(");
    return Run(call, "seams.prg FormText", "Seam");
  }
};

struct Case {
  const char* call;
  const char* result;
};

// The bridge's own callbacks as the library exports them, for the test to call directly.
template <class F>
F Own(const char* name) {
  void* fenstra = dlopen(FENSTRA_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  return fenstra ? reinterpret_cast<F>(dlsym(fenstra, name)) : nullptr;
}

// A script thread's session sets public variables of the shell's own session by name: through the
// real shell's main window (request 17) and its call into the session, Windows-1251 texts intact.
class ShellSession : public Seams {
protected:
  void SetUp() override {
    Seams::SetUp();
    gray = dynvmCreate(0, 2);
    RunBdllFunction(gray, "bridge.prg Show");
    RunBdllFunction(gray, "seams.prg FormText");
    Fn<void (*)(DynVMSession*)>("SetRTVM")(gray);
  }
  void TearDown() override {
    Fn<void (*)(DynVMSession*)>("SetRTVM")(nullptr);
    dynvmSessionDestroy(gray);
    Seams::TearDown();
  }
  // What the shell's session last heard, asked in that session on this (the UI) thread.
  std::string Heard() {
    int32_t area = 0;
    auto answer = reinterpret_cast<const char*>(ExecuteMethod(gray, &area, nullptr, "GRAYSEEN", nullptr, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    return area && answer ? Utf8(answer) : "failed: " + Utf8(vmLastError(gray));
  }
  DynVMSession* gray = nullptr;
};

TEST_F(ShellSession, AScriptThreadSetsItsPublicVariablesByName) {
  struct Case {
    const char* call;
    const char* heard;
  } cases[] = {
      {"EXECUTESHELLMETHOD('DSetVarNamePublicArrayForGrayVM', 0, 'ОСТАТОК', 'Значение Ё')", "set ОСТАТОК=Значение Ё"},
      {"EXECUTESHELLMETHOD('DSetVarNamePublicArrayForGrayVM', 0, NIL, NIL)", "set ="},
      {"EXECUTESHELLMETHOD('DSetVarNamePublicToNILForGrayVM', 0, 'ОСТАТОК')", "nil ОСТАТОК"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(OnScriptThread([&] { return Run(c.call); }), "U");
    EXPECT_EQ(Heard(), c.heard);
  }
}

// The bridge's plain C calls for native code beside the VM, into the real shell: the public
// variables of the shell's session, and the report calls, which answer nothing without a database
// and leave the caller's buffers as they were.
TEST_F(ShellSession, TheBridgesPlainCallsReachTheShell) {
  EXPECT_EQ(Run("GETSERVERPORT()"), "N:0");  // a script's first call binds the bridge's table
  auto set = Own<int32_t (*)(const char*, const char*)>("DSetVarNamePublicArrayForGrayVM");
  auto nil = Own<int32_t (*)(const char*)>("DSetVarNamePublicToNILForGrayVM");
  ASSERT_TRUE(set && nil);
  EXPECT_EQ(OnScriptThread([&] { return set(Cp("ИТОГ").c_str(), Cp("Сумма Ё").c_str()); }), 1);
  EXPECT_EQ(Heard(), "set ИТОГ=Сумма Ё");
  EXPECT_EQ(OnScriptThread([&] { return nil(nullptr); }), 1);
  EXPECT_EQ(Heard(), "nil ");

  char guid[64] = "{00000000-0000-0000-0000-000000000000}", name[300] = "n", folder[300] = "f";
  int32_t k1 = 5, k2 = 6;
  uint8_t data[4] = {'x', 'y', 'z', 0};
  EXPECT_EQ(Own<int32_t (*)(const char*, int32_t, const char*, int32_t)>("frPrintReport")("", 0, "", 0), 1);
  EXPECT_EQ(Own<int32_t (*)(const char*, int32_t, const char*, int32_t)>("frPrintReportDialog")("a", 0, "b", 0), -1);
  EXPECT_EQ(Own<int32_t (*)(const char*, char*, int32_t*, char*, int32_t*, const char*, char*, int32_t*, const char*)>(
                "frSelectReportTemplate")("cat", guid, &k1, name, &k2, "t", folder, &k2, "t9"),
            0);
  EXPECT_EQ(Own<int32_t (*)(const char*, char*, char*, const char*, int32_t*, int32_t*)>("zdaSelectCategory")(
                "a", guid, name, "d", &k1, &k2),
            0);
  EXPECT_EQ(Own<int32_t (*)(char*, int32_t*, int32_t)>("zdaGetParentCategoryGuid")(guid, &k1, 1), 0);
  EXPECT_EQ(Own<int32_t (*)(const char*, const char*, char*, int32_t)>("frBrowseFolder")("/tmp", "", folder, 0), 0);
  EXPECT_EQ(Own<int32_t (*)()>("zdaCreatePro")(), 0);
  EXPECT_EQ(Own<int32_t (*)(const char*, const char*, uint8_t*, int32_t*, int32_t)>("zdaCallFunction")(
                "a", "b", data, &k1, 3),
            1);
  EXPECT_STREQ(guid, "{00000000-0000-0000-0000-000000000000}");
  EXPECT_STREQ(name, "n");
  EXPECT_STREQ(folder, "f");
  EXPECT_EQ(k2, 6);
  EXPECT_TRUE(shown.empty()) << shown.front();
}

// The boxes of the VM and of the bridge itself (a script's failure, a form's wrong parameters, INKEY
// without a window) reach the user in the shell's windows once the shell has started the bridge's
// scripts, from the UI thread and from a script thread alike, answered with the button pressed.
TEST_F(ShellSession, TheBridgesOwnBoxesReachTheUserOnceTheShellStartsItsScripts) {
  DynVMSession** cell = nullptr;
  DynVMSession* session = gray;
  Own<decltype(&::InitGraphicMode)>("InitGraphicMode")(&cell, &session, 0);
  shown.clear();
  EXPECT_EQ(MsgBox(Cp("Неверные параметры формы: x").c_str(), Cp("ЗОРВ 5").c_str(), 4), 6);  // "Да"
  EXPECT_EQ(OnScriptThread([] { return dbgMsgBox(Cp("Вызов INKEY без окна").c_str()); }), 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"ЗОРВ 5: Неверные параметры формы: x", "Debug: Вызов INKEY без окна"}));
  Own<decltype(&::DestroyGrayVM)>("DestroyGrayVM")();
}

// Each keyword the property calls know, on each class that has it; setters answer what they set,
// so each row reads back what it wrote where the keyword can be read.
TEST_F(Seams, EveryPropertyKeywordOnEveryClassThatHasIt) {
  const Case cases[] = {
      // logical setters and getters
      {"SETBOOLBYPTR(Grid1, 'ROWSELECT', .T.), GETBOOLBYPTR(Grid1, 'ROWSELECT')", "L:.T."},
      {"SETBOOLBYPTR(Grid1, 'ROWSELECT', .F.), GETBOOLBYPTR(Grid1, 'rowselect')", "L:.F."},
      {"SETBOOLBYPTR(Grid1, 'UPDATING', .T.), SETBOOLBYPTR(Grid1, 'UPDATING', .F.)", "L:.F."},
      {"SETBOOLBYPTR(Form1, 'BCLOSING', .T.)", "L:.T."},
      {"SETBOOLBYPTR(LBtn1, 'MODIFIED', .T.), GETBOOLBYPTR(LBtn1, 'MODIFIED')", "L:.T."},
      {"SETBOOLBYPTR(LEdit1, 'MODIFIED', .T.), GETBOOLBYPTR(LEdit1, 'MODIFIED')", "L:.F."},  // only the button edit
      {"GETBOOLBYPTR(LEdit1, 'MODIFIED')", "L:.F."},
      {"ESM('DSetModalVisible', 1, Form1, 0, 1), SETBOOLBYPTR(Form1, 'VISIBLE', .F.), GETBOOLBYPTR(Form1, 'VISIBLE')",
       "L:.F."},
      {"SETBOOLBYPTR(Form1, 'VISIBLE', .T.), GETBOOLBYPTR(Form1, 'VISIBLE')", "L:.T."},
      {"SETBOOLBYPTR(Edit1, 'ENABLED', .F.), GETBOOLBYPTR(Edit1, 'ENABLED')", "L:.F."},
      {"GETBOOLBYPTR(Grid1, 'EDITORMODE')", "L:.F."},
      {"GETBOOLBYPTR(Split1, 'ENABLED')", "L:.T."},
      {"GETBOOLBYPTR(LRefer1, 'SHOWHINT')", "L:.T."},
      {"GETBOOLBYPTR(LEdit1, 'SHOWHINT')", "L:.F."},
      {"GETBOOLBYPTR(BO1, 'READONLY')", "L:.F."},
      {"GETBOOLBYPTR(Grid1, 'FOCUSED')", "L:.F."},
      {"GETBOOLBYPTR(Radio1, 'CHECKED')", "L:.T."},
      // integers
      {"SETINTBYPTR(Form1, 'Width', 500), GETINTBYPTR(Form1, 'Width')", "N:500"},
      {"SETINTBYPTR(Form1, 'Height', 300), GETINTBYPTR(Form1, 'Height')", "N:300"},
      {"SETINTBYPTR(Memo1, 'SelStart', 3), GETINTBYPTR(Memo1, 'selstart')", "N:3"},
      {"SETINTBYPTR(Memo1, 'SelStart', 1), SETINTBYPTR(Memo1, 'SelLength', 4), GETINTBYPTR(Memo1, 'SelLength')", "N:4"},
      {"SETSTRBYPTR(Edit1, 'Text', 'abcdef'), SETINTBYPTR(Edit1, 'SelStart', 2), GETINTBYPTR(Edit1, 'SelStart')", "N:2"},
      {"SETSTRBYPTR(LEdit1, 'Text', 'abcdef'), SETINTBYPTR(LEdit1, 'SelStart', 4), GETINTBYPTR(LEdit1, 'SelStart')",
       "N:4"},
      {"SETINTBYPTR(LEdit1, 'LabelFontColor', 255), GETINTBYPTR(LEdit1, 'Font.Color')", "N:255"},
      {"GETINTBYPTR(DS1, 'State')", "N:0"},
      {"COMBOADDITEM(Combo1, 'one'), COMBOADDITEM(Combo1, 'two'), GETINTBYPTR(Combo1, 'ItemsCount')", "N:2"},
      {"COMBOADDITEM(LCombo1, 'one'), COMBOADDITEM(LCombo1, 'two'), GETINTBYPTR(LCombo1, 'ITEMSCOUNT')", "N:2"},
      {"COMBOADDITEM(Combo1, 'one'), COMBOADDITEM(Combo1, 'ОЧИСТИТЬ НАХ'), GETINTBYPTR(Combo1, 'ItemsCount')", "N:0"},
      {"SETINTBYPTR(Grid1, 'SELECTEDINDEX', 0), GETINTBYPTR(Grid1, 'SELECTEDINDEX')", "N:-1"},  // no rows: none
      {"GETINTBYPTR(Grid1, 'COLUMNSCOUNT')", "N:2"},
      {"GETINTBYPTR(Grid1, 'ACTIVECELLHANDLE')", "N:0"},
      {"GETINTBYPTR(Edit1, 'HANDLE') == Edit1", "L:.T."},
      {"GETINTBYPTR(Refer1, 'TYPEREFER')", "N:2"},
      {"GETINTBYPTR(Edit1, 'NoSuchProperty')", "N:0"},
      // texts
      {"SETSTRBYPTR(Form1, 'CODESUBSYSTEM', '07'), GETSTRBYPTR(Form1, 'CODESUBSYSTEM')", "C:07"},
      {"SETSTRBYPTR(Form1, 'IDSUBSYSTEM', '{S}'), GETSTRBYPTR(Form1, 'IDSUBSYSTEM')", "C:{S}"},
      {"SETSTRBYPTR(Form1, 'IDSTARTNODE', '{N}'), GETSTRBYPTR(Form1, 'IDSTARTNODE')", "C:{N}"},
      {"SETSTRBYPTR(Image1, 'PICTURE', ''), GETSTRBYPTR(Image1, 'PICTURE')", "C:"},
      {"GETSTRBYPTR(Memo1, 'TEXT')", "C:first\nsecond"},
      {"SETSTRBYPTR(Memo1, 'TEXT', 'новый текст'), GETSTRBYPTR(Memo1, 'TEXT')", "C:новый текст"},
      {"SETINTBYPTR(Memo1, 'SelStart', 0), SETINTBYPTR(Memo1, 'SelLength', 5), GETSTRBYPTR(Memo1, 'SELTEXT')",
       "C:first"},
      {"SETINTBYPTR(Memo1, 'SelStart', 0), SETINTBYPTR(Memo1, 'SelLength', 5), SETSTRBYPTR(Memo1, 'SelText', 'last'),"
       " GETSTRBYPTR(Memo1, 'Text')",
       "C:last\nsecond"},
      {"SETSTRBYPTR(LEdit1, 'DISPLAYFORMAT', '#.##'), GETSTRBYPTR(LEdit1, 'DisplayFormat')", "C:#############0.00"},
      {"SETSTRBYPTR(LEdit1, 'POPUPLISTADDITEM', 'p1'), GETSTRBYPTR(LEdit1, 'POPUPLISTPOPUP')", "C:"},
      {"SETSTRBYPTR(LEdit1, 'POPUPLISTCLEAR', '')", "C:"},
      {"GETSTRBYPTR(Grid1, 'DATASET')", "C:"},
      {"GETSTRBYPTR(Memo1, 'DATASET')", "C:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Seam(c.call), c.result);
  }
}

// Every export of the catalogue by name, each at least once, with what it answered and what it
// wrote into the script's variables. Without a database the report and server exports answer
// their "nothing"; dialogs are cancelled and boxes answered with their first button.
const Case kCatalogueCases[] = {
    // message boxes
    {"ESM('YesNoCancelMsg2', 1, 'Дальше?', 0, 0, 1)", "N:6"},
    {"ESM('YesNoMsg2', 4, 'Дальше?', 0, 0, 1)", "L:.T."},
    {"ESM('OkCancelMsg2', 1, 'Дальше?', 0, 0, 1)", "N:-1"},
    {"ESM('ConfirmMsg2', 1, 'Дальше?', 0, 0, 1)", "N:1"},
    {"ESM('CustomMsg2', 1, 'Выбор', 'Какой?', \"'Один' 5 'Два' 7\", 2, 1)", "N:5"},
    {"ESM('ErrorMsg2', 0, 'Ошибка дня', 0, 1)", "U"},
    {"ESM('WarningMsg2', 0, 'Осторожно', 0, 1)", "U"},
    {"ESM('DebugErrorMsg', 0, 'Отладка')", "U"},
    {"ESM('Send_Message', 0, 0, 'Сообщение')", "U"},
    {"ESM('D_MBox', 1, 'Склад', 'Закрыть?', 2)", "N:1"},
    {"ESM('D_MBox', 1, 'Склад', 'Закрыть?', 4)", "N:6"},
    {"ESM('SetMsgFont2', 0, 'Tahoma', 10)", "U"},
    // progress, status, hints, busy panel, long operations
    {"ESM('ProgressInit2', 1, 0, 0, 100, 0, 'Счёт')", "N:0"},
    {"ESM('ProgressUpdate2', 1, 0, 0, 50)", "N:0"},
    {"ESM('ProgressUpdateCaption2', 1, 0, 0, 'Ещё')", "N:0"},
    {"ESM('ProgressHide2', 1)", "N:0"},
    {"ESM('UpdateStatusText2', 1, 0, 0, 0, 'Готово')", "N:0"},
    {"ESM('ShowHint', 0, Edit1, 2, 2, 'Подсказка')", "U"},
    {"ESM('HideHint', 0)", "U"},
    {"ESM('DSetModalVisible', 1, Form1, 0, 1), ESM('DShowBusyPanel', 0, Form1, 'Ждите'), ESM('DIsBusyPanel', 1, Form1)",
     "N:1"},
    {"ESM('DShowBusyPanel', 0, Form1, 'Ждите'), ESM('DHideBusyPanel', 0, Form1), ESM('DIsBusyPanel', 1, Form1)", "N:0"},
    {"ESM('SetLongTimeModeOn', 0), ESM('GetLongTimeModeState', 1)", "N:1"},
    {"ESM('SetLongTimeModeOff', 0), ESM('GetLongTimeModeState', 1)", "N:0"},
    {"Seen(ESM('DEnableZorv5', 1, 0), ESM('DEnableZorv5', 1, 1))", "C:N:1 N:0"},
    {"ESM('DCancelGlobalClose', 0)", "U"},
    // forms, controls, properties
    {"ESM('dloaddfmfile', 1, FormText(), NIL) > 0", "L:.T."},
    {"ESM('DSetModalVisible', 1, Form1, 0, 0)", "N:0"},
    {"ESM('DCloseForm', 0, 0)", "U"},
    {"ESM('UpdateBeforeSave', 1, Form1)", "N:-1"},
    {"ESM('dlinkcontrol', 1, 'Memo1', Form1, NIL) == Memo1", "L:.T."},
    {"ESM('dsetboolbyptr', 0, Edit1, 'Enabled', 0), ESM('dgetboolbyptr', 4, Edit1, 'Enabled')", "L:.F."},
    {"ESM('dsetintbyptr', 0, Edit1, 'Width', 90), ESM('dgetintbyptr', 1, Edit1, 'Width')", "N:90"},
    {"ESM('dsetstrbyptr', 0, Memo1, 'TEXT', 'строка'), ESM('dgetstrbyptr', 3, Memo1, 'TEXT')", "C:строка"},
    {"ESM('DSetColumnBoolByPtr', 0, Grid1, 0, 'ReadOnly', 1), ESM('DGetColumnBoolByPtr', 4, Grid1, 0, 'ReadOnly')",
     "L:.T."},
    {"ESM('DSetColumnIntByPtr', 0, Grid1, 1, 'Width', 77), ESM('DGetColumnIntByPtr', 1, Grid1, 1, 'COUNTPICKLIST')",
     "N:0"},
    {"ESM('DSetColumnStrByPtr', 0, Grid1, 0, 'TITLE', 'Имя'), ESM('DGetColumnStrByPtr', 3, Grid1, 0, 'TITLE')",
     "C:Имя"},
    {"ESM('dcomboadditem', 0, Combo1, 'один'), ESM('dcombodelitem', 1, Combo1, 0), GETINTBYPTR(Combo1, 'ItemsCount')",
     "N:0"},
    {"ESM('dcombosetstyle', 0, Combo1, 1)", "U"},
    {"ESM('DAddMenuItem', 1, Menu1, 'Пункт', NIL, 5) > 0", "L:.T."},
    {"ESM('DAddMenuItem', 1, Edit1, 'Пункт', NIL, 5)", "N:0"},
    {"ESM('dpopupmenupopup', 0, 0, -1, -1)", "U"},
    {"ESM('DSetFocusToControl', 0, Edit1)", "U"},
    {"ESM('DMoveOnNextControl', 0, Form1)", "U"},
    {"ESM('DMoveOnPrevControl', 0, Form1)", "U"},
    {"ESM('DSetActive', 0, Edit1)", "U"},
    {"ESM('DSetHotKey', 0, 0, 'Ctrl+S')", "U"},
    {"ESM('DAddHotKey', 1, 0, 'Ctrl+K')", "N:-1"},
    {"ESM('DAddHotKey', 1, Form1, 'Ctrl+K') >= 0", "L:.T."},
    {"ESM('dsethiddentoolbarbuttons', 0, Form1, 'Печать')", "U"},
    {"Seen(ESM('GetCodeSubsystemActiveForm', 0, @cA, @nA), cA, nA)", "C:U C: N:0"},
    {"Seen(ESM('GetIDSubsystemActiveForm', 0, @cA, @nA), cA, nA)", "C:U C: N:0"},
    {"Seen(ESM('GetIDStartNodeActiveForm', 0, @cA, @nA), cA, nA)", "C:U C: N:0"},
    {"ESM('drefercallerexecute', 1, 0)", "N:0"},
    {"ESM('DSetDataSetToRefer', 1, Refer1, DS1)", "N:-1"},
    {"ESM('DOpenDialogExecute', 1, 0)", "N:0"},
    {"ESM('dcontrolupdate', 1)", "N:0"},
    {"ESM('dcontrolgethandle', 1)", "N:0"},
    // data sets of a form, closed
    {"ESM('DSetDataset', 0, DS1, 0)", "U"},
    {"ESM('DCloseAllDatasets', 0, Form1)", "U"},
    {"ESM('DGetFieldIntProperty', 1, DS1, 'NAME', 'Size')", "N:0"},
    {"ESM('DGetFieldStrProperty', 3, DS1, 0, 'FieldName')", "U"},
    {"ESM('DSetFieldStrProperty', 1, DS1, 0, 'EditMask', '')", "N:1"},
    {"ESM('DSetFieldValue', 0, DS1, 'NAME', 'x')", "U"},
    {"ESM('DDSSeek', 4, 0, 1, NIL, NIL)", "L:.F."},
    {"ESM('DDatasetScope', 0, 0, NIL, NIL, NIL)", "U"},
    {"ESM('DRecNo', 1, 0)", "N:0"},
    {"ESM('DRecCount', 1, 0)", "N:0"},
    {"ESM('DEof', 1, 0)", "N:0"},
    {"ESM('DBof', 1, 0)", "N:0"},
    {"ESM('DGoTop', 1, 0)", "N:0"},
    {"ESM('DGoBottom', 1, 0)", "N:0"},
    {"ESM('DSkip', 1, 0, 1)", "N:0"},
    {"ESM('DGoTo', 1, 0, 1)", "N:0"},
    {"ESM('DGoPosition', 1, 0, 0.5)", "N:0"},
    {"ESM('DReCall', 1, 0)", "N:0"},
    {"ESM('DAppend', 0, 0)", "U"},
    {"ESM('Dx_isMark', 1, 0, 1)", "N:0"},
    {"ESM('DMarkAll', 1, 0, 1)", "N:0"},
    {"ESM('DLocate', 1, 0, 'NAME = 1')", "N:0"},
    {"ESM('DFilter', 1, 0, 'NAME = 1')", "N:0"},
    {"ESM('DMySetFilter', 1, 0, 'NAME = 1', 0, 0, 0, 0, 0)", "N:0"},
    {"ESM('DMyCloseFilter', 1, 0, 0, 0)", "N:0"},
    {"ESM('dcallrefresh', 0, Edit1)", "U"},
    {"ESM('ddatasetrefresh', 0, DS1)", "U"},
    {"ESM('dDatasetUC', 0, DS1)", "U"},
    // reports: no report environment without a database, so every request answers nothing
    // the report's failure comes back as the address of its text: not 0
    {"ESM('FR_PrintReport', 1, '', 0, '', 0) != 0", "L:.T."},
    {"ESM('FR_PrintReportDialog', 1, 'a', 0, 'b', 0)", "N:-1"},
    {"ESM('FR_PrintReportToFile', 1, '', '/nonexistent/r.pdf', '', 0)", "N:0"},
    {"Seen(ESM('ZDA_SelectCategory', 1, 'a', @cA, @cB, 'd', @nA, @nB), cA, cB)", "C:N:0 C:abc C:"},
    {"Seen(ESM('FR_SelectReportTemplate', 1, 'cat', @cA, @nA, @cB, @nB, 't', @xA, @nB, 't9'), cA, cB)",
     "C:N:0 C:abc C:"},
    {"ESM('FR_SetTemplateDefault', 0, 'cat', 0)", "U"},
    {"Seen(ESM('ZDA_GetNameByGUID', 1, '{00000000-0000-0000-0000-000000000000}', 1, @cA), cA)", "C:N:0 C:abc"},
    {"Seen(ESM('ZDA_GetParentCategoryGUID', 1, @cA, @nA, 1), cA, nA)", "C:N:0 C:abc N:5"},
    {"ESM('ZDA_Upgrade2', 1, 'a', 'b', 'c', 0, 'd', 'e', 'f', 'g', 0, 0, 0)", "N:0"},
    {"ESM('ZDA_Upgrade', 1, 'a', 'b', 'c', 0, 'd', 'e', 'f', 'g', 0, 0, 0)", "N:0"},
    {"Seen(ESM('BrowseFolder', 1, '/tmp', '', @cA, 0), cA)", "C:N:0 C:abc"},
    {"ESM('ZDA_AddTable', 1, 'a')", "N:0"},
    {"ESM('ZDA_CloseDatabase', 1, 'a')", "N:0"},
    {"ESM('ZDA_OpenDatabase', 1, 'a', 'b')", "N:0"},
    {"ESM('ZDA_CreatePro', 1)", "N:0"},
    {"ESM('ZDA_CopyTable', 1, 'a', 'b', 0, 'c')", "N:0"},
    {"ESM('ZDA_Szv4', 1, 0, 'a', 'b', 'c', 0, 0, 'd', 0, 0, 0)", "N:0"},
    {"ESM('ZDA_Change_Fields', 1, 'a', 0)", "N:0"},
    {"ESM('FR_ShowArcReport', 1, 0, '/nonexistent.frp')", "N:0"},
    {"Seen(ESM('ZDA_Call_Function', 0, 'a', 'b', 'xyz', @nA, 3), nA)", "C:U N:0"},
    {"ESM('ZDA_Call_Function', 0, 'a', 'b', 'xy', @nA, 3)", "E:9997 CTRL"},
    {"ESM('FR_PrintDefault', 0, 0, 'cat', 'b', 0)", "U"},
    {"ESM('FR_RunReportDesigner', 1, 'a', 'b', 'c', 0)", "N:-1"},
    {"ESM('SetFrPublic', 0, 'name', 'value')", "U"},
    {"ESM('SetFR_PathToDBWork', 0, '/tmp/base')", "U"},
    // shell services
    {"ESM('DPopFile', 3, '', '/tmp', '*.*', 'Файл', '')", "U"},
    {"ESM('ShowGraBoxMenu', 3, 'x' + Chr(5) + 'M' + Chr(5) + 'Меню' + Chr(5) + 'N' + Chr(5) + 'Один' + Chr(5) + 'Y' + "
     "Chr(5) + 'N' + Chr(5), GETVIRTUALMASHINE(), 0)",
     "U"},
    // the lock state says why: 3, no connection
    {"Seen(ESM('DSrvSetLock', 1, 0, 'N', 0, 0, @nA, 0), nA)", "C:N:0 N:3"},
    {"Seen(ESM('DSrvIsLockedStr', 1, 0, 'N', @nA), nA)", "C:N:0 N:3"},
    {"Seen(ESM('DAll_Index', 1, 'a', 'b', 0, 0, 0, 0, 0, @nA, 0, '', '', 0, 0), nA)", "C:N:0 N:3"},
    {"Seen(ESM('DExecuteCmd', 1, '2011', 'x', @cA, @nA), cA, nA)", "C:N:0 C: N:5"},
    {"ESM('DExecuteCmd', 1, '2011', 'x', cA, @nA)", "E:9997 CTRL"},
    {"ESM('DSendBuffer', 3, '2011', '')", "U"},
    {"Right(ESM('DGetExePath', 3), 1) == '/'", "L:.T."},
    {"Seen(ESM('GetServerName', 0, @cA, @nA), cA, nA)", "C:U C: N:0"},
    {"ESM('GetServerPort', 1)", "N:0"},
    {"Seen(ESM('GetRoleGuid', 0, @cA, @nA), cA, nA)", "C:U C: N:0"},
    {"Seen(ESM('GetCurrentDataBaseType', 0, @cA, @nA), cA, nA)", "C:U C: N:0"},
    {"ESM('DShowCalendar', 3, '20240105')", "U"},
    {"Seen(ESM('DShowCalculator', 1, @nA), nA)", "C:N:0 N:5.00"},
    {"ESM('dstartcube', 0, '/nonexistent.dsc', '/nonexistent.dbf', '1')", "U"},
    {"ESM('StartXLSSheet', 0, '/nonexistent.dbf')", "U"},
    {"ESM('DFreeShellMemory', 1, 0)", "N:0"},
    {"ESM('InitVM', 0, 0)", "U"},
    // between sessions
    {"ESM('DRunGrayFromBlue', 1, 1, 'nomodule', '', 0)", "N:0"},
    {"ESM('DCallGrayFunc', 1, GETVIRTUALMASHINE())", "N:0"},
    {"ESM('DSetVarNamePublicArrayForGrayVM', 0, 'SEAM_X', 'y')", "U"},
    {"ESM('DSetVarNamePublicToNILForGrayVM', 0, 'SEAM_X')", "U"},
    // the label-info file
    {"ESM('DSaveLabelInfoDat', 0, '', '{00000000-0000-0000-0000-000000000001}')", "U"},
    {"ESM('DWriteLabelInfoDat', 0, '{00000000-0000-0000-0000-000000000001}')", "U"},
    // the console-mode script window's exports, on no window
    {"ESM('dcreate_child_form', 1, 0, 'n', 's', 'd')", "N:0"},
    {"ESM('dshow_child_form', 0, 0, 0)", "U"},
    {"ESM('ddestroy_child_form', 0, 0, 0)", "U"},
    {"Seen(ESM('dBlueInit', 1, 0, @nA, @nB, @nB), nA)", "C:N:0 N:5"},
    {"ESM('daddbutton', 1, 0, 0, 'Кнопка', 0, 13, NIL, '', 1)", "N:0"},
    {"ESM('daddmenu', 1, 0, 0, 'Пункт', 0, NIL, '', 1)", "N:0"},
    {"ESM('dhidebuttons', 0, 0, 0)", "U"},
    {"ESM('DEndAddButtons', 0, 0)", "U"},
    {"ESM('denablemenu', 1, 0, 1, 1)", "N:0"},
    {"ESM('denablebutton', 1, 0, 1, 1)", "N:0"},
    {"ESM('DispClear', 0, 0, 0)", "U"},
    {"ESM('DCreateListView', 1, 0, 20)", "N:0"},
    {"ESM('DHideListView', 1, 0)", "N:0"},
    {"ESM('DColsListView', 1, 0, 'A;10')", "N:0"},
    {"ESM('DFillListView', 1, 0, 'a')", "N:0"},
    {"ESM('DFocusListView', 1, 0)", "N:0"},
    {"ESM('DVisibleListView', 1, 0)", "N:0"},
    {"ESM('DCreateMemo', 1, 0, 1, 1, 5, 20, 0, 0, 'text')", "N:0"},
    {"ESM('DHideMemo', 1, 0)", "N:0"},
    {"Seen(ESM('DGetMemoText', 1, 0, @cA, @nA, @nB), cA)", "C:N:0 C:"},
    {"ESM('DGetMemoTextLength', 1, 0)", "N:0"},
    {"ESM('DInsertMemoText', 1, 0, 'x')", "N:0"},
    {"ESM('dmouserow', 1, 0, 0)", "N:0"},
    {"ESM('dmousecol', 1, 0, 0)", "N:0"},
    {"ESM('ShowHideF10', 1, 0, 0, 1)", "N:1"},
    {"ESM('vmstop', 0, 0)", "U"},
    {"ESM('DStartFormState', 0, 1, 0)", "U"},
    // the shell's other exports
    {"ESM('ShowNotepad', 0, '/nonexistent.txt', 'Текст', 0, 0)", "U"},
    {"ESM('StartViewRtf', 1, '/nonexistent.rtf')", "N:1"},
    {"ESM('xbsDebugPrint', 0, 'отладка')", "U"},
    {"Seen(ESM('DExecuteSP', 1, 1, 'PROC', 0, @cA), cA)", "C:N:0 C:abc"},
    {"Seen(ESM('dshowprovodkaeditor', 1, 1, 7, @cA), cA)", "C:N:0 C:abc"},
};

TEST_F(Seams, EveryExportOfTheCatalogueByName) {
  for (const Case& c : kCatalogueCases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Seam(c.call), c.result);
  }
}

// The table above names every export of the catalogue (a new export without its row fails here).
TEST_F(Seams, TheTableReachesTheWholeCatalogue) {
  std::set<std::string> reached;
  for (const Case& c : kCatalogueCases)
    for (std::string_view call = c.call; !call.empty();) {
      size_t at = call.find("ESM('");
      if (at == std::string_view::npos) break;
      call.remove_prefix(at + 5);
      reached.emplace(call.substr(0, call.find('\'')));
    }
  reached.emplace("CloseApp");  // in a test of its own: it closes the main window
  std::vector<std::string> missing;
#define ZORV_SEAM_NAME(name) \
  if (!reached.count(#name)) missing.push_back(#name);
  ZORV_DS_FUNC_CATALOGUE(ZORV_SEAM_NAME)
#undef ZORV_SEAM_NAME
  EXPECT_TRUE(missing.empty()) << missing.size() << " without a row, first " << missing.front();
}

}  // namespace

namespace {

TEST_F(Seams, AConsoleFormMadeInTheShellsProcessWorks) {
  DynVMSession* vm = dynvmCreate(0, 2);
  RunBdllFunction(vm, "bridge.prg Show");
  RunBdllFunction(vm, "seams.prg FormText");
  int32_t area = 0;
  auto answer = reinterpret_cast<const char*>(ExecuteMethod(vm, &area, nullptr, "BlueInShell", nullptr, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  ASSERT_TRUE(area && answer) << Utf8(vmLastError(vm));
  // The list shows, the memo holds the script's text, and an insertion lengthens it.
  EXPECT_EQ(Utf8(answer), "L:.T. N:1 C:текст N:9");
  const auto window = zorv::dsfunc::ObjectId(reinterpret_cast<uintptr_t>(vm->hostConsole));
  ASSERT_NE(window, 0u);
  // The button and its menu item are on the form (the shell's callbacks would have left it bare).
  EXPECT_EQ(Own<zorv::dsfunc::denablebutton*>("denablebutton")(window, 7, 1), 1);
  EXPECT_EQ(Own<zorv::dsfunc::denablemenu*>("denablemenu")(window, 1000100, 1), 1);
  EXPECT_EQ(Own<zorv::dsfunc::DVisibleListView*>("DVisibleListView")(window), 1);
  dynvmSessionDestroy(vm);
  QApplication::processEvents();
}

// The shell's script window shows the caption a script gives, before it opens (after the title
// the shell gave it) and while it is open in the main window, and the script reads the title back.
TEST_F(Seams, TheShellsScriptWindowTakesAndGivesTheScriptsCaption) {
  DynVMSession* vm = dynvmCreate(0, 2);
  RunBdllFunction(vm, "bridge.prg Show");
  auto run = [vm](const std::string& call) {
    int32_t area = 0;
    std::string text = Cp(call);
    auto answer = reinterpret_cast<const char*>(ExecuteMethod(vm, &area, nullptr, "Run", "%s",
                                                              reinterpret_cast<intptr_t>(text.c_str()), 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    return area && answer ? Utf8(answer) : "failed: " + Utf8(vmLastError(vm));
  };
  run("CONSOLE_INIT()");
  const std::string made = run("CHILD_FORM_CREATE('', '')");
  QPointer<QWidget> window = zorv::ui::findWindow(zorv::ui::WindowId(std::stoul(made.substr(2))));
  ASSERT_TRUE(window) << made;
  window->setWindowTitle(QString::fromUtf8("Склад"));  // the node's caption, as the shell titles it
  EXPECT_EQ(run("GETFORMCAPTION()"), "C:Склад");
  run("SHOWCHILDFORM()");  // now a window of the main window's area
  run("SETFORMCAPTION('Смена Ё')");
  EXPECT_EQ(window->windowTitle().toStdString(), "Смена Ё");
  EXPECT_EQ(run("GETFORMCAPTION()"), "C:Смена Ё");
  run("CHILD_FORM_DESTROY()");
  dynvmSessionDestroy(vm);
  QApplication::processEvents();
}

// The one export that ends the application: the main window closes without asking.
TEST_F(Seams, CloseAppClosesTheMainWindowWithoutAsking) {
  QWidget* main = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("zorv::TfrmMainConsole")) main = w;
  ASSERT_NE(main, nullptr);
  QPointer<QWidget> alive(main);
  EXPECT_EQ(Seam("ESM('CloseApp', 0)"), "U");
  QApplication::processEvents();
  EXPECT_TRUE(alive.isNull() || !alive->isVisible());
  EXPECT_TRUE(shown.empty()) << shown.front();
}

}  // namespace
