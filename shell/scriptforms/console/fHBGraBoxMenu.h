// The choice menu of a console script: lines to pick one or several from (list-box mode, maybe
// drawn as a tree), or rows of columns to pick one row from (list-view mode, sorted with F3 and
// searched with F7). The answer is the chosen 1-based numbers, each followed by the character 5.
#pragma once
#include <QDialog>
#include <QLine>
#include <QRect>
#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QTreeWidget;
struct DynVMSession;

namespace zorv {

class TfrmGraBoxMenu : public QDialog {
 public:
  explicit TfrmGraBoxMenu(QWidget* owner = nullptr);
  ~TfrmGraBoxMenu() override;

  // Runs the menu modally; the answer, "" when cancelled or when the text does not make a menu.
  std::string ShowMenu(const std::string& items, DynVMSession* session, bool treeLines);

  // The parts a test drives: the menu built from its text (false, logged, when it cannot be),
  // the answer for the current selection, a row made current.
  bool BuildMenuItems(const std::vector<std::string>& parts);
  std::string Choose();
  void SelectRow(int index);
  // F3 and F7 with the column (0 caption, k cell k) and the search text given.
  void SortBy(int column);
  void SearchBy(int column, const std::string& text);
  bool leftWithF9() const { return leftWithF9_; }

  QListWidget* listBox() const { return listBox_; }
  QTreeWidget* listView() const { return listView_; }

  // The column choice ("Сортировать по", "Искать по") and the search text ("Поиск"); tests
  // answer them. -1 or an empty text cancels.
  static std::function<int(QWidget* owner, const std::string& caption, const std::vector<std::string>& columns)>
      ChooseColumn;
  static std::function<std::string(QWidget* owner)> AskSearchText;

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ListBoxClicked(int row);
  void FitListBox();
  void FitListView();

  QListWidget* listBox_ = nullptr;
  QTreeWidget* listView_ = nullptr;
  char mode_ = 'M';
  bool multiSelect_ = false;
  bool treeLines_ = false;
  bool leftWithF9_ = false;
  bool searchedOrSorted_ = false;
  bool stepping_ = false;  // the step itself moves the cursor: one step, as a click makes
  std::string selectable_;
  int lastKey_ = 0;
  int sortColumn_ = -1;
  std::string answer_;
};

// The tree lines of one list-box row in tree mode: "-" runs (horizontal, joined up or down to a
// neighbour's 0xA6 in the same column), a lone "-" (a short dash) and 0xA6 (vertical, half a row
// further down where the next row has "-" in that column). Cells are `cellWidth` wide from `left`.
std::vector<QLine> TreeLineSegments(const std::string& previous, const std::string& line, const std::string& next,
                                    int left, int cellWidth, const QRect& row);
// The row's text as the tree shows it: "-" and 0xA6 become blanks (their lines are drawn instead).
std::string TreeLineText(const std::string& line);

// ExecGraBoxMenu: the menu for a session's request; F9 hands -8 to the session's keyboard.
std::string ExecGraBoxMenu(const std::string& items, DynVMSession* session, bool treeLines);

}  // namespace zorv
