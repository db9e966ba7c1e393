// The table export: cells placed by coordinates with the tolerance, pages one below the other, the
// page header once, and the written workbook read back (merges, number formats, header style).
#include <zip.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/base/dates.h"
#include "platform/base/tests/tempdir.h"
#include "platform/report/engine.h"
#include "platform/report/export.h"
#include "platform/report/report.h"
#include "platform/ui/dialogs.h"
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

// A number goes into the sheet as the value the engine printed, with as many decimal places as it
// printed: the engine's own text of each kind of number format is read back.
TEST(TableExport, NumbersReadBackAsTheEnginePrintedThem) {
  struct Case {
    int index, decimals;
    char separator;
    double value;
    const char* numberFormat;
  };
  for (const Case& c : {Case{2, 2, ',', 1234.5, "0.00"}, Case{3, 0, ',', 1234, "0"}, Case{2, 0, ',', -12345, "0"},
                        Case{1, 0, ',', -5, "0"}, Case{1, 3, ',', 46.5, "0.000"}, Case{0, 2, ',', 12.5, "0.0"},
                        Case{0, 2, ',', 1234.25, "0.00"}, Case{1, 2, 0, 12.5, "0.00"}, Case{4, 2, ',', 7.25, "0.00"}}) {
    auto view = Memo(BandType::MasterData, 10, 10, 90, 20, "", report::MakeFormat(report::fcNumber, c.index, c.decimals, c.separator));
    if (c.index == 4) view->FormatStr = "0.00";
    const std::string printed = report::FormatValue(*view, report::Value(c.value));
    SCOPED_TRACE(printed);
    view->Memo = {printed};
    TTableExcelExport filter;
    filter.OnBeginDoc();
    filter.OnBeginPage(0);
    filter.OnData(10, 10, *view);
    ASSERT_EQ(filter.Cells().size(), 1u);
    EXPECT_EQ(filter.Cells()[0].value, report::Value(c.value));
    EXPECT_EQ(filter.Cells()[0].numberFormat, c.numberFormat);
  }
}

// Dates and times are read back by the display format that printed them and keep that format in the
// sheet; a logical object's bare number becomes its part of the format.
TEST(TableExport, DatesTimesAndLogicalsKeepTheirDisplayFormats) {
  auto custom = [](int cls, const char* formatText) {
    auto m = Memo(BandType::MasterData, 10, 10, 90, 20, "", report::MakeFormat(cls, 4));
    m->FormatStr = formatText;
    return m;
  };
  struct Case {
    const char* what;
    std::unique_ptr<report::TfrMemoView> view;
    std::string text;
    report::Value value;
    std::string numberFormat;
    std::string cellText;
  };
  const int32_t day15 = base::julianFromYmd(2026, 3, 15);
  std::vector<Case> cases;
  cases.push_back({"short date", Memo(BandType::MasterData, 10, 10, 90, 20, "", report::MakeFormat(report::fcDate, 0)),
                   "15.03.2026", data::Date{day15}, "dd.mm.yyyy", "15.03.2026"});
  cases.push_back({"two-digit year", Memo(BandType::MasterData, 10, 10, 90, 20, "", report::MakeFormat(report::fcDate, 1)),
                   "15.03.26", data::Date{day15}, "dd.mm.yy", "15.03.26"});
  cases.push_back({"year first", Memo(BandType::MasterData, 10, 10, 90, 20, "", report::MakeFormat(report::fcDate, 3)),
                   "2026-03-15", data::Date{day15}, "yyyy-mm-dd", "2026-03-15"});
  cases.push_back({"own date and time", custom(report::fcDate, "d.m.yy hh:nn"), "15.3.26 14:07",
                   data::DateTime{day15, (14 * 60 + 7) * 60000}, "d.m.yy hh:mm", "15.3.26 14:07"});
  cases.push_back({"time", Memo(BandType::MasterData, 10, 10, 90, 20, "", report::MakeFormat(report::fcTime, 2)),
                   "14:07", data::Time{(14 * 60 + 7) * 60000}, "hh:mm", "14:07"});
  cases.push_back({"own time with text", custom(report::fcTime, "h \"h\" nn"), "9 h 05", data::Time{(9 * 60 + 5) * 60000},
                   "h \"h\" mm", "9 h 05"});
  cases.push_back({"logical number", Memo(BandType::MasterData, 10, 10, 90, 20, "", report::MakeFormat(report::fcBoolean, 1)),
                   "1", report::test::cp("Да"), "", report::test::cp("Да")});
  cases.push_back({"logical zero", Memo(BandType::MasterData, 10, 10, 90, 20, "", report::MakeFormat(report::fcBoolean, 2)),
                   "0", std::string("_"), "", "_"});
  cases.push_back({"logical printed", Memo(BandType::MasterData, 10, 10, 90, 20, "", report::MakeFormat(report::fcBoolean, 1)),
                   report::test::cp("Нет"), report::test::cp("Нет"), "", report::test::cp("Нет")});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTableExcelExport filter;
    filter.OnBeginDoc();
    filter.OnBeginPage(0);
    c.view->Memo = {c.text};
    filter.OnData(10, 10, *c.view);
    ASSERT_EQ(filter.Cells().size(), 1u);
    const auto& cell = filter.Cells()[0];
    EXPECT_EQ(cell.value, c.value);
    EXPECT_EQ(cell.numberFormat, c.numberFormat);
    EXPECT_EQ(cell.text, c.cellText);
  }
  for (const char* bad : {"31.02.2026", "15.03", "15.03.2026 1"}) {
    TTableExcelExport filter;
    filter.OnBeginDoc();
    auto view = Memo(BandType::MasterData, 10, 10, 90, 20, bad, report::MakeFormat(report::fcDate, 0));
    EXPECT_THROW(filter.OnData(10, 10, *view), std::runtime_error) << bad;
  }

  // Written: the time is a fraction of a day under its own format.
  report::TfrReport report;
  std::vector<std::unique_ptr<report::TfrView>> objects;
  objects.push_back(Memo(BandType::MasterData, 10, 10, 90, 20, "18:00", report::MakeFormat(report::fcTime, 2)));
  report.PreparedPages.AddPage(794, 1123, 0, objects);
  TTableExcelExport filter;
  filter.Open = [](const std::string&) {};
  const std::string file = testing::TempDir() + "times.xlsx";
  report::ExportPreparedPages(report, filter, file);
  EXPECT_NE(ZipEntry(file, "xl/styles.xml").find("formatCode=\"hh:mm\""), std::string::npos);
  EXPECT_NE(ZipEntry(file, "xl/worksheets/sheet1.xml").find("<v>0.75</v>"), std::string::npos);
}

