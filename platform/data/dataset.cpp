/*
 * Keeps a sliding window of record buffers over a source cursor and runs opening, scrolling,
 * editing, key search and lookups on it. The virtual-style Internal calls and GetRecord move the
 * cursor and fill one buffer; the code here chooses that buffer, the active row and the moment.
 * Changes travel through DataEvent_ from a dataset to its data sources, and from each source to
 * its links, which keep a smaller window of their own over the same buffers. Methods such as
 * First, Edit and Locate start with CheckBrowseMode, so a pending edit is settled before the
 * cursor moves. Afterwards the window is rebuilt, often by Resync, and the links are told.
 */
#include "dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"

namespace zorv::data {

namespace {
// Limits both the rows a link may ask for and the dataset's window. SetBufferCount allocates one
// spare on top, so a dataset holds at most 1025 buffers.
constexpr int kMaxBufferCount = 1024;

bool IsEditState(DataSetState s) { return s == DataSetState::Edit || s == DataSetState::Insert; }
// Wider than the edit states: key entry and the temporary calculation and filter states also have
// a buffer to write to. SetFieldData narrows this further for each kind of field.
bool IsWriteState(DataSetState s) {
  return s == DataSetState::Edit || s == DataSetState::Insert || s == DataSetState::SetKey ||
         s == DataSetState::CalcFields || s == DataSetState::Filter || s == DataSetState::NewValue;
}

// Sets a flag for the length of a scope.
struct FlagGuard {
  bool& flag;
  bool old;
  explicit FlagGuard(bool& f) : flag(f), old(f) { flag = true; }
  // Puts back the earlier value instead of false, so a nested guard does not clear a flag that an
  // outer one still needs.
  ~FlagGuard() { flag = old; }
};
}  // namespace

Bookmark IntBookmark(int64_t n) {
  // The string carries raw bytes in machine order, zero bytes included, so its length and not a
  // terminator marks the end.
  Bookmark b(sizeof n, '\0');
  std::memcpy(b.data(), &n, sizeof n);
  return b;
}

// Any other length, an empty bookmark included, gives 0, so a caller cannot tell that case from a
// bookmark made from 0.
int64_t BookmarkInt(const Bookmark& b) {
  int64_t n = 0;
  if (b.size() == sizeof n) std::memcpy(&n, b.data(), sizeof n);
  return n;
}

// ---------------------------------------------------------------------------------------------
// Blob streams

BlobStream::BlobStream(Field& field, BlobMode mode, std::string content)
    : field_(field), mode_(mode), data_(mode == BlobMode::Write ? std::string() : std::move(content)) {
  // Write mode starts with no content and already counts as modified: closing it without a single
  // Write still stores an empty string in the field. The other modes start from the given content
  // and store only after a change.
  modified_ = mode == BlobMode::Write;
}

BlobStream::~BlobStream() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; callers that care call Close themselves.
  }
}

size_t BlobStream::Read(void* buffer, size_t count) {
  // At the end of the data this gives 0 bytes and does not fail; a short count tells the caller
  // that the data ran out.
  size_t n = position_ < data_.size() ? std::min(count, data_.size() - position_) : 0;
  if (n) std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

size_t BlobStream::Write(const void* buffer, size_t count) {
  if (mode_ == BlobMode::Read) throw DataError("Field '" + field_.FieldName() + "': the blob stream is read-only");
  // Bytes are overwritten in place and the data grows only by what passes the end: with 10 bytes,
  // position 8 and count 5 the size becomes 13.
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  // A zero count may come with a null buffer, which memcpy does not accept even for no bytes.
  if (count) std::memcpy(data_.data() + position_, buffer, count);
  position_ += count;
  modified_ = true;
  return count;
}

// Positions beyond the end stop at the end: a stream never grows by seeking alone.
size_t BlobStream::Seek(size_t position) { return position_ = std::min(position, data_.size()); }

// Cuts at the current position and keeps what lies before it. It counts as a change even when
// nothing was cut, so Close writes the content back.
void BlobStream::Truncate() {
  if (mode_ == BlobMode::Read) throw DataError("Field '" + field_.FieldName() + "': the blob stream is read-only");
  data_.resize(std::min(position_, data_.size()));
  modified_ = true;
}

// Returns only what lies between the position and the end, then moves to the end; a second call in
// a row gives an empty string.
std::string BlobStream::ReadAll() {
  std::string out = position_ < data_.size() ? data_.substr(position_) : std::string();
  position_ = data_.size();
  return out;
}

void BlobStream::Close() {
  if (closed_) return;
  // Set before the write so that a write which throws is not tried again: the caller gets the
  // error from Close, and the destructor's own Close then returns at once.
  closed_ = true;
  if (mode_ != BlobMode::Read && modified_) WriteBack(data_);
}

// The stream holds the field by reference, so the field must outlive it. Closing a dataset
// destroys the fields that were created on opening, so a stream has to be closed before that.
void BlobStream::WriteBack(const std::string& content) { field_.SetAsVariant(content); }

// ---------------------------------------------------------------------------------------------
// DataSet: construction, fields

DataSet::DataSet() = default;

DataSet::~DataSet() {
  // A derived source has already gone; its InternalClose cannot run from here. Derived classes
  // close in their own destructor; here only the links learn that the dataset is gone.
  for (auto* ds : std::vector<DataSource*>(dataSources_)) ds->DataSetDestroyed();
  // The fields are destroyed after this body ends; with the pointer cleared they do not refer to a
  // dataset that is half gone.
  for (auto& f : fields_) f->dataSet_ = nullptr;
}

std::string RecordGoneText() { return base::utf8ToCp1251("Запись не найдена или изменена другим пользователем"); }

// Throws on every path. Callers such as FieldByName rely on it and have no code for a return.
void DataSet::DatabaseError(const std::string& message) const {
  throw DataError(Name.empty() ? message : Name + ": " + message);
}

void DataSet::CheckActive() const {
  if (!Active()) DatabaseError(base::utf8ToCp1251("Операция невозможна: набор данных закрыт"));
}

void DataSet::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset");
}

// Only tests the state, where CheckBrowseMode would post or cancel a pending edit. ReadRecords
// needs this form, as it must not change anything.
void DataSet::CheckBrowseModeOnly() const {
  CheckActive();
  if (state_ != DataSetState::Browse) DatabaseError("Dataset not in browse mode");
}

// The comparison ignores case, so AddField also refuses a name that differs from an existing one
// by case alone.
Field* DataSet::FindField(std::string_view name) const {
  for (auto& f : fields_)
    if (base::equalNoCase1251(f->FieldName(), name)) return f.get();
  return nullptr;
}

Field& DataSet::FieldByName(std::string_view name) const {
  if (Field* f = FindField(name)) return *f;
  DatabaseError(base::utf8ToCp1251("Поле '") + std::string(name) + base::utf8ToCp1251("' не найдено"));
}

// Splits at semicolons, trims blanks and skips empty parts; the order of the names is kept. A name
// that is not found throws, so a result is never shorter than the names given.
std::vector<Field*> DataSet::GetFieldList(std::string_view names) const {
  std::vector<Field*> out;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string_view name = names.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) out.push_back(&FieldByName(name));
    // Steps past the separator, and past the end after the last part. For "A; B" start goes 0, 2,
    // 5, and 5 exceeds the size 4, which ends the loop.
    start = end + 1;
  }
  return out;
}

