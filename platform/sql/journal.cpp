#include "platform/sql/journal.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/error.h"
#include "platform/sql/query.h"
#include "platform/base/text.h"

namespace zorv::sql {

struct Journal::Entry {
  std::string table;
  struct File {
    std::string original;
    std::string copy;  // empty: the file did not exist when the copies were made
  };
  std::vector<File> files;
};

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

[[noreturn]] void heldElsewhere(const std::string& path) {
  throw SqlError(ErrorCode::Locked, "Table " + base::fileName(path) + " is held by a transaction of another session");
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

}  // namespace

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
  if (active_) throw SqlError(ErrorCode::Unsupported, "A transaction is already open");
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
    for (const auto& f : entry.files)
      if (!f.copy.empty()) ::unlink(f.copy.c_str());
    release(tablePath);
  };
  try {
    // Nobody writes the table while it is copied: a file lock waits for the record locks of
    // changes in flight, here and in other processes.
    dbf::OpenOptions o;
    o.mode = dbf::OpenMode::Shared;
    o.openStructuralIndex = false;
    auto table = dbf::Table::open(tablePath, o);
    if (!table->lockFile())
      throw SqlError(ErrorCode::Locked, "Table " + base::fileName(tablePath) + " is locked by another user");
    for (const std::string& file : tableFiles(tablePath)) {
      Entry::File f{file, {}};
      if (base::fileExists(file)) {
        std::string copy = base::joinPath(base::parentPath(file), base::Guid::create().text() + ".is_tmp");
        // The user reads it as any write of the table that failed: the change is not saved.
        if (!base::copyFileAtomic(file, copy)) throw detail::fileWriteError(file, errno);
        f.copy = std::move(copy);
      }
      entry.files.push_back(std::move(f));
    }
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
  for (const auto& e : entries_) {
    for (const auto& f : e.files)
      if (!f.copy.empty()) ::unlink(f.copy.c_str());
    release(e.table);
  }
  entries_.clear();
  active_ = false;
}

void Journal::rollback() {
  std::lock_guard l(mutex_);
  std::string failed;
  // Newest first, so that nothing a later entry restored is undone by an earlier one.
  for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
    bool ok = true;
    for (const auto& f : e->files) {
      if (!f.copy.empty()) {
        ok = ::rename(f.copy.c_str(), f.original.c_str()) == 0 && ok;
      } else if (base::fileExists(f.original)) {
        ok = ::unlink(f.original.c_str()) == 0 && ok;
      }
    }
    ok = base::syncFolder(base::parentPath(e->table)) && ok;
    if (!ok) failed += (failed.empty() ? "" : ", ") + base::fileName(e->table) + " (" + base::systemErrorText(errno) + ")";
    release(e->table);
  }
  entries_.clear();
  active_ = false;
  if (!failed.empty()) throw SqlError(ErrorCode::Io, "The transaction could not be rolled back for " + failed);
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

}  // namespace zorv::sql
