// Small stand-ins of the shell's data-aware controls under the names form texts use (xbGrid,
// xbLabel ...), registered with ui's class registry. They publish what run-time forms read
// and write and raise their events through ui's event slots; the full controls replace them
// class by class.
#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/ui/components.h"
#include "platform/ui/keys.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbCheckBox.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEditButton.h"
#include "shell/controls/xbPageControl.h"
#include "shell/controls/xbRadioButton.h"

namespace zorv {

class TApolloTable;

class xbPopupButton : public xbButton {
  ZORV_UI_PUBLISHED(xbPopupButton)
public:
  using xbButton::xbButton;
};

class xbGridColumn : public ui::CollectionItem {
  ZORV_UI_PUBLISHED(xbGridColumn)
public:
  std::string FieldName, Title;
  bool EndEllipsis = false;
};

class xbGrid : public xbWidget<QTableView> {
  ZORV_UI_PUBLISHED(xbGrid)
public:
  enum Option : int64_t { dgEditing = 1, dgAlwaysShowSelection = 2, dgIndicator = 4, dgConfirmDelete = 8 };
  enum OptionEh : int64_t { dghFixed3D = 1, dghEnterAsTab = 2, dghIncSearch = 4, dghPreferIncSearch = 8 };
  enum AllowedOp : int64_t { alopInsertEh = 1, alopUpdateEh = 2, alopDeleteEh = 4, alopAppendEh = 8 };

  explicit xbGrid(ui::Component* owner = nullptr);
  ~xbGrid() override;
  TDataSource* DataSource = nullptr;
  ui::Collection Columns;
  bool ReadOnly = false, Flat = false, Ctl3D = true, ParentCtl3D = true;
  int64_t Options = dgEditing | dgIndicator, OptionsEh = dghFixed3D, AllowedOperations = 15;
  std::string IdGrid;
  int32_t SelectedIndex = 0;
  bool SortRemembered = false;
  std::string SortIndexName;
  // The short-cut texts of the main window's four filter actions.
  std::string FilterShortCuts[4];
  ui::EventHandler OnCellClick, OnTitleClick, OnDrawColumnCell, OnColEnter, OnColExit, OnColumnMoved;

  TApolloTable* DataSet() const;
  std::string SelectedFieldName() const;
  void SetDataSource(TDataSource* ds);
  // What the form asks of a grid; the stand-in counts them.
  void BindGridFilterExports();
  void AddGridFilterMenu();
  void ShowSort();
  void GridFind(int mode, int32_t scriptObject);
  void SelectFirstColumn() { SelectedIndex = 0; }
  bool filterExportsBound = false;
  int filterMenus = 0, sortDialogs = 0, searches = 0;

private:
  std::unique_ptr<data::DataSetModel> model_;
};

class xbLabel : public xbWidget<QLabel> {
  ZORV_UI_PUBLISHED(xbLabel)
public:
  explicit xbLabel(ui::Component* owner = nullptr) : xbWidget<QLabel>(owner) {}
};

// The component a choice form reports back to.
class xbReferCaller : public ui::Component {
  ZORV_UI_PUBLISHED(xbReferCaller)
public:
  using ui::Component::Component;
  std::string FormName;
  ui::EventHandler OnSelect, OnCancel, OnCallRefer;
};

// Registers the stand-ins (idempotent).
void RegisterStandInControls();

}  // namespace zorv
