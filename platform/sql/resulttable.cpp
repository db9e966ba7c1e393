// Result tables: a query's answer written as a DBF file, and the cell texts of its values.
#include <algorithm>
#include <filesystem>

#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/dbf/xbexpr.h"
#include "platform/sql/query.h"

namespace zorv::sql {

using xbase::Value;

Cell cellText(const Value& v, const ResultColumn& col) {
  if (v.isNil()) return std::nullopt;
  switch (col.type) {
    case 'N':
      if (!v.isNumeric()) return std::nullopt;
      return base::fixedText(v.asDouble(), col.decimals);
    case 'D':
      if (!v.isDate() || v.julian() == 0) return std::nullopt;
      return base::dtos(v.julian());
    case 'L':
      if (!v.isLogical()) return std::nullopt;
      return std::string(v.logical() ? "T" : "F");
    default:
      if (!v.isString()) return std::nullopt;
      return std::string(v.str());
  }
}

namespace {

// Result columns as table fields, within the limits of the format; "_STATE_" N(1) last when asked.
std::vector<dbf::FieldDef> resultFields(const std::vector<ResultColumn>& columns, bool stateColumn) {
  std::vector<dbf::FieldDef> defs;
  for (const ResultColumn& c : columns) {
    dbf::FieldDef f;
    f.name = base::asciiUpper(c.name).substr(0, 10);
    f.type = c.type;
    switch (c.type) {
      case 'D': f.width = 8; break;
      case 'L': f.width = 1; break;
      case 'M': f.width = 10; break;
      case 'N':
        f.width = std::clamp(c.length, 1, 20);
        f.decimals = std::clamp(c.decimals, 0, std::max(0, f.width - 2));
        break;
      default: f.type = 'C', f.width = std::clamp(c.length, 1, 254); break;
    }
    defs.push_back(f);
  }
  if (stateColumn) defs.push_back(dbf::FieldDef{"_STATE_", 'N', 1, 0, false, false});
  return defs;
}

// A cell under the rules of every other write; NULL and values of another type stay blank, and
// a number too wide for its column shows asterisks, as the result tables always have.
void putCell(dbf::Table& t, int i, const Value& v) {
  switch (dbf::checkValue(t, i, v)) {
    case dbf::StoreFault::None: dbf::storeValue(t, i, v); break;
    case dbf::StoreFault::Width: t.setString(i, std::string(size_t(t.field(i).width), '*')); break;
    default: break;
  }
}

}  // namespace

void writeResult(const QueryResult& r, const std::string& path, bool stateColumn, const EngineOptions& opts) {
  StatementGuard guard(opts.control);
  std::unique_ptr<dbf::Table> t;
  try {
    dbf::CreateOptions options;
    options.backlinkArea = true;
    // The engine's own create: it refuses a file that another user has open.
    t = dbf::Table::create(path, resultFields(r.columns, stateColumn), options);
    int columns = int(r.columns.size());
    for (const auto& row : r.rows) {
      guard.tick();
      t->appendBlank();
      for (int i = 0; i < columns; ++i) putCell(*t, i, row[size_t(i)]);
      if (stateColumn) t->setNumber(columns, 0);
    }
    t->close();
  } catch (const std::exception& e) {
    if (t) {  // created, then stopped part-way: no half-written answer is left behind
      std::string memo = t->hasMemo() ? t->memoPath() : std::string();
      t.reset();
      std::error_code ec;
      std::filesystem::remove(path, ec);
      if (!memo.empty()) std::filesystem::remove(memo, ec);
    }
    if (dynamic_cast<const dbf::Error*>(&e)) throw SqlError(ErrorCode::Io, "Cannot write the result table " + path + ": " + e.what());
    throw;
  }
}

}  // namespace zorv::sql
