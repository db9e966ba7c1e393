// The query engine: runs FoxPro-dialect statements over the tables of a Database. Values of
// parameters are bound as typed values, never pasted into the text. Every call is independent
// (its own table handles), so any number of threads may run statements at once; changes take
// record locks, so concurrent updates of the same row are never lost.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sql/database.h"
#include "platform/sql/limits.h"
#include "platform/sql/result.h"
#include "platform/xbase/value.h"

namespace zorv::dbf {
class Table;
}

namespace zorv::sql {

struct Params {
  std::vector<xbase::Value> positional;                  // "?" in order
  std::unordered_map<std::string, xbase::Value> named;  // "?name", names in upper case
};

struct QueryResult {
  std::vector<ResultColumn> columns;
  std::vector<std::vector<xbase::Value>> rows;  // NIL for NULL
};

struct ExecResult {
  int64_t affected = 0;   // rows inserted, updated or deleted; rows of a SELECT
  uint32_t lastRecNo = 0;  // record number of the row an INSERT added
  QueryResult result;      // of a SELECT
};

struct EngineOptions {
  int lockTimeoutMs = 5000;  // how long a change waits for a record lock
  StatementControl control;  // time, rows and result size; cancel (limits.h)
  // A range read through an index that would meet more than this share of a table's records
  // reads the table instead: records named by an index are read in file order, which beats a
  // full read up to about half of a 1M-row table (BM_RangeShare in docs/performance.md).
  double indexShare = 0.5;
  // An inner level of a join with an equality on a column no index serves is read once into a
  // key map and looked up for every outer row; off, it is read again for every outer row.
  bool joinKeyMaps = true;
};

// A SELECT; throws SqlError.
QueryResult query(const Database& db, std::string_view sql, const Params& params = {}, const EngineOptions& = {});
// Any statement. A SELECT ... INTO TABLE name writes that table (confined to the database folder).
ExecResult execute(const Database& db, std::string_view sql, const Params& params = {}, const EngineOptions& = {});
// A program of statements as the data server receives them: an optional "lparameters" line,
// then statements ended by ";" or line ends ("; " before a line end continues a statement).
// Returns the result of the last SELECT.
ExecResult executeProgram(const Database& db, std::string_view program, const Params& params = {},
                          const EngineOptions& = {});
// DELETE FROM `table` WHERE `condition`, where the condition is a caller's text: parsed on its own
// as one expression over the table's columns (a sub-query, which could read other tables, is
// refused), and never pasted into a statement. `table` must be a plain name. An empty condition
// deletes every row. Returns the rows deleted; throws SqlError.
int64_t deleteWhere(const Database& db, std::string_view table, std::string_view condition,
                    const EngineOptions& = {});
// A SELECT written as a result table at `outputPath` (confined to the database and temporary
// folders; an existing file is truncated). Returns the number of rows.
uint32_t queryToTable(const Database& db, std::string_view sql, const std::string& outputPath,
                      const Params& params = {}, bool stateColumn = false, const EngineOptions& = {});
void writeResult(const QueryResult& r, const std::string& path, bool stateColumn, const EngineOptions& = {});

// The server's own result tables (the menu tree): a SELECT over the container at `location`
// written with the "_STATE_" column into `outputPath`, which must lie in the container's folder
// or in `tempFolder`. Returns 0 when the statement ran and the file was written, 10000 on any
// failure (its text in `error` when given).
int selectToDbf(std::string_view location, std::string_view sql, const std::string& outputPath,
                std::string_view tempFolder, std::string* error = nullptr);

// A field of the current record of a table as a value (NIL for a NULL field).
xbase::Value fieldValue(dbf::Table& t, int field);

// The cell text of a value in a result column.
Cell cellText(const xbase::Value& v, const ResultColumn& col);

}  // namespace zorv::sql
