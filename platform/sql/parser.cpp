/*
 * Builds syntax trees from SQL text by recursive descent, and writes trees back as text through
 * dump(). The constructor of Parser tokenizes the whole text; its methods then walk the tokens
 * with one shared position, a method for each clause and one for each level of operator
 * precedence. Expressions go down from orExpr() to primary(), which climbs back to expression()
 * for parentheses and to select() for subqueries. Parameters are gathered in a list as they are
 * met and handed over with their statement. Errors throw SqlError, so a parse yields a full result
 * or none.
 */
#include "platform/sql/parser.h"

#include <cstdlib>
#include <unordered_set>

#include "platform/base/dates.h"
#include "platform/base/text.h"
#include "platform/sql/error.h"
#include "platform/sql/lexer.h"

namespace zorv::sql {

namespace {

// These words cannot serve as a name or as an alias written without AS. That is what ends a table
// reference: in "FROM t WHERE ..." the word WHERE would otherwise become the alias of t.
const std::unordered_set<std::string>& reserved() {
  static const std::unordered_set<std::string> words = {
      "SELECT", "FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INTO", "AS", "ON",
      "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS", "AND", "OR", "NOT", "IN",
      "BETWEEN", "LIKE", "IS", "NULL", "DISTINCT", "TOP", "BY", "ASC", "DESC", "EXISTS",
      "VALUES", "SET", "ALL", "PERCENT", "NOFILTER", "READWRITE"};
  return words;
}

bool isAggregate(const std::string& n) {
  return n == "COUNT" || n == "SUM" || n == "AVG" || n == "MIN" || n == "MAX" || n == "CNT";
}

// Holds a view of the text, which must stay alive as long as the parser. The token vector does not
// change after construction, so references returned by peek() and next() remain valid while the
// position moves on; many methods below keep one across further calls.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text), toks_(tokenize(text)) {}

  // Parses a sequence of statements. A leading parameter line is skipped, and stray semicolons
  // between statements are passed over, so an empty text gives an empty vector.
  std::vector<Statement> script() {
    std::vector<Statement> out;
    if (peek().isKeyword("LPARAMETERS") || peek().isKeyword("PARAMETERS")) skipLine();
    while (peek().kind != Tok::End) {
      if (accept(Tok::Semicolon)) continue;
      out.push_back(statement());
      // Statements end at ";" or where the next one begins (program lines end without one).
      if (peek().kind != Tok::End && peek().kind != Tok::Semicolon && !startsStatement(peek()))
        fail(peek(), sqlText("ожидается конец запроса"));
    }
    return out;
  }

  // Accepts one statement with at most one ";" after it; a second statement is an error.
  Statement single() {
    Statement s = statement();
    accept(Tok::Semicolon);
    if (peek().kind != Tok::End) fail(peek(), sqlText("лишний текст после запроса"));
    return s;
  }

  ExprPtr condition() {
    params_.clear();
    ExprPtr e = expression();
    if (peek().kind != Tok::End) fail(peek(), sqlText("лишний текст после условия"));
    // A bare expression has no Statement to carry parameter names, so a "?" in it is refused.
    if (!params_.empty()) throw SqlError(ErrorCode::Syntax, sqlText("Условие, заданное текстом, не принимает параметров"), 1);
    return e;
  }

 private:
  Statement statement() {
    // The list starts afresh for each statement, so parameter indexes begin at 0 in every
    // statement of a script.
    params_.clear();
    Statement s;
    const Token& t = peek();
    if (t.isKeyword("SELECT")) {
      s.body = std::move(*select(true));
    } else if (t.isKeyword("INSERT")) {
      s.body = insert();
    } else if (t.isKeyword("UPDATE")) {
      s.body = update();
    } else if (t.isKeyword("DELETE")) {
      s.body = del();
    } else {
      fail(t, sqlText("ожидается SELECT, INSERT, UPDATE или DELETE"));
    }
    s.params = std::move(params_);
    return s;
  }

  static bool startsStatement(const Token& t) {
    return t.isKeyword("SELECT") || t.isKeyword("INSERT") || t.isKeyword("UPDATE") || t.isKeyword("DELETE");
  }

