/*
 * Places databases, tables and queries in a report as objects that can be edited, saved and
 * opened. A database object resolves its connection string and connects on demand; a data set
 * object finds it by name, and opening its rows runs the statement and copies the whole result
 * into memory. Loading takes two steps: the stream fills in names and flags, then AfterLoad
 * connects, links masters and opens rows once the other objects exist. Tables follow a master
 * through linked fields, queries by being run again with new parameter values. Saved and displayed
 * connection strings do not carry the password.
 */
#include "shell/reports/frADOObjects.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include <QApplication>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/report/exprbuilder.h"
#include "platform/report/hooks.h"
#include "platform/report/props.h"
#include "platform/report/registry.h"
#include "platform/report/report.h"
#include "platform/report/stream.h"
#include "platform/report/text.h"
#include "platform/report/engine.h"
#include "platform/report/fieldseditor.h"
#include "platform/ui/dialogs.h"
#include "shell/reports/frADOConnection.h"
#include "shell/reports/frDataControls.h"
#include "shell/reports/zalFRZDADataSet.h"
#include "shell/reports/zalFRZDAEditors.h"
#include "shell/reports/zcoConnectionStringEditor.h"
#include "shell/reportstore/data/zaldataset.h"

namespace zorv {

using report::MakeProp;
using report::PropType;
using report::Value;
using report::W;

namespace {

// The list is taken by value because it is sorted in place: B and A give "A;B", and an empty list
// gives an empty string.
std::string JoinChoices(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ";") + n;
  return out;
}

// An error while a loaded report opens its objects is reported and the load goes on.
void ReportLoadFailure(const report::TfrView& object, const std::exception& e) {
  // The object's name is put in front so the message tells which object failed. With no handler
  // installed the failure is dropped and loading continues.
  if (auto& handler = TzalDataSet::ApplicationExceptionHandler()) handler(std::runtime_error(object.Name + ": " + e.what()));
}

data::FieldType FieldTypeOf(const sql::ResultColumn& column) {
  switch (column.type) {
    // Decimals decide first, then the length. Nine digits reach 999999999, which fits 32 bits; ten
    // digits may not, so N(10,0) becomes LargeInt, while N(12,2) is Float.
    case 'N': return column.decimals > 0 ? data::FieldType::Float
                     : column.length > 9  ? data::FieldType::LargeInt
                                          : data::FieldType::Integer;
    case 'D': return data::FieldType::Date;
    case 'L': return data::FieldType::Boolean;
    case 'M': return data::FieldType::Memo;
    default: return data::FieldType::String;
  }
}

// A parameter's value as the query engine binds it.
xbase::Value EngineValue(const data::Param& param) {
  const data::Value& v = param.GetValue();
  // A null parameter binds as nil, before the type of its value is looked at.
  if (data::IsNull(v)) return {};
  switch (data::Param::TypeOf(v)) {
    case data::FieldType::Boolean: return xbase::Value::logical(param.AsBoolean());
    case data::FieldType::Date: return xbase::Value::date(param.AsDate().julian);
    case data::FieldType::DateTime: return xbase::Value::date(param.AsDateTime().julian);
    case data::FieldType::SmallInt:
    case data::FieldType::Integer:
    case data::FieldType::LargeInt: return xbase::Value::integer(param.AsInteger());
    case data::FieldType::Float:
    case data::FieldType::Currency: return xbase::Value::number(param.AsFloat(), 4);
    default: return xbase::Value::string(param.AsString());
  }
}

// Bytes from 128 up count as letters, so Cyrillic names in Windows-1251 work. The argument is
// unsigned because isalpha is undefined for negative values.
bool ParamNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 128; }
bool ParamNamePart(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 128; }

