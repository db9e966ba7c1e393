// The data grid over script rows run by the real VM: styles, cell edit texts, the incremental
// search, the pop-up menu, and the sort and search commands with their windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "formroot.h"
#include "scriptcontrolstest.h"
#include "platform/base/guid.h"
#include "platform/data/memdataset.h"
#include "platform/ui/formreader.h"
#include "platform/ui/dialogs.h"
#include "scriptrows.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/GridSearch.h"
#include "shell/controls/Registration.h"
#include "shell/controls/Styles.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbGrid.h"
#include "platform/base/dates.h"

namespace zorv::testing {
namespace {

std::string Text(const QString& s) { return base::utf8ToCp1251(s.toStdString()); }

class GridTest : public ScriptControlsTest {
protected:
  void SetUp() override {
    ScriptControlsTest::SetUp();
    ActiveConfig.UserId = "USR1";
    root = std::make_unique<ScriptFormRoot>();
    root->setName("frmDocs");
    root->resize(500, 400);
    source = new TDataSource(root.get());
    source->setName("srcDocs");
    grid = new xbGrid(root.get());
    grid->setName("gridDocs");
    grid->setParent(root.get());
    grid->setGeometry(0, 0, 480, 380);
    form = NewObject("GridFormNew");
    root->HBForm = form;
    xbsCall(0, "TakeGridLog");
  }
  void TearDown() override {
    ui::setModalHook(nullptr);
    root.reset();
    rows = {};
    ScriptControlsTest::TearDown();
  }
  // Rows CODE, NAME, SUMMA, DDATE filled with n records ("Name 1" ...), a sort list, bound to the grid.
  void OpenRows(int n, const std::string& sorts = "") {
    int32_t obj = NewObject("GridRowsNew");
    ASSERT_NE(obj, 0);
    xbsCall(obj, "AddField", {XbsArg::Text("CODE"), XbsArg::Text("N"), XbsArg::Int(6), XbsArg::Int(0)});
    xbsCall(obj, "AddField", {XbsArg::Text("NAME"), XbsArg::Text("C"), XbsArg::Int(20), XbsArg::Int(0)});
    xbsCall(obj, "AddField", {XbsArg::Text("SUMMA"), XbsArg::Text("N"), XbsArg::Int(10), XbsArg::Int(2)});
    xbsCall(obj, "AddField", {XbsArg::Text("DDATE"), XbsArg::Text("D"), XbsArg::Int(8), XbsArg::Int(0)});
    xbsCall(obj, "Fill", {XbsArg::Int(n)});
    xbsCall(obj, "SetSorts", {XbsArg::Text(sorts)});
    script = obj;
    rows = OpenScriptDataset(obj, false);
    rows.ds->setName("dsDocs");
    source->SetDataSet(rows.ds.get());
    grid->SetDataSource(source);
    root->show();
    grid->setFocus();
    QApplication::processEvents();
  }
  std::string Name() { return rows.ds->FieldByName("NAME").AsString(); }
  // The cell's editor, opened on it.
  QLineEdit* EditCell(int row, int column) {
    const QModelIndex cell = grid->Model()->index(row, column);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    return qobject_cast<QLineEdit*>(grid->indexWidget(cell));
  }
  void SelectColumn(int column) {
    grid->setCurrentIndex(grid->Model()->index(std::max(0, grid->Model()->currentRow()), column));
  }

