#include "platform/sql/engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>

#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/xbexpr.h"
#include "platform/sql/error.h"
#include "platform/sql/journal.h"
#include "platform/sql/lexer.h"
#include "platform/sql/parser.h"
#include "platform/xbase/context.h"
#include "platform/xbase/error.h"
#include "platform/xbase/expr.h"
#include "platform/xbase/format.h"
#include "platform/xbase/functions.h"

namespace zorv::sql {

using xbase::Value;

namespace {

struct Query;
struct BoundExpr;
using BoundExprPtr = std::unique_ptr<BoundExpr>;

enum class Special : uint8_t { None, RecNo, Deleted, IIf, Nvl };

// An expression with its names resolved against the sources of a query.
struct BoundExpr {
  ExprKind kind = ExprKind::Null;
  BinOp op = BinOp::Add;
  bool flag = false;
  uint32_t offset = 0;
  Value lit;
  int depth = 0, src = -1, field = -1;  // columns; depth > 0 reaches an outer query
  Special special = Special::None;
  xbase::NativeFn fn = nullptr;
  std::string name;
  int slot = -1;   // aggregates
  int param = -1;  // parameters: index into the bound values
  std::vector<BoundExprPtr> kids;
  std::unique_ptr<Query> sub;
  bool correlated = false;
  // results of an uncorrelated sub-query, computed once
  bool cached = false;
  std::set<std::string> keys;
  Value scalar;
  bool any = false;
};

struct Source {
  Source() = default;
  Source(Source&&) = default;
  Source& operator=(Source&&) = default;
  ~Source() {
    if (t && db) db->giveTable(std::move(t), file);
  }
  const Database* db = nullptr;
  std::string alias, path;
  std::unique_ptr<dbf::Table> t;
  TablePool::FileId file;
  JoinKind join = JoinKind::First;
  uint32_t cur = 0;  // 0: the NULL row of an outer join
  std::vector<const BoundExpr*> on, where;  // conjuncts decided at this level
  // index access
  int order = 0;
  std::string tag;               // the order's tag: reading the table may renumber its orders
  const BoundExpr* keyCond = nullptr;  // a condition the index answers alone, left out of `on`/`where`
  const BoundExpr* lo = nullptr;  // key value expressions (evaluated from earlier levels)
  const BoundExpr* hi = nullptr;
  bool loOpen = false, hiOpen = false;
  int keyLength = 0;
  char keyType = 'C';
  const BoundExpr* recno = nullptr;  // RECNO() = value: one record, read directly
  // The keys of the chosen order with their records, read once when the level is probed for
  // every row of the levels before it (an index nested-loop join).
  // Its rows are kept in memory with them, so that probing needs no file positioning.
  bool keysLoaded = false;
  std::string keys;                        // keyLength bytes per kept record, in key order
  std::vector<uint32_t> keyRecs;           // the record of each key
  std::vector<uint32_t> rowOf;             // record number -> row in `rows` (+1; 0 = none)
  std::vector<std::vector<Value>> rows;    // every field of the kept records
};

struct OutCol {
  BoundExprPtr owned;
  const BoundExpr* expr = nullptr;
  std::string name;
  ResultColumn col;
  bool typed = false;  // type known before the rows are seen
  bool hidden = false;
};

// One aggregate's running state within a group.
struct Accumulator {
  int64_t count = 0;
  double sum = 0;
  int decimals = 0;
  bool any = false;
  Value best;
  std::set<std::string> seen;
};

struct Group {
  std::vector<uint32_t> tuple;
  std::vector<Accumulator> accumulators;
};

struct Exec {
  const Database& db;
  const Params& params;
  const EngineOptions& opts;
  xbase::Context ctx{&xbase::FunctionRegistry::core()};
  std::vector<Value> paramValues;  // by position in the statement
  StatementGuard guard;
  Exec(const Database& d, const Params& p, const EngineOptions& o) : db(d), params(p), opts(o), guard(o.control) {}
};

struct Query {
  Exec* ex = nullptr;
  Query* outer = nullptr;
  std::vector<Source> src;
  std::vector<BoundExprPtr> conjuncts;
  std::vector<const BoundExpr*> constant;  // conditions that read no row of this query: tested once
  std::vector<OutCol> out;
  std::vector<BoundExprPtr> groupOwned;
  std::vector<const BoundExpr*> groupBy;
  BoundExprPtr having;
  std::vector<const BoundExpr*> aggs;
  bool grouped = false;
  bool distinct = false;
  std::optional<int64_t> top;
  bool topPercent = false;
  struct Order {
    size_t col;
    bool desc;
  };
  std::vector<Order> order;
  std::vector<std::pair<bool, std::unique_ptr<Query>>> unions;
  std::vector<Accumulator>* accumulators = nullptr;  // the group being finished
  bool inAggregate = false;          // compiling inside an aggregate's argument
  bool allowAggregates = false;
  size_t visible = 0;  // output columns without the hidden order keys
};

[[noreturn]] void failAt(ErrorCode code, const std::string& what, uint32_t offset, const std::string& token = {}) {
  throw SqlError(code, what + " (position " + std::to_string(offset + 1) + ")", int(offset + 1), token);
}

// ---------------------------------------------------------------- values

}  // namespace

Value fieldValue(dbf::Table& t, int i) {
  const dbf::FieldInfo& f = t.field(i);
  if (f.nullable && t.isNull(i)) return Value();
  return dbf::fieldValue(t, i);
}

namespace {

ResultColumn fieldColumn(const dbf::FieldInfo& f, const std::string& name) {
  ResultColumn c;
  c.name = name;
  switch (f.type) {
    case 'C': c.type = 'C', c.length = f.width; break;
    case 'N':
    case 'F': c.type = 'N', c.length = f.width, c.decimals = f.decimals; break;
    case 'I': c.type = 'N', c.length = 11; break;
    case 'B': c.type = 'N', c.length = 20, c.decimals = f.decimals; break;
    case 'Y': c.type = 'N', c.length = 20, c.decimals = 4; break;
    case 'D':
    case 'T': c.type = 'D', c.length = 8; break;
    case 'L': c.type = 'L', c.length = 1; break;
    case 'M':
    case 'G': c.type = 'M', c.length = 10; break;
    default: c.type = 'C', c.length = f.width;
  }
  return c;
}

std::string_view rtrim(std::string_view s) {
  size_t n = s.size();
  while (n && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return s.substr(0, n);
}

// A byte string that equal values share: keys of DISTINCT, UNION, GROUP BY and IN sets.
void appendKey(std::string& k, const Value& v) {
  switch (v.type()) {
    case Value::Type::Nil: k += 'U'; break;
    case Value::Type::Integer:
    case Value::Type::Double: {
      double d = v.asDouble();
      if (d == 0) d = 0;  // -0
      k += 'N';
      k.append(reinterpret_cast<const char*>(&d), sizeof d);
      break;
    }
    case Value::Type::Date: {
      int32_t j = v.julian();
      k += 'D';
      k.append(reinterpret_cast<const char*>(&j), sizeof j);
      break;
    }
    case Value::Type::Logical: k += v.logical() ? "LT" : "LF"; break;
    case Value::Type::String: {
      std::string_view s = rtrim(v.str());
      uint32_t n = uint32_t(s.size());
      k += 'C';
      k.append(reinterpret_cast<const char*>(&n), sizeof n);
      k += s;
      break;
    }
    default: k += '?'; break;
  }
}

// Order of values for ORDER BY, MIN and MAX: NULL first, then by value (raw bytes for text).
int compareValues(const Value& a, const Value& b) {
  if (a.isNil() || b.isNil()) return a.isNil() == b.isNil() ? 0 : a.isNil() ? -1 : 1;
  if (a.isNumeric() && b.isNumeric()) {
    double x = a.asDouble(), y = b.asDouble();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.isDate() && b.isDate()) return a.julian() < b.julian() ? -1 : a.julian() > b.julian() ? 1 : 0;
  if (a.isLogical() && b.isLogical()) return int(a.logical()) - int(b.logical());
  if (a.isString() && b.isString()) {
    std::string_view x = rtrim(a.str()), y = rtrim(b.str());
    int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
    if (c) return c < 0 ? -1 : 1;
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
  }
  return int(a.type()) - int(b.type());
}

// -1 unknown (NULL), 0 false, 1 true.
int truthOf(Exec& ex, const Value& v) {
  if (v.isNil()) return -1;
  return xbase::conditionTrue(ex.ctx, v) ? 1 : 0;
}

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

// SQL LIKE: "%" any run, "_" one character; trailing blanks of the value do not count.
bool likeMatch(std::string_view s, std::string_view p) {
  size_t si = 0, pi = 0, starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '_' || p[pi] == s[si])) {
      ++si, ++pi;
    } else if (pi < p.size() && p[pi] == '%') {
      starP = pi++;
      starS = si;
    } else if (starP != std::string_view::npos) {
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

// ---------------------------------------------------------------- evaluation

Value eval(Query& q, const BoundExpr& n);
void runSelect(Query& q, std::vector<std::vector<Value>>& rows);

void position(Source& s) {
  if (s.t->recNo() != s.cur || s.t->eof()) s.t->goTo(s.cur);
}

Source& sourceOf(Query& q, const BoundExpr& n) {
  Query* qq = &q;
  for (int d = 0; d < n.depth; ++d) qq = qq->outer;
  return qq->src[size_t(n.src)];
}

Value evalSub(Query& q, const BoundExpr& cn) {
  BoundExpr& n = const_cast<BoundExpr&>(cn);  // sub-query caches belong to this execution
  if (!n.cached || n.correlated) {
    std::vector<std::vector<Value>> rows;
    runSelect(*n.sub, rows);
    n.any = !rows.empty();
    n.keys.clear();
    n.scalar = Value();
    if (n.kind == ExprKind::InSelect) {
      for (auto& r : rows) {
        std::string k;
        appendKey(k, r.empty() ? Value() : r[0]);
        n.keys.insert(std::move(k));
      }
    } else if (n.kind == ExprKind::Scalar && !rows.empty() && !rows[0].empty()) {
      n.scalar = rows[0][0];
    }
    n.cached = true;
  }
  switch (n.kind) {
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
  if (!q.accumulators) failAt(ErrorCode::Syntax, "Aggregate function outside a grouped query", n.offset, n.name);
  const Accumulator& a = (*q.accumulators)[size_t(n.slot)];
  if (n.name == "COUNT") return Value::integer(a.count, 10);
  if (!a.any) return Value();
  if (n.name == "SUM") return a.decimals ? Value::number(a.sum, a.decimals, 20) : Value::integer(int64_t(std::llround(a.sum)), 20);
  if (n.name == "AVG") return Value::number(a.sum / double(a.count), std::max(a.decimals, 2), 20);
  return a.best;
}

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
      if (s.cur == 0) return Value();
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
      if (b == 0) return Value::logical(false);
      return a < 0 || b < 0 ? Value() : Value::logical(true);
    }
    case ExprKind::Or: {
      int a = truthOf(ex, eval(q, *n.kids[0]));
      if (a == 1) return Value::logical(true);
      int b = truthOf(ex, eval(q, *n.kids[1]));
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
      for (auto& k : n.kids) args.push_back(eval(q, *k));
      return n.fn(ex.ctx, xbase::Args(args.data(), int(args.size())));
    }
    case ExprKind::Aggregate: return evalAggregate(q, n);
    case ExprKind::InList: {
      Value v = eval(q, *n.kids[0]);
      if (v.isNil()) return v;
      for (size_t i = 1; i < n.kids.size(); ++i) {
        Value w = eval(q, *n.kids[i]);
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
      bool in = truthOf(ex, xbase::binaryOp(ex.ctx, xbase::Op::Ge, v, lo)) == 1 &&
                truthOf(ex, xbase::binaryOp(ex.ctx, xbase::Op::Le, v, hi)) == 1;
      return Value::logical(in != n.flag);
    }
    case ExprKind::Like: {
      Value v = eval(q, *n.kids[0]), p = eval(q, *n.kids[1]);
      if (v.isNil() || p.isNil()) return Value();
      if (!v.isString() || !p.isString())
        failAt(ErrorCode::Type, "LIKE needs character values", n.offset);
      return Value::logical(likeMatch(rtrim(v.str()), rtrim(p.str())) != n.flag);
    }
    case ExprKind::IsNull: return Value::logical(eval(q, *n.kids[0]).isNil() != n.flag);
  }
  return Value();
}

bool passes(Query& q, const std::vector<const BoundExpr*>& conds) {
  for (const BoundExpr* c : conds)
    if (truthOf(*q.ex, eval(q, *c)) != 1) return false;
  return true;
}

// ---------------------------------------------------------------- compiling

struct Compiler {
  Exec& ex;

