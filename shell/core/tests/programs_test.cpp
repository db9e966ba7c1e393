// zorv5 and zorvhost (with libzorv5.so) run as a person runs them on a demo installation whose
// main script is changed to give each answer of the login: every result of the login in both
// forms, the index recovery after "Выполнить" with its effect on the indexes, the file dialog of
// the main window, the server stopped under a running script and started again, the
// administrator's windows gone before the cashier logs in after a lost connection or a cut-off,
// an enterprise made at the login and entered, and a task's script thread calling into the shell's
// own session and the server. The preloaded helper answers their boxes, the login dialog and the
// enterprise card, prints what they showed and every warning Qt gave.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "demo/installation.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "platform/dbf/dbf.h"
#include "server/protocol/protocol.h"
#include "servertest.h"

namespace zorv {
namespace {

using testing::Bin;

const char* const kPrograms[] = {"zorv5", "zorvhost"};

struct ProgramRun {
  int code = -1;
  std::string out;  // what the helper printed
  std::string log;  // Errors.log of the run
  bool Has(const std::string& text) const { return out.find(text) != std::string::npos; }
  int Count(const std::string& text) const {
    int n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  }
};

class Programs : public testing::ServerTest {
protected:
  static void SetUpTestSuite() { StartServer(Prepare); }
  static void TearDownTestSuite() { StopServer(); }

  // A procedure of the server part the running script calls, and the files of the news folder.
  static void Prepare(const base::testing::TempDir& dir) {
    dir.write(ServerPartRelative() + "procedures/noargs.prg", "FUNCTION NoArgs()\nRETURN .T.\n");
    dir.write(ServerPartRelative() + "procedures/longtext.prg",
              "FUNCTION LongText(cText, nLen)\n  cText := Replicate(Chr(251), 1000)\n  nLen := Len(cText)\nRETURN .T.\n");
    dir.write(ServerPartRelative() + "procedures/outs.prg",
              base::utf8ToCp1251("FUNCTION Outs(nIn, nOut, cOut, dOut, lOut)\n  nOut := nIn * 3\n  cOut := \"Ёлка \" + cOut\n"
                                 "  dOut := dOut + 1\n  lOut := !lOut\nRETURN .T.\n"));
    for (const char* name : {"Client/News/news.txt", "Client/News/README", "Client/News/old.PDF"}) dir.write(name, "x");
  }
  // A fresh installation and server for the next program: the server keeps some tables of a
  // session that has ended open, and a test that needs them alone starts anew.
  void FreshServer() {
    StopServer();
    StartServer(Prepare);
    ServerTest::SetUp();
    script_ = inst->dir / "bin/bsys.prg";
    original_ = base::readFile(script_).value_or("");
  }
  static std::string ServerPartRelative() {
    std::string full = demo::serverPartFolder(inst->dir.path());
    return base::withTrailingSeparator(full.substr(inst->dir.path().size() + 1));
  }

  void SetUp() override {
    ServerTest::SetUp();
    script_ = inst->dir / "bin/bsys.prg";
    original_ = base::readFile(script_).value_or("");
    ASSERT_FALSE(original_.empty());
  }
  void TearDown() override {
    if (inst) {
      base::writeFileAtomic(script_, original_);
      std::error_code ec;
      std::filesystem::remove(inst->dir / "data/BACKUP_PRO/label.pro", ec);
    }
    ServerTest::TearDown();
  }

  // The main function answers `first` at the first login and `then` at every later one; the
  // system upgrade leaves a table behind; the turnover task calls a procedure of the server part
  // until a call fails, after it has left a table to say that it runs (with its console window
  // open first when `window`).
  void MainScriptAnswers(int first, int then, bool window = false) {
    std::string s = original_;
    auto replace = [&](const std::string& what, const std::string& with) {
      size_t at = s.find(what);
      ASSERT_NE(at, std::string::npos) << what;
      s.replace(at, what.size(), with);
    };
    replace("  IF FILE(cDbFolder + \"recovery.txt\")\n    RETURN 256\n  ENDIF\nRETURN 0\n",
            "  s_nRound++\nRETURN IIF(s_nRound == 1, " +
                std::to_string(first) + ", " + std::to_string(then) + ")\n\n"
                "FUNCTION SysUpgrade(cPro, cBackup, cArc, cApp, cForms, cTemp)\n"
                "  DBCREATE(cBackup + \"upgraded.dbf\", {{\"X\", \"C\", 1, 0}})\nRETURN .T.\n");
    replace("STATIC s_cForms := \"\"\n", "STATIC s_cForms := \"\"\nSTATIC s_nRound := 0\n");
    // The host program's file name reaches the main script (never a folder): it names a table.
    replace("  s_cData := cDbFolder\n", "  s_cData := cDbFolder\n  DBCREATE(cDbFolder + \"host_\" + cHost + \".dbf\", {{\"X\", \"C\", 1, 0}})\n");
    replace("  IF Lower(AllTrim(cParams)) == \"turnover\"\n    TurnoverListing(cFolder, cNode, cSvr)\n  ENDIF\n",
            "  LOCAL nCalls := 0\n"
            "  IF Lower(AllTrim(cParams)) == \"turnover\"\n" +
                std::string(window ? "    CONSOLE_INIT()\n    CHILD_FORM_CREATE(cNode, cSvr)\n" : "") +
            "    PROGRESSINIT(3, \"Calling noargs\")\n"
            "    DBCREATE(cFolder + \"spinning.dbf\", {{\"X\", \"C\", 1, 0}})\n"
            "    DO WHILE nCalls < 100000 .AND. EXECUTESP(1, \"sp\\noargs\")\n      nCalls++\n    ENDDO\n"
            "    PROGRESSHIDE()\n"
            "  ENDIF\n");
    ASSERT_TRUE(base::writeFileAtomic(script_, s));
  }

