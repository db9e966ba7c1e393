// The server's state behind a session, and the scope a call into the engine runs in (internal).
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataserver/session.h"
#include "platform/sql/database.h"
#include "platform/sql/journal.h"
#include "platform/sql/otherdatabases.h"

namespace zorv::sql {
struct ProcOutcome;
}

namespace zorv::dataserver {

struct SessionState {
  struct Container {
    std::string file;  // as the caller named it
    std::string path;  // the Linux path of the container file
    std::string reserveFolder, userCode, roleId;
    std::shared_ptr<const sql::Database> db;
  };
  mutable std::mutex mutex;
  std::vector<Container> containers;  // in opening order; the first is the system database
  size_t current = 0;                 // index into containers (meaningless when empty)
  std::string dataSourceFolder;       // Linux path, "" when none
  std::string context;
  std::string tempFolder;
  std::shared_ptr<IExternalLib> externalLib;
  sql::Journal journal;

  // The current database; raises ServerError when none is open.
  std::shared_ptr<const sql::Database> CurrentDatabase() const;
  // The system database: the open container named "zorv5pro", else the first one.
  std::shared_ptr<const sql::Database> ProDatabase() const;
  // "pro" -> ProDatabase, anything else -> CurrentDatabase.
  std::shared_ptr<const sql::Database> DatabaseFor(std::string_view library) const;
  // Every open database, in opening order.
  std::vector<std::shared_ptr<const sql::Database>> Databases() const;
  // The open container whose file is `linuxPath` (canonical), or -1.
  int Find(const std::string& linuxPath) const;
};

// The state of the session made last that is still alive; raises ServerError when there is none.
std::shared_ptr<SessionState> ActiveState();
void SetActiveState(const std::shared_ptr<SessionState>& state);

// Everything a call into the engine on behalf of a session needs on its thread: the session's
// journal (its transaction), its open databases (a statement reads a table of any of them as
// "name!table", the current one staying current) and the session itself (the natives programs call).
class CallScope {
public:
  explicit CallScope(SessionState& state);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

private:
  sql::JournalScope journal_;
  std::vector<std::shared_ptr<const sql::Database>> open_;  // alive for the call
  sql::OtherDatabasesScope others_;
  SessionState* previous_;
};

// Turns any failure of the engine below into ServerError with its message (a table opened
// exclusively elsewhere gets kExclusiveUseCode at the end); ServerError passes unchanged.
[[noreturn]] void RethrowAsServerError();
// The same for a procedure that failed.
[[noreturn]] void ThrowProcedureFailure(const sql::ProcOutcome& out);

template <class F>
auto Guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    RethrowAsServerError();
  }
}

}  // namespace zorv::dataserver
