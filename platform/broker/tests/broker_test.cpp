#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "platform/broker/broker.h"
#include "platform/broker/tests/client.h"
#include "platform/broker/tests/padded.h"
#include "platform/broker/wire.h"
#include "platform/sql/dbc.h"
#include "platform/sql/tablepool.h"
#include "platform/sql/tests/fixtures.h"

namespace zorv::broker {
namespace {

using sql::test::fd;
using test::Client;
using test::pad;

std::string g(const char* tail) { return std::string("{00000000-0000-0000-0000-0000000000") + tail + "}"; }
std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

struct P {
  std::string name;
  int kind, dir;
  std::string text;
};

std::string brokerRequest(const std::string& proc, const std::vector<P>& params) {
  char count[16];
  std::snprintf(count, sizeof count, "%08zX", params.size());
  std::string r = pad("DATA", 255) + pad(proc, 255) + count;
  for (const auto& p : params) r += pad(p.name, 20) + encodeWire(p.kind, p.dir, p.text);
  return r;
}

// The client's reading of a procedure result: error, message, then name -> (kind, text).
struct Reply {
  int error = -1;
  std::string message;
  std::vector<std::pair<std::string, std::pair<int, std::string>>> params;
  std::string text(const std::string& name) const {
    for (auto& [n, v] : params)
      if (n == name) return v.second;
    return "<missing>";
  }
};

Reply readReply(const std::string& s) {
  Reply r;
  if (s.size() < 259) return r;
  r.error = std::stoi(s.substr(0, 4), nullptr, 16);
  r.message = s.substr(4, 255);
  while (!r.message.empty() && r.message.back() == ' ') r.message.pop_back();
  if (r.error) return r;
  size_t pos = 259;
  int n = std::stoi(s.substr(pos, 8), nullptr, 16);
  pos += 8;
  for (int i = 0; i < n; ++i) {
    std::string name = s.substr(pos, 20);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    int kind = std::stoi(s.substr(pos + 20, 2), nullptr, 16);
    size_t len = std::stoul(s.substr(pos + 24, 8), nullptr, 16);
    r.params.push_back({name, {kind, s.substr(pos + 32, len)}});
    pos += 32 + len;
  }
  return r;
}

class BrokerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pro_ = dir_ / "PRO";
    ent_ = dir_ / "ent1";
    std::filesystem::create_directories(pro_ + "/TMP");
    std::filesystem::create_directories(ent_);
    sql::test::makeTable(pro_ + "/label.dbf",
                    {fd("LBL_GUID", 'C', 38), fd("LBL_ID", 'N', 5), fd("LBL_NAME", 'C', 30), fd("LBL_PATH", 'C', 60),
                     fd("LBL_SRVPTH", 'C', 60), fd("PARENT_ID", 'C', 38)},
                    {{g("E1"), "3", cp("Магазин"), ent_, ent_, ""}, {g("E2"), "7", cp("Склад"), "", "", g("E1")}},
                    {"LBL_GUID"});
    sql::test::makeTable(pro_ + "/roles.dbf", {fd("ID", 'C', 38), fd("ID_LABEL", 'C', 38), fd("NAME", 'C', 30)},
                    {{g("R1"), g("E1"), cp("Бухгалтер")}, {g("R2"), g("E1"), cp("Администратор")},
                     {g("R3"), g("E2"), cp("Кладовщик")}},
                    {"ID"});
    sql::test::makeTable(pro_ + "/userroles.dbf", {fd("ID_USER", 'C', 38), fd("ID_ROLE", 'C', 38)},
                    {{g("U1"), g("R1")}, {g("U1"), g("R3")}, {g("U2"), g("R2")}, {g("U9"), g("R1")}});
    sql::test::makeTable(pro_ + "/users.dbf", {fd("ID", 'C', 38), fd("NAME", 'C', 20)}, {{g("U1"), "ann"}, {g("U2"), "bob"}});
    sql::test::makeTable(pro_ + "/subsystem.dbf",
                    {fd("ARM", 'C', 2), fd("FILE", 'C', 20), fd("PATH", 'C', 20), fd("NAME", 'C', 40), fd("GUID", 'C', 38)},
                    {{"10", "bases_10.dbf", "TRADE\\", cp("Торговля"), g("S1")}});
    sql::Container::create(pro_ + "/ZORV5PRO.DBC");
    std::filesystem::copy(ZORV_SQL_PROCEDURES_DIR, pro_ + "/procedures");
    sql::test::makeTable(ent_ + "/goods.dbf", {fd("ID", 'N', 6), fd("NAME", 'C', 10), fd("PRICE", 'N', 8, 2)},
                    {{"1", "nail", "0.10"}, {"2", "screw", "0.20"}}, {"ID"});
    sql::Container::create(ent_ + "/zorv5.dbc");
    ASSERT_EQ(broker_.setUp(pro_ + "/", pro_ + "/ZORV5PRO.DBC", pro_ + "/", pro_ + "/ZORV5PRO.DBC"), "Y");
  }

  std::string tmp(const std::string& name) const { return pro_ + "/TMP/" + name; }

  // Runs `write` in a child process that kills itself part way; says whether it died so.
  static ::testing::AssertionResult diesPartWay(const std::function<void()>& write) {
    // A table handle kept open here would be the child's too, and so would the locks it takes.
    sql::TablePool::instance().releaseAll();
    const pid_t pid = ::fork();
    if (pid == 0) {
      write();
      ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return ::testing::AssertionFailure() << "no child";
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) return ::testing::AssertionFailure() << "the write ended";
    return ::testing::AssertionSuccess();
  }

