/*
 * Keeps open table handles between statements and closes them when they have been idle too long. A
 * statement takes a handle by path and gives it back with the file identity it got from take; a
 * background thread closes what has expired, and an exclusive open reaches release through a hook.
 * The idle lists, the timeout and the thread's flags are shared under one mutex, while handles are
 * closed after that mutex is let go.
 */
#include "platform/sql/tablepool.h"

#include <sys/stat.h>

#include "platform/dbf/dbf.h"

namespace zorv::sql {

namespace {

constexpr size_t kIdlePerTable = 16;

bool fileId(const std::string& path, TablePool::FileId& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id.device = uint64_t(st.st_dev), id.inode = uint64_t(st.st_ino);
  return true;
}

bool same(const TablePool::FileId& a, const TablePool::FileId& b) { return a.device == b.device && a.inode == b.inode; }

void releaseForExclusiveOpen(const std::string& path) { TablePool::instance().release(path); }

}  // namespace

TablePool& TablePool::instance() {
  static TablePool pool;
  return pool;
}

TablePool::TablePool() { dbf::setExclusiveOpenHook(releaseForExclusiveOpen); }

TablePool::~TablePool() {
  // The hook goes first, so that an exclusive open can no longer call into a pool that is being
  // destroyed.
  dbf::setExclusiveOpenHook(nullptr);
  {
    // Set under the mutex, so the closing thread cannot test stop_ and then fall asleep past the
    // notification.
    std::lock_guard l(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (closer_.joinable()) closer_.join();
}

std::unique_ptr<dbf::Table> TablePool::take(const std::string& path, FileId& id) {
  // If the path cannot be examined, the inode stays 0, and give later closes such a handle instead
  // of keeping it.
  id = FileId{};
  if (!fileId(path, id)) return nullptr;
  std::vector<Idle> stale;  // closed outside the lock
  std::lock_guard l(mutex_);
  auto it = idle_.find(path);
  if (it == idle_.end()) return nullptr;
  auto& list = it->second;
  // The handle returned last is tried first. Those opened on a file since replaced under this path
  // are dropped on the way.
  while (!list.empty()) {
    Idle e = std::move(list.back());
    list.pop_back();
    if (same(e.file, id)) return std::move(e.table);
    stale.push_back(std::move(e));
  }
  return nullptr;
}

void TablePool::give(std::unique_ptr<dbf::Table> table, FileId id) {
  if (!table || id.inode == 0) return;
  Idle e;
  try {
    table->unlockRecord(0);
    table->clearScope();
    table->setOrder(0);
  } catch (const std::exception&) {
    return;  // a handle in doubt is closed, not kept
  }
  std::string path = table->path();
  e.table = std::move(table);
  e.file = id;
  e.since = Clock::now();
  bool wake;
  {
    std::lock_guard l(mutex_);
    auto& list = idle_[path];
    if (list.size() >= kIdlePerTable) return;  // e closes as it leaves
    list.push_back(std::move(e));
    if (!closer_.joinable()) closer_ = std::thread([this] { run(); });
    // Handles expire in the order they came back: the closing thread needs waking only when it
    // sleeps with nothing to close.
    wake = closerIdle_;
  }
  if (wake) wake_.notify_all();
}

void TablePool::release(const std::string& path) {
  FileId id;
  if (!fileId(path, id)) return;
  std::vector<Idle> closing;
  std::lock_guard l(mutex_);
  // Every list is searched, not just the one of this path, because the same file may be pooled
  // under another name.
  for (auto& [name, list] : idle_) {
    for (size_t i = 0; i < list.size();) {
      if (same(list[i].file, id)) {
        closing.push_back(std::move(list[i]));
        list.erase(list.begin() + long(i));
      } else {
        ++i;
      }
    }
  }
}

void TablePool::releaseAll() {
  decltype(idle_) closing;
  std::lock_guard l(mutex_);
  closing.swap(idle_);
}

void TablePool::setIdleTimeout(std::chrono::milliseconds timeout) {
  {
    std::lock_guard l(mutex_);
    timeout_ = timeout;
  }
  wake_.notify_all();
}

size_t TablePool::idleCount() const {
  std::lock_guard l(mutex_);
  size_t n = 0;
  for (const auto& [name, list] : idle_) n += list.size();
  return n;
}

// The closing thread: sleeps until the oldest idle handle is due, closes what is due.
void TablePool::run() {
  std::unique_lock l(mutex_);
  while (!stop_) {
    std::vector<Idle> due;
    Clock::time_point next = Clock::time_point::max();
    Clock::time_point now = Clock::now();
    for (auto it = idle_.begin(); it != idle_.end();) {
      auto& list = it->second;
      for (size_t i = 0; i < list.size();) {
        if (list[i].since + timeout_ <= now) {
          due.push_back(std::move(list[i]));
          list.erase(list.begin() + long(i));
        } else {
          next = std::min(next, list[i].since + timeout_);
          ++i;
        }
      }
      it = list.empty() ? idle_.erase(it) : std::next(it);
    }
    if (!due.empty()) {
      l.unlock();
      due.clear();  // closes the files without holding the pool
      // The pool may have changed while it was unlocked, so stop_ and the due times are worked out
      // again from the start.
      l.lock();
      continue;
    }
    if (next == Clock::time_point::max()) {
      closerIdle_ = true;
      wake_.wait(l);
      closerIdle_ = false;
    } else {
      wake_.wait_until(l, next);
    }
  }
}

}  // namespace zorv::sql
