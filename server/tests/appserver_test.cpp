// The application server end to end on loopback: a demo installation in a temporary folder, the
// server on a free port with stand-ins for the broker and the VM, clients speaking the shared codec.
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <semaphore>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <thread>
#include <tuple>

#include "demo/dbfwrite.h"
#include "demo/installation.h"
#include "platform/sql/engine.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/base/tests/tempdir.h"
#include "platform/dbf/dbf.h"
#include "server/appserver.h"
#include "server/brokerhost.h"
#include "server/vmhost.h"
#include "server/xlocker.h"
#include "server/messages.h"
#include "server/password.h"
#include "server/xusers.h"
#include "server/xutil.h"
#include "server/zorvmsg.h"
#include "wireclient.h"

using namespace zorv;
using zorv::base::testing::TempDir;
using zorv::testing::reindexCall;
using zorv::testing::WireClient;

namespace {

std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }
const char* const kUserGuid = "{5D1A6C2E-0000-4000-8000-0000000000A2}";
const char* const kWs1 = "{11111111-2222-3333-4444-555555555555}";
const char* const kWs2 = "{66666666-7777-8888-9999-AAAAAAAAAAAA}";

// The broker's stand-in: the demo enterprise opens, queries give the goods table, "bad" fails.
// Whose enterprises are whose the real broker reads from the installation's register.
class FakeBroker : public IBroker {
public:
  explicit FakeBroker(std::string demoFolder) : demo_(std::move(demoFolder)) {}
  BrokerCall setUp(const ServerSettings& s) override {
    register_->setUp(s);
    return {true, "Y", {}};
  }
  std::vector<Enterprise> userEnterprises(std::string_view container, std::string_view user) override {
    return register_->userEnterprises(container, user);
  }
  std::vector<Enterprise> enterprises(std::string_view container) override { return register_->enterprises(container); }
  BrokerCall checkContainer(std::string_view) override { return {true, "Y", {}}; }
  BrokerCall labelNumber(std::string_view, std::string_view) override { return {true, "7", {}}; }
  BrokerCall openDatabase(int, std::string_view, std::string_view guid, bool, DatabasePaths& out) override {
    if (guid != demo::kDemoDatabaseGuid) return {true, "N", {}};
    out = {demo_, demo_, demo_ + "DEMO.DBC", demo_ + "DEMO.DBC"};
    return {true, "Y", {}};
  }
  BrokerCall runProcedure(int, std::string_view, std::string_view, std::string_view, std::string_view) override {
    return {true, std::nullopt, {}};
  }
  BrokerCall procedureToTable(int, std::string_view, std::string_view, std::string_view, std::string_view) override {
    return {true, std::nullopt, {}};
  }
  BrokerCall queryToTable(int, std::string_view, std::string_view sql, std::string_view path) override {
    if (sql == "bad") return {true, std::nullopt, {0x123, 2, "no such table"}};
    demo::writeDbf(base::toLinuxPath(path), {{"CODE", 'C', 10}, {"QTY", 'N', 10}},
                   {{"A-001", "1200"}, {"A-002", "5000"}, {"B-010", "35"}});
    return {true, std::nullopt, {}};
  }
  BrokerCall updateBatch(int, std::string_view, std::string_view, std::string_view, const RowOwner*) override {
    return {true, "", {}};
  }
  BrokerCall updateRow(int, std::string_view, std::string_view, const RowOwner*) override {
    return {true, "00000001", {}};
  }
  BrokerCall countDatabases(int, std::string_view) override { return {true, "1", {}}; }
  BrokerCall memoryReport(std::string_view) override { return {true, "Y", {}}; }
  int selectToTable(std::string_view, std::string_view, std::string_view path) override {
    auto bytes = base::readFile(demo::serverPartFolder(install_) + "treestct.dbf");
    if (!bytes) return 10000;
    demo::DbfTable t = demo::readDbf(*bytes);
    return demo::writeDbf(base::toLinuxPath(path), t.fields, t.rows, true) ? 0 : 10000;
  }
  std::string install_;

private:
  std::string demo_;
  std::shared_ptr<IBroker> register_ = makeBroker();
};

// Holds a restoring script call until the test lets it go.
std::binary_semaphore gRestoreGate(0), gRestoreStarted(0), gStuckGate(0), gStuckStarted(0);

// The VM's stand-in: "Echo" answers its typed arguments, "Notify" pushes to its own client.
class FakeSession : public IScriptSession {
public:
  explicit FakeSession(intptr_t h) : handle_(h) {}
  std::optional<std::string> call(const ScriptCall& c) override {
    if (c.function == "Srv_Reindex") {
      gRestoreStarted.release();
      gRestoreGate.acquire();
      return "restored";
    }
    if (c.function == "Stuck") {
      gStuckStarted.release();
      gStuckGate.acquire();
      return "unstuck";
    }
    if (c.function == "Notify") {
      xserver::current()->pushToConnection(handle_, push::Message, "from script");
      return "sent";
    }
    std::string out = c.module + "." + c.function + "(";
    for (const auto& a : c.args) out += std::to_string(static_cast<int>(a.kind)) + ":" + a.text + ";";
    return out + ")";
  }
  int setServerSettings(std::string_view, std::string_view, std::string_view, std::string_view) override { return 1; }
  std::optional<std::string> executeFunc(std::string_view request, int& flag) override {
    flag = 0;
    return std::string(request);
  }

private:
  intptr_t handle_;
};

class FakeScripts : public IScriptHost {
public:
  std::unique_ptr<IScriptSession> createSession(intptr_t h) override {
    ++made;
    return std::make_unique<FakeSession>(h);
  }
  // Everything but the VM's own functions.
  bool clientMayCall(std::string_view, std::string_view function) override { return !function.starts_with("DB"); }
  std::atomic<int> made{0};
};

std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A named lock asked for (2030) and the reply it gets.
struct LockCase {
  WireClient* who;
  int mode;
  std::string name;
  std::string_view reply;
};

// Waits (bounded) until a file is gone: dropped tables are removed off the requests' path.
bool goneSoon(const std::string& path) {
  for (int i = 0; i < 500 && base::fileExists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !base::fileExists(path);
}

// Waits (bounded) until the server holds `n` connections.
bool connectionsSettleAt(const xserver& s, std::size_t n) {
  for (int i = 0; i < 1000 && s.connectionCount() != n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return s.connectionCount() == n;
}

class AppServer : public ::testing::Test {
protected:
  void SetUp() override {
    demo::InstallOptions o;
    o.folder = dir.path();
    o.maxUsers = 3;  // 7 slots
    auto made = demo::makeInstallation(o);
    ASSERT_TRUE(made.ok) << made.error;
    adminPassword = made.adminPassword;
    clerkPassword = made.clerkPassword;
    ASSERT_TRUE(demo::addUser(dir.path(), "IVANOV", "secret", kUserGuid, demo::kClerkRoleGuid));
    auto broker = std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/");
    broker->install_ = dir.path();
    startServer(broker, std::make_shared<FakeScripts>());
  }

  // (Re)starts the server of the installation with these engines; `more` sets further parts.
  void startServer(std::shared_ptr<IBroker> broker, std::shared_ptr<IScriptHost> scripts, ServerLimits limits = quick(),
                   const std::function<void(ServerParts&)>& more = {}) {
    if (server) server->stop();
    base::RegistryHive machine(dir / "etc/machine.reg"), user(dir / "user.reg");
    xsettings settings;
    ASSERT_TRUE(settings.load(machine, user));
    settings.values().port = 0;
    ServerParts parts;
    parts.broker = std::move(broker);
    parts.scripts = std::move(scripts);
    auto catalogue = std::make_shared<xmsgcatalog>();
    ASSERT_TRUE(catalogue->load_zorvmsg_dat(settings.values().localFolder + "ZorvMsg.dat"));
    parts.catalogue = catalogue;
    parts.users = std::make_shared<xusers>(settings.values().localFolder + "users.dbf", password::systemKey(machine));
    if (more) more(parts);
    server = std::make_unique<xserver>(std::move(settings), std::move(parts), limits);
    ASSERT_TRUE(server->start("127.0.0.1"));
  }

  static ServerLimits quick() {
    ServerLimits l;
    l.sendTimeoutSeconds = 1;
    return l;
  }

  std::shared_ptr<VmLibrary> loadVm() {
    std::string error;
    auto vm = VmLibrary::load(&error);
    EXPECT_TRUE(vm) << error;
    if (vm) vm->setScriptPath(dir / "scripts");
    return vm;
  }

  std::string login(const std::string& name, const std::string& pwd, const std::string& ws) {
    return encodeLoginRequest({pwd, name, "WS1", "20261213", ws});
  }

  TempDir dir;
  std::string adminPassword, clerkPassword;
  std::unique_ptr<xserver> server;
};

TEST_F(AppServer, ClientSessionFromLogInToLogOut) {
  WireClient a(server->port()), b(server->port());
  ASSERT_TRUE(a.connected() && b.connected());

  // Before log-in: refused with the push, the connection stays.
  auto r = a.request(cmd::Version, "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data, "");
  ASSERT_EQ(a.pushes.size(), 1u);
  EXPECT_EQ(a.pushes[0].code, push::Message);
  EXPECT_EQ(a.pushes[0].body, msg::kNeedLogin);
  a.pushes.clear();

  r = a.request(cmd::Login, login("IVANOV", "wrong", kWs1));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data, strformat(msgText(194), "IVANOV"));
  r = a.request(cmd::Login, login("IVANOV", "secret", kWs1));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data, std::string("Y") + kUserGuid);

  r = a.request(cmd::Version, "");
  EXPECT_EQ(parseVersionReply(r->data)->minor, kVersionMinor);

  const std::string pro = demo::serverPartFolder(dir.path());
  r = a.request(cmd::DbPaths, "");
  ASSERT_EQ(r->data.size(), 4 * kFieldSize);
  EXPECT_EQ(trimRight(r->data.substr(0, kFieldSize)), pro);

  r = a.request(cmd::DatabaseCount, kDatabaseCountPayload);
  EXPECT_EQ(r->data, "1");
  r = a.request(cmd::DatabaseCount, "000");
  EXPECT_EQ(r->data, "-1") << "a count request without its mark gets the default";

  const std::string demoFolder = dir.path() + "/data/DEMO/";
  r = a.request(cmd::OpenDatabase, std::string("Y") + demo::kDemoDatabaseGuid + demoFolder);
  EXPECT_EQ(r->data, "Y");
  r = a.request(cmd::DbPaths, "");
  EXPECT_EQ(trimRight(r->data.substr(0, kFieldSize)), demoFolder);

  // A query lands in a temporary table of the server part, which the client reads itself.
  r = a.request(cmd::Query, "select code, qty from goods");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status.code, 0u);
  ASSERT_TRUE(r->data.starts_with(pro + "TMP/{")) << r->data;
  EXPECT_TRUE(r->data.ends_with(".is_tmp"));
  demo::DbfTable t = demo::readDbf(*base::readFile(r->data));
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[2][0], "B-010");
  EXPECT_EQ(t.rows[1][1], "5000");
  // A failing query still names its file; the status carries the broker's error.
  r = a.request(cmd::Query, "bad");
  EXPECT_EQ(r->status.code, 0x123u);
  EXPECT_EQ(r->status.level, 2);
  EXPECT_EQ(r->status.text, "no such table");

  // Locks between two workstations.
  r = b.request(cmd::Login, encodeLoginRequest({adminPassword, demo::kAdminName, "WS2", "20261213", kWs2}));
  ASSERT_EQ(r->data, std::string("Y") + demo::kAdminGuid);
  EXPECT_EQ(a.request(cmd::Lock, encodeLockRequest(2, "STOCK"))->data, lockreply::Granted);
  EXPECT_EQ(b.request(cmd::Lock, encodeLockRequest(1, "stock"))->data.substr(0, 1), "N");
  EXPECT_EQ(a.request(cmd::Lock, encodeLockRequest(0, "STOCK"))->data, lockreply::Granted);
  EXPECT_EQ(b.request(cmd::Lock, encodeLockRequest(1, "stock"))->data, lockreply::Granted);

  // Server scripts get typed arguments; a script may push to its own client.
  r = a.request(cmd::ScriptCall, "TDEMO.prg Total \"N\" \"12.5\" \"C\" \"a \"quoted\" word\" \"L\" \".T.\"");
  EXPECT_EQ(r->data, "DEMO.prg.Total(3:12.5;2:a \"quoted\" word;5:Y;)");
  r = a.request(cmd::ScriptCall, "TDEMO.prg Notify");
  EXPECT_EQ(r->data, "sent");
  ASSERT_EQ(a.pushes.size(), 1u);
  EXPECT_EQ(a.pushes[0].body, "from script");
  a.pushes.clear();
  r = a.request(cmd::ScriptCall, "TDEMO.prg Bad;Name");
  EXPECT_EQ(r->data, "") << "a call that is not a module, a function and typed arguments is not run";
  a.pushes.clear();
  r = a.request(cmd::ScriptProcedure, "DEMO Echo \"C\" \"say \"hi\"\"");
  EXPECT_EQ(r->data, "YDEMO Echo \"C\" 'say \"hi\"'");
  r = a.request(cmd::ScriptProcedure, "../../etc/x Echo");
  EXPECT_EQ(r->data, "N") << "a module is a name inside the script folders, never a path";

  // A message to all reaches the others, not the sender.
  ASSERT_TRUE(b.send(cmd::MessageToAll, "hello all"));
  ASSERT_TRUE(b.request(cmd::Version, ""));  // the push went out before this reply
  a.request(cmd::Version, "");
  ASSERT_EQ(a.pushes.size(), 1u);
  EXPECT_EQ(a.pushes[0].body, "hello all");
  EXPECT_TRUE(b.pushes.empty());

  // The menu tree: the full tree for the null role (the administrator's); the node the catalogue
  // lacks is deleted.
  r = b.request(cmd::MenuTree, "{00000000-0000-0000-0000-000000000000}");
  ASSERT_TRUE(r->data.ends_with(".is_tmp")) << r->data;
  t = demo::readDbf(*base::readFile(r->data));
  ASSERT_EQ(t.rows.size(), 21u);
  std::vector<bool> deleted(21, false);
  deleted[3] = true;
  EXPECT_EQ(t.deleted, deleted);
  EXPECT_EQ(t.rows[0][3], "") << "the subsystem's own node runs no function";
  EXPECT_EQ(t.rows[1][3], "{5D1A6C2E-0000-4000-8000-00000000F001}");

  // Log-out ends the connection and gives its locks back.
  EXPECT_EQ(a.request(cmd::Lock, encodeLockRequest(2, "ORDER"))->data, lockreply::Granted);
  ASSERT_TRUE(a.send(cmd::Logout, ""));
  EXPECT_TRUE(a.closedByServer());
  ASSERT_TRUE(connectionsSettleAt(*server, 1));
  EXPECT_EQ(b.request(cmd::Lock, encodeLockRequest(2, "ORDER"))->data, lockreply::Granted);
}

TEST_F(AppServer, AdministratorRequestsAndWorkstationIdentity) {
  WireClient user(server->port()), admin(server->port()), other(server->port());
  ASSERT_TRUE(user.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));

  // The administrator's requests, from a user: refused with the code's own refusal.
  struct Case {
    int code;
    std::string payload, data;
  } refused[] = {
      {cmd::Workstations, "", ""},
      {cmd::LockList, "", ""},
      {cmd::CutOff, kWs1, cp("Не удалось прерывать работу пользователя")},
  };
  for (const auto& c : refused) {
    auto r = user.request(c.code, c.payload);
    ASSERT_TRUE(r) << c.code;
    EXPECT_EQ(r->data, c.data) << c.code;
    ASSERT_EQ(user.pushes.size(), 1u) << c.code;
    EXPECT_EQ(user.pushes[0].body, cp("Отказано в доступе"));
    user.pushes.clear();
  }

  // Another peer cannot log in under a workstation that a live connection of another address
  // holds; from the same address (a second connection of one workstation) it can.
  auto r = other.request(cmd::Login, login("IVANOV", "secret", kWs1));
  EXPECT_TRUE(r->data.starts_with("Y")) << "same address, same workstation";
  {
    WireClient elsewhere(server->port(), 0x7F000002);  // 127.0.0.2
    r = elsewhere.request(cmd::Login, login("IVANOV", "secret", kWs1));
    EXPECT_EQ(r->data, "N" + cp("Отказано в доступе")) << "another address claiming a live workstation";
    r = elsewhere.request(cmd::Login, login("IVANOV", "secret", "not a guid"));
    EXPECT_TRUE(r->data.starts_with("Y")) << "a malformed workstation name is replaced by a fresh one";
  }
  ASSERT_TRUE(connectionsSettleAt(*server, 2)) << "the two logged-in connections hold slots; the others do not";

  auto a = admin.request(cmd::AdminLogin, encodeAdminLoginRequest("ADMINPC", kWs2));
  EXPECT_EQ(a->data, "Y");
  a = admin.request(cmd::Workstations, "");
  ASSERT_EQ(a->data.size(), 2 * kConnectionLineSize) << "one line per workstation";
  EXPECT_EQ(parseConnectionLine(a->data.substr(0, kConnectionLineSize))->workstationGuid, kWs1);
  EXPECT_TRUE(parseConnectionLine(a->data.substr(kConnectionLineSize))->administrator);

  // Cut-off: both connections of the workstation get 2038.
  a = admin.request(cmd::CutOff, base::lower1251(kWs1));
  EXPECT_EQ(a->data, cp("Прервана работа пользователя"));
  auto f = user.readFrame();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->code, push::CutOff);

  // A message to one workstation.
  a = admin.request(cmd::MessageToOne, std::string(kWs1) + "to you");
  f = other.readFrame();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->code, push::CutOff);
  f = other.readFrame();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->body, "to you");
  // Exactly a GUID and nothing more: no push, an empty reply.
  a = admin.request(cmd::MessageToOne, kWs1);
  EXPECT_EQ(a->data, "");
}