  // --- tokens
  const Token& peek(int ahead = 0) const {
    // Looking past the end yields the End token, so callers may ask for peek(2) without checking
    // how much is left.
    size_t i = pos_ + size_t(ahead);
    return toks_[i < toks_.size() ? i : toks_.size() - 1];
  }
  const Token& next() {
    const Token& t = toks_[pos_];
    // The position stays on End once it gets there, so a further next() returns End again.
    if (pos_ + 1 < toks_.size()) ++pos_;
    return t;
  }
  bool accept(Tok k) {
    if (peek().kind != k) return false;
    next();
    return true;
  }
  bool acceptWord(std::string_view w) {
    if (!peek().isKeyword(w)) return false;
    next();
    return true;
  }
  const Token& expect(Tok k, const char* what) {
    if (peek().kind != k) fail(peek(), sqlText("ожидается ") + sqlText(what));
    return next();
  }
  void expectWord(std::string_view w) {
    if (!acceptWord(w)) fail(peek(), sqlText("ожидается ") + std::string(w));
  }
  [[noreturn]] void fail(const Token& at, const std::string& what) const {
    // The token is quoted as it stands in the source, not in its upper-case form.
    std::string tok = tokenDisplay(text_, at);
    throw SqlError(ErrorCode::Syntax,
                   sqlText("Синтаксическая ошибка в позиции ") + std::to_string(at.offset + 1) + sqlText(" около \"") + tok + "\": " + what,
                   int(at.offset + 1), tok);
  }
  void skipLine() {
    // Line breaks are not tokens, so the end of the line is searched in the text from the current
    // token on. Tokens that start before it are dropped; with no line break, everything up to End
    // is.
    size_t lineEnd = text_.find('\n', peek().offset);
    while (peek().kind != Tok::End && (lineEnd == std::string_view::npos || peek().offset < lineEnd)) next();
  }
  // A name that is not a reserved word.
  bool plainIdent(const Token& t) const { return t.kind == Tok::Ident && !reserved().count(t.text); }
  // Returns the upper-case form, used for columns and aliases; rawName() below keeps the spelling
  // of the source, used for tables and INTO targets.
  std::string name(const char* what) {
    if (!plainIdent(peek())) fail(peek(), sqlText("ожидается ") + sqlText(what));
    return next().text;
  }
  std::string rawName(const Token& t) const { return std::string(text_.substr(t.offset, t.length)); }

  // --- SELECT
  std::shared_ptr<Select> select(bool top) {
    // `top` is true for a SELECT that is a statement by itself and false for one inside another
    // statement, where INTO is refused.
    auto sel = std::make_shared<Select>();
    selectCore(*sel);
    // The parts are read by selectCore(), which knows neither ORDER BY nor INTO. An ORDER BY after
    // the last part is therefore stored on the first SELECT and belongs to the whole union.
    while (acceptWord("UNION")) {
      Select::UnionPart part;
      part.all = acceptWord("ALL");
      bool paren = accept(Tok::LParen);
      if (!peek().isKeyword("SELECT")) fail(peek(), sqlText("ожидается SELECT после UNION"));
      part.select = std::make_shared<Select>();
      selectCore(*part.select);
      if (paren) expect(Tok::RParen, "\")\"");
      sel->unions.push_back(std::move(part));
    }
    if (acceptWord("ORDER")) {
      expectWord("BY");
      do {
        OrderItem it;
        it.expr = expression();
        if (acceptWord("DESC")) it.desc = true;
        else acceptWord("ASC");
        // ASC is consumed above without a trace, as it is the default.
        sel->orderBy.push_back(std::move(it));
      } while (accept(Tok::Comma));
    }
    if (top && peek().isKeyword("INTO")) into(*sel);
    if (!top && peek().isKeyword("INTO")) fail(peek(), sqlText("INTO недопустимо во вложенном запросе"));
    return sel;
  }

  void into(Select& sel) {
    expectWord("INTO");
    if (acceptWord("CURSOR")) sel.into = IntoKind::Cursor;
    else if (acceptWord("TABLE") || acceptWord("DBF")) sel.into = IntoKind::Table;
    else fail(peek(), sqlText("ожидается CURSOR или TABLE"));
    // A quoted name can hold characters that an identifier cannot.
    if (peek().kind == Tok::String) sel.intoName = next().text;
    else sel.intoName = rawName(expect(Tok::Ident, "имя"));
    // Both words are accepted in either order and leave nothing in the tree.
    while (acceptWord("NOFILTER") || acceptWord("READWRITE")) {
    }
  }

