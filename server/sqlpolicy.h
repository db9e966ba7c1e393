// What a client's own SQL and row changes may do on the server. A query (2009) is one SELECT whose
// rows go only into the result table the server names: no INTO of its own. The system database's
// users table is the server's: a query may read it only by named columns and never its password
// column, and no hand-back (2012) or row change (2015) may write it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zorv::sql {
class Database;
}

namespace zorv::sqlpolicy {

// Why the query may not run, or nullopt when it may (a text that does not parse is left to the
// engine, which reports it). `usersTable`: the canonical path of the protected users table.
std::optional<std::string> refuseQuery(const sql::Database& db, std::string_view text, const std::string& usersTable);

// Why rows of `table` may not be changed by a client, or nullopt when they may.
std::optional<std::string> refuseChange(const sql::Database& db, std::string_view table, const std::string& usersTable);

}  // namespace zorv::sqlpolicy
