#include "platform/sql/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fileio.h"
#include "platform/sql/error.h"
#include "platform/sql/query.h"
#include "platform/sql/tablepool.h"
#include "platform/base/text.h"

namespace zorv::sql {

namespace detail {
// One table's copies: in a journal, or read back from the list a killed journal left.
struct TableCopies {
  std::string table;
  struct File {
    std::string original;
    std::string copy;  // empty: the file did not exist when the copies were made
    bool index = false;  // the structural index: readers follow its change number
    int lockFd = -1;     // holds the copy's lock while the journal keeps it
  };
  std::vector<File> files;
};
}  // namespace detail

using detail::TableCopies;

struct Journal::Entry : TableCopies {};

namespace {

thread_local Journal* tlsJournal = nullptr;

// Tables held by open journals, process-wide.
std::mutex heldMutex;
std::unordered_map<std::string, const Journal*> held;
std::atomic<size_t> heldCount{0};

const Journal* holder(const std::string& path) {
  std::lock_guard l(heldMutex);
  auto it = held.find(path);
  return it == held.end() ? nullptr : it->second;
}

void release(const std::string& path) {
  std::lock_guard l(heldMutex);
  if (held.erase(path)) --heldCount;
}

std::string journalText(const char* utf8) { return base::utf8ToCp1251(utf8); }

std::string tableName(const std::string& path) { return base::diskNameTo1251(base::fileName(path)); }

[[noreturn]] void heldElsewhere(const std::string& path) {
  throw SqlError(ErrorCode::Locked, journalText("Таблица ") + tableName(path) + journalText(" занята транзакцией другого сеанса"));
}

[[noreturn]] void lockedByAnother(const std::string& path) {
  throw SqlError(ErrorCode::Locked, journalText("Таблица ") + tableName(path) + journalText(" заблокирована другим пользователем"));
}

// The table's files: the table itself, its memo and its structural index, as they are named on disk
// (or would be named when created).
std::vector<std::string> tableFiles(const std::string& path) {
  std::vector<std::string> out{path};
  for (const std::string& ext : {dbf::memoExtension(path), dbf::structuralIndexExtension(path)}) {
    std::string name = base::changeExtension(path, ext);
    auto found = base::findExisting(name);
    out.push_back(found ? *found : name);
  }
  return out;
}

bool writeAllAt(int fd, std::string_view data, off_t at) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return true;
}

// Puts the bytes of `copy` back into `original` itself, so that whoever keeps the file open (another
// desktop, another session's handle) reads them and writes on into it; then drops the copy. The
// caller holds the table's file lock. An index is written as a save is: under its own lock and
// with its saving mark set, and with a change number newer than any a reader holds and unlike the
// one its nodes were stamped with, so that every reader reads it whole again. "" or why it failed.
std::string restoreInPlace(const std::string& original, const std::string& copy, bool index, int lockWaitMs) {
  auto bytes = base::readFile(copy);
  if (!bytes) return base::systemErrorText(errno);
  int fd = ::open(original.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return base::systemErrorText(errno);
    // Gone by name: nobody can have it open by that name, so the copy takes its place.
    return ::rename(copy.c_str(), original.c_str()) == 0 ? std::string() : base::systemErrorText(errno);
  }
  const bool asSave = index && bytes->size() >= dbf::IndexFile::kStampedSince + 4;
  std::string failed;
  if (asSave) {
    if (!dbf::ofdLockWait(fd, dbf::kLockBase, 1, true, lockWaitMs)) {
      ::close(fd);
      return journalText("индекс заблокирован другим пользователем");
    }
    char now[4] = {};
    uint32_t next = ::pread(fd, now, 4, 8) == 4 ? dbf::le32(now) + 1 : 1;
    if (next == 0) next = 1;
    if (next == dbf::le32(bytes->data() + dbf::IndexFile::kStampedSave) && ++next == 0) next = 1;
    dbf::putLe32(bytes->data() + 8, next);
    (*bytes)[dbf::IndexFile::kSavingMark] = 1;
    if (!writeAllAt(fd, std::string_view(bytes->data() + dbf::IndexFile::kSavingMark, 1), dbf::IndexFile::kSavingMark) ||
        ::fdatasync(fd) != 0)
      failed = base::systemErrorText(errno);
  }
  // Written and flushed first, then cut to length: the restored header counts no record past the
  // new end well before the file loses it, and readers of the mapped file look at that count
  // before they read a record.
  if (failed.empty() && (!writeAllAt(fd, *bytes, 0) || ::fdatasync(fd) != 0 ||
                         ::ftruncate(fd, static_cast<off_t>(bytes->size())) != 0 || ::fsync(fd) != 0))
    failed = base::systemErrorText(errno);
  if (asSave) {
    if (failed.empty() && (!writeAllAt(fd, std::string_view("\0", 1), dbf::IndexFile::kSavingMark) || ::fsync(fd) != 0))
      failed = base::systemErrorText(errno);
    dbf::ofdUnlock(fd, dbf::kLockBase, 1);
  }
  ::close(fd);
  if (failed.empty()) ::unlink(copy.c_str());
  return failed;
}

bool sameFile(int fd, const std::string& path) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isCopyName(const std::string& name) {
  constexpr std::string_view ext = ".is_tmp";
  return name.size() > ext.size() && base::equalNoCaseAscii(std::string_view(name).substr(name.size() - ext.size()), ext) &&
         base::Guid::parse(std::string_view(name).substr(0, name.size() - ext.size())).has_value();
}

// A copy of `file` beside it, made under an exclusive lock that its journal keeps until it drops
// the copy: a copy nobody holds belongs to a journal whose process died. Throws as a failed write.
std::pair<std::string, int> heldCopy(const std::string& file) {
  int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw detail::fileWriteError(file, errno);
  struct stat st {};
  ::fstat(in, &st);
  for (;;) {
    std::string copy = base::joinPath(base::parentPath(file), base::Guid::create().text() + ".is_tmp");
    int out = ::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
      int saved = errno;
      ::close(in);
      throw detail::fileWriteError(file, saved);
    }
    while (::flock(out, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Another journal's sweep may have taken the empty file between its creation and the lock.
    if (!sameFile(out, copy)) {
      ::close(out);
      continue;
    }
    ::fchmod(out, st.st_mode & 07777);
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (off_t at = 0;;) {
      ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (n > 0 && !writeAllAt(out, std::string_view(buffer.data(), static_cast<size_t>(n)), at))) ok = false;
      if (n <= 0 || !ok) break;
      at += n;
    }
    if (ok && ::fdatasync(out) != 0) ok = false;
    int saved = errno;
    ::close(in);
    if (!ok) {
      ::unlink(copy.c_str());
      ::close(out);
      throw detail::fileWriteError(file, saved);
    }
    return {std::move(copy), out};
  }
}

// Removes the copy (when `unlinkCopy`) and gives its lock up.
void dropCopy(const std::string& copy, int lockFd, bool unlinkCopy) {
  if (unlinkCopy && !copy.empty()) ::unlink(copy.c_str());
  if (lockFd >= 0) ::close(lockFd);
}

// Puts one table's copies back, under the table's file lock: "" or why it failed. A copy already
// gone was put back by an earlier try.
std::string restoreEntry(const TableCopies& e, int lockWaitMs) {
  std::string why;
  // Nobody writes the table while its bytes go back, as while they were copied. A table that
  // stays locked keeps its copies on the disk.
  std::unique_ptr<dbf::Table> table;
  if (base::fileExists(e.table)) {
    try {
      dbf::OpenOptions o;
      o.mode = dbf::OpenMode::Shared;
      o.openStructuralIndex = false;
      o.lockTimeoutMs = lockWaitMs;
      table = dbf::Table::open(e.table, o);
      if (!table->lockFile()) why = journalText("заблокирована другим пользователем");
    } catch (const std::exception& x) {
      why = x.what();
    }
  }
  // The index first, then the table, then its memo: readers in between find no key of a record
  // the table no longer counts, and no record pointing past the end of the memo file.
  std::vector<const TableCopies::File*> order;
  for (const auto& f : e.files)
    if (f.index) order.push_back(&f);
  for (const auto& f : e.files)
    if (!f.index) order.push_back(&f);
  for (const TableCopies::File* f : order) {
    if (!why.empty()) break;
    if (!f->copy.empty()) {
      if (base::fileExists(f->copy)) why = restoreInPlace(f->original, f->copy, f->index, lockWaitMs);
    } else if (base::fileExists(f->original) && ::unlink(f->original.c_str()) != 0) {
      why = base::systemErrorText(errno);
    }
  }
  if (why.empty() && !base::syncFolder(base::parentPath(e.table))) why = base::systemErrorText(errno);
  table.reset();
  // The engine's idle handles counted the records appended since: they are opened afresh.
  TablePool::instance().release(e.table);
  return why;
}

// The list of a journal's copies in one folder, "{GUID}.is_jrn": a line per table, written and
// flushed after its copies are made and before the table is first changed, so that the copies of
// a journal whose process died are put back by the next journal of the folder. The journal keeps
// it locked while it lives; a commit removes it before it drops the copies.
constexpr std::string_view kListExt = ".is_jrn";

bool isListName(const std::string& name) {
  return name.size() > kListExt.size() && base::equalNoCaseAscii(std::string_view(name).substr(name.size() - kListExt.size()), kListExt) &&
         base::Guid::parse(std::string_view(name).substr(0, name.size() - kListExt.size())).has_value();
}

// Table, then each file's path and its copy's name, tab-separated.
std::string listLine(const TableCopies& e) {
  std::string line = e.table;
  for (const auto& f : e.files) line += "\t" + f.original + "\t" + (f.copy.empty() ? "" : base::fileName(f.copy));
  return line + "\n";
}

// The whole lines of a list; a line cut short is a table whose copies were never finished, so
// never changed.
std::vector<TableCopies> readList(const std::string& folder, const std::string& text) {
  std::vector<TableCopies> out;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    std::vector<std::string> parts;
    for (size_t p = at;;) {
      size_t tab = text.find('\t', p);
      if (tab == std::string::npos || tab > end) {
        parts.push_back(text.substr(p, end - p));
        break;
      }
      parts.push_back(text.substr(p, tab - p));
      p = tab + 1;
    }
    if (parts.size() < 3 || parts.size() % 2 == 0) continue;
    TableCopies e;
    e.table = parts[0];
    for (size_t i = 1; i + 1 < parts.size(); i += 2)
      e.files.push_back({parts[i], parts[i + 1].empty() ? std::string() : base::joinPath(folder, parts[i + 1]), i == 5, -1});
    out.push_back(std::move(e));
  }
  return out;
}