  std::unique_ptr<ScriptFormRoot> root;
  TDataSource* source = nullptr;
  xbGrid* grid = nullptr;
  ScriptDataset rows;
  int32_t script = 0, form = 0;
};

TEST_F(GridTest, ConstructionGivesAnIdentityAndDefaultStyles) {
  xbGrid other(nullptr);
  EXPECT_TRUE(base::isGuidText(grid->IdGrid));
  EXPECT_NE(grid->IdGrid, other.IdGrid);
  EXPECT_TRUE(grid->TrimEditText);
  EXPECT_EQ(grid->Styles.Style3.FillColor, ui::clWindow);
  EXPECT_EQ(grid->Styles.Style3.TextColor, ui::clWindowText);
  EXPECT_EQ(grid->Styles.Style3.StyleObject, TclStyle::soRow);
  EXPECT_FALSE(grid->Options & xbGrid::dgIndicator);
  // A form text reaches the styles by their dotted names.
  ui::setPropertyText(*grid, "Styles.Style2.StyleObject", "soCell");
  ui::setPropertyText(*grid, "Styles.Style2.FieldName", "NAME");
  EXPECT_EQ(grid->Styles.Style2.StyleObject, TclStyle::soCell);
  EXPECT_EQ(grid->Styles.Style2.FieldName, "NAME");
}

TEST_F(GridTest, StylesByPrecedenceForRowsAndCells) {
  OpenRows(5);
  auto style = [](TclStyle& s, const char* field, const char* value, ui::Color fill, int64_t object) {
    s.FieldName = field;
    s.Value = value;
    s.FillColor = fill;
    s.TextColor = ui::clWhite;
    s.StyleObject = object;
  };
  // Blanks around the value and another letter case still match; the lower number wins.
  style(grid->Styles.Style1, " name ", "  NAME 2 ", ui::rgb(255, 0, 0), TclStyle::soRow);
  style(grid->Styles.Style2, "NAME", "Name 2", ui::rgb(0, 255, 0), TclStyle::soRow);
  style(grid->Styles.Style3, "NAME", "Name 4", ui::rgb(0, 0, 255), TclStyle::soCell);
  struct Case {
    int row, column;
    bool styled;
    ui::Color fill;
  };
  for (Case c : {Case{1, 0, true, ui::rgb(255, 0, 0)}, Case{1, 3, true, ui::rgb(255, 0, 0)},
                 Case{3, 1, true, ui::rgb(0, 0, 255)}, Case{3, 0, false, 0}, Case{0, 1, false, 0}}) {
    ui::Color fill = 0, text = 0;
    EXPECT_EQ(grid->CheckStyles(c.row, c.column, fill, text), c.styled) << c.row << "," << c.column;
    if (c.styled) {
      EXPECT_EQ(fill, c.fill) << c.row << "," << c.column;
    }
  }
  // And on the screen: the whole styled row, only the styled cell.
  grid->clearSelection();
  grid->setCurrentIndex({});
  QImage shot = grid->grab().toImage();
  auto pixel = [&](int row, int column) {
    QRect r = grid->visualRect(grid->Model()->index(row, column));
    QPoint p = grid->viewport()->mapTo(grid, r.topLeft() + QPoint(2, r.height() / 2));
    return shot.pixelColor(p * shot.devicePixelRatio());
  };
  EXPECT_EQ(pixel(1, 0), QColor(255, 0, 0));
  EXPECT_EQ(pixel(1, 2), QColor(255, 0, 0));
  EXPECT_EQ(pixel(3, 1), QColor(0, 0, 255));
  EXPECT_NE(pixel(3, 0), QColor(0, 0, 255));
}

TEST_F(GridTest, CellEditTextsAreTrimmedAndEmptyDatesCleared) {
  OpenRows(1);
  EXPECT_EQ(grid->EditTextToStore(1, "  abc  "), "abc");
  EXPECT_EQ(grid->EditTextToStore(3, " / /  "), "");
  EXPECT_EQ(grid->EditTextToStore(3, "01/02/2024"), "01/02/2024");
  xbEdit::Today() = [] { return base::julianFromYmd(2024, 3, 15); };
  EXPECT_EQ(grid->EditTextToStore(3, "5/ /  "), "05/03/2024") << "a day alone takes this month and year";
  EXPECT_EQ(grid->EditTextToStore(3, "5/6/7"), "05/06/2007");
  xbEdit::Today() = [] { return base::today(); };
  EXPECT_EQ(grid->EditTextToStore(0, " 12 "), " 12 ");
  grid->TrimEditText = false;
  EXPECT_EQ(grid->EditTextToStore(1, "  abc  "), "  abc  ");
}

// The grid's cell editor takes the record as it opens and lets it go on Esc; a value typed and
// entered is written.
TEST_F(GridTest, ACellEditorHoldsItsRecordWhileOpen) {
  OpenRows(3);
  QLineEdit* editor = EditCell(1, 1);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(rows.ds->State(), data::DataSetState::Edit);
  QTest::keyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(rows.ds->State(), data::DataSetState::Browse) << "Esc lets the record go";
  editor = EditCell(1, 1);
  ASSERT_NE(editor, nullptr);
  editor->setText("Changed");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(rows.ds->State(), data::DataSetState::Browse);
  EXPECT_EQ(Name(), "Changed");
}

// A text cell takes no more characters than its field holds: typing stops there, and nothing is
// refused on the way to the record.
TEST_F(GridTest, ACellEditorTakesNoMoreThanTheFieldHolds) {
  OpenRows(2);
  QLineEdit* editor = EditCell(0, 1);
  ASSERT_NE(editor, nullptr);
  editor->clear();
  QTest::keyClicks(editor, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(editor->text(), "abcdefghijklmnopqrst");
  editor->selectAll();
  editor->insert(QString::fromUtf8("Ёжиков Пётр Семёнович и компания"));  // as a paste
  EXPECT_EQ(editor->text(), QString::fromUtf8("Ёжиков Пётр Семёнови"));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Name(), base::utf8ToCp1251("Ёжиков Пётр Семёнови"));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(GridTest, TypingSearchesThroughTheScriptObject) {
  OpenRows(30);
  grid->OptionsEh |= xbGrid::dghIncSearch;
  SelectColumn(1);
  xbsCall(script, "SetLog", {XbsArg::Bool(true)});
  xbsCall(script, "TakeLog");
  QTest::keyClick(grid, Qt::Key_Space);
  EXPECT_EQ(xbsCallText(script, "TakeLog"), "") << "a blank first does nothing";
  QTest::keyClicks(grid, "Name 2");
  std::string log = xbsCallText(script, "TakeLog");
  EXPECT_NE(log.find("obyFind NAME N;"), std::string::npos) << log;
  EXPECT_NE(log.find("obyFind NAME Name 2;"), std::string::npos) << log;
  EXPECT_EQ(grid->IncSearchText(), "Name 2");
  EXPECT_EQ(Name(), "Name 2");
  EXPECT_EQ(grid->currentIndex().row(), grid->Model()->currentRow());
  QTest::keyClick(grid, Qt::Key_5);
  EXPECT_EQ(Name(), "Name 25");
  EXPECT_EQ(grid->currentIndex().row(), 24);
}

// A script locks a posted document's lines by the grid's ReadOnly: the cells stop taking edits
// without the rows being read again from the first.
TEST_F(GridTest, ReadOnlyFromAScriptKeepsTheRowsRead) {
  OpenRows(200);
  EXPECT_EQ(grid->Model()->rowCount(), 64) << "one page is read as the grid opens";
  grid->SetSelectedRow(150);
  ASSERT_EQ(Name(), "Name 151");
  xbsCall(script, "SetLog", {XbsArg::Bool(true)});
  xbsCall(script, "TakeLog");
  auto editable = [&] { return bool(grid->Model()->flags(grid->Model()->index(1, 1)) & Qt::ItemIsEditable); };
  ASSERT_TRUE(editable());
  for (bool on : {true, false}) {
    ui::setPropertyOrdinal(*grid, "ReadOnly", on);
    QApplication::processEvents();
    EXPECT_EQ(editable(), !on);
    EXPECT_EQ(xbsCallText(script, "TakeLog"), "") << "no row is read again";
    EXPECT_EQ(grid->currentIndex().row(), 150);
    EXPECT_EQ(Name(), "Name 151");
  }
}

TEST_F(GridTest, FilterMenuIsBuiltOnce) {
  OpenRows(3);
  grid->FilterShortCuts[1] = "F6";
  grid->AddGridFilterMenu();
  grid->AddGridFilterMenu();
  QMenu* menu = grid->PopupMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Text(menu->objectName()), "xxxPopupgridDocs");
  QList<QAction*> top = menu->actions();
  ASSERT_EQ(top.size(), 5) << "general filter, three commands, separator";
  EXPECT_FALSE(top[0]->isEnabled());
  EXPECT_EQ(Text(top[0]->text()), W("Общий фильтр") + std::string(29, ' '));
  EXPECT_EQ(Text(top[1]->text()), W("Контекстный фильтр") + std::string(18, ' ') + "F6");
  EXPECT_EQ(Text(top[2]->text()), W("Фильтр по текущему значению "));
  EXPECT_EQ(Text(top[3]->text()), W("Отменить фильр") + std::string(26, ' '));
  EXPECT_EQ(top[1]->objectName(), "xxxFilter");
  EXPECT_EQ(top[2]->objectName(), "xxxContextFilterValue");
  EXPECT_EQ(top[3]->objectName(), "xxxFilterCancel");
  EXPECT_TRUE(top[4]->isSeparator());
}

TEST_F(GridTest, MenuAsksSavedFiltersOnceAndAddsSortChoicesWithoutDuplicates) {
  OpenRows(3, "NAME;" + W("По имени") + ";\r\n CODE;'" + W("По коду; возр.") + "';;");
  xbsCall(0, "SetFilterList", {XbsArg::Text("F1;" + W("Мои") + ";0;F2;" + W("Все") + ";1;F3")});
  grid->AddGridFilterMenu();
  for (int i = 0; i < 2; ++i) grid->MenuPopup();
  EXPECT_EQ(xbsCall(0, "FilterAsks"), 1);
  QMenu* general = grid->PopupMenu()->actions()[0]->menu();
  ASSERT_TRUE(general->menuAction()->isEnabled());
  QList<QAction*> filters = general->actions();
  ASSERT_EQ(filters.size(), 2) << "an incomplete triple is left out";
  EXPECT_EQ(Text(filters[1]->text()), W("Все"));
  EXPECT_EQ(filters[1]->toolTip(), "F2");
  EXPECT_FALSE(filters[0]->isChecked());
  EXPECT_TRUE(filters[1]->isChecked());

  QAction* sortBy = grid->PopupMenu()->findChild<QAction*>("xxxSortBy");
  ASSERT_NE(sortBy, nullptr);
  EXPECT_EQ(Text(sortBy->text()), W("Сортировать по"));
  QList<QAction*> sorts = sortBy->menu()->actions();
  ASSERT_EQ(sorts.size(), 2);
  EXPECT_EQ(sorts[0]->objectName(), "itm0");
  EXPECT_EQ(sorts[1]->objectName(), "itm2");
  EXPECT_EQ(Text(sorts[1]->text()), "'" + W("По коду; возр.") + "'");
  GridLog();
  sorts[1]->trigger();
  filters[0]->trigger();
  EXPECT_EQ(GridLog(), "StartfrmSort gridDocs dsDocs 1 O;StartFrmFilterDefFunc USR1 F1;");
}

TEST_F(GridTest, MenuPainterDrawsTheSeparatorAndSortEntries) {
  struct Case {
    bool separator, selected;
    ui::Color fill, ink;
  };
  const Case cases[] = {{false, false, ui::clBtnFace, ui::clBtnText},
                        {false, true, ui::clHighlight, ui::clHighlightText},
                        {true, false, ui::clBtnFace, ui::clBtnShadow}};
  for (const Case& c : cases) {
    QImage image(120, 20, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    PaintGridMenuItem(painter, QRect(0, 0, 120, 20), "&&W&ide", c.separator, c.selected);
    painter.end();
    EXPECT_EQ(image.pixel(119, 19), ui::toQColor(c.fill).rgb()) << c.separator << c.selected;
    int firstInk = -1, inkRows = 0;
    for (int y = 0; y < 20; ++y) {
      bool row = false;
      for (int x = 0; x < 120; ++x)
        if (image.pixel(x, y) != ui::toQColor(c.fill).rgb()) {
          if (firstInk < 0 || x < firstInk) firstInk = x;
          row = true;
        }
      inkRows += row;
    }
    if (c.separator) {
      EXPECT_EQ(image.pixel(60, 3), ui::toQColor(ui::clBtnShadow).rgb());
      EXPECT_EQ(image.pixel(60, 4), ui::toQColor(ui::clBtnHighlight).rgb());
      EXPECT_EQ(inkRows, 2);
    } else {
      EXPECT_GE(firstInk, 4) << "the caption starts 4 pixels in";
      EXPECT_LE(firstInk, 6);
    }
  }

  // The real menu: its separator is the etched line, 3 pixels below the entry's top.
  OpenRows(3, "NAME;N;CODE;C");
  grid->AddGridFilterMenu();
  QMenu* menu = grid->PopupMenu();
  menu->popup(grid->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  QAction* separator = menu->actions()[4];
  ASSERT_TRUE(separator->isSeparator());
  QRect r = menu->actionGeometry(separator);
  QImage shot = menu->grab().toImage();
  EXPECT_EQ(shot.pixel(r.center().x(), r.top() + 3), ui::toQColor(ui::clBtnShadow).rgb());
  EXPECT_EQ(shot.pixel(r.center().x(), r.top() + 1), ui::toQColor(ui::clBtnFace).rgb());
  menu->hide();
}

TEST_F(GridTest, MenuEdgeCases) {
  // One pair makes no sort item; an empty filter list is asked once and leaves the item disabled.
  OpenRows(2, "NAME;" + W("По имени"));
  grid->AddGridFilterMenu();
  grid->MenuPopup();
  grid->MenuPopup();
  EXPECT_EQ(xbsCall(0, "FilterAsks"), 1);
  EXPECT_FALSE(grid->PopupMenu()->actions()[0]->isEnabled());
  EXPECT_EQ(grid->PopupMenu()->findChild<QAction*>("xxxSortBy"), nullptr);

  // A grid over another kind of data set never asks.
  data::MemDataSet table;
  table.GetFieldDefs().Add("NAME", data::FieldType::String, 10);
  table.Open();
  TDataSource plain(nullptr);
  plain.SetDataSet(&table);
  xbGrid other(nullptr);
  other.SetDataSource(&plain);
  other.AddGridFilterMenu();
  other.MenuPopup();
  EXPECT_EQ(xbsCall(0, "FilterAsks"), 1);
  EXPECT_EQ(other.PopupMenu()->actions().size(), 5);
}

TEST_F(GridTest, ShowSortWithOnePairSortsAtOnceAndOtherwiseAsks) {
  OpenRows(3, "NAME;" + W("По имени"));
  int shown = 0;
  ui::setModalHook([&](QDialog&) -> std::optional<int> { return ++shown, ui::mrCancel; });
  grid->ShowSort();
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(GridLog(), "StartfrmSort gridDocs dsDocs 0 O;");

  xbsCall(script, "SetSorts", {XbsArg::Text("NAME;A;CODE;B;SUMMA;C")});
  std::vector<std::string> entries;
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    auto* list = d.findChild<QListWidget*>("lbSortList");
    for (int i = 0; i < list->count(); ++i) entries.push_back(Text(list->item(i)->text()));
    EXPECT_EQ(Text(d.windowTitle()), W("Сортировать по"));
    list->setCurrentRow(2);
    return ui::mrOk;
  });
  grid->ShowSort();
  EXPECT_EQ(entries, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(GridLog(), "StartfrmSort gridDocs dsDocs 2 O;");
  ui::setModalHook([&](QDialog&) -> std::optional<int> { return ui::mrCancel; });
  grid->ShowSort();
  EXPECT_EQ(GridLog(), "");
}

// A caption wider than the list's first width widens it so that the whole text shows inside the
// item's margins (it was cut off with an ellipsis).
TEST_F(GridTest, TheSortListShowsItsLongestCaptionWhole) {
  OpenRows(3);
  TfrmSortList sort(grid, W("Искать по:"));
  const std::string longest = W("Группа из справочника товаров");
  sort.AddEntry(W("Код"), "1");
  sort.AddEntry(longest, "2");
  sort.PlaceUnder(*grid);
  sort.show();
  QApplication::processEvents();
  QListWidget* list = sort.List();
  // The style draws an item's text inside a margin of its focus frame's width plus one each side.
  const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  const int room = list->visualItemRect(list->item(1)).width() - 2 * margin;
  EXPECT_GE(room, QFontMetrics(list->font()).horizontalAdvance(list->item(1)->text()));
}

TEST_F(GridTest, PlainAndContextSearchOverAThousandRows) {
  OpenRows(1000);
  SelectColumn(1);
  std::string typed;
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    auto* edit = d.findChild<QLineEdit*>("edSearch");
    edit->setText(QString::fromStdString(typed));
    return ui::mrOk;
  });
  // Plain: the column text starts with it, in any letter case.
  typed = "name 99";
  grid->GridSearch(0);
  EXPECT_EQ(Name(), "Name 99");
  EXPECT_EQ(grid->currentIndex().row(), grid->Model()->currentRow());
  // Context: found further inside, from the record after the current one.
  typed = "e 50";
  grid->GridSearch(1);
  EXPECT_EQ(Name(), "Name 500");
  EXPECT_EQ(grid->Fragment(), "e 50");
  // Continue with the fragment: the next row holding it.
  answerBox = [](const ui::MessageBoxParams& p) -> std::optional<int> {
    EXPECT_EQ(p.text, W("Фрагментный поиск."));
    EXPECT_EQ(p.buttons.size(), 5u);
    return 1;
  };
  grid->GridSearch(1);
  EXPECT_EQ(Name(), "Name 501");
  // "Отмена" does nothing.
  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return 3; };
  grid->GridSearch(1);
  EXPECT_EQ(Name(), "Name 501");
  // Not found: the message, and the grid stays on its row.
  answerBox = nullptr;
  boxes.clear();
  typed = "zzz";
  grid->GridSearch(0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, W("Текст не найден."));
  EXPECT_EQ(Name(), "Name 501");
}

