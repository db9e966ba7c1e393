#include "shell/controls/zco/zcoComCtrls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolButton>

#include "platform/ui/colors.h"
#include "shell/controls/zco/zcoTheme.h"

namespace zorv {

void DrawSizeGrip(QPainter& painter, const QRect& rect, int corner) {
  if (rect.isEmpty()) return;
  const int n = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
  if (n <= 3) return;
  const int k = n / 4;
  const bool right = corner >= 2, bottom = corner == 1 || corner == 3;
  const int cx = right ? rect.right() : rect.left();
  const int cy = bottom ? rect.bottom() : rect.top();
  const int dx = right ? -1 : 1, dy = bottom ? -1 : 1;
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
  update();
}

// ---------------------------------------------------------------------------------------------

namespace {
constexpr int kStateRole = Qt::UserRole + 40;
}

TzcoTreeView::TzcoTreeView(QWidget* parent) : QTreeWidget(parent) {
  setIndentation(19);
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    if (!inContext_) DoChangeCurrent(current);
  });
}

void TzcoTreeView::SetCheckboxes(bool value) {
  if (value == checkboxes_) return;
  checkboxes_ = value;
  // Every node shows its kept state again.
  for (QTreeWidgetItemIterator it(this); *it; ++it) ShowState(*it);
}

int TzcoTreeView::StateIndex(QTreeWidgetItem* node) const { return node ? node->data(0, kStateRole).toInt() : 0; }

void TzcoTreeView::SetStateIndex(QTreeWidgetItem* node, int index) {
  if (!node) return;
  node->setData(0, kStateRole, index);
  ShowState(node);
}

void TzcoTreeView::ShowState(QTreeWidgetItem* node) {
  const int index = StateIndex(node);
  if (!checkboxes_ || index == 0) node->setData(0, Qt::CheckStateRole, QVariant());
  else node->setData(0, Qt::CheckStateRole, index == 2 ? Qt::Checked : Qt::Unchecked);
}

QTreeWidgetItem* TzcoTreeView::CurrentNode() const { return inContext_ ? contextNode_ : currentItem(); }

void TzcoTreeView::DoChangeCurrent(QTreeWidgetItem* node) {
  if (OnChangeCurrent) OnChangeCurrent(node);
}

void TzcoTreeView::ClickCheckbox(QTreeWidgetItem* node) {
  if (!node || !checkboxes_) return;
  bool checked = StateIndex(node) != 2;
  if (OnClickCheckbox) OnClickCheckbox(node, checked);
  SetStateIndex(node, 1 + (checked ? 1 : 0));
}

void TzcoTreeView::ContextMenuAt(QTreeWidgetItem* node, const std::function<void()>& menu) {
  QTreeWidgetItem* selection = currentItem();
  contextNode_ = node == selection ? node : nullptr;
  inContext_ = true;
  if (selection != contextNode_) DoChangeCurrent(contextNode_);
  try {
    if (menu) menu();
  } catch (...) {
    contextNode_ = nullptr;
    inContext_ = false;
    throw;
  }
  QTreeWidgetItem* was = contextNode_;
  contextNode_ = nullptr;
  inContext_ = false;
  if (currentItem() != was) DoChangeCurrent(currentItem());
}

void TzcoTreeView::contextMenuEvent(QContextMenuEvent* event) {
  QTreeWidgetItem* node = event->reason() == QContextMenuEvent::Mouse ? itemAt(event->pos()) : currentItem();
  ContextMenuAt(node, [&] {
    if (contextMenuPolicy() == Qt::ActionsContextMenu || actions().isEmpty()) return;
    QMenu menu(this);
    menu.addActions(actions());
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

void TzcoTreeView::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* node = itemAt(event->position().toPoint());
  if (node && checkboxes_ && StateIndex(node) != 0 && event->button() == Qt::LeftButton) {
    const QRect r = visualItemRect(node);
    const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
    if (event->position().x() >= r.left() && event->position().x() < r.left() + box) {
      ClickCheckbox(node);
      return;
    }
  }
  QTreeWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------------

TzcoListView::TzcoListView(QWidget* parent) : QListWidget(parent) {}

void TzcoListView::ClickCheckbox(QListWidgetItem* item) {
  if (!item) return;
  // The handler gets the state the item is to take; an owner-data list keeps it itself.
  bool checked = item->checkState() != Qt::Checked;
  if (OnClickCheckbox) OnClickCheckbox(item, checked);
  if (!OwnerData) item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TzcoListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    ClickCheckbox(currentItem());
    return;
  }
  QListWidget::keyPressEvent(event);
}

void TzcoListView::mousePressEvent(QMouseEvent* event) {
  QListWidgetItem* item = itemAt(event->position().toPoint());
  if (item && event->button() == Qt::LeftButton) {
    const QRect r = visualItemRect(item);
    const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
    if (event->position().x() < r.left() + box) {
      ClickCheckbox(item);
      return;
    }
  }
  QListWidget::mousePressEvent(event);
}

QPixmap TzcoListView::MultiDragImage(const QPoint& cursor, QPoint* hotSpot) const {
  const QList<QListWidgetItem*> items = selectedItems();
  if (items.size() < 2) return {};
  QRect bounds;
  for (QListWidgetItem* item : items) bounds |= visualItemRect(item);
  QPixmap image(bounds.size());
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setFont(font());
  painter.translate(-bounds.topLeft());
  const bool iconMode = viewMode() == QListView::IconMode;
  for (QListWidgetItem* item : items) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualItemRect(item);
    option.text = item->text();
    option.icon = item->icon();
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
  drag->setMimeData(data);
  drag->setPixmap(image);
  drag->setHotSpot(hotSpot);
  drag->exec(supportedActions, defaultDropAction());
}

// ---------------------------------------------------------------------------------------------

TzcoToolBar::TzcoToolBar(QWidget* parent) : QToolBar(parent) { setFocusPolicy(Qt::StrongFocus); }

void TzcoToolBar::keyPressEvent(QKeyEvent* event) {
  auto* button = hot_ ? qobject_cast<QToolButton*>(widgetForAction(hot_)) : nullptr;
  if (button && !QApplication::activePopupWidget()) {
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
      button->click();
      return;
    }
    if ((event->key() == Qt::Key_Down && mods == Qt::AltModifier) || (event->key() == Qt::Key_F4 && mods == 0)) {
      if (button->menu()) button->showMenu();
      return;
    }
  }
  QToolBar::keyPressEvent(event);
}

}  // namespace zorv
