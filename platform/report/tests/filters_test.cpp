// The engine's text, CSV and HTML export filters over two prepared pages.
#include <gtest/gtest.h>

#include "platform/report/export.h"
#include "platform/report/filters.h"
#include "platform/report/registry.h"
#include "testutil.h"

namespace zorv::report {
namespace {

TfrReport& TwoPages(TfrReport& report) {
  for (int p = 0; p < 2; ++p) {
    std::vector<std::unique_ptr<TfrView>> objects;
    auto add = [&](int x, int y, std::string text) {
      auto m = std::make_unique<TfrMemoView>();
      m->x = x, m->y = y, m->dx = 70, m->dy = 16;
      m->Memo = SplitLines(text);
      objects.push_back(std::move(m));
    };
    add(70, 32, "B" + std::to_string(p));
    add(0, 32, test::cp("Итог"));
    add(0, 64, "a;\"b\"");
    objects.push_back(std::make_unique<TfrBandView>());
    report.PreparedPages.AddPage(300, 300, 0, objects);
  }
  return report;
}

TEST(ExportFilters, TextCsvAndHtml) {
  TfrReport report;
  TwoPages(report);
  struct Case {
    std::unique_ptr<CollectingFilter> filter;
    std::string expected;
  };
  Case cases[] = {
      {std::make_unique<TfrTextExportFilter>(),
       test::cp("Итог      B0\r\n\r\na;\"b\"\r\n\fИтог      B1\r\n\r\na;\"b\"\r\n")},
      {std::make_unique<TfrCSVExportFilter>(),
       test::cp("Итог;B0\r\n\"a;\"\"b\"\"\"\r\nИтог;B1\r\n\"a;\"\"b\"\"\"\r\n")},
  };
  for (Case& c : cases) {
    const std::string file = testing::TempDir() + "filter.out";
    ExportPreparedPages(report, *c.filter, file);
    EXPECT_EQ(test::ReadFile(file), c.expected);
  }
  TfrHTMLExportFilter html;
  ExportPreparedPages(report, html, testing::TempDir() + "filter.html");
  std::string page = test::ReadFile(testing::TempDir() + "filter.html");
  EXPECT_NE(page.find("left:0px;top:32px;width:70px\">Итог</div>"), std::string::npos) << page;
  EXPECT_NE(page.find("a;&quot;b&quot;"), std::string::npos);
}

TEST(ExportFilters, RegisteredOnceInTheEnginesList) {
  const size_t before = frExportFilters().size();
  RegisterStandardExportFilters();
  RegisterStandardExportFilters();
  EXPECT_EQ(frExportFilters().size(), before + 3);
  UnRegisterStandardExportFilters();
  EXPECT_EQ(frExportFilters().size(), before);
}

}  // namespace
}  // namespace zorv::report
