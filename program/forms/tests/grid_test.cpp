// The program's grid additions: the column layout text and the sort menu over script rows run by
// the real VM.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QScrollBar>

#include "formroot.h"
#include "platform/base/qttext.h"
#include "platform/ui/dialogs.h"
#include "program/forms/GridSettings.h"
#include "program/forms/fGridSearchVariant.h"
#include "scriptcontrolstest.h"
#include "scriptrows.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/xbGrid.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"

namespace zorv::testing {
namespace {

xbGridColumn& AddColumn(xbGrid& grid, const std::string& field) {
  auto& c = static_cast<xbGridColumn&>(grid.Columns.add());
  c.FieldName = field;
  return c;
}

xbGridColumn& Column(xbGrid& grid, int i) { return static_cast<xbGridColumn&>(grid.Columns.item(i)); }

TEST(ProgramGridColumns, LayoutTextShowsItsColumnsAndHidesTheRest) {
  xbGrid grid;
  for (const char* f : {"CODE", "NAME", "FULLNAME", "PRICE"}) AddColumn(grid, f);
  Column(grid, 2).Width = 77;
  Column(grid, 2).Title.Caption = "Full";
  // An entry holds field, alignment, width, read-only flag, title alignment and caption, parted by
  // semicolons, with a bar between entries. For CODE, 1 aligns right and the title's 0 centres it.
  // The blank before NAME must not stop it from matching its column.
  const std::string layout = "CODE;1;60;1;0;" + W("Код") + "| NAME;0;200;0;0;" + W("Наименование");
  forms::ApplyColumnSettings(grid, &layout);

  const xbGridColumn& code = Column(grid, 0);
  EXPECT_TRUE(code.Visible);
  EXPECT_EQ(code.Alignment, xbGridColumn::taRightJustify);
  EXPECT_EQ(code.Width, 60);
  EXPECT_TRUE(code.ReadOnly);
  EXPECT_EQ(code.Title.Alignment, xbGridColumn::taCenter);
  EXPECT_EQ(code.Title.Caption, W("Код"));
  const xbGridColumn& name = Column(grid, 1);
  EXPECT_TRUE(name.Visible);
  EXPECT_EQ(name.Alignment, xbGridColumn::taCenter);
  EXPECT_EQ(name.Width, 200);
  EXPECT_FALSE(name.ReadOnly);
  EXPECT_EQ(name.Title.Caption, W("Наименование"));
  // FULLNAME is no NAME: hidden, its own settings kept.
  EXPECT_FALSE(Column(grid, 2).Visible);
  EXPECT_EQ(Column(grid, 2).Width, 77);
  EXPECT_EQ(Column(grid, 2).Title.Caption, "Full");
  EXPECT_FALSE(Column(grid, 3).Visible);
}

TEST(ProgramGridColumns, EachColumnTakesItsOwnEntryAndShortEntriesAreSkipped) {
  xbGrid grid;
  AddColumn(grid, "NAME");
  AddColumn(grid, "FULLNAME").Alignment = xbGridColumn::taLeftJustify;
  AddColumn(grid, "QTY");
  // FULLNAME first: NAME must not take its entry; codes other than 0 and 1 leave the alignment.
  const std::string layout = "fullname;7;abc;True;1;Full|name;0;90;false;x;Name|QTY;1;50";
  // Field names match whatever their case. For "fullname" the code 7 is unknown, so the left
  // alignment stays; "abc" gives a width of 0, and "True" counts as a set flag just as 1 does.
  forms::ApplyColumnSettings(grid, &layout);
  EXPECT_EQ(Column(grid, 0).Width, 90);
  EXPECT_EQ(Column(grid, 0).Title.Caption, "Name");
  // The code "x" is no alignment, so the title is left at -1, with none of its own.
  EXPECT_EQ(Column(grid, 0).Title.Alignment, -1);
  EXPECT_EQ(Column(grid, 1).Alignment, xbGridColumn::taLeftJustify);
  EXPECT_EQ(Column(grid, 1).Width, 0) << "not a number";
  EXPECT_TRUE(Column(grid, 1).ReadOnly);
  EXPECT_EQ(Column(grid, 1).Title.Alignment, xbGridColumn::taRightJustify);
  // The skipped entry counts as not naming the column at all, so QTY is hidden like any column
  // absent from the layout.
  EXPECT_FALSE(Column(grid, 2).Visible) << "an entry of three parts is skipped";

  // No text: nothing changes.
  forms::ApplyColumnSettings(grid, nullptr);
  // A null text differs from one that names no columns: it leaves visible and hidden columns alike
  // as the previous call set them.
  EXPECT_TRUE(Column(grid, 0).Visible);
  EXPECT_FALSE(Column(grid, 2).Visible);
}

// A grid in a script window over three script rows. The script object answers the list of sorts
// and logs the sort calls it receives.
class ProgramSortTest : public ScriptControlsTest {
protected:
  void SetUp() override {
    ScriptControlsTest::SetUp();
    // Has to come before Load("paintsort"), whose script lies in the added directory.
    vmSetScriptPath(ZORV_SHELL_SCRIPTS ";" ZORV_PAINT_TESTS "/scripts");
    Load("paintsort");
    root = std::make_unique<ScriptFormRoot>();
    root->resize(400, 300);
    source = new TDataSource(root.get());
    grid = new xbGrid(root.get());
    grid->setParent(root.get());
    grid->setGeometry(0, 0, 380, 280);
    root->HBForm = NewObject("SortFormNew");
    rowsObject = NewObject("SortRowsNew");
    xbsCall(rowsObject, "AddField", {XbsArg::Text("CODE"), XbsArg::Text("N"), XbsArg::Int(6), XbsArg::Int(0)});
    xbsCall(rowsObject, "AddField", {XbsArg::Text("NAME"), XbsArg::Text("C"), XbsArg::Int(20), XbsArg::Int(0)});
    xbsCall(rowsObject, "Fill", {XbsArg::Int(3)});
    rows = OpenScriptDataset(rowsObject, false);
    source->SetDataSet(rows.ds.get());
    grid->SetDataSource(source);
    // Empties the log after the setup, so that tests can compare it whole.
    xbsCall(0, "TakeSortLog");
  }
  void TearDown() override {
    ui::setModalHook(nullptr);
    // The window takes the grid and the source with it before the data set under them is released.
    root.reset();
    rows = {};
    ScriptControlsTest::TearDown();
  }
  std::string SortLog() { return xbsCallText(0, "TakeSortLog"); }

