// Cube description files as scripts write them: the bytes loaded as the description, every field
// read back. Z5ShowWarning (the user's text) is the fine way to refuse a description.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmake/fuzz_file.h"
#include "shell/controls/DCManager.h"
#include "shell/core/Z5ErrorLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorv;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  TDCManager manager;
  try {
    manager.Load(fuzz::inputFile("cube.ini", in));
  } catch (const Z5ShowWarning&) {
    return 0;
  }
  TDCField field;
  for (int i = 1; i <= manager.FieldsCount(); ++i) (void)manager.GetField(i, field);
  return 0;
}