// A target the workbook cannot be written to is told in the user's words with the file's name (the
// preview puts it under its own first line); nothing is left and nothing opens.
TEST(TableExport, AnUnwritableTargetIsToldInRussian) {
  base::testing::TempDir folder;
  folder.write("Отчёты", "a file where a folder is expected");
  const std::string file = folder / "Отчёты/Остатки.xlsx";
  report::TfrReport report;
  TwoPageReport(report);
  TTableExcelExport filter;
  std::vector<std::string> opened;
  filter.Open = [&](const std::string& f) { opened.push_back(f); };
  try {
    report::ExportPreparedPages(report, filter, file);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    std::string message = e.what();
    const std::string name = report::test::cp(file.c_str());
    ASSERT_NE(message.find(name), std::string::npos) << message;
    EXPECT_EQ(message.rfind(report::test::cp("Папка не найдена"), 0), 0u) << message;
    message.erase(message.find(name), name.size());
    EXPECT_EQ(std::count_if(message.begin(), message.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }), 0)
        << "words of the writer in English: " << message;
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// A disk that fills while the workbook is written (a file size limit stands in for it): the export
// fails, the workbook it was to replace is kept, nothing else is left in the folder, nothing opens.
TEST(TableExport, AFailedWriteKeepsTheOldWorkbookAndLeavesNoHalfFile) {
  base::testing::TempDir folder;
  const std::string file = folder.write("Мои отчёты/Остатки склада.xlsx", "old workbook");
  report::TfrReport report;
  TwoPageReport(report);
  TTableExcelExport filter;
  std::vector<std::string> opened;
  filter.Open = [&](const std::string& f) { opened.push_back(f); };
  {
    base::testing::FileSizeLimit full(2000);
    try {
      report::ExportPreparedPages(report, filter, file);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      // The message names the file in the system's code page, as the preview reads it.
      EXPECT_NE(std::string(e.what()).find(report::test::cp("Мои отчёты/Остатки склада.xlsx")), std::string::npos)
          << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(report::test::cp("Недостаточно места на диске: "), 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(folder.read("Мои отчёты/Остатки склада.xlsx"), "old workbook");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "Мои отчёты"), {}), 1);
  EXPECT_TRUE(opened.empty());
  // With room the same export replaces it.
  TTableExcelExport again;
  again.Open = [&](const std::string& f) { opened.push_back(f); };
  report::ExportPreparedPages(report, again, file);
  EXPECT_NE(ZipEntry(file, "xl/sharedStrings.xml").find("Товар"), std::string::npos);
  EXPECT_EQ(opened, std::vector<std::string>{file});
}
// The written workbook goes to the desktop's program for it; a desktop without one (no xdg-open on
// the PATH) is told so with the file's name, instead of the export ending in silence.
TEST(TableExport, ADesktopThatCannotOpenTheWorkbookSaysSoAndTheFileStays) {
  base::testing::TempDir folder;
  const std::string file = folder / "Мои отчёты/Остатки склада.xlsx";
  std::filesystem::create_directories(folder / "Мои отчёты");
  std::filesystem::create_directories(folder / "bin");
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (folder / "bin").c_str(), 1);
  std::vector<std::string> said;
  auto previous = ui::setMessageBoxHook([&](const ui::MessageBoxParams& p) -> std::optional<int> {
    said.push_back(p.text);
    return ui::mrOk;
  });
  report::TfrReport report;
  TTableExcelExport filter;  // its own way of opening the file
  report::ExportPreparedPages(TwoPageReport(report), filter, file);
  ui::setMessageBoxHook(previous);
  setenv("PATH", path.c_str(), 1);
  EXPECT_NE(ZipEntry(file, "xl/sharedStrings.xml").find("Товар"), std::string::npos);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find(report::test::cp(file.c_str())), std::string::npos) << said[0];
  EXPECT_NE(said[0].find(report::test::cp("не найдена программа, открывающая электронные таблицы (xdg-open)")),
            std::string::npos)
      << said[0];
}
}  // namespace
}  // namespace zorv
