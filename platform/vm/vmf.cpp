// libzorvvmf.so: the script function library beside the VM. It answers its version and reaches
// scripts through the VM's interface; its archive calls are in vmf_archive.cpp.
#include "platform/vm/zorvvm.h"

extern "C" ZORVVM_API const char* zorvvmfVersion(void) { return "zorvvmf 1.0"; }

// Runs "module function args" in a session (the same command text as RunBdllFunction).
extern "C" ZORVVM_API intptr_t vmfRunCommand(DynVMSession* vm, const char* command) {
  return RunBdllFunction(vm, command);
}
