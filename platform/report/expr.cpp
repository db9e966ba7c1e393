/*
 * Turns expression text into a tree of nodes and computes its value. The lexer hands out tokens
 * with one token of lookahead, and the parser descends from OR through AND, NOT, comparison, sums
 * and products down to single operands. Bracketed text arrives as one token and is compiled on its
 * own by CompileBracket, which can fall back to reading it as a name. Evaluate then walks the tree
 * and asks the host for names and calls. SplitBrackets uses the same bracket compiler to cut a
 * line into literal text and expressions.
 */
#include "platform/report/expr.h"

#include <cctype>

#include "platform/base/codepage.h"
#include "platform/data/format.h"
#include "platform/report/text.h"

namespace zorv::report {
namespace {

// Bytes from 0x80 up are judged by code page 1251, so Cyrillic names are read. The parameter is
// unsigned because std::isalpha is undefined for negative values.
bool IsIdentStart(unsigned char c) { return c == '_' || std::isalpha(c) || (c >= 0x80 && base::isAlpha1251(c)); }
// A digit or '#' may continue a name but not start one: "A#1" is a single name.
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || std::isdigit(c) || c == '#'; }

// Cuts control characters as well as blanks, line ends included. The result is a view into the
// caller's text and lives no longer than it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Where the bracket opened at `open` closes: nested brackets count, quoted text is skipped.
// npos when it never closes.
size_t MatchingBracket(std::string_view text, size_t open) {
  // For "[a[1]]" the depth goes 1, 2, 1, 0 and the result is index 5.
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'' || c == '"') {
      // A bracket inside quotes must not change the depth. A quote without its pair makes the
      // whole bracket count as unclosed, even if a ']' follows.
      size_t end = text.find(c, i + 1);
      if (end == std::string_view::npos) return std::string_view::npos;
      i = end;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (--depth == 0) return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

// ---- Lexer ---------------------------------------------------------------------------------

void Lexer::Advance(size_t n) {
  // Moves over text byte by byte so that line_ and column_ stay in step with pos_; a count past
  // the end stops at the end.
  for (size_t i = 0; i < n && pos_ < text_.size(); ++i, ++pos_) {
    if (text_[pos_] == '\n') ++line_, column_ = 1;
    else ++column_;
  }
}

// The scanning code calls this before it advances, so the place reported is where the unclosed
// comment, string or bracket begins, not the end of the text.
void Lexer::Fail(const std::string& message) const {
  Token here;
  here.line = line_;
  here.column = column_;
  SyntaxError(here, message);
}

void SyntaxError(const Token& at, const std::string& message) {
  throw ExprError(W("Синтаксическая ошибка: ") + message, at.line, at.column);
}

// Loops because blanks and the three comment forms may follow each other in any order. Comments do
// not nest: the first closing mark ends one.
void Lexer::SkipBlanks() {
  while (pos_ < text_.size()) {
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c <= ' ') {
      Advance(1);
    } else if (text_.substr(pos_, 2) == "//") {
      size_t end = text_.find('\n', pos_);
      // Stops before the line end, which the blank branch then takes on the next turn.
      Advance((end == std::string_view::npos ? text_.size() : end) - pos_);
    } else if (c == '{') {
      size_t end = text_.find('}', pos_);
      if (end == std::string_view::npos) Fail(W("не закрыт комментарий"));
      Advance(end + 1 - pos_);
    } else if (text_.substr(pos_, 2) == "(*") {
      // The search starts behind the opening mark, so "(*)" does not close itself.
      size_t end = text_.find("*)", pos_ + 2);
      if (end == std::string_view::npos) Fail(W("не закрыт комментарий"));
      Advance(end + 2 - pos_);
    } else {
      break;
    }
  }
}

// Where the next token starts, after any blanks and comments. Peek may already have moved pos_
// past that token, so pos_ itself would not do.
size_t Lexer::NextOffset() { return Peek().offset; }

// The reference is to the single lookahead slot: Next empties it and a later scan overwrites it,
// so copy what must last longer.
const Token& Lexer::Peek() {
  if (!peeked_) {
    peek_ = Scan();
    peeked_ = true;
  }
  return peek_;
}

Token Lexer::Next() {
  Peek();
  peeked_ = false;
  // The slot is left moved-from; with peeked_ false, the next Peek fills it again before anyone
  // reads it.
  return std::move(peek_);
}

bool Lexer::PeekSymbol(std::string_view symbol) {
  const Token& t = Peek();
  return t.kind == Token::Symbol && t.text == symbol;
}

// Compares the uppercased text, so "or" and "OR" are the same word. A dotted name such as "OR.X"
// has two parts and is not an operator.
bool Lexer::PeekWord(std::string_view upperWord) {
  const Token& t = Peek();
  return t.kind == Token::Name && t.parts.size() == 1 && t.upper == upperWord;
}

Token Lexer::Scan() {
  SkipBlanks();
  Token t;
  t.offset = pos_;
  t.line = line_;
  t.column = column_;
  if (pos_ >= text_.size()) {
    t.kind = Token::End;
    t.endOffset = pos_;
    return t;
  }
  unsigned char c = static_cast<unsigned char>(text_[pos_]);
  if (std::isdigit(c)) {
    size_t end = pos_;
    while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end]))) ++end;
    // The point belongs to the number only when a digit follows: "1.5" is one token, while "1." is
    // the number 1 and the symbol ".".
    bool fraction = end + 1 < text_.size() && text_[end] == '.' && std::isdigit(static_cast<unsigned char>(text_[end + 1]));
    if (fraction) {
      ++end;
      while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end]))) ++end;
    }
    std::string digits(text_.substr(pos_, end - pos_));
    t.kind = Token::Number;
    t.text = digits;
    // Any 18 digits fit into int64_t, so std::stoll cannot overflow here. Longer numbers and
    // fractions go through ParseFloat, with 0 when it gives no value.
    if (!fraction && digits.size() <= 18) t.number = int64_t(std::stoll(digits));
    else t.number = data::ParseFloat(digits).value_or(0);
    Advance(end - pos_);
  } else if (c == '\'') {
    std::string value;
    size_t i = pos_ + 1;
    for (;;) {
      if (i >= text_.size()) Fail(W("не закрыта строка"));
      if (text_[i] == '\'') {
        // A doubled quote stands for one quote inside the string: 'it''s' gives it's.
        if (i + 1 < text_.size() && text_[i + 1] == '\'') {
          value += '\'';
          i += 2;
          continue;
        }
        break;
      }
      value += text_[i++];
    }
    t.kind = Token::String;
    t.text = std::move(value);
    Advance(i + 1 - pos_);
  } else if (c == '[') {
    size_t close = MatchingBracket(text_, pos_);
    if (close == std::string_view::npos) Fail(W("не найдена закрывающая скобка ]"));
    t.kind = Token::Bracket;
    // The inner text is kept raw, with its own brackets and quotes, for CompileBracket to read.
    t.text = std::string(text_.substr(pos_ + 1, close - pos_ - 1));
    Advance(close + 1 - pos_);
  } else if (IsIdentStart(c)) {
    size_t i = pos_;
    for (;;) {
      size_t start = i;
      while (i < text_.size() && IsIdentChar(static_cast<unsigned char>(text_[i]))) ++i;
      // Parts are stored without quotes, while the token's text keeps them: A."B c".D gives the
      // parts A, B c and D.
      t.parts.emplace_back(text_.substr(start, i - start));
      if (i + 1 < text_.size() && text_[i] == '.' && text_[i + 1] == '"') {
        size_t close = text_.find('"', i + 2);
        if (close == std::string_view::npos) Fail(W("не закрыто имя в кавычках"));
        t.parts.emplace_back(text_.substr(i + 2, close - i - 2));
        i = close + 1;
        // After a quoted part only a point and an unquoted name continue the token; otherwise it
        // ends behind the closing quote.
        if (!(i + 1 < text_.size() && text_[i] == '.' && IsIdentStart(static_cast<unsigned char>(text_[i + 1])))) break;
        ++i;
        continue;
      }
      if (i + 1 < text_.size() && text_[i] == '.' && IsIdentStart(static_cast<unsigned char>(text_[i + 1]))) {
        ++i;
        continue;
      }
      break;
    }
    t.kind = Token::Name;
    t.text = std::string(text_.substr(pos_, i - pos_));
    t.upper = base::upper1251(t.text);
    Advance(i - pos_);
  } else {
    // The two-character symbols must come first, or "<=" would be read as "<" and "=".
    static const char* const kSymbols[] = {":=", "<>", "<=", ">=", "+", "-", "*", "/", "=", "<", ">",
                                           "(", ")", ",", ";", ":", "."};
    for (const char* s : kSymbols) {
      std::string_view sym(s);
      if (text_.substr(pos_, sym.size()) == sym) {
        t.kind = Token::Symbol;
        t.text = std::string(sym);
        Advance(sym.size());
        t.endOffset = pos_;
        return t;
      }
    }
    Fail(W("недопустимый символ '") + char(c) + "'");
  }
  t.endOffset = pos_;
  return t;
}

