// Tables of script cases: each case is a function of one module, run through the C interface and
// described as "<type letter>:<value>" ("C:abc", "N:3", "L:.T.", "U:") or "E:<error number>".
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/vm/zorvvm.h"
#include "vmtest.h"

namespace zorv::vm::testing {

struct ScriptCase {
  const char* function;
  const char* expect;
};

inline std::string describeItem(VMItem* item) {
  std::string type = itemTypeStr(item);
  std::string out = type + ":";
  if (type == "C" || type == "M") {
    out += std::string(itemGetCPtr(item), itemGetCLen(item));
  } else if (type == "N") {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", itemGetND(item));
    out += buf;
  } else if (type == "L") {
    out += itemGetL(item) ? ".T." : ".F.";
  } else if (type == "D") {
    char buf[9];
    out += itemGetDS(item, buf);
  } else if (type == "A") {
    out += std::to_string(itemSize(item));
  }
  return out;
}

// Evaluates a call written out ("F(1, 2)") in a session; its result or its error as a description.
inline std::string runCall(DynVMSession* vm, const std::string& call) {
  VMItem* block = vmMakeCodeBlock(vm, ("{|| " + call + " }").c_str());
  if (!block) return std::string("E:") + std::to_string(vmLastErrorCode(vm)) + " " + vmLastError(vm);
  VMItem* result = xvmEvalBlock(vm, block);
  std::string text = result ? describeItem(result)
                            : std::string("E:") + std::to_string(vmLastErrorCode(vm));
  xItemRelease(vm, block);
  return text;
}

// Calls `function` without arguments.
inline std::string runCase(DynVMSession* vm, const std::string& function) { return runCall(vm, function + "()"); }

// A module of script cases in a folder of its own, and a session over it.
class ScriptCases : public ::testing::Test {
 protected:
  void load(const std::string& moduleName, const std::string& source) {
    folder_.write(moduleName + ".prg", source);
    vmSetScriptPath(folder_.path().c_str());
    vm_ = dynvmCreate(0, 2);
    ASSERT_EQ(RunBdllFunction(vm_, (moduleName + " __Loaded").c_str()), -1);  // compiles the module
    ASSERT_NE(std::string(vmLastError(vm_)).find("__LOADED"), std::string::npos) << vmLastError(vm_);
  }
  void TearDown() override {
    if (vm_) dynvmSessionDestroy(vm_);
  }
  void expectCases(const std::vector<ScriptCase>& cases) {
    for (auto& c : cases) EXPECT_EQ(runCase(vm_, c.function), c.expect) << c.function;
  }
  DynVMSession* vm() const { return vm_; }

 private:
  ScriptFolder folder_;
  DynVMSession* vm_ = nullptr;
};

}  // namespace zorv::vm::testing
