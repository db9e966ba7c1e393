/*
 * Holds the core function library that expressions call by name, together with the registry that
 * finds it. Each native function reads its arguments through arg(), checks their types with NEED,
 * and returns a new Value or the result of an argument error raised through the context. Case
 * mapping, padding, date parts and MIN/MAX each share one helper that several thin functions call
 * with different settings. The table in buildCore() binds names to functions, and
 * FunctionRegistry::core() builds it once on first use. Numbers carry a display width and decimals
 * besides their value, so VAL, INT, ROUND and ABS decide these too.
 */
#include "functions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "context.h"
#include "expr.h"
#include "format.h"
#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"

namespace zorv::xbase {

namespace {

}  // namespace

// The key is stored in upper case, which is what makes find() independent of case. Adding a name
// that is already there replaces its function.
void FunctionRegistry::add(std::string_view name, NativeFn fn) { map_[base::asciiUpper(name)] = fn; }

// Keys in the other registry are folded already, so they are copied without folding again. Where
// both have a name, the entry of `other` wins.
void FunctionRegistry::addAll(const FunctionRegistry& other) {
  for (auto& [k, v] : other.map_) map_[k] = v;
}

// Returns null for an unknown name. Names shorter than 64 bytes are folded in a stack buffer,
// longer ones through asciiUpper; both ways must give the same key as add(), or a registered
// function would not be found.
NativeFn FunctionRegistry::find(std::string_view name) const {
  char buf[64];
  if (name.size() < sizeof buf) {
    for (size_t i = 0; i < name.size(); ++i) buf[i] = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 32) : name[i];
    auto it = map_.find(std::string(buf, name.size()));
    return it == map_.end() ? nullptr : it->second;
  }
  auto it = map_.find(base::asciiUpper(name));
  return it == map_.end() ? nullptr : it->second;
}

// Sorted because the order of an unordered_map is unspecified and may change as entries are added.
std::vector<std::string> FunctionRegistry::names() const {
  std::vector<std::string> v;
  for (auto& [k, f] : map_) v.push_back(k);
  std::sort(v.begin(), v.end());
  return v;
}

// Each argument goes into the error dereferenced, so a handler sees values and not references to
// variables. What ctx.error returns becomes the result of the function that failed.
Value argumentError(Context& ctx, int subCode, std::string_view function, Args args) {
  std::vector<Value> a;
  for (int i = 0; i < args.size(); ++i) a.push_back(args[i].deref());
  return ctx.error(argError(subCode, function, std::move(a)));
}

namespace {

const Value& arg(Args a, int i) { return a[i].deref(); }

Value str(std::string_view s) { return Value::string(s); }

// Length of a new string; a negative or oversized length raises an error first.
bool checkLength(Context& ctx, int64_t n, const char* fn, Args a) {
  // Only the upper limit is tested here, since the callers have already returned "" for zero or
  // less. When this gives false the error has been raised, and the caller returns "" in place of
  // whatever ctx.error gave.
  if (n > int64_t(kMaxString)) {
    ctx.error(makeError(EG_STROVERFLOW, kErrStrOverflow, fn, {arg(a, 0), arg(a, 1)}));
    return false;
  }
  return true;
}

// Works only inside a function that returns Value and has `ctx` and `a` in scope under those
// names, because it returns from that function. The condition is evaluated exactly once, which
// pad() relies on.
#define NEED(cond, code, name)                      \
  do {                                              \
    if (!(cond)) return argumentError(ctx, code, name, a); \
  } while (0)

// ---- strings ----

// Case mapping straight into the new string (keys and filters call it per record) through a
// byte table; a string that does not change is returned as it is.
struct CaseTable {
  unsigned char map[256];
  explicit CaseTable(unsigned char (*f)(unsigned char)) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int c = 0; c < 256; ++c) map[c] = f(uint8_t(c));
  }
};

// Finds the first byte that the table changes; if there is none, as with an empty string, no new
// string is made. Otherwise the unchanged start is copied in one block and only the rest is
// mapped: for upper-casing "ABcd" the scan stops at 2, "AB" is copied and "cd" becomes "CD". The
// table maps byte to byte, so the length stays the same.
Value mapCase(const Value& v, const CaseTable& t) {
  std::string_view s = v.str();
  size_t i = 0;
  while (i < s.size() && t.map[uint8_t(s[i])] == uint8_t(s[i])) ++i;
  if (i == s.size()) return v;
  StringObj* o = StringObj::make(s.size());
  char* d = o->data();
  std::memcpy(d, s.data(), i);
  for (; i < s.size(); ++i) d[i] = char(t.map[uint8_t(s[i])]);
  return Value::adopt(o);
}

Value fUpper(Context& ctx, Args a) {
  NEED(arg(a, 0).isString(), 1102, "UPPER");
  // The table is filled on the first call and kept, so later calls cost one lookup a byte.
  static const CaseTable upper(base::upper1251);
  return mapCase(arg(a, 0), upper);
}

