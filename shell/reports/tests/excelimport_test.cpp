// The spreadsheet import: a workbook the test writes with libxlsxwriter is read back (sheets,
// merges, styles, sizes) and turned into memos; addresses, the range from the used range and the
// number checks of the import window.
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include "platform/report/registry.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/ExcelImport.h"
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
  worksheet_merge_range(sheet, 1, 1, 2, 3, "Справка о доходах", title);
  worksheet_write_blank(sheet, 4, 1, framed);
  worksheet_write_number(sheet, 4, 2, 1234.5, nullptr);
  worksheet_write_string(sheet, 5, 1, "длинный текст в ячейке", wrapped);
  lxw_worksheet* second = workbook_add_worksheet(book, "Второй");
  worksheet_write_string(second, 0, 0, "x", nullptr);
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
  EXPECT_DOUBLE_EQ(sheet.ColumnLeft(2), 48);            // A at the default 64 pixels
  EXPECT_DOUBLE_EQ(sheet.ColumnLeft(3), 48 + 108.75);   // B: 20 characters = 145 pixels
  EXPECT_DOUBLE_EQ(sheet.RowTop(7) - sheet.RowTop(6), 30);
  EXPECT_EQ(sheet.UsedRangeAddress(), "$A$2:$D$6") << "as the workbook stores it";
  XlsxSheet bare = sheet;
  bare.dimension.clear();
  EXPECT_EQ(bare.UsedRangeAddress(), "$B$2:$D$6") << "from the cells";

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
  for (const Case& c : {Case{true, 4}, Case{false, 3}}) {
    SCOPED_TRACE(c.emptyCells);
    report::TfrReport report;
    report::TfrPage* page = report.AddPage();
    page->AddMemo("Memo7", 0, 0, 10, 10, "");
    page->AddMemo("memo12", 0, 0, 10, 10, "");
    page->AddMemo("MemoX", 0, 0, 10, 10, "");
    ImportSettings settings;
    settings.emptyCells = c.emptyCells;
    ImportNaming naming;
    EXPECT_EQ(size_t(ImportRange(*book, sheet, 2, 2, 4, 6, settings, *page, naming)), c.memos);
    ASSERT_EQ(page->Objects.size(), 3 + c.memos);
    // The merged area is one memo over all of it, named after the highest Memo<n>.
    auto& merged = static_cast<report::TfrMemoView&>(*page->Objects[3]);
    EXPECT_EQ(merged.Name, "Memo13");
    EXPECT_EQ(merged.Memo, std::vector<std::string>{cp("Справка о доходах")});
    EXPECT_EQ(merged.x, page->MarginLeft) << "the range's corner lands on the margin";
    EXPECT_EQ(merged.y, page->MarginTop);
    auto scaled = [](double points) { return int(std::lround(points * 1.45)); };
    EXPECT_EQ(merged.dx, scaled(sheet.ColumnLeft(5)) - scaled(sheet.ColumnLeft(2)));
    EXPECT_EQ(merged.dx, scaled(48 + 108.75 + 48 + 48) - scaled(48));
    EXPECT_EQ(merged.dy, scaled(sheet.RowTop(4)) - scaled(sheet.RowTop(2)));
    EXPECT_EQ(merged.FrameTyp, report::frLeft | report::frTop | report::frRight | report::frBottom);
    EXPECT_EQ(merged.Alignment, report::alCenter | report::alMiddle);
    EXPECT_EQ(merged.FontName, "Times New Roman");
    EXPECT_EQ(merged.FontSize, 14);
    EXPECT_EQ(merged.FontStyle, 1);
    const report::TfrView* empty = report.FindObject("Memo14");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Memo.empty() ? "" : empty->Memo[0], c.emptyCells ? "" : "1234.5");
    auto* text = static_cast<const report::TfrMemoView*>(page->Objects.back().get());
    EXPECT_EQ(text->Alignment, report::alRight | report::alTop);
    EXPECT_TRUE(text->Flags & report::flWordWrap);
    EXPECT_EQ(text->FontSize, 11) << "the workbook's default font";
    EXPECT_EQ(text->dy, scaled(5 * 15 + 30) - scaled(5 * 15));
  }
}

TEST(ExcelImport, AddressesAndRanges) {
  for (auto [column, row, address] : {std::tuple{1, 1, "a1"}, {26, 3, "z3"}, {27, 10, "aa10"}, {703, 2, "aaa2"}})
    EXPECT_EQ(AddrCell(column, row), address);
  EXPECT_EQ(DecodeCol(" AA "), 27);
  EXPECT_EQ(DecodeCol("b"), 2);
  struct Case {
    const char* address;
    const char *colTop, *rowTop, *colBottom, *rowBottom;
  };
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
    previous_ = ui::setMessageBoxHook([this](const ui::MessageBoxParams& p) -> std::optional<int> {
      boxes.push_back(p.text);
      return answer;
    });
  }
  void TearDown() override { ui::setMessageBoxHook(previous_); }
  std::vector<std::string> boxes;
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
  for (const Case& c : {Case{"1,5", true, true}, Case{" 1.5 ", true, true}, Case{"1.5.2", true, false},
                        Case{"12", false, true}, Case{"1,5", false, false}, Case{"", false, false}}) {
    SCOPED_TRACE(c.text);
    boxes.clear();
    form.edKoef->setText(c.text);
    EXPECT_EQ(form.ValidateNumber(form.edKoef, c.decimals), c.accepted);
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
  EXPECT_EQ(form.edColTop->text(), "A");
  EXPECT_EQ(form.edRowBottom->text(), "6");
  ASSERT_TRUE(form.ImportSheet());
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
  EXPECT_EQ(report.FindObject("Kept"), nullptr);
  EXPECT_EQ(report.Pages[1]->Objects.size(), 1u);
  EXPECT_EQ(designer.Tabs->count(), 2);
}

}  // namespace
}  // namespace zorv
