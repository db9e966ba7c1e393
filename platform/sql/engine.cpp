// The statements' entry points: parse, bind the parameters, run, and turn the layers' errors into
// SqlError.
#include "platform/sql/engine.h"

#include <chrono>

#include "platform/base/text.h"
#include "platform/sql/database.h"
#include "platform/sql/query.h"
#include "platform/xbase/error.h"

namespace zorv::sql {

using namespace detail;

namespace {

// Fills ex.paramValues in step with st.params, one value for each entry. An empty name takes the
// next positional value: for the entries "", "x", "" the result is the first positional value, the
// named x, then the second positional value. Too few values is an error, while surplus ones are
// ignored.
void bindParams(Exec& ex, const Statement& st) {
  size_t positional = 0;
  for (const auto& name : st.params) {
    if (name.empty()) {
      if (positional >= ex.params.positional.size())
        throw SqlError(ErrorCode::UnknownParameter, sqlText("Не задано значение параметра ? номер ") + std::to_string(positional + 1));
      ex.paramValues.push_back(ex.params.positional[positional++]);
      continue;
    }
    auto it = ex.params.named.find(name);
    if (it == ex.params.named.end()) throw SqlError(ErrorCode::UnknownParameter, sqlText("Не задано значение параметра ?") + name, -1, name);
    ex.paramValues.push_back(it->second);
  }
}

// What an expression that failed inside a statement tells the user; a function's own text is kept,
// the generic text of the error's kind is told in the user's words.
std::string evaluationText(const xbase::ErrorInfo& i) {
  // A description equal to the generic text adds nothing to the code, so it falls through to the
  // wording below.
  if (!i.description.empty() && i.description != xbase::genCodeDescription(i.genCode)) return i.description;
  switch (i.genCode) {
    case xbase::EG_ARG: return sqlText("Неверный тип или число аргументов");
    case xbase::EG_BOUND: return sqlText("Выход за границы");
    case xbase::EG_STROVERFLOW: return sqlText("Слишком длинная строка");
    case xbase::EG_NUMOVERFLOW: return sqlText("Числовое переполнение");
    case xbase::EG_ZERODIV: return sqlText("Деление на ноль");
    case xbase::EG_NUMERR: return sqlText("Ошибка вычисления");
    case xbase::EG_NOFUNC: return sqlText("Неизвестная функция");
    case xbase::EG_DATATYPE: return sqlText("Неверный тип данных");
    default: return xbase::genCodeDescription(i.genCode);
  }
}

// Runs f and passes its result on, translating errors of the expression and table layers. An
// SqlError thrown inside goes through unchanged, so its code and position survive.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const xbase::XbError& e) {
    const auto& i = e.info();
    std::string what = evaluationText(i);
    if (!i.operation.empty()) what += ": " + i.operation;
    throw SqlError(ErrorCode::Evaluation, what);
  } catch (const dbf::Error& e) {
    // Asked before the general conversion, so that a full disk keeps its own error.
    if (auto full = diskFullError(e)) throw *full;
    throw SqlError::fromEngine(e, e.what());
  }
}

ExecResult runStatement(const Database& db, const Statement& st, const Params& params, const EngineOptions& opts) {
  Exec ex(db, params, opts);
  // Values are bound before the statement is compiled or run, so a missing parameter stops it
  // before any row is touched.
  bindParams(ex, st);
  Compiler c{ex};
  if (auto* s = std::get_if<Select>(&st.body)) {
    auto q = c.compileSelect(*s, nullptr);
    std::vector<std::vector<Value>> rows;
    runSelect(*q, rows);
    ExecResult res;
    res.result = finish(*q, std::move(rows));
    // For a SELECT the affected count is the number of result rows, also when they go to a table.
    res.affected = int64_t(res.result.rows.size());
    if (s->into == IntoKind::Table) {
      std::string name = s->intoName;
      // A bare name gets the usual extension: "sales" becomes "sales.dbf", while "sales.tmp" stays
      // as written.
      if (name.find('.') == std::string::npos) name += ".dbf";
      writeResult(res.result, db.outputPath(name), false, opts);
    }
    return res;
  }
  if (auto* i = std::get_if<Insert>(&st.body)) return runInsert(c, *i);
  if (auto* u = std::get_if<Update>(&st.body)) return runUpdate(c, *u);
  // The remaining kind is taken to be Delete; a new statement kind needs its own branch above, or
  // std::get throws std::bad_variant_access.
  return runDelete(c, std::get<Delete>(st.body));
}

}  // namespace

