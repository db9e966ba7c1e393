// The transaction journal of a data-server session. Before a statement first changes a table
// inside a transaction, the table's files (table, memo, structural index) are copied aside; a
// rollback renames the copies back, so the tables are byte for byte what they were; a commit drops
// the copies. While a journal holds a table, a change of that table from outside the journal (in
// this process) is refused with SqlError(Locked): a rollback would undo it as well.
//
// The engine learns which journal a statement belongs to from the thread: a JournalScope makes a
// journal current on its thread for the length of a call (statements, and the statements a stored
// procedure runs through SQLEXEC).
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zorv::sql {

class Journal {
 public:
  Journal();
  // A journal still open at its end rolls back (errors are swallowed there).
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Throws SqlError(Unsupported) when a transaction is already open (they do not nest).
  void begin();
  bool active() const;
  // Drops the copies. A copy that cannot be removed stays behind as a "{GUID}.is_tmp" file.
  void commit();
  // Puts every table back and ends the transaction. Throws SqlError(Io) naming the tables that
  // could not be restored after trying all of them.
  void rollback();
  // The tables the open transaction holds (paths as the engine named them).
  std::vector<std::string> tables() const;

  // Called by the engine before a statement changes the table at `tablePath` while this journal is
  // current. Throws SqlError(Io) when the copies cannot be made (the statement does not run).
  void beforeWrite(const std::string& tablePath);

 private:
  struct Entry;
  mutable std::mutex mutex_;
  bool active_ = false;
  std::vector<Entry> entries_;
};

// Makes a journal current on the calling thread while the object lives (nullptr: none).
class JournalScope {
 public:
  explicit JournalScope(Journal* journal);
  ~JournalScope();
  JournalScope(const JournalScope&) = delete;
  JournalScope& operator=(const JournalScope&) = delete;

 private:
  Journal* previous_;
};

// The engine's hook before a change of a table: the current journal takes its copies; a table held
// by another thread's or another session's open journal is refused with SqlError(Locked).
void journalBeforeWrite(const std::string& tablePath);

}  // namespace zorv::sql
