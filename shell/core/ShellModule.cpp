/*
 * Finds the module that contains this code and the path of the running program, and keeps the
 * process's argument vector for later readers.
 */
#include "shell/core/ShellModule.h"

#include <filesystem>

#include "platform/base/module.h"
#include "platform/base/paths.h"

namespace zorv {
namespace {

int argCount = 0;
char** argValues = nullptr;

}  // namespace

void* ShellModuleHandle() {
  static base::Module self = base::Module::ofAddress(reinterpret_cast<const void*>(&ShellModuleHandle));
  return self.nativeHandle();
}

std::string HostProgramPath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string HostProgramName() { return base::fileName(HostProgramPath()); }

void SetProcessArguments(int argc, char** argv) {
  argCount = argv ? argc : 0;
  // The pointer is kept, not a copy, so a caller that overwrites an argument changes the process's
  // own memory.
  argValues = argv;
}

int ProcessArgumentCount() { return argCount; }

char* ProcessArgument(int index) { return index >= 0 && index < argCount ? argValues[index] : nullptr; }

}  // namespace zorv
