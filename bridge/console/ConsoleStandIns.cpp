// Entry points the shell binds that belong to the text console (its painters, style, resize and
// key queue): until the console is built they do nothing the shell could mistake for it.
#include <cstdint>

#include "bridge/console/VmCall.h"

ZORV_BRIDGE_EXPORT void SetStyle(int32_t) {}
ZORV_BRIDGE_EXPORT void* GetDrawFunctions() { return nullptr; }
ZORV_BRIDGE_EXPORT int32_t BlueResize() { return 0; }
ZORV_BRIDGE_EXPORT int32_t BluePaint() { return 0; }
ZORV_BRIDGE_EXPORT void GT_SETAPPEXITFLAG(int32_t) {}
ZORV_BRIDGE_EXPORT int32_t DReadKey() { return 0; }
