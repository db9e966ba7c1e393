/*
 * Resolves a library and class name to something that can run, describes its parameters and runs
 * it. BindClass comes first and yields the BoundClass that ParamDefs and RunClass take. The two
 * built-in kinds go to the SQL engine as a query text or a program; the script kinds call a
 * function in a module file through runFunction, with the parameter directions that ParamDefs
 * reports. Engine calls are made inside a CallScope on the session state.
 */
#include "platform/dataserver/classes.h"

#include <cctype>
#include <regex>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/dataserver/convert.h"
#include "platform/dataserver/errors.h"
#include "platform/sql/lexer.h"
#include "platform/sql/procedure.h"

namespace zorv::dataserver {

namespace {

// Table, field and class names.
bool isName(std::string_view s) { return base::isIdentifier(s, 128); }

[[noreturn]] void unknownClass(std::string_view library, std::string_view name) {
  throw ServerError(W("Неизвестный класс источника данных: ") +
                    (library.empty() ? std::string(name) : std::string(library) + "." + std::string(name)));
}

// Whether the module's text defines a function of that name (FUNCTION or PROCEDURE, any case).
bool definesFunction(const std::string& modulePath, const std::string& function) {
  auto text = base::readFile(modulePath);
  // An unreadable module counts as one without the function, so BindClass reports an unknown
  // class.
  if (!text) return false;
  // The name goes into the pattern unescaped, so it must be a plain identifier; BindClass checks
  // that beforehand. The tail demands a bracket or the line's end, so looking for GetOrder does
  // not match "function GetOrders(".
  std::regex re("^[ \\t]*(static[ \\t]+)?(function|procedure)[ \\t]+" + function + "[ \\t]*(\\(|$)",
                std::regex::icase | std::regex::multiline);
  return std::regex_search(*text, re);
}

sql::ProcParam procParam(const Variant& value, int direction) {
  sql::ProcParam p;
  p.direction = direction;
  p.value = ToXbase(value);
  return p;
}

// Runs a procedure or folder class function; output parameters back into `args`.
sql::ProcOutcome runFunction(SessionState& state, const BoundClass& c, const std::string& function, Variant* args,
                             const std::vector<int>& directions) {
  auto db = c.kind == BoundClass::Kind::Procedure ? state.ProDatabase() : state.CurrentDatabase();
  std::vector<sql::ProcParam> params;
  // Arguments beyond the known directions go in as in/out: with two directions and three
  // arguments, the third is copied back too. A null args means a call without parameters.
  if (args)
    for (size_t i = 0; i < args->items().size(); ++i)
      params.push_back(procParam(args->items()[i], i < directions.size() ? directions[i] : sql::kDirInOut));
  sql::ProcOutcome out;
  {
    // The inner block ends the scope before an error is thrown or results are copied back.
    CallScope scope(state);
    out = sql::runModuleProcedure(*db, c.module, function, std::move(params));
  }
  if (out.error) ThrowProcedureFailure(out);
  // Input parameters keep the caller's value. The old argument is handed over as the model, so
  // that bytes return as bytes and not as text.
  if (args)
    for (size_t i = 0; i < out.params.size(); ++i)
      if (out.params[i].direction != sql::kDirIn) args->items()[i] = FromXbase(out.params[i].value, args->items()[i]);
  return out;
}

std::string textArg(const Variant& args, size_t i) {
  const auto& items = args.items();
  // A missing, empty or null argument reads as an empty string, so callers may leave out trailing
  // ones.
  return i < items.size() && !items[i].isEmptyOrNull() ? items[i].asText() : std::string();
}

// "zdfTableDS": (table, key field, key value, order).
sql::QueryResult runTable(SessionState& state, const Variant& args, bool structureOnly) {
  std::string table = base::trimmed(textArg(args, 0));
  std::string key = base::trimmed(textArg(args, 1));
  std::string order = base::trimmed(textArg(args, 3));
  size_t bang = table.find('!');
  // Table and field names cannot be bound as parameters and become part of the SQL text, so they
  // must be identifiers. "stock!goods" is checked as "stock" and "goods".
  if (!(isName(table) || (bang != std::string::npos && isName(table.substr(0, bang)) && isName(table.substr(bang + 1)))))
    throw ServerError(W("Неверное имя таблицы: ") + table);
  if (!key.empty() && !isName(key)) throw ServerError(W("Неверное имя поля: ") + key);
  std::string sql = "select * from " + table;
  sql::Params params;
  if (structureOnly) {
    // A condition that is never true yields the columns without rows; the key is then left out,
    // and its value is not bound.
    sql += " where 1 = 0";
  } else if (!key.empty()) {
    sql += " where " + key + " = ?";
    params.positional.push_back(ToXbase(args.items().size() > 2 ? args.items()[2] : Variant()));
  }
  if (!order.empty()) {
    // Column names, each optionally DESC or ASC, separated by commas.
    std::regex item("^\\s*[A-Za-z_][A-Za-z0-9_]*(\\s+(asc|desc))?\\s*$", std::regex::icase);
    size_t start = 0;
    // The <= makes a trailing comma an error: for "name," the second pass starts at 5, the length,
    // and tests an empty item, which the pattern refuses.
    while (start <= order.size()) {
      size_t end = order.find(',', start);
      if (end == std::string::npos) end = order.size();
      if (!std::regex_match(order.substr(start, end - start), item)) throw ServerError(W("Неверный порядок: ") + order);
      start = end + 1;
    }
    sql += " order by " + order;
  }
  auto db = state.CurrentDatabase();
  CallScope scope(state);
  return sql::query(*db, sql, params);
}

sql::QueryResult runQuery(SessionState& state, const Variant& args, bool structureOnly) {
  std::string program = textArg(args, 0);
  sql::Params params;
  params.named["BQUERYINFO"] = xbase::Value::logical(structureOnly);
  auto db = state.CurrentDatabase();
  CallScope scope(state);
  return sql::executeProgram(*db, EngineProgram(program), params).result;
}

}  // namespace

std::string EngineProgram(std::string_view program) {
  std::string out;
  out.reserve(program.size());
  // Holds the character that will close the current quote, or 0 outside quotes; "[" is closed by
  // "]".
  char quote = 0;
  bool lineStart = true;
  for (size_t i = 0; i < program.size(); ++i) {
    char c = program[i];
    // Just the very first character of a line counts, so a star after blanks is kept, as is one
    // inside a quote that runs over several lines.
    if (!quote && lineStart && c == '*') {
      while (i < program.size() && program[i] != '\n') ++i;
      // The line break stays so that later lines keep their numbers: "a\n*b\nc" becomes "a\n\nc".
      // lineStart is still true here, so a comment on the next line is dropped as well.
      if (i < program.size()) out += '\n';
      continue;
    }
    lineStart = c == '\n';
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      quote = ']';
    }
    out += c;
  }
  return out;
}

