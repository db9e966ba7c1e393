// The shell's controls under the names form texts use, for the run-time forms: every class is now
// the real control of shell/controls; RegisterStandInControls stays as the forms' one call that
// makes sure they are registered.
#pragma once
#include "shell/controls/DataSource.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbCheckBox.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbLabel.h"
#include "shell/controls/xbLabelEditButton.h"
#include "shell/controls/xbPageControl.h"
#include "shell/controls/xbPopupButton.h"
#include "shell/controls/xbRadioButton.h"
#include "shell/controls/xbReferCaller.h"

namespace zorv {

// Registers the controls the run-time forms build (idempotent).
void RegisterStandInControls();

}  // namespace zorv