  BoundExprPtr literal(const Expr& e) {
    auto n = std::make_unique<BoundExpr>();
    n->kind = e.kind;
    n->offset = e.offset;
    switch (e.kind) {
      case ExprKind::Number: {
        size_t dot = e.text.find('.');
        bool hasExp = e.text.find_first_of("eE") != std::string::npos;
        if (dot == std::string::npos && !hasExp && e.text.size() < 18) {
          n->lit = Value::integer(std::stoll(e.text));
        } else {
          int dec = dot == std::string::npos || hasExp ? 0 : int(e.text.size() - dot - 1);
          auto v = base::parseNumber(e.text);
          if (!v) failAt(ErrorCode::Syntax, "Bad number " + e.text, e.offset, e.text);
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
  bool resolveColumn(Query& q, const std::string& qualifier, const std::string& name, BoundExpr& n) {
    int depth = 0;
    for (Query* qq = &q; qq; qq = qq->outer, ++depth) {
      int found = 0;
      for (size_t i = 0; i < qq->src.size(); ++i) {
        Source& s = qq->src[i];
        if (!qualifier.empty() && s.alias != qualifier) continue;
        int f = s.t->fieldIndex(name);
        if (f < 0) {
          std::string shortName = ex.db.fieldName(s.alias, name);
          if (!shortName.empty()) f = s.t->fieldIndex(shortName);
        }
        if (f < 0) continue;
        if (found++) failAt(ErrorCode::UnknownColumn, "Ambiguous column: " + name, n.offset, name);
        n.depth = depth, n.src = int(i), n.field = f;
      }
      if (found) return true;
      if (!qualifier.empty())
        for (auto& s : qq->src)
          if (s.alias == qualifier)
            failAt(ErrorCode::UnknownColumn, "Unknown column: " + qualifier + "." + name, n.offset, name);
    }
    return false;
  }

  int sourceByAlias(Query& q, const std::string& alias, uint32_t offset) {
    for (size_t i = 0; i < q.src.size(); ++i)
      if (q.src[i].alias == alias) return int(i);
    failAt(ErrorCode::UnknownTable, "Unknown alias: " + alias, offset, alias);
  }

  BoundExprPtr compile(Query& q, const Expr& e) {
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
          failAt(ErrorCode::UnknownColumn, "Unknown column: " + full, e.offset, full);
        }
        return n;
      case ExprKind::Param: n->param = e.index; return n;
      case ExprKind::Aggregate: {
        if (!q.allowAggregates || q.inAggregate)
          failAt(ErrorCode::Syntax, "Aggregate function not allowed here: " + e.name, e.offset, e.name);
        q.inAggregate = true;
        for (auto& k : e.kids) n->kids.push_back(compile(q, *k));
        q.inAggregate = false;
        n->slot = int(q.aggs.size());
        q.aggs.push_back(n.get());
        return n;
      }
      case ExprKind::Call: {
        if (e.name == "RECNO" || e.name == "DELETED") {
          n->special = e.name == "RECNO" ? Special::RecNo : Special::Deleted;
          if (q.src.empty()) failAt(ErrorCode::Syntax, e.name + "() needs a table", e.offset, e.name);
          n->src = 0;
          if (!e.kids.empty()) {
            if (e.kids[0]->kind != ExprKind::String && e.kids[0]->kind != ExprKind::Column)
              failAt(ErrorCode::Syntax, e.name + "() takes an alias", e.offset, e.name);
            n->src = sourceByAlias(q, base::asciiUpper(e.kids[0]->kind == ExprKind::String ? e.kids[0]->text : e.kids[0]->name),
                                   e.offset);
          }
          return n;
        }
        if (e.name == "IIF" || e.name == "IF") {
          if (e.kids.size() != 3) failAt(ErrorCode::Syntax, "IIF() takes three arguments", e.offset, e.name);
          n->special = Special::IIf;
        } else if (e.name == "NVL" || e.name == "EVL") {
          if (e.kids.size() != 2) failAt(ErrorCode::Syntax, e.name + "() takes two arguments", e.offset, e.name);
          n->special = Special::Nvl;
        } else {
          n->fn = ex.ctx.functions().find(e.name);
          if (!n->fn) failAt(ErrorCode::Unsupported, "Unknown function: " + e.name, e.offset, e.name);
        }
        for (auto& k : e.kids) n->kids.push_back(compile(q, *k));
        return n;
      }
      case ExprKind::InSelect:
      case ExprKind::Exists:
      case ExprKind::Scalar: {
        for (auto& k : e.kids) n->kids.push_back(compile(q, *k));
        n->sub = compileSelect(*e.sub, &q);
        n->correlated = references(*n->sub, 1);
        return n;
      }
      default:
        for (auto& k : e.kids) n->kids.push_back(compile(q, *k));
        return n;
    }
  }

  // Whether a query's expressions reach `depth` levels out (a correlated sub-query).
  static bool nodeReaches(const BoundExpr& n, int depth) {
    if (n.kind == ExprKind::Column && n.depth >= depth) return true;
    for (auto& k : n.kids)
      if (nodeReaches(*k, depth)) return true;
    return n.sub && references(*n.sub, depth + 1);
  }
  static bool references(const Query& q, int depth) {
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

  static void splitAnd(BoundExprPtr n, std::vector<BoundExprPtr>& out) {
    if (n->kind == ExprKind::And) {
      splitAnd(std::move(n->kids[0]), out);
      splitAnd(std::move(n->kids[1]), out);
      return;
    }
    out.push_back(std::move(n));
  }

  // Highest source of this query that a condition reads; -1 for none.
  static int level(const BoundExpr& n, int depth, int nsrc) {
    int l = -1;
    if ((n.kind == ExprKind::Column || n.special == Special::RecNo || n.special == Special::Deleted) && n.depth == depth)
      l = n.src;
    for (auto& k : n.kids) l = std::max(l, level(*k, depth, nsrc));
    if (n.sub && references(*n.sub, depth + 1)) l = nsrc - 1;
    return l;
  }

  Source openSource(const TableRef& t) {
    Source s;
    s.alias = t.alias;
    s.join = t.join;
    s.path = ex.db.tablePath(t.database, t.name);
    try {
      s.t = ex.db.takeTable(s.path, s.file);
      if (!s.t && s.file.inode == 0) {  // no file there any more: look the name up again
        ex.db.forgetTablePath(t.name);
        s.path = ex.db.tablePath(t.database, t.name);
        s.t = ex.db.takeTable(s.path, s.file);
      }
      if (!s.t) {
        dbf::OpenOptions o;
        o.mode = dbf::OpenMode::Shared;
        s.t = dbf::Table::open(s.path, o);
      }
      s.db = &ex.db;
      s.t->setLockTimeout(ex.opts.lockTimeoutMs);
      s.t->setHideDeleted(true);
      // Not positioned here: the first read of the statement sees what others wrote since.
    } catch (const dbf::Error& e) {
      throw SqlError(ErrorCode::Io, std::string("Cannot open table ") + t.name + ": " + e.what());
    }
    return s;
  }

  static std::string normKey(std::string_view key) {
    std::string r;
    for (char c : key)
      if (c != ' ') r += char(std::toupper(static_cast<unsigned char>(c)));
    size_t arrow = r.find("->");
    if (arrow != std::string::npos) r = r.substr(arrow + 2);
    return r;
  }

  // Chooses a CDX tag for a level from its conditions: equality first, then a range.
  void planIndex(Query& q, size_t k) {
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
    for (int pass = 0; pass < 2; ++pass) {
      for (const BoundExpr* c : conds) {
        const BoundExpr *col = nullptr, *val = nullptr, *val2 = nullptr;
        BinOp op = c->op;
        if (c->kind == ExprKind::Binary) {
          if (isCol(*c->kids[0]) && earlier(*c->kids[1])) col = c->kids[0].get(), val = c->kids[1].get();
          else if (isCol(*c->kids[1]) && earlier(*c->kids[0])) {
            col = c->kids[1].get(), val = c->kids[0].get();
            if (op == BinOp::Lt) op = BinOp::Gt;
            else if (op == BinOp::Le) op = BinOp::Ge;
            else if (op == BinOp::Gt) op = BinOp::Lt;
            else if (op == BinOp::Ge) op = BinOp::Le;
          }
        } else if (pass == 1 && c->kind == ExprKind::Between && !c->flag && isCol(*c->kids[0]) &&
                   earlier(*c->kids[1]) && earlier(*c->kids[2])) {
          col = c->kids[0].get(), val = c->kids[1].get(), val2 = c->kids[2].get();
          op = BinOp::Ge;
        }
        if (!col) continue;
        bool eq = op == BinOp::Eq || op == BinOp::ExactEq;
        bool range = op == BinOp::Lt || op == BinOp::Le || op == BinOp::Gt || op == BinOp::Ge;
        if ((pass == 0 && !eq) || (pass == 1 && !range && !val2)) continue;
        int o = keyFor(col->field);
        if (!o) continue;
        dbf::OrderInfo oi = s.t->orderInfo(o);
        s.order = o;
        s.tag = oi.tagName;
        s.keyType = oi.keyType;
        s.keyLength = oi.keyLength;
        if (eq && (oi.keyType == 'N' || oi.keyType == 'D')) {
          // The 8-byte keys of numbers and dates are exact: a matching key is a matching row,
          // so the condition need not be evaluated again (unless the table is scanned instead).
          for (auto* list : {&s.on, &s.where}) list->erase(std::remove(list->begin(), list->end(), c), list->end());
          s.keyCond = c;
        }
        if (eq) s.lo = s.hi = val;
        else if (val2) s.lo = val, s.hi = val2;
        else if (op == BinOp::Gt || op == BinOp::Ge) s.lo = val, s.hiOpen = true;
        else s.hi = val, s.loOpen = true;
        return;
      }
    }
  }

  std::string defaultName(const Expr& e, size_t i) {
    if (e.kind == ExprKind::Column) return e.name;
    return "EXP_" + std::to_string(i + 1);
  }

  // Type of an output column when the expression alone decides it.
  static bool staticType(Query& q, const BoundExpr& n, ResultColumn& c) {
    switch (n.kind) {
      case ExprKind::Column: {
        Query* qq = &q;
        for (int d = 0; d < n.depth; ++d) qq = qq->outer;
        c = fieldColumn(qq->src[size_t(n.src)].t->field(n.field), c.name);
        return true;
      }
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
        if (!staticType(q, *n.kids[0], a)) return false;
        if (n.name == "MIN" || n.name == "MAX") {
          a.name = c.name;
          c = a;
          return true;
        }
        if (a.type != 'N') return false;
        c.type = 'N', c.length = 20, c.decimals = n.name == "AVG" ? std::max(a.decimals, 2) : a.decimals;
        return true;
      }
      default: return false;
    }
  }

  std::unique_ptr<Query> compileSelect(const Select& s, Query* outer) {
    auto q = std::make_unique<Query>();
    q->ex = &ex;
    q->outer = outer;
    q->distinct = s.distinct;
    q->top = s.top;
    q->topPercent = s.topPercent;
    for (const auto& t : s.from) {
      for (auto& o : q->src)
        if (o.alias == t.alias) failAt(ErrorCode::Syntax, "Alias used twice: " + t.alias, t.offset, t.alias);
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
        if (!any) failAt(ErrorCode::UnknownTable, "Unknown alias: " + it.starOf, 0, it.starOf);
        continue;
      }
      OutCol oc;
      oc.owned = compile(*q, *it.expr);
      oc.expr = oc.owned.get();
      oc.name = it.alias.empty() ? defaultName(*it.expr, i) : it.alias;
      q->out.push_back(std::move(oc));
    }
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
        int l = std::max(int(k), level(*p, 0, nsrc));
        q->src[size_t(l)].on.push_back(p.get());
        q->conjuncts.push_back(std::move(p));
      }
    }
    std::vector<const BoundExpr*> constWhere;
    for (auto& p : whereParts) {
      int l = level(*p, 0, nsrc);
      if (nsrc == 0) constWhere.push_back(p.get());
      else if (l < 0) q->constant.push_back(p.get());
      else q->src[size_t(l)].where.push_back(p.get());
      q->conjuncts.push_back(std::move(p));
    }
    if (!constWhere.empty()) failAt(ErrorCode::Syntax, "WHERE needs a FROM clause", 0);
    for (size_t k = 0; k < q->src.size(); ++k) planIndex(*q, k);
    // grouping
    for (const auto& g : s.groupBy) {
      if (g->kind == ExprKind::Number) {
        size_t pos = size_t(std::atoi(g->text.c_str()));
        if (pos < 1 || pos > q->out.size()) failAt(ErrorCode::Syntax, "GROUP BY position out of range", g->offset, g->text);
        q->groupBy.push_back(q->out[pos - 1].expr);
        continue;
      }
      if (g->kind == ExprKind::Column && g->qualifier.empty()) {
        const BoundExpr* byName = nullptr;
        for (auto& o : q->out)
          if (o.name == g->name && o.expr->kind != ExprKind::Aggregate) byName = o.expr;
        BoundExpr probe;
        probe.offset = g->offset;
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
      auto part = compileSelect(*u.select, outer);
      if (part->out.size() != q->out.size())
        failAt(ErrorCode::Syntax, "UNION parts have different numbers of columns", 0);
      q->unions.emplace_back(u.all, std::move(part));
    }
    q->visible = q->out.size();
    // order
    for (const auto& o : s.orderBy) {
      const Expr& e = *o.expr;
      size_t col = SIZE_MAX;
      if (e.kind == ExprKind::Number) {
        size_t pos = size_t(std::atoi(e.text.c_str()));
        if (pos < 1 || pos > q->visible) failAt(ErrorCode::Syntax, "ORDER BY position out of range", e.offset, e.text);
        col = pos - 1;
      } else if (e.kind == ExprKind::Column) {
        for (size_t i = 0; i < q->visible; ++i)
          if (q->out[i].name == e.name) col = i;
      }
      if (col == SIZE_MAX) {
        if (!q->unions.empty())
          failAt(ErrorCode::Syntax, "ORDER BY of a UNION names result columns", e.offset, e.name);
        OutCol oc;
        oc.owned = compile(*q, e);
        oc.expr = oc.owned.get();
        oc.hidden = true;
        oc.name = "_ORDER" + std::to_string(q->out.size());
        col = q->out.size();
        q->out.push_back(std::move(oc));
      }
      q->order.push_back({col, o.desc});
    }
    q->allowAggregates = false;
    // HAVING without grouping or aggregates filters rows as WHERE does.
    q->grouped = !q->groupBy.empty() || !q->aggs.empty();
    if (!q->grouped && q->having && level(*q->having, 0, nsrc) < 0 && nsrc > 0) {
      q->constant.push_back(q->having.get());
      q->conjuncts.push_back(std::move(q->having));
    }
    for (auto& o : q->out) {
      o.col.name = o.name;
      o.typed = staticType(*q, *o.expr, o.col);
      o.col.name = o.name;
    }
    return q;
  }
};

// ---------------------------------------------------------------- running

dbf::Value keyValue(const Value& v) {
  dbf::Value d;
  if (v.isString()) d.type = 'C', d.text = std::string(rtrim(v.str()));
  else if (v.isNumeric()) d.type = 'N', d.number = v.asDouble();
  else if (v.isDate()) d.type = 'D', d.date = v.julian();
  else if (v.isLogical()) d.type = 'L', d.logical = v.logical();
  return d;
}

std::string keyBound(const Source& s, const Value& v, bool high) {
  if ((s.keyType == 'N' && !v.isNumeric()) || (s.keyType == 'D' && !v.isDate()) || (s.keyType == 'C' && !v.isString()))
    throw SqlError(ErrorCode::Type, "Data type mismatch in a condition on an indexed column");
  dbf::Value d = keyValue(v);
  if (s.keyType == 'C') {
    std::string t = d.text.substr(0, size_t(s.keyLength));
    return high && t.empty() ? std::string(size_t(s.keyLength), '\xFF') : t;
  }
  return dbf::keyBytes(d, s.keyLength);
}

// Puts a level on the first record of its planned order within [lo, hi] (the whole order when
// both are empty), reading what others changed. The order is found by its tag name, since that
// read may bring in tags another user added or removed; false when the tag is gone.
bool positionInOrder(Source& s, const std::string& lo, const std::string& hi) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int o = s.t->orderByTag(s.tag);
    if (!o) return false;
    s.t->setOrder(o);
    if (!lo.empty() || !hi.empty()) s.t->setScope(lo, hi);
    s.t->goTop();
    if (s.t->orderByTag(s.tag) == o) return true;
  }
  return false;
}

