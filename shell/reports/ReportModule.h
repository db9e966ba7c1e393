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
// The preview's ruler line: the controls' ruler (TzcoRuler), in every preview made from now on.
void InstallPreviewRuler();
// What the shell's report windows draw with and show: the text metrics of real fonts for
// stretching, the engine's pictures and the shell's own (palette, tools).
void InstallReportLook();

}  // namespace zorv