// The search window is a window of its own: when it closes, the grid's window is active again and
// the grid has the keys (a second F7 or an arrow key reaches it without a click).
TEST_F(GridTest, AfterTheSearchWindowTheGridHasTheKeysAgain) {
  OpenRows(10);
  SelectColumn(1);
  root->activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), root.get());
  for (const char* typed : {"name 5", "zzz"}) {
    SCOPED_TRACE(typed);
    ui::setModalHook([&](QDialog& d) -> std::optional<int> {
      d.show();
      d.activateWindow();
      QApplication::processEvents();
      d.findChild<QLineEdit*>("edSearch")->setText(typed);
      d.accept();
      QApplication::processEvents();
      return ui::mrOk;
    });
    grid->GridSearch(0);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), root.get());
    EXPECT_TRUE(grid->hasFocus());
  }
}

// A number typed wrong and entered: the warning comes and goes, the editor with it, and the
// grid (not the form's first control) has the focus for the next try.
TEST_F(GridTest, AfterARefusedNumberTheGridKeepsTheFocus) {
  auto* first = new QLineEdit(root.get());
  first->setGeometry(0, 382, 100, 16);
  QWidget::setTabOrder(first, grid);
  OpenRows(3);
  root->activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), root.get());
  std::string warned;
  QWidget elsewhere;
  // The warning as a real window, which takes the activation while it is up.
  ui::MessageBoxHook answers = ui::setMessageBoxHook(nullptr);
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    d.show();
    d.activateWindow();
    QApplication::processEvents();
    for (QLabel* l : d.findChildren<QLabel*>()) warned += Text(l->text());
    d.hide();
    // As under a window manager: the form is active again only some time after the warning.
    elsewhere.show();
    elsewhere.activateWindow();
    QApplication::processEvents();
    return ui::mrOk;
  });
  QLineEdit* editor = EditCell(1, 2);
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(editor->hasFocus());
  editor->setText("1,2,3");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the editor's value goes in a queued call
  ui::setMessageBoxHook(std::move(answers));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // What the form gives its focus to when it is active again.
  EXPECT_EQ(root->focusWidget(), grid);
  elsewhere.hide();
  root->activateWindow();
  QApplication::processEvents();
  EXPECT_NE(warned.find(base::utf8ToCp1251("не число")), std::string::npos) << warned;
  EXPECT_EQ(QApplication::activeWindow(), root.get());
  EXPECT_TRUE(grid->hasFocus()) << "focus is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
  EXPECT_FALSE(first->hasFocus());
}

