// The login loop over a stand-in of the login dialog that keeps the real dialog's contract (it
// completes a choice and stays open while the completion refuses it), with fakes of the bridge's
// InitDatabases and of the main script: the loop's own rules in both forms. The real dialog in the
// real programs is driven by programs_test.cpp.
#include <cstdlib>
#include <deque>

#include "platform/base/tests/tempdir.h"
#include "platform/ui/messages.h"
#include "platform/vm/zorvvm.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/HostChannel.h"
#include "shell/core/LoginLoop.h"
#include "shell/core/Z5Settings.h"
#include "shelltest.h"

namespace zorv {
namespace {

using testing::ShellTest;

// What the fakes of the bridge and the VM answer, in turn.
std::deque<int32_t> results;
// The mode of each InitDatabases call in order. A main script run adds a 0, because its fake
// passes through the same function.
std::vector<int32_t> initModes;
std::vector<std::string> commands;

// Takes the next prepared answer. With none left it answers 1, a refusal, so a call the test did
// not plan for cannot log in.
int32_t FakeInitDatabases(const char*, const char*, const char*, const char*, const char*, const char*, const char*,
                          const char*, const char*, const char*, const char*, const char*, ui::WindowId, int32_t mode) {
  initModes.push_back(mode);
  if (results.empty()) return 1;
  int32_t r = results.front();
  results.pop_front();
  return r;
}

// The program form logs in through the main script and the library form through InitDatabases.
// Both draw on one queue, so a case states its results the same way for either form.
intptr_t FakeRunBdll(DynVMSession*, const char* command) {
  commands.push_back(command);
  return FakeInitDatabases(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, 0, 0);
}

// A made-up address that only has to differ from null. The fakes pass it on or ignore it; nothing
// may read through it.
DynVMSession* graySession = reinterpret_cast<DynVMSession*>(0x1000);
int grayMade = 0;
// The cell points at the global variable, so it stays valid after the call returns.
DynVMSession** FakeInitGraphicMode(DynVMSession*** cell, DynVMSession** session, int32_t) {
  ++grayMade;
  *cell = &graySession;
  *session = graySession;
  return &graySession;
}

class ShellLogin : public ShellTest {
protected:
  // The queues and records are globals and keep their contents between tests, so they are emptied
  // here. The snapshot in `before` is taken last, once the old enterprise, role and user are set,
  // because a failed login is compared with it field by field.
  void SetUp() override {
    ShellTest::SetUp();
    results.clear();
    initModes.clear();
    commands.clear();
    grayMade = 0;
    rounds = 0;
    Ext = ExternalFunctions{};
    Ext.InitDatabases = &FakeInitDatabases;
    Ext.RunBdllFunction = &FakeRunBdll;
    Ext.InitGraphicMode = &FakeInitGraphicMode;
    // The program form prepares the report environment for the new session.
    Neighbours().ResetReportEnvironment = [] {};
    Neighbours().SetReportEnvironment = [] { return true; };
    TActiveConfig& c = ActiveConfig;
    c.DB_WORK_NAME = W("Старое предприятие");
    c.DB_WORK_GUID = "{00000000-0000-0000-0000-0000000000AA}";
    c.ROLE_GUID = "{00000000-0000-0000-0000-0000000000B1}";
    c.SERVER_USER = "OLD";
    c.DB_WORK_ID = 3;
    before = c;
  }
  // The fakes are unbound before the base class cleans up, so none stays reachable for the next
  // test.
  void TearDown() override {
    Ext = ExternalFunctions{};
    ShellTest::TearDown();
  }

  // The login dialog: it takes the next of `answers` as the user's; 1 chooses an enterprise (the
  // saved record taken, a new enterprise written) and completes the login, and the dialog stays
  // open for the next answer while the completion refuses; any other answer ends the dialog.
  void Dialog(std::deque<int> answers) {
    // The lambda owns its copy of the answers and keeps it between calls: with {3, 2} the first
    // opening returns 3 and the second returns 2. `rounds` counts openings of the dialog, not
    // answers.
    Neighbours().StartDBSelect = [this, answers](int) mutable {
      ++rounds;
      for (;;) {
        // The queue must not run dry: an answer of 1 whose completion is refused needs another one
        // behind it.
        int a = answers.front();
        answers.pop_front();
        // The failing answers -1 and 99 change the configuration too; otherwise the check that the
        // old one comes back would prove nothing.
        if (a == 1 || a == -1 || a == 99) {
          TakeSavedConfig();
          ActiveConfig.DB_WORK_NAME = W("Новое предприятие");
          ActiveConfig.DB_WORK_GUID = "{00000000-0000-0000-0000-0000000000CC}";
          ActiveConfig.ROLE_GUID = "{00000000-0000-0000-0000-0000000000B2}";
          ActiveConfig.DB_WORK_ID = 9;
          if (a == 99) throw std::runtime_error("broken dialog");
          // A refusal keeps the dialog open, so {1, 2} uses two answers but counts as one round.
          if (a == 1 && CompleteLogin() != 0) continue;
        }
        return a;
      }
    };
  }

