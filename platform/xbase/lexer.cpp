/*
 * Turns source text into tokens on demand: next() and accept() draw from the lookahead queue that
 * peek() fills through scan(), and scan() first lets skipBlanks() pass over blanks, comments and
 * continued lines. Some characters depend on what came before them, so scan() records the kind of
 * the last token it made and whether that ended a line; '[' and '*' are read by this record. As
 * the record follows scanning and not taking, afterKeyword() drops the queue and has it scanned
 * again. Errors leave as XbError with offset, line and column.
 */
#include "lexer.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "error.h"
#include "platform/base/dates.h"
#include "platform/base/text.h"

namespace zorv::xbase {

const char* tokName(Tok t) {
  switch (t) {
    case Tok::End: return "end of text";
    case Tok::Newline: return "end of line";
    case Tok::Semicolon: return "';'";
    case Tok::Ident: return "name";
    case Tok::Number: return "number";
    case Tok::String: return "string";
    case Tok::Date: return "date";
    case Tok::True: return "'.T.'";
    case Tok::False: return "'.F.'";
    case Tok::Macro: return "macro";
    case Tok::Amp: return "'&'";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::LBracket: return "'['";
    case Tok::RBracket: return "']'";
    case Tok::LBrace: return "'{'";
    case Tok::RBrace: return "'}'";
    case Tok::Comma: return "','";
    case Tok::Pipe: return "'|'";
    case Tok::Colon: return "':'";
    case Tok::ColonColon: return "'::'";
    case Tok::Arrow: return "'->'";
    case Tok::At: return "'@'";
    case Tok::Question: return "'?'";
    case Tok::Plus: return "'+'";
    case Tok::Minus: return "'-'";
    case Tok::Star: return "'*'";
    case Tok::Slash: return "'/'";
    case Tok::Percent: return "'%'";
    case Tok::Power: return "'^'";
    case Tok::Dollar: return "'$'";
    case Tok::Eq: return "'='";
    case Tok::EqEq: return "'=='";
    case Tok::Ne: return "'!='";
    case Tok::Lt: return "'<'";
    case Tok::Le: return "'<='";
    case Tok::Gt: return "'>'";
    case Tok::Ge: return "'>='";
    case Tok::And: return "'.AND.'";
    case Tok::Or: return "'.OR.'";
    case Tok::Not: return "'.NOT.'";
    case Tok::Assign: return "':='";
    case Tok::PlusEq: return "'+='";
    case Tok::MinusEq: return "'-='";
    case Tok::StarEq: return "'*='";
    case Tok::SlashEq: return "'/='";
    case Tok::PercentEq: return "'%='";
    case Tok::PowerEq: return "'^='";
    case Tok::Inc: return "'++'";
    case Tok::Dec: return "'--'";
  }
  return "token";
}

namespace {

bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only the source side is folded, so `word` has to be given in upper case. The length check lets
// scan() try a long word close to the end of the text.
bool matchWord(std::string_view s, size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (base::asciiUpper(s[at + i]) != word[i]) return false;
  return true;
}

}  // namespace

// Keeps a view, so the text must outlive the lexer. A start past the end is clamped and gives End;
// consumed_ copies pos_, which relies on pos_ being declared first. Lines are still counted from
// the beginning of the source.
Lexer::Lexer(std::string_view source, size_t start, bool reportNewlines)
    : src_(source), pos_(std::min(start, source.size())), consumed_(pos_), newlines_(reportNewlines) {}

void Lexer::position(size_t offset, int& line, int& column) const {
  // Tokens come in order, so the cursor only moves forward in the usual case.
  if (offset < curOffset_) curOffset_ = 0, curLine_ = 1, curColumn_ = 1;
  for (; curOffset_ < offset && curOffset_ < src_.size(); ++curOffset_) {
    if (src_[curOffset_] == '\n') ++curLine_, curColumn_ = 1;
    else ++curColumn_;
  }
  line = curLine_;
  column = curColumn_;
}

void Lexer::fail(size_t offset, const std::string& message) const {
  ErrorInfo e = makeError(EG_SYNTAX, kErrSyntax, message);
  e.offset = int(offset);
  position(offset, e.line, e.column);
  e.description = "Syntax error: " + message + " at line " + std::to_string(e.line) + ", column " +
                  std::to_string(e.column);
  throw XbError(std::move(e));
}

// The reference survives deeper peeks, since push_back leaves a deque's elements in place; it ends
// when next() takes that token or afterKeyword() clears the queue.
const Token& Lexer::peek(int ahead) {
  while (int(ahead_.size()) <= ahead) ahead_.push_back(scan());
  return ahead_[size_t(ahead)];
}

Token Lexer::next() {
  peek(0);
  Token t = std::move(ahead_.front());
  ahead_.pop_front();
  // Set from the token taken and not from pos_, which may already be past tokens that were only
  // looked at.
  consumed_ = t.offset + t.length;
  return t;
}

// A keyword is scanned as Ident, after which '[' would be a subscript. Going back to the first
// waiting token with last_ at End makes RETURN [abc] yield the string abc; with an empty queue
// pos_ already stands after the keyword. Clearing lineStart_ keeps a following '*' from starting a
// comment.
void Lexer::afterKeyword() {
  if (!ahead_.empty()) {
    pos_ = ahead_.front().offset;
    ahead_.clear();
  }
  last_ = Tok::End;
  lineStart_ = false;
}

bool Lexer::accept(Tok kind) {
  if (peek().kind != kind) return false;
  next();
  return true;
}

void Lexer::skipBlanks() {
  while (pos_ < src_.size()) {
    char c = src_[pos_];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == 0x1A) {
      ++pos_;
    } else if (c == '\n' && !newlines_) {
      ++pos_;
    } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '*') {
      size_t end = src_.find("*/", pos_ + 2);
      if (end == std::string_view::npos) fail(pos_, "unterminated comment");
      pos_ = end + 2;
    } else if ((c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') ||
               (c == '&' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '&') ||
               (c == '*' && newlines_ && lineStart_)) {
      while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
    } else if (c == ';' && newlines_) {
      // A ';' followed only by blanks or a comment up to the line end continues the line.
      size_t p = pos_ + 1;
      while (p < src_.size() && (src_[p] == ' ' || src_[p] == '\t' || src_[p] == '\r')) ++p;
      // The look past ';' uses only the local p; pos_ moves once a line end is found. Before other
      // code, or at the end of the text, pos_ stays on the ';' and scan() makes it a Semicolon.
      bool comment = p + 1 < src_.size() && ((src_[p] == '/' && src_[p + 1] == '/') ||
                                             (src_[p] == '&' && src_[p + 1] == '&'));
      if (comment)
        while (p < src_.size() && src_[p] != '\n') ++p;
      if (p < src_.size() && src_[p] == '\n') {
        // lineStart_ is left as it was, so after a token a '*' that opens the continued line still
        // multiplies.
        pos_ = p + 1;
      } else {
        return;
      }
    } else {
      return;
    }
  }
}

