// The table export: cells placed by coordinates with the tolerance, pages one below the other, the
// page header once, and the written workbook read back (merges, number formats, header style).
#include <zip.h>

#include <gtest/gtest.h>

#include "platform/report/export.h"
#include "platform/report/report.h"
#include "shell/reports/TableExcelExport.h"
#include "testutil.h"

namespace zorv {
namespace {

using report::BandType;

std::unique_ptr<report::TfrMemoView> Memo(BandType band, int x, int y, int w, int h, const std::string& text,
                                          int32_t format = 0) {
  auto m = std::make_unique<report::TfrMemoView>();
  m->Name = "M";
  m->x = x, m->y = y, m->dx = w, m->dy = h;
  m->Memo = report::SplitLines(text);
  m->ParentBandType = int8_t(band);
  m->Format = format;
  return m;
}

std::string ZipEntry(const std::string& file, const char* name) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (!archive) return {};
  std::string out;
  if (zip_file_t* entry = zip_fopen(archive, name, 0)) {
    char buffer[4096];
    for (zip_int64_t n; (n = zip_fread(entry, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    zip_fclose(entry);
  }
  zip_close(archive);
  return out;
}

// Two pages: a title, a header row repeated on both pages, data rows with numbers and a date.
report::TfrReport& TwoPageReport(report::TfrReport& report) {
  const int32_t money = report::MakeFormat(report::fcNumber, 2, 2, ',');
  for (int page = 0; page < 2; ++page) {
    std::vector<std::unique_ptr<report::TfrView>> objects;
    if (page == 0) objects.push_back(Memo(BandType::ReportTitle, 10, 10, 300, 20, report::test::cp("Ведомость\r\n")));
    objects.push_back(Memo(BandType::PageHeader, 10, 40, 100, 20, report::test::cp("Товар")));
    objects.push_back(Memo(BandType::PageHeader, 110, 40, 100, 20, report::test::cp("Сумма")));
    int y = 60;
    for (int row = 0; row < 2; ++row, y += 20) {
      objects.push_back(Memo(BandType::MasterData, 10, y, 100, 20, report::test::cp("Клей")));
      objects.push_back(Memo(BandType::MasterData, 113, y, 97, 20, "1 234,50", money));
    }
    objects.push_back(Memo(BandType::MasterData, 10, y, 200, 20, "15.03.2026", report::MakeFormat(report::fcDate, 0)));
    objects.push_back(Memo(BandType::PageFooter, 10, 1000, 100, 20, "footer"));
    report.PreparedPages.AddPage(794, 1123, 0, objects);
  }
  return report;
}

TEST(TableExport, CellsFollowTheCoordinates) {
  report::TfrReport report;
  TTableExcelExport filter;
  std::vector<std::string> opened;
  filter.Open = [&](const std::string& f) { opened.push_back(f); };
  const std::string file = testing::TempDir() + "table.xlsx";
  report::ExportPreparedPages(TwoPageReport(report), filter, file);
  EXPECT_EQ(opened, std::vector<std::string>{file});
  EXPECT_EQ(filter.TitleText(), report::test::cp("Ведомость\x1E"));

  std::string sheet = ZipEntry(file, "xl/worksheets/sheet1.xml");
  std::string styles = ZipEntry(file, "xl/styles.xml");
  std::string strings = ZipEntry(file, "xl/sharedStrings.xml");
  ASSERT_FALSE(sheet.empty());
  // The header once (page 1 only), the data of both pages.
  size_t headers = 0;
  for (size_t p = strings.find("Товар"); p != std::string::npos; p = strings.find("Товар", p + 1)) ++headers;
  EXPECT_EQ(headers, 1u);
  EXPECT_NE(sheet.find("<v>1234.5</v>"), std::string::npos);
  EXPECT_NE(styles.find("formatCode=\"0.00\""), std::string::npos);
  EXPECT_NE(styles.find("formatCode=\"dd.mm.yyyy\""), std::string::npos);
  EXPECT_NE(styles.find("FF99CCFF"), std::string::npos);
  EXPECT_NE(styles.find("<b/>"), std::string::npos);
  EXPECT_NE(styles.find("thin"), std::string::npos);
  // The date spans both columns; the title line spans the header's columns (row 1).
  EXPECT_NE(sheet.find("<mergeCell ref=\"A1:B1\"/>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("mergeCells"), std::string::npos);
}

TEST(TableExport, EdgesWithinTheToleranceShareAColumnAndPagesFollowEachOther) {
  struct Case {
    int secondLeft;
    int columns;
  };
  for (const Case& c : {Case{105, 2}, Case{106, 3}}) {
    report::TfrReport report;
    std::vector<std::unique_ptr<report::TfrView>> objects;
    objects.push_back(Memo(BandType::MasterData, 10, 10, 90, 20, "a"));   // 10 .. 100
    objects.push_back(Memo(BandType::MasterData, c.secondLeft - 5, 30, 100, 20, "b"));
    objects.push_back(Memo(BandType::MasterData, c.secondLeft, 50, 100, 20, "c"));
    report.PreparedPages.AddPage(794, 1123, 0, objects);
    report.PreparedPages.AddPage(794, 1123, 0, objects);
    TTableExcelExport filter;
    struct Recorder : report::TfrExportFilter {
      TTableExcelExport& inner;
      explicit Recorder(TTableExcelExport& f) : inner(f) {}
      void OnBeginDoc() override { inner.OnBeginDoc(); }
      void OnBeginPage(int i) override { inner.OnBeginPage(i); }
      void OnData(int x, int y, report::TfrView& v) override { inner.OnData(x, y, v); }
      void OnEndPage() override { inner.OnEndPage(); }
      void OnEndDoc() override { inner.OnEndDoc(); }
    } recorder(filter);
    report::ExportPreparedPages(report, recorder, "");
    const auto& cells = filter.Cells();
    ASSERT_EQ(cells.size(), 6u);
    int columns = 0;
    for (const auto& cell : cells) columns = std::max(columns, cell.rightColumn);
    EXPECT_EQ(columns, c.columns + 1) << c.secondLeft;  // the right edges add one
    EXPECT_EQ(cells[2].column != cells[1].column, c.columns == 3);
    // Page 2 lies below page 1: its offset is the largest y (50) plus 10.
    EXPECT_EQ(cells[3].y, 10 + 60);
  }
}

TEST(TableExport, ATextThatIsNoNumberStopsTheExport) {
  report::TfrReport report;
  std::vector<std::unique_ptr<report::TfrView>> objects;
  objects.push_back(Memo(BandType::MasterData, 10, 10, 90, 20, "12 abc", report::MakeFormat(report::fcNumber, 0)));
  report.PreparedPages.AddPage(794, 1123, 0, objects);
  TTableExcelExport filter;
  filter.Open = [](const std::string&) {};
  EXPECT_THROW(report::ExportPreparedPages(report, filter, testing::TempDir() + "bad.xlsx"), std::runtime_error);
}

}  // namespace
}  // namespace zorv
