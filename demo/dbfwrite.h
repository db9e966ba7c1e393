// A small writer of FoxPro tables (character, numeric, logical, date and memo fields) for the demo
// installation and for test fixtures.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"

namespace zorv::demo {

// The demo's texts are written in UTF-8 in the sources and kept in Windows-1251.
inline std::string cp(std::string_view utf8) { return base::utf8ToCp1251(utf8); }

struct DbfField {
  std::string name;  // at most 10 characters
  char type = 'C';   // C, N, L, D; M through the engine's writer only
  int length = 10;
  int decimals = 0;
};

// The table's bytes: header, descriptors, records (values as text, padded or right-aligned by
// type), end-of-file mark. A raw writer for fixtures that show exact bytes.
std::string dbfBytes(const std::vector<DbfField>& fields, const std::vector<std::vector<std::string>>& rows,
                     bool stateColumn = false);
// A tag of the table's structural index.
struct DbfTag {
  std::string name;
  std::string key;
};

// The table written through the DBF engine (numbers, logicals "T"/".T.", dates "yyyymmdd", memos
// beside it in an FPT file).
bool writeDbf(const std::string& path, const std::vector<DbfField>& fields,
              const std::vector<std::vector<std::string>>& rows, bool stateColumn = false);
// The same with the tags of its structural index, built once the rows are in.
bool writeDbf(const std::string& path, const std::vector<DbfField>& fields,
              const std::vector<std::vector<std::string>>& rows, const std::vector<DbfTag>& tags);

// The rows of a table written by dbfBytes or by any FoxPro writer, as trimmed field texts, with
// the deleted mark of each record; an empty result for a damaged file.
struct DbfTable {
  std::vector<DbfField> fields;
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> deleted;
};
DbfTable readDbf(std::string_view bytes);

}  // namespace zorv::demo
