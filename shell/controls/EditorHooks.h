// What the main window's application hook asks of the shell's edits: which widget is a shell
// edit, its value check, its editor's ellipsis button, and the lookup editor's exclusion
// rectangles for a click towards the form's Cancel button or the previous control.
#pragma once

namespace zorv {

// Fills the shell core's editor hooks; called by InitControls.
void InstallEditorHooks();

}  // namespace zorv
