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

// For scripts: binds a key to a code block through the kit on a console form and on its console
// control, on the UI thread: BRIDGETESTBINDKEY(nFormWindow, nKey, bBlock) answers whether both took it.
#include <atomic>

#include "bridge/console/BlueForms.h"
#include "bridge/kit/kitcore.h"

BRIDGE_TEST_HOOK void BRIDGETESTBINDKEY(DynVMSession* vm) {
  const auto window = zorv::gdi::HWND(xsParNI(vm, 1));
  const int key = xsParNI(vm, 2);
  VMItem* block = xsParam(vm, 3, kParamBlock);
  const bool bound = OnUiThread(
      [&] {
        xsControl* form = zorv::kit::recordOf(window);
        if (!block || !form || !form->childCount || !form->children[0]) return false;
        xsControlSetKey(form->children[0], key, block);
        xsControlSetKey(form, key, block);
        return true;
      },
      false);
  itemPutL(Result(vm), bound);
}

// For scripts: counts its calls; BridgeTestKeyRuns() answers the count and starts it again.
std::atomic<int> keyRuns{0};
BRIDGE_TEST_HOOK void BRIDGETESTKEYRAN(DynVMSession*) { ++keyRuns; }
BRIDGE_TEST_HOOK int BridgeTestKeyRuns() { return keyRuns.exchange(0); }

#undef BRIDGE_TEST_HOOK
