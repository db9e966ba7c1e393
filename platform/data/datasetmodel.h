// A Qt item model over a data source, for grids: one column per visible field (or per column of a
// layout the grid gives), rows read lazily
// through the dataset (canFetchMore/fetchMore) and edits written through its edit cycle
// (Edit, set the field's text, Post). Texts cross to Qt as UTF-8 here and nowhere else.
#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset.h"

namespace zorv::data {

class DataSetModel : public QAbstractTableModel {
  Q_OBJECT

public:
  // One column of a grid's own layout. A field the data set lacks gives an empty, read-only column.
  struct ColumnSpec {
    std::string fieldName;
    std::string title;  // Windows-1251; empty: the field's display name
    int alignment = -1;  // an Alignment value; -1: the field's own
    bool readOnly = false;
    int titleAlignment = -1;  // an Alignment value; -1: left
  };

  explicit DataSetModel(DataSource* source = nullptr, QObject* parent = nullptr);
  ~DataSetModel() override;

  void setDataSource(DataSource* source);
  DataSource* dataSource() const;
  // Rows read per fetchMore.
  void setFetchBatch(int rows) { batch_ = rows > 0 ? rows : 1; }
  void setReadOnly(bool value) { readOnly_ = value; }
  // The columns shown, in order; an empty layout shows every visible field. Rows are read again.
  void setColumns(std::vector<ColumnSpec> layout);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  // A view submits as an editor is left with Enter or its row is left: a new record a cell was
  // written into is posted once the view's step is over (a refusal goes to editFailed).
  bool submit() override;
  // A view reverts as an editor is left with Esc: a new record is cancelled.
  void revert() override;
  // The dataset is inserting and its new record has a row of its own.
  bool inserting() const;

  // The field shown in a column (nullptr outside the columns).
  Field* columnField(int column) const;
  // The row of the dataset's current record among the rows read so far (the new record's row
  // while inserting); -1 when not read.
  int currentRow() const;
  // Moves the dataset to the record of a row.
  void setCurrentRow(int row);
  // Takes the row's record for an edit as a cell editor opens: the dataset's edit, with the lock
  // its table takes for it, so a second user cannot change the record meanwhile and have the
  // change overwritten unseen; the row then shows the record as it is now. False (and
  // editFailed with the reason, when there is one) when the dataset refused the edit.
  bool beginEdit(const QModelIndex& index);
  // Ends an edit beginEdit began for which no value was written (the editor was left with Esc):
  // the dataset's edit is cancelled and its lock let go.
  void endEdit();
  // The text of the last refused edit (Windows-1251 converted), empty after a successful one.
  QString lastError() const { return lastError_; }

signals:
  void editFailed(const QString& message);
  // The dataset's current record moved (by anyone but this model): a view may follow it
  // with currentRow().
  void currentRecordChanged();

private:
  class Link;
  struct Row {
    Bookmark bookmark;
    std::vector<std::string> display, edit;  // Windows-1251
    // A logical field shows as a check box, without text: 1 checked, 0 clear, -1 no box (other
    // fields, an empty logical).
    std::vector<signed char> check;
  };
  Row readCurrent() const;
  // Runs `work` on the record of a row in the dataset's edit (begun unless a cell editor began
  // it), then shows the row as it is; a refusal goes to editFailed. False when refused.
  bool editRow(const QModelIndex& index, const std::function<void(DataSet&, Field&)>& work);
  void reset();
  void recordChanged(Field* field);
  // The dataset entered or left its insert: the new record gets a row (where the insert began,
  // or, for an append, after the last record: the model read every row as the append began) or
  // loses it.
  void followInsert();
  // Ends an insert as leaving its row does; a refusal keeps it (editFailed says why).
  bool finishInsert();

  std::unique_ptr<Link> link_;
  std::vector<Field*> columns_;  // null where a layout names a field the data set lacks
  std::vector<ColumnSpec> layout_;
  std::vector<Row> rows_;
  bool atEnd_ = false;
  uint64_t version_ = 0;  // the dataset's content version the rows were read at
  bool busy_ = false;  // the model itself moves or edits the dataset
  bool editBegun_ = false;  // beginEdit put the dataset into its edit
  bool closing_ = false;
  bool readOnly_ = false;
  int insertRow_ = -1;  // the new record's row while the dataset inserts
  bool insertWritten_ = false;  // a cell of the new record took a value
  Bookmark beforeInsert_;  // the current record as the last insert or move began
  int batch_ = 64;
  QString lastError_;
};

}  // namespace zorv::data
