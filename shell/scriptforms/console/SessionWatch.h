// A script window's hold on its session. The VM tells when a session ends, on the thread that
// ends it and before its memory goes: from then on the window's calls with the session do
// nothing, the end waits while one of them is still running on another thread, and the window
// hears of the end through a queued call on the UI thread.
#pragma once
#include <functional>
#include <memory>

struct DynVMSession;

namespace zorv {

class SessionWatch {
 public:
  // `ended` runs on the UI thread after the session has ended (never while the watch is being
  // made); it must find its window anew, which may be gone by then.
  SessionWatch(DynVMSession* vm, std::function<void()> ended);
  ~SessionWatch();
  SessionWatch(const SessionWatch&) = delete;
  SessionWatch& operator=(const SessionWatch&) = delete;

  // Runs `fn(vm)` while the session lives, holding its end back meanwhile; false once it ended.
  template <class F>
  bool Use(F&& fn) {
    DynVMSession* vm = Enter();
    if (!vm) return false;
    struct Leaving {
      SessionWatch* watch;
      ~Leaving() { watch->Leave(); }
    } leaving{this};
    fn(vm);
    return true;
  }
  bool Ended() const;

  struct State;

 private:
  DynVMSession* Enter();
  void Leave();
  std::shared_ptr<State> state_;
};

}  // namespace zorv
