// The dialog "Свойства предприятия": the enterprise, the user, the role, the database folder and
// the start of the accounting period, which the scripts give: the shell's own session, or the
// script of a console-mode window through the bridge.
#pragma once
#include <string>

struct DynVMSession;

namespace zorv {

// The period start as the dialog shows it ("dd.mm.yyyy" from the shell's session); the dialog is
// shown modally. `vm` null asks the shell's session, else that session's script.
std::string ShowEntProperties(DynVMSession* vm);
// "YYYYMMDD" as "DD.MM.YYYY"; a shorter text as it is.
std::string PeriodText(const std::string& yyyymmdd);
// How long the dialog waits for a script's answer.
constexpr int kPeriodWaitMs = 30000;

}  // namespace zorv