Field& DataSet::AddField(FieldType type, std::string name, int size, FieldKind kind) {
  // CreateFields adds fields while the dataset is opening, before any buffer exists. At other
  // times the dataset must be closed, because buffers are sized by the number of fields.
  if (state_ != DataSetState::Opening) CheckInactive();
  if (FindField(name)) DatabaseError("Duplicate field name '" + name + "'");
  fields_.push_back(std::make_unique<Field>(type, std::move(name), size, kind));
  Field& f = *fields_.back();
  f.dataSet_ = this;
  // The index is both the place in fields_ and the slot in each buffer's values, so the two must
  // stay in step.
  f.index_ = int(fields_.size()) - 1;
  return f;
}

Field& DataSet::AddLookupField(FieldType type, std::string name, int size, DataSet& lookupDataSet,
                               std::string keyFields, std::string lookupKeyFields, std::string lookupResultField) {
  // CalculateFields runs Lookup on the other dataset, which moves that dataset's cursor and active
  // buffer. On the same dataset this would disturb the very record being calculated.
  if (&lookupDataSet == this) DatabaseError("Field '" + name + "' cannot look up in its own dataset");
  Field& f = AddField(type, std::move(name), size, FieldKind::Lookup);
  // Only the address is kept, so the lookup dataset must outlive its use by this field.
  f.LookupDataSet = &lookupDataSet;
  f.KeyFields = std::move(keyFields);
  f.LookupKeyFields = std::move(lookupKeyFields);
  f.LookupResultField = std::move(lookupResultField);
  return f;
}

void DataSet::SetFieldIndex(Field& field, int index) {
  CheckInactive();
  if (field.dataSet_ != this) DatabaseError("Field '" + field.FieldName() + "' belongs to another dataset");
  index = std::clamp(index, 0, int(fields_.size()) - 1);
  // Taken out of the vector before the erase, which would otherwise destroy the field. Moving A in
  // A, B, C to index 2 leaves B, C and then gives B, C, A.
  auto f = std::move(fields_[size_t(field.index_)]);
  fields_.erase(fields_.begin() + field.index_);
  fields_.insert(fields_.begin() + index, std::move(f));
  // All places between the old and the new one have shifted, so the indices are numbered afresh;
  // field values are found by them.
  for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->index_ = int(i);
}

void DataSet::ClearFields() {
  CheckInactive();
  for (auto& f : fields_) f->dataSet_ = nullptr;
  fields_.clear();
}

void DataSet::CreateFields() {
  for (const FieldDef& d : fieldDefs_) {
    Field& f = AddField(d.type, d.name, d.size);
    f.Required = d.required;
    // A definition without a precision leaves the field's own default alone.
    if (d.precision > 0) f.Precision = d.precision;
  }
}

// Ties each stored field to its source column by name and counts the calculated ones, which have
// no column and get number 0. A missing column or a different type throws, and SetActive then
// undoes the opening. The count lets GetCalcFields return early.
void DataSet::BindFields() {
  calcFieldCount_ = 0;
  for (auto& f : fields_) {
    if (f->IsCalculated()) {
      ++calcFieldCount_;
      f->fieldNo_ = 0;
      continue;
    }
    const FieldDef* d = fieldDefs_.Find(f->FieldName());
    if (!d) DatabaseError("Field '" + f->FieldName() + "' not found");
    if (d->type != f->DataType())
      DatabaseError("Type mismatch for field '" + f->FieldName() + "', expecting: " + FieldTypeName(f->DataType()) +
                    " actual: " + FieldTypeName(d->type));
    f->fieldNo_ = d->fieldNo;
  }
}

// ---------------------------------------------------------------------------------------------
// Open and close

void DataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    DoBeforeOpen();
    try {
      OpenCursor();
    } catch (...) {
      // An error while cleaning up is swallowed so that the caller sees the one that made the
      // opening fail.
      try {
        CloseCursor();
      } catch (...) {
      }
      // OpenCursor wrote the Opening state without any event; this brings the state back and tells
      // the sources.
      SetState(DataSetState::Inactive);
      throw;
    }
    // Comes after the first records are fetched, so links that become active on this event find a
    // filled window.
    SetState(DataSetState::Browse);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    if (state_ == DataSetState::SetKey || IsEditState(state_)) {
      // Pending input is dropped, as closing a form drops it.
      DataEvent_(DataEvent::CheckBrowseMode, 0);
    }
    DoBeforeClose();
    // Comes before CloseCursor so that, with controls enabled, links become inactive and drop
    // their field pointers while the fields still exist.
    SetState(DataSetState::Inactive);
    CloseCursor();
    DoAfterClose();
  }
}

void DataSet::Open() { SetActive(true); }
void DataSet::Close() { SetActive(false); }

void DataSet::OpenCursor() {
  FlagGuard g(opening_);
  // Written directly so that no link hears of a dataset that is not ready. The state also lets
  // AddField and UpdateBufferCount work before the dataset is open.
  state_ = DataSetState::Opening;
  // Fields added beforehand are kept across closing and opening; fields made here from the
  // definitions are removed again by CloseCursor.
  defaultFields_ = fields_.empty();
  InternalOpen();
  if (fieldDefs_.Count() == 0) InternalInitFieldDefs();
  if (defaultFields_) CreateFields();
  BindFields();
  bof_ = true;
  eof_ = true;
  // With a count of 0 the next SetBufferCount sees a change and does not return early, so the
  // buffers are allocated and the first records fetched.
  bufferCount_ = 0;
  SetBufListSize(0);
  UpdateBufferCount();
  if (bufferCount_ == 0) SetBufferCount(1);
  // Fetching a first record clears the flag in ActivateBuffers, yet the dataset stands at its
  // beginning.
  bof_ = true;
}

// Also runs after a failed opening, so it must cope with a cursor that was never opened. The
// source is closed before the default fields go.
void DataSet::CloseCursor() {
  buffers_.clear();
  bufferCount_ = 0;
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  keyBuffer_.reset();
  oldValues_.clear();
  if (IsCursorOpen()) InternalClose();
  if (defaultFields_) {
    fields_.clear();
    defaultFields_ = false;
  }
  bof_ = eof_ = true;
}

// ---------------------------------------------------------------------------------------------
// Record buffers

std::unique_ptr<RecordBuffer> DataSet::AllocRecordBuffer() {
  auto b = std::make_unique<RecordBuffer>();
  // One slot for each field, which is why the set and order of fields must not change while
  // buffers exist.
  b->values.resize(fields_.size());
  return b;
}

void DataSet::InternalInitRecord(RecordBuffer& buffer) {
  buffer.values.assign(fields_.size(), Value{});
  buffer.bookmark.clear();
}

void DataSet::ClearCalcFields(RecordBuffer& buffer) {
  for (auto& f : fields_)
    if (f->IsCalculated()) buffer.values[size_t(f->Index())] = Value{};
}

void DataSet::InitRecord(RecordBuffer& buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  // Insert keeps this flag while it stores the bookmark of the record pushed down;
  // SetCurrentRecord then uses that bookmark as the position of the new row.
  SetBookmarkFlag(buffer, BookmarkFlag::Inserted);
}

void DataSet::SetBufListSize(int size) {
  while (int(buffers_.size()) < size) buffers_.push_back(AllocRecordBuffer());
  // Shrinking cuts from the end, so SetBufferCount first moves the buffers worth keeping to the
  // front.
  if (int(buffers_.size()) > size) buffers_.resize(size_t(size));
}

// The window is as large as the largest need among the links: links asking for 1, 20 and 5 rows
// give 20. While opening, links are not active yet, so all are counted; without links the count is
// 1.
void DataSet::UpdateBufferCount() {
  if (!IsCursorOpen() && state_ != DataSetState::Opening) return;
  int count = 1;
  for (auto* ds : dataSources_)
    for (auto* link : ds->DataLinks())
      if (link->Active() || state_ == DataSetState::Opening) count = std::max(count, link->BufferCount());
  SetBufferCount(count);
}

