#include "shell/reports/frADOObjects.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/report/hooks.h"
#include "platform/report/props.h"
#include "platform/report/registry.h"
#include "platform/report/report.h"
#include "platform/report/stream.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/frADOConnection.h"
#include "shell/reports/zalFRZDADataSet.h"
#include "shell/reports/zcoConnectionStringEditor.h"
#include "shell/reportstore/data/zaldataset.h"

namespace zorv {

using report::MakeProp;
using report::PropType;
using report::Value;
using report::W;

namespace {

std::string JoinChoices(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ";") + n;
  return out;
}

// An error while a loaded report opens its objects is reported and the load goes on.
void ReportLoadFailure(const report::TfrView& object, const std::exception& e) {
  if (auto& handler = TzalDataSet::ApplicationExceptionHandler()) handler(std::runtime_error(object.Name + ": " + e.what()));
}

data::FieldType FieldTypeOf(const sql::ResultColumn& column) {
  switch (column.type) {
    case 'N': return column.decimals > 0 ? data::FieldType::Float
                     : column.length > 9  ? data::FieldType::LargeInt
                                          : data::FieldType::Integer;
    case 'D': return data::FieldType::Date;
    case 'L': return data::FieldType::Boolean;
    case 'M': return data::FieldType::Memo;
    default: return data::FieldType::String;
  }
}

}  // namespace

data::Value ADOFieldValue(const xbase::Value& cell, const sql::ResultColumn& column) {
  if (cell.isNil()) return {};
  switch (FieldTypeOf(column)) {
    case data::FieldType::Float: return cell.asDouble();
    case data::FieldType::Integer:
    case data::FieldType::LargeInt: return cell.isNumeric() ? cell.asInteger() : int64_t(0);
    case data::FieldType::Date: return data::Date{cell.isDate() ? cell.julian() : 0};
    case data::FieldType::Boolean: return cell.isLogical() && cell.logical();
    default: return std::string(cell.str());
  }
}

// ---- TfrADODatabase ----------------------------------------------------------------------------

TfrADODatabase::TfrADODatabase() = default;

std::unique_ptr<report::TfrView> TfrADODatabase::Clone() const { return std::make_unique<TfrADODatabase>(*this); }

std::function<bool(std::string&)>& TfrADODatabase::Editor() {
  static std::function<bool(std::string&)> editor = [](std::string& text) { return EditConnectionString(text); };
  return editor;
}

void TfrADODatabase::SetConnected(bool connected) {
  if (!connected) {
    database_.reset();
    return;
  }
  if (database_) return;
  try {
    database_ = sql::Database::open(ConnectionLocation(ConnectionString));
  } catch (const std::exception& e) {
    // The message may quote the string: never with its password.
    throw std::runtime_error(Name + W(": не удается подключиться к базе данных: ") + e.what());
  }
}

const sql::Database& TfrADODatabase::Database() {
  SetConnected(true);
  return *database_;
}

void TfrADODatabase::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrNonVisualControl::ReadFields(s, version, mode);
  ConnectionString = s.String();
  fixupConnected_ = s.Bool();
}

void TfrADODatabase::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrNonVisualControl::WriteFields(s, mode);
  s.String(WithoutConnectionPassword(ConnectionString));
  s.Bool(Connected());
}

void TfrADODatabase::XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const {
  TfrNonVisualControl::XmlAttributes(attributes);
  attributes.emplace_back("ConnectionString", WithoutConnectionPassword(ConnectionString));
}

void TfrADODatabase::AfterLoad() {
  if (!fixupConnected_) return;
  try {
    SetConnected(true);
  } catch (const std::exception& e) {
    ReportLoadFailure(*this, e);
  }
}

void TfrADODatabase::DefineProperties(report::PropList& list) const {
  TfrNonVisualControl::DefineProperties(list);
  list.push_back(MakeProp("ConnectionString", PropType::String, report::pfEditor));
  list.push_back(MakeProp("Connected", PropType::Boolean));
}

std::optional<Value> TfrADODatabase::GetPropValue(std::string_view n) {
  if (n == "CONNECTIONSTRING") return MaskConnectionPassword(ConnectionString);
  if (n == "CONNECTED") return Connected();
  return TfrNonVisualControl::GetPropValue(n);
}

bool TfrADODatabase::SetPropValue(std::string_view n, const Value& v) {
  if (n == "CONNECTIONSTRING") {
    // A string read back masked and set again keeps its password.
    const std::string text = RestoreConnectionPassword(report::ToText(v), ConnectionString);
    if (text != ConnectionString) database_.reset();
    ConnectionString = text;
    return true;
  }
  if (n == "CONNECTED") {
    SetConnected(report::ToBool(v));
    return true;
  }
  return TfrNonVisualControl::SetPropValue(n, v);
}

