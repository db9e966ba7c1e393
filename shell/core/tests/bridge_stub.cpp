// A stand-in bridge for the binding tests: it exports the entry points the shell binds by name and
// does nothing that would pretend to be the bridge. A session the shell asks for is not made
// (InitGraphicMode answers none) and an enterprise is not prepared (InitDatabases refuses).
#include <cstdint>

#include "bridge/console/ShellEntries.h"

#define ZORV_BRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
DynVMSession* noSession = nullptr;
}

// Test builds leave out one name to show how the shell reacts to a bridge without it.
#ifndef ZORV_BRIDGE_WITHOUT_DEBUGRUN
ZORV_BRIDGE_EXPORT int32_t debugRun() { return 0; }
#endif
ZORV_BRIDGE_EXPORT int32_t debugStop() { return 0; }
ZORV_BRIDGE_EXPORT void SetStyle(int32_t) {}
ZORV_BRIDGE_EXPORT uintptr_t* GetDrawFunctions() { return nullptr; }
ZORV_BRIDGE_EXPORT zorv::gdi::HFONT BlueResize(DynVMSession*, int32_t, double, double) { return 0; }
ZORV_BRIDGE_EXPORT int32_t BluePaint(DynVMSession*, zorv::gdi::HDC) { return 0; }
ZORV_BRIDGE_EXPORT int32_t SetInterVMReturn() { return 0; }
ZORV_BRIDGE_EXPORT int32_t GT_SETAPPEXITFLAG(int32_t) { return 0; }
ZORV_BRIDGE_EXPORT DynVMSession** InitGraphicMode(DynVMSession*** outCell, DynVMSession** outSession, int32_t) {
  if (outCell) *outCell = nullptr;
  if (outSession) *outSession = nullptr;
  return &noSession;
}
ZORV_BRIDGE_EXPORT int32_t InitDatabases(const char*, const char*, const char*, const char*, const char*, const char*,
                                         const char*, const char*, const char*, const char*, const char*, const char*,
                                         zorv::ui::WindowId, int32_t) {
  return 1;
}
ZORV_BRIDGE_EXPORT void StartGrayForm(const char*, const char*, int32_t, int32_t) {}
ZORV_BRIDGE_EXPORT int32_t DestroyGrayVM() { return 1; }
ZORV_BRIDGE_EXPORT int32_t CloseApplication() { return 1; }
ZORV_BRIDGE_EXPORT int32_t DoGrayFunc(DynVMSession*, DynVMSession*) { return 0; }
#ifndef ZORV_BRIDGE_WITHOUT_DREADKEY
ZORV_BRIDGE_EXPORT int32_t DReadKey(DynVMSession*, int32_t, const char*) { return 0; }
#endif
ZORV_BRIDGE_EXPORT void InitCppIDE(const char*, zorv::ui::WindowId) {}
ZORV_BRIDGE_EXPORT void IdeStop() {}
#ifndef ZORV_BRIDGE_WITHOUT_FORSHELLCHECKREINDEX
ZORV_BRIDGE_EXPORT int32_t forshellCheckReindex() { return 0; }
#endif
ZORV_BRIDGE_EXPORT void SetScaleIDE(double) {}