// ---- Parser --------------------------------------------------------------------------------

namespace {
// Shared by all parsers on the thread. CompileBracket starts a new parser for each bracket, and a
// counter inside the parser would begin again at zero there.
thread_local int parseDepth = 0;
}  // namespace

// Thrown as its own type so that CompileBracket can tell too deep text from text that may be a
// name.
void NestingError(const Token& at) {
  throw ExprNestingError(W("Синтаксическая ошибка: слишком глубокая вложенность (больше ") +
                             std::to_string(kMaxExpressionNesting) + W(" уровней)"),
                         at.line, at.column);
}

ParseDepthGuard::ParseDepthGuard(const Token& at) {
  // The check comes before the increment: a constructor that throws gets no destructor call, so
  // the counter must still be unchanged.
  if (parseDepth >= kMaxExpressionNesting) NestingError(at);
  ++parseDepth;
}

ParseDepthGuard::~ParseDepthGuard() { --parseDepth; }

namespace {

// Recursive descent with one method per precedence level, loosest first. Each method takes its
// operands from the next tighter level and leaves the first token it cannot use in the lexer for
// its caller.
class Parser {
public:
  explicit Parser(Lexer& lexer) : lex_(lexer) {}

  // Parenthesised text and call arguments come back to this level, so guarding here counts their
  // nesting.
  ExprPtr Or() {
    ParseDepthGuard level(lex_.Peek());
    ExprPtr left = And();
    while (lex_.PeekWord("OR")) {
      Token op = lex_.Next();
      left = Logical(ExprNode::Kind::Or, op, left, And());
    }
    return left;
  }

private:
  ExprPtr Logical(ExprNode::Kind kind, const Token& at, ExprPtr left, ExprPtr right) {
    auto n = Make(kind, at);
    n->args = {std::move(left), std::move(right)};
    return Checked(n);
  }

