// The dataset framework: a DataSet keeps a window of record buffers over a record source and
// drives the source through a small set of virtual steps (GetRecord, InternalFirst, InternalPost,
// ...). A record source derives from DataSet and overrides those steps; everything else (states,
// navigation, the edit cycle and its events, calculated fields, filters, Locate/Lookup,
// bookmarks, data links) is done here once.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "field.h"
#include "value.h"

namespace zorv::data {

class DataSource;
class DataLink;

enum class DataSetState { Inactive, Browse, Edit, Insert, SetKey, CalcFields, Filter, NewValue, OldValue, Opening };
enum class GetMode { Next, Prior, Current };
enum class GetResult { OK, Bof, Eof, Error };
enum class BookmarkFlag { Current, Bof, Eof, Inserted };
enum class DataEvent {
  FieldChange,      // info: the field
  RecordChange,     // the whole active record changed
  DataSetChange,    // the window of records changed
  DataSetScroll,    // info: scroll distance
  LayoutChange,     // fields added, removed or reordered
  UpdateRecord,     // controls: write your values into the record
  UpdateState,      // state or activity changed
  CheckBrowseMode,  // controls: finish pending input
  FocusControl,     // info: the field whose control should take the focus
  BeforeAppend,     // an append begins; the dataset still browses on the record it stood on
};
enum class DataAction { Fail, Abort, Retry };

// Options of Locate and of filters.
struct LocateOptions {
  bool caseInsensitive = false;  // Windows-1251 letters compared without case
  bool partialKey = false;       // a text key matches the start of the field's text
};
struct ResyncMode {
  bool exact = false;   // the current record must still be there
  bool center = false;  // put it in the middle of the window
};

// A bookmark: opaque bytes chosen by the record source; empty = none.
using Bookmark = std::string;
Bookmark IntBookmark(int64_t n);
int64_t BookmarkInt(const Bookmark& b);  // 0 for a bookmark of another size

// A record buffer. The framework keeps one per row of its window; a record source may derive its
// own (AllocRecordBuffer) to keep more per row. values[Field::Index()] holds each field's value,
// data and calculated fields alike.
struct RecordBuffer {
  virtual ~RecordBuffer() = default;
  std::vector<Value> values;
  Bookmark bookmark;
  BookmarkFlag flag = BookmarkFlag::Current;
};

enum class BlobMode { Read, Write, ReadWrite };

// A stream over a memo or blob field. Writes reach the field when the stream is closed (or
// destroyed: call Close to see errors).
class BlobStream {
public:
  BlobStream(Field& field, BlobMode mode, std::string content);
  virtual ~BlobStream();
  size_t Read(void* buffer, size_t count);
  size_t Write(const void* buffer, size_t count);
  size_t Seek(size_t position);  // at most Size()
  size_t Position() const { return position_; }
  size_t Size() const { return data_.size(); }
  void Truncate();
  std::string ReadAll();
  void Close();  // writes a changed content into the field (through SetFieldData)
  Field& GetField() const { return field_; }

protected:
  virtual void WriteBack(const std::string& content);

private:
  Field& field_;
  BlobMode mode_;
  std::string data_;
  size_t position_ = 0;
  bool modified_ = false;
  bool closed_ = false;
};

// The error of a record another user deleted or changed under an edit, in Windows-1251.
std::string RecordGoneText();

class DataSet {
public:
  using Event = std::function<void(DataSet&)>;
  using ErrorEvent = std::function<void(DataSet&, const DataError&, DataAction&)>;

  DataSet();
  virtual ~DataSet();
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;

  std::string Name;  // used in messages

  // Open and close
  void Open();
  void Close();
  bool Active() const { return state_ != DataSetState::Inactive; }
  void SetActive(bool value);
  DataSetState State() const { return state_; }

  // Fields
  FieldDefs& GetFieldDefs() { return fieldDefs_; }
  const FieldDefs& GetFieldDefs() const { return fieldDefs_; }
  int FieldCount() const { return int(fields_.size()); }
  Field& Fields(int index) const { return *fields_.at(size_t(index)); }
  Field* FindField(std::string_view name) const;  // case-insensitive; nullptr when none
  Field& FieldByName(std::string_view name) const;  // raises "Поле 'X' не найдено" (Windows-1251)
  std::vector<Field*> GetFieldList(std::string_view names) const;  // "A;B"
  // Adds a persistent field (before opening): a data field bound by name to the source's column,
  // or a calculated field filled by OnCalcFields.
  Field& AddField(FieldType type, std::string name, int size = 0, FieldKind kind = FieldKind::Data);
  Field& AddCalcField(FieldType type, std::string name, int size = 0) {
    return AddField(type, std::move(name), size, FieldKind::Calculated);
  }
  Field& AddLookupField(FieldType type, std::string name, int size, DataSet& lookupDataSet, std::string keyFields,
                        std::string lookupKeyFields, std::string lookupResultField);
  bool DefaultFields() const { return defaultFields_; }
  // Moves a field to another place in the field list (closed datasets only).
  void SetFieldIndex(Field& field, int index);
  // Removes every field (closed datasets only): the next open creates default fields.
  void ClearFields();