// The records of a level's planned order within [lo, hi], from the index alone; false when the
// tag is gone (another user removed it since the plan).
bool recordsInRange(Source& s, const std::string& lo, const std::string& hi, std::vector<uint32_t>& recs) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int o = s.t->orderByTag(s.tag);
    if (!o) return false;
    s.t->setOrder(o);
    s.t->setScope(lo, hi);
    recs = s.t->scopeRecords();  // reads what others changed, tags included
    bool same = s.t->orderByTag(s.tag) == o;
    s.t->clearScope();
    s.t->setOrder(0);
    if (same) return true;
  }
  return false;
}

// Whether reading a level through its index beats reading the whole table: past a share of the
// table, visiting the records an index names costs more than reading them all (the share,
// EngineOptions::indexShare, is measured: docs/performance.md, BM_RangeShare).
bool indexPays(Source& s, const std::vector<uint32_t>& recs, const EngineOptions& opts) {
  constexpr size_t kAlwaysIndex = 1000;  // so few records never make a scan worth it
  if (recs.size() <= kAlwaysIndex) return true;
  return double(recs.size()) <= opts.indexShare * double(std::max<uint32_t>(s.t->recCount(), 1));
}

// Every record of a level, in file order. The outer level reads the table in large spans; a
// deeper level, read again for every row before it, steps through its records.
void readTable(Source& s, size_t k, const std::function<void(uint32_t)>& visit) {
  s.t->setOrder(0);
  if (k > 0) {
    for (s.t->goTop(); !s.t->eof(); s.t->skip(1)) visit(s.t->recNo());
    return;
  }
  std::vector<uint32_t> all(s.t->recCount());
  for (size_t i = 0; i < all.size(); ++i) all[i] = uint32_t(i + 1);
  s.t->visitRecords(all, visit);
}