TEST_F(GridTest, SearchWindowEnablesOkOnlyWithText) {
  TfrmSearch search(nullptr);
  EXPECT_FALSE(search.OkButton()->isEnabled());
  QTest::keyClicks(search.Edit(), "a");
  EXPECT_TRUE(search.OkButton()->isEnabled());
  QTest::keyClick(search.Edit(), Qt::Key_Backspace);
  EXPECT_FALSE(search.OkButton()->isEnabled());
}

TEST_F(GridTest, FindGoesToTheScriptSearchMenuWhenTheFormHasOne) {
  OpenRows(3);
  grid->SearchMenuNameVar = "oMenu";
  int32_t menu = NewObject("SearchMenuNew", {XbsArg::Int(256)});
  xbsCall(form, "SetMenu", {XbsArg::Int(menu)}, "%p");
  int listed = 0;
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    auto* list = d.findChild<QListWidget*>("lbSortList");
    listed = list->count();
    // The field choice belongs to the value-input window of the script search.
    EXPECT_EQ(d.parentWidget() ? d.parentWidget()->objectName() : QString(), "frmGridSearch");
    EXPECT_EQ(Text(d.windowTitle()), W("Искать по:"));
    EXPECT_EQ(Text(list->item(255)->text()), "Field256");
    list->setCurrentRow(2);
    return ui::mrOk;
  });
  grid->GridFind(0, form);
  EXPECT_EQ(listed, 256) << "the whole count, not wrapped to a byte";
  EXPECT_EQ(GridLog(), "StartF7FrmSearch gridDocs dsDocs 3;");
  EXPECT_EQ(grid->LastSearchField, 2);
  EXPECT_EQ(grid->findChild<QDialog*>("frmGridSearch"), nullptr) << "freed after its command";

  // Without the variable the grid searches itself.
  grid->SearchMenuNameVar = "oNone";
  bool searchWindow = false;
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    searchWindow = d.findChild<QLineEdit*>("edSearch") != nullptr;
    return ui::mrCancel;
  });
  grid->GridFind(0, form);
  EXPECT_TRUE(searchWindow);
  EXPECT_EQ(GridLog(), "");
}