BoundClass BindClass(SessionState& state, std::string_view library, std::string_view name) {
  BoundClass c;
  c.library = std::string(library);
  c.name = std::string(name);
  if (library.empty()) {
    if (base::equalNoCase1251(name, "zdfQueryDS")) c.kind = BoundClass::Kind::Query;
    else if (base::equalNoCase1251(name, "zdfTableDS")) c.kind = BoundClass::Kind::Table;
    else unknownClass(library, name);
    return c;
  }
  // Both names go into a file path or a search pattern below, so they are checked before either is
  // built.
  if (!isName(library) || !isName(name)) unknownClass(library, name);
  std::string module;
  if (base::equalNoCase1251(library, "pro")) {
    c.kind = BoundClass::Kind::Procedure;
    auto db = state.ProDatabase();
    // For "pro" the name serves as both file and function. In a folder class the library is the
    // file: orders.GetList means function GetList in orders.prg.
    auto found = base::findExisting(db->folder() + "/procedures/" + std::string(name) + ".prg");
    if (found && db->allowed(*found)) module = *found;
  } else {
    c.kind = BoundClass::Kind::Folder;
    std::string folder;
    {
      // The folder is copied under the lock, and the file search then runs without holding it.
      std::lock_guard l(state.mutex);
      folder = state.dataSourceFolder;
    }
    if (!folder.empty()) {
      auto found = base::findExisting(folder + "/" + std::string(library) + ".prg");
      if (found && base::isInside(*found, folder)) module = *found;
    }
  }
  // A file that is absent, refused or lacks the function ends in the same error.
  if (module.empty() || !definesFunction(module, c.name)) unknownClass(library, name);
  c.module = module;
  return c;
}