Value fLower(Context& ctx, Args a) {
  NEED(arg(a, 0).isString(), 1103, "LOWER");
  static const CaseTable lower(base::lower1251);
  return mapCase(arg(a, 0), lower);
}

// A CP866 byte folded through the Windows-1251 rules of the same letter; bytes that are no
// Russian letter (pseudographics among them) stay as they are.
template <unsigned char (*Fold)(unsigned char)>
unsigned char foldCp866(unsigned char b) {
  // The folding rules exist for Windows-1251 only, so the byte is converted there, folded and
  // converted back. If either conversion does not give exactly one byte, the original byte is
  // kept.
  const std::string w = base::cp866ToCp1251(std::string_view(reinterpret_cast<const char*>(&b), 1));
  if (w.size() != 1) return b;
  const unsigned char f = Fold(uint8_t(w[0]));
  // A byte that folding leaves alone returns before the way back, so a conversion that does not
  // return to the same byte cannot alter it.
  if (f == uint8_t(w[0])) return b;
  const std::string back = base::cp1251ToCp866(std::string_view(reinterpret_cast<const char*>(&f), 1));
  return back.size() == 1 ? uint8_t(back[0]) : b;
}

// Kept in a function so that upperCp866 and upperCp866Text share one table, built when the first
// of them is called.
const CaseTable& upper866() {
  static const CaseTable t(foldCp866<base::upper1251>);
  return t;
}

}  // namespace

// Raises the same code and function name as UPPER, so an error reads alike whichever code page the
// text has.
Value upperCp866(Context& ctx, Args a) {
  NEED(arg(a, 0).isString(), 1102, "UPPER");
  return mapCase(arg(a, 0), upper866());
}

Value lowerCp866(Context& ctx, Args a) {
  NEED(arg(a, 0).isString(), 1103, "LOWER");
  static const CaseTable lower(foldCp866<base::lower1251>);
  return mapCase(arg(a, 0), lower);
}

// The same folding for plain text, with no context or Value needed. It gives the same bytes as
// upperCp866, so keys made by either can be compared.
std::string upperCp866Text(std::string_view text) {
  std::string r(text);
  for (auto& c : r) c = char(upper866().map[uint8_t(c)]);
  return r;
}

