// The catalog dialogs' base form and common controls: a resizable dialog with a size grip, a tree
// with state check boxes and a current node that follows the context menu, a list view with
// check-box clicks, and a tool bar worked from the keyboard.
#pragma once
#include <QDialog>
#include <QListWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <functional>

class QPainter;

namespace zorv {

// Diagonal grip lines in a corner of the rectangle (0 top-left, 1 bottom-left, 2 top-right,
// 3 bottom-right), four pixels apart, as many as a quarter of the scroll bar width.
void DrawSizeGrip(QPainter& painter, const QRect& rect, int corner);

class TzcoResizeableDialog : public QDialog {
  Q_OBJECT
public:
  explicit TzcoResizeableDialog(QWidget* parent = nullptr);
  // The grip is drawn only in the normal state.
  bool DrawsSizeGrip() const { return !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// Check boxes as state images: 0 none, 1 unchecked, 2 checked.
class TzcoTreeView : public QTreeWidget {
  Q_OBJECT
public:
  explicit TzcoTreeView(QWidget* parent = nullptr);
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool value);
  int StateIndex(QTreeWidgetItem* node) const;
  void SetStateIndex(QTreeWidgetItem* node, int index);
  // The context node while a context menu is open, otherwise the selection.
  QTreeWidgetItem* CurrentNode() const;
  // The user toggled a node's box (click or space); the handler may change the outcome.
  void ClickCheckbox(QTreeWidgetItem* node);
  // What a context menu at the node does to the current node; `menu` runs while it is open.
  void ContextMenuAt(QTreeWidgetItem* node, const std::function<void()>& menu = {});

  std::function<void(QTreeWidgetItem* node, bool& checked)> OnClickCheckbox;
  std::function<void(QTreeWidgetItem* node)> OnChangeCurrent;

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  // A left press in a node's box toggles it; false for any other press.
  bool PressInBox(QMouseEvent* event);
  void DoChangeCurrent(QTreeWidgetItem* node);
  void ShowState(QTreeWidgetItem* node);
  bool checkboxes_ = false;
  // The press toggled a box: its release is not the view's (which would toggle the box back).
  bool boxPressed_ = false;
  QTreeWidgetItem* contextNode_ = nullptr;
  bool inContext_ = false;
};

class TzcoListView : public QListWidget {
  Q_OBJECT
public:
  explicit TzcoListView(QWidget* parent = nullptr);
  // Owner-data lists keep their check states themselves: the handler gets the state the item is
  // about to take, and the list view changes nothing.
  bool OwnerData = false;
  void ClickCheckbox(QListWidgetItem* item);
  std::function<void(QListWidgetItem* item, bool& checked)> OnClickCheckbox;
  // The drag image of several selected items: each item's icon and caption where the list shows
  // them, on a transparent picture of their bounds; `hotSpot` is `cursor` (in the viewport) from
  // its top-left corner. A null picture for fewer than two items (the platform's image serves).
  QPixmap MultiDragImage(const QPoint& cursor, QPoint* hotSpot) const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

private:
  bool PressInBox(QMouseEvent* event);
  bool boxPressed_ = false;
};

class TzcoToolBar : public QToolBar {
  Q_OBJECT
public:
  explicit TzcoToolBar(QWidget* parent = nullptr);
  // The button keys act on (the hot one), shown raised; the arrows move it, the mouse takes it.
  void SetHotAction(QAction* action);
  QAction* HotAction() const { return hot_; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void actionEvent(QActionEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The next button that can be clicked, `step` 1 forwards or -1 backwards, wrapping.
  QAction* NextButton(int step) const;
  QAction* hot_ = nullptr;
};

}  // namespace zorv