// The runs of the procedures beside `folder`'s tables that a killed process left half-done.
void rollBackLeftRuns(const std::string& folder);

// Calls `take` with each file of `folder` whose name `named` accepts and that no live journal
// holds under its lock, while holding that lock.
template <class Take>
void forEachLeft(const std::string& folder, bool (*named)(const std::string&), Take take) {
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    const std::string path = item.path().string();
    if (!named(item.path().filename().string()) || !item.is_regular_file(ec)) continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, path)) take(path);
    ::close(fd);
  }
}

}  // namespace

void removeLeftJournalCopies(const std::string& folder) {
  // The transactions whose lists nobody holds: their process died before the commit.
  bool runsUndone = false;
  forEachLeft(folder, isListName, [&](const std::string& path) {
    // A run the dead process left half-done holds bytes from inside its transaction: put back
    // after the transaction's copies, they would bring part of it back.
    if (!runsUndone) {
      runsUndone = true;
      rollBackLeftRuns(folder);
    }
    auto text = base::readFile(path);
    const std::vector<TableCopies> entries = text ? readList(folder, *text) : std::vector<TableCopies>{};
    bool done = text.has_value();
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
      if (!restoreEntry(*e, 10000).empty()) done = false;
    // One that failed stays for the next journal of the folder.
    if (done && ::unlink(path.c_str()) == 0) base::syncFolder(folder);
  });
  forEachLeft(folder, isCopyName, [](const std::string& path) { ::unlink(path.c_str()); });
}

