// Start values, the command line and the console settings.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/ShellModule.h"
#include "shell/core/ShellStart.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/Z5Utils.h"
#include "shelltest.h"

namespace zorv {
namespace {

using testing::ShellTest;

// Each test hands the parser a command line that it may write into. SetProcessArguments gets bare
// pointers into the strings this fixture owns, so the strings must stay in place and unchanged in
// length until the arguments are withdrawn.
class ShellStartUp : public ShellTest {
protected:
  // Arguments the way the process holds them: writable and NUL-terminated.
  void Arguments(std::vector<std::string> args) {
    // The strings get their final place before their addresses are taken. A short text lives
    // inside its std::string object, so a pointer taken from the caller's vector could dangle
    // after a copy or a move.
    storage_ = std::move(args);
    pointers_.clear();
    for (auto& a : storage_) pointers_.push_back(a.data());
    SetProcessArguments(int(pointers_.size()), pointers_.data());
  }
  // Returns the argument at its original length, with whatever bytes now follow a NUL written
  // through the pointer; a C string would hide them.
  std::string RawArgument(size_t i) const { return storage_[i]; }
  void TearDown() override {
    // The strings die with the fixture, so the process arguments let go of them first.
    SetProcessArguments(0, nullptr);
    ShellTest::TearDown();
  }

private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

TEST_F(ShellStartUp, CommandLine) {
  // Each row is a whole command line with a check of the resulting configuration. The two "-H12"
  // rows differ only in the form: the library takes 12 as HostWnd, the program leaves it 0.
  struct Case {
    ShellForm form;
    std::vector<std::string> args;  // argument 0 is the program
    std::function<void(const TActiveConfig&)> check;
  } cases[] = {
      {ShellForm::Library, {"/opt/zorv/bin/zorvhost", "-s"}, [](auto& c) { EXPECT_EQ(c.CmdServer, ""); }},
      {ShellForm::Library, {"host", "-Sserver1"}, [](auto& c) { EXPECT_EQ(c.CmdServer, "server1"); }},
      {ShellForm::Library, {"host", "x", "-"}, [](auto& c) { EXPECT_EQ(c, TActiveConfig{}); }},
      {ShellForm::Library, {"host", "  -uAdmin  "}, [](auto& c) { EXPECT_EQ(c.CmdUser, "Admin"); }},
      {ShellForm::Library, {"host", "-Habc"}, [](auto& c) { EXPECT_EQ(c.HostWnd, 0); }},
      {ShellForm::Library, {"host", "-H12"}, [](auto& c) { EXPECT_EQ(c.HostWnd, 12); }},
      {ShellForm::Program, {"zorv5", "-H12"}, [](auto& c) { EXPECT_EQ(c.HostWnd, 0); }},
      {ShellForm::Library, {"host", "-D", "-NSklad;Goods", "-B1", "-RRole", "-BDemo"},
       [](auto& c) {
         EXPECT_TRUE(c.DebugMode);
         EXPECT_EQ(c.CmdNodePath, "Sklad;Goods");
         EXPECT_EQ(c.CmdEnterprise, "Demo") << "a later repeat wins";
         EXPECT_EQ(c.CmdRole, "Role");
       }},
      {ShellForm::Program, {"/opt/zorv/bin/zorv5", "-N{|| Quit()}"}, [](auto& c) { EXPECT_EQ(c.CmdNodePath, "{|| Quit()}"); }},
      // Typed in a UTF-8 terminal, kept in the system's code page.
      {ShellForm::Program, {"zorv5", "-UКассир", "-Pпароль", "-BДемо-Торг"},
       [](auto& c) {
         EXPECT_EQ(c.CmdUser, W("Кассир"));
         EXPECT_EQ(c.CmdPassword, W("пароль"));
         EXPECT_EQ(c.CmdEnterprise, W("Демо-Торг"));
       }},
  };
  for (auto& c : cases) {
    // Options of the row before must not linger: the row "x", "-" compares the whole configuration
    // with a fresh one.
    ActiveConfig = TActiveConfig{};
    SetShellForm(c.form);
    Arguments(c.args);
    // The program's arguments are read from index 0 and the library's from index 1, past the
    // host's own name. A program path at index 0 has no leading dash and sets nothing.
    ParseCommandLine(c.form == ShellForm::Program ? 0 : 1, c.form == ShellForm::Library);
    SCOPED_TRACE(c.args.back());
    c.check(ActiveConfig);
  }
}

TEST_F(ShellStartUp, APasswordIsReadAndWipedFromTheProcessArguments) {
  Arguments({"host", "-Uivanov", "-Psecret word", "-Sx"});
  ParseCommandLine(1, true);
  EXPECT_EQ(ActiveConfig.CmdPassword, "secret word");
  // Index 2 is "-Psecret word". The copy keeps its full length, so the two checks below differ:
  // c_str() stops at the first NUL and must give "-P", while find() looks through the bytes behind
  // it too.
  std::string raw = RawArgument(2);
  EXPECT_EQ(std::string(raw.c_str()), "-P") << "what ps and /proc show";
  EXPECT_EQ(raw.find("secret"), std::string::npos);
  // The argument after the wiped one is still read.
  EXPECT_EQ(ActiveConfig.CmdServer, "x");
}

TEST_F(ShellStartUp, APasswordGivenAsDashIsTheFirstLineOfStandardInput) {
  // Standard input is a pipe holding the password, as tools/run hands it on.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The password's line ends in CR LF and another line follows; neither the line end nor "rest"
  // may reach the password.
  const std::string sent = "пароль 2\r\nrest\n";
  // Writing before anyone reads does not block, as these few bytes fit in the pipe's buffer.
  ASSERT_EQ(::write(fds[1], sent.data(), sent.size()), ssize_t(sent.size()));
  ::close(fds[1]);
  // Keeps the real standard input, put back after parsing so that later tests do not read from the
  // pipe.
  const int saved = ::dup(0);
  ::dup2(fds[0], 0);
  ::close(fds[0]);
  // An end of file met earlier would leave std::cin failed, and it would then refuse to read the
  // pipe.
  std::cin.clear();
  Arguments({"zorv5", "-UADMIN", "-P-"});
  ParseCommandLine(0, false);
  ::dup2(saved, 0);
  ::close(saved);
  std::cin.clear();
  EXPECT_EQ(ActiveConfig.CmdPassword, W("пароль 2"));
  EXPECT_EQ(ActiveConfig.CmdUser, "ADMIN");
}

TEST_F(ShellStartUp, ConsoleSettingsDefaultsAreWrittenByteForByteAndReadBack) {
  // SetUp removed the user hive, so this load finds no value and writes the defaults.
  ReLoadSettings();
  // The literals are split because a hex escape takes every hex digit that follows: "\x080" would
  // be one escape, not the separator and a "0".
  const std::string defaults = "\x08" "0" "\x08" "10" "\x08" "14" "\x08\x08\x08\x08";
  EXPECT_EQ(ReadRegValue("ConsoleSettings", kRootUser, kKeyShell, "?"), defaults);
  // In the hive file the separator byte is spelled %08, so "%0810" is the separator followed by
  // 10.
  EXPECT_NE(dir.read("user.reg").find("ConsoleSettings=s:%080%0810%0814%08%08%08%08\n"), std::string::npos);

  struct Case {
    std::string value;
    int font, width, height;
    std::string style;
  } cases[] = {
      {"\x08" "1" "\x08" "12" "\x08" "16", 1, 12, 16, ""},
      {"\x08" "2" "\x08" "x" "\x08" "5", 2, 10, 14, ""},  // not a number keeps 10; below 14 is 14
      {"\x08" "0" "\x08" "3" "\x08" "20" "\x08\x08\x08\x08" "Mine", 0, 10, 20, W("Классика")},
      {"", 0, 10, 14, ""},
  };
  for (const Case& c : cases) {
    // The style compared below must come from this load. Otherwise the last row, which expects
    // none, could see the one left by the row before.
    ActiveConfig.ConsoleStyle.clear();
    WriteRegValue("ConsoleSettings", c.value, kRootUser, kKeyShell);
    ReLoadSettings();
    EXPECT_EQ(ActiveConfig.ConsoleFontKind, c.font) << U(c.value);
    EXPECT_EQ(ActiveConfig.ConsoleCellWidth, c.width) << U(c.value);
    EXPECT_EQ(ActiveConfig.ConsoleCellHeight, c.height) << U(c.value);
    EXPECT_EQ(ActiveConfig.ConsoleStyle, c.style) << U(c.value);
  }
  // The last row was the empty value, which loads as 0, 10 and 14 without a style, so writing it
  // back gives the default bytes again.
  ReWriteSettings();
  EXPECT_EQ(ReadRegValue("ConsoleSettings", kRootUser, kKeyShell, "?"), defaults) << "the last case read back";
}

// Two desktops of one user: the one ending later keeps the other's console font, and writes its
// own only when it changed it.
TEST_F(ShellStartUp, TheEndOfWorkKeepsAnotherDesktopsConsoleSettings) {
  WriteRegValue("ConsoleSettings", "\x08" "0" "\x08" "10" "\x08" "14", kRootUser, kKeyShell);
  ReLoadSettings();
  const std::string other = "\x08" "1" "\x08" "12" "\x08" "16" "\x08\x08\x08\x08";
  // Written straight to the registry, as another desktop would do it; this session's settings
  // still hold 0, 10, 14.
  WriteRegValue("ConsoleSettings", other, kRootUser, kKeyShell);
  KeepChangedSettings();
  EXPECT_EQ(ReadRegValue("ConsoleSettings", kRootUser, kKeyShell, "?"), other);

  // One changed field makes the whole value this session's: 0, 11, 14 replace the other desktop's
  // 1, 12, 16.
  ActiveConfig.ConsoleCellWidth = 11;
  KeepChangedSettings();
  EXPECT_EQ(ReadRegValue("ConsoleSettings", kRootUser, kKeyShell, "?"), "\x08" "0" "\x08" "11" "\x08" "14" "\x08\x08\x08\x08");
}

TEST_F(ShellStartUp, StartValuesComeFromTheMachineSettings) {
  base::RegistryHive& machine = base::registry(base::Hive::LocalMachine);
  const char* key = "Software\\Zorv\\Zorv5\\34";
  // Spaces around the name and its upper case test two things: the name is trimmed, and it is
  // matched to this computer without regard to case.
  machine.setString(key, "uHost", "  " + base::upper1251(base::computerName()) + " ");
  machine.setString(key, "uPort", "7733");
  machine.setString(key, "SP", "2");
  machine.setString(key, "INSTALLDIR", "/opt/zorv");
  dir.write("state/zorv5/Errors.log", "old run");
  InitStartValues();
  const TActiveConfig& c = ActiveConfig;
  EXPECT_EQ(c.SERVER_NAME, base::upper1251(base::computerName()));
  EXPECT_TRUE(c.LocalServer) << "the computer's name in other letters is this computer";
  EXPECT_EQ(c.SERVER_PORT, 7733);
  EXPECT_EQ(c.SpNumber, 2);
  EXPECT_EQ(c.INSTALL_DIR, "/opt/zorv/");
  EXPECT_EQ(c.NewsPath, "/opt/zorv/Client/News/");
  EXPECT_EQ(c.CurrentVersion, "3.4");
  EXPECT_EQ(c.UIThreadId, base::currentThreadId());
  EXPECT_EQ(c.IniFile, dir / "config/zorv5/Zorv5.ini");
  EXPECT_EQ(c.APP_PATH, base::programFolder() + "/");
  EXPECT_FALSE(base::fileExists(dir / "state/zorv5/Errors.log")) << "the log of the last run is gone";
  struct stat st{};
  ASSERT_EQ(::stat(c.TempPath.c_str(), &st), 0);
  // The mask drops the file type bits; what remains must give the owner full access and others
  // none.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(base::folderExists(c.TempPath + "Tmp"));

  // The second start must put 0 over the 7733 left by the first, not keep it.
  machine.setString(key, "uPort", "x7");
  InitStartValues();
  EXPECT_EQ(ActiveConfig.SERVER_PORT, 0) << "not a number";
}

// Seen in the running program: with Russian letters in TMPDIR scripts and captions showed the
// session's temporary folder garbled, its disk spelling read as the system's text.
TEST_F(ShellStartUp, TheTemporaryFolderReachesScriptsInTheSystemsText) {
  const std::string top = dir / "Врем";
  ASSERT_TRUE(std::filesystem::create_directories(top));
  const std::string before = base::getEnv("TMPDIR", "");
  ::setenv("TMPDIR", top.c_str(), 1);
  InitStartValues();
  // TMPDIR belongs to the whole process, so it is restored before the checks. What follows
  // therefore relies on the folder remembered at the start, not on the variable.
  if (before.empty()) ::unsetenv("TMPDIR");
  else ::setenv("TMPDIR", before.c_str(), 1);
  // The session's folder carries the user's number: for user 1000 it is "zorv5-1000" under TMPDIR.
  const std::string onDisk = top + "/zorv5-" + std::to_string(::getuid()) + "/";
  EXPECT_EQ(U(ActiveConfig.TempPath), onDisk);
  EXPECT_EQ(TempFolderOnDisk(), onDisk);
  EXPECT_TRUE(base::folderExists(onDisk + "Tmp"));
  EXPECT_NE(U(MainFunctionCommand().value()).find(" \"" + onDisk + "\" "), std::string::npos) << "cTemp of the scripts";
  EXPECT_NE(U(BuildMainFunctionBlock("", "N1", "")).find(", \"" + onDisk + "\", "), std::string::npos);
  // A temporary file goes into that folder, no second folder spelled otherwise beside it.
  const std::string file = mGetTemporaryFileName();
  // rfind from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(file.rfind(onDisk, 0), 0u) << file;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(top)) names.push_back(entry.path().filename().string());
  // A folder created from the code page spelling would appear here as a second entry.
  EXPECT_EQ(names, std::vector<std::string>{"zorv5-" + std::to_string(::getuid())});
}

TEST_F(ShellStartUp, WithoutServerDataTheStartStopsWithItsWarning) {
  // SetUp left no machine hive, so neither a host nor a port is found.
  InitStartValues();
  EXPECT_EQ(ActiveConfig.SERVER_NAME, "");
  EXPECT_EQ(ActiveConfig.SERVER_PORT, 0);
  // The fixture's hook records the warning and answers it, so the call returns without waiting for
  // a user.
  EXPECT_EQ(InitConsole(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Отсутствуют данные о сервере приложений.\nЗапустите утилиту 'Linkcfg.exe'");
  // The missing server data is reported in the box alone, not in the error log.
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
}  // namespace zorv