  // A node with its operands in place: its depth, refused past the limit (a long chain of
  // operators nests as deep as it is long).
  ExprPtr Checked(const std::shared_ptr<ExprNode>& n) {
    // The operator loops build long chains without recursion, so ParseDepthGuard does not see
    // them. Evaluate recurses once per level of the tree, and this limit bounds that too.
    for (const auto& arg : n->args) n->depth = std::max(n->depth, arg->depth + 1);
    if (n->depth > kMaxExpressionNesting) {
      Token at;
      at.line = n->line;
      at.column = n->column;
      NestingError(at);
    }
    return n;
  }

  ExprPtr And() {
    ExprPtr left = Not();
    while (lex_.PeekWord("AND")) {
      Token op = lex_.Next();
      left = Logical(ExprNode::Kind::And, op, left, Not());
    }
    return left;
  }

  // NOT binds looser than comparison, so "not a = b" negates the whole comparison. For the same
  // reason "a = not b" is refused in Primary, where NOT is no operand.
  ExprPtr Not() {
    if (lex_.PeekWord("NOT")) {
      ParseDepthGuard level(lex_.Peek());
      auto n = Make(ExprNode::Kind::Not, lex_.Next());
      n->args = {Not()};
      return Checked(n);
    }
    return Compare();
  }

