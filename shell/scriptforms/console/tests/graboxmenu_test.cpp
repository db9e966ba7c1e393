// The choice menu: its two modes built from the request's text, the answer for a choice, sorting
// and searching a list view, F9 handed to the script, and texts that make no menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/ui/dialogs.h"
#include "shell/scriptforms/console/ConsoleLinks.h"
#include "shell/scriptforms/console/fHBGraBoxMenu.h"

namespace zorv {
namespace {

// Parts joined as the request gives them: each followed by the character 5.
std::string Items(std::initializer_list<const char*> parts) {
  std::string out;
  for (const char* p : parts) out += std::string(p) + '\x05';
  return out;
}

std::vector<std::string> Parts(const std::string& items) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = items.find('\x05', start)) != std::string::npos; start = at + 1)
    out.push_back(items.substr(start, at - start));
  out.push_back(items.substr(start));
  return out;
}

TEST(GraBoxMenu, ListBoxModeAnswersTheChosenLines) {
  TfrmGraBoxMenu menu;
  ASSERT_TRUE(menu.BuildMenuItems(Parts(Items({"x", "M", "Title", "N", "One", "Y", "N", "Two", "Y", "Y"}))));
  ASSERT_EQ(menu.listBox()->count(), 2);
  EXPECT_EQ(menu.listBox()->item(0)->text(), "One");
  EXPECT_FALSE(menu.listBox()->item(0)->isSelected());
  EXPECT_TRUE(menu.listBox()->item(1)->isSelected());
  EXPECT_EQ(menu.Choose(), "2\x05");
  EXPECT_EQ(menu.windowTitle(), "Title");

  TfrmGraBoxMenu several;
  ASSERT_TRUE(several.BuildMenuItems(Parts(Items({"x", "M", "T", "Y", "a", "Y", "Y", "b", "Y", "N", "c", "Y", "Y"}))));
  EXPECT_EQ(several.Choose(), "1\x05" "3\x05");
}

// The menu runs as every dialog of the shell does, through the dialog hook: what the hook chose
// is the answer, and nothing else waits for a person.
// Keys that bring the cursor onto a line the script made not selectable step over it, as a click
// does: onward, back after Up or at the last line. Enter then answers a line that may be chosen.
TEST(GraBoxMenu, KeysStepOverLinesThatMayNotBeChosen) {
  const std::string items = Items({"x", "M", "T", "N", "One", "Y", "Y", "-- Head --", "N", "N", "Two", "Y", "N",
                                   "Three", "Y", "N", "-- End --", "N", "N"});
  struct Case {
    std::vector<Qt::Key> keys;
    const char* answer;
  };
  const Case cases[] = {
      {{Qt::Key_Down}, "3\x05"},
      {{Qt::Key_Down, Qt::Key_Down}, "4\x05"},
      {{Qt::Key_Down, Qt::Key_Up}, "1\x05"},
      {{Qt::Key_End}, "4\x05"},
      {{Qt::Key_PageDown}, "4\x05"},
      {{Qt::Key_End, Qt::Key_Home}, "1\x05"},
  };
  for (const Case& c : cases) {
    std::string answer = "not run";
    TfrmGraBoxMenu menu;
    QTimer::singleShot(0, &menu, [&] {
      for (Qt::Key key : c.keys) QTest::keyClick(menu.listBox(), key);
      QTest::keyClick(menu.listBox(), Qt::Key_Return);
    });
    answer = menu.ShowMenu(items, nullptr, false);
    EXPECT_EQ(answer, c.answer) << c.keys.size() << " keys, first " << c.keys.front();
  }
}

// The keys a person types go to the list at once: the cursor keys move in it without a click.
TEST(GraBoxMenu, TheListHasTheKeysWhenTheMenuOpens) {
  TfrmGraBoxMenu menu;
  QTimer::singleShot(0, &menu, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menu));
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, menu.listBox());
    if (!focused) return menu.reject();
    QTest::keyClick(focused, Qt::Key_Home);
    QTest::keyClick(focused, Qt::Key_Return);
  });
  EXPECT_EQ(menu.ShowMenu(Items({"x", "M", "T", "N", "One", "Y", "N", "Two", "N", "N", "Three", "Y", "Y"}), nullptr,
                          false),
            "1\x05");
}

