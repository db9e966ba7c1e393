// The console-mode script window's buttons, menu, list view, memo, F10 key, start state and
// caption. The window is the session's client.
#include <algorithm>
#include <string>

#include "bridge/console/BlueForms.h"
#include "bridge/console/TextConsole.h"
#include "bridge/console/VmCall.h"

using namespace zorv;
using namespace zorv::bridge;
using T = InternalFuncsTable;

namespace {

int32_t NL32(DynVMSession* vm, int n) { return int32_t(xsParNL(vm, n)); }

}  // namespace

ZORV_BRIDGE_EXPORT void D_ADDBUTTON(DynVMSession* vm) {
  // ConsoleCall is handed both the shell's table entry and the plain function of the same name
  // with one argument list, so the arguments must suit both.
  ConsoleCall(vm, &T::daddbutton, &::daddbutton, vm, HostConsole(vm), xsParC(vm, 1), NL32(vm, 2), NL32(vm, 3),
              xsParam(vm, 4, kParamBlock), xsParC(vm, 5), xsParL(vm, 6));
}

ZORV_BRIDGE_EXPORT void D_ADDMENU(DynVMSession* vm) {
  // A menu item takes one number fewer than a button, so the block and what follows it sit one
  // parameter earlier.
  ConsoleCall(vm, &T::daddmenu, &::daddmenu, vm, HostConsole(vm), xsParC(vm, 1), NL32(vm, 2),
              xsParam(vm, 3, kParamBlock), xsParC(vm, 4), xsParL(vm, 5));
}

ZORV_BRIDGE_EXPORT void D_HIDEBUTTONS(DynVMSession* vm) {
  ConsoleCall(vm, &T::dhidebuttons, &::dhidebuttons, vm, HostConsole(vm));
}
ZORV_BRIDGE_EXPORT void ENDADDBUTTONS(DynVMSession* vm) {
  // This pair takes only the console, not the session, unlike the calls above.
  ConsoleCall(vm, &T::DEndAddButtons, &::DEndAddButtons, HostConsole(vm));
}
ZORV_BRIDGE_EXPORT void DISABLEBUTTON(DynVMSession* vm) {
  // Disabling and enabling share one entry; the last argument, 0 or 1, tells them apart.
  ConsoleCall(vm, &T::denablebutton, &::denablebutton, HostConsole(vm), NL32(vm, 1), 0);
}
ZORV_BRIDGE_EXPORT void ENABLEBUTTON(DynVMSession* vm) {
  ConsoleCall(vm, &T::denablebutton, &::denablebutton, HostConsole(vm), NL32(vm, 1), 1);
}
ZORV_BRIDGE_EXPORT void D_DISABLEKEY(DynVMSession* vm) {
  // The key functions work through the menu entry, not the button one, so the number is a menu
  // item's.
  ConsoleCall(vm, &T::denablemenu, &::denablemenu, HostConsole(vm), NL32(vm, 1), 0);
}
ZORV_BRIDGE_EXPORT void D_ENABLEKEY(DynVMSession* vm) {
  ConsoleCall(vm, &T::denablemenu, &::denablemenu, HostConsole(vm), NL32(vm, 1), 1);
}

ZORV_BRIDGE_EXPORT void LISTSHOW(DynVMSession* vm) {
  ConsoleCall(vm, &T::DCreateListView, &::DCreateListView, HostConsole(vm), xsParNI(vm, 1));
}
ZORV_BRIDGE_EXPORT void LISTHIDE(DynVMSession* vm) {
  ConsoleCall(vm, &T::DHideListView, &::DHideListView, HostConsole(vm));
}
ZORV_BRIDGE_EXPORT void LISTCOLS(DynVMSession* vm) {
  ConsoleCall(vm, &T::DColsListView, &::DColsListView, HostConsole(vm), xsParC(vm, 1));
}
ZORV_BRIDGE_EXPORT void LISTFILL(DynVMSession* vm) {
  ConsoleCall(vm, &T::DFillListView, &::DFillListView, HostConsole(vm), xsParC(vm, 1));
}
ZORV_BRIDGE_EXPORT void LISTFOCUS(DynVMSession* vm) {
  ConsoleCall(vm, &T::DFocusListView, &::DFocusListView, HostConsole(vm));
}
ZORV_BRIDGE_EXPORT void LISTVISIBLE(DynVMSession* vm) {
  ReturnL(vm, ConsoleCall(vm, &T::DVisibleListView, &::DVisibleListView, HostConsole(vm)));
}

// The shell's memo takes the caret column before the caret row and the text last.
ZORV_BRIDGE_EXPORT void CREATEMEMO(DynVMSession* vm) {
  // The parameters are read into locals in script order, before any call to the shell.
  int32_t top = NL32(vm, 1), left = NL32(vm, 2), bottom = NL32(vm, 3), right = NL32(vm, 4);
  const char* text = xsParC(vm, 5);
  int32_t caretRow = NL32(vm, 6), caretColumn = NL32(vm, 7);
  // The hot key changes to Ctrl+W before the memo is created; HIDEMEMO sets F10 again, so the two
  // functions must stay a pair.
  Shell(vm, &T::DSetHotKey, 0, "Ctrl+W");
  // The carets swap places here: script parameters 6 = 3 and 7 = 10 go on as column 10, then row
  // 3.
  ReturnNL(vm, ConsoleCall(vm, &T::DCreateMemo, &::DCreateMemo, HostConsole(vm), top, left, bottom, right, caretColumn,
                           caretRow, text));
}

