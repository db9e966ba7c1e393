// The label window's grids: a table model over a working table with a column list that changes by
// block (field, caption, width, shown), and a first column of check boxes for the marked rows.
// Rows are read ahead through the dataset (calculated fields included) without moving it. In edit
// mode the cells of stored fields take typed values through the dataset's edit cycle into the file.
#pragma once
#include <QAbstractTableModel>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "program/price/ApTable.h"

namespace zorv::price {

struct GridColumn {
  GridColumn(std::string field = {}, std::string caption = {}, int width = 80, bool visible = true,
             std::string displayFormat = {})
      : field(std::move(field)), caption(std::move(caption)), width(width), visible(visible),
        displayFormat(std::move(displayFormat)) {}
  std::string field;    // "" for the check-box column or a column without field
  std::string caption;  // Windows-1251
  int width;
  bool visible;
  // Number format of the shown text (data::FormatFloat); the edit text stays the stored value.
  std::string displayFormat;
};

class TPriceGridModel : public QAbstractTableModel {
public:
  explicit TPriceGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  void SetTable(TApTable* table);
  TApTable* Table() const { return table_; }
  std::vector<GridColumn>& Columns() { return columns_; }
  void SetMarkTest(std::function<bool(uint32_t)> isMarked) { isMarked_ = std::move(isMarked); }
  // Edit mode: cells of the table's own fields become editable.
  void SetEditable(bool on);
  bool Editable() const { return editable_; }
  // A typed value the table refused (it is left unchanged): the field and the reason.
  std::function<void(const data::Field& field, const std::exception& why)> OnEditRefused;
  // Reads the rows again (after a filter, an order or marks changed).
  void Reload();
  uint32_t RecNoOfRow(int row) const;
  int RowOfRecNo(uint32_t recno) const;  // among the rows read; -1 when not read

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

private:
  struct Row {
    uint32_t recno = 0;
    std::vector<std::string> cells;  // Windows-1251, one per column: the edit text
    std::vector<std::string> shown;  // the same through the columns' display formats
  };
  Row ReadRow(uint32_t recno) const;  // the dataset's current record
  data::Field* EditableField(int column) const;

  TApTable* table_ = nullptr;
  bool editable_ = false;
  std::vector<GridColumn> columns_;
  std::vector<Row> rows_;
  bool atEnd_ = true;
  std::function<bool(uint32_t)> isMarked_;
};

}  // namespace zorv::price
