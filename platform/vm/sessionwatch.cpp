#include "platform/vm/sessionwatch.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/vm/zorvvm.h"

namespace zorv::vm {

struct SessionWatch::State {
  DynVMSession* vm = nullptr;
  std::function<void()> ended;
  std::mutex lock;
  std::condition_variable idle;
  bool over = false;
  int uses = 0;
  std::thread::id user;  // the thread of the running uses (a window's thread)
};

namespace {

std::mutex watchedLock;
std::unordered_multimap<DynVMSession*, std::shared_ptr<SessionWatch::State>> watched;

// The VM's notice, on the thread that ends the session.
void SessionEnded(DynVMSession* vm, void*) {
  std::vector<std::shared_ptr<SessionWatch::State>> states;
  {
    std::lock_guard l(watchedLock);
    auto [first, last] = watched.equal_range(vm);
    for (auto it = first; it != last; ++it) states.push_back(it->second);
    watched.erase(vm);
  }
  for (auto& s : states) {
    {
      std::unique_lock l(s->lock);
      s->over = true;
      // A call running on this very thread is the one that let the session go: it is done with it.
      if (s->user != std::this_thread::get_id()) s->idle.wait(l, [&] { return s->uses == 0; });
    }
    if (s->ended) s->ended();
  }
}

// Listens from the first watch while this code is loaded.
struct Listening {
  std::once_flag once;
  void Start() {
    std::call_once(once, [] { vmAddSessionEndListener(&SessionEnded, nullptr); });
  }
  ~Listening() { vmRemoveSessionEndListener(&SessionEnded, nullptr); }
} listening;

}  // namespace

SessionWatch::SessionWatch(DynVMSession* vm, std::function<void()> ended) : state_(std::make_shared<State>()) {
  state_->vm = vm;
  state_->ended = std::move(ended);
  state_->over = vm == nullptr;
  if (!vm) return;
  listening.Start();
  std::lock_guard l(watchedLock);
  watched.emplace(vm, state_);
}

SessionWatch::~SessionWatch() {
  std::lock_guard l(watchedLock);
  auto [first, last] = watched.equal_range(state_->vm);
  for (auto it = first; it != last; ++it)
    if (it->second == state_) {
      watched.erase(it);
      break;
    }
}

bool SessionWatch::Ended() const {
  std::lock_guard l(state_->lock);
  return state_->over;
}

DynVMSession* SessionWatch::Enter(State& state) {
  std::lock_guard l(state.lock);
  if (state.over) return nullptr;
  ++state.uses;
  state.user = std::this_thread::get_id();
  return state.vm;
}

void SessionWatch::Leave(State& state) {
  std::lock_guard l(state.lock);
  if (--state.uses == 0) {
    state.user = {};
    state.idle.notify_all();
  }
}

}  // namespace zorv::vm
