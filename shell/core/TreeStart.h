// The start of tree tasks (TfrmTree::StartForm, in TreeStart.cpp) and what it shares: the report
// variables around a report, a node's parameter text as one array, and RunBlueFunction.
#pragma once
#include <string>

#include "platform/vm/zorvvm.h"

namespace zorv {

// A node's parameters as one array of the shell's session: the text must be exactly one array
// literal (braces added when it has none), so it cannot reach past it. A grip the caller releases
// (xItemRelease); null when the text is no array or there is no session. `arrayText` receives the
// text that was compiled.
VMItem* ParametersArray(const std::string& params, std::string* arrayText = nullptr);

// The public variables the report scripts expect, made before and cleared after a report.
void PrepareReportVars();
void ReleaseReportVars();

// Runs the main function's block with `params` in a new script thread, serving the UI thread's
// requests meanwhile, and answers the text the script left under "FROM_FR" (empty otherwise).
std::string RunBlueFunction(const std::string& params);

}  // namespace zorv
