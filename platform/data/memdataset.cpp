/*
 * Keeps a table's rows in memory and shows them to the DataSet base as an ordered, filtered view.
 * rows_ holds the values by row id, natural_ the ids in insertion order and view_ the ids shown
 * now; pos_ is the cursor in view_, -1 before the first row and view_.size() after the last. A
 * changed order, filter or master range leads to RebuildView, which derives view_ again from
 * natural_, while a post or delete moves single ids. Binary searches need view_ sorted by the
 * current order_ and the stored key values. Filter text becomes a row predicate through the parser
 * at the end.
 */
#include "memdataset.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "format.h"
#include "platform/base/codepage.h"

namespace zorv::data {

namespace {

int Sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// Needs only operator<; two values of which neither is less count as equal.
template <class T>
int Cmp(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

bool Numeric(const Value& v) {
  return std::holds_alternative<int64_t>(v) || std::holds_alternative<double>(v) ||
         std::holds_alternative<Currency>(v);
}

// The value must have passed Numeric: std::get throws for any other kind.
double AsDouble(const Value& v) {
  if (auto p = std::get_if<int64_t>(&v)) return double(*p);
  if (auto p = std::get_if<double>(&v)) return *p;
  return std::get<Currency>(v).ToDouble();
}

}  // namespace

// Nulls sort before every value and equal each other, which sorting, ranges, unique checks and
// filters all rely on.
int CompareValues(const Value& a, const Value& b, bool caseInsensitive) {
  bool an = IsNull(a), bn = IsNull(b);
  if (an || bn) return an == bn ? 0 : an ? -1 : 1;
  if (Numeric(a) && Numeric(b)) {
    // Integers are compared as integers because a double cannot tell neighbours apart above 2^53.
    // Currency pairs likewise compare by their units; only mixed numeric kinds go through double.
    if (std::holds_alternative<int64_t>(a) && std::holds_alternative<int64_t>(b))
      return Cmp(std::get<int64_t>(a), std::get<int64_t>(b));
    if (std::holds_alternative<Currency>(a) && std::holds_alternative<Currency>(b))
      return Cmp(std::get<Currency>(a).units, std::get<Currency>(b).units);
    return Cmp(AsDouble(a), AsDouble(b));
  }
  // Kinds that do not compare naturally are ordered by their place in the variant. The order is
  // consistent, but such values are never equal.
  if (a.index() != b.index()) return Cmp(a.index(), b.index());
  if (auto p = std::get_if<std::string>(&a)) {
    const std::string& q = std::get<std::string>(b);
    return caseInsensitive ? Sign(base::compareNoCase1251(*p, q)) : Sign(p->compare(q));
  }
  if (auto p = std::get_if<bool>(&a)) return Cmp(*p, std::get<bool>(b));
  if (auto p = std::get_if<Date>(&a)) return Cmp(*p, std::get<Date>(b));
  if (auto p = std::get_if<Time>(&a)) return Cmp(*p, std::get<Time>(b));
  if (auto p = std::get_if<DateTime>(&a)) return Cmp(*p, std::get<DateTime>(b));
  return 0;
}

MemDataSet::MemDataSet() : masterLink_(this) {
  masterLink_.OnMasterChange = [this] { MasterChanged(); };
  masterLink_.OnMasterDisable = [this] { MasterChanged(); };
}

MemDataSet::~MemDataSet() {
  try {
    Close();
  } catch (...) {
    // Closing an in-memory table only fires events; a failing handler cannot stop destruction.
  }
  // The link's handlers capture this, so it lets go of its source while the members they use still
  // exist.
  masterLink_.SetDataSource(nullptr);
}

// nextId_ is not reset, so a bookmark to a cleared row cannot match a row added later.
void MemDataSet::EmptyDataSet() {
  if (Active()) CheckBrowseMode();
  rows_.clear();
  natural_.clear();
  view_.clear();
  pos_ = -1;
  ContentChanged();
  if (Active()) Resync();
}

// ---------------------------------------------------------------------------------------------
// Structure, open and close

void MemDataSet::InternalInitFieldDefs() {
  // Persistent data fields describe the columns when no definitions were given.
  for (int i = 0; i < FieldCount(); ++i) {
    Field& f = Fields(i);
    // A calculated field has no stored column, so it gets no definition.
    if (f.IsCalculated()) continue;
    GetFieldDefs().Add(f.FieldName(), f.DataType(), f.Size(), f.Required);
  }
}

void MemDataSet::InternalOpen() {
  if (GetFieldDefs().Count() == 0) InternalInitFieldDefs();
  if (GetFieldDefs().Count() == 0) DatabaseError("Missing data provider or data packet");
  // Each row holds one value per column, so rows kept from an earlier opening can be used again
  // only while the column count is the same.
  if (columnCount_ != GetFieldDefs().Count()) {
    rows_.clear();
    natural_.clear();
    columnCount_ = GetFieldDefs().Count();
  }
  // Set before ComputeRange, which does nothing while the cursor is closed.
  cursorOpen_ = true;
  pos_ = -1;
  try {
    // The order comes first: without detail fields ComputeRange takes its columns from order_.
    UpdateOrder();
    if (!Filter().empty()) filterPredicate_ = filterCompiler_(*this, Filter(), FilterOptions);
    ComputeRange();
  } catch (...) {
    // A wrong index, filter or range leaves the cursor marked closed.
    cursorOpen_ = false;
    throw;
  }
  RebuildView();
  viewDirty_ = false;
  pos_ = -1;
}

// rows_ and natural_ stay, so the next opening shows the same data.
void MemDataSet::InternalClose() {
  cursorOpen_ = false;
  view_.clear();
  pos_ = -1;
}

// Splits at semicolons, trims spaces and drops empty pieces: "A; B;" gives the columns of A and B.
// An unknown name is an error.
std::vector<int> MemDataSet::ColumnsOf(std::string_view names) const {
  std::vector<int> out;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string name(names.substr(start, end - start));
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty()) {
      const FieldDef* d = GetFieldDefs().Find(name);
      if (!d) DatabaseError(base::utf8ToCp1251("Поле '") + name + base::utf8ToCp1251("' не найдено"));
      // Field numbers start at 1, columns at 0.
      out.push_back(d->fieldNo - 1);
    }
    start = end + 1;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Orders, ranges, filters: the view

void MemDataSet::AddIndex(std::string name, std::string fields, IndexOptions options) {
  // Only the name is checked here; the field list is resolved when UpdateOrder or CheckUnique uses
  // the index.
  for (auto& ix : indexes_)
    if (base::equalNoCase1251(ix.name, name)) DatabaseError("Index '" + name + "' already exists");
  indexes_.push_back({std::move(name), std::move(fields), options});
}

void MemDataSet::DeleteIndex(std::string_view name) {
  std::erase_if(indexes_, [&](const Index& ix) { return base::equalNoCase1251(ix.name, name); });
  // Losing the index in use returns the view to insertion order.
  if (base::equalNoCase1251(indexName_, name)) SetIndexName("");
}

// An index name and a field list exclude each other, so setting one clears the other. A closed
// dataset takes up the order when it opens.
void MemDataSet::SetIndexName(std::string name) {
  indexName_ = std::move(name);
  indexFieldNames_.clear();
  if (Active()) Reorder();
}

void MemDataSet::SetIndexFieldNames(std::string fields) {
  indexFieldNames_ = std::move(fields);
  indexName_.clear();
  if (Active()) Reorder();
}

// The new order is built aside, so a missing index or field leaves order_ as it was. A plain field
// list has the default options, and no columns at all means insertion order.
void MemDataSet::UpdateOrder() {
  Order o;
  if (!indexName_.empty()) {
    auto it = std::find_if(indexes_.begin(), indexes_.end(),
                           [&](const Index& ix) { return base::equalNoCase1251(ix.name, indexName_); });
    if (it == indexes_.end()) DatabaseError(base::utf8ToCp1251("Индекс '") + indexName_ + base::utf8ToCp1251("' не найден"));
    o.columns = ColumnsOf(it->fields);
    o.options = it->options;
  } else if (!indexFieldNames_.empty()) {
    o.columns = ColumnsOf(indexFieldNames_);
  }
  o.active = !o.columns.empty();
  order_ = std::move(o);
}

// Descending turns round the keys only; equal keys fall back to ascending ids. With ids 4 and 7
// under the same key, 4 comes first either way. No two rows therefore tie, and lower_bound lands
// on the exact row.
bool MemDataSet::Less(int64_t a, int64_t b) const {
  const Row& ra = rows_.at(a);
  const Row& rb = rows_.at(b);
  for (int c : order_.columns) {
    int r = CompareValues(ra.values[size_t(c)], rb.values[size_t(c)], order_.options.caseInsensitive);
    if (r != 0) return order_.options.descending ? r > 0 : r < 0;
  }
  return a < b;
}

// A row must equal every range value, with case counting, and then pass the compiled filter.
// AcceptRecord is not asked here but as rows are read or counted.
bool MemDataSet::Visible(const Row& row) const {
  if (rangeActive_)
    for (size_t i = 0; i < rangeColumns_.size(); ++i)
      if (CompareValues(row.values[size_t(rangeColumns_[i])], rangeValues_[i]) != 0) return false;
  if (Filtered() && filterPredicate_ && !filterPredicate_(row.values)) return false;
  return true;
}

void MemDataSet::RebuildView() {
  // Id 0 means that the cursor stood on no row.
  int64_t current = pos_ >= 0 && pos_ < int(view_.size()) ? view_[size_t(pos_)] : 0;
  int oldPos = pos_;
  view_.clear();
  view_.reserve(natural_.size());
  for (int64_t id : natural_)
    if (Visible(rows_.at(id))) view_.push_back(id);
  if (order_.active) std::sort(view_.begin(), view_.end(), [this](int64_t a, int64_t b) { return Less(a, b); });
  int found = current ? FindInView(current) : -1;
  // The cursor follows its row. If the row is gone, it keeps its position within the new bounds:
  // position 5 in a view now 3 rows long becomes 3, after the last row.
  pos_ = found >= 0 ? found : std::clamp(oldPos, -1, int(view_.size()));
}

void MemDataSet::Reorder() {
  // A post must happen before UpdateOrder: until RebuildView runs, view_ is sorted by the old
  // order, and InternalPost searches it by order_.
  CheckBrowseMode();
  UpdateOrder();
  ContentChanged();
  // Bookmarks hold row ids, not positions, so this one can find the same row after the rebuild.
  Bookmark bm = GetBookmark();
  RebuildView();
  if (!bm.empty() && FindInView(BookmarkInt(bm)) >= 0) {
    pos_ = FindInView(BookmarkInt(bm));
    Resync({true, true});
  } else {
    First();
  }
}

int MemDataSet::FindInView(int64_t id) const {
  if (pos_ >= 0 && pos_ < int(view_.size()) && view_[size_t(pos_)] == id) return pos_;
  // Less looks both ids up with rows_.at, which throws for a missing row, so unknown ids must stop
  // here.
  if (!rows_.count(id)) return -1;
  if (order_.active) {
    // Works only while the row's stored key is the one it was placed by; InternalPost therefore
    // searches before it changes the values.
    auto it = std::lower_bound(view_.begin(), view_.end(), id, [this](int64_t a, int64_t b) { return Less(a, b); });
    if (it != view_.end() && *it == id) return int(it - view_.begin());
    return -1;
  }
  auto it = std::find(view_.begin(), view_.end(), id);
  return it == view_.end() ? -1 : int(it - view_.begin());
}

// Puts a row that became visible at its place: by the order, or before position `hint`.
// Answers its position, or -1 when the row is not visible.
int MemDataSet::PlaceInView(int64_t id, int hint) {
  if (!Visible(rows_.at(id))) return -1;
  size_t at;
  if (order_.active) {
    // The id must not be in view_ yet, or it would appear twice. An active order ignores the hint.
    at = size_t(std::lower_bound(view_.begin(), view_.end(), id, [this](int64_t a, int64_t b) { return Less(a, b); }) -
                view_.begin());
  } else {
    at = size_t(std::clamp(hint, 0, int(view_.size())));
  }
  view_.insert(view_.begin() + ptrdiff_t(at), id);
  return int(at);
}

void MemDataSet::SetFilterText(std::string text) {
  // Compiled now when the columns are known (so bad text fails here), else at open.
  RowPredicate p;
  // Compiling comes before any change, so bad text leaves the old filter in force.
  if (!text.empty() && GetFieldDefs().Count() > 0) p = filterCompiler_(*this, text, FilterOptions);
  filterPredicate_ = std::move(p);
  // Only marks the view; EnsureView rebuilds it when the cursor next moves or reads.
  viewDirty_ = true;
  DataSet::SetFilterText(std::move(text));  // goes to the first record when filtered
}

void MemDataSet::SetFiltered(bool value) {
  // Marked before the base call, whose move to the first record must already see the new view.
  viewDirty_ = true;
  DataSet::SetFiltered(value);  // goes to the first record when open
}

void MemDataSet::EnsureView() {
  if (!viewDirty_) return;
  viewDirty_ = false;
  RebuildView();
}

// ---------------------------------------------------------------------------------------------
// Master/detail

void MemDataSet::SetMasterSource(DataSource* source) {
  // A dataset following itself would answer each of its own moves with another one.
  if (source && source->IsLinkedTo(this)) DatabaseError("Circular datalinks are not allowed");
  masterLink_.SetDataSource(source);
}

void MemDataSet::SetMasterFields(std::string fields) { masterLink_.SetFieldNames(std::move(fields)); }

void MemDataSet::SetDetailFields(std::string fields) {
  detailFields_ = std::move(fields);
  // Has no effect while the dataset is closed, as ComputeRange then reports no change.
  MasterChanged();
}

// Takes the master's key values as the range of visible rows; true when the range changed.
// A closed dataset takes them when it opens.
bool MemDataSet::ComputeRange() {
  if (!cursorOpen_) return false;
  std::vector<int> columns;
  std::vector<Value> values;
  bool active = masterLink_.Active() && !masterLink_.Fields().empty();
  if (active) {
    // Without detail fields, the leading columns of the current order pair with the master fields
    // one by one.
    columns = detailFields_.empty() ? order_.columns : ColumnsOf(detailFields_);
    if (columns.size() < masterLink_.Fields().size()) DatabaseError("Detail fields do not match the master fields");
    // Columns beyond the master fields do not limit the rows: an order of City;Street under one
    // master field ranges on City alone.
    columns.resize(masterLink_.Fields().size());
    for (size_t i = 0; i < columns.size(); ++i) {
      const FieldDef& d = GetFieldDefs()[columns[i]];
      // The probe field converts the master's value to the detail column's type, so that
      // CompareValues meets values of the same kind.
      Field probe(d.type, d.name, d.size);
      Value v = masterLink_.Fields()[i]->AsVariant();
      try {
        values.push_back(probe.Convert(v));
      } catch (const FieldError&) {
        values.push_back(v);  // no row can equal it: the detail shows nothing
      }
    }
  }
  // An unchanged range reports false, so a master change that leaves the keys alone does not throw
  // the detail back to its first row.
  if (active == rangeActive_ && columns == rangeColumns_ && values == rangeValues_) return false;
  rangeActive_ = active;
  rangeColumns_ = std::move(columns);
  rangeValues_ = std::move(values);
  ContentChanged();
  return true;
}

void MemDataSet::MasterChanged() {
  // ComputeRange runs first, so the range is stored even during opening; InternalOpen then builds
  // the view itself.
  if (!ComputeRange() || State() == DataSetState::Opening) return;
  CheckBrowseMode();
  RebuildView();
  First();
}

void MemDataSet::DoOnNewRecord() {
  // A new record takes over the range values, so that it belongs to the current master. They are
  // set before the base step, which can already see them.
  if (rangeActive_) {
    for (size_t i = 0; i < rangeColumns_.size(); ++i)
      for (int f = 0; f < FieldCount(); ++f)
        if (Fields(f).FieldNo() == rangeColumns_[i] + 1) Fields(f).SetAsVariant(rangeValues_[i]);
  }
  DataSet::DoOnNewRecord();
}

// ---------------------------------------------------------------------------------------------
// Reading

void MemDataSet::FillBuffer(RecordBuffer& buffer, const Row& row) const {
  buffer.values.resize(size_t(FieldCount()));
  for (int i = 0; i < FieldCount(); ++i) {
    const Field& f = Fields(i);
    // The buffer is indexed by field position, the row by column, and the two may differ. Slots of
    // calculated fields are left untouched.
    if (!f.IsCalculated()) buffer.values[size_t(i)] = row.values[size_t(f.FieldNo() - 1)];
  }
  buffer.bookmark = IntBookmark(row.id);
  buffer.flag = BookmarkFlag::Current;
}

// Next and Prior go on past rows that AcceptRecord refuses until one is accepted or the view ends.
GetResult MemDataSet::GetRecord(RecordBuffer& buffer, GetMode mode, bool) {
  EnsureView();
  int n = int(view_.size());
  for (;;) {
    switch (mode) {
      case GetMode::Next:
        if (pos_ >= n - 1) {
          // Parking after the last row lets a following Prior return it: with 3 rows pos_ becomes
          // 3, and Prior steps to 2.
          pos_ = n;
          return GetResult::Eof;
        }
        ++pos_;
        break;
      case GetMode::Prior:
        if (pos_ <= 0) {
          pos_ = -1;
          return GetResult::Bof;
        }
        --pos_;
        break;
      case GetMode::Current:
        if (pos_ < 0) return GetResult::Bof;
        if (pos_ >= n) return GetResult::Eof;
        break;
    }
    FillBuffer(buffer, rows_.at(view_[size_t(pos_)]));
    ++fetchCount_;
    if (AcceptRecord(buffer)) return GetResult::OK;
    // Current must not move, and trying again would test the same refused row forever.
    if (mode == GetMode::Current) return GetResult::Eof;
  }
}

void MemDataSet::InternalFirst() {
  EnsureView();
  // Stands before the first row, so the next GetMode::Next reads it.
  pos_ = -1;
}

void MemDataSet::InternalLast() {
  EnsureView();
  pos_ = int(view_.size());
}

void MemDataSet::InternalGotoBookmark(const Bookmark& bookmark) {
  // A row that exists but is hidden by the filter or range counts as invalid too.
  int at = FindInView(BookmarkInt(bookmark));
  if (at < 0) DatabaseError("Invalid bookmark");
  pos_ = at;
}

bool MemDataSet::BookmarkValid(const Bookmark& bookmark) const {
  return !bookmark.empty() && FindInView(BookmarkInt(bookmark)) >= 0;
}

int MemDataSet::CompareBookmarks(const Bookmark& a, const Bookmark& b) const {
  if (a.empty() || b.empty()) return DataSet::CompareBookmarks(a, b);
  int pa = FindInView(BookmarkInt(a)), pb = FindInView(BookmarkInt(b));
  // When either row is outside the view there are no two positions to compare, so the ids decide:
  // the row created earlier comes first.
  if (pa < 0 || pb < 0) return Cmp(BookmarkInt(a), BookmarkInt(b));
  return Cmp(pa, pb);
}

int MemDataSet::CountAccepted() {
  // A buffer of its own keeps the count from disturbing the active record.
  auto buffer = AllocRecordBuffer();
  int count = 0;
  for (int64_t id : view_) {
    FillBuffer(*buffer, rows_.at(id));
    if (AcceptRecord(*buffer)) ++count;
  }
  return count;
}

int MemDataSet::GetRecordCount() const {
  // With a filter handler the count is a full pass over the view at each call.
  if (Filtered() && OnFilterRecord) return const_cast<MemDataSet*>(this)->CountAccepted();
  return int(view_.size());
}

int MemDataSet::GetRecNo() const {
  // A record being inserted has no place in view_ until it is posted.
  if (!Active() || State() == DataSetState::Insert || IsEmpty()) return -1;
  RecordBuffer* b = ActiveBuffer();
  int at = b ? FindInView(BookmarkInt(GetBookmarkData(*b))) : -1;
  return at < 0 ? -1 : at + 1;
}

void MemDataSet::InternalSetRecNo(int value) {
  if (value < 1 || value > int(view_.size())) DatabaseError("Record number " + std::to_string(value) + " out of range");
  pos_ = value - 1;
}

void MemDataSet::InternalRefresh() { RebuildView(); }

std::vector<Field*> MemDataSet::GetIndexFields() const {
  std::vector<Field*> out;
  for (int c : order_.columns)
    for (int i = 0; i < FieldCount(); ++i)
      if (Fields(i).FieldNo() == c + 1) out.push_back(&Fields(i));
  return out;
}

bool MemDataSet::InternalGotoKey(const RecordBuffer& key) {
  auto fields = GetIndexFields();
  // Only the key fields before the first null take part. For an order of City;Street with Street
  // null, the first row of that City matches; with City null, nothing is searched and the cursor
  // stays.
  size_t k = 0;
  while (k < fields.size() && !IsNull(key.values[size_t(fields[k]->Index())])) ++k;
  if (k == 0) return false;
  auto matches = [&](int64_t id) {
    const Row& r = rows_.at(id);
    for (size_t i = 0; i < k; ++i)
      if (CompareValues(r.values[size_t(order_.columns[i])], key.values[size_t(fields[i]->Index())],
                        order_.options.caseInsensitive) != 0)
        return false;
    return true;
  };
  // Scanning in view order finds the first of several matching rows.
  for (size_t i = 0; i < view_.size(); ++i)
    if (matches(view_[i])) {
      pos_ = int(i);
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Writing

void MemDataSet::CheckUnique(const std::vector<Value>& values, int64_t self) const {
  // Checks all stored rows, including those the filter or range hides. Two null keys count as
  // equal and so collide.
  for (const Index& ix : indexes_) {
    if (!ix.options.unique) continue;
    auto cols = ColumnsOf(ix.fields);
    for (const auto& [id, row] : rows_) {
      // An edited row would otherwise collide with its own stored values.
      if (id == self) continue;
      bool same = true;
      for (int c : cols)
        if (CompareValues(row.values[size_t(c)], values[size_t(c)], ix.options.caseInsensitive) != 0) {
          same = false;
          break;
        }
      if (same) DatabaseError("Key violation in index '" + ix.name + "'");
    }
  }
}

void MemDataSet::InternalPost() {
  RecordBuffer& b = *ActiveBuffer();
  if (State() == DataSetState::Edit) {
    int64_t id = BookmarkInt(GetBookmarkData(b));
    auto it = rows_.find(id);
    if (it == rows_.end()) DatabaseError(RecordGoneText());
    // Starts from the stored values, so columns without a field keep theirs.
    std::vector<Value> values = it->second.values;
    for (int i = 0; i < FieldCount(); ++i)
      if (!Fields(i).IsCalculated()) values[size_t(Fields(i).FieldNo() - 1)] = b.values[size_t(i)];
    // Checked before anything changes, so a key violation leaves the row, the view and the cursor
    // as they were.
    CheckUnique(values, id);
    // Must come before the new values are stored, as the search goes by the old key.
    int at = FindInView(id);
    it->second.values = std::move(values);
    if (at >= 0) view_.erase(view_.begin() + at);
    // With keys 10, 20, 30, changing 10 to 25 removes position 0, leaves 20, 30 and puts the row
    // at position 1, where the cursor follows. Without an order it returns to its old place.
    int now = PlaceInView(id, at);
    // A row that left the view (filter, range) leaves the cursor on the row after it.
    pos_ = now >= 0 ? now : std::min(std::max(at, 0), int(view_.size()));
    return;
  }
  Row row;
  row.id = nextId_;
  // Columns without a field start as null.
  row.values.assign(size_t(columnCount_), Value{});
  for (int i = 0; i < FieldCount(); ++i)
    if (!Fields(i).IsCalculated()) row.values[size_t(Fields(i).FieldNo() - 1)] = b.values[size_t(i)];
  // Self is 0 because the new row is not stored yet and has no earlier version to skip.
  CheckUnique(row.values, 0);
  // Advanced only after the unique check, so a refused post uses up no id.
  ++nextId_;
  // Where the new row goes in the order of insertion and in an unordered view.
  int viewAt = int(view_.size());
  // By default the row goes to the end of both lists.
  size_t naturalAt = natural_.size();
  BookmarkFlag flag = GetBookmarkFlag(b);
  if (flag == BookmarkFlag::Bof) {
    viewAt = 0;
    // Goes before the first visible row, not before everything: with insertion order 1, 2, 3 and
    // only 2, 3 visible, the new row lands between 1 and 2.
    naturalAt = view_.empty() ? natural_.size() : size_t(std::find(natural_.begin(), natural_.end(), view_[0]) - natural_.begin());
  } else if (flag == BookmarkFlag::Inserted) {
    // The buffer's bookmark names the row to insert before. If that row no longer exists, the
    // search ends at natural_.end() and the new row is appended.
    int64_t before = BookmarkInt(GetBookmarkData(b));
    int at = FindInView(before);
    if (at >= 0) viewAt = at;
    auto nit = std::find(natural_.begin(), natural_.end(), before);
    naturalAt = size_t(nit - natural_.begin());
  }
  // Copied because row is moved from in the next step.
  int64_t id = row.id;
  rows_.emplace(id, std::move(row));
  natural_.insert(natural_.begin() + ptrdiff_t(naturalAt), id);
  int now = PlaceInView(id, viewAt);
  pos_ = now >= 0 ? now : std::min(viewAt, int(view_.size()));
}

void MemDataSet::InternalDelete() {
  if (pos_ < 0 || pos_ >= int(view_.size())) DatabaseError(RecordGoneText());
  // Read before the erasures, which make the position point to another row.
  int64_t id = view_[size_t(pos_)];
  view_.erase(view_.begin() + pos_);
  std::erase(natural_, id);
  rows_.erase(id);
  // The cursor stays in place and so points to the following row. Deleting the last of 3 rows
  // steps back to position 1; deleting the only row leaves -1.
  if (pos_ >= int(view_.size())) pos_ = int(view_.size()) - 1;
}

// ---------------------------------------------------------------------------------------------
// The default filter language

namespace {

// Recursive descent: Or calls And, And calls Unary, and Unary calls Comparison or, for
// parentheses, Or again. NOT therefore binds tightest, then AND, then OR. The predicates hold
// copies of what they need, so the text has to last only while parsing.
struct FilterParser {
  const MemDataSet& ds;
  std::string_view text;
  LocateOptions options;
  size_t at = 0;

  [[noreturn]] void Fail(const std::string& what) const {
    throw DataError("Filter expression: " + what + " at position " + std::to_string(at + 1));
  }
  void Skip() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  }
  // Takes a keyword without regard to case, plain or between dots, as "AND" or ".AND.". On failure
  // the position is restored, so callers can try one word after another.
  bool Word(std::string_view w) {
    Skip();
    size_t start = at;
    bool dotted = at < text.size() && text[at] == '.';
    if (dotted) ++at;
    if (text.size() - at >= w.size() && base::equalNoCase1251(text.substr(at, w.size()), w)) {
      size_t end = at + w.size();
      if (dotted) {
        if (end < text.size() && text[end] == '.') {
          at = end + 1;
          // A plain word must end here: OR is not taken from the start of ORDER.
          return true;
        }
      } else if (end >= text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
        at = end;
        return true;
      }
    }
    at = start;
    return false;
  }

  MemDataSet::RowPredicate Or() {
    auto left = And();
    while (Word("OR")) {
      auto right = And();
      // Both sides are captured by value because left itself is replaced; "a OR b OR c" nests as
      // "(a OR b) OR c".
      left = [left, right](const std::vector<Value>& r) { return left(r) || right(r); };
    }
    return left;
  }
  MemDataSet::RowPredicate And() {
    auto left = Unary();
    while (Word("AND")) {
      auto right = Unary();
      left = [left, right](const std::vector<Value>& r) { return left(r) && right(r); };
    }
    return left;
  }
  MemDataSet::RowPredicate Unary() {
    if (Word("NOT")) {
      // Applies to the next operand only: "NOT A = 1 AND B = 2" means "(NOT A = 1) AND B = 2".
      auto inner = Unary();
      return [inner](const std::vector<Value>& r) { return !inner(r); };
    }
    Skip();
    if (at < text.size() && text[at] == '(') {
      ++at;
      auto inner = Or();
      Skip();
      if (at >= text.size() || text[at] != ')') Fail("')' expected");
      ++at;
      return inner;
    }
    return Comparison();
  }
  MemDataSet::RowPredicate Comparison() {
    Skip();
    size_t start = at;
    // Bytes from 0x80 up let Cyrillic names in Windows-1251 pass.
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_' ||
                                static_cast<unsigned char>(text[at]) >= 0x80))
      ++at;
    if (start == at) Fail("field name expected");
    std::string name(text.substr(start, at - start));
    const FieldDef* def = ds.GetFieldDefs().Find(name);
    if (!def) Fail("unknown field '" + name + "'");
    Skip();
    // Longer operators stand before their beginnings, or "<=" would be read as "<" with a stray
    // "=" left over.
    static const char* ops[] = {"==", "<>", "!=", "<=", ">=", "=", "<", ">", "#"};
    std::string op;
    for (const char* o : ops)
      if (text.substr(at, std::strlen(o)) == o) {
        op = o;
        at += op.size();
        break;
      }
    if (op.empty()) Fail("comparison expected");
    Skip();
    // Stays null for the word NULL, so "= NULL" picks the rows without a value.
    Value literal;
    bool prefix = false;
    if (at < text.size() && (text[at] == '\'' || text[at] == '"')) {
      // Text ends at the next quote of the same kind, so an apostrophe can stand inside double
      // quotes.
      char q = text[at++];
      size_t end = text.find(q, at);
      if (end == std::string_view::npos) Fail("unterminated text");
      std::string s(text.substr(at, end - at));
      at = end + 1;
      if (!s.empty() && s.back() == '*') prefix = true, s.pop_back();
      literal = s;
    } else if (Word("T")) {
      literal = true;
    } else if (Word("F")) {
      literal = false;
    } else if (Word("NULL")) {
    } else {
      size_t s = at;
      while (at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.' ||
                                  text[at] == '-' || text[at] == '+'))
        ++at;
      // The loop above gathers characters without checking their order; ParseFloat decides whether
      // they form a number. Unquoted text gives an empty run and fails here.
      auto n = ParseFloat(text.substr(s, at - s));
      if (!n) Fail("value expected");
      literal = *n;
    }
    Field probe(def->type, def->name, def->size);
    // Converted once, while parsing, so each row is compared with a value of the column's own
    // type. A prefix stays text, being only a piece of a value.
    Value key = literal;
    if (!IsNull(literal) && !prefix) {
      try {
        key = probe.Convert(literal);
      } catch (const FieldError&) {
        Fail("value does not suit field '" + name + "'");
      }
    }
    // Padding blanks of fixed-length text are cut here and from the row's value below, so they do
    // not affect the comparison.
    if (auto s = std::get_if<std::string>(&key); s && def->type == FieldType::FixedChar) {
      while (!s->empty() && s->back() == ' ') s->pop_back();
    }
    int column = def->fieldNo - 1;
    bool ci = options.caseInsensitive;
    bool partial = prefix || options.partialKey;
    bool fixed = def->type == FieldType::FixedChar;
    return [column, key, op, ci, partial, fixed](const std::vector<Value>& row) {
      // A copy, as trimming and cutting must not change the stored row.
      Value v = row[size_t(column)];
      if (auto s = std::get_if<std::string>(&v)) {
        if (fixed)
          while (!s->empty() && s->back() == ' ') s->pop_back();
        // Cuts the row's text to the key's length: for 'Ab*' the value "Abbey" becomes "Ab" and is
        // equal. A shorter value is left as it is and stays unequal.
        if (partial)
          if (auto k = std::get_if<std::string>(&key); k && s->size() > k->size()) s->resize(k->size());
      }
      // Null sorts below everything, so "Age < 18" also accepts rows without an age.
      int c = CompareValues(v, key, ci);
      if (op == "=" || op == "==") return c == 0;
      if (op == "<>" || op == "!=" || op == "#") return c != 0;
      if (op == "<") return c < 0;
      if (op == "<=") return c <= 0;
      if (op == ">") return c > 0;
      return c >= 0;
    };
  }
};

}  // namespace

MemDataSet::RowPredicate MemDataSet::DefaultFilterCompiler(const MemDataSet& ds, std::string_view text,
                                                           LocateOptions options) {
  FilterParser p{ds, text, options};
  auto pred = p.Or();
  p.Skip();
  // The whole text must be used up; otherwise "A = 1 B = 2" would filter by its first half alone.
  if (p.at != text.size()) p.Fail("unexpected text");
  return pred;
}

}  // namespace zorv::data
