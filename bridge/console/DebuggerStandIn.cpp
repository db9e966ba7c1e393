// The debugger's entry points until the debugger is linked into the library: no debugger runs.
#include <cstdint>

#include "bridge/console/ShellEntries.h"
#include "bridge/console/VmCall.h"

ZORV_BRIDGE_EXPORT int32_t debugRun() { return 0; }
ZORV_BRIDGE_EXPORT int32_t debugStop() { return 0; }
