// Preparation of a 10,000-row report into pages: a group every 50 rows with a header and a footer
// of totals, page headers and footers with Page#, a summary. The second argument adds TotalPages
// to the page footer, which takes a second pass.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <QApplication>

#include "platform/data/memdataset.h"
#include "platform/report/engine.h"
#include "platform/report/pdf.h"
#include "platform/report/render.h"
#include "platform/ui/dispatcher.h"

namespace {

using namespace zorv;
using namespace zorv::report;

// Places one text object 18 units high and sets its number format; a format of 0 leaves the value
// without any formatting chosen here. The pointer is only for further settings, as the object was
// made through the page.
TfrMemoView* Memo(TfrPage& page, int x, int y, int width, const std::string& text, int32_t format = 0) {
  TfrMemoView* memo = page.AddMemo({}, x, y, width, 18, text);
  memo->Format = format;
  return memo;
}

struct Fixture {
  Fixture(int rows, bool totalPages) {
    table.GetFieldDefs().Add("GRP", data::FieldType::Integer);
    table.GetFieldDefs().Add("NAME", data::FieldType::String, 30);
    table.GetFieldDefs().Add("QTY", data::FieldType::Integer);
    table.GetFieldDefs().Add("PRICE", data::FieldType::Float);
    table.Open();
    // Row 60 shows the pattern: group 60 / 50 = 1, QTY 60 % 7 + 1 = 5 and PRICE 10.0 + 8 * 0.25 =
    // 12.00. With 10,000 rows there are 200 groups.
    for (int i = 0; i < rows; ++i)
      table.AppendRecord({int64_t(i / 50), "Goods item " + std::to_string(i), int64_t(i % 7 + 1), 10.0 + i % 13 * 0.25});
    source.SetDataSet(&table);
    // The names given to this page and its data set form the path in the memos' [Data.Rows.…]
    // expressions and in the band's "DialogForm._Rows", so a rename here has to be made there too.
    TfrPage* data = report.AddPage(PageType::Dialog);
    data->Name = "Data";
    data->Caption = "~";
    data->Add(std::make_unique<TfrDataSetControl>())->Name = "Rows";
    static_cast<TfrDataSetControl*>(data->FindObject("Rows"))->SetDataSource(&source);
    TfrPage& page = *report.AddPage();
    const int32_t money = MakeFormat(fcNumber, 2, 2, ',');
    page.AddBand(BandType::PageHeader, "PageHeader1", 40, 20);
    Memo(page, 40, 40, 300, "Goods by group, page [Page#]");
    page.AddBand(BandType::GroupHeader, "GroupHeader1", 70, 20)->GroupCondition = "[Data.Rows.GRP]";
    Memo(page, 40, 70, 300, "Group [Data.Rows.GRP]");
    page.AddBand(BandType::MasterData, "MasterData1", 100, 18, "DialogForm._Rows");
    Memo(page, 40, 100, 40, "[Line#]");
    Memo(page, 80, 100, 300, "[Data.Rows.NAME]");
    Memo(page, 380, 100, 60, "[Data.Rows.QTY]");
    Memo(page, 440, 100, 80, "[Data.Rows.PRICE]", money);
    Memo(page, 520, 100, 100, "[[Data.Rows.QTY] * [Data.Rows.PRICE]]", money);
    page.AddBand(BandType::GroupFooter, "GroupFooter1", 130, 20);
    Memo(page, 40, 130, 300, "Rows: [COUNT(MasterData1)]");
    Memo(page, 520, 130, 100, "[SUM([Data.Rows.QTY] * [Data.Rows.PRICE], MasterData1)]", money);
    page.AddBand(BandType::ReportSummary, "Summary1", 160, 20);
    Memo(page, 520, 160, 100, "[SUM([Data.Rows.QTY] * [Data.Rows.PRICE], MasterData1)]", money);
    page.AddBand(BandType::PageFooter, "PageFooter1", 1060, 20);
    Memo(page, 40, 1060, 300, totalPages ? "- [Page#] of [TotalPages] -" : "- [Page#] -");
  }
  // Members are destroyed in reverse order: the report goes first, then the source it reads
  // through, then the table behind that source. Keep this order.
  data::MemDataSet table;
  data::DataSource source;
  TfrReport report;
};

void BM_Prepare10000Rows(benchmark::State& state) {
  // Built before the loop, so filling the table and laying out the report stay out of the measured
  // time.
  Fixture fixture(int(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    if (!fixture.report.RunPreparation()) state.SkipWithError("preparation refused");
    benchmark::DoNotOptimize(fixture.report.PreparedPages.Count());
  }
  state.counters["pages"] = fixture.report.PreparedPages.Count();
  // Counts source rows, not pages: 3 iterations over 10,000 rows report 30,000 items, from which
  // the library derives rows per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Prepare10000Rows)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);

// The same report prepared with real font metrics and written as PDF (fonts embedded).
void BM_PdfOf10000Rows(benchmark::State& state) {
  // The metrics are shared by the whole program, so they are set before the first preparation and
  // cleared again after the last one.
  SetTextMetrics(std::make_shared<QtTextMetrics>());
  Fixture fixture(int(state.range(0)), false);
  const std::string file = "/tmp/zorv_report_bench.pdf";
  for (auto _ : state) {
    if (!fixture.report.RunPreparation()) state.SkipWithError("preparation refused");
    std::string error;
    if (!ExportToPdf(fixture.report.PreparedPages, file, &error)) state.SkipWithError(error.c_str());
  }
  state.counters["pages"] = fixture.report.PreparedPages.Count();
  std::remove(file.c_str());
  SetTextMetrics(nullptr);
}
BENCHMARK(BM_PdfOf10000Rows)->Args({10000})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // QApplication keeps references to its argc and argv, so these stay alive for all of main. They
  // are separate from the real arguments, which go to the benchmark library alone.
  static char name[] = "zorv_report_bench";
  int qtArgc = 1;
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  zorv::ui::bindUiThread();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zorv::ui::unbindUiThread();
  return 0;
}
