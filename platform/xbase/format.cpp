/*
 * Turns values into text under the date settings, and date text back into a day number. The date
 * format string is the one shared piece of state: the century switch is read from it and written
 * into it, and both date directions walk its letters. strValue pads plain numbers and also serves
 * displayText and transform when there is no template. For transform, a picture is first split
 * into flags and template; numbers then fill the template and pass through the flags, while
 * strings, dates and logicals take their own paths.
 */
#include "format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"

namespace zorv::xbase {

// ---- settings ---------------------------------------------------------------------------------

namespace {

// Returns the first match or npos. Setting bit 0x20 folds ASCII letters only, which suits the
// needles used here, all plain letters.
size_t findNoCase(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    bool ok = true;
    for (size_t j = 0; j < needle.size() && ok; ++j)
      ok = (hay[i + j] | 0x20) == (needle[j] | 0x20);
    if (ok) return i;
  }
  return std::string_view::npos;
}

}  // namespace

void Settings::setDateFormat(std::string_view format) { dateFormat_ = std::string(format); }

// The format itself holds the century state, so there is no separate flag that could drift from
// it.
bool Settings::century() const { return findNoCase(dateFormat_, "yyyy") != std::string::npos; }

void Settings::setCentury(bool on) {
  size_t four = findNoCase(dateFormat_, "yyyy");
  if (on && four == std::string::npos) {
    size_t two = findNoCase(dateFormat_, "yy");
    // Doubles the year letters by copying the two already there, which keeps their case:
    // "mm/dd/yy" becomes "mm/dd/yyyy". A format without a year stays as it is.
    if (two != std::string::npos) dateFormat_.insert(two, dateFormat_.substr(two, 2));
  } else if (!on && four != std::string::npos) {
    dateFormat_.erase(four, 2);
  }
}

bool Settings::setDateStyle(std::string_view name) {
  static const std::pair<const char*, const char*> kStyles[] = {
      {"AMERICAN", "mm/dd/yy"}, {"ANSI", "yy.mm.dd"},    {"BRITISH", "dd/mm/yy"}, {"FRENCH", "dd/mm/yy"},
      {"GERMAN", "dd.mm.yy"},   {"ITALIAN", "dd-mm-yy"}, {"JAPAN", "yy/mm/dd"},   {"USA", "mm-dd-yy"},
  };
  for (auto& [n, f] : kStyles) {
    // A match at position 0 with equal length means the whole name matches, whatever its case;
    // abbreviations are refused.
    if (findNoCase(name, n) == 0 && name.size() == std::string_view(n).size()) {
      // Read before the format is replaced, because the styles all have two-digit years and would
      // lose the century setting.
      bool c = century();
      dateFormat_ = f;
      setCentury(c);
      return true;
    }
  }
  return false;
}

// ---- numbers ----------------------------------------------------------------------------------

std::string strValue(const Value& nv, int width, int decimals) {
  const Value& n = nv.deref();
  // Without a width: the value's own (a field's, VAL's) when no decimals are asked for, else
  // ten places before the point, twenty for a number of more than nine digits (so the text keeps
  // its leading blank); a value that needs more widens the default, never its own.
  bool own = width < 1 && decimals < 0 && n.width() > 0;
  bool defaulted = width < 1 && !own;
  // A given width without decimals means none; only without a width do the value's own decimals
  // count.
  int dec = decimals >= 0 ? decimals : width < 1 ? n.decimals() : 0;
  std::string s = n.isInteger() && dec == 0 ? std::to_string(n.asInteger()) : base::fixedText(n.asDouble(), dec);
  if (width < 1 && own) width = n.width();
  if (defaulted) {
    size_t digits = s.find('.');
    if (digits == std::string::npos) digits = s.size();
    // The sign is not a digit, so a negative number gets the same default width as its positive
    // twin. With two decimals, -3.14 counts one digit and gets 10 + 3 = 13 places.
    if (!s.empty() && s[0] == '-') --digits;
    width = (digits > 9 ? 20 : 10) + (dec ? dec + 1 : 0);
  }
  // A requested width, or the value's own, is a hard limit: 12345 in width 3 gives "***". Only the
  // default width may grow, on the next line, which also keeps the padding count from wrapping
  // below zero.
  if (s.empty() || (int(s.size()) > width && !defaulted)) return std::string(size_t(width), '*');
  if (int(s.size()) > width) width = int(s.size());
  s.insert(0, size_t(width) - s.size(), ' ');
  return s;
}

