// A shell with a script session of its own for each test, over the modules of tests/scripts (the
// VM compiles a module once per process, so the modules are fixed texts).
#pragma once
#include <string>
#include <vector>

#include "platform/vm/zorvvm.h"
#include "shell/core/ScriptCall.h"
#include "shelltest.h"

namespace zorv::testing {

// The text the scripts keep in the shared data under `name`; empty for anything else.
inline std::string SharedText(const char* name) {
  SharedDataLock();
  int32_t type = 0;
  void* v = SharedDataGet(0, name, &type);
  std::string text = type == 3 && v ? static_cast<const char*>(v) : "";
  SharedDataUnLock();
  return text;
}

class ScriptSessionTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    vmSetScriptPath(ZORV_SHELL_SCRIPTS);
    vm = dynvmCreate(0, 2);
    ASSERT_NE(vm, nullptr);
    ActiveConfig.RTVM = vm;
  }
  void TearDown() override {
    for (int32_t id : objects) xbsReleaseObject(id);
    ActiveConfig.RTVM = nullptr;
    dynvmSessionDestroy(vm);
    ShellTest::TearDown();
  }
  // Loads a module of tests/scripts: every module has a function Loaded() answering 1.
  void Load(const std::string& module) {
    ASSERT_EQ(RunBdllFunction(vm, (module + " Loaded").c_str()), 1) << vmLastError(vm);
  }
  // A new script object made by a plain function, registered in the shell's table.
  int32_t NewObject(const std::string& function, const std::vector<XbsArg>& args = {}) {
    intptr_t item = 0;
    xbsCallMethod(0, function, args, {}, {}, item);
    int32_t id = xbsRegisterObject(reinterpret_cast<VMItem*>(item));
    if (id) objects.push_back(id);
    return id;
  }
  DynVMSession* vm = nullptr;
  std::vector<int32_t> objects;
};

}  // namespace zorv::testing
