// Archives as users bring them to the restore: the bytes as a zip file, its comment read and
// every entry extracted into an empty folder (no password, then a wrong one). A result code is
// the answer; nothing may land outside the folder. A stop after 16 MB keeps a run's disk use small.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "cmake/fuzz_file.h"
#include "platform/archive/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  using namespace zorv::archive;
  const std::string path =
      zorv::fuzz::inputFile("in.zip", std::string_view(reinterpret_cast<const char*>(data), size));
  std::string comment;
  bool encrypted = false;
  (void)readComment(path, &comment, &encrypted);
  const fs::path target = fs::path(zorv::fuzz::runFolder()) / "out";
  for (const char* password : {"", "wrong"}) {
    fs::create_directory(target);
    ExtractRequest r;
    r.archive = path;
    r.password = password;
    r.target = target.string();
    r.progress = [](int64_t done, int64_t) { return done > (16 << 20) ? -1 : 0; };
    (void)extract(r);
    // Only the target folder may have changed: the run folder holds the input and the target.
    for (const auto& entry : fs::directory_iterator(zorv::fuzz::runFolder()))
      if (entry.path() != target && entry.path() != fs::path(path)) std::abort();
    fs::remove_all(target);
  }
  return 0;
}