// The delta is how far the buffered records moved: negative after records were dropped in front,
// positive after earlier ones were put before them. Links shift by it to stay on the same rows.
void DataSet::AdjustLinksFirstRecord(int delta) {
  if (delta == 0) return;
  for (auto* ds : dataSources_)
    for (auto* link : ds->DataLinks()) link->AdjustFirstRecord(delta);
}

void DataSet::SetBufferCount(int count) {
  count = std::clamp(count, 1, kMaxBufferCount);
  if (count == bufferCount_) return;
  // With 10 records, active index 8 and a new count of 4, drop is min(8, 6) = 6, so rows 6 to 9
  // stay and the active index becomes 2. With active index 3 the drop is 3, and rows 3 to 6 stay
  // with the active one first.
  if (count < bufferCount_ && recordCount_ > count) {
    // Keep the window that holds the active record; the records before it go.
    int drop = std::max(0, std::min(activeRecord_, recordCount_ - count));
    // Dropped buffers rotate to the end of the list, where the resize below cuts them or leaves
    // one as the spare.
    for (int i = 0; i < drop; ++i) MoveBuffer(0, int(buffers_.size()) - 1);
    activeRecord_ -= drop;
    recordCount_ = std::min(recordCount_ - drop, count);
    AdjustLinksFirstRecord(-drop);
    // The buffers have changed places, so the remembered index of the cursor's record no longer
    // fits.
    CursorPosChanged();
  }
  // One more than the window: GetRecord reads into the spare at index recordCount_, so a failed
  // fetch leaves the visible rows alone.
  SetBufListSize(count + 1);
  bufferCount_ = count;
  if (state_ == DataSetState::Inactive) return;
  GetNextRecords();
  // If the records ran out going forward, the rest of the window is filled with earlier ones. Each
  // pushes the others down by one, and links must follow by that number.
  if (recordCount_ < bufferCount_) AdjustLinksFirstRecord(GetPriorRecords());
}

// Only the owning pointers rotate, so the records keep their addresses and nothing is copied. With
// A, B, C and spare S, moving 0 to 3 gives B, C, S, A.
void DataSet::MoveBuffer(int from, int to) {
  if (from == to) return;
  auto b = std::move(buffers_[size_t(from)]);
  buffers_.erase(buffers_.begin() + from);
  buffers_.insert(buffers_.begin() + to, std::move(b));
}

// Gives a buffer even when there are no records, with whatever was left in it. Callers that need a
// real record must test recordCount_, as ReadBuffer does when browsing.
RecordBuffer* DataSet::ActiveBuffer() const {
  if (buffers_.empty()) return nullptr;
  return buffers_[size_t(activeRecord_)].get();
}

