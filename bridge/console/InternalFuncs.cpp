#include "bridge/console/InternalFuncs.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/codepage.h"

namespace zorv::bridge {

constinit InternalFuncsTable InternalFuncs;
constinit InternalFuncsTable InternalFuncsDefaults;
constinit void** VmAppRecord = nullptr;

namespace {

std::mutex bindingMutex;

struct Row {
  const char* name;
  void** slot;
  void* otherwise;  // the bridge's stand-in, or null
};

// Views a typed entry as a plain pointer slot, so one loop can fill rows of differing signatures.
template <class F>
void** SlotOf(F*& entry) {
  return reinterpret_cast<void**>(&entry);
}

void ClearEntries() {
#define ZORV_CLEAR_ENTRY(name) InternalFuncs.name = nullptr;
  ZORV_INTERNAL_FUNCS(ZORV_CLEAR_ENTRY)
#undef ZORV_CLEAR_ENTRY
}

void Bind(DynVMSession* vm) {
  VmAppRecord = AppGetPointer();
  InternalFuncs.bound.store(0, std::memory_order_relaxed);
  ClearEntries();
  void* host = vm ? vm->hostModule : nullptr;
  const Row rows[] = {
#define ZORV_ROW(name) {#name, SlotOf(InternalFuncs.name), reinterpret_cast<void*>(InternalFuncsDefaults.name)},
      ZORV_INTERNAL_FUNCS(ZORV_ROW)
#undef ZORV_ROW
  };
  const std::string format = base::utf8ToCp1251("Error : Не найдена функция ");
  const std::string title = base::utf8ToCp1251("ЗОРВ 5.33");
  for (const Row& row : rows) {
    *row.slot = host ? dlsym(host, row.name) : nullptr;
    if (!*row.slot) *row.slot = row.otherwise;
    if (!*row.slot && std::strcmp(row.name, "VM_TERM") != 0) MsgBox((format + row.name).c_str(), title.c_str(), 0);
  }
  // Stored last with release: a thread that acquires 1 also sees the filled entries.
  InternalFuncs.bound.store(1, std::memory_order_release);
}

}  // namespace

int InternalFuncsRowCount() {
  int n = 0;
#define ZORV_COUNT_ROW(name) ++n;
  ZORV_INTERNAL_FUNCS(ZORV_COUNT_ROW)
#undef ZORV_COUNT_ROW
  return n;
}

int InternalFuncsBoundCount() {
  int n = 0;
#define ZORV_COUNT_BOUND(name) n += InternalFuncs.name != nullptr;
  ZORV_INTERNAL_FUNCS(ZORV_COUNT_BOUND)
#undef ZORV_COUNT_BOUND
  return n;
}

void ClearInternalFuncs() {
  std::lock_guard lock(bindingMutex);
  InternalFuncs.bound.store(0, std::memory_order_release);
  ClearEntries();
  VmAppRecord = nullptr;
}

void EnsureInternalFuncs(DynVMSession* vm) {
  // A session made before the host handed over its module has nothing to bind against.
  if (InternalFuncs.bound.load(std::memory_order_acquire) || !vm || !vm->hostModule) return;
  LoadInternalFuncs(vm);
}

}  // namespace zorv::bridge

using namespace zorv::bridge;

extern "C" int32_t LoadInternalFuncs(DynVMSession* vm) {
  std::lock_guard lock(bindingMutex);
  if (!InternalFuncs.bound.load(std::memory_order_acquire)) Bind(vm);
  return 1;
}
