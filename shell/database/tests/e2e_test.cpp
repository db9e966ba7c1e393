// The desktop database client against the application server itself on loopback: a demo
// installation in a temporary folder, the server in this process on a free port with the
// database broker over the SQL engine, and the client's connection, tables and temporary tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "demo/dbfwrite.h"
#include "demo/installation.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/base/tests/tempdir.h"
#include "server/appserver.h"
#include "server/brokerhost.h"
#include "server/messages.h"
#include "server/password.h"
#include "server/xusers.h"
#include "server/xutil.h"
#include "server/zorvmsg.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/ZrvEnv.h"
#include "shell/database/ZrvServerDLL.h"
#include "shell/database/bexcept.h"
#include "shell/database/zorvtable.h"
#include "server/tests/demoserver.h"
#include "server/tests/wireclient.h"

namespace zorv {
namespace {

using base::testing::TempDir;
using data::Value;

const char* const kUserGuid = "{5D1A6C2E-0000-4000-8000-0000000000B7}";

struct ErrorSeen {
  uint32_t code;
  std::string source, msg;
};

class ClientServer : public ::testing::Test {
protected:
  void SetUp() override {
    demo::InstallOptions o;
    o.folder = dir.path();
    o.maxUsers = 3;
    auto made = demo::makeInstallation(o);
    ASSERT_TRUE(made.ok) << made.error;
    adminPassword = made.adminPassword;
    ASSERT_TRUE(demo::addUser(dir.path(), "IVANOV", "secret", kUserGuid, demo::kClerkRoleGuid));
    env.SetDeleted(true);
    StartServer(0);
  }
  void TearDown() override {
    if (server) server->stop();
  }

  // Starts the server of the installation at `port` (0: a free one).
  void StartServer(uint16_t port) {
    ServerLimits limits;
    limits.sendTimeoutSeconds = 1;
    server = testing::StartInstallationServer(dir.path(), port, limits);
    ASSERT_NE(server, nullptr);
  }

  // A connection of the test user, not yet active; its errors are collected.
  std::unique_ptr<TZrvConnection> Connection(const std::string& password = "secret") {
    auto c = std::make_unique<TZrvConnection>();
    c->Host = "127.0.0.1";
    c->Port = server->port();
    c->SetUser("ivanov");
    c->Password = password;
    c->ShutdownWaitMs = 0;
    c->OnError = [this](TZrvConnection&, TDataBaseType, uint32_t code, const std::string& src, const std::string& msg) {
      errors.push_back({code, src, msg});
    };
    return c;
  }

  // Logs in and opens the demo enterprise through the server's requests.
  std::unique_ptr<TZrvConnection> LoggedInToDemo() {
    auto c = Connection();
    c->SetActive(true);
    EXPECT_TRUE(c->LoggedIn()) << c->ErrMessage();
    EXPECT_TRUE(c->zs_OpenDataBase(demo::kDemoDatabaseGuid, demoFolder())) << c->ErrMessage();
    return c;
  }

  std::string demoFolder() const { return dir.path() + "/data/DEMO/"; }

  // The goods rows (code and quantity) as a new query of `c` sees them.
  std::vector<std::vector<std::string>> QueryGoods(TZrvConnection& c) {
    std::string path = c.zs_GetSQLTMP("select code, qty from goods order by code");
    auto bytes = base::readFile(base::toLinuxPath(path));
    if (!bytes) return {};
    auto rows = demo::readDbf(*bytes).rows;
    for (auto& r : rows)
      for (auto& v : r) {
        v = trimRight(v);
        v.erase(0, v.find_first_not_of(' '));  // numbers are right-aligned
      }
    return rows;
  }

