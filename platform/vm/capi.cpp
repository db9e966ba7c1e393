// The C interface of the VM: the host, sessions and their settings. Calls, items, the
// debugger's access and the services for native libraries are in the capi_*.cpp files beside it.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/vm/capi.h"
#include "platform/vm/code.h"
#include "platform/vm/dbghooks.h"

using namespace zorv;
using namespace zorv::vm;
using namespace zorv::vm::capi;

namespace {

// Sessions made by dynvmCreate, each held here until dynvmSessionDestroy.
std::mutex liveMutex;
std::unordered_map<DynVMSession*, std::shared_ptr<Session>> liveSessions;

}  // namespace

namespace zorv::vm::capi {

std::shared_ptr<Session> heldSession(DynVMSession* vm) {
  if (!vm) return nullptr;
  std::lock_guard l(liveMutex);
  auto it = liveSessions.find(vm);
  return it == liveSessions.end() ? nullptr : it->second;
}

VMItem* keep(Session* s, Value v) {
  auto cell = std::make_unique<Value>(std::move(v));
  Value* p = cell.get();
  s->items.emplace(p, std::move(cell));
  return itemOf(p);
}

VMItem* borrow(Session& s, Value v) { return itemOf(s.borrowCell(std::move(v))); }

const char* scratchText(Session* s, std::string text) {
  s->scratch = std::move(text);
  return s->scratch.c_str();
}

std::string errorLine(const xbase::ErrorInfo& e) {
  std::string t = e.subSystem + "/" + std::to_string(e.subCode) + " " + e.description;
  if (!e.operation.empty() && e.description.find(e.operation) == std::string::npos) t += ": " + e.operation;
  return t;
}

}  // namespace zorv::vm::capi

std::shared_ptr<Session> zorv::vm::pinSession(DynVMSession* vm) { return heldSession(vm); }

namespace {
// Ties the interface's files together at link time (capi.h); read by nothing.
[[gnu::used]] const char* const kWholeInterface[] = {&kCallsPart, &kItemsPart, &kDebuggerPart,
                                                      &kFilesPart, &kMsgBoxPart, &kTextPart};
}  // namespace