  // The turnover task, with `locals` declared, runs `body` once in place of its calls and then
  // leaves answered.dbf; `appended` goes to the end of the main script.
  void TaskRunsOnce(const std::string& locals, const std::string& body, const std::string& appended = "") {
    MainScriptAnswers(0, 0);
    std::string s = base::readFile(script_).value_or("");
    auto replace = [&](const std::string& what, const std::string& with) {
      size_t at = s.find(what);
      ASSERT_NE(at, std::string::npos) << what;
      s.replace(at, what.size(), with);
    };
    replace("  LOCAL nCalls := 0\n", "  LOCAL nCalls := 0, " + locals + "\n");
    replace("    DO WHILE nCalls < 100000 .AND. EXECUTESP(1, \"sp\\noargs\")\n      nCalls++\n    ENDDO\n",
            body + "    DBCREATE(cFolder + \"answered.dbf\", {{\"X\", \"C\", 1, 0}})\n");
    ASSERT_TRUE(base::writeFileAtomic(script_, s + appended));
  }

  // Runs the program logged in from the command line as the administrator (or not at all), with
  // the helper's instructions; `during` runs meanwhile on this thread.
  ProgramRun RunProgram(const char* program, const std::vector<std::pair<std::string, std::string>>& answers,
                 std::vector<std::string> args = {}, bool logIn = true, const std::function<void()>& during = {}) {
    std::vector<std::pair<std::string, std::string>> env = {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"LD_PRELOAD", ZORV_AUTOANSWER},
        {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"},
        {"ZORV_MACHINE_REG", inst->dir / "etc/machine.reg"},
        {"ZORV_USER_REG", dir / "user.reg"},
        {"ZORV_SCRIPT_PATH", inst->dir / "bin"},
        {"ZORV_AUTOANSWER_PRESS", ""},
        {"ZORV_AUTOANSWER_LOGIN", ""},
        {"ZORV_AUTOANSWER_LOGIN_WHEN", ""},
        {"ZORV_AUTOANSWER_OPEN", ""},
        {"ZORV_AUTOANSWER_CARD", ""},
        {"ZORV_AUTOANSWER_ACTION", ""},
        {"ZORV_AUTOANSWER_STAY", ""},
        {"ZORV_AUTOANSWER_CLOSE_WHEN", ""},
        {"ZORV_AUTOANSWER_OPEN_FIRST", ""},
        {"ZORV_AUTOANSWER_MODAL_MARK", ""}};
    for (const auto& a : answers)
      for (auto& e : env)
        if (e.first == a.first) e.second = a.second;
    for (const auto& e : env) ::setenv(e.first.c_str(), e.second.c_str(), 1);
    std::vector<std::string> argv = {"timeout", "180", Bin(program)};
    if (logIn) argv.insert(argv.end(), {"-UADMIN", "-P" + inst->password});
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramRun r;
    std::thread runner([&] { r.code = base::runProcess(argv, &r.out); });
    if (during) during();
    runner.join();
    for (const auto& e : env) ::unsetenv(e.first.c_str());
    r.log = base::cp1251ToUtf8(ErrorLog());
    // Whatever else happens: every neighbour wired, and Qt never warned of a thread.
    EXPECT_EQ(r.log.find("Neighbours"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("CheckNeighboursWired"), std::string::npos) << r.log;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("QT:", 0) == 0 && line.find("thread") != std::string::npos) ADD_FAILURE() << program << ": " << line;
    return r;
  }

