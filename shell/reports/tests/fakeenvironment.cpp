/*
 * Answers the reports' data requests from tables held in memory, so tests need no data server. The
 * constructor fills the tables and values, and ReadAll turns a table's texts into typed rows or
 * works out one of two known queries by hand. Each table or query request is logged in reads
 * before it is answered, so failed ones are seen too. The maps are public, and a test may change
 * them before the code under test reads them.
 */
#include "fakeenvironment.h"

#include <algorithm>
#include <stdexcept>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/data/format.h"
#include "platform/report/values.h"

namespace zorv::test {
namespace {

// An empty number becomes a null value, while a text that does not parse becomes 0. Decimals
// decide between an integer and a float. Character texts are padded to the column's length but
// never cut when longer.
data::Value Cell(const demo::ReferenceColumn& column, const std::string& text) {
  switch (column.type) {
    case 'N': {
      if (text.empty()) return data::Value{};
      if (column.decimals == 0) return data::ParseInteger(text).value_or(0);
      return data::ParseFloat(text).value_or(0);
    }
    case 'L': return text == "T" || text == ".T.";
    case 'D': return data::Date{base::stod(text).value_or(0)};
    default: {
      std::string padded = text;  // character columns come padded, as the server sends them
      if (int(padded.size()) < column.length) padded.resize(size_t(column.length), ' ');
      return padded;
    }
  }
}

// A row may be shorter than the column list: the absent cells are read as empty text, which gives
// null for numbers and blanks for character columns.
ReadAllResult Rows(const demo::ReferenceTable& table) {
  ReadAllResult r;
  for (const auto& c : table.columns) r.fields.emplace_back(c.name, c.type);
  for (const auto& row : table.rows) {
    std::vector<data::Value> values;
    for (size_t i = 0; i < table.columns.size(); ++i) values.push_back(Cell(table.columns[i], i < row.size() ? row[i] : ""));
    r.rows.push_back(std::move(values));
  }
  return r;
}

std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

FakeEnvironment::FakeEnvironment() {
  for (const auto& t : demo::ReportSystemTables()) tables[t.name] = t;
  for (const auto& t : demo::ReportEnterpriseTables()) tables[t.name] = t;
  tables["label"] = {"label",
                     {{"LBL_GUID", 'C', 38}, {"LBL_NAME", 'C', 100}, {"LBL_ID", 'N', 10}, {"LBL_CODE", 'C', 12}},
                     {{"{00000000-0000-0000-0000-000000000001}", base::utf8ToCp1251("Другое"), "1", ""},
                      {"{5D1A6C2E-0000-4000-8000-0000000000DB}", base::utf8ToCp1251("Демонстрационное предприятие"), "7",
                       "7701234567"}}};
  // DataBaseGUID is the GUID of the second label row in lower case, so finding that row takes a
  // comparison that ignores case.
  values = {{"UserCode", "ADMIN"},
            {"UserName", base::utf8ToCp1251("Администратор")},
            {"ProPath", "/zorv/data/PRO/"},
            {"ProFileName", "ZORV5PRO.DBC"},
            {"DatabasePath", "/zorv/data/DEMO/"},
            {"DatabaseFileName", "zorv5.dbc"},
            {"ZorvDBType", "N"},
            {"DataBaseGUID", "{5d1a6c2e-0000-4000-8000-0000000000db}"}};
}

ReadAllResult FakeEnvironment::ReadAll(const std::string& dataServerClass, const std::vector<data::Value>& parameters) {
  if (parameters.empty()) throw std::runtime_error("no parameters");
  std::string first = report::ToText(parameters[0]);
  if (dataServerClass == "zdfTableDS") {
    // Lower-casing comes before the prefix test, so any case of "zorv5pro!" is dropped (9
    // characters) and the rest matches the lower-case keys.
    std::string name = base::lower1251(first);
    if (name.rfind("zorv5pro!", 0) == 0) name = name.substr(9);
    reads.push_back(name);
    auto it = tables.find(name);
    if (it == tables.end()) throw std::runtime_error("File '" + name + ".dbf' does not exist.");
    return Rows(it->second);
  }
  if (dataServerClass != "zdfQueryDS") throw std::runtime_error("unknown class " + dataServerClass);
  reads.push_back("query");
  // Queries are recognised by a piece of their text, so a change in the library's wording ends in
  // the "unexpected query" error below.
  if (first.find("from zorv5pro!number order by code,number") != std::string::npos) {
    ReadAllResult r = Rows(tables.at("number"));
    std::stable_sort(r.rows.begin(), r.rows.end(), [](const auto& a, const auto& b) {
      int byCode = report::CompareReportValues(a[0], b[0]);
      return byCode != 0 ? byCode < 0 : report::ToInt64(a[1]) < report::ToInt64(b[1]);
    });
    // Only the headings are replaced. The rows keep the table's column order, so that order has to
    // match these five names.
    r.fields = {{"code", 'C'}, {"number", 'N'}, {"rod1", 'C'}, {"rod2", 'C'}, {"rod3", 'C'}};
    return r;
  }
  if (first.find("from plan_sch LEFT JOIN vid_sch") != std::string::npos) {
    // iif(!EMPTY(vid_scheta) AND !EMPTY(code), code + SUBSTR(schet, 3), schet)
    ReadAllResult r;
    r.fields = {{"schet", 'C'}, {"result", 'C'}};
    for (const auto& account : tables.at("plan_sch").rows) {
      std::string printed = account[0];
      for (const auto& kind : tables.at("vid_sch").rows)
        if (!Trim(account[1]).empty() && Trim(kind[0]) == Trim(account[1]) && !Trim(kind[1]).empty())
          printed = kind[1] + account[0].substr(std::min<size_t>(2, account[0].size()));
      r.rows.push_back({account[0] + "      ", printed});
    }
    return r;
  }
  throw std::runtime_error("unexpected query: " + first);
}

std::string FakeEnvironment::Value(std::string_view key) const {
  auto it = values.find(std::string(key));
  return it == values.end() ? std::string() : it->second;
}

// The routine is only stored; a test runs it from the routines list when it wants the "after open"
// moment.
void FakeEnvironment::AddAfterOpenRoutine(bool system, const void* owner, std::function<void()> routine) {
  routines.push_back({system, owner, std::move(routine)});
}

void FakeEnvironment::RemoveAfterOpenRoutines(const void* owner) {
  std::erase_if(routines, [&](const Routine& r) { return r.owner == owner; });
}

// The parameter hides the member of the same name: the procedure changes the caller's values in
// place, not the environment's.
void FakeEnvironment::RunProcedure(const std::string& name, std::vector<data::Value>& values) {
  auto it = procedures.find(name);
  if (it == procedures.end()) return TzalReportEnvironment::RunProcedure(name, values);
  it->second(values);
}

}  // namespace zorv::test