  // A server started again: its broker opens the database first.
  ::testing::AssertionResult reopened(const std::string& container) {
    Broker restarted;
    if (restarted.setUp(pro_ + "/", pro_ + "/ZORV5PRO.DBC", pro_ + "/", pro_ + "/ZORV5PRO.DBC") != "Y" ||
        restarted.queryToTable(client_.socket(), container, "select * from goods", tmp("{R}.is_tmp")) != "Y")
      return ::testing::AssertionFailure() << restarted.lastError().text;
    return ::testing::AssertionSuccess();
  }

  sql::test::TempDir dir_;
  std::string pro_, ent_;
  Broker broker_;
  Client client_;
};

#if ZORV_BROKER_HAS_VM
TEST_F(BrokerTest, CallsRunUnderTheLimitsAndEndWhenTheirClientGoesOrCancels) {
  std::vector<sql::test::Row> rows;
  for (int i = 1; i <= 1000; ++i) rows.push_back({std::to_string(i)});
  sql::test::makeTable(pro_ + "/many.dbf", {fd("ID", 'N', 6)}, rows);
  const std::string ent = pro_ + "/ZORV5PRO.DBC";
  const std::string runaway = "select count(*) from many a, many b, many c, many d";
  std::ofstream(pro_ + "/procedures/runaway.prg")
      << "FUNCTION Runaway(n)\n  n := SQLEXEC(\"" << runaway << "\")\nRETURN .T.\n";
  sql::StatementLimits small;
  small.time = std::chrono::milliseconds(300);
  broker_.setLimits(small);
  EXPECT_EQ(broker_.queryToTable(client_.socket(), ent, runaway, tmp("{L}.is_tmp")), "N");
  EXPECT_NE(broker_.lastError().text.find(cp("превысило предел: 300 мс")), std::string::npos) << broker_.lastError().text;
  Reply r = readReply(broker_.runProcedure(client_.socket(), pro_ + "/ZORV5PRO.DBC", pro_, brokerRequest("sp\\runaway", {{"n", 1, 3, "0"}}), ""));
  EXPECT_NE(r.error, 0);
  EXPECT_NE(r.message.find(cp("превысило предел")), std::string::npos) << r.message;
  // a script loop that runs no statement ends at the same limit
  std::ofstream(pro_ + "/procedures/spin.prg") << "FUNCTION Spin(n)\n  DO WHILE .T.\n    n := n + 1\n  ENDDO\nRETURN .T.\n";
  r = readReply(broker_.runProcedure(client_.socket(), ent, pro_, brokerRequest("sp\\spin", {{"n", 1, 3, "0"}}), ""));
  EXPECT_NE(r.error, 0);
  EXPECT_NE(r.message.find(cp("предел: 300 мс")), std::string::npos) << r.message;
  broker_.setLimits({});

  // the client hangs up while its query runs
  Client gone;
  gone.hangUp();
  EXPECT_EQ(broker_.queryToTable(gone.socket(), ent, runaway, tmp("{G}.is_tmp")), "N");
  EXPECT_NE(broker_.lastError().text.find(cp("клиент отключился")), std::string::npos) << broker_.lastError().text;

  // the server cancels a connection's call from another thread; other calls go on meanwhile
  Client cancelled, other;
  std::string answer, why;
  std::atomic<bool> done{false};
  std::thread call([&] {
    answer = broker_.queryToTable(cancelled.socket(), ent, runaway, tmp("{C}.is_tmp"));
    why = broker_.lastError().text;
    done = true;
  });
  EXPECT_EQ(broker_.countDatabases(other.socket(), pro_ + "/ZORV5PRO.DBC"), "2");
  while (!done) {  // until the call has begun and heard it
    broker_.cancel(cancelled.socket());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  call.join();
  EXPECT_EQ(answer, "N");
  EXPECT_NE(why.find(cp("отменено")), std::string::npos) << why;

  // and a spinning procedure is cancelled the same way
  done = false;
  Reply spun;
  std::thread spin([&] {
    spun = readReply(broker_.runProcedure(cancelled.socket(), ent, pro_, brokerRequest("sp\\spin", {{"n", 1, 3, "0"}}), ""));
    done = true;
  });
  while (!done) {
    broker_.cancel(cancelled.socket());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  spin.join();
  EXPECT_NE(spun.message.find(cp("отменено")), std::string::npos) << spun.message;
}
#endif

TEST_F(BrokerTest, RegistrationsAtOnceGetDistinctLabelNumbers) {
  constexpr int kThreads = 8, kEach = 5;
  std::vector<std::string> numbers[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) numbers[t].push_back(broker_.labelNumber(pro_ + "/ZORV5PRO.DBC", "new"));
    });
  for (auto& th : threads) th.join();
  std::set<std::string> distinct;
  for (auto& list : numbers) distinct.insert(list.begin(), list.end());
  // The lowest free numbers, past those of the table (3 and 7), each once.
  std::set<std::string> lowest;
  for (int n = 1; n <= kThreads * kEach + 2; ++n)
    if (n != 3 && n != 7) lowest.insert(std::to_string(n));
  EXPECT_EQ(distinct, lowest);
}

