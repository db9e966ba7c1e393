// The editor of a tax report's section tree: sections and the external views under them, made by
// hand or filled from the objects' tax codes, with the properties of the chosen object.
#pragma once
#include <functional>
#include <string>

#include <QDialog>

#include "shell/reports/frNalogReport.h"

class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace zorv {

class Tz5NalogTreeForm : public QDialog {
public:
  explicit Tz5NalogTreeForm(const report::TfrReport& report, QWidget* parent = nullptr);

  void SetTreeText(const std::string& text);
  std::string GetTreeText() const { return tree_.Text(); }
  const SectionTree& Tree() const { return tree_; }

  // The selection: a section, and an object under it (-1 for the section itself).
  void Select(int section, int child = -1);
  void CreateSection();  // asks for the name
  void DeleteSection();  // asks first; its objects go to the default section
  void MoveUp();
  void MoveDown();
  void AutoFill();
  // Dragging an object node onto a section node.
  bool CanDrop(int fromSection, int fromChild, int toSection, int toChild) const;
  bool Drop(int fromSection, int fromChild, int toSection);

  // Questions to the user; tests replace them.
  std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt)> AskText;
  std::function<bool(const std::string& text)> Confirm;

  QTreeWidget* TreeView = nullptr;
  QTableWidget* Grid = nullptr;
  QPushButton* btnCreate = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnUp = nullptr;
  QPushButton* btnDown = nullptr;
  QPushButton* btnAuto = nullptr;

private:
  void Rebuild();
  void UpdateCommands();
  void ShowProperties();

  const report::TfrReport& report_;
  SectionTree tree_;
  int section_ = -1, child_ = -1;
  bool rebuilding_ = false;  // the tree's own changes of its current node select nothing
};

// Opens the editor on the object's tree and stores the edited tree on OK.
bool EditNalogReport(TfrNalogReport& object, const report::TfrReport& report, QWidget* parent = nullptr);

}  // namespace zorv
