// Compiler of script modules: a line preprocessor (#define, #include, #ifdef), a statement
// parser that hands expressions to the xbase parser on the same lexer, and the translation of
// expression trees into nodes with resolved slots.
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/vm/ops.h"
#include "platform/xbase/lexer.h"
#include "platform/xbase/parser.h"

namespace zorv::vm {

using xbase::Binding;
using xbase::Lexer;
using xbase::Node;
using xbase::NodeKind;
using xbase::Op;
using xbase::Parser;
using xbase::Tok;
using xbase::Token;

const FuncCode* Module::find(std::string_view upper) const {
  auto it = fnMap.find(std::string(upper));
  return it == fnMap.end() ? nullptr : it->second;
}
const ClassDef* Module::findClass(std::string_view upper) const {
  auto it = classMap.find(std::string(upper));
  return it == classMap.end() ? nullptr : it->second;
}

namespace {

bool isIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Keyword test with the usual four-letter abbreviations.
bool kw(const std::string& word, const char* full, size_t minLen = 4) {
  std::string_view f(full);
  if (word == f) return true;
  return word.size() >= minLen && word.size() < f.size() && f.substr(0, word.size()) == word;
}

// ---- preprocessor ----

struct Preprocessor {
  std::map<std::string, std::string> defines;
  std::vector<std::string> folders;
  int includeDepth = 0;

  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string findInclude(const std::string& name) {
    for (auto& f : folders) {
      auto p = base::findExisting(base::toLinuxPath(f + "/" + name));
      if (p) return *p;
    }
    return {};
  }

  // Replaces defined names outside strings and comments.
  std::string substitute(const std::string& line) {
    if (defines.empty()) return line;
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (c == '"' || c == '\'') {
        size_t e = line.find(c, i + 1);
        if (e == std::string::npos) e = line.size() - 1;
        out.append(line, i, e + 1 - i);
        i = e + 1;
      } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
        out.append(line, i, std::string::npos);
        break;
      } else if (isIdentChar(c) && !(c >= '0' && c <= '9')) {
        size_t e = i;
        while (e < line.size() && isIdentChar(line[e])) ++e;
        std::string word = line.substr(i, e - i);
        auto it = defines.find(word);
        if (it == defines.end()) it = defines.find(base::asciiUpper(word));
        out += it != defines.end() ? it->second : word;
        i = e;
      } else {
        out.push_back(c);
        ++i;
      }
    }
    return out;
  }

  // Directive lines become empty lines so that line numbers stay those of the file. An included
  // file contributes its definitions only.
  std::string run(const std::string& text, bool keepCode) {
    std::string out;
    std::vector<bool> active{true};
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t e = text.find('\n', pos);
      if (e == std::string::npos) e = text.size();
      std::string line = text.substr(pos, e - pos);
      size_t b = line.find_first_not_of(" \t");
      bool on = std::all_of(active.begin(), active.end(), [](bool x) { return x; });
      if (b != std::string::npos && line[b] == '#') {
        std::istringstream ls(line.substr(b + 1));
        std::string dir;
        ls >> dir;
        dir = base::asciiUpper(dir);
        if (dir == "IFDEF" || dir == "IFNDEF") {
          std::string n;
          ls >> n;
          bool has = defines.count(n) != 0;
          active.push_back(dir == "IFDEF" ? has : !has);
        } else if (dir == "ELSE") {
          if (active.size() > 1) active.back() = !active.back();
        } else if (dir == "ENDIF") {
          if (active.size() > 1) active.pop_back();
        } else if (on && dir == "DEFINE") {
          std::string n;
          ls >> n;
          std::string rest;
          std::getline(ls, rest);
          size_t rb = rest.find_first_not_of(" \t");
          rest = rb == std::string::npos ? "" : rest.substr(rb);
          while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
          size_t cm = rest.find("//");
          if (cm != std::string::npos) rest = rest.substr(0, cm);
          defines[n] = substitute(rest);
        } else if (on && dir == "UNDEF") {
          std::string n;
          ls >> n;
          defines.erase(n);
        } else if (on && dir == "INCLUDE" && includeDepth < 16) {
          size_t q1 = line.find_first_of("\"<", b);
          size_t q2 = q1 == std::string::npos ? q1 : line.find_first_of("\">", q1 + 1);
          if (q1 != std::string::npos && q2 != std::string::npos) {
            std::string path = findInclude(line.substr(q1 + 1, q2 - q1 - 1));
            if (!path.empty()) {
              ++includeDepth;
              run(readFile(path), false);
              --includeDepth;
            }
          }
        }
        if (keepCode) out += "\n";
      } else if (keepCode) {
        if (on) out += substitute(line);
        if (e < text.size()) out += "\n";
      }
      pos = e + 1;
    }
    return out;
  }
};

// ---- names while a function is compiled ----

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

  // Expressions.
  ExPtr expression() { return cx(*parser_->parseExpression()); }
  ExPtr cx(const Node& n);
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

Binding VmResolver::resolveName(std::string_view alias, std::string_view name) {
  Binding b;
  std::string n(name);
  if (alias == "M") {
    b.kind = Binding::Memvar;
    return b;
  }
  if (alias == "FIELD") {
    b.kind = Binding::Field;
    return b;
  }
  if (!alias.empty()) return b;
  if (auto it = c_.locals_.find(n); it != c_.locals_.end()) {
    b.kind = Binding::Local;
    b.index = it->second;
    return b;
  }
  if (auto it = c_.fnStatics_.find(n); it != c_.fnStatics_.end()) {
    b.kind = Binding::Static;
    b.index = it->second;
    return b;
  }
  if (auto it = c_.modStatics_.find(n); it != c_.modStatics_.end()) {
    b.kind = Binding::Static;
    b.index = it->second;
    return b;
  }
  if (c_.memvars_.count(n)) b.kind = Binding::Memvar;
  else if (c_.fields_.count(n)) b.kind = Binding::Field;
  return b;
}

int Compiler::addLocal(const std::string& name) {
  int slot = fn_->nlocals++;
  locals_[name] = slot;
  fn_->localNames.push_back(name);
  cells_.push_back(false);
  return slot;
}