  std::unique_ptr<ScriptFormRoot> root;
  TDataSource* source = nullptr;
  xbGrid* grid = nullptr;
  int32_t rowsObject = 0;
  ScriptDataset rows;
};

// The layout text on a grid over script rows: the columns fill the grid's width in the proportion
// of their widths, again after a resize, and the titles take their alignment.
TEST_F(ProgramSortTest, LaidOutColumnsFillTheGridAndAlignTheirTitles) {
  root->show();
  const std::string layout = "CODE;1;60;1;1;" + W("Код") + "|NAME;0;180;0;0;" + W("Наименование");
  forms::ApplyColumnSettings(*grid, &layout);
  ASSERT_NE(grid->Model(), nullptr);
  auto titleAlignment = [&](int column) {
    return grid->Model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
  };
  EXPECT_EQ(titleAlignment(0), Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_EQ(titleAlignment(1), Qt::AlignHCenter | Qt::AlignVCenter);
  EXPECT_EQ(base::fromQString(grid->Model()->headerData(1, Qt::Horizontal).toString()), W("Наименование"));
  // The layout's widths add up to 240, so the first two sizes stretch the columns and 130 forces
  // them to shrink. In both directions they fill the viewport without a scroll bar.
  for (int width : {380, 600, 130}) {
    grid->resize(width, 200);
    // Lets the pending resize events run, because the widths are read from the widget right after.
    QApplication::processEvents();
    const int room = grid->viewport()->width();
    EXPECT_EQ(grid->columnWidth(0) + grid->columnWidth(1), room) << width;
    // The share is rounded down and the other column takes the rest. A room of 378, for example,
    // gives 378 * 60 / 240 = 94 and leaves 284.
    EXPECT_EQ(grid->columnWidth(0), room * 60 / 240) << width;
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible()) << width;
  }
}

// These scripts have no PublicVars(): the search's fill setting is read quietly, as no padding,
// and leaves no error in the session for the script call around it to report.
TEST_F(ProgramSortTest, FillSettingWithoutGlobalSettingsIsNoPaddingAndNoError) {
  FillSetting fill = GetFillYes();
  EXPECT_FALSE(fill.yes);
  EXPECT_EQ(fill.fill, 0);
  const char* error = vmLastError(ActiveConfig.RTVM);
  // A null and an empty text both mean that no error is left.
  EXPECT_TRUE(!error || !*error) << error;
  EXPECT_EQ(ErrorLog(), "");
  // Settings the scripts do answer: a text, and a logical written as the VM writes it.
  struct Case {
    const char* expression;
    std::optional<std::string> answer;
  } cases[] = {{"'T'", "T"}, {"1 == 1", ".T."}, {"1 == 2", ".F."}, {"12", std::nullopt}, {"NoSuchSetting()", std::nullopt}};
  // Only texts and logicals yield an answer. A number and a failing call both give nullopt, so a
  // caller cannot tell them apart.
  for (const Case& c : cases) EXPECT_EQ(xbsEvalText(c.expression), c.answer) << c.expression;
}

TEST_F(ProgramSortTest, OnePairSortsAtOnce) {
  // The list is made of pairs: the key of an order, then the caption shown for it.
  xbsCall(rowsObject, "SetSorts", {XbsArg::Text("NAME;" + W("По имени"))});
  int shown = 0;
  // Counts any window that opens; with a single pair there is nothing to choose, so none may
  // appear.
  ui::setModalHook([&](QDialog&) -> std::optional<int> { return ++shown, ui::mrCancel; });
  forms::ShowSort(*grid);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(rows.ds->IndexName(), "NAME");
  EXPECT_EQ(SortLog(), "SetScopeAfterSort NAME;");
  // The same order again: nothing to do.
  forms::ShowSort(*grid);
  EXPECT_EQ(SortLog(), "");
}

TEST_F(ProgramSortTest, ChosenKeyWithoutOrderGetsATemporaryOne) {
  // Two pairs make the choice necessary. XKEY is a key for which the rows have no order yet.
  xbsCall(rowsObject, "SetSorts", {XbsArg::Text("CODE;A;XKEY;B")});
  std::vector<std::string> entries;
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    EXPECT_EQ(base::fromQString(d.windowTitle()), W("Сортировать по"));
    auto* list = d.findChild<QListWidget*>("lbSortList");
    // Only the captions reach the list, so the chosen row number has to lead back to the key: row
    // 1 is "B" and stands for XKEY.
    for (int i = 0; i < list->count(); ++i) entries.push_back(base::fromQString(list->item(i)->text()));
    EXPECT_EQ(list->currentRow(), 0);
    list->setCurrentRow(1);
    return ui::mrOk;
  });
  forms::ShowSort(*grid);
  EXPECT_EQ(entries, (std::vector<std::string>{"A", "B"}));
  // The temporary order is added before the scope call, which already works under the new order.
  EXPECT_EQ(SortLog(), "addTmpIndexForSearch XKEY;SetScopeAfterSort XKEY;");
  // Cancelled: nothing.
  ui::setModalHook([&](QDialog&) -> std::optional<int> { return ui::mrCancel; });
  forms::ShowSort(*grid);
  EXPECT_EQ(SortLog(), "");
}

TEST_F(ProgramSortTest, GridsOwnListWhenTheRowsHaveNone) {
  // SetSorts is not called here, so the rows offer no list and the grid's own one serves, with the
  // same pairs and the same shortcut for a single one.
  grid->SortList = "CODE;" + W("По коду");
  forms::ShowSort(*grid);
  EXPECT_EQ(rows.ds->IndexName(), "CODE");
  EXPECT_EQ(SortLog(), "SetScopeAfterSort CODE;");
}

}  // namespace
}  // namespace zorv::testing
