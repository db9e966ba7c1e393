/*
 * Gives Qt's dialog, tree, list and tool bar widgets extra behaviour: a painted size grip, check
 * boxes that report a click before they change, a context menu that hides the current node, a drag
 * image for several items, and keyboard movement between tool buttons. The tree and the list catch
 * a press in the box before Qt sees it and remember it in boxPressed_, so that the matching
 * release is swallowed too. While a context menu is open, inContext_ and contextNode_ replace the
 * tree's real current item. The tool bar keeps a single hot action, which mouse, focus and arrow
 * keys all set through SetHotAction.
 */
#include "shell/controls/zco/zcoComCtrls.h"

#include <QApplication>
#include <QActionEvent>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <utility>

#include "platform/ui/colors.h"
#include "shell/controls/zco/zcoTheme.h"

namespace zorv {

// Corner is 0 for top left, 1 for bottom left, 2 for top right and 3 for bottom right. The grip
// repeats a pattern four pixels wide: two shadow lines, a highlight and a face line. A scroll bar
// extent of 17 gives k = 4 groups with offsets 0 to 15.
void DrawSizeGrip(QPainter& painter, const QRect& rect, int corner) {
  if (rect.isEmpty()) return;
  const int n = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
  // Below four pixels k would be 0 and there would be nothing to draw.
  if (n <= 3) return;
  const int k = n / 4;
  const bool right = corner >= 2, bottom = corner == 1 || corner == 3;
  const int cx = right ? rect.right() : rect.left();
  const int cy = bottom ? rect.bottom() : rect.top();
  const int dx = right ? -1 : 1, dy = bottom ? -1 : 1;
  // Joins a point on the horizontal edge with one on the vertical edge, both offset pixels from
  // the corner; dx and dy point into the rectangle.
  auto diagonal = [&](int offset, const QColor& colour) {
    painter.setPen(QPen(colour, 1));
    painter.drawLine(QPoint(cx + dx * offset, cy), QPoint(cx, cy + dy * offset));
  };
  painter.save();
  for (int i = 0; i < k; ++i) {
    diagonal(4 * i, ui::toQColor(clBtnShadow));
    diagonal(4 * i + 1, ui::toQColor(clBtnShadow));
  }
  for (int i = 0; i < k; ++i) {
    diagonal(4 * i + 2, ui::toQColor(clBtnHighlight));
    diagonal(4 * i + 3, ui::toQColor(ui::clBtnFace));
  }
  painter.restore();
}

// ---------------------------------------------------------------------------------------------

TzcoResizeableDialog::TzcoResizeableDialog(QWidget* parent) : QDialog(parent) {
  // A sizing frame with dialog looks; the system menu keeps neither minimise nor maximise.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // Qt's own grip stays off because paintEvent draws one.
  setSizeGripEnabled(false);
  resize(392, 266);
}

void TzcoResizeableDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (!DrawsSizeGrip()) return;
  QPainter p(this);
  DrawSizeGrip(p, rect(), 3);
}

void TzcoResizeableDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The grip hangs on the corner, so the whole dialog is repainted; otherwise the old grip could
  // remain inside the enlarged area.
  update();
}

// ---------------------------------------------------------------------------------------------

namespace {
// The state index is stored apart from Qt's check state, so it survives while the check boxes are
// switched off.
constexpr int kStateRole = Qt::UserRole + 40;

// Whether a point of a view lies in the check box at the start of an item's row.
bool InCheckArea(const QWidget& view, const QRect& item, const QPointF& at) {
  // Only the horizontal position is compared; callers have already found the item under the point,
  // which settles the row.
  const int box = view.style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
  return at.x() >= item.left() && at.x() < item.left() + box;
}
}  // namespace

TzcoTreeView::TzcoTreeView(QWidget* parent) : QTreeWidget(parent) {
  setIndentation(19);
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    // Changes made while a context menu is open are not reported here; ContextMenuAt reports the
    // outcome once the menu has closed.
    if (!inContext_) DoChangeCurrent(current);
  });
}

