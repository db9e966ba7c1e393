/*
 * Compiles a script into a statement tree by recursive descent and runs that tree against a host.
 * The parser takes tokens from a single lexer, and each method leaves it at the first token it
 * does not own. At run time RunAt and RunStatement call each other down the tree, while the host
 * carries out assignments and calls. A run-time error without a position gets that of the
 * innermost statement that is not a block.
 */
#include "platform/report/script.h"

#include "platform/report/text.h"

namespace zorv::report {
namespace {

// A dotted name has several parts and is never a keyword, even when one part reads like one.
bool IsKeyword(const Token& t) {
  if (t.kind != Token::Name || t.parts.size() != 1) return false;
  for (const char* k : {"BEGIN", "END", "IF", "THEN", "ELSE", "WHILE", "DO", "FOR", "TO", "DOWNTO", "REPEAT", "UNTIL"})
    if (t.upper == k) return true;
  return false;
}

class ScriptParser {
public:
  explicit ScriptParser(Lexer& lexer) : lex_(lexer) {}

  StatementPtr Program() {
    auto block = Make(Statement::Kind::Block, lex_.Peek());
    block->body = List();
    const Token& rest = lex_.Peek();
    // List stops at the first token that is not a semicolon, so a stray END after the last
    // statement is caught here.
    if (rest.kind != Token::End) Fail(rest, W("неожиданное \"") + rest.text + "\"");
    return block;
  }

private:
  std::vector<StatementPtr> List() {
    std::vector<StatementPtr> list;
    for (;;) {
      // Empty statements are dropped: "a;;b" gives two entries, and a semicolon before END is
      // optional. The closing word is left for the caller to check.
      if (StatementPtr s = One()) list.push_back(std::move(s));
      if (!lex_.PeekSymbol(";")) break;
      lex_.Next();
    }
    return list;
  }

  // One statement, or nullptr for an empty one.
  StatementPtr One() {
    const Token& t = lex_.Peek();
    if (t.kind == Token::End) return nullptr;
    ParseDepthGuard level(t);
    if (t.kind == Token::Name && t.parts.size() == 1) {
      if (t.upper == "BEGIN") {
        auto s = Make(Statement::Kind::Block, lex_.Next());
        s->body = List();
        ExpectWord("END");
        return s;
      }
      if (t.upper == "IF") {
        auto s = Make(Statement::Kind::If, lex_.Next());
        s->expr = Expression();
        ExpectWord("THEN");
        // OneOrEmpty guarantees body[0], which RunStatement reads without a check; body[1] exists
        // only with an ELSE. In nested ifs the inner one sees ELSE first and takes it.
        s->body.push_back(OneOrEmpty());
        if (lex_.PeekWord("ELSE")) {
          lex_.Next();
          s->body.push_back(OneOrEmpty());
        }
        return s;
      }
      if (t.upper == "WHILE") {
        auto s = Make(Statement::Kind::While, lex_.Next());
        s->expr = Expression();
        ExpectWord("DO");
        s->body.push_back(OneOrEmpty());
        return s;
      }
      if (t.upper == "FOR") {
        auto s = Make(Statement::Kind::For, lex_.Next());
        Token var = lex_.Next();
        if (var.kind != Token::Name || IsKeyword(var)) Fail(var, W("ожидается имя переменной цикла"));
        // The loop variable becomes a Name node like the target of an assignment, so the host sets
        // both through the same Assign.
        auto target = std::make_shared<ExprNode>();
        target->kind = ExprNode::Kind::Name;
        target->name = var.text;
        target->upper = var.upper;
        target->parts = var.parts;
        s->target = target;
        ExpectSymbol(":=");
        s->expr = Expression();
        if (lex_.PeekWord("DOWNTO")) s->downTo = true;
        else if (!lex_.PeekWord("TO")) Fail(lex_.Peek(), W("ожидается to или downto"));
        // Consumes TO or DOWNTO, which were only peeked at so far.
        lex_.Next();
        s->limit = Expression();
        ExpectWord("DO");
        s->body.push_back(OneOrEmpty());
        return s;
      }
      if (t.upper == "REPEAT") {
        auto s = Make(Statement::Kind::Repeat, lex_.Next());
        // The body is a whole list, so several statements need no BEGIN and END here, unlike in
        // WHILE and FOR.
        s->body = List();
        ExpectWord("UNTIL");
        s->expr = Expression();
        return s;
      }
      if (IsKeyword(t)) return nullptr;  // END, UNTIL, ELSE close the enclosing statement
    }
    if (t.kind != Token::Name) Fail(t, W("ожидается оператор"));
    // Copied before the expression is parsed, because the lexer moves on while errors and nodes
    // need the position where the statement starts.
    Token at = t;
    // An assignment and a call start alike, so the left side is read as an expression first and
    // the next token decides.
    ExprPtr e = ParseExpression(lex_);
    if (lex_.PeekSymbol(":=")) {
      lex_.Next();
      if (e->kind != ExprNode::Kind::Name) Fail(at, W("слева от := должно быть имя"));
      auto s = Make(Statement::Kind::Assign, at);
      s->target = e;
      s->expr = Expression();
      return s;
    }
    if (e->kind == ExprNode::Kind::Name) {
      // A bare name as a statement is a call without arguments. The node is copied, so the parsed
      // one keeps its kind.
      auto call = std::make_shared<ExprNode>(*e);
      call->kind = ExprNode::Kind::Call;
      e = call;
    }
    if (e->kind != ExprNode::Kind::Call) Fail(at, W("ожидается := или вызов"));
    auto s = Make(Statement::Kind::Call, at);
    s->expr = e;
    return s;
  }

