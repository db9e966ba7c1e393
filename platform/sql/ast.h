// Syntax tree of the SQL statements the engine runs. Expressions keep the xBase operators and
// functions; names stay unresolved until a statement is planned against its tables.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zorv::sql {

struct Select;

enum class ExprKind : uint8_t {
  Null,
  Number,     // text
  String,     // text
  Date,       // julian (0 = empty)
  Logical,    // flag
  Column,     // qualifier (may be empty), name
  Param,      // name (empty: positional), index: position among the "?" of the statement
  Unary,      // op (Neg, Pos) kids[0]
  Binary,     // op kids[0] kids[1]
  And, Or,    // kids[0] kids[1]
  Not,        // kids[0]
  Call,       // name(kids...)
  Aggregate,  // name COUNT SUM AVG MIN MAX; kids[0] (none for COUNT(*)); flag = DISTINCT
  InList,     // kids[0] IN (kids[1..]); flag = NOT
  InSelect,   // kids[0] IN (sub); flag = NOT
  Exists,     // EXISTS (sub); flag = NOT
  Between,    // kids[0] BETWEEN kids[1] AND kids[2]; flag = NOT
  Like,       // kids[0] LIKE kids[1]; flag = NOT
  IsNull,     // kids[0] IS NULL; flag = NOT
  Scalar,     // (sub) giving one value
};

enum class BinOp : uint8_t { Add, Sub, Mul, Div, Mod, Pow, Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains, Neg, Pos };

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  ExprKind kind = ExprKind::Null;
  BinOp op = BinOp::Add;
  bool flag = false;
  uint32_t offset = 0;  // in the statement text
  int32_t julian = 0;
  int index = -1;
  std::string qualifier;
  std::string name;  // upper case for columns, functions, parameters
  std::string text;  // literal text
  std::vector<ExprPtr> kids;
  std::shared_ptr<Select> sub;
};

struct SelectItem {
  ExprPtr expr;        // null for "*" and "t.*"
  std::string alias;   // AS name (upper case), empty when none
  std::string starOf;  // "t" of "t.*"; empty for a bare "*"
  bool star = false;
};

enum class JoinKind : uint8_t { First, Cross, Inner, Left };

struct TableRef {
  std::string database;  // "db" of "db!table"
  std::string name;      // as written (case kept: it may name a file)
  std::string alias;     // upper case; the table name when none was given
  uint32_t offset = 0;
  JoinKind join = JoinKind::First;
  ExprPtr on;
};

struct OrderItem {
  ExprPtr expr;  // a column name, an expression, or a Number literal giving a position
  bool desc = false;
};

enum class IntoKind : uint8_t { None, Cursor, Table };

struct Select {
  bool distinct = false;
  std::optional<int64_t> top;
  bool topPercent = false;
  std::vector<SelectItem> items;
  std::vector<TableRef> from;
  ExprPtr where;
  std::vector<ExprPtr> groupBy;
  ExprPtr having;
  // UNION parts after this one; ORDER BY and INTO of the first part apply to the whole.
  struct UnionPart {
    bool all = false;
    std::shared_ptr<Select> select;
  };
  std::vector<UnionPart> unions;
  std::vector<OrderItem> orderBy;
  IntoKind into = IntoKind::None;
  std::string intoName;
};

struct Insert {
  TableRef table;
  std::vector<std::string> columns;  // upper case; empty: every column in order
  std::vector<ExprPtr> values;
  std::shared_ptr<Select> select;  // INSERT INTO t SELECT ...
};

struct Assignment {
  std::string column;  // upper case
  ExprPtr value;
};

struct Update {
  TableRef table;
  std::vector<Assignment> set;
  ExprPtr where;
};

struct Delete {
  TableRef table;
  ExprPtr where;
};

struct Statement {
  std::variant<Select, Insert, Update, Delete> body;
  // Parameters in order of appearance: their names (empty for a positional "?").
  std::vector<std::string> params;
};

}  // namespace zorv::sql