namespace {

// Only blanks are taken from the end; a trailing tab or line end stays and also protects the
// blanks before it.
std::string_view rtrim(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
// LTRIM takes tabs as well as blanks.
std::string_view ltrim(std::string_view s) { return base::trimLeftBlanks(s); }

Value fTrim(Context& ctx, Args a) {
  NEED(arg(a, 0).isString(), 1100, "TRIM");
  return str(rtrim(arg(a, 0).str()));
}
Value fRTrim(Context& ctx, Args a) {
  NEED(arg(a, 0).isString(), 1100, "RTRIM");
  return str(rtrim(arg(a, 0).str()));
}
Value fLTrim(Context& ctx, Args a) {
  NEED(arg(a, 0).isString(), 1101, "LTRIM");
  return str(ltrim(arg(a, 0).str()));
}
Value fAllTrim(Context& ctx, Args a) {
  NEED(arg(a, 0).isString(), 2022, "ALLTRIM");
  return str(ltrim(rtrim(arg(a, 0).str())));
}

Value fSubstr(Context& ctx, Args a) {
  NEED(arg(a, 0).isString() && arg(a, 1).isNumeric() && (arg(a, 2).isNil() || arg(a, 2).isNumeric()), 1110,
       "SUBSTR");
  std::string_view s = arg(a, 0).str();
  int64_t start = arg(a, 1).asInteger();
  int64_t len = int64_t(s.size());
  // Positions count from 1 and negative ones from the end; 0 is taken as 1. With "abcdef", start 3
  // gives from = 2 and start -2 gives from = 4, so SUBSTR("abcdef", -2) is "ef". A start before
  // the beginning, such as -10, is held at 0.
  int64_t from = start > 0 ? start - 1 : start < 0 ? std::max<int64_t>(len + start, 0) : 0;
  if (from >= len) return str("");
  int64_t count = arg(a, 2).isNil() ? len - from : arg(a, 2).asInteger();
  if (count <= 0) return str("");
  // The count is cut to what is left after `from`, so a count that is too large takes the rest of
  // the string.
  return str(s.substr(size_t(from), size_t(std::min(count, len - from))));
}

Value fLeft(Context& ctx, Args a) {
  NEED(arg(a, 0).isString() && arg(a, 1).isNumeric(), 1124, "LEFT");
  std::string_view s = arg(a, 0).str();
  int64_t n = arg(a, 1).asInteger();
  return str(n <= 0 ? std::string_view() : s.substr(0, size_t(std::min<int64_t>(n, int64_t(s.size())))));
}

Value fRight(Context& ctx, Args a) {
  NEED(arg(a, 0).isString() && arg(a, 1).isNumeric(), 1124, "RIGHT");
  std::string_view s = arg(a, 0).str();
  // Limiting n to the length first keeps s.size() - n below from wrapping round when more
  // characters are asked for than there are.
  int64_t n = std::min<int64_t>(arg(a, 1).asInteger(), int64_t(s.size()));
  return str(n <= 0 ? std::string_view() : s.substr(s.size() - size_t(n)));
}

Value fLen(Context& ctx, Args a) {
  const Value& v = arg(a, 0);
  if (v.isString()) return Value::integer(int64_t(v.str().size()));
  if (v.isArray()) return Value::integer(int64_t(v.arrayObj()->items.size()));
  return argumentError(ctx, 1111, "LEN", a);
}

Value find(Context& ctx, Args a, bool last) {
  NEED(arg(a, 0).isString() && arg(a, 1).isString(), 1108, last ? "RAT" : "AT");
  std::string_view sub = arg(a, 0).str(), s = arg(a, 1).str();
  // Without this test an empty search text would be found: at position 1 by AT and just past the
  // end by RAT. Zero is the answer for "not found", as real positions start at 1.
  if (sub.empty()) return Value::integer(0);
  size_t p = last ? s.rfind(sub) : s.find(sub);
  return Value::integer(p == std::string_view::npos ? 0 : int64_t(p) + 1);
}
// LIKE(cPattern, cText): "*" any run of characters, "?" one; every other byte must match exactly,
// trailing blanks included.
Value fLike(Context& ctx, Args a) {
  NEED(arg(a, 0).isString() && arg(a, 1).isString(), 1102, "LIKE");
  // LIKE takes the pattern first and the text second, while wildcardMatch is given the text first,
  // hence the swapped arguments.
  return Value::logical(base::wildcardMatch(arg(a, 1).str(), arg(a, 0).str(), '*', '?'));
}

Value fAt(Context& ctx, Args a) { return find(ctx, a, false); }
Value fRat(Context& ctx, Args a) { return find(ctx, a, true); }

Value fStr(Context& ctx, Args a) {
  // A width or decimals passed, even as NIL, must be a number: STR(100, 10, NIL) is an error.
  NEED(arg(a, 0).isNumeric() && (a.size() < 2 || arg(a, 1).isNumeric()) && (a.size() < 3 || arg(a, 2).isNumeric()),
       1099, "STR");
  // A width given but below one is ten: STR(7, 0) and STR(7, -3) are STR(7, 10); a width given
  // without decimals means none.
  int w = a.size() < 2 ? -1 : int(std::clamp<int64_t>(arg(a, 1).asInteger(), 0, 255));
  // The clamp above turns each width below one into 0 and leaves -1 for a width that was not
  // passed, so the two cases can still be told apart here.
  if (w == 0) w = 10;
  int d = a.size() < 3 ? (w > 0 ? 0 : -1) : int(std::clamp<int64_t>(arg(a, 2).asInteger(), 0, 99));
  const Value& n = arg(a, 0);
  // Digits are written from the end of the buffer backwards. STR(-42, 6) puts "-42" in the last
  // three bytes, so p = 29 and len = 3, and the result is three blanks and "-42". STR(1234, 3) has
  // len = 4 and gives "***". An int64 needs at most 20 characters with its sign, so the buffer is
  // large enough.
  if (n.isInteger() && w > 0 && d <= 0 && w < 32) {  // the common key part STR(n, w[, 0])
    char buf[32];
    int64_t v = n.asInteger();
    // The sign is removed in unsigned arithmetic because negating the smallest int64 would
    // overflow as a signed number.
    uint64_t mag = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
    int p = 32;
    // The loop body runs before the test so that zero still gives one digit.
    do buf[--p] = char('0' + mag % 10), mag /= 10;
    while (mag);
    if (v < 0) buf[--p] = '-';
    int len = 32 - p;
    if (len > w) return str(std::string(size_t(w), '*'));
    StringObj* o = StringObj::make(size_t(w));
    std::memset(o->data(), ' ', size_t(w - len));
    std::memcpy(o->data() + (w - len), buf + p, size_t(len));
    return Value::adopt(o);
  }
  return str(strValue(n, w, d));
}

// Takes the text STR gives, turns blanks and the minus into zeros, then puts the minus in the
// first place. STRZERO(-5, 4) goes from "  -5" through "0005" to "-005". Asterisks from a number
// that does not fit are left as they are.
Value fStrZero(Context& ctx, Args a) {
  Value s = fStr(ctx, a);
  std::string t(s.deref().str());
  size_t minus = t.find('-');
  for (char& c : t)
    if (c == ' ' || c == '-') c = '0';
  if (minus != std::string::npos && !t.empty()) t[0] = '-';
  return str(t);
}

// VAL takes the width and decimals of its number from the text, as STR shows it again: the
// decimals are the characters after the point ("15.1A10" has four: STR gives "15.1000"), the
// places before it as many as the text has there, at least enough for the sign and a digit
// (".75" is 0.75 four wide); a text without a point is as wide as it is long.
Value fVal(Context& ctx, Args a) {
  NEED(arg(a, 0).isString(), 1098, "VAL");
  std::string_view s = arg(a, 0).str();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;  // blanks, tabs, line ends
  std::string num;
  // The sign must stand directly before the digits or the point: in "- 5" the blank ends the scan
  // with no digit found, and the result is 0.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) num.push_back(s[i++]);
  size_t pointAt = std::string_view::npos;
  int intDigits = 0, digits = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      num.push_back(c);
      ++digits;
      if (pointAt == std::string_view::npos) ++intDigits;
    } else if (c == '.' && pointAt == std::string_view::npos) {
      pointAt = i;
      num.push_back(c);
    } else {
      break;
    }
  }
  int width = int(std::min<size_t>(s.size(), 255));
  // A text without digits, such as "abc" or "-", is 0 with the width of the text. Past this line
  // `num` is not empty, so num[0] and num.back() may be read.
  if (digits == 0) return Value::integer(0, width);
  const bool negative = num[0] == '-';
  if (pointAt != std::string_view::npos) {
    // For "15.1A10" pointAt is 2 and dec is 7 - 2 - 1 = 4, so the width is 2 + 4 + 1 = 7. For
    // "-.5" the point is at 1, but the sign and one digit need 2 places, so with one decimal the
    // width is 4, enough for "-0.5".
    int places = std::max(int(std::min<size_t>(pointAt, 255)), (negative ? 1 : 0) + std::max(intDigits, 1));
    int dec = int(std::min<size_t>(s.size() - pointAt - 1, 99));
    if (dec > 0) return Value::number(base::parseNumber(num).value_or(0), dec, places + dec + 1);
    width = places;
  }
  // Any 18 digits fit an int64, while 19 may not; longer numbers are kept as doubles below.
  // from_chars does not accept a leading plus, so it is skipped, and the point that a text like
  // "12." leaves at the end is cut off.
  if (intDigits <= 18) {
    int64_t n = 0;
    std::from_chars(num.data() + (num[0] == '+'), num.data() + num.size() - (num.back() == '.'), n);
    return Value::integer(n, width);
  }
  return Value::number(base::parseNumber(num).value_or(0), 0, width);
}

