// A second record source, written the way a table over a file would be: records numbered from 1,
// bookmarks are record numbers, deleted records stay in place and are skipped, new records go to
// the end, master/detail is a range checked while skipping. It runs the same behaviour suite as
// the in-memory dataset, and shows how little a record source has to write.
#include <gtest/gtest.h>

#include "platform/data/tests/datasetsuite.h"

namespace zorv::data {
namespace {

// The cursor cur_ is a zero-based row index with two resting places: -1 before the first row and
// rows_.size() after the last. Bookmarks are cur_ + 1, so row 0 has bookmark 1.
class TableSource : public DataSet {
public:
  explicit TableSource(const suite::Table& table) : master_(this) {
    for (const auto& c : table.columns) columns_.push_back(c);
    for (const auto& r : table.rows) rows_.push_back({r, false});
    // Both events share one handler, which finds out from master_.Active() whether there is still
    // a master to follow.
    master_.OnMasterChange = [this] { MasterChanged(); };
    master_.OnMasterDisable = [this] { MasterChanged(); };
  }
  // Closing has to happen here: once the base destructor runs, virtual calls no longer reach the
  // overrides of this class.
  ~TableSource() override { Close(); }

  void Follow(DataSource& source, std::string detailField, std::string masterField) {
    // Needs the field definitions that InternalOpen fills, so open the dataset first. fieldNo
    // counts from 1 and detailColumn_ from 0; it is set before the link is attached because
    // Visible reads it.
    detailColumn_ = GetFieldDefs().Find(detailField)->fieldNo - 1;
    master_.SetFieldNames(std::move(masterField));
    master_.SetDataSource(&source);
  }
  DataSource* GetDataSource() const override { return master_.GetDataSource(); }

protected:
  void InternalOpen() override {
    // The definitions are rebuilt at each open, while rows_ is left alone, so posted and deleted
    // rows survive closing and reopening.
    GetFieldDefs().Clear();
    for (const auto& c : columns_) GetFieldDefs().Add(c.name, c.type, c.size);
    cur_ = -1;
    open_ = true;
  }
  void InternalClose() override { open_ = false; }
  bool IsCursorOpen() const override { return open_; }

  GetResult GetRecord(RecordBuffer& buffer, GetMode mode, bool) override {
    for (;;) {
      if (mode == GetMode::Next) {
        // Steps before it looks, so the first Next after InternalFirst goes from -1 to row 0.
        // Prior mirrors this from rows_.size().
        do ++cur_;
        while (cur_ < int(rows_.size()) && !Visible(cur_));
        if (cur_ >= int(rows_.size())) {
          // Resting exactly one past the end lets a following Prior find the last visible row.
          cur_ = int(rows_.size());
          return GetResult::Eof;
        }
      } else if (mode == GetMode::Prior) {
        do --cur_;
        while (cur_ >= 0 && !Visible(cur_));
        if (cur_ < 0) {
          cur_ = -1;
          return GetResult::Bof;
        }
      } else if (cur_ < 0 || cur_ >= int(rows_.size()) || !Visible(cur_)) {
        return cur_ < 0 ? GetResult::Bof : GetResult::Eof;
      }
      // Fields are matched to columns by FieldNo, not by position: a field with FieldNo 3 reads
      // values[2]. Calculated fields have no column here.
      for (int i = 0; i < FieldCount(); ++i)
        if (!Fields(i).IsCalculated()) buffer.values[size_t(i)] = rows_[size_t(cur_)].values[size_t(Fields(i).FieldNo() - 1)];
      buffer.bookmark = IntBookmark(cur_ + 1);
      buffer.flag = BookmarkFlag::Current;
      // A refused record sends Next and Prior round the loop to the following candidate; Current
      // cannot move, so it gives up with Eof.
      if (AcceptRecord(buffer)) return GetResult::OK;
      if (mode == GetMode::Current) return GetResult::Eof;
    }
  }

