// STR, VAL and ROUND as scripts see them, through the C interface: the family's default widths,
// every digit of the double, rounding half away from zero.
#include <gtest/gtest.h>

#include <string>

#include "platform/vm/zorvvm.h"
#include "vmtest.h"

namespace {

using zorv::vm::testing::ScriptFolder;

TEST(VmNumbers, StrValAndRoundGiveTheFamilysTexts) {
  struct Case {
    const char* expr;
    const char* text;
  } cases[] = {
      {"Str(15.0)", "        15.0"},
      {"Str(4/2)", "         2"},
      {"Str(-Val(\"10\"))", "       -10"},
      {"Str(7,0)", "         7"},
      {"Str(1234,3)", "***"},
      {"Str(123456789012.3456,20,4)", "   123456789012.3456"},
      {"Str(2.675,10,2)", "      2.68"},
      {"Str(-2.5,3)", " -3"},
      {"Str(Round(1.15*3,1),5,1)", "  3.5"},
      {"Str(Val(Chr(13)+Chr(10)+Chr(9)+\"  42.5\"),6,2)", " 42.50"},
      {"LTrim(Str(10/4))", "2.50"},
      {"Transform(2.675,\"999.99\")", "  2.68"},
  };
  std::string module;
  int n = 0;
  for (const Case& c : cases) module += "FUNCTION N" + std::to_string(++n) + "()\nRETURN " + c.expr + "\n\n";
  ScriptFolder folder;
  folder.write("num.prg", module);
  vmSetScriptPath(folder.path().c_str());
  DynVMSession* vm = dynvmCreate(0, 2);
  ASSERT_EQ(RunBdllFunction(vm, "num N1"), 0) << vmLastError(vm);  // loads the module
  n = 0;
  for (const Case& c : cases) {
    std::string fn = "N" + std::to_string(++n);
    intptr_t r = zorv::vm::testing::call0(vm, fn.c_str());
    std::string text = r ? reinterpret_cast<const char*>(r) : "<none>";  // valid until the next call
    EXPECT_STREQ(vmLastError(vm), "") << c.expr;
    EXPECT_EQ(text, c.text) << c.expr;
  }
  dynvmSessionDestroy(vm);
}

}  // namespace
