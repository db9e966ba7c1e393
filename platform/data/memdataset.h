// A dataset whose rows live in memory: for tests and for dialogs that keep rows of their own.
// Define the columns (GetFieldDefs().Add or persistent fields), Open, then Append/Post rows.
// It has its own indexes, filter expressions, key search and master/detail ranges.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dataset.h"

namespace zorv::data {

// Order of two values: null first; numbers by value; text by Windows-1251 bytes (or without case).
int CompareValues(const Value& a, const Value& b, bool caseInsensitive = false);

struct MemIndexOptions {
  bool descending = false;
  bool caseInsensitive = false;
  bool unique = false;
};

class MemDataSet : public DataSet {
public:
  using IndexOptions = MemIndexOptions;
  // A compiled filter: is a row (values by column, FieldDef order) visible?
  using RowPredicate = std::function<bool(const std::vector<Value>& row)>;
  // Turns filter text into a predicate, or raises DataError for text it cannot read.
  using FilterCompiler = std::function<RowPredicate(const MemDataSet&, std::string_view text, LocateOptions options)>;

  MemDataSet();
  ~MemDataSet() override;

  bool ReadOnly = false;

  void EmptyDataSet();  // removes every row
  int RowCount() const { return int(rows_.size()); }

  // Indexes: AddIndex names an order over fields ("A;B"); IndexName picks one; IndexFieldNames
  // orders by fields without a named index. Empty = the order of insertion.
  void AddIndex(std::string name, std::string fields, IndexOptions options = {});
  void DeleteIndex(std::string_view name);
  const std::string& IndexName() const { return indexName_; }
  void SetIndexName(std::string name);
  const std::string& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(std::string fields);

  // Master/detail: rows whose DetailFields (default: the index fields) equal the master's
  // MasterFields in its current record.
  void SetMasterSource(DataSource* source);
  DataSource* GetDataSource() const override { return masterLink_.GetDataSource(); }
  void SetMasterFields(std::string fields);
  const std::string& MasterFields() const { return masterLink_.FieldNames(); }
  void SetDetailFields(std::string fields);

  // The language of Filter. The default reads comparisons of a column with a literal
  // (NAME = 'Text', QTY >= 5, PAID = .T.) joined by AND, OR, NOT and brackets; a text literal
  // ending in "*" matches by prefix. FilterOptions: caseInsensitive compares Windows-1251 letters
  // without case, partialKey makes every text literal match by prefix.
  void SetFilterCompiler(FilterCompiler compiler) { filterCompiler_ = std::move(compiler); }
  static RowPredicate DefaultFilterCompiler(const MemDataSet& ds, std::string_view text, LocateOptions options);
  void SetFilterText(std::string text) override;
  void SetFiltered(bool value) override;

  // Records read through GetRecord since the last reset: what a lazy consumer cost.
  int64_t FetchCount() const { return fetchCount_; }
  void ResetFetchCount() { fetchCount_ = 0; }

protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursorOpen_; }
  void InternalInitFieldDefs() override;
  GetResult GetRecord(RecordBuffer& buffer, GetMode mode, bool doCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const Bookmark& bookmark) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  bool InternalGotoKey(const RecordBuffer& key) override;
  std::vector<Field*> GetIndexFields() const override;
  int GetRecordCount() const override;
  int GetRecNo() const override;
  void InternalSetRecNo(int value) override;
  bool GetCanModify() const override { return !ReadOnly; }
  bool IsSequenced() const override { return !(Filtered() && OnFilterRecord); }
  bool BookmarkValid(const Bookmark& bookmark) const override;
  int CompareBookmarks(const Bookmark& a, const Bookmark& b) const override;
  void DoOnNewRecord() override;

private:
  struct Row {
    int64_t id = 0;
    std::vector<Value> values;
  };
  struct Index {
    std::string name;
    std::string fields;
    IndexOptions options;
  };
  struct Order {
    std::vector<int> columns;
    IndexOptions options;
    bool active = false;
  };

  std::vector<int> ColumnsOf(std::string_view names) const;
  void UpdateOrder();
  bool Less(int64_t a, int64_t b) const;
  bool Visible(const Row& row) const;
  void RebuildView();
  void EnsureView();
  void Reorder();  // after an order, range or filter change on an open dataset
  int FindInView(int64_t id) const;  // -1 when the row is not visible
  int PlaceInView(int64_t id, int hint);
  void CheckUnique(const std::vector<Value>& values, int64_t self) const;
  bool ComputeRange();
  void MasterChanged();
  void FillBuffer(RecordBuffer& buffer, const Row& row) const;
  int CountAccepted();

  std::unordered_map<int64_t, Row> rows_;
  std::vector<int64_t> natural_;  // ids in the order of insertion
  std::vector<int64_t> view_;     // ids in the current order, within range and filter
  int pos_ = -1;                  // cursor in view_: -1 before the first, size after the last
  int64_t nextId_ = 1;
  int64_t fetchCount_ = 0;
  bool cursorOpen_ = false;
  bool viewDirty_ = false;
  int columnCount_ = 0;

  std::vector<Index> indexes_;
  std::string indexName_, indexFieldNames_;
  Order order_;

  MasterDataLink masterLink_;
  std::string detailFields_;
  std::vector<int> rangeColumns_;
  std::vector<Value> rangeValues_;
  bool rangeActive_ = false;

  FilterCompiler filterCompiler_ = DefaultFilterCompiler;
  RowPredicate filterPredicate_;
};

}  // namespace zorv::data
