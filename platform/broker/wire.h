// Texts the broker reads and writes: typed wire values, stored-procedure requests and results,
// and the one-row update. Every length is checked against the text that was received.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/procedure.h"
#include "platform/xbase/value.h"

namespace zorv::broker {

// kind (2 hex) + direction (2 hex) + length (8 hex) + text
std::string encodeWire(int kind, int direction, std::string_view text);
// The wire kind and text of a value; `preferredKind` keeps an integer an integer.
std::string wireText(const xbase::Value& v, int& kind, int preferredKind = 0);
// The value of a wire text; nothing for a number kind (1, 3) whose text is no number with a "."
// point (a blank text is zero).
std::optional<xbase::Value> wireValue(int kind, std::string_view text);

struct ProcRequest {
  std::string database;   // trimmed
  std::string procedure;  // trimmed
  std::vector<sql::ProcParam> params;
};
// Database (255), procedure (255), count (8 hex), per parameter: name (20) + typed wire value.
// False with a reason for a malformed or truncated text.
bool parseProcRequest(std::string_view text, ProcRequest& out, std::string* reason = nullptr);
// Error (4 hex), message (255); when the error is 0, count (8 hex) and each parameter.
std::string formatProcResult(const sql::ProcOutcome& r);

struct RowField {
  std::string name;  // upper case, trimmed
  bool hasValue = false;  // entries without a kind (memo columns) carry no value
  xbase::Value value;
};
struct RowUpdate {
  std::string table;
  std::vector<RowField> fields;
};
// Table (255), count (4 hex), per field: name (20) + typed wire value with direction 02.
bool parseRowUpdate(std::string_view text, RowUpdate& out, std::string* reason = nullptr);

}  // namespace zorv::broker
