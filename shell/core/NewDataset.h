// Datasets whose rows live in script objects. TApolloTable keeps no rows of its own: every
// movement, record read and field write is a method call on a script object of the shell's session
// (xbsCallMethod), and the dataset translates between the object's record texts and the
// framework's record buffers, so grids, data-aware editors and the shell's controls show and edit
// script data as a table. TZorvDataset is the class form files name; it adds nothing.
//
// The script object's protocol: FieldList, RecSize, RecCount, RecNo, GoTop, GoBottom, Skip,
// Goto, EOF, BOF, GetRecord (status character, then each field's text after the character 1),
// GetBlobLength, GetMemo, ds_PutValue, EditType, EditMode, Edit, AppendRecord, Cancel, Delete,
// ValidateRecordBeforeSave, _ds_Changed, Save, Lock, Unlock, ds_Refresh, and for orders, scopes,
// search, filters and marks OrdNumber, SetOrder, OrdName, OrderPosGet, OrderPosSet, ds_GetScope,
// Scope, Seek, Locate, Filter, MarkAll, MyCloseFilter, MySetFilter, x_isMark, ReCall, SortList,
// obyFind, GoTo; the plain function ds_CURR_MAIN gives the main currency's decimals. The
// table-style operations add SeekWithEvalExpr, OrdKey, Count, Deleted, FieldCount and Found.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/ui/components.h"
#include "shell/core/ScriptCall.h"
#include "shell/database/datasetoptions.h"

namespace zorv {

class TBObject;

// Every error a dataset over a script object raises.
class EApolloError : public data::DataError {
public:
  using data::DataError::DataError;
};

// A move to a record the script object no longer has: another user removed it, or a rollback
// took an appended record away. Its text is the framework's "Invalid bookmark".
class ERecordGone : public EApolloError {
public:
  ERecordGone(const std::string& message, int32_t recNo) : EApolloError(message), RecNo(recNo) {}
  int32_t RecNo;
};

// One field of the script object as its FieldList describes it.
struct ThbField {
  std::string name;      // its Latin letters in upper case
  std::string typeCode;  // "1" C, "5" L, "6" N, "9" D, "16" M, "100" Z
  char letter = ' ';     // C L N D M Z; blank for a type code of no kind (no field is made)
  int32_t width = 0;     // M: 4
  int32_t decimals = 0;
  int32_t position = 0;  // in the record text, the first field at 1
  std::string label;
};

// Where a data field's text lies in the record text.
struct TFieldInfo {
  int32_t position = 0;
  int32_t width = 0;
  int32_t decimals = 0;
};

// A field definition as a stored form lists it under FieldDefs.
class TStoredFieldDef : public ui::CollectionItem {
  ZORV_UI_PUBLISHED(TStoredFieldDef)
public:
  std::string Name;
  int64_t DataType = 0;  // ftUnknown
  int64_t Size = 0, Precision = 0;
};

class TApolloTable : public data::DataSet, public ui::Component {
  ZORV_UI_PUBLISHED(TApolloTable)
public:
  explicit TApolloTable(ui::Component* owner = nullptr);
  ~TApolloTable() override;

  // Published properties.
  int32_t ChangeState = 0;  // set by scripts; while not 0 Cancel leaves the script object alone
  int32_t xbsClassPointer = 0;  // the script object's number (ScriptCall.h); 0 = none
  int32_t xbsContainerPointer = 0;
  std::string xbsClassName;
  TEOFAction EOFAction = TEOFAction::eaMoveLast;
  bool ReadOnly = false;
  ui::Collection StoredFieldDefs{TStoredFieldDef::staticClassInfo()};
  TSequencedCount SequencedCount = TSequencedCount::scRaw;
  std::string BOName() const { return boName_; }
  TBObject* BObject() const { return binder_; }
  void SetBObject(TBObject* binder);
  int32_t RecCount();  // the script object's count, asked anew; 0 when not bound
  const std::string& ScopeBegin() const { return scopeBegin_; }
  const std::string& ScopeEnd() const { return scopeEnd_; }
  void SetScopeBegin(std::string value);
  void SetScopeEnd(std::string value);
  bool Scoped() const { return scoped_; }
  void SetScoped(bool value) { scoped_ = value; }
  bool SequencedFlag() const { return sequenced_; }
  void SetSequenced(bool value);
  const std::string& TableName() const { return tableName_; }
  void SetTableName(std::string value);
  bool OEMTranslate() const { return oemTranslate_; }
  void SetOEMTranslate(bool value);
  std::string IndexName();  // asks the script object for its order's name
  void SetIndexName(std::string name);
  int32_t OrderNumber() const { return orderNumber_; }

