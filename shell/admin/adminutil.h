// Small helpers shared by the administration windows.
#pragma once
#include <cstdint>
#include <string>

#include "platform/data/value.h"

namespace zorv {

class TZorvTable;

// Between apostrophes, inner apostrophes doubled (how the windows quote paths and names).
std::string Quoted(const std::string& text);
// A trimmed field of the current row.
std::string FieldText(TZorvTable& table, const char* name);
// The out values of a stored procedure: an integer (0 for an empty or unreadable value) and a text.
int64_t OutInt(const data::Value& value);
std::string OutText(const data::Value& value);
// Opens the register (the server's "label") on the system connection with a condition, first row
// current; raises when the server gives no table.
void OpenRegister(TZorvTable& table, const std::string& condition);

}  // namespace zorv