extern "C" {

ZORVVM_API int dynvmAppInit(void* module, void* mainWindow, void* mdiClient) {
  Vm& vm = Vm::instance();
  vm.hostModule = module;
  vm.appPointers[0] = module;
  vm.appPointers[2] = mainWindow;
  vm.appPointers[3] = mdiClient;
  return 1;
}

ZORVVM_API void** AppGetPointer(void) { return Vm::instance().appPointers; }

ZORVVM_API DynVMSession* dynvmCreate(intptr_t, int) {
  auto s = std::make_shared<Session>();
  s->c()->hostModule = Vm::instance().hostModule;
  std::lock_guard l(liveMutex);
  liveSessions.emplace(s->c(), s);
  return s->c();
}

ZORVVM_API void xvmQuit(DynVMSession* vm) {
  auto s = heldSession(vm);
  if (!s) return;
  __atomic_store_n(&vm->quitFlag, 1, __ATOMIC_RELAXED);
  if (VMDebugHooks* h = g_debugHooks.load())
    if (h->onVmQuit) h->onVmQuit(vm);
}

// Unknown to every later call at once; a script still running in it stops at its next statement
// and the session ends when that call returns.
ZORVVM_API void dynvmSessionDestroy(DynVMSession* vm) {
  std::shared_ptr<Session> s;
  {
    std::lock_guard l(liveMutex);
    auto it = liveSessions.find(vm);
    if (it == liveSessions.end()) return;
    s = std::move(it->second);
    liveSessions.erase(it);
  }
  VMThreadUnRegister(vm);
  __atomic_store_n(&vm->stopFlag, 1, __ATOMIC_RELAXED);
  if (currentSession() == s.get()) setCurrentSession(nullptr);
  // The debugger forgets the session before its address can be given to another.
  if (VMDebugHooks* h = g_debugHooks.load())
    if (h->onVmQuit) h->onVmQuit(vm);
}

ZORVVM_API void vmSetClient(DynVMSession* vm, void* client) {
  if (auto s = heldSession(vm)) {
    vm->hostConsole = client;
    s->connection = intptr_t(client);
  }
}

ZORVVM_API void vmAddSessionEndListener(VMSessionEndFunc fn, void* context) { addSessionEndListener(fn, context); }
ZORVVM_API void vmRemoveSessionEndListener(VMSessionEndFunc fn, void* context) {
  removeSessionEndListener(fn, context);
}

// The client bound to the session running on the calling thread.
ZORVVM_API void* vmGetActiveU(void) {
  Session* s = sessionOfThread();
  return s ? s->c()->hostConsole : nullptr;
}

ZORVVM_API void zorvSetActiveVM(DynVMSession* vm) { setCurrentSession(heldSession(vm).get()); }
ZORVVM_API void vmSetThreadModeAlways(DynVMSession*) {}
ZORVVM_API void vmAdminLock(void) { Vm::instance().adminLock.lock(); }
ZORVVM_API void vmAdminUnlock(void) { Vm::instance().adminLock.unlock(); }
ZORVVM_API void* vmHeapAlloc(DynVMSession*, size_t size) { return std::calloc(1, size ? size : 1); }
ZORVVM_API void vmHeapFree(DynVMSession*, void* p) { std::free(p); }

ZORVVM_API void vmSetScriptPath(const char* folders) {
  std::vector<std::string> list;
  std::string s = folders ? folders : "";
  size_t p = 0;
  while (p <= s.size()) {
    size_t e = s.find(';', p);
    if (e == std::string::npos) e = s.size();
    if (e > p) list.push_back(base::toLinuxPath(s.substr(p, e - p)));
    p = e + 1;
  }
  Vm::instance().setScriptPath(std::move(list));
}

ZORVVM_API int vmIsPublicScriptFunction(const char* module, const char* function) {
  if (!module || !function) return 0;
  std::string name(module);
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return 0;
  // The module must be a file of the script folders: a module of that name compiled from
  // elsewhere (a stored procedure's, a host's) does not count.
  const std::string ext = base::extension(name);
  bool found = false;
  // Found as the module loader finds it: the name itself, else its stem as source or library.
  const std::string stem = name.substr(0, name.size() - ext.size());
  for (const auto& folder : Vm::instance().scriptPath()) {
    if (found) break;
    if (!ext.empty()) found = base::findExisting(base::joinPath(folder, name)).has_value();
    if (!found)
      found = base::findExisting(base::joinPath(folder, stem + ".prg")) ||
              base::findExisting(base::joinPath(folder, stem + ".bdll"));
  }
  if (!found) return -1;
  std::shared_ptr<Module> m;
  try {
    m = Vm::instance().loadModule(name);
  } catch (const std::exception&) {
    return -1;
  }
  const FuncCode* f = m->find(base::asciiUpper(function));
  return f && !f->isStatic && f->className.empty() ? 1 : 0;
}

ZORVVM_API void vmSetOutput(DynVMSession* vm, void (*fn)(DynVMSession*, const char*, size_t)) {
  auto s = heldSession(vm);
  if (!s) return;
  if (fn) s->output = [vm, fn](std::string_view t) { fn(vm, t.data(), t.size()); };
  else s->output = nullptr;
}

ZORVVM_API int vmAddNativeLibrary(const char* path) {
  return path && Vm::instance().addNativeLibrary(path) ? 1 : 0;
}

ZORVVM_API const char* vmLastError(DynVMSession* vm) {
  auto s = heldSession(vm);
  if (!s) return "";
  const ErrorInfo* e = s->lastError();
  return scratchText(s, e ? errorLine(*e) : "");
}

ZORVVM_API int vmLastErrorParts(DynVMSession* vm, const char** description, const char** operation) {
  if (description) *description = "";
  if (operation) *operation = "";
  auto s = heldSession(vm);
  const ErrorInfo* e = s ? s->lastError() : nullptr;
  if (!e) return 0;
  // Two texts of one call: the second scratch text must not move the first.
  const std::string both = e->description + '\0' + e->operation;
  const char* kept = scratchText(s, both);
  if (description) *description = kept;
  if (operation) *operation = kept + e->description.size() + 1;
  return 1;
}

ZORVVM_API int vmLastErrorCode(DynVMSession* vm) {
  auto s = heldSession(vm);
  const ErrorInfo* e = s ? s->lastError() : nullptr;
  return e ? e->subCode : 0;
}

ZORVVM_API void IdleState(DynVMSession*) {}
ZORVVM_API void IdleReset(DynVMSession*) {}

}  // extern "C"
