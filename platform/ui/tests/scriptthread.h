// A script thread for tests whose UI thread answers it: the thread's requests reach the UI thread
// through the dispatcher, so the test's thread serves them until the script thread has ended,
// however late the thread gets to ask. A wait bounded by a count of passes instead ends at once on
// a busy machine when the thread has not asked yet, and the join after it never returns.
#pragma once
#include <QCoreApplication>
#include <atomic>
#include <optional>
#include <thread>

#include "platform/ui/dispatcher.h"

namespace zorv::ui::test {

// Runs `fn` on a thread of its own (a script's VM thread) while this, the UI thread, serves its
// requests; its answer.
template <class F>
auto OnScriptThread(F&& fn) -> decltype(fn()) {
  std::optional<decltype(fn())> result;
  std::atomic<bool> done{false};
  std::thread thread([&] {
    result.emplace(fn());
    done = true;
  });
  while (!done) {
    processRequests();
    QCoreApplication::processEvents();
    std::this_thread::yield();
  }
  thread.join();
  return std::move(*result);
}

}  // namespace zorv::ui::test