// Walks a statement: `place` gets each ":name" parameter (the offset of its ":" and its name),
// quoted text ('', "", []) and bracketed dates ({}) are passed over.
void ScanParams(std::string_view text, const std::function<void(size_t at, std::string_view name)>& place) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '\'' || c == '"' || c == '[' || c == '{') {
      const char close = c == '[' ? ']' : c == '{' ? '}' : c;
      const size_t end = text.find(close, i + 1);
      // A quote or bracket that is never closed ends the walk: what follows it counts as quoted,
      // so no parameter is reported from there on. A doubled quote inside a string needs no case
      // of its own, since 'it''s' passes as two quoted pieces side by side.
      if (end == std::string_view::npos) return;
      i = end;
      continue;
    }
    if (c != ':') continue;
    if (i + 1 < n && text[i + 1] == ':') {  // "::" is no parameter
      ++i;
      continue;
    }
    // A digit cannot start a name, so the colon in 12:30 is passed over.
    if (i + 1 >= n || !ParamNameStart(static_cast<unsigned char>(text[i + 1]))) continue;
    size_t j = i + 1;
    while (j < n && ParamNamePart(static_cast<unsigned char>(text[j]))) ++j;
    place(i, text.substr(i + 1, j - i - 1));
    // Stops on the last character of the name, because the loop's own step moves past it.
    i = j - 1;
  }
}

}  // namespace

// Names come in the order of their first use and in that spelling: a text with :Id and later :ID
// gives the single name Id.
std::vector<std::string> StatementParamNames(std::string_view statement) {
  std::vector<std::string> names;
  ScanParams(statement, [&](size_t, std::string_view name) {
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return base::equalNoCase1251(n, name); }))
      names.emplace_back(name);
  });
  return names;
}

// Swaps the colon alone and leaves the name, so "CODE=:Id" becomes "CODE=?Id" with its length
// unchanged. The names left in the text are what StatementParams supplies values for. Colons in
// quoted text stay, since ScanParams passes over them.
std::string EngineStatement(std::string_view statement) {
  std::string out(statement);
  // Places from the end, so the offsets before stay right.
  std::vector<size_t> places;
  ScanParams(statement, [&](size_t at, std::string_view) { places.push_back(at); });
  for (auto it = places.rbegin(); it != places.rend(); ++it) out[*it] = '?';
  return out;
}

// Converts a fetched cell to the type FieldTypeOf gave its column, so values agree with the field
// definitions made in DoBeforeOpen. Nil becomes null. A cell of another kind than its column does
// not raise here for integers, dates and logicals: it gives 0, day number 0 or false.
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

// Returns a reference to one function shared by all database objects, so assigning to it replaces
// the dialog for the whole program. The function edits the text in place and returns whether it
// was confirmed.
std::function<bool(std::string&)>& TfrADODatabase::Editor() {
  static std::function<bool(std::string&)> editor = [](std::string& text) { return EditConnectionString(text); };
  return editor;
}

// Asking for a connection that is already open does nothing, so callers may ask freely.
// ConnectionLocation runs at each real connect, which means a data-link file is read again then
// and not when the string is set.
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

// Connects at first use and raises when that fails. The reference should not be kept across
// SetConnected(false) or a change of the string, as both reset what it refers to.
const sql::Database& TfrADODatabase::Database() {
  SetConnected(true);
  return *database_;
}

void TfrADODatabase::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrNonVisualControl::ReadFields(s, version, mode);
  ConnectionString = s.String();
  // The flag is just remembered here; AfterLoad acts on it, so a database that cannot be reached
  // does not interrupt the reading of the stream.
  fixupConnected_ = s.Bool();
}

void TfrADODatabase::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrNonVisualControl::WriteFields(s, mode);
  // Fields go out in the order ReadFields takes them. The password pairs are left out, so a loaded
  // object has none until the string is set or edited again.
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
  // Property names are compared in upper case, so callers pass them that way. The value handed out
  // is masked; SetPropValue undoes the mask.
  if (n == "CONNECTIONSTRING") return MaskConnectionPassword(ConnectionString);
  if (n == "CONNECTED") return Connected();
  return TfrNonVisualControl::GetPropValue(n);
}

