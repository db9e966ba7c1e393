/*
 * Reads the sign and the base prefix by hand, then requires from_chars to consume all the
 * remaining digits.
 */
#include "platform/ui/numbers.h"

#include <charconv>

namespace zorv::ui {

std::optional<int64_t> parseIntegerText(std::string_view s) {
  s = trimBlanks(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  // A negative number may reach 2^63, one more than a positive one; the negation below is done
  // unsigned so that this value does not overflow.
  if (v > (negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) return std::nullopt;
  return negative ? int64_t(0 - v) : int64_t(v);
}

}  // namespace zorv::ui
