/*
 * Writes a value as source text that Lexer and Parser can read: toLiteral() starts an empty string
 * and write() appends to it, calling itself for array items and leaving numbers and strings to
 * their own helpers. What has no source form ends in notWritable(), whose exception discards the
 * text begun so far.
 */
#include "literal.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "error.h"
#include "format.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"

namespace zorv::xbase {

namespace {

[[noreturn]] void notWritable(const char* what) {
  ErrorInfo e = makeError(EG_ARG, kErrNotWritable, "literal");
  e.description = std::string("Value has no source text: ") + what;
  throw XbError(std::move(e));
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// One quoted piece that holds none of its delimiter.
void quotePiece(std::string_view piece, std::string& out) {
  // The piece must lack at least one of the three closing marks, which stringLiteral() sees to. An
  // inner '[' does no harm, as the lexer ends such a string at the first ']'.
  if (piece.find('"') == std::string_view::npos) out += '"', out += piece, out += '"';
  else if (piece.find('\'') == std::string_view::npos) out += '\'', out += piece, out += '\'';
  else out += '[', out += piece, out += ']';
}

std::string numberLiteral(const Value& v) {
  if (v.isInteger()) return std::to_string(v.asInteger());
  double d = v.asDouble();
  if (!std::isfinite(d)) notWritable("a number that is not finite");
  // Fixed-point text with the value's decimals when that reads back exactly, else more digits.
  for (int dec = v.decimals(); dec <= 340; ++dec) {
    // Fixed notation is needed because the lexer knows no exponents. 0.1 + 0.2 with one decimal
    // first gives 0.3, which reads back as another double; the loop goes on to
    // 0.30000000000000004.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, dec);
    if (r.ec == std::errc() && base::parseNumber(std::string_view(buf, size_t(r.ptr - buf))) == d)
      return std::string(buf, r.ptr);
  }
  notWritable("a number");
}

void write(const Value& v0, std::string& out, int depth) {
  const Value& v = v0.deref();
  // Also ends the recursion for an array that contains itself.
  if (depth > 64) notWritable("an array nested too deeply");
  switch (v.type()) {
    case Value::Type::Nil: out += "NIL"; return;
    case Value::Type::Integer:
    case Value::Type::Double: out += numberLiteral(v); return;
    case Value::Type::String: out += stringLiteral(v.str()); return;
    case Value::Type::Logical: out += v.logical() ? ".T." : ".F."; return;
    case Value::Type::Date: {
      // The lexer reads a date without digits as the empty one.
      if (v.julian() == base::kEmptyDate) {
        out += "{^}";
        return;
      }
      base::Ymd d = base::ymdFromJulian(v.julian());
      char buf[32];
      std::snprintf(buf, sizeof buf, "{^%04d-%02d-%02d}", d.year, d.month, d.day);
      out += buf;
      return;
    }
    case Value::Type::Array: {
      out += '{';
      bool first = true;
      for (const Value& item : v.arrayObj()->items) {
        if (!first) out += ',';
        first = false;
        write(item, out, depth + 1);
      }
      out += '}';
      return;
    }
    case Value::Type::Block: {
      std::string text = v.blockObj()->sourceText();
      if (text.empty()) notWritable("a code block without source text");
      out += text;
      return;
    }
    case Value::Type::Object: notWritable("an object");
    case Value::Type::Ref: notWritable("a reference");
  }
}

}  // namespace

std::string stringLiteral(std::string_view s) {
  if (s.empty()) return "\"\"";
  // Pieces: runs without control characters, each split so that some quote kind stays free;
  // control characters as CHR(n). Several pieces are joined with "+" inside parentheses.
  std::string out;
  int pieces = 0;
  size_t i = 0;
  while (i < s.size()) {
    if (pieces++) out += '+';
    unsigned char c = uint8_t(s[i]);
    if (isControl(c)) {
      out += "CHR(" + std::to_string(int(c)) + ")";
      ++i;
      continue;
    }
    bool dq = false, sq = false, br = false;
    size_t j = i;
    for (; j < s.size() && !isControl(uint8_t(s[j])); ++j) {
      // The flags mark which closing marks the piece has used; it stops before the character that
      // would use up the last. For a"b'c]d that is the ']', giving ([a"b'c]+"]d"). One character
      // sets at most one flag, so a piece is never empty and the outer loop advances.
      bool ndq = dq || s[j] == '"', nsq = sq || s[j] == '\'', nbr = br || s[j] == ']';
      if (ndq && nsq && nbr) break;
      dq = ndq, sq = nsq, br = nbr;
    }
    quotePiece(s.substr(i, j - i), out);
    i = j;
  }
  // The parentheses keep the sum one operand: after x - the pieces would otherwise group as (x -
  // first) + second.
  return pieces > 1 ? "(" + out + ")" : out;
}

std::string toLiteral(const Value& v) {
  std::string out;
  write(v, out, 0);
  return out;
}

bool isIdentifier(std::string_view s) { return base::isIdentifier(s, 63); }

}  // namespace zorv::xbase
