// The wire side of the server's temporary tables: the query that makes one, the streams that
// hand a table or one row back, the server's answer to a new row, and the removal of the local
// files when the table closes. Works over any dataset of the framework.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/data/dataset.h"

namespace zorv {

// The column that carries each row's record number on the server.
inline constexpr std::string_view kRecNoField = "_RecNo_";

// "select *,RecNo() as _RecNo_ from <table> <condition>". The table name must be a plain name
// (letters, digits, "_", with an optional "database!" prefix); anything else raises a BExcept.
std::string TmpQueryText(std::string_view table, std::string_view condition);
// A path or name from the server with its double quotes turned into blanks, trimmed.
std::string CleanServerText(std::string_view text);
// The 2012 stream: the server table name and the file name (no folder), each padded to 255.
std::string WholeTableStream(std::string_view serverTable, std::string_view tablePath);
// The 2015 stream of the dataset's current record: server table name, field count, then each
// field's name and typed value (direction output). A negative `value` is a deletion: the
// record-number field then carries `value` itself.
std::string RowUpdateStream(std::string_view serverTable, const data::DataSet& ds, int64_t value);
// The server's record number of a new row: the first 8 characters of its answer as hexadecimal.
std::optional<int64_t> NewRowNumber(std::string_view reply);
// True for the server's temporary file names: a braced GUID as the base name.
bool IsServerTmpName(std::string_view path);
// Deletes the table's files (same base name, any extension, regular files) in its folder; only
// for the server's temporary names. Returns how many files went.
int DeleteTableFiles(std::string_view tablePath);

}  // namespace zorv