  // The script's table object makes the file the answer names when a grid first counts its rows:
  // a list form is up and reads its table.
  static std::string MarkTheFirstRowCount() {
    const std::string script = inst->dir / "bin/dbftable.prg";
    const std::string counted = inst->dir / "data/DEMO/counted.dbf";
    const std::string head = "METHOD RecCount() CLASS TDbfTable\n  LOCAL nRec, n := 0\n";
    std::string s = base::readFile(script).value_or("");
    const size_t at = s.find(head);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return counted;
    s.insert(at + head.size(), "  DBCREATE(\"" + counted + "\", {{\"X\", \"C\", 1, 0}})\n");
    EXPECT_TRUE(base::writeFileAtomic(script, s));
    std::error_code ec;
    std::filesystem::remove(counted, ec);
    return counted;
  }

  // The server killed, then started again on the same installation and port.
  static void KillAndRestartServer() {
    ::kill(inst->server.pid(), SIGKILL);
    for (int i = 0; i < 500 && inst->server.poll() == -1; ++i) base::sleepMs(10);
    std::string error;
    inst->server = base::ChildProcess::start({"env", "-u", "LD_PRELOAD", Bin("zorvsrv")}, &error);
    ASSERT_TRUE(inst->server.started()) << error;
    for (int i = 0; i < 3000 && !testing::Listens(inst->port) && inst->server.poll() == -1; ++i) base::sleepMs(10);
    ASSERT_TRUE(testing::Listens(inst->port)) << "the server did not come back";
  }

  std::string script_, original_;
};

// Every way a login ends, the same in both forms. A login that did not end ready keeps the login
// dialog up on the record of before it (here answered with "Отмена"); one that ended ready shows
// the workplace.
TEST_F(Programs, EveryResultOfTheLoginInBothForms) {
  struct Case {
    const char* name;
    int first, then;
    std::string press, login;  // the helper's instructions
    bool workplace;            // the tree came up
    int loginShown;            // how often the login dialog showed
    const char* box;           // a box the user saw ("" none)
    const char* logged;        // in Errors.log ("" nothing)
  } cases[] = {
      {"ready", 0, 0, "", "", true, 0, "", ""},
      {"refused by the main script", 5, 5, "", "", false, 1, "предприятие не открыто, код 5",
       "TfrmMainConsole.ShowdbSelect: предприятие не открыто, код 5"},
      {"choose again, then quit", 11, 11, "", "", false, 1, "", ""},
      {"choose again, then ready", 11, 0, "", "ok", true, 1, "", ""},
      {"indexing interrupted, recovery cancelled", 256, 256, "Отмена", "",
       false, 1, "Было аварийное прерывание индексации!", "восстановление индексных файлов отменено"},
  };
  for (const char* program : kPrograms)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.name);
      MainScriptAnswers(c.first, c.then);
      ProgramRun r = RunProgram(program, {{"ZORV_AUTOANSWER_PRESS", c.press}, {"ZORV_AUTOANSWER_LOGIN", c.login}});
      EXPECT_EQ(r.code, 0) << r.out;
      EXPECT_EQ(r.Has("TREE:Торговля"), c.workplace) << r.out;
      const std::string hostTable = inst->dir / ("data/DEMO/host_" + std::string(program) + ".dbf");
      if (c.first == 0) {
        EXPECT_TRUE(std::filesystem::exists(hostTable)) << "cHost is the program's file name";
      }
      std::error_code ec;
      std::filesystem::remove(hostTable, ec);
      EXPECT_EQ(r.Count("LOGIN:"), c.loginShown) << r.out;
      if (*c.box) {
        EXPECT_TRUE(r.Has(c.box)) << r.out;
      }
      if (*c.logged) {
        EXPECT_NE(r.log.find(c.logged), std::string::npos) << r.log;
      } else {
        EXPECT_EQ(r.log.find("ShowdbSelect"), std::string::npos) << r.log;
      }
      if (!c.workplace) {
        EXPECT_FALSE(r.Has("Завершить работу с системой")) << "the user left at the login";
      }
    }
}

// "Сменить пользователя..." to the cashier: the workplace tree is the cashier's role's, not the
// administrator's of the first login.
TEST_F(Programs, ChangingTheUserShowsTheTreeOfTheNewUsersRole) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    MainScriptAnswers(0, 0);
    ProgramRun r = RunProgram(program, {{"ZORV_AUTOANSWER_ACTION", "actSelectDataBase"},
                                        {"ZORV_AUTOANSWER_LOGIN", "as:Кассир:" + inst->clerkPassword}});
    EXPECT_EQ(r.code, 0) << r.out;
    const size_t relogin = r.out.find("RELOGIN:");
    ASSERT_NE(relogin, std::string::npos) << r.out << r.log;
    const std::string before = r.out.substr(0, relogin), after = r.out.substr(relogin);
    EXPECT_NE(before.find("STATUS:ADMIN"), std::string::npos) << r.out;
    EXPECT_NE(before.find("Администрирование"), std::string::npos) << r.out;
    EXPECT_NE(after.find("STATUS:Кассир"), std::string::npos) << r.out;
    EXPECT_NE(after.find("TREE:>   Оборотная ведомость"), std::string::npos) << r.out;
    EXPECT_EQ(after.find("Администрирование"), std::string::npos) << "the cashier's role has no administration\n" << r.out;
    EXPECT_EQ(after.find("Контрагенты"), std::string::npos) << r.out;
  }
}