bool TfrADODatabase::SetPropValue(std::string_view n, const Value& v) {
  if (n == "CONNECTIONSTRING") {
    // A string read back masked and set again keeps its password.
    const std::string text = RestoreConnectionPassword(report::ToText(v), ConnectionString);
    // The comparison uses the restored text: setting the masked string back unchanged keeps the
    // connection open, while a real change drops it. The new string is not tried until the next
    // connect.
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
  // Disconnects before the dialog so that the reconnect below uses the edited string. It
  // reconnects after a cancel too, since the connection was dropped either way. A failed reconnect
  // is shown, and the edit still counts as confirmed.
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
  // The query runs before the data set opens because the result's columns define its fields. The
  // rows wait in fetched_ until DoAfterOpen can append them.
  fetched_ = Fetch();
  GetFieldDefs().Clear();
  for (const sql::ResultColumn& column : fetched_.columns) {
    const data::FieldType type = FieldTypeOf(column);
    // Only plain text fields get a size: a character column of 20 is added with 20, while numbers,
    // dates and memos get 0.
    GetFieldDefs().Add(column.name, type, data::IsTextType(type) && type != data::FieldType::Memo ? column.length : 0);
  }
  MemDataSet::DoBeforeOpen();
}

void TfrADORows::DoAfterOpen() {
  // The rows are read-only to the report, so the lock is lifted just while they are filled in.
  ReadOnly = false;
  EmptyDataSet();
  std::vector<data::Value> values;
  for (const auto& row : fetched_.rows) {
    values.clear();
    // Values are matched to columns by position; the double bound keeps a row longer than the
    // column list from reading past it.
    for (size_t i = 0; i < row.size() && i < fetched_.columns.size(); ++i)
      values.push_back(ADOFieldValue(row[i], fetched_.columns[i]));
    AppendRecord(values);
  }
  // Frees the fetched copy, as the records now hold the data. First() then puts the cursor back at
  // the start, since appending moves it.
  fetched_ = {};
  ReadOnly = true;
  First();
  MemDataSet::DoAfterOpen();
}

// ---- TfrADOCustomDataSet -----------------------------------------------------------------------

TfrADOCustomDataSet::TfrADOCustomDataSet() {
  rows_.ReadOnly = true;
  // Nothing is fetched here: the function runs at each opening, so it picks up the database,
  // statement and parameters as they are then.
  rows_.Fetch = [this] { return sql::query(FindDatabase().Database(), Statement(), StatementParams()); };
  source_.SetDataSet(&rows_);
  SetDataSource(&source_);
}

TfrADOCustomDataSet::TfrADOCustomDataSet(const TfrADOCustomDataSet& other)
    : TfrDataSetControl(other), DatabaseName(other.DatabaseName), MasterName(other.MasterName) {
  // The rows are set up anew and not copied: Fetch captures this, and a copied function would go
  // on querying through the other object. The copy therefore starts closed, with the filter
  // carried over.
  rows_.ReadOnly = true;
  rows_.Fetch = [this] { return sql::query(FindDatabase().Database(), Statement(), StatementParams()); };
  rows_.SetFilterText(other.Filter());
  rows_.SetFiltered(!other.Filter().empty());
  source_.SetDataSet(&rows_);
  SetDataSource(&source_);
}

TfrADOCustomDataSet::~TfrADOCustomDataSet() {
  // The base class is destroyed after this class's members, so its pointer to source_ is cleared
  // first, and then the source lets go of rows_.
  SetDataSource(nullptr);
  source_.SetDataSet(nullptr);
}

void TfrADOCustomDataSet::SetFilter(const std::string& text) {
  // An empty filter also switches filtering off, so the stored text and the switch stay in step.
  rows_.SetFilterText(text);
  rows_.SetFiltered(!text.empty());
}

data::DataSource* TfrADOCustomDataSet::MasterSource() const {
  // The master is looked up by name at each call among the objects of the same parent, unlike the
  // database, which is sought in the whole report. An unknown name, an object of another kind and
  // the object itself all give null, which means no master.
  if (MasterName.empty() || !Parent) return nullptr;
  auto* master = dynamic_cast<report::TfrDataSetControl*>(Parent->FindObject(MasterName));
  return master && master != this ? master->GetDataSource() : nullptr;
}

TfrADODatabase& TfrADOCustomDataSet::FindDatabase() const {
  report::TfrReport* owner = Report();
  auto* database = owner ? dynamic_cast<TfrADODatabase*>(owner->FindObject(DatabaseName)) : nullptr;
  if (DatabaseName.empty() || !database) throw data::DataError(Name + W(": не найдена база данных '") + DatabaseName + "'");
  return *database;
}

std::vector<std::string> TfrADOCustomDataSet::RowFieldNames() {
  // Field names are known only once the rows are open, so closed rows are opened for the while and
  // this can raise like any opening.
  const bool wasOpen = rows_.Active();
  if (!wasOpen) rows_.Open();
  std::vector<std::string> names = report::DataSetFieldNames(rows_);
  if (!wasOpen) rows_.Close();
  return names;
}

void TfrADOCustomDataSet::ReadFields(report::StreamReader& s, uint8_t version, const report::StreamMode& mode) {
  TfrDataSetControl::ReadFields(s, version, mode);
  DatabaseName = s.String();
  ReadSource(s);
  fixupActive_ = s.Bool();
  // Streams before version 2 end at the active flag: they hold no filter, master name or links.
  if (version < 2) return;
  const std::string filter = s.String();
  // A filter that is refused is reported and reading goes on, because the master name and the
  // links still follow in the stream.
  try {
    SetFilter(filter);
  } catch (const std::exception& e) {
    ReportLoadFailure(*this, e);
  }
  MasterName = s.String();
  ReadLinks(s);
}

void TfrADOCustomDataSet::WriteFields(report::StreamWriter& s, const report::StreamMode& mode) const {
  TfrDataSetControl::WriteFields(s, mode);
  s.String(DatabaseName);
  WriteSource(s);
  s.Bool(rows_.Active());
  s.String(Filter());
  s.String(MasterName);
  WriteLinks(s);
}

void TfrADOCustomDataSet::XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const {
  TfrDataSetControl::XmlAttributes(attributes);
  attributes.emplace_back("Database", DatabaseName);
  if (!Filter().empty()) attributes.emplace_back("Filter", Filter());
  if (!MasterName.empty()) attributes.emplace_back("MasterSource", MasterName);
}

void TfrADOCustomDataSet::AfterLoad() {
  // The master may come later in the stream: followed once all objects are read.
  try {
    // Linking comes before opening so that the first opening already follows the master; a query
    // without expressions takes its parameter values from there.
    LinkMaster();
    if (fixupActive_) rows_.Open();
  } catch (const std::exception& e) {
    ReportLoadFailure(*this, e);
  }
}

void TfrADOCustomDataSet::DefineProperties(report::PropList& list) const {
  TfrDataSetControl::DefineProperties(list);
  report::PropInfo database = MakeProp("Database", PropType::String, report::pfChoices);
  // The list is built when asked for, so it shows the databases the report holds at that moment.
  // It captures this and must not outlive the object.
  database.choices = [this] {
    std::vector<std::string> names;
    if (report::TfrReport* owner = Report())
      for (const auto& page : owner->Pages)
        for (const auto& o : page->Objects)
          if (dynamic_cast<const TfrADODatabase*>(o.get())) names.push_back(o->Name);
    return JoinChoices(std::move(names));
  };
  list.push_back(std::move(database));
  list.push_back(MakeProp("Filter", PropType::String, report::pfEditor));
  report::PropInfo master = MakeProp("MasterSource", PropType::String, report::pfChoices);
  master.choices = [this] { return DialogDataSetNames(*this); };
  list.push_back(std::move(master));
}

std::optional<Value> TfrADOCustomDataSet::GetPropValue(std::string_view n) {
  if (n == "DATABASE") return DatabaseName;
  if (n == "FILTER") return Filter();
  if (n == "MASTERSOURCE") return MasterName;
  return TfrDataSetControl::GetPropValue(n);
}

bool TfrADOCustomDataSet::SetPropValue(std::string_view n, const Value& v) {
  if (n == "DATABASE") {
    // The rows came from the former database, so they are closed; the new name is looked up at the
    // next opening.
    rows_.Close();
    DatabaseName = report::ToText(v);
    return true;
  }
  if (n == "FILTER") {
    SetFilter(report::ToText(v));
    return true;
  }
  if (n == "MASTERSOURCE") {
    MasterName = report::ToText(v);
    LinkMaster();
    return true;
  }
  return TfrDataSetControl::SetPropValue(n, v);
}

bool TfrADOCustomDataSet::EditProperty(std::string_view n) {
  if (n != "FILTER") return TfrDataSetControl::EditProperty(n);
  std::vector<std::string> fields;
  try {
    // The filter builder needs the field names, so a data set that cannot be opened cannot have
    // its filter edited. Cancelling gives nullopt and leaves the filter as it was.
    fields = RowFieldNames();
  } catch (const std::exception& e) {
    report::ShowMessageBox(W("Ошибка"), e.what(), ui::MessageIcon::Error);
    return false;
  }
  const std::optional<std::string> text = report::BuildFilter(fields, Filter(), QApplication::activeWindow());
  if (!text) return false;
  try {
    SetFilter(*text);
  } catch (const std::exception& e) {
    report::ShowMessageBox(W("Ошибка"), e.what(), ui::MessageIcon::Error);
    return false;
  }
  return true;
}

// ---- TfrADOTable -------------------------------------------------------------------------------

std::string TfrADOTable::Statement() const {
  // The name enters the statement: a plain name only.
  if (!base::isIdentifier(TableName, 128)) throw data::DataError(Name + W(": недопустимое имя таблицы '") + TableName + "'");
  return "SELECT * FROM " + TableName;
}

void TfrADOTable::ReadSource(report::StreamReader& s) { TableName = s.String(); }
void TfrADOTable::WriteSource(report::StreamWriter& s) const { s.String(TableName); }
// The lines are stored unchecked; AfterLoad reaches LinkMaster, which checks them once the master
// can be found.
void TfrADOTable::ReadLinks(report::StreamReader& s) { MasterFields = s.StringList(); }
void TfrADOTable::WriteLinks(report::StreamWriter& s) const { s.StringList(MasterFields); }

namespace {

// "DETAIL=MASTER" lines as the two lists of field names "A;B" (raises for a line without both).
std::pair<std::string, std::string> SplitFieldLinks(const std::string& object, const std::vector<std::string>& links) {
  std::string details, masters;
  for (const std::string& link : links) {
    const size_t eq = link.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == link.size())
      throw data::DataError(object + W(": неверная связь полей '") + link + "'");
    // The two lists are paired by position: the lines CODE=ID and NUM=NO give "CODE;NUM" and
    // "ID;NO". A line such as "=ID" or "CODE=" raises.
    details += (details.empty() ? "" : ";") + link.substr(0, eq);
    masters += (masters.empty() ? "" : ";") + link.substr(eq + 1);
  }
  return {details, masters};
}

}  // namespace

