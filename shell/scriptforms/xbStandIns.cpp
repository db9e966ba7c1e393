/*
 * Forwards the run-time forms' registration call to the shell's shared RegisterClasses.
 */
#include "shell/scriptforms/xbStandIns.h"

#include "shell/controls/Registration.h"

namespace zorv {

// No guard here: repeated calls rely on RegisterClasses tolerating them.
void RegisterStandInControls() { RegisterClasses(); }

}  // namespace zorv
