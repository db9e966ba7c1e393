// The bridge hosted by the real shell library (libzorv5.so) with its main window, offscreen, as the
// shell's tests of the bridge share it: folders of their own, both libraries loaded as shipped,
// scripts run in sessions of their own, boxes answered by the caption of a button.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/tests/tempdir.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/dispatcher.h"
#include "platform/vm/zorvvm.h"
#include "shell/scriptforms/callbacks/tests/fakemain.h"

namespace shelltest {

using zorv::testing::OnScriptThread;

inline std::string Cp(const std::string& utf8) { return zorv::base::utf8ToCp1251(utf8); }
inline std::string Utf8(const std::string& cp1251) { return zorv::base::cp1251ToUtf8(cp1251); }


class ShellLibrary : public ::testing::Test {
protected:
  // Once per process: the shell and its main window start once, whichever suite comes first.
  static void SetUpTestSuite() {
    if (shell) return;
    // Kept for the process's life (the shell stays loaded) and removed at its exit: registered
    // before the shell loads, so it runs after the shell's static objects have ended.
    // A shell that failed to load is tried again by the next suite: the folders are made once.
    if (!folders) {
      folders = new zorv::base::testing::TempDir;
      std::atexit([] { delete folders; });
    }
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

  // The fixture's Run(call) (or another function of a fixture module) in a session of its own, on
  // the calling thread: what the script got back.
  static std::string Run(const std::string& call, const char* module = "bridge.prg Show", const char* function = "Run") {
    DynVMSession* vm = dynvmCreate(0, 2);
    RunBdllFunction(vm, "bridge.prg Show");
    if (std::string(module) != "bridge.prg Show") RunBdllFunction(vm, module);
    int32_t area = 0;
    std::string text = Cp(call);
    auto answer = reinterpret_cast<const char*>(ExecuteMethod(vm, &area, nullptr, function, "%s",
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

}  // namespace shelltest