  TempDir dir;
  std::string adminPassword;
  TZrvEnv env;
  std::unique_ptr<xserver> server;
  std::vector<ErrorSeen> errors;
};

std::vector<std::string> Codes(TZorvTable& t) {
  std::vector<std::string> out;
  for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName("CODE").AsString());
  return out;
}

TEST_F(ClientServer, TableOfTheDemoEnterpriseEditsSeeksFiltersAndLocates) {
  auto cnn = LoggedInToDemo();
  ASSERT_TRUE(cnn->LoggedIn());
  EXPECT_EQ(cnn->UserGuid, kUserGuid);
  EXPECT_EQ(cnn->OpenDatabaseGuid(), demo::kDemoDatabaseGuid);
  EXPECT_EQ(base::toLinuxPath(cnn->SrvLocalPath()), demoFolder()) << "the paths follow the open enterprise";

  TZorvTable t;
  t.SetZorvConnection(cnn.get());
  t.SetTableName(base::toLinuxPath(cnn->SrvLocalPath()) + "goods.dbf");
  t.SequencedCount = TSequencedCount::scAll;
  t.Open();
  ASSERT_TRUE(t.Active());
  EXPECT_EQ(Codes(t), (std::vector<std::string>{"A-001", "A-002", "B-010"}));

  // Edit and post a row; a second table over the same file reads it.
  t.First();
  t.Next();
  t.Edit();
  t.FieldByName("QTY").SetAsInteger(4990);
  t.Post();
  {
    TZorvTable other;
    other.SetTableName(t.TableName());
    other.Open();
    ASSERT_TRUE(other.Locate("CODE", {std::string("A-002")}));
    EXPECT_EQ(other.FieldByName("QTY").AsInteger(), 4990);
  }

  // Seek by a tag: a descending tag over the code orders the rows and answers the search.
  t.AddIndex("CODEDESC", "CODE", {false, true, false});
  t.SetIndexName("CODEDESC");
  EXPECT_EQ(Codes(t), (std::vector<std::string>{"B-010", "A-002", "A-001"}));
  ASSERT_TRUE(t.Locate("CODE", {std::string("A-001")}));
  EXPECT_EQ(t.FieldByName("PRICE").AsFloat(), 12.5);
  EXPECT_FALSE(t.Locate("CODE", {std::string("A-00")})) << "a whole key without the partial option";
  ASSERT_TRUE(t.Locate("CODE", {std::string("b-")}, {true, true}));
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "B-010");

  // A filter, and Locate inside it.
  t.SetFilterText("QTY > 1000");
  t.SetFiltered(true);
  EXPECT_EQ(Codes(t), (std::vector<std::string>{"A-002", "A-001"}));
  EXPECT_TRUE(t.Locate("QTY", {int64_t(4990)}));
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "A-002");
  t.SetFiltered(false);
  t.Close();

  // The server's own query sees the post.
  auto rows = QueryGoods(*cnn);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"A-002", "4990"}));

  // A row the server adds is in the tag too: the server keeps the table's index up to date.
  {
    TZorvTable tmp;
    tmp.SetZorvConnection(cnn.get());
    ASSERT_TRUE(tmp.OpenTmpTable("goods", ""));
    tmp.UpdateBatchMode = TUpdateBatchMode::bsCurrentRecord;
    tmp.Append();
    tmp.FieldByName("CODE").SetAsString("A-000");
    tmp.FieldByName("_RecNo_").SetAsInteger(0);
    tmp.Post();
    EXPECT_TRUE(tmp.HandBackError().empty());
  }
  t.Open();
  t.SetIndexName("CODEDESC");
  EXPECT_EQ(Codes(t), (std::vector<std::string>{"B-010", "A-002", "A-001", "A-000"}));
  EXPECT_TRUE(t.Locate("CODE", {std::string("A-000")}));
  t.Close();
  EXPECT_TRUE(errors.empty()) << errors[0].msg;
}

