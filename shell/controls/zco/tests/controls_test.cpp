// The light controls: frame caption geometry, the ruler's keys, the combo box list, the label.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>

#include "platform/base/codepage.h"
#include "platform/ui/keys.h"
#include "shell/controls/zco/zcoComCtrls.h"
#include "shell/controls/zco/zcoControls.h"
#include "shell/controls/zco/zcoTheme.h"

namespace zorv {
namespace {

// The expected boxes show how the caption is placed. The standard frame adds 6 to the text width
// (40 gives 46) and starts 11 from the left; right to left it ends 8 short of the right edge,
// since 131 + 46 = 177 of 185. The top-line style adds 3 and sits flush with the edge: 142 + 43 =
// 185. A text width of 0 gives an empty rectangle.
TEST(GroupFrame, CaptionBoxTable) {
  using S = TzcoGroupBoxStyle;
  struct Case {
    S style;
    bool rtl;
    int width, textWidth, textHeight;
    QRect expected;
  } cases[] = {
      {S::gsStandard, false, 185, 40, 14, QRect(11, 0, 46, 14)},
      {S::gsStandard, true, 185, 40, 14, QRect(131, 0, 46, 14)},
      {S::gsTopLine, false, 185, 40, 14, QRect(0, 0, 43, 14)},
      {S::gsTopLine, true, 185, 40, 14, QRect(142, 0, 43, 14)},
      {S::gsStandard, false, 185, 0, 14, QRect()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GroupFrameCaptionBox(c.style, c.rtl, c.width, c.textWidth, c.textHeight), c.expected)
        << int(c.style) << c.rtl;
  // A new frame has no caption, so its box is empty until SetCaption. The left edge of 11
  // afterwards matches the first table row, which ties the widget's own box to the free function's
  // geometry.
  TzcoGroupFrame frame;
  EXPECT_EQ(frame.size(), QSize(185, 105));
  EXPECT_TRUE(frame.HotTrack());
  EXPECT_TRUE(frame.CaptionBox().isEmpty());
  frame.SetCaption(base::utf8ToCp1251("&Период"));
  EXPECT_GT(frame.CaptionExtent().width(), 0);
  EXPECT_EQ(frame.CaptionBox().left(), 11);
}

TEST(Ruler, CtrlArrowsMoveByTheSmallStepAndConsumeTheKey) {
  QWidget parent;
  parent.resize(300, 300);
  TzcoRuler ruler(nullptr, &parent);
  ruler.setGeometry(0, 100, 300, 3);
  // The rows run in order on one ruler, so each y depends on the row before: 100 goes down to 105,
  // then back to 100, and the last two rows must leave it there.
  struct Case {
    int key, shift, y, keyAfter;
  } cases[] = {{ui::vk::Down, ui::ssCtrl, 105, 0},
               {ui::vk::Up, ui::ssCtrl, 100, 0},
               {ui::vk::Down, 0, 100, ui::vk::Down},
               {ui::vk::Left, ui::ssCtrl, 100, ui::vk::Left}};
  for (const Case& c : cases) {
    // MoveByKey takes the key by reference and sets it to 0 when it has used it, so a copy is
    // passed and the table row keeps its key. Down without Ctrl and Ctrl+Left come back unchanged.
    int key = c.key;
    ruler.MoveByKey(key, c.shift);
    EXPECT_EQ(ruler.y(), c.y);
    EXPECT_EQ(key, c.keyAfter);
    EXPECT_EQ(ruler.x(), 0);
  }
  // Steps of zero or less are ignored and leave the default of 5, the same step that took the
  // ruler from 100 to 105.
  ruler.SetSmallChange(0);
  ruler.SetSmallChange(-3);
  EXPECT_EQ(ruler.SmallChange(), 5);
  ruler.SetSmallChange(2);
  EXPECT_EQ(ruler.SmallChange(), 2);
}

TEST(ComboBox, InsertInsertsAndMissingItemsReadEmpty) {
  TzcoComboBox box;
  auto& items = box.Items();
  EXPECT_EQ(items.Add("b"), 0);
  EXPECT_EQ(items.Add("c"), 1);
  // Inserting at 0 pushes the others up, so the list reads a, b, c and index 2 is now "c".
  items.Insert(0, "a");
  EXPECT_EQ(items.Count(), 3);
  EXPECT_EQ(items.Get(0), "a");
  EXPECT_EQ(items.Get(2), "c");
  // An index past the end reads as an empty string and does not throw.
  EXPECT_EQ(items.Get(7), "");
}

TEST(Label, DrawsItselfOnlyWhenHotOrFlatAndDisabled) {
  TzcoLabel label;
  label.setText("x");
  EXPECT_FALSE(label.DrawsItself());
  label.setEnabled(false);
  EXPECT_FALSE(label.DrawsItself());  // the platform embosses it
  label.SetFlat(true);
  EXPECT_TRUE(label.DrawsItself());
  // The colour is checked while the label is both disabled and flat, the state in which it paints
  // its own text.
  EXPECT_EQ(label.TextColor(), ui::toQColor(ui::Color(0xFF000011u)));
  label.setEnabled(true);
  label.SetFlat(false);
  // ZcoDragInProgress returns a reference to state outside the label, so the test must set it back
  // to false. While it is true, an enter event does not count as the mouse being inside.
  ZcoDragInProgress() = true;
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&label, &enter);
  EXPECT_FALSE(label.MouseInside());
  ZcoDragInProgress() = false;
  QApplication::sendEvent(&label, &enter);
  EXPECT_TRUE(label.MouseInside());
  // The label is enabled and no longer flat here, so the hover alone makes it draw itself.
  EXPECT_TRUE(label.DrawsItself());
}

TEST(MenuHotKeys, DigitsAndRussianLettersWithoutYo) {
  const std::string& keys = MenuHotKeys();
  // The alphabet has 33 letters, 66 in both cases; without Ё and ё that leaves 64. Code page 1251
  // uses one byte a letter, so the string's size counts keys directly.
  EXPECT_EQ(keys.size(), 10u + 64u);
  EXPECT_EQ(keys.find(base::utf8ToCp1251("Ё")), std::string::npos);
  EXPECT_EQ(keys.find(base::utf8ToCp1251("ё")), std::string::npos);
  EXPECT_EQ(keys.find('A'), std::string::npos);
}

TEST(ThemedCells, DrawWithoutAWidget) {
  QImage image(40, 20, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  DrawThemedButtonFace(p, QRect(0, 0, 20, 20), "...", kThemedHot);
  DrawThemedCheckBox(p, QRect(22, 2, 16, 16), true, kThemedDisabled);
  p.end();
  // Pixel (39, 0) lies outside both cells, which cover x 0 to 19 and 22 to 37, so it still has the
  // white fill to compare the button's middle with.
  EXPECT_NE(image.pixel(10, 10), image.pixel(39, 0));  // the face is not blank
}

TEST(CommonImages, IndexesTheReportLayerUses) {
  TzcoCommonImages images;
  for (int index : {41, 46, 47, 48, 53, 54, 57, 59, 60, 61, 63, 64, 65}) EXPECT_FALSE(images.Images(index).isNull()) << index;
  // An index beyond the images gives a null image, not an error.
  EXPECT_TRUE(images.Images(500).isNull());
}

}  // namespace
}  // namespace zorv

namespace zorv {
namespace {

TEST(SizeGrip, DrawnInTheCornerAndNotWhenMaximised) {
  QImage image(40, 40, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  DrawSizeGrip(p, QRect(0, 0, 40, 40), 3);
  DrawSizeGrip(p, QRect(), 0);  // nothing for an empty rectangle
  p.end();
  // The grip must reach the very last pixel of the 40 by 40 rectangle, while the opposite corner
  // keeps the white fill.
  EXPECT_NE(image.pixel(39, 39), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  TzcoResizeableDialog dialog;
  EXPECT_EQ(dialog.size(), QSize(392, 266));
  EXPECT_TRUE(dialog.DrawsSizeGrip());
  dialog.setWindowState(Qt::WindowMaximized);
  EXPECT_FALSE(dialog.DrawsSizeGrip());
}

TEST(TreeView, CheckboxHandlerDecidesAndStatesSurviveToggling) {
  TzcoTreeView tree;
  auto* a = new QTreeWidgetItem(&tree, QStringList{"a"});
  auto* b = new QTreeWidgetItem(&tree, QStringList{"b"});
  // State 1 means unchecked and 2 checked. They are set before the boxes exist, so
  // SetCheckboxes(true) has to turn the stored states into check marks.
  tree.SetStateIndex(a, 1);
  tree.SetStateIndex(b, 2);
  tree.SetCheckboxes(true);
  EXPECT_EQ(a->checkState(0), Qt::Unchecked);
  EXPECT_EQ(b->checkState(0), Qt::Checked);
  bool veto = true;
  // The handler gets the proposed new state by reference and what it leaves there wins: writing
  // false over the proposed true keeps node a at state 1.
  tree.OnClickCheckbox = [&](QTreeWidgetItem*, bool& checked) {
    if (veto) checked = false;
  };
  tree.ClickCheckbox(a);
  EXPECT_EQ(tree.StateIndex(a), 1);
  veto = false;
  tree.ClickCheckbox(a);
  EXPECT_EQ(tree.StateIndex(a), 2);
  // Hiding the boxes must not lose the states: a is still at 2 when they return.
  tree.SetCheckboxes(false);
  tree.SetCheckboxes(true);
  EXPECT_EQ(a->checkState(0), Qt::Checked);
  TzcoTreeView plain;
  auto* c = new QTreeWidgetItem(&plain, QStringList{"c"});
  plain.setCurrentItem(c);
  plain.ClickCheckbox(c);  // without check boxes nothing happens
  EXPECT_EQ(plain.StateIndex(c), 0);
}

TEST(TreeView, ContextNodeIsEmptyForANodeThatIsNotSelected) {
  TzcoTreeView tree;
  auto* a = new QTreeWidgetItem(&tree, QStringList{"a"});
  auto* b = new QTreeWidgetItem(&tree, QStringList{"b"});
  tree.setCurrentItem(a);
  std::vector<QTreeWidgetItem*> changes;
  // The handler is set after the first setCurrentItem, so the list holds only the changes that
  // ContextMenuAt makes.
  tree.OnChangeCurrent = [&](QTreeWidgetItem* n) { changes.push_back(n); };
  QTreeWidgetItem* during = a;
  tree.ContextMenuAt(b, [&] { during = tree.CurrentNode(); });
  EXPECT_EQ(during, nullptr);
  // For an unselected node the current node is cleared while the menu runs and put back
  // afterwards, hence null, then a. A menu on the current node itself reports no change.
  EXPECT_EQ(changes, (std::vector<QTreeWidgetItem*>{nullptr, a}));
  changes.clear();
  tree.ContextMenuAt(a, [&] { during = tree.CurrentNode(); });
  EXPECT_EQ(during, a);
  EXPECT_TRUE(changes.empty());
}

TEST(ListView, OwnerDataHandlerGetsTheNewStateAndTheItemStays) {
  TzcoListView list;
  auto* item = new QListWidgetItem("x", &list);
  item->setCheckState(Qt::Unchecked);
  bool seen = false;
  list.OnClickCheckbox = [&](QListWidgetItem*, bool& checked) { seen = checked; };
  list.ClickCheckbox(item);
  EXPECT_TRUE(seen);
  EXPECT_EQ(item->checkState(), Qt::Checked);
  list.OwnerData = true;
  list.ClickCheckbox(item);
  // The item is checked, so the proposed state is false, and seen turning from true to false
  // proves the handler ran. With OwnerData set the list leaves the item's own mark alone.
  EXPECT_FALSE(seen);
  EXPECT_EQ(item->checkState(), Qt::Checked);
}

TEST(ListView, SeveralSelectedItemsDragOneCompositeImageOfTheirIconsAndCaptions) {
  TzcoListView list;
  list.resize(300, 200);
  list.setViewMode(QListView::IconMode);
  list.setSelectionMode(QAbstractItemView::ExtendedSelection);
  QPixmap icon(32, 32);
  icon.fill(Qt::red);
  auto* first = new QListWidgetItem(QIcon(icon), "first", &list);
  auto* second = new QListWidgetItem(QIcon(icon), "second", &list);
  new QListWidgetItem(QIcon(icon), "third", &list);
  list.show();
  // The items need their layout before visualItemRect gives usable positions.
  QApplication::processEvents();

  QPoint hotSpot;
  first->setSelected(true);
  EXPECT_TRUE(list.MultiDragImage(QPoint(5, 5), &hotSpot).isNull()) << "one item: the platform's image";

  second->setSelected(true);
  const QRect a = list.visualItemRect(first), b = list.visualItemRect(second);
  const QRect bounds = a | b;
  const QPoint cursor = a.center();
  QImage image = list.MultiDragImage(cursor, &hotSpot).toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), bounds.size());
  // The hot spot is the cursor measured from the top left of the united item rectangles, so the
  // picture stays under the mouse where the items were.
  EXPECT_EQ(hotSpot, cursor - bounds.topLeft());
  // Each item's icon is in the picture where the list shows it; what lies between stays clear.
  auto redAround = [&](const QRect& item) {
    int red = 0;
    // QRect's bottom() and right() are the last pixels inside the rectangle, so both loops include
    // them.
    for (int y = item.top(); y <= item.bottom(); ++y)
      for (int x = item.left(); x <= item.right(); ++x)
        red += image.pixelColor(QPoint(x, y) - bounds.topLeft()) == QColor(Qt::red);
    return red;
  };
  EXPECT_GT(redAround(a), 100);
  EXPECT_GT(redAround(b), 100);
  EXPECT_EQ(image.pixelColor(0, image.height() - 1).alpha(), 0);
}

// A click in a node's or an item's box changes its state once, selected or not, and the box
// shows that state; a click on the text only selects.
TEST(CheckBoxClicks, ABoxClickTogglesOnceAndTheBoxShowsIt) {
  TzcoTreeView tree;
  tree.setHeaderHidden(true);
  auto* node = new QTreeWidgetItem(&tree, QStringList{"node"});
  tree.SetCheckboxes(true);
  tree.SetStateIndex(node, 1);
  TzcoListView list;
  auto* item = new QListWidgetItem("item", &list);
  item->setCheckState(Qt::Unchecked);
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(&tree), static_cast<QAbstractItemView*>(&list)}) {
    view->resize(200, 100);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  }
  int treeClicks = 0, listClicks = 0;
  tree.OnClickCheckbox = [&](QTreeWidgetItem*, bool&) { ++treeClicks; };
  list.OnClickCheckbox = [&](QListWidgetItem*, bool&) { ++listClicks; };
  // For the tree, checked reads the stored state and shown reads the mark on the node, so
  // comparing the two catches a box that lags behind its state.
  auto checked = [&] { return std::pair(tree.StateIndex(node) == 2, item->checkState() == Qt::Checked); };
  auto shown = [&] { return std::pair(node->checkState(0) == Qt::Checked, item->checkState() == Qt::Checked); };
  const QRect nodeRow = tree.visualItemRect(node), itemRow = list.visualItemRect(item);
  auto click = [&](bool inBox) {
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      QPoint(inBox ? nodeRow.left() + 4 : nodeRow.right() - 4, nodeRow.center().y()));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      QPoint(inBox ? itemRow.left() + 4 : itemRow.right() - 4, itemRow.center().y()));
  };
  click(false);  // the text selects
  EXPECT_EQ(checked(), std::pair(false, false));
  click(true);
  EXPECT_EQ(checked(), std::pair(true, true));
  EXPECT_EQ(shown(), checked());
  click(true);
  EXPECT_EQ(checked(), std::pair(false, false));
  EXPECT_EQ(shown(), checked());
  // Two box clicks give two calls in each view, so no click is handled twice and the earlier text
  // click called no handler.
  EXPECT_EQ(treeClicks, 2);
  EXPECT_EQ(listClicks, 2);

  // An item without a box is selected by a click at its start, and space gives it no box.
  auto* plain = new QListWidgetItem("plain", &list);
  const QRect plainRow = list.visualItemRect(plain);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(plainRow.left() + 4, plainRow.center().y()));
  EXPECT_EQ(list.currentItem(), plain);
  QTest::keyClick(&list, Qt::Key_Space);
  // An invalid check state means the item has no box; a toggle by space would have stored a value
  // here.
  EXPECT_FALSE(plain->data(Qt::CheckStateRole).isValid());
  EXPECT_EQ(listClicks, 2);
}

