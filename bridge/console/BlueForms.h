// The bridge's own console forms: kit forms "BLUE_FORM" and "BLUE1" around the console control,
// with a row of buttons along the bottom, and the host callbacks the bridge answers for them
// itself when the host does not export them.
#pragma once
#include <cstdint>
#include <type_traits>
#include <utility>

#include "bridge/console/ConsoleControl.h"
#include "bridge/console/VmCall.h"
#include "platform/ui/dispatcher.h"
#include "platform/vm/sessionwatch.h"

// Form builders; vm is the session whose console the form shows.
ZORV_CONSOLE_EXPORT zorv::gdi::HWND blueCreateForm4SHELL(DynVMSession* vm, zorv::gdi::HWND owner);
ZORV_CONSOLE_EXPORT xsControl* BlueFormInit(DynVMSession* vm);
ZORV_CONSOLE_EXPORT int32_t BlueFormCreate(xsControl* form);
ZORV_CONSOLE_EXPORT zorv::gdi::HWND blueCreateConsoleForm(DynVMSession* vm);
ZORV_CONSOLE_EXPORT zorv::gdi::HWND blueCreateForm(DynVMSession* vm);

// The script-window callbacks the bridge answers itself for its console forms, by the shell's
// export names and argument lists (BlueCallbacks.cpp).
#define ZORV_OWN_CALLBACKS(X)                                                                                   \
  X(daddbutton) X(daddmenu) X(dhidebuttons) X(DEndAddButtons) X(denablebutton) X(denablemenu) X(dmouserow)    \
  X(dmousecol) X(DCreateListView) X(DHideListView) X(DColsListView) X(DFillListView) X(DFocusListView)        \
  X(DVisibleListView) X(DCreateMemo) X(DHideMemo) X(DGetMemoTextLength) X(ddestroy_child_form)              \
  X(DGetMemoTextSized) X(DInsertMemoText)

#define ZORV_OWN_DECLARE(name) ZORV_CONSOLE_EXPORT ::zorv::dsfunc::name name;
ZORV_OWN_CALLBACKS(ZORV_OWN_DECLARE)
#undef ZORV_OWN_DECLARE

namespace zorv::bridge {

// What a button of a console form keeps: its caption, command identifier, key, hint (kept, not
// shown), enabled flag, and the pop-up menu daddmenu gives it. The script's action item lives only
// for the call and is never run here, so it is not kept.
struct ButtonRecord {
  char* caption;
  int32_t id;
  int32_t key;
  char* hint;
  int32_t enabled;
  gdi::HMENU menu;
};

// A console form the bridge made (BlueFormList): the form, its console control, the footer list
// view's handle once made, and the form's hold on its session.
struct BlueFormNode {
  BlueFormNode* next;
  BlueFormNode* prev;
  xsControl* form;
  xsControl* control;
  arsGrid* footer;
  vm::SessionWatch* session;
};

// The node of a live console form whose console control has that window; null for any other id
// (a shell window, a dead or foreign window). UI thread.
BlueFormNode* FindBlueForm(ObjectId control);

// True when the window is the console control of a live console form the bridge made: such a
// session's window callbacks are the bridge's own, whatever the host exports.
bool IsOwnConsole(ObjectId window);

// A window callback of the session's console: the bridge's own (`own`) when the console is a form
// the bridge made, the host's through the table otherwise. In the shell's process both kinds of
// console live side by side, and the shell's callbacks know only its own script windows.
template <class R, class... P, class... A>
Answer<R> ConsoleCall(DynVMSession* vm, R (*InternalFuncsTable::*entry)(P...), R (*own)(P...), A&&... args) {
  if (!IsOwnConsole(HostConsole(vm))) return Shell(vm, entry, std::forward<A>(args)...);
  if constexpr (std::is_void_v<R>) {
    own(static_cast<P>(args)...);
    return {true};
  } else {
    return {true, own(static_cast<P>(args)...)};
  }
}

// The session watch of the console form a control, button or form belongs to; null for one the
// builders did not make. UI thread.
vm::SessionWatch* SessionWatchOf(const xsControl* control);

// Runs fn(vm) with the session of a control's form while that session lives; false without one or
// once it ended. A form the builders made reaches its session only this way: after the VM's notice
// no call of its windows reaches the ended session. UI thread.
template <class F>
bool UseSession(xsControl* control, F&& fn) {
  if (!control) return false;
  if (vm::SessionWatch* watch = SessionWatchOf(control)) return watch->Use(std::forward<F>(fn));
  DynVMSession* session = control->ownerForm ? control->ownerForm->vm : control->vm;
  if (!session) return false;
  fn(session);
  return true;
}

// Closes the console form whose window is `window`, from any thread; false when no console form
// the builders made has that window.
bool CloseConsoleForm(gdi::HWND window);

// The console of a control's form session while that session lives (it stays valid after).
std::shared_ptr<BlueConsole> FormConsole(xsControl* control);

// The size of a button of the row and the gap between two.
constexpr int kButtonWidth = 88, kButtonHeight = 21, kButtonGap = 5;

// The UI-thread halves of the own callbacks the builders use for their standard buttons.
int32_t AddButton(BlueFormNode* node, const char* caption, int32_t id, int32_t key, VMItem* action, const char* hint,
                  int32_t enabled);
int32_t AddMenuItem(BlueFormNode* node, const char* caption, int32_t id, int32_t enabled);

// Runs fn on the UI thread (at once when called there or when no UI thread serves requests);
// fallback when the request could not run.
template <class F, class R = std::invoke_result_t<F>>
R OnUiThread(F&& fn, R fallback) {
  if (ui::isUiThread() || !ui::hasUiThread()) return fn();
  return ui::sendFor(std::forward<F>(fn), std::move(fallback));
}

}  // namespace zorv::bridge
