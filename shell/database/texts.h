// Literal texts of the database client. The sources keep them in UTF-8; the system works in
// Windows-1251, so every literal passes through W() before it reaches a message or a payload.
#pragma once
#include <string>
#include <string_view>

namespace zorv {

// A UTF-8 literal as Windows-1251 bytes.
std::string W(std::string_view utf8);

}  // namespace zorv
