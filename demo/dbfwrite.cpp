/*
 * Writes tables in two ways and reads them back from bytes. dbfBytes lays out header, descriptors
 * and records by hand, and writeDbf saves that image when the state column is wanted. Otherwise
 * the rows go through the DBF engine, which also builds the tags. readDbf takes its offsets from
 * the header and returns trimmed texts.
 */
#include "dbfwrite.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/dbf/dbf.h"

namespace zorv::demo {

namespace {

// Low byte first, as readDbf puts it together again: 328 is stored as 48 01 (hex).
void put16(std::string& s, std::size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Blanks go from both ends, zero bytes only from the right.
std::string trim(std::string_view v) {
  std::size_t b = 0, e = v.size();
  while (b < e && v[b] == ' ') ++b;
  while (e > b && (v[e - 1] == ' ' || v[e - 1] == '\0')) --e;
  return std::string(v.substr(b, e - b));
}

}  // namespace

std::string dbfBytes(const std::vector<DbfField>& in, const std::vector<std::vector<std::string>>& rows,
                     bool stateColumn) {
  std::vector<DbfField> fields = in;
  if (stateColumn) fields.push_back({"_STATE_", 'N', 1, 0});
  std::string h(32, '\0');
  h[0] = 0x30;
  h[1] = 126;
  h[2] = 1;
  h[3] = 1;
  uint32_t count = static_cast<uint32_t>(rows.size());
  std::memcpy(&h[4], &count, 4);
  // FoxPro tables keep 263 bytes after the descriptors for the container's name.
  uint32_t headerLen = 32 + 32 * static_cast<uint32_t>(fields.size()) + 1 + 263;
  // Both start at 1 because a record's first byte is its deletion mark. Fields of 10 and 5
  // characters get offsets 1 and 11 in a record of 16.
  uint32_t recordLen = 1, offset = 1;
  for (const auto& f : fields) recordLen += static_cast<uint32_t>(f.length);
  put16(h, 8, headerLen);
  put16(h, 10, recordLen);
  h[29] = static_cast<char>(0xC9);
  for (const auto& f : fields) {
    std::string d(32, '\0');
    // Ten characters at most, so that the name's eleventh byte stays zero and ends it.
    std::memcpy(&d[0], f.name.data(), std::min<std::size_t>(f.name.size(), 10));
    d[11] = f.type;
    std::memcpy(&d[12], &offset, 4);
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    h += d;
    offset += static_cast<uint32_t>(f.length);
  }
  h += '\r';
  h += std::string(263, '\0');
  for (const auto& r : rows) {
    std::string rec = " ";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const DbfField& f = fields[i];
      // A short row is filled with blanks, except that a missing state value, the last field,
      // becomes "0".
      std::string v = i < r.size() ? r[i] : (stateColumn && i + 1 == fields.size() ? "0" : "");
      // Cut first, or the pad length below would wrap around for a value longer than its field.
      // The left part stays: "12345" in a field of 3 becomes "123".
      v = v.substr(0, static_cast<std::size_t>(f.length));
      std::string pad(static_cast<std::size_t>(f.length) - v.size(), ' ');
      rec += f.type == 'N' ? pad + v : v + pad;
    }
    h += rec;
  }
  h += '\x1A';
  return h;
}

bool writeDbf(const std::string& path, const std::vector<DbfField>& in,
              const std::vector<std::vector<std::string>>& rows, bool stateColumn) {
  // Result tables carry "_STATE_", a name the engine keeps for itself: they are written raw.
  if (stateColumn) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    std::string b = dbfBytes(in, rows, true);
    f.write(b.data(), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(f.flush());
  }
  // The empty vector is spelled with its type to reach the overload with tags; a bare {} would
  // also fit this function's bool parameter.
  return writeDbf(path, in, rows, std::vector<DbfTag>());
}

bool writeDbf(const std::string& path, const std::vector<DbfField>& fields,
              const std::vector<std::vector<std::string>>& rows, const std::vector<DbfTag>& tags) {
  std::vector<dbf::FieldDef> defs;
  for (const auto& f : fields) defs.push_back({f.name, f.type, f.length, f.decimals});
  try {
    std::filesystem::remove(path);
    std::filesystem::path cdx(path);
    // An index left from an earlier table of this name would not match the new rows. A missing
    // file is no error here.
    std::filesystem::remove(cdx.replace_extension(".cdx"));
    auto t = dbf::Table::create(path, defs);
    for (const auto& r : rows) {
      t->appendBlank();
      for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string v = i < r.size() ? r[i] : std::string();
        int at = static_cast<int>(i);
        // A number or date that does not parse is skipped, leaving the field as appendBlank made
        // it; a logical is false for other texts than the two named.
        switch (fields[i].type) {
          case 'N': if (auto n = base::parseNumber(v)) t->setNumber(at, *n); break;
          case 'L': t->setLogical(at, v == "T" || v == ".T."); break;
          case 'D': if (auto j = base::stod(v)) t->setDate(at, *j); break;
          default: t->setString(at, v); break;
        }
      }
      t->commit();
    }
    for (const DbfTag& tag : tags) t->createTag("", {tag.name, tag.key, "", false, false});
    t->close();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

DbfTable readDbf(std::string_view b) {
  DbfTable t;
  if (b.size() < 33) return t;
  auto u8 = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[i])); };
  uint32_t count = u8(4) | (u8(5) << 8) | (u8(6) << 16) | (u8(7) << 24);
  std::size_t headerLen = u8(8) | (u8(9) << 8), recordLen = u8(10) | (u8(11) << 8);
  // Ends at the carriage return, so the 263 bytes after it are not taken for descriptors; the
  // bounds stop it when that mark is missing.
  for (std::size_t at = 32; at + 32 <= std::min(b.size(), headerLen) && b[at] != '\r'; at += 32) {
    std::string_view d = b.substr(at, 32);
    std::string name(d.substr(0, 11));
    name = name.substr(0, name.find('\0'));
    t.fields.push_back({name, d[11], static_cast<int>(u8(at + 16)), static_cast<int>(u8(at + 17))});
  }
  for (uint32_t r = 0; r < count; ++r) {
    std::size_t at = headerLen + r * recordLen;
    // One record past the end discards the whole result, rows already read included. With a header
    // of 328 bytes and records of 11, a count of 2 needs at least 350 bytes.
    if (recordLen == 0 || at + recordLen > b.size()) return {};
    std::vector<std::string> row;
    std::size_t pos = at + 1;
    for (const auto& f : t.fields) {
      row.push_back(trim(b.substr(pos, static_cast<std::size_t>(f.length))));
      pos += static_cast<std::size_t>(f.length);
    }
    t.deleted.push_back(b[at] == '*');
    t.rows.push_back(std::move(row));
  }
  return t;
}

}  // namespace zorv::demo