// Resets only the counters; the buffers stay allocated, so Append and GetNextRecord can go on
// using the first one.
void DataSet::ClearBuffers() {
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

void DataSet::ActivateBuffers() {
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

void DataSet::SetCurrentRecord(int index) {
  if (currentRecord_ == index) return;
  RecordBuffer& b = *buffers_[size_t(index)];
  // An inserted row holds the bookmark of a neighbour, so it is a position like any other. Rows
  // flagged Bof or Eof go by the ends of the source instead.
  switch (GetBookmarkFlag(b)) {
    case BookmarkFlag::Current:
    case BookmarkFlag::Inserted: InternalSetToRecord(b); break;
    case BookmarkFlag::Bof: InternalFirst(); break;
    case BookmarkFlag::Eof: InternalLast(); break;
  }
  currentRecord_ = index;
}

// Fetching leaves the source's cursor at an edge of the window, so it must return to the active
// record before an operation on that record.
void DataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

void DataSet::InternalSetToRecord(RecordBuffer& buffer) { InternalGotoBookmark(GetBookmarkData(buffer)); }

bool DataSet::GetNextRecord() {
  GetMode mode = GetMode::Next;
  if (recordCount_ > 0) {
    SetCurrentRecord(recordCount_ - 1);
    // The bookmark of such a new row names the record it pushed down. That record itself must be
    // read next, and a step with Next would skip it.
    if (state_ == DataSetState::Insert && currentRecord_ == activeRecord_ &&
        GetBookmarkFlag(*ActiveBuffer()) == BookmarkFlag::Current)
      mode = GetMode::Current;
  }
  bool ok = GetRecord(*buffers_[size_t(recordCount_)], mode, true) == GetResult::OK;
  if (ok) {
    if (recordCount_ == 0) {
      ActivateBuffers();
    } else if (recordCount_ < bufferCount_) {
      ++recordCount_;
    } else {
      // The window is full, so the oldest buffer becomes the spare: A, B, C with new D turns into
      // B, C, D, A. An active index of 2 stays 2 and now means D.
      MoveBuffer(0, recordCount_);
    }
    currentRecord_ = recordCount_ - 1;
  } else {
    CursorPosChanged();
  }
  return ok;
}

bool DataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  bool ok = GetRecord(*buffers_[size_t(recordCount_)], GetMode::Prior, true) == GetResult::OK;
  if (ok) {
    if (recordCount_ == 0) {
      ActivateBuffers();
    } else {
      // The new record comes in front. In a window with room the active index grows with it and
      // keeps naming the same record; in a full one the last row falls out into the spare.
      MoveBuffer(recordCount_, 0);
      if (recordCount_ < bufferCount_) {
        ++recordCount_;
        ++activeRecord_;
      }
    }
    currentRecord_ = 0;
  } else {
    CursorPosChanged();
  }
  return ok;
}

int DataSet::GetNextRecords() {
  int n = 0;
  try {
    while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
  } catch (...) {
    // Errors here go to InternalHandleException and the count so far is returned. First therefore
    // fetches its first record outside this method, so that its error reaches the caller.
    InternalHandleException();
  }
  return n;
}

int DataSet::GetPriorRecords() {
  int n = 0;
  try {
    while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
  } catch (...) {
    InternalHandleException();
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// States and notifications

void DataSet::SetState(DataSetState state) {
  if (state_ == state) return;
  state_ = state;
  // Each change of state starts unmodified, so CheckBrowseMode cancels an edit in which nothing
  // was set.
  modified_ = false;
  DataEvent_(DataEvent::UpdateState, 0);
}

// Changes the state without an event and holds back notifications, so links do not see the
// temporary state. Each call needs its RestoreState, or the controls stay disabled.
DataSetState DataSet::SetTempState(DataSetState state) {
  DataSetState old = state_;
  state_ = state;
  ++disableCount_;
  return old;
}

void DataSet::RestoreState(DataSetState state) {
  state_ = state;
  --disableCount_;
}

void DataSet::DataEvent_(DataEvent event, intptr_t info) {
  switch (event) {
    case DataEvent::FieldChange: {
      auto* f = reinterpret_cast<Field*>(info);
      if (!f->IsCalculated()) modified_ = true;
      if (state_ != DataSetState::SetKey && AutoCalcFields && calcFieldCount_ > 0 && ActiveBuffer()) {
        // Recalculating is a consequence and not an entry by the user, so it must not change the
        // modified flag.
        bool wasModified = modified_;
        GetCalcFields(*ActiveBuffer());
        modified_ = wasModified;
      }
      if (f->OnChange) f->OnChange(*f);
      break;
    }
    default: break;
  }
  if (disableCount_ == 0) {
    // Goes by index because a receiver may attach or detach sources while the loop runs.
    for (size_t i = 0; i < dataSources_.size(); ++i) dataSources_[i]->NotifyDataEvent(event, info);
  } else if (event == DataEvent::BeforeAppend) {
    // Controls that do not follow read nothing now; they read again as they are enabled.
  } else if ((event == DataEvent::UpdateState && state_ == DataSetState::Inactive) || event == DataEvent::LayoutChange) {
    // While controls are disabled, events melt into a single one sent later. LayoutChange outranks
    // DataSetChange and is not replaced by it.
    enableEvent_ = DataEvent::LayoutChange;
  } else if (enableEvent_ != DataEvent::LayoutChange) {
    enableEvent_ = DataEvent::DataSetChange;
  }
}

void DataSet::DisableControls() {
  if (disableCount_ == 0) {
    // Only the outermost call records the state; EnableControls compares with it to learn whether
    // a state change went untold.
    disableState_ = state_;
    enableEvent_ = DataEvent::DataSetChange;
  }
  ++disableCount_;
}

void DataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ == 0) {
    // If the dataset was closed and reopened meanwhile, both states are Browse and no UpdateState
    // goes out. The close has left LayoutChange as the pending event, though, and that makes field
    // links find their fields again.
    if (disableState_ != state_) DataEvent_(DataEvent::UpdateState, 0);
    if (disableState_ != DataSetState::Inactive && state_ != DataSetState::Inactive) DataEvent_(enableEvent_, 0);
  }
}

void DataSet::AddDataSource(DataSource* source) {
  dataSources_.push_back(source);
  UpdateBufferCount();
}

void DataSet::RemoveDataSource(DataSource* source) {
  std::erase(dataSources_, source);
  UpdateBufferCount();
}

bool DataSet::IsLinkedTo(const DataSource* source) const {
  // Walks the chain of masters: is `source` this dataset's source, or a source of its masters?
  const DataSet* ds = this;
  // The step limit ends the walk even if the masters form a ring.
  for (int guard = 0; ds && guard < 1000; ++guard) {
    for (auto* s : ds->dataSources_)
      if (s == source) return true;
    DataSource* master = ds->GetDataSource();
    ds = master ? master->GetDataSet() : nullptr;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Field values

RecordBuffer* DataSet::ReadBuffer() const {
  // The state decides which record a field reads, so handlers for calculation and filtering use
  // the same fields as ordinary code.
  switch (state_) {
    case DataSetState::CalcFields: return calcBuffer_;
    case DataSetState::Filter: return filterBuffer_;
    case DataSetState::SetKey: return keyBuffer_.get();
    case DataSetState::OldValue:
    case DataSetState::Inactive:
    case DataSetState::Opening: return nullptr;
    // Without this test a dataset with no records would show the values left in the first buffer.
    case DataSetState::Browse: return recordCount_ > 0 ? ActiveBuffer() : nullptr;
    default: return ActiveBuffer();
  }
}

// A null value gives false and leaves out untouched, so callers start with an empty Value, as
// GetOldFieldValue does.
bool DataSet::GetFieldData(const Field& field, Value& out) const {
  const RecordBuffer* b = ReadBuffer();
  if (!b || field.Index() < 0 || size_t(field.Index()) >= b->values.size()) return false;
  const Value& v = b->values[size_t(field.Index())];
  if (IsNull(v)) return false;
  out = v;
  return true;
}

void DataSet::SetFieldData(Field& field, const Value& value) {
  CheckActive();
  RecordBuffer* b = nullptr;
  if (field.IsCalculated()) {
    if (state_ != DataSetState::CalcFields) DatabaseError("Field '" + field.FieldName() + "' cannot be modified");
    b = calcBuffer_;
  } else {
    // A key is only a search pattern, so fields marked read-only may be set in it.
    if (state_ == DataSetState::SetKey) {
      b = keyBuffer_.get();
    } else {
      if (!IsWriteState(state_) || state_ == DataSetState::CalcFields)
        DatabaseError("Dataset not in edit or insert mode");
      if (field.ReadOnly && state_ != DataSetState::Filter)
        DatabaseError("Field '" + field.FieldName() + "' cannot be modified");
      b = state_ == DataSetState::Filter ? filterBuffer_ : ActiveBuffer();
    }
  }
  if (!b) DatabaseError("Dataset has no current record");
  b->values[size_t(field.Index())] = value;
  // The temporary states fill in values behind the scenes. An event from them would mark the
  // record as modified and start the calculation again.
  if (state_ != DataSetState::CalcFields && state_ != DataSetState::Filter && state_ != DataSetState::NewValue)
    DataEvent_(DataEvent::FieldChange, reinterpret_cast<intptr_t>(&field));
}

Value DataSet::GetOldFieldValue(const Field& field) const {
  // The copy made by Edit holds the values from before the first change. A new record has no old
  // values, and in other states the current value is the old one.
  if (state_ == DataSetState::Edit && size_t(field.Index()) < oldValues_.size())
    return oldValues_[size_t(field.Index())];
  if (state_ == DataSetState::Insert) return {};
  Value v;
  GetFieldData(field, v);
  return v;
}

// ---------------------------------------------------------------------------------------------
// Calculated fields and filters

void DataSet::GetCalcFields(RecordBuffer& buffer) {
  if (calcFieldCount_ == 0 || (!OnCalcFields && !AutoCalcFields)) return;
  TempState temp(*this, DataSetState::CalcFields, calcBuffer_, &buffer);
  // Cleared first, so a lookup that finds nothing leaves null and not the result of an earlier
  // calculation.
  ClearCalcFields(buffer);
  CalculateFields(buffer);
}

void DataSet::CalculateFields(RecordBuffer& buffer) {
  // Fields are handled in their order, so a lookup whose key is another lookup field must come
  // after it. The keys are read from the record being calculated, whichever row is active.
  for (auto& f : fields_) {
    if (!f->IsLookup() || !f->LookupDataSet || !f->LookupDataSet->Active()) continue;
    std::vector<Value> keys;
    for (Field* k : GetFieldList(f->KeyFields)) keys.push_back(k->AsVariant());
    auto found = f->LookupDataSet->Lookup(f->LookupKeyFields, keys, f->LookupResultField);
    if (!found.empty()) buffer.values[size_t(f->Index())] = f->Convert(found[0]);
  }
  // Runs after the lookups, so the handler can use their results.
  DoOnCalcFields();
}

bool DataSet::AcceptRecord(RecordBuffer& buffer) {
  // Calculated values come first because the filter handler may test them.
  GetCalcFields(buffer);
  if (!filtered_ || !OnFilterRecord) return true;
  bool accept = true;
  TempState temp(*this, DataSetState::Filter, filterBuffer_, &buffer);
  OnFilterRecord(*this, accept);
  return accept;
}

void DataSet::SetFilterText(std::string text) {
  if (text == filterText_) return;
  filterText_ = std::move(text);
  ContentChanged();
  if (Active() && filtered_) {
    CheckBrowseMode();
    First();
  }
}

void DataSet::SetFiltered(bool value) {
  if (value == filtered_) return;
  filtered_ = value;
  ContentChanged();
  if (Active()) {
    CheckBrowseMode();
    First();
  }
}

// ---------------------------------------------------------------------------------------------
// Navigation

void DataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    // Fetched on its own, as an error in GetNextRecords would not get out to the caller.
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    bof_ = true;
    DataEvent_(DataEvent::DataSetChange, 0);
    throw;
  }
  // Fetching the record has cleared the flag; it stands for having arrived at the beginning.
  bof_ = true;
  DataEvent_(DataEvent::DataSetChange, 0);
  DoAfterScroll();
}

void DataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    // Earlier records are put in front and the active index rises with them, so the last record
    // stays active.
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    DataEvent_(DataEvent::DataSetChange, 0);
    throw;
  }
  eof_ = true;
  DataEvent_(DataEvent::DataSetChange, 0);
  DoAfterScroll();
}

int DataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    int oldRecordCount = recordCount_;
    int scrollDistance = 0;
    // A changed number of buffered rows needs a full redraw; otherwise links receive the distance
    // by which the rows shifted.
    auto finish = [&] {
      if (recordCount_ != oldRecordCount) DataEvent_(DataEvent::DataSetChange, 0);
      else DataEvent_(DataEvent::DataSetScroll, scrollDistance);
    };
    try {
      while (distance > 0) {
        if (activeRecord_ < recordCount_ - 1) {
          ++activeRecord_;
        } else {
          int shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (GetNextRecord()) {
            scrollDistance -= shift;
          } else {
            // Standing on the last record is not yet the end: the flag is set only when a further
            // step finds nothing.
            eof_ = true;
            break;
          }
        }
        --distance;
        ++result;
      }
      while (distance < 0) {
        if (activeRecord_ > 0) {
          --activeRecord_;
        } else {
          int shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (GetPriorRecord()) {
            scrollDistance += shift;
          } else {
            bof_ = true;
            break;
          }
        }
        ++distance;
        --result;
      }
    } catch (...) {
      finish();
      throw;
    }
    finish();
    DoAfterScroll();
  }
  return result;
}

void DataSet::SetRecNo(int value) {
  CheckBrowseMode();
  DoBeforeScroll();
  InternalSetRecNo(value);
  Resync({true, true});
  DoAfterScroll();
}

int DataSet::RecordCount() const {
  if (!Active()) return 0;
  return GetRecordCount();
}

void DataSet::Resync(ResyncMode mode) {
  if (!IsCursorOpen() || buffers_.empty()) return;
  // The spare takes the record, so a failed exact fetch throws with the old window still whole.
  RecordBuffer& spare = *buffers_[size_t(recordCount_)];
  // An exact call insists on the record at the cursor. Otherwise its next and then its previous
  // neighbour will do, as after a delete, and only when all three fail is the window emptied.
  if (mode.exact) {
    CursorPosChanged();
    if (GetRecord(spare, GetMode::Current, true) != GetResult::OK) DatabaseError(RecordGoneText());
  } else if (GetRecord(spare, GetMode::Current, false) != GetResult::OK &&
             GetRecord(spare, GetMode::Next, false) != GetResult::OK &&
             GetRecord(spare, GetMode::Prior, false) != GetResult::OK) {
    ClearBuffers();
    DataEvent_(DataEvent::DataSetChange, 0);
    return;
  }
  // The number of rows wanted above the record: 4 for a centred window of 9, otherwise as many as
  // stood above the active row before.
  int count = mode.center ? (bufferCount_ - 1) / 2 : activeRecord_;
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  try {
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    // Needed near the end of the data, where the forward fetch could not fill the window.
    GetPriorRecords();
  } catch (...) {
    DataEvent_(DataEvent::DataSetChange, 0);
    throw;
  }
  DataEvent_(DataEvent::DataSetChange, 0);
}

// Walks the source without touching the window or the links. Reading starts after the given
// record, or at the beginning for an empty bookmark, and a result below count means the end was
// reached.
int DataSet::ReadRecords(const Bookmark& after, int count, const std::function<void(const Bookmark&)>& visit) {
  CheckBrowseModeOnly();
  auto scratch = AllocRecordBuffer();
  // The source's cursor leaves the active record; the next operation puts it back.
  CursorPosChanged();
  if (after.empty()) InternalFirst();
  else InternalGotoBookmark(after);
  // During the walk fields read from the scratch buffer, so visit can use them as if that record
  // were active.
  TempState temp(*this, DataSetState::CalcFields, calcBuffer_, scratch.get());
  int n = 0;
  while (n < count && GetRecord(*scratch, GetMode::Next, false) == GetResult::OK) {
    ++n;
    visit(GetBookmarkData(*scratch));
  }
  return n;
}

