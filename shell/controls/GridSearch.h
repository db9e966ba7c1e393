// The grid's small sort and search windows: the choice list (TfrmSortList) under the grid header,
// the one-line search input (TfrmSearch) over the current column, and the script search's
// field choice (ChooseSearchField). The commands themselves are xbGrid's (GridSearch.cpp).
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

class QListWidget;
class QWidget;
class QLineEdit;
class QPushButton;

namespace zorv {

class xbGrid;

class TfrmSortList : public QDialog {
public:
  explicit TfrmSortList(QWidget* parent, const std::string& caption);
  // Adds an entry and widens the window to its text.
  void AddEntry(const std::string& caption, const std::string& key);
  QListWidget* List() const { return list_; }
  // Sizes and places the window under the grid's header, at its right edge.
  void PlaceUnder(const xbGrid& grid);

protected:
  void keyPressEvent(QKeyEvent* e) override;

private:
  QListWidget* list_;
  int clientWidth_ = 133;
};

class TfrmSearch : public QDialog {
public:
  explicit TfrmSearch(QWidget* parent);
  QLineEdit* Edit() const { return edit_; }
  QPushButton* OkButton() const { return ok_; }

private:
  QLineEdit* edit_;
  QPushButton* ok_;
};

// The process-wide number of the search field last chosen (from 1; 0 at start).
int32_t& LastChosenSearchField();
// Lets the user pick one of the search fields of the script search menu `menuObject` (a number
// of the shell's table): its ItemsCount, then Item(i) arrays whose first element is the caption.
// The modal result; `chosen` gets the field number (from 1, 0 for none). The list belongs to
// `owner` (the search window), or to the grid without one.
int ChooseSearchField(xbGrid& grid, int32_t menuObject, int32_t& chosen, QWidget* owner = nullptr);

}  // namespace zorv
