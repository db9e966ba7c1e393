// The completion list of an edit (TPopupList): a window below the edit that never takes the
// focus, listing the source items that start with the word before the caret.
#pragma once
#include <QListWidget>
#include <string>
#include <vector>

namespace zorv {

class TPopupList : public QListWidget {
public:
  explicit TPopupList(QWidget* owner);

  // An item; a tab in it is kept as five blanks.
  void AddItem(const std::string& text);
  void ClearItems();
  const std::vector<std::string>& SourceItems() const { return source_; }
  // Shows the items whose start, upper-cased (Latin letters), equals the prefix; hides the
  // list when none does.
  void ShowFiltered(const std::string& prefix);
  void ShowAll() { ShowFiltered(""); }
  void HideList();
  bool Shown() const { return shown_; }
  // Moves the selection by one, held at the ends.
  void Step(int delta);
  // The selected item as it goes into the edit: blank runs back to tabs, cut at the first tab.
  std::string Chosen() const;

private:
  QWidget* owner_;
  std::vector<std::string> source_;
  std::string prefix_;
  bool shown_ = false;
};

}  // namespace zorv
