// Values between the server's variants and the engine's xBase values (internal).
#pragma once
#include <vector>

#include "platform/dataserver/variant.h"
#include "platform/sql/result.h"
#include "platform/xbase/value.h"

namespace zorv::dataserver {

// Empty and Null give NIL; bytes a string of those bytes; an array an xBase array; a date-time its
// day; a currency a number with four decimals.
xbase::Value ToXbase(const Variant& v);
// NIL gives Null; a string gives text, or bytes when `like` (the value that went in) was bytes.
Variant FromXbase(const xbase::Value& v, const Variant& like = {});
// A cell of a result column: as FromXbase, with a numeric column of no decimals answering whole
// numbers and a date column its date (the empty date as day 0).
Variant FromCell(const xbase::Value& v, const sql::ResultColumn& column);
// Method 1's table: name, type letter, width, decimals per column.
Variant ColumnDefs(const std::vector<sql::ResultColumn>& columns);

}  // namespace zorv::dataserver