bool TfrADODatabase::EditProperty(std::string_view n) {
  if (n != "CONNECTIONSTRING") return TfrNonVisualControl::EditProperty(n);
  const bool wasConnected = Connected();
  SetConnected(false);
  std::string shown = MaskConnectionPassword(ConnectionString);
  const bool confirmed = Editor()(shown);
  if (confirmed) ConnectionString = RestoreConnectionPassword(shown, ConnectionString);
  if (wasConnected) {
    try {
      SetConnected(true);
    } catch (const std::exception& e) {
      report::ShowMessageBox(W("Ошибка"), e.what(), ui::MessageIcon::Error);
    }
  }
  return confirmed;
}

// ---- TfrADORows --------------------------------------------------------------------------------

void TfrADORows::DoBeforeOpen() {
  if (!Fetch) throw data::DataError(W("Не указан источник данных"));
  fetched_ = Fetch();
  GetFieldDefs().Clear();
  for (const sql::ResultColumn& column : fetched_.columns) {
    const data::FieldType type = FieldTypeOf(column);
    GetFieldDefs().Add(column.name, type, data::IsTextType(type) && type != data::FieldType::Memo ? column.length : 0);
  }
  MemDataSet::DoBeforeOpen();
}

void TfrADORows::DoAfterOpen() {
  ReadOnly = false;
  EmptyDataSet();
  std::vector<data::Value> values;
  for (const auto& row : fetched_.rows) {
    values.clear();
    for (size_t i = 0; i < row.size() && i < fetched_.columns.size(); ++i)
      values.push_back(ADOFieldValue(row[i], fetched_.columns[i]));
    AppendRecord(values);
  }
  fetched_ = {};
  ReadOnly = true;
  First();
  MemDataSet::DoAfterOpen();
}

// ---- TfrADOCustomDataSet -----------------------------------------------------------------------

TfrADOCustomDataSet::TfrADOCustomDataSet() {
  rows_.ReadOnly = true;
  rows_.Fetch = [this] { return sql::query(FindDatabase().Database(), Statement()); };
  source_.SetDataSet(&rows_);
  SetDataSource(&source_);
}

TfrADOCustomDataSet::TfrADOCustomDataSet(const TfrADOCustomDataSet& other)
    : TfrDataSetControl(other), DatabaseName(other.DatabaseName) {
  rows_.ReadOnly = true;
  rows_.Fetch = [this] { return sql::query(FindDatabase().Database(), Statement()); };
  source_.SetDataSet(&rows_);
  SetDataSource(&source_);
}

TfrADOCustomDataSet::~TfrADOCustomDataSet() {
  SetDataSource(nullptr);
  source_.SetDataSet(nullptr);
}

TfrADODatabase& TfrADOCustomDataSet::FindDatabase() const {
  report::TfrReport* owner = Report();
  auto* database = owner ? dynamic_cast<TfrADODatabase*>(owner->FindObject(DatabaseName)) : nullptr;
  if (DatabaseName.empty() || !database) throw data::DataError(Name + W(": не найдена база данных '") + DatabaseName + "'");
  return *database;
}

void TfrADOCustomDataSet::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrDataSetControl::ReadFields(s, version, mode);
  DatabaseName = s.String();
  ReadSource(s);
  fixupActive_ = s.Bool();
}

void TfrADOCustomDataSet::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrDataSetControl::WriteFields(s, mode);
  s.String(DatabaseName);
  WriteSource(s);
  s.Bool(rows_.Active());
}

void TfrADOCustomDataSet::AfterLoad() {
  if (!fixupActive_) return;
  try {
    rows_.Open();
  } catch (const std::exception& e) {
    ReportLoadFailure(*this, e);
  }
}

void TfrADOCustomDataSet::DefineProperties(report::PropList& list) const {
  TfrDataSetControl::DefineProperties(list);
  report::PropInfo database = MakeProp("Database", PropType::String, report::pfChoices);
  database.choices = [this] {
    std::vector<std::string> names;
    if (report::TfrReport* owner = Report())
      for (const auto& page : owner->Pages)
        for (const auto& o : page->Objects)
          if (dynamic_cast<const TfrADODatabase*>(o.get())) names.push_back(o->Name);
    return JoinChoices(std::move(names));
  };
  list.push_back(std::move(database));
}

std::optional<Value> TfrADOCustomDataSet::GetPropValue(std::string_view n) {
  if (n == "DATABASE") return DatabaseName;
  return TfrDataSetControl::GetPropValue(n);
}

bool TfrADOCustomDataSet::SetPropValue(std::string_view n, const Value& v) {
  if (n == "DATABASE") {
    rows_.Close();
    DatabaseName = report::ToText(v);
    return true;
  }
  return TfrDataSetControl::SetPropValue(n, v);
}