// ---- dates ------------------------------------------------------------------------------------

std::string dateToText(int32_t julian, const Settings& s) {
  const std::string& f = s.dateFormat();
  base::Ymd d = base::ymdFromJulian(julian);
  bool empty = julian == base::kEmptyDate || d.year == 0;
  std::string out;
  // Takes the format one run of equal letters at a time, ignoring case. The run length sets the
  // minimum digits, and runs other than d, m and y are copied as they stand. An empty date keeps
  // the separators and blanks the rest, so "mm/dd/yy" gives "  /  /  ".
  for (size_t i = 0; i < f.size();) {
    char c = char(f[i] | 0x20);
    size_t run = 1;
    while (i + run < f.size() && char(f[i + run] | 0x20) == c) ++run;
    int value = -1;
    if (c == 'd') value = d.day;
    else if (c == 'm') value = d.month;
    else if (c == 'y') value = run >= 4 ? d.year : d.year % 100;
    if (value < 0) {
      out.append(f, i, run);
    } else if (empty) {
      out.append(run, ' ');
    } else {
      char buf[16];
      // The cap on the run keeps the padded number within the buffer, however long the format's
      // run is.
      std::snprintf(buf, sizeof buf, "%0*d", int(std::min<size_t>(run, 9)), value);
      out += buf;
    }
    i += run;
  }
  return out;
}

// Only the order of the parts comes from the format; any non-digit in the text separates groups.
// Exactly three groups are needed, so "20240115" without separators yields the empty date, as does
// blank text.
int32_t textToDate(std::string_view text, const Settings& s) {
  if (text.find_first_not_of(" ") == std::string_view::npos) return base::kEmptyDate;
  // Order of day, month and year in the format.
  std::string order;
  for (char ch : s.dateFormat()) {
    char c = char(ch | 0x20);
    // Keeps the first appearance of each letter, so "mm/dd/yyyy" gives "mdy". A format lacking one
    // of the three cannot be read back.
    if ((c == 'd' || c == 'm' || c == 'y') && order.find(c) == std::string::npos) order.push_back(c);
  }
  if (order.size() != 3) return base::kEmptyDate;
  // Digit groups of the text, in order.
  int values[3] = {0, 0, 0}, lens[3] = {0, 0, 0};
  int g = -1;
  bool inDigits = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (!inDigits) {
        if (++g >= 3) return base::kEmptyDate;
        inDigits = true;
      }
      // Nine digits still fit an int; a tenth could overflow it.
      if (lens[g] >= 9) return base::kEmptyDate;
      values[g] = values[g] * 10 + (c - '0');
      ++lens[g];
    } else {
      inDigits = false;
    }
  }
  if (g != 2) return base::kEmptyDate;
  int day = 0, month = 0, year = 0, yearLen = 0;
  for (int i = 0; i < 3; ++i) {
    if (order[size_t(i)] == 'd') day = values[i];
    else if (order[size_t(i)] == 'm') month = values[i];
    else year = values[i], yearLen = lens[i];
  }
  if (yearLen <= 2) {
    // Places a year of one or two digits in the hundred years starting at the epoch. With epoch
    // 1930, 30 gives 1930, while 29 gives 1929, which is too early and moves to 2029. Longer years
    // are taken literally.
    int century = s.epoch / 100 * 100;
    year += century;
    if (year < s.epoch) year += 100;
  }
  return base::julianFromYmd(year, month, day);
}

std::string displayText(const Value& value, const Settings& s) {
  const Value& v = value.deref();
  switch (v.type()) {
    case Value::Type::Nil: return "NIL";
    case Value::Type::Integer:
    case Value::Type::Double: return strValue(v);
    case Value::Type::Date: return dateToText(v.julian(), s);
    case Value::Type::Logical: return v.logical() ? ".T." : ".F.";
    case Value::Type::String: return std::string(v.str());
    case Value::Type::Array: return "{...}";
    case Value::Type::Block: return "{||...}";
    case Value::Type::Object: return "<" + v.objectObj()->className() + ">";
    case Value::Type::Ref: break;
  }
  return {};
}

