// The report's database objects of the engine: a database named by a connection string
// (TfrADODatabase), a table of it (TfrADOTable) and a query over it (TfrADOQuery). The string points
// at a data-link file or at a folder of tables (or a container); the rows are read by the query
// engine into memory when the data set opens. A password in the string lives in memory only: it is
// masked wherever the string is shown and left out of the template.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/memdataset.h"
#include "platform/report/objects.h"
#include "platform/sql/engine.h"

namespace zorv {

class TfrADODatabase : public report::TfrNonVisualControl {
public:
  TfrADODatabase();
  // With its password; GetProp answers it masked.
  std::string ConnectionString;

  bool Connected() const { return database_ != nullptr; }
  // Opens the database where the string points (raises with the reason), or drops it.
  void SetConnected(bool connected);
  // The open database, connecting first when needed.
  const sql::Database& Database();

  std::string ClassName() const override { return "TfrADODatabase"; }
  std::string TypeName() const override { return "ADODatabase"; }
  std::string DesignBitmap() const override { return "FR_ADODATABASE"; }
  std::unique_ptr<report::TfrView> Clone() const override;
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  void XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const override;
  void AfterLoad() override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
  // ConnectionString: the connection-string editor, the connection dropped meanwhile and restored.
  bool EditProperty(std::string_view name) override;

  // The editor behind EditProperty (tests replace it): true when the string was confirmed.
  static std::function<bool(std::string& connectionString)>& Editor();

private:
  std::shared_ptr<const sql::Database> database_;
  bool fixupConnected_ = false;
};

// The rows of a table or query: read whole by the query engine each time the data set opens.
class TfrADORows : public data::MemDataSet {
public:
  std::function<sql::QueryResult()> Fetch;

protected:
  void DoBeforeOpen() override;
  void DoAfterOpen() override;

private:
  sql::QueryResult fetched_;
};

class TfrADOCustomDataSet : public report::TfrDataSetControl {
public:
  TfrADOCustomDataSet();
  TfrADOCustomDataSet(const TfrADOCustomDataSet& other);
  ~TfrADOCustomDataSet() override;

  std::string DatabaseName;  // the TfrADODatabase of the report that the rows come from
  TfrADORows& Rows() { return rows_; }
  data::DataSource& Source() { return source_; }

  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  void AfterLoad() override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;

protected:
  // The statement that reads the rows (checked by the kind).
  virtual std::string Statement() const = 0;
  virtual void ReadSource(report::StreamReader& s) = 0;
  virtual void WriteSource(report::StreamWriter& s) const = 0;
  TfrADODatabase& FindDatabase() const;

private:
  TfrADORows rows_;
  data::DataSource source_;
  bool fixupActive_ = false;
};

class TfrADOTable : public TfrADOCustomDataSet {
public:
  std::string TableName;

  std::string ClassName() const override { return "TfrADOTable"; }
  std::string TypeName() const override { return "ADOTable"; }
  std::string DesignBitmap() const override { return "FR_ADOTABLE"; }
  std::unique_ptr<report::TfrView> Clone() const override { return std::make_unique<TfrADOTable>(*this); }
  void XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;

protected:
  std::string Statement() const override;
  void ReadSource(report::StreamReader& s) override;
  void WriteSource(report::StreamWriter& s) const override;
};

class TfrADOQuery : public TfrADOCustomDataSet {
public:
  std::vector<std::string> SQL;

  std::string ClassName() const override { return "TfrADOQuery"; }
  std::string TypeName() const override { return "ADOQuery"; }
  std::string DesignBitmap() const override { return "FR_ADOQUERY"; }
  std::unique_ptr<report::TfrView> Clone() const override { return std::make_unique<TfrADOQuery>(*this); }
  void XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;

protected:
  std::string Statement() const override;
  void ReadSource(report::StreamReader& s) override;
  void WriteSource(report::StreamWriter& s) const override;
};

// The values of a result's cell for a data set's field of the column's kind.
data::Value ADOFieldValue(const xbase::Value& cell, const sql::ResultColumn& column);

void RegisterADOObjects();
void UnRegisterADOObjects();

}  // namespace zorv