  // Operations.
  void BeginScroll();  // leave edit state, then BeforeScroll unless controls are disabled
  void EndScroll();    // AfterScroll
  bool AtEOF();        // the script object's EOF, else the dataset's own
  void GotoRecNo(int32_t recNo);
  void SkipBy(int32_t n);
  void RefreshChilds();
  // Sends a field's new value to the script object; false when the object refused it (a message
  // was shown) or the call failed.
  bool xbsFieldSet(data::Field& field, const data::Value& value);
  std::string SortList();
  bool Bound() const { return object_ > 0; }
  int32_t CachedRecNo() const { return recNo_; }
  // The record number of the active record (the cached one when there is none); the script
  // object's RecNo, cached.
  int32_t ActiveRecNo() const;
  int32_t ReadRecNo();
  // Seeks a key in the current or the named order (DsSeekKey).
  int16_t SeekKey(const XbsArg& key, const std::string* indexName, bool soft);

  // ---- Table-style operations of the program form's data set and its search forms.
  // Seeks the value of an xBase expression in `order` (empty: the current order). Soft: -1 on a
  // record, 0 at the end; exact: the script's answer (1 found; 0: after the last record). Raises
  // on a closed table and without an order.
  int16_t SeekWithExpression(const std::string& expression, const std::string& order, bool soft);
  // The key expression of an order by name or number (empty name, 0: the current order); empty
  // on a closed table; raises without an active order.
  std::string OrderKeyExpression(const std::string& orderName);
  std::string OrderKeyExpressionAt(int32_t order);
  // The script object's questions: all its records, the current record deleted, its field count,
  // whether the last seek found. 0 or false on a closed table.
  int32_t ScriptCount();
  bool ScriptDeleted();
  int32_t ScriptFieldCount();
  bool ScriptFound();
  // The active record as the script object's fixed-width text: the deletion mark (blank while
  // inserting, "*" when the object says deleted), then each data field at its place. A value
  // wider than its field raises "Translate error. Value out of bounds".
  std::string RecordToText();
  // Two-digit years are written into this century window: a year below 100 becomes the epoch's
  // century plus the year, 100 later when that falls before the epoch.
  int32_t Epoch = 1900;
  const std::string& LastError() const { return lastError_; }
  const std::vector<ThbField>& FieldTable() const { return fields_; }
  // Marks the record count for asking again.
  void MarkCountStale() { countStale_ = true; }
  // Re-reads the records at the script object's cursor (after the cursor moved there).
  void RefreshAtCursor();
  // After a move onto a record that is gone (ERecordGone): the object re-reads its data, the
  // controls read their rows anew, and the dataset stands on the record now in its place (the
  // next one shown, else the last one; an empty set stands nowhere), with the scroll events.
  void StandNearRecord(int32_t recNo);
  // After a scope call: back inside the scope from `recNo`, then Scoped from the object.
  void RepositionAfterScope(int32_t recNo);
  [[noreturn]] void ApolloError(const std::string& message);

  // The framework's public steps answered here.
  bool Locate(std::string_view keyFields, const std::vector<data::Value>& keyValues,
              data::LocateOptions options = {}) override;
  std::unique_ptr<data::BlobStream> CreateBlobStream(data::Field& field, data::BlobMode mode) override;
  void Cancel() override;
  void Resync(data::ResyncMode mode = {}) override;
  bool BookmarkValid(const data::Bookmark& bookmark) const override;
  int CompareBookmarks(const data::Bookmark& a, const data::Bookmark& b) const override;
  bool GetFieldData(const data::Field& field, data::Value& out) const override;
  void SetFieldData(data::Field& field, const data::Value& value) override;
  void loaded() override;

