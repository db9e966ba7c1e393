// Datasets over script objects and the script-array codec: 100,000 rows read through a
// TZorvDataset from a TRowTable script object of a real VM session, and arrays written as array
// strings and read back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "platform/vm/zorvvm.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/tests/scriptrows.h"
#include "shell/core/zalArraysFuncs.h"

namespace {

using namespace zorv;

constexpr int kRows = 100000;

// One session with a script object of kRows rows (code, name, sum, date), made once.
struct RowSession {
  RowSession() {
    std::string state = (std::filesystem::temp_directory_path() / "zorv-scriptdata-bench").string();
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    vmSetScriptPath(ZORV_SHELL_SCRIPTS);
    vm = dynvmCreate(0, 2);
    ActiveConfig.RTVM = vm;
    RunBdllFunction(vm, "rowtable Loaded");
    obj = testing::NewRowTable(
        {{"CODE", 'N', 8, 0, {}}, {"NAME", 'C', 20, 0, {}}, {"SUM", 'N', 12, 2, {}}, {"DAY", 'D', 8, 0, {}}}, {});
    xbsCall(obj, "Fill", {XbsArg::Int(kRows)});
  }
  DynVMSession* vm = nullptr;
  int32_t obj = 0;
};

RowSession& Session() {
  static RowSession s;
  return s;
}

// Every record from the first to the last, each field's value read, as a grid or a report does.
void BM_ReadRowsThroughDataset(benchmark::State& state) {
  RowSession& s = Session();
  auto ds = testing::OpenScriptDataset(s.obj, state.range(0) != 0);
  int64_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    double sum = 0;
    for (ds.ds->First(); !ds.ds->Eof(); ds.ds->Next()) {
      sum += double(ds.ds->Fields(0).AsInteger()) + ds.ds->Fields(2).AsFloat();
      benchmark::DoNotOptimize(ds.ds->Fields(1).AsString());
      benchmark::DoNotOptimize(ds.ds->Fields(3).AsDate());
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
  }
  if (rows != kRows) state.SkipWithError("not every row was read");
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ReadRowsThroughDataset)->Arg(0)->Arg(1)->ArgName("binder")->Unit(benchmark::kMillisecond)->Iterations(3);

// A flat array of n elements (texts, numbers, dates, logicals in turn) as an array string and back.
ListArray MakeArray(int n) {
  ListArray a;
  for (int i = 0; i < n; ++i) {
    switch (i % 4) {
      case 0: a.items.push_back({"C" + std::to_string(i % 100), nullptr}); break;
      case 1: a.items.push_back({"N" + std::to_string(i % 10), nullptr}); break;
      case 2: a.items.push_back({"LT", nullptr}); break;
      default: a.items.push_back({"N" + std::to_string(i % 7), nullptr}); break;
    }
  }
  return a;
}

void BM_ArrayStringWriteRead(benchmark::State& state) {
  ListArray a = MakeArray(int(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string s = WriteArrayString(a);
    auto back = ReadArrayString(s);
    bytes = s.size();
    benchmark::DoNotOptimize(back);
  }
  state.counters["bytes"] = double(bytes);
}
// 7,000 such elements come close to the 65,535 bytes an array string of width 2 can address.
BENCHMARK(BM_ArrayStringWriteRead)->Arg(1000)->Arg(7000)->Unit(benchmark::kMillisecond);

// 10,000 elements through the exports: set one by one into a list array, read one by one.
void BM_ListArray10000SetGet(benchmark::State& state) {
  const std::string empty("#52A\0\0|@", 8);
  for (auto _ : state) {
    TZorv5Variant result{};
    TZorv5StrToListArrayParams parse{empty.data(), empty.size(), &result};
    DoZorv5StrToListArray(&parse);
    int32_t handle = int32_t(result.Integer);
    int32_t zero = 0;
    TZorv5SetListArrayElementParams size{handle, &zero, 1, "A", "10000", 5};
    DoZorv5SetListArrayElement(&size);
    for (int32_t i = 1; i <= 10000; ++i) {
      std::string value = std::to_string(i);
      TZorv5SetListArrayElementParams set{handle, &i, 1, "N", value.data(), value.size()};
      DoZorv5SetListArrayElement(&set);
    }
    for (int32_t i = 1; i <= 10000; ++i) {
      TZorv5GetListArrayElementParams get{handle, &i, 1, nullptr, &result};
      DoZorv5GetListArrayElement(&get);
    }
    ResetArrayFuncs();
  }
}
BENCHMARK(BM_ListArray10000SetGet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
