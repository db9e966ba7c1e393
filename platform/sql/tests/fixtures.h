// Small tables for the engine tests, built through the DBF engine in a temporary folder.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/engine.h"

namespace zorv::sql::test {

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/zorvsqlXXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline dbf::FieldDef fd(const char* name, char type, int width, int dec = 0) {
  dbf::FieldDef f;
  f.name = name;
  f.type = type;
  f.width = width;
  f.decimals = dec;
  return f;
}

// One row: texts by field in order ("" leaves the field blank); numbers, dates ("yyyymmdd") and
// logicals ("T"/"F") as text.
using Row = std::vector<std::string>;

inline void makeTable(const std::string& path, const std::vector<dbf::FieldDef>& fields, const std::vector<Row>& rows,
                      const std::vector<std::string>& tags = {}, const std::vector<uint32_t>& deleted = {}) {
  auto t = dbf::Table::create(path, fields);
  for (const auto& r : rows) {
    t->appendBlank();
    for (size_t i = 0; i < r.size(); ++i) {
      if (r[i].empty()) continue;
      switch (fields[i].type) {
        case 'N': t->setNumber(int(i), base::parseNumber(r[i]).value()); break;
        case 'D': t->setDate(int(i), *base::stod(r[i])); break;
        case 'L': t->setLogical(int(i), r[i] == "T"); break;
        case 'M': t->putMemo(int(i), r[i]); break;
        default: t->setString(int(i), r[i]);
      }
    }
    t->commit();
  }
  for (uint32_t d : deleted) {
    t->goTo(d);
    t->setDeleted(true);
    t->commit();
  }
  for (const auto& tag : tags) {
    dbf::TagDef td;
    td.name = tag;
    td.keyExpr = tag;
    t->createTag("", td);
  }
  t->close();
}

// The bytes of a file as they lie on disk.
inline std::string fileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Rows as text: cells joined by "|", text without trailing blanks, NULL as "NULL", an empty
// date as "".
inline std::vector<std::string> rowsText(const QueryResult& r) {
  std::vector<std::string> out;
  for (const auto& row : r.rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) line += "|";
      if (row[i].isNil()) {
        line += "NULL";
        continue;
      }
      std::string s = cellText(row[i], r.columns[i]).value_or("");
      while (!s.empty() && s.back() == ' ') s.pop_back();
      size_t a = r.columns[i].type == 'N' ? s.find_first_not_of(' ') : 0;
      line += a == std::string::npos ? "" : s.substr(a);
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace zorv::sql::test
