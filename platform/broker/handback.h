// A temporary table handed back to its server table, whole or not at all. Rows with a record number
// are written over that row (deleted rows delete it), rows without one are added; every row's
// record is locked before anything is written, and a row that fails undoes the rows before it.
// The record numbers of added rows are written back into the change table, so handing the same
// table back again changes those rows rather than adding them twice.
#pragma once
#include <string>

namespace zorv::sql {
class Database;
}

namespace zorv::broker {

// Throws sql::SqlError naming the change table's row that could not be applied ("row 40: ...").
void applyHandBack(const sql::Database& db, const std::string& table, const std::string& changePath);

}  // namespace zorv::broker
