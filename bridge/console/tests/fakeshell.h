// A recording stand-in for the shell's module: it exports every host callback of the catalogue
// (and VM_TERM), writes each call with its exact arguments into a list, and answers what the test
// set up. Texts are recorded in UTF-8, quoted; a null text as null.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/vm/zorvvm.h"

#define FAKESHELL_API __attribute__((visibility("default")))

namespace fakeshell {

struct Setup {
  std::map<std::string, int64_t> answers;       // integer answers by export name (default 0)
  std::map<std::string, std::string> texts;     // text answers (Windows-1251): heap texts, copied texts
  std::map<std::string, int32_t> cells;         // values the export writes into its cells
  double calculator = 0;                        // DShowCalculator's new value
  std::string procedureAnswer;                  // DExecuteSP's rewrite of the block
  std::function<int32_t(DynVMSession*)> callGray;
  std::function<uint32_t(int32_t, const char*, const char*, int32_t)> runGray;
};

// Clears the record and the setup.
FAKESHELL_API void Reset();
FAKESHELL_API Setup& Configure();
// The calls since the last Reset or TakeCalls, "Name(arg, arg)".
FAKESHELL_API std::vector<std::string> TakeCalls();
// Adds a line of the test's own (what a fake of another part saw) to the record, in call order.
FAKESHELL_API void Note(const std::string& line);

}  // namespace fakeshell