TEST_F(GridTest, FormTextBuildsTheGrid) {
  ui::registerClass(FormRoot::staticClassInfo());
  const char* text =
      "object frm: TFormRoot\n"
      "  object g: xbGrid\n"
      "    IdGrid = '{11111111-2222-3333-4444-555555555555}'\n"
      "    SearchMenuNameVar = 'oMenu'\n"
      "    TrimEditText = False\n"
      "    Styles.Style1.FieldName = 'NAME'\n"
      "    Styles.Style1.Value = 'x'\n"
      "    Styles.Style1.StyleObject = soCell\n"
      "    Columns = <\n"
      "      item\n"
      "        FieldName = 'NAME'\n"
      "        ID = 7\n"
      "      end>\n"
      "  end\n"
      "end\n";
  FormRoot f;
  ui::readComponent(f, text);
  auto* g = dynamic_cast<xbGrid*>(f.findComponent("g"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->IdGrid, "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(g->SearchMenuNameVar, "oMenu");
  EXPECT_FALSE(g->TrimEditText);
  EXPECT_EQ(g->Styles.Style1.StyleObject, TclStyle::soCell);
  EXPECT_EQ(static_cast<xbGridColumn&>(g->Columns.item(0)).ID, 7);
}

}  // namespace
}  // namespace zorv::testing
