// libzorvvmmt.so: the VM's C interface (zorvvm.h); the code lives in zorv_vm.
#include "platform/vm/zorvvm.h"

extern "C" ZORVVM_API const char* zorvvmVersion(void) { return "zorvvm 1.0"; }

// The dictionary of the system database around its rebuild; the shell binds them at start. The
// VM keeps no dictionary open across calls yet, so there is nothing to close or reopen.
extern "C" ZORVVM_API int DbEngineCloseDic(void) { return 1; }
extern "C" ZORVVM_API int DbEngineOpenDic(void) { return 1; }