  void selectCore(Select& sel) {
    expectWord("SELECT");
    if (acceptWord("DISTINCT")) sel.distinct = true;
    else acceptWord("ALL");
    if (acceptWord("TOP")) {
      const Token& n = expect(Tok::Number, "число после TOP");
      char* end = nullptr;
      // strtoll stops at the first character that is no digit, so "1.5" and "1e3" leave *end
      // non-zero and are refused, as is 0. A hex number works, because the lexer has already
      // turned it into decimal digits.
      long long v = std::strtoll(n.text.c_str(), &end, 10);
      if (*end || v <= 0) fail(n, sqlText("после TOP нужно целое положительное число"));
      sel.top = v;
      if (acceptWord("PERCENT")) sel.topPercent = true;
    }
    do sel.items.push_back(selectItem());
    while (accept(Tok::Comma));
    if (acceptWord("FROM")) {
      sel.from.push_back(tableRef(JoinKind::First));
      // Builds a flat list in source order, where each table carries the kind of join that ties it
      // to those before it. "FROM a, b JOIN c ON ..." gives First, Cross, Inner.
      for (;;) {
        if (accept(Tok::Comma)) {
          sel.from.push_back(tableRef(JoinKind::Cross));
          continue;
        }
        JoinKind k;
        // The branches that do not set k continue, throw or break, so k has a value at tableRef(k)
        // below.
        if (acceptWord("JOIN")) k = JoinKind::Inner;
        else if (peek().isKeyword("INNER") && peek(1).isKeyword("JOIN")) next(), next(), k = JoinKind::Inner;
        else if (peek().isKeyword("LEFT")) {
          next();
          acceptWord("OUTER");
          expectWord("JOIN");
          k = JoinKind::Left;
        } else if (peek().isKeyword("RIGHT") || peek().isKeyword("FULL")) {
          // Named here for a clear message; otherwise the word would be reported as unexpected
          // text after the query.
          throw SqlError(ErrorCode::Unsupported, sqlText("Соединения RIGHT и FULL не поддерживаются"),
                         int(peek().offset + 1), peek().text);
        } else if (peek().isKeyword("CROSS") && peek(1).isKeyword("JOIN")) {
          next(), next();
          sel.from.push_back(tableRef(JoinKind::Cross));
          continue;
        } else {
          // Any other word ends the list and is left for the WHERE, GROUP and HAVING tests or for
          // the caller.
          break;
        }
        TableRef t = tableRef(k);
        // ON is required for the inner and left joins; a comma and CROSS JOIN have gone round the
        // loop before this point.
        expectWord("ON");
        t.on = expression();
        sel.from.push_back(std::move(t));
      }
    }
    if (acceptWord("WHERE")) sel.where = expression();
    if (acceptWord("GROUP")) {
      expectWord("BY");
      do sel.groupBy.push_back(expression());
      while (accept(Tok::Comma));
    }
    if (acceptWord("HAVING")) sel.having = expression();
  }

  SelectItem selectItem() {
    SelectItem it;
    if (accept(Tok::Star)) {
      it.star = true;
      return it;
    }
    // Three tokens are needed to tell "t.*" from the column "t.x" and from the product "t * 2".
    if (peek().kind == Tok::Ident && peek(1).kind == Tok::Dot && peek(2).kind == Tok::Star) {
      it.star = true;
      it.starOf = next().text;
      next(), next();
      return it;
    }
    it.expr = expression();
    // After AS a name must follow, and a reserved word is an error. Without AS a reserved word
    // just means that there is no alias, so "SELECT a FROM t" reads FROM as the next clause.
    if (acceptWord("AS")) it.alias = name("имя столбца после AS");
    else if (plainIdent(peek())) it.alias = next().text;
    return it;
  }

  // With allowAlias false the word after the table is left to the caller; INSERT, UPDATE and
  // DELETE read their tables this way.
  TableRef tableRef(JoinKind k, bool allowAlias = true) {
    TableRef t;
    t.join = k;
    t.offset = peek().offset;
    if (peek().kind == Tok::String) {
      t.name = next().text;
    } else {
      const Token& first = peek();
      if (!plainIdent(first)) fail(first, sqlText("ожидается имя таблицы"));
      next();
      t.name = rawName(first);
      // The lexer has one kind for "!" and NOT, so the mark between database and table arrives as
      // Tok::Not. In "db!orders" the first name moves to `database` and the second takes its
      // place.
      if (accept(Tok::Not)) {  // database!table
        t.database = t.name;
        const Token& tn = peek();
        if (!plainIdent(tn)) fail(tn, sqlText("ожидается имя таблицы после \"!\""));
        next();
        t.name = rawName(tn);
      }
    }
    if (allowAlias && acceptWord("AS")) t.alias = name("псевдоним после AS");
    else if (allowAlias && plainIdent(peek())) t.alias = next().text;
    // The alias is thus filled in even when none was written: Orders gets ORDERS, and db!orders
    // gets ORDERS without the database.
    if (t.alias.empty()) t.alias = base::asciiUpper(t.name);
    return t;
  }

  // --- INSERT / UPDATE / DELETE
  Insert insert() {
    expectWord("INSERT");
    expectWord("INTO");
    Insert ins;
    ins.table = tableRef(JoinKind::First, false);
    if (accept(Tok::LParen)) {
      do ins.columns.push_back(name("имя столбца"));
      while (accept(Tok::Comma));
      expect(Tok::RParen, "\")\"");
    }
    if (acceptWord("VALUES")) {
      expect(Tok::LParen, "\"(\"");
      do ins.values.push_back(expression());
      while (accept(Tok::Comma));
      expect(Tok::RParen, "\")\"");
      // The counts can be compared only when columns are listed; without a list the number of
      // columns is not known from the text.
      if (!ins.columns.empty() && ins.columns.size() != ins.values.size())
        fail(peek(), sqlText("число значений не совпадает с числом столбцов"));
    } else if (peek().isKeyword("SELECT")) {
      // Called as a nested query, so an INTO at its end is an error.
      ins.select = select(false);
    } else {
      fail(peek(), sqlText("ожидается VALUES или SELECT"));
    }
    return ins;
  }

