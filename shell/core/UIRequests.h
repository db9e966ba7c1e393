// How a script thread reaches the main window with a UI request (message 0x4CF): the record goes by
// address to the main window's handler on the UI thread. A sent request waits for the answer; a
// posted one (kind 18, the report designer) returns at once with a completion that tells when the
// handler has written the record's answer, whether or not the sender already waits on it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/dispatcher.h"

namespace zorv {

struct TTHVar;

// The handler's answer; 0 when there is no main window or UI thread. The record must live until
// the call returns.
intptr_t SendUIRequest(TTHVar& request, intptr_t subCode = 0);
// The record must live until the completion is done or cancelled.
std::shared_ptr<ui::Completion> PostUIRequest(TTHVar& request, intptr_t subCode = 0);

// The sub-code of a message box a script thread sends. While a lost connection's message and the
// login after it are up, the main window answers such a box kBoxLater at once rather than opening
// it over them; the sender waits until they are done and sends it again.
inline constexpr intptr_t kScriptThreadBox = 0x4D42;
inline constexpr intptr_t kBoxLater = INTPTR_MIN;

// A routine that answers one kind of request on the UI thread: `request` is the handler's copy of
// the sender's record, `caller` the sender's record itself (for the fields a request writes back),
// `subCode` the message's lParam. What it returns is the sender's answer.
using UIRequestRoutine = std::function<intptr_t(const TTHVar& request, TTHVar& caller, intptr_t subCode)>;

// Plugs a routine in for a kind of request: it answers in place of the main window's own handling
// of that kind (a kind the main window does not know answers 0 until a routine is plugged in). An
// empty routine takes the kind back. Any thread; a request being handled keeps the routine it found.
// Answers the routine that was plugged in before (empty when none).
UIRequestRoutine RegisterUIRequest(uint32_t kind, UIRequestRoutine routine);
// The routine plugged in for a kind; empty when none.
UIRequestRoutine FindUIRequest(uint32_t kind);

}  // namespace zorv
