// The bridge hosted by the real shell library (libzorv5.so), offscreen: a script's call goes through
// the bridge's table into the shell's host callbacks, which reach the main window on the UI thread,
// and the main window answers through the routines the host callbacks plugged in.
#include "bridge/console/InternalFuncs.h"
#include "shelllibrary.h"

namespace {

using namespace shelltest;

TEST_F(ShellLibrary, QuestionBoxesOfAScriptAnswerAsThePersonPressed) {
  struct Case {
    const char* call;
    const char* press;
    const char* result;
    const char* box;
  };
  const Case cases[] = {
      {"YESNOMSG('Удалить запись?')", "Да", "N:-1", "ВОПРОС: Удалить запись?"},
      {"YESNOMSG('Удалить запись?')", "Нет", "N:0", "ВОПРОС: Удалить запись?"},
      {"OKCANCELMSG('Продолжить?')", "OK", "N:-1", "ПОДТВЕРЖДЕНИЕ: Продолжить?"},
      {"OKCANCELMSG('Продолжить?')", "Отмена", "N:0", "ПОДТВЕРЖДЕНИЕ: Продолжить?"},
  };
  for (const Case& c : cases) {
    for (bool scriptThread : {true, false}) {
      SCOPED_TRACE(std::string(c.call) + " " + c.press + (scriptThread ? " from a script thread" : " on the UI thread"));
      shown.clear();
      Press(c.press);
      std::string result = scriptThread ? OnScriptThread([&] { return Run(c.call); }) : Run(c.call);
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(shown, std::vector<std::string>{c.box});
    }
  }
}

// The kinds the host callbacks answer themselves reach their routines through the main window.
TEST_F(ShellLibrary, MessageBoxByWindowsFlagsAndTheBusyPanelGoThroughTheMainWindow) {
  Press("Нет");
  auto mbox = Fn<int32_t (*)(const char*, const char*, int32_t)>("D_MBox");
  int32_t answer = OnScriptThread([&] { return mbox(Cp("Склад").c_str(), Cp("Закрыть день?").c_str(), 4 | 0x20); });
  EXPECT_EQ(answer, 7);  // IDNO
  EXPECT_EQ(shown, std::vector<std::string>{"Склад: Закрыть день?"});

  auto show = Fn<void (*)(int32_t, const char*)>("DShowBusyPanel");
  auto hide = Fn<void (*)(int32_t)>("DHideBusyPanel");
  auto busy = Fn<int32_t (*)(int32_t)>("DIsBusyPanel");
  OnScriptThread([&] {
    show(0, Cp("Идёт пересчёт").c_str());
    return 0;
  });
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "BusyWindow") window = w;
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  OnScriptThread([&] {
    hide(0);
    return 0;
  });
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "BusyWindow");
  EXPECT_EQ(OnScriptThread([&] { return busy(0); }), 0);
}

// A table file that is not there: the spreadsheet opening of the script forms says so.
TEST_F(ShellLibrary, TheSpreadsheetCallbackReachesTheSpreadsheetOpening) {
  Press("OK");
  auto start = Fn<void (*)(const char*)>("StartXLSSheet");
  std::string missing = *folders / "nothing.dbf";
  OnScriptThread([&] {
    start(missing.c_str());
    return 0;
  });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Не найден файл '" + missing + "'"), std::string::npos) << shown[0];
}

// The bridge binds its table by these names in the module that hosts the VM: the shell library
// exports every one (the end notice VM_TERM is another host's), so no row is left to a box.
TEST_F(ShellLibrary, TheShellExportsEveryNameOfTheBridgesTable) {
  std::vector<std::string> missing;
#define ZORV_EXPORTED_ROW(name) \
  if (std::string_view(#name) != "VM_TERM" && !dlsym(shell, #name)) missing.push_back(#name);
  ZORV_INTERNAL_FUNCS(ZORV_EXPORTED_ROW)
#undef ZORV_EXPORTED_ROW
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first " << missing.front();
}

}  // namespace
