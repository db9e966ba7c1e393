// The rule that keeps the system's passwords to the server: the users table of the system database
// gives its password column to no statement (nor "*" over it, which would give it) and changes by
// no statement or hand-back (the server's own user administration writes it). It is checked here,
// as a statement is bound to its tables and as a hand-back opens its target, so it holds for every
// road into the engine: a client's query, stored procedures, the data server, the menu tree.
#pragma once
#include <string>
#include <string_view>

namespace zorv::dbf {
class Table;
}

namespace zorv::sql {

class Database;

// The field of table `t`, opened at `path` (as the database resolved it), that no statement may
// read; -1 when it has none.
int secretField(const Database& db, std::string_view path, const dbf::Table& t);

// Throws SqlError(Confinement) naming the column: a statement read the secret field.
[[noreturn]] void refuseSecretRead(std::string_view column);

// Throws SqlError(Confinement) when the rows of the table at `path` may not be changed.
void checkChange(const Database& db, std::string_view path);

}  // namespace zorv::sql
