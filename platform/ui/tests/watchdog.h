// Fails the whole test program instead of letting a deadlock hang the suite.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace zorv::ui::test {

class Watchdog {
public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          // The predicate is checked before the first wait, so a stop set earlier is not missed;
          // false means the limit passed without one.
          if (!cv_.wait_for(lock, limit, [this] { return stopped_; })) {
            std::fprintf(stderr, "watchdog: the test did not finish in time\n");
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
  // Declared last: the thread starts in the constructor and uses the members above, which must
  // exist by then.
  std::thread thread_;
};

}  // namespace zorv::ui::test