  // The body of if, while and for: an empty statement is allowed.
  StatementPtr OneOrEmpty() {
    StatementPtr s = One();
    // The empty block gives the runner a statement to execute that does nothing.
    if (!s) return Make(Statement::Kind::Block, lex_.Peek());
    return s;
  }

  ExprPtr Expression() {
    if (lex_.Peek().kind == Token::End) Fail(lex_.Peek(), W("неожиданный конец скрипта"));
    return ParseExpression(lex_);
  }

  void ExpectWord(std::string_view word) {
    if (!lex_.PeekWord(word)) Fail(lex_.Peek(), W("ожидается ") + base::lower1251(word));
    lex_.Next();
  }

  void ExpectSymbol(std::string_view symbol) {
    if (!lex_.PeekSymbol(symbol)) Fail(lex_.Peek(), W("ожидается ") + std::string(symbol));
    lex_.Next();
  }

  [[noreturn]] void Fail(const Token& at, const std::string& message) { SyntaxError(at, message); }

  std::shared_ptr<Statement> Make(Statement::Kind kind, const Token& at) { return MakeNodeAt<Statement>(kind, at); }

  Lexer& lex_;
};

void RunStatement(const Statement& s, ScriptHost& host);

void RunAt(const Statement& s, ScriptHost& host) {
  try {
    RunStatement(s, host);
  } catch (const ExprError& e) {
    if (e.Line() != 0 || s.kind == Statement::Kind::Block) throw;
    throw ExprError(e.what(), s.line, s.column);
  } catch (const std::exception& e) {
    if (s.kind == Statement::Kind::Block) throw;
    throw ExprError(e.what(), s.line, s.column);
  }
}

void RunStatement(const Statement& s, ScriptHost& host) {
  switch (s.kind) {
    case Statement::Kind::Block:
      for (const auto& inner : s.body) RunAt(*inner, host);
      break;
    case Statement::Kind::Assign:
      host.Assign(*s.target, Evaluate(*s.expr, host));
      break;
    case Statement::Kind::Call:
      host.Call(*s.expr);
      break;
    case Statement::Kind::If:
      if (ToBool(Evaluate(*s.expr, host))) RunAt(*s.body[0], host);
      else if (s.body.size() > 1) RunAt(*s.body[1], host);
      break;
    case Statement::Kind::While:
      while (ToBool(Evaluate(*s.expr, host))) RunAt(*s.body[0], host);
      break;
    case Statement::Kind::For: {
      int64_t from = ToInt64(Evaluate(*s.expr, host));
      // Both bounds are evaluated once, before the first pass.
      int64_t to = ToInt64(Evaluate(*s.limit, host));
      // The count runs in i, so a script that assigns to the loop variable does not change the
      // number of passes. From 1 to 3 the variable is left at 3 unless the body changes it; from 3
      // to 1 without DOWNTO neither the body nor the assignment runs.
      for (int64_t i = from; s.downTo ? i >= to : i <= to; s.downTo ? --i : ++i) {
        host.Assign(*s.target, i);
        RunAt(*s.body[0], host);
      }
      break;
    }
    case Statement::Kind::Repeat:
      // The body runs at least once and stops when the condition turns true, the reverse of WHILE.
      do {
        for (const auto& inner : s.body) RunAt(*inner, host);
      } while (!ToBool(Evaluate(*s.expr, host)));
      break;
  }
}

}  // namespace

StatementPtr CompileScript(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The line break keeps the last word of one line from merging with the first word of the next.
    if (i) text += '\n';
    text += lines[i];
  }
  Lexer lexer(text);
  return ScriptParser(lexer).Program();
}

// Running does not alter the tree, so a script compiled once can be run repeatedly.
void RunScript(const Statement& script, ScriptHost& host) { RunAt(script, host); }

}  // namespace zorv::report
