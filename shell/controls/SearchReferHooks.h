// The places where the desktop program does a search or a reference itself: the grid's script
// search menu, the reference edit's list and the reference caller's grid list. Empty in the
// library form, which hands all three to the script; the program sets them at start.
#pragma once
#include <cstdint>
#include <functional>

namespace zorv {

class xbGrid;
class xbLabelEditRefer;
class xbReferCaller;

struct SearchReferHooks {
  // The whole search over the search menu object `menuObject` of the window's `formObject`.
  std::function<void(xbGrid& grid, int32_t formObject, int32_t menuObject)> scriptGridSearch;
  // The reference edit's road after its button events (`typed`: run for a typed text); sets
  // `cancel` when nothing was chosen. False when the edit is none of the program's (no table or
  // list, or not on a script or search window): the shared road then runs.
  std::function<bool(xbLabelEditRefer& edit, bool typed, bool& cancel)> referEdit;
  // The reference caller's grid list; true when a record was chosen.
  std::function<bool(xbReferCaller& caller)> referCallerGrid;
};

SearchReferHooks& ProgramSearchReferHooks();

}  // namespace zorv