// ---- TRANSFORM --------------------------------------------------------------------------------

namespace {

struct Picture {
  std::string flags;     // function letters after '@', upper case
  std::string tmpl;      // template
  bool has(char c) const { return flags.find(c) != std::string::npos; }
};

// Splits "@R 999-99" into flags "R" and template "999-99". Just one blank ends the flags; further
// blanks belong to the template. Without a leading '@' the whole picture is template.
Picture parsePicture(std::string_view p) {
  Picture pic;
  if (!p.empty() && p[0] == '@') {
    size_t i = 1;
    while (i < p.size() && p[i] != ' ') {
      char f = char(base::upper1251(uint8_t(p[i++])));
      pic.flags.push_back(f);
      // Left in, the 0 of "@S10" would be taken for the zero-padding flag.
      if (f == 'S')  // @S<width> scrolls a GET; its digits are no flags
        while (i < p.size() && p[i] >= '0' && p[i] <= '9') ++i;
    }
    if (i < p.size()) ++i;
    pic.tmpl = std::string(p.substr(i));
  } else {
    pic.tmpl = std::string(p);
  }
  return pic;
}

bool isNumTemplateDigit(char c) { return c == '9' || c == '#'; }

// Fills the template from the point outwards, so the result is as long as the template. With
// "9,999.99", 1234.5 gives "1,234.50" and 12.5 gives "   12.50".
std::string numberWithTemplate(double v, const Picture& pic) {
  const std::string& t = pic.tmpl;
  size_t point = t.find('.');
  int dec = 0;
  if (point != std::string::npos)
    for (size_t i = point + 1; i < t.size(); ++i) dec += isNumTemplateDigit(t[i]);
  base::RoundedParts parts = base::roundedParts(v, dec);
  const std::string &ip = parts.integer, &fp = parts.fraction;
  bool neg = parts.negative;
  std::string out(t.size(), ' ');
  bool zeroPad = pic.has('L') || pic.has('0');
  // Integer part, right to left.
  size_t intEnd = point == std::string::npos ? t.size() : point;
  int di = int(ip.size()) - 1;
  // Ends up as the position of the leftmost digit placed, since the loop runs right to left; the
  // sign is set beside it.
  int lastDigitPos = -1;
  for (int i = int(intEnd) - 1; i >= 0; --i) {
    char c = t[size_t(i)];
    if (isNumTemplateDigit(c)) {
      if (di >= 0) out[size_t(i)] = ip[size_t(di--)], lastDigitPos = i;
      else out[size_t(i)] = zeroPad ? '0' : ' ';
    } else if (c == ',') {
      // A comma shows only while digits remain to its left; otherwise it turns into padding.
      out[size_t(i)] = di >= 0 ? ',' : (zeroPad ? '0' : ' ');
    } else if (c == '*' || c == '$') {
      // These characters take a digit while there is one and otherwise stay as fill: 12 in "***9"
      // gives "**12".
      out[size_t(i)] = di >= 0 ? ip[size_t(di--)] : c;
      if (di >= -1 && out[size_t(i)] != c) lastDigitPos = i;
    } else {
      out[size_t(i)] = c;
    }
  }
  // Digits left over mean the number does not fit, so stars replace it rather than a cut value.
  if (di >= 0) return std::string(t.size(), '*');
  // Fraction part, left to right.
  if (point != std::string::npos) {
    out[point] = '.';
    size_t fi = 0;
    for (size_t i = point + 1; i < t.size(); ++i)
      out[i] = isNumTemplateDigit(t[i]) ? (fi < fp.size() ? fp[fi++] : '0') : t[i];
  }
  // Under '(' and 'X' the sign is left to applyNumberFlags, and needs no room in the template.
  if (neg && !pic.has('(') && !pic.has('X')) {
    // The sign goes into the blank just left of the first digit.
    int pos = (lastDigitPos < 0 ? int(intEnd) : lastDigitPos) - 1;
    // -5 in "999" gives " -5", but -123 has no blank left for the sign and gives "***".
    if (pos < 0 || out[size_t(pos)] != ' ') return std::string(t.size(), '*');
    out[size_t(pos)] = '-';
  }
  return out;
}

// Tests the unrounded value, so 'Z' blanks a true zero only. The order matters: signs and suffixes
// go on first, then 'E' swaps the marks, and 'B' moves the leading blanks behind everything.
std::string applyNumberFlags(std::string s, double v, const Picture& pic) {
  if (pic.has('Z') && v == 0) return std::string(s.size(), ' ');
  if (pic.has('(') && v < 0) {
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) first = 0;
    std::string body = s.substr(first);
    if (!body.empty() && body[0] == '-') body.erase(0, 1);
    // The opening bracket takes the place of one leading blank, if there is one; the closing one
    // lengthens the text: "  5" becomes " (5)".
    s = std::string(first > 0 ? first - 1 : 0, ' ') + "(" + body + ")";
  }
  if (pic.has('C') && v > 0) s += " CR";
  if (pic.has('X') && v < 0) {
    size_t m = s.find('-');
    // Text from strValue still carries its minus, which "DB" replaces here.
    if (m != std::string::npos) s[m] = ' ';
    s += " DB";
  }
  if (pic.has('E'))
    for (char& c : s) c = c == '.' ? ',' : c == ',' ? '.' : c;
  if (pic.has('B')) {
    size_t first = s.find_first_not_of(' ');
    if (first != std::string::npos && first > 0) s = s.substr(first) + std::string(first, ' ');
  }
  return s;
}