// The user quits at the login, and the system upgrade shows the login again in both forms: the
// program runs the script's upgrade; the library's function library has none, which is said.
TEST_F(Programs, QuitAndTheSystemUpgradeAtTheLogin) {
  MainScriptAnswers(0, 0);
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    ProgramRun quit = RunProgram(program, {}, {}, false);
    EXPECT_EQ(quit.code, 0) << quit.out;
    EXPECT_EQ(quit.Count("LOGIN:1 user"), 1) << quit.out;
    EXPECT_FALSE(quit.Has("TREE:")) << quit.out;

    const std::string marker = inst->dir / "data/BACKUP_PRO/label.pro";
    std::filesystem::create_directories(std::filesystem::path(marker).parent_path());
    ASSERT_TRUE(base::writeFileAtomic(marker, "x"));
    std::error_code ec;
    std::filesystem::remove(inst->dir / "data/BACKUP_PRO/upgraded.dbf", ec);
    ProgramRun upgrade = RunProgram(program, {});
    EXPECT_EQ(upgrade.code, 0) << upgrade.out;
    EXPECT_EQ(upgrade.Count("LOGIN:"), 1) << "the login again after the upgrade\n" << upgrade.out;
    EXPECT_FALSE(upgrade.Has("TREE:")) << upgrade.out;
    if (std::string(program) == "zorv5") {
      EXPECT_TRUE(std::filesystem::exists(inst->dir / "data/BACKUP_PRO/upgraded.dbf")) << upgrade.log;
    } else {
      EXPECT_NE(upgrade.log.find("RunSysUpgrade"), std::string::npos) << upgrade.log;
    }
    std::filesystem::remove(marker);
  }
}

// "Выполнить" after an interrupted indexing runs the administration's reindex with recovery of the
// enterprise: an index that no longer matches its table is rebuilt, and the login goes on.
TEST_F(Programs, TheRecoveryAfterAnInterruptedIndexingRebuildsTheIndexes) {
  auto tableOf = [] { return inst->dir / "data/DEMO/grpgoods.dbf"; };
  // The first group's code changed behind the index's back.
  auto staleKey = [&](const char* key) {
    const std::string table = tableOf();
    std::string bytes = base::readFile(table).value_or("");
    ASSERT_GT(bytes.size(), 40u);
    size_t header = size_t(uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8);
    auto t = dbf::Table::open(table);
    int code = t->fieldIndex("CODE");
    ASSERT_GE(code, 0);
    size_t at = header + size_t(t->field(code).offset);  // the first record
    t.reset();
    // In place: the server may hold the file open.
    std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(at));
    f.write(key, 4);
    ASSERT_TRUE(f.good());
  };
  auto found = [&](const char* key) {
    auto t = dbf::Table::open(tableOf());
    t->setOrder(1);
    return t->seek(key, false, true);
  };
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    if (program != std::string(kPrograms[0])) FreshServer();
    MainScriptAnswers(256, 0);
    const char* key = program == std::string("zorv5") ? "ZZZ5" : "ZZZH";
    staleKey(key);
    ASSERT_FALSE(found(key)) << "the index does not know the new code";
    ProgramRun r = RunProgram(program, {{"ZORV_AUTOANSWER_PRESS", "Выполнить"}});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.Has("BOX:Было аварийное прерывание индексации!")) << r.out;
    EXPECT_TRUE(r.Has("TREE:Торговля")) << "the login went on\n" << r.out << r.log;
    EXPECT_TRUE(found(key)) << "the index was rebuilt\n" << r.out << r.log;
    EXPECT_EQ(r.log.find("ShowdbSelect"), std::string::npos) << r.log;
  }
}

// The demo's main function finds the mark a recovery cut off before its end leaves in the
// enterprise's folder: the login offers the recovery again, and once it has run the mark is gone.
TEST_F(Programs, ARecoveryCutOffBeforeItsEndIsOfferedAgainAtTheNextLogin) {
  const std::string mark = inst->dir / "data/DEMO/recovery.txt";
  ASSERT_TRUE(base::writeFileAtomic(mark, "x"));
  ProgramRun r = RunProgram(kPrograms[0], {{"ZORV_AUTOANSWER_PRESS", "Выполнить"}});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(r.Has("BOX:Было аварийное прерывание индексации!")) << r.out;
  EXPECT_TRUE(r.Has("TREE:Торговля")) << "the login went on\n" << r.out << r.log;
  EXPECT_FALSE(base::fileExists(mark)) << r.out << r.log;
}

