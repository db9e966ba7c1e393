/*
 * Lets a client's text through only as a SELECT without INTO, and otherwise returns the Russian
 * refusal the user reads.
 */
#include "sqlpolicy.h"

#include "platform/sql/error.h"
#include "platform/sql/parser.h"

namespace zorv::sqlpolicy {

namespace {

std::optional<std::string> refuseInto(const sql::Select& s) {
  if (s.into != sql::IntoKind::None) return sql::sqlText("Строки запроса пишутся только в таблицу результата, которую делает сервер: INTO не допускается");
  // Each UNION part is a whole Select with an INTO and unions of its own, hence the recursion.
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
  if (!s) return sql::sqlText("Таблицу результата делает только запрос SELECT");
  return refuseInto(*s);
}

}  // namespace zorv::sqlpolicy
