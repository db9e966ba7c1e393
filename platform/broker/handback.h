// A temporary table handed back to its server table, whole or not at all. Rows with a record number
// are written over that row (deleted rows delete it), rows without one are added; every row's
// record is locked before anything is written, and a row that fails undoes the rows before it.
// The record numbers of added rows are written back into the change table, so handing the same
// table back again changes those rows rather than adding them twice.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::sql {
class Database;
}

namespace zorv::broker {

// One fingerprint per record of a table (its bytes after the deletion mark), in record order;
// nothing for a table without "_RecNo_", whose rows never go back over rows of the server.
using RowPrints = std::vector<uint64_t>;
std::optional<RowPrints> rowPrints(const std::string& tablePath);

// A caller's own rows of a table: those whose `field` holds `value` (blanks after it and letter
// case aside).
struct RowOwner {
  std::string field;
  std::string value;
};

// Throws sql::SqlError naming the change table's row that could not be applied ("row 40: ...").
// `written`: the change table's rows as the server wrote them. A row with a record number whose
// record is still as written is a copy the client left alone: it is not written back, so what
// another user changed in that row meanwhile stays. Without it every row is written.
// `owner`: every record the hand-back writes or deletes must be the owner's, and every row it writes
// must stay his; otherwise nothing is written.
// The table's files are journalled (sql::Journal) while it is written, so that a process killed
// in the middle leaves a journal that whoever opens the folder next rolls back.
void applyHandBack(const sql::Database& db, const std::string& table, const std::string& changePath,
                   const RowPrints* written = nullptr, const RowOwner* owner = nullptr);

// Whether the text of a row's owner field names `owner`.
bool ownedBy(std::string_view text, const RowOwner& owner);

}  // namespace zorv::broker
