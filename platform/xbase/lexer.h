// Tokens of xBase source text. The lexer works on a whole source or from a position inside a
// larger one, so a statement parser can hand an expression to the expression parser and carry on
// after it with the same lexer.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace zorv::xbase {

enum class Tok : uint8_t {
  End,
  Newline,    // only when the lexer reports line ends
  Semicolon,  // statement separator (a ';' before a line end continues the line instead)
  Ident,      // text: the name in upper case; raw: as written
  Number,
  String,
  Date,
  True,
  False,
  Macro,  // "&name" (text: the name, upper case); "&(" gives Amp then LParen
  Amp,
  LParen, RParen, LBracket, RBracket, LBrace, RBrace,
  Comma, Pipe, Colon, ColonColon, Arrow, At, Question,
  Plus, Minus, Star, Slash, Percent, Power, Dollar,
  Eq, EqEq, Ne, Lt, Le, Gt, Ge,
  And, Or, Not,
  Assign, PlusEq, MinusEq, StarEq, SlashEq, PercentEq, PowerEq,
  Inc, Dec,
};

const char* tokName(Tok t);

struct Token {
  Tok kind = Tok::End;
  uint32_t offset = 0;  // in the source
  uint32_t length = 0;
  int line = 1, column = 1;  // 1-based
  std::string text;          // identifiers (upper case), strings (contents), macro names
  // Numbers: integer or double with the decimals written; dates: Julian day (0 = empty).
  bool isInteger = true;
  int64_t integer = 0;
  double number = 0;
  int decimals = 0;
  int32_t julian = 0;
  std::string_view raw(std::string_view src) const { return src.substr(offset, length); }
};

class Lexer {
 public:
  // `reportNewlines`: line ends become Newline tokens ("*" at the start of a line and "&&"
  // then start comments, as in program text); otherwise they are blanks.
  explicit Lexer(std::string_view source, size_t start = 0, bool reportNewlines = false);

  const Token& peek(int ahead = 0);
  Token next();
  bool accept(Tok kind);
  std::string_view source() const { return src_; }
  // After a statement keyword (RETURN, ?, CASE ...): a "[" that follows starts a string, not a
  // subscript. Tokens already looked ahead are scanned again.
  void afterKeyword();
  // Offset just past the last token taken (where a caller's own scanning may go on).
  size_t consumedOffset() const { return consumed_; }

  // Line and column of an offset.
  void position(size_t offset, int& line, int& column) const;

 private:
  Token scan();
  void skipBlanks();
  [[noreturn]] void fail(size_t offset, const std::string& message) const;
  bool subscriptMayFollow() const;

  std::string_view src_;
  size_t pos_;
  size_t consumed_;
  bool newlines_;
  bool lineStart_ = true;
  Tok last_ = Tok::End;
  std::deque<Token> ahead_;
  mutable size_t curOffset_ = 0;
  mutable int curLine_ = 1, curColumn_ = 1;
};

}  // namespace zorv::xbase
