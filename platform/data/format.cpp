/*
 * Turns numbers, dates and times into text by format strings, reads typed text back, and applies
 * edit masks. Names, separators and default formats come from one shared settings object,
 * consulted again on each call, and the day and month names are held in code page 1251. The
 * parsers report unusable text with an empty optional. Both FormatDateTime overloads share one
 * worker and differ only in where month names come from. EditMask splits its mask into slots once,
 * in the constructor; its other methods then walk the edit text slot by slot, one character per
 * slot.
 */
#include "format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"

namespace zorv::data {

// The literals are UTF-8 while the date formatter appends names as bytes to code page 1251 text,
// so each name is converted once here. Index 0 is Sunday, which the day lookup in
// FormatDateTimeWith relies on.
FormatSettings::FormatSettings() {
  const char* shortNames[] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
  const char* longNames[] = {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"};
  for (size_t i = 0; i < 7; ++i) {
    shortDayNames[i] = base::utf8ToCp1251(shortNames[i]);
    longDayNames[i] = base::utf8ToCp1251(longNames[i]);
  }
  const char* shortMonths[] = {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
  const char* longMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                              "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  const char* genitiveMonths[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                  "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  for (size_t i = 0; i < 12; ++i) {
    shortMonthNames[i] = base::utf8ToCp1251(shortMonths[i]);
    longMonthNames[i] = base::utf8ToCp1251(longMonths[i]);
    genitiveMonthNames[i] = base::utf8ToCp1251(genitiveMonths[i]);
  }
}

// Built on first use and handed out by mutable reference: a change made through it affects the
// next format or parse call everywhere.
FormatSettings& DefaultFormatSettings() {
  static FormatSettings settings;
  return settings;
}

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// |v| rounded half away from zero at `decimals`: integer digits ("" when zero) and fraction digits.
void RoundDecimal(double v, int decimals, std::string& intPart, std::string& frac) {
  // A zero integer part becomes empty so that the count of '0' placeholders alone decides whether
  // a leading zero shows: 0.5 gives ".5" with "#.##" and "0.5" with "0.##".
  base::RoundedParts p = base::roundedParts(v, decimals);
  intPart = p.integer == "0" ? std::string() : std::move(p.integer);
  frac = std::move(p.fraction);
}

std::string General(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  // NaN and the infinities must be gone by now, since the loop below only adapts the decimal point
  // of an ordinary number.
  std::string s = base::generalText(v, 15);
  for (char& c : s)
    if (c == '.') c = DefaultFormatSettings().decimalSeparator;
  return s;
}

// Cuts a format at each ';' outside quotes. The quotes stay in the pieces because FormatSection
// needs them to tell literals from placeholders. There is at least one section, possibly empty, so
// sections[0] can be read without a check.
std::vector<std::string> SplitSections(std::string_view format) {
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : format) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// Scans the section once, collecting the text before the number, the placeholder counts and the
// text after it, then rounds |v| and assembles the result. With "#,##0.00", 1234.5 has one forced
// integer digit, two forced decimals and grouping, giving 1, the thousand separator, 234, the
// decimal separator and 50.
std::string FormatSection(std::string_view section, double v, bool withSign) {
  // Placeholders span from the first to the last of 0 # . , ; text outside (and quoted) is literal.
  std::string prefix, suffix;
  int intZeros = 0, fracZeros = 0, fracHashes = 0, expDigits = 0;
  bool point = false, group = false, inNumber = false, done = false, expSign = false;
  char quote = 0;
  for (size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    std::string& lit = inNumber || done ? suffix : prefix;
    if (quote) {
      if (c == quote) quote = 0;
      else lit += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      // A quote inside the number ends it. Later placeholder characters are then plain text, as
      // they are after an unquoted literal.
      if (inNumber) done = true, inNumber = false;
      continue;
    }
    bool placeholder = !done && (c == '0' || c == '#' || c == '.' || c == ',');
    // An exponent counts only inside the number and with a sign after the E; otherwise the letter
    // is literal text. The zeros that follow set the least number of exponent digits.
    if (!done && inNumber && (c == 'E' || c == 'e') && i + 1 < section.size() &&
        (section[i + 1] == '+' || section[i + 1] == '-')) {
      expSign = section[i + 1] == '+';
      i += 2;
      while (i < section.size() && section[i] == '0') ++expDigits, ++i;
      // Steps back onto the last character consumed, because the loop's own increment moves past
      // it.
      --i;
      continue;
    }
    if (placeholder) {
      inNumber = true;
      if (c == '.') point = true;
      else if (c == ',') group = true;
      else if (c == '0') (point ? fracZeros : intZeros)++, fracHashes += point ? 0 : 0;
      else if (point) ++fracHashes;
      continue;
    }
    if (inNumber) done = true, inNumber = false;
    (done ? suffix : prefix) += c;
  }
  const FormatSettings& fs = DefaultFormatSettings();
  double a = std::fabs(v);
  int decimals = fracZeros + fracHashes;
  std::string intPart, frac, expText;
  // Zero has no logarithm, so it takes the plain branch and shows no exponent.
  if (expDigits > 0 && a != 0) {
    // The exponent leaves as many integer digits as there are '0' placeholders, at least one.
    // 12345 with "0.00E+00" has e = 4 and mantissa 1.2345, shown as 1.23E+04.
    int e = int(std::floor(std::log10(a))) - (std::max(intZeros, 1) - 1);
    double m = a / std::pow(10.0, e);
    RoundDecimal(m, decimals, intPart, frac);
    if (int(intPart.size()) > std::max(intZeros, 1)) {  // rounding carried into a new digit
      // 9.996 with "0.00E+00" first rounds to 10.00, two integer digits where one is wanted.
      // Raising e to 1 and rounding 0.9996 gives 1.00E+01.
      ++e;
      RoundDecimal(a / std::pow(10.0, e), decimals, intPart, frac);
    }
    std::string digits = std::to_string(std::abs(e));
    if (int(digits.size()) < expDigits) digits.insert(0, size_t(expDigits) - digits.size(), '0');
    expText = std::string("E") + (e < 0 ? "-" : expSign ? "+" : "") + digits;
  } else {
    RoundDecimal(a, decimals, intPart, frac);
  }
  while (int(frac.size()) > fracZeros && frac.back() == '0') frac.pop_back();
  // Padding comes before grouping so that the added zeros are grouped as well: 5 with "0,000"
  // becomes 0005 and then 0, separator, 005.
  if (int(intPart.size()) < intZeros) intPart.insert(0, size_t(intZeros) - intPart.size(), '0');
  if (group && intPart.size() > 3) {
    std::string g;
    for (size_t i = 0; i < intPart.size(); ++i) {
      if (i && (intPart.size() - i) % 3 == 0) g += fs.thousandSeparator;
      g += intPart[i];
    }
    intPart = g;
  }
  std::string number = intPart;
  if (!frac.empty()) number += fs.decimalSeparator + frac;
  number += expText;
  // Tests the rounded digits, not v, so that -0.001 with "0.00" prints as 0.00 without a minus.
  bool zero = intPart.find_first_not_of("0 ") == std::string::npos &&
              frac.find_first_not_of('0') == std::string::npos;
  if (number.empty()) number = "";
  // The minus goes between the leading literal and the digits: -5 with a quoted "No " before 0
  // gives No -5.
  return prefix + (withSign && v < 0 && !zero ? "-" : "") + number + suffix;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Sections are for positive, negative and zero values; a missing or empty one falls back to the
// first. The section is chosen before rounding.
std::string FormatFloat(std::string_view format, double value) {
  if (std::isnan(value) || std::isinf(value) || format.empty()) return General(value);
  auto sections = SplitSections(format);
  // The negative section gets the magnitude and no automatic sign, since its own text marks the
  // value: -5 with "0;(0)" gives (5).
  if (value < 0 && sections.size() > 1 && !sections[1].empty()) return FormatSection(sections[1], -value, false);
  if (value == 0 && sections.size() > 2 && !sections[2].empty()) return FormatSection(sections[2], value, false);
  return FormatSection(sections[0], value, true);
}

// The configured decimal separator is turned into a point before parsing. Thousand separators are
// not removed here.
std::optional<double> ParseFloat(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  std::string s(text);
  for (char& c : s)
    if (c == DefaultFormatSettings().decimalSeparator) c = '.';
  return base::parseNumber(s);
}

// The configured separator is tried first, and the comma rule applies only when that fails. In the
// fallback "12,5" reads as 12.5, while two commas, or a comma with a point, are refused as
// ambiguous.
std::optional<double> ParseTypedFloat(std::string_view text) {
  if (auto v = ParseFloat(text)) return v;
  // One comma and no point: the decimal comma people type whatever the settings say.
  if (std::count(text.begin(), text.end(), ',') != 1 || text.find('.') != std::string_view::npos) return std::nullopt;
  std::string s(text);
  s[s.find(',')] = '.';
  return base::parseNumber(std::string(Trim(s)));
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  if (text[0] == '-' || text[0] == '+') neg = text[0] == '-', i = 1;
  // A sign without digits is not a number.
  if (i == text.size()) return std::nullopt;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    // Checks before multiplying, so v never passes the limit. The negative limit is one larger:
    // 9223372036854775808 is refused, but the same digits after a minus are accepted.
    if (v > (uint64_t(INT64_MAX) + (neg ? 1 : 0) - unsigned(text[i] - '0')) / 10) return std::nullopt;
    v = v * 10 + unsigned(text[i] - '0');
  }
  // Negates in unsigned arithmetic because the magnitude of the smallest int64_t does not fit the
  // signed type.
  return neg ? int64_t(0 - v) : int64_t(v);
}

namespace {

// Walks the format in runs of the same letter, ignoring case; the run length picks the width or
// the short or long name. Caller-supplied names, when given, replace the month names of the
// settings, including the genitive ones.
std::string FormatDateTimeWith(std::string_view format, const DateTime& value, const MonthNames* names) {
  const FormatSettings& fs = DefaultFormatSettings();
  // The default form is the short date, with the long time added unless it is midnight. Both
  // default formats must be non-empty, as an empty one would lead back into this branch.
  if (format.empty()) {
    std::string s = FormatDateTimeWith(fs.shortDateFormat, value, names);
    if (value.ms != 0) s += " " + FormatDateTimeWith(fs.longTimeFormat, value, names);
    return s;
  }
  base::Ymd ymd = base::ymdFromJulian(value.julian);
  // Splits milliseconds since midnight: 45296789 gives 12 h, 34 min, 56 s and 789 ms.
  int ms = value.ms, h = ms / 3600000, n = ms / 60000 % 60, sec = ms / 1000 % 60, z = ms % 1000;
  auto num = [](int v, int width) {
    std::string s = std::to_string(v);
    if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), '0');
    return s;
  };
  std::string out;
  // These flags settle the meaning of 'm'. After an hour it is minutes, and only ':', blanks,
  // quoted text and 'm' itself keep that state, so in "hh:mm dd.mm" the second mm is the month.
  // After a day number the full month name is genitive: "d mmmm" gives "5 января", "mmmm yyyy"
  // starts with "Январь".
  bool afterHour = false, afterDay = false;
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    char lc = char(std::tolower(static_cast<unsigned char>(c)));
    size_t run = 1;
    while (i + run < format.size() && std::tolower(static_cast<unsigned char>(format[i + run])) == lc) ++run;
    if (c == '"' || c == '\'') {
      size_t end = format.find(c, i + 1);
      // An unclosed quote takes the rest of the format as literal text.
      if (end == std::string_view::npos) end = format.size();
      out += format.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    switch (lc) {
      case 'd':
        if (run >= 3) {
          // The lookup needs 0 for Sunday, hence the subtraction; a result outside 0 to 6 prints
          // nothing.
          const int day = base::dayOfWeek(value.julian) - 1;
          if (day >= 0 && day < 7) out += (run >= 4 ? fs.longDayNames : fs.shortDayNames)[size_t(day)];
        } else {
          out += num(ymd.day, run >= 2 ? 2 : 1);
        }
        break;
      case 'm':
        if (afterHour) out += num(n, run >= 2 ? 2 : 1);
        else if (run >= 3 && ymd.month >= 1 && ymd.month <= 12) {
          const size_t m = size_t(ymd.month - 1);
          if (names) out += (run >= 4 ? names->longNames : names->shortNames)[m];
          else if (run < 4) out += fs.shortMonthNames[m];
          else out += (afterDay ? fs.genitiveMonthNames : fs.longMonthNames)[m];
        } else {
          out += num(ymd.month, run >= 2 ? 2 : 1);
        }
        break;
      // One or two letters give the last two digits, padded (2005 prints 05); three or more give
      // at least four.
      case 'y': out += run >= 3 ? num(ymd.year, 4) : num(ymd.year % 100, 2); break;
      case 'h': out += num(h, run >= 2 ? 2 : 1); break;
      case 'n': out += num(n, run >= 2 ? 2 : 1); break;
      case 's': out += num(sec, run >= 2 ? 2 : 1); break;
      case 'z': out += num(z, run >= 3 ? 3 : 1); break;
      case '/': out.append(run, fs.dateSeparator); break;
      case ':': out.append(run, fs.timeSeparator); break;
      default: out.append(format.substr(i, run)); break;
    }
    if (lc == 'd' && run <= 2) afterDay = true;
    if (lc == 'h') afterHour = true;
    else if (lc != ':' && lc != ' ' && lc != 'm') afterHour = false;
    i += run;
  }
  return out;
}

}  // namespace

std::string FormatDateTime(std::string_view format, const DateTime& value) {
  return FormatDateTimeWith(format, value, nullptr);
}

std::string FormatDateTime(std::string_view format, const DateTime& value, const MonthNames& names) {
  return FormatDateTimeWith(format, value, &names);
}

namespace {

// Collects runs of digits and skips everything between them, up to maxCount numbers. A number
// takes at most nine digits so that it fits an int; a longer run continues as the next number.
std::vector<int> Numbers(std::string_view text, size_t maxCount) {
  std::vector<int> out;
  size_t i = 0;
  while (i < text.size() && out.size() < maxCount) {
    if (!IsDigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    int v = 0, len = 0;
    while (i < text.size() && IsDigit(static_cast<unsigned char>(text[i])) && len < 9)
      v = v * 10 + (text[i++] - '0'), ++len;
    out.push_back(v);
  }
  return out;
}

bool OnlySeparators(std::string_view text) {
  for (char c : text)
    if (IsDigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// Needs three numbers, assigned to day, month and year in the order the short date format names
// them. Point, dash and slash are accepted besides the configured separator.
std::optional<Date> ParseDate(std::string_view text) {
  text = Trim(text);
  if (text.empty() || OnlySeparators(text)) return std::nullopt;
  auto parts = Numbers(text, 3);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!IsDigit(c) && c != DefaultFormatSettings().dateSeparator && c != '.' && c != '-' && c != '/') return std::nullopt;
  }
  if (parts.size() != 3) return std::nullopt;
  int d = 0, m = 0, y = 0, k = 0;
  bool yearShort = false;
  std::string order;
  // Keeps the first occurrence of each letter: "yyyy-mm-dd" gives "ymd". If one of the three is
  // absent, day-month-year is used.
  for (char c : DefaultFormatSettings().shortDateFormat) {
    char lc = char(std::tolower(static_cast<unsigned char>(c)));
    if ((lc == 'd' || lc == 'm' || lc == 'y') && order.find(lc) == std::string::npos) order += lc;
  }
  if (order.size() != 3) order = "dmy";
  for (char c : order) {
    int v = parts[size_t(k++)];
    if (c == 'd') d = v;
    else if (c == 'm') m = v;
    else y = v;
  }
  // A two-digit year as written, not a year of the first century.
  size_t yPos = order.find('y');
  {
    // Counts the digits of the year as typed, because the parsed number has lost its leading
    // zeros: "05" and "0005" are both 5, but only the first is a short year.
    size_t count = 0, i = 0, digits = 0;
    while (i < text.size()) {
      if (!IsDigit(static_cast<unsigned char>(text[i]))) { ++i; continue; }
      size_t start = i;
      while (i < text.size() && IsDigit(static_cast<unsigned char>(text[i]))) ++i;
      if (count++ == yPos) digits = i - start;
    }
    yearShort = digits <= 2;
  }
  // Short years run from 1950 to 2049: 49 becomes 2049 and 50 becomes 1950.
  if (yearShort) y += y < 50 ? 2000 : 1900;
  int32_t j = base::julianFromYmd(y, m, d);
  // Day number 0 is taken as the mark of an impossible date.
  if (j == 0) return std::nullopt;
  return Date{j};
}

std::optional<Time> ParseTime(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (!IsDigit(static_cast<unsigned char>(c)) && c != ':' && c != '.' && c != DefaultFormatSettings().timeSeparator)
      return std::nullopt;
  // Asks for one number more than a time may have, so that a fifth is noticed and refused instead
  // of dropped.
  auto parts = Numbers(text, 5);
  if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
  int h = parts[0], n = parts[1], s = parts.size() > 2 ? parts[2] : 0, z = parts.size() > 3 ? parts[3] : 0;
  if (h > 23 || n > 59 || s > 59 || z > 999) return std::nullopt;
  // 12:34:56.789 becomes 45296789 ms; seconds and milliseconds left out count as zero.
  return Time{((h * 60 + n) * 60 + s) * 1000 + z};
}

// The first blank divides date from time. A date alone means midnight, but a time that cannot be
// read makes the whole text fail.
std::optional<DateTime> ParseDateTime(std::string_view text) {
  text = Trim(text);
  auto blank = text.find(' ');
  auto d = ParseDate(text.substr(0, blank));
  if (!d) return std::nullopt;
  if (blank == std::string_view::npos) return DateTime{d->julian, 0};
  auto t = ParseTime(text.substr(blank + 1));
  if (!t) return std::nullopt;
  return DateTime{d->julian, t->ms};
}

// ---------------------------------------------------------------------------------------------
// Edit masks

EditMask::EditMask(std::string_view mask) {
  if (mask.empty()) return;
  // The last two ";"-fields, when present, are the save-literals flag and the blank character.
  std::string_view body = mask;
  auto last = mask.rfind(';');
  // With last > 0, the search from last - 1 cannot wrap round. "00/00;1;_" has body "00/00",
  // literals saved and blank '_'; "000;0" has only the flag. An escaped ';' stays in the body, so
  // "a\;b;0" has body "a\;b".
  if (last != std::string_view::npos && last > 0) {
    auto prev = mask.rfind(';', last - 1);
    if (prev != std::string_view::npos && (prev == 0 || mask[prev - 1] != '\\')) {
      body = mask.substr(0, prev);
      std::string_view save = mask.substr(prev + 1, last - prev - 1);
      saveLiterals_ = save != "0";
      if (last + 1 < mask.size()) blank_ = mask[last + 1];
    } else if (mask[last - 1] != '\\') {
      body = mask.substr(0, last);
      saveLiterals_ = mask.substr(last + 1) != "0";
    }
  }
  mask_ = std::string(body);
  // The case rule holds for the data slots that follow it, until the next case mark. Case marks
  // and '!' take up no slot, and literals carry no rule.
  int caseRule = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    switch (c) {
      case '\\':
        if (i + 1 < body.size()) slots_.push_back({0, body[++i], 0});
        break;
      case '>':
        if (i + 1 < body.size() && body[i + 1] == '<') ++i, caseRule = 0;
        else caseRule = 1;
        break;
      case '<': caseRule = -1; break;
      case '!': dropLeading_ = true; break;
      case '0': case '9': case '#': case 'L': case 'l': case 'A': case 'a': case 'C': case 'c':
        slots_.push_back({c, 0, caseRule});
        break;
      default: slots_.push_back({0, c, 0}); break;
    }
  }
}

int EditMask::Length() const { return int(slots_.size()); }

// Letters are judged by code page 1251, so Cyrillic ones count. A literal slot takes only its own
// character, and a position outside the mask takes nothing.
bool EditMask::Accepts(int position, unsigned char c) const {
  if (position < 0 || position >= int(slots_.size())) return false;
  const Slot& s = slots_[size_t(position)];
  switch (s.kind) {
    case 0: return c == static_cast<unsigned char>(s.literal);
    case '0': return IsDigit(c);
    case '9': return IsDigit(c) || c == ' ';
    case '#': return IsDigit(c) || c == ' ' || c == '+' || c == '-';
    case 'L': return base::isAlpha1251(c);
    case 'l': return base::isAlpha1251(c) || c == ' ';
    case 'A': return base::isAlpha1251(c) || IsDigit(c);
    case 'a': return base::isAlpha1251(c) || IsDigit(c) || c == ' ';
    default: return true;
  }
}

// Lays a stored value over the slots, showing blanks as the blank character; characters beyond the
// last data slot are dropped. The value is read with its literals or as bare data, depending on
// the save flag.
std::string EditMask::Format(std::string_view value) const {
  if (Empty()) return std::string(value);
  std::string out;
  size_t v = 0;
  size_t dataSlots = 0;
  for (const Slot& s : slots_) dataSlots += s.kind != 0;
  // Without saved literals, a short value is aligned to the right when leading blanks are dropped.
  std::string data;
  if (!saveLiterals_) {
    data = std::string(value);
    // With "!0000;0;_" the value "12" is padded to four characters and shown as "__12".
    if (dropLeading_ && data.size() < dataSlots) data.insert(0, dataSlots - data.size(), ' ');
  }
  size_t d = 0;
  for (const Slot& s : slots_) {
    if (s.kind == 0) {
      out += s.literal;
      // A saved literal is skipped only where the value has it, so with "00/00;1;_" both "12/34"
      // and "1234" show as "12/34".
      if (saveLiterals_ && v < value.size() && value[v] == s.literal) ++v;
      continue;
    }
    char c = ' ';
    if (saveLiterals_) {
      if (v < value.size()) c = value[v++];
    } else if (d < data.size()) {
      c = data[d++];
    }
    if (c == ' ') c = blank_;
    else if (s.caseRule > 0) c = char(base::upper1251(static_cast<unsigned char>(c)));
    else if (s.caseRule < 0) c = char(base::lower1251(static_cast<unsigned char>(c)));
    out += c;
  }
  return out;
}

// Reverses Format: reads one character per slot and turns blanks back into spaces. Missing
// characters at the end count as blanks.
std::string EditMask::Value(std::string_view editText) const {
  if (Empty()) return std::string(editText);
  std::string out;
  bool anyData = false;
  for (size_t i = 0; i < slots_.size(); ++i) {
    char c = i < editText.size() ? editText[i] : blank_;
    const Slot& s = slots_[i];
    if (s.kind == 0) {
      if (saveLiterals_) out += s.literal;
      continue;
    }
    if (c == blank_) c = ' ';
    if (c != ' ') anyData = true;
    out += c;
  }
  // Without any typed data the result is empty even when literals are saved, so an untouched mask
  // does not yield its bare separators.
  if (!anyData) return "";
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (dropLeading_) {
    size_t nz = out.find_first_not_of(' ');
    out.erase(0, nz == std::string::npos ? out.size() : nz);
  }
  return out;
}

// Literals must be in place, required slots filled and other characters acceptable to their slot.
// A text that is too short is read as blanks, so it passes only if the remaining slots allow them.
bool EditMask::IsComplete(std::string_view editText) const {
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    unsigned char c = i < editText.size() ? static_cast<unsigned char>(editText[i]) : ' ';
    // Mapping the blank character to a space first lets optional slots pass when left unfilled.
    if (c == static_cast<unsigned char>(blank_)) c = ' ';
    bool required = s.kind == '0' || s.kind == 'L' || s.kind == 'A' || s.kind == 'C';
    if (s.kind == 0) {
      if (c != static_cast<unsigned char>(s.literal)) return false;
    } else if (c == ' ') {
      if (required) return false;
    } else if (!Accepts(int(i), c)) {
      return false;
    }
  }
  return true;
}

}  // namespace zorv::data
