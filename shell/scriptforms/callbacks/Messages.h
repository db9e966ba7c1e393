// The UI-thread side of the message, busy-panel and long-operation callbacks: what the main
// window's request handler runs for kinds 38, 39, 41 and 42, and what its close query asks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/vm/hostcatalogue.h"

namespace zorv::hostcb {

// Windows MessageBox flags on the shell's message dialog: every button set (MB_OK ..
// MB_CANCELTRYCONTINUE), the default button (MB_DEFBUTTON1 .. 4) and the icon; the Windows button
// code of the answer (IDOK 1 .. IDCONTINUE 11), 0 on a failure (logged).
int32_t MBox(const std::string& caption, const std::string& text, int32_t flags);

// The busy panel of a form (0: a borderless window of its own, centred, with the other windows
// disabled until it is hidden). UI thread.
void ShowBusyPanel(dsfunc::ObjectId form, const std::string& text);
void HideBusyPanel(dsfunc::ObjectId form);
bool IsBusyPanel(dsfunc::ObjectId form);

// 0 no long operation, 1 one runs (10 minutes or less), 2 for longer.
uint8_t LongTimeModeState();
void LongTimeModeOff();
// Tests fix the clock of the long-operation mode (milliseconds; null: the system's).
void SetLongTimeClock(std::function<int64_t()> clock);

}  // namespace zorv::hostcb