  Update update() {
    expectWord("UPDATE");
    Update u;
    u.table = tableRef(JoinKind::First, false);
    expectWord("SET");
    do {
      Assignment a;
      a.column = name("имя столбца");
      // The qualifier is read and dropped: "SET a.qty = 1" stores QTY.
      if (accept(Tok::Dot)) a.column = name("имя столбца");  // alias.column
      // This takes the first "=" as the assignment. Later ones belong to the value, so "SET a = b
      // = 1" assigns the result of comparing b with 1.
      expect(Tok::Eq, "\"=\"");
      a.value = expression();
      u.set.push_back(std::move(a));
    } while (accept(Tok::Comma));
    if (acceptWord("WHERE")) u.where = expression();
    return u;
  }

  Delete del() {
    expectWord("DELETE");
    expectWord("FROM");
    Delete d;
    d.table = tableRef(JoinKind::First, false);
    if (acceptWord("WHERE")) d.where = expression();
    return d;
  }

  // --- expressions
  ExprPtr make(ExprKind k, const Token& at) {
    // The offset is kept on the node so that later errors can point into the text.
    auto e = std::make_unique<Expr>();
    e->kind = k;
    e->offset = at.offset;
    return e;
  }
  // Without b the node has one child, as for NOT, a sign or IS NULL. Callers that need a third
  // child append it themselves.
  ExprPtr make2(ExprKind k, const Token& at, ExprPtr a, ExprPtr b = nullptr) {
    auto e = make(k, at);
    e->kids.push_back(std::move(a));
    if (b) e->kids.push_back(std::move(b));
    return e;
  }

  void enter(const Token& at) {
    // Bounds the recursion, so that deeply nested input gives an error instead of exhausting the
    // stack. Expressions, prefix operators and calls each take a level, so a call inside a call's
    // argument costs two. Whoever calls enter() lowers the depth afterwards; a throw abandons the
    // parse, so the count need not be restored then.
    if (++depth_ > 200) fail(at, sqlText("слишком глубокая вложенность выражения"));
  }

  ExprPtr expression() {
    enter(peek());
    ExprPtr e = orExpr();
    --depth_;
    return e;
  }

  ExprPtr orExpr() {
    // Each level first parses an operand of the next tighter level and then loops over its own
    // operator, folding to the left. "a OR b AND c" gives (A OR (B AND C)), because andExpr() has
    // taken both b and c before this loop goes on.
    ExprPtr l = andExpr();
    while (peek().kind == Tok::Or || peek().isKeyword("OR")) {
      const Token& t = next();
      l = make2(ExprKind::Or, t, std::move(l), andExpr());
    }
    return l;
  }
  ExprPtr andExpr() {
    ExprPtr l = notExpr();
    while (peek().kind == Tok::And || peek().isKeyword("AND")) {
      const Token& t = next();
      l = make2(ExprKind::And, t, std::move(l), notExpr());
    }
    return l;
  }
  ExprPtr notExpr() {
    // The words NOT EXISTS are left to primary(), which makes one Exists node with its flag set.
    // Written as "!" or .NOT., the negation becomes a Not node around the Exists.
    if (peek().kind == Tok::Not || (peek().isKeyword("NOT") && !peek(1).isKeyword("EXISTS"))) {
      const Token& t = next();
      enter(t);
      // The operand is read at this same level, so NOT covers a whole comparison: "NOT a = b" is
      // NOT (a = b).
      ExprPtr e = make2(ExprKind::Not, t, notExpr());
      --depth_;
      return e;
    }
    return comparison();
  }

