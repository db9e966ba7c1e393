// A temporary folder with a small enterprise-like tree to archive, and helpers over the result.
#pragma once
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/archive/archive.h"
#include "platform/base/tests/tempdir.h"

namespace zorv::archive::testing {

using Files = std::map<std::string, std::string>;

// Every regular file under `folder` with its content, by "/"-separated relative name.
inline Files filesUnder(const std::string& folder) {
  Files out;
  for (auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      out[std::filesystem::relative(e.path(), folder).generic_string()] =
          std::string(std::istreambuf_iterator<char>(in), {});
    }
  return out;
}

// Bytes that deflate does not shrink much, so volume sizes are predictable.
inline std::string noise(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

}  // namespace zorv::archive::testing
