// Group processing of cells: a report script written once and run in the context of each listed
// cell ("@1"), of pairs of listed cells ("@1" with its base "@2"), or of every object of the
// report. Names the script gives objects are checked meanwhile.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/report/designer.h"
#include "platform/report/preview.h"

class QComboBox;
class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QToolButton;

namespace zorv {

class TfrmAlgo : public report::TNVSavePosForm {
public:
  explicit TfrmAlgo(report::TfrDesignerForm& designer);
  ~TfrmAlgo() override;  // the scope goes to "cmbScope"

  enum Scope { ListOnly = 0, WithBase = 1, AllObjects = 2 };

  // Adds the designer's selected objects of the current page to a list in reading order (top,
  // then left); the information box when the list stays empty.
  void AddCells(QListWidget* list, bool replace);
  // Runs the script over the scope. False when it did not run (a message told why).
  bool Run();
  // Runs a script text in an object's context (tests may replace it).
  std::function<void(report::TfrView& object, const std::string& script)> RunInContext;

  QPlainTextEdit* Script = nullptr;
  QComboBox* cmbScope = nullptr;
  QListWidget* lbHost = nullptr;  // @1
  QListWidget* lbBase = nullptr;  // @2
  QGroupBox* HostGroup = nullptr;
  QGroupBox* BaseGroup = nullptr;
  QToolButton* sbRun = nullptr;

private:
  void ScopeChanged();
  report::TfrView* ObjectOf(QListWidget* list, int row) const;
  std::string Caption() const;

  report::TfrDesignerForm& designer_;
};

}  // namespace zorv