void TzcoTreeView::SetCheckboxes(bool value) {
  if (value == checkboxes_) return;
  checkboxes_ = value;
  // Every node shows its kept state again.
  for (QTreeWidgetItemIterator it(this); *it; ++it) ShowState(*it);
}

// 0 means no box, 1 unchecked and 2 checked; a null node counts as 0.
int TzcoTreeView::StateIndex(QTreeWidgetItem* node) const { return node ? node->data(0, kStateRole).toInt() : 0; }

void TzcoTreeView::SetStateIndex(QTreeWidgetItem* node, int index) {
  if (!node) return;
  node->setData(0, kStateRole, index);
  ShowState(node);
}

void TzcoTreeView::ShowState(QTreeWidgetItem* node) {
  const int index = StateIndex(node);
  // An invalid variant removes the box altogether, whereas Qt::Unchecked would draw an empty one.
  if (!checkboxes_ || index == 0) node->setData(0, Qt::CheckStateRole, QVariant());
  else node->setData(0, Qt::CheckStateRole, index == 2 ? Qt::Checked : Qt::Unchecked);
}

// During a context menu this may be null although the tree has a current item, namely when the
// click fell on another node.
QTreeWidgetItem* TzcoTreeView::CurrentNode() const { return inContext_ ? contextNode_ : currentItem(); }

void TzcoTreeView::DoChangeCurrent(QTreeWidgetItem* node) {
  if (OnChangeCurrent) OnChangeCurrent(node);
}

// The handler runs before the new state is stored, so it still reads the old one from StateIndex.
// The node is used after it returns and must not be deleted in it.
void TzcoTreeView::ClickCheckbox(QTreeWidgetItem* node) {
  if (!node || !checkboxes_) return;
  bool checked = StateIndex(node) != 2;
  if (OnClickCheckbox) OnClickCheckbox(node, checked);
  SetStateIndex(node, 1 + (checked ? 1 : 0));
}

// With A current and a right click on B, the handler hears null, the menu runs with no current
// node, and then the handler hears A again. A click on A itself reports nothing unless the menu
// changes the current item.
void TzcoTreeView::ContextMenuAt(QTreeWidgetItem* node, const std::function<void()>& menu) {
  QTreeWidgetItem* selection = currentItem();
  contextNode_ = node == selection ? node : nullptr;
  inContext_ = true;
  if (selection != contextNode_) DoChangeCurrent(contextNode_);
  try {
    if (menu) menu();
  } catch (...) {
    // Without this reset an exception from the menu would leave CurrentNode() on the context node
    // and the change reports switched off.
    contextNode_ = nullptr;
    inContext_ = false;
    throw;
  }
  QTreeWidgetItem* was = contextNode_;
  contextNode_ = nullptr;
  inContext_ = false;
  // Compares with the node last reported, so a change that the menu made while reports were held
  // back is announced now, once.
  if (currentItem() != was) DoChangeCurrent(currentItem());
}

void TzcoTreeView::contextMenuEvent(QContextMenuEvent* event) {
  QTreeWidgetItem* node = event->reason() == QContextMenuEvent::Mouse ? itemAt(event->pos()) : currentItem();
  ContextMenuAt(node, [&] {
    // This only skips the popup; the reports around it still happen.
    if (contextMenuPolicy() == Qt::ActionsContextMenu || actions().isEmpty()) return;
    QMenu menu(this);
    menu.addActions(actions());
    // exec() returns after the menu has closed, so the context state lasts as long as the menu
    // does.
    menu.exec(event->globalPos());
  });
}

void TzcoTreeView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && checkboxes_) {
    ClickCheckbox(currentItem());
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

// Returns true if the press was used up. The caller then skips Qt's handling, so a click in the
// box does not make the node current.
bool TzcoTreeView::PressInBox(QMouseEvent* event) {
  QTreeWidgetItem* node = itemAt(event->position().toPoint());
  if (!node || !checkboxes_ || StateIndex(node) == 0 || event->button() != Qt::LeftButton) return false;
  if (!InCheckArea(*this, visualItemRect(node), event->position())) return false;
  ClickCheckbox(node);
  boxPressed_ = true;
  return true;
}

void TzcoTreeView::mousePressEvent(QMouseEvent* event) {
  if (!PressInBox(event)) QTreeWidget::mousePressEvent(event);
}

// The second press of a double click toggles again, as any press in the box does.
void TzcoTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!PressInBox(event)) QTreeWidget::mouseDoubleClickEvent(event);
}