void DataSet::Refresh() {
  CheckBrowseMode();
  DoBeforeRefresh();
  // The refresh must start with the cursor on the active record, so that Resync comes back to it.
  UpdateCursorPos();
  InternalRefresh();
  ContentChanged();
  Resync();
  DoAfterRefresh();
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

Bookmark DataSet::GetBookmark() const {
  // A row being inserted has no place of its own yet, and the bookmark it may carry belongs to its
  // neighbour.
  if (!Active() || recordCount_ == 0 || state_ == DataSetState::Insert) return {};
  const RecordBuffer& b = *ActiveBuffer();
  if (GetBookmarkFlag(b) != BookmarkFlag::Current) return {};
  return GetBookmarkData(b);
}

void DataSet::GotoBookmark(const Bookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  Resync({true, true});
  DoAfterScroll();
}

// Tests only that there is a bookmark; whether its record still exists shows when the source is
// asked to go there.
bool DataSet::BookmarkValid(const Bookmark& bookmark) const { return !bookmark.empty(); }

int DataSet::CompareBookmarks(const Bookmark& a, const Bookmark& b) const {
  // An empty bookmark sorts before a filled one, and two empty ones are equal.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The edit cycle

void DataSet::CheckOperation(const std::function<void()>& op, const ErrorEvent& handler) {
  // Any answer of the handler other than Fail or Abort runs the operation again, so it must be fit
  // to start over from the beginning.
  for (;;) {
    try {
      op();
      return;
    } catch (const AbortError&) {
      throw;
    } catch (const DataError& e) {
      DataAction action = DataAction::Fail;
      if (handler) handler(*this, e, action);
      if (action == DataAction::Fail) throw;
      if (action == DataAction::Abort) Abort();
    }
  }
}

void DataSet::Edit() {
  if (IsEditState(state_)) return;
  // With no record to change, editing begins a new one.
  if (recordCount_ == 0) return Insert();
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(base::utf8ToCp1251("Набор данных только для чтения: изменение невозможно"));
  DoBeforeEdit();
  UpdateCursorPos();
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(*ActiveBuffer());
  // Copied after the calculation and before any entry, so GetOldFieldValue can give calculated
  // fields too.
  oldValues_ = ActiveBuffer()->values;
  SetState(DataSetState::Edit);
  DataEvent_(DataEvent::RecordChange, 0);
  DoAfterEdit();
}

void DataSet::BeginInsertAppend(bool append) {
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(base::utf8ToCp1251("Набор данных только для чтения: изменение невозможно"));
  // Once inserting, the records can no longer be read; a grid that has not read them all reads
  // the rest now, to put the new row after the true last one.
  if (append) DataEvent_(DataEvent::BeforeAppend, 0);
  DoBeforeInsert();
  DoBeforeScroll();
}

void DataSet::EndInsertAppend() {
  SetState(DataSetState::Insert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // A failing new-record handler takes the dataset back to browsing, and Resync drops the
    // half-made row from the window.
    UpdateCursorPos();
    SetState(DataSetState::Browse);
    Resync();
    throw;
  }
  modified_ = false;
  DataEvent_(DataEvent::DataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void DataSet::Insert() {
  BeginInsertAppend(false);
  // Must be read before the buffers move, while the active buffer is still the old record.
  Bookmark oldCurrent = GetBookmark();
  // In a full window A, B, C with spare S and B active, this gives A, S, B, C: the new row stands
  // before B and C drops out as the spare.
  MoveBuffer(recordCount_, activeRecord_);
  RecordBuffer& b = *ActiveBuffer();
  InitRecord(b);
  if (recordCount_ == 0) SetBookmarkFlag(b, BookmarkFlag::Bof);
  else SetBookmarkData(b, oldCurrent);
  if (recordCount_ < bufferCount_) ++recordCount_;
  InternalInsert();
  EndInsertAppend();
}

void DataSet::Append() {
  BeginInsertAppend(true);
  ClearBuffers();
  RecordBuffer& b = *buffers_[0];
  InitRecord(b);
  // With this flag SetCurrentRecord sends the source to its end, so GetPriorRecords then puts the
  // last records above the new row.
  SetBookmarkFlag(b, BookmarkFlag::Eof);
  recordCount_ = 1;
  bof_ = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void DataSet::CheckRequiredFields() {
  for (auto& f : fields_)
    if (f->Required && !f->ReadOnly && !f->IsCalculated() && f->IsNull()) {
      f->FocusControl();
      DatabaseError(base::utf8ToCp1251("Поле '") + f->DisplayName() + base::utf8ToCp1251("' должно быть заполнено"));
    }
}

void DataSet::UpdateRecord() {
  if (!IsWriteState(state_)) DatabaseError("Dataset not in edit or insert mode");
  DataEvent_(DataEvent::UpdateRecord, 0);
}

void DataSet::Post() {
  // Links write their pending input first; in a state without anything to write, such as browsing,
  // this throws.
  UpdateRecord();
  switch (state_) {
    case DataSetState::Edit:
    case DataSetState::Insert:
      DataEvent_(DataEvent::CheckBrowseMode, 0);
      DoBeforePost();
      CheckOperation(
          [this] {
            // Part of the repeated operation, so a missing value reaches OnPostError and is tested
            // again on a retry.
            CheckRequiredFields();
            InternalPost();
          },
          OnPostError);
      ContentChanged();
      oldValues_.clear();
      // Reached only after success: if posting throws, the dataset stays in its edit state and
      // keeps the input.
      SetState(DataSetState::Browse);
      Resync();
      DoAfterPost();
      break;
    case DataSetState::SetKey:
      SetState(DataSetState::Browse);
      break;
    default: break;
  }
}

void DataSet::Cancel() {
  switch (state_) {
    case DataSetState::Edit:
    case DataSetState::Insert: {
      DataEvent_(DataEvent::CheckBrowseMode, 0);
      DoBeforeCancel();
      // Leaving an inserted row makes another record active, so the scroll events apply;
      // cancelling an edit stays on the same record.
      bool scrollEvents = state_ == DataSetState::Insert;
      if (scrollEvents) DoBeforeScroll();
      UpdateCursorPos();
      InternalCancel();
      oldValues_.clear();
      SetState(DataSetState::Browse);
      Resync();
      DoAfterCancel();
      if (scrollEvents) DoAfterScroll();
      break;
    }
    case DataSetState::SetKey:
      SetState(DataSetState::Browse);
      DataEvent_(DataEvent::RecordChange, 0);
      break;
    default: break;
  }
}

void DataSet::Delete() {
  CheckActive();
  // The row exists only in the window, so dropping it is all there is to delete.
  if (state_ == DataSetState::Insert || state_ == DataSetState::SetKey) return Cancel();
  if (recordCount_ == 0) DatabaseError(base::utf8ToCp1251("Операция невозможна: в наборе данных нет записей"));
  if (!CanModify()) DatabaseError(base::utf8ToCp1251("Набор данных только для чтения: изменение невозможно"));
  DataEvent_(DataEvent::CheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  UpdateCursorPos();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  ContentChanged();
  oldValues_.clear();
  SetState(DataSetState::Browse);
  Resync();
  DoAfterDelete();
  DoAfterScroll();
}

void DataSet::AppendRecord(const std::vector<Value>& values) {
  Append();
  try {
    int i = 0;
    for (auto& f : fields_) {
      if (f->IsCalculated()) continue;
      // Missing values at the end leave their fields as the new record had them. Calculated fields
      // take no value from the list, and surplus values are ignored.
      if (size_t(i) >= values.size()) break;
      f->SetAsVariant(values[size_t(i++)]);
    }
    Post();
  } catch (...) {
    // Removes the unfinished row. If the record was already stored and a later step threw, the
    // state is Browse and this does nothing.
    Cancel();
    throw;
  }
}

void DataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent_(DataEvent::CheckBrowseMode, 0);
  switch (state_) {
    case DataSetState::Edit:
    case DataSetState::Insert:
      UpdateRecord();
      // An untouched new record is dropped and not stored, so leaving an empty row leaves nothing
      // behind.
      if (modified_) Post();
      else Cancel();
      break;
    case DataSetState::SetKey: Post(); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// Keys

void DataSet::SetKey() {
  CheckBrowseMode();
  keyBuffer_ = AllocRecordBuffer();
  InternalInitRecord(*keyBuffer_);
  SetState(DataSetState::SetKey);
  DataEvent_(DataEvent::DataSetChange, 0);
}

bool DataSet::GotoKey() {
  CheckActive();
  if (state_ != DataSetState::SetKey) DatabaseError("Dataset not in set-key mode");
  DataEvent_(DataEvent::CheckBrowseMode, 0);
  // Takes the key away from the dataset, so each search needs a new SetKey.
  auto key = std::move(keyBuffer_);
  SetState(DataSetState::Browse);
  DoBeforeScroll();
  bool found = InternalGotoKey(*key);
  if (found) {
    Resync({true, true});
    DoAfterScroll();
  } else {
    DataEvent_(DataEvent::DataSetChange, 0);
  }
  return found;
}

bool DataSet::FindKey(const std::vector<Value>& values) {
  auto keyFields = GetIndexFields();
  if (keyFields.empty()) DatabaseError("No index is active");
  SetKey();
  try {
    // Values beyond the index fields are ignored; with too few, the remaining key slots stay null.
    for (size_t i = 0; i < keyFields.size() && i < values.size(); ++i) keyFields[i]->SetAsVariant(values[i]);
  } catch (...) {
    Cancel();
    throw;
  }
  return GotoKey();
}

// ---------------------------------------------------------------------------------------------
// Locate and Lookup

bool DataSet::MatchRecord(const std::vector<Field*>& fields, const std::vector<Value>& keyValues,
                          LocateOptions options) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = *fields[i];
    // A field without a key value is compared with null, so it matches only an empty field.
    const Value& key = i < keyValues.size() ? keyValues[i] : Value{};
    try {
      Value v = f.AsVariant();
      if (IsNull(key)) {
        if (!IsNull(v)) return false;
        continue;
      }
      if (IsNull(v)) return false;
      if (IsTextType(f.DataType())) {
        std::string keyText = std::holds_alternative<std::string>(key) ? std::get<std::string>(key) : ValueToText(key);
        std::string text = std::get<std::string>(v);
        if (f.DataType() == FieldType::FixedChar) {
          while (!text.empty() && text.back() == ' ') text.pop_back();
          while (!keyText.empty() && keyText.back() == ' ') keyText.pop_back();
        }
        // With a partial key "Nor" the text "North" is cut to "Nor" and matches; the shorter "No"
        // stays as it is and does not.
        if (options.partialKey && text.size() > keyText.size()) text.resize(keyText.size());
        bool eq = options.caseInsensitive ? base::equalNoCase1251(text, keyText) : text == keyText;
        if (!eq) return false;
      } else if (f.Convert(key) != v) {
        return false;
      }
    } catch (const DataError&) {
      // A key that cannot be converted to the field's type counts as no match, so the search goes
      // on.
      return false;
    }
  }
  return true;
}

// Tests the active record, then those after it, then those before it, so the match found need not
// be the first in the dataset. An empty start on success means that nothing moved. Otherwise the
// active buffer holds the found record, and the caller must rebuild the window or go back.
bool DataSet::LocateRecord(const std::vector<Field*>& fields, const std::vector<Value>& keyValues,
                           LocateOptions options, Bookmark& start) {
  start.clear();
  CheckBrowseMode();
  if (recordCount_ == 0) return false;
  UpdateCursorPos();
  // Records are read over the active one because fields read from that buffer, and MatchRecord
  // compares through the fields.
  RecordBuffer& active = *ActiveBuffer();
  if (MatchRecord(fields, keyValues, options)) return true;
  start = GetBookmark();
  auto scan = [&](GetMode mode) {
    for (;;) {
      GetResult r = GetRecord(active, mode, false);
      if (r != GetResult::OK) return false;
      if (MatchRecord(fields, keyValues, options)) return true;
    }
  };
  CursorPosChanged();
  bool found = scan(GetMode::Next);
  if (!found) {
    InternalGotoBookmark(start);
    // Reading the starting record again puts the cursor back on it, so the backward scan begins
    // just before it.
    if (GetRecord(active, GetMode::Current, false) == GetResult::OK) found = scan(GetMode::Prior);
  }
  if (!found) {
    InternalGotoBookmark(start);
    if (GetRecord(active, GetMode::Current, false) != GetResult::OK) {
      // The starting record went away meanwhile: rebuild the window from wherever the cursor is.
      Resync();
      return false;
    }
    // Buffer and cursor are back on the active record, so the next operation need not move the
    // cursor again.
    currentRecord_ = activeRecord_;
  }
  return found;
}

bool DataSet::Locate(std::string_view keyFields, const std::vector<Value>& keyValues, LocateOptions options) {
  CheckBrowseMode();
  auto fields = GetFieldList(keyFields);
  DoBeforeScroll();
  Bookmark start;
  bool found = LocateRecord(fields, keyValues, options, start);
  if (found) {
    // The search has overwritten the active buffer, so the rows around it no longer belong
    // together and are read anew.
    Resync({true, true});
    DoAfterScroll();
  }
  return found;
}

std::vector<Value> DataSet::Lookup(std::string_view keyFields, const std::vector<Value>& keyValues,
                                   std::string_view resultFields, LocateOptions options) {
  CheckBrowseMode();
  auto keys = GetFieldList(keyFields);
  auto results = GetFieldList(resultFields);
  std::vector<Value> out;
  Bookmark start;
  if (!LocateRecord(keys, keyValues, options, start)) return out;
  // Must be read before going back, which overwrites the buffer with the starting record. A found
  // record gives one value for each result field, an unknown key an empty list.
  for (Field* f : results) out.push_back(f->AsVariant());
  if (!start.empty()) {
    // Back to the record where the search started, without telling anyone: nothing moved.
    InternalGotoBookmark(start);
    if (GetRecord(*ActiveBuffer(), GetMode::Current, false) == GetResult::OK) currentRecord_ = activeRecord_;
    else Resync();
  }
  return out;
}

void DataSet::CheckBlobStream(const Field& field, BlobMode mode) const {
  if (!IsBlobType(field.DataType()) && !IsTextType(field.DataType()))
    DatabaseError("Field '" + field.FieldName() + "' is not a blob field");
  if (mode != BlobMode::Read && !IsWriteState(state_)) DatabaseError("Dataset not in edit or insert mode");
}

std::unique_ptr<BlobStream> DataSet::CreateBlobStream(Field& field, BlobMode mode) {
  CheckBlobStream(field, mode);
  Value v = field.AsVariant();
  std::string content = std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
  return std::make_unique<BlobStream>(field, mode, std::move(content));
}

// ---------------------------------------------------------------------------------------------
// DataSource

DataSource::~DataSource() {
  // Works on a copy because each link removes itself from links_ during the call.
  for (auto* link : std::vector<DataLink*>(links_)) link->SetDataSource(nullptr);
  if (dataSet_) dataSet_->RemoveDataSource(this);
}

void DataSource::SetDataSet(DataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // A ring would let a change in a master come back to it through its own details.
  if (dataSet && dataSet->IsLinkedTo(this)) throw DataError("Circular datalinks are not allowed");
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->AddDataSource(this);
  UpdateState();
}

void DataSource::SetEnabled(bool value) {
  enabled_ = value;
  UpdateState();
}

void DataSource::UpdateState() {
  // A disabled source reports Inactive, so its links switch off although the dataset stays open.
  DataSetState s = enabled_ && dataSet_ ? dataSet_->State() : DataSetState::Inactive;
  bool changed = s != state_;
  state_ = s;
  // Links hear of it even if the state is the same, while OnStateChange below needs a real change.
  // The new state is stored first, as links read it.
  for (size_t i = 0; i < links_.size(); ++i) links_[i]->DataEvent_(DataEvent::UpdateState, 0);
  if (changed && OnStateChange) OnStateChange(*this);
}

void DataSource::Edit() {
  if (AutoEdit && dataSet_ && dataSet_->State() == DataSetState::Browse) dataSet_->Edit();
}

bool DataSource::IsLinkedTo(const DataSet* dataSet) const {
  for (const DataSource* s = this; s && s->dataSet_;) {
    if (s->dataSet_ == dataSet) return true;
    s = s->dataSet_->GetDataSource();
  }
  return false;
}

void DataSource::NotifyDataEvent(DataEvent event, intptr_t info) {
  // Let through before the test for Inactive, as this event is what makes a source active again.
  if (event == DataEvent::UpdateState) return UpdateState();
  if (state_ == DataSetState::Inactive) return;
  for (size_t i = 0; i < links_.size(); ++i) links_[i]->DataEvent_(event, info);
  switch (event) {
    case DataEvent::FieldChange:
    case DataEvent::RecordChange:
    case DataEvent::DataSetChange:
    case DataEvent::DataSetScroll:
    case DataEvent::LayoutChange:
      // Only a field change carries a field pointer in info; for a scroll it is a distance and
      // must not be cast.
      if (OnDataChange)
        OnDataChange(*this, event == DataEvent::FieldChange ? reinterpret_cast<Field*>(info) : nullptr);
      break;
    case DataEvent::UpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default: break;
  }
}

void DataSource::AddDataLink(DataLink* link) {
  links_.push_back(link);
  if (dataSet_) dataSet_->UpdateBufferCount();
}

void DataSource::RemoveDataLink(DataLink* link) {
  std::erase(links_, link);
  if (dataSet_) dataSet_->UpdateBufferCount();
}

// ---------------------------------------------------------------------------------------------
// DataLink

DataLink::~DataLink() {
  if (dataSource_) dataSource_->RemoveDataLink(this);
}

void DataLink::SetDataSource(DataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_) {
    DataSource* old = dataSource_;
    dataSource_ = nullptr;
    old->RemoveDataLink(this);
    // Going through the inactive state makes the link drop what belonged to the old dataset, even
    // when the new one is open too.
    UpdateState();
  }
  dataSource_ = source;
  if (dataSource_) {
    dataSource_->AddDataLink(this);
    UpdateState();
  }
}

DataSet* DataLink::GetDataSet() const { return dataSource_ ? dataSource_->GetDataSet() : nullptr; }

void DataLink::SetReadOnly(bool value) {
  if (readOnly_ == value) return;
  readOnly_ = value;
  UpdateState();
}

void DataLink::SetBufferCount(int value) {
  value = std::clamp(value, 1, kMaxBufferCount);
  if (value == bufferCount_) return;
  bufferCount_ = value;
  if (active_) {
    if (DataSet* ds = GetDataSet()) {
      // Fits the link to its new size first, and once more after the dataset has added or dropped
      // rows.
      UpdateRange();
      ds->UpdateBufferCount();
      UpdateRange();
    }
  }
}

// Keeps the active record inside this link's window and the window as full as the records allow.
void DataLink::UpdateRange() {
  DataSet* ds = GetDataSet();
  if (!ds) return;
  int active = ds->ActiveRecordIndex();
  // With 10 buffered rows, active row 7 and 5 rows in the link, lo is 3 and hi is 5. A first row
  // of 0 becomes 3, and one of 8 becomes 5.
  int lo = std::max(0, active - bufferCount_ + 1);
  int hi = std::max(lo, std::min(active, std::max(0, ds->BufferedRecordCount() - bufferCount_)));
  firstRecord_ = std::clamp(firstRecord_, lo, hi);
}

int DataLink::ActiveRecord() const {
  DataSet* ds = GetDataSet();
  // While a key is entered there is a single row to show, the key itself; RecordCount gives 1 to
  // match.
  if (!active_ || !ds || dataSource_->State() == DataSetState::SetKey) return 0;
  return ds->ActiveRecordIndex() - firstRecord_;
}

void DataLink::SetActiveRecord(int value) {
  DataSet* ds = GetDataSet();
  if (!active_ || !ds || dataSource_->State() == DataSetState::SetKey) return;
  int index = value + firstRecord_;
  // The limit is the dataset's window and not the link's, so a row just outside the link may be
  // chosen as long as it is buffered.
  if (index >= 0 && index < ds->BufferedRecordCount()) ds->SetActiveRecordIndex(index);
}

int DataLink::RecordCount() const {
  DataSet* ds = GetDataSet();
  if (!active_ || !ds) return 0;
  if (dataSource_->State() == DataSetState::SetKey) return 1;
  // With 10 buffered rows, first row 7 and room for 5 the link has 3 rows.
  return std::clamp(ds->BufferedRecordCount() - firstRecord_, 0, bufferCount_);
}

bool DataLink::Bof() const {
  DataSet* ds = GetDataSet();
  return !ds || ds->Bof();
}

bool DataLink::Eof() const {
  DataSet* ds = GetDataSet();
  return !ds || ds->Eof();
}

int DataLink::MoveBy(int distance) {
  DataSet* ds = GetDataSet();
  return ds && active_ ? ds->MoveBy(distance) : 0;
}

bool DataLink::Edit() {
  if (!readOnly_ && dataSource_) dataSource_->Edit();
  // The flag is set by the state event that the dataset sends while Edit runs, so it tells whether
  // editing really began.
  return editing_;
}

void DataLink::UpdateRecord() {
  // While the control's value is written to the field, the field reports a change; the flag keeps
  // that from coming back as RecordChanged and reloading the control.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void DataLink::UpdateState() {
  bool active = dataSource_ && dataSource_->State() != DataSetState::Inactive &&
                dataSource_->State() != DataSetState::Opening;
  if (active != active_) {
    active_ = active;
    if (active) {
      // The window is placed and filled before ActiveChanged, so a control can read its rows at
      // once.
      firstRecord_ = 0;
      if (DataSet* ds = GetDataSet()) {
        ds->UpdateBufferCount();
        UpdateRange();
      }
    }
    ActiveChanged();
  }
  DataSetState s = dataSource_ ? dataSource_->State() : DataSetState::Inactive;
  bool editing = !readOnly_ && (s == DataSetState::Edit || s == DataSetState::Insert || s == DataSetState::SetKey);
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void DataLink::DataEvent_(DataEvent event, intptr_t info) {
  if (event == DataEvent::UpdateState) return UpdateState();
  if (!active_) return;
  switch (event) {
    case DataEvent::FieldChange:
    case DataEvent::RecordChange:
      if (!updating_) RecordChanged(event == DataEvent::FieldChange ? reinterpret_cast<Field*>(info) : nullptr);
      break;
    case DataEvent::DataSetChange:
    case DataEvent::DataSetScroll:
    case DataEvent::LayoutChange: {
      int count = 0;
      if (dataSource_->State() != DataSetState::SetKey) {
        DataSet* ds = GetDataSet();
        int active = ds->ActiveRecordIndex();
        // A scroll first shifts the window with its records, then just far enough to show the
        // active row. With 5 rows, first 0, active 4 and info -1, first is -1 and last 3, so count
        // is 1, the first row is 0 again and DataSetScrolled gets 1.
        int first = firstRecord_ + (event == DataEvent::DataSetScroll ? int(info) : 0);
        int last = first + bufferCount_ - 1;
        if (active > last) count = active - last;
        else if (active < first) count = active - first;
        firstRecord_ = std::max(0, first + count);
      }
      if (event == DataEvent::DataSetChange) DataSetChanged();
      else if (event == DataEvent::DataSetScroll) DataSetScrolled(count);
      else LayoutChanged();
      break;
    }
    case DataEvent::UpdateRecord: UpdateRecord(); break;
    case DataEvent::CheckBrowseMode: CheckBrowseMode(); break;
    case DataEvent::FocusControl: FocusControl(reinterpret_cast<Field*>(info)); break;
    case DataEvent::BeforeAppend: BeforeAppend(); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// FieldDataLink

void FieldDataLink::SetFieldName(std::string name) {
  if (name == fieldName_) return;
  fieldName_ = std::move(name);
  UpdateField();
}

void FieldDataLink::UpdateField() {
  // Cleared before the search, so an unknown name throws with no old pointer left behind.
  field_ = nullptr;
  if (Active() && !fieldName_.empty()) field_ = &GetDataSet()->FieldByName(fieldName_);
  modified_ = false;
  if (OnDataChange) OnDataChange();
}

bool FieldDataLink::CanModify() const { return !ReadOnly() && field_ && field_->CanModify(); }

// Gives up the entry: the control loads the field's value again and the link counts as unmodified.
void FieldDataLink::Reset() {
  RecordChanged(nullptr);
}

void FieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange();
}

void FieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void FieldDataLink::FocusControl(Field* field) {
  if (field && field == field_ && OnFocusControl) OnFocusControl();
}

void FieldDataLink::LayoutChanged() { UpdateField(); }

void FieldDataLink::RecordChanged(Field* field) {
  if (field == nullptr || field == field_) {
    if (OnDataChange) OnDataChange();
    // Cleared after the handler, so a change mark set while the control loads the value does not
    // remain.
    modified_ = false;
  }
}

void FieldDataLink::UpdateData() {
  if (modified_) {
    if (field_ && OnUpdateData) OnUpdateData();
    // Reached only when the handler succeeds; if it throws, the entry stays marked and is offered
    // again at the next update.
    modified_ = false;
  }
}

// ---------------------------------------------------------------------------------------------
// MasterDataLink

void MasterDataLink::SetFieldNames(std::string names) {
  fieldNames_ = std::move(names);
  ActiveChanged();
}

void MasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active()) {
    // Field pointers are looked up anew on each activation, because default fields are destroyed
    // when the master closes.
    fields_ = GetDataSet()->GetFieldList(fieldNames_);
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void MasterDataLink::CheckBrowseMode() {
  // The master's own CheckBrowseMode sends the event that leads here, so a pending detail edit is
  // posted or cancelled before the master leaves its record.
  if (detail_ && detail_->Active()) detail_->CheckBrowseMode();
}

void MasterDataLink::RecordChanged(Field* field) {
  // Values typed as a search key in the master are no record, so the detail must not follow them.
  if (GetDataSource()->State() == DataSetState::SetKey || !Active() || !OnMasterChange) return;
  // No field means that the whole record changed; a single field matters only if it is one of the
  // linking ones.
  if (field == nullptr || std::find(fields_.begin(), fields_.end(), field) != fields_.end()) OnMasterChange();
}

}  // namespace zorv::data
