#include <cctype>

#include "platform/base/text.h"
#include "platform/sql/lexer.h"
#include "platform/sql/procedure.h"

namespace zorv::sql {

std::string procedureName(std::string_view call) {
  size_t a = call.find_first_not_of(' ');
  size_t b = call.find_last_not_of(' ');
  if (a == std::string_view::npos) return {};
  call = call.substr(a, b - a + 1);
  size_t cut = call.find_last_of("\\.");
  std::string_view prefix = cut == std::string_view::npos ? std::string_view() : call.substr(0, cut);
  std::string_view name = cut == std::string_view::npos ? call : call.substr(cut + 1);
  std::string p = base::asciiUpper(prefix);
  if (!(p == "SP" || p == "PRO" || p.empty())) return {};
  if (name.empty() || name.size() > 64) return {};
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == '_')) return {};
  return base::asciiUpper(name);
}

}  // namespace zorv::sql
