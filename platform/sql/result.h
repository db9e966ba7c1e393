// Result tables: the DBF files that answer a query, written by the DBF engine (engine.h,
// writeResult): version 0x03 (0xF5 with a memo file beside it), one field per column, optionally
// the one-byte "_STATE_" column, the end mark 0x0D and the 263-byte area, then the records.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::sql {

struct ResultColumn {
  std::string name;  // written in upper case, at most 10 characters
  char type = 'C';   // C N D L M
  int length = 1;    // C up to 254, N up to 20, D 8, L 1, M 10
  int decimals = 0;
};

// One cell as text (cellText in engine.h), or nothing for NULL.
// C: the text; N: the number's text; D: "yyyymmdd"; L: "T"/"F"; M: the memo text.
using Cell = std::optional<std::string>;

// Result column names: upper case, cut to 10 characters, made unique by a number suffix
// ("NAME", "NAME_A" ... as the result has them).
std::vector<std::string> uniqueColumnNames(const std::vector<std::string>& names);

}  // namespace zorv::sql
