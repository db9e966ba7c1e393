// The desktop program's searches and reference lists in place of the library form's script roads.
#pragma once

namespace zorv {

// Sets the shell's hooks: the grid's script search menu, the reference edit's list and the
// reference caller's grid list. A failure shows its message and leaves the data where it was.
void InstallSearchAndReferForms();

}  // namespace zorv