// Visits every row of the join from level k on, calling `emit` for each.
void walk(Query& q, size_t k, const std::function<void()>& emit) {
  if (k == q.src.size()) {
    emit();
    return;
  }
  Source& s = q.src[k];
  bool left = s.join == JoinKind::Left;
  bool matched = false;
  auto visit = [&](uint32_t r) {
    q.ex->guard.row();
    s.cur = r;
    if (!passes(q, s.on)) return;
    matched = true;
    if (passes(q, s.where)) walk(q, k + 1, emit);
    s.cur = r;
  };
  if (s.recno) {
    Value v = eval(q, *s.recno);
    if (v.isNumeric() && v.asDouble() >= 1 && v.asDouble() <= double(s.t->recCount())) {
      uint32_t r = uint32_t(v.asInteger());
      s.t->goTo(r);
      if (!s.t->deleted()) visit(r);
    }
  } else if (s.order) {
    std::string lo, hi;
    bool empty = false;
    if (s.loOpen) {
      lo = s.keyType == 'C' ? std::string() : dbf::numberKey(-DBL_MAX);
    } else {
      Value v = eval(q, *s.lo);
      if (v.isNil()) empty = true;
      else lo = keyBound(s, v, false);
    }
    if (s.hiOpen) {
      hi = s.keyType == 'C' ? std::string(size_t(s.keyLength), '\xFF') : dbf::numberKey(DBL_MAX);
    } else if (!empty) {
      Value v = eval(q, *s.hi);
      if (v.isNil()) empty = true;
      else hi = keyBound(s, v, true);
    }
    if (!empty && k > 0) {
      if (!s.keysLoaded) {
        if (!positionInOrder(s, {}, {}))
          throw SqlError(ErrorCode::Io, "The index " + s.tag + " of " + s.alias + " was removed while the statement ran");
        s.rowOf.assign(size_t(s.t->recCount()) + 1, 0);
        int nf = int(s.t->fields().size());
        for (; !s.t->eof(); s.t->skip(1)) {
          q.ex->guard.row();
          uint32_t r = s.t->recNo();
          std::string key = s.t->currentKey();
          key.resize(size_t(s.keyLength), '\0');
          s.keys += key;
          s.keyRecs.push_back(r);
          std::vector<Value> row;
          row.reserve(size_t(nf));
          for (int f = 0; f < nf; ++f) row.push_back(fieldValue(*s.t, f));
          s.rows.push_back(std::move(row));
          if (r < s.rowOf.size()) s.rowOf[r] = uint32_t(s.rows.size());
        }
        s.t->setOrder(0);
        s.keysLoaded = true;
      }
      // keys whose prefix of the bound's length lies within [lo, hi]
      const size_t w = size_t(s.keyLength), n = s.keyRecs.size();
      const char* keys = s.keys.data();
      auto cmp = [&](size_t i, const std::string& b) {
        return std::memcmp(keys + i * w, b.data(), std::min(w, b.size()));
      };
      size_t a = 0, z = n;
      while (a < z) {  // first key >= lo
        size_t m = (a + z) / 2;
        int c = cmp(m, lo);
        if (c < 0 || (c == 0 && w < lo.size())) a = m + 1;
        else z = m;
      }
      for (size_t i = a; i < n && cmp(i, hi) <= 0; ++i) {
        uint32_t r = s.keyRecs[i];
        if (r < s.rowOf.size() && s.rowOf[r]) visit(r);
      }
    } else if (std::vector<uint32_t> recs; !empty && recordsInRange(s, lo, hi, recs) && indexPays(s, recs, q.ex->opts)) {
      // The records the index names, read in file order: one pass over the pages they lie in.
      // Deeper levels read other handles, so this one stays on its record while they run.
      std::sort(recs.begin(), recs.end());
      s.t->visitRecords(recs, visit);
    } else if (!empty) {
      // A plain read of the table with the condition the index stood for.
      s.t->clearScope();
      readTable(s, k, [&](uint32_t r) {
        s.cur = r;
        if (s.keyCond && (q.ex->guard.row(), truthOf(*q.ex, eval(q, *s.keyCond)) != 1)) return;
        visit(r);
      });
    }
  } else {
    readTable(s, k, visit);
  }
  if (left && !matched) {
    s.cur = 0;
    if (passes(q, s.where)) walk(q, k + 1, emit);
  }
}