// Template letters only mark places; they do not check the kind of character. Missing source
// characters become blanks and surplus ones are dropped.
std::string stringWithTemplate(std::string_view src, const Picture& pic) {
  bool upper = pic.has('!');
  if (pic.tmpl.empty()) return upper ? base::upper1251(src) : std::string(src);
  std::string out;
  size_t si = 0;
  for (char t : pic.tmpl) {
    if (t == '9' || t == '#' || t == 'A' || t == 'N' || t == 'X' || t == 'L' || t == 'Y' || t == '!' ||
        t == 'a' || t == 'n' || t == 'x') {
      char c = si < src.size() ? src[si] : ' ';
      ++si;
      if (t == '!' || upper) c = char(base::upper1251(uint8_t(c)));
      out.push_back(c);
    } else {
      out.push_back(t);
      // Without 'R' a literal covers a source character; with it the literal is inserted. For
      // "12345" and "999-99" that gives "123-5 " against "123-45".
      if (!pic.has('R')) ++si;
    }
  }
  return out;
}

}  // namespace

std::string transform(const Value& value, std::string_view picture, const Settings& s) {
  const Value& v = value.deref();
  Picture pic = parsePicture(picture);
  switch (v.type()) {
    case Value::Type::String: return stringWithTemplate(v.str(), pic);
    case Value::Type::Integer:
    case Value::Type::Double: {
      double d = v.asDouble();
      std::string t = pic.tmpl.empty() ? strValue(v) : numberWithTemplate(d, pic);
      return applyNumberFlags(std::move(t), d, pic);
    }
    case Value::Type::Date: {
      if (pic.has('E')) {
        // Works on a copy, so the caller's format stays unchanged; setDateStyle carries the
        // century setting over. Dates ignore the template.
        Settings british = s;
        british.setDateStyle("BRITISH");
        return dateToText(v.julian(), british);
      }
      return dateToText(v.julian(), s);
    }
    case Value::Type::Logical: {
      // The first of L, # or Y in the template takes the value (Y as Y/N, the others as T/F, and
      // all as Y/N under @Y); later ones are blanks and any other character stays as it is:
      // TRANSFORM(.T., "X") is "X".
      const char* yes = pic.has('Y') ? "Y" : "T";
      const char* no = pic.has('Y') ? "N" : "F";
      if (pic.tmpl.empty()) return v.logical() ? yes : no;
      std::string out;
      bool placed = false;
      for (char c : pic.tmpl) {
        // Clearing bit 0x20 makes letters upper case but would also alter '#', which is why that
        // one is compared through c.
        char u = char(c & ~0x20);
        if (u != 'L' && u != 'Y' && c != '#') {
          out.push_back(c);
        } else if (placed) {
          out.push_back(' ');
        } else {
          placed = true;
          out += u == 'Y' ? (v.logical() ? "Y" : "N") : (v.logical() ? yes : no);
        }
      }
      return out;
    }
    default: return {};
  }
}

}  // namespace zorv::xbase