// With several choices the cursor moves without choosing: its line shows a dotted frame.
TEST(GraBoxMenu, TheCursorsLineIsFramed) {
  TfrmGraBoxMenu menu;
  menu.resize(300, 200);
  QTimer::singleShot(0, &menu, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menu));
    QListWidget* list = menu.listBox();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentRow(), 1);
    const QImage image = list->viewport()->grab().toImage();
    auto framed = [&](int row) {
      const QRect r = list->visualItemRect(list->item(row));
      const QRgb fill = image.pixel(r.right() - 5, r.top() + r.height() / 2);
      int n = 0;
      for (int x = r.right() - 20; x < r.right() - 5; ++x) n += image.pixel(x, r.top()) != fill;
      return n;
    };
    EXPECT_GT(framed(1), 0) << "the cursor's line";
    EXPECT_EQ(framed(2), 0) << "a line without the cursor";
    menu.reject();
  });
  menu.ShowMenu(Items({"x", "M", "T", "Y", "One", "Y", "Y", "Two", "Y", "N", "Three", "Y", "N"}), nullptr, false);
}

// The menu is as high as its lines, up to 20 of them, and wide enough for a long line.
TEST(GraBoxMenu, TheMenuFitsItsLines) {
  auto menuOf = [](int lines, const std::string& text) {
    std::string items = Items({"x", "M", "T", "N"});
    for (int i = 0; i < lines; ++i) items += Items({text.c_str(), "Y", "N"});
    return items;
  };
  for (int lines : {3, 20, 25}) {
    TfrmGraBoxMenu menu;
    ASSERT_TRUE(menu.BuildMenuItems(Parts(menuOf(lines, "line"))));
    menu.show();
    QListWidget* list = menu.listBox();
    const int row = list->sizeHintForRow(0);
    EXPECT_EQ(list->viewport()->height() / row, std::min(lines, 20)) << lines << " lines";
  }
  TfrmGraBoxMenu wide;
  const std::string line(60, 'w');
  ASSERT_TRUE(wide.BuildMenuItems(Parts(menuOf(2, line))));
  wide.show();
  EXPECT_GE(wide.listBox()->viewport()->width(), QFontMetrics(wide.listBox()->font()).horizontalAdvance(
                                                     QString::fromStdString(line)));
}

// A table takes the size of its columns and rows: every text whole in its column, no column cut
// off at the right, every row shown while the screen has room; a narrow table keeps the menu's
// own width, and a long one scrolls.
TEST(GraBoxMenu, TheTableFitsItsColumnsAndRows) {
  const std::string name = "ООО \"Северный ветер\"";
  struct Case {
    int columns, rows;
    std::vector<std::string> row;  // the texts of each row: caption, then cells
    bool ownWidth;                 // the menu keeps its own 274 pixels
  } cases[] = {
      {3, 6, {"Накладная 000123", name, "1 234 567,89"}, false},
      {2, 5, {"Счёт", "Склад"}, false},
      {1, 3, {"Один"}, true},
      {3, 300, {"Код", name, "0,00"}, false},
  };
  const int room = QApplication::primaryScreen()->availableGeometry().height();
  for (const Case& c : cases) {
    std::string items = Items({"1", "V", "T", std::to_string(c.rows).c_str(), std::to_string(c.columns).c_str()});
    for (int k = 0; k < c.columns; ++k) items += Items({base::utf8ToCp1251("Колонка " + std::to_string(k + 1)).c_str()});
    for (int i = 0; i < c.rows; ++i)
      for (const std::string& text : c.row) items += Items({base::utf8ToCp1251(text).c_str()});
    TfrmGraBoxMenu menu;
    ASSERT_TRUE(menu.BuildMenuItems(Parts(items))) << c.columns << " columns";
    menu.show();
    QApplication::processEvents();
    QTreeWidget* table = menu.listView();
    const QFontMetrics metrics(table->font());
    for (int k = 0; k < c.columns; ++k)
      EXPECT_GE(table->columnWidth(k), metrics.horizontalAdvance(QString::fromUtf8(c.row[size_t(k)])) + 10)
          << c.columns << " columns: column " << k << " cuts its text";
    EXPECT_LE(table->header()->length(), table->viewport()->width()) << c.columns << " columns: cut off at the right";
    EXPECT_EQ(menu.width() == 274, c.ownWidth) << c.columns << " columns: " << menu.width();
    EXPECT_LE(menu.height(), room) << c.rows << " rows";
    const int shown = table->viewport()->height() / table->visualItemRect(table->topLevelItem(0)).height();
    if (c.rows < 20) EXPECT_GE(shown, c.rows) << c.rows << " rows";
    else EXPECT_LT(shown, c.rows) << c.rows << " rows";
  }
}