void Compiler::beginFunction(const std::string& name, bool isStatic, int line, const std::string& cls) {
  auto f = std::make_unique<FuncCode>();
  f->name = name;
  f->mod = mod_.get();
  f->isStatic = isStatic;
  f->line = line;
  f->className = cls;
  f->procName = mod_->fileName + ":" + (cls.empty() ? name : cls + ":" + name);
  fn_ = f.get();
  mod_->funcs.push_back(std::move(f));
  locals_.clear();
  cells_.clear();
  fnStatics_.clear();
  memvars_.clear();
  fields_.clear();
}

void Compiler::endFunction() {
  if (!fn_) return;
  for (size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i]) fn_->cellSlots.push_back(int(i));
  if (fn_->className.empty()) mod_->fnMap.emplace(fn_->name, fn_);
  else if (auto* cls = const_cast<ClassDef*>(mod_->findClass(fn_->className))) {
    cls->methods[fn_->name] = fn_;
    fn_->ownerClass = cls;
  }
  fn_ = nullptr;
}

void Compiler::parseParams() {
  if (!lex_->accept(Tok::LParen)) return;
  if (lex_->accept(Tok::RParen)) return;
  for (;;) {
    std::string p = ident("a parameter name");
    if (peekWord("AS")) {  // typed declarations: the type is not checked
      next();
      next();
    }
    if (locals_.count(p)) fail(peek(), "duplicate parameter " + p);
    addLocal(p);
    fn_->nparams++;
    if (lex_->accept(Tok::Comma)) continue;
    if (!lex_->accept(Tok::RParen)) fail(peek(), "expected ')'");
    break;
  }
}

bool Compiler::isFunctionStart() {
  const Token& t = peek();
  if (t.kind != Tok::Ident) return false;
  const std::string& w = t.text;
  if (kw(w, "FUNCTION") || kw(w, "PROCEDURE") || w == "CLASS" || w == "METHOD") {
    if (w == "METHOD" || w == "CLASS") return peek(1).kind == Tok::Ident;
    return peek(1).kind == Tok::Ident;
  }
  if (w == "STATIC" || w == "INIT" || w == "EXIT") {
    const Token& t1 = peek(1);
    return t1.kind == Tok::Ident && (kw(t1.text, "FUNCTION") || kw(t1.text, "PROCEDURE"));
  }
  return false;
}

std::shared_ptr<Module> Compiler::compile() {
  target_ = mod_.get();
  compileTopLevel();
  return mod_;
}

void Compiler::compileTopLevel() {
  for (;;) {
    if (rawQuestion()) {
      // statements before the first function belong to the module's start procedure
      if (!fn_) beginFunction(mod_->name, false, 1, "");
      if (auto s = parseStatement()) fn_->body.push_back(std::move(s));
      continue;
    }
    const Token& t = peek();
    if (t.kind == Tok::End) break;
    if (t.kind == Tok::Newline || t.kind == Tok::Semicolon) {
      next();
      continue;
    }
    if (isFunctionStart()) {
      endFunction();
      Token at = next();
      std::string w = at.text;
      bool isStatic = false;
      if (w == "STATIC" || w == "INIT" || w == "EXIT") {
        isStatic = w == "STATIC";
        w = next().text;
      }
      if (w == "CLASS") {
        parseClass(at);
        continue;
      }
      std::string name = ident("a function name");
      std::string cls;
      if (w == "METHOD") {
        cls = lastClass_ ? lastClass_->name : "";
        bool paren = peek().kind == Tok::LParen;
        beginFunction(name, false, at.line, cls);
        if (paren) parseParams();
        if (peekWord("CLASS")) {
          next();
          std::string cn = ident("a class name");
          fn_->className = cn;
          fn_->procName = mod_->fileName + ":" + cn + ":" + name;
        }
        if (fn_->className.empty()) fail(at, "METHOD outside a class");
      } else {
        beginFunction(name, isStatic, at.line, "");
        parseParams();
      }
      skipLine();
      declPhase_ = true;
      continue;
    }
    if (!fn_) {
      // module-level declarations
      if (t.kind == Tok::Ident && t.text == "STATIC") {
        next();
        for (;;) {
          std::string n = ident("a variable name");
          int idx = mod_->nstatics++;
          mod_->staticNames.push_back(n);
          modStatics_[n] = idx;
          if (lex_->accept(Tok::Assign) || lex_->accept(Tok::Eq)) mod_->staticInits.emplace_back(idx, expression());
          if (!lex_->accept(Tok::Comma)) break;
        }
        endStatement();
        continue;
      }
      if (t.kind == Tok::Ident && (t.text == "MEMVAR" || t.text == "FIELD" || t.text == "REQUEST" ||
                                   t.text == "ANNOUNCE" || t.text == "EXTERNAL")) {
        skipLine();
        continue;
      }
      beginFunction(mod_->name, false, t.line, "");
    }
    if (auto s = parseStatement()) fn_->body.push_back(std::move(s));
  }
  endFunction();
}

