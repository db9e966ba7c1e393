// The windows that show a session's console: the shell's script window, opened and closed through
// the host callbacks, and the bridge's own console form (BlueForms.cpp) for a session that runs
// without the shell's windows.
#include <cstring>

#include "bridge/console/BlueForms.h"
#include "bridge/console/Console.h"
#include "bridge/console/Renderer.h"
#include "bridge/console/TextConsole.h"
#include "bridge/console/VmCall.h"
#include "bridge/kit/kitcore.h"
#include "platform/base/codepage.h"
#include "platform/ui/dispatcher.h"

using namespace zorv;
using namespace zorv::bridge;

// ---- VM-callable functions ----

// Without a console there is nothing to show: no window is asked for.
ZORV_BRIDGE_EXPORT void CHILD_FORM_CREATE(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  const char* node = ParamText(vm, 1);
  const char* subsystem = ParamText(vm, 2);
  Answer<dsfunc::WindowHandle> window = Shell(vm, &InternalFuncsTable::dcreate_child_form, vm, node, subsystem, "");
  c->window = window.value;
  c->formShown = 0;
  if (window.value && c->caption[0])
    SetConsoleWindowText(window.value, ConsoleWindowText(vm) + "-" + c->caption);
  int32_t fontKind = 0;
  double cellWidth = 0, cellHeight = 0;
  if (Shell(vm, &InternalFuncsTable::dBlueInit, HostConsole(vm), &fontKind, &cellWidth, &cellHeight).value)
    BlueResize(vm, fontKind, cellWidth, cellHeight);
  itemPutNL(Result(vm), long(c->window.load()));
}

ZORV_BRIDGE_EXPORT void CHILD_FORM_DESTROY(DynVMSession* vm) {
  if (BlueConsole* c = ConsoleOf(vm)) {
    {
      std::lock_guard lock(c->screen->lock);
      std::memset(c->screen->chars, ' ', sizeof c->screen->chars);
      std::memset(c->screen->attrs, 0x1F, sizeof c->screen->attrs);
      std::memset(c->screen->kinds, kPlainKind, sizeof c->screen->kinds);
    }
    // A console form of the bridge closes whole: the bare destroy notice would free its records
    // under a window that lives on, and its buttons twice when the form then goes.
    if (gdi::HWND window = c->window.exchange(0); window && !CloseConsoleForm(window))
      gdi::SendMessage(window, gdi::WM_DESTROY, 0, 0);
  }
  vmSetThreadModeAlways(vm);
  Shell(vm, &InternalFuncsTable::ddestroy_child_form, vm, HostConsole(vm));
  itemPutNI(Result(vm), 1);
}

ZORV_BRIDGE_EXPORT void CONSOLE_FORM_CREATE(DynVMSession* vm) {
  console_init(vm, 1);
  vm->ownConsole = 1;
  gdi::HWND window = blueCreateConsoleForm(vm);
  if (BlueConsole* c = ConsoleOf(vm)) c->window = window;
  if (window) SetConsoleWindowText(window, base::utf8ToCp1251("ЗОРВ-5. Консоль. Версия 1.0"));
  itemPutNL(Result(vm), long(window));
}
