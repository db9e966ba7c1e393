/*
 * Turns a number and a format code into a cell's text in two stages. Tokenize cuts the code into
 * sections of tokens; FormatCellNumber picks one section by the value's sign and passes it to
 * FormatDate when it holds a date or time token, otherwise to FormatNumber. FormatNumber walks the
 * tokens twice, first to learn the scale, grouping and places, then to write the text around the
 * rounded digits. Values outside what these two handle fall back to GeneralText. Nothing is kept
 * between calls.
 */
#include "shell/reports/XlsxNumberFormat.h"

#include <cmath>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"

namespace zorv {
namespace {

struct Token {
  enum Kind { Literal, Digit, Point, Comma, Percent, Exponent, DatePart, Elapsed, AmPm, General, At } kind;
  std::string text;  // Literal: the text; Digit: "0", "#" or "?"; Exponent: "+" or "-"; DatePart: "yyyy" ...
};
using Section = std::vector<Token>;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// `at` must not exceed the text's size, because the remaining length is an unsigned difference
// that would wrap to a huge number.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Lower(text[at + i]) != Lower(word[i])) return false;
  return true;
}

// The code's sections (split at ";" outside quotes, escapes and brackets) as tokens.
std::vector<Section> Tokenize(std::string_view code) {
  // One section exists from the start, so sections.back() is valid and even an empty code yields a
  // section.
  std::vector<Section> sections(1);
  auto literal = [&](std::string text) {
    Section& s = sections.back();
    if (!s.empty() && s.back().kind == Token::Literal) s.back().text += text;
    else s.push_back({Token::Literal, std::move(text)});
  };
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    const char l = Lower(c);
    Section& s = sections.back();
    if (c == ';') {
      // This may move the sections and leave `s` dangling, so nothing later in this pass may use
      // `s`.
      sections.emplace_back();
    } else if (c == '"') {
      // An unclosed quote takes the rest of the code, and the loop then ends.
      const size_t end = code.find('"', i + 1);
      literal(std::string(code.substr(i + 1, (end == std::string_view::npos ? code.size() : end) - i - 1)));
      i = end == std::string_view::npos ? code.size() : end;
    } else if (c == '\\' && i + 1 < code.size()) {
      literal(std::string(1, code[++i]));
    } else if (c == '_' && i + 1 < code.size()) {
      ++i;
      literal(" ");  // the width of the next character
    } else if (c == '*' && i + 1 < code.size()) {
      ++i;  // a fill character: a cell's width is not ours to fill
    } else if (c == '[') {
      const size_t end = code.find(']', i + 1);
      const std::string_view inside = code.substr(i + 1, (end == std::string_view::npos ? code.size() : end) - i - 1);
      i = end == std::string_view::npos ? code.size() : end;
      // A run of one repeated h, m or s is an elapsed time, so "[hh]" is kept as "h", while
      // "[Red]" is no such run and yields no token. "[$USD-409]" gives the literal "USD", the part
      // between the dollar and the dash.
      if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string_view::npos &&
          (Lower(inside[0]) == 'h' || Lower(inside[0]) == 'm' || Lower(inside[0]) == 's'))
        s.push_back({Token::Elapsed, std::string(1, Lower(inside[0]))});
      else if (!inside.empty() && inside[0] == '$')  // a currency or locale: [$р.-419]
        literal(std::string(inside.substr(1, inside.find('-') == std::string_view::npos ? std::string_view::npos
                                                                                       : inside.find('-') - 1)));
      // colours and conditions show nothing
    } else if (c == '0' || c == '#' || c == '?') {
      s.push_back({Token::Digit, std::string(1, c)});
    } else if (c == '.') {
      s.push_back({Token::Point, {}});
    } else if (c == ',') {
      s.push_back({Token::Comma, {}});
    } else if (c == '%') {
      s.push_back({Token::Percent, {}});
    } else if (l == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
      s.push_back({Token::Exponent, std::string(1, code[++i])});
    } else if (StartsWithNoCase(code, i, "general")) {
      s.push_back({Token::General, {}});
      i += 6;
    } else if (StartsWithNoCase(code, i, "am/pm")) {
      // The marker has to be taken whole before the test for date letters; cut up, its "m" would
      // be read as a month or minutes.
      s.push_back({Token::AmPm, "AM/PM"});
      i += 4;
    } else if (StartsWithNoCase(code, i, "a/p")) {
      s.push_back({Token::AmPm, "A/P"});
      i += 2;
    } else if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
      size_t end = i;
      while (end < code.size() && Lower(code[end]) == l) ++end;
      // The run's length chooses the form later: "d" gives 5, "dd" gives 05, "ddd" a short day
      // name. Letters are stored in lower case, so FormatDate tests one case only.
      s.push_back({Token::DatePart, std::string(end - i, l)});
      i = end - 1;
    } else if (c == '@') {
      s.push_back({Token::At, {}});
    } else {
      literal(std::string(1, c));
    }
  }
  return sections;
}