TEST_F(ClientServer, TemporaryTableHandedBackIsSeenByASecondWorkstation) {
  auto first = LoggedInToDemo();
  auto second = LoggedInToDemo();
  ASSERT_TRUE(first->LoggedIn() && second->LoggedIn());

  TZorvTable t;
  t.SetZorvConnection(first.get());
  ASSERT_TRUE(t.OpenTmpTable("goods", "where qty > 100")) << (errors.empty() ? "" : errors[0].msg);
  EXPECT_TRUE(t.IsTmpTable);
  const std::string file = t.TableName();
  EXPECT_TRUE(file.ends_with(".is_tmp")) << file;
  EXPECT_EQ(Codes(t), (std::vector<std::string>{"A-001", "A-002"}));

  // The whole table back.
  ASSERT_TRUE(t.Locate("CODE", {std::string("A-001")}));
  t.Edit();
  t.FieldByName("QTY").SetAsInteger(1111);
  t.Post();
  ASSERT_TRUE(t.UpdateBatchTmpTable()) << t.HandBackError();
  EXPECT_EQ((QueryGoods(*second))[0], (std::vector<std::string>{"A-001", "1111"}));

  // One row back at each post.
  t.UpdateBatchMode = TUpdateBatchMode::bsCurrentRecord;
  ASSERT_TRUE(t.Locate("CODE", {std::string("A-002")}));
  t.Edit();
  t.FieldByName("QTY").SetAsInteger(2222);
  t.Post();
  EXPECT_TRUE(t.HandBackError().empty()) << t.HandBackError();
  auto rows = QueryGoods(*second);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"A-002", "2222"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"B-010", "35"}));

  // A new row gets the server's record number; deleting it removes the server's row.
  t.Append();
  t.FieldByName("CODE").SetAsString("C-100");
  t.FieldByName("QTY").SetAsInteger(7);
  t.FieldByName("_RecNo_").SetAsInteger(0);
  t.Post();
  EXPECT_TRUE(t.HandBackError().empty()) << t.HandBackError();
  t.Refresh();
  EXPECT_EQ(t.FieldByName("_RecNo_").AsInteger(), 4);
  rows = QueryGoods(*second);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], (std::vector<std::string>{"C-100", "7"}));
  t.Delete();
  EXPECT_TRUE(t.HandBackError().empty()) << t.HandBackError();
  EXPECT_EQ(QueryGoods(*second).size(), 3u);

  // A new row handed back with the whole table, twice: added once, and its server number is in
  // the client's table after the first hand-back.
  t.UpdateBatchMode = TUpdateBatchMode::bsNone;
  t.Append();
  t.FieldByName("CODE").SetAsString("D-200");
  t.FieldByName("QTY").SetAsInteger(9);
  t.FieldByName("_RecNo_").SetAsInteger(0);
  t.Post();
  ASSERT_TRUE(t.UpdateBatchTmpTable()) << t.HandBackError();
  ASSERT_TRUE(t.Locate("CODE", {std::string("D-200")}));
  EXPECT_EQ(t.FieldByName("_RecNo_").AsInteger(), 5);
  ASSERT_TRUE(t.UpdateBatchTmpTable()) << t.HandBackError();
  rows = QueryGoods(*second);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], (std::vector<std::string>{"D-200", "9"}));

  t.Close();
  EXPECT_FALSE(base::fileExists(base::toLinuxPath(file))) << "closing removes the local files";
  EXPECT_TRUE(errors.empty()) << errors[0].msg;
}

