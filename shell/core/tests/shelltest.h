// A shell of its own for each test: the user's folders, both registry hives and the ini file in a
// temporary folder, a fresh session record, the neighbours' stand-ins, a fixed clock for the error
// log, and message boxes answered by ui's hook (recorded).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/registry.h"
#include "platform/base/tests/tempdir.h"
#include "platform/ui/dialogs.h"
#include "shell/core/Neighbours.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"

namespace zorv::testing {

inline std::tm FixedTime() {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 13;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  return t;
}

class ShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto [var, sub] : {std::pair{"XDG_CONFIG_HOME", "config"}, {"XDG_STATE_HOME", "state"},
                            {"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "run"}}) {
      std::string p = dir / sub;
      std::filesystem::create_directories(p);
      std::filesystem::permissions(p, std::filesystem::perms::owner_all);
      ::setenv(var, p.c_str(), 1);
    }
    for (const char* file : {"state/zorv5/Errors.log", "machine.reg", "user.reg", "config/zorv5/Zorv5.ini"})
      std::filesystem::remove(dir / file);
    base::setRegistryPath(base::Hive::LocalMachine, dir / "machine.reg");
    base::setRegistryPath(base::Hive::CurrentUser, dir / "user.reg");
    SetShellForm(ShellForm::Library);
    ActiveConfig = TActiveConfig{};
    ActiveConfig.Title = W("ЗОРВ-5");
    ActiveConfig.IniFile = dir / "config/zorv5/Zorv5.ini";
    SavedConfigTaken = false;
    LoginInitResult = 0;
    QuitRequested = false;
    ResetNeighbours();
    SetErrorLogClock(FixedTime);
    RearmErrorLogEnvironment();
    ui::setMessageBoxHook([this](const ui::MessageBoxParams& p) -> std::optional<int> {
      boxes.push_back(p);
      if (answerBox) return answerBox(p);
      return p.buttons.empty() ? ui::mrOk : p.buttons[size_t(std::max(p.defaultButton, 0))].result;
    });
  }
  void TearDown() override {
    ui::setMessageBoxHook(nullptr);
    SetErrorLogClock(nullptr);
    ResetNeighbours();
    ActiveConfig = TActiveConfig{};
  }

  // The log is UTF-8 on disk; tests compare it in the system's code page.
  std::string ErrorLog() const { return base::utf8ToCp1251(dir.read("state/zorv5/Errors.log")); }
  static std::string U(const std::string& text1251) { return base::cp1251ToUtf8(text1251); }

  base::testing::TempDir dir;
  std::vector<ui::MessageBoxParams> boxes;
  std::function<std::optional<int>(const ui::MessageBoxParams&)> answerBox;
};

}  // namespace zorv::testing
