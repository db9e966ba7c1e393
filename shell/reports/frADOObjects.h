// The report's database objects of the engine: a database named by a connection string
// (TfrADODatabase), a table of it (TfrADOTable) and a query over it (TfrADOQuery). The string points
// at a data-link file or at a folder of tables (or a container); the rows are read by the query
// engine into memory when the data set opens. A password in the string lives in memory only: it is
// masked wherever the string is shown and left out of the template. A table follows a master data
// set by linked fields; a query's ":name" parameters take report expressions or the master's
// fields and are bound as values, never written into the statement.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/memdataset.h"
#include "platform/data/params.h"
#include "platform/report/objects.h"
#include "platform/sql/engine.h"
#include "shell/reports/frParamsObject.h"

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
  std::string MasterName;    // the data-set object of the page this one follows; empty: none
  TfrADORows& Rows() { return rows_; }
  data::DataSource& Source() { return source_; }
  // The rows shown: a condition in the rows' filter language (raises for text it cannot read).
  const std::string& Filter() const { return rows_.Filter(); }
  void SetFilter(const std::string& text);

  uint8_t ObjectVersion() const override { return 2; }
  void ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) override;
  void WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const override;
  void XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const override;
  void AfterLoad() override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
  // Filter: the expression builder over the rows' fields.
  bool EditProperty(std::string_view name) override;

  // The master's data source (nullptr when MasterName names no other data-set object of the page).
  data::DataSource* MasterSource() const;

protected:
  // The statement that reads the rows (checked by the kind).
  virtual std::string Statement() const = 0;
  // Values of the statement's parameters.
  virtual sql::Params StatementParams() { return {}; }
  virtual void ReadSource(report::StreamReader& s) = 0;
  virtual void WriteSource(report::StreamWriter& s) const = 0;
  // The kind's part of the master link, after the master's name (version 2 records).
  virtual void ReadLinks(report::StreamReader& s) = 0;
  virtual void WriteLinks(report::StreamWriter& s) const = 0;
  // Follows the master named now.
  virtual void LinkMaster() = 0;
  TfrADODatabase& FindDatabase() const;
  // The names of the rows' fields, opening them for a moment when closed.
  std::vector<std::string> RowFieldNames();

private:
  TfrADORows rows_;
  data::DataSource source_;
  bool fixupActive_ = false;
};

class TfrADOTable : public TfrADOCustomDataSet {
public:
  std::string TableName;
  // "DETAIL=MASTER" per linked field: the rows shown are those whose fields equal the master's
  // current record.
  std::vector<std::string> MasterFields;
  void SetMasterFields(std::vector<std::string> links);

  std::string ClassName() const override { return "TfrADOTable"; }
  std::string TypeName() const override { return "ADOTable"; }
  std::string DesignBitmap() const override { return "FR_ADOTABLE"; }
  std::unique_ptr<report::TfrView> Clone() const override { return std::make_unique<TfrADOTable>(*this); }
  void XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;

  // MasterFields: the link editor.
  bool EditProperty(std::string_view name) override;

protected:
  std::string Statement() const override;
  void ReadSource(report::StreamReader& s) override;
  void WriteSource(report::StreamWriter& s) const override;
  void ReadLinks(report::StreamReader& s) override;
  void WriteLinks(report::StreamWriter& s) const override;
  void LinkMaster() override;
};

class TfrADOQuery : public TfrADOCustomDataSet, public TfrParamsObject {
public:
  TfrADOQuery();
  TfrADOQuery(const TfrADOQuery& other);
  ~TfrADOQuery() override;

  const std::vector<std::string>& SQL() const { return sql_; }
  // The parameters become the ":name" places of the text; those of the old text keep their type and
  // expression.
  void SetSQL(std::vector<std::string> lines);
  // Each parameter takes its expression, or the master's field of its name; the query runs again
  // whenever the master moves.
  data::Params Params;

  data::Params* EditedParams() override { return &Params; }
  report::TfrReport* ParamsReport() const override { return Report(); }
  // Evaluates the expressions and takes the master's fields into the parameters.
  void EvaluateParams();

  std::string ClassName() const override { return "TfrADOQuery"; }
  std::string TypeName() const override { return "ADOQuery"; }
  std::string DesignBitmap() const override { return "FR_ADOQUERY"; }
  std::unique_ptr<report::TfrView> Clone() const override { return std::make_unique<TfrADOQuery>(*this); }
  void XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const override;
  void DefineProperties(report::PropList& list) const override;
  std::optional<report::Value> GetPropValue(std::string_view name) override;
  bool SetPropValue(std::string_view name, const report::Value& value) override;
  // Params: the parameter editor.
  bool EditProperty(std::string_view name) override;

protected:
  std::string Statement() const override;
  sql::Params StatementParams() override;
  void ReadSource(report::StreamReader& s) override;
  void WriteSource(report::StreamWriter& s) const override;
  void ReadLinks(report::StreamReader& s) override;
  void WriteLinks(report::StreamWriter& s) const override;
  void LinkMaster() override;

private:
  void MasterMoved();
  std::vector<std::string> sql_;
  data::MasterDataLink masterLink_;
};

// The names of a statement's ":name" parameters in order, each once (quoted text, bracketed dates
// and "::" are not parameters), and the statement with each of them written "?name" for the engine.
std::vector<std::string> StatementParamNames(std::string_view statement);
std::string EngineStatement(std::string_view statement);

// The values of a result's cell for a data set's field of the column's kind.
data::Value ADOFieldValue(const xbase::Value& cell, const sql::ResultColumn& column);

void RegisterADOObjects();
void UnRegisterADOObjects();

}  // namespace zorv