// Text of a value for the PAD functions.
bool padText(Context& ctx, const Value& v, std::string& out) {
  // Strings keep their blanks, while numbers lose the leading blanks that STR adds. Arrays, blocks
  // and objects give false, which pad() turns into an argument error.
  switch (v.type()) {
    case Value::Type::String: out = std::string(v.str()); return true;
    case Value::Type::Integer:
    case Value::Type::Double: out = std::string(ltrim(strValue(v))); return true;
    case Value::Type::Date: out = dateToText(v.julian(), ctx.settings); return true;
    case Value::Type::Logical: out = v.logical() ? "T" : "F"; return true;
    case Value::Type::Nil: out.clear(); return true;
    default: return false;
  }
}

Value pad(Context& ctx, Args a, const char* name, int where) {
  std::string s;
  // padText does more than test: it fills `s`, which the rest of the function pads. It runs only
  // when the length is a number.
  NEED(arg(a, 1).isNumeric() && padText(ctx, arg(a, 0), s) && (arg(a, 2).isNil() || arg(a, 2).isString()), 3012,
       name);
  int64_t n = arg(a, 1).asInteger();
  if (n <= 0) return str("");
  if (!checkLength(ctx, n, name, a)) return str("");
  // Only the first character of the fill text counts; an empty one means a blank.
  char fill = arg(a, 2).isString() && !arg(a, 2).str().empty() ? arg(a, 2).str()[0] : ' ';
  // A text that is too long loses its end in all three functions, so PADL("abcdef", 3) is "abc".
  if (int64_t(s.size()) >= n) return str(std::string_view(s).substr(0, size_t(n)));
  size_t extra = size_t(n) - s.size();
  // PADC gives the odd character to the right side: PADC("abc", 6, "*") has extra = 3 and left =
  // 1, which makes "*abc**".
  size_t left = where < 0 ? extra : where == 0 ? extra / 2 : 0;
  return str(std::string(left, fill) + s + std::string(extra - left, fill));
}

Value fPadL(Context& ctx, Args a) { return pad(ctx, a, "PADL", -1); }
Value fPadR(Context& ctx, Args a) { return pad(ctx, a, "PADR", 1); }
Value fPadC(Context& ctx, Args a) { return pad(ctx, a, "PADC", 0); }

Value fSpace(Context& ctx, Args a) {
  NEED(arg(a, 0).isNumeric(), 1105, "SPACE");
  int64_t n = arg(a, 0).asInteger();
  if (n <= 0 || !checkLength(ctx, n, "SPACE", a)) return str("");
  return str(std::string(size_t(n), ' '));
}

