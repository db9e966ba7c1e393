// libzorvvmf.so: the script function library beside the VM. Its archive calls are added with
// the archive layer; it answers its version and reaches scripts through the VM's interface.
#include "platform/vm/zorvvm.h"

extern "C" ZORVVM_API const char* zorvvmfVersion(void) { return "zorvvmf 1.0"; }

// Runs "module function args" in a session (the same command text as RunBdllFunction).
extern "C" ZORVVM_API intptr_t vmfRunCommand(DynVMSession* vm, const char* command) {
  return RunBdllFunction(vm, command);
}
