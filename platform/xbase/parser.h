// Parser of xBase expressions. It reads from a lexer and stops at the first token that cannot
// continue the expression, so a statement parser can call it in the middle of a line.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "context.h"
#include "lexer.h"

namespace zorv::xbase {

class Parser {
 public:
  Parser(Lexer& lexer, Resolver& resolver);

  // One expression, assignments included ("a := b", "n += 1", "x++").
  NodePtr parseExpression();
  // expr {, expr}
  std::vector<NodePtr> parseExpressionList();
  // Names in an open scope resolve to block parameters (Binding::Param); the VM opens its own
  // scopes when it compiles blocks.
  void pushParams(std::vector<std::string> names);
  void popParams();
  // Raise a syntax error at a token ("expected ...").
  [[noreturn]] void fail(const Token& at, const std::string& message) const;

 private:
  NodePtr parseBinary(int minPrec);
  NodePtr parseOperand();
  NodePtr parsePostfix(NodePtr base);
  NodePtr parsePrimary();
  NodePtr parseSend(NodePtr target, const Token& at);
  NodePtr parseAliased(const Token& at, std::string alias, NodePtr aliasExpr);
  NodePtr parseBlock(const Token& open);
  NodePtr parseArrayLiteral(const Token& open);
  void parseArgs(Node& call, Tok close);
  NodePtr makeName(const Token& at, std::string alias, std::string name);
  NodePtr node(NodeKind kind, const Token& at);
  void expect(Tok kind, const char* what);
  void enter(const Token& at);
  void leave() { --depth_; }

  Lexer& lex_;
  Resolver& res_;
  std::vector<std::vector<std::string>> scopes_;
  int depth_ = 0;
  size_t nodes_ = 0;
};

// A whole text as one expression; anything after it is a syntax error.
NodePtr parseText(std::string_view text, Resolver& resolver);

}  // namespace zorv::xbase
