#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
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

// Runs `work` in a child process that exits with 0 when it returns and 1 when it throws, and never
// outlives a failed parent by more than `seconds`; returns the child's pid.
template <class F>
pid_t forkWorker(F work, unsigned seconds = 60) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(seconds);
    int rc = 0;
    try {
      work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
      rc = 1;
    }
    _exit(rc);
  }
  return pid;
}

inline bool exitedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace zorv::dbf::test
