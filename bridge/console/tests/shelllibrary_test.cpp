// The bridge hosted by the real shell library (libzorv5.so), offscreen: a script's call goes through
// the bridge's table into the shell's host callbacks, which reach the main window on the UI thread,
// and the main window answers through the routines the host callbacks plugged in.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/tests/tempdir.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/dispatcher.h"
#include "platform/vm/zorvvm.h"
#include "shell/scriptforms/callbacks/tests/fakemain.h"

namespace {

using zorv::testing::OnScriptThread;

std::string Cp(const std::string& utf8) { return zorv::base::utf8ToCp1251(utf8); }
std::string Utf8(const std::string& cp1251) { return zorv::base::cp1251ToUtf8(cp1251); }

class ShellLibrary : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folders = new zorv::base::testing::TempDir;
    for (auto [var, sub] : {std::pair{"XDG_CONFIG_HOME", "config"}, {"XDG_STATE_HOME", "state"},
                            {"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "run"}}) {
      std::string path = *folders / sub;
      std::filesystem::create_directories(path);
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
      ::setenv(var, path.c_str(), 1);
    }
    ::setenv("ZORV_MACHINE_REG", (*folders / "machine.reg").c_str(), 1);
    ::setenv("ZORV_USER_REG", (*folders / "user.reg").c_str(), 1);
    shell = dlopen(SHELL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(shell, nullptr) << dlerror();
    ASSERT_NE(dlopen(FENSTRA_LIBRARY, RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();
    vmAddNativeLibrary(FENSTRA_LIBRARY);
    vmSetScriptPath(BRIDGE_FIXTURES);
    dynvmAppInit(shell, nullptr, nullptr);
    Fn<void (*)()>("StartMainForm")();
  }

  void TearDown() override { zorv::ui::setMessageBoxHook(nullptr); }

  template <class F>
  static F Fn(const char* name) {
    auto fn = reinterpret_cast<F>(dlsym(shell, name));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  // The fixture's Run(call) in a session of its own, on the calling thread: what the script got back.
  static std::string Run(const std::string& call) {
    DynVMSession* vm = dynvmCreate(0, 2);
    RunBdllFunction(vm, "bridge.prg Show");
    int32_t area = 0;
    std::string text = Cp(call);
    auto answer = reinterpret_cast<const char*>(ExecuteMethod(vm, &area, nullptr, "Run", "%s",
                                                              reinterpret_cast<intptr_t>(text.c_str()), 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    std::string result = area && answer ? Utf8(answer) : "failed: " + Utf8(vmLastError(vm));
    dynvmSessionDestroy(vm);
    return result;
  }

  // Boxes are answered by pressing the button with this caption; what they showed is kept.
  void Press(const std::string& captionUtf8) {
    zorv::ui::setMessageBoxHook([this, captionUtf8](const zorv::ui::MessageBoxParams& p) -> std::optional<int> {
      shown.push_back(Utf8(p.caption) + ": " + Utf8(p.text));
      for (const auto& b : p.buttons)
        if (b.caption == Cp(captionUtf8)) return b.result;
      return std::nullopt;
    });
  }

  static inline void* shell = nullptr;
  static inline zorv::base::testing::TempDir* folders = nullptr;
  std::vector<std::string> shown;
};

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

}  // namespace