void TfrADOTable::SetMasterFields(std::vector<std::string> links) {
  // Called for its check alone: a bad line raises here, before MasterFields is touched.
  SplitFieldLinks(Name, links);
  MasterFields = std::move(links);
  LinkMaster();
}

void TfrADOTable::LinkMaster() {
  const auto [details, masters] = SplitFieldLinks(Name, MasterFields);
  // The master is detached while the two field lists change, so they are not applied half updated.
  // It is attached again only when there are links; a master name without links does not restrict
  // the rows.
  Rows().SetMasterSource(nullptr);
  Rows().SetDetailFields(details);
  Rows().SetMasterFields(masters);
  if (!MasterFields.empty()) Rows().SetMasterSource(MasterSource());
}

void TfrADOTable::XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const {
  TfrADOCustomDataSet::XmlAttributes(attributes);
  attributes.emplace_back("TableName", TableName);
  if (!MasterFields.empty()) attributes.emplace_back("MasterFields", report::JoinLines(MasterFields));
}

void TfrADOTable::DefineProperties(report::PropList& list) const {
  TfrADOCustomDataSet::DefineProperties(list);
  report::PropInfo table = MakeProp("TableName", PropType::String, report::pfChoices);
  table.choices = [this] {
    // The tables of the database's folder, when it opens.
    std::vector<std::string> names;
    try {
      const sql::Database& db = FindDatabase().Database();
      // With the error code passed in, a folder that cannot be listed gives an empty list and not
      // an exception. The file goods.dbf is offered as GOODS.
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
  list.push_back(MakeProp("MasterFields", PropType::String, report::pfEditor));
}

std::optional<Value> TfrADOTable::GetPropValue(std::string_view n) {
  if (n == "TABLENAME") return TableName;
  if (n == "MASTERFIELDS") return report::JoinLines(MasterFields);
  return TfrADOCustomDataSet::GetPropValue(n);
}

bool TfrADOTable::SetPropValue(std::string_view n, const Value& v) {
  if (n == "MASTERFIELDS") {
    SetMasterFields(report::SplitLines(report::ToText(v)));
    return true;
  }
  if (n != "TABLENAME") return TfrADOCustomDataSet::SetPropValue(n, v);
  Rows().Close();
  TableName = report::ToText(v);
  return true;
}

bool TfrADOTable::EditProperty(std::string_view n) {
  if (n != "MASTERFIELDS") return TfrADOCustomDataSet::EditProperty(n);
  data::DataSource* master = MasterSource();
  if (!master || !master->GetDataSet()) {
    report::ShowMessageBox(W("Ошибка"), Name + W(": не указан основной источник данных (MasterSource)"), ui::MessageIcon::Error);
    return false;
  }
  FieldsLinkTarget target;
  target.name = Name;
  target.names = [this] { return RowFieldNames(); };
  target.links = MasterFields;
  // The form hands its links to SetMasterFields, so they are checked and the master linked again
  // as if the property had been set.
  target.apply = [this](const std::vector<std::string>& links) { SetMasterFields(links); };
  // The editor offers the master's fields: a closed master is opened for the while.
  data::DataSet& masterRows = *master->GetDataSet();
  const bool masterWasOpen = masterRows.Active();
  if (!masterWasOpen) try {
      masterRows.Open();
    } catch (const std::exception& e) {
      report::ShowMessageBox(W("Ошибка"), e.what(), ui::MessageIcon::Error);
      return false;
    }
  TzalFRZDAFieldsLinkForm form(masterRows, std::move(target), QApplication::activeWindow());
  const bool accepted = ui::runModal(form) == QDialog::Accepted;
  if (!masterWasOpen) masterRows.Close();
  return accepted;
}

// ---- TfrADOQuery -------------------------------------------------------------------------------

TfrADOQuery::TfrADOQuery() : masterLink_(&Rows()) {
  // The link calls back when the master moves. The function captures this, which is why the copy
  // constructor installs its own.
  masterLink_.OnMasterChange = [this] { MasterMoved(); };
}

TfrADOQuery::TfrADOQuery(const TfrADOQuery& other)
    : TfrADOCustomDataSet(other), TfrParamsObject(other), Params(other.Params), sql_(other.sql_), masterLink_(&Rows()) {
  masterLink_.OnMasterChange = [this] { MasterMoved(); };
}

void TfrADOQuery::MasterMoved() {
  // The rows are read again with the master's new values.
  if (!Rows().Active()) return;
  // Reopening runs Fetch again, and with it EvaluateParams, which reads the master's current
  // record. Closed rows stay closed and take the values when they open.
  Rows().Close();
  Rows().Open();
}

TfrADOQuery::~TfrADOQuery() { masterLink_.SetDataSource(nullptr); }

void TfrADOQuery::SetSQL(std::vector<std::string> lines) {
  // Rebuilds the parameter list from the new text. A parameter whose name is still there keeps its
  // type and its bound flag but not its value, which is computed at each opening. Changing ":A,
  // :B" to ":A" drops B and its expression.
  Rows().Close();
  sql_ = std::move(lines);
  data::Params next;
  for (const std::string& name : StatementParamNames(report::JoinLines(sql_))) {
    data::Param& param = next.CreateParam(data::FieldType::Unknown, name, data::ParamKind::Input);
    if (const data::Param* old = Params.FindParam(name)) {
      param.DataType = old->DataType;
      param.Bound = old->Bound;
    }
  }
  // Expressions of parameters the text no longer has go with them.
  std::erase_if(ParamExpressions, [&](const auto& e) { return !next.FindParam(e.first); });
  Params = next;
}

void TfrADOQuery::LinkMaster() { masterLink_.SetDataSource(MasterSource()); }

void TfrADOQuery::EvaluateParams() {
  // Expressions are computed first; the loop then fills the remaining parameters from the master's
  // fields of the same name. With no expression and no active master holding such a field, opening
  // the query fails with the parameter's name.
  EvaluateParamExpressions(*this, Params, [](report::TfrEngine& engine, data::Param& param, const std::string& expression) {
    param.SetValue(engine.EvaluateText(expression));
  });
  for (const auto& p : Params) {
    data::Param& param = *p;
    if (TakesExpression(param)) {
      if (ParamExpression(param).empty())
        throw data::DataError(Name + W(": не задано выражение параметра '") + param.Name() + "'");
      continue;
    }
    data::DataSet* master = masterLink_.Active() ? masterLink_.GetDataSet() : nullptr;
    data::Field* field = master ? master->FindField(param.Name()) : nullptr;
    if (!field)
      throw data::DataError(Name + W(": параметр '") + param.Name() + W("' не найден в основном источнике данных"));
    param.AssignFieldValue(*field, field->AsVariant());
  }
}

sql::Params TfrADOQuery::StatementParams() {
  EvaluateParams();
  sql::Params bound;
  for (const auto& p : Params) {
    // Converts through a temporary parameter, so the one in Params keeps its own value. Null
    // values and parameters with no chosen type are bound as they are. The key is the upper-case
    // name: a value for :Code is bound as CODE.
    if (p->DataType != data::FieldType::Unknown && !p->IsNull()) {
      // The chosen type: the value is converted (raises naming the parameter when it cannot be).
      data::Param typed(p->Name(), data::ParamKind::Input, p->DataType);
      typed.SetValue(p->GetValue());
      bound.named[base::asciiUpper(p->Name())] = EngineValue(typed);
    } else {
      bound.named[base::asciiUpper(p->Name())] = EngineValue(*p);
    }
  }
  return bound;
}

// The query engine answers only a SELECT here: a report reads, it never changes tables.
std::string TfrADOQuery::Statement() const { return EngineStatement(report::JoinLines(sql_)); }

// Goes through SetSQL so that Params already holds the statement's names when ReadLinks looks them
// up.
void TfrADOQuery::ReadSource(report::StreamReader& s) { SetSQL(s.StringList()); }
void TfrADOQuery::WriteSource(report::StreamWriter& s) const { s.StringList(sql_); }

void TfrADOQuery::ReadLinks(report::StreamReader& s) {
  ParamExpressions.clear();
  const uint16_t count = s.Word();
  for (uint16_t i = 0; i < count; ++i) {
    const std::string name = s.String();
    const uint16_t typeIndex = s.Word();
    const bool fromExpression = s.Bool();
    const std::string expression = s.String();
    data::Param* param = Params.FindParam(name);
    // All four values of the entry have been read by now, so skipping it leaves the stream at the
    // next entry. WriteLinks writes them in the same order.
    if (!param) continue;  // the text has no such place any more
    param->DataType = ZDAParamTypeOf(typeIndex);
    SetTakesExpression(*param, fromExpression);
    SetParamExpression(*param, expression);
  }
}

void TfrADOQuery::WriteLinks(report::StreamWriter& s) const {
  s.Word(uint16_t(Params.Count()));
  for (const auto& p : Params) {
    s.String(p->Name());
    s.Word(uint16_t(ZDAParamTypeIndex(p->DataType)));
    s.Bool(TakesExpression(*p));
    s.String(ParamExpression(*p));
  }
}

void TfrADOQuery::XmlAttributes(std::vector<std::pair<std::string, std::string>>& attributes) const {
  TfrADOCustomDataSet::XmlAttributes(attributes);
  attributes.emplace_back("SQL", report::JoinLines(sql_));
  if (Params.Empty()) return;
  std::vector<std::pair<std::string, data::FieldType>> params;
  std::vector<std::pair<std::string, std::string>> expressions;
  for (const auto& p : Params) {
    params.emplace_back(p->Name(), p->DataType);
    expressions.emplace_back(p->Name(), ParamExpression(*p));
  }
  attributes.emplace_back("Propdata", ZDAParamsPropDataHex(params, expressions));
}

void TfrADOQuery::DefineProperties(report::PropList& list) const {
  TfrADOCustomDataSet::DefineProperties(list);
  list.push_back(MakeProp("SQL", PropType::Text, report::pfEditor));
  list.push_back(MakeProp("Params", PropType::String, report::pfEditor));
}

std::optional<Value> TfrADOQuery::GetPropValue(std::string_view n) {
  if (n == "SQL") return report::JoinLines(sql_);
  if (n == "PARAMS") {
    std::vector<std::string> names;
    for (const auto& p : Params) names.push_back(p->Name());
    return report::JoinLines(names);
  }
  return TfrADOCustomDataSet::GetPropValue(n);
}

bool TfrADOQuery::SetPropValue(std::string_view n, const Value& v) {
  if (n != "SQL") return TfrADOCustomDataSet::SetPropValue(n, v);
  SetSQL(report::SplitLines(report::ToText(v)));
  return true;
}

bool TfrADOQuery::EditProperty(std::string_view n) {
  if (n != "PARAMS") return TfrADOCustomDataSet::EditProperty(n);
  if (Params.Empty()) return false;
  // The form works on this object directly, so both the parameters and their expressions are saved
  // first and put back on cancel.
  const data::Params saved = Params;
  const auto expressions = ParamExpressions;
  TzalFRZDAParamsForm form(*this, QApplication::activeWindow());
  form.setWindowTitle(base::toQString(Name + W(" параметры")));
  if (ui::runModal(form) != QDialog::Accepted) {
    Params = saved;
    ParamExpressions = expressions;
    return false;
  }
  // Open rows were fetched with the former values; closing them makes the next opening bind the
  // new ones.
  Rows().Close();
  return true;
}

// The bitmap names given to the controls must match those registered just above, and the class
// names must match the lists in UnRegisterADOObjects.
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
  // The controls are removed before the bitmaps they refer to, the reverse of registration.
  for (const char* name : {"TfrADODatabase", "TfrADOTable", "TfrADOQuery"}) report::frUnRegisterObject(name);
  for (const char* name : {"FR_ADODATABASE", "FR_ADOTABLE", "FR_ADOQUERY"}) report::frUnRegisterBitmap(name);
}

}  // namespace zorv