void Journal::listEntry(const Entry& entry) {
  const std::string folder = base::parentPath(entry.table);
  auto it = lists_.find(folder);
  while (it == lists_.end()) {
    const std::string path = base::joinPath(folder, base::Guid::create().text() + std::string(kListExt));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw detail::fileWriteError(path, errno);
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Another journal's sweep may have taken the empty list between its creation and the lock.
    if (!sameFile(fd, path)) {
      ::close(fd);
      continue;
    }
    it = lists_.emplace(folder, std::make_pair(path, fd)).first;
    if (!base::syncFolder(folder)) throw detail::fileWriteError(path, errno);
  }
  if (!writeAllAt(it->second.second, listLine(entry), ::lseek(it->second.second, 0, SEEK_END)) || ::fdatasync(it->second.second) != 0)
    throw detail::fileWriteError(it->second.first, errno);
}

void Journal::closeLists(bool remove) {
  for (const auto& [folder, list] : lists_) {
    if (remove && ::unlink(list.first.c_str()) == 0) base::syncFolder(folder);
    ::close(list.second);
  }
  lists_.clear();
}

Journal::Journal() = default;

Journal::~Journal() {
  if (!active_) return;
  try {
    rollback();
  } catch (...) {
  }
}

void Journal::begin() {
  std::lock_guard l(mutex_);
  if (active_) throw SqlError(ErrorCode::Unsupported, journalText("Транзакция уже открыта"));
  active_ = true;
}

