// Running a SELECT: rows of each part, grouping and aggregates, DISTINCT and UNION, TOP, and the
// result columns typed from the rows where the expressions alone do not decide them.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/base/numbers.h"
#include "platform/sql/query.h"

namespace zorv::sql::detail {

namespace {

// The key covers the first n values alone, so hidden order columns past the visible ones never
// make two rows differ. Two rows count as equal when appendKey builds the same text for both.
std::string rowKey(const std::vector<Value>& row, size_t n) {
  std::string k;
  for (size_t i = 0; i < n; ++i) appendKey(k, row[i]);
  return k;
}

// Keeps the first row of each key and the order of the rows that stay. Each row read is counted by
// the statement's guard, so a large result adds to its row count here too.
void dedupe(Exec& ex, std::vector<std::vector<Value>>& rows, size_t n) {
  std::set<std::string> seen;
  std::vector<std::vector<Value>> out;
  out.reserve(rows.size());
  for (auto& r : rows) {
    ex.guard.row();
    if (seen.insert(rowKey(r, n)).second) out.push_back(std::move(r));
  }
  rows = std::move(out);
}

void accumulate(Query& q, Group& g) {
  for (size_t i = 0; i < q.aggs.size(); ++i) {
    const BoundExpr& a = *q.aggs[i];
    Accumulator& acc = g.accumulators[i];
    if (a.kids.empty()) {
      ++acc.count;
      continue;
    }
    Value v = eval(q, *a.kids[0]);
    // NULL is left out of every aggregate that has an argument: COUNT skips it, and a group
    // holding nothing but NULLs keeps any false.
    if (v.isNil()) continue;
    if (a.flag) {
      std::string k;
      appendKey(k, v);
      if (!acc.seen.insert(k).second) continue;
    }
    ++acc.count;
    if (a.name == "SUM" || a.name == "AVG") {
      if (!v.isNumeric()) failAt(ErrorCode::Type, a.name + sqlText("() требует числовых значений"), a.offset, a.name);
      acc.sum += v.asDouble();
      acc.decimals = std::max(acc.decimals, v.decimals());
    } else if (a.name == "MIN" || a.name == "MAX") {
      // best holds no value until any is set, so the first value is taken without comparing; of
      // equal values the earlier one stays.
      int c = acc.any ? compareValues(v, acc.best) : 0;
      if (!acc.any || (a.name == "MIN" ? c < 0 : c > 0)) acc.best = v;
    }
    acc.any = true;
  }
}

// A row of the answer, counted against the statement's result limit.
std::vector<Value> outputRow(Query& q) {
  std::vector<Value> row;
  row.reserve(q.out.size());
  uint64_t bytes = sizeof row;
  for (auto& o : q.out) {
    row.push_back(eval(q, *o.expr));
    bytes += sizeof(Value) + (row.back().isString() ? row.back().str().size() : 0);
  }
  q.ex->guard.resultBytes(bytes);
  return row;
}

// COUNT(*) alone over one table whose every condition its index answers: counted from the index.
bool countsFromIndex(const Query& q) {
  if (q.src.size() != 1 || !q.groupBy.empty() || q.having || q.aggs.empty()) return false;
  const Source& s = q.src[0];
  if (!s.order || s.recno || !s.on.empty() || !s.where.empty()) return false;
  for (const BoundExpr* a : q.aggs)
    if (a->name != "COUNT" || !a->kids.empty()) return false;
  // An output that is no bare aggregate might read a column, and a count from the index leaves no
  // record to read it from.
  for (const OutCol& o : q.out)
    if (o.expr->kind != ExprKind::Aggregate) return false;
  return true;
}

// Rows of one SELECT part (no union, order or top), with hidden order columns.
void runCore(Query& q, std::vector<std::vector<Value>>& rows) {
  for (auto& s : q.src) s.cur = 0;
  const bool none = !passes(q, q.constant);
  if (countsFromIndex(q)) {
    // An empty result means the index gave no count after all, and the rows are then read in the
    // usual way below.
    std::optional<int64_t> n = none ? std::optional<int64_t>(0) : countInIndexRange(q);
    if (n) {
      Group g;
      g.tuple.assign(1, 0);
      g.accumulators.resize(q.aggs.size());
      for (auto& a : g.accumulators) a.count = *n;
      q.accumulators = &g.accumulators;
      rows.push_back(outputRow(q));
      // The accumulators belong to the local group, so the pointer must not outlast it.
      q.accumulators = nullptr;
      return;
    }
  }
  if (!q.grouped) {
    auto emitRow = [&] {
      if (!q.having || truthOf(*q.ex, eval(q, *q.having)) == 1) rows.push_back(outputRow(q));
    };
    if (q.src.empty()) emitRow();
    else if (!none) walk(q, 0, emitRow);
    return;
  }
  std::unordered_map<std::string, size_t> index;
  // Groups keep the order of their first rows. The map holds positions, not pointers, because the
  // vector moves its groups as it grows.
  std::vector<Group> groups;
  auto emit = [&] {
    std::string k;
    for (const BoundExpr* g : q.groupBy) appendKey(k, eval(q, *g));
    auto [it, fresh] = index.try_emplace(k, groups.size());
    if (fresh) {
      Group g;
      // The records current at the group's first row are remembered, so that a column outside the
      // aggregates is later read from that row.
      for (auto& s : q.src) g.tuple.push_back(s.cur);
      g.accumulators.resize(q.aggs.size());
      groups.push_back(std::move(g));
    }
    accumulate(q, groups[it->second]);
  };
  if (q.src.empty()) emit();
  else if (!none) walk(q, 0, emit);
  if (groups.empty() && q.groupBy.empty()) {  // aggregates over no rows: one row
    Group g;
    g.tuple.assign(q.src.size(), 0);
    g.accumulators.resize(q.aggs.size());
    groups.push_back(std::move(g));
  }
  for (auto& g : groups) {
    for (size_t i = 0; i < q.src.size(); ++i) q.src[i].cur = g.tuple[i];
    q.accumulators = &g.accumulators;
    if (!q.having || truthOf(*q.ex, eval(q, *q.having)) == 1) rows.push_back(outputRow(q));
    q.accumulators = nullptr;
  }
}

// Width of a number's text for a column that the rows decide.
void widenFor(ResultColumn& c, const Value& v) {
  switch (v.type()) {
    case Value::Type::String:
      if (c.type != 'C' && c.type != 'M') c.type = 'C', c.length = 1, c.decimals = 0;
      if (c.type == 'C') {
        c.length = std::max<int>(c.length, int(v.str().size()));
        if (v.isMemo() || c.length > 254) c.type = 'M', c.length = 10;
      }
      break;
    case Value::Type::Integer:
    case Value::Type::Double: {
      if (c.type != 'N') c.type = 'N', c.length = 1, c.decimals = 0;
      c.decimals = std::max(c.decimals, v.decimals());
      std::string t = base::fixedText(v.asDouble(), c.decimals);
      // Room for the text and for the value's own width: with c.decimals at 2, a value of width 5
      // asks for 5 + 3 = 8 and one of width 0 for 10 + 3 = 13. The column stops growing at 20.
      int want = std::max<int>(int(t.size()), v.width() ? v.width() + (c.decimals ? c.decimals + 1 : 0) : 10 + (c.decimals ? c.decimals + 1 : 0));
      c.length = std::min(20, std::max(c.length, want));
      break;
    }
    case Value::Type::Date: c.type = 'D', c.length = 8; break;
    case Value::Type::Logical: c.type = 'L', c.length = 1; break;
    default: break;
  }
}

}  // namespace

// The order of steps matters: duplicates go before sorting, sorting comes before TOP so that the
// cut takes the leading rows, and the hidden order columns are dropped last because sortRows still
// reads them.
void runSelect(Query& q, std::vector<std::vector<Value>>& rows) {
  runCore(q, rows);
  if (q.distinct) dedupe(*q.ex, rows, q.visible);
  for (auto& [all, part] : q.unions) {
    std::vector<std::vector<Value>> more;
    runCore(*part, more);
    if (part->distinct) dedupe(*q.ex, more, part->visible);
    for (auto& r : more) rows.push_back(std::move(r));
    // A plain UNION removes duplicates from everything gathered so far, rows of an earlier UNION
    // ALL included.
    if (!all) dedupe(*q.ex, rows, q.visible);
  }
  if (!q.order.empty()) sortRows(q, rows);
  if (q.top) {
    // A percentage rounds up: 10 percent of 25 rows is 2.5, so 3 rows stay.
    size_t n = q.topPercent ? size_t(std::ceil(double(rows.size()) * double(*q.top) / 100.0)) : size_t(*q.top);
    if (rows.size() > n) rows.resize(n);
  }
  if (q.out.size() > q.visible)
    for (auto& r : rows) r.resize(q.visible);
}

QueryResult finish(Query& q, std::vector<std::vector<Value>> rows) {
  QueryResult r;
  std::vector<std::string> names;
  for (size_t i = 0; i < q.visible; ++i) names.push_back(q.out[i].name);
  names = uniqueColumnNames(names);
  for (size_t i = 0; i < q.visible; ++i) {
    ResultColumn c = q.out[i].col;
    bool typed = q.out[i].typed;
    for (auto& [all, part] : q.unions) {  // a union column is as wide as its widest part
      const OutCol& p = part->out[i];
      // The expressions decide the type only if each part of the union is typed and the types
      // agree; after one mismatch the rows decide, whatever later parts say.
      if (!p.typed) typed = false;
      else if (typed && p.col.type == c.type) c.length = std::max(c.length, p.col.length), c.decimals = std::max(c.decimals, p.col.decimals);
      else typed = false;
    }
    if (!typed) {
      // Type 0 marks a column for which no value has been seen yet; if every row holds NULL, it
      // ends as C of length 1.
      c.type = 0, c.length = 1, c.decimals = 0;
      for (auto& row : rows) widenFor(c, row[i]);
      if (!c.type) c.type = 'C', c.length = 1;
    }
    c.name = names[i];
    r.columns.push_back(c);
  }
  r.rows = std::move(rows);
  return r;
}

}  // namespace zorv::sql::detail