  ExprPtr Compare() {
    ExprPtr left = Add();
    // Takes at most one comparison: in "a < b < c" the second "<" stays unread and
    // CompileExpression reports it as extra text.
    for (const char* op : {"=", "<>", "<=", ">=", "<", ">"}) {
      if (lex_.PeekSymbol(op)) {
        auto n = Make(ExprNode::Kind::Compare, lex_.Next());
        n->op = op;
        n->args = {left, Add()};
        return Checked(n);
      }
    }
    return left;
  }

  // Looping makes the operators group from the left: 10 - 4 - 3 is (10 - 4) - 3 = 3.
  ExprPtr Add() {
    ExprPtr left = Mul();
    while (lex_.PeekSymbol("+") || lex_.PeekSymbol("-")) {
      Token t = lex_.Next();
      auto n = Make(ExprNode::Kind::Binary, t);
      n->op = t.text;
      n->args = {left, Mul()};
      left = Checked(n);
    }
    return left;
  }

  ExprPtr Mul() {
    ExprPtr left = Unary();
    while (lex_.PeekSymbol("*") || lex_.PeekSymbol("/") || lex_.PeekWord("DIV") || lex_.PeekWord("MOD")) {
      Token t = lex_.Next();
      auto n = Make(ExprNode::Kind::Binary, t);
      // Word operators are passed on in upper case, so "div" becomes "DIV", however it was typed.
      n->op = t.kind == Token::Name ? t.upper : t.text;
      n->args = {left, Unary()};
      left = Checked(n);
    }
    return left;
  }

  // A sign binds tighter than "*", so "-a * b" negates a alone, and "2 * -3" is accepted. A plus
  // sign adds no node.
  ExprPtr Unary() {
    if (lex_.PeekSymbol("-") || lex_.PeekSymbol("+")) {
      ParseDepthGuard level(lex_.Peek());
      Token sign = lex_.Next();
      if (sign.text == "+") return Unary();
      auto n = Make(ExprNode::Kind::Negate, sign);
      n->args = {Unary()};
      return Checked(n);
    }
    return Primary();
  }

  ExprPtr Primary() {
    Token t = lex_.Next();
    switch (t.kind) {
      case Token::Number: {
        auto n = Make(ExprNode::Kind::Constant, t);
        n->value = t.number;
        return n;
      }
      case Token::String: {
        auto n = Make(ExprNode::Kind::Constant, t);
        n->value = t.text;
        return n;
      }
      case Token::Bracket:
        // The bracket's text gets a lexer of its own, so positions in its errors count from the
        // trimmed inner text, not from the outer expression.
        return CompileBracket(t.text);
      case Token::Name: {
        if (t.parts.size() == 1 && (t.upper == "TRUE" || t.upper == "FALSE")) {
          auto n = Make(ExprNode::Kind::Constant, t);
          n->value = t.upper == "TRUE";
          return n;
        }
        if (t.parts.size() == 1 && (t.upper == "AND" || t.upper == "OR" || t.upper == "NOT" || t.upper == "DIV" ||
                                    t.upper == "MOD"))
          Fail(t, W("пропущен операнд перед ") + t.text);
        // The token after the name decides: an opening parenthesis makes it a call, also when
        // blanks stand between them.
        auto n = Make(lex_.PeekSymbol("(") ? ExprNode::Kind::Call : ExprNode::Kind::Name, t);
        n->name = t.text;
        n->upper = t.upper;
        n->parts = t.parts;
        if (n->kind == ExprNode::Kind::Call) Arguments(*n);
        return Checked(n);
      }
      case Token::Symbol:
        if (t.text == "(") {
          ExprPtr inner = Or();
          Expect(")");
          return inner;
        }
        Fail(t, W("неожиданный символ ") + t.text);
      case Token::End:
        Fail(t, W("неожиданный конец выражения"));
    }
    Fail(t, W("неожиданный символ"));
  }