bool Journal::active() const {
  std::lock_guard l(mutex_);
  return active_;
}

std::vector<std::string> Journal::tables() const {
  std::lock_guard l(mutex_);
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.table);
  return out;
}

void Journal::beforeWrite(const std::string& tablePath) {
  std::lock_guard l(mutex_);
  if (!active_) return;
  {
    std::lock_guard h(heldMutex);
    auto it = held.find(tablePath);
    if (it != held.end()) {
      if (it->second == this) return;  // copied on the first change
      heldElsewhere(tablePath);
    }
    held.emplace(tablePath, this);
    ++heldCount;
  }
  Entry entry;
  entry.table = tablePath;
  auto undo = [&] {
    for (const auto& f : entry.files) dropCopy(f.copy, f.lockFd, true);
    release(tablePath);
  };
  try {
    // Nobody writes the table while it is copied: a file lock waits for the record locks of
    // changes in flight, here and in other processes.
    // A result table is itself named as a copy: its folder is a temporary one whose other tables
    // belong to other sessions, and the server clears it. The sweep comes before this journal locks
    // the table: a killed transaction it rolls back may hold the same table.
    const bool listed = !isCopyName(base::fileName(tablePath));
    if (listed) removeLeftJournalCopies(base::parentPath(tablePath));
    dbf::OpenOptions o;
    o.mode = dbf::OpenMode::Shared;
    o.openStructuralIndex = false;
    auto table = dbf::Table::open(tablePath, o);
    if (!table->lockFile()) lockedByAnother(tablePath);
    const std::vector<std::string> files = tableFiles(tablePath);
    for (size_t i = 0; i < files.size(); ++i) {
      // A copy that cannot be made reads to the user as any write of the table that failed: the
      // change is not saved.
      Entry::File f{files[i], {}, i == 2, -1};
      if (base::fileExists(files[i])) std::tie(f.copy, f.lockFd) = heldCopy(files[i]);
      entry.files.push_back(std::move(f));
    }
    if (listed) listEntry(entry);
  } catch (const dbf::Error& e) {
    undo();
    throw SqlError::fromEngine(e, e.what());
  } catch (...) {
    undo();
    throw;
  }
  entries_.push_back(std::move(entry));
}

void Journal::commit() {
  std::lock_guard l(mutex_);
  // The lists go first: from then on the copies are a finished transaction's, which a sweep drops.
  closeLists(true);
  for (const auto& e : entries_) {
    for (const auto& f : e.files) dropCopy(f.copy, f.lockFd, true);
    release(e.table);
  }
  entries_.clear();
  active_ = false;
}

void Journal::rollback(int lockWaitMs) {
  std::lock_guard l(mutex_);
  std::string failed;
  // Newest first, so that nothing a later entry restored is undone by an earlier one.
  for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
    const std::string why = restoreEntry(*e, lockWaitMs);
    // restoreInPlace removed the copies it put back; one left is the next sweep's.
    for (const auto& f : e->files) dropCopy(f.copy, f.lockFd, false);
    if (!why.empty()) failed += (failed.empty() ? "" : ", ") + tableName(e->table) + " (" + why + ")";
    release(e->table);
  }
  entries_.clear();
  active_ = false;
  // A table that could not be put back keeps its list: the next journal of the folder finishes it.
  closeLists(failed.empty());
  if (!failed.empty()) throw SqlError(ErrorCode::Io, journalText("Не удалось откатить транзакцию для таблиц: ") + failed);
}

