// libzorvvmmt.so: the VM's C interface (zorvvm.h); the code lives in zorv_vm.
#include "platform/vm/zorvvm.h"

extern "C" ZORVVM_API const char* zorvvmVersion(void) { return "zorvvm 1.0"; }
