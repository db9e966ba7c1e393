// Helpers of the VM tests: a temporary script folder.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zorv::vm::testing {

// Gives a test its own temporary directory for script files and removes it with its contents at
// the end, while call0 runs a script function without arguments.
class ScriptFolder {
 public:
  ScriptFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zorvvm-XXXXXX").string();
    // mkdtemp writes the final name into the template itself, so it needs a writable string.
    path_ = mkdtemp(tmpl.data());
  }
  ~ScriptFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << text;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The result is a plain number or, for text, a pointer held in the integer.
inline intptr_t call0(DynVMSession* vm, const char* fn) {
  return ExecuteMethod(vm, nullptr, nullptr, fn, "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

}  // namespace zorv::vm::testing