// The news chooser of the help menu, opened from the real main window, lists every file of the
// news folder: its filter "*.*" is every file here, with or without a dot, in any letter case.
TEST_F(Programs, TheNewsChooserListsTheFilesItsFilterNames) {
  MainScriptAnswers(0, 0);
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    ProgramRun r = RunProgram(program, {{"ZORV_AUTOANSWER_ACTION", "actHelpNews"}});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.Has("DIALOG:Информация о программе")) << r.out;
    EXPECT_TRUE(r.Has("FILTER:Все файлы (*)")) << r.out;
    EXPECT_TRUE(r.Has("FILES:README|news.txt|old.PDF")) << r.out;
  }
}

// The program closed while a task's script still runs on its thread: the script is stopped and
// waited for before the data module and the script libraries go, and the program ends cleanly.
TEST_F(Programs, ClosingWhileATaskRunsStopsTheTaskFirst) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    MainScriptAnswers(0, 0);
    const std::string spinning = inst->dir / "data/DEMO/spinning.dbf";
    std::error_code ec;
    std::filesystem::remove(spinning, ec);
    ProgramRun r = RunProgram(program, {{"ZORV_AUTOANSWER_CLOSE_WHEN", spinning}}, {"-NТорговля;Склад;Оборотная ведомость"});
    EXPECT_EQ(r.code, 0) << r.out << r.log;
    EXPECT_TRUE(r.Has("CLOSE:" + spinning)) << "closed while the task ran\n" << r.out;
    EXPECT_EQ(r.log.find("EndTaskThreads"), std::string::npos) << r.log;
  }
}

// A list form's data grid, started from the command line: the shell counts and walks the rows
// through the script's table object in the session the form opened the table in, in both forms.
TEST_F(Programs, AListFormsGridReadsTheTableTheFormOpened) {
  const std::string script = inst->dir / "bin/dbftable.prg";
  const std::string original = base::readFile(script).value_or("");
  // The first count of the rows says the form is up; the program is closed after it.
  const std::string counted = MarkTheFirstRowCount();
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    std::error_code ec;
    std::filesystem::remove(counted, ec);
    ProgramRun r = RunProgram(program, {{"ZORV_AUTOANSWER_CLOSE_WHEN", counted}}, {"-NТорговля;Склад;Товары"});
    EXPECT_EQ(r.code, 0) << r.out << r.log;
    EXPECT_TRUE(r.Has("CLOSE:" + counted)) << "the grid counted its rows\n" << r.out << r.log;
    EXPECT_EQ(r.log.find("xbsCallMethod"), std::string::npos) << r.log;
    // Only the question at the end: no error of a script call or of the form's start.
    EXPECT_EQ(r.Count("BOX:"), 1) << r.out;
  }
  base::writeFileAtomic(script, original);
}

// A procedure's by-reference text far longer than the block the bridge packs ("ы" 1000 times)
// comes back whole to the script, and so does the value after it: the procedure has run on the
// server, so its answer is no failure.
TEST_F(Programs, AStoredProceduresLongAnswerReachesTheScriptWhole) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    TaskRunsOnce("cText := \"a\", nLen := 0, lRan",
                 "    lRan := EXECUTESP(1, \"sp\\longtext\", @cText, @nLen)\n"
                 "    WARNINGMSG(\"ran \" + IIF(lRan, \"Y\", \"N\") + IIF(cText == Replicate(Chr(251), 1000), \" whole \", \" cut \") + "
                 "LTrim(Str(nLen)))\n");
    const std::string answered = inst->dir / "data/DEMO/answered.dbf";
    std::error_code ec;
    std::filesystem::remove(answered, ec);
    ProgramRun r = RunProgram(program, {{"ZORV_AUTOANSWER_CLOSE_WHEN", answered}}, {"-NТорговля;Склад;Оборотная ведомость"});
    EXPECT_EQ(r.code, 0) << r.out << r.log;
    EXPECT_TRUE(r.Has("BOX:ran Y whole 1000")) << r.out << r.log;
    EXPECT_EQ(r.log.find("DExecuteSP"), std::string::npos) << r.log;
  }
}

