// The report expression language: 'text', numbers, names (dotted, with "quoted" parts, Page#),
// [bracketed] references and sub-expressions, operators (+ - * / div mod, = <> < > <= >=, and or
// not), and calls NAME(arg, ...) whose argument texts are kept for the function libraries, which
// receive them unevaluated. Compiled once into a tree, evaluated against an ExprHost that resolves
// names and calls. The script interpreter (script.h) reads its expressions with the same parser.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/values.h"

namespace zorv::report {

// An error of an expression: syntax (with the offset in the text) or evaluation.
class ExprError : public std::runtime_error {
public:
  explicit ExprError(const std::string& message, int line = 0, int column = 0)
      : std::runtime_error(message), line_(line), column_(column) {}
  int Line() const { return line_; }
  int Column() const { return column_; }

private:
  int line_, column_;
};

// A text that nests deeper than the language allows; never read as anything else.
class ExprNestingError : public ExprError {
public:
  using ExprError::ExprError;
};

struct Token {
  enum Kind : uint8_t { End, Number, String, Name, Bracket, Symbol };
  Kind kind = End;
  std::string text;                // Name: as written; String: its value; Bracket: the inner text; Symbol
  std::string upper;               // Name: upper case (Windows-1251)
  std::vector<std::string> parts;  // Name: the dotted parts, quotes removed
  Value number;
  size_t offset = 0;               // of the token's first character
  size_t endOffset = 0;            // just past its last character
  int line = 1, column = 1;
};

// Tokens of expressions and scripts. Comments: // to the end of the line, { ... } and (* ... *).
class Lexer {
public:
  explicit Lexer(std::string_view text) : text_(text) {}
  const Token& Peek();
  Token Next();
  bool PeekSymbol(std::string_view symbol);
  bool PeekWord(std::string_view upperWord);  // a one-part name
  std::string_view Source() const { return text_; }
  // Offset where the next token starts (after blanks and comments).
  size_t NextOffset();

private:
  Token Scan();
  void SkipBlanks();
  void Advance(size_t n);
  [[noreturn]] void Fail(const std::string& message) const;

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1, column_ = 1;
  bool peeked_ = false;
  Token peek_;
};

// Raises the syntax error "Синтаксическая ошибка: <message>" at the token's line and column.
[[noreturn]] void SyntaxError(const Token& at, const std::string& message);

// Expressions and statements nest at most this deep (brackets, operands, blocks): the parser, the
// evaluator and the tree's release each go down the stack once per level, and a text of thousands
// of brackets would overflow it.
inline constexpr int kMaxExpressionNesting = 256;
// Counts one level of the parser's descent on this thread while it lives; a level past the limit
// is a syntax error at the token.
class ParseDepthGuard {
public:
  explicit ParseDepthGuard(const Token& at);
  ~ParseDepthGuard();
  ParseDepthGuard(const ParseDepthGuard&) = delete;
  ParseDepthGuard& operator=(const ParseDepthGuard&) = delete;
};
// The syntax error of a text that nests too deep.
[[noreturn]] void NestingError(const Token& at);
// A node of a parse tree (expression or statement) placed at a token.
template <class Node>
std::shared_ptr<Node> MakeNodeAt(typename Node::Kind kind, const Token& at) {
  auto n = std::make_shared<Node>();
  n->kind = kind;
  n->line = at.line;
  n->column = at.column;
  return n;
}

struct ExprNode;
using ExprPtr = std::shared_ptr<const ExprNode>;

struct ExprNode {
  enum class Kind : uint8_t { Constant, Name, Call, Negate, Not, Binary, Compare, And, Or };
  Kind kind = Kind::Constant;
  std::string op;                  // Binary: + - * / DIV MOD; Compare: = <> < > <= >=
  Value value;                     // Constant
  std::string name;                // Name and Call: as written (Call: without the arguments)
  std::string upper;               // upper case
  std::vector<std::string> parts;  // the dotted parts of a name
  std::vector<ExprPtr> args;       // operands, or a call's arguments
  std::vector<std::string> argTexts;  // a call's argument texts as written (trimmed)
  int line = 1, column = 1;
  int depth = 1;  // levels of the tree from here down
};

// Reads one expression from the lexer and stops at the first token that cannot continue it.
// `source` is the whole text (the error texts quote it).
ExprPtr ParseExpression(Lexer& lexer);
// Compiles a whole text; anything left over is a syntax error.
ExprPtr CompileExpression(std::string_view text);
// The name a bracketed reference stands for: a name node when the text is one name, else the
// compiled expression, else (a text no expression reads, such as a name with blanks) a name node
// of the trimmed text.
ExprPtr CompileBracket(std::string_view inner);

// Resolves what the language leaves to its user.
class ExprHost {
public:
  virtual ~ExprHost() = default;
  virtual Value GetName(const ExprNode& name) = 0;
  // A call; evaluate the arguments with Evaluate(*call.args[i], *this) as needed.
  virtual Value Call(const ExprNode& call) = 0;
};

Value Evaluate(const ExprNode& node, ExprHost& host);

// One line of memo text cut at its bracketed parts: literal text and expressions, in order.
struct TextPart {
  std::string literal;  // when expr is empty
  std::string exprText;
  ExprPtr expr;
};
// Splits "a [x] b"; brackets nest and quotes inside them are skipped. An unclosed bracket stays text.
// Bracket texts that do not compile raise ExprError.
std::vector<TextPart> SplitBrackets(std::string_view line);
// Whether the text holds a bracketed part at all.
bool HasBrackets(std::string_view line);

// The standard functions of the language (IF, STR, UPPERCASE ...). False when `call` is not one.
bool CallStandardFunction(const ExprNode& call, ExprHost& host, Value& result);

// The texts of the engine's evaluation errors.
std::string EvaluationErrorText(std::string_view expression, std::string_view message);
std::string MissingParenthesisText(std::string_view wholeText);

}  // namespace zorv::report