// The desktop's whole log-in on a fresh demo installation, as the login dialog and the opening of
// the chosen enterprise run it: log-in, version, the system database and its enterprises, the
// user's roles through sp\getuserroles, the enterprise's register row with its industry setting,
// the enterprise opened on the work connection, the role's tree of subsystems, the menu's groups.
TEST_F(ClientServer, LogInSequenceOnAFreshDemoInstallation) {
  auto connect = [&](TDataBaseType type) {
    auto c = std::make_unique<TZrvConnection>();
    c->DataBaseType = type;
    c->Host = "127.0.0.1";
    c->Port = server->port();
    c->SetUser("admin");
    c->Password = adminPassword;
    c->OnError = [this](TZrvConnection&, TDataBaseType, uint32_t code, const std::string& src, const std::string& msg) {
      errors.push_back({code, src, msg});
    };
    c->SetActive(true);
    return c;
  };
  auto pro = connect(TDataBaseType::dbtPro);
  ASSERT_TRUE(pro->LoggedIn()) << pro->ErrMessage();
  EXPECT_EQ(pro->UserGuid, demo::kAdminGuid);
  EXPECT_TRUE(pro->ServerVersionMatches());
  const std::string proFolder = base::toLinuxPath(pro->SrvLocalPath());
  EXPECT_TRUE(pro->CheckValidDatabase(proFolder + "ZORV5PRO.DBC"));
  EXPECT_EQ(pro->zs_GetCountDB(), 2) << "the demo and the new enterprise";

  // The roles of the user: the enterprise on top, its role below it.
  TZorvServerDLL sp;
  sp.SetZorvConnection(pro.get());
  sp.SetProcName("sp\\getuserroles");
  sp.ProcParams = {{"cUser", TParamType::ptInput, data::FieldType::String, Value(pro->UserGuid)},
                   {"cRetVal", TParamType::ptInputOutput, data::FieldType::String, Value(std::string("x"))}};
  TZorvTable* rolesTable = nullptr;
  ASSERT_TRUE(sp.ExecuteSPR(rolesTable)) << sp.ErrorText;
  std::unique_ptr<TZorvTable> roles(rolesTable);
  std::vector<std::vector<std::string>> tree;
  for (roles->First(); !roles->Eof(); roles->Next())
    tree.push_back({roles->FieldByName("ID").AsString(), trimRight(roles->FieldByName("ID_PARENT").AsString()),
                    trimRight(roles->FieldByName("CNAME").AsString())});
  EXPECT_EQ(tree, (std::vector<std::vector<std::string>>{
                      {demo::kDemoDatabaseGuid, "0", w1251("Демо-Торг")},
                      {demo::kDemoRoleGuid, demo::kDemoDatabaseGuid, w1251("Кладовщик")}}));

  // The chosen enterprise's register row with its industry setting.
  TZorvTable label;
  label.SetZorvConnection(pro.get());
  const std::string labelPath = pro->zs_GetSQLTMP(
      std::string("SELECT L.*, T.TypeTune FROM label AS L, branchtune AS T WHERE L.LBL_TUNE = T.GUIDTUNE AND "
                  "L.lbl_guid=='") + demo::kDemoDatabaseGuid + "'");
  ASSERT_TRUE(label.SaveAndOpenTmpFile(labelPath, "label")) << labelPath;
  ASSERT_EQ(label.RecordCount(), 1);
  EXPECT_EQ(trimRight(label.FieldByName("TYPETUNE").AsString()), "1");
  const std::string enterprise = trimRight(label.FieldByName("LBL_SRVPTH").AsString());
  label.Close();
  EXPECT_EQ(pro->CheckPath(enterprise), 'Y');

  // The work connection opens the enterprise and reads the role's tree of subsystems.
  auto work = connect(TDataBaseType::dbtWork);
  ASSERT_TRUE(work->LoggedIn()) << work->ErrMessage();
  EXPECT_TRUE(work->CheckValidDatabase(enterprise + "zorv5.dbc"));
  ASSERT_TRUE(work->zs_OpenDataBase(demo::kDemoDatabaseGuid, enterprise)) << work->ErrMessage();
  std::string treePath;
  ASSERT_TRUE(work->zs_GetUserTree(demo::kDemoRoleGuid, treePath));
  TZorvTable subsystems;
  ASSERT_TRUE(subsystems.SaveAndOpenTmpFile(treePath, "treestct")) << treePath;
  std::vector<std::string> captions;
  for (subsystems.First(); !subsystems.Eof(); subsystems.Next())
    captions.push_back(trimRight(subsystems.FieldByName("CAPTION").AsString()));
  std::sort(captions.begin(), captions.end());
  EXPECT_EQ(captions,
            (std::vector<std::string>{w1251("Администрирование"), w1251("Архивирование базы отчётов"),
                                      w1251("Архивирование предприятия"), w1251("Восстановление базы отчётов"),
                                      w1251("Восстановление из архива"), w1251("Карточка предприятия"),
                                      w1251("Карточка товара"), w1251("Контрагенты"), w1251("Накладные"),
                                      w1251("Оборотная ведомость"), w1251("Отчёт об остатках"),
                                      w1251("Отчёты по товарам"), w1251("Переиндексация"), w1251("Пересчёт остатков"),
                                      w1251("Печать ценников"), w1251("Склад"), w1251("Товары"),
                                      w1251("Удаление предприятия"), w1251("Форма остатков товаров")}));
  subsystems.Close();

  // The left menu's groups from the system database.
  TZorvTable groups;
  groups.SetZorvConnection(pro.get());
  ASSERT_TRUE(groups.OpenTmpTable("SVRGroups", "where ID_PARENT <> \"0\" order by ORDERBY"));
  EXPECT_EQ(groups.RecordCount(), 2);
  groups.Close();
  EXPECT_TRUE(errors.empty()) << errors[0].source << ": " << errors[0].msg;
}