std::string rowKey(const std::vector<Value>& row, size_t n) {
  std::string k;
  for (size_t i = 0; i < n; ++i) appendKey(k, row[i]);
  return k;
}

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
    if (v.isNil()) continue;
    if (a.flag) {
      std::string k;
      appendKey(k, v);
      if (!acc.seen.insert(k).second) continue;
    }
    ++acc.count;
    if (a.name == "SUM" || a.name == "AVG") {
      if (!v.isNumeric()) failAt(ErrorCode::Type, a.name + "() needs numbers", a.offset, a.name);
      acc.sum += v.asDouble();
      acc.decimals = std::max(acc.decimals, v.decimals());
    } else if (a.name == "MIN" || a.name == "MAX") {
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

// Rows of one SELECT part (no union, order or top), with hidden order columns.
void runCore(Query& q, std::vector<std::vector<Value>>& rows) {
  for (auto& s : q.src) s.cur = 0;
  const bool none = !passes(q, q.constant);
  if (!q.grouped) {
    auto emitRow = [&] {
      if (!q.having || truthOf(*q.ex, eval(q, *q.having)) == 1) rows.push_back(outputRow(q));
    };
    if (q.src.empty()) emitRow();
    else if (!none) walk(q, 0, emitRow);
    return;
  }
  std::unordered_map<std::string, size_t> index;
  std::vector<Group> groups;
  auto emit = [&] {
    std::string k;
    for (const BoundExpr* g : q.groupBy) appendKey(k, eval(q, *g));
    auto [it, fresh] = index.try_emplace(k, groups.size());
    if (fresh) {
      Group g;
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

// One value of an ORDER BY column made ready for comparing many times: its class (NULL first,
// then by type as compareValues orders them), a number for numbers, dates and logicals, the text
// without trailing blanks for strings, and an order-preserving 16-byte prefix of either (the
// number's bits turned to compare as numbers do, the text's first bytes): most pairs differ there.
struct SortValue {
  int cls = 0;
  uint64_t prefix[2] = {0, 0};
  double number = 0;
  std::string_view text;
};

SortValue sortValue(const Value& v) {
  SortValue k;
  if (v.isNil()) return k;
  k.cls = v.isNumeric() ? 1 + int(Value::Type::Integer) : 1 + int(v.type());
  if (v.isNumeric()) k.number = v.asDouble();
  else if (v.isDate()) k.number = v.julian();
  else if (v.isLogical()) k.number = v.logical();
  else if (v.isString()) k.text = rtrim(v.str());
  if (v.isString()) {
    for (size_t i = 0; i < 16; ++i)
      k.prefix[i / 8] = k.prefix[i / 8] << 8 | (i < k.text.size() ? uint8_t(k.text[i]) : 0);
  } else {  // the double's bits, turned so that they compare as the numbers do
    uint64_t bits;
    double d = k.number == 0 ? 0 : k.number;  // -0 sorts with 0
    std::memcpy(&bits, &d, sizeof bits);
    k.prefix[0] = bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
  }
  return k;
}

int compareSortValues(const SortValue& a, const SortValue& b) {
  if (a.cls != b.cls) return a.cls < b.cls ? -1 : 1;
  for (int i = 0; i < 2; ++i)
    if (a.prefix[i] != b.prefix[i]) return a.prefix[i] < b.prefix[i] ? -1 : 1;
  if (!a.text.empty() || !b.text.empty()) {
    int c = std::memcmp(a.text.data(), b.text.data(), std::min(a.text.size(), b.text.size()));
    if (c) return c < 0 ? -1 : 1;
    return a.text.size() < b.text.size() ? -1 : a.text.size() > b.text.size() ? 1 : 0;
  }
  return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
}

// ORDER BY: entries of the first key's class and prefix with the row number are sorted (the row
// number breaks ties: the sort is stable), most comparisons ending within the entries; then the
// rows are put in that order in place.
void sortRows(Query& q, std::vector<std::vector<Value>>& rows) {
  const size_t n = rows.size();
  const auto& order = q.order;
  struct Entry {
    uint64_t prefix[2];
    int32_t cls;
    uint32_t row;
  };
  std::vector<Entry> entries(n);
  StatementGuard& guard = q.ex->guard;
  for (size_t r = 0; r < n; ++r) {
    guard.tick();
    SortValue k = sortValue(rows[r][order[0].col]);
    entries[r] = {{k.prefix[0], k.prefix[1]}, k.cls, uint32_t(r)};
  }
  const bool desc = order[0].desc;
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    guard.tick();
    if (a.cls != b.cls) return desc ? a.cls > b.cls : a.cls < b.cls;
    for (int i = 0; i < 2; ++i)
      if (a.prefix[i] != b.prefix[i]) return desc ? a.prefix[i] > b.prefix[i] : a.prefix[i] < b.prefix[i];
    for (const auto& o : order) {
      int d = compareSortValues(sortValue(rows[a.row][o.col]), sortValue(rows[b.row][o.col]));
      if (d) return o.desc ? d > 0 : d < 0;
    }
    return a.row < b.row;
  });
  // Row i takes the row entries[i] names, cycle by cycle.
  constexpr uint32_t kDone = UINT32_MAX;
  for (size_t i = 0; i < n; ++i) {
    if (entries[i].row == kDone || entries[i].row == i) continue;
    std::vector<Value> first = std::move(rows[i]);
    size_t k = i;
    while (true) {
      uint32_t from = entries[k].row;
      entries[k].row = kDone;
      if (from == i) {
        rows[k] = std::move(first);
        break;
      }
      rows[k] = std::move(rows[from]);
      k = from;
    }
  }
}

void runSelect(Query& q, std::vector<std::vector<Value>>& rows) {
  runCore(q, rows);
  if (q.distinct) dedupe(*q.ex, rows, q.visible);
  for (auto& [all, part] : q.unions) {
    std::vector<std::vector<Value>> more;
    runCore(*part, more);
    if (part->distinct) dedupe(*q.ex, more, part->visible);
    for (auto& r : more) rows.push_back(std::move(r));
    if (!all) dedupe(*q.ex, rows, q.visible);
  }
  if (!q.order.empty()) sortRows(q, rows);
  if (q.top) {
    size_t n = q.topPercent ? size_t(std::ceil(double(rows.size()) * double(*q.top) / 100.0)) : size_t(*q.top);
    if (rows.size() > n) rows.resize(n);
  }
  if (q.out.size() > q.visible)
    for (auto& r : rows) r.resize(q.visible);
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
      int want = std::max<int>(int(t.size()), v.width() ? v.width() + (c.decimals ? c.decimals + 1 : 0) : 10 + (c.decimals ? c.decimals + 1 : 0));
      c.length = std::min(20, std::max(c.length, want));
      break;
    }
    case Value::Type::Date: c.type = 'D', c.length = 8; break;
    case Value::Type::Logical: c.type = 'L', c.length = 1; break;
    default: break;
  }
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
      if (!p.typed) typed = false;
      else if (typed && p.col.type == c.type) c.length = std::max(c.length, p.col.length), c.decimals = std::max(c.decimals, p.col.decimals);
      else typed = false;
    }
    if (!typed) {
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

void bindParams(Exec& ex, const Statement& st) {
  size_t positional = 0;
  for (const auto& name : st.params) {
    if (name.empty()) {
      if (positional >= ex.params.positional.size())
        throw SqlError(ErrorCode::UnknownParameter, "Missing value of parameter ? number " + std::to_string(positional + 1));
      ex.paramValues.push_back(ex.params.positional[positional++]);
      continue;
    }
    auto it = ex.params.named.find(name);
    if (it == ex.params.named.end()) throw SqlError(ErrorCode::UnknownParameter, "Missing value of parameter ?" + name, -1, name);
    ex.paramValues.push_back(it->second);
  }
}

// A value the target field refuses, before anything is written: `where` names the row.
void checkValues(dbf::Table& t, const std::vector<int>& fields, const std::vector<Value>& values,
                 const std::string& where) {
  for (size_t i = 0; i < values.size(); ++i) {
    dbf::StoreFault fault = dbf::checkValue(t, fields[i], values[i]);
    if (fault == dbf::StoreFault::None) continue;
    const std::string& column = t.field(fields[i]).name;
    if (fault == dbf::StoreFault::Type)
      throw SqlError(ErrorCode::Type, where + ": data type mismatch for column " + column, -1, column);
    std::string why = fault == dbf::StoreFault::Width ? "the value does not fit column " + column
                                                      : "column " + column + " does not accept NULL";
    throw SqlError(ErrorCode::Refused, where + ": " + why, -1, column);
  }
}

void storeValues(dbf::Table& t, const std::vector<int>& fields, const std::vector<Value>& values) {
  for (size_t i = 0; i < values.size(); ++i) dbf::storeValue(t, fields[i], values[i]);
}

int fieldFor(const Database& db, dbf::Table& t, const std::string& table, const std::string& column) {
  int f = t.fieldIndex(column);
  if (f < 0) {
    std::string s = db.fieldName(table, column);
    if (!s.empty()) f = t.fieldIndex(s);
  }
  if (f < 0) throw SqlError(ErrorCode::UnknownColumn, "Unknown column: " + column, -1, column);
  return f;
}

// Records of the single table of a change statement that satisfy its condition.
std::vector<uint32_t> matching(Query& q) {
  std::vector<uint32_t> recs;
  if (passes(q, q.constant)) walk(q, 0, [&] { recs.push_back(q.src[0].cur); });
  return recs;
}

std::unique_ptr<Query> changeQuery(Compiler& c, const TableRef& t, const Expr* where) {
  auto q = std::make_unique<Query>();
  q->ex = &c.ex;
  q->src.push_back(c.openSource(t));
  if (where) {
    std::vector<BoundExprPtr> parts;
    Compiler::splitAnd(c.compile(*q, *where), parts);
    for (auto& p : parts) {
      if (Compiler::level(*p, 0, 1) < 0) q->constant.push_back(p.get());
      else q->src[0].where.push_back(p.get());
      q->conjuncts.push_back(std::move(p));
    }
  }
  c.planIndex(*q, 0);
  return q;
}

// Locks every record a change statement touches before it writes any, in record order (two
// statements never wait for each other in a circle); a refused lock releases those taken.
void lockAll(dbf::Table& t, std::vector<uint32_t>& recs, const std::string& name) {
  std::sort(recs.begin(), recs.end());
  for (uint32_t r : recs) {
    if (t.lockRecord(r)) continue;
    t.unlockRecord(0);
    throw SqlError(ErrorCode::Locked, "Record " + std::to_string(r) + " of " + name + " is locked by another user");
  }
}

// Every value of every row is checked before the first row is added: a statement adds all its
// rows or none.
ExecResult runInsert(Compiler& c, const Insert& ins) {
  ExecResult res;
  std::vector<std::vector<Value>> rows;
  Source target = c.openSource(ins.table);
  journalBeforeWrite(target.path);
  dbf::Table& t = *target.t;
  if (ins.select) {
    auto q = c.compileSelect(*ins.select, nullptr);
    runSelect(*q, rows);
  } else {
    Query empty;
    empty.ex = &c.ex;
    std::vector<Value> row;
    for (auto& v : ins.values) row.push_back(eval(empty, *c.compile(empty, *v)));
    rows.push_back(std::move(row));
  }
  std::vector<int> fields;
  if (ins.columns.empty()) {
    for (int f = 0; f < int(t.fields().size()); ++f) fields.push_back(f);
  } else {
    for (const auto& col : ins.columns) fields.push_back(fieldFor(c.ex.db, t, ins.table.name, col));
  }
  for (size_t n = 0; n < rows.size(); ++n) {
    if (rows[n].size() > fields.size())
      throw SqlError(ErrorCode::Syntax, "More values than columns in INSERT INTO " + ins.table.name);
    checkValues(t, fields, rows[n], "Row " + std::to_string(n + 1) + " of INSERT INTO " + ins.table.name);
  }
  for (auto& row : rows) {
    t.appendBlank();
    storeValues(t, fields, row);
    t.commit();
    res.lastRecNo = t.recNo();
    ++res.affected;
  }
  return res;
}

// Locks every matching record, then evaluates and checks every new value, then writes: a value
// a field refuses or a record another user holds changes no row at all.
ExecResult runUpdate(Compiler& c, const Update& u) {
  ExecResult res;
  auto q = changeQuery(c, u.table, u.where.get());
  Source& s = q->src[0];
  journalBeforeWrite(s.path);
  std::vector<int> fields;
  std::vector<BoundExprPtr> exprs;
  for (const auto& a : u.set) {
    fields.push_back(fieldFor(c.ex.db, *s.t, u.table.name, a.column));
    exprs.push_back(c.compile(*q, *a.value));
  }
  std::vector<uint32_t> recs = matching(*q);
  lockAll(*s.t, recs, u.table.name);
  std::vector<std::pair<uint32_t, std::vector<Value>>> changes;
  for (uint32_t r : recs) {
    s.t->goTo(r);  // read again under the lock: another writer may have changed it
    s.cur = r;
    if (s.t->deleted() || !passes(*q, s.where)) continue;
    std::vector<Value> values;
    for (auto& e : exprs) values.push_back(eval(*q, *e));
    checkValues(*s.t, fields, values, "Record " + std::to_string(r) + " of " + u.table.name);
    changes.emplace_back(r, std::move(values));
  }
  for (auto& [r, values] : changes) {
    s.t->goTo(r);
    storeValues(*s.t, fields, values);
    s.t->commit();
    ++res.affected;
  }
  s.t->unlockRecord(0);
  return res;
}

ExecResult runDelete(Compiler& c, const Delete& d) {
  ExecResult res;
  auto q = changeQuery(c, d.table, d.where.get());
  Source& s = q->src[0];
  journalBeforeWrite(s.path);
  std::vector<uint32_t> recs = matching(*q);
  lockAll(*s.t, recs, d.table.name);
  std::vector<uint32_t> gone;
  for (uint32_t r : recs) {
    s.t->goTo(r);
    s.cur = r;
    if (!s.t->deleted() && passes(*q, s.where)) gone.push_back(r);
  }
  for (uint32_t r : gone) {
    s.t->goTo(r);
    s.t->setDeleted(true);
    s.t->commit();
    ++res.affected;
  }
  s.t->unlockRecord(0);
  return res;
}

template <class F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const xbase::XbError& e) {
    const auto& i = e.info();
    std::string what = i.description.empty() ? xbase::genCodeDescription(i.genCode) : i.description;
    if (!i.operation.empty()) what += ": " + i.operation;
    throw SqlError(ErrorCode::Evaluation, what);
  } catch (const dbf::Error& e) {
    throw SqlError(ErrorCode::Io, e.what());
  }
}