  // Expects the opening parenthesis as the next token. Fills args and argTexts in step, one text
  // per argument; "()" leaves both empty.
  void Arguments(ExprNode& call) {
    lex_.Next();  // "("
    if (lex_.PeekSymbol(")")) {
      lex_.Next();
      return;
    }
    for (;;) {
      // Catches text that ends behind "(" or a comma, such as "F(1,", before Or would report an
      // unexpected end instead.
      if (lex_.Peek().kind == Token::End) throw ExprError(MissingParenthesisText(lex_.Source()));
      size_t start = lex_.NextOffset();
      call.args.push_back(Or());
      // The next token is now the one behind the argument, so the slice between the two offsets is
      // the argument as written; Trim drops blanks before the comma.
      size_t end = lex_.NextOffset();
      call.argTexts.emplace_back(Trim(lex_.Source().substr(start, end - start)));
      const Token& next = lex_.Peek();
      if (next.kind == Token::End) throw ExprError(MissingParenthesisText(lex_.Source()));
      if (lex_.PeekSymbol(",")) {
        lex_.Next();
        continue;
      }
      Expect(")");
      return;
    }
  }

  void Expect(std::string_view symbol) {
    Token t = lex_.Next();
    if (t.kind != Token::Symbol || t.text != symbol) {
      if (t.kind == Token::End && symbol == ")") Fail(t, W("не хватает закрывающей скобки )"));
      Fail(t, W("ожидается ") + std::string(symbol));
    }
  }

  [[noreturn]] void Fail(const Token& at, const std::string& message) { SyntaxError(at, message); }

  std::shared_ptr<ExprNode> Make(ExprNode::Kind kind, const Token& at) { return MakeNodeAt<ExprNode>(kind, at); }

  Lexer& lex_;
};

}  // namespace

ExprPtr ParseExpression(Lexer& lexer) { return Parser(lexer).Or(); }

ExprPtr CompileExpression(std::string_view text) {
  Lexer lexer(text);
  ExprPtr e = ParseExpression(lexer);
  // The whole text must be used up: "a b" parses a and then fails on the rest, "b".
  const Token& rest = lexer.Peek();
  if (rest.kind != Token::End)
    throw ExprError(W("Синтаксическая ошибка: лишний текст \"") + std::string(text.substr(rest.offset)) + "\"", rest.line,
                    rest.column);
  return e;
}

