// The base of the report data sets: the class that serves the rows (DSClassName), the parameters
// handed to it, a master link that fills parameters from the master's current row, and the record
// search behind Locate and Lookup. It talks to no server itself: the kinds over the data server
// (zdfdataset.h) and over script objects (zdadataset.h) create and free their source objects.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/params.h"

struct DynVMSession;

namespace zorv {

class TzalDataSet;

// The master link of a report data set: a whole-record change of the master (a scroll, a refresh)
// and the master's opening refresh the detail.
class TzalDataLink : public data::DataLink {
public:
  explicit TzalDataLink(TzalDataSet* detail) : detail_(detail) {}
  TzalDataSet* GetDetailDataSet() const { return detail_; }

protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void RecordChanged(data::Field* field) override;

private:
  TzalDataSet* detail_;
};

class TzalDataSet : public data::DataSet {
public:
  TzalDataSet();
  ~TzalDataSet() override;
  // The kind's class name, as messages name it.
  virtual std::string ClassName() const { return "TzalDataSet"; }

  // The class that serves the rows: "<library>.<class>" of the data server, or a script class.
  virtual std::string GetDSClassName() const { return dsClassName_; }
  // Refused while open; frees the source object; field definitions go out of date.
  void SetDSClassName(const std::string& value);
  // The parameters; reading them creates the source object and its parameter definitions.
  virtual data::Params& GetParams();
  // Copies values by name into the parameters (AssignValues).
  void SetParams(const data::Params& values);
  data::Params& PSGetParams() { return GetParams(); }
  void PSSetParams(const data::Params& list) { GetParams().Assign(list); }

  // Lines "parameter=master field": before each open and refresh a parameter takes the master
  // field's value, unless a caller bound it by hand (its Bound flag).
  const std::vector<std::string>& MasterFields() const { return masterFields_; }
  void SetMasterFields(std::vector<std::string> lines) { masterFields_ = std::move(lines); }
  // The master: a source whose data set is this one or one of its masters is refused.
  void SetDataSource(data::DataSource* source);
  data::DataSource* GetDataSource() const override { return masterLink_.GetDataSource(); }
  // Raises "Поле '%s' не найдено" for a master field the master does not have (or no master).
  void CheckMasterFields();

  // The names of the current fields, each between blanks, separated by commas (" A , B "): every
  // field, and the fields that are not lookup fields. Set by the report data-set objects after they
  // restored persistent fields; a data set over the server then keeps only these columns.
  void BuildFieldLists();
  const std::string& FieldNameList() const { return fieldNameList_; }
  const std::string& DataFieldNameList() const { return dataFieldNameList_; }

  std::function<void(TzalDataSet&)> RequireParams;
  bool TrimRight = true;  // trailing blanks are cut from texts read from the source
  DynVMSession* VMHandle = nullptr;  // the script VM session of a data set over script objects
  bool Loading = false;              // set while the component is read from a stream
  bool DesignTime = false;           // in the designer: source failures are not raised

  bool Locate(std::string_view keyFields, const std::vector<data::Value>& keyValues,
              data::LocateOptions options = {}) override;
  // The result fields of the record that matches, read from that record; nothing moves.
  std::vector<data::Value> Lookup(std::string_view keyFields, const std::vector<data::Value>& keyValues,
                                  std::string_view resultFields, data::LocateOptions options = {}) override;
  void Resync(data::ResyncMode mode = {}) override;
  bool GetFieldData(const data::Field& field, data::Value& out) const override;

  // Where a failure while reading ahead goes (the shell's exception report); unset, it is raised.
  static std::function<void(const std::exception&)>& ApplicationExceptionHandler();

protected:
  virtual void PrepareParams();
  virtual void CreateDSObject() = 0;
  virtual void FreeDSObject() = 0;
  virtual void DoRequireParams();
  // Puts the source's cursor on the first record that matches and reads it into the active buffer;
  // `bookmark` may get the starting record's bookmark (to go back to).
  virtual bool LocateRecord(std::string_view keyFields, const std::vector<data::Value>& keyValues,
                            data::LocateOptions options, data::Bookmark& bookmark);
  void InternalHandleException() override;
  void AssignMasterParams();

  // What the kinds of source share.
  // Raises the message of a source object that could not be made (DSClassName blank or unknown).
  [[noreturn]] void RaiseSourceInitError() const;
  // A read-only stream over the field's value in the active record (`hasRecord`: the source has
  // rows); raises for a writing mode.
  std::unique_ptr<data::BlobStream> ReadOnlyBlobStream(data::Field& field, data::BlobMode mode, bool hasRecord);
  // Drops the active buffer's fields, so the next open makes them from the source's definitions,
  // when a template's field list decides the columns.
  void DoBeforeOpen() override;
  // Every field read-only.
  void CreateFields() override;
  // The steps of a read-only source.
  void InternalPost() override;
  void InternalDelete() override;
  bool GetCanModify() const override { return false; }
  // The end of a fetch: the error result with doCheck raises the empty-data-set message.
  data::GetResult CheckedResult(data::GetResult result, bool doCheck) const;
  bool MatchRecord(const std::vector<data::Field*>& fields, const std::vector<data::Value>& keyValues,
                   data::LocateOptions options) const;

  data::Params params_;

private:
  friend class TzalDataLink;
  void RefreshFromMaster();

  std::string dsClassName_;
  std::vector<std::string> masterFields_;
  TzalDataLink masterLink_;
  std::string fieldNameList_, dataFieldNameList_;
};

// A text of the system (UTF-8 here, Windows-1251 out) with `arg` in place of its "%s".
std::string ZalFormat(const char* utf8, const std::string& arg);

// The parameter of that name; a missing one raises "Параметр '%s' не найден" (the framework's own
// text is not the user's language).
data::Param& ZalParamByName(const data::Params& params, std::string_view name);

// "lib.class" -> "class"; a name without a point is the class as a whole.
std::string ZDFClassPart(std::string_view name);
// The library part ("" without a point).
std::string ZDFLibraryPart(std::string_view name);
// What the editors pass a named data set through before SetDSClassName: the text after the first
// point ("zdf.analytics.refer_analit" gives "analytics.refer_analit"), the whole name without one.
std::string ExtractDSClassName(std::string_view name);

// The data-source catalog the DSName editors of the report objects show (the identifier in and
// out; true on OK); set by the report store, none without it.
std::function<bool(std::string& identifier)>& DataSourceCatalog();

}  // namespace zorv