void TzcoTreeView::mouseReleaseEvent(QMouseEvent* event) {
  // Reads and clears the mark in one step, so it covers one release only. Qt's own release
  // handling can toggle a checkable item, which would undo the change made on the press.
  if (std::exchange(boxPressed_, false)) return;
  QTreeWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------------

TzcoListView::TzcoListView(QWidget* parent) : QListWidget(parent) {}

void TzcoListView::ClickCheckbox(QListWidgetItem* item) {
  // Only items that show a box have one to toggle.
  if (!item || !item->data(Qt::CheckStateRole).isValid()) return;
  // The handler gets the state the item is to take; an owner-data list keeps it itself.
  bool checked = item->checkState() != Qt::Checked;
  if (OnClickCheckbox) OnClickCheckbox(item, checked);
  // With OwnerData set the item is left alone, and the handler has to record the new state.
  if (!OwnerData) item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TzcoListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && currentItem() && currentItem()->data(Qt::CheckStateRole).isValid()) {
    ClickCheckbox(currentItem());
    return;
  }
  QListWidget::keyPressEvent(event);
}

bool TzcoListView::PressInBox(QMouseEvent* event) {
  QListWidgetItem* item = itemAt(event->position().toPoint());
  if (!item || !item->data(Qt::CheckStateRole).isValid() || event->button() != Qt::LeftButton) return false;
  if (!InCheckArea(*this, visualItemRect(item), event->position())) return false;
  ClickCheckbox(item);
  boxPressed_ = true;
  return true;
}

void TzcoListView::mousePressEvent(QMouseEvent* event) {
  if (!PressInBox(event)) QListWidget::mousePressEvent(event);
}

void TzcoListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!PressInBox(event)) QListWidget::mouseDoubleClickEvent(event);
}

void TzcoListView::mouseReleaseEvent(QMouseEvent* event) {
  if (std::exchange(boxPressed_, false)) return;
  QListWidget::mouseReleaseEvent(event);
}

// Returns a null pixmap for fewer than two items, which tells startDrag to use Qt's own image. The
// rectangles are in viewport coordinates, and so must the cursor be.
QPixmap TzcoListView::MultiDragImage(const QPoint& cursor, QPoint* hotSpot) const {
  const QList<QListWidgetItem*> items = selectedItems();
  if (items.size() < 2) return {};
  QRect bounds;
  for (QListWidgetItem* item : items) bounds |= visualItemRect(item);
  QPixmap image(bounds.size());
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setFont(font());
  // Moves the origin so that the top left of the joined rectangles falls on pixel 0,0 of the
  // image.
  painter.translate(-bounds.topLeft());
  const bool iconMode = viewMode() == QListView::IconMode;
  for (QListWidgetItem* item : items) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualItemRect(item);
    option.text = item->text();
    option.icon = item->icon();
    // The features are set before the style is asked for rectangles, because the layout depends on
    // whether there is an icon.
    option.features = QStyleOptionViewItem::HasDisplay;
    if (!option.icon.isNull()) option.features |= QStyleOptionViewItem::HasDecoration;
    option.decorationPosition = iconMode ? QStyleOptionViewItem::Top : QStyleOptionViewItem::Left;
    const QRect iconRect = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
    const QRect labelRect = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    if (!option.icon.isNull()) option.icon.paint(&painter, iconRect);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, option.text);
  }
  painter.end();
  // With the cursor at 50,30 and the bounds starting at 10,20 the hot spot is 40,10, which keeps
  // the image under the mouse where the items were.
  if (hotSpot) *hotSpot = cursor - bounds.topLeft();
  return image;
}

