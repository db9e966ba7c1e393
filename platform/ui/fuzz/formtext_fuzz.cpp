// Form texts as other versions and editors leave them: parsed, then read into a component with
// every property error skipped, the way the run-time form loader goes on past unknown properties.
// FormError (with its line) is the only fine way to refuse a text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/components.h"
#include "platform/ui/formreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorv::ui;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)parseFormText(text);
  } catch (const FormError&) {
    return 0;
  }
  ReaderHooks hooks;
  hooks.onError = [](const FormError&) { return true; };
  hooks.onMissingMethod = [](Component&, std::string_view) { return true; };
  Component root;
  try {
    readComponent(root, text, hooks);
  } catch (const FormError&) {
  }
  return 0;
}
