// What the console form tests read inside the bridge library: the console's cell size and font,
// and the window that shows it.
#include "bridge/console/Console.h"

#define BRIDGE_TEST_HOOK extern "C" __attribute__((visibility("default")))

using namespace zorv::bridge;

// The cell size the console was last sized to and its font (0 without a console).
BRIDGE_TEST_HOOK zorv::gdi::HFONT BridgeTestCellSize(DynVMSession* vm, double* cellWidth, double* cellHeight) {
  auto c = AcquireConsole(vm);
  if (!c) return 0;
  std::lock_guard lock(c->screen->lock);
  *cellWidth = c->screen->cellWidth;
  *cellHeight = c->screen->cellHeight;
  return c->font;
}

// The window the console's refreshes go to (0: none).
BRIDGE_TEST_HOOK zorv::gdi::HWND BridgeTestConsoleWindowOf(DynVMSession* vm) {
  auto c = AcquireConsole(vm);
  return c ? c->window.load() : 0;
}
