#include "program/price/PriceGrid.h"

#include "platform/base/qttext.h"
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
    if (role == Qt::CheckStateRole) return isMarked_ && isMarked_(row.recno) ? Qt::Checked : Qt::Unchecked;
    return {};
  }
  if (role != Qt::DisplayRole) return {};
  return base::toQString(row.cells[size_t(index.column())]);
}

QVariant TPriceGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= int(columns_.size())) return {};
  return base::toQString(columns_[size_t(section)].caption);
}

bool TPriceGridModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !atEnd_; }

void TPriceGridModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || atEnd_ || !table_ || !table_->Active()) return;
  std::vector<Row> more;
  data::Bookmark after = rows_.empty() ? data::Bookmark() : data::IntBookmark(rows_.back().recno);
  int read = table_->ReadRecords(after, kBatch, [&](const data::Bookmark& b) {
    Row r;
    r.recno = uint32_t(data::BookmarkInt(b));
    for (const GridColumn& c : columns_) {
      data::Field* f = c.field.empty() ? nullptr : table_->FindField(c.field);
      r.cells.push_back(f ? std::string(base::trimRightBlanks(f->AsString())) : std::string());
    }
    more.push_back(std::move(r));
  });
  atEnd_ = read < kBatch;
  if (more.empty()) return;
  beginInsertRows({}, int(rows_.size()), int(rows_.size() + more.size()) - 1);
  for (Row& r : more) rows_.push_back(std::move(r));
  endInsertRows();
}

}  // namespace zorv::price
