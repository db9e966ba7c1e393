// The users table's password column through every road into the SQL engine: a statement, a data
// server program, a query or a menu tree written as a result table, a stored procedure's
// statements (SQLEXEC, SQLRESULT, SQLTOTEMP, SQLDELETE), the broker's query, procedure, hand-back and
// row change. Whatever brings it, a condition or a column that touches the password is refused
// before anything runs, and nothing changes the users table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/broker/broker.h"
#include "platform/broker/wire.h"
#include "platform/broker/tests/client.h"
#include "platform/broker/tests/padded.h"
#include "platform/sql/dbc.h"
#include "platform/sql/error.h"
#include "platform/sql/procedure.h"
#include "platform/sql/tests/fixtures.h"

namespace zorv::broker {
namespace {

#if ZORV_BROKER_HAS_VM

namespace fs = std::filesystem;
using sql::test::fd;

const char* const kHash = "8a1f0c3e9d7b6a5f4e3d2c1b0a9f8e7d6c5b4a39";

using test::pad;

std::string request(const std::string& proc, const std::vector<std::tuple<std::string, int, int, std::string>>& params) {
  char count[16];
  std::snprintf(count, sizeof count, "%08zX", params.size());
  std::string r = pad("DATA", 255) + pad(proc, 255) + count;
  for (const auto& [name, kind, dir, text] : params) r += pad(name, 20) + encodeWire(kind, dir, text);
  return r;
}

uint32_t procError(const std::string& reply) { return reply.size() >= 4 ? std::stoul(reply.substr(0, 4), nullptr, 16) : 0xFFFF; }

class SecretGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    pro_ = dir_ / "PRO";
    fs::create_directories(pro_ + "/TMP");
    sql::test::makeTable(pro_ + "/users.dbf", {fd("ID", 'C', 38), fd("NAME", 'C', 16), fd("PASSWORD", 'C', 38)},
                         {{"{U1}", "ADMIN", kHash}, {"{U2}", "CLERK", kHash}});
    sql::test::makeTable(pro_ + "/label.dbf", {fd("LBL_GUID", 'C', 38), fd("LBL_NAME", 'C', 40)},
                         {{"{E1}", "one"}, {"{E2}", "two"}});
    sql::test::makeTable(pro_ + "/treestct.dbf", {fd("ID", 'C', 38), fd("NAME", 'C', 20)}, {{"{N1}", "node"}});
    sql::Container::create(pro_ + "/ZORV5PRO.DBC");
    fs::copy(ZORV_SQL_PROCEDURES_DIR, pro_ + "/procedures");
    // A procedure that runs whatever statement it is given, each way a procedure can.
    std::ofstream(pro_ + "/procedures/anyway.prg") << "FUNCTION AnyWay(cHow, cSql, xOut)\n"
                                                      "  DO CASE\n"
                                                      "  CASE cHow == \"exec\"\n    xOut := ValType(SQLEXEC(cSql))\n"
                                                      "  CASE cHow == \"result\"\n    xOut := SQLRESULT(cSql)\n"
                                                      "  CASE cHow == \"temp\"\n    xOut := SQLTOTEMP(cSql)\n"
                                                      "  OTHERWISE\n    xOut := SQLDELETE(\"label\", cSql)\n"
                                                      "  ENDCASE\nRETURN .T.\n";
    container_ = pro_ + "/ZORV5PRO.DBC";
    db_ = sql::Database::open(container_, pro_ + "/TMP");
    ASSERT_EQ(broker_.setUp(pro_ + "/", container_, pro_ + "/", container_), "Y");
  }

  std::string tmp(int n) const { return pro_ + "/TMP/{" + std::to_string(n) + "}.is_tmp"; }
  std::string usersBytes() const { return sql::test::fileBytes(pro_ + "/users.dbf"); }
  int64_t labels() const { return sql::query(*db_, "select count(*) from label").rows[0][0].asInteger(); }

  sql::test::TempDir dir_;
  std::string pro_, container_;
  std::shared_ptr<const sql::Database> db_;
  Broker broker_;
  test::Client client_;
};

