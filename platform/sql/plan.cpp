// Planning a query's joins: which level each condition is decided at, and which index a level
// reads through (record number, equality, then a range).
#include <algorithm>
#include <functional>

#include "platform/base/text.h"
#include "platform/sql/query.h"

namespace zorv::sql::detail {

// Whether a query's expressions reach `depth` levels out (a correlated sub-query).
bool Compiler::nodeReaches(const BoundExpr& n, int depth) {
  if (n.kind == ExprKind::Column && n.depth >= depth) return true;
  for (auto& k : n.kids)
    if (nodeReaches(*k, depth)) return true;
  return n.sub && references(*n.sub, depth + 1);
}

bool Compiler::references(const Query& q, int depth) {
  for (auto& c : q.conjuncts)
    if (nodeReaches(*c, depth)) return true;
  for (auto& o : q.out)
    if (o.owned && nodeReaches(*o.owned, depth)) return true;
  for (auto& g : q.groupOwned)
    if (nodeReaches(*g, depth)) return true;
  if (q.having && nodeReaches(*q.having, depth)) return true;
  for (auto& u : q.unions)
    if (references(*u.second, depth)) return true;
  return false;
}

void Compiler::splitAnd(BoundExprPtr n, std::vector<BoundExprPtr>& out) {
  if (n->kind == ExprKind::And) {
    splitAnd(std::move(n->kids[0]), out);
    splitAnd(std::move(n->kids[1]), out);
    return;
  }
  out.push_back(std::move(n));
}

// Highest source of this query that a condition reads; -1 for none.
int Compiler::level(const BoundExpr& n, int depth, int nsrc) {
  int l = -1;
  if ((n.kind == ExprKind::Column || n.special == Special::RecNo || n.special == Special::Deleted) && n.depth == depth)
    l = n.src;
  for (auto& k : n.kids) l = std::max(l, level(*k, depth, nsrc));
  if (n.sub && references(*n.sub, depth + 1)) l = nsrc - 1;
  return l;
}

std::string Compiler::normKey(std::string_view key) {
  std::string r;
  for (char c : key)
    if (c != ' ') r += base::asciiUpper(c);
  size_t arrow = r.find("->");
  if (arrow != std::string::npos) r = r.substr(arrow + 2);
  return r;
}

// Chooses a CDX tag for a level from its conditions: equality first, then a range.
void Compiler::planIndex(Query& q, size_t k) {
  Source& s = q.src[k];
  std::vector<const BoundExpr*> conds = s.on;
  if (s.join != JoinKind::Left) conds.insert(conds.end(), s.where.begin(), s.where.end());
  int nsrc = int(q.src.size());
  auto keyFor = [&](int field) -> int {
    const dbf::FieldInfo& f = s.t->field(field);
    for (int o = 1; o <= s.t->orderCount(); ++o) {
      dbf::OrderInfo oi = s.t->orderInfo(o);
      if (!oi.forExpr.empty() || oi.descending) continue;
      if (normKey(oi.keyExpr) != base::asciiUpper(f.name)) continue;
      bool numField = f.type == 'N' || f.type == 'F' || f.type == 'I';
      if ((f.type == 'C' && oi.keyType == 'C') || (numField && oi.keyType == 'N') || (f.type == 'D' && oi.keyType == 'D'))
        return o;
    }
    return 0;
  };
  auto isCol = [&](const BoundExpr& n) { return n.kind == ExprKind::Column && n.depth == 0 && n.src == int(k); };
  auto earlier = [&](const BoundExpr& n) { return level(n, 0, nsrc) < int(k); };
  auto isRecNo = [&](const BoundExpr& n) { return n.special == Special::RecNo && n.depth == 0 && n.src == int(k); };
  for (const BoundExpr* c : conds) {
    if (c->kind != ExprKind::Binary || (c->op != BinOp::Eq && c->op != BinOp::ExactEq)) continue;
    if (isRecNo(*c->kids[0]) && earlier(*c->kids[1])) s.recno = c->kids[1].get();
    else if (isRecNo(*c->kids[1]) && earlier(*c->kids[0])) s.recno = c->kids[0].get();
    if (s.recno) return;
  }
  // A comparison of this level's column with a value known before it: the column, the value and
  // the operator as "column op value"; false for any other condition.
  struct Cmp {
    const BoundExpr *col = nullptr, *val = nullptr, *val2 = nullptr;
    BinOp op = BinOp::Eq;
  };
  auto comparison = [&](const BoundExpr* c, bool between, Cmp& m) {
    m = Cmp{};
    m.op = c->op;
    if (c->kind == ExprKind::Binary) {
      if (isCol(*c->kids[0]) && earlier(*c->kids[1])) {
        m.col = c->kids[0].get(), m.val = c->kids[1].get();
      } else if (isCol(*c->kids[1]) && earlier(*c->kids[0])) {
        m.col = c->kids[1].get(), m.val = c->kids[0].get();
        if (m.op == BinOp::Lt) m.op = BinOp::Gt;
        else if (m.op == BinOp::Le) m.op = BinOp::Ge;
        else if (m.op == BinOp::Gt) m.op = BinOp::Lt;
        else if (m.op == BinOp::Ge) m.op = BinOp::Le;
      }
    } else if (between && c->kind == ExprKind::Between && !c->flag && isCol(*c->kids[0]) && earlier(*c->kids[1]) &&
               earlier(*c->kids[2])) {
      m.col = c->kids[0].get(), m.val = c->kids[1].get(), m.val2 = c->kids[2].get();
      m.op = BinOp::Ge;
    }
    return m.col != nullptr;
  };
  auto isRange = [](BinOp op) { return op == BinOp::Lt || op == BinOp::Le || op == BinOp::Gt || op == BinOp::Ge; };
  // The 8-byte keys of numbers and dates are exact: a key in the range is a matching row, so the
  // condition need not be evaluated again (unless the table is read instead).
  auto absorb = [&](const BoundExpr* c) {
    for (auto* list : {&s.on, &s.where}) list->erase(std::remove(list->begin(), list->end(), c), list->end());
    s.keyConds.push_back(c);
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const BoundExpr* c : conds) {
      Cmp m;
      if (!comparison(c, pass == 1, m)) continue;
      bool eq = m.op == BinOp::Eq || m.op == BinOp::ExactEq;
      if ((pass == 0 && !eq) || (pass == 1 && !isRange(m.op) && !m.val2)) continue;
      int o = keyFor(m.col->field);
      if (!o) continue;
      dbf::OrderInfo oi = s.t->orderInfo(o);
      s.order = o;
      s.tag = oi.tagName;
      s.keyType = oi.keyType;
      s.keyLength = oi.keyLength;
      const bool exact = oi.keyType == 'N' || oi.keyType == 'D';
      if (exact) absorb(c);
      if (eq) s.lo = s.hi = m.val;
      else if (m.val2) s.lo = m.val, s.hi = m.val2;
      else if (m.op == BinOp::Gt || m.op == BinOp::Ge) s.lo = m.val, s.hiOpen = true, s.loStrict = exact && m.op == BinOp::Gt;
      else s.hi = m.val, s.loOpen = true, s.hiStrict = exact && m.op == BinOp::Lt;
      // The other side of a one-sided range on the same column ("x >= a and x < b").
      if (exact && (s.loOpen || s.hiOpen)) {
        for (const BoundExpr* d : conds) {
          Cmp n;
          if (d == c || !comparison(d, false, n) || n.col->field != m.col->field || !isRange(n.op)) continue;
          const bool upper = n.op == BinOp::Lt || n.op == BinOp::Le;
          if (upper == s.hiOpen) {
            absorb(d);
            if (upper) s.hi = n.val, s.hiOpen = false, s.hiStrict = n.op == BinOp::Lt;
            else s.lo = n.val, s.loOpen = false, s.loStrict = n.op == BinOp::Gt;
            break;
          }
        }
      }
      return;
    }
  }
}

