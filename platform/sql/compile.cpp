// Binding a parsed statement to its sources: names resolved, literals made values, functions
// found, output columns typed, conditions placed at the join level that decides them.
#include <algorithm>
#include <cstdlib>

#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/sql/guard.h"
#include "platform/sql/otherdatabases.h"
#include "platform/sql/query.h"

namespace zorv::sql::detail {

// Turns the syntax tree into a Query whose nodes hold source and field numbers instead of names.
// compileSelect drives it: it opens the tables, then binds output columns, conditions, grouping,
// unions and order in that sequence, since each step needs what the earlier ones put into the
// Query. compile works down an expression and calls compileSelect again for a subselect, passing
// the current Query as the outer one, so that resolveColumn can search outwards. Lists of raw
// pointers in the Query point to nodes owned by its output columns, conjuncts, groupOwned or
// having, so a node must live as long as the Query.
BoundExprPtr Compiler::literal(const Expr& e) {
  auto n = std::make_unique<BoundExpr>();
  n->kind = e.kind;
  n->offset = e.offset;
  switch (e.kind) {
    case ExprKind::Number: {
      size_t dot = e.text.find('.');
      bool hasExp = e.text.find_first_of("eE") != std::string::npos;
      // Fewer than 18 digits always fit in int64_t, so std::stoll cannot overflow here; longer
      // numbers are read by parseNumber below.
      if (dot == std::string::npos && !hasExp && e.text.size() < 18) {
        n->lit = Value::integer(std::stoll(e.text));
      } else {
        // Decimals are the digits after the point: "12.50" has its dot at 2 and 5 characters, so 5
        // - 2 - 1 = 2. A number with an exponent, such as "1.5e3", gets 0.
        int dec = dot == std::string::npos || hasExp ? 0 : int(e.text.size() - dot - 1);
        auto v = base::parseNumber(e.text);
        if (!v) failAt(ErrorCode::Syntax, sqlText("Неверное число ") + e.text, e.offset, e.text);
        n->lit = Value::number(*v, dec);
      }
      break;
    }
    case ExprKind::String: n->lit = Value::string(e.text); break;
    case ExprKind::Date: n->lit = Value::date(e.julian); break;
    case ExprKind::Logical: n->lit = Value::logical(e.flag); break;
    default: break;
  }
  return n;
}

// A column name: "q.name", or "name" searched in every source of this query, then outwards.
bool Compiler::resolveColumn(Query& q, const std::string& qualifier, const std::string& name, BoundExpr& n) {
  // Counts the steps outwards: 0 is this query, 1 the one around it. The column keeps the number,
  // and staticType climbs the same number of outer links to find its source.
  int depth = 0;
  for (Query* qq = &q; qq; qq = qq->outer, ++depth) {
    int found = 0;
    for (size_t i = 0; i < qq->src.size(); ++i) {
      Source& s = qq->src[i];
      if (!qualifier.empty() && s.alias != qualifier) continue;
      int f = s.t->fieldIndex(name);
      // A name the table itself does not have is put to the database, which may know the field
      // under another name; an empty answer means it does not.
      if (f < 0) {
        std::string shortName = s.db->fieldName(s.alias, name);
        if (!shortName.empty()) f = s.t->fieldIndex(shortName);
      }
      if (f < 0) continue;
      // Checked before the column is bound, so no expression can name the secret field. A negative
      // s.secret matches nothing, because f is at least 0 here.
      if (f == s.secret) refuseSecretRead(qualifier.empty() ? name : qualifier + "." + name);
      // The first hit passes with found at 0; a second source with the same field fails. An
      // unqualified ID is therefore refused when two joined tables both have one.
      if (found++) failAt(ErrorCode::UnknownColumn, sqlText("Неоднозначное имя столбца: ") + name, n.offset, name);
      n.depth = depth, n.src = int(i), n.field = f;
    }
    // The nearest query that has the name wins and hides the same name further out.
    if (found) return true;
    // An alias that exists at this level but lacks the field is an error here; the search does not
    // go on to an outer source with the same alias.
    if (!qualifier.empty())
      for (auto& s : qq->src)
        if (s.alias == qualifier)
          failAt(ErrorCode::UnknownColumn, sqlText("Неизвестный столбец: ") + qualifier + "." + name, n.offset, name);
  }
  return false;
}

int Compiler::sourceByAlias(Query& q, const std::string& alias, uint32_t offset) {
  // Searches this query alone, not the outer ones. failAt has to throw, as there is no index to
  // return after it.
  for (size_t i = 0; i < q.src.size(); ++i)
    if (q.src[i].alias == alias) return int(i);
  failAt(ErrorCode::UnknownTable, sqlText("Неизвестный псевдоним: ") + alias, offset, alias);
}

BoundExprPtr Compiler::compile(Query& q, const Expr& e) {
  switch (e.kind) {
    case ExprKind::Null:
    case ExprKind::Number:
    case ExprKind::String:
    case ExprKind::Date:
    case ExprKind::Logical: return literal(e);
    default: break;
  }
  auto n = std::make_unique<BoundExpr>();
  n->kind = e.kind;
  n->op = e.op;
  n->flag = e.flag;
  n->offset = e.offset;
  n->name = e.name;
  switch (e.kind) {
    case ExprKind::Column:
      if (!resolveColumn(q, e.qualifier, e.name, *n)) {
        std::string full = e.qualifier.empty() ? e.name : e.qualifier + "." + e.name;
        failAt(ErrorCode::UnknownColumn, sqlText("Неизвестный столбец: ") + full, e.offset, full);
      }
      return n;
    case ExprKind::Param: n->param = e.index; return n;
    case ExprKind::Aggregate: {
      // Aggregates are accepted only where compileSelect has switched them on, and not inside one
      // another: SUM(COUNT(x)) fails. A subselect has its own Query and so its own flags.
      if (!q.allowAggregates || q.inAggregate)
        failAt(ErrorCode::Syntax, sqlText("Агрегатная функция здесь недопустима: ") + e.name, e.offset, e.name);
      q.inAggregate = true;
      for (auto& k : e.kids) n->kids.push_back(compile(q, *k));
      q.inAggregate = false;
      // The slot is the aggregate's position in q.aggs. The stored pointer stays good when the
      // unique_ptr is moved into its parent, since the node itself does not move.
      n->slot = int(q.aggs.size());
      q.aggs.push_back(n.get());
      return n;
    }
    case ExprKind::Call: {
      if (e.name == "RECNO" || e.name == "DELETED") {
        n->special = e.name == "RECNO" ? Special::RecNo : Special::Deleted;
        if (q.src.empty()) failAt(ErrorCode::Syntax, e.name + sqlText("() требует таблицу"), e.offset, e.name);
        n->src = 0;
        // Without an argument the first source is meant. RECNO(b) reaches here as a column
        // expression, so its name is taken as an alias and never compiled, which would fail as an
        // unknown column.
        if (!e.kids.empty()) {
          if (e.kids[0]->kind != ExprKind::String && e.kids[0]->kind != ExprKind::Column)
            failAt(ErrorCode::Syntax, e.name + sqlText("() принимает псевдоним таблицы"), e.offset, e.name);
          n->src = sourceByAlias(q, base::asciiUpper(e.kids[0]->kind == ExprKind::String ? e.kids[0]->text : e.kids[0]->name),
                                 e.offset);
        }
        return n;
      }
      if (e.name == "IIF" || e.name == "IF") {
        if (e.kids.size() != 3) failAt(ErrorCode::Syntax, sqlText("IIF() принимает три аргумента"), e.offset, e.name);
        n->special = Special::IIf;
      } else if (e.name == "NVL" || e.name == "EVL") {
        if (e.kids.size() != 2) failAt(ErrorCode::Syntax, e.name + sqlText("() принимает два аргумента"), e.offset, e.name);
        n->special = Special::Nvl;
      } else {
        n->fn = ex.ctx.functions().find(e.name);
        if (!n->fn) failAt(ErrorCode::Unsupported, sqlText("Неизвестная функция: ") + e.name, e.offset, e.name);
      }
      for (auto& k : e.kids) n->kids.push_back(compile(q, *k));
      return n;
    }
    case ExprKind::InSelect:
    case ExprKind::Exists:
    case ExprKind::Scalar: {
      for (auto& k : e.kids) n->kids.push_back(compile(q, *k));
      // Compiled with q as the outer query. Seen from inside the subselect the columns of q have
      // depth 1, the depth references is asked about.
      n->sub = compileSelect(*e.sub, &q);
      n->correlated = references(*n->sub, 1);
      return n;
    }
    default:
      for (auto& k : e.kids) n->kids.push_back(compile(q, *k));
      return n;
  }
}

Source Compiler::openSource(const TableRef& t) {
  Source s;
  s.alias = t.alias;
  s.join = t.join;
  // "name!table" of another database the thread's scope knows is read there; the statement's own
  // database answers every other name (and refuses one not its own).
  const Database* other = t.database.empty() || base::asciiUpper(t.database) == ex.db.name() ? nullptr
                                                                                              : otherDatabaseNamed(t.database);
  const Database& db = other ? *other : ex.db;
  s.path = db.tablePath(t.database, t.name);
  try {
    s.t = db.takeTable(s.path, s.file);
    // Done once: the remembered path is dropped so that the second tablePath searches afresh. If
    // there is still no table, the open below raises the error.
    if (!s.t && s.file.inode == 0) {  // no file there any more: look the name up again
      db.forgetTablePath(t.name);
      s.path = db.tablePath(t.database, t.name);
      s.t = db.takeTable(s.path, s.file);
    }
    if (!s.t) {
      dbf::OpenOptions o;
      o.mode = dbf::OpenMode::Shared;
      s.t = dbf::Table::open(s.path, o);
    }
    s.db = &db;
    s.secret = secretField(db, s.path, *s.t);
    // Set on every table, whether taken from the database or just opened, so that a reused one
    // follows this statement's options.
    s.t->setLockTimeout(ex.opts.lockTimeoutMs);
    s.t->setHideDeleted(true);
    // Not positioned here: the first read of the statement sees what others wrote since.
  } catch (const dbf::Error& e) {
    throw SqlError::fromEngine(e, base::utf8ToCp1251("Не удалось открыть таблицу ") + t.name + ": " + e.what());
  }
  return s;
}

std::string Compiler::defaultName(const Expr& e, size_t i) {
  // i counts the items of the select list, not the output columns: in "select *, a + 1" the sum is
  // EXP_2 however many fields the star gives.
  if (e.kind == ExprKind::Column) return e.name;
  return "EXP_" + std::to_string(i + 1);
}

// Type of an output column when the expression alone decides it.
bool Compiler::staticType(Query& q, const BoundExpr& n, ResultColumn& c) {
  switch (n.kind) {
    case ExprKind::Column: {
      Query* qq = &q;
      for (int d = 0; d < n.depth; ++d) qq = qq->outer;
      c = fieldColumn(qq->src[size_t(n.src)].t->field(n.field), c.name);
      return true;
    }
    // An empty literal still gets length 1, so the column never has width 0.
    case ExprKind::String: c.type = 'C', c.length = std::max<int>(1, int(n.lit.str().size())); return true;
    case ExprKind::Date: c.type = 'D', c.length = 8; return true;
    case ExprKind::Logical: c.type = 'L', c.length = 1; return true;
    case ExprKind::Call:
      if (n.special == Special::RecNo) {
        c.type = 'N', c.length = 10, c.decimals = 0;
        return true;
      }
      return false;
    case ExprKind::Aggregate: {
      if (n.name == "COUNT") {
        c.type = 'N', c.length = 10, c.decimals = 0;
        return true;
      }
      ResultColumn a;
      // An aggregate other than COUNT is typed from its argument; if that has no static type,
      // neither has the aggregate.
      if (!staticType(q, *n.kids[0], a)) return false;
      if (n.name == "MIN" || n.name == "MAX") {
        a.name = c.name;
        c = a;
        return true;
      }
      if (a.type != 'N') return false;
      // AVG keeps at least two decimals: an argument with 0 decimals gives 2, one with 3 gives 3.
      // SUM keeps those of its argument.
      c.type = 'N', c.length = 20, c.decimals = n.name == "AVG" ? std::max(a.decimals, 2) : a.decimals;
      return true;
    }
    default: return false;
  }
}

std::unique_ptr<Query> Compiler::compileSelect(const Select& s, Query* outer) {
  auto q = std::make_unique<Query>();
  q->ex = &ex;
  q->outer = outer;
  q->distinct = s.distinct;
  q->top = s.top;
  q->topPercent = s.topPercent;
  // Sources are opened before any expression is compiled, as every name is looked up in them.
  // Aliases must differ, or a qualified column could not tell its source.
  for (const auto& t : s.from) {
    for (auto& o : q->src)
      if (o.alias == t.alias) failAt(ErrorCode::Syntax, sqlText("Псевдоним использован дважды: ") + t.alias, t.offset, t.alias);
    q->src.push_back(openSource(t));
  }
  // output columns
  q->allowAggregates = true;
  for (size_t i = 0; i < s.items.size(); ++i) {
    const SelectItem& it = s.items[i];
    if (it.star) {
      bool any = false;
      for (size_t si = 0; si < q->src.size(); ++si) {
        Source& src = q->src[si];
        if (!it.starOf.empty() && src.alias != it.starOf) continue;
        any = true;
        // A star over a table with a secret field is refused as a whole; the field is not silently
        // left out.
        if (src.secret >= 0) refuseSecretRead(it.starOf.empty() ? "*" : it.starOf + ".*");
        for (int f = 0; f < int(src.t->fields().size()); ++f) {
          OutCol oc;
          oc.owned = std::make_unique<BoundExpr>();
          oc.owned->kind = ExprKind::Column;
          oc.owned->src = int(si);
          oc.owned->field = f;
          oc.expr = oc.owned.get();
          oc.name = src.t->field(f).name;
          q->out.push_back(std::move(oc));
        }
      }
      if (!any) failAt(ErrorCode::UnknownTable, sqlText("Неизвестный псевдоним: ") + it.starOf, 0, it.starOf);
      continue;
    }
    OutCol oc;
    oc.owned = compile(*q, *it.expr);
    oc.expr = oc.owned.get();
    oc.name = it.alias.empty() ? defaultName(*it.expr, i) : it.alias;
    q->out.push_back(std::move(oc));
  }
  // Off for WHERE, ON and GROUP BY, which are compiled next; HAVING and ORDER BY switch it on
  // again.
  q->allowAggregates = false;
  // conditions
  std::vector<BoundExprPtr> whereParts;
  if (s.where) splitAnd(compile(*q, *s.where), whereParts);
  int nsrc = int(q->src.size());
  for (size_t k = 0; k < s.from.size(); ++k) {
    if (!s.from[k].on) continue;
    std::vector<BoundExprPtr> parts;
    splitAnd(compile(*q, *s.from[k].on), parts);
    for (auto& p : parts) {
      // A join condition is tested no earlier than its own join, and later if it reads a later
      // source. One that reads no source has a negative level and stays at k, so it still belongs
      // to the join and does not decide the whole query.
      int l = std::max(int(k), level(*p, 0, nsrc));
      q->src[size_t(l)].on.push_back(p.get());
      q->conjuncts.push_back(std::move(p));
    }
  }
  std::vector<const BoundExpr*> constWhere;
  for (auto& p : whereParts) {
    // In "from orders o, customers c where o.amount > 5 and c.region = 'N'" the first part goes to
    // source 0 and the second to source 1. A part that reads no source goes to q->constant.
    int l = level(*p, 0, nsrc);
    if (nsrc == 0) constWhere.push_back(p.get());
    else if (l < 0) q->constant.push_back(p.get());
    else q->src[size_t(l)].where.push_back(p.get());
    q->conjuncts.push_back(std::move(p));
  }
  if (!constWhere.empty()) failAt(ErrorCode::Syntax, sqlText("WHERE требует предложения FROM"), 0);
  for (size_t k = 0; k < q->src.size(); ++k) {
    // Planning comes after the ON and WHERE parts have all been placed, and before grouping and
    // order, which add no conditions to a source.
    planIndex(*q, k);
    planKeyMap(*q, k);
  }
  // grouping
  for (const auto& g : s.groupBy) {
    if (g->kind == ExprKind::Number) {
      // Positions start at 1 and count the output columns after each star has been expanded. The
      // group shares the output column's node.
      size_t pos = size_t(std::atoi(g->text.c_str()));
      if (pos < 1 || pos > q->out.size()) failAt(ErrorCode::Syntax, sqlText("Номер столбца в GROUP BY вне диапазона"), g->offset, g->text);
      q->groupBy.push_back(q->out[pos - 1].expr);
      continue;
    }
    if (g->kind == ExprKind::Column && g->qualifier.empty()) {
      const BoundExpr* byName = nullptr;
      for (auto& o : q->out)
        if (o.name == g->name && o.expr->kind != ExprKind::Aggregate) byName = o.expr;
      BoundExpr probe;
      probe.offset = g->offset;
      // A field of that name takes precedence over an output alias; the probe only asks whether
      // one exists. So "select upper(name) as n ... group by n" groups by the expression if no
      // source has a field N.
      if (byName && !resolveColumn(*q, "", g->name, probe)) {
        q->groupBy.push_back(byName);
        continue;
      }
    }
    q->groupOwned.push_back(compile(*q, *g));
    q->groupBy.push_back(q->groupOwned.back().get());
  }
  q->allowAggregates = true;
  if (s.having) q->having = compile(*q, *s.having);
  q->grouped = !q->groupBy.empty() || !q->aggs.empty() || q->having;
  // unions
  for (const auto& u : s.unions) {
    // A union part gets the same outer query as this one, so it cannot see the sources of q.
    auto part = compileSelect(*u.select, outer);
    if (part->out.size() != q->out.size())
      failAt(ErrorCode::Syntax, sqlText("Части UNION имеют разное число столбцов"), 0);
    q->unions.emplace_back(u.all, std::move(part));
  }
  // Fixed before ORDER BY may append hidden columns: the first visible entries of q->out are the
  // result.
  q->visible = q->out.size();
  // order
  for (const auto& o : s.orderBy) {
    const Expr& e = *o.expr;
    size_t col = SIZE_MAX;
    if (e.kind == ExprKind::Number) {
      size_t pos = size_t(std::atoi(e.text.c_str()));
      if (pos < 1 || pos > q->visible) failAt(ErrorCode::Syntax, sqlText("Номер столбца в ORDER BY вне диапазона"), e.offset, e.text);
      col = pos - 1;
    } else if (e.kind == ExprKind::Column) {
      for (size_t i = 0; i < q->visible; ++i)
        if (q->out[i].name == e.name) col = i;
    }
    if (col == SIZE_MAX) {
      // A hidden sort column would be computed from the sources of the first part only, so a union
      // can be ordered just by its result columns.
      if (!q->unions.empty())
        failAt(ErrorCode::Syntax, sqlText("ORDER BY для UNION указывает столбцы результата"), e.offset, e.name);
      OutCol oc;
      oc.owned = compile(*q, e);
      oc.expr = oc.owned.get();
      oc.hidden = true;
      // For "select id, note from orders order by amount" two columns exist already, so the hidden
      // one is _ORDER2 at index 2.
      oc.name = "_ORDER" + std::to_string(q->out.size());
      col = q->out.size();
      q->out.push_back(std::move(oc));
    }
    q->order.push_back({col, o.desc});
  }
  q->allowAggregates = false;
  // HAVING without grouping or aggregates filters rows as WHERE does.
  q->grouped = !q->groupBy.empty() || !q->aggs.empty();
  // Only a HAVING that reads no source moves to the constant conditions; one that reads a column
  // stays in q->having.
  if (!q->grouped && q->having && level(*q->having, 0, nsrc) < 0 && nsrc > 0) {
    q->constant.push_back(q->having.get());
    q->conjuncts.push_back(std::move(q->having));
  }
  for (auto& o : q->out) {
    o.col.name = o.name;
    o.typed = staticType(*q, *o.expr, o.col);
    // Set again because staticType may have replaced the whole column description.
    o.col.name = o.name;
  }
  return q;
}

}  // namespace zorv::sql::detail