  // Navigation
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return (!Active() || recordCount_ == 0) && state_ != DataSetState::Insert; }
  int RecNo() const { return GetRecNo(); }  // 1-based; -1 when the source cannot tell
  void SetRecNo(int value);
  int RecordCount() const;

  // Bookmarks
  Bookmark GetBookmark() const;  // empty when there is no current record
  void GotoBookmark(const Bookmark& bookmark);
  virtual bool BookmarkValid(const Bookmark& bookmark) const;
  virtual int CompareBookmarks(const Bookmark& a, const Bookmark& b) const;

  // Reads up to `count` records that follow the record of `after` (from the first record when
  // `after` is empty) without moving the dataset, firing events or telling the links; `visit`
  // runs for each while the fields show it. Answers how many were read: fewer than `count` means
  // the end was reached. For grids and exports that read ahead of the cursor.
  int ReadRecords(const Bookmark& after, int count, const std::function<void(const Bookmark&)>& visit);

  // Re-reading
  virtual void Resync(ResyncMode mode = {});
  void Refresh();

  // The edit cycle
  void Edit();
  void Insert();
  void Append();
  void Post();
  virtual void Cancel();
  void Delete();
  void AppendRecord(const std::vector<Value>& values);
  void CheckBrowseMode();
  void UpdateRecord();  // asks the controls for their pending values
  bool Modified() const { return modified_; }
  bool CanModify() const { return GetCanModify(); }
  // Whether record numbers follow the order of the records (grids size their scroll bars by it).
  bool Sequenced() const { return IsSequenced(); }

  // Key state: SetKey, assign the key fields, then GotoKey (the source finds the record).
  void SetKey();
  bool GotoKey();
  bool FindKey(const std::vector<Value>& values);

  // Searching
  virtual bool Locate(std::string_view keyFields, const std::vector<Value>& keyValues, LocateOptions options = {});
  // The values of resultFields ("A;B") of the record that matches, without moving; empty when none.
  virtual std::vector<Value> Lookup(std::string_view keyFields, const std::vector<Value>& keyValues,
                                    std::string_view resultFields, LocateOptions options = {});

  // Filters: Filter is an expression in the record source's own language; OnFilterRecord is asked
  // about every record the source reads while Filtered is set.
  // A source that has a filter language overrides the two setters (and calls the base).
  const std::string& Filter() const { return filterText_; }
  virtual void SetFilterText(std::string text);
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value);
  LocateOptions FilterOptions;  // how the source compares text in Filter
  std::function<void(DataSet&, bool& accept)> OnFilterRecord;

  // Controls
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // Blobs
  virtual std::unique_ptr<BlobStream> CreateBlobStream(Field& field, BlobMode mode);

  // Master link: the data source this dataset follows (nullptr when none).
  virtual DataSource* GetDataSource() const { return nullptr; }
  bool IsLinkedTo(const DataSource* source) const;

  bool AutoCalcFields = true;

  // Events, fired by the virtual DoXxx steps below.
  Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  Event BeforeInsert, AfterInsert, BeforeEdit, AfterEdit, BeforePost, AfterPost;
  Event BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
  Event BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh;
  Event OnCalcFields, OnNewRecord;
  ErrorEvent OnEditError, OnPostError, OnDeleteError;

  // Grows whenever the records themselves may have changed (post, delete, refresh, filter,
  // order, range), not when only the cursor moved: lets a grid keep the rows it has read.
  uint64_t ContentVersion() const { return contentVersion_; }

  // Framework plumbing used by fields, data sources and links.
  void SendDataEvent(DataEvent event, intptr_t info = 0) { DataEvent_(event, info); }
  int ActiveRecordIndex() const { return activeRecord_; }
  void SetActiveRecordIndex(int index) { activeRecord_ = index; }
  int BufferedRecordCount() const { return recordCount_; }
  int BufferCount() const { return bufferCount_; }
  void UpdateBufferCount();
  void AddDataSource(DataSource* source);
  void RemoveDataSource(DataSource* source);
  // The values a field reads: the active record, or the record being calculated or filtered.
  virtual bool GetFieldData(const Field& field, Value& out) const;
  virtual void SetFieldData(Field& field, const Value& value);
  Value GetOldFieldValue(const Field& field) const;

