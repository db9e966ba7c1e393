/*
 * Builds a syntax tree by recursive descent: parseExpression() handles assignment, parseBinary()
 * the binary operators by precedence, parseOperand() the prefixes, and parsePrimary() with
 * parsePostfix() the values and what is attached to them. Names are bound as they are read, first
 * against the parameters of the enclosing blocks, then by the resolver. A node with children is
 * made by node(), filled and then sealed, so heights are known from the leaves up. Limits on
 * length, nodes and depth are checked on the way, and a refusal leaves as XbError.
 */
#include "parser.h"

#include <algorithm>

namespace zorv::xbase {

const char* opText(Op op) {
  switch (op) {
    case Op::None: return "";
    case Op::Plus: return "+";
    case Op::Minus: return "-";
    case Op::Mult: return "*";
    case Op::Div: return "/";
    case Op::Mod: return "%";
    case Op::Power: return "^";
    case Op::Neg: return "-";
    case Op::Pos: return "+";
    case Op::Eq: return "=";
    case Op::ExactEq: return "==";
    case Op::Ne: return "<>";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
    case Op::Dollar: return "$";
  }
  return "";
}

bool Node::isLValue() const {
  switch (kind) {
    case NodeKind::Name:
    case NodeKind::Index:
    case NodeKind::Macro:
    case NodeKind::AliasField: return true;
    // hasArgs is set by the parentheses themselves, so target:name can be assigned but
    // target:name() cannot, even with nothing between them.
    case NodeKind::Send: return !hasArgs;
    default: return false;
  }
}

namespace {

// Lies between .AND. (3) and the comparisons (5). parseOperand() reads the operand of .NOT. from 5
// up, so .NOT. a = b negates the comparison, while .NOT. a .AND. b negates only a.
constexpr int kPrecNot = 4;

// A higher number binds tighter. -1 is below the 1 that parseExpression() starts with, so a token
// that is no binary operator ends the loop in parseBinary(). .AND. and .OR. leave op at None, as
// their node kind tells them apart.
int binaryPrec(Tok t, Op& op) {
  switch (t) {
    case Tok::Or: op = Op::None; return 2;
    case Tok::And: op = Op::None; return 3;
    case Tok::Eq: op = Op::Eq; return 5;
    case Tok::EqEq: op = Op::ExactEq; return 5;
    case Tok::Ne: op = Op::Ne; return 5;
    case Tok::Lt: op = Op::Lt; return 6;
    case Tok::Le: op = Op::Le; return 6;
    case Tok::Gt: op = Op::Gt; return 6;
    case Tok::Ge: op = Op::Ge; return 6;
    case Tok::Dollar: op = Op::Dollar; return 7;
    case Tok::Plus: op = Op::Plus; return 8;
    case Tok::Minus: op = Op::Minus; return 8;
    case Tok::Star: op = Op::Mult; return 9;
    case Tok::Slash: op = Op::Div; return 9;
    case Tok::Percent: op = Op::Mod; return 9;
    case Tok::Power: op = Op::Power; return 10;
    default: return -1;
  }
}

bool assignOp(Tok t, Op& op) {
  switch (t) {
    case Tok::Assign: op = Op::None; return true;
    case Tok::PlusEq: op = Op::Plus; return true;
    case Tok::MinusEq: op = Op::Minus; return true;
    case Tok::StarEq: op = Op::Mult; return true;
    case Tok::SlashEq: op = Op::Div; return true;
    case Tok::PercentEq: op = Op::Mod; return true;
    case Tok::PowerEq: op = Op::Power; return true;
    default: return false;
  }
}

}  // namespace

Parser::Parser(Lexer& lexer, Resolver& resolver) : lex_(lexer), res_(resolver) {}

void Parser::fail(const Token& at, const std::string& message) const {
  ErrorInfo e = makeError(EG_SYNTAX, kErrSyntax, message);
  e.offset = int(at.offset);
  e.line = at.line;
  e.column = at.column;
  e.description = "Syntax error: " + message + " at line " + std::to_string(at.line) + ", column " +
                  std::to_string(at.column);
  throw XbError(std::move(e));
}

// Counts the parser's own recursion, which seal() cannot see: each '(' of (((a))) passes through
// parseExpression() yet leaves no node. A normal return pairs this with leave(); an exception
// skips that.
void Parser::enter(const Token& at) {
  if (++depth_ > res_.limits.maxDepth) {
    ErrorInfo e = makeError(EG_COMPLEXITY, kErrComplexity, "expression nested too deeply");
    e.offset = int(at.offset), e.line = at.line, e.column = at.column;
    throw XbError(std::move(e));
  }
}

// Counts each node made, even one dropped later, before memory is taken for it. A Const node that
// is given no value stands for NIL.
NodePtr Parser::node(NodeKind kind, const Token& at) {
  if (++nodes_ > res_.limits.maxNodes) {
    ErrorInfo e = makeError(EG_COMPLEXITY, kErrComplexity, "expression too large");
    e.offset = int(at.offset), e.line = at.line, e.column = at.column;
    throw XbError(std::move(e));
  }
  auto n = std::make_unique<Node>();
  n->kind = kind;
  n->offset = at.offset;
  return n;
}

bool Node::isChainLink() const { return kind == NodeKind::Binary || kind == NodeKind::And || kind == NodeKind::Or; }

Node::~Node() {
  // Children are taken apart here with an explicit list: a chain of thousands of operators
  // must not recurse once per operator as it goes.
  std::vector<NodePtr> pending;
  // Leaves go with the vector itself. Each child taken into the list has its own kids moved on
  // before it is destroyed, so its destructor finds nothing to descend into.
  for (auto& k : kids)
    if (k && !k->kids.empty()) pending.push_back(std::move(k));
  while (!pending.empty()) {
    NodePtr n = std::move(pending.back());
    pending.pop_back();
    for (auto& k : n->kids)
      if (k && !k->kids.empty()) pending.push_back(std::move(k));
  }
}

namespace {
// Height of a node from its children; refused past the limit so evaluation cannot run out of stack.
// The left operand of a binary operator that is itself one adds no level: evaluators walk such a
// chain (1+1+...+1) in a loop, so only nesting counts.
void seal(Node& n, const Limits& lim, const Token& at) {
  uint32_t h = 0;
  for (size_t i = 0; i < n.kids.size(); ++i) {
    const Node& k = *n.kids[i];
    // The - 1 takes back the level the left link added. With a leaf counted as 1, 1+2 has height 2
    // and 1+2+3 is max(2 - 1, 1) + 1 = 2 again, while 1+(2+3) is max(1, 2) + 1 = 3. Children must
    // be sealed before their parent for this to hold.
    h = std::max(h, i == 0 && n.isChainLink() && k.isChainLink() ? k.height - 1 : k.height);
  }
  n.height = h + 1;
  if (int(n.height) > lim.maxDepth) {
    ErrorInfo e = makeError(EG_COMPLEXITY, kErrComplexity, "expression nested too deeply");
    e.offset = int(at.offset), e.line = at.line, e.column = at.column;
    throw XbError(std::move(e));
  }
}
}  // namespace

void Parser::expect(Tok kind, const char* what) {
  const Token& t = lex_.peek();
  if (t.kind != kind) fail(t, std::string("expected ") + what + ", found " + tokName(t.kind));
  lex_.next();
}

void Parser::pushParams(std::vector<std::string> names) { scopes_.push_back(std::move(names)); }
void Parser::popParams() {
  if (!scopes_.empty()) scopes_.pop_back();
}

NodePtr Parser::parseExpression() {
  Token start = lex_.peek();
  enter(start);
  NodePtr left = parseBinary(1);
  Op op;
  if (assignOp(lex_.peek().kind, op)) {
    Token at = lex_.next();
    if (!left->isLValue()) fail(at, "cannot assign to this expression");
    NodePtr n = node(NodeKind::Assign, at);
    n->op = op;
    n->kids.push_back(std::move(left));
    // Recursing here groups assignments from the right: a := b := 1 makes the inner Assign the
    // value of the outer one.
    n->kids.push_back(parseExpression());
    seal(*n, res_.limits, at);
    left = std::move(n);
  }
  leave();
  return left;
}

std::vector<NodePtr> Parser::parseExpressionList() {
  std::vector<NodePtr> list;
  list.push_back(parseExpression());
  while (lex_.accept(Tok::Comma)) list.push_back(parseExpression());
  return list;
}

// Takes operators of at least minPrec and lets the right side take only tighter ones, so equal
// levels group from the left. In 1+2*3-4 the '+' (8) calls parseBinary(9), which reads 2*3 and
// stops at '-', giving (1+(2*3))-4. In the same way 2^3^2 becomes (2^3)^2.
NodePtr Parser::parseBinary(int minPrec) {
  NodePtr left = parseOperand();
  for (;;) {
    Op op = Op::None;
    Tok t = lex_.peek().kind;
    int prec = binaryPrec(t, op);
    if (prec < minPrec) break;
    Token at = lex_.next();
    NodePtr right = parseBinary(prec + 1);
    NodeKind kind = t == Tok::And ? NodeKind::And : t == Tok::Or ? NodeKind::Or : NodeKind::Binary;
    NodePtr n = node(kind, at);
    n->op = op;
    n->kids.push_back(std::move(left));
    n->kids.push_back(std::move(right));
    seal(*n, res_.limits, at);
    left = std::move(n);
  }
  return left;
}

// A sign binds tighter than any binary operator: -2^2 is (-2)^2, as the sign is applied before
// parseBinary() sees the '^'. `t` refers into the lexer's queue and is gone after next(), so each
// case copies its token into `at`.
NodePtr Parser::parseOperand() {
  const Token& t = lex_.peek();
  if (t.kind != Tok::Not && t.kind != Tok::Minus && t.kind != Tok::Plus && t.kind != Tok::Inc &&
      t.kind != Tok::Dec && t.kind != Tok::At)
    return parsePostfix(parsePrimary());
  enter(t);
  NodePtr result;
  switch (t.kind) {
    case Tok::Not: {
      Token at = lex_.next();
      result = node(NodeKind::Not, at);
      result->kids.push_back(parseBinary(kPrecNot + 1));
      seal(*result, res_.limits, at);
      break;
    }
    case Tok::Minus:
    case Tok::Plus: {
      Token at = lex_.next();
      NodePtr operand = parseOperand();
      // A negated number stays a single constant, and - -5 folds twice, back to 5.
      if (at.kind == Tok::Minus && operand->kind == NodeKind::Const && operand->value.isNumeric()) {
        Value& v = operand->value;
        // INT64_MIN has no positive counterpart in int64_t and negating it would overflow, so it
        // becomes a double.
        if (v.isInteger() && v.asInteger() != INT64_MIN) v = Value::integer(-v.asInteger(), v.width());
        else v = Value::number(-v.asDouble(), v.decimals(), v.width());
        result = std::move(operand);
        break;
      }
      result = node(NodeKind::Unary, at);
      result->op = at.kind == Tok::Minus ? Op::Neg : Op::Pos;
      result->kids.push_back(std::move(operand));
      seal(*result, res_.limits, at);
      break;
    }
    case Tok::Inc:
    case Tok::Dec: {
      Token at = lex_.next();
      NodePtr operand = parseOperand();
      if (!operand->isLValue()) fail(at, "'++' and '--' need a variable");
      result = node(at.kind == Tok::Inc ? NodeKind::PreInc : NodeKind::PreDec, at);
      result->kids.push_back(std::move(operand));
      seal(*result, res_.limits, at);
      break;
    }
    case Tok::At: {
      Token at = lex_.next();
      // Subscripts and messages are read before the reference is made, so @a[1] refers to the
      // element; a further prefix after '@' is refused by parsePrimary().
      NodePtr operand = parsePostfix(parsePrimary());
      if (!operand->isLValue()) fail(at, "'@' needs a variable");
      result = node(NodeKind::Ref, at);
      result->kids.push_back(std::move(operand));
      seal(*result, res_.limits, at);
      break;
    }
    default: result = parsePostfix(parsePrimary()); break;
  }
  leave();
  return result;
}

NodePtr Parser::parsePostfix(NodePtr base) {
  for (;;) {
    const Token& t = lex_.peek();
    if (t.kind == Tok::LBracket) {
      Token at = lex_.next();
      // a[1,2] builds the same nodes as a[1][2]: each comma wraps the Index made so far in
      // another.
      for (;;) {
        NodePtr n = node(NodeKind::Index, at);
        n->kids.push_back(std::move(base));
        n->kids.push_back(parseExpression());
        seal(*n, res_.limits, at);
        base = std::move(n);
        if (!lex_.accept(Tok::Comma)) break;
      }
      expect(Tok::RBracket, "']'");
    } else if (t.kind == Tok::Colon) {
      Token at = lex_.next();
      base = parseSend(std::move(base), at);
    } else if ((t.kind == Tok::Inc || t.kind == Tok::Dec) && base->isLValue()) {
      Token at = lex_.next();
      NodePtr n = node(at.kind == Tok::Inc ? NodeKind::PostInc : NodeKind::PostDec, at);
      n->kids.push_back(std::move(base));
      seal(*n, res_.limits, at);
      base = std::move(n);
    } else {
      // Also reached for '++' or '--' after something that cannot be assigned. The token stays
      // unread, and parseText() then refuses 5++.
      return base;
    }
  }
}

// target:name or target:name(args), the ':' (or "::") already taken.
NodePtr Parser::parseSend(NodePtr target, const Token& at) {
  const Token& m = lex_.peek();
  if (m.kind != Tok::Ident) fail(m, "expected a message name after ':'");
  NodePtr n = node(NodeKind::Send, at);
  n->name = lex_.next().text;
  // The target is child 0, so arguments start at 1 here, but at 0 in a Call.
  n->kids.push_back(std::move(target));
  if (lex_.peek().kind == Tok::LParen) {
    lex_.next();
    n->hasArgs = true;
    parseArgs(*n, Tok::RParen);
  }
  seal(*n, res_.limits, at);
  return n;
}

// The opening mark is already taken. f() has no arguments, but after a comma an empty place
// counts: f(,) and f(1,) both have two. Array literals share this, so {1,} has two items.
void Parser::parseArgs(Node& call, Tok close) {
  if (lex_.accept(close)) return;
  for (;;) {
    Tok k = lex_.peek().kind;
    if (k == Tok::Comma || k == close) {
      call.kids.push_back(node(NodeKind::Const, lex_.peek()));  // an omitted argument is NIL
    } else {
      call.kids.push_back(parseExpression());
    }
    if (lex_.accept(Tok::Comma)) continue;
    expect(close, close == Tok::RParen ? "')'" : "'}'");
    return;
  }
}

// Block parameters hide what the resolver knows, and the innermost scope wins. index is the place
// in that scope's list, extra the number of scopes to go out: in {|x| {|y| x+y}} y gets index 0
// and extra 0, x gets index 0 and extra 1. A name with an alias skips this search.
NodePtr Parser::makeName(const Token& at, std::string alias, std::string name) {
  NodePtr n = node(NodeKind::Name, at);
  if (alias.empty()) {
    for (size_t s = scopes_.size(); s-- > 0;) {
      auto& names = scopes_[s];
      auto it = std::find(names.begin(), names.end(), name);
      if (it != names.end()) {
        n->bind.kind = Binding::Param;
        n->bind.index = int32_t(it - names.begin());
        n->bind.extra = int32_t(scopes_.size() - 1 - s);
        n->name = std::move(name);
        return n;
      }
    }
  }
  if (alias == "_FIELD") alias = "FIELD";
  if (alias == "MEMVAR") alias = "M";
  // Has to run before both strings are moved into the node, and after the aliases are unified, so
  // the resolver is not handed _FIELD or MEMVAR.
  n->bind = res_.resolveName(alias, name);
  n->alias = std::move(alias);
  n->name = std::move(name);
  return n;
}

NodePtr Parser::parsePrimary() {
  Token t = lex_.next();
  switch (t.kind) {
    case Tok::Number: {
      NodePtr n = node(NodeKind::Const, t);
      n->value = t.isInteger ? Value::integer(t.integer) : Value::number(t.number, t.decimals);
      if (lex_.peek().kind == Tok::Arrow) {  // 1->(RecNo()), 2->NAME: a work area by its number
        lex_.next();
        return parseAliased(t, "", std::move(n));
      }
      return n;
    }
    case Tok::String: {
      NodePtr n = node(NodeKind::Const, t);
      n->value = Value::string(t.text);
      return n;
    }
    case Tok::Date: {
      NodePtr n = node(NodeKind::Const, t);
      n->value = Value::date(t.julian);
      return n;
    }
    case Tok::True:
    case Tok::False: {
      NodePtr n = node(NodeKind::Const, t);
      n->value = Value::logical(t.kind == Tok::True);
      return n;
    }
    case Tok::Ident: {
      Tok nk = lex_.peek().kind;
      if (nk == Tok::LParen) {
        lex_.next();
        if (t.text == "IIF" || t.text == "IF") {
          NodePtr n = node(NodeKind::IIf, t);
          parseArgs(*n, Tok::RParen);
          // An omitted argument counts, as parseArgs() stores a NIL for it. With two arguments a
          // NIL is added below, so a finished IIf node has exactly three children.
          if (n->kids.size() < 2 || n->kids.size() > 3) fail(t, "IIF takes two or three arguments");
          while (n->kids.size() < 3) n->kids.push_back(node(NodeKind::Const, t));
          seal(*n, res_.limits, t);
          return n;
        }
        NodePtr n = node(NodeKind::Call, t);
        n->name = t.text;
        n->fn = res_.resolveFunction(t.text);
        parseArgs(*n, Tok::RParen);
        seal(*n, res_.limits, t);
        return n;
      }
      if (nk == Tok::Arrow) {
        lex_.next();
        return parseAliased(t, t.text, nullptr);
      }
      if (t.text == "NIL") return node(NodeKind::Const, t);
      return makeName(t, "", t.text);
    }
    case Tok::ColonColon: {
      return parseSend(node(NodeKind::Self, t), t);
    }
    case Tok::LParen: {
      auto list = parseExpressionList();
      expect(Tok::RParen, "')'");
      NodePtr inner;
      // One expression gets no node for its parentheses; several become a List.
      if (list.size() == 1) {
        inner = std::move(list[0]);
      } else {
        inner = node(NodeKind::List, t);
        inner->kids = std::move(list);
        seal(*inner, res_.limits, t);
      }
      if (lex_.peek().kind == Tok::Arrow) {  // (expr)->field or (expr)->(expr)
        lex_.next();
        return parseAliased(t, "", std::move(inner));
      }
      return inner;
    }
    case Tok::LBrace:
      if (lex_.peek().kind == Tok::Pipe) return parseBlock(t);
      return parseArrayLiteral(t);
    case Tok::Macro: {
      if (lex_.peek().kind == Tok::Arrow) {  // &cAlias->field, &cAlias->(expr)
        lex_.next();
        return parseAliased(t, "", makeName(t, "", t.text));
      }
      NodePtr n = node(NodeKind::Macro, t);
      n->name = t.text;
      // a local, parameter or static holding the text is read as &(name); other names are
      // looked up when the macro runs
      NodePtr var = makeName(t, "", t.text);
      Binding::Kind k = var->bind.kind;
      if (k == Binding::Param || k == Binding::Local || k == Binding::Static) {
        n->kids.push_back(std::move(var));
        seal(*n, res_.limits, t);
      }
      return n;
    }
    case Tok::Amp: {
      Token open = lex_.peek();
      expect(Tok::LParen, "'(' after '&'");
      NodePtr n = node(NodeKind::Macro, t);
      n->kids.push_back(parseExpression());
      expect(Tok::RParen, "')'");
      seal(*n, res_.limits, open);
      return n;
    }
    case Tok::End: fail(t, "unexpected end of expression");
    default: fail(t, std::string("unexpected ") + tokName(t.kind));
  }
}

// After "->": a field or a parenthesised expression list, in the work area named by `alias` or,
// when `aliasExpr` is given, by that expression's value.
NodePtr Parser::parseAliased(const Token& at, std::string alias, NodePtr aliasExpr) {
  // NAME->X becomes an ordinary Name with an alias, an expression before the arrow and a name
  // after it give AliasField, and parentheses after it give AliasExpr.
  Token f = lex_.next();
  if (f.kind == Tok::Ident) {
    if (!aliasExpr) return makeName(f, std::move(alias), f.text);
    NodePtr n = node(NodeKind::AliasField, at);
    n->name = f.text;
    n->kids.push_back(std::move(aliasExpr));
    seal(*n, res_.limits, at);
    return n;
  }
  if (f.kind != Tok::LParen) fail(f, "expected a field name or '(' after '->'");
  NodePtr n = node(NodeKind::AliasExpr, at);
  n->alias = std::move(alias);
  auto list = parseExpressionList();
  expect(Tok::RParen, "')'");
  if (list.size() == 1) {
    n->kids.push_back(std::move(list[0]));
  } else {
    NodePtr l = node(NodeKind::List, f);
    l->kids = std::move(list);
    seal(*l, res_.limits, f);
    n->kids.push_back(std::move(l));
  }
  // Added last, so the body is child 0 in both cases. A second child exists only when an
  // expression gives the work area.
  if (aliasExpr) n->kids.push_back(std::move(aliasExpr));
  seal(*n, res_.limits, at);
  return n;
}

NodePtr Parser::parseArrayLiteral(const Token& open) {
  NodePtr n = node(NodeKind::Array, open);
  parseArgs(*n, Tok::RBrace);
  seal(*n, res_.limits, open);
  return n;
}

NodePtr Parser::parseBlock(const Token& open) {
  lex_.next();  // '|'
  NodePtr n = node(NodeKind::Block, open);
  // The lexer has no token for "||", so {||...} arrives as two pipes, and the second ends an empty
  // parameter list.
  if (!lex_.accept(Tok::Pipe)) {
    for (;;) {
      Token p = lex_.next();
      if (p.kind != Tok::Ident) fail(p, "expected a parameter name");
      std::string name = p.text;
      if (std::find(n->params.begin(), n->params.end(), name) != n->params.end())
        fail(p, "duplicate parameter " + name);
      n->params.push_back(std::move(name));
      if (lex_.accept(Tok::Comma)) continue;
      expect(Tok::Pipe, "'|'");
      break;
    }
  }
  // The scope must be open while the body is read, so that makeName() finds the parameters, and
  // closed before anything after the block is parsed.
  pushParams(n->params);
  if (lex_.peek().kind != Tok::RBrace) n->kids = parseExpressionList();
  popParams();
  expect(Tok::RBrace, "'}'");
  // Must follow the expect() above: consumedOffset() is then just past the '}', and the text keeps
  // the block as written, with its letter case and comments.
  n->text = std::string(lex_.source().substr(open.offset, lex_.consumedOffset() - open.offset));
  seal(*n, res_.limits, open);
  return n;
}

NodePtr parseText(std::string_view text, Resolver& resolver) {
  if (text.size() > resolver.limits.maxLength)
    throw XbError(makeError(EG_COMPLEXITY, kErrComplexity, "expression text too long"));
  Lexer lex(text);
  Parser p(lex, resolver);
  NodePtr n = p.parseExpression();
  const Token& t = lex.peek();
  // A complete expression is not enough: for "a b" the tree of a is ready, but the name left over
  // is refused.
  if (t.kind != Tok::End) p.fail(t, std::string("unexpected ") + tokName(t.kind));
  return n;
}

}  // namespace zorv::xbase
