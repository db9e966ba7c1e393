// Registration of the data-aware controls of the second group: grid, label, memo and the rest.
#pragma once

namespace zorv {

// Called once by RegisterClasses.
void RegisterControlsB();

}  // namespace zorv
