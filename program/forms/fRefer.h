// The desktop program's reference list (TfrmRefer, "Список") and its roads: the reference edit's
// list (the button or a typed text), the typed look-up, copying the chosen record's fields back,
// and the reference caller's grid list. The library form runs these through the script instead.
#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/components.h"
#include "shell/scriptforms/GridFilterWindow.h"

class QAction;

namespace zorv {

class TApolloTable;
class TZorvDataset;
class xbADSDataSource;
class xbGrid;
class xbLabelEditRefer;
class xbReferCaller;

namespace data {
class DataLink;
class DataSet;
}

class TfrmRefer : public QDialog, public ui::Component, public TGridFilterWindow {
  ZORV_UI_PUBLISHED(TfrmRefer)
public:
  static constexpr const char* kGridId = "{ED66A0C6-CC79-4DFD-BA9B-261C4BEC46D9}";
  explicit TfrmRefer(QWidget* parent = nullptr);
  ~TfrmRefer() override;
  QWidget* widget() override { return this; }

  xbGrid* Grid() const { return grid_; }
  TZorvDataset* DataSet() const { return dataSet_; }
  xbADSDataSource* Source() const { return source_; }
  // The data set the grid shows: the window's own or the one the source was given.
  data::DataSet* ListDataSet() const;
  int32_t ScriptObject = 0;  // the window's script object for searches (the opener's)

  QAction* actUpdBtnOk = nullptr;
  QAction* actFilter = nullptr;
  QAction* actSearch = nullptr;
  QAction* actSearchContext = nullptr;
  QAction* actSortShow = nullptr;
  // Enables the four data actions: only over an open, non-empty data set.
  void UpdateActions();
  // The grid's filter menu, on the list itself: the context filter keeps the rows whose column
  // holds a fragment the user types (any case), the filter by the current value those whose column
  // holds the current row's value, each narrowing what is shown; 18 shows again what was shown
  // before the first of them.
  void GridFilterCommand(xbGrid& grid, int32_t command) override;

protected:
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;

private:
  xbGrid* grid_ = nullptr;
  TZorvDataset* dataSet_ = nullptr;
  xbADSDataSource* source_ = nullptr;
  bool firstPaint_ = true;
  // The list's filter before the grid's filter commands narrowed it (a list data set outlives
  // the window: it gets its filter back when the window goes).
  struct FilterBefore {
    data::DataSet* list = nullptr;
    std::function<void(data::DataSet&, bool&)> onFilterRecord;
    bool filtered = false;
  };
  std::optional<FilterBefore> filterBefore_;
  void NarrowList(std::function<bool(data::DataSet&)> keep);
  void RestoreList();
  std::unique_ptr<data::DataLink> listLink_;  // keeps the actions in step with the list
};

// The column layout and sort of the list's grid (ColumnsTune, ReferSortParam); nothing until the
// grid's own layout routine is set.
std::function<void(xbGrid& grid, const std::string& columnsTune, const std::string& sortParam)>& ReferGridLayout();

// The reference edit's road in the program form (after its button events); false when the edit
// has no table or list of its own or is not on a script or search window.
bool RunReferEdit(xbLabelEditRefer& edit, bool typed, bool& cancel);
// The typed look-up over the open list: true when the edit's text is found exactly.
bool LocateTypedText(xbLabelEditRefer& edit, data::DataSet& list);
// Copies the chosen record of `list` into the edit's data set or its text.
void PutReferFields(xbLabelEditRefer& edit, data::DataSet& list);
// The reference caller's grid list; true when a record was chosen.
bool RunReferCallerGrid(xbReferCaller& caller);

}  // namespace zorv
