// Open table handles kept between statements for the whole process (opening a table reads its
// indexes). A handle given back holds no locks, scope or order, and it does not keep the table
// from others for long: it is closed after a few idle seconds, and at once when an exclusive open
// or a create of the same file in this process needs it (PACK, ZAP, REINDEX, a result table).
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zorv::dbf {
class Table;
}

namespace zorv::sql {

class TablePool {
 public:
  static TablePool& instance();
  ~TablePool();

  // Which file a path names now: a handle is only ever given out again for the same file.
  struct FileId {
    uint64_t device = 0, inode = 0;
  };
  // An idle handle of the file at `path`, or null (a file replaced since is opened afresh); `id`
  // is set to the file the path names now, to be handed back with the handle.
  std::unique_ptr<dbf::Table> take(const std::string& path, FileId& id);
  // Keeps the handle for the next statement (a handle in doubt is closed instead).
  void give(std::unique_ptr<dbf::Table> table, FileId id);
  // Closes the idle handles of the file at `path` (any name of it).
  void release(const std::string& path);
  void releaseAll();

  // How long a handle stays open unused (default five seconds: a busy server keeps its tables
  // open, another program waits at most that long for an exclusive open).
  void setIdleTimeout(std::chrono::milliseconds timeout);
  size_t idleCount() const;

 private:
  TablePool();
  using Clock = std::chrono::steady_clock;
  struct Idle {
    std::unique_ptr<dbf::Table> table;
    FileId file;  // the file the handle was taken for
    Clock::time_point since;
  };
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::unordered_map<std::string, std::vector<Idle>> idle_;
  std::chrono::milliseconds timeout_{5000};
  std::thread closer_;
  bool closerIdle_ = false;  // the closing thread waits with no handle to close
  bool stop_ = false;
};

}  // namespace zorv::sql
