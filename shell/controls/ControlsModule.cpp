/*
 * Connects the controls to the shell's core at start: the colour scheme and classes first, then
 * the message dialog's functions, its font setter and the editor hooks.
 */
#include "shell/controls/ControlsModule.h"

#include "shell/controls/EditorHooks.h"
#include "shell/controls/Registration.h"
#include "shell/controls/Styles.h"
#include "shell/controls/fDialog.h"
#include "shell/core/Neighbours.h"
#include "shell/core/MessageDialogs.h"

namespace zorv {

void InitControls() {
  InitColorScheme();
  RegisterClasses();
  MessageDialogWindow& dialogs = MessageDialogs();
  dialogs.Show = TfrmDialog::Execute;
  dialogs.ShowEx = TfrmDialog::ExecuteEx;
  Neighbours().Scripts.SetMessageFont = SetMessageDialogFont;
  InstallEditorHooks();
}

}  // namespace zorv