namespace {

// The time limit of a call counts from its start, for every statement and write it makes.
EngineOptions startedNow(const EngineOptions& opts) {
  // Works on a copy, leaving the caller's options alone. A start time already set is kept, so
  // nested calls do not renew the limit: queryToTable stamps it, and query and the write that
  // follows count from that same moment.
  EngineOptions o = opts;
  if (!o.control.started) o.control.started = std::chrono::steady_clock::now();
  return o;
}

}  // namespace

ExecResult execute(const Database& db, std::string_view sql, const Params& params, const EngineOptions& opts) {
  // Parsing comes before the clock starts and outside guarded.
  Statement st = parseStatement(sql);
  EngineOptions o = startedNow(opts);
  return guarded([&] { return runStatement(db, st, params, o); });
}

QueryResult query(const Database& db, std::string_view sql, const Params& params, const EngineOptions& opts) {
  Statement st = parseStatement(sql);
  // Refused before anything runs, so a changing statement passed here has no effect. A SELECT with
  // INTO TABLE is still accepted and writes its table.
  if (!std::holds_alternative<Select>(st.body)) throw SqlError(ErrorCode::Syntax, sqlText("Ожидается запрос SELECT"), 1);
  EngineOptions o = startedNow(opts);
  return guarded([&] { return runStatement(db, st, params, o).result; });
}

uint32_t queryToTable(const Database& db, std::string_view sql, const std::string& outputPath, const Params& params,
                      bool stateColumn, const EngineOptions& opts) {
  // The output path is checked first, so a forbidden one fails without the cost of the query.
  std::string out = db.outputPath(outputPath);
  EngineOptions o = startedNow(opts);
  QueryResult r = query(db, sql, params, o);
  writeResult(r, out, stateColumn, o);
  return uint32_t(r.rows.size());
}

// The statements of one program share its time limit: the client waits for them together.
ExecResult executeProgram(const Database& db, std::string_view program, const Params& params, const EngineOptions& opts) {
  // The whole program is parsed before its first statement runs, so a syntax error near the end
  // leaves the data untouched.
  std::vector<Statement> list = parseScript(program);
  EngineOptions o = startedNow(opts);
  ExecResult last;
  for (const auto& st : list) {
    ExecResult r = guarded([&] { return runStatement(db, st, params, o); });
    // Only a SELECT replaces the result: INSERT, SELECT, UPDATE returns the rows of the SELECT. A
    // program without one returns an empty result, with no count of changed rows.
    if (std::holds_alternative<Select>(st.body)) last = std::move(r);
  }
  return last;
}

namespace {

// A condition that reads another table (a sub-query) is not a condition on the table's rows.
void refuseSubqueries(const Expr& e) {
  // The error position counts from 1, the offset from 0. The walk covers the whole tree, so a
  // sub-query deep inside an AND or a function argument is found too.
  if (e.sub) throw SqlError(ErrorCode::Syntax, sqlText("Условие на записи таблицы не может содержать вложенный запрос"), int(e.offset) + 1);
  for (const auto& k : e.kids) refuseSubqueries(*k);
}

}  // namespace

int64_t deleteWhere(const Database& db, std::string_view table, std::string_view condition, const EngineOptions& opts) {
  const std::string name = base::trimmed(table);
  // The name is pasted into statement text below, so it must be a plain identifier: "orders where
  // x" would otherwise bring its own clause.
  if (!base::isIdentifier(name, 128)) throw SqlError(ErrorCode::UnknownTable, sqlText("Недопустимое имя таблицы: ") + name);
  Statement st = parseStatement("delete from " + name);
  // An empty or blank condition deletes all the table's rows. Any other is parsed by itself and
  // attached to the tree, so it can only be an expression, not further clauses.
  if (!base::trimmed(condition).empty()) {
    ExprPtr where = parseCondition(condition);
    refuseSubqueries(*where);
    std::get<Delete>(st.body).where = std::move(where);
  }
  EngineOptions o = startedNow(opts);
  return guarded([&] { return runStatement(db, st, {}, o); }).affected;
}

// For callers that want a code and not an exception: 0 on success, 10000 on any standard
// exception, with its text in *error when given. The database is opened anew on each call, and
// *error is left as it was on success.
int selectToDbf(std::string_view location, std::string_view sql, const std::string& outputPath,
                std::string_view tempFolder, std::string* error) {
  try {
    auto db = Database::open(location, tempFolder);
    queryToTable(*db, sql, outputPath, {}, true);
    return 0;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return 10000;
  }
}
}  // namespace zorv::sql
