// The statements and commands of script functions, parsed into statement nodes; their
// expressions go to the xbase parser on the same lexer.
#include <algorithm>
#include <iterator>

#include "platform/vm/compiler.h"
#include "platform/xbase/settings.h"

namespace zorv::vm::compiler {

namespace {
bool isCloser(const std::string& s) {
  return s == "ENDIF" || s == "ENDDO" || s == "NEXT" || s == "ENDCASE" || s == "END";
}

// A statement word followed by one of these is a variable of that name (next += 1, end := 2).
bool continuesAsExpression(Tok after) {
  return after == Tok::Assign || after == Tok::LBracket || after == Tok::Colon || after == Tok::Inc ||
         after == Tok::Dec || after == Tok::PlusEq || after == Tok::MinusEq || after == Tok::StarEq ||
         after == Tok::SlashEq || after == Tok::PercentEq || after == Tok::PowerEq || after == Tok::Arrow;
}

// A word that only ends or divides a block, met where no block is open (a stray ENDDO or NEXT):
// reported as the module loads, not when the function runs.
bool closesNothing(const std::string& w, Tok after) {
  static const char* const kWords[] = {"ENDIF", "ENDDO", "NEXT", "ENDCASE", "ENDFOR", "ENDWHILE", "ENDSEQUENCE",
                                       "ELSE", "ELSEIF", "OTHERWISE", "RECOVER"};
  for (const char* k : kWords)
    if (w == k) return true;
  // END alone or as END <word>; "end" may still name a variable in an expression
  return w == "END" && (after == Tok::Newline || after == Tok::End || after == Tok::Semicolon || after == Tok::Ident);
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
    if (t.kind == Tok::Ident && !continuesAsExpression(peek(1).kind)) {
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
    if (peekWord("CLEAR")) {  // @ row, col CLEAR [TO row2, col2]: the region cleared, the cursor at its corner
      next();
      if (peekWord("TO")) {
        next();
        pos.push_back(expression());
        if (!lex_->accept(Tok::Comma)) fail(peek(), "expected ','");
        pos.push_back(expression());
      }
      s->ex.push_back(callNamed("__ATCLEAR", std::move(pos)));
      endStatement();
      return s;
    }
    s->ex.push_back(callNamed("DEVPOS", std::move(pos)));
    if (peekWord("SAY")) {
      next();
      std::vector<ExPtr> a;
      a.push_back(expression());
      // PICTURE and COLOR in either order: DEVOUTPICT(x, picture [, colour]) or DEVOUT(x [, colour])
      ExPtr picture, colour;
      for (;;) {
        if (!picture && peekWord("PICTURE")) {
          next();
          picture = expression();
        } else if (!colour && peekWord("COLOR")) {
          next();
          colour = expression();
        } else {
          break;
        }
      }
      const char* out = picture ? "DEVOUTPICT" : "DEVOUT";
      if (picture) a.push_back(std::move(picture));
      if (colour) a.push_back(std::move(colour));
      s->ex.push_back(callNamed(out, std::move(a)));
    }
    // GET, PROMPT, a box TO and the like have nothing behind them here: the module is refused
    // rather than run with the clause dropped.
    if (!atEnd()) fail(peek(), "@ ... " + tokText(peek()) + " is not supported");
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
  bool exprLike = continuesAsExpression(after);
  const bool declares = after == Tok::Ident || (after == Tok::Macro && (kw(w, "PRIVATE") || kw(w, "PUBLIC")));
  if (!exprLike && closesNothing(w, after)) fail(t, w + " without the statement it closes");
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
        // FIELD name IN alias: the names would be bound to whatever area is current instead
        if (peekWord("IN")) fail(peek(), w + " ... IN is not supported");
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
  while (peek().kind == Tok::Newline || peek().kind == Tok::Semicolon) next();
  const Token first = peek();
  // a statement before the first CASE would never run: refused rather than dropped
  if (!parseBody({"ENDCASE", "CASE", "OTHERWISE"}, stop).empty()) fail(first, "statement before the first CASE");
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

// SET FILTER TO <condition>: the condition as a block (it keeps the locals it names) with its text
// for DBFILTER(); without a condition the filter goes.
StPtr Compiler::setFilter(int line) {
  if (peekWord("TO")) next();
  if (atEnd()) {
    endStatement();
    return exprStmt(callNamed("DBCLEARFILTER", {}), line);
  }
  const uint32_t start = peek().offset;
  xbase::NodePtr condition = parser_->parseExpression();
  const std::string text(base::trimBlanks(std::string_view(src_).substr(start, lex_->consumedOffset() - start)));
  endStatement();
  std::vector<ExPtr> a;
  if (condition->kind == NodeKind::Macro) {
    // SET FILTER TO &cText: the condition is the text the macro names
    a.push_back(konst(Value()));
    if (condition->kids.empty()) {
      std::vector<ExPtr> name;
      name.push_back(konst(Value::string(condition->name)));
      a.push_back(callNamed("__MVGET", std::move(name)));
    } else {
      a.push_back(cx(*condition->kids[0]));
    }
    return exprStmt(callNamed("DBSETFILTER", std::move(a)), line);
  }
  auto block = std::make_unique<Node>();
  block->kind = NodeKind::Block;
  block->offset = start;
  block->text = "{|| " + text + "}";
  block->kids.push_back(std::move(condition));
  a.push_back(cx(*block));
  a.push_back(konst(Value::string(text)));
  return exprStmt(callNamed("DBSETFILTER", std::move(a)), line);
}

// SET ORDER TO [TAG] <number or name>: the order of the current area; without one, the natural order.
StPtr Compiler::setOrder(int line) {
  if (peekWord("TO")) next();
  std::vector<ExPtr> a;
  if (atEnd()) {
    a.push_back(konst(Value::integer(0)));
  } else {
    // after TAG a bare word is the tag's name; otherwise a number or a name is evaluated
    const bool tag = peekWord("TAG") && peek(1).kind != Tok::Newline && peek(1).kind != Tok::End;
    if (tag) next();
    a.push_back(tag && peek().kind == Tok::Ident && peek(1).kind != Tok::LParen ? konst(Value::string(next().text))
                                                                                : expression());
    if (peekWord("OF")) {  // the index file: tags are found in every open one
      next();
      if (peek().kind == Tok::Ident) next();
      else expression();
    }
  }
  endStatement();
  return exprStmt(callNamed("ORDSETFOCUS", std::move(a)), line);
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
  // SET COLOR TO W+/B,N/W*,,GR/N: a bare colour list (colour letters, numbers, "+", "*",
  // "/" and commas, parts may be empty) is its own text, not arithmetic on variables; anything
  // else, as (cVar), is an expression. With nothing after TO the text is empty: the default.
  auto bareColours = [&](std::string& text) {
    int n = 0;
    for (;; ++n) {
      const Token& t = peek(n);
      if (t.kind == Tok::Newline || t.kind == Tok::Semicolon || t.kind == Tok::End) break;
      const std::string_view raw = t.raw(src_);
      const bool part = t.kind == Tok::Comma || t.kind == Tok::Slash || t.kind == Tok::Plus || t.kind == Tok::Star ||
                        (t.kind == Tok::Ident && raw.find_first_not_of("BGRWNIUXbgrwniux") == raw.npos) ||
                        (t.kind == Tok::Number && raw.find_first_not_of("0123456789") == raw.npos);
      if (!part) return false;
    }
    if (n > 0) {
      const size_t start = peek().offset, end = size_t(peek(n - 1).offset) + peek(n - 1).length;
      text = std::string_view(src_).substr(start, end - start);
    }
    while (!atEnd()) next();
    return true;
  };
  if (w == "SET") {
    next();
    const Token nameTok = peek();
    std::string what = ident("a SET name");
    // Only settings the session keeps and something reads; any other SET (RELATION, INDEX, KEY...)
    // would leave the script running on data it did not ask for, so it refuses to compile.
    // (a name may be cut to four letters; PRINT is a short PRINTER)
    static const char* const kCarriedOut[] = {
        "FILTER", "ORDER", "EXACT", "DELETED", "SOFTSEEK", "EXCLUSIVE", "DATE", "DATEFORMAT", "CENTURY", "EPOCH",
        "DECIMALS", "CONSOLE", "ALTERNATE", "EXTRA", "PRINTER", "DEVICE", "MARGIN", "COLOR", "COLOUR", "TYPEAHEAD",
        "EVENTMASK"};
    const auto known = std::find_if(std::begin(kCarriedOut), std::end(kCarriedOut),
                                    [&](const char* k) { return kw(what, k); });
    if (known == std::end(kCarriedOut)) fail(nameTok, "SET " + what + " is not supported");
    what = *known;
    if (what == "FILTER") return setFilter(line);
    if (what == "ORDER") return setOrder(line);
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
        if (xbase::Settings style; !style.setDateStyle(peek().text))
          fail(peek(), "SET DATE " + peek().text + " is not supported");
        a.push_back(konst(Value::string(next().text)));
      }
    } else if (peekWord("ON") || peekWord("OFF")) {
      a.push_back(konst(Value::logical(next().text == "ON")));
    } else if (peekWord("TO")) {
      next();
      // the output files of these are never opened: the command would pass with no file written
      if ((what == "ALTERNATE" || what == "EXTRA" || what == "PRINTER") && !atEnd())
        fail(nameTok, "SET " + what + " TO a file is not supported");
      if (what == "DEVICE" && peek().kind == Tok::Ident && peek(1).kind != Tok::LParen)
        a.push_back(konst(Value::string(next().text)));  // SET DEVICE TO PRINTER: the word itself
      else if (std::string colours; (what == "COLOR" || what == "COLOUR") && bareColours(colours))
        a.push_back(konst(Value::string(colours)));
      else if (!atEnd()) a.push_back(expression());
    } else if (!atEnd()) {
      a.push_back(expression());
    }
    if (!atEnd()) fail(peek(), "SET " + what + " ... " + tokText(peek()) + " is not supported");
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
      const Token clause = peek();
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
      } else {
        fail(clause, "USE ... " + k + " is not supported");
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

}  // namespace zorv::vm::compiler