// A single date or time token makes the whole section a date; digit placeholders in it then matter
// only as a second's fraction.
bool IsDate(const Section& s) {
  for (const Token& t : s)
    if (t.kind == Token::DatePart || t.kind == Token::Elapsed || t.kind == Token::AmPm) return true;
  return false;
}

// Puts the locale's decimal separator and a capital E into the number's plain text. Building a new
// string lets the separator be longer than one character.
std::string GeneralText(double value, const NumberFormatLocale& locale) {
  std::string text = base::generalText(value, 15);
  std::string out;
  for (char c : text) {
    if (c == '.') out += locale.decimal;
    else out += c == 'e' ? 'E' : c;
  }
  return out;
}

// Separators are counted from the right: "1234567" gets one with six digits left and one with
// three, giving 1 234 567. Blanks from "?" places may lead the text, and no separator goes before
// or among them.
std::string Grouped(const std::string& digits, const std::string& separator) {
  std::string out;
  const size_t first = digits.find_first_not_of(' ');
  for (size_t i = 0; i < digits.size(); ++i) {
    const size_t fromRight = digits.size() - i;
    if (i > 0 && first != std::string::npos && i > first && fromRight % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

// The integer digits laid into their placeholders: "0" pads with zeros, "?" with blanks, "#" with
// nothing; a zero integer part shows only where a placeholder asks for a digit.
std::string IntegerText(std::string digits, const std::string& placeholders) {
  // Places from the first "0" or "?" on must be filled; the "#" places before it ask for nothing.
  // The minimum is 1 for "###0" and 0 for "#".
  const size_t firstShown = placeholders.find_first_not_of('#');
  const size_t minimum = firstShown == std::string::npos ? 0 : placeholders.size() - firstShown;
  // A zero counts as no digits at all, so "#" shows nothing for it while "0" gets it back from the
  // padding below.
  if (digits == "0") digits.clear();
  while (digits.size() < minimum) {
    const char holder = placeholders[placeholders.size() - digits.size() - 1];
    digits.insert(digits.begin(), holder == '?' ? ' ' : '0');
  }
  return digits;
}

// The fraction digits with the trailing zeros of "#" places dropped and of "?" places blanked.
std::string FractionText(std::string digits, const std::string& placeholders) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '0' || placeholders[i] == '0') break;
    if (placeholders[i] == '#') digits.erase(i, 1);
    else digits[i] = ' ';
  }
  return digits;
}