// A stored procedure of the enterprise: typed values both ways, the change visible to a query,
// and a procedure that fails is reported as failed.
TEST_F(ClientServer, StoredProcedureWithTypedValues) {
  dir.write("data/DEMO/procedures/restock.prg",
            "FUNCTION Restock(cCode, nAdd, nQty, dNone, lOk)\n"
            "  SQLEXEC(\"update goods set qty = qty + ? where code = ?\", {nAdd, cCode})\n"
            "  nQty := SQLEXEC(\"select qty from goods where code = ?\", {cCode})[1][1]\n"
            "  lOk := .T.\n"
            "RETURN .T.\n");
  dir.write("data/DEMO/procedures/broken.prg", "FUNCTION Broken(x)\n  x := 1 / \"a\"\nRETURN .T.\n");
  auto cnn = LoggedInToDemo();
  ASSERT_TRUE(cnn->LoggedIn());
  TZorvServerDLL proc;
  proc.SetZorvConnection(cnn.get());
  proc.SetProcName("sp\\restock");
  using data::FieldType;
  proc.ProcParams = {{"cCode", TParamType::ptInput, FieldType::String, Value(std::string("B-010"))},
                     {"nAdd", TParamType::ptInput, FieldType::Integer, Value(int64_t(15))},
                     {"nQty", TParamType::ptOutput, FieldType::Integer, Value()},
                     {"dNone", TParamType::ptOutput, FieldType::Date, Value()},
                     {"lOk", TParamType::ptOutput, FieldType::Boolean, Value(false)}};
  ASSERT_TRUE(proc.ExecuteSP()) << proc.ErrorText;
  ASSERT_EQ(proc.ProcParams.size(), 5u);
  EXPECT_EQ(proc.ProcParams[2].Value, Value(int64_t(50)));
  EXPECT_TRUE(data::IsNull(proc.ProcParams[3].Value)) << "an empty date comes back as a null date";
  EXPECT_EQ(proc.ProcParams[4].Value, Value(true));
  EXPECT_EQ(QueryGoods(*cnn)[2], (std::vector<std::string>{"B-010", "50"}));

  // Failures come back as the reply's error status: the script's error, an unknown procedure.
  struct Case {
    const char* name;
    uint32_t code;
    const char* inMessage;
  } cases[] = {{"sp\\broken", 0x30, ""}, {"sp\\nosuch", 0x33, "Неизвестная процедура: sp\\nosuch"}};
  for (const Case& c : cases) {
    errors.clear();
    proc.SetProcName(c.name);
    proc.ProcParams = {{"x", TParamType::ptInputOutput, FieldType::Integer, Value(int64_t(0))}};
    EXPECT_FALSE(proc.ExecuteSP()) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0].code, c.code) << c.name << " " << errors[0].msg;
    EXPECT_NE(errors[0].msg.find(base::utf8ToCp1251(c.inMessage)), std::string::npos) << errors[0].msg;
  }
}

// A push that comes before its request's reply opens a message box in the shell, whose event loop
// runs the connection's poll timer: that poll leaves the reply to the request still waiting for it.
// Here the role's tree is refused (the administrator holds the role) with a message first.
TEST_F(ClientServer, APollWhileARequestWaitsLeavesItsReplyToIt) {
  testing::WireClient administrator(server->port());
  const std::string elsewhere = "{11111111-2222-3333-4444-555555555509}";
  ASSERT_EQ(administrator.request(cmd::AdminLogin, encodeAdminLoginRequest("HOST", elsewhere))->data, "Y");
  ASSERT_EQ(administrator.request(cmd::Lock, encodeLockRequest(2, demo::kDemoRoleGuid))->data, "Y0");
  auto work = Connection(adminPassword);
  work->SetUser("admin");
  work->ReceiveTimeoutMs = 5000;  // a reply the poll took is waited for this long, then the connection fails
  std::vector<std::string> messages;
  work->OnServerMessage = [&](TZrvConnection& c, const std::string& text) {
    messages.push_back(text);
    c.Poll();
  };
  work->SetActive(true);
  ASSERT_TRUE(work->LoggedIn()) << work->ErrMessage();
  std::string treePath;
  EXPECT_FALSE(work->zs_GetUserTree(demo::kDemoRoleGuid, treePath));
  EXPECT_EQ(messages, std::vector<std::string>{w1251("Работа с данной ролью заблокированна администратором")});
  EXPECT_TRUE(errors.empty()) << errors[0].source << ": " << errors[0].msg;
  ASSERT_TRUE(work->Active());
  EXPECT_EQ(work->CheckPath(demoFolder()), 'Y') << "the next request gets its own reply";
}

