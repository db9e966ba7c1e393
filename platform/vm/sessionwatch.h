// A window's hold on a script session. The VM tells when a session ends, on the thread that ends
// it and before its memory goes: from then on the holder's calls with the session do nothing, and
// the end waits while one of them is still running on another thread.
#pragma once
#include <functional>
#include <memory>

struct DynVMSession;

namespace zorv::vm {

class SessionWatch {
 public:
  // `ended` runs once on the thread that ends the session, after the calls still running with it
  // are done (never while the watch is being made). It must not call into the session, and may run
  // while the watch goes: a window hands the news on to its own thread, which finds it anew.
  SessionWatch(DynVMSession* vm, std::function<void()> ended);
  ~SessionWatch();
  SessionWatch(const SessionWatch&) = delete;
  SessionWatch& operator=(const SessionWatch&) = delete;

  // Runs `fn(vm)` while the session lives, holding its end back meanwhile; false once it ended.
  // `fn` may delete the watch (a script block that closes its own form): the call keeps the
  // watch's state until it leaves.
  template <class F>
  bool Use(F&& fn) {
    std::shared_ptr<State> state = state_;
    DynVMSession* vm = Enter(*state);
    if (!vm) return false;
    struct Leaving {
      State& state;
      ~Leaving() { Leave(state); }
    } leaving{*state};
    fn(vm);
    return true;
  }
  bool Ended() const;

  struct State;

 private:
  static DynVMSession* Enter(State& state);
  static void Leave(State& state);
  std::shared_ptr<State> state_;
};

}  // namespace zorv::vm