void Compiler::parseClass(const Token& at) {
  auto cls = std::make_unique<ClassDef>();
  cls->name = ident("a class name");
  cls->mod = mod_.get();
  if (peekWord("FROM") || peekWord("INHERIT")) {
    next();
    cls->parentName = ident("a parent class name");
  }
  skipLine();
  ClassDef* c = cls.get();
  mod_->classMap[c->name] = c;
  mod_->classes.push_back(std::move(cls));
  lastClass_ = c;
  for (;;) {
    const Token t = peek();
    if (t.kind == Tok::End) fail(at, "CLASS without ENDCLASS");
    if (t.kind == Tok::Newline || t.kind == Tok::Semicolon) {
      next();
      continue;
    }
    if (t.kind != Tok::Ident) fail(t, "expected a class member");
    std::string w = next().text;
    if (w == "ENDCLASS" || (w == "END" && peekWord("CLASS"))) {
      skipLine();
      break;
    }
    if (w == "EXPORTED" || w == "EXPORT" || w == "HIDDEN" || w == "PROTECTED" || w == "VISIBLE") {
      lex_->accept(Tok::Colon);
      continue;
    }
    if (w == "DATA" || w == "VAR" || w == "CLASSDATA" || w == "CLASSVAR") {
      std::vector<std::string> names;
      for (;;) {
        names.push_back(ident("a data name"));
        if (!lex_->accept(Tok::Comma)) break;
      }
      ExPtr init;
      while (!atEnd()) {
        Token k = next();
        if (k.kind == Tok::Ident && k.text == "INIT") init = expression();
      }
      std::shared_ptr<Ex> shared(init.release());
      for (auto& n : names) {
        c->datas.push_back(n);
        c->inits.push_back(shared);
      }
      endStatement();
      continue;
    }
    if (w == "METHOD" || w == "MESSAGE" || w == "ACCESS" || w == "ASSIGN") {
      std::string name = ident("a method name");
      bool hasParams = peek().kind == Tok::LParen;
      std::vector<std::string> params;
      if (hasParams) {
        next();
        while (!lex_->accept(Tok::RParen)) {
          if (peek().kind == Tok::Ident) params.push_back(next().text);
          else if (!lex_->accept(Tok::Comma)) fail(peek(), "expected ')'");
        }
      }
      if (peekWord("INLINE")) {
        next();
        // an inline method: its parameters, then one expression as the result
        auto saveFn = fn_;
        auto saveLocals = locals_;
        auto saveCells = cells_;
        beginFunction(name, false, t.line, c->name);
        for (auto& p : params) {
          addLocal(p);
          fn_->nparams++;
        }
        int line = peek().line;
        auto r = stmt(ops::ret, line);
        // INLINE a, b, c: each runs in turn, the last gives the result
        auto body = mk(ops::list);
        for (auto& n : parser_->parseExpressionList()) body->kids.push_back(cx(*n));
        r->ex.push_back(std::move(body));
        if (!atEnd()) fail(peek(), std::string("unexpected ") + xbase::tokName(peek().kind));
        fn_->body.push_back(std::move(r));
        FuncCode* made = fn_;
        for (size_t i = 0; i < cells_.size(); ++i)
          if (cells_[i]) made->cellSlots.push_back(int(i));
        c->methods[name] = made;
        made->ownerClass = c;
        made->isInline = true;
        fn_ = saveFn;
        locals_ = saveLocals;
        cells_ = saveCells;
      } else {
        c->methods.emplace(name, nullptr);  // body follows after ENDCLASS
      }
      skipLine();
      continue;
    }
    skipLine();  // other clauses are accepted and ignored
  }
}

namespace {
bool isCloser(const std::string& s) {
  return s == "ENDIF" || s == "ENDDO" || s == "NEXT" || s == "ENDCASE" || s == "END";
}
}  // namespace

std::vector<StPtr> Compiler::closedBody(const char* end) {
  std::string stop;
  auto body = parseBody({end}, stop);
  next();
  skipLine();
  return body;
}

std::vector<StPtr> Compiler::parseBody(const std::set<std::string>& stops, std::string& stopWord) {
  // nesting is bounded so that a hostile module cannot exhaust the compiler's stack
  if (++nesting_ > kMaxNesting) fail(peek(), "statements nested too deeply");
  struct Leave {
    int& n;
    ~Leave() { --n; }
  } leave{nesting_};
  std::vector<StPtr> body;
  for (;;) {
    if (rawQuestion()) {
      if (auto s = parseStatement()) body.push_back(std::move(s));
      continue;
    }
    const Token& t = peek();
    if (t.kind == Tok::Newline || t.kind == Tok::Semicolon) {
      next();
      continue;
    }
    if (t.kind == Tok::End || isFunctionStart()) fail(t, "missing " + *stops.begin());
    if (t.kind == Tok::Ident && peek(1).kind != Tok::Assign) {
      const std::string& w = t.text;
      for (auto& s : stops)
        if (w == s) {
          stopWord = s;
          return body;
        }
      for (auto& s : stops)
        if (s.size() > 4 && kw(w, s.c_str()) && !stops.count(w)) {
          stopWord = s;
          return body;
        }
      if (w == "END" || w == "ENDSEQUENCE" || w == "ENDFOR" || w == "ENDWHILE")
        for (auto& s : stops)
          if (isCloser(s)) {
            stopWord = s;
            return body;
          }
    }
    if (auto s = parseStatement()) body.push_back(std::move(s));
  }
}