// Requests whose payloads and answers both sides had to agree on.
TEST_F(ClientServer, RequestsOfTheClientAgreeWithTheServer) {
  auto a = LoggedInToDemo(), b = LoggedInToDemo();
  ASSERT_TRUE(a->LoggedIn() && b->LoggedIn());
  std::vector<std::string> messages;
  a->OnServerMessage = [&](TZrvConnection&, const std::string& text) { messages.push_back(text); };

  VersionReply version;
  EXPECT_TRUE(a->ServerVersionMatches(&version));
  EXPECT_EQ(version.minor, kVersionMinor);
  EXPECT_EQ(a->zs_GetCountDB(), 2);
  EXPECT_EQ(a->CheckPath(demoFolder()), 'Y');
  EXPECT_EQ(a->CheckPath(dir / "missing"), 'N');
  EXPECT_EQ(base::toLinuxPath(a->QueryServerPartPath()), demo::serverPartFolder(dir.path()));
  // Every request is answered: the label number of an empty text is 0, and the next request still
  // gets its own reply.
  EXPECT_EQ(a->GetLblId(""), 0);
  EXPECT_EQ(a->GetLblId(demo::kDemoDatabaseGuid), 1);

  // Named locks belong to the workstation: its other connection shares them (one drop ends the
  // holding), another workstation waits until they are dropped.
  const std::string lockName = a->SrvPartNetFolder() + "GOODS";
  testing::WireClient elsewhere(server->port());
  ASSERT_TRUE(elsewhere.request(cmd::Login, encodeLoginRequest({"secret", "IVANOV", "WS2", "20261213",
                                                                "{66666666-7777-8888-9999-AAAAAAAAAAAA}"}))
                  ->data.starts_with("Y"));
  int reason = 0;
  EXPECT_TRUE(a->SrvSetLock("GOODS", 2, true, reason));
  EXPECT_TRUE(b->SrvSetLock("goods", 2, true, reason));
  EXPECT_EQ(elsewhere.request(cmd::Lock, "1" + lockName)->data.substr(0, 1), "N");
  EXPECT_TRUE(a->SrvSetLock("GOODS", 0, true, reason));
  EXPECT_EQ(elsewhere.request(cmd::Lock, "1" + lockName)->data, lockreply::Granted);
  EXPECT_FALSE(a->SrvSetLock("GOODS", 2, true, reason));
  EXPECT_NE(reason, 0);

  // A user's administrator request: the refusal arrives as a message, the reply is empty.
  EXPECT_EQ(a->ExecCommand(cmd::Workstations), "");
  EXPECT_EQ(messages, (std::vector<std::string>{w1251("Отказано в доступе")}));

  // The administrator's connection of the settings utility, from this machine.
  TZrvConnection admin(true);
  admin.Host = "127.0.0.1";
  admin.Port = server->port();
  admin.SetActive(true);
  ASSERT_TRUE(admin.LoggedIn()) << admin.ErrMessage();
  std::string lines = admin.ExecCommand(cmd::Workstations);
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(lines.size() % kConnectionLineSize, 0u);
  auto line = parseConnectionLine(lines.substr(0, kConnectionLineSize));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->workstationGuid, TZrvConnection::WorkstationGuid());
  EXPECT_TRUE(errors.empty()) << errors[0].msg;
}

TEST_F(ClientServer, RefusedPasswordAndLostConnection) {
  // A wrong password: the server's refusal text, the connection stays closed.
  auto bad = Connection("wrong");
  bad->SetActive(true);
  EXPECT_FALSE(bad->LoggedIn());
  EXPECT_FALSE(bad->Active());
  EXPECT_EQ(bad->ErrMessage(), strformat(msgText(194), "IVANOV").substr(1));

  // The server drops this connection (a code it ends connections for): reported once, and the
  // client logs in again at once.
  auto cnn = LoggedInToDemo();
  ASSERT_TRUE(cnn->LoggedIn());
  errors.clear();
  EXPECT_EQ(cnn->ExecCommand(3100), "");
  EXPECT_FALSE(cnn->Active());
  EXPECT_EQ(errors.size(), 1u);
  cnn->SetActive(true);
  ASSERT_TRUE(cnn->LoggedIn()) << cnn->ErrMessage();
  EXPECT_TRUE(cnn->ServerVersionMatches());

  // The server goes away: the next request reports it once, the idle poll says nothing more.
  errors.clear();
  const uint16_t port = server->port();
  ASSERT_TRUE(server->stop());
  server.reset();
  EXPECT_EQ(cnn->ExecCommand(cmd::Version), "");
  EXPECT_FALSE(cnn->Active());
  EXPECT_FALSE(cnn->LoggedIn());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].source, "TZrvConnection.FillReadStream");
  cnn->Poll();
  EXPECT_EQ(errors.size(), 1u);

  // Back on the same port: the same client logs in again and works.
  StartServer(port);
  cnn->SetActive(true);
  ASSERT_TRUE(cnn->LoggedIn()) << cnn->ErrMessage();
  EXPECT_TRUE(cnn->zs_OpenDataBase(demo::kDemoDatabaseGuid, demoFolder()));
  EXPECT_EQ(QueryGoods(*cnn).size(), 3u);
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace zorv