ExecResult runStatement(const Database& db, const Statement& st, const Params& params, const EngineOptions& opts) {
  Exec ex(db, params, opts);
  bindParams(ex, st);
  Compiler c{ex};
  if (auto* s = std::get_if<Select>(&st.body)) {
    auto q = c.compileSelect(*s, nullptr);
    std::vector<std::vector<Value>> rows;
    runSelect(*q, rows);
    ExecResult res;
    res.result = finish(*q, std::move(rows));
    res.affected = int64_t(res.result.rows.size());
    if (s->into == IntoKind::Table) {
      std::string name = s->intoName;
      if (name.find('.') == std::string::npos) name += ".dbf";
      writeResult(res.result, db.outputPath(name), false, opts);
    }
    return res;
  }
  if (auto* i = std::get_if<Insert>(&st.body)) return runInsert(c, *i);
  if (auto* u = std::get_if<Update>(&st.body)) return runUpdate(c, *u);
  return runDelete(c, std::get<Delete>(st.body));
}

}  // namespace

Cell cellText(const Value& v, const ResultColumn& col) {
  if (v.isNil()) return std::nullopt;
  switch (col.type) {
    case 'N':
      if (!v.isNumeric()) return std::nullopt;
      return base::fixedText(v.asDouble(), col.decimals);
    case 'D':
      if (!v.isDate() || v.julian() == 0) return std::nullopt;
      return base::dtos(v.julian());
    case 'L':
      if (!v.isLogical()) return std::nullopt;
      return std::string(v.logical() ? "T" : "F");
    default:
      if (!v.isString()) return std::nullopt;
      return std::string(v.str());
  }
}

