// The pick list: a grid over a data set with a search box, find (F7, context find Alt+F7, again
// for the next match) and filters (F6, context filter Alt+F6). OK leaves the data set on the
// chosen row; the caller reads it. A filter set here is switched off again when the form goes.
#pragma once
#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "shell/controls/zco/zcoForm.h"

namespace zorv {

// The columns of a data set model that the pick list shows, by field name, with their captions.
class PickColumnsModel : public QIdentityProxyModel {
  Q_OBJECT
public:
  using QIdentityProxyModel::QIdentityProxyModel;
  void SetColumns(std::vector<int> sourceColumns, std::vector<QString> captions);
  int columnCount(const QModelIndex& parent = {}) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex mapToSource(const QModelIndex& proxy) const override;
  QModelIndex mapFromSource(const QModelIndex& source) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  std::vector<int> columns_;
  std::vector<QString> captions_;
};

class TNVFormList : public TNVMControlForm {
  Q_OBJECT
public:
  explicit TNVFormList(QWidget* parent = nullptr);
  ~TNVFormList() override;

  QTableView* grid;
  QComboBox* ComboBox1;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QToolBar* ToolBar1;
  QAction *actFiltered, *actFind, *actFindAnyPart, *actMatchCase, *actSelect, *actFindPart, *actFilterPart;
  // The tool bar's pictures: 0 filter, 1 context filter, 2 cancel filter, 3 find, 4 find next,
  // 5 context find, 6 context find next (a missing picture leaves the caption on its button).
  std::vector<QIcon> ImageList2;

  void SetDataSet(data::DataSet* dataSet);
  data::DataSet* DataSet() const { return dataSet_; }
  void SetColumnCaptions(const std::string& captions);
  void SetColumnFields(const std::string& fields);
  void SetDefaultColumn(int index);
  void SetEnterAction(int action);
  void SetupAnalyticColumns();
  void SetCaption(const std::string& caption);
  int ShowByControl(QWidget* control) override;

  // The search text (Windows-1251).
  std::string SearchText() const;
  void SetSearchText(const std::string& text);
  // Enter in the search box: the find of the Enter action.
  void EnterSearch();
  // The actions as their keys run them.
  void DoFind(bool part);
  void DoFilter(bool part);
  void UpdateActions();

  int LastMode() const { return lastMode_; }
  bool RestartFlag() const { return restart_; }
  int EnterAction() const { return enterAction_; }
  bool FilteredFlag() const { return filtered_; }
  // Whether the last find found a record.
  bool LastFound() const { return lastFound_; }
  const std::vector<std::string>& ColumnFields() const { return columnFields_; }
  // The field searches and filters use: that of the selected grid column.
  std::string SelectedFieldName() const;

  // OK on a list that shows no row (a filter left none) chooses nothing: the form is rejected,
  // as the caller gets its data set back unfiltered, standing on a row nobody chose.
  void done(int result) override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  // Selects the grid row of the data set's current record.
  void ShowCurrentRow();
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  void RunFind();
  void ApplyFilter(bool on);
  void AddHistory();
  data::LocateOptions MatchOptions() const;
  void SelectColumn(int column);
  void FitLastColumn();
  void SetImage(QAction* action, int index);

  data::DataSet* dataSet_ = nullptr;
  std::unique_ptr<data::DataSource> source_;
  data::DataSetModel* model_;
  PickColumnsModel* columns_;
  std::string captions_;
  std::vector<std::string> columnFields_;
  int lastMode_ = -1;
  bool restart_ = true;
  int enterAction_ = 0;
  bool filtered_ = false;
  bool lastFound_ = false;
  int column_ = 0;
  bool fitColumns_ = false;
};

}  // namespace zorv