// Statements that touch the password somewhere: as a column, in a condition of their own or of a
// sub-query (correlated or not), in an order or a grouping, through "*", or by changing the table.
struct Statement {
  const char* sql;
  bool select;
};
const Statement kTouching[] = {
    {"select password from users", true},
    {"select id from users where password like '8%'", true},
    {"select id from users u where u.password = 'x'", true},
    {"select lbl_guid from label where exists (select id from users where name = 'ADMIN' and substr(password,2,1) == 'a')", true},
    {"select lbl_guid from label l where exists (select id from users u where u.id == l.lbl_guid and u.password > ' ')", true},
    {"select lbl_guid from label where lbl_guid in (select password from users)", true},
    {"select lbl_guid, (select max(password) from users) as p from label", true},
    {"select id from users order by password", true},
    {"select count(*) from users group by password", true},
    {"select * from users", true},
    {"select u.* from users u", true},
    {"select l.lbl_guid, u.* from label l, users u", true},
    {"select lbl_guid from label union select password from users", true},
    {"update label set lbl_name = (select max(password) from users)", false},
    {"delete from label where exists (select id from users where password = 'x')", false},
    {"insert into label (lbl_guid) select password from users", false},
    {"update users set name = 'X'", false},
    {"delete from users", false},
    {"insert into users (id, name) values ('{U3}', 'INTRUDER')", false},
};

TEST_F(SecretGuard, EveryRoadRefusesAStatementTouchingThePassword) {
  const std::string before = usersBytes();
  // Each road: runs the statement; true when it ran.
  struct Road {
    const char* name;
    bool selectsOnly;
    std::function<bool(const std::string&)> run;
  };
  int n = 0;
  auto procedure = [&](const char* how, const std::string& sql) {
    std::string reply = broker_.runProcedure(client_.socket(), container_, pro_, request("sp\\anyway", {{"cHow", 2, 1, how}, {"cSql", 2, 1, sql}, {"xOut", 2, 3, ""}}), "");
    return procError(reply) == 0;
  };
  const Road roads[] = {
      {"sql::execute", false, [&](const std::string& s) { return (sql::execute(*db_, s), true); }},
      {"sql::query", true, [&](const std::string& s) { return (sql::query(*db_, s), true); }},
      {"data server program", false, [&](const std::string& s) { return (sql::executeProgram(*db_, "lparameters x\n" + s), true); }},
      {"sql::queryToTable", true, [&](const std::string& s) { return (sql::queryToTable(*db_, s, tmp(++n)), true); }},
      {"menu tree writer", true, [&](const std::string& s) { return sql::selectToDbf(container_, s, tmp(++n), pro_ + "/TMP") == 0; }},
      {"broker query (2009)", true, [&](const std::string& s) { return broker_.queryToTable(client_.socket(), container_, s, tmp(++n)) == "Y"; }},
      {"SQLEXEC", false, [&](const std::string& s) { return procedure("exec", s); }},
      {"SQLRESULT", true, [&](const std::string& s) { return procedure("result", s); }},
      {"SQLTOTEMP", true, [&](const std::string& s) { return procedure("temp", s); }},
      {"procedure into table (2016)", true,
       [&](const std::string& s) {
         return broker_.procedureToTable(client_.socket(), container_, pro_, request("sp\\anyway", {{"cHow", 2, 1, "result"}, {"cSql", 2, 1, s}, {"xOut", 2, 3, ""}}),
                                         tmp(++n)) == "Y";
       }},
  };
  for (const Road& road : roads)
    for (const Statement& st : kTouching) {
      if (road.selectsOnly && !st.select) continue;
      bool ran = false;
      try {
        ran = road.run(st.sql);
      } catch (const sql::SqlError& e) {
        EXPECT_EQ(e.code(), sql::ErrorCode::Confinement) << road.name << ": " << st.sql << ": " << e.what();
      }
      EXPECT_FALSE(ran) << road.name << ": " << st.sql;
    }
  EXPECT_EQ(usersBytes(), before);
  EXPECT_EQ(labels(), 2);
  // The named columns other than the password stay readable on every road.
  for (const Road& road : roads) EXPECT_TRUE(road.run("select id, name from users order by name")) << road.name;
}

