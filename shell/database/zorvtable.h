// TZorvTable: a dataset of the framework over one DBF table that the shell reads and writes
// itself through the DBF engine (bound by name, sde.h). Columns map to fields with the FoxPro
// meanings of their types; edits lock their record and a post writes the whole record or
// nothing; orders, scopes, master/detail, engine filters, Locate (seek, then filter) and Lookup
// run in the engine. Temporary tables made by the application server open here too and hand
// their edits back to it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZrvConn.h"
#include "datasetoptions.h"
#include "platform/data/dataset.h"

namespace zorv {

enum class TZorvTableType { ttSXNONE, ttSXNTX, ttSXFOX, ttSXNSX, ttSXNSX_DBT };
enum class TZorvCommitLevel { clFull, clNormal, clNone };
enum class TUpdateBatchMode { bsNone, bsAllRecord, bsCurrentRecord };

// Options of an index made from a field list.
struct TIndexOptions {
  bool unique = false;
  bool descending = false;
  bool caseInsensitive = false;
  bool nonMaintained = false;  // a single-order index file instead of a tag
};

// One open order as the table reports it.
struct TZorvIndexDef {
  std::string name;        // tag name (file name for single-order files)
  std::string fields;      // "A;B"; empty for expression keys
  std::string expression;  // the key, in upper case
  std::string source;      // the index file (no folder)
  TIndexOptions options;
};

// One DBF column.
struct TColumnInfo {
  std::string name;
  char type = 'C';  // upper case
  int offset = 0;   // in the raw record (0 = the deletion flag)
  int width = 0;
  int decimals = 0;
};

// Every open table of the application is refreshed (a setting of the environment changed).
void RefreshOpenTables();

class TZorvTable;

// A memo or blob field as a stream: its table and its open mode (read, write, read-write). A
// reading stream holds the field's value, read from the engine when the record has not read it
// yet; what a writing stream holds replaces the field's value when it is closed, and reaches the
// table at the next post.
class TZrvBlobStream : public data::BlobStream {
public:
  TZrvBlobStream(TZorvTable& table, data::Field& field, data::BlobMode mode, std::string content)
      : data::BlobStream(field, mode, std::move(content)), table_(table), mode_(mode) {}
  TZorvTable& Table() const { return table_; }
  data::BlobMode Mode() const { return mode_; }

private:
  TZorvTable& table_;
  data::BlobMode mode_;
};

class TZorvTable : public data::DataSet, public TZrvConnectionClient {
public:
  TZorvTable();
  ~TZorvTable() override;

  // ---- Properties --------------------------------------------------------------------------------
  TZrvConnection* ZorvConnection() const { return connection_; }
  void SetZorvConnection(TZrvConnection* connection);
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& name);
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& name);
  TZorvTableType TableType() const { return tableType_; }
  void SetTableType(TZorvTableType type);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  int FetchCount() const { return fetchCount_; }
  void SetFetchCount(int value);
  TZorvCommitLevel CommitLevel() const { return commitLevel_; }
  void SetCommitLevel(TZorvCommitLevel level);
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& password);
  TEOFAction EOFAction = TEOFAction::eaMoveLast;
  bool GetSequenced() const { return sequenced_; }
  void SetSequenced(bool value) { sequenced_ = value; }
  TSequencedCount SequencedCount = TSequencedCount::scRaw;
  bool TurboRead = false;
  bool OEMTranslate = false;
  TUpdateBatchMode UpdateBatchMode = TUpdateBatchMode::bsNone;
  std::string Version() const;

  // The raw record count of the engine (0 when closed).
  int RecCount();
  // The physical record number of the current row (hides the framework's logical RecNo).
  int RecNo();
  void SetRecNo(int recno);
  bool SpeedMode() const { return speedMode_; }
  void SetSpeedMode(bool value);
  const std::vector<TColumnInfo>& Columns() const { return columns_; }

  // ---- Navigation honouring the speed mode ------------------------------------------------------
  void First();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Eof();

  // ---- Editing -----------------------------------------------------------------------------------
  void Append();
  void AppendBlank();
  void Commit();
  void DeleteRecord();
  void Cancel() override;

  // ---- Orders, scopes, filters -------------------------------------------------------------------
  const std::string& IndexName() const { return indexName_; }
  void SetIndexName(const std::string& name);
  const std::vector<std::string>& ExtraIndexes() const { return extraIndexes_; }
  void SetExtraIndexes(const std::vector<std::string>& files);
  const std::vector<TZorvIndexDef>& IndexDefs();
  int Index(const std::string& file, const std::string& key, bool unique, bool descending,
            const std::string& condition = {});
  int IndexTag(const std::string& file, const std::string& tag, const std::string& key, bool unique,
               bool descending, const std::string& condition = {});
  void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options = {});
  std::string IndexKey();
  int IndexOrd();
  int SetOrder(int order);
  int SetScope(const std::string& low, const std::string& high);
  const std::string& ScopeBegin() const { return scopeBegin_; }
  const std::string& ScopeEnd() const { return scopeEnd_; }
  bool Scoped() const { return scoped_; }
  void SetScopeBegin(const std::string& value);
  void SetScopeEnd(const std::string& value);
  void SetScoped(bool value);
  int Query(const std::string& expression);
  void Pack();
  bool IsEncrypted(int area = 0);
  int CountRecords();
  void CreateTable();

  // Master/detail: this table shows the rows whose active key equals the master's fields.
  void SetMasterSource(data::DataSource* source);
  data::DataSource* GetDataSource() const override { return masterLink_.GetDataSource(); }
  void SetMasterFields(const std::string& fields);
  const std::string& MasterFields() const { return masterLink_.FieldNames(); }

  bool Locate(std::string_view keyFields, const std::vector<data::Value>& keyValues,
              data::LocateOptions options = {}) override;
  std::vector<data::Value> Lookup(std::string_view keyFields, const std::vector<data::Value>& keyValues,
                                  std::string_view resultFields, data::LocateOptions options = {}) override;
  void SetFilterText(std::string text) override;
  void SetFiltered(bool value) override;
  bool BookmarkValid(const data::Bookmark& bookmark) const override;
  int CompareBookmarks(const data::Bookmark& a, const data::Bookmark& b) const override;

  // ---- Temporary tables of the server -------------------------------------------------------------
  bool IsTmpTable = false;
  const std::string& ServerTableName() const { return serverTableName_; }
  // Runs "select *,RecNo() as _RecNo_ from <table> <condition>" on the server and opens the result.
  bool OpenTmpTable(const std::string& table, const std::string& condition);
  // Opens a server-made file as a temporary table (exclusive); false when it cannot be opened.
  bool SaveAndOpenTmpFile(const std::string& path, const std::string& serverTable);
  // Hands the whole table back (2012); false when the server did not take it.
  bool UpdateBatchTmpTable();
  // Hands the current row back (2015): 1 after a post, the negated record number after a delete.
  bool UpdateBatchCurRecord(int64_t value);
  // The last hand-back failure (empty after a success).
  const std::string& HandBackError() const { return handBackError_; }

  void ConnectionCloseTables(TZrvConnection&) override { Close(); }
  void ConnectionDestroyed(TZrvConnection&) override;

  // Names the table would use for its work area: the file name in upper case, cut at the first
  // ".", at most 8 characters, every character outside A-Z turned into "_", then numbered while
  // taken.
  std::string MakeAlias() const;
  // The folder of the table (ending in a separator) and its full file name.
  std::string TableFolder() const;
  std::string FullFileName() const;

protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursorOpen_; }
  void InternalInitFieldDefs() override;
  data::GetResult GetRecord(data::RecordBuffer& buffer, data::GetMode mode, bool doCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const data::Bookmark& bookmark) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalCancel() override;
  void InternalRefresh() override;
  int GetRecordCount() const override;
  int GetRecNo() const override;
  void InternalSetRecNo(int value) override;
  bool GetCanModify() const override { return !readOnly_; }
  bool IsSequenced() const override { return tableType_ != TZorvTableType::ttSXNTX && sequenced_; }
  void DoOnNewRecord() override;
  std::unique_ptr<data::RecordBuffer> AllocRecordBuffer() override;
  void InternalInitRecord(data::RecordBuffer& buffer) override;

public:
  void SetFieldData(data::Field& field, const data::Value& value) override;
  // Memo and blob values are read from the engine when a field asks for them, not with the record.
  bool GetFieldData(const data::Field& field, data::Value& out) const override;
  std::unique_ptr<data::BlobStream> CreateBlobStream(data::Field& field, data::BlobMode mode) override;

private:
  struct Engine;
  Engine Sel() const;
  [[noreturn]] void Fail(const std::string& operation, uint32_t code, const std::string& message) const;
  bool ErrorsReported() const;
  void OpenTable();
  void CloseArea();
  void ReadRecord(data::RecordBuffer& buffer, int recno);
  void LoadBlob(data::RecordBuffer& buffer, const data::Field& field) const;
  std::string WriteNativeToSDE(const data::RecordBuffer& buffer, const std::string& current) const;
  void WriteBlobs(const data::RecordBuffer& buffer);
  void ApplyFilter();
  int EngineQuery(const std::string& expression);
  void MasterChanged();
  std::string MasterKey() const;
  void RebuildIndexDefs();
  void ActivateIndexes();
  std::string IndexFilePath(const std::string& name, bool single) const;
  int OrderOfName(const std::string& name);
  void ApplyOrder(int order);
  void CheckOpen(const char* operation) const;
  void CheckClosed(const char* operation) const;
  void MarkStale() { countsStale_ = true; }
  void RefreshCounts() const;
  const TColumnInfo* Column(const std::string& name) const;
  std::string SearchCondition(const std::vector<data::Field*>& fields, const std::vector<data::Value>& values,
                              data::LocateOptions options) const;
  int FindByQuery(const std::string& condition);
  std::string ValueKeyText(const data::Field& field, const data::Value& value, bool upper) const;
  void AfterEngineMove();
  void SendRowIfBatch(int64_t value);

  TZrvConnection* connection_ = nullptr;
  std::string databaseName_, tableName_, password_, indexName_;
  TZorvTableType tableType_ = TZorvTableType::ttSXFOX;
  TZorvCommitLevel commitLevel_ = TZorvCommitLevel::clNormal;
  bool exclusive_ = false, readOnly_ = false;
  int fetchCount_ = 50;
  std::vector<std::string> extraIndexes_;
  std::vector<TZorvIndexDef> indexDefs_;
  bool indexDefsStale_ = true;
  std::string scopeBegin_, scopeEnd_;
  bool scoped_ = false;
  data::MasterDataLink masterLink_;
  std::string lastMasterKey_, lastMasterIndex_;
  bool masterApplied_ = false;

  int area_ = 0;
  std::string alias_;
  std::vector<TColumnInfo> columns_;
  int recSize_ = 0;
  bool cursorOpen_ = false;
  bool opening_ = false;
  bool top_ = false, bottom_ = false;
  bool speedMode_ = false;
  bool appendPending_ = false;
  int insertFrom_ = 0;
  bool envApplies_ = false;
  bool creatingTable_ = false;
  bool sequenced_ = true;

  mutable bool countsStale_ = true;
  mutable int recordCount_ = -1;
  mutable int rawCount_ = 0;

  std::string serverTableName_;
  std::string handBackError_;
};

}  // namespace zorv
