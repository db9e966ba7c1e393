// The compiler of script modules as its files share it: the statement parser (compiler.cpp for
// modules, functions and classes; statements.cpp for statements and commands) and the translation
// of expression trees into nodes with resolved slots (expressions.cpp).
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/text.h"
#include "platform/vm/ops.h"
#include "platform/xbase/lexer.h"
#include "platform/xbase/parser.h"

namespace zorv::vm {

namespace compiler {

using xbase::Binding;
using xbase::Lexer;
using xbase::Node;
using xbase::NodeKind;
using xbase::Op;
using xbase::Parser;
using xbase::Tok;
using xbase::Token;

inline bool isIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Keyword test with the usual four-letter abbreviations.
inline bool kw(const std::string& word, const char* full, size_t minLen = 4) {
  std::string_view f(full);
  if (word == f) return true;
  return word.size() >= minLen && word.size() < f.size() && f.substr(0, word.size()) == word;
}

// The word a refused clause begins with, for the load error.
inline std::string tokText(const Token& t) { return t.kind == Tok::Ident ? t.text : xbase::tokName(t.kind); }

class Compiler;

class VmResolver final : public xbase::Resolver {
 public:
  explicit VmResolver(Compiler& c) : c_(c) {}
  Binding resolveName(std::string_view alias, std::string_view name) override;
  xbase::FunctionBinding resolveFunction(std::string_view) override { return {}; }

 private:
  Compiler& c_;
};

class Compiler {
 public:
  Compiler(std::string_view name, std::string_view fileName, std::string src)
      : src_(std::move(src)), res_(*this) {
    mod_ = std::make_shared<Module>();
    mod_->name = base::asciiUpper(name);
    mod_->fileName = std::string(fileName);
    lex_ = std::make_unique<Lexer>(src_, 0, true);
    parser_ = std::make_unique<Parser>(*lex_, res_);
  }

  std::shared_ptr<Module> compile();
  std::shared_ptr<DynamicCode> compileExpr(Module& m);

  // Function scope.
  FuncCode* fn_ = nullptr;
  std::unordered_map<std::string, int> locals_;
  std::vector<bool> cells_;
  std::unordered_map<std::string, int> fnStatics_, modStatics_;
  std::set<std::string> memvars_, fields_;
  std::shared_ptr<Module> mod_;
  Module* target_ = nullptr;      // module the code belongs to
  DynamicCode* unit_ = nullptr;  // a text compiled at run time: holds its blocks

 private:
  friend class VmResolver;
  struct BScope {
    BlockProto* proto;
    std::vector<bool> cells;
    std::map<std::pair<int, int>, int> upIndex;
  };

  // Lexing helpers.
  const Token& peek(int n = 0) { return lex_->peek(n); }
  Token next() { return lex_->next(); }
  bool atEnd() {
    Tok k = peek().kind;
    return k == Tok::Newline || k == Tok::Semicolon || k == Tok::End;
  }
  [[noreturn]] void fail(const Token& t, const std::string& msg) { parser_->fail(t, msg); }
  void endStatement() {
    if (!atEnd()) fail(peek(), std::string("unexpected ") + xbase::tokName(peek().kind));
    if (peek().kind != Tok::End) next();
  }
  void skipLine() {
    while (peek().kind != Tok::Newline && peek().kind != Tok::End) next();
    if (peek().kind == Tok::Newline) next();
  }
  bool peekWord(const char* w, int n = 0) { return peek(n).kind == Tok::Ident && peek(n).text == w; }
  std::string ident(const char* what) {
    if (peek().kind != Tok::Ident) fail(peek(), std::string("expected ") + what);
    return next().text;
  }
  // A statement starting with '?' or '??' is not a token of the expression lexer: it is read
  // from the text and the lexer restarts after it.
  bool rawQuestion() {
    size_t p = lex_->consumedOffset();
    while (p < src_.size() && (src_[p] == ' ' || src_[p] == '\t' || src_[p] == '\r')) ++p;
    return p < src_.size() && src_[p] == '?';
  }
  int questionMarks() {
    size_t p = lex_->consumedOffset();
    while (p < src_.size() && (src_[p] == ' ' || src_[p] == '\t' || src_[p] == '\r')) ++p;
    if (p < src_.size() && src_[p] == '?') {
      int n = p + 1 < src_.size() && src_[p + 1] == '?' ? 2 : 1;
      restartAt(p + size_t(n));
      return n;
    }
    return 0;
  }
  void restartAt(size_t offset) {
    lex_ = std::make_unique<Lexer>(src_, offset, true);
    parser_ = std::make_unique<Parser>(*lex_, res_);
  }
  int lineOf(size_t offset) {
    int l = 1;
    for (size_t i = 0; i < offset && i < src_.size(); ++i) l += src_[i] == '\n';
    return l;
  }