  ExprPtr comparison() {
    ExprPtr l = additive();
    // Comparisons chain to the left: "a = b = c" becomes ((A = B) = C).
    for (;;) {
      const Token& t = peek();
      BinOp op;
      switch (t.kind) {
        case Tok::Eq: op = BinOp::Eq; break;
        case Tok::EqEq: op = BinOp::ExactEq; break;
        case Tok::Ne: op = BinOp::Ne; break;
        case Tok::Lt: op = BinOp::Lt; break;
        case Tok::Le: op = BinOp::Le; break;
        case Tok::Gt: op = BinOp::Gt; break;
        case Tok::Ge: op = BinOp::Ge; break;
        case Tok::Dollar: op = BinOp::Contains; break;
        default: {
          bool negated = false;
          // A NOT here is taken on trial, since IN, BETWEEN or LIKE has to follow it. If none
          // does, the position is put back below and the caller sees the NOT again.
          size_t save = pos_;
          if (t.isKeyword("NOT")) next(), negated = true;
          if (peek().isKeyword("IN")) {
            l = inExpr(std::move(l), negated);
            continue;
          }
          if (peek().isKeyword("BETWEEN")) {
            const Token& b = next();
            // The bounds are read by additive(), which stops at AND. A wider level would swallow
            // the AND that separates them. The children end up as value, low bound, high bound.
            ExprPtr lo = additive();
            expectWord("AND");
            ExprPtr hi = additive();
            auto e = make2(ExprKind::Between, b, std::move(l), std::move(lo));
            e->kids.push_back(std::move(hi));
            e->flag = negated;
            l = std::move(e);
            continue;
          }
          if (peek().isKeyword("LIKE")) {
            const Token& k = next();
            l = make2(ExprKind::Like, k, std::move(l), additive());
            l->flag = negated;
            continue;
          }
          if (!negated && peek().isKeyword("IS")) {
            const Token& k = next();
            // Here NOT comes after the keyword, so the flag is taken from this word and not from
            // `negated`, which the test above requires to be false.
            bool n = acceptWord("NOT");
            expectWord("NULL");
            l = make2(ExprKind::IsNull, k, std::move(l));
            l->flag = n;
            continue;
          }
          pos_ = save;
          return l;
        }
      }
      // t still refers to the operator's token after this step, as the token vector does not move.
      next();
      auto e = make2(ExprKind::Binary, t, std::move(l), additive());
      e->op = op;
      l = std::move(e);
    }
  }

  ExprPtr inExpr(ExprPtr l, bool negated) {
    const Token& t = next();  // IN
    expect(Tok::LParen, "\"(\" после IN");
    ExprPtr e;
    // In both forms child 0 is the value being tested. A list follows as children 1 and up, while
    // a query goes to `sub`.
    if (peek().isKeyword("SELECT")) {
      e = make2(ExprKind::InSelect, t, std::move(l));
      e->sub = select(false);
    } else {
      e = make2(ExprKind::InList, t, std::move(l));
      do e->kids.push_back(expression());
      while (accept(Tok::Comma));
    }
    expect(Tok::RParen, "\")\"");
    e->flag = negated;
    return e;
  }

  ExprPtr additive() {
    // Folds to the left, which matters for subtraction: "a - b - c" is ((A - B) - C).
    ExprPtr l = multiplicative();
    while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
      const Token& t = next();
      auto e = make2(ExprKind::Binary, t, std::move(l), multiplicative());
      e->op = t.kind == Tok::Plus ? BinOp::Add : BinOp::Sub;
      l = std::move(e);
    }
    return l;
  }
  ExprPtr multiplicative() {
    ExprPtr l = power();
    while (peek().kind == Tok::Star || peek().kind == Tok::Slash || peek().kind == Tok::Percent) {
      const Token& t = next();
      auto e = make2(ExprKind::Binary, t, std::move(l), power());
      e->op = t.kind == Tok::Star ? BinOp::Mul : t.kind == Tok::Slash ? BinOp::Div : BinOp::Mod;
      l = std::move(e);
    }
    return l;
  }
  ExprPtr power() {
    // Powers fold to the left as well, so 2^3^2 is (2^3)^2, or 64. Signs are read in unary() and
    // bind tighter: -2^2 is (-2)^2, or 4.
    ExprPtr l = unary();
    while (peek().kind == Tok::Power) {
      const Token& t = next();
      auto e = make2(ExprKind::Binary, t, std::move(l), unary());
      e->op = BinOp::Pow;
      l = std::move(e);
    }
    return l;
  }
  ExprPtr unary() {
    if (peek().kind == Tok::Minus || peek().kind == Tok::Plus) {
      const Token& t = next();
      enter(t);
      auto e = make2(ExprKind::Unary, t, unary());
      --depth_;
      e->op = t.kind == Tok::Minus ? BinOp::Neg : BinOp::Pos;
      return e;
    }
    // Reached where an operand is expected after another operator, as in "a = !b"; a negation at
    // the start of a condition was taken by notExpr(). Here it covers the single operand and not a
    // comparison.
    if (peek().kind == Tok::Not) {
      const Token& t = next();
      enter(t);
      auto e = make2(ExprKind::Not, t, unary());
      --depth_;
      return e;
    }
    return primary();
  }

