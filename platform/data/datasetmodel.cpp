#include "datasetmodel.h"

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"

namespace zorv::data {

class DataSetModel::Link : public DataLink {
public:
  explicit Link(DataSetModel& model) : model_(model) {}

protected:
  void ActiveChanged() override { model_.reset(); }
  void LayoutChanged() override { model_.reset(); }
  // An insert begins with this check while the dataset still stands on the record before it.
  void CheckBrowseMode() override {
    if (DataSet* ds = GetDataSet(); ds && ds->State() == DataSetState::Browse) model_.beforeInsert_ = ds->GetBookmark();
  }
  void DataSetChanged() override {
    if (model_.busy_) return;
    model_.followInsert();
    DataSet* ds = GetDataSet();
    if (ds && ds->State() == DataSetState::Insert) {
      emit model_.currentRecordChanged();
      return;
    }
    // Only the cursor moved: the rows read so far still hold; the current one may be re-read.
    if (ds && ds->ContentVersion() == model_.version_) model_.recordChanged(nullptr);
    else model_.reset();
    emit model_.currentRecordChanged();
  }
  // An append's row stands after the last record: the rest is read while it still can be.
  void BeforeAppend() override {
    if (model_.busy_ || model_.columns_.empty()) return;
    while (model_.canFetchMore({})) model_.fetchMore({});
  }
  void DataSetScrolled(int) override {
    if (!model_.busy_) emit model_.currentRecordChanged();  // moving the cursor changes no row
  }
  void RecordChanged(Field* field) override {
    if (!model_.busy_) model_.recordChanged(field);
  }

private:
  DataSetModel& model_;
};

DataSetModel::DataSetModel(DataSource* source, QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<Link>(*this)) {
  setDataSource(source);
}

DataSetModel::~DataSetModel() {
  closing_ = true;
  link_->SetDataSource(nullptr);
}

void DataSetModel::setDataSource(DataSource* source) {
  link_->SetDataSource(source);
  reset();
}

DataSource* DataSetModel::dataSource() const { return link_->GetDataSource(); }

void DataSetModel::reset() {
  if (closing_) return;
  beginResetModel();
  rows_.clear();
  columns_.clear();
  insertRow_ = -1;
  atEnd_ = false;
  version_ = link_->GetDataSet() ? link_->GetDataSet()->ContentVersion() : 0;
  if (DataSet* ds = link_->GetDataSet(); ds && link_->Active()) {
    if (layout_.empty()) {
      for (int i = 0; i < ds->FieldCount(); ++i)
        if (ds->Fields(i).Visible) columns_.push_back(&ds->Fields(i));
    } else {
      for (const ColumnSpec& c : layout_) columns_.push_back(ds->FindField(c.fieldName));
    }
  }
  endResetModel();
  // Read the first rows again once the notification that caused the reset is over: a view asks
  // for more only when it lays itself out, and moving the dataset inside a notification is unsafe.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (rows_.empty() && canFetchMore({})) fetchMore({});
      },
      Qt::QueuedConnection);
}

void DataSetModel::setColumns(std::vector<ColumnSpec> layout) {
  layout_ = std::move(layout);
  reset();
}

Field* DataSetModel::columnField(int column) const {
  return column >= 0 && column < int(columns_.size()) ? columns_[size_t(column)] : nullptr;
}

DataSetModel::Row DataSetModel::readCurrent() const {
  Row r;
  r.bookmark = link_->GetDataSet()->GetBookmark();
  r.display.reserve(columns_.size());
  r.edit.reserve(columns_.size());
  r.check.reserve(columns_.size());
  for (Field* f : columns_) {
    const bool logical = f && f->DataType() == FieldType::Boolean;
    r.check.push_back(logical && !f->IsNull() ? (f->AsBoolean() ? 1 : 0) : -1);
    if (!f) {
      r.display.emplace_back();
      r.edit.emplace_back();
      continue;
    }
    r.display.push_back(logical ? std::string() : f->DisplayText());
    r.edit.push_back(IsBlobType(f->DataType()) && f->DataType() != FieldType::Memo ? std::string() : f->Text());
  }
  return r;
}

int DataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int DataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size()) || index.column() >= int(columns_.size())) return {};
  const Row& r = rows_[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole: return base::toQString(r.display[size_t(index.column())]);
    case Qt::EditRole: return base::toQString(r.edit[size_t(index.column())]);
    case Qt::CheckStateRole: {
      const signed char check = r.check[size_t(index.column())];
      if (check < 0) return {};
      return check ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole: {
      const Field* f = columns_[size_t(index.column())];
      int own = size_t(index.column()) < layout_.size() ? layout_[size_t(index.column())].alignment : -1;
      Alignment a = own >= 0 ? Alignment(own) : f ? f->GetAlignment() : Alignment::Left;
      switch (a) {
        case Alignment::Right: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        case Alignment::Center: return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
        default: return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
      }
    }
    default: return {};
  }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::TextAlignmentRole && orientation == Qt::Horizontal) {
    const int own = size_t(section) < layout_.size() ? layout_[size_t(section)].titleAlignment : -1;
    switch (own) {
      case int(Alignment::Right): return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      case int(Alignment::Center): return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
      default: return {};
    }
  }
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (size_t(section) < layout_.size() && !layout_[size_t(section)].title.empty())
      return base::toQString(layout_[size_t(section)].title);
    if (Field* f = columnField(section)) return base::toQString(f->DisplayName());
    return {};
  }
  return section + 1;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags fl = QAbstractTableModel::flags(index);
  Field* f = index.isValid() ? columnField(index.column()) : nullptr;
  bool columnReadOnly = index.isValid() && size_t(index.column()) < layout_.size() && layout_[size_t(index.column())].readOnly;
  if (f && !readOnly_ && !columnReadOnly && !link_->ReadOnly() && f->CanModify() && f->DataType() != FieldType::Blob)
    fl |= Qt::ItemIsEditable;
  return fl;
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const {
  DataSet* ds = link_->GetDataSet();
  return !parent.isValid() && !atEnd_ && link_->Active() && ds && ds->State() == DataSetState::Browse;
}

void DataSetModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  DataSet* ds = link_->GetDataSet();
  std::vector<Row> batch;
  try {
    // Read ahead of the last row without moving the dataset: no scroll events, no other control
    // notices.
    Bookmark after = rows_.empty() ? Bookmark() : rows_.back().bookmark;
    int n = ds->ReadRecords(after, batch_, [&](const Bookmark& bm) {
      batch.push_back(readCurrent());
      batch.back().bookmark = bm;
    });
    if (n < batch_) atEnd_ = true;
  } catch (const DataError& e) {
    // A source that fails while reading ends the list here rather than looping on the failure.
    atEnd_ = true;
    lastError_ = base::toQString(e.what());
  }
  if (batch.empty()) return;
  beginInsertRows({}, int(rows_.size()), int(rows_.size() + batch.size()) - 1);
  for (auto& r : batch) rows_.push_back(std::move(r));
  endInsertRows();
}

bool DataSetModel::inserting() const {
  DataSet* ds = link_->GetDataSet();
  return insertRow_ >= 0 && ds && ds->State() == DataSetState::Insert;
}

void DataSetModel::followInsert() {
  DataSet* ds = link_->GetDataSet();
  const bool now = ds && link_->Active() && ds->State() == DataSetState::Insert;
  if (!now && insertRow_ >= 0) {
    // The view moves its current row off the row removed: that must not move the dataset off the
    // record the post or cancel left it on.
    const bool wasBusy = busy_;
    busy_ = true;
    beginRemoveRows({}, insertRow_, insertRow_);
    rows_.erase(rows_.begin() + insertRow_);
    insertRow_ = -1;
    endRemoveRows();
    busy_ = wasBusy;
  }
  if (!now || insertRow_ >= 0 || columns_.empty()) return;
  // An append stands after the last record, an insert before the record it began on.
  int row = int(rows_.size());
  if (!ds->Eof())
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].bookmark == beforeInsert_) row = int(i);
  Row fresh = readCurrent();
  fresh.bookmark.clear();
  beginInsertRows({}, row, row);
  rows_.insert(rows_.begin() + row, std::move(fresh));
  insertRow_ = row;
  insertWritten_ = false;
  endInsertRows();
}

bool DataSetModel::finishInsert() {
  DataSet* ds = link_->GetDataSet();
  if (!inserting()) return true;
  try {
    ds->CheckBrowseMode();  // posts what was written, drops an untouched record
    lastError_.clear();
    return true;
  } catch (const AbortError&) {
    lastError_.clear();
  } catch (const DataError& e) {
    lastError_ = base::toQString(e.what());
  }
  // The view stays on (or goes back to) the new record's row.
  QMetaObject::invokeMethod(this, [this] { emit currentRecordChanged(); }, Qt::QueuedConnection);
  if (!lastError_.isEmpty()) emit editFailed(lastError_);
  return false;
}

// A view submits also as it moves onto the new record's row: only a record written into is posted.
// The post waits for the view's move to end: a move to another row posts it itself, before it
// goes to that row's record (setCurrentRow), while the rows still are those the view knows.
bool DataSetModel::submit() {
  if (!busy_ && insertWritten_)
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (insertWritten_ && !busy_) finishInsert();
        },
        Qt::QueuedConnection);
  return true;
}

void DataSetModel::revert() {
  DataSet* ds = link_->GetDataSet();
  if (busy_ || !inserting()) return;
  try {
    ds->Cancel();
  } catch (const DataError& e) {
    lastError_ = base::toQString(e.what());
    emit editFailed(lastError_);
  }
}

