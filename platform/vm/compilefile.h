// Checking a script module's source with the VM's own compiler, for callers outside the VM (the
// bridge's COMPILE_PRG).
#pragma once
#include "platform/vm/zorvvm.h"

extern "C" {
/* Compiles the script module in the file (a path in any letter case) without loading it; each
   message of the compiler goes to log(context, text). 1 when it compiled; 0 when it did not (the
   messages say why); -1 when there is no such file or it cannot be read. */
ZORVVM_API int vmCompileFile(const char* fileName, void (*log)(void* context, const char* message), void* context);
}
