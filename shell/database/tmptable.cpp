/*
 * Builds the query text and padded streams for the server's temporary tables, reads the server's
 * answers and removes a table's files. The functions keep no state between calls. Names are
 * checked before a text is built from them, so a bad one raises a BExcept. Deletion starts with
 * IsServerTmpName and then compares base names cut in the same way.
 */
#include "tmptable.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "ZrvServerDLL.h"
#include "bexcept.h"
#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/xbase/literal.h"
#include "server/protocol/protocol.h"
#include "texts.h"

namespace zorv {

namespace {

// A table name as FoxPro SQL takes it: an identifier, optionally after "database!".
bool IsPlainName(std::string_view s) {
  // Both sides of the first "!" must be identifiers, so "pro!SVRGroups" passes while "!label" and
  // "pro!" fail on their empty half.
  auto bang = s.find('!');
  if (bang != std::string_view::npos) return xbase::isIdentifier(s.substr(0, bang)) && xbase::isIdentifier(s.substr(bang + 1));
  return xbase::isIdentifier(s);
}

// The file part of a system path (backslashes or slashes).
std::string FilePart(std::string_view path) { return base::fileName(base::toLinuxPath(path)); }

std::string BaseName(std::string_view file) {
  auto dot = file.find('.');
  return std::string(file.substr(0, dot));
}

std::string CheckedField(std::string_view text, const char* what) {
  // The stream has no separators: a name over 255 bytes cannot fit its field without moving what
  // follows.
  if (text.size() > kFieldSize)
    throw BExcept::CreateCode("UpdateBatchTmpTable", errc::ConvertError,
                              std::string(what) + ": " + W("длиннее 255 символов"));
  return padRight(text, kFieldSize);
}

}  // namespace

std::string TmpQueryText(std::string_view table, std::string_view condition) {
  std::string name = base::trimmed(table);
  if (!IsPlainName(name))
    throw BExcept::CreateCode("OpenTmpTable", errc::ConvertError, W("Неверное имя таблицы: ") + name);
  return "select *,RecNo() as _RecNo_ from " + name + " " + std::string(condition);
}

std::string CleanServerText(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '"') c = ' ';
  return base::trimmed(s);
}

std::string WholeTableStream(std::string_view serverTable, std::string_view tablePath) {
  return CheckedField(serverTable, "server table") + CheckedField(FilePart(tablePath), "file");
}

std::string RowUpdateStream(std::string_view serverTable, const data::DataSet& ds, int64_t value) {
  RowChange row{std::string(serverTable), {}};
  // Called for its length check alone; the padded result is dropped because encodeRowChange writes
  // the name from the row.
  CheckedField(serverTable, "server table");
  for (int i = 0; i < ds.FieldCount(); ++i) {
    const data::Field& f = ds.Fields(i);
    data::Value v = f.AsVariant();
    // A value of zero or more leaves the stored record number in place.
    if (value < 0 && base::equalNoCase1251(f.FieldName(), kRecNoField)) v = value;
    row.fields.push_back({f.FieldName(), TZorvServerDLL::WireValueOf(TParamType::ptOutput, f.DataType(), v)});
  }
  return encodeRowChange(row);
}

std::optional<int64_t> NewRowNumber(std::string_view reply) {
  if (reply.size() < 8) return std::nullopt;
  auto n = base::parseHex32(reply.substr(0, 8));
  if (!n) return std::nullopt;
  return *n;
}

// The folder is cut off first, since BaseName stops at the first dot and a folder name may hold
// one.
bool IsServerTmpName(std::string_view path) { return base::isGuidText(BaseName(FilePart(path))); }

int DeleteTableFiles(std::string_view tablePath) {
  if (!IsServerTmpName(tablePath)) return 0;
  std::string linux = base::toLinuxPath(tablePath);
  auto folder = base::findExisting(base::parentPath(linux).empty() ? "." : base::parentPath(linux));
  if (!folder) return 0;
  std::string base = BaseName(FilePart(tablePath));
  int removed = 0;
  // With an error code, a folder that cannot be read yields an empty loop and a file that cannot
  // be removed is just not counted.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(*folder, ec)) {
    // is_regular_file follows links, so links need their own test to be left alone.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    std::string name = entry.path().filename().string();
    auto dot = name.find('.');
    if (dot == std::string::npos || !base::equalNoCase1251(name.substr(0, dot), base)) continue;
    if (std::filesystem::remove(entry.path(), ec)) ++removed;
  }
  return removed;
}

}  // namespace zorv