  // Declarations and functions.
  void beginFunction(const std::string& name, bool isStatic, int line, const std::string& cls);
  void endFunction();
  void parseParams();
  void compileTopLevel();
  void parseClass(const Token& at);
  std::vector<StPtr> parseBody(const std::set<std::string>& stops, std::string& stopWord);
  // The statements up to `end`, with the closing line consumed.
  std::vector<StPtr> closedBody(const char* end);
  StPtr parseStatement();
  bool isFunctionStart();
  int addLocal(const std::string& name);

  // Statements.
  StPtr stmt(ExecFn f, int line) {
    auto s = std::make_unique<St>();
    s->f = f;
    s->line = line;
    return s;
  }
  StPtr exprStmt(ExPtr e, int line) {
    auto s = stmt(ops::expr, line);
    s->ex.push_back(std::move(e));
    return s;
  }
  StPtr parseLocal(int line);
  // name[n, m]: the dimensions as an ARRAY() call, or null when none follow
  ExPtr arrayDims() {
    if (peek().kind != Tok::LBracket) return nullptr;
    next();
    std::vector<ExPtr> dims;
    for (;;) {
      dims.push_back(expression());
      if (lex_->accept(Tok::Comma)) continue;
      if (!lex_->accept(Tok::RBracket)) fail(peek(), "expected ']'");
      if (peek().kind == Tok::LBracket) {  // a[2][3]
        next();
        continue;
      }
      break;
    }
    return callNamed("ARRAY", std::move(dims));
  }
  StPtr parseStatic();
  StPtr parseMemvarDecl(int line, bool isPublic);
  StPtr parseIf(int line);
  StPtr parseWhile(int line);
  StPtr parseFor(int line);
  StPtr parseCase(int line);
  StPtr parseSequence(int line);
  StPtr parseCommand(const std::string& w, int line, bool& handled);
  StPtr setFilter(int line);
  StPtr setOrder(int line);

  // Expressions.
  ExPtr expression() { return cx(*parser_->parseExpression()); }
  ExPtr cx(const Node& n);
  ExPtr chain(const Node& top);
  ExPtr operatorEx(const Node& n, ExPtr left, ExPtr right);
  ExPtr place(const Node& n);
  ExPtr mk(EvalFn f) {
    auto e = std::make_unique<Ex>();
    e->f = f;
    e->mod = target_;
    return e;
  }
  ExPtr konst(Value v) {
    auto e = mk(ops::constant);
    e->k = std::move(v);
    return e;
  }
  ExPtr callNamed(const std::string& name, std::vector<ExPtr> args) {
    auto e = mk(ops::call);
    e->name = name;
    e->kids = std::move(args);
    return e;
  }
  ExPtr varPlace(int32_t kind, int32_t a) {
    auto e = mk(nullptr);
    e->b = kind;
    e->a = a;
    return e;
  }
  ExPtr localAccess(int level, int slot, bool asPlace);
  int upvalFor(int level, int fromLevel, int slot);

  std::string src_;
  std::unique_ptr<Lexer> lex_;
  std::unique_ptr<Parser> parser_;
  VmResolver res_;
  std::vector<BScope> scopes_;
  ClassDef* lastClass_ = nullptr;
  bool declPhase_ = true;
  int nesting_ = 0;
  static constexpr int kMaxNesting = 256;
};

}  // namespace compiler

}  // namespace zorv::vm
