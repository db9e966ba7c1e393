// The database broker: the fourteen operations the application server calls, in process, over
// the query engine. One instance serves every connection thread at once: its shared state is
// behind a mutex, and the last error is kept per calling thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/broker/handback.h"
#include "platform/sql/database.h"
#include "platform/sql/engine.h"

namespace zorv::broker {

struct LastError {
  int number = 0;  // 0 = no error
  int level = 0;   // one digit
  std::string text;
};

struct DatabasePaths {
  std::string localFolder, networkFolder, localContainer, networkContainer;
};

class Broker {
 public:
  Broker() = default;
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  // Set up: the server part's folders and containers. "Y" when the local container opens,
  // else "N" followed by the reason. Temporary files go to "<local folder>/TMP".
  std::string setUp(std::string_view localFolder, std::string_view localContainer, std::string_view networkFolder,
                    std::string_view networkContainer);
  // Check container: "Y" for a readable container, else "N".
  std::string checkContainer(std::string_view path);
  // Label number: the LBL_ID of the enterprise whose LBL_GUID is the request text, or the next
  // free LBL_ID for any other text (taken under a lock: two registrations never get one number,
  // and a number handed out is not handed out again); decimal.
  std::string labelNumber(std::string_view serverContainer, std::string_view request);
  // Open database: finds the enterprise by its GUID in the server part's "label" table.
  // "Y" and its four paths, or "N" followed by the reason.
  std::string openDatabase(int64_t socket, std::string_view serverContainer, std::string_view guid, bool local,
                           DatabasePaths& paths);
  // Recover: forgets cached databases (they are opened again on next use). Always succeeds.
  void recover(std::string_view localFolder);
  // Run procedure: the stored-procedure result text (error, message, parameters).
  std::string runProcedure(int64_t socket, std::string_view container, std::string_view localFolder,
                           std::string_view request, std::string_view resultPath);
  // Procedure into table: the procedure's result table written at `resultPath`; "Y" or "N".
  std::string procedureToTable(int64_t socket, std::string_view container, std::string_view localFolder,
                               std::string_view request, std::string_view resultPath);
  LastError lastError() const;
  // Query into table: the SELECT's rows written at `resultPath`; "Y" or "N".
  std::string queryToTable(int64_t socket, std::string_view container, std::string_view sql,
                           std::string_view resultPath);
  // Batch update: a temporary table handed back (rows with "_RecNo_" 0 are added, deleted rows
  // with a number are deleted, the others written over their rows, but of a table this broker
  // wrote only the rows the client changed). "Y" or "N".
  // `owner`: only the owner's rows are written (applyHandBack).
  std::string batchUpdate(int64_t socket, std::string_view container, std::string_view table,
                          std::string_view changePath, const RowOwner* owner = nullptr);
  // Update one row: 8 hex digits of the row's record number ("00000000" after a delete or a
  // failure). `owner`: the record changed or deleted must be the owner's, and a row written must
  // stay his.
  std::string updateRow(int64_t socket, std::string_view container, std::string_view row,
                        const RowOwner* owner = nullptr);
  // Count databases: rows of the server part's "label" table, decimal; "-1" on failure.
  std::string countDatabases(int64_t socket, std::string_view serverContainer);
  // Memory report: "N" (no connection holds broker memory it should not).
  std::string memoryReport(std::string_view serverContainer);
  // Restore: not offered by this broker; the out value is 1 (failed) and the last error says so.
  int restore(std::string_view text1, int int1, int int2, std::string_view text2, std::string_view text3);

  // Drops what the broker keeps for a connection; a call of it still running is cancelled.
  void closeConnection(int64_t socket);

  // The limits every statement of a call runs under (time, rows, result size; limits.h). A call
  // of a connection whose socket hangs up is cancelled as well.
  void setLimits(const sql::StatementLimits& limits);
  sql::StatementLimits limits() const;
  // The room the connection's next calls have for the result tables they write: a table that
  // would take more ends its call with `full` (when given), else the result limit's error.
  void setResultRoom(int64_t socket, uint64_t bytes, std::string full = {});
  // Cancels the calls running for a connection (the client sent its cancel, or it is gone):
  // they end with the cancel's error.
  void cancel(int64_t socket);

 private:
  class RunningCall;
  std::shared_ptr<const sql::Database> database(std::string_view container);
  void setError(int number, std::string text, int level = 9) const;
  void clearError() const;
  std::string tempFolder() const;
  // Notes the rows of a result table as written for the connection, so that a hand-back of it
  // writes only the rows the client changed.
  void rememberWritten(int64_t socket, std::string_view resultPath);

  mutable std::mutex mutex_;
  std::string localFolder_, networkFolder_, localContainer_, networkContainer_;
  std::unordered_map<std::string, std::shared_ptr<const sql::Database>> databases_;
  std::map<int64_t, std::string> open_;  // socket -> open enterprise GUID
  mutable std::unordered_map<std::thread::id, LastError> errors_;
  sql::StatementLimits limits_;
  struct ResultRoom {
    uint64_t bytes;
    std::string full;
  };
  std::map<int64_t, ResultRoom> resultRoom_;  // socket -> room for its results
  std::multimap<int64_t, std::shared_ptr<std::atomic<bool>>> running_;  // socket -> cancel of a call
  struct Written {
    int64_t socket;
    RowPrints rows;
  };
  std::map<std::string, Written> written_;  // result table (as found on the disk) -> its rows
  std::mutex labelMutex_;
  std::unordered_map<std::string, std::set<int64_t>> handedLabels_;  // container -> numbers handed out, not yet in its table
};

}  // namespace zorv::broker
