#include "sqlpolicy.h"

#include "platform/sql/error.h"
#include "platform/sql/parser.h"

namespace zorv::sqlpolicy {

namespace {

std::optional<std::string> refuseInto(const sql::Select& s) {
  if (s.into != sql::IntoKind::None) return "A query's rows go only into the result table the server makes: no INTO";
  for (const auto& u : s.unions)
    if (auto why = refuseInto(*u.select)) return why;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> refuseQuery(std::string_view text) {
  sql::Statement st;
  try {
    st = sql::parseStatement(text);
  } catch (const sql::SqlError&) {
    return std::nullopt;
  }
  const auto* s = std::get_if<sql::Select>(&st.body);
  if (!s) return "Only a SELECT makes a result table";
  return refuseInto(*s);
}

}  // namespace zorv::sqlpolicy