JournalScope::JournalScope(Journal* journal) : previous_(tlsJournal) { tlsJournal = journal; }
JournalScope::~JournalScope() { tlsJournal = previous_; }

void journalBeforeWrite(const std::string& tablePath) {
  Journal* j = tlsJournal;
  if (j && j->active()) {
    j->beforeWrite(tablePath);
    return;
  }
  if (heldCount.load() == 0) return;
  if (holder(tablePath)) heldElsewhere(tablePath);
}

// ---- the undo file of a procedure run ----
//
// The file: a header line, then one entry per record changed: the table's path (length, bytes),
// the record number and the record's bytes (length, bytes), numbers little-endian 32-bit. An entry
// is written before its record is; a cut-short entry at the end is one whose record was never
// written.

namespace {

constexpr std::string_view kUndoMagic = "ZORV UNDO 1\n";

void putU32(std::string& out, uint32_t v) {
  char bytes[4];
  dbf::putLe32(bytes, v);
  out.append(bytes, 4);
}

bool getU32(std::string_view in, size_t& at, uint32_t& v) {
  if (in.size() - at < 4) return false;
  v = dbf::le32(in.data() + at);
  at += 4;
  return true;
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string encodeEntry(const std::string& table, uint32_t recno, std::string_view before) {
  std::string out;
  putU32(out, static_cast<uint32_t>(table.size()));
  out += table;
  putU32(out, recno);
  putU32(out, static_cast<uint32_t>(before.size()));
  out += before;
  return out;
}

struct UndoEntry {
  std::string table;
  uint32_t recno = 0;
  std::string before;
};

// The whole entries of a file, in the order they were written.
std::vector<UndoEntry> readUndoEntries(std::string_view in) {
  std::vector<UndoEntry> out;
  if (in.substr(0, kUndoMagic.size()) != kUndoMagic) return out;
  size_t at = kUndoMagic.size();
  for (;;) {
    UndoEntry e;
    uint32_t len = 0;
    if (!getU32(in, at, len) || in.size() - at < len) break;
    e.table.assign(in.substr(at, len));
    at += len;
    if (!getU32(in, at, e.recno) || !getU32(in, at, len) || in.size() - at < len) break;
    e.before.assign(in.substr(at, len));
    at += len;
    out.push_back(std::move(e));
  }
  return out;
}

// Writes the records back, newest first; the names of the tables that refused, "" when none.
// The entries of those tables are kept in `left` (putting a record back twice does no harm).
std::string putBack(const std::vector<UndoEntry>& entries, std::vector<UndoEntry>& left, int lockWaitMs) {
  std::map<std::string, std::unique_ptr<dbf::Table>> open;
  std::map<std::string, std::string> failed;
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    if (failed.count(e->table)) continue;
    try {
      auto& t = open[e->table];
      if (!t) {
        dbf::OpenOptions o;
        o.lockTimeoutMs = lockWaitMs;
        o.flushToDisk = true;
        t = dbf::Table::open(e->table, o);
      }
      if (e->recno == 0 || e->recno > t->recCount()) continue;  // its append never counted
      if (static_cast<int>(e->before.size()) != t->recordSize()) throw SqlError(ErrorCode::Io, sqlText("длина записи отличается"));
      if (!t->lockRecord(e->recno)) throw SqlError(ErrorCode::Locked, sqlText("запись ") + std::to_string(e->recno) + sqlText(" заблокирована"));
      t->goTo(e->recno);
      t->putRecord(e->before);
      t->unlockRecord(e->recno);
    } catch (const std::exception& x) {
      failed[e->table] = x.what();
    }
  }
  for (auto& [path, t] : open) {
    if (!t || failed.count(path)) continue;
    try {
      t->commit();
      t->close();
    } catch (const std::exception& x) {
      failed[path] = x.what();
    }
  }
  std::string out;
  for (const auto& [path, why] : failed) out += (out.empty() ? "" : "; ") + base::fileName(path) + ": " + why;
  for (const auto& e : entries)
    if (failed.count(e.table)) left.push_back(e);
  return out;
}

}  // namespace

std::string undoFileOf(const std::string& modulePath) { return base::changeExtension(modulePath, ".undo"); }

UndoLog::UndoLog(std::string file) : file_(std::move(file)) {
  if (dbf::writeWatch()) return;  // a procedure called from a run: that run's file keeps it
  active_ = true;
  previous_ = dbf::setWriteWatch(this);
}