protected:
  // ---- The record source's steps -------------------------------------------------------------
  // Open the source, fill the field definitions (GetFieldDefs; InternalInitFieldDefs runs after
  // InternalOpen when they are still empty) and leave the cursor before the first record. The
  // framework then creates default fields (CreateFields) when there are no persistent ones, binds
  // the fields to the definitions by name and reads the first window of records. A source closes
  // itself in its destructor (Close()): the framework's destructor cannot reach its steps.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() {}
  virtual void CreateFields();
  // Read the next, prior or current record into the buffer (values of data fields, bookmark,
  // flag Current), moving the source's cursor; then call AcceptRecord, which computes calculated
  // fields and asks the filter. A rejected record is skipped for Next and Prior and answers Eof
  // for Current. The cursor stands before the first record after InternalFirst, after the last
  // one after InternalLast. A failing source raises DataError when doCheck is set, else it may
  // answer Error, which the framework treats as the end of the records.
  virtual GetResult GetRecord(RecordBuffer& buffer, GetMode mode, bool doCheck) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // Move the source's cursor to the record of a buffer (its bookmark), or to a bookmark.
  virtual void InternalSetToRecord(RecordBuffer& buffer);
  virtual void InternalGotoBookmark(const Bookmark& bookmark) = 0;
  // Write the active buffer: in Edit state over its record, in Insert state as a new record
  // (bookmark flag Eof: at the end; Inserted: before the record of the buffer's bookmark; Bof: at
  // the start). Leave the cursor on the written record.
  virtual void InternalPost() = 0;
  // Delete the current record; leave the cursor on the record after it (or the last one).
  virtual void InternalDelete() = 0;
  // Edit and cancel run with the cursor on the active record (for a cancelled insert: on the
  // record the insert started from); insert runs after the new buffer was prepared.
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  // Re-read the records (the cursor stands on the active record); the framework resyncs after.
  virtual void InternalRefresh() {}
  // Runs inside a catch block when reading the rest of the window failed (the active record was
  // read); the default rethrows, a source may report and return to keep the records it has.
  virtual void InternalHandleException() { throw; }
  // Find the first record whose index fields (GetIndexFields) equal the key buffer's values.
  virtual bool InternalGotoKey(const RecordBuffer& key) { (void)key; return false; }
  virtual std::vector<Field*> GetIndexFields() const { return {}; }
  virtual int GetRecordCount() const { return -1; }
  virtual int GetRecNo() const { return -1; }
  virtual void InternalSetRecNo(int value) { (void)value; }
  virtual bool GetCanModify() const { return true; }
  virtual bool IsSequenced() const { return false; }

  // Record buffers
  virtual std::unique_ptr<RecordBuffer> AllocRecordBuffer();
  virtual void InternalInitRecord(RecordBuffer& buffer);
  virtual void ClearCalcFields(RecordBuffer& buffer);
  virtual Bookmark GetBookmarkData(const RecordBuffer& buffer) const { return buffer.bookmark; }
  virtual void SetBookmarkData(RecordBuffer& buffer, const Bookmark& bookmark) { buffer.bookmark = bookmark; }
  virtual BookmarkFlag GetBookmarkFlag(const RecordBuffer& buffer) const { return buffer.flag; }
  virtual void SetBookmarkFlag(RecordBuffer& buffer, BookmarkFlag flag) { buffer.flag = flag; }

  // Events as steps a source may extend (call the base to fire the event).
  virtual void DoBeforeOpen() { Fire(BeforeOpen); }
  virtual void DoAfterOpen() { Fire(AfterOpen); }
  virtual void DoBeforeClose() { Fire(BeforeClose); }
  virtual void DoAfterClose() { Fire(AfterClose); }
  virtual void DoBeforeInsert() { Fire(BeforeInsert); }
  virtual void DoAfterInsert() { Fire(AfterInsert); }
  virtual void DoBeforeEdit() { Fire(BeforeEdit); }
  virtual void DoAfterEdit() { Fire(AfterEdit); }
  virtual void DoBeforePost() { Fire(BeforePost); }
  virtual void DoAfterPost() { Fire(AfterPost); }
  virtual void DoBeforeCancel() { Fire(BeforeCancel); }
  virtual void DoAfterCancel() { Fire(AfterCancel); }
  virtual void DoBeforeDelete() { Fire(BeforeDelete); }
  virtual void DoAfterDelete() { Fire(AfterDelete); }
  virtual void DoBeforeScroll() { Fire(BeforeScroll); }
  virtual void DoAfterScroll() { Fire(AfterScroll); }
  virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
  virtual void DoAfterRefresh() { Fire(AfterRefresh); }
  virtual void DoOnCalcFields() { Fire(OnCalcFields); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }

  // ---- Helpers for record sources -------------------------------------------------------------
  // Call when the source's records changed in a way the framework does not see (a new order or
  // range, rows changed by someone else).
  void ContentChanged() { ++contentVersion_; }
  // Computes calculated fields of a freshly read buffer and asks the filter; false = rejected.
  bool AcceptRecord(RecordBuffer& buffer);
  void GetCalcFields(RecordBuffer& buffer);
  RecordBuffer* ActiveBuffer() const;
  // The buffer that field reads go to in the current state (as GetFieldData picks it), or nullptr.
  RecordBuffer* ReadBuffer() const;
  // Raises unless a blob stream of that mode may be opened on the field now.
  void CheckBlobStream(const Field& field, BlobMode mode) const;
  RecordBuffer& Buffer(int index) const { return *buffers_.at(size_t(index)); }
  DataSetState SetTempState(DataSetState state);
  void RestoreState(DataSetState state);
  void SetState(DataSetState state);
  void CheckActive() const;
  void CheckInactive() const;
  void CheckBrowseModeOnly() const;  // raises unless in browse state
  void CursorPosChanged() { currentRecord_ = -1; }
  void SetModified(bool value) { modified_ = value; }
  // Empties the window of records (a source may extend it, calling the base).
  virtual void ClearBuffers();
  void UpdateCursorPos();
  [[noreturn]] void DatabaseError(const std::string& message) const;
  int FieldIndexCount() const { return int(fields_.size()); }
  // Copies the key fields' values of the key buffer (SetKey state).
  const RecordBuffer* KeyBuffer() const { return keyBuffer_.get(); }