  void InternalFirst() override { cur_ = -1; }
  void InternalLast() override { cur_ = int(rows_.size()); }
  void InternalGotoBookmark(const Bookmark& b) override {
    if (!BookmarkValid(b)) DatabaseError("Invalid bookmark");
    cur_ = int(BookmarkInt(b)) - 1;
  }
  bool BookmarkValid(const Bookmark& b) const override {
    int64_t n = BookmarkInt(b);
    // The range test must come first, because Visible indexes rows_ unchecked. A bookmark also
    // stops being valid when its row is deleted or falls outside the master's range.
    return n >= 1 && n <= int64_t(rows_.size()) && Visible(int(n - 1));
  }
  int CompareBookmarks(const Bookmark& a, const Bookmark& b) const override {
    int64_t x = BookmarkInt(a), y = BookmarkInt(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }

  void InternalPost() override {
    RecordBuffer& b = *ActiveBuffer();
    if (State() == DataSetState::Insert) {  // a table appends whatever the insert position
      rows_.push_back({std::vector<Value>(columns_.size()), false});
      cur_ = int(rows_.size()) - 1;
    } else {
      // cur_ follows the last record read, which need not be the edited one, so the row is found
      // again from the buffer's bookmark.
      cur_ = int(BookmarkInt(b.bookmark)) - 1;
    }
    for (int i = 0; i < FieldCount(); ++i)
      if (!Fields(i).IsCalculated()) rows_[size_t(cur_)].values[size_t(Fields(i).FieldNo() - 1)] = b.values[size_t(i)];
  }
  void InternalDelete() override {
    // The row is marked, not erased, because erasing would renumber the rows behind it and break
    // their bookmarks.
    rows_[size_t(cur_)].deleted = true;
    int at = cur_;
    while (at < int(rows_.size()) && !Visible(at)) ++at;
    // With nothing visible further on, the search turns back: deleting the last of three visible
    // rows ends on the second, and deleting the sole visible row ends at -1.
    if (at == int(rows_.size()))
      for (at = cur_; at >= 0 && !Visible(at);) --at;
    cur_ = at;
  }
  void DoOnNewRecord() override {
    // A new detail record starts with the master's value, without which Visible would hide it
    // after posting.
    if (detailColumn_ >= 0 && master_.Active())
      for (int i = 0; i < FieldCount(); ++i)
        if (Fields(i).FieldNo() == detailColumn_ + 1) Fields(i).SetAsVariant(masterValue_);
    DataSet::DoOnNewRecord();
  }
  int GetRecordCount() const override {
    int n = 0;
    for (int i = 0; i < int(rows_.size()); ++i) n += Visible(i);
    return n;
  }

private:
  struct Row {
    std::vector<Value> values;
    bool deleted;
  };
  bool Visible(int i) const {
    const Row& r = rows_[size_t(i)];
    if (r.deleted) return false;
    // Without a detail column, an active link and a master field, the rows that are not deleted
    // all show.
    if (detailColumn_ >= 0 && master_.Active() && !master_.Fields().empty())
      return r.values[size_t(detailColumn_)] == masterValue_;
    return true;
  }
  void MasterChanged() {
    // The value is refreshed before the dataset is told of the change, since rereading rows
    // compares them with it. Just the first master field counts.
    masterValue_ = master_.Active() && !master_.Fields().empty() ? master_.Fields()[0]->AsVariant() : Value{};
    ContentChanged();
    if (Active()) First();
  }

  std::vector<suite::Column> columns_;
  std::vector<Row> rows_;
  int cur_ = -1;
  bool open_ = false;
  MasterDataLink master_;
  int detailColumn_ = -1;
  Value masterValue_;
};

struct TableFactory {
  static constexpr bool kCanModify = true;
  std::unique_ptr<DataSet> Open(const suite::Table& t) {
    auto ds = std::make_unique<TableSource>(t);
    ds->Open();
    return ds;
  }
  void LinkDetail(DataSet& detail, DataSource& master, const std::string& detailField, const std::string& masterField) {
    // The cast is unchecked: detail must be a dataset made by Open, which also leaves it open as
    // Follow needs.
    static_cast<TableSource&>(detail).Follow(master, detailField, masterField);
  }
};

}  // namespace

namespace suite {
INSTANTIATE_TYPED_TEST_SUITE_P(Table, DataSetBehaviour, ::testing::Types<TableFactory>);
}

}  // namespace zorv::data