// A task's script thread crosses into the shell's own session and back in both forms: a function of
// the shell's session (it alone counted the login) takes every kind of argument and writes a text
// with Russian letters back; an unknown function is the calling script's error in Russian; a module
// that opens no window answers 0 in every mode; and a procedure of the server part hands its outputs
// back through references. The script writes what it got to a file the test reads.
TEST_F(Programs, AScriptThreadCallsIntoTheShellsSessionAndTheServer) {
  const std::string gray = base::utf8ToCp1251(
      "\nFUNCTION GrayTake(xNil, aArr, dDate, lLog, nNum, cRef)\n"
      "  LOCAL r := ValType(xNil) + \" \" + LTrim(Str(Len(aArr))) + aArr[2] + \" \" + DToS(dDate) + \" \" + "
      "IIF(lLog, \"T\", \"F\") + \" \" + LTrim(Str(nNum * 2, 10, 1)) + \" \" + cRef + \" \" + LTrim(Str(s_nRound))\n"
      "  cRef := cRef + \" и ёж\"\n"
      "RETURN r\n");
  const std::string blue = base::utf8ToCp1251(
      "    cRef := \"Склад\"\n"
      "    Put(h, \"gray \" + CALLGRAYFUNC(\"GrayTake\", NIL, {1, \"два\"}, SToD(\"20240229\"), .T., 12.5, @cRef))\n"
      "    Put(h, \"ref \" + cRef)\n"
      "    xR := \"kept\"\n"
      "    BEGIN SEQUENCE\n      xR := CALLGRAYFUNC(\"NoSuchGray 1\")\n"
      "    RECOVER USING e\n      Put(h, \"unknown \" + e:Description)\n    END SEQUENCE\n"
      "    Put(h, \"after \" + xR)\n"
      "    FOR nMode := 0 TO 2\n"
      "      xR := RUNGRAYFROMBLUE(nMode, \"nothing\")\n"
      "      Put(h, \"module \" + LTrim(Str(nMode)) + \" \" + ValType(xR) + IIF(ValType(xR) == \"N\", LTrim(Str(xR)), \"\"))\n"
      "    NEXT\n"
      "    cRef := \"ель\"\n"
      "    xR := EXECUTESP(1, \"sp\\outs\", 7, @nOut, @cRef, @dOut, @lOut)\n"
      "    Put(h, \"sp \" + IIF(xR, \"T\", \"F\") + \" \" + LTrim(Str(nOut, 10, 1)) + \" \" + cRef + \" \" + DToS(dOut) + \" \" + "
      "IIF(lOut, \"T\", \"F\"))\n"
      "    FCLOSE(h)\n");
  const std::string crossed = inst->dir / "data/DEMO/crossed.txt";
  const std::string answered = inst->dir / "data/DEMO/answered.dbf";
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    TaskRunsOnce("h, cRef, xR, e, nMode, nOut := 0, dOut := SToD(\"20241231\"), lOut := .T.",
                 "    h := FCREATE(cFolder + \"crossed.txt\")\n" + blue,
                 gray + "\nSTATIC FUNCTION Put(h, cLine)\n  FWRITE(h, cLine + Chr(10))\nRETURN NIL\n");
    std::error_code ec;
    std::filesystem::remove(answered, ec);
    std::filesystem::remove(crossed, ec);
    ProgramRun r = RunProgram(program, {{"ZORV_AUTOANSWER_CLOSE_WHEN", answered}}, {"-NТорговля;Склад;Оборотная ведомость"});
    EXPECT_EQ(r.code, 0) << r.out << r.log;
    EXPECT_EQ(base::cp1251ToUtf8(base::readFile(crossed).value_or("")),
              "gray U 2два 20240229 T 25.0 Склад 1\n"
              "ref Склад и ёж\n"
              "unknown DoGrayFunc. Не найдена функция NOSUCHGRAY\n"
              "after kept\n"
              "module 0 N0\n"
              "module 1 N0\n"
              "module 2 N0\n"
              "sp T 21.0 Ёлка ель 20250101 F\n")
        << r.out << r.log;
    EXPECT_EQ(r.log.find("DExecuteSP"), std::string::npos) << r.log;
    EXPECT_EQ(r.Count("BOX:"), 1) << "only the question at the end\n" << r.out;
  }
}

// A script thread's stored procedure meets a server that has gone: the data module's handlers run
// on the UI thread (the script's console window closed with its frame, the message, the login
// dialog), one box at a time, the script's progress gone from the status bar, the script's call
// ends with its error, and Qt never warns of a thread. The server comes back, the user logs in again
// in the same process and opens a list from the tree: its grid reads the table its form opened in
// the scripts' session, which the lost connection must not have taken from the library form.
class ServerGone : public Programs {
protected:
  static void SetUpTestSuite() { StartServer(Prepare); }
  static void TearDownTestSuite() { StopServer(); }
};