  int32_t dateLiteral(const Token& t) {
    const std::string& s = t.text;
    // The lexer has trimmed the spaces, so these are the ways to write an empty date. This is the
    // one path that returns 0.
    if (s.empty() || s == "/" || s == "." || s == "-" || s == "^") return 0;
    int y = 0, m = 0, d = 0;
    char sep1 = 0, sep2 = 0;
    bool ok = false;
    // With "^" the order is year, month, day, with "-", "/" or "." used twice alike. Without it
    // the text must be day.month.year with dots. {^2024-03-05} and {05.03.2024} are the same day.
    if (s[0] == '^') {
      ok = std::sscanf(s.c_str() + 1, "%d%c%d%c%d", &y, &sep1, &m, &sep2, &d) == 5;
      ok = ok && (sep1 == '-' || sep1 == '/' || sep1 == '.') && sep2 == sep1;
    } else {
      ok = std::sscanf(s.c_str(), "%d%c%d%c%d", &d, &sep1, &m, &sep2, &y) == 5;
      ok = ok && sep1 == '.' && sep2 == '.';  // dd.mm.yyyy
    }
    // A zero from the conversion marks a failure here, so it has to be told apart from the empty
    // date handled above.
    int32_t j = ok ? base::julianFromYmd(y, m, d) : 0;
    if (!j) fail(t, sqlText("неверная дата"));
    return j;
  }

  ExprPtr primary() {
    const Token& t = peek();
    switch (t.kind) {
      case Tok::Number: {
        next();
        auto e = make(ExprKind::Number, t);
        // The digits are kept as text; no conversion takes place in the parser.
        e->text = t.text;
        return e;
      }
      case Tok::String: {
        next();
        auto e = make(ExprKind::String, t);
        e->text = t.text;
        return e;
      }
      case Tok::Date: {
        next();
        auto e = make(ExprKind::Date, t);
        e->julian = dateLiteral(t);
        return e;
      }
      case Tok::True:
      case Tok::False: {
        next();
        auto e = make(ExprKind::Logical, t);
        e->flag = t.kind == Tok::True;
        return e;
      }
      case Tok::Param: {
        next();
        auto e = make(ExprKind::Param, t);
        e->name = t.text;
        // Parameters are numbered by their place in the text, not by name: "?a + ?a" gives indexes
        // 0 and 1 and two entries in the list.
        e->index = int(params_.size());
        params_.push_back(t.text);
        return e;
      }
      case Tok::LParen: {
        next();
        // Parentheses around SELECT make a scalar subquery. Around an expression they leave no
        // node of their own; the grouping shows in the shape of the tree.
        if (peek().isKeyword("SELECT")) {
          auto e = make(ExprKind::Scalar, t);
          e->sub = select(false);
          expect(Tok::RParen, "\")\"");
          return e;
        }
        ExprPtr e = expression();
        expect(Tok::RParen, "\")\"");
        return e;
      }
      case Tok::Ident: {
        if (t.text == "NULL") {
          next();
          return make(ExprKind::Null, t);
        }
        if (t.text == "EXISTS" || (t.text == "NOT" && peek(1).isKeyword("EXISTS"))) {
          // The flag carries the negation, and the node's offset is that of EXISTS even when NOT
          // stands before it.
          bool negated = t.text == "NOT";
          if (negated) next();
          const Token& ex = next();
          expect(Tok::LParen, "\"(\" после EXISTS");
          if (!peek().isKeyword("SELECT")) fail(peek(), sqlText("ожидается SELECT"));
          auto e = make(ExprKind::Exists, ex);
          e->sub = select(false);
          e->flag = negated;
          expect(Tok::RParen, "\")\"");
          return e;
        }
        // LEFT( and RIGHT( where an expression stands are the functions, not joins.
        if (peek(1).kind == Tok::LParen && (!reserved().count(t.text) || t.text == "LEFT" || t.text == "RIGHT"))
          return call();
        // A reserved word in place of a value stops here: in "SELECT FROM t" the error names FROM.
        if (!plainIdent(t)) fail(t, sqlText("ожидается выражение"));
        next();
        auto e = make(ExprKind::Column, t);
        e->name = t.text;
        // The dot is taken only when a name follows it; otherwise it is left for the caller.
        if (peek().kind == Tok::Dot && peek(1).kind == Tok::Ident) {
          next();
          e->qualifier = e->name;
          e->name = next().text;
        } else if (peek().kind == Tok::Minus && peek(1).kind == Tok::Gt && peek(1).offset == peek().offset + 1 &&
                   peek(2).kind == Tok::Ident) {
          // The lexer has no token for "->" and gives Minus and Gt. The offset test above wants
          // them side by side, so "a - > b" is not read as a field.
          next(), next();  // alias->field
          e->qualifier = e->name;
          e->name = next().text;
        }
        return e;
      }
      default:
        fail(t, sqlText("ожидается выражение"));
    }
  }