Value fReplicate(Context& ctx, Args a) {
  NEED(arg(a, 0).isString() && arg(a, 1).isNumeric(), 1106, "REPLICATE");
  std::string_view s = arg(a, 0).str();
  int64_t n = arg(a, 1).asInteger();
  if (n <= 0 || s.empty()) return str("");
  // The count is compared before multiplying, so a huge one gives a length just over the limit and
  // does not overflow the product. As `s` is not empty here, a count over the limit means the
  // result is over it too.
  int64_t total = n > int64_t(kMaxString) ? int64_t(kMaxString) + 1 : n * int64_t(s.size());
  if (!checkLength(ctx, total, "REPLICATE", a)) return str("");
  StringObj* o = StringObj::make(s.size() * size_t(n));
  for (int64_t i = 0; i < n; ++i) std::memcpy(o->data() + size_t(i) * s.size(), s.data(), s.size());
  return Value::adopt(o);
}

Value fStrTran(Context& ctx, Args a) {
  NEED(arg(a, 0).isString() && arg(a, 1).isString() && (arg(a, 2).isNil() || arg(a, 2).isString()), 1126,
       "STRTRAN");
  std::string_view s = arg(a, 0).str(), from = arg(a, 1).str(), to = arg(a, 2).str();
  // A start or count that is no number (a text, NIL) is left at its default.
  int64_t start = arg(a, 3).isNumeric() ? arg(a, 3).asInteger() : 1;
  // -1 stands for no limit, so every occurrence from `start` on is replaced.
  int64_t count = arg(a, 4).isNumeric() ? arg(a, 4).asInteger() : -1;
  // An empty search text would match at every position and move `i` by nothing, so the loop below
  // would never end.
  if (from.empty() || count == 0) return arg(a, 0);
  std::string out;
  int64_t seen = 0, done = 0;
  size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, from.size(), from) == 0) {
      // Occurrences are counted from 1, including those left alone: STRTRAN("a-b-c", "-", "+", 2)
      // copies the first "-" and replaces the second, giving "a-b+c". The scan moves over `s`
      // only, so text that was put in is not searched again.
      ++seen;
      if (seen >= start && (count < 0 || done < count)) {
        out.append(to);
        ++done;
        i += from.size();
        if (out.size() > kMaxString) return ctx.error(makeError(EG_STROVERFLOW, kErrStrOverflow, "STRTRAN"));
        continue;
      }
      out.append(from);
      // A skipped occurrence is passed over whole, so that no match can begin inside it.
      i += from.size();
      continue;
    }
    out.push_back(s[i++]);
  }
  return str(out);
}

Value fStuff(Context& ctx, Args a) {
  NEED(arg(a, 0).isString() && arg(a, 1).isNumeric() && arg(a, 2).isNumeric() &&
           (arg(a, 3).isNil() || arg(a, 3).isString()),
       3012, "STUFF");
  std::string_view s = arg(a, 0).str();
  int64_t len = int64_t(s.size());
  // Both numbers are held inside the string: a start past the end appends, and a deletion that is
  // too long stops at the end. STUFF("abcdef", 3, 2, "XYZ") has start = 2 and del = 2 and gives
  // "abXYZef".
  int64_t start = std::clamp<int64_t>(arg(a, 1).asInteger() - 1, 0, len);
  int64_t del = std::clamp<int64_t>(arg(a, 2).asInteger(), 0, len - start);
  std::string out(s.substr(0, size_t(start)));
  out.append(arg(a, 3).str());
  out.append(s.substr(size_t(start + del)));
  return str(out);
}

Value fChr(Context& ctx, Args a) {
  NEED(arg(a, 0).isNumeric(), 1104, "CHR");
  // Only the low eight bits count, so CHR(256) is the zero byte and CHR(-1) is byte 255.
  char c = char(uint8_t(arg(a, 0).asInteger() & 0xFF));
  return str(std::string_view(&c, 1));
}

Value fAsc(Context& ctx, Args a) {
  NEED(arg(a, 0).isString(), 1107, "ASC");
  std::string_view s = arg(a, 0).str();
  // Without the cast, bytes from 128 up would come out negative where char is signed.
  return Value::integer(s.empty() ? 0 : uint8_t(s[0]));
}

// ISALPHA / ISUPPER / ISLOWER / ISDIGIT: what the first character of a text is, with the
// Russian letters of Windows-1251 (Ё and ё among them) counting as letters; anything but a
// non-empty text is .F.
template <bool (*Test)(unsigned char)>
Value firstCharIs(Context&, Args a) {
  const Value& v = arg(a, 0);
  return Value::logical(v.isString() && !v.str().empty() && Test(uint8_t(v.str()[0])));
}
// A letter is upper case when lower-casing changes it, and the next function is the mirror of
// this. Digits and signs change in neither direction, so they are neither.
bool upperLetter(unsigned char c) { return base::lower1251(c) != c; }
bool lowerLetter(unsigned char c) { return base::upper1251(c) != c; }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

// ---- logic and types ----

