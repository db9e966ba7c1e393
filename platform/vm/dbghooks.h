/* The debugger's hooks beside VMDebugHooks (zorvvm.h).

   Which lines of a debugged script reach the line hook (onLineAt or onLine), so that lines that
   cannot stop cost the script no call: every line of a session reaches the hook until the hook
   answers 2 for it; from then on only the lines marked in their module (dbgSetLineMarks) do, and
   every line while dbgSetAllLines is on (a step is pending). Hooks set again (dbgSetRuntimeDebug)
   or dbgResetLineMarks start over for every session and every module. */
#pragma once

#include "platform/vm/zorvvm.h"

#ifdef __cplusplus
extern "C" {
#endif

ZORVVM_API void dbgSetAllLines(int on);
ZORVVM_API void dbgResetLineMarks(void);
/* Marks the 1-based lines of the module of the frame at `depth` (of a session held in a hook, or
   the one running on the calling thread) that are to reach the line hook; count 0 marks none.
   Returns 0 when there is no such frame. */
ZORVVM_API int dbgSetLineMarks(DynVMSession* vm, int depth, const int* lines, int count);

/* Called on the script's thread when a run-time error is about to leave the script unhandled (its
   error block is the default one and no RECOVER is open), before the stack unwinds: the debugger
   may hold the thread there. Not called while the debugger evaluates (dbgEvalBlock). */
typedef void (*VMRunErrorHook)(DynVMSession* vm);
ZORVVM_API void dbgSetRunErrorHook(VMRunErrorHook hook);

#ifdef __cplusplus
}
#endif