StPtr Compiler::parseStatement() {
  if (int q = questionMarks()) {
    int line = lineOf(lex_->consumedOffset());
    std::vector<ExPtr> args;
    if (!atEnd())
      for (auto& n : parser_->parseExpressionList()) args.push_back(cx(*n));
    endStatement();
    return exprStmt(callNamed(q == 1 ? "QOUT" : "QQOUT", std::move(args)), line);
  }
  const Token& t = peek();
  int line = t.line;
  if (t.kind == Tok::At) {  // @ row, col SAY expr
    next();
    std::vector<ExPtr> pos;
    pos.push_back(expression());
    if (!lex_->accept(Tok::Comma)) fail(peek(), "expected ','");
    pos.push_back(expression());
    auto s = stmt(ops::expr, line);
    s->ex.push_back(callNamed("DEVPOS", std::move(pos)));
    if (peekWord("SAY")) {
      next();
      std::vector<ExPtr> a;
      a.push_back(expression());
      if (peekWord("PICTURE")) {
        next();
        a.push_back(expression());
        s->ex.push_back(callNamed("DEVOUTPICT", std::move(a)));
      } else {
        s->ex.push_back(callNamed("DEVOUT", std::move(a)));
      }
    } else if (peekWord("CLEAR")) {
      next();
    }
    while (!atEnd()) next();
    endStatement();
    return s;
  }
  if (t.kind != Tok::Ident) {
    auto e = expression();
    endStatement();
    return exprStmt(std::move(e), line);
  }
  std::string w = t.text;
  Tok after = peek(1).kind;
  bool exprLike = after == Tok::Assign || after == Tok::LBracket || after == Tok::Colon ||
                  after == Tok::Inc || after == Tok::Dec || after == Tok::PlusEq || after == Tok::MinusEq ||
                  after == Tok::StarEq || after == Tok::SlashEq || after == Tok::Arrow;
  const bool declares = after == Tok::Ident || (after == Tok::Macro && (kw(w, "PRIVATE") || kw(w, "PUBLIC")));
  if (!exprLike) {
    if (!declares && (w == "LOCAL" || w == "STATIC" || kw(w, "PRIVATE") || kw(w, "PUBLIC") || w == "MEMVAR" ||
                      w == "FIELD" || kw(w, "PARAMETERS"))) {
      auto e = expression();
      endStatement();
      return exprStmt(std::move(e), line);
    }
    if (w == "LOCAL") return parseLocal(line);
    if (w == "STATIC") return parseStatic();
    if (kw(w, "PRIVATE")) return parseMemvarDecl(line, false);
    if (kw(w, "PUBLIC")) return parseMemvarDecl(line, true);
    if (w == "MEMVAR" || w == "FIELD") {
      next();
      for (;;) {
        std::string n = ident("a name");
        (w == "MEMVAR" ? memvars_ : fields_).insert(n);
        if (peekWord("IN")) {
          next();
          next();
        }
        if (!lex_->accept(Tok::Comma)) break;
      }
      endStatement();
      return nullptr;
    }
    if (kw(w, "PARAMETERS")) {
      next();
      auto s = stmt(ops::parameters, line);
      for (;;) {
        std::string n = ident("a parameter name");
        memvars_.insert(n);
        auto e = konst(Value::string(n));
        e->a = Vm::instance().symbol(n);
        s->ex.push_back(std::move(e));
        if (!lex_->accept(Tok::Comma)) break;
      }
      endStatement();
      return s;
    }
    if (kw(w, "RETURN")) {
      next();
      auto s = stmt(ops::ret, line);
      if (!atEnd()) s->ex.push_back(expression());
      endStatement();
      return s;
    }
    if (w == "IF" && after != Tok::LParen) return parseIf(line);
    if (w == "IF") {
      // IF(...) may be an IIF() expression statement or a statement with a condition in
      // parentheses: a statement unless the line ends right after the closing parenthesis of a
      // three-argument call. Treat it as a statement; IIF() spells the expression.
      return parseIf(line);
    }
    if (w == "DO" && (peek(1).kind == Tok::Ident && (peek(1).text == "WHILE" || peek(1).text == "CASE"))) {
      next();
      if (peek().text == "WHILE") return parseWhile(line);
      return parseCase(line);
    }
    if (w == "WHILE" && after != Tok::LParen) return parseWhile(line);
    if (w == "WHILE") return parseWhile(line);
    if (w == "FOR") return parseFor(line);
    if (w == "EXIT") {
      next();
      endStatement();
      return stmt(ops::exitSt, line);
    }
    if (w == "LOOP") {
      next();
      endStatement();
      return stmt(ops::loopSt, line);
    }
    if (w == "BEGIN" && peekWord("SEQUENCE", 1)) return parseSequence(line);
    if (w == "BREAK" && after != Tok::LParen) {
      next();
      std::vector<ExPtr> a;
      if (!atEnd()) a.push_back(expression());
      endStatement();
      auto e = mk(ops::breakCall);
      e->kids = std::move(a);
      return exprStmt(std::move(e), line);
    }
    // "USE (cFile)" and the like: table commands take a name in parentheses
    bool nameCommand = w == "USE" || w == "SELECT" || w == "SEEK" || w == "SKIP" || w == "GO" || w == "GOTO";
    if (after != Tok::LParen || nameCommand) {
      bool handled = false;
      auto s = parseCommand(w, line, handled);
      if (handled) return s;
    }
  }
  auto e = expression();
  endStatement();
  return exprStmt(std::move(e), line);
}

StPtr Compiler::parseLocal(int line) {
  next();
  auto s = stmt(ops::expr, line);
  for (;;) {
    Token nt = peek();
    std::string n = ident("a variable name");
    if (locals_.count(n) && locals_[n] >= fn_->nparams) fail(nt, "duplicate variable " + n);
    ExPtr init = arrayDims();
    if (peekWord("AS")) {
      next();
      next();
    }
    if (lex_->accept(Tok::Assign) || lex_->accept(Tok::Eq)) init = expression();
    int slot = addLocal(n);
    if (init) {
      auto a = mk(ops::assign);
      a->kids.push_back(varPlace(ops::PLocal, slot));
      a->kids.push_back(std::move(init));
      s->ex.push_back(std::move(a));
    }
    if (peekWord("AS")) {
      next();
      next();
    }
    if (!lex_->accept(Tok::Comma)) break;
  }
  endStatement();
  return s->ex.empty() ? nullptr : std::move(s);
}

StPtr Compiler::parseStatic() {
  next();
  for (;;) {
    std::string n = ident("a variable name");
    int idx = mod_->nstatics++;
    mod_->staticNames.push_back(n);
    fnStatics_[n] = idx;
    fn_->staticNames.emplace_back(n, idx);
    if (lex_->accept(Tok::Assign) || lex_->accept(Tok::Eq)) mod_->staticInits.emplace_back(idx, expression());
    if (!lex_->accept(Tok::Comma)) break;
  }
  endStatement();
  return nullptr;
}