TEST(GraBoxMenu, ItRunsThroughTheDialogHook) {
  int runs = 0;
  ui::ModalHook previous = ui::setModalHook([&runs](QDialog& dialog) -> std::optional<int> {
    ++runs;
    if (!dynamic_cast<TfrmGraBoxMenu*>(&dialog)) return QDialog::Rejected;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
      if (button->text() == "OK") button->click();
    return dialog.result();
  });
  EXPECT_EQ(ExecGraBoxMenu(Items({"x", "M", "Title", "N", "One", "Y", "N", "Two", "Y", "Y"}), nullptr, false), "2\x05");
  EXPECT_EQ(runs, 1);
  ui::setModalHook([](QDialog&) -> std::optional<int> { return QDialog::Rejected; });
  EXPECT_EQ(ExecGraBoxMenu(Items({"x", "M", "Title", "N", "One", "Y", "N"}), nullptr, false), "") << "cancelled";
  ui::setModalHook(std::move(previous));
}

TEST(GraBoxMenu, TextsThatMakeNoMenuAnswerNothing) {
  for (const std::string& text : {Items({"x", "M"}), Items({"1", "V", "T", "2"}), Items({"1", "V", "T", "two", "2"}),
                                  std::string()}) {
    TfrmGraBoxMenu menu;
    EXPECT_EQ(menu.ShowMenu(text, nullptr, false), "") << text;
  }
}

TEST(GraBoxMenu, ListViewModeSortsAndSearchesAndAnswersTheScriptsRow) {
  TfrmGraBoxMenu menu;
  // Initial row 9 of 3: the first row is selected.
  ASSERT_TRUE(menu.BuildMenuItems(Parts(Items({"9", "V", "T", "3", "2", "Name", "Sum", "beta", "10", "alpha", "20",
                                               "Gamma", "30"}))));
  ASSERT_EQ(menu.listView()->topLevelItemCount(), 3);
  EXPECT_EQ(menu.Choose(), "1\x05");
  menu.SortBy(0);
  EXPECT_EQ(menu.listView()->topLevelItem(0)->text(0), "alpha");
  EXPECT_EQ(menu.listView()->topLevelItem(2)->text(0), "Gamma");
  menu.SelectRow(0);
  EXPECT_EQ(menu.Choose(), "2\x05");  // alpha was the script's second row
  menu.SearchBy(1, " 3* ");
  EXPECT_EQ(menu.listView()->currentItem()->text(0), "Gamma");
  menu.SearchBy(0, "BE");
  EXPECT_EQ(menu.Choose(), "1\x05");
}

// A sort with F3 keeps the row the user stands on, in its new place: Enter answers it, or the row
// the arrows reach from there, never nothing.
TEST(GraBoxMenu, ASortKeepsTheRowTheUserStandsOn) {
  auto previous = TfrmGraBoxMenu::ChooseColumn;
  TfrmGraBoxMenu::ChooseColumn = [](QWidget*, const std::string&, const std::vector<std::string>&) { return 1; };
  const std::string items = Items({"3", "V", "T", "4", "2", "Code", "Name", "03", "cherry", "01", "apricot", "04",
                                   "pear", "02", "banana"});
  struct Case {
    std::vector<Qt::Key> keys;
    const char* answer;
  };
  const Case cases[] = {
      {{Qt::Key_F3}, "3\x05"},               // pear, now the last row
      {{Qt::Key_F3, Qt::Key_Up}, "1\x05"},   // cherry stands above it
  };
  for (const Case& c : cases) {
    TfrmGraBoxMenu menu;
    QTimer::singleShot(0, &menu, [&] {
      for (Qt::Key key : c.keys) QTest::keyClick(menu.listView(), key);
      EXPECT_EQ(menu.listView()->topLevelItem(0)->text(1), "apricot");
      QTest::keyClick(menu.listView(), Qt::Key_Return);
    });
    EXPECT_EQ(menu.ShowMenu(items, nullptr, false), c.answer) << c.keys.size() << " keys";
  }
  TfrmGraBoxMenu::ChooseColumn = previous;
}

