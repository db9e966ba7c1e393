// Numbers that scripts hold in place of addresses: the id of a VM session (GETVIRTUALMASHINE)
// and the id of a script variable handed to a property (SETINTBYPTRREF). Every use checks them.
#pragma once
#include <cstdint>

#include "platform/vm/zorvvm.h"

namespace zorv::bridge {

// The session's id, the same for every call of one session; never 0.
uint32_t SessionId(DynVMSession* vm);
// The session of an id; null when the id is unknown or its session was forgotten.
DynVMSession* SessionOfId(uint32_t id);

// A session that waits inside a bridge call for another session's answer (RUNGRAYFROMBLUE,
// CALLGRAYFUNC) accepts a result for that long; the waiting ends with the object.
class AwaitingResult {
 public:
  explicit AwaitingResult(DynVMSession* vm);
  ~AwaitingResult();
  AwaitingResult(const AwaitingResult&) = delete;
  AwaitingResult& operator=(const AwaitingResult&) = delete;

 private:
  DynVMSession* vm_;
};

// Makes a copy of `value` (a session's item; null: NIL) the result of the waiting session `id`.
// False when no session of that id is waiting.
bool ReturnToWaitingSession(uint32_t id, VMItem* value);

// The id of parameter n's variable (by value: of a copy of its value), held for the session.
uint32_t ScriptVariableId(DynVMSession* vm, int n);
// The variable of an id when it was made for this session; null otherwise.
VMItem* ScriptVariable(DynVMSession* vm, uint32_t id);

// The session is gone: its ids are dropped and their items released.
void ForgetSession(DynVMSession* vm);

}  // namespace zorv::bridge
