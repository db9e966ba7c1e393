/*
 * Feeds a grid from a working table in batches and writes typed cells back. Reload only empties
 * the row cache; the view then asks canfetchMore and fetchMore, which append rows until a short
 * batch marks the end. Each cached row keeps its record number, which links grid rows to marks,
 * bookmarks and edits. An edit goes through the dataset, and the row is then read again so that
 * the cache follows the file.
 */
#include "program/price/PriceGrid.h"

#include "platform/base/qttext.h"
#include "platform/data/format.h"
#include "platform/base/text.h"

namespace zorv::price {

namespace {
constexpr int kBatch = 200;
}

void TPriceGridModel::SetTable(TApTable* table) {
  table_ = table;
  Reload();
}

void TPriceGridModel::Reload() {
  beginResetModel();
  rows_.clear();
  atEnd_ = !table_ || !table_->Active();
  endResetModel();
}

// 0 means there is no such row, as record numbers start at 1.
uint32_t TPriceGridModel::RecNoOfRow(int row) const {
  return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)].recno : 0;
}

int TPriceGridModel::RowOfRecNo(uint32_t recno) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].recno == recno) return int(i);
  return -1;
}

int TPriceGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int TPriceGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant TPriceGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const Row& row = rows_[size_t(index.row())];
  if (index.column() == 0) {
    // Marks are asked for at each paint and not cached, so a changed mark needs a repaint but no
    // new read.
    if (role == Qt::CheckStateRole) return isMarked_ && isMarked_(row.recno) ? Qt::Checked : Qt::Unchecked;
    return {};
  }
  const size_t column = size_t(index.column());
  if (role == Qt::TextAlignmentRole && !columns_[column].displayFormat.empty())
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  // With the format "0.00" a stored 12.5 is shown as 12.50, while the editor opens with the stored
  // text.
  if (role == Qt::DisplayRole) return base::toQString(row.shown[column]);
  if (role == Qt::EditRole) return base::toQString(row.cells[column]);
  return {};
}

void TPriceGridModel::SetEditable(bool on) {
  if (editable_ == on) return;
  editable_ = on;
  // Flags depend on the edit mode, so the views are told to look at the cells again.
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, int(columns_.size()) - 1));
}

data::Field* TPriceGridModel::EditableField(int column) const {
  // Column 0 holds the check boxes and is never a text cell.
  if (!editable_ || !table_ || !table_->Active() || column <= 0 || column >= int(columns_.size())) return nullptr;
  const std::string& name = columns_[size_t(column)].field;
  data::Field* f = name.empty() ? nullptr : table_->FindField(name);
  return f && f->CanModify() && f->DataType() != data::FieldType::Blob ? f : nullptr;
}

Qt::ItemFlags TPriceGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags fl = QAbstractTableModel::flags(index);
  if (index.isValid() && EditableField(index.column())) fl |= Qt::ItemIsEditable;
  return fl;
}

bool TPriceGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.row() >= int(rows_.size())) return false;
  data::Field* f = EditableField(index.column());
  if (!f) return false;
  Row& row = rows_[size_t(index.row())];
  const std::string text = base::fromQString(value.toString());
  // Unchanged text counts as success without touching the file.
  if (text == row.cells[size_t(index.column())]) return true;
  try {
    // Settles any edit still pending before the move to the row's own record.
    table_->CheckBrowseMode();
    table_->GotoBookmark(data::IntBookmark(row.recno));
    table_->Edit();
    try {
      f->SetText(text);
      table_->Post();
    } catch (...) {
      // Cancel applies only while an edit is open; the rethrow lets the outer handler report the
      // refusal, and the cached row stays as it was.
      if (table_->State() == data::DataSetState::Edit || table_->State() == data::DataSetState::Insert) table_->Cancel();
      throw;
    }
  } catch (const std::exception& e) {
    if (OnEditRefused) OnEditRefused(*f, e);
    return false;
  }
  // The whole row is read again, since calculated fields may depend on the changed one.
  row = ReadRow(row.recno);
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), int(columns_.size()) - 1));
  return true;
}

// Reads whatever record the dataset stands on; `recno` is only stored, so the caller must have
// positioned it. A column without a field still adds an empty text, keeping cells in step with
// columns.
TPriceGridModel::Row TPriceGridModel::ReadRow(uint32_t recno) const {
  Row r;
  r.recno = recno;
  for (const GridColumn& c : columns_) {
    data::Field* f = c.field.empty() ? nullptr : table_->FindField(c.field);
    std::string text = f ? std::string(base::trimRightBlanks(f->AsString())) : std::string();
    // A null number keeps its plain text instead of being formatted as zero.
    const bool number = f && f->DataType() == data::FieldType::Float && !f->IsNull();
    r.shown.push_back(number && !c.displayFormat.empty() ? data::FormatFloat(c.displayFormat, f->AsFloat()) : text);
    r.cells.push_back(std::move(text));
  }
  return r;
}

QVariant TPriceGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= int(columns_.size())) return {};
  return base::toQString(columns_[size_t(section)].caption);
}

bool TPriceGridModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !atEnd_; }

void TPriceGridModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || atEnd_ || !table_ || !table_->Active()) return;
  std::vector<Row> more;
  // An empty bookmark starts at the first record; otherwise reading goes on after the last cached
  // row.
  data::Bookmark after = rows_.empty() ? data::Bookmark() : data::IntBookmark(rows_.back().recno);
  int read = table_->ReadRecords(after, kBatch, [&](const data::Bookmark& b) {
    more.push_back(ReadRow(uint32_t(data::BookmarkInt(b))));
  });
  // With exactly 400 records the third read returns 0 and sets the end; the return below then
  // avoids announcing an empty insertion.
  atEnd_ = read < kBatch;
  if (more.empty()) return;
  // Both bounds are inclusive: 200 cached rows and 50 new ones announce rows 200 to 249.
  beginInsertRows({}, int(rows_.size()), int(rows_.size() + more.size()) - 1);
  for (Row& r : more) rows_.push_back(std::move(r));
  endInsertRows();
}

}  // namespace zorv::price