// Goes by the token scanned just before: after something that can yield a value to index, as in
// a[1], f()[1] or {1,2}[1], a '[' is a subscript; after an operator or a comma, as in x = [abc],
// it opens a string.
bool Lexer::subscriptMayFollow() const {
  return last_ == Tok::Ident || last_ == Tok::RParen || last_ == Tok::RBracket || last_ == Tok::RBrace ||
         last_ == Tok::Macro;
}

Token Lexer::scan() {
  skipBlanks();
  Token t;
  t.offset = uint32_t(pos_);
  // Every token leaves through here, so pos_, last_ and lineStart_ change together. The length is
  // taken after pos_ has moved, while t.offset still marks where the blanks ended.
  auto finish = [&](Tok kind, size_t len) {
    t.kind = kind;
    pos_ += len;
    t.length = uint32_t(pos_ - t.offset);
    position(t.offset, t.line, t.column);
    last_ = kind;
    lineStart_ = kind == Tok::Newline;
    return t;
  };
  if (pos_ >= src_.size()) {
    t.offset = uint32_t(src_.size());
    return finish(Tok::End, 0);
  }
  const char c = src_[pos_];
  const char n1 = pos_ + 1 < src_.size() ? src_[pos_ + 1] : '\0';
  const char n2 = pos_ + 2 < src_.size() ? src_[pos_ + 2] : '\0';

  if (c == '\n') return finish(Tok::Newline, 1);
  if (isIdentStart(c)) {
    size_t e = pos_;
    while (e < src_.size() && isIdentChar(src_[e])) ++e;
    for (size_t i = pos_; i < e; ++i) t.text.push_back(base::asciiUpper(src_[i]));
    return finish(Tok::Ident, e - pos_);
  }
  if (isDigit(c) || (c == '.' && isDigit(n1))) {
    size_t e = pos_;
    if (c == '0' && (n1 == 'x' || n1 == 'X') && std::isxdigit(uint8_t(n2))) {
      e += 2;
      uint64_t v = 0;
      while (e < src_.size() && std::isxdigit(uint8_t(src_[e]))) {
        // Bits set in the top four would be lost by the next multiplication, so the check comes
        // before it: sixteen significant digits fit, a seventeenth is refused.
        if (v >> 60) fail(pos_, "number too large");
        // OR with 0x20 makes an upper-case letter lower case: 'F' gives 'f' - 'a' + 10 = 15, so
        // 0x1F becomes 1 * 16 + 15 = 31.
        v = v * 16 + uint64_t(isDigit(src_[e]) ? src_[e] - '0' : (src_[e] | 0x20) - 'a' + 10);
        ++e;
      }
      t.integer = int64_t(v);
      t.number = double(v);
      return finish(Tok::Number, e - pos_);
    }
    while (e < src_.size() && isDigit(src_[e])) ++e;
    int dec = 0;
    // A point belongs to the number only when a digit follows, which leaves the dot of 1.AND.x to
    // the dotted words. For .5 no digit comes before the point, and dec ends as 1.
    bool fraction = e < src_.size() && src_[e] == '.' && e + 1 < src_.size() && isDigit(src_[e + 1]);
    if (fraction) {
      ++e;
      while (e < src_.size() && isDigit(src_[e])) ++e, ++dec;
    }
    std::string_view text = src_.substr(pos_, e - pos_);
    // A number no double can hold is refused here rather than becoming 0 when it runs.
    auto parsed = std::from_chars(text.data(), text.data() + text.size(), t.number);
    if (parsed.ec == std::errc::result_out_of_range) {
      // Out of range below (0.000...01) is 0; above is refused.
      if (text.substr(0, text.find('.')).find_first_not_of('0') != std::string_view::npos) fail(pos_, "number too large");
      t.number = 0;
    } else if (!std::isfinite(t.number)) {
      fail(pos_, "number too large");
    }
    int64_t asInt = 0;
    // Digits beyond int64_t make from_chars fail, so 9223372036854775808 stays a double with no
    // decimals, using the number parsed above.
    bool whole = !fraction && std::from_chars(text.data(), text.data() + text.size(), asInt).ec == std::errc();
    if (whole) {
      t.integer = asInt;
    } else {
      // No width of its own: STR gives it ten places before the point and its decimals after.
      t.isInteger = false;
      t.decimals = dec;
    }
    if (e < src_.size() && isIdentStart(src_[e]) && src_[e - 1] != '.') fail(e, "bad number");
    return finish(Tok::Number, e - pos_);
  }
  if (c == '"' || c == '\'' || (c == '[' && !subscriptMayFollow())) {
    char close = c == '[' ? ']' : c;
    size_t e = pos_ + 1;
    while (e < src_.size() && src_[e] != close && src_[e] != '\n') ++e;
    // A delimiter cannot be escaped and a string cannot cross a line end, which is why
    // stringLiteral() has to join some texts from pieces.
    if (e >= src_.size() || src_[e] != close) fail(pos_, "unterminated string");
    t.text = std::string(src_.substr(pos_ + 1, e - pos_ - 1));
    return finish(Tok::String, e + 1 - pos_);
  }
  if (c == '{' && n1 == '^') {
    size_t e = src_.find('}', pos_);
    if (e == std::string_view::npos) fail(pos_, "unterminated date");
    std::string_view body = src_.substr(pos_ + 2, e - pos_ - 2);
    int parts[3] = {0, 0, 0}, g = -1, digits = 0;
    bool in = false;
    for (char ch : body) {
      if (isDigit(ch)) {
        // A fourth group of digits ends the reading: {^2024-03-05 10:30} keeps 2024, 3 and 5 and
        // stops at the 10.
        if (!in && ++g >= 3) break;
        in = true;
        if (++digits > 12) fail(pos_, "bad date");
        parts[g] = parts[g] * 10 + (ch - '0');
      } else if (ch == ' ' && !in) {
        continue;
      } else {
        in = false;
        if (ch != '-' && ch != '/' && ch != '.' && ch != ' ' && ch != ':' && ch != ',') fail(pos_, "bad date");
      }
    }
    // No digits at all, as in {^}, leaves julian at 0, the empty date. One or two groups also come
    // to 0 but are refused, so half a date does not pass for an empty one.
    if (g >= 0) {
      t.julian = g >= 2 ? base::julianFromYmd(parts[0], parts[1], parts[2]) : 0;
      if (t.julian == 0) fail(pos_, "bad date");
    }
    return finish(Tok::Date, e + 1 - pos_);
  }
  if (c == '.') {
    static const std::pair<const char*, Tok> kDotted[] = {
        {".T.", Tok::True}, {".F.", Tok::False}, {".Y.", Tok::True}, {".N.", Tok::False},
        {".AND.", Tok::And}, {".OR.", Tok::Or}, {".NOT.", Tok::Not},
    };
    // Each word ends in its own dot, so none is the start of another and the order of the table
    // does not matter.
    for (auto& [w, k] : kDotted)
      if (matchWord(src_, pos_, w)) return finish(k, std::string_view(w).size());
    fail(pos_, "unexpected '.'");
  }
  if (c == '&') {
    if (isIdentStart(n1)) {
      size_t e = pos_ + 1;
      while (e < src_.size() && isIdentChar(src_[e])) ++e;
      // The text stops before the dot, but the length includes it: &ab.cd gives the macro AB, and
      // cd follows as a separate name.
      for (size_t i = pos_ + 1; i < e; ++i) t.text.push_back(base::asciiUpper(src_[i]));
      if (e < src_.size() && src_[e] == '.') ++e;  // the macro terminator
      return finish(Tok::Macro, e - pos_);
    }
    return finish(Tok::Amp, 1);
  }
  switch (c) {
    case ';': return finish(Tok::Semicolon, 1);
    case '(': return finish(Tok::LParen, 1);
    case ')': return finish(Tok::RParen, 1);
    case '[': return finish(Tok::LBracket, 1);
    case ']': return finish(Tok::RBracket, 1);
    case '{': return finish(Tok::LBrace, 1);
    case '}': return finish(Tok::RBrace, 1);
    case ',': return finish(Tok::Comma, 1);
    case '|': return finish(Tok::Pipe, 1);
    case '@': return finish(Tok::At, 1);
    case '?': return finish(Tok::Question, 1);
    case '$': return finish(Tok::Dollar, 1);
    case '#': return finish(Tok::Ne, 1);
    case ':':
      if (n1 == '=') return finish(Tok::Assign, 2);
      if (n1 == ':') return finish(Tok::ColonColon, 2);
      return finish(Tok::Colon, 1);
    case '+':
      if (n1 == '+') return finish(Tok::Inc, 2);
      if (n1 == '=') return finish(Tok::PlusEq, 2);
      return finish(Tok::Plus, 1);
    case '-':
      if (n1 == '-') return finish(Tok::Dec, 2);
      if (n1 == '=') return finish(Tok::MinusEq, 2);
      if (n1 == '>') return finish(Tok::Arrow, 2);
      return finish(Tok::Minus, 1);
    case '*':
      if (n1 == '*') return n2 == '=' ? finish(Tok::PowerEq, 3) : finish(Tok::Power, 2);
      if (n1 == '=') return finish(Tok::StarEq, 2);
      return finish(Tok::Star, 1);
    case '/':
      if (n1 == '=') return finish(Tok::SlashEq, 2);
      return finish(Tok::Slash, 1);
    case '%':
      if (n1 == '=') return finish(Tok::PercentEq, 2);
      return finish(Tok::Percent, 1);
    case '^':
      if (n1 == '=') return finish(Tok::PowerEq, 2);
      return finish(Tok::Power, 1);
    case '=':
      if (n1 == '=') return finish(Tok::EqEq, 2);
      return finish(Tok::Eq, 1);
    case '!':
      if (n1 == '=') return finish(Tok::Ne, 2);
      return finish(Tok::Not, 1);
    case '<':
      if (n1 == '=') return finish(Tok::Le, 2);
      if (n1 == '>') return finish(Tok::Ne, 2);
      return finish(Tok::Lt, 1);
    case '>':
      if (n1 == '=') return finish(Tok::Ge, 2);
      return finish(Tok::Gt, 1);
    default: break;
  }
  fail(pos_, std::string("unexpected character '") + c + "'");
}

}  // namespace zorv::xbase