Value fIif(Context& ctx, Args a) { return conditionTrue(ctx, arg(a, 0)) ? arg(a, 1) : arg(a, 2); }

// Zero, .F., NIL, the empty date, an array without items and a text of nothing but blanks, tabs
// and line ends are empty. Blocks and objects fall to the default and are not.
bool isEmpty(const Value& v) {
  switch (v.type()) {
    case Value::Type::Nil: return true;
    case Value::Type::Integer:
    case Value::Type::Double: return v.asDouble() == 0;
    case Value::Type::String:
      return v.str().find_first_not_of(" \t\r\n") == std::string_view::npos;
    case Value::Type::Date: return v.julian() == base::kEmptyDate;
    case Value::Type::Logical: return !v.logical();
    case Value::Type::Array: return v.arrayObj()->items.empty();
    default: return false;
  }
}

Value fEmpty(Context&, Args a) { return Value::logical(isEmpty(arg(a, 0))); }

Value fValType(Context&, Args a) {
  char c = valtypeLetter(a[0]);
  return str(std::string_view(&c, 1));
}

// True when the tree has a call that is bound to no native function and is not a library function
// either, or has a macro, whose text is known only at run time.
bool callsUnknown(Context& ctx, const Node& root) {
  std::vector<const Node*> pending{&root};  // a list, not recursion: chains may be long
  while (!pending.empty()) {
    const Node& n = *pending.back();
    pending.pop_back();
    if (n.kind == NodeKind::Call && !n.fn.native && !ctx.isLibraryFunction(n.name)) return true;
    if (n.kind == NodeKind::Macro) return true;
    for (auto& k : n.kids) pending.push_back(k.get());
  }
  return false;
}

// Answers in stages: "UE" when the text does not compile, "UI" when it calls something unknown,
// "U" when evaluating it fails, and otherwise the type letter of the result. The check for unknown
// calls must come before tryEval, so that TYPE does not run them.
Value fType(Context& ctx, Args a) {
  NEED(arg(a, 0).isString(), 1121, "TYPE");
  Expression e;
  try {
    e = Expression::compile(arg(a, 0).str(), ctx.resolver());
  } catch (const XbError&) {
    return str("UE");
  }
  if (callsUnknown(ctx, *e.root())) return str("UI");
  Value v;
  // A counter and not a flag, so that a TYPE inside the evaluated text does not end the probing of
  // the outer one.
  ++ctx.probing;
  bool ok = e.tryEval(ctx, v);
  --ctx.probing;
  if (!ok) return str("U");
  char c = valtypeLetter(v);
  return str(std::string_view(&c, 1));
}

// ---- dates ----

Value fDtos(Context& ctx, Args a) {
  NEED(arg(a, 0).isDate(), 1120, "DTOS");
  return str(base::dtos(arg(a, 0).julian()));
}

Value fDtoc(Context& ctx, Args a) {
  NEED(arg(a, 0).isDate(), 1118, "DTOC");
  return str(dateToText(arg(a, 0).julian(), ctx.settings));
}

Value fCtod(Context& ctx, Args a) {
  NEED(arg(a, 0).isString(), 1119, "CTOD");
  return Value::date(textToDate(arg(a, 0).str(), ctx.settings));
}

Value fStod(Context& ctx, Args a) {
  NEED(arg(a, 0).isString() || arg(a, 0).isNil(), 3012, "STOD");
  // This is the library's own base::stod, which reads a date, not std::stod. A text it cannot read
  // gives the empty date and no error.
  auto d = base::stod(arg(a, 0).str());
  return Value::date(d ? *d : base::kEmptyDate);
}

Value fDate(Context& ctx, Args) { return Value::date(ctx.today()); }

// `which` picks the part: 0 the year, 1 the month, anything else the day. The code and name are
// passed in so that an error names the function that was called.
Value datePart(Context& ctx, Args a, int code, const char* name, int which) {
  NEED(arg(a, 0).isDate(), code, name);
  base::Ymd d = base::ymdFromJulian(arg(a, 0).julian());
  return Value::integer(which == 0 ? d.year : which == 1 ? d.month : d.day);
}
Value fYear(Context& ctx, Args a) { return datePart(ctx, a, 1112, "YEAR", 0); }
Value fMonth(Context& ctx, Args a) { return datePart(ctx, a, 1113, "MONTH", 1); }
Value fDay(Context& ctx, Args a) { return datePart(ctx, a, 1114, "DAY", 2); }

Value fDow(Context& ctx, Args a) {
  NEED(arg(a, 0).isDate(), 1115, "DOW");
  int32_t j = arg(a, 0).julian();
  // The empty date has no weekday and gives 0; other days run from 1 for Sunday to 7 for Saturday,
  // the numbering CDOW relies on for its table.
  return Value::integer(j == base::kEmptyDate ? 0 : base::dayOfWeek(j));
}

