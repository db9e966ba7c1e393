// The error log: entries byte for byte with one environment dump a run, entries from several
// threads whole, warnings shown instead of logged, and the error box the main window is asked for
// (none for a quiet entry).
#include <QWidget>
#include <thread>

#include "platform/base/paths.h"
#include "platform/data/value.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/messages.h"
#include "platform/ui/windowids.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLogQuiet.h"
#include "shelltest.h"

// Faults enter through LogError, xbsDebugPrint, WriteErrorLog, ReportException or LogErrorQuietly,
// on the UI thread or on threads made here, and the tests read the result back as text with
// ErrorLog(). The text lands in state/zorv5/Errors.log under the test's folder; when
// ActiveConfig.MainWnd names a window, a loud entry is also sent to it as a HostRequest. The
// environment dump is state of the whole run: it is written once until RearmErrorLogEnvironment
// allows it again, so the order of calls decides which entry carries it.
extern "C" void xbsDebugPrint(const char* text);

namespace zorv {
namespace {

using testing::ShellTest;

class ShellErrorLog : public ShellTest {
protected:
  // The golden file holds these values, so a change here needs the same change there. The password
  // is filled in only so that its absence from the dump can be checked.
  void FillEnvironment() {
    TActiveConfig& c = ActiveConfig;
    c.DB_PRO_LOCAL_PATH = "/srv/zorv/PRO/";
    c.DB_PRO_PATH = "/srv/zorv/PRO/";
    c.DB_WORK_GUID = "{5D1A6C2E-0000-4000-8000-0000000000DB}";
    c.DB_WORK_PATH = "/srv/zorv/DEMO/";
    c.DB_WORK_SRVPTH = "/srv/zorv/DEMO/";
    c.DB_WORK_ALIAS = W("Демо");
    c.DB_WORK_NAME = W("Демонстрационное предприятие");
    c.DB_WORK_ETYPE = "1";
    c.DB_WORK_TYPE = "N";
    c.DB_WORK_ID = 7;
    c.SERVER_NAME = "127.0.0.1";
    c.SERVER_PORT = 7733;
    c.SERVER_USER = "ADMIN";
    c.IMAGES_PATH = "/opt/zorv/bin/Imgs/";
    c.APP_PATH = "/opt/zorv/bin/";
    c.README_PATH = "/opt/zorv/Readme/";
    c.INSTALL_DIR = "/opt/zorv/";
    c.ROLE_GUID = "{5D1A6C2E-0000-4000-8000-00000000A001}";
    c.CurrentVersion = "3.4";
    c.VerVer = "ZORV 5 [SP0]";
    c.OSVer = "Linux 6.1.0";
    c.ServerPassword = "secret";
  }
};

// A missing file gives a text no log can equal, so the comparison fails and names the cause.
std::string Golden(const std::string& name) {
  return base::readFile(std::string(ZORV_SHELL_GOLDEN) + "/" + name).value_or("(missing golden file)");
}

TEST_F(ShellErrorLog, FaultsOnTwoThreadsGiveTwoEntriesAndOneDump) {
  FillEnvironment();
  // Each thread is joined before the next starts: the faults come from two threads, but their
  // order in the file is fixed.
  std::thread([] { LogError("TfrmTree.FormShow: " + W("первая ошибка")); }).join();
  std::thread([] { xbsDebugPrint("abc"); }).join();
  EXPECT_EQ(ErrorLog(), Golden("errors_two_faults.log"));
  EXPECT_EQ(ErrorLog().find("secret"), std::string::npos) << "no password in the log";
  // On disk the file is UTF-8, readable in a terminal.
  const std::string raw = dir.read("state/zorv5/Errors.log");
  EXPECT_NE(raw.find("TfrmTree.FormShow: первая ошибка"), std::string::npos) << raw;
  EXPECT_NE(raw.find("DB_WORK_NAME: Демонстрационное предприятие"), std::string::npos) << raw;
}

TEST_F(ShellErrorLog, ALoginReArmsTheDumpAndEntriesFromManyThreadsStayWhole) {
  LogError("one");
  RearmErrorLogEnvironment();
  LogError("two");
  std::string log = ErrorLog();
  size_t dumps = 0;
  // Each dump holds "OSVer: " once, so counting that label counts the dumps.
  for (size_t p = log.find("OSVer: "); p != std::string::npos; p = log.find("OSVer: ", p + 1)) ++dumps;
  EXPECT_EQ(dumps, 2u);

  // The two dumps above would spoil the size sum at the end, so the threads start with no file.
  std::filesystem::remove(dir / "state/zorv5/Errors.log");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) WriteErrorLog("thread " + std::to_string(t) + " entry " + std::to_string(i), false);
    });
  for (auto& th : threads) th.join();
  // The header can be a constant because the entries carry a fixed time in tests. It is 80 + 2 +
  // 37 + 2 = 121 characters.
  const std::string entry0 = std::string(80, '-') + "\r\nSHELL: VELTO.DLL: 13.12.2024 09:05:07\r\n";
  log = ErrorLog();
  size_t count = 0, pos = 0;
  // The search goes on from the end of the text just checked. An entry written into the middle of
  // another would break a header or put something else than "thread " behind it.
  while ((pos = log.find(entry0, pos)) != std::string::npos) {
    size_t text = pos + entry0.size();
    size_t end = log.find("\r\n", text);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(log.compare(text, 7, "thread "), 0) << "an entry's text follows its header at once";
    ++count;
    pos = end;
  }
  EXPECT_EQ(count, 400u);
  // The exact size rules out stray bytes between entries. Header and closing line break take 123
  // characters, 49200 for 400 entries; the texts are 16 or 17 long, 840 a thread and 6720 in all,
  // so the file has 55920.
  EXPECT_EQ(log.size(), 400 * (entry0.size() + 2) + [&] {
    size_t texts = 0;
    for (int t = 0; t < 8; ++t)
      for (int i = 0; i < 50; ++i) texts += ("thread " + std::to_string(t) + " entry " + std::to_string(i)).size();
    return texts;
  }());
}

