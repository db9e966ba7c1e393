// The demo's trading company: its generated data holds together (the same on every run, balances
// that are the posted invoices' sum, no sale past what a warehouse held), and two workstations
// posting invoices for the same goods at once through the server's posting procedure lose nothing.
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "demo/dbfwrite.h"
#include "demo/installation.h"
#include "demo/tradedata.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/engine.h"
#include "servertest.h"
#include "shell/core/BaseUnit.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/ZrvServerDLL.h"

namespace zorv {
namespace {

using Rows = std::vector<std::vector<std::string>>;

const Rows& rowsOf(const demo::TradeData& d, const std::string& name) {
  for (const auto& t : d.tables)
    if (t.name == name) return t.rows;
  static const Rows none;
  ADD_FAILURE() << "no table " << name;
  return none;
}

double number(const std::string& text) { return base::parseNumber(text).value_or(-1e18); }

TEST(DemoCompany, TheDataIsTheSameEveryRunAndItsBalancesArePostedInvoices) {
  const demo::TradeData a = demo::makeTradeData(), b = demo::makeTradeData();
  ASSERT_EQ(a.tables.size(), b.tables.size());
  for (size_t i = 0; i < a.tables.size(); ++i) EXPECT_EQ(a.tables[i].rows, b.tables[i].rows) << a.tables[i].name;
  EXPECT_GE(rowsOf(a, "tovar").size(), 300u);
  EXPECT_GE(a.lines, 2000);
  EXPECT_EQ(int(rowsOf(a, "invline").size()), a.lines);

  // Invoice: NUM DDATE KIND PARTNER STORE PRICELIST TOTAL POSTED; line: NUM LINE GOOD QTY PRICE SUMMA.
  std::map<std::string, const std::vector<std::string>*> invoices;
  for (const auto& r : rowsOf(a, "invoice")) invoices[r[0]] = &r;
  std::map<std::string, double> totals;
  std::map<std::pair<std::string, std::string>, double> moved;
  std::map<std::pair<std::string, std::string>, double> heldBy;  // running, in date order
  std::set<std::string> unposted;
  for (const auto& line : rowsOf(a, "invline")) {
    const auto& head = *invoices.at(line[0]);
    EXPECT_NEAR(number(line[3]) * number(line[4]), number(line[5]), 0.005) << line[0];
    totals[line[0]] += number(line[5]);
    if (head[7] != "T") {
      unposted.insert(line[0]);
      continue;
    }
    const double signedQty = head[2] == "2" ? number(line[3]) : -number(line[3]);
    moved[{head[4], line[2]}] += signedQty;
    double& held = heldBy[std::make_pair(head[4], line[2])];
    held += signedQty;
    EXPECT_GE(held, 0) << "invoice " << line[0] << " sold more than the store held";
  }
  for (const auto& [num, head] : invoices) EXPECT_NEAR(totals[num], number((*head)[6]), 0.005) << num;
  EXPECT_FALSE(unposted.empty()) << "a few invoices wait to be posted";

  std::map<std::pair<std::string, std::string>, double> stock;
  for (const auto& r : rowsOf(a, "stock")) stock[{r[0], r[1]}] = number(r[2]);
  EXPECT_EQ(stock, moved);

  // Each posted invoice has its posting of the whole total.
  std::map<std::string, double> posted;
  for (const auto& p : rowsOf(a, "postings"))
    if ((p[1] == "41" && p[2] == "60") || (p[1] == "62" && p[2] == "90")) posted[p[4]] += number(p[3]);
  for (const auto& [num, head] : invoices) {
    if ((*head)[7] == "T") {
      EXPECT_NEAR(posted[num], totals[num], 0.005) << num;
    }
    else EXPECT_EQ(posted.count(num), 0u) << num;
  }
}

TEST(DemoCompany, TheNewEnterpriseHasTheSameTablesEmpty) {
  const demo::TradeData empty = demo::makeTradeData(false);
  EXPECT_EQ(empty.tables.size(), demo::tradeTableNames().size());
  for (const auto& t : empty.tables) EXPECT_TRUE(t.rows.empty()) << t.name;
}

// Invoices the two workstations post: sales of one unit and purchases of two, all of one good in
// one warehouse, and one invoice both try to post.
const char* const kStore = "001";
std::string stockGood;
double stockBefore = 0;
constexpr int kEach = 25;

std::string Num(char who, int n) {
  std::string s = std::to_string(n);
  return std::string(1, who) + std::string(5 - s.size(), '0') + s;
}

// A sale of two other goods of that warehouse, one unit each, that the server is killed posting.
const char* const kKilledNum = "KILL01";
std::string killedGoods[2];

// The balance of a good in the warehouse as the table file holds it; -1 when none.
double StoreBalance(const std::string& folder, const std::string& good) {
  auto stock = dbf::Table::open(folder + "stock.dbf");
  for (stock->goTop(); !stock->eof(); stock->skip())
    if (stock->getTrim(0) == kStore && stock->getTrim(1) == good) return stock->getNumber(2);
  return -1;
}

void AddInvoices(const std::string& folder) {
  // The good the warehouse holds most of, and two others it holds some of.
  {
    auto stock = dbf::Table::open(folder + "stock.dbf");
    for (stock->goTop(); !stock->eof(); stock->skip())
      if (stock->getTrim(0) == kStore && stock->getNumber(2) > stockBefore) {
        stockBefore = stock->getNumber(2);
        stockGood = stock->getTrim(1);
      }
    int found = 0;
    for (stock->goTop(); !stock->eof() && found < 2; stock->skip())
      if (stock->getTrim(0) == kStore && stock->getTrim(1) != stockGood && stock->getNumber(2) >= 1)
        killedGoods[found++] = stock->getTrim(1);
  }
  auto invoice = dbf::Table::open(folder + "invoice.dbf");
  auto lines = dbf::Table::open(folder + "invline.dbf");
  auto add = [&](const std::string& num, int kind, double qty) {
    invoice->appendBlank();
    invoice->setString(0, num);
    invoice->setDate(1, base::julianFromYmd(2025, 12, 31));
    invoice->setNumber(2, kind);
    invoice->setString(3, kind == 2 ? "P0004" : "P0001");
    invoice->setString(4, kStore);
    invoice->setNumber(6, qty * 10);
    invoice->setLogical(7, false);
    invoice->commit();
    lines->appendBlank();
    lines->setString(0, num);
    lines->setNumber(1, 1);
    lines->setString(2, stockGood);
    lines->setNumber(3, qty);
    lines->setNumber(4, 10);
    lines->setNumber(5, qty * 10);
    lines->commit();
  };
  for (int i = 1; i <= kEach; ++i) {
    add(Num('S', i), 1, 1);
    add(Num('B', i), 2, 2);
  }
  add("BOTH01", 1, 1);
  add(kKilledNum, 1, 1);
  lines->goTo(lines->recCount());
  lines->setString(2, killedGoods[0]);
  lines->commit();
  lines->appendBlank();
  lines->setString(0, kKilledNum);
  lines->setNumber(1, 2);
  lines->setString(2, killedGoods[1]);
  lines->setNumber(3, 1);
  lines->setNumber(4, 10);
  lines->setNumber(5, 10);
  lines->commit();
}

class DemoPosting : public testing::ServerTest {
protected:
  static void SetUpTestSuite() {
    StartServer([](const base::testing::TempDir& dir) { AddInvoices(dir.path() + "/data/DEMO/"); });
  }
  static void TearDownTestSuite() { StopServer(); }

