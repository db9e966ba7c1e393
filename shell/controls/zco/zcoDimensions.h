// The dimensions editor of account reports: up to eight dimension rows, each with an optional
// code and the output and detail flags, kept in an in-memory data set. Its select data (one line
// per row: identifier, code part, output, detail, joined by 01h) is what the report saves.
#pragma once
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/datasetmodel.h"
#include "platform/data/memdataset.h"
#include "shell/controls/zco/zcoForm.h"
#include "shell/controls/zco/zcoFrameEditButton.h"

namespace zorv {

class TzcoDimensions : public TNVEditButton {
  Q_OBJECT
  ZORV_UI_PUBLISHED(TzcoDimensions)
public:
  explicit TzcoDimensions(ui::Component* owner = nullptr, QWidget* parent = nullptr);
  ~TzcoDimensions() override;

  static constexpr int kMaxRows = 8;

  const std::string& Account() const { return account_; }
  void SetAccount(const std::string& account);
  const std::string& DSName() const { return dsName_; }
  void SetDSName(const std::string& name);
  bool ShowOutput = false;
  bool ShowDetailed = false;

  data::MemDataSet& Rows() { return *rows_; }
  std::string GetSelectData();
  // Rebuilds the rows from select data; a text with a line of fewer than four items raises and
  // leaves the rows as they were.
  void SetSelectData(const std::string& text);
  std::string GetShowValuesAsString();
  // Appends a row (output and detailed); false when there are already eight.
  bool AppendRow();

  std::function<void()> OnClick;
  ui::EventHandler OnClickEvent;

  // Opens the form under the edit; the modal result.
  int ShowForm();

  // The rows as they stand, and back (the form restores them on Cancel).
  std::vector<std::vector<data::Value>> SnapshotRows();
  void RestoreRows(const std::vector<std::vector<data::Value>>& rows);

private:
  void Rebuild();
  void CreateRows();
  void Click();

  std::string account_, dsName_;
  std::unique_ptr<data::MemDataSet> rows_;
};

class TzcoDimensionForm : public TNVMControlForm {
  Q_OBJECT
public:
  explicit TzcoDimensionForm(TzcoDimensions& editor, QWidget* parent = nullptr);
  ~TzcoDimensionForm() override;

  QTableView* Grid;
  QPushButton *btnDelDim, *btnAddDim, *btnOk, *btnCancel;

  void AddDimension();
  void DeleteDimension();
  // The dimension choice for the current row; a new row is removed again when cancelled.
  void ChooseDimension(bool newRow);
  // The code choice for the current row.
  void ChooseCode();
  // The code lookup of the current row by the text typed into the Code (0) or Name (1) column.
  void LookupCode(int column, const std::string& text);
  void UpdateButtons();
  // A "..." button of the grid: the dimension choice (Dimension column; on an empty grid a row is
  // added first) or the code choice (Name).
  void CellButton(int row, int column);
  // A click (or Space) on the Output or Detailed box of a row switches that flag.
  void ToggleFlag(int row, int column);
  int ShowByControl(QWidget* control) override;
  // The Dimension column's "..." where the empty grid has no cell to draw it in.
  QToolButton* EmptyGridButton() const { return emptyGridButton_; }

protected:
  // Enter in the Code or Name column looks the typed text up.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The lookup after each post runs only while the form shows.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  // The rows' after-post handler while the form lives: a post of the user's edit in the Code or
  // Name column looks the cell's text up as Enter would.
  void RowPosted();
  // The current row's code and name, given back when a lookup finds nothing.
  void TakeEnteredValues();
  void PlaceEmptyGridButton();

  TzcoDimensions& editor_;
  std::unique_ptr<data::DataSource> source_;
  data::DataSetModel* model_;
  std::vector<std::vector<data::Value>> saved_;
  data::DataSet::Event savedAfterPost_;
  bool autoLookup_ = false;  // on while the form shows, off during its own writes
  std::string enteredCode_, enteredName_;
  QToolButton* emptyGridButton_ = nullptr;
};

}  // namespace zorv