StPtr Compiler::parseMemvarDecl(int line, bool isPublic) {
  next();
  auto s = stmt(ops::privateSt, line);
  s->a = isPublic;
  for (;;) {
    if (peek().kind == Tok::Macro) {
      // PRIVATE &cName [:= value]: the name is the text the variable holds when it runs
      Token at = peek();
      auto decl = parser_->parseExpression();
      const Node* m = decl.get();
      const Node* init = nullptr;
      if (m->kind == NodeKind::Assign && m->op == Op::None) {
        init = m->kids[1].get();
        m = m->kids[0].get();
      }
      if (m->kind != NodeKind::Macro) fail(at, "expected a variable name");
      auto e = konst(Value());
      e->b = 1;
      if (m->kids.empty()) {
        auto holder = mk(ops::var);
        holder->a = Vm::instance().symbol(m->name);
        holder->name = m->name;
        e->kids.push_back(std::move(holder));
      } else {
        e->kids.push_back(cx(*m->kids[0]));
      }
      if (init) e->kids.push_back(cx(*init));
      s->ex.push_back(std::move(e));
      if (!lex_->accept(Tok::Comma)) break;
      continue;
    }
    std::string n = ident("a variable name");
    memvars_.insert(n);
    auto e = konst(Value::string(n));
    e->a = Vm::instance().symbol(n);
    if (auto dims = arrayDims()) e->kids.push_back(std::move(dims));
    else if (lex_->accept(Tok::Assign) || lex_->accept(Tok::Eq)) e->kids.push_back(expression());
    s->ex.push_back(std::move(e));
    if (!lex_->accept(Tok::Comma)) break;
  }
  endStatement();
  return s;
}

StPtr Compiler::parseIf(int line) {
  next();
  auto s = stmt(ops::ifSt, line);
  s->ex.push_back(expression());
  endStatement();
  for (;;) {
    std::string stop;
    s->branches.push_back(parseBody({"ENDIF", "ELSEIF", "ELSE"}, stop));
    Token st = next();
    if (stop == "ELSEIF") {
      s->ex.push_back(expression());
      endStatement();
      continue;
    }
    if (stop == "ELSE") {
      skipLine();
      std::string stop2;
      s->body = parseBody({"ENDIF"}, stop2);
      next();
    }
    skipLine();
    break;
  }
  return s;
}

StPtr Compiler::parseWhile(int line) {
  next();
  auto s = stmt(ops::whileSt, line);
  s->ex.push_back(expression());
  endStatement();
  s->body = closedBody("ENDDO");
  return s;
}

StPtr Compiler::parseFor(int line) {
  next();
  if (peekWord("EACH")) {
    next();
    auto s = stmt(ops::forEach, line);
    auto var = parser_->parseExpression();
    if (!var->isLValue()) fail(peek(), "expected a variable after FOR EACH");
    s->ex.push_back(place(*var));
    if (!peekWord("IN")) fail(peek(), "expected IN");
    next();
    s->ex.push_back(expression());
    endStatement();
    s->body = closedBody("NEXT");
    return s;
  }
  auto s = stmt(ops::forSt, line);
  // FOR var := start TO limit [STEP step]
  Token vt = peek();
  auto varNode = parser_->parseExpression();
  bool eqForm = varNode->kind == NodeKind::Binary && varNode->op == Op::Eq && varNode->kids[0]->isLValue();
  if (!eqForm && (varNode->kind != NodeKind::Assign || varNode->op != Op::None)) fail(vt, "expected FOR var := start");
  s->ex.push_back(place(*varNode->kids[0]));
  s->ex.push_back(cx(*varNode->kids[1]));
  if (!peekWord("TO")) fail(peek(), "expected TO");
  next();
  s->ex.push_back(expression());
  if (peekWord("STEP")) {
    next();
    s->ex.push_back(expression());
  }
  endStatement();
  s->body = closedBody("NEXT");
  return s;
}

StPtr Compiler::parseCase(int line) {
  next();  // CASE
  skipLine();
  auto s = stmt(ops::ifSt, line);
  std::string stop;
  auto pre = parseBody({"ENDCASE", "CASE", "OTHERWISE"}, stop);  // statements before the first CASE are ignored
  for (;;) {
    if (stop == "CASE") {
      next();
      s->ex.push_back(expression());
      endStatement();
      s->branches.push_back(parseBody({"ENDCASE", "CASE", "OTHERWISE"}, stop));
      continue;
    }
    if (stop == "OTHERWISE") {
      next();
      skipLine();
      s->body = parseBody({"ENDCASE", "CASE", "OTHERWISE"}, stop);
      if (stop != "ENDCASE") fail(peek(), "expected ENDCASE after OTHERWISE");
      continue;
    }
    next();
    skipLine();
    break;
  }
  return s;
}

StPtr Compiler::parseSequence(int line) {
  next();
  next();
  skipLine();
  auto s = stmt(ops::sequence, line);
  std::string stop;
  s->body = parseBody({"END", "RECOVER"}, stop);
  if (stop == "RECOVER") {
    next();
    s->a = 1;
    if (peekWord("USING")) {
      next();
      auto var = parser_->parseExpression();
      if (!var->isLValue()) fail(peek(), "expected a variable after USING");
      s->ex.push_back(place(*var));
    }
    endStatement();
    s->body2 = parseBody({"END"}, stop);
  }
  next();
  skipLine();
  return s;
}