  std::unique_ptr<TZrvConnection> Workstation() {
    auto c = std::make_unique<TZrvConnection>();
    c->Host = "127.0.0.1";
    c->Port = inst->port;
    c->SetUser("ADMIN");
    c->Password = inst->password;
    c->ShutdownWaitMs = 0;
    c->SetActive(true);
    EXPECT_TRUE(c->LoggedIn()) << c->ErrMessage();
    EXPECT_TRUE(c->zs_OpenDataBase(testing::kDemoDatabase, inst->dir.path() + "/data/DEMO/"));
    return c;
  }

  // Posts one invoice; true when this call posted it.
  static bool Post(TZrvConnection& c, const std::string& num, std::string* message) {
    TZorvServerDLL sp;
    sp.SetZorvConnection(&c);
    sp.SetProcName("sp\\postinvoice");
    sp.ProcParams = {{"cNum", TParamType::ptInput, data::FieldType::String, data::Value(num)},
                     {"lOk", TParamType::ptInputOutput, data::FieldType::Boolean, data::Value(false)},
                     {"cMsg", TParamType::ptInputOutput, data::FieldType::String, data::Value(std::string(" "))}};
    if (!sp.ExecuteSP()) {
      *message = sp.ErrorText;
      return false;
    }
    *message = std::get<std::string>(sp.ProcParams.at(2).Value);
    return std::get<bool>(sp.ProcParams.at(1).Value);
  }
};

// The report designer asks the enterprise for the role's actions in the subsystem (the command
// failed on the demo with an unknown table): the administrator's role may design, the cashier's not.
TEST_F(DemoPosting, TheAdministratorsRoleMayUseTheReportDesignerAndTheCashiersMayNot) {
  const auto db = sql::Database::open(inst->dir.path() + "/data/DEMO/");
  const sql::QueryResult admin = sql::query(*db, RoleActionQuery("01", demo::kDemoRoleGuid));
  ASSERT_EQ(admin.rows.size(), 1u);
  const std::string action(admin.rows[0][0].str());
  ASSERT_GE(action.size(), 6u);
  EXPECT_EQ(action[5], '1') << action;
  EXPECT_TRUE(sql::query(*db, RoleActionQuery("01", demo::kClerkRoleGuid)).rows.empty());
}

TEST_F(DemoPosting, TwoWorkstationsPostingTheSameGoodsAtOnceLoseNoUpdate) {
  ASSERT_FALSE(stockGood.empty());
  ASSERT_GE(stockBefore, kEach) << "the sales must fit the balance whatever the order";
  auto first = Workstation(), second = Workstation();
  std::atomic<int> postedBoth{0};
  std::vector<std::string> errors[2];
  auto run = [&](TZrvConnection& c, char who, int slot) {
    std::string message;
    for (int i = 1; i <= kEach; ++i)
      if (!Post(c, Num(who, i), &message)) errors[slot].push_back(Num(who, i) + ": " + message);
    if (Post(c, "BOTH01", &message)) ++postedBoth;
  };
  std::thread a([&] { run(*first, 'S', 0); });
  std::thread b([&] { run(*second, 'B', 1); });
  a.join();
  b.join();
  for (const auto& list : errors)
    for (const auto& e : list) ADD_FAILURE() << e;
  EXPECT_EQ(postedBoth.load(), 1) << "one invoice is posted once";

  // What the server holds now, read from the table file.
  auto stock = dbf::Table::open(inst->dir.path() + "/data/DEMO/stock.dbf");
  double after = -1;
  for (stock->goTop(); !stock->eof(); stock->skip())
    if (stock->getTrim(0) == kStore && stock->getTrim(1) == stockGood) after = stock->getNumber(2);
  EXPECT_EQ(after, stockBefore - kEach + 2 * kEach - 1);

  std::string message;
  EXPECT_FALSE(Post(*first, Num('S', 1), &message)) << "posted twice";
  EXPECT_NE(message.find("S00001"), std::string::npos) << message;
}

// The server killed in the middle of a posting: the invoice is claimed and its first line has
// moved its balance while the second waits for a record another user holds. The server that
// starts again undoes that half as the enterprise is opened, before anybody reads it, and the
// invoice then posts once, whole.
TEST_F(DemoPosting, AServerKilledInTheMiddleOfAPostingLeavesItUndone) {
  ASSERT_FALSE(killedGoods[1].empty());
  const std::string folder = inst->dir.path() + "/data/DEMO/";
  const double before[2] = {StoreBalance(folder, killedGoods[0]), StoreBalance(folder, killedGoods[1])};
  auto posted = [&] {
    auto invoice = dbf::Table::open(folder + "invoice.dbf");
    for (invoice->goTop(); !invoice->eof(); invoice->skip())
      if (invoice->getTrim(0) == kKilledNum) return invoice->getLogical(7);
    ADD_FAILURE() << "no invoice " << kKilledNum;
    return false;
  };
  {
    // The second line's balance is held, as a workstation holds a record it edits.
    auto held = dbf::Table::open(folder + "stock.dbf");
    for (held->goTop(); !held->eof(); held->skip())
      if (held->getTrim(0) == kStore && held->getTrim(1) == killedGoods[1]) break;
    ASSERT_TRUE(held->lockRecord(held->recNo()));
    auto workstation = Workstation();
    std::thread post([&] {
      std::string message;
      try {
        EXPECT_FALSE(Post(*workstation, kKilledNum, &message)) << "posted past a killed server";
      } catch (const std::exception&) {
        // The connection broke under the call: the desktop says so.
      }
    });
    for (int i = 0; i < 2000 && StoreBalance(folder, killedGoods[0]) == before[0]; ++i) base::sleepMs(2);
    ::kill(inst->server.pid(), SIGKILL);
    post.join();
    ASSERT_EQ(StoreBalance(folder, killedGoods[0]), before[0] - 1) << "the first line had not moved";
    EXPECT_TRUE(posted()) << "the invoice had not been claimed";
  }
  std::string error;
  inst->server = base::ChildProcess::start({testing::Bin("zorvsrv")}, &error);
  ASSERT_TRUE(inst->server.started()) << error;
  for (int i = 0; i < 3000 && !testing::Listens(inst->port) && inst->server.poll() == -1; ++i) base::sleepMs(10);
  ASSERT_TRUE(testing::Listens(inst->port));

  auto workstation = Workstation();
  EXPECT_FALSE(posted());
  EXPECT_EQ(StoreBalance(folder, killedGoods[0]), before[0]);
  EXPECT_FALSE(base::fileExists(folder + "procedures/postinvoice.undo"));
  std::string message;
  EXPECT_TRUE(Post(*workstation, kKilledNum, &message)) << message;
  EXPECT_TRUE(posted());
  EXPECT_EQ(StoreBalance(folder, killedGoods[0]), before[0] - 1);
  EXPECT_EQ(StoreBalance(folder, killedGoods[1]), before[1] - 1);
}

}  // namespace
}  // namespace zorv