void TzcoListView::startDrag(Qt::DropActions supportedActions) {
  QPoint hotSpot;
  const QPixmap image = MultiDragImage(viewport()->mapFromGlobal(QCursor::pos()), &hotSpot);
  if (image.isNull()) return QListWidget::startDrag(supportedActions);
  QMimeData* data = mimeData(selectedItems());
  if (!data) return;
  auto* drag = new QDrag(this);
  // The drag takes ownership of the data, so nothing is freed here.
  drag->setMimeData(data);
  drag->setPixmap(image);
  drag->setHotSpot(hotSpot);
  drag->exec(supportedActions, defaultDropAction());
}

// ---------------------------------------------------------------------------------------------

TzcoToolBar::TzcoToolBar(QWidget* parent) : QToolBar(parent) { setFocusPolicy(Qt::StrongFocus); }

// Exactly the hot button is drawn raised. The old one is reset before hot_ changes, as it could
// not be found afterwards; null just clears the mark.
void TzcoToolBar::SetHotAction(QAction* action) {
  if (auto* before = hot_ ? qobject_cast<QToolButton*>(widgetForAction(hot_)) : nullptr) before->setAutoRaise(true);
  hot_ = action;
  if (auto* now = hot_ ? qobject_cast<QToolButton*>(widgetForAction(hot_)) : nullptr) now->setAutoRaise(false);
}

QAction* TzcoToolBar::NextButton(int step) const {
  const QList<QAction*> all = actions();
  const int count = int(all.size());
  // Without a hot action the start lies just outside the list, so the first step lands on the
  // first or the last button.
  const int from = hot_ ? int(all.indexOf(hot_)) : (step > 0 ? -1 : count);
  for (int n = 1; n <= count; ++n) {
    // The second modulo handles negative values: from 0 one step back among 5 gives -1, then 4.
    // The loop runs count times, so the hot button itself comes last, and null means that no
    // button is usable.
    QAction* a = all[((from + step * n) % count + count) % count];
    QWidget* button = widgetForAction(a);
    if (!a->isSeparator() && a->isEnabled() && button && button->isVisible()) return a;
  }
  return nullptr;
}

void TzcoToolBar::focusInEvent(QFocusEvent* event) {
  QToolBar::focusInEvent(event);
  // A hot button from before is kept when the focus returns.
  if (!hot_) SetHotAction(NextButton(1));
}

void TzcoToolBar::actionEvent(QActionEvent* event) {
  // The base class goes first because it creates the button that the filter is installed on.
  QToolBar::actionEvent(event);
  if (event->type() == QEvent::ActionAdded)
    if (QWidget* button = widgetForAction(event->action())) button->installEventFilter(this);
  // A removed action may be deleted next, so the pointer is dropped at once, without touching its
  // button.
  if (event->type() == QEvent::ActionRemoved && event->action() == hot_) hot_ = nullptr;
}

// The button under the mouse becomes the hot one.
bool TzcoToolBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter)
    for (QAction* a : actions())
      if (widgetForAction(a) == watched && a->isEnabled()) SetHotAction(a);
  return QToolBar::eventFilter(watched, event);
}

void TzcoToolBar::keyPressEvent(QKeyEvent* event) {
  const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (!QApplication::activePopupWidget() && mods == Qt::NoModifier) {
    const bool across = orientation() == Qt::Horizontal;
    const int key = event->key();
    // Only the arrows along the bar's direction move the mark; the other two give 0 and go on to
    // the code below.
    const int step = key == (across ? Qt::Key_Right : Qt::Key_Down) ? 1 : key == (across ? Qt::Key_Left : Qt::Key_Up) ? -1 : 0;
    if (step) {
      if (QAction* next = NextButton(step)) SetHotAction(next);
      return;
    }
  }
  auto* button = hot_ ? qobject_cast<QToolButton*>(widgetForAction(hot_)) : nullptr;
  if (button && !QApplication::activePopupWidget()) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
      button->click();
      return;
    }
    // Both keys are used up even when the button has no menu, so they do not reach the base class.
    if ((event->key() == Qt::Key_Down && mods == Qt::AltModifier) || (event->key() == Qt::Key_F4 && mods == 0)) {
      if (button->menu()) button->showMenu();
      return;
    }
  }
  QToolBar::keyPressEvent(event);
}

}  // namespace zorv
