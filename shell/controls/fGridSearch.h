// The value-input window of the script searches (TfrmGridSearch): the search-field choice and up
// to a few labelled value edits over an OK/Cancel panel; OK is refused while an edit is left
// empty before a filled one.
#pragma once
#include <QDialog>
#include <cstdint>
#include <vector>

class QPushButton;
class QWidget;

namespace zorv {

class xbGrid;
class xbLabelEdit;

class TfrmGridSearch : public QDialog {
public:
  enum ValueKind { vkCode = 0, vkName = 1 };
  static constexpr int kPanelHeight = 34;

  TfrmGridSearch(xbGrid* grid, int32_t formObject, int32_t menuObject, QWidget* parent = nullptr);

  // The search-field choice over the menu object; the modal result. Chosen() is its number.
  int ChooseSearchField();
  int32_t Chosen() const { return chosen_; }
  // Puts one labelled value edit on the window: a code (kind 0) or a name (kind 1).
  xbLabelEdit* CreateValueEdit(int kind);
  const std::vector<xbLabelEdit*>& ValueEdits() const { return edits_; }
  // The window's labelled edits in the order they were put on it.
  std::vector<xbLabelEdit*> LabelledEdits() const;
  // The first empty edit that a filled one follows (a date edit of separators only is empty);
  // null when the edits are filled in order.
  xbLabelEdit* GapBeforeFilled() const;
  QPushButton* OkButton() const { return ok_; }

  void done(int r) override;

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  xbGrid* grid_;
  int32_t formObject_, menuObject_, chosen_ = -1;
  std::vector<xbLabelEdit*> edits_;
  QWidget* panel_ = nullptr;
  QPushButton *ok_ = nullptr, *cancel_ = nullptr;
};

}  // namespace zorv