// A new enterprise gets the lowest number from 1 to 255 that neither the register nor an earlier
// answer holds (0 is the server part's); with none left it gets 0 and a message saying why.
TEST_F(BrokerTest, ALabelNumberIsTheLowestFreeOneUpTo255) {
  const std::string full = dir_ / "FULL";
  std::filesystem::create_directories(full);
  std::vector<std::vector<std::string>> rows{{g("00"), "0"}, {g("99"), "300"}};
  for (int n = 1; n <= 255; ++n)
    if (n != 200) rows.push_back({"{" + std::to_string(n) + "}", std::to_string(n)});
  sql::test::makeTable(full + "/label.dbf", {fd("LBL_GUID", 'C', 38), fd("LBL_ID", 'N', 5)}, {rows.begin(), rows.end()});
  sql::Container::create(full + "/ZORV5PRO.DBC");
  const struct {
    std::string container;
    std::vector<std::string> answers;
  } cases[] = {{pro_ + "/ZORV5PRO.DBC", {"1", "2", "4", "5", "6", "8"}}, {full + "/ZORV5PRO.DBC", {"200", "0", "0"}}};
  for (const auto& c : cases) {
    Broker b;
    std::vector<std::string> got;
    for (size_t i = 0; i < c.answers.size(); ++i) got.push_back(b.labelNumber(c.container, "new"));
    EXPECT_EQ(got, c.answers) << c.container;
  }
  Broker b;
  b.labelNumber(full + "/ZORV5PRO.DBC", "new");
  EXPECT_EQ(b.labelNumber(full + "/ZORV5PRO.DBC", "new"), "0");
  EXPECT_NE(b.lastError().number, 0);
  EXPECT_EQ(b.lastError().text, cp("Свободных номеров предприятий нет: все номера от 1 до 255 заняты"));

  // A number written into the register and removed again is free again.
  Broker again;
  auto pro = sql::Database::open(pro_ + "/ZORV5PRO.DBC");
  ASSERT_EQ(again.labelNumber(pro_ + "/ZORV5PRO.DBC", "new"), "1");
  sql::execute(*pro, "insert into label (lbl_guid, lbl_id) values ('" + g("E3") + "', 1)");
  ASSERT_EQ(again.labelNumber(pro_ + "/ZORV5PRO.DBC", "new"), "2");
  sql::execute(*pro, "delete from label where lbl_id = 1");
  EXPECT_EQ(again.labelNumber(pro_ + "/ZORV5PRO.DBC", "new"), "1");
  EXPECT_EQ(again.labelNumber(pro_ + "/ZORV5PRO.DBC", g("E2")), "7");
}

TEST_F(BrokerTest, DatabaseOperationsGiveWhatTheServerReliesOn) {
  EXPECT_EQ(broker_.checkContainer(pro_ + "/zorv5pro.dbc"), "Y");
  EXPECT_EQ(broker_.checkContainer(ent_), "N");
  EXPECT_EQ(broker_.checkContainer(dir_ / "none.dbc"), "N");
  EXPECT_EQ(broker_.countDatabases(client_.socket(), pro_ + "/ZORV5PRO.DBC"), "2");
  EXPECT_EQ(broker_.labelNumber(pro_ + "/ZORV5PRO.DBC", g("E2")), "7");
  EXPECT_EQ(broker_.labelNumber(pro_ + "/ZORV5PRO.DBC", "new"), "1");
  EXPECT_EQ(broker_.memoryReport(pro_ + "/ZORV5PRO.DBC"), "N");

  DatabasePaths paths;
  EXPECT_EQ(broker_.openDatabase(client_.socket(), pro_ + "/ZORV5PRO.DBC", g("E1"), true, paths), "Y");
  EXPECT_EQ(paths.localContainer, ent_ + "\\zorv5.dbc");
  EXPECT_EQ(broker_.lastError().number, 0);
  EXPECT_EQ(broker_.openDatabase(client_.socket(), pro_ + "/ZORV5PRO.DBC", g("EE"), true, paths)[0], 'N');
  EXPECT_NE(broker_.lastError().number, 0);
  // a successful operation clears the thread's error
  EXPECT_EQ(broker_.countDatabases(client_.socket(), pro_ + "/ZORV5PRO.DBC"), "2");
  EXPECT_EQ(broker_.lastError().number, 0);

  int out = broker_.restore("a", 1, 2, "b", "c");
  EXPECT_EQ(out, 1);
}