TEST_F(ServerGone, TheServerStoppedUnderARunningScriptEndsInTheLoginDialog) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    if (program != std::string(kPrograms[0])) FreshServer();
    MainScriptAnswers(0, 0, true);
    const std::string spinning = inst->dir / "data/DEMO/spinning.dbf";
    const std::string counted = MarkTheFirstRowCount();
    const std::string back = dir / "server-back";
    std::error_code ec;
    std::filesystem::remove(back, ec);
    // The server killed under the running script, then started again on the same installation;
    // the login dialog is answered only once it listens.
    auto stopServerWhenSpinning = [&] {
      for (int i = 0; i < 6000 && !std::filesystem::exists(spinning); ++i) base::sleepMs(20);
      ASSERT_TRUE(std::filesystem::exists(spinning)) << "the script did not start";
      base::sleepMs(300);
      KillAndRestartServer();
      ASSERT_TRUE(base::writeFileAtomic(back, "x"));
    };
    ProgramRun r = RunProgram(program,
                              {{"ZORV_AUTOANSWER_LOGIN", "as:ADMIN:" + inst->password},
                               {"ZORV_AUTOANSWER_LOGIN_WHEN", back},
                               {"ZORV_AUTOANSWER_OPEN", "Торговля;Склад;Товары"},
                               {"ZORV_AUTOANSWER_CLOSE_WHEN", counted}},
                              {"-NТорговля;Склад;Оборотная ведомость"}, true, stopServerWhenSpinning);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.Has("BOX:Нет соединения с сервером.")) << r.out << r.log;
    EXPECT_TRUE(r.Has("LOGIN:1 user")) << "the login dialog came up\n" << r.out << r.log;
    EXPECT_FALSE(r.Has(" (empty)")) << "the console window went with its frame\n" << r.out;
    EXPECT_EQ(r.Count("FRAME:"), 1) << "only the workplace tree's frame is left\n" << r.out;
    EXPECT_NE(r.log.find("DExecuteSP: "), std::string::npos) << "the script's call ended with its error\n" << r.log;
    EXPECT_FALSE(r.Has("STACKED:")) << "one box at a time\n" << r.out;
    const size_t lost = r.out.find("BOX:Нет соединения с сервером.");
    ASSERT_NE(lost, std::string::npos);
    EXPECT_EQ(r.out.find("STATUS:Calling noargs", lost), std::string::npos) << "no progress left behind\n" << r.out;
    // The second login, and the list opened after it.
    EXPECT_TRUE(r.Has("RELOGIN:")) << r.out << r.log;
    EXPECT_TRUE(r.Has("CLOSE:" + counted)) << "the list's grid counted its rows\n" << r.out << r.log;
    for (const char* error : {"xbsCallMethod", "Workarea not in use", "closed table"})
      EXPECT_EQ(r.log.find(error), std::string::npos) << r.log;
  }
}

// The enterprise card of the log-in makes an enterprise, then the log-in enters it and a list opens,
// all in one process. In the library form the card prepares the enterprise before the log-in has
// handed the host's script session to the bridge, so in a session of the bridge's own; the log-in
// then prepares the host's session, the one the shell calls the forms' objects in, and the list
// reads its table there.
class CardAtTheLogin : public Programs {
protected:
  static void SetUpTestSuite() { StartServer(GiveTheAdministratorTwoRoles); }
  static void TearDownTestSuite() { StopServer(); }
  // The administrator has the cashier's role too: the log-in lists enterprises and roles, with
  // "Создать новое предприятие" first, in place of entering the one role at once.
  static void GiveTheAdministratorTwoRoles(const base::testing::TempDir& dir) {
    Prepare(dir);
    auto links = dbf::Table::open(dir / (ServerPartRelative() + "userroles.dbf"));
    ASSERT_TRUE(links);
    links->appendBlank();
    links->setString(links->fieldIndex("ID_USER"), demo::kAdminGuid);
    links->setString(links->fieldIndex("ID_ROLE"), demo::kClerkRoleGuid);
    links->commit();
  }
};

TEST_F(CardAtTheLogin, AListOfTheEnterpriseTheCardMadeReadsItsTable) {
  const std::string counted = MarkTheFirstRowCount();
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const std::string name = "Филиал " + std::string(program), folder = inst->dir / ("data/" + std::string(program) + "/");
    std::error_code ec;
    std::filesystem::remove(counted, ec);
    ProgramRun r = RunProgram(program, {{"ZORV_AUTOANSWER_LOGIN", "pick:Создать новое предприятие,pick:" + name},
                                        {"ZORV_AUTOANSWER_CARD", folder + "|" + name},
                                        {"ZORV_AUTOANSWER_OPEN", "Торговля;Склад;Товары"},
                                        {"ZORV_AUTOANSWER_CLOSE_WHEN", counted}});
    EXPECT_EQ(r.code, 0) << r.out << r.log;
    EXPECT_TRUE(r.Has("CARD:")) << r.out;
    EXPECT_TRUE(r.Has("STATUS:" + name + "(" + folder + ")")) << "the new enterprise entered\n" << r.out << r.log;
    EXPECT_TRUE(r.Has("CLOSE:" + counted)) << "the list's grid counted its rows\n" << r.out << r.log;
    for (const char* error : {"xbsCallMethod", "Workarea not in use", "closed table"})
      EXPECT_EQ(r.log.find(error), std::string::npos) << r.log;
  }
}

// The administrator's windows end with his session. With an administration window open (the
// price labels' window beside it where the program has one) the server is killed and started
// again, or the administrator's server cuts the desktop off; the cashier logs in next in the same
// process: none of the administrator's windows is left to him, modal or not, and the workplace is
// the cashier's.
class SessionChange : public Programs {
protected:
  static void SetUpTestSuite() { StartServer(Prepare); }
  static void TearDownTestSuite() { StopServer(); }