  ExprPtr call() {
    const Token& t = next();
    next();  // (
    enter(t);
    ExprPtr e;
    std::vector<ExprPtr> args;
    bool distinct = false, star = false;
    // DISTINCT and "*" have a meaning only for the aggregate names. The star is let through for
    // MIN and MAX too, so that the check below can say that it belongs to COUNT; for SUM and AVG
    // it fails as a missing expression.
    if (isAggregate(t.text)) {
      if (acceptWord("DISTINCT")) distinct = true;
      else if (peek().kind == Tok::Star && t.text != "SUM" && t.text != "AVG") next(), star = true;
    }
    if (!star && peek().kind != Tok::RParen) {
      do args.push_back(expression());
      while (accept(Tok::Comma));
    }
    expect(Tok::RParen, "\")\"");
    --depth_;
    std::string fname = t.text == "CNT" ? "COUNT" : t.text;
    // MIN and MAX have two meanings, told apart by the number of arguments: MIN(a) is an aggregate
    // over rows, MIN(a, b) an ordinary call. COUNT, SUM and AVG with another number of arguments
    // are refused below.
    bool aggregate = isAggregate(t.text) && (star || args.size() == 1);
    if (star && fname != "COUNT") fail(t, sqlText("\"*\" допустима только в COUNT(*)"));
    if (isAggregate(t.text) && !aggregate && (fname == "COUNT" || fname == "SUM" || fname == "AVG"))
      fail(t, fname + sqlText(" принимает один аргумент"));
    e = make(aggregate ? ExprKind::Aggregate : ExprKind::Call, t);
    // CNT has become COUNT by now, so later code needs to know one name.
    e->name = fname;
    e->flag = distinct;
    // An Aggregate without children stands for COUNT(*); dump() relies on this.
    e->kids = std::move(args);
    return e;
  }

  std::string_view text_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  // Current nesting, raised by enter() and lowered by its callers.
  int depth_ = 0;
  // Names of the current statement's parameters in order of appearance; empty for a bare "?".
  std::vector<std::string> params_;
};

// --- dump
const char* opName(BinOp op) {
  switch (op) {
    case BinOp::Add: return "+";
    case BinOp::Sub: return "-";
    case BinOp::Mul: return "*";
    case BinOp::Div: return "/";
    case BinOp::Mod: return "%";
    case BinOp::Pow: return "^";
    case BinOp::Eq: return "=";
    case BinOp::ExactEq: return "==";
    case BinOp::Ne: return "<>";
    case BinOp::Lt: return "<";
    case BinOp::Le: return "<=";
    case BinOp::Gt: return ">";
    case BinOp::Ge: return ">=";
    case BinOp::Contains: return "$";
    case BinOp::Neg: return "-";
    case BinOp::Pos: return "+";
  }
  return "?";
}

std::string dumpSelect(const Select& s);

std::string kidsText(const Expr& e, size_t from) {
  // Callers pass 1 for an IN list to leave out the tested value, which is child 0.
  std::string r;
  for (size_t i = from; i < e.kids.size(); ++i) r += (i > from ? "," : "") + dump(*e.kids[i]);
  return r;
}

std::string dumpSelect(const Select& s) {
  // Clauses come out in the order in which select() reads them, with the unions before ORDER BY
  // because the sorting belongs to the whole.
  std::string r = "SELECT";
  if (s.distinct) r += " DISTINCT";
  if (s.top) r += " TOP " + std::to_string(*s.top) + (s.topPercent ? " PERCENT" : "");
  for (size_t i = 0; i < s.items.size(); ++i) {
    const auto& it = s.items[i];
    r += i ? ", " : " ";
    if (it.star) r += it.starOf.empty() ? "*" : it.starOf + ".*";
    else r += dump(*it.expr);
    if (!it.alias.empty()) r += " AS " + it.alias;
  }
  for (size_t i = 0; i < s.from.size(); ++i) {
    const auto& t = s.from[i];
    // Indexed by the number of the JoinKind, so the texts must stay in the order of that enum, and
    // a new kind needs its entry here.
    static const char* kinds[] = {" FROM ", ", ", " JOIN ", " LEFT JOIN "};
    r += kinds[int(t.join)];
    if (!t.database.empty()) r += t.database + "!";
    r += t.name + " " + t.alias;
    if (t.on) r += " ON " + dump(*t.on);
  }
  if (s.where) r += " WHERE " + dump(*s.where);
  for (size_t i = 0; i < s.groupBy.size(); ++i) r += (i ? ", " : " GROUP BY ") + dump(*s.groupBy[i]);
  if (s.having) r += " HAVING " + dump(*s.having);
  for (const auto& u : s.unions) r += std::string(u.all ? " UNION ALL " : " UNION ") + dumpSelect(*u.select);
  for (size_t i = 0; i < s.orderBy.size(); ++i)
    r += (i ? ", " : " ORDER BY ") + dump(*s.orderBy[i].expr) + (s.orderBy[i].desc ? " DESC" : "");
  if (s.into != IntoKind::None) r += (s.into == IntoKind::Cursor ? " INTO CURSOR " : " INTO TABLE ") + s.intoName;
  return r;
}

}  // namespace