TEST_F(BrokerTest, QueriesAndChangesGoThroughTemporaryTables) {
  std::string ent = ent_ + "/zorv5.dbc";
  EXPECT_EQ(broker_.queryToTable(client_.socket(), ent, "select *,RecNo() as _RecNo_ from goods ", tmp("{A}.is_tmp")), "Y");
  EXPECT_TRUE(std::filesystem::exists(tmp("{A}.is_tmp")));
  EXPECT_EQ(broker_.queryToTable(client_.socket(), ent, "select * from goods", dir_ / "elsewhere.is_tmp"), "N");
  EXPECT_EQ(broker_.queryToTable(client_.socket(), ent, "select * from", tmp("{B}.is_tmp")), "N");
  EXPECT_NE(broker_.lastError().text.find(cp("позиции 14")), std::string::npos);

  auto row = [](const std::string& name, const std::string& price, const std::string& recno) {
    return pad("goods", 255) + "0003" + pad("NAME", 20) + encodeWire(2, 2, name) + pad("PRICE", 20) +
           encodeWire(3, 2, price) + pad("_RecNo_", 20) + encodeWire(1, 2, recno);
  };
  EXPECT_EQ(broker_.updateRow(client_.socket(), ent, row("bolt", "0.30", "0")), "00000003");
  EXPECT_EQ(broker_.updateRow(client_.socket(), ent, row("NAIL", "0.15", "1")), "00000001");
  EXPECT_EQ(broker_.updateRow(client_.socket(), ent, row("", "0", "-2")), "00000000");
  auto db = sql::Database::open(ent);
  EXPECT_EQ(sql::test::rowsText(sql::query(*db, "select name, price, recno() from goods")),
            (std::vector<std::string>{"NAIL|0.15|1", "bolt|0.30|3"}));
  // An edit of a row another user deleted meanwhile, or of one the table never had, is lost: the
  // client hears so instead of a quiet success.
  const struct {
    const char* recno;
    const char* text;
  } lost[] = {{"2", "запись 2 таблицы goods удалена другим пользователем: изменения не сохранены"},
              {"9", "записи 9 нет в таблице goods"}};
  for (const auto& l : lost) {
    EXPECT_EQ(broker_.updateRow(client_.socket(), ent, row("late", "0.40", l.recno)), "00000000") << l.recno;
    EXPECT_NE(broker_.lastError().number, 0) << l.recno;
    EXPECT_EQ(broker_.lastError().text, cp(l.text));
  }
  EXPECT_EQ(sql::test::rowsText(sql::query(*db, "select name, price, recno() from goods")),
            (std::vector<std::string>{"NAIL|0.15|1", "bolt|0.30|3"}));

  // the whole temporary table handed back: an edit, a deletion and a new row
  std::string change = tmp("{C}.is_tmp");
  ASSERT_EQ(broker_.queryToTable(client_.socket(), ent, "select *,RecNo() as _RecNo_ from goods", change), "Y");
  {
    auto t = dbf::Table::open(change);
    t->goTo(1);
    t->setString(t->fieldIndex("NAME"), "nail2");
    t->goTo(2);
    t->setDeleted(true);
    t->appendBlank();
    t->setString(t->fieldIndex("NAME"), "pin");
    t->setNumber(t->fieldIndex("PRICE"), 0.05);
    t->commit();
    t->close();
  }
  EXPECT_EQ(broker_.batchUpdate(client_.socket(), ent, "goods", change), "Y");
  EXPECT_EQ(sql::test::rowsText(sql::query(*db, "select name, price from goods order by name")),
            (std::vector<std::string>{"nail2|0.15", "pin|0.05"}));
  // The new row's number on the server reached the handed-back table: handing it back again
  // changes that row instead of adding it twice.
  {
    auto t = dbf::Table::open(change);
    t->goTo(3);
    EXPECT_EQ(t->getNumber(t->fieldIndex("_RECNO_")), 4);
  }
  EXPECT_EQ(broker_.batchUpdate(client_.socket(), ent, "goods", change), "Y");
  EXPECT_EQ(sql::test::rowsText(sql::query(*db, "select name, price from goods order by name")),
            (std::vector<std::string>{"nail2|0.15", "pin|0.05"}));
  EXPECT_EQ(broker_.batchUpdate(client_.socket(), ent, "goods", dir_ / "outside.dbf"), "N");
}

// A hand-back applies all its rows or none, and says which row failed.
TEST_F(BrokerTest, HandBackIsWholeOrNotAtAll) {
  std::string ent = ent_ + "/zorv5.dbc";
  auto db = sql::Database::open(ent);
  const auto before = sql::test::rowsText(sql::query(*db, "select id, name, price, deleted() from goods"));
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> rows;  // NAME, PRICE, _RECNO_
    std::vector<bool> deleted;
    const char* failingRow;
  } cases[] = {
      {"a price too wide for the server's field in the second row",
       {{"nail3", "0.11", "1"}, {"bolt", "123456789.00", "0"}, {"pin", "0.05", "0"}}, {false, false, false}, "строка 2:"},
      {"a record the server table does not have",
       {{"nail3", "0.11", "1"}, {"gone", "0.12", "0"}, {"x", "1", "99"}}, {false, true, false}, "строка 3:"},
      {"a deletion before the failing row",
       {{"", "0", "2"}, {"wide", "99999999999", "0"}}, {true, false}, "строка 2:"},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string change = tmp("{F" + std::to_string(++n) + "}.is_tmp");
    sql::test::makeTable(change, {fd("NAME", 'C', 10), fd("PRICE", 'N', 14, 2), fd("_RECNO_", 'N', 10)},
                         {c.rows.begin(), c.rows.end()});
    {
      auto t = dbf::Table::open(change);
      for (uint32_t r = 1; r <= c.deleted.size(); ++r) {
        t->goTo(r);
        t->setDeleted(c.deleted[r - 1]);
        t->commit();
      }
    }
    EXPECT_EQ(broker_.batchUpdate(client_.socket(), ent, "goods", change), "N") << c.what;
    EXPECT_TRUE(broker_.lastError().text.starts_with(cp(c.failingRow))) << c.what << ": " << broker_.lastError().text;
    EXPECT_EQ(sql::test::rowsText(sql::query(*db, "select id, name, price, deleted() from goods")), before) << c.what;
  }

  // Another user holds the row: the user is told so in Russian, and nothing is written.
  auto other = dbf::Table::open(ent_ + "/goods.dbf");
  ASSERT_TRUE(other->lockRecord(1));
  std::string change = tmp("{FL}.is_tmp");
  sql::test::makeTable(change, {fd("NAME", 'C', 10), fd("PRICE", 'N', 14, 2), fd("_RECNO_", 'N', 10)},
                       {{"nail4", "0.11", "1"}});
  EXPECT_EQ(broker_.batchUpdate(client_.socket(), ent, "goods", change), "N");
  EXPECT_EQ(broker_.lastError().text, cp("строка 1: запись 1 таблицы goods заблокирована другим пользователем"));
  EXPECT_EQ(sql::test::rowsText(sql::query(*db, "select id, name, price, deleted() from goods")), before);
  other.reset();

  // The change table of another table shares no field with this one: nothing is added or written.
  change = tmp("{FO}.is_tmp");
  sql::test::makeTable(change, {fd("INN", 'C', 12), fd("CITY", 'C', 20), fd("_RECNO_", 'N', 10)},
                       {{"7700015838", cp("Тверь"), "0"}, {"7700174218", cp("Омск"), "1"}});
  EXPECT_EQ(broker_.batchUpdate(client_.socket(), ent, "goods", change), "N");
  EXPECT_EQ(broker_.lastError().text, cp("В таблице изменений нет ни одного поля таблицы goods"));
  EXPECT_EQ(sql::test::rowsText(sql::query(*db, "select id, name, price, deleted() from goods")), before);
}

