/*
 * Compares a table's path with that of the system users table, and on a match either finds the
 * password field or throws a Confinement error.
 */
#include "platform/sql/guard.h"

#include "platform/dbf/dbf.h"
#include "platform/sql/database.h"
#include "platform/sql/error.h"

namespace zorv::sql {

namespace {
constexpr std::string_view kPasswordField = "PASSWORD";
}

int secretField(const Database& db, std::string_view path, const dbf::Table& t) {
  // The path decides, not the column name: a PASSWORD field in another table stays readable.
  return db.isSystemUsers(path) ? t.fieldIndex(kPasswordField) : -1;
}

void refuseSecretRead(std::string_view column) {
  throw SqlError(ErrorCode::Confinement,
                 sqlText("Столбец пароля таблицы пользователей не читается запросами (") + std::string(column) + ")", -1,
                 std::string(column));
}

void checkChange(const Database& db, std::string_view path) {
  if (db.isSystemUsers(path))
    throw SqlError(ErrorCode::Confinement, sqlText("Таблица пользователей изменяется только администрированием пользователей сервера"));
}

}  // namespace zorv::sql
