// Script arrays as the platform's variant arrays: some script methods answer with an array item
// (the grid search window asks a script object for its search fields this way), which the shell
// turns into a nested variant, element by element, through the VM's item functions.
#pragma once
#include <vector>

#include "platform/data/value.h"
#include "platform/vm/zorvvm.h"

namespace zorv {

// Unassigned, a value, or an array of variants (elements counted from 0).
struct ScriptVariant {
  data::Value value;
  std::vector<ScriptVariant> elements;
  bool isArray = false;
  bool IsEmpty() const { return !isArray && data::IsNull(value); }
};

// Converts the array item of the shell's session into `result`: an empty array gives an empty
// (unassigned) result; element k is the array's element k + 1 by the VM's type letter: A nested,
// C M Q W text, D date, F N Y float, I integer, L logical, B O the number of a grip in the
// shell's table of script objects (xbsRegisterObject; the caller releases it), anything else
// empty. An array nested deeper than 64 levels (one that holds itself), or one of more than
// 4194304 elements with all its nested ones, throws std::runtime_error with a message for the
// user; nothing is cut. Runs with the session to itself (ScriptCall.h).
void ItemArrayToVariant(DynVMSession* vm, VMItem* array, ScriptVariant& result);

}  // namespace zorv
