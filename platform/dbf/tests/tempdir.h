#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zorv::dbf::test {

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/zorvdbfXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline std::vector<char> readFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& p, const std::vector<char>& d) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(d.data(), static_cast<std::streamsize>(d.size()));
}

// Output of a command, or nullopt-like empty with ok=false when it fails to run.
inline bool runCapture(const std::string& cmd, std::string& out) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char buf[4096];
  size_t n;
  out.clear();
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return pclose(p) == 0;
}

inline bool havePythonDbf() {
  std::string out;
  return std::filesystem::exists("/usr/bin/python3") && runCapture("/usr/bin/python3 -c 'import dbf' 2>/dev/null", out);
}

}  // namespace zorv::dbf::test
