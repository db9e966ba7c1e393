// Registers the controls of this library with the class registry, so form texts build them.
#pragma once

namespace zorv {

void RegisterZcoClasses();

}  // namespace zorv
