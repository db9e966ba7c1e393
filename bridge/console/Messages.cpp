// Message boxes, progress, status texts, hints, the busy panel and the error log line.
#include "bridge/console/VmCall.h"
#include "platform/base/codepage.h"

using namespace zorv::bridge;
using T = InternalFuncsTable;

namespace {

// The question boxes share their parameters: text, default button, reserved, buttons below.
template <class R>
Answer<R> Question(DynVMSession* vm, R (*T::*entry)(const char*, int32_t, int32_t, int32_t)) {
  const char* text = xsParC(vm, 1);
  int32_t defaultButton = NL32(vm, 2), reserved = NL32(vm, 3), below = NL32(vm, 4);
  // The refresh is requested before the shell call, so it precedes the box instead of waiting for
  // the answer.
  ConsoleRefresh(vm);
  return Shell(vm, entry, text, defaultButton, reserved, below);
}

// ErrorMsg2 and WarningMsg2 answer nothing; the script gets 0.
void Notice(DynVMSession* vm, void (*T::*entry)(const char*, int32_t, int32_t)) {
  const char* text = xsParC(vm, 1);
  int32_t reserved = NL32(vm, 2), below = NL32(vm, 3);
  ConsoleRefresh(vm);
  if (Shell(vm, entry, text, reserved, below).called) itemPutNL(Result(vm), 0);
}

// For entries whose answer the script doesn't need: the value is dropped and the script gets 0.
// When the shell entry was not called, the result is left untouched.
void Zero(DynVMSession* vm, const Answer<int32_t>& a) {
  if (a.called) itemPutNL(Result(vm), 0);
}

}  // namespace

ZORV_BRIDGE_EXPORT void SETMSGFONT(DynVMSession* vm) { Shell(vm, &T::SetMsgFont2, xsParC(vm, 1), NL32(vm, 2)); }

ZORV_BRIDGE_EXPORT void YESNOCANCELMSG(DynVMSession* vm) { ReturnNL(vm, Question(vm, &T::YesNoCancelMsg2)); }
ZORV_BRIDGE_EXPORT void YESNOMSG(DynVMSession* vm) { ReturnNL(vm, Question(vm, &T::YesNoMsg2)); }
ZORV_BRIDGE_EXPORT void OKCANCELMSG(DynVMSession* vm) { ReturnNL(vm, Question(vm, &T::OkCancelMsg2)); }

// ConfirmMsg2 answers a byte, so Question is instantiated with uint8_t here. The byte is widened
// without sign, giving the script a number from 0 to 255.
ZORV_BRIDGE_EXPORT void CONFIRMMSG(DynVMSession* vm) {
  Answer<uint8_t> a = Question(vm, &T::ConfirmMsg2);
  if (a.called) itemPutNL(Result(vm), a.value);
}

ZORV_BRIDGE_EXPORT void D_CUSTOMMSG(DynVMSession* vm) {
  // Three strings don't fit the parameter layout Question reads, so this box takes its own: the
  // caption comes first and the text second.
  const char* caption = xsParC(vm, 1);
  const char* text = xsParC(vm, 2);
  const char* buttons = xsParC(vm, 3);
  int32_t icon = NL32(vm, 4), below = NL32(vm, 5);
  ConsoleRefresh(vm);
  ReturnNL(vm, Shell(vm, &T::CustomMsg2, caption, text, buttons, icon, below));
}

ZORV_BRIDGE_EXPORT void ERRORMSG(DynVMSession* vm) { Notice(vm, &T::ErrorMsg2); }
ZORV_BRIDGE_EXPORT void WARNINGMSG(DynVMSession* vm) { Notice(vm, &T::WarningMsg2); }

// The maximum travels as a 64-bit value in two halves, low half first.
ZORV_BRIDGE_EXPORT void PROGRESSINIT(DynVMSession* vm) {
  int64_t max = xsParNL(vm, 1);
  // The split is done on the unsigned value, so the shift brings in zeros and no sign bits. A
  // maximum of 4294967301 (2^32 + 5) goes out as low 5, high 1; a maximum of -1 goes out as -1 in
  // both halves.
  uint64_t bits = uint64_t(max);
  Zero(vm, Shell(vm, &T::ProgressInit2, vm, HostConsole(vm), int32_t(uint32_t(bits)), int32_t(uint32_t(bits >> 32)),
                 xsParC(vm, 2)));
}

ZORV_BRIDGE_EXPORT void PROGRESSUPDATE(DynVMSession* vm) {
  // Unlike the maximum in PROGRESSINIT, this number is passed as one argument, not in halves.
  Zero(vm, Shell(vm, &T::ProgressUpdate2, vm, HostConsole(vm), xsParNL(vm, 1)));
}

ZORV_BRIDGE_EXPORT void PROGRESSUPDATECAPTION(DynVMSession* vm) {
  Zero(vm, Shell(vm, &T::ProgressUpdateCaption2, vm, HostConsole(vm), xsParC(vm, 1)));
}

ZORV_BRIDGE_EXPORT void PROGRESSHIDE(DynVMSession* vm) { Zero(vm, Shell(vm, &T::ProgressHide2)); }

ZORV_BRIDGE_EXPORT void UPDATESTATUSTEXT(DynVMSession* vm) {
  Shell(vm, &T::UpdateStatusText2, vm, HostConsole(vm), 0, xsParC(vm, 1));
}

ZORV_BRIDGE_EXPORT void SHOWHINT(DynVMSession* vm) {
  // The text is the script's first parameter but the entry's last argument; parameters 2 and 3
  // keep their order before it.
  const char* text = xsParC(vm, 1);
  Shell(vm, &T::ShowHint, HostConsole(vm), NL32(vm, 2), NL32(vm, 3), text);
}

ZORV_BRIDGE_EXPORT void HIDEHINT(DynVMSession* vm) { Shell(vm, &T::HideHint); }

ZORV_BRIDGE_EXPORT void SHOWBUSYPANEL(DynVMSession* vm) { Shell(vm, &T::DShowBusyPanel, HostConsole(vm), xsParC(vm, 1)); }

ZORV_BRIDGE_EXPORT void HIDEBUSYPANEL(DynVMSession* vm) {
  // The two calls are separate and their answers are ignored, so the panel is asked to hide even
  // if the DispClear entry was not called.
  Shell(vm, &T::DispClear, vm, HostConsole(vm));
  Shell(vm, &T::DHideBusyPanel, HostConsole(vm));
}

ZORV_BRIDGE_EXPORT void ISBUSYPANEL(DynVMSession* vm) { ReturnL(vm, Shell(vm, &T::DIsBusyPanel, HostConsole(vm))); }

// Without the shell's log line the text goes to a plain box of the calling thread.
ZORV_BRIDGE_EXPORT void DEBUGPRINT(DynVMSession* vm) {
  const char* text = xsParC(vm, 1);
  // The entry is tested and called directly here, not through Shell, so the table has to be
  // requested before the test below. In the box branch a null text becomes an empty string, and
  // the converted title lives until MsgBox returns.
  EnsureInternalFuncs(vm);
  if (InternalFuncs.xbsDebugPrint)
    InternalFuncs.xbsDebugPrint(text);
  else
    MsgBox(text ? text : "", zorv::base::utf8ToCp1251("ЗОРВ 5").c_str(), 0);
}
