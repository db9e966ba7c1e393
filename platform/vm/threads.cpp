// Script threads (created suspended, resumed by the caller), the register of running sessions,
// and the shared data that scripts and the host exchange across threads.
#include <pthread.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <set>

#include "platform/base/text.h"
#include "platform/vm/capi.h"
#include "platform/vm/code.h"

namespace zorv::vm {

namespace {

// ---- register of sessions running on threads ----
std::mutex regMutex;
std::set<DynVMSession*> registered;

// ---- shared data ----
// A stored value: a copy made in a heap of its own, so no session's collector sees it and its
// cycles go with it.
struct Shared {
  xbase::Heap heap;
  Value value;
  std::string text;  // the text form handed to C callers
  double number = 0;
  int32_t word = 0;
  ~Shared() {
    value = Value();
    heap.collect();
  }
};
std::mutex sdMutex;
std::condition_variable sdChanged;
std::map<std::string, std::unique_ptr<Shared>> sdStore;
std::vector<std::unique_ptr<Shared>> sdRetired;  // values replaced while a reader holds the lock
int sdLocks = 0;
uint64_t sdGeneration = 0;
uint64_t sdLockedAt = 0;  // generation when the lock was last taken

// Stored and handed out as copies: a script thread never shares an array or object with another.
void sharedStore(const std::string& name, const Value& v) {
  auto sh = std::make_unique<Shared>();
  {
    xbase::Heap::Use own(&sh->heap);
    sh->value = deepCopy(v);
  }
  if (v.isString()) sh->text = std::string(v.str());
  else if (v.isNumeric()) sh->number = v.asDouble();
  else if (v.isLogical()) sh->word = v.logical();
  else if (v.isDate()) sh->word = v.julian();
  std::lock_guard l(sdMutex);
  auto& slot = sdStore[base::asciiUpper(name)];
  // a pointer handed out by SharedDataGet stays valid while its reader holds the lock
  if (slot && sdLocks > 0) sdRetired.push_back(std::move(slot));
  slot = std::move(sh);
  ++sdGeneration;
  sdChanged.notify_all();
}

Value fSharedDataSet(Params& p) {
  sharedStore(std::string(p.c(1)), p.item(2));
  return Value::logical(true);
}

Value fSharedDataGet(Params& p) {
  std::lock_guard l(sdMutex);
  auto it = sdStore.find(base::asciiUpper(p.c(1)));
  return it == sdStore.end() ? Value() : deepCopy(it->second->value);
}

}  // namespace

void registerThreadBuiltins(Vm& vm) {
  vm.addVmNative("SHAREDDATASET", fSharedDataSet);
  vm.addVmNative("SHAREDDATAGET", fSharedDataGet);
}

// ---- script threads ----

struct VmThread {
  std::string text;
  pthread_t thread{};
  std::mutex m;
  std::condition_variable cv;
  bool resumed = false, finished = false, detached = false;
  int32_t id = 0;
  DynVMSession* session = nullptr;
  std::string error;  // the run-time error that ended the script unhandled (VMThreadError)
};

namespace {
std::atomic<int32_t> nextThreadId{1};

void* threadMain(void* arg) {
  auto* t = static_cast<VmThread*>(arg);
  {
    std::unique_lock l(t->m);
    t->cv.wait(l, [t] { return t->resumed; });
  }
  DynVMSession* c = dynvmCreate(t->id, 2);
  {
    std::lock_guard l(t->m);
    t->session = c;
  }
  VMThreadRegister(c);
  if (auto held = pinSession(c)) {  // held while it runs, whoever destroys it
    Session* s = held.get();
    try {
      Value v = s->evalText(t->text);
      if (v.isBlock()) s->evalBlock(v, {});
    } catch (XbError& e) {
      s->setError(e.info());
      std::lock_guard l(t->m);
      t->error = capi::errorLine(e.info());
    } catch (...) {
      // a stop or a BREAK outside a sequence ends the thread's script
    }
  }
  VMThreadUnRegister(c);
  xvmQuit(c);
  {
    std::lock_guard l(t->m);
    t->session = nullptr;
  }
  dynvmSessionDestroy(c);
  bool detached;
  {
    std::lock_guard l(t->m);
    t->finished = true;
    detached = t->detached;
  }
  if (detached) {
    delete t;
    return nullptr;
  }
  t->cv.notify_all();
  return nullptr;
}
}  // namespace

}  // namespace zorv::vm

using namespace zorv::vm;

