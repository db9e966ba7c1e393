// The data upgrade request: only the installation's upgrade program runs, from an argument vector
// in the fixed order, one argument each; its exit code is the answer; a missing program is named.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/base/text.h"
#include "program/forms/UpgradeRun.h"
#include "shell/reportstore/ReportStoreHost.h"
#include "shelltest.h"

namespace zorv::testing {
namespace {

class ProgramUpgrade : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ::setenv("ZORV_HOME", (dir / "inst").c_str(), 1);
    ReportStoreHost& host = StoreHost();
    host.ShowBusy = [this](const std::string& text) { busy += "show " + text + ";"; };
    host.HideBusy = [this] { busy += "hide;"; };
    ActiveConfig.DbFolder = "/srv/zorv/data/ent1/";
  }
  void TearDown() override {
    ResetStoreHost();
    ::unsetenv("ZORV_HOME");
    ShellTest::TearDown();
  }
  // An upgrade program that writes each argument on a line of its own and ends with `code`.
  void WriteEcho(const std::string& rel, int code) {
    std::string path = dir.write(rel, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (dir / "args.txt") +
                                          "\"\nexit " + std::to_string(code) + "\n");
    ::chmod(path.c_str(), 0755);
  }
  int32_t Run(const std::string& folder) {
    return forms::RunUpgradeExe("1", "T1", folder, "T3", 42, "T4", "T5", "T6 with blanks", "T7", 1, 2, 3);
  }
  std::string busy;
};

TEST_F(ProgramUpgrade, ArgumentsInTheirOrderOneEachAndTheExitCode) {
  WriteEcho("inst/bin/upgrade", 7);
  EXPECT_EQ(Run("C:\\Folder With Blanks\\"), 7);
  EXPECT_EQ(dir.read("args.txt"),
            "1\n-T6 with blanks\n-C:\\Folder With Blanks\\\n-/srv/zorv/data/ent1/\n-T1\n-\n-0\n-T4\n-T5\n-T7\n-T3\n-42\n"
            "-1\n-2\n-3\n");
  EXPECT_EQ(busy, "show " + W("Выполняется перенос данных ...") + ";hide;");
}

TEST_F(ProgramUpgrade, OnlyTheInstallationsProgramEverRuns) {
  // A program in the folder the request names is not looked at.
  WriteEcho("req/upgrade", 0);
  WriteEcho("req/Upgrade.exe", 0);
  try {
    Run(dir / "req");
    FAIL() << "no upgrade program in the installation";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), W("Не найден файл ") + (dir / "inst") + "/bin/upgrade.");
  }
  EXPECT_EQ(dir.read("args.txt"), "");
  EXPECT_EQ(busy, "show " + W("Выполняется перенос данных ...") + ";hide;") << "the panel goes in every case";
}

// An installation and an enterprise in folders with Russian letters: the session names them in the
// system's text, the disk and the program in UTF-8.
TEST_F(ProgramUpgrade, FoldersWithRussianLettersAreNamedAsTheDiskSpellsThem) {
  ::setenv("ZORV_HOME", (dir / "Демо").c_str(), 1);
  ActiveConfig.DbFolder = W(dir / "Демо/data/Предприятие/");
  try {
    Run("");
    FAIL() << "no upgrade program in the installation";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), W("Не найден файл " + (dir / "Демо") + "/bin/upgrade."));
  }
  dir.write("Демо/data/Предприятие/table.dbf", "");
  WriteEcho("Демо/bin/upgrade", 0);
  EXPECT_EQ(Run(""), 0);
  std::vector<std::string> args = base::splitAt(dir.read("args.txt"), '\n');
  ASSERT_GT(args.size(), 3u);
  EXPECT_EQ(args[3], "-" + (dir / "Демо/data/Предприятие/")) << "the enterprise's folder as the disk has it";
}

TEST_F(ProgramUpgrade, AProgramThatCannotStartAnswersNoExitCode) {
  dir.write("inst/bin/upgrade", "not executable");
  EXPECT_EQ(Run(""), forms::kUpgradeNoExitCode);
}

}  // namespace
}  // namespace zorv::testing
