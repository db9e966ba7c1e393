// The script debugger's exports: what the shell, the server and the VM's error handling bind by
// name from libfenstra.so, and the commands its windows and tests call.
#pragma once
#include <stdint.h>

#include "bridge/console/ShellEntries.h"
#include "platform/vm/zorvvm.h"

#define DBG_API extern "C" __attribute__((visibility("default")))

// debugRun (ShellEntries.h) starts the debugger: 1 when it was started now, 0 when its window
// already existed (it is shown) or it could not start. debugStop closes it (nothing without
// one); held script threads go on.
// A run-time error of a session: opens the debugger on its stack (post-mortem), or asks an open
// one to stop at the next line. Always 0.
DBG_API int32_t debugRunErr(DynVMSession* vm);
// Closing the debugger then ends the process.
DBG_API int32_t dbgrSetExitOnDebugStop(void);

// Step commands (any thread).
DBG_API void dbgContinue(void);
DBG_API void dbgStepInto(void);
DBG_API void dbgStepOver(void);
DBG_API void dbgStepOut(void);
DBG_API void dbgStopNow(void);
DBG_API int dbgIsRunning(void);
DBG_API int dbgSetRunning(int flag);
DBG_API void dbgLock(void);
DBG_API void dbgUnlock(void);
