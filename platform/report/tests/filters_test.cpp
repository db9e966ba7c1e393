// The engine's text, CSV and HTML export filters over two prepared pages.
#include <gtest/gtest.h>

#include "platform/report/export.h"
#include "platform/report/filters.h"
#include "platform/report/registry.h"
#include "testutil.h"

namespace zorv::report {
namespace {

// Fills a report with two prepared pages directly, without running a preparation, so that the
// filters are tested on known positions. The tests hand such pages to ExportPreparedPages, which
// drives one filter and writes a temporary file, and then compare that file with the expected
// text. The right-hand text is added before the left-hand one, so a filter that wrote objects in
// stored order would put them the wrong way round. The band object has no place in the expected
// output.
TfrReport& TwoPages(TfrReport& report) {
  for (int p = 0; p < 2; ++p) {
    // A new list for each page, because the views in it are owned through unique_ptr.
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
  // In the text file 70 units are ten columns, so a four-letter word is followed by six spaces,
  // and a form feed stands between the pages. CSV has no page mark; a cell with a semicolon or a
  // quote is quoted and its quotes doubled.
  Case cases[] = {
      {std::make_unique<TfrTextExportFilter>(),
       test::cp("Итог      B0\r\n\r\na;\"b\"\r\n\fИтог      B1\r\n\r\na;\"b\"\r\n")},
      {std::make_unique<TfrCSVExportFilter>(),
       test::cp("Итог;B0\r\n\"a;\"\"b\"\"\"\r\nИтог;B1\r\n\"a;\"\"b\"\"\"\r\n")},
  };
  for (Case& c : cases) {
    // Each filter writes over the file of the one before, and the comparison comes before the next
    // export.
    const std::string file = testing::TempDir() + "filter.out";
    ExportPreparedPages(report, *c.filter, file);
    EXPECT_EQ(test::ReadFile(file), c.expected);
  }
  TfrHTMLExportFilter html;
  ExportPreparedPages(report, html, testing::TempDir() + "filter.html");
  std::string page = test::ReadFile(testing::TempDir() + "filter.html");
  // The position and width are the object's own x, y and dx in pixels.
  EXPECT_NE(page.find("left:0px;top:32px;width:70px\">Итог</div>"), std::string::npos) << page;
  EXPECT_NE(page.find("a;&quot;b&quot;"), std::string::npos);
}

// Seen in the stock report's text file: numbers printed from the left edge of their right-aligned
// cells, and a blank line after every few rows of 20 units.
TEST(ExportFilters, TextKeepsAlignmentAndOneLinePerRow) {
  TfrReport report;
  std::vector<std::unique_ptr<TfrView>> objects;
  auto add = [&](int x, int y, int dx, uint8_t alignment, std::string text) {
    auto m = std::make_unique<TfrMemoView>();
    m->x = x, m->y = y, m->dx = dx, m->dy = 20;
    m->Alignment = alignment;
    m->Memo = {test::cp(text.c_str())};
    objects.push_back(std::move(m));
  };
  // 140 units are 20 columns; four letters leave 16, half of them in front.
  add(0, 0, 140, alCenter, "Итог");
  const struct {
    int y;
    const char* name;
    const char* number;
  } rows[] = {{40, "a", "1,50"}, {60, "bb", "12,25"}, {80, "c", "100,00"}, {100, "d", "7"}};
  // The number cell ends at column 20 whatever its length: "a", 15 spaces and "1,50" make 20, and
  // for "12,25" there is one space less after a name one letter longer.
  for (const auto& r : rows) {
    add(0, r.y, 70, alLeft, r.name);
    add(70, r.y, 70, alRight, r.number);
  }
  // x 21 is column 3, so the sign lands between "d" and its number although it was added last.
  add(21, 103, 40, alLeft, "+");  // three units lower: the same line, later on it
  report.PreparedPages.AddPage(300, 300, 0, objects);
  TfrTextExportFilter text;
  const std::string file = testing::TempDir() + "aligned.txt";
  ExportPreparedPages(report, text, file);
  EXPECT_EQ(test::ReadFile(file), test::cp("        Итог\r\n"
                                           "\r\n"
                                           "a               1,50\r\n"
                                           "bb             12,25\r\n"
                                           "c             100,00\r\n"
                                           "d  +               7\r\n"));
  TfrHTMLExportFilter html;
  ExportPreparedPages(report, html, testing::TempDir() + "aligned.html");
  // The text ends at "<", so this also shows that the number has no padding in HTML, where the
  // style does the aligning.
  EXPECT_NE(test::ReadFile(testing::TempDir() + "aligned.html").find("width:70px;text-align:right\">12,25<"),
            std::string::npos);
}

TEST(ExportFilters, RegisteredOnceInTheEnginesList) {
  // The list belongs to the process, so counts are taken relative to what it already holds.
  const size_t before = frExportFilters().size();
  RegisterStandardExportFilters();
  // The second call must add nothing: three filters in all, not six.
  RegisterStandardExportFilters();
  EXPECT_EQ(frExportFilters().size(), before + 3);
  UnRegisterStandardExportFilters();
  EXPECT_EQ(frExportFilters().size(), before);
}

}  // namespace
}  // namespace zorv::report
