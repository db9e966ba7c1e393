/*
 * Sends queued output from one background thread built on epoll. watch() registers a connection's
 * socket, run() drains its queue when the socket can take more, and the entry leaves the map when
 * the queue is done, the connection ends or its time runs out. The map holds plain pointers, so a
 * connection must call forget() before it is destroyed.
 */
#include "xwriter.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

#include "xsrvclient.h"

namespace zorv {

xwriter::xwriter() {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = wake_;
  // On any failure both descriptors end as -1 and no thread starts; running() and the destructor
  // rely on that.
  if (epoll_ < 0 || wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &e) != 0) {
    if (epoll_ >= 0) ::close(epoll_);
    if (wake_ >= 0) ::close(wake_);
    epoll_ = wake_ = -1;
    return;
  }
  thread_ = std::thread([this] { run(); });
}

xwriter::~xwriter() {
  if (epoll_ < 0) return;
  // The flag is set before the wake-up, so the woken loop sees it; the descriptors are closed only
  // after the thread has ended.
  stop_ = true;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  thread_.join();
  ::close(epoll_);
  ::close(wake_);
}

void xwriter::watch(xsrvclient& c) {
  std::lock_guard lock(mutex_);
  epoll_event e{};
  e.events = EPOLLOUT | EPOLLONESHOT;
  e.data.fd = c.socket();
  // A socket already in the map is re-armed with MOD, since adding it twice to epoll fails.
  auto [it, added] = watched_.emplace(c.socket(), &c);
  ::epoll_ctl(epoll_, added ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.socket(), &e);
}

void xwriter::forget(xsrvclient& c) {
  std::lock_guard lock(mutex_);
  auto it = watched_.find(c.socket());
  // The pointer is compared too, because the system reuses descriptor numbers.
  if (it == watched_.end() || it->second != &c) return;
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.socket(), nullptr);
  watched_.erase(it);
}

void xwriter::run() {
  std::vector<epoll_event> events(64);
  while (!stop_.load()) {
    // A short tick: peers that stay backlogged are dropped within a fraction of a second of their
    // send timeout.
    int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 100);
    std::lock_guard lock(mutex_);
    for (int i = 0; i < n; ++i) {
      int fd = events[static_cast<std::size_t>(i)].data.fd;
      auto it = watched_.find(fd);
      // The wait ran without the mutex, so forget() may have removed this entry since.
      if (fd == wake_ || it == watched_.end()) continue;
      xsrvclient& c = *it->second;
      std::lock_guard out(c.outMutex_);
      xsrvclient::Drain d = c.drainLocked();
      // EPOLLONESHOT disarmed the socket when it reported; without re-arming, the rest of the
      // queue would get no further event.
      if (d == xsrvclient::Drain::Waiting) {
        epoll_event e{};
        e.events = EPOLLOUT | EPOLLONESHOT;
        e.data.fd = fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &e);
        continue;
      }
      if (d == xsrvclient::Drain::Ended) c.endLocked();
      c.drained_.notify_all();
      ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
      watched_.erase(it);
    }
    const auto now = xsrvclient::Clock::now();
    // Runs after every wake-up, events or not, because a stalled peer produces none.
    for (auto it = watched_.begin(); it != watched_.end();) {
      xsrvclient& c = *it->second;
      std::lock_guard out(c.outMutex_);
      if (!c.expiredLocked(now) && c.isOpen()) {
        ++it;
        continue;
      }
      c.endLocked();
      ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
      it = watched_.erase(it);
    }
  }
}

}  // namespace zorv
