/*
 * Writes values as FoxPro source literals, with one function for each kind of value. Bytes that
 * could end a string or break a line are turned into Chr() pieces joined by "+", so the result may
 * be an expression and not a single quoted string.
 */
#include "platform/sql/literal.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/base/dates.h"
#include "platform/base/guid.h"

namespace zorv::sql {

std::string foxString(std::string_view text) {
  std::string r = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c < 32 || c == 127) {
      r += "\"+Chr(" + std::to_string(c) + ")+\"";
    } else {
      r += char(c);
    }
  }
  r += '"';
  // Drop the empty pieces a leading or trailing escape leaves behind: ""+Chr(34)+"" -> Chr(34).
  if (r.size() > 4 && r.compare(0, 3, "\"\"+") == 0) r.erase(0, 3);
  // Length above 4 keeps the empty literal "" whole.
  if (r.size() > 4 && r.compare(r.size() - 3, 3, "+\"\"") == 0) r.erase(r.size() - 3);
  return r;
}

std::string foxLogical(bool v) { return v ? ".T." : ".F."; }

std::string foxDate(int32_t julian) {
  if (julian == base::kEmptyDate) return "{}";
  base::Ymd d = base::ymdFromJulian(julian);
  char buf[32];
  std::snprintf(buf, sizeof buf, "{^%04d-%02d-%02d}", d.year, d.month, d.day);
  return buf;
}

std::string foxDateTime(int32_t julian, int32_t msOfDay) {
  if (msOfDay < 0) msOfDay = 0;
  if (msOfDay > 86399999) msOfDay = 86399999;
  // A time without a date still needs a day in the literal, so 1899-12-30 is written.
  base::Ymd d = julian == base::kEmptyDate ? base::Ymd{1899, 12, 30} : base::ymdFromJulian(julian);
  char buf[48];
  // 3661005 ms, for example, gives 01:01:01.005.
  std::snprintf(buf, sizeof buf, "{^%04d-%02d-%02d,%02d:%02d:%02d.%03d}", d.year, d.month, d.day,
                msOfDay / 3600000, msOfDay / 60000 % 60, msOfDay / 1000 % 60, msOfDay % 1000);
  return buf;
}

std::string foxInteger(int64_t v) { return std::to_string(v); }

std::string foxNumber(double v) {
  if (!std::isfinite(v)) return "0";
  // FoxPro reads no exponent form in every context: the shortest plain digits that read back.
  char buf[400];
  // The longest doubles need over 300 characters in fixed form, which is why the buffer is large.
  // to_chars adds no terminator, so the length comes from res.ptr.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string foxBytes(std::string_view bytes) {
  if (bytes.empty()) return "\"\"";
  std::string r;
  char buf[16];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "Chr(0x%02X)+", c);
    r += buf;
  }
  // Drops the last "+"; the empty input has already returned, so there is one to drop.
  r.pop_back();
  return r;
}

std::string foxGuid(std::string_view guidText) {
  auto g = base::Guid::parse(guidText);
  if (!g) return "\"\"";
  auto b = g->bytes();
  return foxBytes(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

}  // namespace zorv::sql
