// Evaluation of bound expressions. Operators and functions are xBase's (platform/xbase); SQL adds
// NULL logic, IN, BETWEEN, LIKE, sub-queries and aggregates.
#include <algorithm>
#include <cmath>

#include "platform/base/text.h"
#include "platform/sql/query.h"
#include "platform/xbase/expr.h"

namespace zorv::sql::detail {

// -1 unknown (NULL), 0 false, 1 true.
int truthOf(Exec& ex, const Value& v) {
  // NULL must be caught first, because conditionTrue is folded into just two answers here. Keeping
  // unknown apart lets And, Or and Not carry it on, while callers that test for 1 treat it like
  // false.
  if (v.isNil()) return -1;
  return xbase::conditionTrue(ex.ctx, v) ? 1 : 0;
}

namespace {

xbase::Op xbaseOp(BinOp op) {
  switch (op) {
    case BinOp::Add: return xbase::Op::Plus;
    case BinOp::Sub: return xbase::Op::Minus;
    case BinOp::Mul: return xbase::Op::Mult;
    case BinOp::Div: return xbase::Op::Div;
    case BinOp::Mod: return xbase::Op::Mod;
    case BinOp::Pow: return xbase::Op::Power;
    case BinOp::Eq: return xbase::Op::Eq;
    case BinOp::ExactEq: return xbase::Op::ExactEq;
    case BinOp::Ne: return xbase::Op::Ne;
    case BinOp::Lt: return xbase::Op::Lt;
    case BinOp::Le: return xbase::Op::Le;
    case BinOp::Gt: return xbase::Op::Gt;
    case BinOp::Ge: return xbase::Op::Ge;
    case BinOp::Contains: return xbase::Op::Dollar;
    case BinOp::Neg: return xbase::Op::Neg;
    case BinOp::Pos: return xbase::Op::Pos;
  }
  return xbase::Op::None;
}

void position(Source& s) {
  // One row may read many columns, so the handle moves only when it is not already on the current
  // record.
  if (s.t->recNo() != s.cur || s.t->eof()) s.t->goTo(s.cur);
}

Source& sourceOf(Query& q, const BoundExpr& n) {
  Query* qq = &q;
  // Depth counts the queries to climb: 0 is a source of `q` itself, 1 one of the query around it.
  for (int d = 0; d < n.depth; ++d) qq = qq->outer;
  return qq->src[size_t(n.src)];
}

Value evalSub(Query& q, const BoundExpr& cn) {
  BoundExpr& n = const_cast<BoundExpr&>(cn);  // sub-query caches belong to this execution
  // A sub-query that does not depend on outer rows runs once and then answers from its cache; a
  // correlated one runs again at each evaluation, so the results of the previous row are reset
  // below.
  if (!n.cached || n.correlated) {
    std::vector<std::vector<Value>> rows;
    runSelect(*n.sub, rows);
    n.any = !rows.empty();
    n.keys.clear();
    n.scalar = Value();
    if (n.kind == ExprKind::InSelect) {
      for (auto& r : rows) {
        // Keys are built by appendKey both here and for the value looked up later, so the two stay
        // comparable. Only the first column counts.
        std::string k;
        appendKey(k, r.empty() ? Value() : r[0]);
        n.keys.insert(std::move(k));
      }
    } else if (n.kind == ExprKind::Scalar && !rows.empty() && !rows[0].empty()) {
      // Only the first row is used; with no rows the scalar stays NULL.
      n.scalar = rows[0][0];
    }
    n.cached = true;
  }
  switch (n.kind) {
    // The flag negates: with rows found, EXISTS gives true != false, which is true, and NOT EXISTS
    // gives true != true, which is false.
    case ExprKind::Exists: return Value::logical(n.any != n.flag);
    case ExprKind::Scalar: return n.scalar;
    default: {
      Value v = eval(q, *n.kids[0]);
      if (v.isNil()) return Value();
      std::string k;
      appendKey(k, v);
      return Value::logical(bool(n.keys.count(k)) != n.flag);
    }
  }
}

Value evalAggregate(Query& q, const BoundExpr& n) {
  if (!q.accumulators) failAt(ErrorCode::Syntax, sqlText("Агрегатная функция вне группирующего запроса"), n.offset, n.name);
  const Accumulator& a = (*q.accumulators)[size_t(n.slot)];
  // COUNT is answered before the test for values, so an empty group counts 0 while the other
  // aggregates give NULL.
  if (n.name == "COUNT") return Value::integer(a.count, 10);
  if (!a.any) return Value();
  // The sum is kept as a double, so a sum without decimals is rounded to the nearest integer
  // rather than cut.
  if (n.name == "SUM") return a.decimals ? Value::number(a.sum, a.decimals, 20) : Value::integer(int64_t(std::llround(a.sum)), 20);
  // At least two decimals are kept: the average of the integers 1 and 2 is 1.5, not a whole
  // number.
  if (n.name == "AVG") return Value::number(a.sum / double(a.count), std::max(a.decimals, 2), 20);
  return a.best;
}

}  // namespace

// Evaluates the tree recursively for the row each source stands on (its `cur`); NULL is a NIL
// value throughout.
Value eval(Query& q, const BoundExpr& n) {
  Exec& ex = *q.ex;
  switch (n.kind) {
    case ExprKind::Null:
    case ExprKind::Number:
    case ExprKind::String:
    case ExprKind::Date:
    case ExprKind::Logical: return n.lit;
    case ExprKind::Param: return ex.paramValues[size_t(n.param)];
    case ExprKind::Column: {
      Source& s = sourceOf(q, n);
      // Record 0 marks the missing side of a left join, whose columns all read as NULL.
      if (s.cur == 0) return Value();
      // Rows held in memory are found without moving the table. `rowOf` holds positions counted
      // from 1, with 0 for a record not loaded, hence the subtraction.
      if (s.keysLoaded) return s.rows[s.rowOf[s.cur] - 1][size_t(n.field)];
      position(s);
      return fieldValue(*s.t, n.field);
    }
    case ExprKind::Unary: {
      Value v = eval(q, *n.kids[0]);
      return v.isNil() ? v : xbase::unaryOp(ex.ctx, xbaseOp(n.op), v);
    }
    case ExprKind::Binary: {
      Value a = eval(q, *n.kids[0]);
      // A NULL left operand settles the result, so the right one is not evaluated.
      if (a.isNil()) return a;
      Value b = eval(q, *n.kids[1]);
      if (b.isNil()) return b;
      // Texts of different widths are equal under "==" when they differ only by trailing
      // blanks, as SQL pads the shorter one.
      if (n.op == BinOp::ExactEq && a.isString() && b.isString()) return Value::logical(rtrim(a.str()) == rtrim(b.str()));
      return xbase::binaryOp(ex.ctx, xbaseOp(n.op), a, b);
    }
    case ExprKind::And: {
      int a = truthOf(ex, eval(q, *n.kids[0]));
      if (a == 0) return Value::logical(false);
      int b = truthOf(ex, eval(q, *n.kids[1]));
      // False wins over unknown: NULL AND false is false, but NULL AND true is NULL.
      if (b == 0) return Value::logical(false);
      return a < 0 || b < 0 ? Value() : Value::logical(true);
    }
    case ExprKind::Or: {
      int a = truthOf(ex, eval(q, *n.kids[0]));
      if (a == 1) return Value::logical(true);
      int b = truthOf(ex, eval(q, *n.kids[1]));
      // True wins over unknown: NULL OR true is true, but NULL OR false is NULL.
      if (b == 1) return Value::logical(true);
      return a < 0 || b < 0 ? Value() : Value::logical(false);
    }
    case ExprKind::Not: {
      int a = truthOf(ex, eval(q, *n.kids[0]));
      return a < 0 ? Value() : Value::logical(a == 0);
    }
    case ExprKind::Call: {
      switch (n.special) {
        case Special::RecNo:
        case Special::Deleted: {
          Source& s = sourceOf(q, n);
          if (n.special == Special::RecNo) return Value::integer(s.cur, 10);
          if (s.cur == 0 || s.keysLoaded) return Value::logical(false);
          position(s);
          return Value::logical(s.t->deleted());
        }
        case Special::IIf: {
          int c = truthOf(ex, eval(q, *n.kids[0]));
          // An unknown condition takes the third operand, as false does, and only the chosen
          // branch is evaluated.
          return eval(q, *n.kids[c == 1 ? 1 : 2]);
        }
        case Special::Nvl: {
          Value v = eval(q, *n.kids[0]);
          return v.isNil() ? eval(q, *n.kids[1]) : v;
        }
        case Special::None: break;
      }
      std::vector<Value> args;
      args.reserve(n.kids.size());
      // Unlike operators, functions receive NULL arguments as NIL and decide themselves what to
      // return.
      for (auto& k : n.kids) args.push_back(eval(q, *k));
      return n.fn(ex.ctx, xbase::Args(args.data(), int(args.size())));
    }
    case ExprKind::Aggregate: return evalAggregate(q, n);
    case ExprKind::InList: {
      Value v = eval(q, *n.kids[0]);
      if (v.isNil()) return v;
      for (size_t i = 1; i < n.kids.size(); ++i) {
        Value w = eval(q, *n.kids[i]);
        // NULL items are passed over, and the first match ends the search, leaving later items
        // unevaluated.
        if (!w.isNil() && truthOf(ex, xbase::binaryOp(ex.ctx, xbase::Op::Eq, v, w)) == 1) return Value::logical(!n.flag);
      }
      return Value::logical(n.flag);
    }
    case ExprKind::InSelect:
    case ExprKind::Exists:
    case ExprKind::Scalar: return evalSub(q, n);
    case ExprKind::Between: {
      Value v = eval(q, *n.kids[0]), lo = eval(q, *n.kids[1]), hi = eval(q, *n.kids[2]);
      if (v.isNil() || lo.isNil() || hi.isNil()) return Value();
      // Both ends belong to the range: 5 BETWEEN 5 AND 9 holds, and the flag turns that into false
      // for NOT BETWEEN.
      bool in = truthOf(ex, xbase::binaryOp(ex.ctx, xbase::Op::Ge, v, lo)) == 1 &&
                truthOf(ex, xbase::binaryOp(ex.ctx, xbase::Op::Le, v, hi)) == 1;
      return Value::logical(in != n.flag);
    }
    case ExprKind::Like: {
      Value v = eval(q, *n.kids[0]), p = eval(q, *n.kids[1]);
      if (v.isNil() || p.isNil()) return Value();
      if (!v.isString() || !p.isString())
        failAt(ErrorCode::Type, sqlText("LIKE требует символьных значений"), n.offset);
      // "%" any run, "_" one character; trailing blanks of either side do not count.
      return Value::logical(base::wildcardMatch(rtrim(v.str()), rtrim(p.str()), '%', '_') != n.flag);
    }
    case ExprKind::IsNull: return Value::logical(eval(q, *n.kids[0]).isNil() != n.flag);
  }
  return Value();
}

// The conditions are joined by AND: the first that is false or unknown rejects the row, and an
// empty list accepts it.
bool passes(Query& q, const std::vector<const BoundExpr*>& conds) {
  for (const BoundExpr* c : conds)
    if (truthOf(*q.ex, eval(q, *c)) != 1) return false;
  return true;
}

}  // namespace zorv::sql::detail
