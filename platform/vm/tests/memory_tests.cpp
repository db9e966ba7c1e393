// Memory of a long session: the cycle collector keeps a session that builds and drops structures
// referring to themselves within a fixed amount of memory, and what is still referred to
// survives; texts compiled at run time are kept for a bounded number of recent texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/vm/code.h"
#include "platform/vm/zorvvm.h"
#include "scriptcase.h"

namespace {

using zorv::vm::Session;

const char* kCycles = R"(
CLASS Node
  DATA parent
  DATA children INIT {}
  DATA name INIT ""
  METHOD Add(o) INLINE AAdd(::children, o), o:parent := Self, o
ENDCLASS

// parents and children that refer to each other, arrays that hold themselves, blocks whose
// captured variable holds the block, objects whose block refers back to them
FUNCTION Churn(n)
  LOCAL i, p, a, b, o
  FOR i := 1 TO n
    p := Node():New()
    p:name := Replicate("p", 100)
    p:Add(Node():New())
    a := {i, Space(50)}
    AAdd(a, a)
    b := {|| b}
    o := Node():New()
    o:parent := {|| o:name}
  NEXT
RETURN n

FUNCTION Keep()
  PUBLIC pKept := Node():New()
  pKept:name := "root"
  pKept:Add(Node():New()):name := "child"
RETURN NIL

FUNCTION Kept()
RETURN pKept:name + "/" + pKept:children[1]:name + "/" + pKept:children[1]:parent:name

FUNCTION Sorted()
  LOCAL a := {}, i
  FOR i := 1 TO 3000
    AAdd(a, {3000 - i, {i}})
    ATail(a)[2] := ATail(a)
  NEXT
  ASort(a, , , {|x, y| Churn(1), x[1] < y[1]})
RETURN Str(a[1][1], 1) + Str(a[3000][1], 5) + IIF(a[1][2] == a[1], " cyclic", " broken")

FUNCTION ManyMacros(n)
  LOCAL r := 0
  PRIVATE i
  FOR i := 1 TO n
    r += &("i + " + LTrim(Str(i)))
  NEXT
RETURN r

FUNCTION KeepBlockFromText()
  PUBLIC pDouble := &("{|x| x * 2}")
RETURN NIL

FUNCTION MakeCycle()
  LOCAL a := {1}
  AAdd(a, a)
RETURN a

FUNCTION BlockLoop(n)
  LOCAL r := 0
  AEval(Array(n), {|| r += Churn(1)})
RETURN r
)";

class VmMemory : public zorv::vm::testing::ScriptCases {
 protected:
  void SetUp() override {
    load("cycles", kCycles);
    vm = ScriptCases::vm();
    ASSERT_EQ(RunBdllFunction(vm, "cycles Keep"), 0) << vmLastError(vm);
  }
  int churn(const char* fn, int n) {
    return int(ExecuteMethod(vm, nullptr, nullptr, fn, "%i", n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  }
  const zorv::xbase::Heap& heap() const { return Session::from(vm)->heap; }
  DynVMSession* vm = nullptr;
};

TEST_F(VmMemory, ALongSessionBuildingAndDroppingCyclesStaysWithinAFixedBound) {
  // one round drops 100,000 containers in cycles (parents and children, arrays that hold
  // themselves, each with its text); without a collector forty rounds would keep four million
  const size_t bound = 4u << 20;
  size_t most = 0;
  for (int round = 0; round < 40; ++round) {
    ASSERT_EQ(churn("Churn", 20000), 20000) << vmLastError(vm);
    most = std::max(most, heap().bytes());
    ASSERT_LT(heap().bytes(), bound) << "round " << round << ", " << heap().objects() << " objects";
  }
  EXPECT_GT(most, 0u);
  EXPECT_STREQ(EvalString(vm, "Kept()"), "root/child/root");  // still referred to: kept
}

TEST_F(VmMemory, BlocksThatRunLongWithoutAStatementStillLetTheCollectorRun) {
  ASSERT_EQ(churn("BlockLoop", 200000), 200000) << vmLastError(vm);
  EXPECT_LT(heap().bytes(), 4u << 20);
}

TEST_F(VmMemory, ValuesALibraryFunctionIsWorkingOnSurviveCollectionsItsBlockRuns) {
  EXPECT_STREQ(EvalString(vm, "Sorted()"), "0 2999 cyclic") << vmLastError(vm);
  EXPECT_STREQ(EvalString(vm, "Kept()"), "root/child/root") << vmLastError(vm);
}

TEST_F(VmMemory, ItemsHeldByACallerSurviveAndEndWithTheSession) {
  intptr_t made = ExecuteMethod(vm, nullptr, nullptr, "MakeCycle", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0);
  VMItem* grip = gcGripGet(vm, reinterpret_cast<VMItem*>(made));  // the only reference from outside
  ASSERT_NE(grip, nullptr) << vmLastError(vm);
  ASSERT_EQ(churn("Churn", 20000), 20000) << vmLastError(vm);
  EXPECT_EQ(itemSize(grip), 2u);
  EXPECT_EQ(arrayGetNI(grip, 1), 1);
}

TEST_F(VmMemory, TextsCompiledAtRunTimeAreKeptForTheRecentOnesAndWhileInUse) {
  auto module = zorv::vm::Vm::instance().loadModule("cycles");
  ASSERT_EQ(RunBdllFunction(vm, "cycles KeepBlockFromText"), 0) << vmLastError(vm);
  std::weak_ptr<const zorv::vm::DynamicCode> first = zorv::vm::compileExpression(*module, "1 + 1");
  ASSERT_FALSE(first.expired());
  // 5,000 different texts "i + <i>"
  EXPECT_EQ(churn("ManyMacros", 5000), 5000 * 5001) << vmLastError(vm);
  {
    std::lock_guard lock(module->dynMutex);
    EXPECT_LE(module->dynamicRecent.size(), zorv::vm::Module::kDynamicTexts);
    EXPECT_EQ(module->dynamicByText.size(), module->dynamicRecent.size());
  }
  EXPECT_TRUE(first.expired());  // pushed out and used by nothing
  // a block made from a text pushed out long ago keeps its code
  EXPECT_STREQ(EvalString(vm, "Eval(pDouble, 21)"), "        42") << vmLastError(vm);
}

}  // namespace