// The administrator's lock list shows what every log-in holds: the server part and the user's name.
TEST_F(AppServer, TheLockListShowsTheLocksOfEachLogIn) {
  WireClient user(server->port()), admin(server->port());
  ASSERT_TRUE(user.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  ASSERT_EQ(admin.request(cmd::AdminLogin, encodeAdminLoginRequest("ADMINPC", kWs2))->data, "Y");
  const std::string list = admin.request(cmd::LockList, "")->data;
  const std::size_t lineSize = kConnectionLineSize + kLockLineSize;
  std::vector<std::string> locks;
  for (std::size_t at = 0; at + lineSize <= list.size(); at += lineSize) {
    EXPECT_EQ(parseConnectionLine(list.substr(at, kConnectionLineSize))->workstationGuid, kWs1);
    locks.push_back(list.substr(at + kConnectionLineSize, kLockLineSize));
  }
  EXPECT_EQ(locks, (std::vector<std::string>{
                       formatLockLine(int(LockKind::Database), 1, server->settings().values().netFolder),
                       formatLockLine(int(LockKind::None), 1, "USER:IVANOV")}));
}

// A user's own lock requests neither block another user's log-in (only the administrator holds a
// user's name) nor grow the lock table without bound.
TEST_F(AppServer, AUsersLocksCannotBlockOthersOrGrowWithoutBound) {
  WireClient user(server->port()), admin(server->port());
  ASSERT_TRUE(user.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  ASSERT_EQ(admin.request(cmd::AdminLogin, encodeAdminLoginRequest("ADMINPC", kWs2))->data, "Y");
  struct Case {
    WireClient* who;
    int mode;
    std::string name, reply;
  } cases[] = {
      {&user, 1, "user:admin", std::string(lockreply::SharedRefused)},
      {&user, 2, "USER:ADMIN", std::string(lockreply::ExclusiveRefused)},
      {&user, 2, std::string(xlocker::kMaxRequestedName + 1, 'L'), std::string(lockreply::ExclusiveRefused)},
      {&user, 2, std::string(xlocker::kMaxRequestedName, 'L'), std::string(lockreply::Granted)},
      {&admin, 2, "USER:PETROV", std::string(lockreply::Granted)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.who->request(cmd::Lock, encodeLockRequest(c.mode, c.name))->data, c.reply) << c.name.substr(0, 12);
  WireClient administrator(server->port());
  EXPECT_TRUE(administrator.request(cmd::Login, encodeLoginRequest({adminPassword, demo::kAdminName, "WS2", "20261213",
                                                                     "{77777777-0000-4000-8000-000000000007}"}))
                  ->data.starts_with("Y"));

  // The log-in's two locks and the long name above count as well.
  for (std::size_t i = 3; i < xlocker::kMaxRequestedHoldings; ++i)
    ASSERT_EQ(user.request(cmd::Lock, encodeLockRequest(1, "ROW" + std::to_string(i)))->data, lockreply::Granted) << i;
  EXPECT_EQ(user.request(cmd::Lock, encodeLockRequest(1, "ONE MORE"))->data, lockreply::SharedRefused);
  EXPECT_EQ(user.request(cmd::Lock, encodeLockRequest(1, "ROW3"))->data, lockreply::Granted) << "held already";
  EXPECT_EQ(user.request(cmd::Lock, encodeLockRequest(0, "ROW3"))->data, lockreply::Granted);
  EXPECT_EQ(user.request(cmd::Lock, encodeLockRequest(1, "ONE MORE"))->data, lockreply::Granted);
}

// The administrator log-in needs proof: the connection's owner is the server's own user, or the
// request carries the administrator's password. Any other local process is refused.
TEST_F(AppServer, AdministratorLogInNeedsTheServersUserOrThePassword) {
  startServer(std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/"), std::make_shared<FakeScripts>(), quick(),
              // This test runs as some other user than the server's.
              [](ServerParts& parts) { parts.administratorUid = ::geteuid() + 1; });

  WireClient a(server->port());
  const std::string refused = "N" + cp("Отказано в доступе");
  EXPECT_EQ(a.request(cmd::AdminLogin, encodeAdminLoginRequest("ADMINPC", kWs2))->data, refused);
  EXPECT_EQ(a.request(cmd::Workstations, "")->data, "");
  ASSERT_EQ(a.pushes.size(), 1u);
  EXPECT_EQ(a.pushes[0].body, msg::kNeedLogin) << "still not logged in";
  EXPECT_EQ(a.request(cmd::AdminLogin, encodeAdminLoginRequest("ADMINPC", kWs2, "not it"))->data, refused);
  EXPECT_EQ(a.request(cmd::AdminLogin, encodeAdminLoginRequest("ADMINPC", kWs2, adminPassword))->data, "Y");
  auto r = a.request(cmd::Workstations, "");
  ASSERT_EQ(r->data.size(), kConnectionLineSize);
  EXPECT_TRUE(parseConnectionLine(r->data)->administrator);
}

TEST_F(AppServer, DispatcherAnswersByTheTable) {
  WireClient a(server->port());
  ASSERT_TRUE(a.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  const std::string pro = dir / "data/PRO";
  std::string host = server->settings().values().computerName;
  struct Case {
    int code;
    std::string payload, data;
  } cases[] = {
      {cmd::OpenDatabase, std::string("Y") + std::string(37, 'x'), cp("NНе верные параметры открытия базы")},
      {cmd::OpenDatabase, std::string("Y") + demo::kEmptyDatabaseGuid + "/nowhere", cp("NОтказано в доступе")},
      {cmd::ServerFolder, base::upper1251(host), pro},
      {cmd::ServerFolder, "", pro},
      {2099, "", "??? : icmd 2099"},
      {cmd::CheckPath, pro, "Y"},
      {cmd::CheckPath, dir / "missing", "N"},
      {cmd::CheckPath, "/etc/passwd", "N"},  // outside the installation's data folder
      {cmd::CheckPath, pro + "/../../etc/machine.reg", "N"},
      {cmd::CheckContainer, "/etc/passwd", "N"},
      {cmd::CheckContainer, pro + "/ZORV5PRO.DBC", "Y"},
      {cmd::IndustrySettings, "",
       "{5D1A6C2E-0000-4000-8000-00000000E001}\t1\t0\t" + cp("Торговля\tОптовая и розничная") + "\t1\t0\r\n" +
           "{5D1A6C2E-0000-4000-8000-00000000E001}\tN\t0\t" + cp("Торговля") + "\twork.ace\t0\t0\r\n" +
           "{5D1A6C2E-0000-4000-8000-00000000E001}\tN\t1\t" + cp("Торговля") + "\tdemo.ace\t0\t0\r\n"},
      {cmd::SendRow, "ROW", "00000001"},
      {cmd::LabelNumber, demo::kDemoDatabaseGuid, "7"},
  };
  for (const auto& c : cases) {
    auto r = a.request(c.code, c.payload);
    ASSERT_TRUE(r) << c.code;
    EXPECT_EQ(r->data, c.data) << c.code << " " << c.payload;
  }
  // A change table must be one of the server's temporary tables.
  auto r = a.request(cmd::SendTable, padRight("goods", 255) + "../../users.dbf");
  EXPECT_EQ(r->data, "");
  ASSERT_EQ(a.pushes.size(), 1u);
  EXPECT_EQ(a.pushes[0].code, push::Error);
  // A code above 3000 other than 3012 ends the connection without a reply.
  ASSERT_TRUE(a.send(3100, ""));
  EXPECT_TRUE(a.closedByServer());
}

// Every request the client waits for gets exactly one reply with its own code, also with an empty
// payload; only log-out, the message to all and codes above 3000 go unanswered by design.
TEST_F(AppServer, EveryRequestGetsItsReply) {
  WireClient a(server->port());
  ASSERT_TRUE(a.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  const int codes[] = {cmd::MenuTree,      cmd::StoredProc,    cmd::DbPaths,         cmd::Query,
                       cmd::OpenDatabase,  cmd::SendTable,     cmd::SendRow,         cmd::StoredProcToTable,
                       cmd::NoHandler,     cmd::CloseDatabase, cmd::Workstations,    cmd::DatabaseCount,
                       cmd::CheckPath,     cmd::BrokerMemory,  cmd::LockList,        cmd::Lock,
                       cmd::CheckContainer, cmd::LabelNumber,  cmd::ServerFolder,    cmd::CutOff,
                       cmd::MessageToOne,  cmd::ScriptCall,    cmd::IndustrySettings, cmd::Version,
                       cmd::LockState,     cmd::ScriptProcedure, 2099};
  for (int code : codes) {
    auto r = a.request(code, "");
    ASSERT_TRUE(r) << code;
    EXPECT_EQ(a.lastCode, code) << "the reply read belongs to another request";
  }
  // The label number of an empty text is the broker's "nothing": 0.
  EXPECT_EQ(a.request(cmd::LabelNumber, "")->data, "0");
}

// Before log-in a database check tells only whether a database of the data folder exists.
TEST_F(AppServer, DatabaseChecksBeforeLogInStayInTheDataFolder) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  WireClient a(server->port());
  const std::string pro = dir / "data/PRO";
  struct Case {
    std::string path, data;
  } cases[] = {
      {pro + "/ZORV5PRO.DBC", "Y"},
      {pro + "/zorv5pro.dbc", "Y"},
      {dir / "data/DEMO/zorv5.dbc", "Y"},
      {pro + "/users.dbf", "N"},
      {dir / "etc/machine.reg", "N"},
      {"/etc/passwd", "N"},
      {"", "N"},
  };
  for (const auto& c : cases) {
    auto r = a.request(cmd::CheckContainer, c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->data, c.data) << c.path;
    EXPECT_EQ(r->status.code, 0u) << c.path;
  }
}

// A database's label number is its register's number, asked by its GUID or by its folder (as the
// reindexing of a database asks); a new number is taken only by who may register enterprises, and
// never before log-in.
TEST_F(AppServer, LabelNumbersAreTheRegistersAndOnlyItsKeepersTakeNewOnes) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  WireClient anonymous(server->port()), clerk(server->port()), admin(server->port());
  auto r = anonymous.request(cmd::LabelNumber, "new");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data, "");
  ASSERT_EQ(anonymous.pushes.size(), 1u);
  EXPECT_EQ(anonymous.pushes[0].body, msg::kNeedLogin);

  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  const std::string demoFolder = dir / "data/DEMO";
  const std::pair<std::string, std::string> known[] = {
      {demo::kDemoDatabaseGuid, "1"}, {demoFolder + "/", "1"}, {base::upper1251(demoFolder), "1"},
      {dir / "data/PRO/", "0"},  // the server part is not in the register
  };
  // Asked again, the same number: none is taken.
  for (int round = 0; round < 2; ++round)
    for (WireClient* who : {&clerk, &admin})
      for (const auto& [asked, number] : known) {
        r = who->request(cmd::LabelNumber, asked);
        ASSERT_TRUE(r) << asked;
        EXPECT_EQ(r->data, number) << asked;
        EXPECT_EQ(r->status.code, 0u) << asked;
      }
  r = clerk.request(cmd::LabelNumber, "new");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data, "0");
  EXPECT_EQ(r->status.code, kProcRefused);
  const std::string first = admin.request(cmd::LabelNumber, "new")->data;
  const std::string second = admin.request(cmd::LabelNumber, "new")->data;
  EXPECT_NE(first, "0");
  EXPECT_NE(first, "1");
  EXPECT_NE(first, second);
}

TEST_F(AppServer, RestoreHoldsOthersOffAndOnlyTheAdministratorStartsIt) {
  WireClient user(server->port());
  ASSERT_TRUE(user.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  // The folder to rebuild, then the other arguments of the call.
  auto reindexCall = [](const std::string& folder) {
    std::string args = " \"C\" \"" + folder + "\"";
    for (const char* k : {"C", "L", "N", "C", "L", "L", "L", "L", "L"}) args += std::string(" \"") + k + "\" \"1\"";
    return "SRV.prg Srv_Reindex" + args + " \"L\" \".T.\"";
  };
  const std::string restore = reindexCall(dir / "data/DEMO/");
  auto r = user.request(cmd::ScriptCall, "T" + restore);
  EXPECT_EQ(r->data, "");
  ASSERT_EQ(user.pushes.size(), 1u);
  EXPECT_TRUE(user.pushes[0].body.starts_with(cp("Отказано в доступе: Srv_Reindex"))) << user.pushes[0].body;
  user.pushes.clear();

  // The administrator's restore: everyone else is held off while it runs.
  WireClient admin(server->port()), late(server->port());
  ASSERT_EQ(admin.request(cmd::AdminLogin, encodeAdminLoginRequest("ADMINPC", kWs2))->data, "Y");
  // Not even the administrator rebuilds a folder outside the installation's data.
  for (const std::string& outside : {std::string("/etc/"), std::string(dir / "data/../etc/")}) {
    r = admin.request(cmd::ScriptCall, "T" + reindexCall(outside));
    EXPECT_EQ(r->data, "") << outside;
    ASSERT_EQ(admin.pushes.size(), 1u) << outside;
    EXPECT_EQ(admin.pushes[0].body, cp("Отказано в доступе"));
    admin.pushes.clear();
  }
  r = admin.request(cmd::ScriptCall, "F" + restore);  // the empty reply comes before the script runs
  ASSERT_TRUE(r);
  gRestoreStarted.acquire();
  r = user.request(cmd::Lock, encodeLockRequest(1, "X"));
  EXPECT_EQ(r->data, "");
  ASSERT_EQ(user.pushes.size(), 1u);
  EXPECT_EQ(user.pushes[0].body, msg::kRestoreRunning);
  r = late.request(cmd::Login, login("IVANOV", "secret", kWs1));
  EXPECT_EQ(r->data, std::string("N") + msg::kRestoreRunning);
  gRestoreGate.release();
  // Once the call has returned (the administrator's next request is served after it), others are served again.
  EXPECT_EQ(admin.request(cmd::Version, "")->data, formatVersionReply(0));
  EXPECT_EQ(user.request(cmd::Lock, encodeLockRequest(1, "X"))->data, lockreply::Granted);
}

TEST_F(AppServer, FaultyClientsAreDroppedAndOthersGoOn) {
  const std::size_t fdsBefore = openDescriptors();
  WireClient good(server->port());
  ASSERT_TRUE(good.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));

  {
    WireClient garbage(server->port());
    ASSERT_TRUE(garbage.sendRaw("this is not a header"));
    EXPECT_TRUE(garbage.closedByServer());
  }
  {
    WireClient half(server->port());
    ASSERT_TRUE(half.sendRaw(formatClientHeader(100, cmd::Lock) + "2HALF"));
  }  // disconnects mid-frame
  {
    WireClient oversized(server->port());
    ASSERT_TRUE(oversized.sendRaw(formatClientHeader(0xFFFFFFF0u, cmd::Lock)));
    EXPECT_TRUE(oversized.closedByServer());
  }
  {
    // A client that never reads its replies: requests pile up until the server's send times out.
    WireClient deaf(server->port());
    ASSERT_TRUE(deaf.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
    ::fcntl(deaf.fd(), F_SETFL, O_NONBLOCK);
    const std::string frame = formatClientHeader(0, cmd::DbPaths);
    std::string burst;
    for (int i = 0; i < 2000; ++i) burst += frame;
    bool dropped = false;
    for (int i = 0; i < 2000 && !dropped; ++i) {
      ssize_t n = ::send(deaf.fd(), burst.data(), burst.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EAGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      dropped = n < 0 && errno != EAGAIN;
      if (!dropped) dropped = server->connectionCount() == 1;
    }
    EXPECT_TRUE(dropped);
    // Meanwhile the good client was served.
    EXPECT_EQ(good.request(cmd::Lock, encodeLockRequest(1, "X"))->data, lockreply::Granted);
  }
  EXPECT_TRUE(connectionsSettleAt(*server, 1));
  good.close();
  EXPECT_TRUE(connectionsSettleAt(*server, 0));
  // A freed slot's socket closes as its thread lets go of the connection, just after.
  for (int i = 0; i < 500 && openDescriptors() != fdsBefore; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(openDescriptors(), fdsBefore);
}

// Wrong passwords: each is refused (the next attempt waits its turn), the address's failures are
// logged once for the minute, never with the password, and the right password still gets in.
TEST_F(AppServer, RepeatedWrongPasswordsAreLoggedOnceAMinute) {
  const std::string before = serverLog().path();
  serverLog().setPath(dir / "ssrv.log");
  WireClient a(server->port());
  for (const char* pwd : {"guess-one", "guess-two", "guess-three"})
    EXPECT_EQ(a.request(cmd::Login, login("IVANOV", pwd, kWs1))->data, strformat(msgText(194), "IVANOV"));
  EXPECT_TRUE(a.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  serverLog().setPath(before);
  const std::string log = dir.read("ssrv.log");
  std::size_t lines = 0;
  for (auto at = log.find("log-in refused from 127.0.0.1"); at != std::string::npos;
       at = log.find("log-in refused from 127.0.0.1", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_EQ(log.find("guess"), std::string::npos);
}

// Lists and messages of other connections read what log-ins and database opens write: run
// together they are all answered (and a ThreadSanitizer build of this test reports no race).
TEST_F(AppServer, ListsAndMessagesWhileOthersLogInAndOpenDatabases) {
  WireClient admin(server->port());
  ASSERT_EQ(admin.request(cmd::AdminLogin, encodeAdminLoginRequest("ADMINPC", kWs2))->data, "Y");
  std::atomic<bool> done{false};
  std::mutex failedLock;
  std::vector<std::string> failed;  // what went wrong, as it came
  auto fail = [&](std::string what, const std::optional<ReplyBody>& r) {
    std::lock_guard g(failedLock);
    failed.push_back(what + ": " + (r ? "\"" + r->data + "\" " + r->status.text : "no answer"));
  };
  std::vector<std::thread> users;
  // Both requests' texts made once, before the threads.
  const std::string openDemo = "Y" + std::string(demo::kDemoDatabaseGuid) + dir.path() + "/data/DEMO/";
  const std::string messageToWs1 = kWs1 + std::string("hello");
  for (int t = 0; t < 2; ++t)
    users.emplace_back([&, t] {
      char ws[64];
      std::snprintf(ws, sizeof ws, "{00000000-0000-4000-8000-%012d}", t);
      for (int i = 0; i < 6; ++i) {
        WireClient c(server->port());
        auto r = c.request(cmd::Login, login("IVANOV", "secret", ws));
        if (!r || !r->data.starts_with("Y")) fail("login " + std::to_string(t) + "." + std::to_string(i), r);
        r = c.request(cmd::OpenDatabase, openDemo);
        if (!r || r->data != "Y") fail("open " + std::to_string(t) + "." + std::to_string(i), r);
        r = c.request(cmd::CloseDatabase, "");
        if (!r) fail("close " + std::to_string(t) + "." + std::to_string(i), r);
        c.send(cmd::Logout, "");
      }
    });
  std::thread lists([&] {
    while (!done.load())
      for (auto [code, payload, name] : {std::tuple{cmd::Workstations, std::string_view(), "workstations"},
                                         std::tuple{cmd::LockList, std::string_view(), "locks"},
                                         std::tuple{cmd::MessageToOne, std::string_view(messageToWs1), "message"}})
        if (auto r = admin.request(code, payload); !r) fail(name, r);
  });
  for (auto& u : users) u.join();
  done = true;
  lists.join();
  EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
}

// A message to all while one peer reads nothing: the sender is answered at once each time (its
// pushes to the others are queued), and the peer is dropped once its queue overflows.
TEST_F(AppServer, BroadcastsNeverWaitForAPeerThatDoesNotRead) {
  ServerLimits limits = quick();
  limits.sendTimeoutSeconds = 3600;  // a sender that waited for the peer would wait an hour
  startServer(std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/"), std::make_shared<FakeScripts>(), limits);
  WireClient deaf(server->port()), sender(server->port());
  ASSERT_TRUE(deaf.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(sender.request(cmd::Login, login("IVANOV", "secret", kWs2))->data.starts_with("Y"));
  const std::string text(64 << 10, 'm');
  bool dropped = false;
  for (int i = 0; i < 400 && !dropped; ++i) {
    ASSERT_TRUE(sender.send(cmd::MessageToAll, text));
    auto r = sender.request(cmd::Version, "");
    ASSERT_TRUE(r) << "message " << i;
    dropped = server->connectionCount() == 1;
  }
  EXPECT_TRUE(dropped || connectionsSettleAt(*server, 1));
}

// Load: 200 logged-in clients at work while 200 sockets from other addresses sit idle without
// logging in. The idle ones take no slot, and every request of the logged-in clients is answered.
TEST_F(AppServer, TwoHundredClientsAtWorkBesideTwoHundredIdleSockets) {
  base::RegistryHive(dir / "etc/machine.reg").setString(xsettings::kKey, "max_users_count", "100");  // 201 slots
  startServer(std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/"), std::make_shared<FakeScripts>());
  constexpr int kIdle = 200, kUsers = 200, kRequests = 20;
  std::vector<std::unique_ptr<WireClient>> idle;
  for (int i = 0; i < kIdle; ++i)  // ten sockets from each of twenty addresses
    idle.push_back(std::make_unique<WireClient>(server->port(), 0x7F000100u + uint32_t(i / 10)));
  for (auto& c : idle) ASSERT_TRUE(c->connected());
  std::atomic<int> answered{0}, loggedIn{0}, ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> users;
  for (int u = 0; u < kUsers; ++u)
    users.emplace_back([&, u] {
      WireClient c(server->port(), 0x7F000200u + uint32_t(u / 10));  // ten users an address
      char ws[64];
      std::snprintf(ws, sizeof ws, "{00000000-0000-4000-8000-%012d}", u);
      // Logged in by the server's own user (a password check each would measure only the hash).
      auto r = c.request(cmd::AdminLogin, encodeAdminLoginRequest("LOAD", ws));
      if (r && r->data.starts_with("Y")) ++loggedIn;
      ++ready;
      while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const std::string lock = "ROW" + std::to_string(u);
      for (int i = 0; i < kRequests; ++i) {
        switch (i % 4) {
          case 0: r = c.request(cmd::Version, ""); break;
          case 1: r = c.request(cmd::DbPaths, ""); break;
          case 2: r = c.request(cmd::Lock, encodeLockRequest(2, lock)); break;
          default: r = c.request(cmd::Lock, encodeLockRequest(0, lock)); break;
        }
        if (r && c.lastCode == (i % 4 == 0 ? cmd::Version : i % 4 == 1 ? cmd::DbPaths : cmd::Lock)) ++answered;
      }
    });
  while (ready.load() < kUsers) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(loggedIn.load(), kUsers);
  EXPECT_EQ(server->connectionCount(), std::size_t(kUsers)) << "the idle sockets hold no slot";
  go = true;
  for (auto& t : users) t.join();
  EXPECT_EQ(answered.load(), kUsers * kRequests);
}

// A connection's result tables go when it logs out or drops; the clean-up tick removes what no
// live connection holds, and keeps what one does.
TEST_F(AppServer, ResultTablesGoWithTheirConnection) {
  auto query = [&](WireClient& c) {
    auto r = c.request(cmd::Query, "select code, qty from goods");
    return r ? r->data : std::string();
  };
  WireClient a(server->port()), b(server->port());
  ASSERT_TRUE(a.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(b.request(cmd::Login, login("IVANOV", "secret", kWs2))->data.starts_with("Y"));
  const std::string a1 = query(a), a2 = query(a), b1 = query(b);
  dir.write("data/PRO/TMP/" + base::fileName(a1.substr(0, a1.size() - 7)) + ".cdx", "index");
  for (const auto& f : {a1, a2, b1}) ASSERT_TRUE(base::fileExists(f)) << f;
  ASSERT_TRUE(a.send(cmd::Logout, ""));
  EXPECT_TRUE(a.closedByServer());
  b.close();
  ASSERT_TRUE(connectionsSettleAt(*server, 0));
  for (const auto& f : {a1, a2, b1}) EXPECT_TRUE(goneSoon(f)) << f;
  EXPECT_TRUE(goneSoon(a1.substr(0, a1.size() - 7) + ".cdx"));

  ServerLimits limits = quick();
  limits.cleanupSeconds = 0;
  startServer(std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/"), std::make_shared<FakeScripts>(), limits);
  const std::string stale = dir.write("data/PRO/TMP/{5D1A6C2E-0000-4000-8000-0000000000FF}.is_tmp", "x");
  WireClient c(server->port());
  ASSERT_TRUE(c.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  const std::string mine = query(c);
  for (int i = 0; i < 500 && base::fileExists(stale); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(base::fileExists(stale));
  EXPECT_TRUE(base::fileExists(mine));

  // A long-lived connection keeps at most its bound of tables: past it the oldest goes, with the
  // index a client made beside it.
  limits = quick();
  limits.resultTablesPerConnection = 2;
  startServer(std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/"), std::make_shared<FakeScripts>(), limits);
  WireClient d(server->port());
  ASSERT_TRUE(d.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  const std::string t1 = query(d);
  const std::string t1index = t1.substr(0, t1.size() - 7) + ".cdx";
  dir.write("data/PRO/TMP/" + base::fileName(t1index), "index");
  const std::string t2 = query(d), t3 = query(d);
  EXPECT_TRUE(goneSoon(t1));
  EXPECT_TRUE(goneSoon(t1index));
  EXPECT_TRUE(base::fileExists(t2));
  EXPECT_TRUE(base::fileExists(t3));
  // Tables an earlier run left behind go when the server starts again.
  const std::string left = dir.write("data/PRO/TMP/{5D1A6C2E-0000-4000-8000-0000000000FE}.is_tmp", "x");
  startServer(std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/"), std::make_shared<FakeScripts>(), quick());
  EXPECT_TRUE(goneSoon(left));
}

// A broker that cannot be set up (or none) ends the start, with the broker's own text.
TEST_F(AppServer, ABrokerThatCannotBeSetUpFailsTheStart) {
  struct Refusing : FakeBroker {
    using FakeBroker::FakeBroker;
    BrokerCall setUp(const ServerSettings&) override { return {true, "N" + cp("Контейнер не открывается"), {}}; }
  };
  server->stop();
  base::RegistryHive machine(dir / "etc/machine.reg"), user(dir / "user.reg");
  for (bool withBroker : {true, false}) {
    xsettings settings;
    ASSERT_TRUE(settings.load(machine, user));
    settings.values().port = 0;
    ServerParts parts;
    if (withBroker) parts.broker = std::make_shared<Refusing>(dir.path());
    xserver failing(std::move(settings), std::move(parts), quick());
    EXPECT_FALSE(failing.start("127.0.0.1"));
    EXPECT_EQ(failing.startFailure(), withBroker ? cp("Контейнер не открывается") : std::string(msgText(157)));
    EXPECT_EQ(failing.port(), 0u) << "nothing listens";
  }
}

// A port that another program holds ends the start, and the refusal says so, not only the log.
TEST_F(AppServer, APortInUseFailsTheStartAndSaysSo) {
  base::RegistryHive machine(dir / "etc/machine.reg"), user(dir / "user.reg");
  xsettings settings;
  ASSERT_TRUE(settings.load(machine, user));
  settings.values().port = server->port();
  ServerParts parts;
  parts.broker = std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/");
  xserver second(std::move(settings), std::move(parts), quick());
  EXPECT_FALSE(second.start("127.0.0.1"));
  EXPECT_NE(second.startFailure().find(cp("используется другим приложением")), std::string::npos)
      << second.startFailure();
}

// A script session that cannot be made: the client hears it (push 301) and gets its empty reply;
// the next call tries again.
TEST_F(AppServer, AScriptSessionThatCannotBeMadeIsReported) {
  struct NoSessions : FakeScripts {
    std::unique_ptr<IScriptSession> createSession(intptr_t) override {
      ++made;
      return nullptr;
    }
  };
  auto scripts = std::make_shared<NoSessions>();
  startServer(std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/"), scripts);
  WireClient a(server->port());
  ASSERT_TRUE(a.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  auto r = a.request(cmd::ScriptCall, "TDEMO F");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data, "");
  ASSERT_EQ(a.pushes.size(), 1u);
  EXPECT_EQ(a.pushes[0].code, push::Message);
  EXPECT_EQ(a.pushes[0].body, cp("Ошибка создания virtual machine"));
  a.pushes.clear();
  EXPECT_EQ(a.request(cmd::ScriptProcedure, "DEMO F")->data, "N");
  ASSERT_EQ(a.pushes.size(), 1u);
  EXPECT_EQ(scripts->made.load(), 2);
}

// What the program's exports D_MBox and Send_Message do for scripts.
TEST_F(AppServer, ScriptMessagesReachTheirClientOrTheLog) {
  const std::string before = serverLog().path();
  serverLog().setPath(dir / "ssrv.log");
  WireClient a(server->port());  // the server's first connection: handle 1
  ASSERT_TRUE(a.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  EXPECT_EQ(scriptSendMessage(1, "to the client"), 0);
  EXPECT_EQ(scriptSendMessage(0, "to the log"), 0);
  EXPECT_EQ(scriptSendMessage(99, "nobody"), 0);
  EXPECT_EQ(scriptMessageBox("no session here"), 0);
  EXPECT_EQ(scriptMessageBox(""), 0);
  a.request(cmd::Version, "");
  ASSERT_EQ(a.pushes.size(), 1u);
  EXPECT_EQ(a.pushes[0].code, push::Error);
  EXPECT_EQ(a.pushes[0].body, "to the client");
  std::string log = dir.read("ssrv.log");
  for (const char* t : {"to the log\r\n", "nobody\r\n", "no session here\r\n"}) EXPECT_NE(log.find(t), std::string::npos) << t;
  EXPECT_EQ(log.find("to the client"), std::string::npos);
  serverLog().setPath(before);
}

TEST_F(AppServer, StopDoesNotWaitForEverForAStuckConnection) {
  ServerLimits limits = quick();
  limits.stopWaitMs = 200;
  limits.cleanupSeconds = 0;
  auto broker = std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/");
  startServer(broker, std::make_shared<FakeScripts>(), limits);

  // Only the administrator connected: the watchdog clears the temporary folder.
  const std::string stale = dir / "data/PRO/TMP/{5D1A6C2E-0000-4000-8000-0000000000FF}.is_tmp";
  dir.write("data/PRO/TMP/{5D1A6C2E-0000-4000-8000-0000000000FF}.is_tmp", "x");
  WireClient admin(server->port());
  ASSERT_EQ(admin.request(cmd::AdminLogin, encodeAdminLoginRequest("ADMINPC", kWs2))->data, "Y");
  for (int i = 0; i < 500 && base::fileExists(stale); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(base::fileExists(stale));

  // A script that never returns holds its connection's thread; the stop still ends.
  WireClient stuck(server->port());
  ASSERT_TRUE(stuck.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(stuck.send(cmd::ScriptCall, "TDEMO Stuck"));
  gStuckStarted.acquire();
  EXPECT_FALSE(server->stop()) << "the stuck thread is reported, not waited for";
  EXPECT_TRUE(admin.closedByServer());
  gStuckGate.release();  // the thread then finishes by itself
  server.reset();
}

// Accept errors that concern one pending connection are retried; an unexpected one ends the
// accept thread, and the watchdog starts it again (and says so in the log).
TEST_F(AppServer, AcceptErrorsAreRetriedAndADeadAcceptThreadIsRestarted) {
  const std::string before = serverLog().path();
  serverLog().setPath(dir / "ssrv.log");
  std::atomic<int> calls{0};
  const int failures[] = {EPROTO, EHOSTUNREACH, ENETDOWN, EFAULT};
  startServer(std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/"), std::make_shared<FakeScripts>(), quick(),
              [&](ServerParts& parts) {
                parts.accept = [&](int listener) {
                  int n = calls++;
                  if (n < int(std::size(failures))) {
                    errno = failures[n];
                    return -1;
                  }
                  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                };
              });
  WireClient a(server->port());
  auto r = a.request(cmd::Login, login("IVANOV", "secret", kWs1));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->data.starts_with("Y"));
  EXPECT_GT(calls.load(), int(std::size(failures)));
  EXPECT_NE(dir.read("ssrv.log").find("acceptLoop ended"), std::string::npos);
  server->stop();
  serverLog().setPath(before);
}

// Connections that have not logged in hold no slot: more of them than slots wait side by side,
// and a user still logs in. Only log-ins fill the table; one log-in too many is refused with
// push 2014 and closed.
TEST_F(AppServer, OnlyLogInsTakeSlotsAndAFullTableRefusesTheNext) {
  std::vector<std::unique_ptr<WireClient>> idle, users;
  for (int i = 0; i < 10; ++i) idle.push_back(std::make_unique<WireClient>(server->port()));
  for (int i = 0; i < 7; ++i) {
    users.push_back(std::make_unique<WireClient>(server->port()));
    char ws[64];
    std::snprintf(ws, sizeof ws, "{00000000-0000-4000-8000-%012d}", i);
    ASSERT_TRUE(users.back()->request(cmd::Login, login("IVANOV", "secret", ws))->data.starts_with("Y")) << i;
  }
  EXPECT_EQ(server->connectionCount(), 7u);
  WireClient extra(server->port());
  const std::string full = cp("Достигнуто максимальное число пользователей!!!");
  auto r = extra.request(cmd::Login, login("IVANOV", "secret", kWs2));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data, "N" + full);
  ASSERT_EQ(extra.pushes.size(), 1u);
  EXPECT_EQ(extra.pushes[0].code, push::Error);
  EXPECT_EQ(extra.pushes[0].body, full);
  EXPECT_TRUE(extra.closedByServer());
  EXPECT_TRUE(server->stop());
  EXPECT_EQ(server->connectionCount(), 0u);
  for (auto& c : users) EXPECT_TRUE(c->closedByServer());
  for (auto& c : idle) EXPECT_TRUE(c->closedByServer());
}

// Before log-in a connection has a time limit, its requests have their sizes (the log-in request
// exactly its fixed 814 bytes), and its address may keep only so many connections waiting.
TEST_F(AppServer, ConnectionsThatHaveNotLoggedInAreBounded) {
  ServerLimits limits = quick();
  limits.loginTimeoutMs = 300;
  auto scripts = std::make_shared<FakeScripts>();
  startServer(std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/"), scripts, limits);
  {
    // Idle, or busy with requests that need no log-in: closed once the time is up.
    WireClient idle(server->port()), busy(server->port());
    bool closed = false;
    for (int i = 0; i < 200 && !closed; ++i) {
      auto r = busy.request(cmd::ServerFolder, "");
      closed = !r;
      if (r) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(idle.closedByServer());
  }
  {
    WireClient longLogin(server->port()), hugeLogin(server->port()), hugeOther(server->port());
    ASSERT_TRUE(longLogin.send(cmd::Login, login("IVANOV", "secret", kWs1) + "x"));
    EXPECT_TRUE(longLogin.closedByServer());
    ASSERT_TRUE(hugeLogin.sendRaw(formatClientHeader(60u << 20, cmd::Login)));
    EXPECT_TRUE(hugeLogin.closedByServer()) << "closed on the header, nothing of it read";
    ASSERT_TRUE(hugeOther.send(cmd::CheckContainer, std::string(9000, 'x')));
    EXPECT_TRUE(hugeOther.closedByServer());
  }
  limits.loginTimeoutMs = 30000;
  startServer(std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/"), scripts, limits);
  {
    // Script sessions are made by script calls only, one per connection.
    EXPECT_EQ(scripts->made.load(), 0);
    WireClient a(server->port());
    ASSERT_TRUE(a.request(cmd::Login, login("IVANOV", "secret", kWs2))->data.starts_with("Y"));
    EXPECT_EQ(a.request(cmd::ScriptCall, "TDEMO F")->data, "DEMO.F()");
    EXPECT_EQ(a.request(cmd::ScriptCall, "TDEMO G")->data, "DEMO.G()");
    EXPECT_EQ(scripts->made.load(), 1);
  }
  {
    std::vector<std::unique_ptr<WireClient>> waiting;
    for (int i = 0; i < 16; ++i) waiting.push_back(std::make_unique<WireClient>(server->port()));
    ASSERT_EQ(waiting.back()->request(cmd::ServerFolder, "")->data, dir / "data/PRO");  // all 16 are in
    // The address has its silent sockets: one more that stays silent is told so and closed ...
    WireClient seventeenth(server->port());
    auto f = seventeenth.readFrame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->code, push::Error);
    EXPECT_TRUE(seventeenth.closedByServer());
    // ... and one that sends its log-in gets through, however many silent ones the address holds.
    WireClient speaking(server->port());
    EXPECT_TRUE(speaking.request(cmd::Login, login("IVANOV", "secret", "{44444444-0000-4000-8000-000000000004}"))
                    ->data.starts_with("Y"));
    WireClient otherAddress(server->port(), 0x7F000003);  // 127.0.0.3
    EXPECT_TRUE(otherAddress.request(cmd::Login, login("IVANOV", "secret", "{33333333-0000-4000-8000-000000000003}"))
                    ->data.starts_with("Y"));
    // A connection that logs in leaves the waiting ones of its address: room for another.
    ASSERT_TRUE(waiting[0]->request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
    // (It leaves just after its reply, so a connection made at once may still find the room full.)
    std::optional<ReplyBody> r;
    for (int i = 0; i < 100 && !r; ++i) {
      WireClient next(server->port());
      r = next.request(cmd::ServerFolder, "");
      if (!r) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, dir / "data/PRO");
  }
}

// The same calls against the script VM library itself, with the demo installation's module.
TEST_F(AppServer, ServerScriptsRunInTheVm) {
  auto vm = loadVm();
  ASSERT_TRUE(vm);
  auto broker = std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/");
  startServer(broker, vm);

  WireClient a(server->port());
  ASSERT_TRUE(a.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  struct Case {
    int code;
    std::string payload, data;
  } cases[] = {
      {cmd::ScriptCall, "Tdemo Total \"N\" \"2.5\" \"N\" \"4\" \"C\" \"Gvozdi\" \"L\" \".T.\"", "Gvozdi: 12.00"},
      // As the desktop writes a call: two blanks before the first argument.
      {cmd::ScriptCall, "Tdemo Total  \"N\" \"2.5\" \"N\" \"4\" \"C\" \"Gvozdi\" \"L\" \".T.\"", "Gvozdi: 12.00"},
      // A value with quotes and semicolons stays one value.
      {cmd::ScriptCall, "Tdemo Total \"N\" \"1\" \"N\" \"1\" \"C\" \"a\"; QUIT; \"\" \"L\" \".F.\"", "a\"; QUIT; \": 1.00"},
      {cmd::ScriptProcedure, "demo Total \"N\" \"3\" \"N\" \"1\" \"C\" \"x\" \"L\" \".F.\"", "Yx: 3.00"},
      {cmd::ScriptProcedure, "demo NoSuchFunction", "N"},
  };
  // Only public functions of the installation's modules: never the VM's own (tables, fields, files)
  // nor a module's static function; the refusal names the function.
  struct Refused {
    int code;
    std::string payload, function;
  } refused[] = {
      {cmd::ScriptCall, "Tdemo DBUSEAREA \"L\" \".T.\" \"C\" \"DBFCDX\" \"C\" \"users\"", "DBUSEAREA"},
      {cmd::ScriptCall, "Tdemo FieldGet \"N\" \"3\"", "FieldGet"},
      {cmd::ScriptCall, "Tdemo Inner", "Inner"},
      {cmd::ScriptCall, "Tnosuchmodule Total", "Total"},
      {cmd::ScriptProcedure, "demo FERASE \"C\" \"x\"", "FERASE"},
  };
  for (const auto& c : refused) {
    a.pushes.clear();
    auto r = a.request(c.code, c.payload);
    ASSERT_TRUE(r) << c.payload;
    std::string said = c.code == cmd::ScriptCall ? (a.pushes.empty() ? "" : a.pushes[0].body) : r->data;
    EXPECT_NE(said.find(c.function), std::string::npos) << c.payload << " -> " << said;
    if (c.code == cmd::ScriptCall) {
      EXPECT_EQ(r->data, "");
    } else {
      EXPECT_TRUE(r->data.starts_with("N"));
    }
  }
  a.pushes.clear();
  for (const auto& c : cases) {
    auto r = a.request(c.code, c.payload);
    ASSERT_TRUE(r) << c.payload;
    EXPECT_TRUE(r->data.starts_with(c.data)) << c.payload << " -> " << r->data;
  }
  // A script's message reaches its own client as push 301.
  auto r = a.request(cmd::ScriptCall, "Tdemo Greet \"C\" \"IVANOV\"");
  EXPECT_EQ(r->data, "greeted");
  ASSERT_EQ(a.pushes.size(), 1u);
  EXPECT_EQ(a.pushes[0].code, push::Message);
  EXPECT_EQ(a.pushes[0].body, "Hello, IVANOV");
  // Its console output goes to the server log.
  const std::string before = serverLog().path();
  serverLog().setPath(dir / "ssrv.log");
  EXPECT_EQ(a.request(cmd::ScriptCall, "Tdemo Trace \"C\" \"x1\"")->data, "traced");
  serverLog().setPath(before);
  EXPECT_NE(dir.read("ssrv.log").find("[SCRIPT] trace: x1\r\n"), std::string::npos) << dir.read("ssrv.log");
}

// A script that fails answers no result: its client hears why (push 2014), whether it waits for
// the result or not, and the log keeps it; the next call of the session runs as usual.
TEST_F(AppServer, AFailingServerScriptIsReportedNotAnsweredAsAnEmptyResult) {
  dir.write("scripts/failing.prg", "FUNCTION Crash(n)\r\n  LOCAL a := {}\r\nRETURN a[5] + n\r\n");
  auto vm = loadVm();
  ASSERT_TRUE(vm);
  startServer(std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/"), vm);
  const std::string before = serverLog().path();
  serverLog().setPath(dir / "ssrv.log");
  WireClient a(server->port());
  ASSERT_TRUE(a.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  const std::string failed = cp("Ошибка выполнения функции сервера Crash: ");
  for (const char* call : {"Tfailing Crash \"N\" \"1\"", "Ffailing Crash \"N\" \"1\""}) {
    a.pushes.clear();
    auto r = a.request(cmd::ScriptCall, call);
    ASSERT_TRUE(r) << call;
    EXPECT_EQ(r->data, "") << call;
    // Without a wait the push follows the early reply: the next request reads past it.
    r = a.request(cmd::ScriptCall, "Tdemo Total \"N\" \"1\" \"N\" \"2\" \"C\" \"x\" \"L\" \".F.\"");
    ASSERT_TRUE(r) << call;
    EXPECT_EQ(r->data, "x: 2.00") << call;
    ASSERT_EQ(a.pushes.size(), 1u) << call;
    EXPECT_EQ(a.pushes[0].code, push::Error) << call;
    EXPECT_TRUE(a.pushes[0].body.starts_with(failed)) << a.pushes[0].body;
    EXPECT_GT(a.pushes[0].body.size(), failed.size()) << "the script's error is told";
  }
  serverLog().setPath(before);
  EXPECT_NE(dir.read("ssrv.log").find("[SCRIPT] failing Crash: "), std::string::npos) << dir.read("ssrv.log");
}

// The whole road with the engines themselves: the broker over the SQL engine and the script VM.
TEST_F(AppServer, EndToEndWithTheBrokerAndTheVm) {
  auto vm = loadVm();
  ASSERT_TRUE(vm);
  startServer(makeBroker(), vm);

  WireClient a(server->port()), b(server->port());
  EXPECT_EQ(a.request(cmd::DbPaths, "")->data, "") << "before log-in";
  ASSERT_EQ(a.pushes.size(), 1u);
  EXPECT_EQ(a.pushes[0].body, msg::kNeedLogin);
  a.pushes.clear();
  EXPECT_EQ(a.request(cmd::Login, login("IVANOV", "bad", kWs1))->data, strformat(msgText(194), "IVANOV"));
  ASSERT_EQ(a.request(cmd::Login, login("IVANOV", "secret", kWs1))->data, std::string("Y") + kUserGuid);
  EXPECT_EQ(a.request(cmd::DatabaseCount, kDatabaseCountPayload)->data, "2") << "the demo and the new enterprise";
  auto r = a.request(cmd::OpenDatabase, std::string("Y") + demo::kDemoDatabaseGuid + dir.path() + "/data/DEMO/");
  ASSERT_EQ(r->data, "Y") << r->status.text;
  r = a.request(cmd::Query, "select code, qty from goods where qty > 100 order by code");
  ASSERT_EQ(r->status.code, 0u) << r->status.text;
  auto bytes = base::readFile(base::toLinuxPath(r->data));
  ASSERT_TRUE(bytes) << r->data;
  demo::DbfTable t = demo::readDbf(*bytes);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0][0], "A-001");
  EXPECT_EQ(t.rows[1][1], "5000");
  r = a.request(cmd::Query, "select nothing from nowhere");
  EXPECT_NE(r->status.code, 0u) << "the broker's error is in the status";

  ASSERT_EQ(b.request(cmd::Login, encodeLoginRequest({adminPassword, demo::kAdminName, "WS2", "20261213", kWs2}))->data,
            std::string("Y") + demo::kAdminGuid);
  EXPECT_EQ(a.request(cmd::Lock, encodeLockRequest(2, "GOODS"))->data, lockreply::Granted);
  EXPECT_NE(b.request(cmd::Lock, encodeLockRequest(1, "GOODS"))->data, lockreply::Granted);
  EXPECT_EQ(a.request(cmd::Lock, encodeLockRequest(0, "GOODS"))->data, lockreply::Granted);
  EXPECT_EQ(b.request(cmd::Workstations, "")->data, "") << "a user's administrator request";
  b.pushes.clear();

  // A row one desktop edits while another deletes it: the edit is lost, and its desktop hears so.
  ASSERT_EQ(b.request(cmd::OpenDatabase, std::string("Y") + demo::kDemoDatabaseGuid + dir.path() + "/data/DEMO/")->data, "Y");
  auto change = [](int64_t recno, std::vector<RowField> fields) {
    fields.push_back({"_RecNo_", WireValue::integer(recno, WireDirection::Output)});
    return encodeRowChange({"goods", std::move(fields)});
  };
  r = b.request(cmd::SendRow, change(-3, {}));
  ASSERT_EQ(r->status.code, 0u) << r->status.text;
  r = a.request(cmd::SendRow, change(3, {{"QTY", WireValue::integer(36, WireDirection::Output)}}));
  EXPECT_EQ(r->data, "00000000");
  EXPECT_NE(r->status.code, 0u);
  EXPECT_NE(r->status.text.find(w1251("удалена другим пользователем")), std::string::npos) << r->status.text;
  // One desktop hands its whole table back after another changed a row of it: only the row the
  // first one changed is written, the other's change stays.
  r = a.request(cmd::Query, "select *,RecNo() as _RecNo_ from goods");
  ASSERT_EQ(r->status.code, 0u) << r->status.text;
  const std::string table = base::toLinuxPath(r->data);
  ASSERT_EQ(b.request(cmd::SendRow, change(1, {{"QTY", WireValue::integer(1300, WireDirection::Output)}}))->data, "00000001");
  {
    auto mine = dbf::Table::open(*base::findExisting(table));
    mine->goTo(2);
    mine->setNumber(mine->fieldIndex("QTY"), 4900);
    mine->commit();
  }
  r = a.request(cmd::SendTable, padRight("goods", 255) + padRight(base::fileName(table), 255));
  EXPECT_EQ(r->status.code, 0u) << r->status.text;
  r = a.request(cmd::Query, "select code, qty from goods where qty > 100 order by code");
  t = demo::readDbf(*base::readFile(base::toLinuxPath(r->data)));
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0][1], "1300") << "the other desktop's change";
  EXPECT_EQ(t.rows[1][1], "4900") << "this desktop's change";

  r = a.request(cmd::ScriptCall, "Tdemo Total \"N\" \"2.5\" \"N\" \"4\" \"C\" \"Gvozdi\" \"L\" \".F.\"");
  EXPECT_EQ(r->data, "Gvozdi: 10.00");
  ASSERT_TRUE(b.send(cmd::MessageToAll, "to everyone"));
  ASSERT_TRUE(b.request(cmd::Version, ""));
  a.request(cmd::Version, "");
  ASSERT_EQ(a.pushes.size(), 1u);
  EXPECT_EQ(a.pushes[0].body, "to everyone");

  // The menu tree of the demo role: the allowed nodes only.
  r = b.request(cmd::MenuTree, demo::kDemoRoleGuid);
  ASSERT_TRUE(r->data.ends_with(".is_tmp")) << r->data;
  t = demo::readDbf(*base::readFile(base::toLinuxPath(r->data)));
  ASSERT_EQ(t.rows.size(), 19u) << "the subsystem, its nine allowed tasks, the administration folder and its eight";
  std::vector<std::string> functions;
  for (const auto& row : t.rows) functions.push_back(row[3]);
  std::sort(functions.begin(), functions.end());
  EXPECT_EQ(functions, (std::vector<std::string>{"", "{5D1A6C2E-0000-4000-8000-00000000F001}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F003}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F004}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F005}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F006}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F007}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F010}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F011}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F012}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F013}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F014}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F015}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F016}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F017}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F018}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F101}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F201}",
                                                 "{5D1A6C2E-0000-4000-8000-00000000F202}"}));

  ASSERT_TRUE(a.send(cmd::Logout, ""));
  EXPECT_TRUE(a.closedByServer());
}

// A client's SQL on the real engine: a query writes only the result table the server names, the
// users table is read by named columns and never its password, and no hand-back or row change
// writes the users table.
TEST_F(AppServer, ClientSqlCannotWriteTheSystemTablesOrReadPasswords) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  const std::string usersFile = dir / "data/PRO/users.dbf";
  const std::string usersBefore = dir.read("data/PRO/users.dbf");
  WireClient a(server->port());
  ASSERT_TRUE(a.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  struct Case {
    const char* sql;
    bool runs;
  } cases[] = {
      {"select lbl_guid from label into table users", false},
      {"select lbl_guid from label into cursor c", false},
      {"select * from users", false},
      {"select u.* from users u", false},
      {"select password from users", false},
      {"select name from users where password like 'a%'", false},
      {"select lbl_name from label where exists (select id from users where users.password == 'x')", false},
      {"select lbl_guid from label union all select password from users", false},
      {"delete from users", false},
      {"select id, name from users order by name", true},
      {"select l.*, u.name from label l, users u", true},
  };
  for (const auto& c : cases) {
    auto r = a.request(cmd::Query, c.sql);
    ASSERT_TRUE(r) << c.sql;
    if (!c.runs) {
      EXPECT_EQ(r->status.code, 106u) << c.sql;
      // Users read the refusal: it is Russian.
      EXPECT_TRUE(std::any_of(r->status.text.begin(), r->status.text.end(), [](char ch) { return ch & 0x80; }))
          << c.sql << ": " << r->status.text;
      EXPECT_FALSE(base::fileExists(r->data)) << c.sql << ": nothing written";
      continue;
    }
    EXPECT_EQ(r->status.code, 0u) << c.sql << ": " << r->status.text;
    demo::DbfTable t = demo::readDbf(*base::readFile(r->data));
    for (const auto& f : t.fields) EXPECT_NE(f.name, "PASSWORD") << c.sql;
  }
  // Writing the users table: a hand-back and a row change are refused alike.
  const std::string change = "{5D1A6C2E-0000-4000-8000-0000000000CC}.is_tmp";
  ASSERT_TRUE(demo::writeDbf(dir / ("data/PRO/TMP/" + change), {{"ID", 'C', 38}, {"NAME", 'C', 16}, {"_RECNO_", 'N', 10}},
                             {{"{5D1A6C2E-0000-4000-8000-00000000EEEE}", "INTRUDER", "0"}}));
  // A user is refused by the rights, the administrator by the engine itself (on a change table the
  // server gave his connection).
  WireClient admin(server->port());
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  const std::string adminsChange = base::fileName(admin.request(cmd::Query, "select id from users where .f.")->data);
  ASSERT_TRUE(base::copyFileAtomic(dir / ("data/PRO/TMP/" + change), dir / ("data/PRO/TMP/" + adminsChange)));
  for (auto [c, status, table] : {std::tuple{&a, kProcRefused, change}, {&admin, 106u, adminsChange}}) {
    auto r = c->request(cmd::SendTable, padRight("users", 255) + padRight(table, 255));
    EXPECT_EQ(r->status.code, status);
    r = c->request(cmd::SendRow, padRight("USERS", 255) + "0001" + padRight("NAME", kParamNameSize) +
                                     encodeWireValue(WireValue::string("INTRUDER", WireDirection::Output)));
    EXPECT_EQ(r->status.code, status);
  }
  EXPECT_EQ(dir.read("data/PRO/users.dbf"), usersBefore);
  WireClient b(server->port());
  EXPECT_TRUE(b.request(cmd::Login, login("IVANOV", "secret", "{33333333-0000-4000-8000-000000000003}"))->data.starts_with("Y"))
      << "users.dbf intact";
  // The register's other tables take the administrator's hand-backs as before (a user's: see
  // AdministrationRoadsNeedTheAdministratorOrARoleWithTheTask).
  auto r = admin.request(cmd::SendRow, padRight("roles", 255) + "0001" + padRight("NAME", kParamNameSize) +
                                           encodeWireValue(WireValue::string("X", WireDirection::Output)));
  EXPECT_EQ(r->status.code, 0u) << r->status.text;
}

// A role's menu tree goes only to a user who holds the role; the null role's full tree, with every
// right, and any other role's only to the administrator.
TEST_F(AppServer, AUserReadsTheMenuTreeOfHisOwnRolesOnly) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  WireClient clerk(server->port()), ivanov(server->port()), admin(server->port());
  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(ivanov.request(cmd::Login, login("IVANOV", "secret", "{33333333-0000-4000-8000-000000000003}"))
                  ->data.starts_with("Y"));
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  const std::string nullRole = "{00000000-0000-0000-0000-000000000000}";
  struct Case {
    WireClient* client;
    std::string role;
    bool given;
  } cases[] = {
      {&clerk, demo::kClerkRoleGuid, true},   {&clerk, demo::kDemoRoleGuid, false}, {&clerk, nullRole, false},
      {&ivanov, demo::kDemoRoleGuid, false},  {&ivanov, nullRole, false},           {&admin, demo::kDemoRoleGuid, true},
      {&admin, demo::kClerkRoleGuid, true},   {&admin, nullRole, true},
  };
  for (const auto& c : cases) {
    auto r = c.client->request(cmd::MenuTree, c.role);
    ASSERT_TRUE(r) << c.role;
    if (!c.given) {
      EXPECT_EQ(r->data, "N") << c.role;
      continue;
    }
    auto bytes = base::readFile(r->data);
    ASSERT_TRUE(bytes) << c.role << ": " << r->data;
    demo::DbfTable t = demo::readDbf(*bytes);
    EXPECT_FALSE(t.rows.empty()) << c.role;
  }
}

namespace {

std::string procRequest(const std::string& name, std::vector<ProcParam> params) {
  return encodeProcRequest({"DATA", name, std::move(params)});
}
ProcParam inOut(const std::string& name, WireValue v) {
  v.direction = WireDirection::InOut;
  return {name, std::move(v)};
}

}  // namespace

// Every road that administers the installation, table by table over the protocol: as the cashier
// (a role without administration) each is refused with a text naming it; as the administrator each
// is taken; a user whose role has the administration tasks takes those roads and no other.
TEST_F(AppServer, AdministrationRoadsNeedTheAdministratorOrARoleWithTheTask) {
  auto vm = loadVm();
  ASSERT_TRUE(vm);
  startServer(makeBroker(), vm);
  const std::string pro = demo::serverPartFolder(dir.path());
  const std::string nobody = "{5D1A6C2E-0000-4000-8000-00000000DEAD}";
  // An empty change table of the register, as the enterprise card hands its row back.
  auto changeTable = [&](WireClient& c) {
    auto r = c.request(cmd::Query, "select *, recno() as _RecNo_ from label where .f.");
    return base::fileName(r ? r->data : std::string());
  };
  auto row = [](const std::string& table, const std::string& field, const std::string& value) {
    return encodeRowChange({table, {{field, WireValue::string(value, WireDirection::Output)},
                                    {"_RecNo_", WireValue::integer(0, WireDirection::Output)}}});
  };
  struct Road {
    int code;
    std::string payload;
    std::string name;  // what a refusal names
    bool ranAsUser;    // taken by a user with the storekeeper's tasks (reindex, the card, archive, restore)
  };
  auto roads = [&](WireClient& c) {
    return std::vector<Road>{
        {cmd::StoredProc,
         procRequest("SP\\crnewent", {inOut("x0", WireValue::logical(false)), inOut("x1", WireValue::string(nobody)),
                                      inOut("x2", WireValue::string(nobody)), inOut("x3", WireValue::logical(true)),
                                      inOut("x4", WireValue::logical(false)), inOut("x5", WireValue::integer(0)),
                                      inOut("x6", WireValue::integer(0)), inOut("x7", WireValue::string("")),
                                      inOut("x8", WireValue::integer(0)), inOut("x9", WireValue::string(""))}),
         "SP\\crnewent", true},
        {cmd::StoredProc,
         procRequest("SP\\deleteent", {inOut("x0", WireValue::string(nobody)), inOut("x1", WireValue::integer(0)),
                                       inOut("x2", WireValue::string(""))}),
         "SP\\deleteent", true},
        {cmd::StoredProc,
         procRequest("SP\\syncusers", {inOut("x0", WireValue::string(nobody)), inOut("x1", WireValue::integer(0)),
                                       inOut("x2", WireValue::string(""))}),
         "SP\\syncusers", true},
        {cmd::StoredProc,
         procRequest("SP\\deletefromtable", {{"tName", WireValue::string("label")},
                                             {"sWhere", WireValue::string("lbl_guid == \"" + nobody + "\"")},
                                             inOut("IsOk", WireValue::logical(false))}),
         "SP\\deletefromtable", true},
        {cmd::StoredProc, procRequest("sp\\GetLblReindex", {inOut("x0", WireValue::string(""))}), "sp\\GetLblReindex", true},
        {cmd::StoredProc, procRequest("sp\\GetSubSystemsReindex", {inOut("x0", WireValue::string(""))}),
         "sp\\GetSubSystemsReindex", true},
        {cmd::StoredProcToTable, procRequest("sp\\GetLblReindex", {inOut("x0", WireValue::string(""))}),
         "sp\\GetLblReindex", true},
        {cmd::ScriptCall, reindexCall(pro), "Srv_Reindex", true},
        {cmd::ScriptProcedure, reindexCall(pro).substr(1), "Srv_Reindex", true},
        {cmd::SendTable, padRight("label", 255) + padRight(changeTable(c), 255), "label", true},
        {cmd::SendRow, row("roles", "ID", nobody), "roles", false},
        {cmd::SendRow, row("rolesright", "ID", nobody), "rolesright", false},
        {cmd::SendRow, row("userroles", "ID_USER", nobody), "userroles", false},
    };
  };
  // Whether the road was refused for want of rights, and the refusal's text.
  auto refused = [](WireClient& c, const Road& road, const ReplyBody& r, std::string& text) {
    switch (road.code) {
      case cmd::StoredProc: {
        auto out = decodeProcResult(r.data);
        text = out ? out->message : "";
        return out && out->error == kProcRefused;
      }
      case cmd::ScriptCall:
        text = c.pushes.empty() ? "" : c.pushes.back().body;
        return text.starts_with(cp("Отказано в доступе"));
      case cmd::ScriptProcedure:
        text = r.data;
        return text.starts_with(cp("NОтказано в доступе"));
      default:
        text = r.status.text;
        return r.status.code == kProcRefused;
    }
  };
  const std::string labelBefore = dir.read("data/PRO/label.dbf");
  WireClient clerk(server->port()), admin(server->port()), user(server->port());
  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  for (const Road& road : roads(clerk)) {
    clerk.pushes.clear();
    auto r = clerk.request(road.code, road.payload);
    ASSERT_TRUE(r) << road.name;
    std::string text;
    EXPECT_TRUE(refused(clerk, road, *r, text)) << road.name << ": " << text;
    EXPECT_NE(text.find(road.name), std::string::npos) << road.name << ": " << text;
  }
  EXPECT_EQ(dir.read("data/PRO/label.dbf"), labelBefore);
  // The cashier rebuilds the indexes of his enterprise's database, as the desktop does when it
  // finds them damaged: its work connection has closed the database first. Another enterprise's
  // database stays another's, whatever his connections have open.
  WireClient clerkWork(server->port());
  ASSERT_TRUE(clerkWork.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  const std::string demoFolder = dir.path() + "/data/DEMO/", newFolder = dir.path() + "/data/NEW/";
  ASSERT_EQ(clerkWork.request(cmd::OpenDatabase, std::string("Y") + demo::kDemoDatabaseGuid + demoFolder)->data, "Y");
  ASSERT_TRUE(clerkWork.request(cmd::CloseDatabase, ""));
  clerk.pushes.clear();
  ASSERT_TRUE(clerk.request(cmd::ScriptCall, reindexCall(demoFolder)));
  ASSERT_FALSE(clerk.pushes.empty()) << "the rebuild reports its progress";
  EXPECT_EQ(clerk.pushes.front().body, "9000");
  for (const auto& p : clerk.pushes) EXPECT_FALSE(p.body.starts_with(cp("Отказано в доступе"))) << p.body;
  EXPECT_EQ(clerkWork.request(cmd::OpenDatabase, std::string("Y") + demo::kEmptyDatabaseGuid + newFolder)->data,
            cp("NОтказано в доступе"));
  clerk.pushes.clear();
  ASSERT_TRUE(clerk.request(cmd::ScriptCall, reindexCall(newFolder)));
  ASSERT_FALSE(clerk.pushes.empty());
  EXPECT_TRUE(clerk.pushes.back().body.starts_with(cp("Отказано в доступе: Srv_Reindex"))) << clerk.pushes.back().body;

  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  for (const Road& road : roads(admin)) {
    admin.pushes.clear();
    auto r = admin.request(road.code, road.payload);
    ASSERT_TRUE(r) << road.name;
    std::string text;
    EXPECT_FALSE(refused(admin, road, *r, text)) << road.name << ": " << text;
    // (The reindex procedures answer in a parameter, not with a result table: 2016 finds none.)
    if (road.code == cmd::StoredProc) {
      EXPECT_EQ(decodeProcResult(r->data)->error, 0u) << road.name << ": " << text;
    } else if (road.code != cmd::ScriptCall && road.code != cmd::StoredProcToTable) {
      EXPECT_EQ(r->status.code, 0u) << road.name << ": " << r->status.text;
    }
  }

  // IVANOV with the storekeeper's role: its administration tasks, not the administrator's own.
  auto db = sql::Database::open(pro + "ZORV5PRO.DBC");
  sql::Params link;
  link.positional = {xbase::Value::string(kUserGuid), xbase::Value::string(demo::kDemoRoleGuid)};
  sql::execute(*db, "insert into userroles (id_user, id_role) values (?, ?)", link);
  ASSERT_TRUE(user.request(cmd::Login, login("IVANOV", "secret", "{33333333-0000-4000-8000-000000000003}"))
                  ->data.starts_with("Y"));
  for (const Road& road : roads(user)) {
    user.pushes.clear();
    auto r = user.request(road.code, road.payload);
    ASSERT_TRUE(r) << road.name;
    std::string text;
    EXPECT_EQ(refused(user, road, *r, text), !road.ranAsUser) << road.name << ": " << text;
  }
}

// Whose roles are whose stays with the administrator: a user takes a role's lock (a GUID name, on
// 2030 or as the lock of a database he opens) only shared and only for a role he holds, so he
// cannot keep the administrator from blocking another role, nor block his colleagues' own;
// sp\getuserroles gives a user his own enterprises and roles only.
TEST_F(AppServer, AUserLocksAndListsOnlyHisOwnRoles) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  WireClient clerk(server->port()), admin(server->port());
  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  const std::string nullRole = "{00000000-0000-0000-0000-000000000000}";
  // Opening a database locks its folder, never the name the client puts after the GUID.
  EXPECT_EQ(clerk.request(cmd::OpenDatabase, std::string("Y") + demo::kDemoDatabaseGuid + demo::kDemoRoleGuid)->data, "Y");
  ASSERT_TRUE(clerk.request(cmd::CloseDatabase, ""));
  const LockCase locks[] = {
      {&clerk, 1, demo::kDemoRoleGuid, lockreply::SharedRefused},
      {&clerk, 2, demo::kDemoRoleGuid, lockreply::ExclusiveRefused},
      {&clerk, 1, "{5d1a6c2e-0000-4000-8000-00000000a001}", lockreply::SharedRefused},
      {&clerk, 1, nullRole, lockreply::SharedRefused},
      {&clerk, 2, demo::kClerkRoleGuid, lockreply::ExclusiveRefused},
      {&clerk, 1, demo::kClerkRoleGuid, lockreply::Granted},
      {&clerk, 0, demo::kClerkRoleGuid, lockreply::Granted},
      {&clerk, 1, std::string("\\\\SRV\\ZORV\\") + demo::kDemoRoleGuid, lockreply::Granted},
      {&admin, 2, demo::kDemoRoleGuid, lockreply::Granted},
      {&admin, 2, demo::kClerkRoleGuid, lockreply::Granted},
  };
  for (const auto& c : locks)
    EXPECT_EQ(c.who->request(cmd::Lock, encodeLockRequest(c.mode, c.name))->data, c.reply) << c.mode << c.name;
  clerk.pushes.clear();
  EXPECT_EQ(clerk.request(cmd::MenuTree, demo::kClerkRoleGuid)->data, "N") << "the administrator's block holds";
  ASSERT_EQ(clerk.pushes.size(), 1u);
  EXPECT_EQ(clerk.pushes[0].body, cp("Работа с данной ролью заблокированна администратором"));

  struct ListCase {
    WireClient* who;
    int code;
    WireValue user;
    const char* role;  // the role row the list has; nullptr: refused
  } lists[] = {
      {&clerk, cmd::StoredProcToTable, WireValue::string(demo::kClerkGuid), demo::kClerkRoleGuid},
      {&clerk, cmd::StoredProc, WireValue::string(demo::kClerkGuid), demo::kClerkRoleGuid},
      {&clerk, cmd::StoredProcToTable, WireValue::string(demo::kAdminGuid), nullptr},
      {&clerk, cmd::StoredProc, WireValue::string(demo::kAdminGuid), nullptr},
      {&clerk, cmd::StoredProcToTable, WireValue::string("{5d1a6c2e-0000-4000-8000-000000000001}"), nullptr},
      {&clerk, cmd::StoredProcToTable, WireValue::string(""), nullptr},
      {&clerk, cmd::StoredProcToTable, WireValue::integer(2), nullptr},
      {&admin, cmd::StoredProcToTable, WireValue::string(demo::kClerkGuid), demo::kClerkRoleGuid},
  };
  for (const auto& c : lists) {
    const std::string label = std::to_string(c.code) + " " + c.user.text;
    auto r = c.who->request(c.code, procRequest("sp\\getuserroles", {{"cUser", c.user},
                                                                     inOut("cRetVal", WireValue::string("x"))}));
    ASSERT_TRUE(r) << label;
    if (c.code == cmd::StoredProc) {
      auto out = decodeProcResult(r->data);
      ASSERT_TRUE(out) << label;
      EXPECT_EQ(out->error, c.role ? 0u : kProcRefused) << label << ": " << out->message;
      continue;
    }
    if (!c.role) {
      EXPECT_EQ(r->status.code, kProcRefused) << label << ": " << r->status.text;
      EXPECT_EQ(r->data, "") << label;
      continue;
    }
    auto bytes = base::readFile(r->data);
    ASSERT_TRUE(bytes) << label << ": " << r->data << " " << r->status.text;
    demo::DbfTable t = demo::readDbf(*bytes);
    EXPECT_TRUE(std::any_of(t.rows.begin(), t.rows.end(), [&](const auto& row) { return row[0] == c.role; })) << label;
  }
}

// An exclusive lock of a database folder keeps everybody else out of that database (of the server
// part: out of the system). A user takes one only on his own enterprise's database; the names
// come as the desktop sends them, upper-cased.
TEST_F(AppServer, AUserLocksExclusivelyOnlyTheDatabasesOfHisOwnEnterprises) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  WireClient clerk(server->port()), admin(server->port());
  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  const std::string data = base::upper1251(dir.path() + "/data/");
  const LockCase locks[] = {
      {&clerk, 2, data + "PRO/", lockreply::ExclusiveRefused},
      {&clerk, 2, data + "PRO", lockreply::ExclusiveRefused},
      {&clerk, 2, data + "NEW/", lockreply::ExclusiveRefused},
      {&clerk, 1, data + "PRO/", lockreply::Granted},
      {&clerk, 2, data + "DEMO/", lockreply::Granted},
      {&clerk, 0, data + "DEMO/", lockreply::Granted},
      {&clerk, 2, data + "DEMO/INVOICE 0001", lockreply::Granted},
      {&clerk, 2, data + "NEW/INVOICE 0001", lockreply::Granted},
  };
  for (const auto& c : locks)
    EXPECT_EQ(c.who->request(cmd::Lock, encodeLockRequest(c.mode, c.name))->data, c.reply) << c.mode << c.name;
  ASSERT_EQ(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data,
            std::string("Y") + demo::kAdminGuid)
      << "the server part stays open to others";
  EXPECT_EQ(admin.request(cmd::Lock, encodeLockRequest(2, data + "NEW/"))->data, lockreply::Granted);
}

// A user opens only the databases of the enterprises his roles are in, the administrator any; a
// refused open leaves the connection in the database it had, and is logged.
TEST_F(AppServer, AUserOpensOnlyTheEnterprisesHisRolesAreIn) {
  const char* const kRolelessGuid = "{5D1A6C2E-0000-4000-8000-0000000000A3}";
  ASSERT_TRUE(demo::addUser(dir.path(), "PETROV", "secret", kRolelessGuid));
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  const std::string before = serverLog().path();
  serverLog().setPath(dir / "ssrv.log");
  WireClient clerk(server->port()), roleless(server->port()), admin(server->port());
  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(roleless.request(cmd::Login, login("PETROV", "secret", kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  const std::string pro = demo::serverPartFolder(dir.path()), demoFolder = dir.path() + "/data/DEMO/",
                    newFolder = dir.path() + "/data/NEW/";
  const std::string refusal = cp("NОтказано в доступе");
  struct Case {
    WireClient* who;
    std::string guid, folder, reply, openAfter;
  } cases[] = {
      {&clerk, demo::kDemoDatabaseGuid, demoFolder, "Y", demoFolder},
      {&clerk, demo::kEmptyDatabaseGuid, newFolder, refusal, demoFolder},
      {&roleless, demo::kDemoDatabaseGuid, demoFolder, refusal, pro},
      {&roleless, demo::kEmptyDatabaseGuid, newFolder, refusal, pro},
      {&admin, demo::kEmptyDatabaseGuid, newFolder, "Y", newFolder},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.who->request(cmd::OpenDatabase, "Y" + c.guid + base::upper1251(c.folder))->data, c.reply) << c.guid;
    EXPECT_EQ(trimRight(c.who->request(cmd::DbPaths, "")->data.substr(0, kFieldSize)), c.openAfter) << c.guid;
  }
  serverLog().setPath(before);
  const std::string log = dir.read("ssrv.log");
  EXPECT_NE(log.find(cp("refused to Кассир (127.0.0.1): database of enterprise ") + demo::kEmptyDatabaseGuid),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(clerkPassword), std::string::npos);
}

// What a user may not ask is refused on the server and logged with who asked and from where, and
// never with a password.
TEST_F(AppServer, AUsersRefusedRequestsAreLoggedWithoutSecrets) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  const std::string before = serverLog().path();
  serverLog().setPath(dir / "ssrv.log");
  WireClient clerk(server->port());
  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  const std::string pro = base::upper1251(dir.path() + "/data/PRO/");
  struct Case {
    int code;
    std::string payload, logged;
  } cases[] = {
      {cmd::Workstations, "", "administrator request 2022"},
      {cmd::LockList, "", "administrator request 2029"},
      {cmd::CutOff, demo::kAdminGuid, "administrator request 2037"},
      {cmd::Lock, encodeLockRequest(2, cp("USER:ADMIN")), "lock 2 of USER:ADMIN"},
      {cmd::Lock, encodeLockRequest(1, cp("user:admin")), "lock 1 of user:admin"},
      {cmd::Lock, encodeLockRequest(2, pro), "exclusive lock of database folder " + pro},
  };
  for (const auto& c : cases) {
    clerk.request(c.code, c.payload);
    const std::string log = dir.read("ssrv.log");
    EXPECT_NE(log.find(cp("refused to Кассир (127.0.0.1): ") + c.logged), std::string::npos) << c.logged << "\n" << log;
  }
  EXPECT_EQ(clerk.request(cmd::Lock, encodeLockRequest(1, "USER:ADMIN"))->data, lockreply::SharedRefused);
  serverLog().setPath(before);
  EXPECT_EQ(dir.read("ssrv.log").find(clerkPassword), std::string::npos);
}

// Whoever logs in on a connection where another user worked starts afresh: the database that
// user opened, his locks and his blocks do not pass on, also after a failed attempt between.
TEST_F(AppServer, ALogInOnAConnectionAtWorkTakesNothingOfThePreviousUser) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  const std::string pro = demo::serverPartFolder(dir.path());
  const std::string newFolder = dir.path() + "/data/NEW/";
  for (bool failedBetween : {false, true}) {
    WireClient c(server->port()), admin(server->port());
    ASSERT_EQ(admin.request(cmd::AdminLogin, encodeAdminLoginRequest("ADMINPC", kWs2))->data, "Y");
    ASSERT_TRUE(c.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs1))->data.starts_with("Y"));
    ASSERT_EQ(c.request(cmd::OpenDatabase, "Y{5D1A6C2E-0000-4000-8000-0000000000DC}" + base::upper1251(newFolder))->data, "Y");
    ASSERT_EQ(c.request(cmd::Lock, encodeLockRequest(2, demo::kClerkRoleGuid))->data, lockreply::Granted);
    if (failedBetween) {
      EXPECT_TRUE(c.request(cmd::Login, login(demo::kAdminName, "wrong", kWs1))->data.starts_with("N"));
    }
    ASSERT_TRUE(c.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
    EXPECT_EQ(trimRight(c.request(cmd::DbPaths, "")->data.substr(0, kFieldSize)), pro) << failedBetween;
    const std::string held = admin.request(cmd::LockList, "")->data;
    for (const std::string& name : {std::string("USER:ADMIN"), base::upper1251(newFolder), std::string(demo::kClerkRoleGuid)})
      EXPECT_EQ(held.find(name), std::string::npos) << failedBetween << " " << name;
    EXPECT_NE(held.find(cp("USER:КАССИР")), std::string::npos) << failedBetween;
  }
}

// The report dialog values each user keeps are his own: over either procedure road a user (the
// administrator too) saves and reads his own only, and another user's stay as they were.
TEST_F(AppServer, AUserKeepsAndReadsOnlyHisOwnReportDialogValues) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  WireClient clerk(server->port()), admin(server->port());
  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  auto key = [](const std::string& user) {
    return std::vector<ProcParam>{inOut("x0", WireValue::string(user)), inOut("x1", WireValue::string("{T}")),
                                  inOut("x2", WireValue::integer(1)), inOut("x3", WireValue::string("{D}")),
                                  inOut("x4", WireValue::string("{C}"))};
  };
  // A saved value: the error of 2003 (0 when saved).
  auto save = [&](WireClient& who, const std::string& user, const std::string& value) {
    auto params = key(user);
    params.push_back(inOut("x5", WireValue::integer(0)));
    params.push_back(inOut("x6", WireValue::string("EDIT1")));
    params.push_back(inOut("x7", WireValue::string(value)));
    auto r = who.request(cmd::StoredProc, procRequest("pro.SaveReportUserParam", params));
    auto out = r ? decodeProcResult(r->data) : std::nullopt;
    return out ? out->error : 0xFFFFFFFFu;
  };
  // Rows read on 2016 (as many as the user keeps), or "refused".
  auto read = [&](WireClient& who, const std::string& user) -> std::string {
    auto r = who.request(cmd::StoredProcToTable, procRequest("pro.GetReportUserParam", key(user)));
    if (!r) return "no answer";
    if (r->status.code == kProcRefused) return "refused";
    auto bytes = base::readFile(r->data);
    return bytes ? std::to_string(demo::readDbf(*bytes).rows.size()) : "no table: " + r->status.text;
  };
  // What the table keeps of each user's value.
  auto kept = [&](const char* user) {
    auto db = sql::Database::open(demo::serverPartFolder(dir.path()) + "ZORV5PRO.DBC");
    sql::Params p;
    p.positional = {xbase::Value::string(user)};
    std::string values;
    for (const auto& row : sql::query(*db, "select ctlvalue from dlgvalue where usercode == ?", p).rows)
      values += trimRight(std::string(row[0].str()));
    return values;
  };
  ASSERT_EQ(save(clerk, demo::kClerkGuid, "clerk's"), 0u);
  ASSERT_EQ(save(admin, demo::kAdminGuid, "admin's"), 0u);
  struct Case {
    WireClient* who;
    std::string user;
    std::string_view wrote;  // empty: the save and the read are refused
  } cases[] = {
      {&clerk, demo::kAdminGuid, {}},
      {&clerk, "{5d1a6c2e-0000-4000-8000-000000000001}", {}},
      {&clerk, "", {}},
      {&admin, demo::kClerkGuid, {}},
      {&clerk, demo::kClerkGuid, "clerk's again"},
  };
  for (const auto& c : cases) {
    const std::string value = c.wrote.empty() ? "overwritten" : std::string(c.wrote);
    EXPECT_EQ(save(*c.who, c.user, value), c.wrote.empty() ? kProcRefused : 0u) << c.user;
    EXPECT_EQ(read(*c.who, c.user), c.wrote.empty() ? "refused" : "1") << c.user;
  }
  auto r = clerk.request(cmd::StoredProc, procRequest("sp\\GetReportUserParam", key(demo::kAdminGuid)));
  ASSERT_TRUE(r);
  EXPECT_EQ(decodeProcResult(r->data)->error, kProcRefused);
  EXPECT_EQ(kept(demo::kAdminGuid), "admin's");
  EXPECT_EQ(kept(demo::kClerkGuid), "clerk's again");
  // Nor does a query of his own read them (2009): the table is the administrator's to query.
  for (const char* sql : {"select ctlvalue from dlgvalue", "select a.ctlvalue from label l, DlgValue a",
                          "select lbl_guid from label where exists (select 1 from dlgvalue)"}) {
    auto q = clerk.request(cmd::Query, sql);
    ASSERT_TRUE(q) << sql;
    EXPECT_EQ(q->status.code, kProcRefused) << sql;
    EXPECT_EQ(q->data, "") << sql;
  }
  auto q = admin.request(cmd::Query, "select ctlvalue from dlgvalue");
  ASSERT_TRUE(q);
  EXPECT_NE(q->status.code, kProcRefused) << q->status.text;
  q = clerk.request(cmd::Query, "select lbl_guid from label");
  ASSERT_TRUE(q);
  EXPECT_NE(q->status.code, kProcRefused) << q->status.text;
}

// One connection's result tables stay within their allowance ("temp_result_limit"): a table past it
// is not written, with the reason, while the tables kept and other connections' go on.
TEST_F(AppServer, ResultTablesStayWithinTheirAllowance) {
  base::RegistryHive(dir / "etc/machine.reg").setDword(xsettings::kKey, "temp_result_limit", 1);  // MiB
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  const std::string wide = "select replicate('x', 100) as a from treestct a, treestct b, treestct c";
  WireClient a(server->port()), b(server->port());
  ASSERT_TRUE(a.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(b.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs2))->data.starts_with("Y"));
  const std::string full = cp("Временные таблицы результатов соединения заняли бы больше 1 МБ: таблица результата "
                              "не создана. Закройте ненужные списки и отчёты");
  std::vector<std::string> kept;
  std::optional<ReplyBody> r;
  for (int i = 0; i < 20 && (r = a.request(cmd::Query, wide)) && r->status.code == 0; ++i) kept.push_back(r->data);
  ASSERT_TRUE(r);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(r->status.text, full);
  EXPECT_FALSE(base::fileExists(r->data));
  uint64_t bytes = 0;
  for (const auto& f : kept) {
    ASSERT_TRUE(base::fileExists(f)) << f;
    bytes += std::filesystem::file_size(f);
  }
  EXPECT_LE(bytes, uint64_t(1) << 20);
  // So does a procedure's result table, with the same words.
  WireClient admin(server->port());
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  while ((r = admin.request(cmd::Query, wide)) && r->status.code == 0) {
  }
  std::optional<ProcResult> refused;
  for (int i = 0; i < 2000; ++i) {
    r = admin.request(cmd::StoredProc, procRequest("sp\\GetLblReindex", {inOut("cPath", WireValue::string(""))}));
    ASSERT_TRUE(r);
    refused = decodeProcResult(r->data);
    ASSERT_TRUE(refused);
    if (refused->error) break;
  }
  EXPECT_NE(refused->error, 0u);
  EXPECT_EQ(refused->message, full) << base::cp1251ToUtf8(refused->message);
  // One statement bigger than the whole allowance stops before it writes.
  r = b.request(cmd::Query, wide + ", treestct d");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status.text, full);
  EXPECT_FALSE(base::fileExists(r->data));
  r = b.request(cmd::Query, wide);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status.code, 0u) << r->status.text;
}

// Past the disk's reserve ("temp_free_reserve", here more than any disk has) users still log in
// and read their lists: a connection's result tables may take 1 MiB of the reserve together. A
// report past that is refused with the disk's reason; so is the next list once a connection holds
// its MiB; a procedure that writes no table still runs; and a table the disk cannot take after all
// fails with the write error, in Russian.
TEST_F(AppServer, PastTheDiskReserveUsersLogInAndReadListsButNoReport) {
  base::RegistryHive(dir / "etc/machine.reg").setDword(xsettings::kKey, "temp_free_reserve", 1u << 24);  // 16 TiB
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  const std::string noRoom =
      cp("На диске сервера осталось бы меньше 16777216 МБ свободного места: таблица результата не создана");
  const std::string wide = "select replicate('x', 100) as a from treestct a, treestct b, treestct c";
  WireClient c(server->port());
  ASSERT_TRUE(c.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  auto roles = c.request(cmd::StoredProcToTable,
                         procRequest("sp\\getuserroles", {{"cUser", WireValue::string(demo::kClerkGuid)},
                                                           inOut("cRetVal", WireValue::string("x"))}));
  ASSERT_TRUE(roles);
  ASSERT_EQ(roles->status.code, 0u) << roles->status.text;
  auto bytes = base::readFile(roles->data);
  ASSERT_TRUE(bytes) << roles->data;
  demo::DbfTable t = demo::readDbf(*bytes);
  EXPECT_TRUE(std::any_of(t.rows.begin(), t.rows.end(), [](const auto& row) { return row[0] == demo::kClerkRoleGuid; }));

  struct Case {
    std::string sql;
    bool written;
  } cases[] = {
      {"select name from users", true},
      {wide + ", treestct d", false},  // a report of several MiB
      {"select * from label", true},
  };
  std::optional<ReplyBody> r;
  for (const auto& q : cases) {
    r = c.request(cmd::Query, q.sql);
    ASSERT_TRUE(r) << q.sql;
    EXPECT_EQ(r->status.text, q.written ? "" : noRoom) << q.sql;
    EXPECT_EQ(base::fileExists(r->data), q.written) << q.sql;
  }
  // A procedure that writes no table.
  r = c.request(cmd::StoredProc,
                procRequest("pro.SaveReportUserParam",
                            {inOut("x0", WireValue::string(demo::kClerkGuid)), inOut("x1", WireValue::string("{T}")),
                             inOut("x2", WireValue::integer(1)), inOut("x3", WireValue::string("{D}")),
                             inOut("x4", WireValue::string("{C}")), inOut("x5", WireValue::integer(0)),
                             inOut("x6", WireValue::string("EDIT1")), inOut("x7", WireValue::string("v"))}));
  ASSERT_TRUE(r);
  EXPECT_EQ(decodeProcResult(r->data)->error, 0u);
  // The goods list of the enterprise.
  ASSERT_EQ(c.request(cmd::OpenDatabase, std::string("Y") + demo::kDemoDatabaseGuid + dir.path() + "/data/DEMO/")->data, "Y");
  r = c.request(cmd::Query, "select * from goods");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status.code, 0u) << r->status.text;
  ASSERT_TRUE(base::fileExists(r->data));
  EXPECT_FALSE(demo::readDbf(*base::readFile(r->data)).rows.empty());
  // Lists that are kept open add up: past its MiB the connection gets no more.
  std::vector<std::string> kept;
  for (int i = 0; i < 40 && (r = c.request(cmd::Query, wide)) && r->status.code == 0; ++i) kept.push_back(r->data);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status.text, noRoom);
  EXPECT_FALSE(base::fileExists(r->data));
  uint64_t held = 0;
  for (const auto& f : kept) held += std::filesystem::file_size(f);
  EXPECT_GT(held, uint64_t(1) << 19);
  EXPECT_LE(held, uint64_t(1) << 20);
  // Closing them gives the room back.
  for (const auto& f : kept) std::filesystem::remove(f);
  r = c.request(cmd::Query, "select * from goods");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status.code, 0u) << r->status.text;

  // The disk said it had room, but the write finds none (here a file-size limit).
  WireClient d(server->port());
  ASSERT_TRUE(d.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs2))->data.starts_with("Y"));
  {
    base::testing::FileSizeLimit full(2000);
    r = d.request(cmd::Query, "select replicate('x', 100) as a from treestct a, treestct b");
  }
  ASSERT_TRUE(r);
  EXPECT_NE(r->status.code, 0u);
  EXPECT_TRUE(r->status.text.starts_with(cp("Не удалось сохранить файл ")) &&
              r->status.text.ends_with(cp(": недостаточно места на диске")))
      << base::cp1251ToUtf8(r->status.text);
  EXPECT_FALSE(base::fileExists(r->data));
  r = d.request(cmd::Query, "select name from users");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status.code, 0u) << r->status.text;
}

// An enterprise another desktop works in stays in the register: removing it would take that user's
// roles away under him and leave what he saves in a database the register no longer names. The
// refusal comes as the procedure's own (flag and text); the remover's own work connection does not
// count, and once the other desktop has left the enterprise the removal goes through.
TEST_F(AppServer, AnEnterpriseAnotherDesktopWorksInStaysInTheRegister) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  const std::string openDemo = std::string("Y") + demo::kDemoDatabaseGuid + dir.path() + "/data/DEMO/";
  auto remove = [&](WireClient& c) {
    auto r = c.request(cmd::StoredProc,
                       procRequest("SP\\deleteent", {inOut("x0", WireValue::string(demo::kDemoDatabaseGuid)),
                                                      inOut("x1", WireValue::integer(0)), inOut("x2", WireValue::string(""))}));
    return r ? decodeProcResult(r->data) : std::nullopt;
  };
  auto registered = [&] {
    auto db = sql::Database::open(demo::serverPartFolder(dir.path()) + "ZORV5PRO.DBC");
    sql::Params p;
    p.positional = {xbase::Value::string(demo::kDemoDatabaseGuid)};
    return sql::query(*db, "select lbl_guid from label where lbl_guid == ?", p).rows.size() == 1;
  };
  WireClient admin(server->port()), adminWork(server->port()), clerkWork(server->port());
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  ASSERT_TRUE(adminWork.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  ASSERT_EQ(adminWork.request(cmd::OpenDatabase, openDemo)->data, "Y");
  ASSERT_TRUE(clerkWork.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  ASSERT_EQ(clerkWork.request(cmd::OpenDatabase, openDemo)->data, "Y");

  auto out = remove(admin);
  ASSERT_TRUE(out && out->params.size() == 3);
  EXPECT_EQ(out->error, 0u) << out->message;
  EXPECT_EQ(out->params[1].value.asInteger(), 1);
  EXPECT_NE(out->params[2].value.text.find(demo::kClerkName()), std::string::npos) << out->params[2].value.text;
  EXPECT_TRUE(registered());

  ASSERT_TRUE(clerkWork.request(cmd::CloseDatabase, ""));
  out = remove(admin);
  ASSERT_TRUE(out && out->params.size() == 3);
  EXPECT_EQ(out->params[1].value.asInteger(), 0) << out->params[2].value.text;
  EXPECT_FALSE(registered());
}

// Two users file report folders at the same moment: each new folder gets a number of its own.
TEST_F(AppServer, FoldersAddedByTwoUsersAtOnceGetDistinctNumbers) {
  // Report folders are the designer's: a user whose role may design, and the administrator.
  ASSERT_TRUE(demo::addUser(dir.path(), "PETROV", "design", "{5D1A6C2E-0000-4000-8000-0000000000A3}",
                            demo::kDemoRoleGuid));
  startServer(makeBroker(), nullptr);
  constexpr int kEach = 100;
  std::mutex m;
  std::vector<std::string> numbers;
  std::latch loggedIn(2);
  auto add = [&](const std::string& name, const std::string& password, const char* ws) {
    WireClient c(server->port());
    auto r = c.request(cmd::Login, login(name, password, ws));
    const bool in = r && r->data.starts_with("Y");
    loggedIn.arrive_and_wait();
    ASSERT_TRUE(in);
    for (int i = 0; i < kEach; ++i) {
      r = c.request(cmd::StoredProc, procRequest("SP\\pro_category_insert",
                                                 {{"nParent", WireValue::integer(0)},
                                                  {"cName", WireValue::string(name + std::to_string(i))},
                                                  inOut("nId", WireValue::integer(0))}));
      ASSERT_TRUE(r);
      auto out = decodeProcResult(r->data);
      ASSERT_TRUE(out && out->error == 0 && out->params.size() == 3) << r->data;
      std::lock_guard lock(m);
      numbers.push_back(out->params[2].value.text);
    }
  };
  std::thread other(add, std::string(demo::kAdminName), adminPassword, kWs2);
  add("PETROV", "design", kWs1);
  other.join();
  std::sort(numbers.begin(), numbers.end());
  ASSERT_EQ(numbers.size(), 2u * kEach);
  EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << "a number given twice";
}

// The users table may keep the administrator as "admin": a log-in typed "ADMIN" (or any other
// case) is the administrator all the same, and its administration roads are taken.
TEST_F(AppServer, TheAdministratorIsKnownWhateverTheCaseTheTableKeepsItIn) {
  {
    auto users = dbf::Table::open(demo::serverPartFolder(dir.path()) + "users.dbf");
    const int name = users->fieldIndex("NAME");
    bool renamed = false;
    for (users->goTop(); !users->eof(); users->skip()) {
      if (users->getTrim(name) != demo::kAdminName) continue;
      users->setString(name, "admin");
      users->commit();
      renamed = true;
    }
    ASSERT_TRUE(renamed);
  }
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  const std::string ws[] = {kWs1, kWs2};
  const char* typed[] = {"ADMIN", "Admin"};
  for (int i = 0; i < 2; ++i) {
    WireClient a(server->port());
    ASSERT_TRUE(a.request(cmd::Login, login(typed[i], adminPassword, ws[i]))->data.starts_with("Y")) << typed[i];
    auto r = a.request(cmd::StoredProc, procRequest("sp\\GetLblReindex", {inOut("x0", WireValue::string(""))}));
    ASSERT_TRUE(r);
    auto out = decodeProcResult(r->data);
    ASSERT_TRUE(out) << typed[i];
    EXPECT_EQ(out->error, 0u) << typed[i] << ": " << out->message;
  }
}

// Every road into SQL with a condition that touches the users' passwords, over the protocol: a
// query, a stored procedure's condition and statements, a procedure into a table, a hand-back and a
// row change. The administrator is refused by the engine itself, the cashier already by the rights.
TEST_F(AppServer, EveryRoadIntoSqlRefusesThePasswordColumn) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  const std::string pro = demo::serverPartFolder(dir.path());
  std::ofstream(pro + "procedures/peek.prg") << "FUNCTION Peek(cHow, cSql, xOut)\n"
                                                "  IF cHow == \"exec\"\n    xOut := SQLEXEC(cSql)\n"
                                                "  ELSE\n    xOut := SQLRESULT(cSql)\n  ENDIF\nRETURN .T.\n";
  const std::string usersBefore = dir.read("data/PRO/users.dbf"), labelBefore = dir.read("data/PRO/label.dbf");
  const std::string secret = "exists (select id from users where name = 'ADMIN' and substr(password,2,1) == '8')";
  const std::string change = "{5D1A6C2E-0000-4000-8000-0000000000CC}.is_tmp";
  ASSERT_TRUE(demo::writeDbf(dir / ("data/PRO/TMP/" + change), {{"ID", 'C', 38}, {"PASSWORD", 'C', 38}, {"_RECNO_", 'N', 10}},
                             {{demo::kAdminGuid, "0", "1"}}));
  auto peek = [](const char* how, const std::string& sql) {
    return procRequest("sp\\peek", {{"cHow", WireValue::string(how)}, {"cSql", WireValue::string(sql)},
                                    inOut("xOut", WireValue::string(""))});
  };
  struct Road {
    int code;
    std::string payload;
  } roads[] = {
      {cmd::Query, "select lbl_name from label where " + secret},
      {cmd::Query, "select id, name from users where password > ' '"},
      {cmd::StoredProc, procRequest("SP\\deletefromtable", {{"tName", WireValue::string("label")},
                                                            {"sWhere", WireValue::string(secret)},
                                                            inOut("IsOk", WireValue::logical(false))})},
      {cmd::StoredProc, peek("exec", "delete from label where " + secret)},
      {cmd::StoredProc, peek("exec", "update users set name = 'X'")},
      {cmd::StoredProc, peek("result", "select password from users")},
      {cmd::StoredProcToTable, peek("result", "select lbl_name from label where " + secret)},
      {cmd::SendTable, padRight("users", 255) + padRight(change, 255)},
      {cmd::SendRow, encodeRowChange({"users", {{"PASSWORD", WireValue::string("0", WireDirection::Output)},
                                                {"_RecNo_", WireValue::integer(1, WireDirection::Output)}}})},
  };
  WireClient admin(server->port()), clerk(server->port());
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs2))->data.starts_with("Y"));
  for (WireClient* c : {&admin, &clerk})
    for (const Road& road : roads) {
      auto r = c->request(road.code, road.payload);
      ASSERT_TRUE(r) << road.payload;
      if (road.code == cmd::StoredProc) {
        auto out = decodeProcResult(r->data);
        ASSERT_TRUE(out) << road.payload;
        EXPECT_NE(out->error, 0u) << road.payload;
      } else {
        EXPECT_NE(r->status.code, 0u) << road.payload;
        if (road.code == cmd::Query || road.code == cmd::StoredProcToTable) {
          EXPECT_FALSE(base::fileExists(r->data)) << road.payload << ": no table written";
        }
      }
    }
  EXPECT_EQ(dir.read("data/PRO/users.dbf"), usersBefore);
  EXPECT_EQ(dir.read("data/PRO/label.dbf"), labelBefore);
  // The users' other columns stay readable by name.
  auto r = clerk.request(cmd::Query, "select id, name from users order by name");
  EXPECT_EQ(r->status.code, 0u) << r->status.text;
}

// The log-in back-off per address and name together: wrong passwords for ADMIN from other
// addresses, many and in parallel, never hold up the right one from a clean address by more than
// one back-off step; the guessing addresses themselves wait longer and longer. The right log-in is
// timed against a log-in of a user nobody guesses, started at the same moment from another clean
// address: both pay the same slow check on a machine as busy, so only a wait of the back-off's
// own would set them apart.
TEST_F(AppServer, WrongPasswordsFromOtherAddressesNeverHoldUpTheRightOne) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  auto timedLogin = [&](uint32_t from, const std::string& user, const std::string& pwd, const char* ws) {
    WireClient c(server->port(), from);
    const auto t0 = std::chrono::steady_clock::now();
    auto r = c.request(cmd::Login, login(user, pwd, ws));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    return std::pair{r && r->data.starts_with("Y"), ms};
  };
  std::atomic<bool> stop{false};
  std::atomic<int> guesses{0};
  std::vector<std::thread> attackers;
  for (uint32_t a = 2; a <= 9; ++a)      // eight addresses
    for (int k = 0; k < 5; ++k)          // five connections each, in parallel
      attackers.emplace_back([&, a] {
        while (!stop.load()) {
          WireClient c(server->port(), 0x7F000000u + a);
          for (int i = 0; i < 3 && !stop.load(); ++i)
            if (c.request(cmd::Login, login("admin", "wrong-" + std::to_string(i), kWs2))) ++guesses;
        }
      });
  // Each guessing address's first attempt is as clean as anyone's (and as costly); from its first
  // failure on it waits its turn and shares the few checks guessers get.
  for (int i = 0; i < 3000 && guesses.load() < 8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A wait of the back-off's own holds up every attempt; a machine busy with other work delays
  // one now and then, so the best of three is what must stay within the bound.
  std::string attempts;
  std::chrono::milliseconds bestExcess = std::chrono::milliseconds::max();
  for (int i = 0; i < 3; ++i) {
    std::pair<bool, std::chrono::milliseconds> right, control;
    std::thread other([&] { control = timedLogin(0x7F00000A, "IVANOV", "secret", "{0000000A-0000-4000-8000-00000000000A}"); });
    right = timedLogin(0x7F000001, demo::kAdminName, adminPassword, kWs1);
    other.join();
    EXPECT_TRUE(right.first && control.first);
    bestExcess = std::min(bestExcess, right.second - control.second * 3 / 2);
    attempts += " " + std::to_string(right.second.count()) + "/" + std::to_string(control.second.count());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_LT(bestExcess, std::chrono::milliseconds(250)) << "the attacked name / the other, ms:" << attempts;
  stop = true;
  server->stop();  // the attempts still waiting their turn end with their connections
  for (auto& t : attackers) t.join();
  // Forty connections got few answers: each pair waits its own growing turn.
  EXPECT_LT(guesses.load(), 8 * 12) << "guesses answered";
}

// A logged-in peer that stops in the middle of a frame is dropped at the frame's time-out, and a
// request's payload is bounded by what that request can need.
TEST_F(AppServer, APeerThatStallsMidFrameIsDroppedAndFramesAreBoundedByTheirRequest) {
  ServerLimits limits = quick();
  limits.frameTimeoutMs = 300;
  startServer(std::make_shared<FakeBroker>(dir.path() + "/data/DEMO/"), std::make_shared<FakeScripts>(), limits);
  struct Case {
    const char* what;
    std::string bytes;
  } stalls[] = {
      {"half a header", formatClientHeader(10, cmd::Lock).substr(0, 9)},
      {"half a payload", formatClientHeader(10, cmd::Lock) + "2AB"},
  };
  for (const Case& c : stalls) {
    WireClient a(server->port());
    ASSERT_TRUE(a.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(a.sendRaw(c.bytes));
    EXPECT_TRUE(a.closedByServer()) << c.what;
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250)) << c.what;
    EXPECT_TRUE(connectionsSettleAt(*server, 0)) << c.what;
  }
  // An idle connection between frames is kept.
  WireClient idle(server->port());
  ASSERT_TRUE(idle.request(cmd::Login, login("IVANOV", "secret", kWs1))->data.starts_with("Y"));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(idle.request(cmd::Lock, encodeLockRequest(1, "X"))->data, lockreply::Granted);
  // Declared payloads past the request's need close the connection unread; within it, served.
  struct Bound {
    int code;
    uint32_t length;
    bool closes;
  } bounds[] = {{cmd::Lock, kSmallPayload + 1, true}, {cmd::MenuTree, 100000, true},
                {cmd::Query, kTextPayload + 1, true},  {cmd::StoredProc, kTextPayload + 1, false}};
  for (const Bound& b : bounds) {
    WireClient a(server->port());
    ASSERT_TRUE(a.request(cmd::Login, login("IVANOV", "secret", kWs2))->data.starts_with("Y"));
    ASSERT_TRUE(a.sendRaw(formatClientHeader(b.length, b.code)));
    if (b.closes) {
      EXPECT_TRUE(a.closedByServer()) << b.code;
    } else {
      ASSERT_TRUE(a.sendRaw(std::string(b.length, ' ')));
      EXPECT_TRUE(a.reply(b.code)) << b.code;
    }
  }
}

TEST(ScriptCallText, ReadsModuleFunctionAndTypedArguments) {
  struct Case {
    const char* text;
    bool ok;
    std::size_t args;
  } cases[] = {
      {"M F", true, 0},
      {"mod.prg Fn \"D\" \"20261213\"", true, 1},
      {"M F \"C\" \"\"", true, 1},
      {"M F \"X\" \"1\"", false, 0},
      {"M F;QUIT", false, 0},
      {"M F \"C\" \"unterminated", false, 0},
      {"M", false, 0},
      {"M F junk", false, 0},
  };
  for (const auto& c : cases) {
    auto r = parseScriptCall(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (r) {
      EXPECT_EQ(r->args.size(), c.args) << c.text;
    }
  }
}

// A database's shared lock is the folder the server opened, whatever name the desktop puts after
// the GUID: an exclusive holder of the folder keeps every open out, and a user at work in it keeps
// the exclusive lock out. What follows the GUID takes no lock of its own.
TEST_F(AppServer, OpeningADatabaseLocksTheFolderOpenedNotTheNameSent) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  WireClient clerk(server->port()), admin(server->port());
  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  const std::string pro = demo::serverPartFolder(dir.path());
  const std::string demoFolder = base::upper1251(dir.path() + "/data/DEMO/");
  const std::string open = std::string("Y") + demo::kDemoDatabaseGuid;
  ASSERT_EQ(admin.request(cmd::Lock, encodeLockRequest(2, demoFolder))->data, lockreply::Granted);
  const std::string names[] = {demoFolder, "ANYTHING", "", std::string(demo::kClerkRoleGuid),
                               base::upper1251(dir.path() + "/data/NEW/")};
  for (const std::string& name : names) {
    EXPECT_EQ(clerk.request(cmd::OpenDatabase, open + name)->data, cp("NНе удалось открыть базу для совместного доступа"))
        << name;
    EXPECT_EQ(trimRight(clerk.request(cmd::DbPaths, "")->data.substr(0, kFieldSize)), pro) << name;
  }
  ASSERT_EQ(admin.request(cmd::Lock, encodeLockRequest(0, demoFolder))->data, lockreply::Granted);
  ASSERT_EQ(clerk.request(cmd::OpenDatabase, open + "ANYTHING")->data, "Y");
  EXPECT_EQ(clerk.request(cmd::OpenDatabase, open + "ANYTHING ELSE")->data, "Y") << "the same database again";
  const std::string held = admin.request(cmd::LockList, "")->data;
  EXPECT_EQ(held.find("ANYTHING"), std::string::npos) << held;
  EXPECT_EQ(admin.request(cmd::Lock, encodeLockRequest(2, demoFolder))->data, lockreply::ExclusiveRefused)
      << "the cashier works in it";
  ASSERT_TRUE(clerk.request(cmd::CloseDatabase, ""));
  EXPECT_EQ(admin.request(cmd::Lock, encodeLockRequest(2, demoFolder))->data, lockreply::Granted);
}

// A table comes back (2012) only through the connection the server wrote it for: another user's
// result table, or a file nobody was given, changes nothing.
TEST_F(AppServer, AHandBackTakesOnlyTheConnectionsOwnResultTables) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  WireClient clerk(server->port()), admin(server->port());
  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  const std::string open = std::string("Y") + demo::kDemoDatabaseGuid + base::upper1251(dir.path() + "/data/DEMO/");
  ASSERT_EQ(admin.request(cmd::OpenDatabase, open)->data, "Y");
  // A table of the goods with the second row's quantity set to `qty`, as a desktop edits it.
  auto edited = [](WireClient& c, int qty) {
    auto r = c.request(cmd::Query, "select *, RecNo() as _RecNo_ from goods");
    if (!r || r->status.code != 0) return std::string();
    auto t = dbf::Table::open(*base::findExisting(r->data));
    t->goTo(2);
    t->setNumber(t->fieldIndex("QTY"), qty);
    t->commit();
    return base::fileName(r->data);
  };
  auto quantity = [&] {
    auto r = clerk.request(cmd::Query, "select qty from goods where recno() == 2");
    return demo::readDbf(*base::readFile(r->data)).rows.at(0).at(0);
  };
  const std::string adminsTable = edited(admin, 111);
  ASSERT_FALSE(adminsTable.empty());
  // A procedure that leaves its value alone hands the name of the administrator's table back:
  // that makes it no table of the cashier's.
  const std::string adminsPath = demo::serverPartFolder(dir.path()) + "TMP/" + adminsTable;
  auto r = clerk.request(cmd::StoredProc,
                         procRequest("sp\\pro_category_get",
                                     {inOut("x0", WireValue::string(adminsPath)), inOut("x1", WireValue::string("")),
                                      inOut("x2", WireValue::integer(0)), inOut("x3", WireValue::string("")),
                                      inOut("x4", WireValue::logical(false))}));
  ASSERT_TRUE(r);
  ASSERT_NE(decodeProcResult(r->data)->params.at(0).value.text.find(adminsTable), std::string::npos) << "echoed";
  ASSERT_EQ(clerk.request(cmd::OpenDatabase, open)->data, "Y");
  const std::string clerksTable = edited(clerk, 222);
  ASSERT_FALSE(clerksTable.empty());
  const std::string stray = "{5D1A6C2E-0000-4000-8000-0000000000C1}.is_tmp";
  ASSERT_TRUE(base::copyFileAtomic(dir / ("data/PRO/TMP/" + clerksTable), dir / ("data/PRO/TMP/" + stray)));
  const std::string before = quantity();
  struct Case {
    WireClient* who;
    std::string table;
    bool taken;
  } cases[] = {
      {&clerk, adminsTable, false},
      {&clerk, stray, false},
      {&admin, stray, false},
      {&admin, clerksTable, false},
      {&clerk, clerksTable, true},
  };
  for (const auto& c : cases) {
    r = c.who->request(cmd::SendTable, padRight("goods", 255) + padRight(c.table, 255));
    ASSERT_TRUE(r) << c.table;
    if (c.taken) {
      EXPECT_EQ(r->status.code, 0u) << c.table << ": " << r->status.text;
      EXPECT_EQ(quantity(), "222");
      continue;
    }
    EXPECT_EQ(r->status.code, kProcRefused) << c.table;
    EXPECT_NE(r->status.text.find(c.table), std::string::npos) << r->status.text;
    EXPECT_TRUE(r->status.text.starts_with(cp("Отказано в доступе"))) << r->status.text;
    EXPECT_EQ(r->data, "");
    EXPECT_EQ(quantity(), before) << c.table;
  }
}

// The report store's templates, archived forms and dialog values are written through its
// procedures alone: a user's hand-back or row change into them is refused, the administrator's
// goes on; the per-user default templates stay each user's to hand back, as the desktop does.
TEST_F(AppServer, AUserWritesTheReportStoreOnlyThroughItsProcedures) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  WireClient clerk(server->port()), admin(server->port());
  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  auto file = [](const char* table) { return std::string("data/PRO/") + table + ".dbf"; };
  struct Case {
    const char* table;
    const char* field;  // a text field of the table
    bool userWrites;
  } cases[] = {
      {"reptempl", "NAME", false},      {"formarc", "FILENAME", false}, {"arcvalue", "NAME", false},
      {"dlgvalue", "CTLNAME", false},   {"UserDefaultRep", "GUID_CATEG", true},
  };
  for (const auto& c : cases) {
    for (WireClient* who : {&clerk, &admin}) {
      const bool writes = c.userWrites || who == &admin;
      const std::string before = dir.read(file(c.table));
      // Other users' dialog values are not even read by a user's query: no table of them to hand back.
      const bool readable = who == &admin || std::string_view(c.table) != "dlgvalue";
      auto r = who->request(cmd::Query, std::string("select *, recno() as _RecNo_ from ") + c.table + " where .f.");
      ASSERT_EQ(r->status.code, readable ? 0u : kProcRefused) << c.table << ": " << r->status.text;
      if (readable) {
        r = who->request(cmd::SendTable, padRight(c.table, 255) + padRight(base::fileName(r->data), 255));
        EXPECT_EQ(r->status.code, writes ? 0u : kProcRefused) << c.table << ": " << r->status.text;
      }
      // A row of the writer's own (tables without USERCODE ignore it).
      const char* self = who == &admin ? demo::kAdminGuid : demo::kClerkGuid;
      r = who->request(cmd::SendRow,
                       encodeRowChange({c.table, {{c.field, WireValue::string("X", WireDirection::Output)},
                                                  {"USERCODE", WireValue::string(self, WireDirection::Output)},
                                                  {"_RecNo_", WireValue::integer(0, WireDirection::Output)}}}));
      EXPECT_EQ(r->status.code, writes ? 0u : kProcRefused) << c.table << ": " << r->status.text;
      if (!writes) {
        EXPECT_NE(r->status.text.find(cp("доступно только администратору")), std::string::npos) << r->status.text;
        EXPECT_EQ(dir.read(file(c.table)), before) << c.table;
      }
    }
  }
}

// The per-user default templates: a user writes his own rows alone, by row change or by hand-back,
// and a hand-back that would touch another's row writes nothing; the administrator writes any.
TEST_F(AppServer, AUserWritesOnlyHisOwnDefaultTemplates) {
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  WireClient clerk(server->port()), admin(server->port());
  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  auto out = [](const std::string& text) { return WireValue::string(text, WireDirection::Output); };
  auto recno = [](int64_t n) { return WireValue::integer(n, WireDirection::Output); };
  // A row change (2015): the record number it answers, or "refused" with the reason.
  auto change = [&](WireClient& who, std::vector<RowField> fields) -> std::string {
    auto r = who.request(cmd::SendRow, encodeRowChange({"UserDefaultRep", std::move(fields)}));
    if (!r) return "no answer";
    return r->status.code == 0 ? r->data : "refused: " + r->status.text;
  };
  // USERCODE and GUID_TEMPL of every row, in record order ("*" after a deleted one).
  auto rows = [&] {
    auto db = sql::Database::open(demo::serverPartFolder(dir.path()) + "ZORV5PRO.DBC");
    std::vector<std::string> out;
    for (const auto& row : sql::query(*db, "select usercode, guid_templ, deleted() from UserDefaultRep").rows)
      out.push_back(trimRight(std::string(row[0].str())) + " " + trimRight(std::string(row[1].str())) +
                    (row[2].logical() ? "*" : ""));
    return out;
  };
  const std::string mine = demo::kClerkGuid, his = demo::kAdminGuid;
  ASSERT_EQ(change(admin, {{"USERCODE", out(his)}, {"GUID_TEMPL", out("{A}")}, {"_RecNo_", recno(0)}}), "00000001");
  ASSERT_EQ(change(clerk, {{"USERCODE", out(mine)}, {"GUID_TEMPL", out("{C}")}, {"_RecNo_", recno(0)}}), "00000002");
  const std::vector<std::string> start{his + " {A}", mine + " {C}"};
  ASSERT_EQ(rows(), start);
  struct Case {
    const char* what;
    std::vector<RowField> fields;
    const char* why;  // in the refusal
  } refused[] = {
      {"another's row changed", {{"GUID_TEMPL", out("{X}")}, {"_RecNo_", recno(1)}}, "принадлежит другому пользователю"},
      {"another's row deleted", {{"_RecNo_", recno(-1)}}, "принадлежит другому пользователю"},
      {"a row added in another's name", {{"USERCODE", out(his)}, {"GUID_TEMPL", out("{X}")}, {"_RecNo_", recno(0)}},
       "только со своим USERCODE"},
      {"a row added in nobody's name", {{"GUID_TEMPL", out("{X}")}, {"_RecNo_", recno(0)}}, "только со своим USERCODE"},
      {"his own row given away", {{"USERCODE", out(his)}, {"_RecNo_", recno(2)}}, "только со своим USERCODE"},
  };
  for (const auto& c : refused) {
    const std::string answer = change(clerk, c.fields);
    EXPECT_NE(answer.find(cp(c.why)), std::string::npos) << c.what << ": " << answer;
    EXPECT_EQ(rows(), start) << c.what;
  }
  // His own row, in any letter case of his GUID; the administrator's change of anyone's.
  EXPECT_EQ(change(clerk, {{"USERCODE", out(base::lower1251(mine))}, {"GUID_TEMPL", out("{C2}")}, {"_RecNo_", recno(2)}}),
            "00000002");
  EXPECT_EQ(change(admin, {{"GUID_TEMPL", out("{C3}")}, {"_RecNo_", recno(2)}}), "00000002");
  EXPECT_EQ(rows(), (std::vector<std::string>{his + " {A}", base::lower1251(mine) + " {C3}"}));

  // A hand-back of the whole table (2012) that changes another's row as well as his own writes
  // neither; one that changes his own alone goes through.
  auto handBack = [&](bool alsoHis) {
    auto r = clerk.request(cmd::Query, "select *, recno() as _RecNo_ from UserDefaultRep");
    if (!r || r->status.code != 0) return std::string("no table");
    {
      auto t = dbf::Table::open(*base::findExisting(r->data));
      for (uint32_t n = alsoHis ? 1 : 2; n <= 2; ++n) {
        t->goTo(n);
        t->setString(t->fieldIndex("GUID_TEMPL"), "{B" + std::to_string(n) + "}");
      }
      t->commit();
    }
    r = clerk.request(cmd::SendTable, padRight("UserDefaultRep", 255) + padRight(base::fileName(r->data), 255));
    return !r ? std::string("no answer") : r->status.code == 0 ? std::string("written") : r->status.text;
  };
  const std::vector<std::string> before = rows();
  const std::string refusal = handBack(true);
  EXPECT_NE(refusal.find(cp("строка 1: запись 1 таблицы UserDefaultRep принадлежит другому пользователю")),
            std::string::npos)
      << refusal;
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(handBack(false), "written");
  EXPECT_EQ(rows(), (std::vector<std::string>{his + " {A}", base::lower1251(mine) + " {B2}"}));
}

// Report templates are changed on the server only by users whose role may use the report designer
// (its action on a subsystem of the enterprise), and by the administrator; reading them stays open.
TEST_F(AppServer, OnlyUsersWhoseRoleMayDesignChangeReportTemplates) {
  constexpr const char* kDesignerGuid = "{5D1A6C2E-0000-4000-8000-0000000000A3}";
  ASSERT_TRUE(demo::addUser(dir.path(), "PETROV", "design", kDesignerGuid, demo::kDemoRoleGuid));
  startServer(makeBroker(), std::make_shared<FakeScripts>());
  WireClient clerk(server->port()), designer(server->port()), admin(server->port());
  ASSERT_TRUE(clerk.request(cmd::Login, login(demo::kClerkName(), clerkPassword, kWs1))->data.starts_with("Y"));
  ASSERT_TRUE(designer.request(cmd::Login, login("PETROV", "design", kWs2))->data.starts_with("Y"));
  ASSERT_TRUE(admin.request(cmd::Login, login(demo::kAdminName, adminPassword, kWs2))->data.starts_with("Y"));
  auto i = [](int64_t v) { return WireValue::integer(v); };
  auto t = [](const std::string& v) { return WireValue::string(v); };
  // The store's writes as the template dialog calls them, on template 2 ("Товары (мой вариант)").
  struct Call {
    const char* procedure;
    std::vector<std::pair<const char*, WireValue>> values;
  } writes[] = {
      {"pro.pro_reptempl_insert", {{"x0", i(2)}, {"x1", t("new")}, {"x2", i(1)}, {"x3", t("body")}, {"x4", t("u")},
                                   {"x5", i(0)}, {"x6", i(0)}, {"x7", t("")}}},
      {"pro.pro_reptempl_update", {{"x0", i(2)}, {"x1", t("renamed")}, {"x2", t("body")}, {"x3", t("u")}, {"x4", i(0)}}},
      {"PRO\\pro_reptempl_updatecategory", {{"x0", i(2)}, {"x1", t("2")}}},
      {"sp\\PRO_REPTEMPL_DELETE", {{"x0", i(2)}}},
      // The catalogue the templates are filed in: removing a category removes what is filed only there.
      {"pro.pro_category_insert", {{"x0", i(0)}, {"x1", t("folder")}, {"x2", i(0)}}},
      {"pro.pro_category_update", {{"x0", i(2)}, {"x1", t("")}, {"x2", t("renamed")}}},
      {"pro.pro_datasource_insert", {{"x0", i(2)}, {"x1", t("source")}, {"x2", t("ident")}, {"x3", i(0)}}},
      {"pro.pro_datasource_update", {{"x0", i(1)}, {"x1", t("renamed")}, {"x2", t("ident")}}},
      {"pro.pro_datasource_updatecategory", {{"x0", i(1)}, {"x1", t("2")}}},
      {"pro.pro_datasource_delete", {{"x0", i(1)}}},
      {"pro.pro_category_delete", {{"x0", i(2)}}},
  };
  auto run = [&](WireClient& who, const Call& c) {
    std::vector<ProcParam> params;
    for (const auto& [name, value] : c.values) params.push_back(inOut(name, value));
    auto r = who.request(cmd::StoredProc, procRequest(c.procedure, params));
    auto result = r ? decodeProcResult(r->data) : std::nullopt;
    return result ? *result : ProcResult{0xFFFFFFFFu, "no answer", {}};
  };
  auto store = [&] {
    return dir.read("data/PRO/reptempl.dbf") + dir.read("data/PRO/category.dbf") + dir.read("data/PRO/datasrc.dbf");
  };
  const std::string before = store();
  for (const Call& c : writes) {
    const ProcResult r = run(clerk, c);
    EXPECT_EQ(r.error, kProcRefused) << c.procedure;
    EXPECT_NE(r.message.find(cp("Работа с дизайнером запрещена администратором.")), std::string::npos) << r.message;
    EXPECT_EQ(store(), before) << c.procedure;
    // Nor into a table (2016).
    std::vector<ProcParam> params;
    for (const auto& [name, value] : c.values) params.push_back(inOut(name, value));
    auto q = clerk.request(cmd::StoredProcToTable, procRequest(c.procedure, params));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->status.code, kProcRefused) << c.procedure;
    EXPECT_EQ(store(), before) << c.procedure;
  }
  const ProcResult read = run(clerk, {"pro.pro_reptempl_get", {{"x0", i(2)}, {"x1", t("")}, {"x2", i(0)},
                                                              {"x3", t("")}, {"x4", WireValue::logical(false)},
                                                              {"x5", t("")}}});
  EXPECT_EQ(read.error, 0u) << read.message;
  for (WireClient* who : {&designer, &admin})
    for (const Call& c : writes) {
      const ProcResult r = run(*who, c);
      EXPECT_EQ(r.error, 0u) << c.procedure << ": " << r.message;
    }
  EXPECT_NE(store(), before);
}

}  // namespace
