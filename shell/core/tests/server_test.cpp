// The shell against the application server on loopback: the server program runs on a fresh demo
// installation at a free port; stored procedures through DExecuteSP and CallServerProc, the
// subsystem table, and the desktop program and the outside host started as a person starts them
// (their message boxes answered by a preloaded helper).
#include <QCoreApplication>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/base/dates.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/DataModule.h"
#include "shell/core/StoredProc.h"
#include "servertest.h"

namespace zorv {
namespace {

using testing::Bin;
using testing::FreePort;
using testing::kDemoDatabase;
using testing::kDemoSubsystem;

class ShellServer : public testing::ServerTest {
protected:
  static void SetUpTestSuite() {
    StartServer([](const base::testing::TempDir& dir) {
      dir.write("data/DEMO/procedures/echo.prg",
                "FUNCTION Echo(cText, dDate, lFlag, nNum)\n"
                "  cText := cText + \"!\"\n  dDate := dDate + 1\n  lFlag := !lFlag\n  nNum := nNum * 2\n"
                "RETURN .T.\n");
      dir.write("data/DEMO/procedures/same.prg", "FUNCTION Same(cText, dDate)\nRETURN .T.\n");
      dir.write("data/DEMO/procedures/noargs.prg", "FUNCTION NoArgs()\nRETURN .T.\n");
      dir.write("data/DEMO/procedures/broken.prg", "FUNCTION Broken(x)\n  x := 1 / \"a\"\nRETURN .T.\n");
    });
  }
  static void TearDownTestSuite() { StopServer(); }