private:
  // A temporary state whose field reads and writes go to `buffer`, for the length of a scope.
  class TempState {
  public:
    TempState(DataSet& ds, DataSetState state, RecordBuffer*& slot, RecordBuffer* buffer)
        : ds_(ds), slot_(slot), oldBuffer_(slot), old_(ds.SetTempState(state)) {
      slot_ = buffer;
    }
    ~TempState() {
      slot_ = oldBuffer_;
      ds_.RestoreState(old_);
    }
    TempState(const TempState&) = delete;
    TempState& operator=(const TempState&) = delete;

  private:
    DataSet& ds_;
    RecordBuffer*& slot_;
    RecordBuffer* oldBuffer_;
    DataSetState old_;
  };

  void DataEvent_(DataEvent event, intptr_t info);
  void Fire(const Event& e) {
    if (e) e(*this);
  }
  void OpenCursor();
  void CloseCursor();
  void BindFields();
  void SetBufListSize(int size);
  void SetBufferCount(int count);
  void ActivateBuffers();
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void SetCurrentRecord(int index);
  void MoveBuffer(int from, int to);
  void InitRecord(RecordBuffer& buffer);
  void BeginInsertAppend(bool append);
  void EndInsertAppend();
  void CheckOperation(const std::function<void()>& op, const ErrorEvent& handler);
  void CheckRequiredFields();
  void CalculateFields(RecordBuffer& buffer);
  bool LocateRecord(const std::vector<Field*>& fields, const std::vector<Value>& keyValues, LocateOptions options,
                    Bookmark& start);
  bool MatchRecord(const std::vector<Field*>& fields, const std::vector<Value>& keyValues, LocateOptions options) const;
  void AdjustLinksFirstRecord(int delta);

  DataSetState state_ = DataSetState::Inactive;
  DataSetState disableState_ = DataSetState::Inactive;
  DataEvent enableEvent_ = DataEvent::DataSetChange;
  int disableCount_ = 0;
  bool modified_ = false;
  bool bof_ = true, eof_ = true;
  bool defaultFields_ = false;
  bool filtered_ = false;
  std::string filterText_;
  FieldDefs fieldDefs_;
  std::vector<std::unique_ptr<Field>> fields_;
  std::vector<std::unique_ptr<RecordBuffer>> buffers_;
  std::unique_ptr<RecordBuffer> keyBuffer_;
  std::vector<Value> oldValues_;  // the active record as it was when the edit started
  int bufferCount_ = 0;
  int recordCount_ = 0;
  int activeRecord_ = 0;
  int currentRecord_ = -1;
  int calcFieldCount_ = 0;
  RecordBuffer* calcBuffer_ = nullptr;
  RecordBuffer* filterBuffer_ = nullptr;
  std::vector<DataSource*> dataSources_;
  bool opening_ = false;
  uint64_t contentVersion_ = 0;
};