// Tries three readings in turn: a single name, an expression, and last the whole text as a name.
// Text that none of them accepts raises the expression's error.
ExprPtr CompileBracket(std::string_view inner) {
  std::string_view trimmed = Trim(inner);
  {
    Lexer lexer(trimmed);
    try {
      Token t = lexer.Next();
      // TRUE and FALSE go on to the expression parser to become constants. Other lone words are
      // names here, even DIV or MOD.
      if (t.kind == Token::Name && lexer.Peek().kind == Token::End && !(t.parts.size() == 1 && (t.upper == "TRUE" || t.upper == "FALSE"))) {
        auto n = std::make_shared<ExprNode>();
        n->kind = ExprNode::Kind::Name;
        n->name = t.text;
        n->upper = t.upper;
        n->parts = t.parts;
        return n;
      }
    } catch (const ExprError&) {
      // not a plain name: read it as an expression below
    }
  }
  try {
    return CompileExpression(trimmed);
  } catch (const ExprNestingError&) {
    // This handler must stand first, or too deep text could be taken for a name below.
    throw;
  } catch (const ExprError&) {
    // A name the expression syntax cannot read (a dictionary variable with blanks in it).
    bool plain = !trimmed.empty() && trimmed.find_first_of("'()[]") == std::string_view::npos;
    // Empty text and text with quotes, parentheses or brackets keeps its syntax error. "Total sum"
    // fails as an expression but passes here and becomes one name, blank included.
    if (!plain) throw;
    auto n = std::make_shared<ExprNode>();
    n->kind = ExprNode::Kind::Name;
    n->name = std::string(trimmed);
    n->upper = base::upper1251(trimmed);
    // An object's property under a name the syntax cannot read ("^Total.Name").
    for (size_t start = 0;;) {
      size_t dot = n->name.find('.', start);
      n->parts.push_back(n->name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    return n;
  }
}

// ---- Evaluation ----------------------------------------------------------------------------

Value Evaluate(const ExprNode& node, ExprHost& host) {
  switch (node.kind) {
    case ExprNode::Kind::Constant: return node.value;
    case ExprNode::Kind::Name: return host.GetName(node);
    case ExprNode::Kind::Call: return host.Call(node);
    case ExprNode::Kind::Negate: return Negate(Evaluate(*node.args[0], host));
    case ExprNode::Kind::Not: return !ToBool(Evaluate(*node.args[0], host));
    case ExprNode::Kind::Binary:
      // C++ does not fix which of the two operands is evaluated first, so host calls with side
      // effects must not rely on left to right.
      return Arithmetic(node.op, Evaluate(*node.args[0], host), Evaluate(*node.args[1], host));
    case ExprNode::Kind::Compare: {
      int c = CompareReportValues(Evaluate(*node.args[0], host), Evaluate(*node.args[1], host));
      const std::string& op = node.op;
      if (op == "=") return c == 0;
      if (op == "<>") return c != 0;
      if (op == "<") return c < 0;
      if (op == ">") return c > 0;
      if (op == "<=") return c <= 0;
      // What remains is ">=", the last of the operators that Compare can store.
      return c >= 0;
    }
    case ExprNode::Kind::And:
      // The right operand is not evaluated when the left one is false, so it may depend on the
      // left one holding; Or likewise stops at a true left operand.
      return ToBool(Evaluate(*node.args[0], host)) && ToBool(Evaluate(*node.args[1], host));
    case ExprNode::Kind::Or:
      return ToBool(Evaluate(*node.args[0], host)) || ToBool(Evaluate(*node.args[1], host));
  }
  return Value{};
}

bool HasBrackets(std::string_view line) { return line.find('[') != std::string_view::npos; }

// "Sum: [A] pcs" gives the literal "Sum: ", the expression A and the literal " pcs". Empty
// literals are left out, and errors of CompileBracket pass to the caller.
std::vector<TextPart> SplitBrackets(std::string_view line) {
  std::vector<TextPart> parts;
  std::string literal;
  size_t i = 0;
  while (i < line.size()) {
    size_t open = line.find('[', i);
    if (open == std::string_view::npos) break;
    size_t close = MatchingBracket(line, open);
    // An unclosed bracket is not an error here: it and the rest of the line become literal text.
    if (close == std::string_view::npos) break;
    literal.append(line.substr(i, open - i));
    // The moved-from string is cleared so that the next literal starts empty.
    if (!literal.empty()) parts.push_back({std::move(literal), {}, nullptr}), literal.clear();
    std::string inner(line.substr(open + 1, close - open - 1));
    ExprPtr e = CompileBracket(inner);
    parts.push_back({{}, std::move(inner), std::move(e)});
    i = close + 1;
  }
  literal.append(line.substr(std::min(i, line.size())));
  if (!literal.empty()) parts.push_back({std::move(literal), {}, nullptr});
  return parts;
}

std::string EvaluationErrorText(std::string_view expression, std::string_view message) {
  return W("При вычислении выражения : \r\n") + std::string(expression) + W("\r\nпроизошла ошибка:\r\n") +
         std::string(message);
}

// For a call inside brackets the text quoted is the trimmed inner text, since that is the whole
// source its lexer knows.
std::string MissingParenthesisText(std::string_view wholeText) {
  return W("Синтаксическая ошибка. Возможно не поставили квадратные скобки []\r\nНе удается разобрать следующую строку :") +
         std::string(wholeText);
}

}  // namespace zorv::report
