/*
 * Holds the one shared table of hooks, created empty on first use.
 */
#include "shell/controls/ControlVariants.h"

namespace zorv {

TControlVariants& ControlVariants() {
  static TControlVariants variants;
  return variants;
}

}  // namespace zorv