// The process writing a hand-back is killed between two of its rows: the rows it wrote are put back
// when the folder is next opened (a restarted server's broker, a desktop's report), whoever opens it.
TEST_F(BrokerTest, AHandBackKilledBetweenItsRowsIsUndoneWhenTheFolderIsNextOpened) {
  const std::string ent = ent_ + "/zorv5.dbc";
  const std::string goods = ent_ + "/goods.dbf";
  auto names = [&] {  // as the file holds them, nothing put back
    auto t = dbf::Table::open(goods, {dbf::OpenMode::ReadOnly, false});
    std::vector<std::string> out;
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
      t->goTo(r);
      out.push_back(base::trimmed(t->getString(t->fieldIndex("NAME"))) + (t->deleted() ? "*" : ""));
    }
    return out;
  };
  const std::vector<std::string> before = names();
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> rows;  // NAME, PRICE, _RECNO_
    std::vector<std::string> killedAt;          // the file when the process died
  } cases[] = {
      {"two changed rows", {{"nail5", "0.51", "1"}, {"screw5", "0.52", "2"}}, {"nail5", "screw"}},
      {"a new row after a changed one", {{"nail6", "0.61", "1"}, {"bolt6", "0.62", "0"}}, {"nail6", "screw", "*"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string change = tmp("{K" + std::to_string(++n) + "}.is_tmp");
    sql::test::makeTable(change, {fd("NAME", 'C', 10), fd("PRICE", 'N', 8, 2), fd("_RECNO_", 'N', 10)},
                         {c.rows.begin(), c.rows.end()});
    ASSERT_TRUE(diesPartWay([&] {
      // Dies as it is about to write its second record of the table.
      struct DieAtSecond : dbf::WriteWatch {
        std::string table;
        int writes = 0;
        void beforeRecordWrite(const std::string& path, uint32_t, std::string_view) override {
          if (base::fileName(path) == table && ++writes == 2) ::raise(SIGKILL);
        }
      } watch;
      watch.table = base::fileName(goods);
      dbf::setWriteWatch(&watch);
      broker_.batchUpdate(client_.socket(), ent, "goods", change);
    })) << c.what;
    EXPECT_EQ(names(), c.killedAt) << c.what;
    ASSERT_TRUE(reopened(ent)) << c.what;
    EXPECT_EQ(names(), before) << c.what;
    EXPECT_EQ(sql::test::rowsText(sql::query(*sql::Database::open(ent), "select name, price from goods")),
              (std::vector<std::string>{"nail|0.10", "screw|0.20"}))
        << c.what;
  }
}

// Two desktops in one table: the one that hands its whole table back writes the rows it changed,
// not its stale copies of the rows the other one changed or deleted meanwhile.
TEST_F(BrokerTest, AHandBackWritesOnlyTheRowsItsClientChanged) {
  std::string ent = ent_ + "/zorv5.dbc";
  sql::test::makeTable(ent_ + "/goods.dbf", {fd("ID", 'N', 6), fd("NAME", 'C', 10), fd("PRICE", 'N', 8, 2)},
                       {{"1", "nail", "0.10"}, {"2", "screw", "0.20"}, {"3", "bolt", "0.30"}, {"4", "pin", "0.40"}},
                       {"ID"});
  auto db = sql::Database::open(ent);
  Client other;
  const std::string change = tmp("{H}.is_tmp");
  ASSERT_EQ(broker_.queryToTable(client_.socket(), ent, "select *,RecNo() as _RecNo_ from goods", change), "Y");
  auto row = [](const std::string& field, int kind, const std::string& value, const std::string& recno) {
    return pad("goods", 255) + "0002" + pad(field, 20) + encodeWire(kind, 2, value) + pad("_RecNo_", 20) +
           encodeWire(1, 2, recno);
  };
  ASSERT_EQ(broker_.updateRow(other.socket(), ent, row("PRICE", 3, "0.11", "1")), "00000001");
  ASSERT_EQ(broker_.updateRow(other.socket(), ent, row("", 1, "0", "-3")), "00000000");
  auto held = dbf::Table::open(ent_ + "/goods.dbf");
  ASSERT_TRUE(held->lockRecord(4));
  {
    auto t = dbf::Table::open(change);
    t->goTo(2);
    t->setString(t->fieldIndex("NAME"), "screw2");
    t->appendBlank();
    t->setNumber(t->fieldIndex("ID"), 5);
    t->setString(t->fieldIndex("NAME"), "nut");
    t->commit();
  }
  // While the other one holds a row, the table's files cannot be journalled whole: the hand-back
  // says so and writes nothing; once he lets go it goes through.
  EXPECT_EQ(broker_.batchUpdate(client_.socket(), ent, "goods", change), "N");
  EXPECT_EQ(broker_.lastError().text, cp("Таблица goods.dbf заблокирована другим пользователем"));
  EXPECT_EQ(sql::test::rowsText(sql::query(*db, "select id, name, price from goods order by id")),
            (std::vector<std::string>{"1|nail|0.11", "2|screw|0.20", "4|pin|0.40"}));
  held.reset();
  EXPECT_EQ(broker_.batchUpdate(client_.socket(), ent, "goods", change), "Y") << broker_.lastError().text;
  EXPECT_EQ(sql::test::rowsText(sql::query(*db, "select id, name, price from goods order by id")),
            (std::vector<std::string>{"1|nail|0.11", "2|screw2|0.20", "4|pin|0.40", "5|nut|0.00"}));
  // Handed back again unchanged: nothing of it is written twice, the other's later edit stays.
  ASSERT_EQ(broker_.updateRow(other.socket(), ent, row("NAME", 2, "screw3", "2")), "00000002");
  EXPECT_EQ(broker_.batchUpdate(client_.socket(), ent, "goods", change), "Y") << broker_.lastError().text;
  EXPECT_EQ(sql::test::rowsText(sql::query(*db, "select name from goods where id = 2 or id = 5")),
            (std::vector<std::string>{"screw3", "nut"}));
  // An edit of the row the other one deleted is lost: the hand-back says so and writes nothing.
  {
    auto t = dbf::Table::open(change);
    t->goTo(1);
    t->setString(t->fieldIndex("NAME"), "nail9");
    t->goTo(3);
    t->setString(t->fieldIndex("NAME"), "bolt9");
    t->commit();
  }
  EXPECT_EQ(broker_.batchUpdate(client_.socket(), ent, "goods", change), "N");
  EXPECT_EQ(broker_.lastError().text, cp("строка 3: запись 3 таблицы goods удалена другим пользователем: изменения не сохранены"));
  EXPECT_EQ(sql::test::rowsText(sql::query(*db, "select name from goods order by id")),
            (std::vector<std::string>{"nail", "screw3", "pin", "nut"}));
}

TEST_F(BrokerTest, OneBrokerServesManyThreads) {
  std::string ent = ent_ + "/zorv5.dbc";
  constexpr int kThreads = 8, kRounds = 40;
  Client clients[kThreads];
  for (int t = 0; t < kThreads; ++t)
    broker_.updateRow(client_.socket(), ent, pad("goods", 255) + "0002" + pad("ID", 20) + encodeWire(1, 2, std::to_string(100 + t)) +
                                  pad("_RecNo_", 20) + encodeWire(1, 2, "0"));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string recno = std::to_string(3 + t);
      char expected[16];
      std::snprintf(expected, sizeof expected, "%08X", 3 + t);
      for (int i = 1; i <= kRounds; ++i) {
        std::string r = pad("goods", 255) + "0002" + pad("PRICE", 20) + encodeWire(3, 2, std::to_string(i)) +
                        pad("_RecNo_", 20) + encodeWire(1, 2, recno);
        if (broker_.updateRow(clients[t].socket(), ent, r) != expected) ++wrong;
        std::string out = tmp("{T" + std::to_string(t) + "-" + std::to_string(i) + "}.is_tmp");
        if (broker_.queryToTable(clients[t].socket(), ent, "select price from goods where id = " + std::to_string(100 + t), out) != "Y") ++wrong;
        // a failing call in this thread leaves the other threads' errors alone
        if (i % 10 == 0) {
          broker_.queryToTable(clients[t].socket(), ent, "select nosuch from goods", out);
          if (broker_.lastError().number == 0) ++wrong;
        } else if (broker_.lastError().number != 0) {
          ++wrong;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  auto db = sql::Database::open(ent);
  auto r = sql::query(*db, "select price from goods where id >= 100");
  ASSERT_EQ(r.rows.size(), size_t(kThreads));
  for (auto& row : r.rows) EXPECT_EQ(row[0].asDouble(), double(kRounds));
}

#if ZORV_BROKER_HAS_VM
TEST_F(BrokerTest, StoredProceduresGiveTheValuesTheirCallersRelyOn) {
  std::string proC = pro_ + "/ZORV5PRO.DBC";
  // sp\getuserroles: a table of enterprises and roles of the user
  std::string rolesTable = tmp("{R}.is_tmp");
  std::string req = brokerRequest("sp\\getuserroles", {{"cUser", 2, 1, g("U1")}, {"cRetVal", 2, 3, "x"}});
  ASSERT_EQ(broker_.procedureToTable(client_.socket(), proC, pro_, req, rolesTable), "Y") << broker_.lastError().text;
  {
    auto t = dbf::Table::open(rolesTable);
    std::vector<std::string> rows;
    for (uint32_t i = 1; i <= t->recCount(); ++i) {
      t->goTo(i);
      rows.push_back(t->getTrim(0) + "|" + t->getTrim(1) + "|" + t->getTrim(2));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{g("R1") + "|" + g("E1") + "|" + cp("Бухгалтер"),
                                              g("R3") + "|" + g("E2") + "|" + cp("Кладовщик"),
                                              g("E1") + "|0|" + cp("Магазин"), g("E2") + "|0|" + cp("Склад")}));
  }
  Reply r = readReply(broker_.runProcedure(client_.socket(), proC, pro_, req, ""));
  EXPECT_EQ(r.error, 0) << r.message;
  EXPECT_EQ(r.text("cRetVal"), "4");
  EXPECT_EQ(r.text("cUser"), g("U1"));

  // SP\crnewent: ten positional values x0..x9, all in/out; x8 and x9 report failure
  auto crnewent = [&](const std::string& guid) {
    return readReply(broker_.runProcedure(
        client_.socket(), proC, pro_,
        brokerRequest("SP\\crnewent", {{"x0", 5, 3, "Y"}, {"x1", 2, 3, guid}, {"x2", 2, 3, g("E1")}, {"x3", 5, 3, "N"},
                                 {"x4", 5, 3, "N"}, {"x5", 1, 3, "1"}, {"x6", 1, 3, "0"}, {"x7", 2, 3, ""},
                                 {"x8", 1, 3, "0"}, {"x9", 2, 3, ""}}),
        ""));
  };
  sql::test::makeTable(pro_ + "/extra.dbf", {fd("A", 'C', 1)}, {});
  sql::execute(*sql::Database::open(proC), "insert into label (lbl_guid, lbl_id, lbl_name) values ('" + g("E3") + "', 9, 'New')");
  r = crnewent(g("E3"));
  ASSERT_EQ(r.error, 0) << r.message;
  EXPECT_EQ(r.params.size(), 10u);
  EXPECT_EQ(r.text("x8"), "0");
  EXPECT_EQ(r.params[8].second.first, 1);  // still an integer
  auto pro = sql::Database::open(proC);
  EXPECT_EQ(sql::test::rowsText(sql::query(*pro, "select name from roles where id_label == '" + g("E3") + "'")),
            std::vector<std::string>{cp("Администратор")});
  r = crnewent(g("EX"));
  EXPECT_EQ(r.text("x8"), "1");
  EXPECT_EQ(r.text("x9"), cp("Предприятие не зарегистрировано в картотеке"));

  // SP\syncusers: links to users that no longer exist are removed and counted
  r = readReply(broker_.runProcedure(client_.socket(), proC, pro_, brokerRequest("SP\\syncusers", {{"x0", 2, 3, g("E1")}, {"x1", 1, 3, "0"}, {"x2", 2, 3, ""}}), ""));
  EXPECT_EQ(r.text("x1"), "1");
  EXPECT_NE(r.text("x2").find("1"), std::string::npos);
  EXPECT_TRUE(sql::query(*pro, "select * from userroles where id_user == '" + g("U9") + "'").rows.empty());

  // SP\deleteent: the register row, its roles and their links go
  r = readReply(broker_.runProcedure(client_.socket(), proC, pro_, brokerRequest("SP\\deleteent", {{"x0", 2, 3, g("E2")}, {"x1", 1, 3, "0"}, {"x2", 2, 3, "x"}}), ""));
  EXPECT_EQ(r.text("x1"), "0");
  EXPECT_EQ(sql::query(*pro, "select count(*) from roles where id_label == '" + g("E2") + "'").rows[0][0].asInteger(), 0);
  r = readReply(broker_.runProcedure(client_.socket(), proC, pro_, brokerRequest("SP\\deleteent", {{"x0", 2, 3, g("E2")}, {"x1", 1, 3, "0"}, {"x2", 2, 3, ""}}), ""));
  EXPECT_EQ(r.text("x1"), "1");
  // A removal that fails on the way leaves the enterprise registered: its row goes last.
  std::filesystem::rename(pro_ + "/userroles.dbf", pro_ + "/userroles.away");
  r = readReply(broker_.runProcedure(client_.socket(), proC, pro_, brokerRequest("SP\\deleteent", {{"x0", 2, 3, g("E1")}, {"x1", 1, 3, "0"}, {"x2", 2, 3, ""}}), ""));
  EXPECT_NE(r.error, 0);
  EXPECT_EQ(sql::query(*pro, "select count(*) from label where lbl_guid == '" + g("E1") + "'").rows[0][0].asInteger(), 1);
  EXPECT_EQ(sql::query(*pro, "select count(*) from roles where id_label == '" + g("E1") + "'").rows[0][0].asInteger(), 2);
  std::filesystem::rename(pro_ + "/userroles.away", pro_ + "/userroles.dbf");

  // sp\GetLblReindex and sp\GetSubSystemsReindex: the path of a table in x0
  r = readReply(broker_.runProcedure(client_.socket(), proC, pro_, brokerRequest("sp\\GetLblReindex", {{"x0", 2, 3, ""}}), ""));
  ASSERT_EQ(r.error, 0) << r.message;
  std::string lbl = r.text("x0");
  ASSERT_TRUE(std::filesystem::exists(lbl)) << lbl;
  auto lt = dbf::Table::open(lbl);
  EXPECT_EQ(lt->recCount(), 3u);  // two enterprises and the server part
  EXPECT_GE(lt->fieldIndex("ISOKPRO"), 0);
  // a client on another machine gets the table's network name
  Reply net = readReply(broker_.runProcedure(client_.socket(), proC, pro_, brokerRequest("sp\\GetLblReindex", {{"x0", 2, 3, ""}}),
                                             "\\\\srv\\pro\\TMP\\{N}.is_tmp"));
  EXPECT_EQ(net.text("x0").rfind(pro_ + "/TMP\\{", 0), 0u) << net.text("x0");
  r = readReply(broker_.runProcedure(client_.socket(), proC, pro_, brokerRequest("sp\\GetSubSystemsReindex", {{"x0", 2, 3, ""}}), ""));
  auto st = dbf::Table::open(r.text("x0"));
  EXPECT_EQ(st->recCount(), 1u);
  EXPECT_GE(st->fieldIndex("ISOKSUB"), 0);

  // SP\deletefromtable: named parameters; the table name must be a plain name
  r = readReply(broker_.runProcedure(client_.socket(), proC, pro_,
      brokerRequest("SP\\deletefromtable", {{"tName", 2, 1, "label"}, {"sWhere", 2, 1, "lbl_guid = \"" + g("E3") + "\""}, {"IsOk", 5, 3, "N"}}), ""));
  EXPECT_EQ(r.text("IsOk"), "Y");
  EXPECT_EQ(sql::query(*pro, "select count(*) from label").rows[0][0].asInteger(), 1);  // E3 went, E1 stays
  // statements smuggled into either parameter run nowhere: users and label keep their rows
  r = readReply(broker_.runProcedure(client_.socket(), proC, pro_,
      brokerRequest("SP\\deletefromtable", {{"tName", 2, 1, "label; delete from users"}, {"sWhere", 2, 1, ""}, {"IsOk", 5, 3, "N"}}), ""));
  EXPECT_EQ(r.text("IsOk"), "N");
  // The users table is the server's own: never a procedure's to empty (the engine refuses it).
  for (const char* where : {"", ".f.; delete from label"}) {
    r = readReply(broker_.runProcedure(client_.socket(), proC, pro_,
        brokerRequest("SP\\deletefromtable", {{"tName", 2, 1, "Users "}, {"sWhere", 2, 1, where}, {"IsOk", 5, 3, "N"}}), ""));
    EXPECT_NE(r.error, 0) << where;
  }
  EXPECT_EQ(sql::query(*pro, "select count(*) from label").rows[0][0].asInteger(), 1);
  EXPECT_EQ(sql::query(*pro, "select count(*) from users").rows[0][0].asInteger(), 2);
  r = readReply(broker_.runProcedure(client_.socket(), proC, pro_,
      brokerRequest("SP\\deletefromtable", {{"tName", 2, 1, "roles"}, {"sWhere", 2, 1, ".f.; delete from label"}, {"IsOk", 5, 3, "N"}}), ""));
  EXPECT_NE(r.error, 0);

  // unknown or malformed procedure names fail with an error number
  EXPECT_NE(readReply(broker_.runProcedure(client_.socket(), proC, pro_, brokerRequest("sp\\nosuch", {}), "")).error, 0);
  EXPECT_NE(readReply(broker_.runProcedure(client_.socket(), proC, pro_, brokerRequest("sp\\..\\..\\x", {}), "")).error, 0);
}

// A table another handle holds exclusively, met by a procedure's statement, fails the call with
// the words a plain query gets through the broker, for a call that answers values and one that
// answers a table; a BREAK that nothing recovers fails the call as a script error too.
TEST_F(BrokerTest, AProcedureMeetingAHeldTableSaysWhatAPlainQuerySays) {
  const std::string proC = pro_ + "/ZORV5PRO.DBC";
  std::ofstream(pro_ + "/procedures/countroles.prg") << "FUNCTION CountRoles(nCount)\n"
                                                        "  nCount := SQLRESULT(\"select name from roles\")\n"
                                                        "  IF nCount == 0\n"
                                                        "    Break(nCount)\n"
                                                        "  ENDIF\n"
                                                        "RETURN 1\n";
  const std::string request = brokerRequest("sp\\countroles", {{"nCount", 1, 3, "0"}});
  dbf::OpenOptions exclusive;
  exclusive.mode = dbf::OpenMode::Exclusive;
  {
    auto holder = dbf::Table::open(pro_ + "/roles.dbf", exclusive);
    ASSERT_EQ(broker_.queryToTable(client_.socket(), proC, "select name from roles", tmp("{Q}.is_tmp")), "N");
    const std::string plain = broker_.lastError().text;
    EXPECT_NE(plain.find(cp("Таблица открыта другим пользователем монопольно: ") + pro_ + "/roles.dbf"), std::string::npos) << plain;
    Reply r = readReply(broker_.runProcedure(client_.socket(), proC, pro_, request, ""));
    EXPECT_EQ(r.error, 0x30);
    EXPECT_EQ(r.message, plain);
    EXPECT_EQ(broker_.procedureToTable(client_.socket(), proC, pro_, request, tmp("{P}.is_tmp")), "N");
    EXPECT_EQ(broker_.lastError().text, plain);
  }
  Reply r = readReply(broker_.runProcedure(client_.socket(), proC, pro_, request, ""));
  EXPECT_EQ(r.error, 0) << r.message;
  EXPECT_EQ(r.text("nCount"), "3");
  sql::execute(*sql::Database::open(proC), "delete from roles");
  r = readReply(broker_.runProcedure(client_.socket(), proC, pro_, request, ""));
  EXPECT_EQ(r.error, 0x30);
  EXPECT_EQ(r.message, "BREAK outside BEGIN SEQUENCE");
}
#endif

}  // namespace
}  // namespace zorv::broker
