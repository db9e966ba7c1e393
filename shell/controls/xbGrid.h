// The data grid of script forms (xbGrid): a table view over the data source's data set with colour
// styles by field value, trimmed and completed cell edits, an incremental search done by the
// script data set, a pop-up menu of filter commands, saved filters and sort choices, and the sort
// and search commands (GridSearch.cpp).
#pragma once
#include <QElapsedTimer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/datasetmodel.h"
#include "platform/ui/colors.h"
#include "shell/controls/xbControl.h"

class QMenu;
class QAction;
class QPainter;

namespace zorv {

class TApolloTable;
class TDataSource;

// One colour style: the row (or only the cell of FieldName) whose FieldName shows Value.
class TclStyle : public ui::Persistent {
  ZORV_UI_PUBLISHED(TclStyle)
public:
  enum Object : int64_t { soRow, soCell };
  std::string FieldName, Value;
  ui::Color FillColor = ui::clWindow, TextColor = ui::clWindowText;
  int64_t StyleObject = soRow;
};

class TclStyles : public ui::Persistent {
  ZORV_UI_PUBLISHED(TclStyles)
public:
  TclStyle Style1, Style2, Style3, Style4, Style5;
  TclStyle* Item(int i) { return std::vector<TclStyle*>{&Style1, &Style2, &Style3, &Style4, &Style5}.at(size_t(i)); }
};

class xbColumnTitle : public ui::Persistent {
  ZORV_UI_PUBLISHED(xbColumnTitle)
public:
  std::string Caption;
  // As the column's Alignment; -1 until set.
  int64_t Alignment = -1;
};

// One column of the grid's layout: the field it shows and how.
class xbGridColumn : public ui::CollectionItem {
  ZORV_UI_PUBLISHED(xbGridColumn)
public:
  enum TAlignment : int64_t { taLeftJustify, taRightJustify, taCenter };
  static constexpr int kDefaultWidth = 64;
  std::string FieldName;
  xbColumnTitle Title;
  int32_t Width = kDefaultWidth;
  // -1 until a form or script sets it: the field's own alignment.
  int64_t Alignment = -1;
  bool ReadOnly = false, Visible = true, EndEllipsis = false;
  // Takes part in the grid's AutoFitColWidths: its Width is then a share of the room left.
  bool AutoFitColWidth = false;
  int32_t ID = 0;
};

// Paints the grid menu's owner-drawn entries (the separator after the filter commands, the sort
// item and its choices): highlight or button face, caption 4 pixels in and centred on its line,
// a separator as an etched line 3 pixels below the top.
void PaintGridMenuItem(QPainter& painter, const QRect& rect, const QString& caption, bool separator, bool selected);

// The sort list of a script data set read in items: ";" separates, leading blanks, CR and LF are
// skipped, empty items dropped, a part in quotes may hold ";" and keeps its quotes.
std::vector<std::string> ParseSortList(const std::string& text);

class xbGrid : public xbWidget<QTableView> {
  ZORV_UI_PUBLISHED(xbGrid)
public:
  enum Option : int64_t { dgEditing = 1, dgAlwaysShowSelection = 2, dgIndicator = 4, dgConfirmDelete = 8, dgRowSelect = 16 };
  enum OptionEh : int64_t { dghFixed3D = 1, dghEnterAsTab = 2, dghIncSearch = 4, dghPreferIncSearch = 8 };
  enum AllowedOp : int64_t { alopInsertEh = 1, alopUpdateEh = 2, alopDeleteEh = 4, alopAppendEh = 8 };
  // The grid pack's incremental-search time-out, process-wide.
  static constexpr int kIncSearchTimeoutMs = 50000;

  explicit xbGrid(ui::Component* owner = nullptr);
  ~xbGrid() override;

  ui::Collection Columns;
  // Shows the Columns layout: fields, captions, alignment and read-only on the model, widths and
  // visibility on the view. Without columns every visible field is shown.
  void ApplyColumns();
  // The layout item of a model column; null past the Columns.
  const xbGridColumn* ColumnAt(int column) const;
  void loaded() override;
  TclStyles Styles;
  bool ReadOnly = false, Flat = false, Ctl3D = true, ParentCtl3D = true, TrimEditText = true;
  // The visible columns fill the grid's width: the auto-fit ones share what the others leave, in
  // the proportion of their widths, again whenever the grid is resized.
  bool AutoFitColWidths = false;
  int64_t Options = dgEditing | dgIndicator, OptionsEh = dghFixed3D, AllowedOperations = 15;
  std::string IdGrid, SearchMenuNameVar;
  int32_t SelectedIndex = 0;  // the selected column
  // The title and footer fonts beside Font; the form's scaling sets them through the widget's
  // "Font2Name", "Font2Size" and "Font3Size" properties, and the columns' factor (tenths) as the
  // text's through "ColumnScale": the columns keep their widths in form units.
  ui::Font TitleFont, FooterFont;
  // The row-select option: the whole row is the selection.
  bool RowSelect() const { return Options & dgRowSelect; }
  void SetRowSelect(bool on);
  // Editor mode: a cell editor is open on the current cell.
  bool EditorMode() const;
  void SetEditorMode(bool on);
  // The cell editor while a cell is edited, else null.
  QWidget* CellEditor() const;
  // An update of the columns: the view waits until the last one ends, then shows the layout.
  bool Updating() const { return updating_ > 0; }
  void SetUpdating(bool begin);
  // The current row among the rows read (-1 when none); setting it moves the data set there.
  int32_t SelectedRow() const;
  void SetSelectedRow(int32_t row);
  // The sort the sort window left, for the next appended record.
  bool SortRemembered = false;
  std::string SortIndexName;
  // The short-cut texts of the main window's four filter actions, shown after the filter commands.
  std::string FilterShortCuts[4];
  // The number of the search field last chosen in the search window.
  int32_t LastSearchField = 0;
  ui::EventHandler OnCellClick, OnTitleClick, OnDrawColumnCell, OnColEnter, OnColExit, OnColumnMoved;