namespace {

// Result columns as table fields, within the limits of the format; "_STATE_" N(1) last when asked.
std::vector<dbf::FieldDef> resultFields(const std::vector<ResultColumn>& columns, bool stateColumn) {
  std::vector<dbf::FieldDef> defs;
  for (const ResultColumn& c : columns) {
    dbf::FieldDef f;
    f.name = base::asciiUpper(c.name).substr(0, 10);
    f.type = c.type;
    switch (c.type) {
      case 'D': f.width = 8; break;
      case 'L': f.width = 1; break;
      case 'M': f.width = 10; break;
      case 'N':
        f.width = std::clamp(c.length, 1, 20);
        f.decimals = std::clamp(c.decimals, 0, std::max(0, f.width - 2));
        break;
      default: f.type = 'C', f.width = std::clamp(c.length, 1, 254); break;
    }
    defs.push_back(f);
  }
  if (stateColumn) defs.push_back(dbf::FieldDef{"_STATE_", 'N', 1, 0, false, false});
  return defs;
}

// A cell under the rules of every other write; NULL and values of another type stay blank, and
// a number too wide for its column shows asterisks, as the result tables always have.
void putCell(dbf::Table& t, int i, const Value& v) {
  switch (dbf::checkValue(t, i, v)) {
    case dbf::StoreFault::None: dbf::storeValue(t, i, v); break;
    case dbf::StoreFault::Width: t.setString(i, std::string(size_t(t.field(i).width), '*')); break;
    default: break;
  }
}

}  // namespace