UndoLog::~UndoLog() {
  if (!active_) return;
  try {
    rollback();
  } catch (...) {
  }
  finish();
}

void UndoLog::beforeRecordWrite(const std::string& tablePath, uint32_t recno, std::string_view before) {
  if (!kept_.emplace(tablePath, recno).second) return;  // the first bytes are the ones to put back
  try {
    std::string entry;
    if (fd_ < 0) {
      fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd_ < 0) throw detail::fileWriteError(file_, errno);
      entry = kUndoMagic;
    }
    entry += encodeEntry(tablePath, recno, before);
    // Written before the record is, with no flush of its own: the tables' writes are not flushed
    // either, and of a killed process the system keeps both.
    if (!writeAll(fd_, entry)) throw detail::fileWriteError(file_, errno);
  } catch (...) {
    kept_.erase({tablePath, recno});
    throw;
  }
}

void UndoLog::commit() {
  if (!active_) return;
  finish();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(file_.c_str());
  }
  kept_.clear();
}

void UndoLog::rollback() {
  if (!active_) return;
  finish();
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  kept_.clear();
  rollBackUndoFile(file_);
}

// The thread's watch is given back first: putting records back is no change to keep.
void UndoLog::finish() {
  if (dbf::writeWatch() == this) dbf::setWriteWatch(previous_);
  active_ = false;
}

void rollBackUndoFile(const std::string& file, int lockWaitMs) {
  if (!base::fileExists(file)) return;
  auto text = base::readFile(file);
  if (!text) throw SqlError(ErrorCode::Io, sqlText("Не удалось прочитать файл отката ") + base::diskNameTo1251(file));
  dbf::WriteWatch* watch = dbf::setWriteWatch(nullptr);
  std::string failed;
  std::vector<UndoEntry> left;
  try {
    failed = putBack(readUndoEntries(*text), left, lockWaitMs);
  } catch (...) {
    dbf::setWriteWatch(watch);
    throw;
  }
  dbf::setWriteWatch(watch);
  if (!failed.empty()) {
    // The next try puts back only what this one could not.
    std::string rest(kUndoMagic);
    for (const auto& e : left) rest += encodeEntry(e.table, e.recno, e.before);
    base::writeFileAtomic(file, rest);
    throw SqlError(ErrorCode::Io, sqlText("Не удалось отменить изменения незавершенной процедуры: ") + failed);
  }
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) throw detail::fileWriteError(file, errno);
  base::syncFolder(base::parentPath(file));
}

namespace {

// The undo files of `folder` carried out, each while that procedure's turn is held (its runs lock
// the module file for their length); a turn held elsewhere is waited for, or, unless `wait`, that
// run is left to its live owner. The failures, "" when none.
std::string rollBackRuns(const std::string& folder, int lockWaitMs, bool wait) {
  std::error_code ec;
  std::string failed;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    std::string path = item.path().string();
    if (base::extension(path) != ".undo" || !item.is_regular_file(ec)) continue;
    auto module = base::findExisting(base::changeExtension(path, ".prg"));
    int fd = module ? ::open(module->c_str(), O_RDONLY | O_CLOEXEC) : -1;
    int locked = -1;
    while (fd >= 0 && (locked = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (fd < 0 || locked == 0) {
      try {
        rollBackUndoFile(path, lockWaitMs);
      } catch (const std::exception& e) {
        failed += (failed.empty() ? "" : "; ") + std::string(e.what());
      }
    }
    if (fd >= 0) ::close(fd);
  }
  return failed;
}

void rollBackLeftRuns(const std::string& folder) {
  // One that fails keeps its file: the procedure's next run, or the next sweep, tries it again.
  if (auto procedures = base::findExisting(base::joinPath(folder, "procedures"))) rollBackRuns(*procedures, 10000, false);
}

}  // namespace

void rollBackProcedureRuns(const std::string& folder, int lockWaitMs) {
  const std::string failed = rollBackRuns(folder, lockWaitMs, true);
  if (!failed.empty()) throw SqlError(ErrorCode::Io, failed);
}

void recoverKilledWork(const std::string& folder, const std::vector<std::string>& tableFolders) {
  rollBackLeftRuns(folder);
  for (const std::string& f : tableFolders) removeLeftJournalCopies(f);
}

}  // namespace zorv::sql