  TActiveConfig before;
  int rounds = 0;
};

// One table covers both forms. In "again, then ready" the first completion gets 11 and is refused
// without a log entry, the second gets 0 and logs in, all in one round. In "upgrade refused, then
// quit" the answer 3 ends the dialog, so the loop opens it a second time.
TEST_F(ShellLogin, EveryWayALoginEnds) {
  enum Recovery { None, Run, Cancel };
  struct Case {
    const char* name;
    ShellForm form;
    std::deque<int> answers;
    std::deque<int32_t> results;
    Recovery recovery;
    bool loggedIn;
    bool logged;  // a failure written to the log
    int rounds;
  } cases[] = {
      {"ready", ShellForm::Library, {1}, {0}, None, true, false, 1},
      {"refused, then quit", ShellForm::Library, {1, 2}, {5}, None, false, true, 1},
      {"refused in the program, then quit", ShellForm::Program, {1, 2}, {7}, None, false, true, 1},
      {"recovery without a server", ShellForm::Library, {1, 2}, {256}, Run, false, true, 1},
      {"recovery cancelled", ShellForm::Program, {1, 2}, {256}, Cancel, false, true, 1},
      {"again, then ready", ShellForm::Library, {1, 1}, {11, 0}, None, true, false, 1},
      {"again, then quit", ShellForm::Program, {1, 2}, {11}, None, false, false, 1},
      {"quit", ShellForm::Library, {2}, {}, None, false, false, 1},
      {"dialog error", ShellForm::Library, {-1}, {}, None, false, true, 1},
      {"dialog raised", ShellForm::Program, {99}, {}, None, false, true, 1},
      {"upgrade refused, then quit", ShellForm::Library, {3, 2}, {1}, None, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh log, box list and configuration. The framework has already called
    // SetUp and will call TearDown at the end, so tearing down first keeps the calls paired.
    TearDown();
    SetUp();
    SetShellForm(c.form);
    // Has to follow SetUp, which empties the queue.
    results = c.results;
    Dialog(c.answers);
    answerBox = [&](const ui::MessageBoxParams& p) -> std::optional<int> {
      // The recovery question is known by its two buttons, the first with result 0. Answering 0
      // runs the recovery and 1 cancels it; every other box gets OK.
      if (p.buttons.size() == 2 && p.buttons[0].result == 0) return c.recovery == Cancel ? 1 : 0;
      return ui::mrOk;
    };

    bool loggedIn = ShowdbSelect(true, 1);

    EXPECT_EQ(loggedIn, c.loggedIn);
    EXPECT_EQ(rounds, c.rounds);
    if (c.loggedIn) {
      EXPECT_EQ(U(ActiveConfig.DB_WORK_NAME), "Новое предприятие");
      EXPECT_EQ(LoginInitResult, 0);
    } else {
      EXPECT_EQ(ActiveConfig, before) << "every field as before the login";
    }
    bool asked = c.recovery != None;
    if (asked) {
      ASSERT_FALSE(boxes.empty());
      // The recovery question must be the first box of the case, ahead of any message about the
      // failure.
      const ui::MessageBoxParams& q = boxes[0];
      EXPECT_EQ(U(q.caption), "ВНИМАНИЕ");
      EXPECT_EQ(U(q.text), "Было аварийное прерывание индексации!\nНеобходимо выполнить восстановление индексных файлов.");
      ASSERT_EQ(q.buttons.size(), 2u);
      EXPECT_EQ(U(q.buttons[0].caption), "Выполнить");
      EXPECT_EQ(U(q.buttons[1].caption), "Отмена");
    }
    std::string log = ErrorLog();
    EXPECT_EQ(log.find("TfrmMainConsole.ShowdbSelect: ") != std::string::npos, c.logged) << U(log);
    if (c.logged) {
      EXPECT_EQ(ReadRegValue("ROLEGUID", kRootUser, kKeyShell, "none"), before.ROLE_GUID) << "the role of before";
      size_t at = log.find("TfrmMainConsole.ShowdbSelect: ");
      // The label is 30 characters long, so a line break beyond at + 31 means that at least two
      // characters of reason follow it.
      EXPECT_GT(log.find("\r\n", at), at + 31) << "the entry says why";
      EXPECT_EQ(LoginInitResult, kLoginFailed);
    }
    // Only an answer of 1 reaches the completion; the raised dialog never does. Dialog() works on
    // a copy, so c.answers is still whole here. Each of these cases completes once, hence one
    // session and one command.
    if (c.form == ShellForm::Program && c.answers.front() == 1) {
      EXPECT_EQ(grayMade, 1);
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(commands[0].rfind("bsys.bdll gcMainFunction \"", 0), 0u) << commands[0];
    }
  }
}

// A main function that cannot run because the script folders hold no system library says where
// it was looked for.
TEST_F(ShellLogin, AMissingSystemLibraryIsNamedWithTheFoldersSearched) {
  base::testing::TempDir empty;
  // The value is copied at once, because setenv may invalidate the pointer getenv returned. The
  // copy named `before` hides the fixture's saved configuration within this test.
  const char* was = std::getenv("ZORV_SCRIPT_PATH");
  const std::string before = was ? was : "";
  // The folder is never created, and its Cyrillic name checks that the path reaches the log
  // readable.
  const std::string folder = empty.path() + "/Сценарии";
  setenv("ZORV_SCRIPT_PATH", folder.c_str(), 1);
  vmSetScriptPath(folder.c_str());
  // The main function could not run; the answer 2 then leaves the dialog.
  results = {-1};
  Dialog({1, 2});
  EXPECT_FALSE(ShowdbSelect(false, 0));
  vmSetScriptPath(before.c_str());
  setenv("ZORV_SCRIPT_PATH", before.c_str(), 1);
  EXPECT_NE(U(ErrorLog()).find("системная библиотека сценариев bsys не найдена или не загружается (папки сценариев: " +
                               folder + ")"),
            std::string::npos)
      << U(ErrorLog());
}

TEST_F(ShellLogin, AFailedLoginWritesThePreviousRoleBack) {
  results = {5};
  Dialog({1, 2});
  EXPECT_FALSE(ShowdbSelect(false, 0));
  // The dialog had already put the new role into ActiveConfig, so the stored value shows that the
  // old one was written after the refusal.
  EXPECT_EQ(ReadRegValue("ROLEGUID", kRootUser, kKeyShell, ""), before.ROLE_GUID);
}

TEST_F(ShellLogin, TheUpgradeAsksTheBridgeForASessionWithoutEnterprise) {
  results = {0};
  Dialog({3, 2});
  EXPECT_FALSE(ShowdbSelect(false, 0));
  // The single entry also shows that quitting in the second round made no further call.
  EXPECT_EQ(initModes, (std::vector<int32_t>{1})) << "a session without enterprise for the upgrade";
  EXPECT_NE(ErrorLog().find("RunSysUpgrade"), std::string::npos) << "the function library has no upgrade yet: said so";
  EXPECT_EQ(rounds, 2) << "the login again after the upgrade";
}

TEST_F(ShellLogin, ALoginTellsTheHostWindowAndReArmsTheLog) {
  std::vector<std::pair<uint32_t, uintptr_t>> heard;
  // The host must be listening before the login, since the notice is sent while ShowdbSelect runs.
  HostChannelListener host(41, [&](uint32_t m, uintptr_t w, intptr_t, const std::string&) {
    heard.emplace_back(m, w);
    return intptr_t(1);
  });
  ASSERT_TRUE(host.listening()) << host.error();
  ActiveConfig.HostWnd = 41;
  ActiveConfig.MainWnd = 77;
  before = ActiveConfig;
  // Uses up the run's one environment dump, so that a second dump can only come from the login
  // arming it again.
  LogError("before the login");
  results = {0};
  Dialog({1});
  ASSERT_TRUE(ShowdbSelect(false, 0));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, ui::msg::HostLogin);
  // The notice carries the main window's number, by which the host learns whom it is talking to.
  EXPECT_EQ(heard[0].second, 77u);
  LogError("after the login");
  std::string log = ErrorLog();
  // The search starts at the second entry, so the dump written before the login does not count.
  EXPECT_NE(log.find("OSVer: ", log.find("after the login")), std::string::npos) << "the dump again after a login";
}

}  // namespace
}  // namespace zorv
