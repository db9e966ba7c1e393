// The start of the controls with the shell module: the colour scheme, the form-file vocabulary,
// the message dialog window and its font.
#pragma once

namespace zorv {

// Once, by the deliverable before its first window; FreeColorScheme undoes the scheme.
void InitControls();

}  // namespace zorv
