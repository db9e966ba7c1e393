// The transaction journal of a data-server session. Before a statement first changes a table
// inside a transaction, the table's files (table, memo, structural index) are copied aside; a
// rollback writes the copies' bytes back into the files themselves, so that whoever keeps them open
// (another desktop, the server) reads what they held and writes on into them; a commit drops the
// copies. A list of the copies beside them marks the transaction open until its commit: the copies
// of a process killed before it are put back by the next journal of the folder. While a journal
// holds a table, a change of that table from outside the journal (in
// this process) is refused with SqlError(Locked): a rollback would undo it as well.
//
// The engine learns which journal a statement belongs to from the thread: a JournalScope makes a
// journal current on its thread for the length of a call (statements, and the statements a stored
// procedure runs through SQLEXEC).
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include "platform/dbf/dbf.h"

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
  // Removes the lists of copies (from then on the transaction counts as done), then drops the
  // copies. A copy that cannot be removed stays behind as a "{GUID}.is_tmp" file until a journal
  // sweeps that folder.
  void commit();
  // Puts every table back, each under its file lock, and ends the transaction. Throws
  // SqlError(Io) naming the tables that could not be restored after trying all of them; their
  // copies stay on the disk, and the next journal of that folder puts them back. A table another
  // user keeps locked longer than `lockWaitMs` is one.
  void rollback(int lockWaitMs = 10000);
  // The tables the open transaction holds (paths as the engine named them).
  std::vector<std::string> tables() const;

  // Called by the engine before a statement changes the table at `tablePath` while this journal is
  // current. Throws SqlError(Io) when the copies cannot be made (the statement does not run).
  void beforeWrite(const std::string& tablePath);

 private:
  struct Entry;
  // Appends the entry to this journal's list of copies in the table's folder.
  void listEntry(const Entry& entry);
  // Closes the lists (giving up their locks), removing them when `remove`.
  void closeLists(bool remove);
  mutable std::mutex mutex_;
  bool active_ = false;
  std::vector<Entry> entries_;
  std::map<std::string, std::pair<std::string, int>> lists_;  // folder -> list file, its locked fd
};

// Rolls back the transactions journals left in `folder` when their process died before their
// commit (their lists of copies, "{GUID}.is_jrn", that no live journal holds under its lock), then
// removes the copies journals left: a "{GUID}.is_tmp" file no live journal holds under its lock
// (a committed transaction's, or one that never changed its table). A journal does it in a table's folder
// before it first copies the table, unless that table is a result table of the same name form
// (a temporary folder, whose tables belong to their sessions). Killed runs of the procedures beside
// the folder's tables ("procedures/") are undone first: theirs are bytes from inside a transaction.
void removeLeftJournalCopies(const std::string& folder);

// What killed processes left half-done in a database whose tables lie in `folder` and in
// `tableFolders`, undone before anyone reads them: the runs of its procedures, then the
// transactions of each of those folders. The runs and transactions of live processes stay.
// Failures are left for the next try (a procedure's next run, the next journal of the folder).
void recoverKilledWork(const std::string& folder, const std::vector<std::string>& tableFolders);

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

// The undo file of one run of a stored procedure, so that a run is kept whole or not at all, even
// when its process is killed. While the object is current on its thread, every record the run
// changes first has its bytes as they stood written to the file and flushed to the disk; commit()
// drops the file; a run that ends otherwise puts the records back, through the engine, so that
// the indexes follow. A file left by a killed process is carried out by rollBackUndoFile before the
// procedure runs again. Runs of one procedure take turns, so nobody else changes those records
// meanwhile. An object made while another is current on the thread joins it (does nothing).
class UndoLog : dbf::WriteWatch {
 public:
  explicit UndoLog(std::string file);
  // Not committed: puts the records back (errors are swallowed there).
  ~UndoLog() override;
  UndoLog(const UndoLog&) = delete;
  UndoLog& operator=(const UndoLog&) = delete;

  void commit();
  // Throws SqlError(Io) naming the tables it could not put back; the file then stays for the
  // next try.
  void rollback();

 private:
  void beforeRecordWrite(const std::string& tablePath, uint32_t recno, std::string_view before) override;
  void finish();
  std::string file_;
  int fd_ = -1;
  bool active_ = false;
  dbf::WriteWatch* previous_ = nullptr;
  std::set<std::pair<std::string, uint32_t>> kept_;
};

// Puts back the records an undo file holds, newest first, and removes the file; nothing when there
// is no file. A record written past the table's end is skipped; an entry cut short is one whose
// record was never written. A record another user keeps locked longer than `lockWaitMs` fails its
// table: SqlError(Io) names it, and the file keeps only the entries of the tables that failed.
void rollBackUndoFile(const std::string& file, int lockWaitMs = 10000);

// The undo files a killed run left beside the procedure modules of `folder`, each carried out
// while that procedure's turn is held (a run in progress elsewhere is waited for).
void rollBackProcedureRuns(const std::string& folder, int lockWaitMs = 10000);

// The undo file of the procedure module at `modulePath`.
std::string undoFileOf(const std::string& modulePath);

}  // namespace zorv::sql
