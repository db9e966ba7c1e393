// Compiler of script modules: modules, their functions and classes, and the entry points that
// compile a module's source or a text at run time. The preprocessor, statements and expressions
// are in preprocessor.cpp, statements.cpp and expressions.cpp.
#include "platform/vm/compiler.h"

#include <algorithm>

#include "platform/base/paths.h"
#include "platform/vm/preprocessor.h"

namespace zorv::vm {

// Turns a module's text into a Module in one forward pass. compileSource preprocesses the text and
// runs a Compiler, whose compileTopLevel opens a function at each header, appends statements to it
// and closes it when the next one starts. beginFunction and endFunction bracket the per-function
// tables that resolveName reads, so names resolve against the function then open. Methods are
// joined to their ClassDef as they close, which needs the class to be registered first. Texts
// compiled at run time go through compileExpression and a cache in the module guarded by dynMutex.
const FuncCode* Module::find(std::string_view upper) const {
  auto it = fnMap.find(std::string(upper));
  return it == fnMap.end() ? nullptr : it->second;
}
const ClassDef* Module::findClass(std::string_view upper) const {
  auto it = classMap.find(std::string(upper));
  return it == classMap.end() ? nullptr : it->second;
}

namespace compiler {

// The order of the lookups is the scoping rule: a local hides a function static, which hides a
// module static, and names declared as memvars or fields come last. A name found nowhere, or one
// under another alias, returns the Binding as constructed.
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

// Slots are handed out in order of declaration. nlocals, localNames and cells_ grow together, so a
// slot number indexes all of them; adding to one alone would shift the others.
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
  // Gives "tools.prg:RUN" for a function and "tools.prg:WIN:SHOW" for a method of class WIN.
  f->procName = mod_->fileName + ":" + (cls.empty() ? name : cls + ":" + name);
  fn_ = f.get();
  // The module owns the function from here on; fn_ is only a plain pointer to it.
  mod_->funcs.push_back(std::move(f));
  // The tables start empty for each function, so slots count from 0 again. modStatics_ is left
  // alone because module statics are visible in every function that follows.
  locals_.clear();
  cells_.clear();
  fnStatics_.clear();
  memvars_.clear();
  fields_.clear();
}

void Compiler::endFunction() {
  if (!fn_) return;
  // Captures are known only once the whole body is compiled. Flags {false, true, true} become
  // cellSlots {1, 2}.
  for (size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i]) fn_->cellSlots.push_back(int(i));
  if (fn_->className.empty()) mod_->fnMap.emplace(fn_->name, fn_);
  else if (auto* cls = const_cast<ClassDef*>(mod_->findClass(fn_->className))) {
    // Assigns instead of inserting, because the declaration inside CLASS has already put a null
    // entry under this name.
    cls->methods[fn_->name] = fn_;
    fn_->ownerClass = cls;
  }
  fn_ = nullptr;
}

void Compiler::parseParams() {
  // Parentheses are optional; without them the function has no parameters. This must run before
  // any other local is added, so that parameters take slots 0 to nparams - 1: F(a, b) gives a slot
  // 0 and b slot 1.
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

// Only looks ahead and consumes nothing. The word after the keyword must be an identifier, so a
// line such as class := 1 is still read as a statement.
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
    // STATIC opens a function only before FUNCTION or PROCEDURE; STATIC n := 1 stays a variable
    // declaration.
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
      // Closes the previous function before the header is read. It also leaves fn_ null while a
      // class is parsed, so declarations after ENDCLASS count as module-level again.
      endFunction();
      Token at = next();
      std::string w = at.text;
      bool isStatic = false;
      if (w == "STATIC" || w == "INIT" || w == "EXIT") {
        isStatic = w == "STATIC";
        // nothing runs INIT and EXIT procedures at the start and end: refused, not made plain
        if (!isStatic) fail(at, w + " " + peek().text + " is not supported");
        w = next().text;
      }
      if (w == "CLASS") {
        parseClass(at);
        continue;
      }
      std::string name = ident("a function name");
      std::string cls;
      if (w == "METHOD") {
        // Assumes the class parsed last; a CLASS clause after the parameters replaces it below.
        cls = lastClass_ ? lastClass_->name : "";
        bool paren = peek().kind == Tok::LParen;
        beginFunction(name, false, at.line, cls);
        if (paren) parseParams();
        if (peekWord("CLASS")) {
          next();
          std::string cn = ident("a class name");
          // endFunction files the method by className, so the name given here decides which class
          // receives it. procName is rebuilt to match.
          fn_->className = cn;
          fn_->procName = mod_->fileName + ":" + cn + ":" + name;
        }
        if (fn_->className.empty()) fail(at, "METHOD outside a class");
      } else {
        beginFunction(name, isStatic, at.line, "");
        parseParams();
      }
      // Anything left on the header line is an error, so an unsupported clause is never silently
      // ignored.
      if (!atEnd()) fail(peek(), w + " " + name + " ... " + tokText(peek()) + " is not supported");
      endStatement();  // FUNCTION F(); RETURN 1 keeps its statement
      declPhase_ = true;
      continue;
    }
    // Module-level declarations are recognised only while no function is open; after a header, the
    // same words are handled by parseStatement.
    if (!fn_) {
      // module-level declarations
      if (t.kind == Tok::Ident && t.text == "STATIC") {
        next();
        for (;;) {
          std::string n = ident("a variable name");
          // STATIC a := 1, b gives a index 0 with an entry in staticInits and b index 1 without
          // one. The name is entered before its initialiser is compiled, so later initialisers can
          // refer to earlier statics.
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
      // Any other statement before the first header opens a start procedure that bears the
      // module's name.
      beginFunction(mod_->name, false, t.line, "");
    }
    if (auto s = parseStatement()) fn_->body.push_back(std::move(s));
  }
  // No header follows the last function, so it is closed here; otherwise its captures and its
  // fnMap entry would be missing.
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
  // Registered before the members are read, and c stays valid because moving the unique_ptr does
  // not move the ClassDef.
  mod_->classMap[c->name] = c;
  mod_->classes.push_back(std::move(cls));
  lastClass_ = c;
  for (;;) {
    const Token t = peek();
    // Reported at the CLASS keyword, since the end of the text would not tell which class was left
    // open.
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
      // a type after AS is only a note; any other clause (READONLY, SHARED...) would be dropped
      while (!atEnd()) {
        if (peekWord("AS") && peek(1).kind == Tok::Ident) {
          next();
          next();
        } else if (!init && peekWord("INIT")) {
          next();
          init = expression();
        } else {
          fail(peek(), w + " ... " + tokText(peek()) + " is not supported");
        }
      }
      // All names of the line share one expression tree: DATA a, b INIT 0 adds two entries to
      // datas and the same pointer twice to inits. Without INIT the pointer is null, which keeps
      // both lists parallel.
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
        // beginFunction clears these tables, so they are put back once the inline method is done.
        auto saveLocals = locals_;
        auto saveCells = cells_;
        beginFunction(name, false, t.line, c->name);
        // The parameters were collected as plain names because their function did not exist until
        // beginFunction ran.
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
        // Does the work of endFunction on the spot: captures are listed, the method is entered in
        // the class and its owner is set, so no separate body is awaited.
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
        // VIRTUAL, SETGET, CONSTRUCTOR and the like change what the method is: refused, not dropped
        if (!atEnd()) fail(peek(), w + " " + name + " ... " + tokText(peek()) + " is not supported");
        // Reserves the name with a null body that endFunction fills in later; emplace leaves a
        // body already present untouched. The parameter names read here are dropped, as the
        // method's own header lists them again.
        c->methods.emplace(name, nullptr);  // body follows after ENDCLASS
      }
      skipLine();
      continue;
    }
    fail(t, "CLASS ... " + w + " is not supported");
  }
}

}  // namespace compiler