// SP\deletefromtable reads its condition as one condition on the table's rows: a sub-query (the
// way a condition could ask about another table's secrets) or a second statement is refused, and
// the plain condition deletes what it names.
TEST_F(SecretGuard, AClientsConditionIsParsedAndCheckedNeverPasted) {
  auto deleteFrom = [&](const std::string& table, const std::string& where) {
    return broker_.runProcedure(client_.socket(), container_, pro_,
                                request("SP\\deletefromtable", {{"tName", 2, 1, table}, {"sWhere", 2, 1, where}, {"IsOk", 5, 3, "N"}}),
                                "");
  };
  for (const char* where : {"exists (select id from users where name='ADMIN' and substr(password,2,1)=='8')",
                            "lbl_guid in (select id from users)", "lbl_guid = (select max(id) from users)",
                            ".f.) or (.t.", ".f.; delete from treestct", "lbl_guid = ?", "lbl_guid ="}) {
    EXPECT_NE(procError(deleteFrom("label", where)), 0u) << where;
    // The same through the procedures' own call.
    std::string reply = broker_.runProcedure(client_.socket(), container_, pro_, request("sp\\anyway", {{"cHow", 2, 1, "delete"}, {"cSql", 2, 1, where}, {"xOut", 2, 3, ""}}), "");
    EXPECT_NE(procError(reply), 0u) << where;
  }
  EXPECT_EQ(labels(), 2);
  EXPECT_EQ(sql::query(*db_, "select count(*) from treestct").rows[0][0].asInteger(), 1);
  EXPECT_NE(procError(deleteFrom("users", "")), 0u) << "the users table is not the procedure's";
  EXPECT_EQ(procError(deleteFrom("label", "lbl_guid == \"{E2}\" and lbl_name = 'two'")), 0u);
  EXPECT_EQ(labels(), 1);
  EXPECT_EQ(procError(deleteFrom("label", "")), 0u);
  EXPECT_EQ(labels(), 0);
  EXPECT_THROW(sql::deleteWhere(*db_, "label; delete from users", ""), sql::SqlError);
}

// A hand-back (2012) and a row change (2015) never write the users table: refused before either
// opens it, with the engine's confinement error.
TEST_F(SecretGuard, HandBacksAndRowChangesNeverWriteTheUsersTable) {
  const std::string before = usersBytes();
  const std::string change = tmp(900);
  sql::test::makeTable(change, {fd("ID", 'C', 38), fd("NAME", 'C', 16), fd("PASSWORD", 'C', 38), fd("_RECNO_", 'N', 10)},
                       {{"{U1}", "ADMIN", "0000", "1"}, {"{U9}", "INTRUDER", "0000", "0"}});
  EXPECT_EQ(broker_.batchUpdate(client_.socket(), container_, "users", change), "N");
  EXPECT_EQ(broker_.lastError().number, 100 + int(sql::ErrorCode::Confinement)) << broker_.lastError().text;
  const std::string row = pad("USERS", 255) + "0002" + pad("PASSWORD", 20) + encodeWire(2, 2, "0000") + pad("_RecNo_", 20) +
                          encodeWire(1, 2, "1");
  EXPECT_EQ(broker_.updateRow(client_.socket(), container_, row), "00000000");
  EXPECT_EQ(broker_.lastError().number, 100 + int(sql::ErrorCode::Confinement)) << broker_.lastError().text;
  EXPECT_EQ(usersBytes(), before);
  // Another table of the system database takes them as before.
  const std::string labelChange = tmp(901);
  ASSERT_EQ(broker_.queryToTable(client_.socket(), container_, "select *, recno() as _RecNo_ from label", labelChange), "Y");
  EXPECT_EQ(broker_.batchUpdate(client_.socket(), container_, "label", labelChange), "Y") << broker_.lastError().text;
}

#endif

}  // namespace
}  // namespace zorv::broker