// An inner level read without an index: its first equality of a column with a value known
// before it, for a key map; one that reads an earlier level first, as a constant one ("col = ?")
// puts every matching row under one key. The value must not hold a sub-query, which is read
// once per row.
void Compiler::planKeyMap(Query& q, size_t k) {
  Source& s = q.src[k];
  if (k == 0 || s.order || s.recno || !ex.opts.joinKeyMaps) return;
  std::vector<const BoundExpr*> conds = s.on;
  if (s.join != JoinKind::Left) conds.insert(conds.end(), s.where.begin(), s.where.end());
  const int nsrc = int(q.src.size());
  auto isCol = [&](const BoundExpr& n) { return n.kind == ExprKind::Column && n.depth == 0 && n.src == int(k); };
  std::function<bool(const BoundExpr&)> plain = [&](const BoundExpr& n) {
    if (n.sub || n.kind == ExprKind::Aggregate) return false;
    for (auto& c : n.kids)
      if (!plain(*c)) return false;
    return true;
  };
  int lowest = 0;  // the lowest level the value may read: 0, then -1 (constants too)
  auto earlier = [&](const BoundExpr& n) {
    int l = level(n, 0, nsrc);
    return l >= lowest && l < int(k) && plain(n);
  };
  for (; lowest >= -1; --lowest) {
    for (const BoundExpr* c : conds) {
      if (c->kind != ExprKind::Binary || (c->op != BinOp::Eq && c->op != BinOp::ExactEq)) continue;
      const BoundExpr *col = nullptr, *val = nullptr;
      bool left = true;
      if (isCol(*c->kids[0]) && earlier(*c->kids[1])) col = c->kids[0].get(), val = c->kids[1].get();
      else if (isCol(*c->kids[1]) && earlier(*c->kids[0])) col = c->kids[1].get(), val = c->kids[0].get(), left = false;
      if (!col) continue;
      char cls = 0;
      switch (s.t->field(col->field).type) {
        case 'C': cls = 'C'; break;
        case 'N':
        case 'F':
        case 'I':
        case 'B':
        case 'Y': cls = 'N'; break;
        case 'D': cls = 'D'; break;
        case 'L': cls = 'L'; break;
        default: continue;
      }
      s.mapCol = col, s.mapVal = val, s.mapColLeft = left, s.mapClass = cls;
      s.mapOp = c->op;
      return;
    }
  }
}

}  // namespace zorv::sql::detail
