// Speed of the table engine on a million records (files in the page cache).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dbf.h"
#include "expr.h"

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

// ---- Tag builds beside their lower bound ----------------------------------------------------
//
// Three kinds of key over 1M records: random 30-character texts (letters and digits, nothing
// shared), name-like texts (surname, first name and patronymic from short lists, as a customer
// or employee table has them: long shared prefixes, many equal keys) and dates (ten years). The
// tag build reads the records, makes and sorts the keys, lays out the leaves and writes the file.
// Its lower bound is the same 1M fixed-length entries (the key bytes and the record number, as
// the tag holds them) already in memory, put in order by std::sort and written out as bytes to a
// file, flushed to the disk as the tag's file is.

enum KeyKind : int64_t { RandomKeys, NameKeys, DateKeys };

const char* kindName(int64_t kind) { return kind == RandomKeys ? "random" : kind == NameKeys ? "names" : "dates"; }

std::string nameKey(std::mt19937& rng) {
  static const char* surnames[] = {"\xC8\xE2\xE0\xED\xEE\xE2", "\xCF\xE5\xF2\xF0\xEE\xE2", "\xD1\xE8\xE4\xEE\xF0\xEE\xE2",
                                   "\xCA\xF3\xE7\xED\xE5\xF6\xEE\xE2", "\xD1\xEC\xE8\xF0\xED\xEE\xE2", "\xCF\xEE\xEF\xEE\xE2",
                                   "\xC2\xE0\xF1\xE8\xEB\xFC\xE5\xE2", "\xCC\xE8\xF5\xE0\xE9\xEB\xEE\xE2"};
  static const char* names[] = {"\xC8\xE2\xE0\xED", "\xCF\xE5\xF2\xF0", "\xD1\xE5\xF0\xE3\xE5\xE9", "\xC0\xED\xED\xE0",
                                "\xCC\xE0\xF0\xE8\xFF", "\xCE\xEB\xFC\xE3\xE0", "\xC0\xEB\xE5\xEA\xF1\xE5\xE9"};
  static const char* middles[] = {"\xC8\xE2\xE0\xED\xEE\xE2\xE8\xF7", "\xCF\xE5\xF2\xF0\xEE\xE2\xE8\xF7",
                                  "\xCD\xE8\xEA\xEE\xEB\xE0\xE5\xE2\xED\xE0", "\xD1\xE5\xF0\xE3\xE5\xE5\xE2\xED\xE0"};
  std::string k = surnames[rng() % 8];
  k += std::to_string(rng() % 250);  // surnames repeat with variants
  k += " ";
  k += names[rng() % 7];
  k += " ";
  k += middles[rng() % 4];
  return k;
}

std::string randomKey(std::mt19937& rng) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string k(30, ' ');
  for (char& c : k) c = alphabet[rng() % 36];
  return k;
}

// The kind's 1M-record table, made once per run: the key field K and a field beside it.
std::string kindTable(int64_t kind) {
  static std::string paths[3];
  std::string& p = paths[kind];
  if (!p.empty()) return p;
  p = folder() + "/" + kindName(kind) + ".dbf";
  FieldDef key = kind == DateKeys ? FieldDef{"K", 'D', 8, 0} : FieldDef{"K", 'C', 30, 0};
  auto t = Table::create(p, {key, {"QTY", 'N', 10, 2}});
  std::mt19937 rng(static_cast<uint32_t>(7 + kind));
  for (uint32_t i = 0; i < kRows; ++i) {
    t->appendBlank();
    if (kind == DateKeys) t->setDate(0, 2451545 + static_cast<int32_t>(rng() % 3650));
    else t->setString(0, kind == RandomKeys ? randomKey(rng) : nameKey(rng));
    t->setNumber(1, i % 1000);
  }
  t->close();
  return p;
}

// The entries the kind's tag holds, in record order: key bytes, then the record number big-endian.
std::vector<char> kindEntries(int64_t kind, size_t& entrySize) {
  OpenOptions oo;
  oo.mode = OpenMode::Exclusive;
  oo.openStructuralIndex = false;
  auto t = Table::open(kindTable(kind), oo);
  const size_t keyLen = kind == DateKeys ? 8 : 30;
  entrySize = keyLen + 4;
  std::vector<char> out;
  out.reserve(kRows * entrySize);
  uint32_t r = 0;
  for (t->goTop(); !t->eof(); t->skip()) {
    std::string k = kind == DateKeys ? numberKey(t->getDate(0)) : t->getString(0);
    ++r;
    k += {static_cast<char>(r >> 24), static_cast<char>(r >> 16), static_cast<char>(r >> 8), static_cast<char>(r)};
    out.insert(out.end(), k.begin(), k.end());
  }
  return out;
}

