// Result tables: a query's answer written as a DBF file, and the cell texts of its values.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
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

namespace detail {

namespace {

// Why a write failed, in the user's words; a full disk and a file-size limit read alike.
std::string writeFailureText(int error) {
  // Which failures mean a full disk is the engine's one rule.
  if (dbf::kindOfSystemError(error) == dbf::ErrorKind::DiskFull) return "недостаточно места на диске";
  switch (error) {
    case EACCES:
    case EPERM: return "нет прав на запись";
    case EROFS: return "диск доступен только для чтения";
    case ENOENT: return "папка не найдена";
    case EEXIST: return "файл уже существует";
    default: return "ошибка ввода-вывода (код " + std::to_string(error) + ")";
  }
}

}  // namespace

SqlError fileWriteError(const std::string& path, int error) {
  return SqlError::fromEngine(dbf::kindOfSystemError(error), error,
                              base::utf8ToCp1251("Не удалось сохранить файл ") + base::diskNameTo1251(path) +
                                  base::utf8ToCp1251(": " + writeFailureText(error)));
}

std::optional<SqlError> diskFullError(const dbf::Error& e) {
  if (e.kind() != dbf::ErrorKind::DiskFull) return std::nullopt;
  return fileWriteError(e.file(), e.systemError());
}

}  // namespace detail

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

// A result table written straight as bytes, in one pass: version 0x03, code page mark 0xC9, one
// descriptor per column (and "_STATE_" N(1) last when asked), the end mark 0x0D and the 263-byte
// area, then the records. The server's own tables (the menu tree, `stateColumn`) have the layout
// its readers rely on: the last-change date fixed at 5, 1, 1, records of a blank, the columns and
// "0", no end-of-file byte, and a memo column travelling in the record as text (C, up to 254). Any
// other result table is what the DBF engine's own create and appends write for its columns:
// today's date and the end-of-file byte 0x1A.
void writeDirect(const QueryResult& r, const std::string& path, bool stateColumn, StatementGuard& guard) {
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
  const uint32_t n = uint32_t(cols.size()) + (stateColumn ? 1 : 0);
  uint32_t recordLen = 1 + (stateColumn ? 1 : 0);
  for (const Column& c : cols) recordLen += uint32_t(c.width);
  const uint32_t headerLen = 32 + 32 * n + 1 + 263;
  if (headerLen > 0xFFFF || recordLen > 0xFFFF) throw SqlError(ErrorCode::Limit, sqlText("Слишком много столбцов для таблицы результата"));
  std::string out(headerLen, '\0');
  out[0] = '\x03';
  if (stateColumn) {
    out[1] = 5, out[2] = 1, out[3] = 1;
  } else {
    dbf::stampToday(reinterpret_cast<unsigned char*>(&out[1]));
  }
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
  if (stateColumn) descriptor(cols.size(), "_STATE_", 'N', 1, 0);
  out[32 + 32 * n] = '\x0D';
  // A new file nobody can have open yet: created here or refused.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw detail::fileWriteError(path, errno);
  auto flush = [&] {
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t w = ::write(fd, out.data() + done, out.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) throw detail::fileWriteError(path, errno);
      done += size_t(w);
    }
    out.clear();
  };
  try {
    constexpr std::size_t kChunk = 256 * 1024;
    std::string cell;
    for (const auto& row : r.rows) {
      guard.tick();
      out += ' ';
      for (size_t i = 0; i < cols.size(); ++i) {
        const Column& c = cols[i];
        cell.assign(size_t(c.width), ' ');
        Cell text = cellText(row[i], ResultColumn{"", c.type, c.width, c.decimals});
        if (text) {
          if (c.type == 'N') {
            if (text->size() > cell.size()) cell.assign(cell.size(), '*');
            else cell.replace(cell.size() - text->size(), text->size(), *text);
          } else {
            cell.replace(0, std::min(cell.size(), text->size()), *text, 0, cell.size());
          }
        }
        out += cell;
      }
      if (stateColumn) out += '0';
      if (out.size() >= kChunk) flush();
    }
    if (!stateColumn) out += '\x1A';
    flush();
    if (::close(fd) != 0) throw detail::fileWriteError(path, errno);
  } catch (...) {
    ::close(fd);
    ::unlink(path.c_str());  // no half-written answer is left behind
    throw;
  }
}

}  // namespace

namespace {

// About what the table takes on disk (a memo column at its widest text form, and its texts), so
// that short rows in wide columns cannot write past the result limit.
uint64_t tableSize(const QueryResult& r, bool stateColumn) {
  const std::vector<dbf::FieldDef> defs = resultFields(r.columns, stateColumn);
  uint64_t record = 1, texts = 0;
  for (const dbf::FieldDef& d : defs) record += d.type == 'M' ? 254 : uint64_t(d.width);
  for (size_t i = 0; i < r.columns.size(); ++i)
    if (r.columns[i].type == 'M')
      for (const auto& row : r.rows)
        if (i < row.size() && row[i].isString()) texts += row[i].str().size();
  return 32 + 32 * uint64_t(defs.size()) + 264 + record * r.rows.size() + texts;
}

}  // namespace

void writeResult(const QueryResult& r, const std::string& path, bool stateColumn, const EngineOptions& opts) {
  StatementGuard guard(opts.control);
  guard.tableBytes(tableSize(r, stateColumn));
  // A new table is written straight (the server names each result table anew); an existing one,
  // or one with memo columns, by the DBF engine, which refuses a table another user has open.
  bool memo = false;
  for (const ResultColumn& c : r.columns) memo = memo || c.type == 'M';
  if ((stateColumn || !memo) && !std::filesystem::exists(path)) return writeDirect(r, path, stateColumn, guard);
  if (stateColumn) {
    // The fixed layout over an existing file: written aside and put in its place.
    const std::string aside = path + ".new";
    std::filesystem::remove(aside);
    writeDirect(r, aside, true, guard);
    std::error_code ec;
    std::filesystem::rename(aside, path, ec);
    if (ec) throw detail::fileWriteError(path, ec.value());
    return;
  }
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
    if (auto* failed = dynamic_cast<const dbf::Error*>(&e)) {
      if (auto full = detail::diskFullError(*failed)) throw *full;
      throw SqlError::fromEngine(*failed, base::utf8ToCp1251("Не удалось сохранить файл ") + base::diskNameTo1251(path) + ": " +
                                                      failed->reason());
    }
    throw;
  }
}

}  // namespace zorv::sql