// The meeting point of a dataset and its controls: forwards the dataset's notifications to the
// data links attached to it.
class DataSource {
public:
  DataSource() = default;
  explicit DataSource(DataSet* dataSet) { SetDataSet(dataSet); }
  ~DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  DataSet* GetDataSet() const { return dataSet_; }
  void SetDataSet(DataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool AutoEdit = true;
  DataSetState State() const { return state_; }
  // Puts the dataset into edit state when AutoEdit allows and it is browsing.
  void Edit();
  bool IsLinkedTo(const DataSet* dataSet) const;

  std::function<void(DataSource&)> OnStateChange;
  std::function<void(DataSource&, Field*)> OnDataChange;
  std::function<void(DataSource&)> OnUpdateData;

  // Plumbing
  void NotifyDataEvent(DataEvent event, intptr_t info);
  void AddDataLink(DataLink* link);
  void RemoveDataLink(DataLink* link);
  const std::vector<DataLink*>& DataLinks() const { return links_; }
  void DataSetDestroyed() { dataSet_ = nullptr; NotifyDataEvent(DataEvent::UpdateState, 0); }

private:
  void UpdateState();
  DataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  DataSetState state_ = DataSetState::Inactive;
  std::vector<DataLink*> links_;
};

// A consumer of a data source's notifications: a control, a grid, a detail dataset. BufferCount
// is how many records it shows at once; ActiveRecord is the active one within its window.
class DataLink {
public:
  DataLink() = default;
  virtual ~DataLink();
  DataLink(const DataLink&) = delete;
  DataLink& operator=(const DataLink&) = delete;

  DataSource* GetDataSource() const { return dataSource_; }
  void SetDataSource(DataSource* source);
  DataSet* GetDataSet() const;
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int value);
  int ActiveRecord() const;
  void SetActiveRecord(int value);
  int RecordCount() const;
  int FirstRecord() const { return firstRecord_; }
  bool Bof() const;
  bool Eof() const;
  int MoveBy(int distance);
  bool Edit();  // true when the dataset is (now) editing
  void UpdateRecord();

  // Plumbing
  void DataEvent_(DataEvent event, intptr_t info);
  void AdjustFirstRecord(int delta) { if (active_) firstRecord_ += delta; }

protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) { (void)distance; DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(Field* field) { (void)field; }
  // An append is about to begin: records can still be read, and its new record will stand after
  // the last one.
  virtual void BeforeAppend() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(Field* field) { (void)field; }
  virtual void UpdateData() {}

private:
  void UpdateState();
  void UpdateRange();
  DataSource* dataSource_ = nullptr;
  int firstRecord_ = 0;
  int bufferCount_ = 1;
  bool active_ = false;
  bool editing_ = false;
  bool updating_ = false;
  bool readOnly_ = false;
};

// The link of a control to one field.
class FieldDataLink : public DataLink {
public:
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(std::string name);
  Field* GetField() const { return field_; }
  bool CanModify() const;
  void Modified() { modified_ = true; }
  bool IsModified() const { return modified_; }
  void Reset();  // the control shows the field's value again

  std::function<void()> OnDataChange, OnEditingChange, OnUpdateData, OnActiveChange;
  std::function<void()> OnFocusControl;  // the dataset asks the control of this field to take the focus

protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void FocusControl(Field* field) override;
  void LayoutChanged() override;
  void RecordChanged(Field* field) override;
  void UpdateData() override;

private:
  void UpdateField();
  std::string fieldName_;
  Field* field_ = nullptr;
  bool modified_ = false;
};

// The link of a detail dataset to its master: tells the detail when the master's key fields
// change (OnMasterChange) or the master closes (OnMasterDisable).
class MasterDataLink : public DataLink {
public:
  explicit MasterDataLink(DataSet* detail) : detail_(detail) {}
  const std::string& FieldNames() const { return fieldNames_; }
  void SetFieldNames(std::string names);
  const std::vector<Field*>& Fields() const { return fields_; }
  DataSet* Detail() const { return detail_; }

  std::function<void()> OnMasterChange, OnMasterDisable;

protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(Field* field) override;

private:
  DataSet* detail_;
  std::string fieldNames_;
  std::vector<Field*> fields_;
};

}  // namespace zorv::data
