// The windows that show a session's console: the shell's script window, opened and closed through
// the host callbacks, and the bridge's own console form for a session that runs without the
// shell's windows.
#include <cstring>

#include "bridge/console/Console.h"
#include "bridge/console/ConsoleControl.h"
#include "bridge/console/Renderer.h"
#include "bridge/console/TextConsole.h"
#include "bridge/console/VmCall.h"
#include "bridge/kit/kitcore.h"
#include "platform/base/codepage.h"
#include "platform/ui/dispatcher.h"

using namespace zorv;
using namespace zorv::bridge;

namespace {

constexpr int kFormWidth = 737, kFormHeight = 404;
// The host's main window hears that a console form of the bridge is up (wParam: its window).
constexpr uint32_t kConsoleFormShown = 0x4D9;

// Closing the form from its frame asks the script to finish: Esc, and the form stays.
int FormCloseQuery(xsControl* form, int, int* cancel) {
  if (form->hwnd && form->vm) InkeyPut(form->vm, kKeyEscape);
  if (cancel) *cancel = 1;
  return 1;
}

int FormGotFocus(xsControl* form) {
  if (form->childCount && form->children[0] && form->children[0]->hwnd) gdi::SetFocus(form->children[0]->hwnd);
  return 1;
}

// A top-level kit form "BLUE_FORM" whose only child is the console control "Console".
gdi::HWND BuildConsoleForm(DynVMSession* vm) {
  // The kit's classes and looks are made once, on the UI thread, before its first form.
  if (!KitStartup()) return 0;
  xsControl* form = xsFormInit("BLUE_FORM");
  if (!form) return 0;
  xsFormSetStyle(form, 1);
  form->kind = 2;
  form->vm = vm;
  form->width = kFormWidth;
  form->height = kFormHeight;
  form->x = (gdi::GetSystemMetrics(gdi::SM_CXFULLSCREEN) - kFormWidth) / 2;
  form->y = (gdi::GetSystemMetrics(gdi::SM_CYFULLSCREEN) - kFormHeight) / 2;
  form->onCloseQuery = FormCloseQuery;
  form->onGotFocus = FormGotFocus;
  if (BlueConsole* c = ConsoleOf(vm)) reinterpret_cast<xsForm*>(form)->caption = kit::copyText(c->caption);
  xsControl* control = xsBlueInit(form, "Console");
  if (!xsFormCreate(form) || !form->hwnd) return 0;
  gdi::RECT client;
  gdi::GetClientRect(form->hwnd, &client);
  xsControlMove(control, 0, 0, client.right, client.bottom, 1);
  SetConsoleEvents(control);
  if (BlueConsole* c = ConsoleOf(vm)) {
    c->window = form->hwnd;
    c->controlWindow = control->hwnd;
  }
  xsBlueResize(control);
  if (VmAppRecord && VmAppRecord[2])
    gdi::SendMessage(gdi::HWND(reinterpret_cast<uintptr_t>(VmAppRecord[2])), kConsoleFormShown, form->hwnd, 1);
  gdi::SetFocus(form->hwnd);
  if (control->hwnd) gdi::SetFocus(control->hwnd);
  SetStyle(1);
  return form->hwnd;
}

}  // namespace

ZORV_CONSOLE_EXPORT gdi::HWND blueCreateConsoleForm(DynVMSession* vm) {
  if (!vm) return 0;
  if (ui::isUiThread() || !ui::hasUiThread()) return BuildConsoleForm(vm);
  return ui::sendFor([vm] { return BuildConsoleForm(vm); }, gdi::HWND(0));
}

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
    if (gdi::HWND window = c->window.exchange(0)) gdi::SendMessage(window, gdi::WM_DESTROY, 0, 0);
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
