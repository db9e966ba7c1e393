// libzorvvmf.so: the script function library beside the VM. Its archive calls are added with
// the archive layer; it answers its version and reaches scripts through the VM's interface.
#include "platform/vm/zorvvm.h"

extern "C" ZORVVM_API const char* zorvvmfVersion(void) { return "zorvvmf 1.0"; }

// Runs "module function args" in a session (the same command text as RunBdllFunction).
extern "C" ZORVVM_API intptr_t vmfRunCommand(DynVMSession* vm, const char* command) {
  return RunBdllFunction(vm, command);
}

// The archiver's calls, bound by the shell at start. Until the archive layer lands they answer
// 2612, the code the callers use for an archiver that is not there.
extern "C" ZORVVM_API int CallACEAdd(...) { return 2612; }
extern "C" ZORVVM_API int CallACEExtract(...) { return 2612; }
extern "C" ZORVVM_API int CallACEReadComment(...) { return 2612; }
