// One working table of the price-label module: a DBF table (platform/dbf) shown as a dataset of
// the framework (platform/data), so grids and report data sets read it. The module's own work
// (clean-up passes, look-ups, marks, searches) runs on the engine's cursor through Engine() in
// speed mode; a grid re-reads after such work with AfterEngineMove().
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/dbf/dbf.h"

namespace zorv::price {

// A number the file's field has too few digits for: the field refuses it at the post.
class TValueDoesNotFit : public data::FieldError {
public:
  using data::FieldError::FieldError;
};

struct CalcFieldDef {
  std::string name;
  data::FieldType type = data::FieldType::FixedChar;
  int size = 0;
};

class TApTable : public data::DataSet {
public:
  TApTable(std::string name, std::string fileName, std::vector<CalcFieldDef> calcFields = {});
  ~TApTable() override;

  const std::string& FileName() const { return fileName_; }  // "MLABEL.DBF"
  // Opens `path` (exclusive or shared), text translated from CP866 when `translate`, on the tag
  // (empty: natural order), at the first record; without its index file when not `withIndex`.
  // Throws dbf::Error; the table then stays closed.
  void OpenFile(const std::string& path, bool exclusive, bool translate, const std::string& tag,
                bool withIndex = true);
  // Lets go of the file in any case; throws dbf::Error afterwards when its last changes could not
  // be written (a full disk, a file-size limit).
  void CloseFile();
  bool IsOpen() const { return engine_ != nullptr; }
  dbf::Table& Engine() const;  // throws when closed

  // Tag by name ("" = natural order); false when the table has no such tag.
  bool SelectTag(const std::string& tag);
  bool HasIndex() const { return engine_ && engine_->order() > 0; }
  // Seek in the current tag (all of them are UPPER(...) of text fields); `key` is the fields'
  // Windows-1251 text as stored, made into the tag's key by IndexKey.
  bool Seek(const std::string& key);
  // The query: an xBase condition over the rows ("" clears it); the cursor goes to the first row.
  void SetQuery(const std::string& condition);
  const std::string& Query() const { return query_; }
  int QueryCount();  // rows visible now (query, record set, scope)
  // A field of the current engine record as Windows-1251 text ("" for a missing field).
  std::string Text(const std::string& field) const;
  std::string RawText(const std::string& field) const;  // stored bytes, for keys
  double Number(const std::string& field) const;
  // Text as the engine stores it (CP866 when translating), for keys and conditions.
  std::string Stored(const std::string& text) const;
  // A key as the tags hold it: the engine's UPPER works on the stored bytes with the Windows-1251
  // case table, so a CP866 text is turned into stored bytes first and upper-cased after.
  std::string IndexKey(const std::string& text) const;
  // Speed mode: the module moves the engine's cursor itself; grids are told afterwards.
  bool SpeedMode() const { return speedMode_; }
  void SetSpeedMode(bool on);
  // The grid and the data sets follow the engine's cursor after the module moved it.
  void AfterEngineMove();
  // The engine's cursor onto the dataset's current row (the grid reads ahead of it).
  void EngineToCurrentRow();
  // Calculated fields are filled by this (nothing when empty).
  std::function<void(TApTable&)> CalcHandler;
  void SetCalcValue(const std::string& field, const data::Value& value);
  const std::vector<CalcFieldDef>& CalcFields() const { return calcFields_; }
  bool IsCalcField(const std::string& name) const;

protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursorOpen_; }
  data::GetResult GetRecord(data::RecordBuffer& buffer, data::GetMode mode, bool doCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const data::Bookmark& bookmark) override;
  void InternalSetToRecord(data::RecordBuffer& buffer) override;
  void InternalPost() override;
  void InternalDelete() override;
  int GetRecordCount() const override;
  int GetRecNo() const override;
  bool BookmarkValid(const data::Bookmark& bookmark) const override;
  int CompareBookmarks(const data::Bookmark& a, const data::Bookmark& b) const override;
  void DoOnCalcFields() override;

private:
  data::Value ReadValue(int column) const;
  void WriteValue(int column, const data::Value& value);
  void SetNumber(int column, double value);

  std::string fileName_;
  std::vector<CalcFieldDef> calcFields_;
  std::unique_ptr<dbf::Table> engine_;
  std::string query_;
  bool cursorOpen_ = false, speedMode_ = false;
  bool beforeFirst_ = true;
  std::vector<int> columnOfField_;  // dataset field index -> engine column (-1 calculated)
  data::RecordBuffer* calcBuffer_ = nullptr;
};

}  // namespace zorv::price
