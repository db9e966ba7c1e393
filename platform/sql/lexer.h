// Tokens of FoxPro-dialect SQL text. Strings may be delimited by ', " or [ ]; "&&" starts a comment
// to the end of the line and a ";" before a line end continues the statement.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::sql {

enum class Tok : uint8_t {
  End,
  Ident,   // text: upper case; raw: as written
  Number,  // text: as written
  String,  // text: contents
  Date,    // text: contents between the braces ("^2024-03-05", "" for the empty date)
  True,
  False,
  Param,   // "?name" (text: the name, upper case) or "?" alone (text empty)
  LParen, RParen, Comma, Dot, Semicolon, Star,
  Plus, Minus, Slash, Percent, Power, Dollar,
  Eq, EqEq, Ne, Lt, Le, Gt, Ge,
  And, Or, Not,  // ".AND." ".OR." ".NOT." and "!"
};

struct Token {
  Tok kind = Tok::End;
  uint32_t offset = 0;  // 0-based in the text
  uint32_t length = 0;
  std::string text;
  bool isKeyword(std::string_view upperWord) const { return kind == Tok::Ident && text == upperWord; }
};

// Splits the whole text; a malformed token (an unclosed string, a stray character) throws a
// syntax error that names its position.
std::vector<Token> tokenize(std::string_view text);

// What a token looks like in an error message.
std::string tokenDisplay(std::string_view text, const Token& t);

}  // namespace zorv::sql
