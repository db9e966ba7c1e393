// Helpers of the fuzz targets. For a reader that takes a file name: the input written to a file in
// one temporary folder of the run (under $TMPDIR, else /tmp; removed at exit), the same name
// overwritten for every input. tools/fuzz points TMPDIR at /dev/shm, where syncs cost nothing.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::fuzz {

inline const std::string& runFolder() {
  struct Folder {
    std::string path;
    Folder() {
      const char* top = std::getenv("TMPDIR");
      std::string tmpl = std::string(top && *top ? top : "/tmp") + "/zorvfuzzXXXXXX";
      const char* made = mkdtemp(tmpl.data());
      if (!made) std::abort();
      path = made;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

// Writes `bytes` as `name` in the run's folder and answers its path.
inline std::string inputFile(std::string_view name, std::string_view bytes) {
  std::string path = runFolder() + "/" + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) std::abort();
  return path;
}

// The input cut at its line feeds (for readers of one line: macros, memo lines).
inline std::vector<std::string_view> lines(std::string_view in) {
  std::vector<std::string_view> out;
  for (size_t start = 0; start <= in.size();) {
    size_t end = in.find('\n', start);
    if (end == std::string_view::npos) end = in.size();
    out.push_back(in.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace zorv::fuzz
