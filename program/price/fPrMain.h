// TPR_MAIN "Печать ценников": the price-label window. One of five goods tables (the block) in a
// grid; standard and user filters, marks, searches and sorting; label forms printed or designed
// on the report engine over the rows shown; refresh, reindex and the update from a document.
#pragma once
#include <QLabel>
#include <QWidget>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/report/report.h"
#include "program/price/PriceData.h"
#include "program/price/PriceFunctions.h"
#include "program/price/PriceGrid.h"
#include "program/price/PriceText.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QTableView;
class QToolBar;
class QToolButton;
class QProgressBar;
class QPushButton;

namespace zorv::price {

inline constexpr size_t kMarksLimit = 5000;

// TfrmProgressSplash: borderless, on top, centred over the window: caption, picture, gauge and
// step bar.
class TfrmProgressSplash : public QWidget, public TPriceProgress {
public:
  explicit TfrmProgressSplash(QWidget* parent = nullptr);
  std::function<void(bool busy)> OnBusy;  // the window's tool bar and filter button off while shown
  QLabel* Caption;
  QLabel* Picture;
  QProgressBar* Gauge;
  QProgressBar* ProgressBar;
  void ShowProgress(const std::string& caption, bool withGauge) override;
  void HideProgress() override;
  void StartSteps(int count) override;
  void NextStep() override;
  void EndSteps() override;
  void SetGauge(int maximum, int position) override;
  void ProcessMessages() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};

class TfrmPrLCFG;

class TPR_MAIN : public QWidget {
public:
  // `folder`: the module's folder; `enterpriseDb`: the enterprise's database folder ("" none).
  TPR_MAIN(std::string folder, std::string enterpriseDb, QWidget* parent = nullptr);
  ~TPR_MAIN() override;
  // Called first thing when the window is destroyed, while it is still whole (the main window's
  // list of windows lets go of it here).
  std::function<void(TPR_MAIN&)> OnDestroy;
  // Asked before a form is prepared: the report environment ready (again after a reindex or an
  // archive let it go); false stops the print.
  std::function<bool()> PrepareReports;

  TPriceSettings& Settings() { return *settings_; }
  TPriceData& DM() { return *dm_; }
  TfrmProgressSplash& Splash() { return *splash_; }
  report::TfrReport& frReport() { return report_; }
  const std::string& ReportTitle() const { return reportTitle_; }

  void FormShow();
  void OpenPriceTables();
  TApTable& CurrentTable();
  void CollapseGrid();
  void RestoreGrid();
  void UpdateButtons();
  void ShowMainWarehouse();
  void SetupExtraColumn();
  void BuildMenus();
  void ShowCounts();
  void ReloadGrid();
  // Edit mode (bt_Edit down): typed values go into the table; marks and typed search are off.
  void SetEditMode(bool on);

  // Filters.
  void bt_FilterClick();
  void bt_ClearFilterClick();
  void UserFilter(int n);
  void ApplyMarkedFilter();
  void bt_GoClick();
  // Marks.
  bool IsMarked(uint32_t recno) const;
  bool AddMark(uint32_t recno);
  void RemoveMark(uint32_t recno);
  void ToggleMark();
  enum class GroupMark { WholeGroup, ToEnd, FromStart };
  void MarkGroup(bool mark, GroupMark how);
  void MarkAllVisible(bool mark);
  const std::vector<uint32_t>& Marks() const { return marks_; }
  // Searches.
  enum class SearchFrom { Start, Current, Continue };
  void TextSearch(SearchFrom from);
  void TypedKey(int key, const std::string& text);
  const std::string& TypedNumber() const { return typedNumber_; }
  // Sorting.
  void SortBy(const std::string& tag);
  void InvertSort();
  // Forms.
  void PrintForm(int n);
  void DesignForm(int n);
  bool LoadForm(int n);
  // Refresh and reindex.
  void bt_ReReadClick();
  void bt_ReIndexClick();
  // Update from a document (set by the document windows; tests drive it directly).
  void bt_ReadFromDocClick();
  void bt_SetupClick();
  // "Закрыть", bt_Exit and Esc: the window closes, with its frame in the main window.
  void CloseWindow();
  // The database editor of an autonomous installation; the filter is reset afterwards.
  void bt_BaseEditClick();
  void ChooseWarehouse();  // a click on txt_Sclad
  void CopyCurrentInto(QLineEdit* edit);  // a double click on edt_NNum or edt_Part
  TfrmPrLCFG* Config() const { return config_.get(); }

  // The current row's record number (0 when none).
  uint32_t CurrentRecNo();
  void GoToRecNo(uint32_t recno);
  // The grid's column a row is entered at: the one the user stands in, else the first column
  // shown after the marks (an index in a hidden column leaves the arrow keys nowhere to move).
  int EntryColumn() const;

  // Widgets by their names in the form.
  QToolBar* ToolBar_Left;
  QToolButton *bt_Design, *bt_Print, *bt_Select, *bt_Sort, *bt_ReadFromDoc, *bt_ReRead, *bt_ReIndex, *bt_Setup, *bt_Exit;
  QComboBox *cmb_Grup, *lcb_Mag;
  QLineEdit *edt_Grup, *edt_NNum, *edt_Part;
  QToolButton *bt_Go, *bt_Filter, *bt_SetMyFilter, *bt_ClearFilter, *bt_Edit, *bt_BaseEdit, *bt_SeekName, *bt_SeekAdd,
      *bt_Find, *bt_UserFilter;
  QLabel *lbl_Grup, *lbl_NNum, *lbl_Part, *lbl_Dop, *txt_FindNNum;
  QLabel *txt_RecInFilter, *txt_Block, *txt_Path, *txt_Cena, *txt_Sclad, *txt_RecInMyFilter;
  QTableView *DBGrid, *DBGrid_MKITM;
  QPushButton* bt_Close;
  QMenu *pmn_Design, *pmn_Print, *pmn_Selection, *pmn_Sort_Sclad, *pmn_Find, *pmn_Filter;
  TPriceGridModel *gridModel, *kitModel;

  // Answers input boxes in place of the user (tests); nullopt: show the box.
  static std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt)> InputHook;
  static bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void BuildWidgets();
  void RebuildTables(const std::function<bool()>& rebuild);
  void AttachGrids();  // the grids onto the block's tables, when they are open
  void SetColumn(int index, const std::string& field, const std::string& caption, int width, bool visible);
  void ApplyColumns();
  void DisableDictionaryNames();
  void AfterMarksChanged();
  std::string CenaExpression();  // what [CENA] of the loaded form reads
  std::string SearchField(std::string* description);

  std::unique_ptr<TfrmProgressSplash> splashOwner_;
  std::unique_ptr<TfrmPrLCFG> config_;
  TfrmProgressSplash* splash_;
  std::unique_ptr<TPriceSettings> settings_;
  std::unique_ptr<TPriceData> dm_;
  std::shared_ptr<TPriceFunctions> functions_;
  std::vector<std::unique_ptr<TPriceReportDataSet>> reportSets_;
  std::set<std::string> warned_;
  report::TfrReport report_;
  std::vector<uint32_t> marks_;
  std::string searchText_, typedNumber_;
  std::string reportTitle_ = W("Мой Отчёт");  // the preview's caption: the form's name once one is chosen
  bool shown_ = false;
  int block_ = 0;
};

}  // namespace zorv::price
