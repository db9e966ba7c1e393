// What the tests reach inside the bridge library built for them: the table's counts, a new
// binding, the text console's fake and the variables behind ids.
#include "bridge/console/InternalFuncs.h"
#include "bridge/console/ScriptIds.h"
#include "bridge/console/TextConsole.h"

#define BRIDGE_TEST_HOOK extern "C" __attribute__((visibility("default")))

using namespace zorv::bridge;

BRIDGE_TEST_HOOK int BridgeTestRowCount() { return InternalFuncsRowCount(); }
BRIDGE_TEST_HOOK int BridgeTestBoundCount() { return InternalFuncsBoundCount(); }
BRIDGE_TEST_HOOK void BridgeTestUnbind() { ClearInternalFuncs(); }
BRIDGE_TEST_HOOK void BridgeTestSetConsole(TextConsole* console) { SetConsole(console); }
// Another stand-in for the mouse column in place of the bridge's own; answers the one it replaced.
BRIDGE_TEST_HOOK zorv::dsfunc::dmousecol* BridgeTestDefaultMouseColumn(zorv::dsfunc::dmousecol* fn) {
  zorv::dsfunc::dmousecol* previous = InternalFuncsDefaults.dmousecol;
  SetInternalFuncDefault(&InternalFuncsTable::dmousecol, fn);
  return previous;
}
BRIDGE_TEST_HOOK VMItem* BridgeTestVariable(DynVMSession* vm, uint32_t id) { return ScriptVariable(vm, id); }

// The console's planes and both cursors (screen row, column, logical row, column); 0 without one.
#include <cstring>

#include "bridge/console/Console.h"
#include "bridge/console/Keyboard.h"

BRIDGE_TEST_HOOK int BridgeTestPlanes(DynVMSession* vm, uint8_t* chars, uint8_t* attrs, uint8_t* kinds,
                                      int32_t* cursors) {
  auto c = AcquireConsole(vm);
  if (!c) return 0;
  std::lock_guard lock(c->screen->lock);
  std::memcpy(chars, c->screen->chars, kConsoleCells);
  std::memcpy(attrs, c->screen->attrs, kConsoleCells);
  std::memcpy(kinds, c->screen->kinds, kConsoleCells);
  cursors[0] = c->screen->cursorRow;
  cursors[1] = c->screen->cursorCol;
  cursors[2] = c->cursorRow;
  cursors[3] = c->cursorCol;
  return 1;
}
// Gives the console a window handle, as the shell's window would (0: none).
BRIDGE_TEST_HOOK void BridgeTestConsoleWindow(DynVMSession* vm, zorv::gdi::HWND window) {
  if (auto c = AcquireConsole(vm)) c->window = window;
}
BRIDGE_TEST_HOOK void BridgeTestInkeyClock(InkeyClock* clock) { SetInkeyClock(clock); }
// The window of the console control that shows the session's console (0: none).
BRIDGE_TEST_HOOK zorv::gdi::HWND BridgeTestControlWindow(DynVMSession* vm) {
  auto c = AcquireConsole(vm);
  return c ? c->controlWindow.load() : 0;
}
// A watch on the session's console that does not keep it (null without one); the second call
// tells whether the console still lives and ends the watch.
BRIDGE_TEST_HOOK void* BridgeTestWatchConsole(DynVMSession* vm) {
  auto c = AcquireConsole(vm);
  return c ? new std::weak_ptr<BlueConsole>(c) : nullptr;
}
BRIDGE_TEST_HOOK int BridgeTestConsoleLives(void* watch) {
  auto* w = static_cast<std::weak_ptr<BlueConsole>*>(watch);
  const int lives = w && !w->expired();
  delete w;
  return lives;
}

#undef BRIDGE_TEST_HOOK
