// The desktop program's data set over script objects: the shell's TZorvDataset with the
// table-style interface of the table component it came from (fetch cache, exclusive and speed
// modes, extra indexes, xBase filters, master/detail ranges, lookup by seek, bookmark comparison
// by keys), every table primitive answered by the script object or by the data set's own field
// table. The program registers it under the class name form files use (TZorvDataset), so that
// forms it loads make this class; the library keeps the shell's.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/xbase/value.h"
#include "shell/controls/DataSource.h"
#include "shell/core/NewDataset.h"

namespace zorv {

class TZorvDatasetExe : public TZorvDataset {
  ZORV_UI_PUBLISHED(TZorvDatasetExe)
public:
  explicit TZorvDatasetExe(ui::Component* owner = nullptr);
  ~TZorvDatasetExe() override;

  // Published properties.
  // The name of the component that stands for the bound script object (its TBObject); empty
  // without one. Read-only to form files.
  std::string ControlName() const;
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  std::vector<std::string> ExtraIndexes;
  int32_t FetchCount() const { return fetchCount_; }
  void SetFetchCount(int32_t value);
  std::vector<std::string> IndexDefs;  // "name=key expression" each
  bool SpeedMode = false;
  const std::string& MasterFields() const;
  void SetMasterFields(std::string names);
  // The master's data source component; null once it has gone.
  TDataSource* MasterSource() const;
  void SetMasterSource(TDataSource* source);

  // The fetch cache: FetchCount entries, each empty or holding a record text.
  struct FetchCache {
    std::vector<std::unique_ptr<std::string>> entries;
    int filled = 0;
    int current = -1;
  };
  const FetchCache& Cache() const { return cache_; }

  // Beginning and end: in speed mode the script object's own BOF; its EOF whenever open.
  bool TableBof();
  bool TableEof();
  // Append. In speed mode (read-only refuses) the script object appends a blank record and
  // stands on it, without the data set's insert state, and the append is pending; a refusal of
  // the object answers false. Outside speed mode the framework's (true in the insert state).
  bool TableAppend();
  bool AppendPending() const { return appendPending_; }

  // Master/detail range.
  void ApplyMasterRange();
  std::string BuildMasterKey();
  void SetMasterRange();
  void ClearMasterRange();

  // The filter handed to the script object (checked first outside speed mode).
  void SetScriptFilter(const std::string& text);

  // The table primitives, over the script object and the field table.
  // The value of an xBase expression at the active record; raises on a bad expression.
  xbase::Value EvaluateExpression(const std::string& expression);
  // "C", "N", "D", "L" or "U" (also for a text that does not compile or evaluate).
  std::string ExpressionType(const std::string& expression);
  int32_t FilteredCount();
  char FieldTypeLetter(const std::string& fieldName) const;  // ' ' for an unknown field
  int32_t FieldWidth(const std::string& fieldName) const;    // 0 for an unknown field
  std::string TableFileName() const;
  bool TableFileExists() const;

  void SetFilterText(std::string text) override;
  void SetFiltered(bool value) override;
  std::vector<data::Value> Lookup(std::string_view keyFields, const std::vector<data::Value>& keyValues,
                                  std::string_view resultFields, data::LocateOptions options = {}) override;
  int CompareBookmarks(const data::Bookmark& a, const data::Bookmark& b) const override;
  data::DataSource* GetDataSource() const override;

  // Makes forms loaded by this program create this class for "TZorvDataset".
  static void RegisterAsTZorvDataset();

protected:
  bool InSpeedMode() const override { return SpeedMode; }
  void OrderChanged() override { ApplyMasterRange(); }
  void DoOnNewRecord() override;
  void DoAfterInsert() override;
  void InternalClose() override;
  void DoAfterOpen() override;
  int GetRecordCount() const override;

private:
  bool MasterLinked() const;
  void ClearRecordCache();
  void SendFilter();
  data::Value LookupBySeek(const data::Field& keyField, const data::Value& key, const data::Field& result);

  bool exclusive_ = false;
  int32_t fetchCount_ = 50;
  FetchCache cache_;
  bool appendPending_ = false;
  TDataSource* masterSource_ = nullptr;
  std::unique_ptr<data::MasterDataLink> masterLink_;
  std::string rangeKey_, rangeIndex_;  // what the range was last applied with
  bool rangeApplied_ = false;
  bool rangeScoped_ = false;  // the object's scope is the master range
  std::vector<std::pair<std::string, data::Value>> pendingMasterValues_;  // key fields of a new record
};

}  // namespace zorv