  // The environment of the real programs started here: offscreen, their boxes answered by the
  // preloaded helper, this installation's settings and scripts.
  struct Env {
    const char* name;
    std::string value;
  };
  std::vector<Env> ProgramEnvironment() const {
    return {{"QT_QPA_PLATFORM", "offscreen"},
            {"LD_PRELOAD", ZORV_AUTOANSWER},
            {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"},
            {"ZORV_MACHINE_REG", inst->dir / "etc/machine.reg"},
            {"ZORV_USER_REG", dir / "user.reg"},
            {"ZORV_SCRIPT_PATH", inst->dir / "bin"}};
  }
};

std::string Entry(char letter, const std::string& value, bool nul = false) {
  std::string e(1, letter);
  uint32_t n = uint32_t(value.size());
  for (int i = 0; i < 4; ++i) e += char((n >> (8 * i)) & 0xFF);
  return e + value + (nul ? std::string(1, '\0') : std::string());
}

std::string Number(double d) {
  std::string b(8, '\0');
  std::memcpy(b.data(), &d, 8);
  return Entry('N', b);
}

TEST_F(ShellServer, StoredProcedureBlocksRoundTripEveryKind) {
  Connect();
  std::string in = Entry('C', "abc", true) + Entry('D', "20240229") + Entry('L', "\x01") + Number(2.5);
  std::string block = in + std::string(4 * 270 + 1 - in.size(), '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(block.data());
  ASSERT_EQ(DExecuteSP(0, "sp\\echo", 4, bytes, block.size()), 1) << U(ErrorLog());
  std::string out = Entry('C', "abc!", true) + Entry('D', "20240301") + Entry('L', std::string(1, '\0')) + Number(5.0);
  EXPECT_EQ(block.substr(0, out.size()), out);

  // The empty date and the empty text come back as they went.
  std::string empty = Entry('C', "", true) + Entry('D', "        ");
  block = empty + std::string(64, '\0');
  ASSERT_EQ(DExecuteSP(0, "sp\\same", 2, reinterpret_cast<uint8_t*>(block.data()), block.size()), 1) << U(ErrorLog());
  EXPECT_EQ(block.substr(0, empty.size()), empty);

  // No parameters at all.
  uint8_t one = 0;
  EXPECT_EQ(DExecuteSP(0, "sp\\noargs", 0, &one, 1), 1);
}

TEST_F(ShellServer, StoredProcedureFailuresAnswerZeroAndLeaveTheBlock) {
  Connect();
  struct Case {
    const char* name;
    const char* proc;
    std::string in;
    int count;
    size_t capacity;  // 0: the block's size
    const char* logged;
  } cases[] = {
      {"the procedure fails", "sp\\broken", Number(1), 1, 0, "DExecuteSP: процедура sp\\broken не выполнена``"},
      {"no such procedure", "sp\\nosuch", Number(1), 1, 0,
       "DExecuteSP: процедура sp\\nosuch не выполнена``Неизвестная процедура: sp\\nosuch (ошибка "},
      {"a letter of no kind", "sp\\same", Entry('X', "ab"), 1, 0, "1.Не обрабатываемый тип:88"},
      {"entries past the block", "sp\\same", Entry('C', "abc", true), 2, 0, "DExecuteSP: "},
      {"an answer that does not fit", "sp\\echo", Entry('C', "abc", true) + Entry('D', "20240229") + Entry('L', "\x01") + Number(2.5),
       4, 0, "не помещается"},  // "abc!" needs one byte more than "abc"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "state/zorv5/Errors.log");
    std::string block = c.in;
    const std::string original = block;
    size_t capacity = c.capacity ? c.capacity : block.size();
    ASSERT_LE(capacity, block.size());
    EXPECT_EQ(DExecuteSP(0, c.proc, c.count, reinterpret_cast<uint8_t*>(block.data()), capacity), 0);
    EXPECT_EQ(block, original);
    EXPECT_NE(U(ErrorLog()).find(c.logged), std::string::npos) << U(ErrorLog());
    // The server's reason is in that one message: no box of the connection follows it.
    QCoreApplication::processEvents();
    for (const auto& box : boxes) EXPECT_EQ(U(box.text).find("брокера"), std::string::npos) << U(box.text);
    boxes.clear();
  }
  delete DM;
  DM = nullptr;
  std::string block = Number(1);
  EXPECT_EQ(DExecuteSP(0, "sp\\echo", 1, reinterpret_cast<uint8_t*>(block.data()), block.size()), 0);
  EXPECT_NE(U(ErrorLog()).find("DExecuteSP: Нет соединения с сервером базы данных"), std::string::npos);
}

TEST_F(ShellServer, CallServerProcPassesPositionalValuesBothWays) {
  Connect();
  std::vector<data::Value> values = {std::string("x"), data::Date{base::julianFromYmd(2023, 12, 31)}, true, 21.0};
  ASSERT_TRUE(CallServerProc("sp\\echo", false, values, 3));
  EXPECT_EQ(values[0], data::Value(std::string("x!")));
  EXPECT_EQ(values[1], data::Value(data::Date{base::julianFromYmd(2024, 1, 1)}));
  EXPECT_EQ(values[2], data::Value(false));
  EXPECT_EQ(values[3], data::Value(42.0));
  EXPECT_EQ(DM->ServerProc->ProcParams.size(), 4u) << "the answers stay in the caller";

  // A failure names the server's reason in its one box, a refused call as well as a failed run.
  for (const char* proc : {"sp\\broken", "sp\\nosuch"}) {
    boxes.clear();
    std::vector<data::Value> one = {1.0};
    EXPECT_FALSE(CallServerProc(proc, false, one, 0));
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1u) << proc << ": " << U(boxes.back().text);
    const std::string shown = U(boxes[0].text);
    EXPECT_EQ(shown.rfind("Ошибка при выполнении процедуры \"" + std::string(proc) + "\".\n", 0), 0u) << shown;
    EXPECT_NE(shown.find("(ошибка "), std::string::npos) << shown;
  }
}

TEST_F(ShellServer, TheSubsystemTableIsReadAtLogin) {
  Connect();
  LoadSubsystemTable();
  EXPECT_EQ(GetCodeARM_by_SubSystemGuid(kDemoSubsystem), "01");
  EXPECT_EQ(GetCodeARM_by_SubSystemGuid("{00000000-0000-0000-0000-000000000000}"), "");
}

// zorv5 and zorvhost as programs, logged in from the command line as a person would type it: each
// shows its caption and the server in the status bar, opens the role's workplace tree, and ends
// with 0 once its exit question is answered. Nothing else asks or complains on the way.
TEST_F(ShellServer, TheProgramAndTheHostLogInAndShowTheWorkplace) {
  const auto env = ProgramEnvironment();
  for (const Env& e : env) ::setenv(e.name, e.value.c_str(), 1);
  for (const char* program : {"zorv5", "zorvhost"}) {
    SCOPED_TRACE(program);
    std::string out;
    int code = base::runProcess({"timeout", "120", Bin(program), "-UADMIN", "-P" + inst->password}, &out);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("CAPTION:ЗОРВ-5 /3.4/"), std::string::npos) << out;
    EXPECT_NE(out.find("STATUS:127.0.0.1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("TREE:Торговля\nTREE:  Склад\nTREE:> Склад\nTREE:>   Товары\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Остатки"), std::string::npos) << "a node the role may not run stays hidden\n" << out;
    // The one box is the exit question.
    size_t box = out.find("BOX:");
    ASSERT_NE(box, std::string::npos) << out;
    EXPECT_EQ(out.substr(box, out.find('\n', box) - box), "BOX:Завершить работу с системой ЗОРВ-5?") << out;
    EXPECT_EQ(out.find("BOX:", box + 1), std::string::npos) << out;
    EXPECT_EQ(out.find(inst->password), std::string::npos) << "the password is nowhere in the output";
  }
  for (const Env& e : env) ::unsetenv(e.name);
}

// The recovery of an enterprise runs only when no one else works in it: its exclusive lock is the
// enterprise's network folder, the name every desktop that opened it holds shared, however the
// server's own path to it is spelt. The other one is the cashier's real desktop (another workstation
// to the server), kept open until a file appears.
TEST_F(ShellServer, RecoveryOfAnEnterpriseWaitsUntilNoOneElseWorksInIt) {
  Connect();
  const std::string folder = inst->dir.path() + "/data/DEMO/";
  const std::string serverPath = inst->dir.path() + "/server-demo/";
  std::filesystem::create_directory_symlink(folder, inst->dir.path() + "/server-demo");
  ASSERT_TRUE(DM->ZrvCnn.zs_CloseDatabase());
  ActiveConfig.DB_WORK_PATH = folder;
  ActiveConfig.DB_WORK_SRVPTH = serverPath;
  ActiveConfig.DB_WORK_NAME = W("Демо-Торг");

  auto env = ProgramEnvironment();
  env.push_back({"ZORV_AUTOANSWER_CLOSE_WHEN", dir / "close-the-cashier"});
  for (const Env& e : env) ::setenv(e.name, e.value.c_str(), 1);
  // Its output goes to a file: the workplace tree there says the enterprise is open.
  const std::string out = dir / "cashier.out";
  std::string error;
  base::ChildProcess cashier = base::ChildProcess::start(
      {"sh", "-c", "exec \"$0\" -UКассир -P\"$1\" >\"$2\" 2>&1", Bin("zorv5"), inst->clerkPassword, out}, &error);
  for (const Env& e : env) ::unsetenv(e.name);
  ASSERT_TRUE(cashier.started()) << error;
  for (int i = 0; i < 6000 && cashier.poll() == -1 && base::readFile(out).value_or("").find("TREE:") == std::string::npos; ++i)
    base::sleepMs(10);
  ASSERT_EQ(cashier.poll(), -1) << "the cashier's desktop ended before it opened the enterprise\n" << base::readFile(out).value_or("");

  ShellNeighbours& n = Neighbours();
  int recoveries = 0;
  n.SetModal = [](bool, int32_t) { return true; };
  n.StartRecover = [&](const RecoveryRequest& r) {
    ++recoveries;
    EXPECT_EQ(r.lockPath, serverPath);
    return RecoveryOutcome{};
  };
  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return 0; };  // "Выполнить", "Ок"
  DM->OfferRecovery(false);
  EXPECT_EQ(recoveries, 0) << "the cashier works in the enterprise";
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(U(boxes.back().text), "Не удалось заблокировать монопольно");

  dir.write("close-the-cashier", "");
  for (int i = 0; i < 6000 && cashier.poll() == -1; ++i) base::sleepMs(10);
  ASSERT_NE(cashier.poll(), -1) << "the cashier's desktop did not end";
  DM->OfferRecovery(false);
  EXPECT_EQ(recoveries, 1);
  // The lock was given back: the enterprise opens again.
  EXPECT_TRUE(DM->ZrvCnn.zs_OpenDataBase(kDemoDatabase, folder));
}

}  // namespace
}  // namespace zorv