Variant ParamDefs(SessionState& state, const BoundClass& c) {
  auto row = [](Variant& t, size_t r, const char* name, int kind, const char* type) {
    t.at(r, 0) = Variant(std::string(name));
    t.at(r, 1) = Variant(int64_t(kind));
    t.at(r, 2) = Variant(std::string(type));
  };
  switch (c.kind) {
    case BoundClass::Kind::Query: {
      Variant t = Variant::table(1, 3);
      row(t, 0, "PROGRAM", 1, "M");
      return t;
    }
    case BoundClass::Kind::Table: {
      Variant t = Variant::table(4, 3);
      row(t, 0, "TABLENAME", 1, "C");
      row(t, 1, "KEYFIELD", 1, "C");
      row(t, 2, "KEYVALUE", 1, "U");
      row(t, 3, "ORDERBY", 1, "C");
      return t;
    }
    default: break;
  }
  std::string function = c.name + "_PARAMS";
  // Without a companion function the table has no rows, and RunClass then passes each argument as
  // in/out.
  if (!definesFunction(c.module, function)) return Variant::table(0, 3);
  sql::ProcOutcome out = runFunction(state, c, function, nullptr, {});
  const xbase::Value& list = out.result.deref();
  if (!list.isArray()) throw ServerError(W("Функция ") + function + W(" должна вернуть массив описаний параметров"));
  const auto& items = list.arrayObj()->items;
  Variant t = Variant::table(items.size(), 3);
  for (size_t i = 0; i < items.size(); ++i) {
    const xbase::Value& d = items[i].deref();
    // Reading past the end of a description gives a default value, so a short one is filled up: an
    // array holding just "ID" becomes "ID", 1, "U". The name alone is required.
    auto at = [&](size_t k) { return d.isArray() && k < d.arrayObj()->items.size() ? d.arrayObj()->items[k].deref() : xbase::Value(); };
    if (!at(0).isString()) throw ServerError(W("Неверное описание параметра ") + std::to_string(i + 1) + W(" в ") + function);
    t.at(i, 0) = Variant(std::string(at(0).str()));
    t.at(i, 1) = Variant(at(1).isNumeric() ? at(1).asInteger() : int64_t(1));
    t.at(i, 2) = Variant(at(2).isString() ? std::string(at(2).str()) : std::string("U"));
  }
  return t;
}

sql::QueryResult RunClass(SessionState& state, const BoundClass& c, Variant& args, bool structureOnly) {
  return Guarded([&] {
    switch (c.kind) {
      case BoundClass::Kind::Query: return runQuery(state, args, structureOnly);
      case BoundClass::Kind::Table: return runTable(state, args, structureOnly);
      default: break;
    }
    std::vector<int> directions;
    // For script classes this runs the companion function, if there is one, on each call,
    // structure requests included.
    Variant defs = ParamDefs(state, c);
    for (size_t r = 0; r < defs.rows(); ++r) directions.push_back(int(defs.at(r, 1).asInteger()));
    // runFunction indexes the arguments as an array and writes outputs into it, so anything else
    // is replaced by an empty one.
    if (!args.isArray()) args = Variant::emptyArray();
    sql::ProcOutcome out = runFunction(state, c, c.name, &args, directions);
    // A function that produced no table still succeeds, with an empty result.
    return out.table ? std::move(*out.table) : sql::QueryResult{};
  });
}

}  // namespace zorv::dataserver
