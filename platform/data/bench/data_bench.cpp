// What the framework costs per record over the in-memory source: walking, searching, appending.
#include <benchmark/benchmark.h>

#include "platform/data/memdataset.h"

namespace zorv::data {
namespace {

// Builds rows 1 to n, where N is i and NAME is "row i"; the fields are defined before Open() and
// the records appended after it.
std::unique_ptr<MemDataSet> Rows(int n) {
  auto ds = std::make_unique<MemDataSet>();
  ds->GetFieldDefs().Add("N", FieldType::Integer);
  ds->GetFieldDefs().Add("NAME", FieldType::String, 30);
  ds->Open();
  for (int i = 1; i <= n; ++i) ds->AppendRecord({int64_t(i), "row " + std::to_string(i)});
  return ds;
}

// The dataset is created and destroyed inside the timed loop, so the figure covers setup and
// release as well as the appends.
void BM_Append(benchmark::State& state) {
  for (auto _ : state) {
    auto ds = Rows(int(state.range(0)));
    benchmark::DoNotOptimize(ds->RecordCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Append)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WalkForward(benchmark::State& state) {
  auto ds = Rows(int(state.range(0)));
  // The field is looked up once, outside the timing; the same reference then reads whichever
  // record is current.
  Field& n = ds->FieldByName("N");
  for (auto _ : state) {
    int64_t sum = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) sum += n.AsInteger();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkForward)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LocateLast(benchmark::State& state) {
  auto ds = Rows(int(state.range(0)));
  // The key matches only the last row, "row 100000" for the registered size, so a search from
  // First() has the whole set ahead of it.
  std::string key = "row " + std::to_string(state.range(0));
  for (auto _ : state) {
    ds->First();
    benchmark::DoNotOptimize(ds->Locate("NAME", {key}, {true, false}));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LocateLast)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorv::data

BENCHMARK_MAIN();