TEST(ToolBar, EnterClicksTheHotButton) {
  TzcoToolBar bar;
  int clicks = 0;
  QAction* action = bar.addAction("Go");
  QObject::connect(action, &QAction::triggered, [&] { ++clicks; });
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&bar, &enter);
  EXPECT_EQ(clicks, 0);  // no hot button
  bar.SetHotAction(action);
  QApplication::sendEvent(&bar, &enter);
  EXPECT_EQ(clicks, 1);
  // The button is still hot, so the unchanged count shows that Return with Shift does not click
  // it.
  QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
  QApplication::sendEvent(&bar, &shifted);
  EXPECT_EQ(clicks, 1);
}

// The bar worked from the keyboard: focus makes the first button hot, the arrows move over the
// buttons that can be clicked (wrapping), the mouse takes the button it enters, Enter clicks.
TEST(ToolBar, ArrowsMoveTheHotButtonOverTheClickableOnes) {
  TzcoToolBar bar;
  std::vector<std::string> clicked;
  auto add = [&](const char* name) {
    QAction* a = bar.addAction(name);
    // The name pointer is captured by value because the handler runs after add has returned;
    // clicked outlives the calls and is captured by reference.
    QObject::connect(a, &QAction::triggered, [&clicked, name] { clicked.push_back(name); });
    return a;
  };
  QAction* first = add("first");
  bar.addSeparator();
  QAction* off = add("off");
  off->setEnabled(false);
  QAction* last = add("last");
  bar.show();
  // Keyboard focus needs an active window, and focus is what makes the first button hot.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
  bar.setFocus();
  QApplication::processEvents();
  EXPECT_EQ(bar.HotAction(), first);
  // Right skips the separator and the disabled button, going from first straight to last; the next
  // Right wraps round to first.
  QTest::keyClick(&bar, Qt::Key_Right);
  EXPECT_EQ(bar.HotAction(), last);
  QTest::keyClick(&bar, Qt::Key_Right);
  EXPECT_EQ(bar.HotAction(), first);
  // Left wraps from first back to last, so Return clicks "last".
  QTest::keyClick(&bar, Qt::Key_Left);
  QTest::keyClick(&bar, Qt::Key_Return);
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(bar.widgetForAction(first), &enter);
  EXPECT_EQ(bar.HotAction(), first);
  // The keypad's Enter works like Return and clicks the button the mouse made hot, which puts
  // "first" second in the list.
  QTest::keyClick(&bar, Qt::Key_Enter);
  EXPECT_EQ(clicked, (std::vector<std::string>{"last", "first"}));
}

}  // namespace
}  // namespace zorv
