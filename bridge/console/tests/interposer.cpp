// A host that exports a function of the same name as one of the bridge's own, loaded before the
// bridge into the global scope: the bridge's calls between its exports must not reach it.
#include <atomic>

#include "platform/vm/zorvvm.h"

static std::atomic<int> calls{0};

extern "C" __attribute__((visibility("default"))) void GETROLEGUID(DynVMSession*) { ++calls; }
// One of the script window's callbacks that the bridge also answers itself for its own forms.
extern "C" __attribute__((visibility("default"))) int32_t daddbutton(DynVMSession*, uint32_t, const char*, int32_t,
                                                                     int32_t, VMItem*, const char*, int32_t) {
  ++calls;
  return 7;
}
extern "C" __attribute__((visibility("default"))) int InterposerCalls() { return calls.load(); }
