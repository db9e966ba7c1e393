// The typed registry behind EXECUTESHELLMETHOD: every host callback of the catalogue with its
// argument list, so a script's values are converted to exactly the types the export takes and a
// call that does not match is refused before anything is called.
#pragma once
#include <string>
#include <string_view>

#include "platform/vm/zorvvm.h"

namespace zorv::bridge {

// What the script asked the answer to be (EXECUTESHELLMETHOD's second parameter).
enum ResultAs : int { kResultNothing = 0, kResultInt = 1, kResultDouble = 2, kResultText = 3, kResultLogical = 4 };

struct ShellMethod {
  const char* name;
  int arity;
  // Converts the script's parameters from `first` on, calls `fn`, writes by-reference values back
  // and puts the answer into the return item as `as` says. "" when it was called; otherwise why
  // it was refused (then nothing was called).
  std::string (*call)(void* fn, DynVMSession* vm, int first, int as);
};

// The entry of that exact name; null when the catalogue has none.
const ShellMethod* FindShellMethod(std::string_view name);

}  // namespace zorv::bridge
