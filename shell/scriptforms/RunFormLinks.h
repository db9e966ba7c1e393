// Where the run-time forms plug into the shell: the main window's hooks for script forms (showing,
// named actions, user filters, the Cancel button its mouse hook reads) and the host callbacks'
// services (a form built from form text, a widget as a script form, spreadsheet opening).
#pragma once

namespace zorv {

// Installs the run-time forms into the shell core's neighbours and the host callbacks' services.
// Called once by each deliverable at start, on the UI thread, before scripts run.
void InstallRunFormLinks();

}  // namespace zorv
