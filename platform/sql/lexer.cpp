/*
 * Cuts SQL text into a flat vector of tokens in one pass from left to right. At each position
 * tokenize() tries the token classes in a fixed order, and the branch that matches pushes a token
 * and moves the index past it. Blanks, "&&" comments and line continuations produce nothing. A
 * malformed piece leaves through lexFail(), which throws with a 1-based position. The vector ends
 * with an End token, which the parser relies on as its stop mark.
 */
#include "platform/sql/lexer.h"

#include <cctype>

#include "platform/base/text.h"
#include "platform/sql/error.h"

namespace zorv::sql {

namespace {

// Bytes from 128 up count as letters, so names in a national alphabet form one identifier. The
// argument is unsigned because std::isalpha is undefined for negative values.
bool identStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 128; }
bool identPart(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 128; }

[[noreturn]] void lexFail(size_t offset, const std::string& what, std::string token) {
  // Offsets are 0-based inside the lexer and 1-based for the user: a fault in the first byte is
  // reported as position 1.
  throw SqlError(ErrorCode::Syntax,
                 sqlText("Синтаксическая ошибка в позиции ") + std::to_string(offset + 1) + ": " + what, int(offset + 1),
                 std::move(token));
}

}  // namespace

std::string tokenDisplay(std::string_view text, const Token& t) {
  // The End token has zero length, so its slice of the text would be empty; words stand in for it.
  if (t.kind == Tok::End) return sqlText("конец запроса");
  return std::string(text.substr(t.offset, t.length));
}

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = s.size();
  auto push = [&](Tok k, size_t start, size_t len, std::string text = {}) {
    Token t;
    t.kind = k;
    t.offset = uint32_t(start);
    t.length = uint32_t(len);
    t.text = std::move(text);
    out.push_back(std::move(t));
  };
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    // Stops on the newline without consuming it; the blank test above takes it in the next round.
    // A single "&" is not matched here and ends as an invalid character.
    if (c == '&' && i + 1 < n && s[i + 1] == '&') {  // comment to the line end
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == ';') {  // continuation when only blanks or a comment follow on the line
      // Looks past blanks to decide what the ";" means. "\r" counts as a blank, so lines ending in
      // CR LF continue too. A ";" followed by blanks up to the end of the text is still a
      // Semicolon token.
      size_t j = i + 1;
      while (j < n && (s[j] == ' ' || s[j] == '\t' || s[j] == '\r')) ++j;
      if (j < n && s[j] == '\n') {
        i = j + 1;
        continue;
      }
      if (j + 1 < n && s[j] == '&' && s[j + 1] == '&') {
        // Jumps to the "&&" so that the comment branch eats the rest of the line; the ";" itself
        // yields no token.
        i = j;
        continue;
      }
      push(Tok::Semicolon, i, 1);
      ++i;
      continue;
    }
    size_t start = i;
    if (identStart(c)) {
      while (i < n && identPart(static_cast<unsigned char>(s[i]))) ++i;
      // The text is upper case for comparing with keywords; the spelling as written can still be
      // cut from the source by offset and length.
      push(Tok::Ident, start, i - start, base::asciiUpper(s.substr(start, i - start)));
      continue;
    }
    // Must come before the decimal branch, which would read the "0" and then reject the "x". The
    // value is stored in decimal: 0x0A becomes "10".
    if (c == '0' && i + 2 < n && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {  // 0x0A, as Chr(0x0A) pieces write bytes
      size_t j = i + 2;
      while (j < n && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
      // Fifteen hex digits are 60 bits, so std::stoull below cannot overflow. A letter right after
      // the digits, as in 0x1G, is an error too, not the start of a new token.
      if (j - i - 2 > 15 || (j < n && identPart(static_cast<unsigned char>(s[j]))))
        lexFail(start, sqlText("неверное число"), std::string(s.substr(start, j + 1 - start)));
      push(Tok::Number, start, j - start, std::to_string(std::stoull(std::string(s.substr(i + 2, j - i - 2)), nullptr, 16)));
      i = j;
      continue;
    }
    // ".5" is a number as well: the first loop then takes no digits and the fraction test below
    // picks up the dot.
    if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
      if (i < n && s[i] == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
      } else if (i < n && s[i] == '.' && !(i + 1 < n && std::isalpha(static_cast<unsigned char>(s[i + 1])))) {
        ++i;  // "1." is a number; "1.AND." is not
      }
      if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent is taken only if a digit follows the optional sign. For "2e" the index
        // stays on the "e", and the check below reports an invalid number.
        size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {
          i = j;
          while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        }
      }
      if (i < n && identStart(static_cast<unsigned char>(s[i])))
        lexFail(start, sqlText("неверное число"), std::string(s.substr(start, i + 1 - start)));
      push(Tok::Number, start, i - start, std::string(s.substr(start, i - start)));
      continue;
    }
    // There is no escape for the closing mark: text holding one kind of quote has to be delimited
    // by another. The token's text leaves the delimiters out while its length includes them, so
    // 'ab' has text of 2 bytes and length 4.
    if (c == '\'' || c == '"' || c == '[') {
      char close = c == '[' ? ']' : char(c);
      size_t j = i + 1;
      while (j < n && s[j] != close) ++j;
      if (j >= n) lexFail(start, sqlText("строка не закрыта кавычкой"), std::string(s.substr(start, 20)));
      push(Tok::String, start, j + 1 - start, std::string(s.substr(i + 1, j - i - 1)));
      i = j + 1;
      continue;
    }
    if (c == '{') {
      // A newline ends the search, so a forgotten "}" is reported at its own brace instead of
      // matching one further down.
      size_t j = i + 1;
      while (j < n && s[j] != '}' && s[j] != '\n') ++j;
      if (j >= n || s[j] != '}') lexFail(start, sqlText("дата не закрыта скобкой \"}\""), std::string(s.substr(start, 20)));
      std::string inner(s.substr(i + 1, j - i - 1));
      // Trims the outer spaces; a body of spaces alone gives npos and becomes the empty text.
      // Whether the rest is a real date is decided by the parser.
      size_t a = inner.find_first_not_of(' '), b = inner.find_last_not_of(' ');
      inner = a == std::string::npos ? std::string() : inner.substr(a, b - a + 1);
      push(Tok::Date, start, j + 1 - start, inner);
      i = j + 1;
      continue;
    }
    if (c == '?') {
      // "?qty" gives QTY and "?m.qty" gives QTY too, while "?m" with no name after it is a
      // parameter called M. A "?" that no name follows leaves j just after it, which makes the
      // text empty.
      size_t j = i + 1;
      if (j < n && identStart(static_cast<unsigned char>(s[j]))) {
        while (j < n && identPart(static_cast<unsigned char>(s[j]))) ++j;
        // "?m.name" names the memory variable "name"
        if (j - i == 2 && (s[i + 1] == 'm' || s[i + 1] == 'M') && j < n && s[j] == '.' && j + 1 < n &&
            identStart(static_cast<unsigned char>(s[j + 1]))) {
          size_t k = j + 1;
          while (k < n && identPart(static_cast<unsigned char>(s[k]))) ++k;
          push(Tok::Param, start, k - start, base::asciiUpper(s.substr(j + 1, k - j - 1)));
          i = k;
          continue;
        }
      }
      push(Tok::Param, start, j - start, base::asciiUpper(s.substr(i + 1, j - i - 1)));
      i = j;
      continue;
    }
    if (c == '.') {
      // .T. .F. .Y. .N. .AND. .OR. .NOT.
      size_t j = i + 1;
      while (j < n && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
      if (j > i + 1 && j < n && s[j] == '.') {
        std::string w = base::asciiUpper(s.substr(i + 1, j - i - 1));
        // End serves as "no such word" here. An unknown word between dots falls through to a plain
        // Dot, and its letters are then read again as an identifier.
        Tok k = Tok::End;
        if (w == "T" || w == "Y") k = Tok::True;
        else if (w == "F" || w == "N") k = Tok::False;
        else if (w == "AND") k = Tok::And;
        else if (w == "OR") k = Tok::Or;
        else if (w == "NOT") k = Tok::Not;
        if (k != Tok::End) {
          push(k, start, j + 1 - start);
          i = j + 1;
          continue;
        }
      }
      push(Tok::Dot, start, 1);
      ++i;
      continue;
    }
    // Two-character operators are tested before the single ones; otherwise "<=" would come out as
    // Lt and Eq.
    auto two = [&](char a, char b) { return s[i] == a && i + 1 < n && s[i + 1] == b; };
    Tok k;
    size_t len = 1;
    if (two('=', '=')) k = Tok::EqEq, len = 2;
    else if (two('<', '>') || two('!', '=')) k = Tok::Ne, len = 2;
    else if (two('<', '=')) k = Tok::Le, len = 2;
    else if (two('>', '=')) k = Tok::Ge, len = 2;
    else if (two('*', '*')) k = Tok::Power, len = 2;
    else {
      switch (c) {
        case '(': k = Tok::LParen; break;
        case ')': k = Tok::RParen; break;
        case ',': k = Tok::Comma; break;
        case '*': k = Tok::Star; break;
        case '+': k = Tok::Plus; break;
        case '-': k = Tok::Minus; break;
        case '/': k = Tok::Slash; break;
        case '%': k = Tok::Percent; break;
        case '^': k = Tok::Power; break;
        case '$': k = Tok::Dollar; break;
        case '=': k = Tok::Eq; break;
        case '#': k = Tok::Ne; break;
        case '<': k = Tok::Lt; break;
        case '>': k = Tok::Gt; break;
        case '!': k = Tok::Not; break;
        // lexFail() does not return, so k is set whenever the push below is reached.
        default: lexFail(start, sqlText("недопустимый символ"), std::string(1, char(c)));
      }
    }
    push(k, start, len);
    i += len;
  }
  // Its offset is the text length, so an error at the end points one past the last byte.
  push(Tok::End, n, 0);
  return out;
}

}  // namespace zorv::sql