TEST(GraBoxMenu, TreeLinesFollowTheDashesAndBarsOfNeighbouringRows) {
  const QRect row(0, 32, 200, 16);  // middle 40, bottom 47
  const int left = 9, cell = 8;     // cell c's centre: 9 + 8c + 4
  struct Case {
    const char *previous, *line, *next;
    std::vector<QLine> want;
  };
  const Case cases[] = {
      // A lone dash is a short line inside its cell.
      {"", "a-b", "", {QLine(19, 40, 23, 40)}},
      // A run: each dash from its centre to the next centre, one pixel further.
      {"", "--x", "", {QLine(13, 40, 22, 40), QLine(21, 40, 30, 40)}},
      // Joined down to a bar below, up to a bar above.
      {"\xA6", "--", " \xA6", {QLine(13, 40, 22, 40), QLine(13, 32, 13, 40), QLine(21, 40, 30, 40), QLine(21, 40, 21, 47)}},
      // A bar crosses its row, half a row further where the next row turns off with a dash.
      {"", "\xA6 \xA6", "- x", {QLine(13, 32, 13, 55), QLine(29, 32, 29, 47)}},
      {"", "text", "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TreeLineSegments(c.previous, c.line, c.next, left, cell, row), c.want) << c.line;
  EXPECT_EQ(TreeLineText("\xA6--a-b"), "   a b");
}

// In either mode the chosen line carries its marker in the left margin, and every line's text
// begins after that margin.
TEST(GraBoxMenu, TheChosenLineIsMarkedInTheMargin) {
  TfrmGraBoxMenu menu;
  menu.resize(300, 200);
  QTimer::singleShot(0, &menu, [&] {
    QListWidget* list = menu.listBox();
    const QImage image = list->viewport()->grab().toImage();
    auto marked = [&](int row) {
      const QRect r = list->visualItemRect(list->item(row));
      const QRgb fill = image.pixel(r.left(), r.top());
      int n = 0;
      for (int x = r.left(); x < r.left() + 9; ++x)
        for (int y = r.top(); y <= r.bottom(); ++y) n += image.pixel(x, y) != fill;
      return n;
    };
    EXPECT_GT(marked(1), 0) << "the chosen line's marker";
    EXPECT_EQ(marked(0), 0) << "a line not chosen has an empty margin";
    menu.reject();
  });
  menu.ShowMenu(Items({"x", "M", "T", "N", "One", "Y", "N", "Two", "Y", "Y"}), nullptr, false);
}

TEST(GraBoxMenu, TreeModeDrawsItsLinesInPlaceOfTheCharacters) {
  const std::string tree =
      Items({"x", "M", "T", "N", "Root", "Y", "N", "\xA6--Leaf", "Y", "N", "\xA6--Leaf", "Y", "N"});
  // Built in tree mode, the list box's rows draw lines where the text has bars and dashes.
  TfrmGraBoxMenu treeMenu;
  treeMenu.resize(300, 200);
  QTimer::singleShot(0, &treeMenu, [&] {
    QListWidget* list = treeMenu.listBox();
    list->clearSelection();
    QImage image = list->viewport()->grab().toImage();
    const QRect second = list->visualItemRect(list->item(1));
    const int cell = QFontMetrics(list->font()).horizontalAdvance('A');
    const int barX = second.left() + 9 + cell / 2;
    int dark = 0;
    for (int y = second.top(); y <= second.bottom(); ++y)
      if (qGray(image.pixel(barX, y)) < 128) ++dark;
    EXPECT_GE(dark, second.height() - 1) << "the bar is a line through the row";
    treeMenu.reject();
  });
  treeMenu.ShowMenu(tree, nullptr, true);
}

TEST(GraBoxMenu, F9LeavesTheMenuAndTellsTheScript) {
  std::vector<int32_t> keys;
  Links().ReadKey = [&](DynVMSession*, int32_t key, const char*) { keys.push_back(key); };
  TfrmGraBoxMenu menu;
  QTimer::singleShot(0, &menu, [&] {
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F9, Qt::NoModifier);
    QApplication::sendEvent(&menu, &release);
  });
  auto* session = reinterpret_cast<DynVMSession*>(uintptr_t(0x2000));
  EXPECT_EQ(menu.ShowMenu(Items({"x", "M", "T", "N", "a", "Y", "N"}), session, false), "");
  EXPECT_TRUE(menu.leftWithF9());
  EXPECT_EQ(keys, (std::vector<int32_t>{-8}));
  ResetConsoleLinks();
}

}  // namespace
}  // namespace zorv
