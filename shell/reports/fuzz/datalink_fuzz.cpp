// Data-link files and connection strings as report templates and other installations bring them:
// the bytes as the data-link file "link.udl" (in the current folder, so a file may name itself or
// its neighbour "other.udl", which holds the same bytes), the string it holds taken apart, its
// password masked and restored, and where it points. std::runtime_error (with the user's text) is
// the fine way to refuse.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cmake/fuzz_file.h"
#include "shell/reports/frADOConnection.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (::chdir(zorv::fuzz::runFolder().c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorv;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::inputFile("link.udl", in);
  fuzz::inputFile("other.udl", in);
  std::string text;
  try {
    text = ReadDataLinkFile(path);
  } catch (const std::runtime_error&) {
    text = std::string(in);
  }
  (void)ParseConnectionString(text);
  const std::string masked = MaskConnectionPassword(text);
  (void)RestoreConnectionPassword(masked, text);
  (void)WithoutConnectionPassword(text);
  for (const std::string& s : {text, "FILE NAME=" + path}) {
    try {
      (void)ConnectionLocation(s);
    } catch (const std::runtime_error&) {
    }
  }
  return 0;
}