Value fCMonth(Context& ctx, Args a) {
  static const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
  NEED(arg(a, 0).isDate(), 1116, "CMONTH");
  base::Ymd d = base::ymdFromJulian(arg(a, 0).julian());
  // The range test keeps the index inside the table and gives "" for a date without a valid month.
  return str(d.month >= 1 && d.month <= 12 ? kMonths[d.month - 1] : "");
}

Value fCDow(Context& ctx, Args a) {
  static const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  NEED(arg(a, 0).isDate(), 1117, "CDOW");
  int32_t j = arg(a, 0).julian();
  return str(j == base::kEmptyDate ? "" : kDays[base::dayOfWeek(j) - 1]);
}

// ---- numbers ----

Value fromDouble(double v, int dec) {
  // The limit lies a little under 2^63, about 9.22e18, so the conversion to int64 is always
  // defined. NaN fails the comparison and stays a double.
  if (dec == 0 && std::fabs(v) < 9.0e18) return Value::integer(int64_t(v));
  return Value::number(v, dec);
}

// INT keeps the places before the point that its argument has: STR(INT(VAL("100.290"))) is "100".
Value fInt(Context& ctx, Args a) {
  NEED(arg(a, 0).isNumeric(), 1090, "INT");
  const Value& v = arg(a, 0);
  // The width covers the point and the decimals, which INT drops: "100.290" is 7 wide with 3
  // decimals, so 7 - 4 = 3 places remain. A value without a width gives 0.
  int places = v.width() > 0 ? v.width() - (v.decimals() ? v.decimals() + 1 : 0) : 0;
  if (v.isInteger()) return Value::integer(v.asInteger(), std::max(places, 0));
  double t = std::trunc(v.asDouble());
  if (std::fabs(t) < 9.0e18) return Value::integer(int64_t(t), std::max(places, 0));
  return Value::number(t, 0, std::max(places, 0));
}

Value fRound(Context& ctx, Args a) {
  NEED(arg(a, 0).isNumeric() && arg(a, 1).isNumeric(), 1094, "ROUND");
  int d = int(std::clamp<int64_t>(arg(a, 1).asInteger(), -20, 20));
  // An integer has nothing to round at zero or more decimals. With a negative count the digits
  // before the point are rounded: ROUND(1250, -2) is 1300, again an integer.
  if (arg(a, 0).isInteger() && d >= 0) return Value::integer(arg(a, 0).asInteger());
  return fromDouble(base::roundHalfAway(arg(a, 0).asDouble(), d), std::max(d, 0));
}

Value fAbs(Context& ctx, Args a) {
  const Value& v = arg(a, 0);
  NEED(v.isNumeric(), 1089, "ABS");
  // The smallest int64 has no positive counterpart, and negating it would overflow, so it is not
  // negated.
  if (v.isInteger()) return v.asInteger() < 0 && v.asInteger() != INT64_MIN ? Value::integer(-v.asInteger()) : v;
  return Value::number(std::fabs(v.asDouble()), v.decimals(), v.width());
}

// Both arguments must be of one kind: numbers, dates or logicals. The chosen argument is returned
// itself, with its own width and decimals, and on a tie it is the first.
Value minMax(Context& ctx, Args a, bool max) {
  const Value& x = arg(a, 0);
  const Value& y = arg(a, 1);
  bool ok = (x.isNumeric() && y.isNumeric()) || (x.isDate() && y.isDate()) || (x.isLogical() && y.isLogical());
  NEED(ok, max ? 1093 : 1092, max ? "MAX" : "MIN");
  auto cmp = [](auto p, auto q) { return p < q ? -1 : p > q ? 1 : 0; };
  int c = x.isNumeric() ? cmp(x.asDouble(), y.asDouble())
          : x.isDate()  ? cmp(x.julian(), y.julian())
                        : cmp(int(x.logical()), int(y.logical()));
  return max ? (c >= 0 ? x : y) : (c <= 0 ? x : y);
}
Value fMin(Context& ctx, Args a) { return minMax(ctx, a, false); }
Value fMax(Context& ctx, Args a) { return minMax(ctx, a, true); }

Value fMod(Context& ctx, Args a) {
  NEED(arg(a, 0).isNumeric() && arg(a, 1).isNumeric(), 1085, "MOD");
  const Value& x = arg(a, 0);
  const Value& y = arg(a, 1);
  if (y.asDouble() == 0) return ctx.error(makeError(EG_ZERODIV, kErrZeroMod, "MOD", {x, y}));
  if (x.isInteger() && y.isInteger()) {
    int64_t p = x.asInteger(), q = y.asInteger();
    // Dividing the smallest int64 by -1 overflows in C++ even for the remainder. Every integer is
    // divisible by -1, so the answer is 0 without dividing.
    if (q == -1) return Value::integer(0);
    int64_t r = p % q;
    // C++ gives the remainder the sign of the dividend, so the divisor is added when the signs
    // differ: MOD(-7, 3) goes from -1 to 2, and MOD(7, -3) from 1 to -2.
    if (r != 0 && ((r < 0) != (q < 0))) r += q;  // the sign of the divisor
    return Value::integer(r);
  }
  double p = x.asDouble(), q = y.asDouble();
  double r = std::fmod(p, q);
  if (r != 0 && ((r < 0) != (q < 0))) r += q;
  return Value::number(r, std::max(x.decimals(), y.decimals()));
}

