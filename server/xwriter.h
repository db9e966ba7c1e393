// The server's writer: one thread that sends what connections could not send at once. A frame goes
// out from the thread that makes it while the peer's socket takes it; what the socket does not take
// waits in the connection's queue, and this thread sends it as the peer reads. A peer that stays
// backlogged longer than its send timeout is dropped here, so no thread ever waits on a slow peer
// for longer than that, and threads that push to other connections never wait at all.
#pragma once
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace zorv {

class xsrvclient;

class xwriter {
public:
  xwriter();
  ~xwriter();
  xwriter(const xwriter&) = delete;
  xwriter& operator=(const xwriter&) = delete;

  bool running() const { return epoll_ >= 0; }
  // The connection has a queue: send it as the socket can take it.
  void watch(xsrvclient& c);
  // The connection goes away (its destructor): nothing of it is touched after this returns.
  void forget(xsrvclient& c);

private:
  void run();

  int epoll_ = -1, wake_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // taken before a connection's queue lock, never after it
  std::unordered_map<int, xsrvclient*> watched_;
  std::thread thread_;
};

}  // namespace zorv