// Works on the absolute value; `sign` says whether a minus is added here or left to the section's
// own literals.
std::string FormatNumber(double value, const Section& section, bool sign, const NumberFormatLocale& locale) {
  // Where the placeholders stand: before the point, after it, after the exponent.
  std::string integerHolders, fractionHolders, exponentHolders;
  int region = 0;  // 0 integer, 1 fraction, 2 exponent
  bool grouping = false, anyDigit = false, general = false;
  int scale = 0, percent = 0;
  for (size_t i = 0; i < section.size(); ++i) {
    const Token& t = section[i];
    if (t.kind == Token::General || t.kind == Token::At) anyDigit = general = true;
    if (t.kind == Token::Digit) {
      (region == 0 ? integerHolders : region == 1 ? fractionHolders : exponentHolders) += t.text;
      anyDigit = true;
    } else if (t.kind == Token::Point && region == 0) {
      region = 1;
    } else if (t.kind == Token::Exponent) {
      region = 2;
    } else if (t.kind == Token::Percent) {
      ++percent;
    } else if (t.kind == Token::Comma) {
      // Between integer places: grouping; after the last place: thousands scaled away.
      bool integerFollows = false, digitFollows = false;
      // The scan stops at the exponent, whose digits are no places of the number itself. In
      // "#,##0," the first comma has integer places on both sides and groups; the second has none
      // after it and divides by 1000, so 1234567 shows as 1 235.
      for (size_t j = i + 1; j < section.size() && section[j].kind != Token::Exponent; ++j)
        if (section[j].kind == Token::Digit) {
          digitFollows = true;
          if (region == 0 && !integerFollows) {
            bool beforePoint = true;
            for (size_t k = i + 1; k < j; ++k)
              if (section[k].kind == Token::Point) beforePoint = false;
            integerFollows = beforePoint;
          }
        }
      if (integerFollows && !integerHolders.empty()) grouping = true;
      else if (!digitFollows) ++scale;
    }
  }
  double v = std::fabs(value);
  for (int i = 0; i < percent; ++i) v *= 100;
  for (int i = 0; i < scale; ++i) v /= 1000;

  std::string integer, fraction, exponent;
  bool negative = false;
  // The region is tested too, since a code may end at "E+" with no places behind it, and the
  // second pass still looks at the exponent text.
  if (!exponentHolders.empty() || region == 2) {
    const int places = std::max<int>(1, int(integerHolders.size()));
    // "##0.0E+0": exponents in steps of the integer places (engineering).
    const bool engineering = places > 1 && integerHolders[0] == '#';
    int power = 0;
    if (v != 0) {
      const int magnitude = int(std::floor(std::log10(v)));
      // The ordinary form fills all integer places; the engineering form keeps the power a
      // multiple of their number. 12345 has magnitude 4: "0.00E+00" takes power 4 and shows
      // 1,23E+04, "##0.0E+0" takes power 3 and shows 12,3E+3.
      power = engineering ? int(std::floor(double(magnitude) / places)) * places : magnitude - (places - 1);
    }
    const double mantissa = v / std::pow(10.0, power);
    if (!std::isfinite(mantissa)) return GeneralText(value, locale);  // below the smallest power of ten
    base::RoundedParts parts = base::roundedParts(mantissa, int(fractionHolders.size()));
    // Rounding may carry into one digit more than there are places. 9.996 under "0.00E+00" first
    // gives 10.00; with the power raised to 1 it is rounded again from 0.9996 and shows as
    // 1,00E+01.
    if (int(parts.integer.size()) > places && !engineering) {
      ++power;  // 9.99 rounded up to 10.0
      parts = base::roundedParts(v / std::pow(10.0, power), int(fractionHolders.size()));
    }
    integer = IntegerText(parts.integer, integerHolders);
    fraction = FractionText(parts.fraction, fractionHolders);
    std::string digits = std::to_string(std::abs(power));
    while (digits.size() < exponentHolders.size()) digits.insert(digits.begin(), '0');
    exponent = (power < 0 ? "-" : "") + digits;
    negative = sign && value < 0 && v != 0;
  } else {
    const base::RoundedParts parts = base::roundedParts(v, int(fractionHolders.size()));
    integer = IntegerText(parts.integer, integerHolders);
    fraction = FractionText(parts.fraction, fractionHolders);
    // The rounded digits decide, not the value, so -0.001 under "0.00" shows 0,00 without a minus.
    negative = sign && value < 0 &&
               (parts.integer != "0" || parts.fraction.find_first_not_of('0') != std::string::npos);
  }
  // General text is written from the value itself and not from the rounded parts, so its sign is
  // decided apart from them.
  if (general) negative = sign && value < 0;
  // Grouping follows the padding, so added zeros are grouped as well: 5 under "0,000" shows 0 005.
  if (grouping) integer = Grouped(integer, locale.grouping);

  std::string out;
  bool integerShown = false, exponentShown = false;
  size_t fractionAt = 0;
  region = 0;
  for (const Token& t : section) {
    switch (t.kind) {
      case Token::Literal: out += t.text; break;
      case Token::Digit:
        // All integer digits go out at the first integer place, so a number longer than its places
        // loses none: 1234 under "0" shows 1234. Fraction digits go out one for each place, so a
        // literal among them keeps its position.
        if (region == 0 && !integerShown) out += integer, integerShown = true;
        else if (region == 1) {
          // Dropped "#" places at the end leave the text shorter than the places.
          if (fractionAt < fraction.size()) out += fraction[fractionAt];
          ++fractionAt;
        } else if (region == 2 && !exponentShown) out += exponent, exponentShown = true;
        break;
      case Token::Point:
        if (region == 0) {
          // Integer places only after the point ("#.00"): the integer comes before it.
          if (!integerShown) out += integer, integerShown = true;
          out += locale.decimal;
          region = 1;
        }
        break;
      case Token::Exponent:
        if (!integerShown) out += integer, integerShown = true;
        out += "E";
        // "E+" asks for a plus on powers that are not negative; "E-" shows only a minus, which the
        // exponent text already holds. That text has at least one digit whenever this token
        // occurs.
        if (t.text == "+" && exponent[0] != '-') out += "+";
        region = 2;
        break;
      case Token::Percent: out += "%"; break;
      case Token::General:
      case Token::At: out += GeneralText(std::fabs(value), locale); break;
      default: break;
    }
  }
  if (!anyDigit && negative) negative = false;  // a section of literals only shows them as they are
  return negative ? "-" + out : out;
}