// Console and table commands become calls of their functions.
StPtr Compiler::parseCommand(const std::string& w, int line, bool& handled) {
  handled = true;
  auto call = [&](const char* name, std::vector<ExPtr> args) {
    return exprStmt(callNamed(name, std::move(args)), line);
  };
  // a file or alias name: a bare word is its own text, (expr) or a string is evaluated
  auto nameArg = [&]() -> ExPtr {
    if (peek().kind == Tok::Ident) return konst(Value::string(next().text));
    return expression();
  };
  if (w == "SET") {
    next();
    std::string what = ident("a SET name");
    std::vector<ExPtr> a;
    a.push_back(konst(Value::string(what)));
    if (what == "DATE" && peekWord("TO") && peek(1).kind == Tok::Ident) next();  // SET DATE [TO] BRITISH
    if (what == "DATE" && peek().kind == Tok::Ident && peek().text != "TO") {
      if (peekWord("FORMAT")) {
        next();
        if (peekWord("TO")) next();
        a[0] = konst(Value::string("DATEFORMAT"));
        a.push_back(expression());
      } else {
        a.push_back(konst(Value::string(next().text)));
      }
    } else if (peekWord("ON") || peekWord("OFF")) {
      a.push_back(konst(Value::logical(next().text == "ON")));
    } else if (peekWord("TO")) {
      next();
      if (!atEnd()) a.push_back(expression());
    } else if (!atEnd()) {
      a.push_back(expression());
    }
    while (!atEnd()) next();
    endStatement();
    return call("__SETCOMMAND", std::move(a));
  }
  if (w == "USE") {
    next();
    std::vector<ExPtr> a;
    if (atEnd()) {
      endStatement();
      return call("DBCLOSEAREA", {});
    }
    ExPtr file = nameArg();
    ExPtr alias = konst(Value());
    bool isNew = false, readOnly = false;
    Value shared;  // NIL: SET EXCLUSIVE decides
    std::vector<ExPtr> indexes;
    while (!atEnd()) {
      std::string k = ident("a USE clause");
      if (k == "ALIAS") alias = nameArg();
      else if (k == "NEW") isNew = true;
      else if (k == "SHARED") shared = Value::logical(true);
      else if (k == "EXCLUSIVE") shared = Value::logical(false);
      else if (k == "READONLY") readOnly = true;
      else if (k == "VIA") nameArg();
      else if (k == "INDEX") {
        do indexes.push_back(nameArg());
        while (lex_->accept(Tok::Comma));
      }
    }
    endStatement();
    a.push_back(konst(Value::logical(isNew)));
    a.push_back(konst(Value()));
    a.push_back(std::move(file));
    a.push_back(std::move(alias));
    a.push_back(konst(shared));
    a.push_back(konst(Value::logical(readOnly)));
    if (!indexes.empty()) {
      auto list = mk(ops::array);
      list->kids = std::move(indexes);
      a.push_back(std::move(list));
    }
    return call("DBUSEAREA", std::move(a));
  }
  if (w == "SELECT") {
    next();
    std::vector<ExPtr> a;
    a.push_back(nameArg());
    endStatement();
    return call("DBSELECTAREA", std::move(a));
  }
  if (w == "SKIP") {
    next();
    std::vector<ExPtr> a;
    if (!atEnd()) a.push_back(expression());
    endStatement();
    return call("DBSKIP", std::move(a));
  }
  if (w == "GO" || w == "GOTO") {
    next();
    if (peekWord("TOP") || peekWord("BOTTOM")) {
      bool top = next().text == "TOP";
      endStatement();
      return call(top ? "DBGOTOP" : "DBGOBOTTOM", {});
    }
    std::vector<ExPtr> a;
    a.push_back(expression());
    endStatement();
    return call("DBGOTO", std::move(a));
  }
  if (w == "SEEK") {
    next();
    std::vector<ExPtr> a;
    a.push_back(expression());
    endStatement();
    return call("DBSEEK", std::move(a));
  }
  if (w == "APPEND" && peekWord("BLANK", 1)) {
    next();
    next();
    endStatement();
    return call("DBAPPEND", {});
  }
  if (w == "DELETE" && (peek(1).kind == Tok::Newline || peek(1).kind == Tok::End || peek(1).kind == Tok::Semicolon)) {
    next();
    endStatement();
    return call("DBDELETE", {});
  }
  if (w == "REPLACE") {
    next();
    auto s = stmt(ops::expr, line);
    for (;;) {
      Token ft = next();
      std::string alias, name = ft.text;
      if (ft.kind != Tok::Ident) fail(ft, "expected a field name");
      if (lex_->accept(Tok::Arrow)) {
        alias = name;
        name = ident("a field name");
      }
      if (!peekWord("WITH")) fail(peek(), "expected WITH");
      next();
      auto a = mk(ops::assign);
      auto p = mk(nullptr);
      p->b = ops::PField;
      p->alias = alias;
      p->name = name;
      a->kids.push_back(std::move(p));
      a->kids.push_back(expression());
      s->ex.push_back(std::move(a));
      if (!lex_->accept(Tok::Comma)) break;
    }
    endStatement();
    return s;
  }
  if (w == "QUIT" || w == "CANCEL") {
    next();
    endStatement();
    return call("__QUIT", {});
  }
  if (w == "DO" && peek(1).kind == Tok::Ident) {  // DO proc [WITH args]
    next();
    std::string name = next().text;
    std::vector<ExPtr> a;
    if (peekWord("WITH")) {
      next();
      for (auto& n : parser_->parseExpressionList()) a.push_back(cx(*n));
    }
    endStatement();
    return call(name.c_str(), std::move(a));
  }
  if (w == "CLS" || (w == "CLEAR" && (peek(1).kind == Tok::Newline || peek(1).kind == Tok::End))) {
    next();
    endStatement();
    return call("CLS", {});
  }
  handled = false;
  return nullptr;
}

// ---- expression trees to nodes ----

// Index of the captured variable (fromLevel, slot) as seen from block level `level`.
int Compiler::upvalFor(int level, int fromLevel, int slot) {
  BScope& sc = scopes_[size_t(level - 1)];
  auto key = std::make_pair(fromLevel, slot);
  if (auto it = sc.upIndex.find(key); it != sc.upIndex.end()) return it->second;
  Upval u;
  if (fromLevel == level - 1) {
    if (fromLevel == 0) {
      if (size_t(slot) >= cells_.size()) cells_.resize(size_t(slot) + 1);
      cells_[size_t(slot)] = true;
    } else {
      auto& c = scopes_[size_t(fromLevel - 1)].cells;
      if (size_t(slot) >= c.size()) c.resize(size_t(slot) + 1);
      c[size_t(slot)] = true;
    }
    u = {true, slot};
  } else {
    u = {false, upvalFor(level - 1, fromLevel, slot)};
  }
  int idx = int(sc.proto->upvals.size());
  sc.proto->upvals.push_back(u);
  sc.upIndex[key] = idx;
  return idx;
}

ExPtr Compiler::localAccess(int level, int slot, bool asPlace) {
  int cur = int(scopes_.size());
  if (level == cur) {
    if (asPlace) return varPlace(ops::PLocal, slot);
    auto e = mk(ops::local);
    e->a = slot;
    return e;
  }
  int up = upvalFor(cur, level, slot);
  if (asPlace) return varPlace(ops::PUpval, up);
  auto e = mk(ops::upval);
  e->a = up;
  return e;
}