  // The colours of the fixed cells (the column captions), of the current row and of its text.
  ui::Color FixedColor() const { return fixedColor_; }
  void SetFixedColor(ui::Color value);
  ui::Color ColorActiveCursor() const { return activeCursor_; }
  void SetColorActiveCursor(ui::Color value);
  ui::Color ColorActiveCursorFont() const { return activeCursorFont_; }
  void SetColorActiveCursorFont(ui::Color value);

  // The script object of the window that owns the grid (its "HBForm"); 0 when none.
  int32_t FormObject() const;
  // The grid's own sort list ("key;caption;..."), used when the data set offers none.
  std::string SortList;

  // The script data set behind the data source (null for other data sets).
  TApolloTable* DataSet() const;
  data::DataSet* AnyDataSet() const;
  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* ds);
  data::DataSetModel* Model() const { return model_.get(); }
  std::string SelectedFieldName() const;
  data::Field* SelectedField() const;
  void SelectFirstColumn();
  // The window id of the cell editor while a cell is edited, else 0.
  uint32_t GetActiveCellHandle() const;

  // Fill and text colours of the first style matching row `row` for a cell of column `column`;
  // false when none matches (the colours are left).
  bool CheckStyles(int row, int column, ui::Color& fill, ui::Color& text) const;
  // The editor text as the grid stores it: string fields trimmed, a date of separators empty, a
  // short date completed.
  std::string EditTextToStore(int column, const std::string& text) const;
  // False, after saying so, when a number column's text is not a number (a decimal comma is one).
  bool AcceptsEditText(int column, const std::string& text) const;
  // One step of the incremental search with newly typed text; false when nothing was searched.
  bool IncrementalSearch(const std::string& typed);
  const std::string& IncSearchText() const { return incSearch_; }

  // The filter menu: the three exports found in the shell module (raises when one is missing),
  // then the menu built once.
  void BindGridFilterExports();
  void AddGridFilterMenu();
  QMenu* PopupMenu() const { return popup_; }
  bool filterExportsBound = false;
  // What the menu does each time it opens: saved filters once, sort choices.
  void MenuPopup();

  // Sort and search (GridSearch.cpp).
  void ShowSort();
  void GridFind(int mode, int32_t formObject);
  void GridSearch(int mode);
  void StartScriptGridSearch(int32_t formObject, int32_t menuObject);
  // Searches text in the current column from the current record (or the next one with
  // `continueSearch`); moves there and answers true, or stays and answers false.
  bool SearchScan(const std::string& text, bool context, bool continueSearch);
  const std::string& Fragment() const { return fragment_; }

protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
  friend class GridStyleDelegate;
  void FollowDataSet();
  void ApplyColumnGeometry();
  void ApplyReadOnly();
  void ApplyOptions();
  void ApplyTitleFont();
  void OnUserFilterClick(QAction* item);
  void OnSortItemEvent(QAction* item, int position);
  void CallStartfrmSort(int index);
  std::string CellText(int row, int column) const;

  TDataSource* dataSource_ = nullptr;
  std::unique_ptr<data::DataSetModel> model_;
  QMenu* popup_ = nullptr;
  QMenu* generalFilter_ = nullptr;
  QMenu* sortMenu_ = nullptr;
  std::string filterList_ = "nof";
  std::string incSearch_;
  QElapsedTimer incSearchClock_;
  std::string fragment_;
  bool following_ = false;
  int updating_ = 0;
  int columnScale_ = 10;  // tenths
  ui::Color fixedColor_ = ui::clBtnFace, activeCursor_ = ui::clHighlight, activeCursorFont_ = ui::clHighlightText;
};

// The filter exports the grid's menu calls, found once per process.
using GridFilterCommand = void (*)();
struct GridFilterExports {
  GridFilterCommand filter = nullptr, byCurrentValue = nullptr, restore = nullptr;
};
const GridFilterExports& BoundGridFilterExports();

void RegisterGridClasses();

}  // namespace zorv
