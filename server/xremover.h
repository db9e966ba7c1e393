// Removes result tables off the requests' path. Removing a file whose blocks are on disk may wait
// for the device (a file system that discards freed blocks takes milliseconds a file), so a
// connection hands the tables it drops here and goes on; a few threads remove them.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorv {

class xremover {
public:
  explicit xremover(int threads = 4);
  ~xremover();
  xremover(const xremover&) = delete;
  xremover& operator=(const xremover&) = delete;

  // Exact paths of result tables (any of a table's files names the table: the table, its memo
  // file and its index go together).
  void remove(std::vector<std::string> tables);
  // Removes what is queued until `deadline`, then ends the threads; answers how many tables were
  // left (the next start removes them).
  std::size_t finish(std::chrono::steady_clock::time_point deadline);
  std::size_t pending() const;

private:
  void work();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool ending_ = false;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  std::vector<std::thread> threads_;
};

}  // namespace zorv
