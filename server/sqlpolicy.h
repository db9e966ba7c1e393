// What a client's own query (2009) may do on the server: one SELECT whose rows go only into the
// result table the server names, no INTO of its own. What no statement may touch at all (the
// users table's passwords) the SQL engine itself refuses, whatever road a statement takes.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zorv::sqlpolicy {

// Why the query may not run, or nullopt when it may (a text that does not parse is left to the
// engine, which reports it).
std::optional<std::string> refuseQuery(std::string_view text);

}  // namespace zorv::sqlpolicy