// LOG, LOG10, EXP and SQRT give SET DECIMALS places. A logarithm of zero or less is the numeric
// overflow the family shows as asterisks; the root of a negative number is 0.
Value mathResult(Context& ctx, double r) { return Value::number(r, ctx.settings.decimals); }

Value fLog(Context& ctx, Args a) {
  NEED(arg(a, 0).isNumeric(), 1095, "LOG");
  double x = arg(a, 0).asDouble();
  // std::log is not called for a negative number because it would give NaN, not the infinity
  // wanted here.
  return mathResult(ctx, x > 0 ? std::log(x) : -HUGE_VAL);
}

Value fLog10(Context& ctx, Args a) {
  NEED(arg(a, 0).isNumeric(), 1095, "LOG10");
  double x = arg(a, 0).asDouble();
  return mathResult(ctx, x > 0 ? std::log10(x) : -HUGE_VAL);
}

Value fExp(Context& ctx, Args a) {
  NEED(arg(a, 0).isNumeric(), 1096, "EXP");
  return mathResult(ctx, std::exp(arg(a, 0).asDouble()));
}

Value fSqrt(Context& ctx, Args a) {
  NEED(arg(a, 0).isNumeric(), 1097, "SQRT");
  double x = arg(a, 0).asDouble();
  return mathResult(ctx, x > 0 ? std::sqrt(x) : 0.0);
}

Value fTransform(Context& ctx, Args a) {
  NEED(arg(a, 1).isString() || arg(a, 1).isNil(), 1122, "TRANSFORM");
  const Value& v = arg(a, 0);
  // NIL, arrays, blocks and objects are refused here, so transform() gets only strings, numbers,
  // dates and logicals.
  NEED(v.isString() || v.isNumeric() || v.isDate() || v.isLogical(), 1122, "TRANSFORM");
  return str(transform(v, arg(a, 1).str(), ctx.settings));
}

#undef NEED

// PAD is another name for PADR, and IF for IIF. UPPER and LOWER are the Windows-1251 versions; the
// CP866 pair is not in this table.
FunctionRegistry buildCore() {
  FunctionRegistry r;
  const std::pair<const char*, NativeFn> fns[] = {
      {"UPPER", fUpper},     {"LOWER", fLower},         {"TRIM", fTrim},         {"RTRIM", fRTrim},
      {"LTRIM", fLTrim},     {"ALLTRIM", fAllTrim},     {"SUBSTR", fSubstr},     {"LEFT", fLeft},
      {"RIGHT", fRight},     {"LEN", fLen},             {"AT", fAt},             {"RAT", fRat},
      {"STR", fStr},         {"STRZERO", fStrZero},     {"VAL", fVal},           {"PADL", fPadL},
      {"PADR", fPadR},       {"PAD", fPadR},            {"PADC", fPadC},         {"SPACE", fSpace},
      {"REPLICATE", fReplicate}, {"STRTRAN", fStrTran}, {"STUFF", fStuff},       {"CHR", fChr},
      {"ASC", fAsc},         {"IIF", fIif},             {"IF", fIif},            {"EMPTY", fEmpty},
      {"VALTYPE", fValType}, {"TYPE", fType},           {"DTOS", fDtos},         {"DTOC", fDtoc},
      {"CTOD", fCtod},       {"STOD", fStod},           {"DATE", fDate},         {"YEAR", fYear},
      {"MONTH", fMonth},     {"DAY", fDay},             {"DOW", fDow},           {"CMONTH", fCMonth},
      {"CDOW", fCDow},       {"INT", fInt},             {"ROUND", fRound},       {"ABS", fAbs},
      {"MIN", fMin},         {"MAX", fMax},             {"MOD", fMod},           {"TRANSFORM", fTransform},
      {"LOG", fLog},         {"LOG10", fLog10},         {"EXP", fExp},           {"SQRT", fSqrt},
      {"LIKE", fLike},
      {"ISALPHA", firstCharIs<base::isAlpha1251>}, {"ISUPPER", firstCharIs<upperLetter>},
      {"ISLOWER", firstCharIs<lowerLetter>},       {"ISDIGIT", firstCharIs<digit>},
  };
  for (auto& [n, f] : fns) r.add(n, f);
  return r;
}

}  // namespace

const FunctionRegistry& FunctionRegistry::core() {
  // Built on the first call, which C++ makes safe between threads, and constant from then on. A
  // caller that needs more functions copies it into its own registry with addAll() and adds to
  // that.
  static const FunctionRegistry reg = buildCore();
  return reg;
}

}  // namespace zorv::xbase
