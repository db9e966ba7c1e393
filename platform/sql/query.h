// A statement bound for running: its sources, bound expressions, groups and output columns, and
// the steps the engine's files share (bind and plan, evaluate, read the joins, select, change).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/sql/engine.h"
#include "platform/sql/error.h"
#include "platform/sql/parser.h"
#include "platform/xbase/context.h"
#include "platform/xbase/functions.h"

namespace zorv::sql::detail {

using xbase::Value;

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
  int secret = -1;   // the field no statement may read (guard.h); -1 for none
  std::vector<const BoundExpr*> on, where;  // conjuncts decided at this level
  // index access
  int order = 0;
  std::string tag;               // the order's tag: reading the table may renumber its orders
  // Conditions the index answers alone (exact keys of numbers and dates), left out of `on`/`where`;
  // a plain read of the table tests them instead.
  std::vector<const BoundExpr*> keyConds;
  const BoundExpr* lo = nullptr;  // key value expressions (evaluated from earlier levels)
  const BoundExpr* hi = nullptr;
  bool loOpen = false, hiOpen = false;
  bool loStrict = false, hiStrict = false;  // "<" or ">": the bound's own key is outside the range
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
  // An equality of this level's column with a value known before it that no index serves: the
  // level's rows are read once into memory (`rows`, `keyRecs` in file order) and looked up by
  // that value for every row before it instead of read again (a hash join).
  const BoundExpr* mapCol = nullptr;  // the column of this level
  const BoundExpr* mapVal = nullptr;  // the value from earlier levels
  bool mapColLeft = true;             // "column op value" rather than "value op column"
  BinOp mapOp = BinOp::Eq;
  char mapClass = 0;                  // the column's values: 'C', 'N', 'D' or 'L'
  bool mapUsable = true;              // false when a value of another kind was met: read every row
  bool mapPrefix = false;             // "=" without EXACT, column on the left: texts starting with the value
  std::unordered_map<std::string, std::vector<uint32_t>> keyMap;  // key -> records in file order
  std::vector<std::pair<std::string, uint32_t>> prefixKeys;       // whole texts sorted, for mapPrefix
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

[[noreturn]] inline void failAt(ErrorCode code, const std::string& what, uint32_t offset, const std::string& token = {}) {
  throw SqlError(code, what + sqlText(" (позиция ") + std::to_string(offset + 1) + ")", int(offset + 1), token);
}

// Binds parsed statements to the sources of a query (compile.cpp) and plans how each level of a
// join is read (plan.cpp).
struct Compiler {
  Exec& ex;

  // binding
  BoundExprPtr literal(const Expr& e);
  bool resolveColumn(Query& q, const std::string& qualifier, const std::string& name, BoundExpr& n);
  int sourceByAlias(Query& q, const std::string& alias, uint32_t offset);
  BoundExprPtr compile(Query& q, const Expr& e);
  Source openSource(const TableRef& t);
  std::string defaultName(const Expr& e, size_t i);
  static bool staticType(Query& q, const BoundExpr& n, ResultColumn& c);
  std::unique_ptr<Query> compileSelect(const Select& s, Query* outer);

  // planning
  static bool nodeReaches(const BoundExpr& n, int depth);
  static bool references(const Query& q, int depth);
  static void splitAnd(BoundExprPtr n, std::vector<BoundExprPtr>& out);
  static int level(const BoundExpr& n, int depth, int nsrc);
  static std::string normKey(std::string_view key);
  void planIndex(Query& q, size_t k);
  void planKeyMap(Query& q, size_t k);
};

// values (values.cpp)
ResultColumn fieldColumn(const dbf::FieldInfo& f, const std::string& name);
// Text without its trailing blanks and NULs, as SQL compares it.
std::string_view rtrim(std::string_view s);
void appendKey(std::string& k, const Value& v);
int compareValues(const Value& a, const Value& b);

// evaluation (evaluate.cpp)
int truthOf(Exec& ex, const Value& v);
Value eval(Query& q, const BoundExpr& n);
// Whether every condition is true (not false, not NULL).
bool passes(Query& q, const std::vector<const BoundExpr*>& conds);

// reading the sources of a query (joins.cpp)
// Visits every row of the join from level k on, calling `emit` for each.
void walk(Query& q, size_t k, const std::function<void()>& emit);
// COUNT(*) of a query's one table whose conditions its planned order answers alone: the records
// the index names in range, of which only the deletion marks are read. nullopt when the order went.
std::optional<int64_t> countInIndexRange(Query& q);

// SELECT (select.cpp, sort.cpp)
void runSelect(Query& q, std::vector<std::vector<Value>>& rows);
QueryResult finish(Query& q, std::vector<std::vector<Value>> rows);
void sortRows(Query& q, std::vector<std::vector<Value>>& rows);

// INSERT, UPDATE and DELETE (changes.cpp)
ExecResult runInsert(Compiler& c, const Insert& ins);
ExecResult runUpdate(Compiler& c, const Update& u);
ExecResult runDelete(Compiler& c, const Delete& d);

// A file that could not be written, as the user reads it: Russian, Windows-1251, the file named
// (resulttable.cpp). From a DBF engine's error only when it is a full disk; empty otherwise.
SqlError fileWriteError(const std::string& path, int error);
std::optional<SqlError> diskFullError(const dbf::Error& e);

}  // namespace zorv::sql::detail