using compiler::Compiler;

std::shared_ptr<Module> compileSource(std::string_view name, std::string_view fileName, std::string_view source) {
  std::vector<std::string> folders;
  std::string path(fileName);
  auto slash = path.find_last_of('/');
  // The module's own folder goes ahead of the script path: for "/lib/tools.prg" the list starts
  // with "/lib" and the short name is "tools.prg".
  if (slash != std::string::npos) folders.push_back(path.substr(0, slash));
  for (auto& f : Vm::instance().scriptPath()) folders.push_back(f);
  // Calls, errors and the debugger name the module in the system's text, whatever the disk has.
  std::string shortName = base::diskNameTo1251(slash == std::string::npos ? path : path.substr(slash + 1));
  try {
    // Preprocessing runs inside the try as well, so its errors get the same file and position
    // prefix.
    std::string text = preprocessModule(std::string(source), std::move(folders));
    Compiler c(name, shortName, std::move(text));
    auto m = c.compile();
    m->path = path;
    return m;
  } catch (XbError& e) {
    auto info = e.info();
    info.fileName = shortName;
    // Builds texts like "tools.prg(12,5): expected ')'", which callers can show as they are.
    info.description = shortName + "(" + std::to_string(info.line) + "," + std::to_string(info.column) +
                       "): " + info.description;
    throw XbError(std::move(info));
  }
}

std::shared_ptr<const DynamicCode> compileExpression(Module& m, std::string_view text) {
  auto recent = [&m](decltype(m.dynamicRecent)::iterator it) {
    // splice moves the entry to the front without copying it, so the iterators stored in
    // dynamicByText stay valid. Call this only with dynMutex held.
    m.dynamicRecent.splice(m.dynamicRecent.begin(), m.dynamicRecent, it);
    return it->second;
  };
  {
    std::lock_guard lock(m.dynMutex);
    if (auto it = m.dynamicByText.find(text); it != m.dynamicByText.end()) return recent(it->second);
  }
  // Compiled with the mutex released, so a long text does not hold up sessions looking for others.
  // The price is that two threads may compile the same text, hence the second lookup.
  Compiler c(m.name, m.fileName, std::string(text));
  std::shared_ptr<const DynamicCode> unit = c.compileExpr(m);
  std::lock_guard lock(m.dynMutex);
  if (auto it = m.dynamicByText.find(text); it != m.dynamicByText.end()) return recent(it->second);  // compiled meanwhile
  m.dynamicRecent.emplace_front(std::string(text), unit);
  // The key is a view, so it must point at the string inside the list entry; the caller's text may
  // be gone after this call.
  m.dynamicByText.emplace(m.dynamicRecent.front().first, m.dynamicRecent.begin());
  if (m.dynamicRecent.size() > Module::kDynamicTexts) {
    // the least recently used goes; calls running it and blocks made from it still hold it
    m.dynamicByText.erase(m.dynamicRecent.back().first);
    // Reached with the 257th text. The map entry has to go first, because its key views the string
    // that pop_back destroys.
    m.dynamicRecent.pop_back();
  }
  return unit;
}

}  // namespace zorv::vm