TEST_F(ShellErrorLog, WarningsAreShownNotLoggedAndOtherFaultsAreLoggedWithTheirContext) {
  try {
    // The double backtick in a warning's text becomes a line break in the box.
    throw Z5ShowWarning(W("Первый абзац``второй"));
  } catch (...) {
    // Only the context is passed, so the call has to stand inside the catch block, where the
    // exception is still the current one.
    ReportException("Ctx");
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Первый абзац\nвторой");
  EXPECT_EQ(boxes[0].icon, ui::MessageIcon::Information);
  try {
    throw Z5ShowWarning("");
  } catch (...) {
    ReportException("Ctx");
  }
  EXPECT_EQ(boxes.size(), 1u) << "an empty warning shows nothing";
  try {
    data::Abort();
  } catch (...) {
    ReportException("EventHandler");
  }
  EXPECT_EQ(boxes.size(), 1u) << "a silent stop shows nothing";
  EXPECT_EQ(ErrorLog(), "") << "warnings and silent stops are not logged";
  try {
    throw std::runtime_error("boom");
  } catch (...) {
    ReportException("InitConsole");
  }
  // The line breaks on both sides show that context and message make up a whole line.
  EXPECT_NE(ErrorLog().find("\r\nInitConsole: boom\r\n"), std::string::npos);
}

TEST_F(ShellErrorLog, TheMainWindowIsAskedToShowTheEntryAndAThreadWaitsForIt) {
  QWidget window;
  std::vector<std::pair<uint32_t, std::string>> seen;
  // The request arrives as a pointer in the first parameter; what the checks need is copied out
  // during the call.
  ActiveConfig.MainWnd = ui::registerWindow(&window, 0, [&](uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
    auto* r = reinterpret_cast<const TTHVar*>(w);
    EXPECT_EQ(l, 0);
    EXPECT_TRUE(r->Flag1);
    seen.emplace_back(r->Kind, r->Str1);
    return m == ui::msg::HostRequest;
  });
  // The thread waits until this one has served its request, so the loop must run before join();
  // joining first would block both.
  std::thread script([] { xbsDebugPrint("abc"); });
  while (seen.empty()) ui::processRequests();
  script.join();
  ASSERT_EQ(seen.size(), 1u);
  // Kind 6 is the error box.
  EXPECT_EQ(seen[0].first, 6u);
  // The box gets the header and the text, without the dashed line or the environment.
  EXPECT_EQ(seen[0].second, "SHELL: VELTO.DLL: 13.12.2024 09:05:07\r\nabc");
  // A quiet entry goes to the file alone: no box, no environment.
  std::filesystem::remove(dir / "state/zorv5/Errors.log");
  LogErrorQuietly("quiet");
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(ErrorLog(), std::string(80, '-') + "\r\nSHELL: VELTO.DLL: 13.12.2024 09:05:07\r\nquiet\r\n");
  // The window dies with this test, so later entries must not be sent to its number.
  ActiveConfig.MainWnd = 0;
}

TEST_F(ShellErrorLog, AnEntryThatCannotBeWrittenIsLostQuietly) {
  std::filesystem::create_directories(dir / "state/zorv5/Errors.log");  // a folder in its place
  LogError("lost");
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace zorv
