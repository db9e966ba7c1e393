// The keyboard of a console: the type-ahead buffer with its pushed texts, the poll that runs the
// shell's method requests and sees the application's exit, INKEY's wait with its before and after
// blocks, the last key, the SET KEY list, and the calls of the same run loop. Keys arrive from the
// window's thread and are taken on the session's; the buffer is shared under its own lock.
#include "bridge/console/Keyboard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>
#include <thread>

#include "bridge/console/BlueForms.h"
#include "bridge/console/Console.h"
#include "bridge/console/Renderer.h"
#include "bridge/console/VmCall.h"
#include "platform/base/codepage.h"

namespace zorv::bridge {
namespace {

class SteadyClock final : public InkeyClock {
 public:
  int64_t NowMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void SleepMs(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

SteadyClock steadyClock;
std::atomic<InkeyClock*> clock{&steadyClock};

// Set by the shell while the application closes; every console with a window then reads Esc.
std::atomic<int32_t> appExitFlag{0};

constexpr int32_t kGrowBy = 128;
constexpr int kWaitMask = 0x19F;
constexpr int kKeyboardMask = 128;

// The type-ahead size of the session's SET values; another thread may grow it.
int32_t TypeAhead(DynVMSession* vm) { return vm->sets ? __atomic_load_n(&vm->sets->typeAhead, __ATOMIC_RELAXED) : 16; }
void SetTypeAhead(DynVMSession* vm, int32_t n) {
  if (vm->sets) __atomic_store_n(&vm->sets->typeAhead, n, __ATOMIC_RELAXED);
}

// The next character of the first pushed text, taken or only looked at; -1 when there is none.
int32_t PushedCharacter(KeyboardState& k, bool take, bool* exhausted = nullptr) {
  if (k.pushed.empty()) return -1;
  PushedText& t = k.pushed.front();
  int32_t ch = static_cast<unsigned char>(t.text[t.next]);
  if (take && ++t.next >= t.text.size()) {
    k.pushed.erase(k.pushed.begin());
    if (exhausted) *exhausted = true;
  }
  return ch;
}

void EmptyBuffer(KeyboardState& k) {
  k.writeIndex = k.readIndex = 0;
  k.pendingKey = 0;
  std::fill(k.keys.begin(), k.keys.end(), 0);
}

void PutLocked(DynVMSession* vm, KeyboardState& k, int32_t key) {
  if (key == 0) return;
  int32_t size = TypeAhead(vm);
  if (size == 0) {
    k.pendingKey = key == kKeyFlush ? 0 : key;
    return;
  }
  if (key == kKeyFlush) {
    EmptyBuffer(k);
    return;
  }
  if (size < 0) return;
  if (size_t(k.writeIndex) >= k.keys.size()) k.keys.resize(size_t(std::max(size, k.writeIndex + 1)), 0);
  k.keys[size_t(k.writeIndex)] = key;
  if (k.writeIndex + 1 >= size) {
    size += kGrowBy;
    SetTypeAhead(vm, size);
    k.keys.resize(size_t(size), 0);
  }
  ++k.writeIndex;
}

// 27 while the application closes and the console has a window; the shell's method request runs
// here on the session's thread (the request is taken at once, so it runs once).
int32_t ReadKey(DynVMSession* vm) {
  int32_t key = 0;
  std::string method;
  vmAdminLock();
  BlueConsole* c = ConsoleOf(vm);
  if (c && c->window.load() && appExitFlag.load()) key = kKeyEscape;
  if (__atomic_load_n(&vm->methodRequest, __ATOMIC_ACQUIRE)) {
    if (vm->methodName) method.assign(vm->methodName, strnlen(vm->methodName, 255));
    __atomic_store_n(&vm->methodRequest, 0, __ATOMIC_RELEASE);
  }
  vmAdminUnlock();
  std::vector<VMItem*> blocks, released;
  if (c) {
    std::lock_guard lock(c->keyboard.lock);
    blocks.swap(c->keyboard.blocks);
    released.swap(c->keyboard.released);
  }
  for (VMItem* block : blocks) xvmEvalBlock(vm, block);
  // What a button's or menu item's block wrote shows at once, not only with the next key.
  if (!blocks.empty()) BlueRefresh(vm, 0);
  // After the runs queued before them: a click and the button's removal in one poll.
  for (VMItem* grip : released) xItemRelease(vm, grip);
  if (!method.empty()) {
    int32_t area = 0;
    ExecuteMethod(vm, &area, nullptr, method.c_str(), nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  return key;
}

void Poll(DynVMSession* vm, BlueConsole& c) {
  bool poll;
  {
    std::lock_guard lock(c.keyboard.lock);
    poll = TypeAhead(vm) != 0 || c.keyboard.waiting;
  }
  if (poll) InkeyPut(vm, ReadKey(vm));
}

int32_t Fetch(DynVMSession* vm, BlueConsole& c) {
  Poll(vm, c);
  KeyboardState& k = c.keyboard;
  std::lock_guard lock(k.lock);
  if (TypeAhead(vm) == 0) {
    int32_t key = k.pendingKey;
    k.pendingKey = 0;
    bool exhausted = false;
    if (int32_t ch = PushedCharacter(k, true, &exhausted); ch >= 0) key = ch;
    k.lastKey = key;
    return key;
  }
  while (k.readIndex != k.writeIndex) {
    int32_t key = k.keys[size_t(k.readIndex++)];
    if (key == kKeyPushedText) {
      bool exhausted = false;
      int32_t ch = PushedCharacter(k, true, &exhausted);
      if (ch < 0) continue;  // a marker whose text is gone
      if (!exhausted) --k.readIndex;
      key = ch;
    }
    k.pendingKey = 0;
    k.lastKey = key;
    return key;
  }
  EmptyBuffer(k);
  return 0;
}

int32_t Next(DynVMSession* vm, BlueConsole& c) {
  KeyboardState& k = c.keyboard;
  int32_t kept;
  {
    std::lock_guard lock(k.lock);
    kept = k.pendingKey;
  }
  Poll(vm, c);
  std::lock_guard lock(k.lock);
  if (TypeAhead(vm) == 0) {
    if (int32_t ch = PushedCharacter(k, false); ch >= 0) return ch;
    return kept ? kept : kKeyPushedText;
  }
  for (int32_t i = k.readIndex; i != k.writeIndex; ++i) {
    int32_t key = k.keys[size_t(i)];
    if (key != kKeyPushedText) return key;
    if (int32_t ch = PushedCharacter(k, false); ch >= 0) return ch;
  }
  EmptyBuffer(k);
  return kKeyPushedText;
}

bool ActionOrStop(DynVMSession* vm) {
  return __atomic_load_n(&vm->actionRequest, __ATOMIC_RELAXED) || __atomic_load_n(&vm->stopFlag, __ATOMIC_RELAXED);
}

// Waits until a key is there, the deadline passes (0: none) or the session is asked to stop.
bool WaitForKey(DynVMSession* vm, BlueConsole& c, int64_t deadline, int step) {
  InkeyClock* clk = clock.load();
  bool first = true;
  while (Next(vm, c) == kKeyPushedText && (!deadline || clk->NowMs() < deadline)) {
    if (ActionOrStop(vm)) return false;
    if (first) {
      IdleState(vm);
      IdleReset(vm);
      first = false;
    }
    clk->SleepMs(step);
  }
  return true;
}

int32_t Wait(DynVMSession* vm, BlueConsole& c, bool wait, double seconds, int32_t mask) {
  const bool busy = __atomic_load_n(&vm->busyCount, __ATOMIC_RELAXED) > 0;
  const int step = busy ? 20 : 10, settle = busy ? 50 : 0;
  InkeyClock* clk = clock.load();
  if (!c.formShown) {
    Shell(vm, &InternalFuncsTable::dshow_child_form, vm, HostConsole(vm));
    c.formShown = 1;
  }
  {
    std::lock_guard lock(c.keyboard.lock);
    c.keyboard.eventMask = mask;
    c.keyboard.waiting = 1;
  }
  if (wait) {
    if (!c.window.load()) {
      dbgMsgBox(base::utf8ToCp1251("Вызов INKEY без CREATE_SHELL_WINDOW()").c_str());
      __atomic_store_n(&vm->actionRequest, 1, __ATOMIC_RELAXED);
      return kKeyEscape;
    }
    int64_t milliseconds = int64_t(seconds * 1000);
    if (milliseconds >= 1 || (mask & kWaitMask)) {
      // The screen is shown before the wait as well as after it.
      BlueRefresh(vm, 0);
      if (!WaitForKey(vm, c, milliseconds >= 1 ? clk->NowMs() + milliseconds : 0, step)) return 0;
      BlueRefresh(vm, 0);
      if (settle) clk->SleepMs(settle);
    }
  }
  int32_t key = Fetch(vm, c);
  std::lock_guard lock(c.keyboard.lock);
  c.keyboard.waiting = 0;
  c.keyboard.eventMask = vm->sets ? vm->sets->eventMask : 0;
  return key;
}

// A block slot of the keyboard: the old block is answered; a new block replaces it.
void SwapBlock(DynVMSession* vm, VMItem* KeyboardState::*slot) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  VMItem*& block = c->keyboard.*slot;
  if (block) itemReturnCopy(vm, block);
  if (vmParamCount(vm) < 1) return;
  if (block) xItemRelease(vm, std::exchange(block, nullptr));
  if (VMItem* b = xsParam(vm, 1, kParamBlock)) block = gcGripGet(vm, b);
}

// A key parameter: a number, or a text of one character as its code 0..255.
int32_t KeyParam(DynVMSession* vm, int n) {
  const char* text = xsParC(vm, n);
  if (text && itemGetCLen(ParamItem(vm, n)) == 1) return static_cast<unsigned char>(text[0]);
  return xsParNI(vm, n);
}

struct SetKeyEntry {
  int16_t key;
  VMItem* action;
  VMItem* condition;
  SetKeyEntry* next;
};

}  // namespace

void SetInkeyClock(InkeyClock* c) { clock.store(c ? c : &steadyClock); }

void InkeyPut(DynVMSession* vm, int32_t key) {
  auto c = AcquireConsole(vm);
  if (!c) return;
  std::lock_guard lock(c->keyboard.lock);
  PutLocked(vm, c->keyboard, key);
}

void InkeyReset(DynVMSession* vm, bool newArray) {
  auto c = AcquireConsole(vm);
  if (!c) return;
  KeyboardState& k = c->keyboard;
  std::lock_guard lock(k.lock);
  EmptyBuffer(k);
  k.waiting = 0;
  k.pushed.clear();
  if (newArray) {
    int32_t size = TypeAhead(vm);
    k.keys.assign(size < 0 ? 0 : size == 0 ? 16 : size_t(size), 0);
  }
}

void SetKeyExit(DynVMSession* vm, bool releaseGrips) {
  auto* entry = static_cast<SetKeyEntry*>(vm->setKeys);
  while (entry) {
    SetKeyEntry* next = entry->next;
    if (releaseGrips && entry->action) xItemRelease(vm, entry->action);
    if (releaseGrips && entry->condition) xItemRelease(vm, entry->condition);
    delete entry;
    entry = next;
  }
  vm->setKeys = nullptr;
}

}  // namespace zorv::bridge

using namespace zorv::bridge;

ZORV_CONSOLE_EXPORT void inkeyPut(DynVMSession* vm, int32_t key) { InkeyPut(vm, key); }
ZORV_CONSOLE_EXPORT void inkeyReset(DynVMSession* vm, int32_t flag) { InkeyReset(vm, flag != 0); }

ZORV_CONSOLE_EXPORT int32_t inkeyFetch(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  return c ? Fetch(vm, *c) : 0;
}

ZORV_CONSOLE_EXPORT int32_t inkeyNext(DynVMSession* vm, int32_t /*mask*/) {
  BlueConsole* c = ConsoleOf(vm);
  return c ? Next(vm, *c) : kKeyPushedText;
}

ZORV_CONSOLE_EXPORT int32_t inkeySetLast(DynVMSession* vm, int32_t key) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return 0;
  std::lock_guard lock(c->keyboard.lock);
  return std::exchange(c->keyboard.lastKey, key);
}

ZORV_CONSOLE_EXPORT int32_t inkeyWait(DynVMSession* vm, int32_t wait, double seconds, int32_t mask) {
  BlueConsole* c = ConsoleOf(vm);
  return c ? Wait(vm, *c, wait != 0, seconds, mask) : 0;
}

ZORV_CONSOLE_EXPORT int32_t gtReadKey(DynVMSession* vm, int32_t /*mask*/) { return vm ? ReadKey(vm) : 0; }

ZORV_CONSOLE_EXPORT SetKeyEntry* setkeyFindKey(DynVMSession* vm, int32_t key, SetKeyEntry** previous) {
  SetKeyEntry* prev = nullptr;
  for (auto* e = static_cast<SetKeyEntry*>(vm->setKeys); e; prev = e, e = e->next)
    if (e->key == int16_t(key)) {
      if (previous) *previous = prev;
      return e;
    }
  if (previous) *previous = prev;
  return nullptr;
}

ZORV_CONSOLE_EXPORT void setkeyAdd(DynVMSession* vm, int32_t returnOld, int32_t key, VMItem* action,
                                   VMItem* condition) {
  if (!ConsoleOf(vm) || key == 0) return;
  SetKeyEntry* previous = nullptr;
  SetKeyEntry* entry = setkeyFindKey(vm, key, &previous);
  if (entry) {
    if (returnOld) itemReturn(vm, entry->action);
    xItemRelease(vm, entry->action);
    if (entry->condition) xItemRelease(vm, entry->condition);
    if (action) {
      entry->action = gcGripGet(vm, action);
      entry->condition = condition ? gcGripGet(vm, condition) : nullptr;
    } else {
      (previous ? previous->next : reinterpret_cast<SetKeyEntry*&>(vm->setKeys)) = entry->next;
      delete entry;
    }
  } else if (action) {
    auto* added = new SetKeyEntry{int16_t(key), gcGripGet(vm, action), condition ? gcGripGet(vm, condition) : nullptr,
                                  nullptr};
    (previous ? previous->next : reinterpret_cast<SetKeyEntry*&>(vm->setKeys)) = added;
  }
}

ZORV_CONSOLE_EXPORT void setkeyExit(DynVMSession* vm) { SetKeyExit(vm); }

// The shell's key for a session's console, from any thread; -2015 with a name asks the session's
// thread to run that script function at its next poll.
ZORV_CONSOLE_EXPORT int32_t DReadKey(DynVMSession* vm, int32_t key, const char* methodName) {
  if (!vm || !key) return 0;
  vmAdminLock();
  InkeyPut(vm, key);
  if (key == kKeyMethodRequest) {
    if (!vm->methodName) vm->methodName = static_cast<char*>(vmHeapAlloc(vm, 256));
    if (methodName && *methodName && vm->methodName) {
      std::strncpy(vm->methodName, methodName, 255);
      vm->methodName[255] = 0;
    }
    __atomic_store_n(&vm->methodRequest, 1, __ATOMIC_RELEASE);
  }
  vmAdminUnlock();
  return 0;
}

// A code block of the shell's window (a button's, a menu item's), run on the session's own thread
// at its next key poll: the window's thread never runs script code while the script runs.
ZORV_CONSOLE_EXPORT int32_t DRunBlock(DynVMSession* vm, VMItem* block) {
  auto c = AcquireConsole(vm);
  if (!c || !block) return 0;
  std::lock_guard lock(c->keyboard.lock);
  c->keyboard.blocks.push_back(block);
  return 1;
}

// A grip the window let go of (its button or menu item went) is given back on the session's own
// thread, whose items it belongs to; a session that ends first takes it with it.
ZORV_CONSOLE_EXPORT int32_t DReleaseBlock(DynVMSession* vm, VMItem* grip) {
  auto c = AcquireConsole(vm);
  if (!c || !grip) return 0;
  std::lock_guard lock(c->keyboard.lock);
  c->keyboard.released.push_back(grip);
  return 1;
}

ZORV_CONSOLE_EXPORT int32_t GT_SETAPPEXITFLAG(int32_t flag) {
  vmAdminLock();
  appExitFlag.store(flag);
  vmAdminUnlock();
  return 0;
}

// ---- VM-callable functions ----

ZORV_BRIDGE_EXPORT void INKEY(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  if (!vm->formStarted) {
    Shell(vm, &InternalFuncsTable::DStartFormState, 1, HostConsole(vm));
    vm->formStarted = 1;
  }
  if (VMItem* before = c->keyboard.beforeBlock) xvmEvalBlock(vm, before);
  int count = vmParamCount(vm);
  int32_t key = 0;
  for (;;) {
    int32_t mask = count >= 2 && ParamNumeric(vm, 2) ? xsParNI(vm, 2) : vm->sets ? vm->sets->eventMask : kKeyboardMask;
    bool wait = count == 1 || (count >= 2 && ParamNumeric(vm, 1));
    key = Wait(vm, *c, wait, ParamDouble(vm, 1), mask);
    if (key == 0) break;
    VMItem* after = c->keyboard.afterBlock;
    if (!after) break;
    VMItem* argument = itemPutNI(itemNew(vm), key);
    VMItem* answer = vmEvalBlockV(vm, after, 1, argument);
    int32_t next = answer ? itemGetNI(answer) : 0;
    xItemRelease(vm, argument);
    if (__atomic_load_n(&vm->actionRequest, __ATOMIC_RELAXED)) {
      errRaise(vm, 9997, "CTRL", "INKEY ACTIONREQUEST == 1.", nullptr);
      break;
    }
    key = next;
    inkeySetLast(vm, key);
    if (key != 0) break;
  }
  itemPutNI(Result(vm), key);
}

ZORV_BRIDGE_EXPORT void SETINKEYBEFOREBLOCK(DynVMSession* vm) { SwapBlock(vm, &KeyboardState::beforeBlock); }
ZORV_BRIDGE_EXPORT void SETINKEYAFTERBLOCK(DynVMSession* vm) { SwapBlock(vm, &KeyboardState::afterBlock); }

ZORV_BRIDGE_EXPORT void __KEYBOARD(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  VMItem* append = ParamItem(vm, 2);
  if (!(append && itemType(append) == VM_IT_LOGICAL && itemGetL(append))) InkeyReset(vm, false);
  size_t length = 0;
  if (const char* text = ParamText(vm, 1, &length)) {
    if (!length) return;
    std::string keys(text, length);
    std::replace(keys.begin(), keys.end(), ';', '\r');
    {
      std::lock_guard lock(c->keyboard.lock);
      c->keyboard.pushed.push_back(PushedText{std::move(keys), 0});
    }
    InkeyPut(vm, kKeyPushedText);
  } else if (ParamNumeric(vm, 1)) {
    InkeyPut(vm, KeyParam(vm, 1));
  }
}

ZORV_BRIDGE_EXPORT void HB_KEYPUT(DynVMSession* vm) {
  if (ParamNumeric(vm, 1)) InkeyPut(vm, KeyParam(vm, 1));
}

ZORV_BRIDGE_EXPORT void NEXTKEY(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  int32_t key = c ? Next(vm, *c) : 0;
  itemPutNI(Result(vm), key == kKeyPushedText ? 0 : key);
}

ZORV_BRIDGE_EXPORT void LASTKEY(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  int32_t key = 0;
  if (c) {
    std::lock_guard lock(c->keyboard.lock);
    key = c->keyboard.lastKey;
  }
  itemPutNI(Result(vm), key);
}

ZORV_BRIDGE_EXPORT void SETLASTKEY(DynVMSession* vm) {
  if (ParamNumeric(vm, 1)) inkeySetLast(vm, KeyParam(vm, 1));
  itemPutC(Result(vm), "");
}

ZORV_BRIDGE_EXPORT void MROW(DynVMSession* vm) {
  ReturnNI(vm, ConsoleCall(vm, &InternalFuncsTable::dmouserow, &::dmouserow, vm, HostConsole(vm)));
}

ZORV_BRIDGE_EXPORT void MCOL(DynVMSession* vm) {
  ReturnNI(vm, ConsoleCall(vm, &InternalFuncsTable::dmousecol, &::dmousecol, vm, HostConsole(vm)));
}

// The shell is told after the lock is let go: its answer may need the UI thread, which may be
// waiting for the same lock with a key.
ZORV_BRIDGE_EXPORT void SETAPPEXITFLAG(DynVMSession* vm) {
  int32_t flag = xsParNI(vm, 1);
  GT_SETAPPEXITFLAG(flag);
  if (flag == 0) Shell(vm, &InternalFuncsTable::DCancelGlobalClose);
}

ZORV_BRIDGE_EXPORT void DYNVMRUNTHREAD(DynVMSession* vm) {
  const char* text = xsParC(vm, 1);
  if (!text) return;
  int32_t threadId = 0;
  void* handle = nullptr;
  if (!dynvmRunThread(text, &threadId, &handle) || !handle) return;
  ResumeVMThread(handle);
  if (xsParL(vm, 2)) WaitVMThread(handle, -1);
  CloseVMThread(handle);
}

ZORV_BRIDGE_EXPORT void UPDATEBEFORESAVE(DynVMSession* vm) {
  int32_t form = xsParNI(vm, 1);
  bool saved = false;
  if (form) {
    Answer<int32_t> a = Shell(vm, &InternalFuncsTable::UpdateBeforeSave, zorv::dsfunc::ObjectId(form));
    saved = a.called && a.value != 0;
  }
  itemPutL(Result(vm), saved);
}