  // The desktop's connections cut off by the server on the administrator's request.
  static void CutOffTheDesktop() {
    TZrvConnection admin;
    admin.Host = "127.0.0.1";
    admin.Port = inst->port;
    admin.ShutdownWaitMs = 0;
    admin.Connect();
    // The server manager's login, which the administrator's requests need.
    const std::string login =
        admin.ClientXmit(cmd::AdminLogin, encodeAdminLoginRequest("TEST", TZrvConnection::WorkstationGuid(), inst->password), true);
    ASSERT_TRUE(!login.empty() && login.back() == 'Y') << login;
    const std::string list = admin.ClientXmit(cmd::Workstations, "", true);
    const std::string own = base::upper1251(TZrvConnection::WorkstationGuid());
    int cut = 0;
    for (size_t at = 0; at + kConnectionLineSize <= list.size();) {
      auto line = parseConnectionLine(std::string_view(list).substr(at, kConnectionLineSize));
      if (!line) {
        ++at;  // the reply's status in front
        continue;
      }
      at += kConnectionLineSize;
      if (base::upper1251(line->workstationGuid) == own) continue;
      admin.ClientXmit(cmd::CutOff, line->workstationGuid, true);
      ++cut;
    }
    EXPECT_GT(cut, 0) << "the desktop is in the server's list\n" << list;
    admin.Disconnect();
  }
};

TEST_F(SessionChange, TheNextUserFindsNoWindowOfTheUserBefore) {
  const char* const admin = "Торговля;Склад;Администрирование;";
  struct Case {
    const char* name;
    const char* program;
    std::string window;  // the administration window opened from the tree
    bool priceWindow;
    bool cutOff;  // else the server is killed
    const char* box;
  } cases[] = {
      {"server killed", "zorv5", std::string(admin) + "Карточка предприятия", true, false, "Нет соединения с сервером."},
      {"cut off", "zorv5", std::string(admin) + "Переиндексация", false, true,
       "Соединение прервано администратором на сервере"},
      {"server killed, library form", "zorvhost", std::string(admin) + "Переиндексация", false, false,
       "Нет соединения с сервером."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainScriptAnswers(0, 0);
    const std::string shown = dir / "modal-shown", back = dir / "login-now";
    std::error_code ec;
    std::filesystem::remove(shown, ec);
    std::filesystem::remove(back, ec);
    auto endTheSession = [&] {
      for (int i = 0; i < 3000 && !std::filesystem::exists(shown); ++i) base::sleepMs(20);
      ASSERT_TRUE(std::filesystem::exists(shown)) << "the administration window did not come up";
      if (c.cutOff) CutOffTheDesktop();
      else KillAndRestartServer();
      ASSERT_TRUE(base::writeFileAtomic(back, "x"));
    };
    std::vector<std::string> args;
    if (c.priceWindow) args.push_back(std::string("-N") + admin + "Печать ценников");
    ProgramRun r = RunProgram(c.program,
                              {{"ZORV_AUTOANSWER_OPEN_FIRST", c.window},
                               {"ZORV_AUTOANSWER_MODAL_MARK", shown},
                               {"ZORV_AUTOANSWER_LOGIN", "as:Кассир:" + inst->clerkPassword},
                               {"ZORV_AUTOANSWER_LOGIN_WHEN", back}},
                              args, true, endTheSession);
    EXPECT_EQ(r.code, 0) << r.out << r.log;
    EXPECT_TRUE(r.Has("MODAL:")) << r.out;
    EXPECT_TRUE(r.Has(std::string("BOX:") + c.box)) << r.out << r.log;
    const size_t login = r.out.find("LOGIN:1 user");
    ASSERT_NE(login, std::string::npos) << r.out << r.log;
    const size_t relogin = r.out.find("RELOGIN:", login);
    ASSERT_NE(relogin, std::string::npos) << r.out << r.log;
    const std::string at = r.out.substr(login, relogin - login), after = r.out.substr(relogin);
    EXPECT_EQ(at.find("FRAME:"), at.rfind("FRAME:")) << "only the tree's frame under the login dialog\n" << r.out;
    EXPECT_NE(after.find("STATUS:Кассир"), std::string::npos) << r.out;
    EXPECT_EQ(after.find("Администрирование"), std::string::npos) << r.out;
    EXPECT_FALSE(r.Has("LEFT OPEN:")) << "an administration window under the cashier\n" << r.out;
    int kept = 0;
    for (size_t k = after.find("KEPT:"); k != std::string::npos; k = after.find("KEPT:", k + 1)) ++kept;
    EXPECT_EQ(kept, 1) << "only the workplace tree is open\n" << r.out;
  }
}

}  // namespace
}  // namespace zorv