ZORV_BRIDGE_EXPORT void HIDEMEMO(DynVMSession* vm) {
  // The answer is kept so that F10 is set again first, whatever hiding the memo answered.
  Answer<int32_t> a = ConsoleCall(vm, &T::DHideMemo, &::DHideMemo, HostConsole(vm));
  Shell(vm, &T::DSetHotKey, 0, "F10");
  ReturnNL(vm, a);
}

// The memo may change between the length and the copy: the copy is bounded by the buffer and
// the text is what the shell says it copied.
ZORV_BRIDGE_EXPORT void GETMEMOTEXT(DynVMSession* vm) {
  Answer<int32_t> length = ConsoleCall(vm, &T::DGetMemoTextLength, &::DGetMemoTextLength, HostConsole(vm));
  // The called mark separates an empty memo from a call that was not made; in the latter case the
  // script gets no result and its variables stay unchanged.
  if (!length.called) return;
  // A negative length counts as 0, as it would otherwise turn into a huge size_t.
  size_t capacity = size_t(std::max(length.value, 0));
  // One byte more than the capacity passed on is allocated: a length of 10 gives an 11-byte buffer
  // and a stated capacity of 10.
  HeapBuffer buffer(vm, capacity + 1);
  if (!buffer.data()) return;
  int32_t column = 0, line = 0;
  Answer<int32_t> copied = ConsoleCall(vm, &T::DGetMemoTextSized, &::DGetMemoTextSized, HostConsole(vm), buffer.data(),
                                       uint32_t(capacity), &column, &line);
  if (!copied.called) return;
  // The script receives the line in parameter 1 and the column in parameter 2, the reverse of the
  // order in the call, and only after the copy was made.
  hb_stornl(vm, line, 1);
  hb_stornl(vm, column, 2);
  // With a capacity of 10, a reported 50 is cut to 10 and a reported -1 becomes an empty text.
  itemPutCL(Result(vm), buffer.data(), std::clamp<size_t>(size_t(std::max(copied.value, 0)), 0, capacity));
}

ZORV_BRIDGE_EXPORT void INSERTMEMOTEXT(DynVMSession* vm) {
  ReturnNL(vm, ConsoleCall(vm, &T::DInsertMemoText, &::DInsertMemoText, HostConsole(vm), xsParC(vm, 1)));
}

// The F10 functions use Shell, so they have no plain function to fall back on as the ConsoleCall
// ones do.
ZORV_BRIDGE_EXPORT void SHOWF10(DynVMSession* vm) { Shell(vm, &T::ShowHideF10, vm, HostConsole(vm), 1); }
ZORV_BRIDGE_EXPORT void HIDEF10(DynVMSession* vm) { Shell(vm, &T::ShowHideF10, vm, HostConsole(vm), 0); }

// The script window is shown once: here or at the script's first key wait.
ZORV_BRIDGE_EXPORT void SHOWCHILDFORM(DynVMSession* vm) {
  TextConsole& console = Console();
  if (!console.HasConsole(vm) || console.FormShown(vm)) return;
  // The table has to be ensured before its entry is tested. If the entry is missing, the form is
  // not marked as shown, so a later call can try again.
  EnsureInternalFuncs(vm);
  if (!InternalFuncs.dshow_child_form) return;
  InternalFuncs.dshow_child_form(vm, HostConsole(vm));
  console.MarkFormShown(vm);
}

ZORV_BRIDGE_EXPORT void STARTFAIL(DynVMSession* vm) { Shell(vm, &T::DStartFormState, 0, HostConsole(vm)); }

// The quit flag, and the stop flag, which is the one this VM checks before each statement.
ZORV_BRIDGE_EXPORT void VMSTOP(DynVMSession* vm) {
  // The shell is told first, but the flags below are set whether or not it could be reached.
  Shell(vm, &T::vmstop, HostConsole(vm));
  // Relaxed stores make each flag change whole for a thread that reads it, but promise no order
  // between the two flags or with other data.
  __atomic_store_n(&vm->quitFlag, int16_t(1), __ATOMIC_RELAXED);
  __atomic_store_n(&vm->stopFlag, 1, __ATOMIC_RELAXED);
}

// The temporary string lives until the end of the full expression, so its pointer is valid
// throughout the call.
ZORV_BRIDGE_EXPORT void GETFORMCAPTION(DynVMSession* vm) { itemPutC(Result(vm), Console().WindowText(vm).c_str()); }

ZORV_BRIDGE_EXPORT void SETFORMCAPTION(DynVMSession* vm) {
  const char* text = xsParC(vm, 1);
  // Without a text the caption stays; an empty text still goes through and sets an empty caption.
  if (!text) return;
  std::string_view caption(text);
  // The limit counts bytes: a 300-byte text keeps its first 254, and a shorter one passes whole.
  Console().SetCaption(vm, caption.substr(0, 254));
}
