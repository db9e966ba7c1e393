// How a script thread reaches the main window with a UI request (message 0x4CF): the record goes by
// address to the main window's handler on the UI thread. A sent request waits for the answer; a
// posted one (kind 18, the report designer) returns at once with a completion that tells when the
// handler has written the record's answer, whether or not the sender already waits on it.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/dispatcher.h"

namespace zorv {

struct TTHVar;

// The handler's answer; 0 when there is no main window or UI thread. The record must live until
// the call returns.
intptr_t SendUIRequest(TTHVar& request, intptr_t subCode = 0);
// The record must live until the completion is done or cancelled.
std::shared_ptr<ui::Completion> PostUIRequest(TTHVar& request, intptr_t subCode = 0);

}  // namespace zorv
