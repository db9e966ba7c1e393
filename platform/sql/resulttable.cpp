// Result tables: a query's answer written as a DBF file, and the cell texts of its values.
#include <algorithm>
#include <filesystem>

#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/paths.h"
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

namespace {

void putLe(std::string& out, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// The server's own result table (the menu tree) in the fixed layout its readers rely on: version
// 0x03, the last-change date fixed at 5, 1, 1, code page mark 0xC9, one descriptor per column and
// "_STATE_" N(1) last, the end mark 0x0D and 263 zero bytes, records of a blank, the columns and
// "0", and no end-of-file byte. A memo column travels in the record as text (C, up to 254).
void writeFixedLayout(const QueryResult& r, const std::string& path, StatementGuard& guard) {
  struct Column {
    char type;
    int width, decimals;
  };
  std::vector<Column> cols;
  std::vector<dbf::FieldDef> defs = resultFields(r.columns, false);
  for (size_t i = 0; i < defs.size(); ++i) {
    Column c{defs[i].type, defs[i].width, defs[i].decimals};
    if (c.type == 'M') c = {'C', 254, 0};
    cols.push_back(c);
  }
  const uint32_t n = uint32_t(cols.size());
  uint32_t recordLen = 2;
  for (const Column& c : cols) recordLen += uint32_t(c.width);
  const uint32_t headerLen = 32 * n + 328;
  if (headerLen > 0xFFFF || recordLen > 0xFFFF) throw SqlError(ErrorCode::Limit, "Too many columns for a result table");
  std::string out(headerLen, '\0');
  out[0] = '\x03';
  out[1] = 5, out[2] = 1, out[3] = 1;
  putLe(out, 4, uint32_t(r.rows.size()), 4);
  putLe(out, 8, headerLen, 2);
  putLe(out, 10, recordLen, 2);
  out[29] = '\xC9';
  uint32_t pos = 1;
  auto descriptor = [&](size_t k, const std::string& name, char type, int width, int decimals) {
    const size_t at = 32 + 32 * k;
    out.replace(at, std::min<size_t>(name.size(), 10), name.substr(0, 10));
    out[at + 11] = type;
    putLe(out, at + 12, pos, 4);
    out[at + 16] = char(width);
    out[at + 17] = char(decimals);
    pos += uint32_t(width);
  };
  for (size_t i = 0; i < cols.size(); ++i) descriptor(i, defs[i].name, cols[i].type, cols[i].width, cols[i].decimals);
  descriptor(cols.size(), "_STATE_", 'N', 1, 0);
  out[32 + 32 * (n + 1)] = '\x0D';
  out.reserve(out.size() + size_t(recordLen) * r.rows.size());
  for (const auto& row : r.rows) {
    guard.tick();
    out += ' ';
    for (size_t i = 0; i < cols.size(); ++i) {
      const Column& c = cols[i];
      std::string cell(size_t(c.width), ' ');
      Cell text = cellText(row[i], ResultColumn{"", c.type == 'C' ? 'C' : c.type, c.width, c.decimals});
      if (text) {
        if (c.type == 'N') {
          if (text->size() > cell.size()) cell.assign(cell.size(), '*');
          else cell.replace(cell.size() - text->size(), text->size(), *text);
        } else {
          cell.replace(0, std::min(cell.size(), text->size()), text->substr(0, cell.size()));
        }
      }
      out += cell;
    }
    out += '0';
  }
  std::string error;
  if (!base::writeFileAtomic(path, out, &error)) throw SqlError(ErrorCode::Io, "Cannot write the result table " + path + ": " + error);
}

}  // namespace

void writeResult(const QueryResult& r, const std::string& path, bool stateColumn, const EngineOptions& opts) {
  StatementGuard guard(opts.control);
  if (stateColumn) return writeFixedLayout(r, path, guard);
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
