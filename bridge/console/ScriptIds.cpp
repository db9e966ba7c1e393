#include "bridge/console/ScriptIds.h"

#include <map>
#include <mutex>

namespace zorv::bridge {
namespace {

struct Variable {
  DynVMSession* vm;
  VMItem* grip;  // the parameter's item as passed: a by-reference one keeps the variable alive
};

struct IdRegistry {
  std::mutex mutex;
  std::map<DynVMSession*, uint32_t> sessionIds;
  std::map<uint32_t, DynVMSession*> sessions;
  std::map<DynVMSession*, int> waiting;  // nested waits of one session count
  std::map<uint32_t, Variable> variables;
  uint32_t nextSession = 1, nextVariable = 1;
};

IdRegistry& registry() {
  static auto* r = new IdRegistry;
  return *r;
}

}  // namespace

// The next free number of a map, never 0.
template <class Map>
uint32_t NextId(uint32_t& next, const Map& used) {
  uint32_t id;
  do {
    id = next++;
  } while (id == 0 || used.count(id));
  return id;
}

uint32_t SessionId(DynVMSession* vm) {
  IdRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.sessionIds.find(vm);
  if (it != r.sessionIds.end()) return it->second;
  uint32_t id = NextId(r.nextSession, r.sessions);
  r.sessionIds[vm] = id;
  r.sessions[id] = vm;
  return id;
}

DynVMSession* SessionOfId(uint32_t id) {
  IdRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.sessions.find(id);
  return it == r.sessions.end() ? nullptr : it->second;
}

AwaitingResult::AwaitingResult(DynVMSession* vm) : vm_(vm) {
  IdRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  ++r.waiting[vm];
}

AwaitingResult::~AwaitingResult() {
  IdRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.waiting.find(vm_);
  if (it != r.waiting.end() && --it->second == 0) r.waiting.erase(it);
}

// The waiting session's thread does not touch its session until the wait ends, which takes the
// same lock: the result is written while nobody else writes it.
bool ReturnToWaitingSession(uint32_t id, VMItem* value) {
  IdRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto session = r.sessions.find(id);
  if (session == r.sessions.end() || !r.waiting.count(session->second)) return false;
  DynVMSession* target = session->second;
  // The copy is the waiting session's own (its thread waits, so its heap is still): it frees it later.
  VMItem* copy = itemNew(target);
  if (value) itemCopyFull(target, copy, value);
  itemReturn(target, copy);
  xItemRelease(target, copy);
  return true;
}

uint32_t ScriptVariableId(DynVMSession* vm, int n) {
  VMItem* grip = gcGripGet(vm, vmParam(vm, n));
  if (!grip) return 0;
  IdRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  uint32_t id = NextId(r.nextVariable, r.variables);
  r.variables[id] = {vm, grip};
  return id;
}

VMItem* ScriptVariable(DynVMSession* vm, uint32_t id) {
  IdRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.variables.find(id);
  if (it == r.variables.end() || it->second.vm != vm) return nullptr;
  VMItem* grip = it->second.grip;
  return itemType(grip) == VM_IT_BYREF ? itemUnRef(grip) : grip;
}

void ForgetSession(DynVMSession* vm) {
  IdRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto id = r.sessionIds.find(vm); id != r.sessionIds.end()) {
    r.sessions.erase(id->second);
    r.sessionIds.erase(id);
  }
  r.waiting.erase(vm);
  for (auto it = r.variables.begin(); it != r.variables.end();) {
    if (it->second.vm != vm) {
      ++it;
      continue;
    }
    xItemRelease(vm, it->second.grip);
    it = r.variables.erase(it);
  }
}

}  // namespace zorv::bridge
