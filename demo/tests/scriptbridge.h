// The bridge bound to the test program as the host module, once for the whole program, as the
// desktop binds it at its start: scripts in any session of the real VM reach the shell's host
// callbacks through it. The bridge's own boxes about a missing callback are answered quietly.
#pragma once
#include <dlfcn.h>

#include "platform/vm/zorvvm.h"

namespace zorv::testing {

inline void* ScriptBridge() {
  static VMDebugHooks quiet = [] {
    VMDebugHooks h{};
    h.msgBox = [](const char*, const char*, int) { return 1; };
    return h;
  }();
  static void* library = [] {
    void* l = dlopen(FENSTRA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    vmAddNativeLibrary(FENSTRA_LIBRARY);
    dbgSetRuntimeDebug(&quiet);
    dynvmAppInit(dlopen(nullptr, RTLD_NOW), nullptr, nullptr);
    return l;
  }();
  return library;
}

}  // namespace zorv::testing
