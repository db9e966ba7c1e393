// The read-only data sets over the data server: TzalZDFDataSet reads the rows of one data-source
// class, TzalZDFQuery sends the program built from its SQL text to "zdfQueryDS". A record buffer
// holds the row's values in field order and the server's bookmark (the row's ordinal).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataserver/datasource.h"
#include "platform/dataserver/dataupdate.h"
#include "platform/dataserver/variant.h"
#include "shell/reportstore/data/zaldataset.h"

namespace zorv {

class TzalZDFDataSet : public TzalDataSet {
public:
  TzalZDFDataSet();
  ~TzalZDFDataSet() override;
  std::string ClassName() const override { return "TzalZDFDataSet"; }

  // The server object (nullptr until the parameters or an open made it).
  dataserver::Izdfoledatasource* DataSourceObject() const { return dataSource_.get(); }
  bool HasOutputParams() const { return hasOutputParams_; }
  bool ServerEmpty() const { return empty_ != 0; }

  void SetFiltered(bool value) override;
  void SetFilterText(std::string text) override;
  std::unique_ptr<data::BlobStream> CreateBlobStream(data::Field& field, data::BlobMode mode) override;

protected:
  // The parameter definitions of the class into the parameters (method 2).
  virtual void FetchParamDefs();
  // The arguments array the class is run with: one element per parameter, in order.
  virtual void GetDSArguments(bool structureOnly, dataserver::Variant& args);
  // Output and input/output parameters take their elements of the arguments as the server left them.
  virtual void SetOutputParams(const dataserver::Variant& args);

  void CreateDSObject() override;
  void FreeDSObject() override;
  bool LocateRecord(std::string_view keyFields, const std::vector<data::Value>& keyValues,
                    data::LocateOptions options, data::Bookmark& bookmark) override;

  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursorOpen_; }
  void InternalInitFieldDefs() override;
  data::GetResult GetRecord(data::RecordBuffer& buffer, data::GetMode mode, bool doCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(data::RecordBuffer& buffer) override;
  void InternalGotoBookmark(const data::Bookmark& bookmark) override;
  void InternalRefresh() override;
  int GetRecordCount() const override;
  int GetRecNo() const override;
  void InternalSetRecNo(int value) override;

  bool hasOutputParams_ = false;

private:
  friend bool ZDFFindNext(TzalZDFDataSet& dataSet);
  // Method 3 or 5 with the parameters' arguments, then the columns to fetch and output parameters.
  void RunCursor(bool requery);
  void ReadRow(data::RecordBuffer& buffer);
  [[noreturn]] void ReportOpenFailure();

  std::unique_ptr<dataserver::Izdfoledatasource> dataSource_;
  bool cursorOpen_ = false;
  bool justPositioned_ = false;
  int16_t empty_ = -1;
  bool restrictFields_ = false;
  mutable bool countValid_ = false;
  mutable int32_t count_ = 0;
};

// A data set over a FoxPro-like program: SQL's ":name" are its parameters.
class TzalZDFQuery : public TzalZDFDataSet {
public:
  std::string GetDSClassName() const override { return "zdfQueryDS"; }
  std::string ClassName() const override { return "TzalZDFQuery"; }
  const std::string& SQL() const { return sql_; }
  // Refused while open; the parameters are collected again from the new text.
  void SetSQL(std::string text);

protected:
  void FetchParamDefs() override;
  void GetDSArguments(bool structureOnly, dataserver::Variant& args) override;

private:
  std::string sql_;
};

// A blob or memo value of the active record, read only.
class TzalZDFBlobStream : public data::BlobStream {
public:
  TzalZDFBlobStream(data::Field& field, data::BlobMode mode, std::string content);
};

// A stored procedure kept prepared for several runs.
class TzalZDFShortUpdate {
public:
  std::string ProcedureName;  // "<library>.<procedure>"
  void Prepare(const dataserver::Variant& args);
  int32_t Execute(dataserver::Variant& args);
  // Closes the procedure; the object is released even when closing fails.
  void Close();

private:
  std::unique_ptr<dataserver::Izdfoledataupdate> update_;
};

// The server's cursor to the next match of the last Locate; the data set follows. False on a miss.
bool ZDFFindNext(TzalZDFDataSet& dataSet);

// The index of the column definition row named `name` (any case), -1 when none.
int ZDFFindColumn(const dataserver::Variant& defs, std::string_view name);
// The same; raises data::DataError "Поле '%s' не найдено" when none.
int ZDFColumnIndex(const dataserver::Variant& defs, std::string_view name);

// The field type of a server type letter with width and decimals (Unknown for a letter it lacks).
data::FieldType ZDFFieldType(char letter, int width, int decimals);

// A value of a field or parameter as the server takes it, and a server value as the type's value
// (the empty date and Null give null; texts cut at `size` bytes and, with trimRight, of trailing
// blanks).
dataserver::Variant ZDFArgument(const data::Value& value, data::FieldType type);
data::Value ZDFValue(const dataserver::Variant& v, data::FieldType type, int size, bool trimRight);

// The data sets' error boxes (a caption, a text): a message box with the error icon, or the hook
// when one is set (tests, a shell without windows).
void ShowZDFErrorBox(const std::string& caption, const std::string& text);
std::function<void(const std::string&, const std::string&)>& ZDFErrorBoxHook();

}  // namespace zorv
