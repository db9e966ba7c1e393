/*
 * Deletes queued tables on a few threads that share one queue under mutex_, until finish() sets a
 * deadline, joins them and counts what is left.
 */
#include "xremover.h"

#include <algorithm>

#include "xsettings.h"

namespace zorv {

xremover::xremover(int threads) {
  for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { work(); });
}

// The deadline is already reached here, so tables still queued are left in place.
xremover::~xremover() { finish(std::chrono::steady_clock::now()); }

void xremover::remove(std::vector<std::string> tables) {
  if (tables.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (auto& t : tables) queue_.push_back(std::move(t));
  }
  changed_.notify_all();
}

std::size_t xremover::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void xremover::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return ending_ || !queue_.empty(); });
    // Until finish() runs, deadline_ is the largest time point, so the time check ends no thread
    // early.
    if (queue_.empty() || std::chrono::steady_clock::now() >= deadline_) return;
    std::string table = std::move(queue_.front());
    queue_.pop_front();
    // Released so that remove() callers need not wait for the disk; a removal under way is
    // finished even past the deadline.
    lock.unlock();
    xsettings::remove_temp_table(table);
    lock.lock();
  }
}

std::size_t xremover::finish(std::chrono::steady_clock::time_point deadline) {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    deadline_ = deadline;
  }
  changed_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace zorv
