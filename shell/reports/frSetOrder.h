// The tab order of a dialog page: the order of its objects, edited as a list of the controls that
// take the focus. Cancel puts the order it found back.
#pragma once
#include <vector>

#include <QDialog>

#include "platform/report/designer.h"

class QListWidget;
class QToolButton;

namespace zorv {

class TSetOrderForm : public QDialog {
public:
  // Warns and answers false when the designer's current page is no dialog page.
  static bool Run(report::TfrDesignerForm& designer);

  TSetOrderForm(report::TfrDesignerForm& designer, report::TfrPage& page);
  // Moves the selected line (and its object) one place up or down.
  void MoveUp();
  void MoveDown();

  QListWidget* List = nullptr;
  QToolButton* UpButton = nullptr;
  QToolButton* DownButton = nullptr;

  // Moves a line onto another line's place (below the last line: the last place), its object to
  // that line's object's place; only while the list has more than one line.
  void DropLine(int from, int to);

protected:
  void done(int result) override;
  // Lines are dragged with the mouse over the list.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Move(int from, int to);
  bool Movable() const;

  int dragFrom_ = -1;
  QPoint pressAt_;
  bool dragging_ = false;

  report::TfrDesignerForm& designer_;
  report::DesignerChange step_;  // the moves, or a cancel, are one step of the designer's undo
  report::TfrPage& page_;
  std::vector<report::TfrView*> original_;
  bool wasModified_;
  bool moved_ = false;
};

void RegisterSetOrderTool();
void UnRegisterSetOrderTool();

}  // namespace zorv
