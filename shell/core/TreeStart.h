// The start of tree tasks (TfrmTree::StartForm, in TreeStart.cpp) and what it shares: the report
// variables around a report, a node's parameter text as one array, and RunBlueFunction.
#pragma once
#include <chrono>
#include <string>

#include "platform/vm/zorvvm.h"

namespace zorv {

// A node's parameters as one array of the shell's session: the text must be exactly one array
// literal (braces added when it has none), so it cannot reach past it. A grip the caller releases
// (xItemRelease); null when the text is no array or there is no session. `arrayText` receives the
// text that was compiled.
VMItem* ParametersArray(const std::string& params, std::string* arrayText = nullptr);

// Opens a module's form in the shell's own session as the program form does, without the bridge:
// RunForm(module without extension, .T., the parameters as an array or "", NIL, modal, k2).
// Parameters that are no array stop it with a warning.
void RunModuleForm(const std::string& module, const std::string& params, bool modal, int32_t k2);

// The public variables the report scripts expect, made before and cleared after a report.
void PrepareReportVars();
void ReleaseReportVars();

// Runs the main function's block with `params` in a new script thread, serving the UI thread's
// requests meanwhile, and answers the text the script left under "FROM_FR" (empty otherwise).
std::string RunBlueFunction(const std::string& params);

// Waits for a script thread until `deadline` (none by default), serving the UI thread meanwhile:
// the script's host callbacks reach it. True when the thread ended.
bool WaitServingUi(void* thread, std::chrono::steady_clock::time_point deadline =
                                     std::chrono::steady_clock::time_point::max());

// Asks the tree's tasks still running on their script threads to stop and waits for them (at most
// `boundMs`, serving the UI thread meanwhile, as they may be waiting on it). True when none runs
// any more: only then may the data module and the script libraries go.
bool EndTaskThreads(int boundMs);
// How long the shell's end waits for them: a script asked to stop ends at its next statement,
// one in a call to a gone server once the call has failed.
inline constexpr int kTaskEndBoundMs = 20000;

}  // namespace zorv
