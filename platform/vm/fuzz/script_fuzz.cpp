// Script sources and macro texts as other people and other versions wrote them: the bytes
// preprocessed and compiled as a module, then each line compiled as a macro expression in a module
// of its own. XbError (with line and column) is the fine way to refuse a text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "cmake/fuzz_file.h"
#include "platform/vm/code.h"
#include "platform/xbase/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorv;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  try {
    (void)vm::compileSource("FUZZ", "fuzz.prg", in);
  } catch (const xbase::XbError&) {
  }
  static const std::shared_ptr<vm::Module> host = vm::compileSource("MACROS", "macros.prg", "");
  for (std::string_view line : fuzz::lines(in)) {
    try {
      (void)vm::compileExpression(*host, line);
    } catch (const xbase::XbError&) {
    }
  }
  return 0;
}
