// Archive and extract 200 MB of table-like data (fixed-width records of text and digits, as DBF
// files hold) spread over 20 files; one pass each way, with and without a password.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/archive/archive.h"

namespace {

namespace fs = std::filesystem;
using namespace zorv::archive;

constexpr int64_t kFiles = 20;
constexpr int64_t kFileSize = 10 * 1000 * 1000;

// The folder and its 20 files are made once, on the first call, and later calls return the same
// path. Both benchmarks get here through addRequest before their timed loops, so generating the
// data is not measured. The process id in the name keeps concurrent runs apart.
const fs::path& workFolder() {
  static const fs::path folder = [] {
    fs::path p = fs::temp_directory_path() / ("zorv-archive-bench-" + std::to_string(::getpid()));
    fs::create_directories(p / "src");
    unsigned seed = 7;
    std::string record(200, ' ');
    for (int f = 0; f < kFiles; ++f) {
      std::ofstream out(p / "src" / ("table" + std::to_string(f) + ".dbf"), std::ios::binary);
      // 10,000,000 bytes at 200 per record gives exactly 50,000 records, so no file overshoots
      // kFileSize.
      for (int64_t written = 0; written < kFileSize; written += static_cast<int64_t>(record.size())) {
        // Unsigned arithmetic wraps, and the fixed starting seed makes the data the same on every
        // run.
        seed = seed * 1103515245u + 12345u;
        std::snprintf(record.data(), record.size(), " %08u GOODS ITEM %05u   %12.2f  %06u ", seed >> 3,
                      (seed >> 9) % 50000, (seed % 1000000) / 100.0, seed % 999983);
        // snprintf ends its text, about 50 characters, with a NUL; a space put over it keeps the
        // record plain text at its full 200 bytes.
        record[std::strlen(record.c_str())] = ' ';
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
      }
    }
    return p;
  }();
  return folder;
}

AddRequest addRequest(bool password) {
  const fs::path& w = workFolder();
  AddRequest r;
  // The archive lies beside src, not in it, so "*.*" cannot pick it up.
  r.archive = (w / "bench.ace").string();
  r.baseFolder = (w / "src").string();
  r.files = "*.*";
  r.password = password ? "password" : "";
  return r;
}

void BM_Archive(benchmark::State& state) {
  AddRequest r = addRequest(state.range(0) != 0);
  for (auto _ : state)
    if (add(r) != Ok) state.SkipWithError("add failed");
  state.SetBytesProcessed(state.iterations() * kFiles * kFileSize);
}

void BM_Extract(benchmark::State& state) {
  AddRequest a = addRequest(state.range(0) != 0);
  // Built outside the loop, so only extraction is timed.
  if (add(a) != Ok) state.SkipWithError("add failed");
  ExtractRequest r;
  r.archive = a.archive;
  r.password = a.password;
  r.target = (workFolder() / "dst").string();
  fs::create_directories(r.target);
  for (auto _ : state)
    if (extract(r) != Ok) state.SkipWithError("extract failed");
  state.SetBytesProcessed(state.iterations() * kFiles * kFileSize);
}

// Arg 0 runs without a password, Arg 1 with one.
BENCHMARK(BM_Archive)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Extract)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  fs::remove_all(workFolder(), ec);
  return 0;
}
