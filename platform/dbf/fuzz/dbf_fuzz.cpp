// A table's three files from one input: a 4-byte little-endian length of the .dbf part, a 4-byte
// length of the .fpt part, the two parts, and the rest as the .cdx. The files are opened and read
// whole, once as they are and once with damaged indexes rebuilt; any Error is a fine answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmake/fuzz_file.h"
#include "readall.h"

namespace {

uint32_t length(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return -1;
  std::string_view rest(reinterpret_cast<const char*>(data) + 8, size - 8);
  std::string_view dbf = rest.substr(0, length(data));
  rest.remove_prefix(dbf.size());
  std::string_view fpt = rest.substr(0, length(data + 4));
  rest.remove_prefix(fpt.size());
  const std::string base = zorv::fuzz::inputFile("f.dbf", dbf);
  zorv::fuzz::inputFile("f.fpt", fpt);
  zorv::fuzz::inputFile("f.cdx", rest);
  using namespace zorv::dbf;
  for (bool repair : {false, true}) {
    OpenOptions oo;
    oo.mode = OpenMode::Exclusive;
    oo.repairIndexes = repair;
    try {
      test::readAll(base, oo);
    } catch (const Error&) {
    }
  }
  return 0;
}
