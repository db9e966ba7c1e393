#include "sqlpolicy.h"

#include <algorithm>
#include <vector>

#include "platform/sql/database.h"
#include "platform/sql/error.h"
#include "platform/sql/parser.h"

namespace zorv::sqlpolicy {

namespace {

constexpr std::string_view kPassword = "PASSWORD";

// The table a FROM entry names, as the engine would resolve it; empty when it does not resolve
// (the engine then refuses the statement itself).
std::string resolved(const sql::Database& db, const sql::TableRef& t) {
  try {
    return db.tablePath(t.database, t.name);
  } catch (const sql::SqlError&) {
    return {};
  }
}

struct Walk {
  const sql::Database& db;
  const std::string& users;
  std::optional<std::string> refusal;

  void refuse(std::string why) {
    if (!refusal) refusal = std::move(why);
  }

  // Whether the column reference may name the password field of a users table in reach.
  bool namesPassword(const sql::Expr& e, const sql::Select& s) const {
    if (e.name == kPassword) return true;
    for (const auto& t : s.from)
      if ((e.qualifier.empty() || e.qualifier == t.alias) && db.fieldName(t.name, e.name) == kPassword) return true;
    return false;
  }

  void expr(const sql::Expr* e, const sql::Select& s, bool usersInReach) {
    if (!e) return;
    if (e->kind == sql::ExprKind::Column && usersInReach && namesPassword(*e, s))
      refuse("The password column of the users table is never read by a query");
    for (const auto& k : e->kids) expr(k.get(), s, usersInReach);
    if (e->sub) select(*e->sub, usersInReach);
  }

  // `outer`: a users table is in reach from an enclosing query (a correlated sub-query sees it).
  void select(const sql::Select& s, bool outer) {
    if (s.into != sql::IntoKind::None) refuse("A query's rows go only into the result table the server makes: no INTO");
    std::vector<std::string> aliases;  // of the users table in this FROM
    for (const auto& t : s.from)
      if (!users.empty() && resolved(db, t) == users) aliases.push_back(t.alias);
    const bool inReach = outer || !aliases.empty();
    for (const auto& it : s.items) {
      if (it.star && !aliases.empty() &&
          (it.starOf.empty() || std::find(aliases.begin(), aliases.end(), it.starOf) != aliases.end()))
        refuse("The users table is read by named columns only");
      expr(it.expr.get(), s, inReach);
    }
    for (const auto& t : s.from) expr(t.on.get(), s, inReach);
    expr(s.where.get(), s, inReach);
    for (const auto& g : s.groupBy) expr(g.get(), s, inReach);
    expr(s.having.get(), s, inReach);
    for (const auto& o : s.orderBy) expr(o.expr.get(), s, inReach);
    for (const auto& u : s.unions) select(*u.select, outer);
  }
};

}  // namespace

std::optional<std::string> refuseQuery(const sql::Database& db, std::string_view text, const std::string& usersTable) {
  sql::Statement st;
  try {
    st = sql::parseStatement(text);
  } catch (const sql::SqlError&) {
    return std::nullopt;
  }
  const auto* s = std::get_if<sql::Select>(&st.body);
  if (!s) return "Only a SELECT makes a result table";
  Walk w{db, usersTable, std::nullopt};
  w.select(*s, false);
  return w.refusal;
}

std::optional<std::string> refuseChange(const sql::Database& db, std::string_view table, const std::string& usersTable) {
  sql::TableRef t;
  t.name = std::string(table);
  if (auto bang = t.name.find('!'); bang != std::string::npos) {
    t.database = t.name.substr(0, bang);
    t.name = t.name.substr(bang + 1);
  }
  if (!usersTable.empty() && resolved(db, t) == usersTable) return "The users table is changed by the server alone";
  return std::nullopt;
}

}  // namespace zorv::sqlpolicy
