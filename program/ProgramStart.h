// The desktop program's own start: it owns the shell's script session ("gray" VM) itself, logs in
// and runs the main script after each login, and ends without an outside host.
#pragma once

namespace zorv {

// The whole run on the program's main thread (the Qt application exists).
void ProgramStartConsole();
// The program's own ways in the shell's shared windows and controls.
void InstallProgramVariants();
// Lets the user pick the forms folder; false when cancelled.
bool ShowFormsDialog();

}  // namespace zorv
