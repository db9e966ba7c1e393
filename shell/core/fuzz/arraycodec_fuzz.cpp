// Array strings as scripts and stored report data hand them over: parsed whole, read element by
// element through the offset tables, and written back. The codec's own errors and the platform's
// list-index errors are fine answers; a string that parses writes and parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "shell/core/zalArraysFuncs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorv;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  try {
    auto list = ReadArrayString(in);
    std::string again;
    try {
      again = WriteArrayString(*list);
    } catch (const EZorv5StrToArrException&) {
      return 0;  // too large for width 2: refused, not cut
    }
    // What the codec writes, it reads back: a string it cannot read again is lost data.
    try {
      if (!ReadArrayString(again)) std::abort();
    } catch (const std::exception&) {
      std::abort();
    }
  } catch (const EZorv5StrToArrException&) {
  } catch (const std::out_of_range&) {
  } catch (const std::invalid_argument&) {
  }
  for (const std::vector<int32_t>& path : {std::vector<int32_t>{}, {1}, {2}, {1, 1}, {2, 3, 1}}) {
    for (bool value : {false, true}) {
      try {
        (void)ArrayValueOrCount(in, path, value);
      } catch (const EZorv5StrToArrException&) {
      } catch (const std::out_of_range&) {
      } catch (const std::invalid_argument&) {
      }
    }
  }
  return 0;
}
