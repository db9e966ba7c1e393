// The shell's session kept by the bridge, and the calls that cross between sessions: a script
// thread's session (blue) asks the shell's session (gray) to run a function or to open a module
// form, and the gray side may hand it a result.
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/console/GrayVM.h"
#include "bridge/console/ScriptIds.h"
#include "bridge/console/ShellEntries.h"
#include "bridge/kit/xskit.h"
#include "bridge/console/TextConsole.h"
#include "bridge/console/VmCall.h"
#include "platform/base/codepage.h"

using namespace zorv;
using namespace zorv::bridge;
using T = InternalFuncsTable;

// The debugger's start: its own part of the library, or the stand-in until that is built.
ZORV_BRIDGE_EXPORT int32_t CloseMashine();

namespace zorv::bridge {

constinit DynVMSession* GrayVM = nullptr;

namespace {

// The gray session is one the host made and handed over: the host ends it, not the bridge.
constinit bool grayVMGiven = false;

// Under the VM's administration lock: two threads cannot make two gray sessions. A session
// `given` (the host's) becomes the gray one instead of a new one, also in place of a session the
// bridge made itself before the host handed its own over (the enterprise card's InitDatabases
// comes before the login's): the shell calls the forms' objects in the host's session, and one of
// the bridge's own would hold none of their tables. That one is left in `replaced` for the caller
// to end outside the lock.
DynVMSession* MakeGrayVM(DynVMSession* given, DynVMSession*& replaced) {
  if (GrayVM && (!given || given == GrayVM || grayVMGiven)) return GrayVM;
  if (GrayVM) replaced = std::exchange(GrayVM, nullptr);
  DynVMSession* vm = given ? given : dynvmCreate(intptr_t(::syscall(SYS_gettid)), 2);
  if (!vm) return nullptr;
  __atomic_store_n(&vm->stopFlag, 0, __ATOMIC_RELAXED);
  // The host made its session before the shell handed its module to the VM: the host callbacks
  // and the shell's methods are found in the module handed over since.
  if (!vm->hostModule) vm->hostModule = AppGetPointer()[0];
  GrayVM = vm;
  grayVMGiven = given != nullptr;
  LoadInternalFuncs(vm);
  return vm;
}

struct AdminLock {
  AdminLock() { vmAdminLock(); }
  ~AdminLock() { vmAdminUnlock(); }
  AdminLock(const AdminLock&) = delete;
  AdminLock& operator=(const AdminLock&) = delete;
};

// CALLGRAYFUNC's function: the first word of its text, the letters a to z upper-cased.
std::string GrayFunctionName(const char* text) {
  std::string name;
  for (const char* p = text ? text : ""; *p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r'; ++p)
    name.push_back(*p >= 'a' && *p <= 'z' ? char(*p - 'a' + 'A') : *p);
  return name;
}

bool StoppedOrQuit(DynVMSession* vm) {
  return __atomic_load_n(&vm->stopFlag, __ATOMIC_RELAXED) || __atomic_load_n(&vm->quitFlag, __ATOMIC_RELAXED);
}

}  // namespace

DynVMSession* EnsureGrayVM() {
  AdminLock lock;
  DynVMSession* none = nullptr;  // nothing is given, so nothing is replaced
  return MakeGrayVM(nullptr, none);
}

}  // namespace zorv::bridge

// ---- for the shell ----

namespace {

// The VM's and this library's own boxes (a script's failure, a form's wrong parameters) reach the
// user in the desktop's windows, not only its standard error.
int ShowScriptBox(const char* text, const char* caption, int type) { return xsMessageBox(text, caption, unsigned(type)); }

}  // namespace

ZORV_BRIDGE_EXPORT DynVMSession** InitGraphicMode(DynVMSession*** outCell, DynVMSession** outSession, int32_t debug) {
  vmSetMsgBoxHandler(&ShowScriptBox);
  try {
    if (debug) debugRun();
    DynVMSession* vm;
    DynVMSession* replaced = nullptr;
    {
      AdminLock lock;
      vm = MakeGrayVM(outSession ? *outSession : nullptr, replaced);
      if (vm) {
        if (outCell) *outCell = &GrayVM;
        if (outSession) *outSession = vm;
      }
    }
    if (replaced) {
      ForgetSession(replaced);
      xvmQuit(replaced);
      dynvmSessionDestroy(replaced);
    }
    if (!vm) {
      MsgBox(base::utf8ToCp1251("Ошибка в InitGraphicMode()").c_str(), "Error", 0);
      CloseMashine();
      return nullptr;
    }
  } catch (...) {
    if (outCell) *outCell = nullptr;
    if (outSession) *outSession = nullptr;
  }
  return &GrayVM;
}

ZORV_BRIDGE_EXPORT int32_t CloseMashine() {
  if (DynVMSession* vm = GrayVM) {
    __atomic_store_n(&vm->stopFlag, 1, __ATOMIC_RELAXED);
    __atomic_store_n(&vm->quitFlag, int16_t(1), __ATOMIC_RELAXED);
  }
  return 1;
}

ZORV_BRIDGE_EXPORT int32_t CloseApplication() {
  if (DynVMSession* vm = GrayVM) {
    GrayVM = nullptr;
    ForgetSession(vm);
    if (grayVMGiven) return 1;  // the host's session: it ends it itself
    xvmQuit(vm);
    dynvmSessionDestroy(vm);
  }
  return 1;
}

// The shell calls it when the session is gone already.
ZORV_BRIDGE_EXPORT int32_t DestroyGrayVM() {
  if (DynVMSession* vm = GrayVM) {
    GrayVM = nullptr;
    ForgetSession(vm);
  }
  return 1;
}

ZORV_BRIDGE_EXPORT int32_t SetInterVMReturn() { return 0; }

// Runs the caller's function (named by its first parameter) in the target session with full
// copies of the caller's further parameters; by-reference ones come back, and the function's
// result becomes the caller's. The caller's thread waits meanwhile.
ZORV_BRIDGE_EXPORT int32_t DoGrayFunc(DynVMSession* target, DynVMSession* caller) {
  if (!target || !caller) return 0;
  std::string name = GrayFunctionName(xsParC(caller, 1));
  void* symbol = name.empty() ? nullptr : dynvmFindName(target, name.c_str());
  if (!symbol) {
    const std::string text = base::utf8ToCp1251("DoGrayFunc. Не найдена функция ");
    errRaise(target, 1004, "SYS", text.c_str(), name.c_str());
    // The gray session runs no script that would report it: the calling script hears it.
    errRaise(caller, 1004, "SYS", text.c_str(), name.c_str());
    return 0;
  }
  struct Copy {
    VMItem* value;
    VMItem* pushed;  // the value, or a by-reference item over it
  };
  int count = vmParamCount(caller);
  std::vector<Copy> copies;
  for (int k = 2; k <= count; ++k) {
    VMItem* value = itemNew(target);
    itemCopyFull(target, value, vmParam(caller, k));
    copies.push_back({value, IsByRef(caller, k) ? itemNewByRef(target, value) : value});
  }
  vmPushSymbol(target, symbol);
  vmPushNil(target);
  for (const Copy& c : copies) vmPush(target, c.pushed);
  VMItem* answer = xvmDo(target, int(copies.size()));
  for (int k = 2; k <= count; ++k) {
    const Copy& c = copies[size_t(k - 2)];
    if (c.pushed != c.value) itemCopyFull(caller, ParamItem(caller, k), itemUnRef(c.value));
  }
  if (!answer) {
    // The gray function failed: its error goes to the calling script, which waits for its answer.
    const std::string text = "DoGrayFunc " + name + ": " + vmLastError(target);
    errRaise(caller, vmLastErrorCode(target), "SYS", text.c_str(), nullptr);
  } else {
    // The answer's copy is the caller's: its thread goes on with it.
    VMItem* result = itemNew(caller);
    itemCopyFull(caller, result, answer);
    itemReturn(caller, result);
    xItemRelease(caller, result);
  }
  for (const Copy& c : copies) {
    if (c.pushed != c.value) xItemRelease(target, c.pushed);
    xItemRelease(target, c.value);
  }
  return 0;
}

// ---- for scripts ----

ZORV_BRIDGE_EXPORT void CALLGRAYFUNC(DynVMSession* vm) {
  AwaitingResult waiting(vm);
  Shell(vm, &T::DCallGrayFunc, vm);
}

ZORV_BRIDGE_EXPORT void GETVIRTUALMASHINE(DynVMSession* vm) { itemPutNL(Result(vm), long(SessionId(vm))); }

ZORV_BRIDGE_EXPORT void RETURNRESULTTOBLUE(DynVMSession* vm) {
  uint32_t id = uint32_t(xsParNI(vm, 1));
  bool hasValue = vmParamCount(vm) >= 2;
  if (!id || !ReturnToWaitingSession(id, hasValue ? ParamItem(vm, 2) : nullptr)) {
    RaiseCtrl(vm, "ReturnResultToBlue VM == 0");
    itemPutL(Result(vm), 0);
    return;
  }
  itemPutL(Result(vm), hasValue);
}

// Opens a module form in the gray session. Mode 1 waits while its window lives (or until this
// script is stopped), mode 2 answers 0 at once; the form may answer through RETURNRESULTTOBLUE
// meanwhile. Parameters 3 and 4: the module's parameter text and k2.
ZORV_BRIDGE_EXPORT void RUNGRAYFROMBLUE(DynVMSession* vm) {
  int32_t mode = xsParNI(vm, 1);
  AwaitingResult waiting(vm);
  Answer<dsfunc::WindowHandle> window =
      Shell(vm, &T::DRunGrayFromBlue, mode, xsParC(vm, 2), xsParC(vm, 3), xsParNI(vm, 4));
  if (!window.called) return;
  if (window.value == 0 || mode == 2) return (void)itemPutNI(Result(vm), 0);
  if (mode != 1) return;
  while (Console().IsWindow(window.value) && !StoppedOrQuit(vm)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