int DataSetModel::currentRow() const {
  DataSet* ds = link_->GetDataSet();
  if (!ds || !link_->Active()) return -1;
  if (insertRow_ >= 0 && ds->State() == DataSetState::Insert) return insertRow_;
  Bookmark bm = ds->GetBookmark();
  if (bm.empty()) return -1;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].bookmark == bm) return int(i);
  return -1;
}

void DataSetModel::setCurrentRow(int row) {
  DataSet* ds = link_->GetDataSet();
  if (busy_ || !ds || row < 0 || row >= int(rows_.size()) || row == insertRow_) return;
  if (inserting()) {
    // Leaving the new record's row posts it first; the rows are then read anew.
    Bookmark target = rows_[size_t(row)].bookmark;
    if (!finishInsert()) return;
    busy_ = true;
    try {
      ds->GotoBookmark(target);
    } catch (...) {
      busy_ = false;
      throw;
    }
    busy_ = false;
    QMetaObject::invokeMethod(this, [this] { emit currentRecordChanged(); }, Qt::QueuedConnection);
    return;
  }
  busy_ = true;
  try {
    ds->GotoBookmark(rows_[size_t(row)].bookmark);
  } catch (...) {
    busy_ = false;
    throw;
  }
  busy_ = false;
}

void DataSetModel::recordChanged(Field*) {
  int row = currentRow();
  if (row < 0) return;
  Row r = readCurrent();
  if (r.bookmark.empty()) r.bookmark = rows_[size_t(row)].bookmark;
  rows_[size_t(row)] = std::move(r);
  emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
}

bool DataSetModel::editRow(const QModelIndex& idx, const std::function<void(DataSet&, Field&)>& work) {
  if (!idx.isValid() || idx.row() >= int(rows_.size()) || busy_) return false;
  Field* f = columnField(idx.column());
  DataSet* ds = link_->GetDataSet();
  if (!f || !ds || !(flags(idx) & Qt::ItemIsEditable)) return false;
  Row& r = rows_[size_t(idx.row())];
  const bool newRecord = idx.row() == insertRow_ && inserting();
  // Another row while a new record waits: the new one is finished first, as leaving its row does.
  if (!newRecord && inserting()) {
    finishInsert();
    return false;
  }
  bool ok = false;
  busy_ = true;
  try {
    // The edit its editor began holds the record already, as an insert holds its new one;
    // anything else is begun now (another pending edit, a field of the form, is written or
    // dropped first, as for any move).
    if (!newRecord && !(editBegun_ && ds->State() == DataSetState::Edit && ds->GetBookmark() == r.bookmark)) {
      ds->CheckBrowseMode();
      if (ds->GetBookmark() != r.bookmark) ds->GotoBookmark(r.bookmark);
      ds->Edit();
      editBegun_ = ds->State() == DataSetState::Edit;
    }
    work(*ds, *f);
    Row fresh = readCurrent();
    if (newRecord) fresh.bookmark.clear();
    if (newRecord || !fresh.bookmark.empty()) r = std::move(fresh);
    lastError_.clear();
    ok = true;
  } catch (const AbortError&) {
    lastError_.clear();
  } catch (const DataError& e) {
    lastError_ = base::toQString(e.what());
  }
  busy_ = false;
  if (ok) emit dataChanged(index(idx.row(), 0), index(idx.row(), int(columns_.size()) - 1));
  else if (!lastError_.isEmpty()) emit editFailed(lastError_);
  return ok;
}

bool DataSetModel::beginEdit(const QModelIndex& idx) {
  return editRow(idx, [](DataSet&, Field&) {});
}

void DataSetModel::endEdit() {
  if (!editBegun_) return;
  editBegun_ = false;
  DataSet* ds = link_->GetDataSet();
  if (!ds || ds->State() != DataSetState::Edit || busy_) return;
  busy_ = true;
  try {
    ds->Cancel();
  } catch (const DataError& e) {
    lastError_ = base::toQString(e.what());
  }
  busy_ = false;
}

bool DataSetModel::setData(const QModelIndex& idx, const QVariant& value, int role) {
  if (role != Qt::EditRole) return false;
  return editRow(idx, [&](DataSet& ds, Field& f) {
    // A new record takes its fields one by one; it is posted as its row is left.
    if (ds.State() == DataSetState::Insert) {
      f.SetText(base::fromQString(value.toString()));
      insertWritten_ = true;
      return;
    }
    try {
      f.SetText(base::fromQString(value.toString()));
      ds.Post();
    } catch (...) {
      if (ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert) ds.Cancel();
      throw;
    }
    editBegun_ = false;
    version_ = ds.ContentVersion();  // our own post: the other rows still hold
  });
}

}  // namespace zorv::data