void writeResult(const QueryResult& r, const std::string& path, bool stateColumn, const EngineOptions& opts) {
  StatementGuard guard(opts.control);
  std::unique_ptr<dbf::Table> t;
  try {
    dbf::CreateOptions options;
    options.backlinkArea = true;
    // The engine's own create: it refuses a file that another user has open.
    t = dbf::Table::create(path, resultFields(r.columns, stateColumn), options);
    int columns = int(r.columns.size());
    for (const auto& row : r.rows) {
      guard.tick();
      t->appendBlank();
      for (int i = 0; i < columns; ++i) putCell(*t, i, row[size_t(i)]);
      if (stateColumn) t->setNumber(columns, 0);
    }
    t->close();
  } catch (const std::exception& e) {
    if (t) {  // created, then stopped part-way: no half-written answer is left behind
      std::string memo = t->hasMemo() ? t->memoPath() : std::string();
      t.reset();
      std::error_code ec;
      std::filesystem::remove(path, ec);
      if (!memo.empty()) std::filesystem::remove(memo, ec);
    }
    if (dynamic_cast<const dbf::Error*>(&e)) throw SqlError(ErrorCode::Io, "Cannot write the result table " + path + ": " + e.what());
    throw;
  }
}

namespace {

// The time limit of a call counts from its start, for every statement and write it makes.
EngineOptions startedNow(const EngineOptions& opts) {
  EngineOptions o = opts;
  if (!o.control.started) o.control.started = std::chrono::steady_clock::now();
  return o;
}

}  // namespace

ExecResult execute(const Database& db, std::string_view sql, const Params& params, const EngineOptions& opts) {
  Statement st = parseStatement(sql);
  EngineOptions o = startedNow(opts);
  return guarded([&] { return runStatement(db, st, params, o); });
}

QueryResult query(const Database& db, std::string_view sql, const Params& params, const EngineOptions& opts) {
  Statement st = parseStatement(sql);
  if (!std::holds_alternative<Select>(st.body)) throw SqlError(ErrorCode::Syntax, "Expected a SELECT statement", 1);
  EngineOptions o = startedNow(opts);
  return guarded([&] { return runStatement(db, st, params, o).result; });
}

uint32_t queryToTable(const Database& db, std::string_view sql, const std::string& outputPath, const Params& params,
                      bool stateColumn, const EngineOptions& opts) {
  std::string out = db.outputPath(outputPath);
  EngineOptions o = startedNow(opts);
  QueryResult r = query(db, sql, params, o);
  writeResult(r, out, stateColumn, o);
  return uint32_t(r.rows.size());
}

// The statements of one program share its time limit: the client waits for them together.
ExecResult executeProgram(const Database& db, std::string_view program, const Params& params, const EngineOptions& opts) {
  std::vector<Statement> list = parseScript(program);
  EngineOptions o = startedNow(opts);
  ExecResult last;
  for (const auto& st : list) {
    ExecResult r = guarded([&] { return runStatement(db, st, params, o); });
    if (std::holds_alternative<Select>(st.body)) last = std::move(r);
  }
  return last;
}

int selectToDbf(std::string_view location, std::string_view sql, const std::string& outputPath,
                std::string_view tempFolder, std::string* error) {
  try {
    auto db = Database::open(location, tempFolder);
    queryToTable(*db, sql, outputPath, {}, true);
    return 0;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return 10000;
  }
}

}  // namespace zorv::sql