  // Published events (the framework's std::function events fire as well).
  enum EventSlot {
    evBeforeOpen, evAfterOpen, evBeforeClose, evAfterClose, evBeforeInsert, evAfterInsert, evBeforeEdit, evAfterEdit,
    evBeforePost, evAfterPost, evBeforeCancel, evAfterCancel, evBeforeDelete, evAfterDelete, evBeforeScroll,
    evAfterScroll, evBeforeRefresh, evAfterRefresh, evOnCalcFields, evOnNewRecord, evOnFilterRecord,
    evOnDeleteError, evOnEditError, evOnPostError, evOnUpdateError, evOnUpdateRecord, evCount
  };
  ui::EventHandler PublishedEvents[evCount];

protected:
  // Speed mode (the program form's): moves skip the scroll events and edit-state checks.
  virtual bool InSpeedMode() const { return false; }
  void BeforeMove();
  void AfterMove();
  // After a seek call: the active buffer on the script's record (exact and not found: after the
  // last one), resync; the answer of SeekKey and SeekWithExpression.
  int16_t FinishSeek(bool found, bool soft);
  int32_t ActiveOrder() const;  // "OrdNumber": 0 when there is none
  // After the order changed (IndexName set on a bound dataset).
  virtual void OrderChanged() {}
  int32_t Call(const char* method, const std::vector<XbsArg>& args = {}, const std::string& format = {}) const;
  bool CallBool(const char* method, const std::vector<XbsArg>& args = {}) const { return Call(method, args) != 0; }
  int32_t ScriptObject() const { return object_; }
  void SetBufferRecord(data::BookmarkFlag flag, int32_t recNo);

  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursorOpen_; }
  void InternalInitFieldDefs() override;
  void CreateFields() override;
  data::GetResult GetRecord(data::RecordBuffer& buffer, data::GetMode mode, bool doCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(data::RecordBuffer& buffer) override;
  void InternalGotoBookmark(const data::Bookmark& bookmark) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  void InternalHandleException() override {}
  int GetRecordCount() const override;
  int GetRecNo() const override;
  void InternalSetRecNo(int value) override;
  bool GetCanModify() const override { return !ReadOnly; }
  bool IsSequenced() const override { return sequenced_; }
  void InternalInitRecord(data::RecordBuffer& buffer) override;
  void ClearBuffers() override;

  void DoBeforeOpen() override;
  void DoAfterOpen() override;
  void DoBeforeClose() override;
  void DoAfterClose() override;
  void DoBeforeInsert() override;
  void DoAfterInsert() override;
  void DoBeforeEdit() override;
  void DoAfterEdit() override;
  void DoBeforePost() override;
  void DoAfterPost() override;
  void DoBeforeCancel() override;
  void DoAfterCancel() override;
  void DoBeforeDelete() override;
  void DoAfterDelete() override;
  void DoBeforeScroll() override;
  void DoAfterScroll() override;
  void DoBeforeRefresh() override;
  void DoAfterRefresh() override;
  void DoOnCalcFields() override;
  void DoOnNewRecord() override;

private:
  friend class TApBlobStream;
  friend class TBObject;
  void BindScriptObject();
  void ParseFieldList(const std::string& text);
  void UpdateRecordCount() const;
  int32_t SequenceNumber() const;
  bool ReadVMRecord();
  void TranslateRecord(data::RecordBuffer& buffer);
  // Where a data field lies in the record text; null for a calculated or unknown field.
  const TFieldInfo* DataFieldInfo(const data::Field& field) const;
  void ReadInsertDefaults();
  bool ScriptRecordExists(int32_t recNo) const;
  // Puts the object's cursor on the record now in the place of a removed one; its number.
  int32_t GotoNearest(int32_t recNo) const;
  // Puts the object's cursor on the record if the object's filter and scope show it, else on the
  // shown record before it (the first or the last when none is); its number.
  int32_t GotoShown(int32_t recNo) const;
  void DeleteScriptRecord();
  // Puts the object's cursor on the active record before a step that acts on the object's current
  // record: script code (a save that broke half-way, a handler summing the rows) may have moved it
  // where the framework does not know. False when the object no longer reaches that record.
  bool StandOnActive();
  std::string FetchMemo(int32_t recNo, const std::string& field) const;
  void Fire(EventSlot slot);
  void JoinBinder(TBObject* binder);
  void ApplyScope();

  std::vector<ThbField> fields_;
  std::vector<TFieldInfo> fieldInfo_;  // by field number - 1
  int32_t object_ = 0;                 // the open object: xbsClassPointer taken at binding
  bool cursorOpen_ = false;
  bool opening_ = false;
  int32_t recSize_ = 0;
  std::string recordText_;                 // RecSize + 1 bytes: status, then the fields
  mutable int32_t recNo_ = 0;              // the script object's last RecNo
  mutable int32_t seqNo_ = -2;             // -2: to be computed
  mutable int32_t recordCount_ = -1;       // -1: not yet asked
  mutable bool countStale_ = false;
  bool firstPending_ = false, lastPending_ = false;
  int32_t insertRecNo_ = 0;  // the record an insert started from
  bool appended_ = false;    // the script object appended a record for the running insert
  int32_t orderNumber_ = 0;
  std::string indexName_;
  std::string lastError_;
  std::string scopeBegin_, scopeEnd_;
  bool scoped_ = false;
  bool sequenced_ = true;
  bool oemTranslate_ = false;
  bool streamedActive_ = false;
  std::string tableName_;
  TBObject* binder_ = nullptr;
  std::string boName_;
};

class TZorvDataset : public TApolloTable {
  ZORV_UI_PUBLISHED(TZorvDataset)
public:
  using TApolloTable::TApolloTable;
};

// A memo field through a stream: the text is fetched from the script object once per record
// buffer; what is written goes to the script object whole when the stream closes.
class TApBlobStream : public data::BlobStream {
public:
  TApBlobStream(data::Field& field, data::BlobMode mode);

protected:
  void WriteBack(const std::string& content) override;
};

// The field names an index expression keys on, ";" between them: UPPER(CODE)+DTOS(DAY) gives
// CODE;DAY, STR(NUM,10)+NAME gives NUM;NAME (function names, numbers and conditions are dropped).
std::string IndexKeyFields(std::string_view expression);

// Day number of a date as the VM counts them: year 0 gives -2, a year below 1000 or a day not in
// its month -1; 1 January 2000 gives 2451545.
int32_t DateToJulianDay(int year, int month, int day);

// ---- What the shell's controls, forms and host callbacks ask of a dataset over a script object.
// Called from another thread, each runs on the UI thread.
int32_t DsSetIndexName(TApolloTable* ds, const std::string& name);
int32_t DsOrdNumber(TApolloTable* ds);
// Seek in the current or the named order: exact (1 found, 0 not found: on the last record) or
// soft (-1 on a record, 0 at the end). Raises without an object or an order.
int16_t DsSeekKey(TApolloTable* ds, const XbsArg& key, const std::string* indexName, bool soft);
bool DsSeek(TApolloTable* ds, VMItem* a, VMItem* b, VMItem* c);
bool DsObyFind(TApolloTable* ds, const std::string& fieldName, const std::string& text);
// Narrows the records to the keys between top and bottom of the named (or current) order; both
// null items and no name remove the scope.
void DsScopeRange(TApolloTable* ds, const XbsArg& top, const XbsArg& bottom, const std::string* indexName);
void DsScope(TApolloTable* ds, VMItem* a, VMItem* b, VMItem* c);
bool DsFilter(TApolloTable* ds, const std::string& text);
bool DsLocate(TApolloTable* ds, const std::string& text);
bool DsMarkAll(TApolloTable* ds, bool flag);
bool DsIsMark(TApolloTable* ds, bool flag);
bool DsMyCloseFilter(TApolloTable* ds, bool flag1, bool flag2);
bool DsMySetFilter(TApolloTable* ds, const std::string& text, bool f1, bool f2, bool f3, bool f4, bool f5);
bool DsReCall(TApolloTable* ds);
bool DsEOF(TApolloTable* ds);
bool DsBOF(TApolloTable* ds);
int32_t DsRecNo(TApolloTable* ds);
int32_t DsRecCount(TApolloTable* ds);
int32_t DsGoTop(TApolloTable* ds);
int32_t DsGoBottom(TApolloTable* ds);
int32_t DsGoTo(TApolloTable* ds, int32_t recNo);
int32_t DsGoPosition(TApolloTable* ds, double position);
int32_t DsSkip(TApolloTable* ds, int32_t n);
void DsAppend(TApolloTable* ds);

}  // namespace zorv
