// The shell's modules wired into the core in one place, for both deliverables: the controls, the
// run-time forms, the console-mode script windows, the host callbacks, the login dialog with the
// administration windows and the report store, and what the form in use has in its own way.
#pragma once

namespace zorv {

// Wires every neighbour of the core (SetShellForm first). Called once when the deliverable loads,
// before any window exists; the program adds its own modules before it.
void InstallShellModules();

}  // namespace zorv
