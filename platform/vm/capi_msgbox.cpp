// The message box of the VM's own natives: the host's handler, or a declining answer when none.
#include <atomic>
#include <iostream>

#include "platform/base/codepage.h"
#include "platform/vm/capi.h"
#include "platform/vm/code.h"
#include "platform/vm/dbghooks.h"

using namespace zorv;
using namespace zorv::vm;
using namespace zorv::vm::capi;

const char zorv::vm::capi::kMsgBoxPart = 0;

namespace {
std::atomic<VMMsgBoxHandler> g_msgBoxHandler{nullptr};
}  // namespace

extern "C" {

ZORVVM_API void vmSetMsgBoxHandler(VMMsgBoxHandler handler) { g_msgBoxHandler.store(handler, std::memory_order_release); }

// Without a handler (the debugger's, or the window layer's) nobody sees the box: it answers the choice that declines (Cancel, No, Abort;
// OK when that is the only button) and says so in the log, so no script takes a "yes" that
// nobody gave.
ZORVVM_API int MsgBox(const char* text, const char* caption, int type) {
  if (VMDebugHooks* h = g_debugHooks.load())
    if (h->msgBox) return h->msgBox(text, caption, type);
  if (VMMsgBoxHandler show = g_msgBoxHandler.load(std::memory_order_acquire)) return show(text, caption, type);
  enum { kOk = 1, kCancel = 2, kAbort = 3, kNo = 7 };
  int answer;
  const char* name;
  switch (type & 0x0F) {
    case 1:  // OK, Cancel
    case 3:  // Yes, No, Cancel
    case 5:  // Retry, Cancel
    case 6: answer = kCancel, name = "Cancel"; break;  // Cancel, Try again, Continue
    case 4: answer = kNo, name = "No"; break;         // Yes, No
    case 2: answer = kAbort, name = "Abort"; break;   // Abort, Retry, Ignore
    default: answer = kOk, name = "OK"; break;
  }
  std::cerr << "MsgBox without a handler answered " << name << ": "
            << base::cp1251ToUtf8(caption ? caption : "") << ": " << base::cp1251ToUtf8(text ? text : "")
            << std::endl;
  return answer;
}

ZORVVM_API int dbgMsgBox(const char* text) { return MsgBox(text, "Debug", 0); }

}  // extern "C"