std::string dump(const Expr& e) {
  // The flag means negation for IN, EXISTS, BETWEEN, LIKE and IS NULL. Logical uses it as the
  // value and Aggregate as DISTINCT, so those cases read the flag themselves.
  std::string neg = e.flag ? "NOT " : "";
  switch (e.kind) {
    case ExprKind::Null: return "NULL";
    case ExprKind::Number: return e.text;
    case ExprKind::String: return "'" + e.text + "'";
    case ExprKind::Date: return "{" + base::dtos(e.julian) + "}";
    case ExprKind::Logical: return e.flag ? ".T." : ".F.";
    case ExprKind::Column: return e.qualifier.empty() ? e.name : e.qualifier + "." + e.name;
    // Shows the index next to the name, so two uses of one name can be told apart: ?A#0 and ?A#1.
    case ExprKind::Param: return "?" + e.name + "#" + std::to_string(e.index);
    case ExprKind::Unary: return std::string("(") + opName(e.op) + dump(*e.kids[0]) + ")";
    // Every operator gets its parentheses, which makes precedence visible: "a + b * c" prints as
    // (A + (B * C)).
    case ExprKind::Binary: return "(" + dump(*e.kids[0]) + " " + opName(e.op) + " " + dump(*e.kids[1]) + ")";
    case ExprKind::And: return "(" + dump(*e.kids[0]) + " AND " + dump(*e.kids[1]) + ")";
    case ExprKind::Or: return "(" + dump(*e.kids[0]) + " OR " + dump(*e.kids[1]) + ")";
    case ExprKind::Not: return "(NOT " + dump(*e.kids[0]) + ")";
    case ExprKind::Call: return e.name + "(" + kidsText(e, 0) + ")";
    case ExprKind::Aggregate:
      return e.name + "(" + (e.flag ? "DISTINCT " : "") + (e.kids.empty() ? "*" : kidsText(e, 0)) + ")";
    case ExprKind::InList: return "(" + dump(*e.kids[0]) + " " + neg + "IN (" + kidsText(e, 1) + "))";
    case ExprKind::InSelect: return "(" + dump(*e.kids[0]) + " " + neg + "IN (" + dumpSelect(*e.sub) + "))";
    case ExprKind::Exists: return "(" + neg + "EXISTS (" + dumpSelect(*e.sub) + "))";
    case ExprKind::Between:
      return "(" + dump(*e.kids[0]) + " " + neg + "BETWEEN " + dump(*e.kids[1]) + " AND " + dump(*e.kids[2]) + ")";
    case ExprKind::Like: return "(" + dump(*e.kids[0]) + " " + neg + "LIKE " + dump(*e.kids[1]) + ")";
    case ExprKind::IsNull: return "(" + dump(*e.kids[0]) + " IS " + neg + "NULL)";
    case ExprKind::Scalar: return "(" + dumpSelect(*e.sub) + ")";
  }
  return "?";
}

std::string dump(const Statement& st) {
  // One overload for each statement type. std::visit demands that all alternatives be covered, so
  // a new type will not compile until it has its own overload.
  struct V {
    std::string operator()(const Select& s) const { return dumpSelect(s); }
    std::string operator()(const Insert& i) const {
      std::string r = "INSERT INTO " + i.table.name;
      if (!i.columns.empty()) {
        r += " (";
        for (size_t k = 0; k < i.columns.size(); ++k) r += (k ? "," : "") + i.columns[k];
        r += ")";
      }
      // The SELECT form returns here; what follows is for VALUES.
      if (i.select) return r + " " + dumpSelect(*i.select);
      r += " VALUES (";
      for (size_t k = 0; k < i.values.size(); ++k) r += (k ? "," : "") + dump(*i.values[k]);
      return r + ")";
    }
    std::string operator()(const Update& u) const {
      std::string r = "UPDATE " + u.table.name + " SET ";
      for (size_t k = 0; k < u.set.size(); ++k) r += (k ? ", " : "") + u.set[k].column + " = " + dump(*u.set[k].value);
      if (u.where) r += " WHERE " + dump(*u.where);
      return r;
    }
    std::string operator()(const Delete& d) const {
      return "DELETE FROM " + d.table.name + (d.where ? " WHERE " + dump(*d.where) : "");
    }
  };
  return std::visit(V{}, st.body);
}

// Each entry point makes its own Parser, whose constructor tokenizes the whole text first. A
// malformed token near the end is therefore reported even when an earlier statement has a grammar
// error.
Statement parseStatement(std::string_view text) { return Parser(text).single(); }

ExprPtr parseCondition(std::string_view text) { return Parser(text).condition(); }

std::vector<Statement> parseScript(std::string_view text) { return Parser(text).script(); }

}  // namespace zorv::sql
