// Seven statements over a 1M-row table as the server runs them for its clients: an indexed
// equality, 1 % ranges on a numeric and on a date tag, a 1M-to-1K join, GROUP BY and ORDER BY
// over 1M rows and an unselective filter. The tables are written once into ZORV_SQL_BENCH_DIR
// (kept there, so that bench/sqlite_compare.py can load the same rows into another engine), or
// into a temporary folder that is removed afterwards.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/dates.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/database.h"
#include "platform/sql/engine.h"

namespace {

using namespace zorv;
using xbase::Value;

constexpr int kOrders = 1000000, kCustomers = 1000, kDays = 3650;
const int32_t kFirstDay = base::julianFromYmd(2015, 1, 1);

dbf::FieldDef field(const char* n, char t, int w, int d = 0) {
  dbf::FieldDef f;
  f.name = n, f.type = t, f.width = w, f.decimals = d;
  return f;
}

void tag(dbf::Table& t, const char* expr) {
  dbf::TagDef d;
  d.name = d.keyExpr = expr;
  t.createTag("", d);
}

// The rows, by formula: sqlite_compare.py reads them from the files, not from these formulas.
void writeTables(const std::string& dir) {
  {
    auto t = dbf::Table::create(dir + "/customers.dbf", {field("ID", 'N', 6), field("NAME", 'C', 30), field("REGION", 'C', 2)});
    for (int i = 1; i <= kCustomers; ++i) {
      t->appendBlank();
      t->setNumber(0, i);
      t->setString(1, "Customer " + std::to_string(i));
      t->setString(2, i % 4 == 0 ? "N" : "S");
    }
    tag(*t, "ID");
    t->close();
  }
  auto t = dbf::Table::create(dir + "/orders.dbf", {field("ID", 'N', 8), field("CUSTOMER", 'N', 6), field("AMOUNT", 'N', 10, 2),
                                                    field("STATUS", 'C', 1), field("ODATE", 'D', 8), field("NOTE", 'C', 20)});
  for (int i = 1; i <= kOrders; ++i) {
    int64_t mix = int64_t(i) * 2654435761LL % 1000003;
    t->appendBlank();
    t->setNumber(0, i);
    t->setNumber(1, double(1 + int64_t(i) * 7919 % kCustomers));
    t->setNumber(2, double(int64_t(i) * 48271 % 100000) + (i % 100) / 100.0);
    t->setString(3, i % 2 ? "P" : "N");
    t->setDate(4, kFirstDay + int32_t(int64_t(i) * 13 % kDays));
    t->setString(5, "note " + std::to_string(mix));
  }
  for (const char* e : {"ID", "CUSTOMER", "AMOUNT", "ODATE"}) tag(*t, e);
  t->close();
}

struct Fixture {
  std::string dir;
  bool keep = false;
  std::shared_ptr<const sql::Database> db;
  Fixture() {
    if (const char* d = std::getenv("ZORV_SQL_BENCH_DIR")) {
      dir = d, keep = true;
      std::filesystem::create_directories(dir);
    } else {
      char tmpl[] = "/tmp/zorvsqlstmtXXXXXX";
      dir = ::mkdtemp(tmpl);
    }
    if (!std::filesystem::exists(dir + "/orders.dbf")) writeTables(dir);
    db = sql::Database::open(dir);
  }
  ~Fixture() {
    if (!keep) std::filesystem::remove_all(dir);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

sql::QueryResult run(benchmark::State& state, const std::string& text, std::vector<Value> values = {}) {
  sql::Params p;
  p.positional = std::move(values);
  sql::QueryResult r = sql::query(*fixture().db, text, p);
  if (r.rows.empty()) state.SkipWithError(("no rows: " + text).c_str());
  return r;
}

void BM_Equality(benchmark::State& state) {
  int64_t key = 1;
  for (auto _ : state) {
    auto r = run(state, "select * from orders where id = ?", {Value::integer(key)});
    benchmark::DoNotOptimize(r);
    key = key * 48271 % kOrders + 1;
  }
}
BENCHMARK(BM_Equality)->Unit(benchmark::kMicrosecond);

// The same as the server answers its 2009 request: the row written as a new result table (the
// server names each one by a new GUID and removes them later).
void BM_EqualityToTable(benchmark::State& state) {
  int64_t key = 1;
  std::string folder = fixture().dir + "/results";
  std::filesystem::create_directories(folder);
  int n = 0;
  for (auto _ : state) {
    sql::Params p;
    p.positional.push_back(Value::integer(key));
    sql::queryToTable(*fixture().db, "select * from orders where id = ?", folder + "/" + std::to_string(++n) + ".is_tmp", p, true);
    key = key * 48271 % kOrders + 1;
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EqualityToTable)->Unit(benchmark::kMicrosecond);

void BM_NumericRange1Percent(benchmark::State& state) {
  int64_t from = 0;
  size_t rows = 0;
  for (auto _ : state) {
    auto r = run(state, "select id, amount from orders where amount between ? and ?",
                 {Value::integer(from), Value::number(double(from) + 999.99, 2)});
    rows = r.rows.size();
    from = (from + 7000) % 99000;
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_NumericRange1Percent)->Unit(benchmark::kMillisecond);

void BM_DateRange1Percent(benchmark::State& state) {
  int32_t from = kFirstDay;
  size_t rows = 0;
  for (auto _ : state) {
    auto r = run(state, "select id, odate from orders where odate between ? and ?",
                 {Value::date(from), Value::date(from + kDays / 100 - 1)});
    rows = r.rows.size();
    from = kFirstDay + (from - kFirstDay + 400) % (kDays - kDays / 100);
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DateRange1Percent)->Unit(benchmark::kMillisecond);

void BM_Join1MTo1K(benchmark::State& state) {
  for (auto _ : state)
    run(state, "select count(*), sum(o.amount) from orders o inner join customers c on c.id = o.customer where c.region = 'N'");
}
BENCHMARK(BM_Join1MTo1K)->Unit(benchmark::kMillisecond);

void BM_GroupBy1M(benchmark::State& state) {
  for (auto _ : state) run(state, "select customer, count(*), sum(amount) from orders group by customer");
}
BENCHMARK(BM_GroupBy1M)->Unit(benchmark::kMillisecond);

void BM_OrderBy1M(benchmark::State& state) {
  for (auto _ : state) run(state, "select id, note from orders order by note");
}
BENCHMARK(BM_OrderBy1M)->Unit(benchmark::kMillisecond);

void BM_UnselectiveFilter(benchmark::State& state) {
  for (auto _ : state) run(state, "select count(*) from orders where amount > 50000 and status = 'N'");
}
BENCHMARK(BM_UnselectiveFilter)->Unit(benchmark::kMillisecond);

// A count of an unselective range the index answers alone (amounts from the given per mille of
// their span up: half the table, then nearly all): counted from the index, the records read for
// their deletion marks only.
void BM_CountIndexRange(benchmark::State& state) {
  const double from = double(state.range(0)) * 100.0;
  for (auto _ : state) {
    sql::Params p;
    p.positional = {Value::number(from, 2)};
    auto r = sql::query(*fixture().db, "select count(*) from orders where amount > ?", p);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CountIndexRange)->Arg(500)->Arg(10)->ArgName("from_permille")->Unit(benchmark::kMillisecond);

// Where reading a range through its index stops paying: the same range read through the index
// (arg 1 = 1) and by reading the table (arg 1 = 0), for ranges of arg 0 per mille of the rows; a
// count, so that the reading is what is measured.
void BM_RangeShare(benchmark::State& state) {
  sql::EngineOptions o;
  o.indexShare = state.range(1) ? 1.0 : 0.0;
  double to = double(state.range(0)) * 100.0 - 0.01;  // amounts spread evenly over 0 .. 99999.99
  for (auto _ : state) {
    sql::Params p;
    p.positional = {Value::integer(0), Value::number(to, 2)};
    auto r = sql::query(*fixture().db, "select count(*) from orders where amount between ? and ? and status = 'N'", p, o);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RangeShare)
    ->ArgsProduct({{10, 50, 100, 150, 200, 300, 400, 500, 700}, {0, 1}})
    ->ArgNames({"permille", "index"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The tables are written and opened (their indexes read) before anything is timed: the
  // figures are those of a database in use.
  sql::query(*fixture().db, "select count(*) from orders o, customers c where o.id = 1 and c.id = 1");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