template <size_t N>
struct FixedEntry {
  char bytes[N];
  bool operator<(const FixedEntry& o) const { return std::memcmp(bytes, o.bytes, N) < 0; }
};

// std::sort of the entries as fixed-length records, then the bytes written to a file and flushed.
template <size_t N>
double sortAndWrite(const std::vector<char>& entries, const std::string& path) {
  std::vector<FixedEntry<N>> v(entries.size() / N);
  std::memcpy(v.data(), entries.data(), entries.size());
  auto start = std::chrono::steady_clock::now();
  std::sort(v.begin(), v.end());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const char* p = reinterpret_cast<const char*>(v.data());
  size_t left = v.size() * N;
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w <= 0) break;
    p += w;
    left -= static_cast<size_t>(w);
  }
  ::fdatasync(fd);
  ::close(fd);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The lower bound of one kind.
void BM_SortedBytes1M(benchmark::State& state) {
  size_t es = 0;
  const std::vector<char> entries = kindEntries(state.range(0), es);
  for (auto _ : state) {
    double s = es == 34 ? sortAndWrite<34>(entries, folder() + "/sorted.bin") : sortAndWrite<12>(entries, folder() + "/sorted.bin");
    state.SetIterationTime(s);
  }
  state.SetLabel(kindName(state.range(0)));
}
BENCHMARK(BM_SortedBytes1M)->Arg(RandomKeys)->Arg(NameKeys)->Arg(DateKeys)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A new structural index with one tag over the kind's key field: records read, keys made and
// sorted, leaves laid out, the file written, flushed and renamed over. Opening is not timed.
// `ratio` is this build over the lower bound measured in the same run.
void BM_TagBuild1M(benchmark::State& state) {
  const int64_t kind = state.range(0);
  const std::string p = kindTable(kind);
  const std::string cdx = p.substr(0, p.size() - 4) + ".cdx";
  size_t es = 0;
  const std::vector<char> entries = kindEntries(kind, es);
  OpenOptions oo;
  oo.mode = OpenMode::Exclusive;
  oo.openStructuralIndex = false;
  double built = 0, bound = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bound += es == 34 ? sortAndWrite<34>(entries, folder() + "/sorted.bin") : sortAndWrite<12>(entries, folder() + "/sorted.bin");
    std::filesystem::remove(cdx);
    auto t = Table::open(p, oo);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    TagDef d;
    d.name = "K";
    d.keyExpr = "K";
    t->createTag("", d);
    t->close();
    built += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetLabel(kindName(kind));
  state.counters["bound_ms"] = 1000 * bound / static_cast<double>(state.iterations());
  state.counters["ratio"] = built / bound;
}
BENCHMARK(BM_TagBuild1M)->Arg(RandomKeys)->Arg(NameKeys)->Arg(DateKeys)->Unit(benchmark::kMillisecond)->Iterations(5);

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

// Row saves as the server makes them for desktops: 8 threads, each with its own shared open of one
// indexed table, save 40 rows each (320 in all; a key moved, a number and a memo changed), with the
// undo file of row writes (first argument 1) and without it (0), at the usual commit level and at
// the full one (second argument 1: every save waits for the disk).
void BM_RowSaves8Threads(benchmark::State& state) {
  const bool undo = state.range(0) != 0, full = state.range(1) != 0;
  constexpr int kThreads = 8, kSaves = 40;
  std::string p = folder() + "/rowsaves.dbf";
  {
    auto t = Table::create(p, {{"NAME", 'C', 20, 0}, {"QTY", 'N', 10, 2}, {"NOTE", 'M', 10, 0}});
    for (uint32_t i = 0; i < 10000; ++i) {
      t->appendBlank();
      t->setString(0, keyOf(i));
      t->putMemo(2, "note " + std::to_string(i));
    }
    t->createTag("", {"NAME", "NAME", "", false, false});
    t->createTag("", {"QTY", "QTY", "", false, false});
  }
  int round = 0;
  for (auto _ : state) {
    ++round;
    std::vector<std::thread> threads;
    for (int w = 0; w < kThreads; ++w)
      threads.emplace_back([&, w] {
        OpenOptions o;
        o.undoFile = undo;
        o.flushToDisk = full;
        auto t = Table::open(p, o);
        for (int i = 0; i < kSaves; ++i) {
          const uint32_t r = static_cast<uint32_t>(1 + (w * kSaves + i) * 31 % 10000);
          t->goTo(r);
          if (!t->lockRecord(r)) continue;
          t->setString(0, keyOf(r * 7 + static_cast<uint32_t>(round)));
          t->setNumber(1, round * 100 + i);
          t->putMemo(2, "note " + std::to_string(round) + " " + std::to_string(i));
          t->unlockRecord(0);
        }
      });
    for (auto& th : threads) th.join();
  }
}
BENCHMARK(BM_RowSaves8Threads)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