// ---- TfrADOTable -------------------------------------------------------------------------------

std::string TfrADOTable::Statement() const {
  // The name enters the statement: a plain name only.
  if (!base::isIdentifier(TableName, 128)) throw data::DataError(Name + W(": недопустимое имя таблицы '") + TableName + "'");
  return "SELECT * FROM " + TableName;
}

void TfrADOTable::ReadSource(report::StreamReader& s) { TableName = s.String(); }
void TfrADOTable::WriteSource(report::StreamWriter& s) const { s.String(TableName); }

void TfrADOTable::XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const {
  TfrADOCustomDataSet::XmlAttributes(attributes);
  attributes.emplace_back("Database", DatabaseName);
  attributes.emplace_back("TableName", TableName);
}

void TfrADOTable::DefineProperties(report::PropList& list) const {
  TfrADOCustomDataSet::DefineProperties(list);
  report::PropInfo table = MakeProp("TableName", PropType::String, report::pfChoices);
  table.choices = [this] {
    // The tables of the database's folder, when it opens.
    std::vector<std::string> names;
    try {
      const sql::Database& db = FindDatabase().Database();
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(db.folder(), ec))
        if (entry.is_regular_file(ec) && base::equalNoCaseAscii(entry.path().extension().string(), ".dbf"))
          names.push_back(base::upper1251(entry.path().stem().string()));
    } catch (const std::exception&) {
      names.clear();
    }
    return JoinChoices(std::move(names));
  };
  list.push_back(std::move(table));
}

std::optional<Value> TfrADOTable::GetPropValue(std::string_view n) {
  if (n == "TABLENAME") return TableName;
  return TfrADOCustomDataSet::GetPropValue(n);
}

bool TfrADOTable::SetPropValue(std::string_view n, const Value& v) {
  if (n != "TABLENAME") return TfrADOCustomDataSet::SetPropValue(n, v);
  Rows().Close();
  TableName = report::ToText(v);
  return true;
}

// ---- TfrADOQuery -------------------------------------------------------------------------------

// The query engine answers only a SELECT here: a report reads, it never changes tables.
std::string TfrADOQuery::Statement() const { return report::JoinLines(SQL); }

void TfrADOQuery::ReadSource(report::StreamReader& s) { SQL = s.StringList(); }
void TfrADOQuery::WriteSource(report::StreamWriter& s) const { s.StringList(SQL); }

void TfrADOQuery::XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const {
  TfrADOCustomDataSet::XmlAttributes(attributes);
  attributes.emplace_back("Database", DatabaseName);
  attributes.emplace_back("SQL", report::JoinLines(SQL));
}

void TfrADOQuery::DefineProperties(report::PropList& list) const {
  TfrADOCustomDataSet::DefineProperties(list);
  list.push_back(MakeProp("SQL", PropType::Text, report::pfEditor));
}

std::optional<Value> TfrADOQuery::GetPropValue(std::string_view n) {
  if (n == "SQL") return report::JoinLines(SQL);
  return TfrADOCustomDataSet::GetPropValue(n);
}

bool TfrADOQuery::SetPropValue(std::string_view n, const Value& v) {
  if (n != "SQL") return TfrADOCustomDataSet::SetPropValue(n, v);
  Rows().Close();
  SQL = report::SplitLines(report::ToText(v));
  return true;
}

void RegisterADOObjects() {
  report::frRegisterBitmap("FR_ADODATABASE", DataObjectBitmap("DB"));
  report::frRegisterBitmap("FR_ADOTABLE", DataObjectBitmap("TAB"));
  report::frRegisterBitmap("FR_ADOQUERY", DataObjectBitmap("SQL"));
  report::frRegisterControl("TfrADODatabase", [] { return std::make_unique<TfrADODatabase>(); }, "FR_ADODATABASE",
                            W("Вставить компонент 'База данных ADO'"));
  report::frRegisterControl("TfrADOTable", [] { return std::make_unique<TfrADOTable>(); }, "FR_ADOTABLE",
                            W("Вставить компонент 'Таблица ADO'"));
  report::frRegisterControl("TfrADOQuery", [] { return std::make_unique<TfrADOQuery>(); }, "FR_ADOQUERY",
                            W("Вставить компонент 'Запрос ADO'"));
}

void UnRegisterADOObjects() {
  for (const char* name : {"TfrADODatabase", "TfrADOTable", "TfrADOQuery"}) report::frUnRegisterObject(name);
  for (const char* name : {"FR_ADODATABASE", "FR_ADOTABLE", "FR_ADOQUERY"}) report::frUnRegisterBitmap(name);
}

}  // namespace zorv
