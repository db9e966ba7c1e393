// Speed of the table engine on a million records (files in the page cache).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "dbf.h"

using namespace zorv::dbf;

namespace {

constexpr uint32_t kRows = 1000000;

std::string folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/zorvdbfbenchXXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

std::string keyOf(uint32_t i) {
  // Spread keys so that the order differs from the record order.
  uint32_t k = (i * 2654435761u) % 10000000u;
  return "NAME" + std::to_string(k);
}

void fill(const std::string& path) {
  auto t = Table::create(path, {{"NAME", 'C', 20, 0}, {"QTY", 'N', 10, 2}, {"DAY", 'D', 8, 0}, {"FLAG", 'L', 1, 0}});
  for (uint32_t i = 0; i < kRows; ++i) {
    t->appendBlank();
    t->setString(0, keyOf(i));
    t->setNumber(1, i % 100000);
    t->setDate(2, 2451545 + static_cast<int32_t>(i % 3650));
    t->setLogical(3, i % 2);
  }
  t->close();
}

// The shared 1M-record table, made once.
std::string bigTable() {
  static std::string path = [] {
    std::string p = folder() + "/big.dbf";
    fill(p);
    return p;
  }();
  return path;
}

void BM_Append1M(benchmark::State& state) {
  for (auto _ : state) fill(folder() + "/append.dbf");
  std::filesystem::remove(folder() + "/append.dbf");
}
BENCHMARK(BM_Append1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// A new structural index with one tag: keys read, sorted, the file written and closed.
void BM_IndexTag1MCharKeys(benchmark::State& state) {
  std::string p = bigTable();
  OpenOptions oo;
  oo.mode = OpenMode::Exclusive;
  oo.openStructuralIndex = false;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(folder() + "/big.cdx");
    auto t = Table::open(p, oo);
    state.ResumeTiming();
    TagDef d;
    d.name = "NAME";
    d.keyExpr = "NAME";
    t->createTag("", d);
    t->close();
  }
}
BENCHMARK(BM_IndexTag1MCharKeys)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RandomSeeks100K(benchmark::State& state) {
  std::string p = bigTable();
  OpenOptions oo;
  oo.mode = OpenMode::Exclusive;
  {
    auto t = Table::open(p, oo);
    if (t->orderByTag("NAME") == 0) {
      TagDef d;
      d.name = "NAME";
      d.keyExpr = "NAME";
      t->createTag("", d);
    }
  }
  auto t = Table::open(p, oo);
  t->setOrder(t->orderByTag("NAME"));
  std::mt19937 rng(1);
  std::vector<std::string> keys;
  for (int i = 0; i < 100000; ++i) keys.push_back(keyOf(rng() % kRows));
  for (auto _ : state) {
    int found = 0;
    for (auto& k : keys) found += t->seek(k, false);
    if (found != 100000) state.SkipWithError("a key was not found");
  }
}
BENCHMARK(BM_RandomSeeks100K)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FilteredScan1M(benchmark::State& state) {
  std::string p = bigTable();
  OpenOptions oo;
  oo.mode = OpenMode::Exclusive;
  oo.openStructuralIndex = false;
  auto t = Table::open(p, oo);
  t->setFilter("QTY > 50000 .AND. FLAG");
  for (auto _ : state) {
    uint32_t n = 0;
    for (t->goTop(); !t->eof(); t->skip()) ++n;
    if (n != 250000) state.SkipWithError(("wrong count " + std::to_string(n)).c_str());
  }
}
BENCHMARK(BM_FilteredScan1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// Exclusive open with a tag: keys kept in memory, the index written node by node at close.
void BM_AppendIndexed200K(benchmark::State& state) {
  for (auto _ : state) {
    std::string p = folder() + "/indexed.dbf";
    auto t = Table::create(p, {{"NAME", 'C', 20, 0}, {"QTY", 'N', 10, 2}});
    TagDef d;
    d.name = "NAME";
    d.keyExpr = "NAME";
    t->createTag("", d);
    for (uint32_t i = 0; i < 200000; ++i) {
      t->appendBlank();
      t->setString(0, keyOf(i));
      t->setNumber(1, i);
    }
    t->close();
  }
}
BENCHMARK(BM_AppendIndexed200K)->Unit(benchmark::kMillisecond)->Iterations(1);

// Shared open: every posted record reaches the files (and the other users) at once.
void BM_SharedPostsWithIndex(benchmark::State& state) {
  const int64_t rows = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    std::string p = folder() + "/shared.dbf";
    {
      auto t = Table::create(p, {{"NAME", 'C', 20, 0}, {"QTY", 'N', 10, 2}});
      for (int64_t i = 0; i < rows; ++i) {
        t->appendBlank();
        t->setString(0, keyOf(static_cast<uint32_t>(i)));
      }
      TagDef d;
      d.name = "NAME";
      d.keyExpr = "NAME";
      t->createTag("", d);
    }
    auto t = Table::open(p);
    t->setOrder(1);
    state.ResumeTiming();
    for (int i = 0; i < 1000; ++i) {
      t->appendBlank();
      t->setString(0, keyOf(static_cast<uint32_t>(rows + i)));
      t->setNumber(1, i);
      t->unlockRecord(0);
    }
  }
}
BENCHMARK(BM_SharedPostsWithIndex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
