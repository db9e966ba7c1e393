// The start and end of the shell's report side: the engine finds the host's exports (progress bar,
// wait window) by name in the shell's own module, and the system's function library is registered.
// The shell calls StartReportModule once its neighbours (the report environment, the script call)
// are in place, and EndReportModule when it ends.
#pragma once

namespace zorv {

void StartReportModule();
void EndReportModule();

// The resolver alone: names looked up in the module that holds this code (the program or
// libzorv5.so).
void InstallReportHostResolver();

}  // namespace zorv