// The names are UTF-8 here and become Windows-1251 where FormatDate writes them.
const char* const kMonthsShort[12] = {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
const char* const kMonths[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                 "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char* const kDaysShort[7] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
const char* const kDays[7] = {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"};

std::string Padded(long long number, size_t width) {
  std::string digits = std::to_string(number);
  while (digits.size() < width) digits.insert(digits.begin(), '0');
  return digits;
}

std::string FormatDate(double value, const Section& section, const NumberFormatLocale& locale) {
  if (value < 0 || value > 2958465.999999) return GeneralText(value, locale);  // no date: the spreadsheet shows ####
  bool twelveHours = false;
  size_t secondDigits = 0;  // places of a second's fraction ("ss.00")
  for (size_t i = 0; i < section.size(); ++i) {
    if (section[i].kind == Token::AmPm) twelveHours = true;
    if (section[i].kind == Token::Point && i > 0 && section[i - 1].kind == Token::DatePart && section[i - 1].text[0] == 's')
      for (size_t j = i + 1; j < section.size() && section[j].kind == Token::Digit; ++j) ++secondDigits;
  }
  // The time in units of the shown precision, rounded half away from zero.
  const long long unitsPerSecond = secondDigits == 0 ? 1 : secondDigits == 1 ? 10 : secondDigits == 2 ? 100 : 1000;
  // Rounding comes before the split, so a carry reaches the minutes, hours and day. With no
  // fraction of a second shown, 1.999999 is 172799.9136 seconds, rounds to 172800 and gives day 2
  // at 0:00:00.
  const long long units = std::llround(value * 86400.0 * double(unitsPerSecond));
  const long long days = units / (86400 * unitsPerSecond);
  const long long inDay = units % (86400 * unitsPerSecond);
  const long long seconds = inDay / unitsPerSecond, part = inDay % unitsPerSecond;
  const long long hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;

  base::Ymd date;
  if (locale.date1904) {
    date = base::ymdFromJulian(int32_t(base::julianFromYmd(1904, 1, 1) + days));
  } else if (days == 0) {
    date = {1900, 1, 0};  // the spreadsheet's day zero
  } else if (days == 60) {
    date = {1900, 2, 29};  // the spreadsheet's own leap day of 1900
  } else {
    // Serial 60 is a day that never existed, so the base moves by one around it: 59 counted from
    // 31 December 1899 is 28 February 1900, and 61 counted from 30 December is 1 March.
    date = base::ymdFromJulian(int32_t(base::julianFromYmd(1899, 12, days < 60 ? 31 : 30) + days));
  }
  const int weekday = days == 0 ? 6 : base::dayOfWeek(base::julianFromYmd(date.year, date.month, std::max(1, date.day))) - 1;

  std::string out;
  bool afterHour = false;
  for (size_t i = 0; i < section.size(); ++i) {
    const Token& t = section[i];
    switch (t.kind) {
      case Token::Literal: out += t.text; break;
      case Token::Percent: out += "%"; break;
      case Token::Comma: out += ","; break;
      case Token::Point:
        // A point right after the seconds opens their fraction. Padded writes it at once, so its
        // digit places are skipped.
        if (secondDigits && i > 0 && section[i - 1].kind == Token::DatePart && section[i - 1].text[0] == 's') {
          out += locale.decimal + Padded(part, secondDigits);
          while (i + 1 < section.size() && section[i + 1].kind == Token::Digit) ++i;
        } else {
          out += ".";
        }
        break;
      case Token::Elapsed:
        // Elapsed units do not wrap at midnight: 1.5 under "[h]:mm" shows 36:00.
        if (t.text == "h") out += std::to_string(units / unitsPerSecond / 3600);
        else if (t.text == "m") out += std::to_string(units / unitsPerSecond / 60);
        else out += std::to_string(units / unitsPerSecond);
        afterHour = t.text == "h";
        break;
      case Token::AmPm: {
        const bool pm = hour >= 12;
        out += t.text == "A/P" ? (pm ? "P" : "A") : (pm ? "PM" : "AM");
        break;
      }
      case Token::DatePart: {
        const char kind = t.text[0];
        const size_t n = t.text.size();
        if (kind == 'm') {
          // Minutes after hours or before seconds; the month otherwise.
          bool beforeSecond = false;
          // Only the next date token counts, past literals and points: in "mm:ss" it is the
          // seconds and makes this minutes, in "mm.yyyy" it is the year and leaves a month.
          for (size_t j = i + 1; j < section.size(); ++j)
            if (section[j].kind == Token::DatePart || section[j].kind == Token::Elapsed) {
              beforeSecond = section[j].text[0] == 's';
              break;
            }
          if ((afterHour || beforeSecond) && n <= 2) out += Padded(minute, n);
          else if (n <= 2) out += Padded(date.month, n);
          else if (n == 3) out += base::utf8ToCp1251(kMonthsShort[date.month - 1]);
          else if (n == 4) out += base::utf8ToCp1251(kMonths[date.month - 1]);
          else out += base::utf8ToCp1251(kMonths[date.month - 1]).substr(0, 1);
        } else if (kind == 'y') {
          out += n <= 2 ? Padded(date.year % 100, 2) : Padded(date.year, 4);
        } else if (kind == 'd') {
          if (n <= 2) out += Padded(date.day, n);
          else out += base::utf8ToCp1251(n == 3 ? kDaysShort[weekday] : kDays[weekday]);
        } else if (kind == 'h') {
          // On the twelve-hour clock both 0 and 12 show as 12, and 15 shows as 3.
          const long long shown = twelveHours ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
          out += Padded(shown, std::min<size_t>(n, 2));
        } else if (kind == 's') {
          out += Padded(second, std::min<size_t>(n, 2));
        }
        // Another date part ends the hour's reach while literals do not, so in "h:mm dd.mm" the
        // first "mm" is minutes and the second is the month.
        afterHour = kind == 'h';
        break;
      }
      default: break;
    }
  }
  return out;
}

}  // namespace

// A workbook may name these formats by id alone, so their codes are kept here in the syntax that
// Tokenize reads. The colours in them leave no trace in the text.
std::string BuiltInNumberFormat(int id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: case 37: return "#,##0 ;-#,##0 ";
    case 6: case 38: return "#,##0 ;[Red]-#,##0 ";
    case 7: case 39: return "#,##0.00;-#,##0.00";
    case 8: case 40: return "#,##0.00;[Red]-#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 14: return "dd.mm.yyyy";  // the short date of the desktop's language
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "dd.mm.yyyy h:mm";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "General";
  }
}

std::string FormatCellNumber(double value, std::string_view code, const NumberFormatLocale& locale) {
  // The spreadsheet keeps format codes to 255 characters; a longer one is no format of its.
  if (!std::isfinite(value) || code.size() > 255) return GeneralText(value, locale);
  std::vector<Section> sections = Tokenize(code);
  // The fourth section is for texts; numbers take the first three.
  if (sections.size() > 3) sections.resize(3);
  size_t chosen = 0;
  // A negative value takes the second section and a zero the third, when the code has them; the
  // rest stays with the first. The value before rounding decides, so -0.001 under "0;(0)" shows
  // (0).
  if (value < 0 && sections.size() >= 2) chosen = 1;
  else if (value == 0 && sections.size() >= 3) chosen = 2;
  const Section& section = sections[chosen];
  // An empty section hides the value, as the second and third do in "0;;".
  if (section.empty()) return {};
  if (IsDate(section)) return FormatDate(value, section, locale);
  // A section of its own for negatives shows its own signs; the first shows the minus itself.
  return FormatNumber(value, section, chosen == 0, locale);
}

}  // namespace zorv
