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

protected:
  void done(int result) override;

private:
  void Move(int from, int to);

  report::TfrDesignerForm& designer_;
  report::TfrPage& page_;
  std::vector<report::TfrView*> original_;
  bool wasModified_;
  bool moved_ = false;
};

void RegisterSetOrderTool();
void UnRegisterSetOrderTool();

}  // namespace zorv