ExPtr Compiler::place(const Node& n) {
  switch (n.kind) {
    case NodeKind::Name: {
      if (n.bind.kind == Binding::Local) return localAccess(0, n.bind.index, true);
      if (n.bind.kind == Binding::Param) return localAccess(int(scopes_.size()) - n.bind.extra, n.bind.index, true);
      if (n.bind.kind == Binding::Static) return varPlace(ops::PStatic, n.bind.index);
      if (n.bind.kind == Binding::Field || (!n.alias.empty() && n.alias != "M")) {
        auto p = varPlace(ops::PField, 0);
        p->alias = n.alias == "FIELD" ? "" : n.alias;
        p->name = n.name;
        return p;
      }
      auto p = varPlace(n.bind.kind == Binding::Memvar ? ops::PMemvar : ops::PVar, Vm::instance().symbol(n.name));
      p->name = n.name;
      return p;
    }
    case NodeKind::Index: {
      auto p = varPlace(ops::PIndex, 0);
      p->kids.push_back(cx(*n.kids[0]));
      p->kids.push_back(cx(*n.kids[1]));
      return p;
    }
    case NodeKind::Send: {
      auto p = varPlace(ops::PSend, 0);
      p->name = n.name;
      p->kids.push_back(cx(*n.kids[0]));
      return p;
    }
    case NodeKind::Macro: {
      auto p = varPlace(ops::PMacro, 0);
      p->name = n.name;
      if (!n.kids.empty()) p->kids.push_back(cx(*n.kids[0]));
      return p;
    }
    case NodeKind::AliasField: {
      auto p = varPlace(ops::PAliasField, 0);
      p->name = n.name;
      p->kids.push_back(cx(*n.kids[0]));
      return p;
    }
    default: {
      Token t;
      int line = 0, col = 0;
      lex_->position(n.offset, line, col);
      t.line = line, t.column = col, t.offset = n.offset;
      fail(t, "cannot assign to this expression");
    }
  }
}

ExPtr Compiler::cx(const Node& n) {
  int line = 0, col = 0;
  switch (n.kind) {
    case NodeKind::Const: return konst(n.value);
    case NodeKind::Name: {
      if (n.bind.kind == Binding::Local) return localAccess(0, n.bind.index, false);
      if (n.bind.kind == Binding::Param) return localAccess(int(scopes_.size()) - n.bind.extra, n.bind.index, false);
      if (n.bind.kind == Binding::Static) {
        auto e = mk(ops::staticVar);
        e->a = n.bind.index;
        return e;
      }
      if (n.alias.empty() && n.name == "SELF" && n.bind.kind == Binding::Unresolved) return mk(ops::self);
      if (n.bind.kind == Binding::Field || (!n.alias.empty() && n.alias != "M")) {
        auto e = mk(ops::field);
        e->alias = n.alias == "FIELD" ? "" : n.alias;
        e->name = n.name;
        return e;
      }
      auto e = mk(n.bind.kind == Binding::Memvar ? ops::memvar : ops::var);
      e->a = Vm::instance().symbol(n.name);
      e->name = n.name;
      return e;
    }
    case NodeKind::Self: return mk(ops::self);
    case NodeKind::Array: {
      auto e = mk(ops::array);
      for (auto& k : n.kids) e->kids.push_back(cx(*k));
      return e;
    }
    case NodeKind::Index: {
      auto e = mk(ops::index);
      e->kids.push_back(cx(*n.kids[0]));
      e->kids.push_back(cx(*n.kids[1]));
      return e;
    }
    case NodeKind::Call: {
      if (n.name == "BREAK") {
        auto e = mk(ops::breakCall);
        for (auto& k : n.kids) e->kids.push_back(cx(*k));
        return e;
      }
      if (n.name == "PCOUNT" && n.kids.empty()) return mk(ops::pcount);
      auto e = mk(ops::call);
      e->name = n.name;
      lex_->position(n.offset, line, col);
      e->line = line;
      for (auto& k : n.kids) {
        // an argument written as @name is passed by reference
        e->kids.push_back(cx(*k));
      }
      return e;
    }
    case NodeKind::Send: {
      if ((n.name == "SUPER" || n.name == "__SUPER") && n.kids.size() == 1 && fn_ && !fn_->className.empty()) {
        // the parent of the class whose method says it, not of the object's class
        auto e = mk(ops::superOf);
        e->kids.push_back(cx(*n.kids[0]));
        return e;
      }
      auto e = mk(ops::send);
      e->name = n.name;
      e->a = n.hasArgs;
      for (auto& k : n.kids) e->kids.push_back(cx(*k));
      return e;
    }
    case NodeKind::Block: {
      auto proto = std::make_unique<BlockProto>();
      proto->nparams = int(n.params.size());
      proto->text = n.text;
      proto->fn = fn_;
      lex_->position(n.offset, line, col);
      proto->line = line;
      BlockProto* p = proto.get();
      p->unit = unit_;
      (unit_ ? unit_->protos : target_->protos).push_back(std::move(proto));
      scopes_.push_back(BScope{p, std::vector<bool>(n.params.size(), false), {}});
      for (auto& k : n.kids) p->body.push_back(cx(*k));
      auto& sc = scopes_.back();
      for (size_t i = 0; i < sc.cells.size(); ++i)
        if (sc.cells[i]) p->cellSlots.push_back(int(i));
      scopes_.pop_back();
      auto e = mk(ops::block);
      e->proto = p;
      return e;
    }
    case NodeKind::Unary: {
      auto e = mk(n.op == Op::Neg ? ops::neg : ops::pos);
      e->kids.push_back(cx(*n.kids[0]));
      return e;
    }
    case NodeKind::Binary: {
      EvalFn f = ops::binary;
      switch (n.op) {
        case Op::Plus: f = ops::add; break;
        case Op::Minus: f = ops::sub; break;
        case Op::Mult: f = ops::mul; break;
        case Op::Lt: f = ops::less; break;
        case Op::Le: f = ops::lessEq; break;
        case Op::Gt: f = ops::greater; break;
        case Op::Ge: f = ops::greaterEq; break;
        case Op::Eq:
        case Op::ExactEq:
        case Op::Ne: f = ops::equal; break;
        default: break;
      }
      auto e = mk(f);
      e->op = n.op;
      e->kids.push_back(cx(*n.kids[0]));
      e->kids.push_back(cx(*n.kids[1]));
      return e;
    }
    case NodeKind::And:
    case NodeKind::Or: {
      auto e = mk(n.kind == NodeKind::And ? ops::andOp : ops::orOp);
      e->kids.push_back(cx(*n.kids[0]));
      e->kids.push_back(cx(*n.kids[1]));
      return e;
    }
    case NodeKind::Not: {
      auto e = mk(ops::notOp);
      e->kids.push_back(cx(*n.kids[0]));
      return e;
    }
    case NodeKind::IIf: {
      auto e = mk(ops::iif);
      for (auto& k : n.kids) e->kids.push_back(cx(*k));
      return e;
    }
    case NodeKind::List: {
      auto e = mk(ops::list);
      for (auto& k : n.kids) e->kids.push_back(cx(*k));
      return e;
    }
    case NodeKind::Assign: {
      auto e = mk(ops::assign);
      e->op = n.op;
      // v := v + x is v += x, which appends to a string in place
      const Node& lhs = *n.kids[0];
      const Node& rhs = *n.kids[1];
      if (n.op == Op::None && rhs.kind == NodeKind::Binary && rhs.op == Op::Plus && lhs.kind == NodeKind::Name &&
          rhs.kids[0]->kind == NodeKind::Name && lhs.alias.empty() && rhs.kids[0]->alias.empty() &&
          (lhs.bind.kind == Binding::Local || lhs.bind.kind == Binding::Static) &&
          rhs.kids[0]->bind.kind == lhs.bind.kind && rhs.kids[0]->bind.index == lhs.bind.index) {
        e->op = Op::Plus;
        e->kids.push_back(place(lhs));
        e->kids.push_back(cx(*rhs.kids[1]));
        return e;
      }
      e->kids.push_back(place(*n.kids[0]));
      e->kids.push_back(cx(*n.kids[1]));
      return e;
    }
    case NodeKind::PreInc:
    case NodeKind::PreDec:
    case NodeKind::PostInc:
    case NodeKind::PostDec: {
      auto e = mk(ops::incdec);
      e->a = n.kind == NodeKind::PreInc || n.kind == NodeKind::PreDec;
      e->b = n.kind == NodeKind::PreDec || n.kind == NodeKind::PostDec;
      e->kids.push_back(place(*n.kids[0]));
      return e;
    }
    case NodeKind::AliasExpr: {
      auto e = mk(ops::aliasExpr);
      e->alias = n.alias;
      for (auto& k : n.kids) e->kids.push_back(cx(*k));
      return e;
    }
    case NodeKind::AliasField: {
      auto e = mk(ops::aliasField);
      e->name = n.name;
      e->kids.push_back(cx(*n.kids[0]));
      return e;
    }
    case NodeKind::Macro: {
      auto e = mk(ops::macro);
      e->name = n.name;
      if (!n.kids.empty()) e->kids.push_back(cx(*n.kids[0]));
      return e;
    }
    case NodeKind::Ref: {
      auto e = mk(ops::ref);
      e->kids.push_back(place(*n.kids[0]));
      return e;
    }
  }
  return konst(Value());
}

