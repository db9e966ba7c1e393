/*
 * Turns the values typed into editors into xBase literals and splices them into an expression
 * template where field names stand. Each literal function normalises or checks one kind of value,
 * so quoting and number checking are finished before the splice, which inserts values as they are.
 * The splice reads the upper-cased template once, from left to right, and copies the stretches
 * between replaced names by offset.
 */
#include "program/forms/SearchExpression.h"

#include <stdexcept>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/data/format.h"
#include "platform/xbase/lexer.h"
#include "platform/xbase/literal.h"

namespace zorv {

std::string PadLeft(const std::string& text, int length, char fill) {
  if (int(text.size()) >= length) return text;
  return std::string(size_t(length) - text.size(), fill) + text;
}

std::string TextValueLiteral(const std::string& text, int size) {
  // Has to come first, as it also keeps back() below from being called on an empty text.
  if (base::trimBlanks(text).empty()) return xbase::stringLiteral("");
  if (text.back() == '*') return xbase::stringLiteral(base::upper1251(text.substr(0, text.size() - 1)));
  std::string padded = text;
  if (int(padded.size()) < size) padded.append(size_t(size) - padded.size(), ' ');
  return xbase::stringLiteral(base::upper1251(padded));
}

std::string NumberValueLiteral(const std::string& text) {
  const data::FormatSettings& fs = data::DefaultFormatSettings();
  std::string plain;
  for (char c : text) {
    // When both settings name the same character, it counts as the decimal separator. With a blank
    // and a comma set, "1 234,5" becomes "1234.5".
    if (c == ' ' || c == '\t' || (c == fs.thousandSeparator && c != fs.decimalSeparator)) continue;
    plain += c == fs.decimalSeparator ? '.' : c;
  }
  if (plain.empty()) return "0";
  // Only a number reaches the expression: anything else would become code.
  bool digits = false, point = false, bad = false;
  // One leading sign is stepped over. A sign or a point without digits fails the check after the
  // loop, and so does a second point, as in "1.2.3".
  for (size_t i = plain[0] == '-' || plain[0] == '+' ? 1 : 0; i < plain.size() && !bad; ++i) {
    if (plain[i] >= '0' && plain[i] <= '9') digits = true;
    else if (plain[i] == '.' && !point) point = true;
    else bad = true;
  }
  if (bad || !digits)
    throw std::runtime_error("\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5 \"" + text +
                             "\" \xED\xE5 \xFF\xE2\xEB\xFF\xE5\xF2\xF1\xFF \xF7\xE8\xF1\xEB\xEE\xEC.");
  return plain;
}

std::string DateValueLiteral(const std::string& text) {
  std::string slashed = text;
  char sep = data::DefaultFormatSettings().dateSeparator;
  for (char& c : slashed)
    if (c == sep || c == '.' || c == '-') c = '/';
  return "CTOD(" + xbase::stringLiteral(slashed) + ")";
}

std::string BuildSearchExpression(const std::string& templ, const std::vector<FieldReplacement>& replacements) {
  const std::string source = base::upper1251(templ);
  xbase::Lexer lexer(source);
  std::string out;
  size_t copied = 0;
  xbase::Tok before = xbase::Tok::End;
  for (xbase::Token t = lexer.next(); t.kind != xbase::Tok::End; t = lexer.next()) {
    // Updated before any continue, so it holds the kind of the token directly in front even when
    // that token was skipped.
    xbase::Tok previous = std::exchange(before, t.kind);
    if (t.kind != xbase::Tok::Ident) continue;
    // A method, an alias's field or a function of that name is no field of this data set.
    if (previous == xbase::Tok::Colon || previous == xbase::Tok::ColonColon || previous == xbase::Tok::Arrow ||
        lexer.peek().kind == xbase::Tok::LParen || lexer.peek().kind == xbase::Tok::Arrow)
      continue;
    std::string_view written = t.raw(source);
    for (const FieldReplacement& r : replacements) {
      bool same = r.exactCase ? written == r.field : base::upper1251(written) == base::upper1251(r.field);
      if (!same) continue;
      // In "UPPER(NAME)+CODE" with NAME replaced, this copies "UPPER(" and copied moves to 10,
      // just past NAME; the append after the loop adds ")+CODE".
      out.append(source, copied, t.offset - copied);
      out += r.value;
      copied = t.offset + t.length;
      break;
    }
  }
  out.append(source, copied, std::string::npos);
  return out;
}

}  // namespace zorv
