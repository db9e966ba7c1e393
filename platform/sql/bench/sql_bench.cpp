// Query engine speed over tables in the page cache: an indexed equality query on a 1M-row
// table, a join of that table with a 100K-row table through the inner table's index, and an
// equality join of two 10K-row tables without tags.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/dbf/dbf.h"
#include "platform/sql/database.h"
#include "platform/sql/engine.h"

namespace {

using namespace zorv;

constexpr int kBig = 1000000, kSmall = 100000;

dbf::FieldDef field(const char* n, char t, int w, int d = 0) {
  dbf::FieldDef f;
  f.name = n, f.type = t, f.width = w, f.decimals = d;
  return f;
}

// A temporary folder of tables, removed at the end.
struct BenchDir {
  std::string dir;
  std::shared_ptr<const sql::Database> db;
  BenchDir() {
    char tmpl[] = "/tmp/zorvsqlbenchXXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~BenchDir() { std::filesystem::remove_all(dir); }
};

struct Fixture : BenchDir {
  Fixture() {
    {
      auto t = dbf::Table::create(dir + "/big.dbf", {field("ID", 'N', 8), field("CODE", 'C', 10), field("REF", 'N', 8),
                                                     field("AMOUNT", 'N', 10, 2)});
      for (int i = 1; i <= kBig; ++i) {
        t->appendBlank();
        t->setNumber(0, i);
        t->setString(1, "K" + std::to_string(i));
        t->setNumber(2, double(1 + (int64_t(i) * 7919) % kSmall));
        t->setNumber(3, (i % 1000) / 10.0);
      }
      t->commit();
      dbf::TagDef tag;
      tag.name = tag.keyExpr = "ID";
      t->createTag("", tag);
      tag.name = tag.keyExpr = "CODE";
      t->createTag("", tag);
      t->close();
    }
    {
      auto t = dbf::Table::create(dir + "/small.dbf", {field("ID", 'N', 8), field("NAME", 'C', 20)});
      for (int i = 1; i <= kSmall; ++i) {
        t->appendBlank();
        t->setNumber(0, i);
        t->setString(1, "name" + std::to_string(i));
      }
      t->commit();
      dbf::TagDef tag;
      tag.name = tag.keyExpr = "ID";
      t->createTag("", tag);
      t->close();
    }
    db = sql::Database::open(dir);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_IndexedEquality(benchmark::State& state) {
  auto& f = fixture();
  int64_t key = 1;
  for (auto _ : state) {
    sql::Params p;
    p.positional.push_back(xbase::Value::integer(key));
    auto r = sql::query(*f.db, "select * from big where id = ?", p);
    if (r.rows.size() != 1) state.SkipWithError("wrong row count");
    key = key * 48271 % kBig + 1;
  }
}
BENCHMARK(BM_IndexedEquality)->Unit(benchmark::kMillisecond);

void BM_IndexedEqualityText(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto r = sql::query(*f.db, "select id, amount from big where code == 'K777777'");
    if (r.rows.size() != 1) state.SkipWithError("wrong row count");
  }
}
BENCHMARK(BM_IndexedEqualityText)->Unit(benchmark::kMillisecond);

void BM_JoinThroughIndex(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto r = sql::query(*f.db, "select count(*), sum(b.amount) from big b inner join small s on s.id = b.ref");
    if (r.rows.size() != 1 || r.rows[0][0].asInteger() != kBig) state.SkipWithError("wrong join");
  }
}
BENCHMARK(BM_JoinThroughIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two 10K-row tables without tags (the system database's roles and user roles are such), joined on
// an equality of text columns; arg 0 reads the inner table again for every outer row, arg 1 reads
// it once into a key map.
constexpr int kUntagged = 10000;

struct UntaggedFixture : BenchDir {
  UntaggedFixture() {
    {
      auto t = dbf::Table::create(dir + "/roles.dbf", {field("ID", 'C', 38), field("NAME", 'C', 40)});
      for (int i = 1; i <= kUntagged; ++i) {
        t->appendBlank();
        t->setString(0, "{role-" + std::to_string(i) + "}");
        t->setString(1, "role " + std::to_string(i));
      }
      t->commit();
      t->close();
    }
    {
      auto t = dbf::Table::create(dir + "/userroles.dbf", {field("ID_USER", 'C', 38), field("ID_ROLE", 'C', 38)});
      for (int i = 1; i <= kUntagged; ++i) {
        t->appendBlank();
        t->setString(0, "{user}");
        t->setString(1, "{role-" + std::to_string(1 + (int64_t(i) * 7919) % kUntagged) + "}");
      }
      t->commit();
      t->close();
    }
    db = sql::Database::open(dir);
  }
};

void BM_EqualityJoinWithoutTags(benchmark::State& state) {
  static UntaggedFixture f;
  sql::EngineOptions o;
  o.joinKeyMaps = state.range(0) != 0;
  sql::Params p;
  p.positional.push_back(xbase::Value::string("{user}"));
  for (auto _ : state) {
    auto r = sql::query(*f.db, "select count(*) from roles R, userroles U where U.id_role == R.id and U.id_user == ?", p, o);
    if (r.rows.size() != 1 || r.rows[0][0].asInteger() != kUntagged) state.SkipWithError("wrong join");
  }
}
BENCHMARK(BM_EqualityJoinWithoutTags)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
