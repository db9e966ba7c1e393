// The spreadsheet import: a workbook the test writes with libxlsxwriter is read back (sheets,
// merges, styles, sizes) and turned into memos; addresses, the range from the used range and the
// number checks of the import window.
#include <fstream>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include "platform/report/engine.h"
#include "platform/report/registry.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/ExcelImport.h"
#include "shell/reports/XlsxNumberFormat.h"
#include "testutil.h"

namespace zorv {
namespace {

using report::test::cp;

// Sheet "Форма": a 3 x 2 merged title B2:D3 (bold, centred, framed), a framed empty cell B5, a
// number C5, wrapped text B6 in a wide column; sheet "Второй": one cell.
std::string WriteWorkbook() {
  // One file per test: ctest runs the tests of this file at the same time.
  const std::string file =
      testing::TempDir() + "import_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".xlsx";
  lxw_workbook* book = workbook_new(file.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Форма");
  lxw_format* title = workbook_add_format(book);
  format_set_bold(title);
  format_set_align(title, LXW_ALIGN_CENTER);
  format_set_align(title, LXW_ALIGN_VERTICAL_CENTER);
  format_set_border(title, LXW_BORDER_THIN);
  format_set_font_name(title, "Times New Roman");
  format_set_font_size(title, 14);
  lxw_format* framed = workbook_add_format(book);
  format_set_border(framed, LXW_BORDER_THIN);
  lxw_format* wrapped = workbook_add_format(book);
  format_set_text_wrap(wrapped);
  format_set_align(wrapped, LXW_ALIGN_RIGHT);
  format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);
  worksheet_set_column(sheet, 1, 1, 20, nullptr);  // B: 20 characters
  worksheet_set_row(sheet, 5, 30, nullptr);         // row 6: 30 points
  // libxlsxwriter takes the row first and counts from 0, while the reader's Cell takes the column
  // first and counts from 1. Rows 1 to 2 and columns 1 to 3 here are B2:D3, whose corner is read
  // back as Cell(2, 2).
  worksheet_merge_range(sheet, 1, 1, 2, 3, "Справка о доходах", title);
  // A blank cell is stored only because it carries a format; the import with empty cells switched
  // on depends on this one.
  worksheet_write_blank(sheet, 4, 1, framed);
  worksheet_write_number(sheet, 4, 2, 1234.5, nullptr);
  worksheet_write_string(sheet, 5, 1, "длинный текст в ячейке", wrapped);
  lxw_worksheet* second = workbook_add_worksheet(book, "Второй");
  worksheet_write_string(second, 0, 0, "x", nullptr);
  // Closing writes the file and frees the workbook with its sheets and formats, so none of the
  // pointers above may be used after it.
  EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
  return file;
}

TEST(XlsxWorkbook, ReadsSheetsCellsMergesStylesAndSizes) {
  std::string error;
  std::optional<XlsxWorkbook> book = XlsxWorkbook::Open(WriteWorkbook(), &error);
  ASSERT_TRUE(book) << error;
  ASSERT_EQ(book->sheets.size(), 2u);
  const XlsxSheet& sheet = book->sheets[0];
  EXPECT_EQ(sheet.name, cp("Форма"));
  EXPECT_EQ(book->sheets[1].name, cp("Второй"));
  ASSERT_NE(sheet.Cell(2, 2), nullptr);
  EXPECT_EQ(sheet.Cell(2, 2)->text, cp("Справка о доходах"));
  const XlsxCellStyle& title = book->StyleOf(*sheet.Cell(2, 2));
  EXPECT_TRUE(title.bold);
  EXPECT_EQ(title.fontName, "Times New Roman");
  EXPECT_EQ(title.fontSize, 14);
  EXPECT_TRUE(title.borderLeft && title.borderTop && title.borderRight && title.borderBottom);
  EXPECT_EQ(title.horizontal, "center");
  ASSERT_EQ(sheet.merged.size(), 1u);
  EXPECT_EQ(sheet.merged[0].left, 2);
  EXPECT_EQ(sheet.merged[0].bottom, 3);
  EXPECT_EQ(sheet.Cell(3, 5)->text, "1234.5");
  EXPECT_TRUE(book->StyleOf(*sheet.Cell(2, 6)).wrap);
  // Positions are in points from the sheet's left edge, at 0.75 point to a pixel: 64 pixels give
  // 48 points.
  EXPECT_DOUBLE_EQ(sheet.ColumnLeft(2), 48);            // A at the default 64 pixels
  // Twenty characters of 7 pixels plus 5 pixels of padding make 145 pixels, which is 108.75
  // points.
  EXPECT_DOUBLE_EQ(sheet.ColumnLeft(3), 48 + 108.75);   // B: 20 characters = 145 pixels
  EXPECT_DOUBLE_EQ(sheet.RowTop(7) - sheet.RowTop(6), 30);
  EXPECT_EQ(sheet.UsedRangeAddress(), "$A$2:$D$6") << "as the workbook stores it";
  XlsxSheet bare = sheet;
  // With the stored dimension gone, UsedRangeAddress has to work the range out from the cells. The
  // two answers differ in the left column, since no cell of the sheet lies in column A.
  bare.dimension.clear();
  EXPECT_EQ(bare.UsedRangeAddress(), "$B$2:$D$6") << "from the cells";

  // A failed open returns an empty optional and puts the reason into the error string.
  EXPECT_FALSE(XlsxWorkbook::Open(testing::TempDir() + "nothing.xlsx", &error));
  EXPECT_FALSE(error.empty());
}

TEST(ExcelImport, CellsBecomeMemosLikeTheCells) {
  std::optional<XlsxWorkbook> book = XlsxWorkbook::Open(WriteWorkbook());
  ASSERT_TRUE(book);
  const XlsxSheet& sheet = book->sheets[0];
  struct Case {
    bool emptyCells;
    size_t memos;
  };
  // With empty cells on, the range gives the title, B5, C5 and B6; with them off, the framed but
  // empty B5 drops out, leaving three.
  for (const Case& c : {Case{true, 4}, Case{false, 3}}) {
    SCOPED_TRACE(c.emptyCells);
    report::TfrReport report;
    report::TfrPage* page = report.AddPage();
    // The existing names set where numbering goes on: memo12 counts although it is in lower case,
    // MemoX has no number and is passed over, so the first new memo is Memo13.
    page->AddMemo("Memo7", 0, 0, 10, 10, "");
    page->AddMemo("memo12", 0, 0, 10, 10, "");
    page->AddMemo("MemoX", 0, 0, 10, 10, "");
    ImportSettings settings;
    settings.emptyCells = c.emptyCells;
    ImportNaming naming;
    // The range is given as left, top, right, bottom with columns first, so 2, 2, 4, 6 is B2:D6.
    // The return value is the number of memos made.
    EXPECT_EQ(size_t(ImportRange(*book, sheet, 2, 2, 4, 6, settings, *page, naming)), c.memos);
    ASSERT_EQ(page->Objects.size(), 3 + c.memos);
    // The merged area is one memo over all of it, named after the highest Memo<n>.
    auto& merged = static_cast<report::TfrMemoView&>(*page->Objects[3]);
    EXPECT_EQ(merged.Name, "Memo13");
    EXPECT_EQ(merged.Memo, std::vector<std::string>{cp("Справка о доходах")});
    EXPECT_EQ(merged.x, page->MarginLeft) << "the range's corner lands on the margin";
    EXPECT_EQ(merged.y, page->MarginTop);
    // Edges are scaled and rounded, and sizes are the differences between them, so neighbouring
    // memos meet without a gap. For the title the right edge is 252.75 * 1.45 = 366 and the left
    // 48 * 1.45 = 70, which gives 296; rounding the width of 204.75 by itself would give 297.
    auto scaled = [](double points) { return int(std::lround(points * 1.45)); };
    EXPECT_EQ(merged.dx, scaled(sheet.ColumnLeft(5)) - scaled(sheet.ColumnLeft(2)));
    EXPECT_EQ(merged.dx, scaled(48 + 108.75 + 48 + 48) - scaled(48));
    // Rows 2 and 3 have the default 15 points: 45 * 1.45 rounds to 65 and 15 * 1.45 to 22, so the
    // height is 43.
    EXPECT_EQ(merged.dy, scaled(sheet.RowTop(4)) - scaled(sheet.RowTop(2)));
    EXPECT_EQ(merged.FrameTyp, report::frLeft | report::frTop | report::frRight | report::frBottom);
    EXPECT_EQ(merged.Alignment, report::alCenter | report::alMiddle);
    EXPECT_EQ(merged.FontName, "Times New Roman");
    EXPECT_EQ(merged.FontSize, 14);
    EXPECT_EQ(merged.FontStyle, 1);
    // Numbers are handed out only to memos that are made. Memo14 is therefore the empty B5 when
    // empty cells are imported, and the number in C5 when they are not.
    const report::TfrView* empty = report.FindObject("Memo14");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Memo.empty() ? "" : empty->Memo[0], c.emptyCells ? "" : "1234,5") << "shown as General";
    // B6 is the last filled cell of the range in row order, so its memo is the last object in both
    // passes.
    auto* text = static_cast<const report::TfrMemoView*>(page->Objects.back().get());
    EXPECT_EQ(text->Alignment, report::alRight | report::alTop);
    EXPECT_TRUE(text->Flags & report::flWordWrap);
    EXPECT_EQ(text->FontSize, 11) << "the workbook's default font";
    // Row 6 lies between 75 and 105 points: 152 - 109 = 43 after scaling.
    EXPECT_EQ(text->dy, scaled(5 * 15 + 30) - scaled(5 * 15));
  }
}

TEST(XlsxNumberFormat, NumbersAsTheSpreadsheetShowsThem) {
  const NumberFormatLocale russian;  // "," and a no-break space
  struct Case {
    double value;
    std::string code;
    std::string shown;
  };
  // The no-break space is a single byte in the 8-bit text; the UTF-8 form would be two bytes and
  // would not match.
  const std::string nbsp = "\xA0";
  // Each row holds a value, its format code and the expected text. Halves round away from zero
  // (2.5 gives 3, -2.5 gives -3). Each comma after the last digit place divides by a thousand, so
  // 1500000 under two of them shows 1,5. Semicolons part the positive, negative and zero forms,
  // and a negative form brings its own sign or brackets. Rounding may carry into the exponent
  // (9.999 gives 1,00E+01), and three places before the point keep the exponent a multiple of
  // three (12345 gives 12,3E+3).
  for (const Case& c : {
           Case{1234.5, "General", "1234,5"},
           {-0.25, "General", "-0,25"},
           {1e20, "General", "1E+20"},
           {2.5, "0", "3"},
           {-2.5, "0", "-3"},
           {1234.567, "#,##0.00", "1" + nbsp + "234,57"},
           {1234567, "#,##0", "1" + nbsp + "234" + nbsp + "567"},
           {0.5, "#.00", ",50"},
           {0, "0.00", "0,00"},
           {3.1, "0.0#", "3,1"},
           {0.1234, "0.0%", "12,3%"},
           {12345.678, "0.00E+00", "1,23E+04"},
           {0.000123, "0.00E+00", "1,23E-04"},
           {9.999, "0.00E+00", "1,00E+01"},
           {12345, "##0.0E+0", "12,3E+3"},
           {1500000, cp("#,##0.0,,\" млн\""), cp("1,5 млн")},
           {-5, "0;(0)", "(5)"},
           {0, cp("0;-0;\"нуль\""), cp("нуль")},
           {-1234.5, cp("#,##0.00 [$р.-419];-#,##0.00 [$р.-419]"), "-1" + nbsp + cp("234,50 р.")},
           {5, "[Red]0", "5"},
           {42, cp("\"№ \"0"), cp("№ 42")},
           {7, "0_);(0)", "7 "},
           {45291, BuiltInNumberFormat(14), "31.12.2023"},
           {45291.75, BuiltInNumberFormat(22), "31.12.2023 18:00"},
           {45291, "d mmm yy", cp("31 дек 23")},
           {45291, "dddd, d mmmm yyyy", cp("воскресенье, 31 Декабрь 2023")},
           {0.5208333333, BuiltInNumberFormat(19), "12:30:00 PM"},
           {1.5, "[h]:mm", "36:00"},
           {0.000011574, BuiltInNumberFormat(47), "00:01,0"},
           {60, "dd.mm.yyyy", "29.02.1900"},
           {61, "dd.mm.yyyy", "01.03.1900"},
           {1, "dd.mm.yyyy", "01.01.1900"},
           {-1, "dd.mm.yyyy", "-1"},
           {12, BuiltInNumberFormat(0), "12"},
           {12, std::string(300, '0'), "12"},
       }) {
    SCOPED_TRACE(c.code + " " + std::to_string(c.value));
    // A date is a count of days with the time as the fraction, so 45291.75 is 18:00 on 31.12.2023
    // and 1.5 under [h]:mm is 36 hours. Day 60 is shown as 29.02.1900, a day the calendar never
    // had, and day 61 as 01.03.1900; the formatter has to keep that extra day or later dates shift
    // by one. A negative number has no date and shows as a plain number, as does 12 under a code
    // of 300 zeros.
    EXPECT_EQ(FormatCellNumber(c.value, c.code, russian), c.shown);
  }
  // Below the smallest power of ten a double holds: shown as General rather than divided by zero.
  EXPECT_EQ(FormatCellNumber(4.9e-324, "0.00E+00", russian), "5E-324");
  NumberFormatLocale workbook1904;
  // In this date system day 0 is 01.01.1904, whereas by default day 1 is 01.01.1900.
  workbook1904.date1904 = true;
  EXPECT_EQ(FormatCellNumber(0, "dd.mm.yyyy", workbook1904), "01.01.1904");
  // The decimal mark comes first, then the group separator. The format code keeps its own "." and
  // "," in either locale; only the shown text changes.
  NumberFormatLocale english{".", ",", false};
  EXPECT_EQ(FormatCellNumber(1234.5, "#,##0.00", english), "1,234.50");
}

// Sheet "Числа": numbers under their formats, and texts wider than their cells, left, right and
// wrapped.
std::string WriteFormattedWorkbook() {
  const std::string file =
      testing::TempDir() + "formats_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".xlsx";
  lxw_workbook* book = workbook_new(file.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Числа");
  lxw_format* money = workbook_add_format(book);
  format_set_num_format(money, "#,##0.00");
  lxw_format* date = workbook_add_format(book);
  // This format is stored by its index alone, with no code in the file, so the reader has to
  // supply the code itself.
  format_set_num_format_index(date, 14);
  lxw_format* right = workbook_add_format(book);
  format_set_align(right, LXW_ALIGN_RIGHT);
  lxw_format* wrapped = workbook_add_format(book);
  format_set_text_wrap(wrapped);
  const char* longText = "очень длинный текст шире своей ячейки";
  worksheet_write_number(sheet, 0, 0, 1234.5, money);
  worksheet_write_number(sheet, 1, 0, 45291, date);
  worksheet_write_string(sheet, 2, 0, longText, nullptr);
  // The right-aligned text sits in column B so that it has column A to grow into.
  worksheet_write_string(sheet, 3, 1, longText, right);
  worksheet_write_string(sheet, 4, 0, longText, wrapped);
  EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
  return file;
}

TEST(ExcelImport, NumbersShowTheirFormatsAndTextsOutgrowTheirCells) {
  std::optional<XlsxWorkbook> book = XlsxWorkbook::Open(WriteFormattedWorkbook());
  ASSERT_TRUE(book);
  const XlsxSheet& sheet = book->sheets[0];
  // The flag keeps numbers apart from texts; the numbers are shown through their format.
  EXPECT_TRUE(sheet.Cell(1, 1)->number);
  EXPECT_FALSE(sheet.Cell(1, 3)->number);
  report::TfrReport report;
  report::TfrPage* page = report.AddPage();
  ImportSettings settings;
  // An ordinary space as the group separator, which is why 1234.5 is expected below as "1 234,50"
  // without the no-break space.
  settings.locale = {",", " ", false};
  ImportNaming naming;
  // A1:B5 has one filled cell in each of its five rows. This has to stop the test on a mismatch,
  // because the casts and indexes below rely on five memos, with memo(i) coming from row i + 1.
  ASSERT_EQ(ImportRange(*book, sheet, 1, 1, 2, 5, settings, *page, naming), 5);
  auto memo = [&](int i) { return static_cast<report::TfrMemoView*>(page->Objects[size_t(i)].get()); };
  EXPECT_EQ(memo(0)->Memo, std::vector<std::string>{"1 234,50"});
  EXPECT_EQ(memo(1)->Memo, std::vector<std::string>{"31.12.2023"});

  auto scaled = [](double points) { return int(std::lround(points * 1.45)); };
  // The range starts at A1, so column A begins exactly on the page margin; its 48 points scale to
  // 70.
  const int cell = scaled(48), left = page->MarginLeft;
  // The width a grown memo should get: the text as the report engine measures it, plus 4 units.
  const int needed = report::GetTextMetrics().TextWidth(*memo(2), memo(2)->Memo[0]) + 4;
  // If the text fitted its cell, the checks of growth below would prove nothing.
  ASSERT_GT(needed, cell) << "the fixture's text must not fit";
  // Left aligned: grows to the right from the cell's left edge.
  EXPECT_EQ(memo(2)->x, left);
  EXPECT_EQ(memo(2)->dx, needed);
  // Word wrap has to stay off here, since the memo was widened to hold the text on one line.
  EXPECT_FALSE(memo(2)->Flags & report::flWordWrap);
  // Right aligned (column B): grows to the left, its right edge stays the cell's.
  EXPECT_EQ(memo(3)->x + memo(3)->dx, left + scaled(2 * 48));
  EXPECT_EQ(memo(3)->dx, needed);
  // Wrapped: keeps the cell's size.
  EXPECT_EQ(memo(4)->x, left);
  EXPECT_EQ(memo(4)->dx, cell);
  EXPECT_TRUE(memo(4)->Flags & report::flWordWrap);
  // A short text keeps its cell's width; a memo is never smaller than its cell.
  EXPECT_EQ(memo(0)->dx, cell);
  EXPECT_GE(memo(0)->dy, scaled(15));
  EXPECT_EQ(memo(4)->dy, scaled(15)) << "a wrapped cell keeps its height";
}

TEST(ExcelImport, AddressesAndRanges) {
  // Column letters count in base 26 without a zero: AA is 26 + 1 = 27, and AAA is 676 + 26 + 1 =
  // 703. AddrCell writes them in lower case; DecodeCol goes the other way and ignores case and
  // surrounding spaces.
  for (auto [column, row, address] : {std::tuple{1, 1, "a1"}, {26, 3, "z3"}, {27, 10, "aa10"}, {703, 2, "aaa2"}})
    EXPECT_EQ(AddrCell(column, row), address);
  EXPECT_EQ(DecodeCol(" AA "), 27);
  EXPECT_EQ(DecodeCol("b"), 2);
  struct Case {
    const char* address;
    const char *colTop, *rowTop, *colBottom, *rowBottom;
  };
  // The dollar signs are dropped, and an address of a single cell gives both corners of the area.
  for (const Case& c : {Case{"$A$1:$F$20", "A", "1", "F", "20"}, Case{"$B$2", "B", "2", "B", "2"}}) {
    const ImportArea area = FillRangeFromAddress(c.address);
    EXPECT_EQ(area.colTop, c.colTop);
    EXPECT_EQ(area.rowTop, c.rowTop);
    EXPECT_EQ(area.colBottom, c.colBottom);
    EXPECT_EQ(area.rowBottom, c.rowBottom);
  }
}

class ImportWindowTest : public testing::Test {
protected:
  void SetUp() override {
    // The hook stands in for the user: it notes the text of each message box and returns the
    // prepared answer, so no test waits for a click.
    previous_ = ui::setMessageBoxHook([this](const ui::MessageBoxParams& p) -> std::optional<int> {
      boxes.push_back(p.text);
      return answer;
    });
  }
  // The hook captures this fixture, so it has to be taken out before the fixture is destroyed.
  void TearDown() override { ui::setMessageBoxHook(previous_); }
  std::vector<std::string> boxes;
  // Read when a box opens, not when the hook is set, so a test can change it between two calls.
  int answer = ui::mrYes;

private:
  ui::MessageBoxHook previous_;
};

TEST_F(ImportWindowTest, NumbersAreCheckedBeforeAnythingIsImported) {
  report::TfrReport report;
  report.AddPage();
  report::TfrDesignerForm designer(report);
  TFrmImpMsExcel form(designer);
  EXPECT_FALSE(form.Pnl->isEnabled()) << "no workbook yet";
  struct Case {
    const char* text;
    bool decimals, accepted;
  };
  // With decimals allowed, a comma or a point will do and spaces around the number are ignored,
  // but a second point is refused. Without decimals, a fraction or an empty field is refused.
  for (const Case& c : {Case{"1,5", true, true}, Case{" 1.5 ", true, true}, Case{"1.5.2", true, false},
                        Case{"12", false, true}, Case{"1,5", false, false}, Case{"", false, false}}) {
    SCOPED_TRACE(c.text);
    boxes.clear();
    form.edKoef->setText(c.text);
    EXPECT_EQ(form.ValidateNumber(form.edKoef, c.decimals), c.accepted);
    // A refusal has to show a message and an accepted number must show none, so the list is
    // emptied before each case.
    EXPECT_EQ(boxes.empty(), c.accepted);
  }
  boxes.clear();
  form.edKoef->setText("1.5.2");
  EXPECT_FALSE(form.ValidateNumber(form.edKoef, true));
  EXPECT_EQ(boxes.front(), cp("Строка 1.5.2 не является числом."));
}

TEST_F(ImportWindowTest, SheetAndWholeWorkbookImports) {
  report::TfrReport report;
  report.AddPage()->AddMemo("Kept", 0, 0, 10, 10, "");
  report::TfrDesignerForm designer(report);
  TFrmImpMsExcel form(designer);
  ASSERT_TRUE(form.OpenWorkbook(WriteWorkbook()));
  EXPECT_TRUE(form.Pnl->isEnabled());
  // Opening the workbook fills the range fields from the first sheet's stored range, $A$2:$D$6.
  EXPECT_EQ(form.edColTop->text(), "A");
  EXPECT_EQ(form.edRowBottom->text(), "6");
  ASSERT_TRUE(form.ImportSheet());
  // "Kept" plus four memos: a sheet import adds to the current page and, with the window's initial
  // settings, includes the empty framed cell.
  EXPECT_EQ(report.Pages[0]->Objects.size(), 5u);
  EXPECT_TRUE(designer.Modified());
  EXPECT_EQ(form.btImport->text(), QString::fromUtf8("Импорт"));

  answer = ui::mrNo;  // the whole workbook replaces the pages: refused, nothing changes
  EXPECT_FALSE(form.ImportWorkbook());
  EXPECT_EQ(report.Pages.size(), 1u);
  answer = ui::mrYes;
  ASSERT_TRUE(form.ImportWorkbook());
  ASSERT_EQ(report.Pages.size(), 2u) << "a page per sheet";
  EXPECT_EQ(report.Pages[0]->Name, "Page1");
  EXPECT_EQ(report.Pages[1]->Name, "Page2");
  // The old page went with everything on it, unlike in the sheet import above, which left "Kept"
  // in place.
  EXPECT_EQ(report.FindObject("Kept"), nullptr);
  EXPECT_EQ(report.Pages[1]->Objects.size(), 1u);
  // The designer's tabs have to follow the replaced pages.
  EXPECT_EQ(designer.Tabs->count(), 2);
}

// A sheet with a cell in its far corner spans the whole sheet: seventeen billion places, of which
// two hold anything. The import walked every place and held the desktop for minutes; a range typed
// down to the last row a number holds it never left.
TEST_F(ImportWindowTest, ASheetSpanningTheWholeGridImportsItsCells) {
  const std::string file = testing::TempDir() + "import_corners.xlsx";
  lxw_workbook* book = workbook_new(file.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Углы");
  worksheet_write_string(sheet, 0, 0, "first", nullptr);
  // The constants are counts and the indexes start at 0, so subtracting 1 gives the last cell,
  // XFD1048576.
  worksheet_write_string(sheet, LXW_ROW_MAX - 1, LXW_COL_MAX - 1, "last", nullptr);
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
  report::TfrReport report;
  report.AddPage();
  report::TfrDesignerForm designer(report);
  TFrmImpMsExcel form(designer);
  ASSERT_TRUE(form.OpenWorkbook(file));
  EXPECT_EQ(form.edColBottom->text(), "XFD");
  EXPECT_EQ(form.edRowBottom->text(), "1048576");
  // A bottom row typed past what a row number holds is refused, not read as row 0.
  form.edRowBottom->setText("99999999999");
  EXPECT_FALSE(form.ImportSheet());
  // The list was not cleared since the window opened, so this also shows that opening the workbook
  // raised no message.
  EXPECT_EQ(boxes, std::vector<std::string>{cp("Невозможно преобразовать строку 99999999999 в число.")});
  EXPECT_TRUE(report.Pages[0]->Objects.empty());
  // The last row a row number holds: the walk never ended there.
  form.edRowBottom->setText("2147483647");
  // 2147483647 is the largest 32-bit signed integer: a row counter compared with "<=" against it
  // can never get past it, so the walk has to be bounded by the cells the sheet holds.
  ASSERT_TRUE(form.ImportSheet());
  ASSERT_EQ(report.Pages[0]->Objects.size(), 2u);
  EXPECT_EQ(report.Pages[0]->Objects[0]->Memo, std::vector<std::string>{"first"});
  EXPECT_EQ(report.Pages[0]->Objects[1]->Memo, std::vector<std::string>{"last"});
}

// Cells far down a sheet: each edge was summed from the first row for every cell, so two thousand
// cells near the last row cost billions of steps and the desktop stood still. Edges stay exact.
TEST_F(ImportWindowTest, CellsFarDownTheSheetImportAtTheirPlaces) {
  const std::string file = testing::TempDir() + "import_far_down.xlsx";
  lxw_workbook* book = workbook_new(file.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Низ");
  worksheet_set_row(sheet, 9, 40, nullptr);  // row 10: 40 points
  constexpr int kFirst = 1040000, kCount = 2000;
  // Fills A1040000 to A1041999; the -1 turns the sheet's row number into the library's index from
  // 0.
  for (int i = 0; i < kCount; ++i) worksheet_write_number(sheet, lxw_row_t(kFirst - 1 + i), 0, i, nullptr);
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
  std::optional<XlsxWorkbook> read = XlsxWorkbook::Open(file);
  ASSERT_TRUE(read);
  const XlsxSheet& far = read->sheets[0];
  EXPECT_DOUBLE_EQ(far.RowTop(10), 9 * 15);
  EXPECT_DOUBLE_EQ(far.RowTop(11), 9 * 15 + 40);
  // There are kFirst - 1 rows above this one. One of them is the 40-point row, leaving kFirst - 2
  // rows of 15.
  EXPECT_DOUBLE_EQ(far.RowTop(kFirst), double(kFirst - 2) * 15 + 40);
  report::TfrReport report;
  report::TfrPage* page = report.AddPage();
  ImportNaming naming;
  ImportSettings settings;
  // A factor of 1 turns points into page units unchanged, so the distances below are whole numbers
  // free of rounding.
  settings.factor = 1;
  // The bottom row is one below the last filled cell; it holds nothing and must add no memo.
  EXPECT_EQ(ImportRange(*read, far, 1, kFirst, 1, kFirst + kCount, settings, *page, naming), kCount);
  ASSERT_EQ(page->Objects.size(), size_t(kCount));
  // From the first memo to the last there are 1999 steps of 15, which is 29985.
  EXPECT_EQ(page->Objects.back()->y - page->Objects.front()->y, (kCount - 1) * 15);
}

// A zip of the given entries (name, text), as a damaged or odd workbook would come.
std::string WriteZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::string file = testing::TempDir() + name;
  // Removes what an earlier run may have left under this name.
  std::remove(file.c_str());
  int code = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  EXPECT_NE(zip, nullptr);
  for (const auto& [entry, text] : entries) {
    // The last argument, 0, leaves the buffer with the caller. libzip reads it only when the
    // archive is closed, so the entries must stay alive and unchanged until zip_close.
    zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
    EXPECT_GE(zip_file_add(zip, entry.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  EXPECT_EQ(zip_close(zip), 0);
  return file;
}

// A file that is no workbook, or a damaged one, is refused with a Russian reason (the reasons
// were English); a workbook without sheets is refused too: the sheet import then took the first
// sheet of none and the desktop went down.
TEST_F(ImportWindowTest, DamagedWorkbooksAreRefusedInRussian) {
  // Links rId1, the id the sheet list uses, to the part that should hold the sheet's cells.
  const std::string rels =
      R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)";
  const std::string noSheets = R"(<workbook><sheets/></workbook>)";
  const std::string oneSheet = R"(<workbook xmlns:r="r"><sheets><sheet name="Лист1" r:id="rId1"/></sheets></workbook>)";
  const std::string text = testing::TempDir() + "import_text.xlsx";
  {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // window opens the file.
    std::ofstream(text) << "not a workbook";
  }
  struct Case {
    std::string file;
    const char* reason;
  };
  // Each file fails one step later than the one before or in its own way: no zip at all, a zip
  // without a workbook part, a workbook with an empty sheet list, a listed sheet whose part is
  // absent, and XML that breaks off before its tags are closed.
  const Case cases[] = {
      {text, "файл не является книгой Excel (.xlsx)"},
      {WriteZip("import_nobook.xlsx", {{"readme.txt", "x"}}), "файл не является книгой Excel (.xlsx)"},
      {WriteZip("import_nosheets.xlsx", {{"xl/workbook.xml", noSheets}, {"xl/_rels/workbook.xml.rels", rels}}),
       "в книге нет ни одного листа"},
      {WriteZip("import_lost.xlsx", {{"xl/workbook.xml", oneSheet}, {"xl/_rels/workbook.xml.rels", rels}}),
       "в книге нет листа Лист1"},
      {WriteZip("import_broken.xlsx", {{"xl/workbook.xml", "<workbook><sheets>"}, {"xl/_rels/workbook.xml.rels", rels}}),
       "часть книги workbook.xml повреждена (строка 1)"},
  };
  report::TfrReport report;
  report.AddPage();
  report::TfrDesignerForm designer(report);
  TFrmImpMsExcel form(designer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    boxes.clear();
    EXPECT_FALSE(form.OpenWorkbook(c.file));
    // Exactly one message per file, made of the path and the reason.
    EXPECT_EQ(boxes, std::vector<std::string>{cp("Не удалось открыть файл ") + c.file + ": " + cp(c.reason)});
    // After a refusal the window holds no workbook, so the sheet import has to return false and
    // leave the page untouched.
    EXPECT_FALSE(form.HasWorkbook());
    EXPECT_FALSE(form.ImportSheet());
    EXPECT_TRUE(report.Pages[0]->Objects.empty());
  }
}

// The bar's buttons read in Russian (they showed their English object names), and the page menu
// acts like the page buttons and follows their state.
TEST_F(ImportWindowTest, PageCommandsInTheBarAndTheMenu) {
  report::TfrReport report;
  report.AddPage();
  report::TfrDesignerForm designer(report);
  TFrmImpMsExcel form(designer);
  // Picks the bar's buttons by the "sb" their object names begin with.
  for (QToolButton* b : form.findChildren<QToolButton*>(QRegularExpression("^sb"))) {
    SCOPED_TRACE(b->objectName().toStdString());
    EXPECT_FALSE(b->text().isEmpty());
    EXPECT_FALSE(b->text().contains(QRegularExpression("[A-Za-z]"))) << b->text().toStdString();
  }
  // Looks a command up by its object name. A missing one is recorded as a failure and returned as
  // null, so the callers check with ASSERT before they use it.
  auto item = [&](const char* name) {
    QAction* found = nullptr;
    for (QAction* a : form.findChildren<QAction*>())
      if (a->objectName() == name) found = a;
    EXPECT_NE(found, nullptr) << name;
    return found;
  };
  ASSERT_NE(item("miReportPages"), nullptr);
  EXPECT_EQ(item("miReportPages")->text(), QString::fromUtf8("Страницы отчета"));
  QAction* add = item("miAddPage");
  QAction* remove = item("miDeletePage");
  QAction* first = item("miFirstPage");
  QAction* prior = item("miPriorPage");
  QAction* next = item("miNextPage");
  QAction* last = item("miLastPage");
  ASSERT_TRUE(add && remove && first && prior && next && last);
  EXPECT_FALSE(remove->isEnabled()) << "the only page stays";
  // Two pages on top of the first make three, the fewest that give a middle page where both prior
  // and next are enabled.
  add->trigger();
  add->trigger();
  ASSERT_EQ(report.Pages.size(), 3u);
  // Sets a known starting page, so the steps below do not depend on which page is current after
  // adding.
  first->trigger();
  EXPECT_EQ(designer.CurrentPageIndex(), 0);
  struct Step {
    QAction* action;
    int page;
  };
  // The steps visit pages 1, 2, 1 and 0, so both ends and the middle are checked. At each stop the
  // menu item has to agree with the position and with its button in the bar.
  for (const Step& s : {Step{next, 1}, Step{last, 2}, Step{prior, 1}, Step{first, 0}}) {
    s.action->trigger();
    EXPECT_EQ(designer.CurrentPageIndex(), s.page);
    EXPECT_EQ(prior->isEnabled(), s.page > 0);
    EXPECT_EQ(prior->isEnabled(), form.sbPriorPage->isEnabled());
    EXPECT_EQ(next->isEnabled(), s.page < 2);
    EXPECT_EQ(last->isEnabled(), form.sbLastPage->isEnabled());
  }
  // With three pages deleting is allowed again, whereas it was disabled while the report had one.
  EXPECT_TRUE(remove->isEnabled());
  remove->trigger();
  EXPECT_EQ(report.Pages.size(), 2u);
}

}  // namespace
}  // namespace zorv
