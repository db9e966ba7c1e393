// The demo's orders report: the kept template is what the code builds, it prepares into the pages
// of the golden dump (page, object, rectangle, text), and it makes a readable PDF.
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "demo/reports/orders.h"
#include "platform/base/dates.h"
#include "platform/base/process.h"
#include "platform/report/pdf.h"
#include "testutil.h"

namespace zorv::demo {
namespace {

TEST(OrdersReport, KeptTemplateIsTheOneTheCodeBuilds) {
  report::test::ExpectGolden(ZORV_DEMO_REPORTS "/orders.frf", MakeOrdersTemplate()->SaveToString());
}

// The kept template prepared over the demo's data on a fixed date.
void Prepare(report::TfrReport& report, OrdersData& data) {
  report.LoadFromString(report::test::ReadFile(ZORV_DEMO_REPORTS "/orders.frf"));
  BindOrders(report, data);
  report.Clock = [] { return data::DateTime{base::julianFromYmd(2026, 4, 1), 0}; };
  ASSERT_TRUE(report.RunPreparation());
}

TEST(OrdersReport, PreparesIntoTheGoldenPages) {
  report::TfrReport report;
  OrdersData data;
  Prepare(report, data);
  EXPECT_TRUE(report.MessageList.empty());
  report::test::ExpectGolden(ZORV_DEMO_REPORTS "/orders.pages.txt", report.PreparedPages.Dump());
}

std::string RunTool(const std::vector<std::string>& argv) {
  std::string output;
  EXPECT_EQ(base::runProcess(argv, &output), 0) << argv[0];
  return output;
}

// The PDF a person would open: as many pages as were prepared, the Cyrillic texts of page 1
// readable by a PDF text extractor (text, not outlines), every font embedded.
TEST(OrdersReport, PdfHasThePagesAndTheCyrillicTextsOfPageOne) {
  report::TfrReport report;
  OrdersData data;
  Prepare(report, data);
  ASSERT_GT(report.PreparedPages.Count(), 1);
  const std::string pdf = testing::TempDir() + "orders.pdf";
  std::string error;
  ASSERT_TRUE(report::ExportToPdf(report.PreparedPages, pdf, &error)) << error;
  if (!std::filesystem::exists(ZORV_PDFTOTEXT)) GTEST_SKIP() << "pdftotext is not installed (tools/setup installs it)";

  std::string info = RunTool({ZORV_PDFINFO, pdf});
  std::istringstream pages(info.substr(std::min(info.size(), info.find("Pages:") + 6)));
  int pageCount = 0;
  pages >> pageCount;
  EXPECT_EQ(pageCount, report.PreparedPages.Count()) << info;
  std::string page1 = RunTool({ZORV_PDFTOTEXT, "-f", "1", "-l", "1", "-enc", "UTF-8", pdf, "-"});
  for (const char* text : {"Заказы покупателей", "Покупатель: ЗАО Вектор", "Клей ПВА 1 кг", "Итого по заказу:"})
    EXPECT_NE(page1.find(text), std::string::npos) << text << "\n" << page1;
  // pdffonts: name, type, encoding, then "emb sub uni object generation" at the end of each line.
  std::istringstream fonts(RunTool({ZORV_PDFFONTS, pdf}));
  std::string line;
  int listed = 0;
  for (int n = 0; std::getline(fonts, line); ++n) {
    if (n < 2) continue;  // the header and its underline
    std::vector<std::string> columns;
    std::istringstream words(line);
    for (std::string w; words >> w;) columns.push_back(w);
    ASSERT_GE(columns.size(), 5u) << line;
    EXPECT_EQ(columns[columns.size() - 5], "yes") << "not embedded: " << line;
    ++listed;
  }
  EXPECT_GT(listed, 0);
}

}  // namespace
}  // namespace zorv::demo
