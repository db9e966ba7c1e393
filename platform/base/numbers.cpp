/*
 * Converts doubles to decimal text and back by way of a string of significant digits, so that
 * rounding acts on decimal digits and not on the binary value. decimalOf yields the digits and the
 * place of the point, roundAt shortens them, and the text builders lay the result out in fixed or
 * general notation. roundHalfAway takes the same route and reads the text back. The conversions
 * rest on to_chars and from_chars, which ignore the locale.
 */
#include "platform/base/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zorv::base {

namespace {

// Digits and exponent of a to_chars scientific text "d.ddde+XX".
void readScientific(const char* first, const char* last, std::string& digits, int& exponent) {
  digits.clear();
  const char* p = first;
  for (; p != last && *p != 'e'; ++p)
    if (*p != '.') digits.push_back(*p);
  exponent = 0;
  // from_chars accepts a minus but no plus, so the "+" of "e+05" is stepped over.
  if (p != last) std::from_chars(p + 1 + (p[1] == '+'), last, exponent);
}

// Rounds `digits` (the significant digits of 0.digits x 10^point) to the first `keep` of them,
// half away from zero; a carry out of the first digit raises `point`.
void roundAt(std::string& digits, int& point, int keep) {
  // The rounding place lies beyond the digit before the first one, so the value is less than a
  // tenth of it: 4 rounded to hundreds has keep -1 and becomes zero.
  if (keep < 0) {
    digits.clear();
    return;
  }
  if (size_t(keep) >= digits.size()) return;
  bool up = digits[size_t(keep)] >= '5';
  digits.resize(size_t(keep));
  if (!up) return;
  // The carry runs left through the nines. 999.6 at no decimals has digits "9996" and point 3; it
  // is cut to "999", turns into "000", then gets a leading 1, giving "1000" with point 4.
  size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i > 0) {
    ++digits[i - 1];
  } else {
    digits.insert(digits.begin(), '1');
    ++point;
  }
}

void dropTrailingZeros(std::string& digits) {
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

}  // namespace

Decimal decimalOf(double v) {
  Decimal d;
  if (v == 0 || !std::isfinite(v)) return d;
  d.negative = v < 0;
  double a = std::fabs(v);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  int exponent = 0;
  readScientific(buf, r.ptr, d.digits, exponent);
  if (d.digits.size() > 16) {
    // 15 places after the point make 16 significant digits. The exponent is read again because
    // this rounding can carry into a new power of ten.
    r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 15);
    readScientific(buf, r.ptr, d.digits, exponent);
  }
  dropTrailingZeros(d.digits);
  // Scientific text has one digit before the point and Decimal has none: 2.5e+02 is 0.25 x 10^3.
  d.point = exponent + 1;
  return d;
}

RoundedParts roundedParts(double v, int decimals) {
  RoundedParts out;
  Decimal d = decimalOf(v);
  std::string digits = std::move(d.digits);
  int point = d.point;
  // For 2.675 at 2 decimals the point is 1, so 3 digits are kept; the next one is 5 and "267"
  // becomes "268".
  roundAt(digits, point, point + decimals);
  size_t fractionDigits = size_t(std::max(decimals, 0));
  out.fraction.assign(fractionDigits, '0');
  if (digits.empty()) {
    out.integer = "0";
    return out;
  }
  out.negative = d.negative;
  if (point <= 0) {
    out.integer = "0";
  } else {
    out.integer = digits.substr(0, std::min(digits.size(), size_t(point)));
    // Dropped trailing zeros come back here: 1500 is held as "15" with point 4.
    out.integer.resize(size_t(point), '0');
  }
  for (size_t j = 0; j < fractionDigits; ++j) {
    // A negative index is a zero between the point and the first digit: 0.05 has point -1, so the
    // first place stays "0" and the second takes the 5.
    long i = long(point) + long(j);
    if (i >= 0 && size_t(i) < digits.size()) out.fraction[j] = digits[size_t(i)];
  }
  return out;
}

std::string fixedText(double v, int decimals) {
  if (!std::isfinite(v)) return {};
  RoundedParts p = roundedParts(v, decimals);
  std::string s;
  s.reserve(p.integer.size() + p.fraction.size() + 2);
  if (p.negative) s.push_back('-');
  s += p.integer;
  if (!p.fraction.empty()) {
    s.push_back('.');
    s += p.fraction;
  }
  return s;
}

double roundHalfAway(double v, int decimals) {
  if (!std::isfinite(v)) return v;
  std::string s = fixedText(v, decimals);
  double r = 0;
  std::from_chars(s.data(), s.data() + s.size(), r);
  return r;
}

std::string generalText(double v, int precision) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0) return "0";
  precision = std::clamp(precision, 1, 17);
  Decimal d = decimalOf(v);
  roundAt(d.digits, d.point, precision);
  dropTrailingZeros(d.digits);
  std::string s = d.negative ? "-" : "";
  // Taken after rounding, since a carry can change the notation: 999999.5 at precision 6 becomes
  // "1" with point 7, so it prints as "1e+06".
  int exponent = d.point - 1;
  if (exponent < -4 || exponent >= precision) {
    s.push_back(d.digits[0]);
    if (d.digits.size() > 1) s += "." + d.digits.substr(1);
    std::string e = std::to_string(std::abs(exponent));
    if (e.size() < 2) e.insert(0, "0");
    s += (exponent < 0 ? "e-" : "e+") + e;
  } else if (d.point <= 0) {
    s += "0." + std::string(size_t(-d.point), '0') + d.digits;
  } else if (size_t(d.point) >= d.digits.size()) {
    s += d.digits + std::string(size_t(d.point) - d.digits.size(), '0');
  } else {
    s += d.digits.substr(0, size_t(d.point)) + "." + d.digits.substr(size_t(d.point));
  }
  return s;
}

std::optional<double> parseNumber(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // from_chars would also take "inf" and "nan"; a number starts with a digit or the point.
  if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '.')) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // Text left over, as in "1,5", and values out of a double's range, as in "1e999", are both
  // refused.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return negative ? -v : v;
}

}  // namespace zorv::base
