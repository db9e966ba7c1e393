// Speed of the table engine on a million records (files in the page cache).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "dbf.h"

using namespace zorv::dbf;

namespace {

constexpr uint32_t kRows = 1000000;

// The run's files, removed when it ends (a million records take 40 MB).
struct Folder {
  std::string path;
  Folder() {
    char tmpl[] = "/tmp/zorvdbfbenchXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

std::string folder() {
  static Folder dir;
  return dir.path;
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

// Writer processes appending to a table in shared mode until stopped.
struct Writers {
  std::vector<pid_t> pids;
  Writers(const std::string& path, int count) {
    for (int w = 0; w < count; ++w) {
      pid_t pid = ::fork();
      if (pid == 0) {
        auto t = Table::open(path);
        for (uint32_t i = 0;; ++i) {
          t->appendBlank();
          t->setString(0, keyOf(kRows + static_cast<uint32_t>(w) * 10000000u + i));
          t->unlockRecord(0);
        }
      }
      pids.push_back(pid);
    }
    if (count) ::usleep(200000);  // let them get going
  }
  ~Writers() {
    for (pid_t p : pids) ::kill(p, SIGKILL);
    for (pid_t p : pids) ::waitpid(p, nullptr, 0);
  }
};

// A copy of the big table with its NAME tag, for runs whose writers make it grow.
std::string indexedCopy(const std::string& name) {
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
  std::string copy = folder() + "/" + name + ".dbf";
  std::filesystem::copy_file(p, copy, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(folder() + "/big.cdx", folder() + "/" + name + ".cdx", std::filesystem::copy_options::overwrite_existing);
  return copy;
}

// Random seeks of keys that exist: args are the open mode (0 exclusive, 1 shared), the number of
// other processes appending meanwhile, and the number of seeks.
void BM_RandomSeeks(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  const int writers = static_cast<int>(state.range(1));
  const int seeks = static_cast<int>(state.range(2));
  std::string p = writers ? indexedCopy("seekw") : indexedCopy("seek");
  // Writers start first: forked later, they would share (copy on write) the keys read below.
  Writers running(p, writers);
  OpenOptions oo;
  oo.mode = shared ? OpenMode::Shared : OpenMode::Exclusive;
  auto t = Table::open(p, oo);
  t->setOrder(t->orderByTag("NAME"));
  std::mt19937 rng(1);
  std::vector<std::string> keys;
  for (int i = 0; i < seeks; ++i) keys.push_back(keyOf(rng() % kRows));
  for (auto _ : state) {
    int found = 0;
    for (auto& k : keys) found += t->seek(k, false);
    if (found != seeks) state.SkipWithError("a key was not found");
  }
  // How the index followed the writers: files read whole, and in part (the nodes they changed).
  state.counters["whole"] = static_cast<double>(t->indexReads().whole);
  state.counters["partial"] = static_cast<double>(t->indexReads().partial);
}
BENCHMARK(BM_RandomSeeks)
    ->Args({0, 0, 100000})
    ->Args({1, 0, 100000})
    ->Args({1, 1, 100000})
    ->Args({1, 2, 100000})
    ->Args({1, 3, 100000})
    ->Args({1, 4, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Appends with their keys on a shared open (each one locked, written and unlocked), alone and
// with other processes appending to the same table.
void BM_SharedAppends(benchmark::State& state) {
  const int writers = static_cast<int>(state.range(0));
  const int appends = static_cast<int>(state.range(1));
  std::string p = indexedCopy("appw");
  Writers running(p, writers);
  auto t = Table::open(p);
  uint32_t i = 0;
  for (auto _ : state) {
    for (int n = 0; n < appends; ++n, ++i) {
      t->appendBlank();
      t->setString(0, keyOf(kRows * 3 + i));
      t->unlockRecord(0);
    }
  }
}
BENCHMARK(BM_SharedAppends)
    ->Args({0, 10000})
    ->Args({1, 1000})
    ->Args({2, 1000})
    ->Args({3, 1000})
    ->Args({4, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