extern "C" {

ZORVVM_API int dynvmRunThread(const char* blockText, int32_t* threadId, void** threadHandle) {
  if (!blockText) return 0;
  auto* t = new VmThread();
  t->text = blockText;
  t->id = nextThreadId++;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64u << 20);  // deep script recursion runs on this stack
  int rc = pthread_create(&t->thread, &attr, threadMain, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete t;
    return 0;
  }
  if (threadId) *threadId = t->id;
  if (threadHandle) {
    *threadHandle = t;
  } else {
    // nobody could resume or close it: it runs at once and cleans up after itself
    pthread_detach(t->thread);
    t->detached = true;
    ResumeVMThread(t);
  }
  return 1;
}

ZORVVM_API int ResumeVMThread(void* h) {
  auto* t = static_cast<VmThread*>(h);
  if (!t) return 0;
  std::lock_guard l(t->m);  // notified under the lock: a detached thread may end and free itself
  t->resumed = true;
  t->cv.notify_all();
  return 1;
}

ZORVVM_API int WaitVMThread(void* h, int timeoutMs) {
  auto* t = static_cast<VmThread*>(h);
  if (!t) return 0;
  std::unique_lock l(t->m);
  if (timeoutMs < 0) t->cv.wait(l, [t] { return t->finished; });
  else if (!t->cv.wait_for(l, std::chrono::milliseconds(timeoutMs), [t] { return t->finished; })) return 0;
  return 1;
}

ZORVVM_API const char* VMThreadError(void* h) {
  auto* t = static_cast<VmThread*>(h);
  if (!t) return "";
  std::lock_guard l(t->m);
  return t->finished ? t->error.c_str() : "";
}

ZORVVM_API void CloseVMThread(void* h) {
  auto* t = static_cast<VmThread*>(h);
  if (!t) return;
  {
    std::lock_guard l(t->m);
    if (!t->resumed) {
      // a thread never resumed is ended without running anything
      t->text = "NIL";
      t->resumed = true;
    }
  }
  t->cv.notify_all();
  pthread_join(t->thread, nullptr);
  delete t;
}

ZORVVM_API int VMThreadRegister(DynVMSession* vm) {
  if (!vm) return 0;
  std::lock_guard l(regMutex);
  registered.insert(vm);
  return 1;
}

ZORVVM_API int VMThreadUnRegister(DynVMSession* vm) {
  std::lock_guard l(regMutex);
  return registered.erase(vm) ? 1 : 0;
}

// Asks every registered session to stop at its next statement; returns how many were asked.
ZORVVM_API int VMThreadsTerminate(void) {
  std::lock_guard l(regMutex);
  for (DynVMSession* vm : registered) __atomic_store_n(&vm->stopFlag, 1, __ATOMIC_RELAXED);
  return int(registered.size());
}

ZORVVM_API void SharedDataLock(void) {
  std::lock_guard l(sdMutex);
  ++sdLocks;
  sdLockedAt = sdGeneration;
}

ZORVVM_API void SharedDataUnLock(void) {
  std::lock_guard l(sdMutex);
  if (sdLocks > 0 && --sdLocks == 0) sdRetired.clear();
}

// Waits until a value is stored (by any thread) after the lock was taken, or, without the lock,
// after the call began; 1 when one was, 0 on timeout (timeoutMs < 0 waits without limit).
ZORVVM_API int SharedDataWaitForAllow(int timeoutMs) {
  std::unique_lock l(sdMutex);
  uint64_t gen = sdLocks > 0 ? sdLockedAt : sdGeneration;
  auto stored = [gen] { return sdGeneration != gen; };
  if (timeoutMs < 0) {
    sdChanged.wait(l, stored);
    return 1;
  }
  return sdChanged.wait_for(l, std::chrono::milliseconds(timeoutMs), stored) ? 1 : 0;
}

// The value stored under a name: type 3 text (char*), 1 number (double*), 2 logical (int32_t*),
// 4 date (int32_t* Julian day), 0 none (null). Valid until the name is stored again, or while
// the caller holds SharedDataLock.
ZORVVM_API void* SharedDataGet(int, const char* name, int32_t* type) {
  if (type) *type = 0;
  if (!name) return nullptr;
  std::lock_guard l(sdMutex);
  auto it = sdStore.find(zorv::base::asciiUpper(name));
  if (it == sdStore.end()) return nullptr;
  Shared& sh = *it->second;
  int32_t t = 0;
  void* p = nullptr;
  if (sh.value.isString()) t = 3, p = sh.text.data();
  else if (sh.value.isNumeric()) t = 1, p = &sh.number;
  else if (sh.value.isLogical()) t = 2, p = &sh.word;
  else if (sh.value.isDate()) t = 4, p = &sh.word;
  if (type) *type = t;
  return p;
}

ZORVVM_API int SharedDataSet(const char* name, const char* text) {
  if (!name) return 0;
  sharedStore(name, text ? Value::string(text) : Value());
  return 1;
}

}  // extern "C"
