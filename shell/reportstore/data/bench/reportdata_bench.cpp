// Rows of a DBF table read through TzalZDFDataSet over the data server stand-in ("zdfTableDS"):
// open (the server reads the table), then First to Eof with every field read.
#include <benchmark/benchmark.h>

#include "platform/dataserver/session.h"
#include "platform/dataserver/tests/fixture.h"
#include "shell/reportstore/data/zdfdataset.h"

namespace {

using namespace zorv;
using dataserver::test::fd;

// The session is declared after the installation, so it is destroyed first, while the installation
// it opened still exists.
struct Rows {
  dataserver::test::Installation inst;
  std::unique_ptr<dataserver::Izdfoledatasession> session;
  explicit Rows(int count) {
    std::vector<dataserver::test::Row> rows;
    rows.reserve(size_t(count));
    // Row 13 becomes "13", "Name 13", "13.25" and "20240215"; the zero is put in for months 1 to
    // 9, so row 11 gets "20241215".
    for (int i = 0; i < count; ++i)
      rows.push_back({std::to_string(i), "Name " + std::to_string(i % 977), std::to_string(i % 1000) + ".25",
                      "2024" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "15"});
    inst.Table(inst.ent, "rows", {fd("ID", 'N', 8), fd("NAME", 'C', 30), fd("SUM", 'N', 12, 2), fd("DAY", 'D', 8)}, rows);
    session = std::make_unique<dataserver::Izdfoledatasession>();
    int32_t outcome = 0;
    session->OpenDatabase(inst.EntFile(), "", outcome, "u", "r");
  }
};

// The rows are built once outside the timed loop, while the data set is created inside it, so each
// iteration pays for its own open.
void BM_ReadTableThroughZDFDataSet(benchmark::State& state) {
  Rows rows(int(state.range(0)));
  int64_t read = 0;
  for (auto _ : state) {
    TzalZDFDataSet ds;
    ds.SetDSClassName("zdfTableDS");
    ds.GetParams().ParamByName("TABLENAME").SetAsString("rows");
    ds.Open();
    const int n = ds.FieldCount();
    for (ds.First(); !ds.Eof(); ds.Next()) {
      for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(ds.Fields(i).AsVariant());
      ++read;
    }
    // The counter runs on over all iterations, so after complete passes it is a multiple of the
    // row count; a pass of 99999 rows would leave a remainder.
    if (read % state.range(0) != 0) state.SkipWithError("rows missing");
  }
  state.SetItemsProcessed(read);
}
BENCHMARK(BM_ReadTableThroughZDFDataSet)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