std::shared_ptr<DynamicCode> Compiler::compileExpr(Module& m) {
  auto unit = std::make_shared<DynamicCode>();
  target_ = &m;
  unit_ = unit.get();
  FuncCode* f = &unit->fn;
  f->name = "__EVAL";
  f->mod = &m;
  f->procName = m.fileName + ":(macro)";
  fn_ = f;
  auto e = expression();
  if (peek().kind != Tok::End && peek().kind != Tok::Newline)
    fail(peek(), std::string("unexpected ") + xbase::tokName(peek().kind));
  auto r = stmt(ops::ret, 0);
  r->ex.push_back(std::move(e));
  f->body.push_back(std::move(r));
  for (size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i]) f->cellSlots.push_back(int(i));
  fn_ = nullptr;
  return unit;
}

}  // namespace

std::shared_ptr<Module> compileSource(std::string_view name, std::string_view fileName, std::string_view source) {
  Preprocessor pp;
  std::string path(fileName);
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos) pp.folders.push_back(path.substr(0, slash));
  for (auto& f : Vm::instance().scriptPath()) pp.folders.push_back(f);
  std::string text = pp.run(std::string(source), true);
  std::string shortName = slash == std::string::npos ? path : path.substr(slash + 1);
  try {
    Compiler c(name, shortName, std::move(text));
    auto m = c.compile();
    m->path = path;
    return m;
  } catch (XbError& e) {
    auto info = e.info();
    info.fileName = shortName;
    info.description = shortName + "(" + std::to_string(info.line) + "," + std::to_string(info.column) +
                       "): " + info.description;
    throw XbError(std::move(info));
  }
}

std::shared_ptr<const DynamicCode> compileExpression(Module& m, std::string_view text) {
  auto recent = [&m](decltype(m.dynamicRecent)::iterator it) {
    m.dynamicRecent.splice(m.dynamicRecent.begin(), m.dynamicRecent, it);
    return it->second;
  };
  {
    std::lock_guard lock(m.dynMutex);
    if (auto it = m.dynamicByText.find(text); it != m.dynamicByText.end()) return recent(it->second);
  }
  Compiler c(m.name, m.fileName, std::string(text));
  std::shared_ptr<const DynamicCode> unit = c.compileExpr(m);
  std::lock_guard lock(m.dynMutex);
  if (auto it = m.dynamicByText.find(text); it != m.dynamicByText.end()) return recent(it->second);  // compiled meanwhile
  m.dynamicRecent.emplace_front(std::string(text), unit);
  m.dynamicByText.emplace(m.dynamicRecent.front().first, m.dynamicRecent.begin());
  if (m.dynamicRecent.size() > Module::kDynamicTexts) {
    // the least recently used goes; calls running it and blocks made from it still hold it
    m.dynamicByText.erase(m.dynamicRecent.back().first);
    m.dynamicRecent.pop_back();
  }
  return unit;
}

}  // namespace zorv::vm
