// Limits of a running statement: its time, the rows it reads and combines, the size of its result,
// and a cancel from another thread or from a client that went away. The engine counts as it goes
// (scans, joins, groups, sorts) and stops the statement with an error naming what was reached.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <functional>
#include <optional>

#include "platform/sql/error.h"

namespace zorv::sql {

// Defaults lie far beyond what the system's own queries and reports need (a report over 1M rows
// reads a few million rows in about a second).
struct StatementLimits {
  std::chrono::milliseconds time = std::chrono::minutes(5);
  uint64_t rows = 1000000000;                // rows read or combined by scans, joins, groups, sorts
  uint64_t resultBytes = uint64_t(1) << 30;  // rows the statement holds for its answer
  uint64_t tableBytes = UINT64_MAX;          // a result table it writes (the caller's room for it)
  std::string tableFull = {};  // the caller's words for a table past that room (not past resultBytes)
};

// What a statement runs under (engine.h, EngineOptions, carries one).
struct StatementControl {
  StatementLimits limits;
  // Raised by another thread: the statement ends at its next check with ErrorCode::Cancelled.
  const std::atomic<bool>* cancel = nullptr;
  // Asked at most every 100 ms: true when nobody waits for the answer any more (the client went
  // away); the statement then ends as cancelled.
  std::function<bool()> abandoned;
  // The time limit counts from here when set (the statements of one procedure share it).
  std::optional<std::chrono::steady_clock::time_point> started;
};

// What ends a statement or a procedure before it is done.
enum class StopReason { None, TimeLimit, Cancelled, ClientGone };

// The running count of one statement. Cheap enough to call for every row: the clock, the cancel
// flag and the call-back are looked at every few thousand calls only.
class StatementGuard {
 public:
  explicit StatementGuard(const StatementControl& control);
  void row() {
    if (++rows_ > control_.limits.rows) failRows();
    if ((++ticks_ & kEvery) == 0) check();
  }
  void resultBytes(uint64_t n) {
    bytes_ += n;
    if (bytes_ > control_.limits.resultBytes) failBytes();
  }
  // A result table of about `n` bytes is to be written: past the result limit the statement ends.
  void tableBytes(uint64_t n) const {
    if (n > std::min(control_.limits.resultBytes, control_.limits.tableBytes)) failTable(n);
  }
  // Time, cancel and the client: for work that counts no rows (sorting, writing).
  void tick() {
    if ((++ticks_ & kEvery) == 0) check();
  }
  void check();
  // What ends the work now, without throwing (the client is asked at most every 100 ms).
  StopReason poll();
  // The error of a reason other than None; `what` names the work ("statement", "procedure").
  SqlError error(StopReason reason, const char* what) const;

 private:
  static constexpr uint64_t kEvery = 1023;
  [[noreturn]] void failRows() const;
  [[noreturn]] void failBytes() const;
  [[noreturn]] void failTable(uint64_t n) const;
  const StatementControl& control_;
  std::chrono::steady_clock::time_point deadline_, nextAsk_;
  uint64_t rows_ = 0, bytes_ = 0, ticks_ = 0;
};

}  // namespace zorv::sql
