// The language and its library as scripts of the family use them: tables of script cases run
// through the C interface, each with the result it must give.
#include "scriptcase.h"

namespace {

using zorv::vm::testing::ScriptCases;

// Natives that evaluate code blocks: the block runs while the native still reads its arguments.
const char* kBlocksInNatives = R"(
FUNCTION EvalCaptured()
  LOCAL r := "a"
RETURN Eval({|e| r}, 5)

FUNCTION EvalTwoArgs()
RETURN Eval({|a, b| a * b}, 6, 7)

FUNCTION EvalNested()
RETURN Eval({|x| Eval({|y| y + 1}, x) * 10}, 4)

FUNCTION AEvalSum()
  LOCAL n := 0
  AEval({1, 2}, {|x| x})
  AEval({1, 2, 3}, {|x, i| n += x * i})
RETURN n

FUNCTION AScanBlock()
RETURN AScan({1, 2, 3}, {|x, y| x == 3})

FUNCTION AScanAfterStart()
RETURN AScan({5, 6, 5, 6}, {|x| x == 5}, 2)

FUNCTION ASortBlock()
  LOCAL a := ASort({3, 1, 2}, , , {|x, y| x < y})
RETURN Str(a[1], 1) + Str(a[2], 1) + Str(a[3], 1)

FUNCTION ASortDescending()
  LOCAL a := {"b", "c", "a", "d"}
  ASort(a, , , {|x, y| x > y})
RETURN a[1] + a[2] + a[3] + a[4]

FUNCTION BlockMadeInBlock()
  LOCAL b := {|n| {|m| n + m}}
RETURN Eval(Eval(b, 1), 2)

FUNCTION NativeInArgs()
RETURN Len(AEval({1, 2, 3}, {|x| AAdd({}, x)}))
)";

class BlocksInNatives : public ScriptCases {
 protected:
  void SetUp() override { load("natblk", kBlocksInNatives); }
};

TEST_F(BlocksInNatives, ArgumentsStayAliveAndUnchangedWhileTheBlockRuns) {
  expectCases({
      {"EvalCaptured", "C:a"},
      {"EvalTwoArgs", "N:42"},
      {"EvalNested", "N:50"},
      {"AEvalSum", "N:14"},
      {"AScanBlock", "N:3"},
      {"AScanAfterStart", "N:3"},
      {"ASortBlock", "C:123"},
      {"ASortDescending", "C:dcba"},
      {"BlockMadeInBlock", "N:3"},
      {"NativeInArgs", "N:3"},
  });
}

}  // namespace

namespace {

using zorv::vm::testing::runCase;
using zorv::vm::testing::ScriptCases;

const char* kClasses = R"(
CLASS Loop1 FROM Loop2
  DATA x INIT 1
ENDCLASS

CLASS Loop2 FROM Loop1
  DATA y INIT 2
ENDCLASS

CLASS Self1 FROM Self1
ENDCLASS

CLASS MakesItself
  DATA b INIT MakesItself():New()
ENDCLASS

CLASS MakesOther
  DATA b INIT MakesBack():New()
ENDCLASS

CLASS MakesBack
  DATA a INIT MakesOther():New()
ENDCLASS

CLASS Leaf
  DATA n INIT 7
ENDCLASS

CLASS HoldsLeaf
  DATA leaf INIT Leaf():New()
  DATA other INIT Leaf():New()
ENDCLASS

CLASS A
  METHOD Who() INLINE "A"
ENDCLASS

CLASS B FROM A
  METHOD Who()
ENDCLASS

METHOD Who() CLASS B
RETURN "B" + ::Super:Who()

CLASS C FROM B
  METHOD Who()
  METHOD Late()
ENDCLASS

METHOD Who() CLASS C
RETURN "C" + ::Super:Who()

METHOD Late() CLASS C
RETURN Eval({|| ::Super:Who()})

FUNCTION CircleNew()
RETURN Loop1():New()

FUNCTION CircleSecond()
RETURN Loop2():New()

FUNCTION OwnParent()
RETURN Self1():New()

FUNCTION CircleRecovered()
  LOCAL e
  BEGIN SEQUENCE
    Loop1():New()
  RECOVER USING e
    RETURN e:Description
  END SEQUENCE
RETURN "no error"

FUNCTION InitItself()
RETURN MakesItself():New()

FUNCTION InitEachOther()
RETURN MakesOther():New()

FUNCTION InitItselfNamed()
  LOCAL e
  BEGIN SEQUENCE
    MakesItself():New()
  RECOVER USING e
    RETURN e:Description
  END SEQUENCE
RETURN "no error"

FUNCTION InitOfAnother()
  LOCAL o := HoldsLeaf():New()
RETURN o:leaf:n + o:other:n

FUNCTION SuperChain()
RETURN C():New():Who()

FUNCTION SuperOfMiddle()
RETURN B():New():Who()

FUNCTION SuperInBlock()
RETURN C():New():Late()
)";

class Classes : public ScriptCases {
 protected:
  void SetUp() override { load("classes", kClasses); }
};

TEST_F(Classes, InheritanceInACircleAndDataInitOfItsOwnClassAreErrorsNamingTheClass) {
  expectCases({
      {"CircleNew", "E:3"},
      {"CircleSecond", "E:3"},
      {"OwnParent", "E:3"},
      {"CircleRecovered", "C:Class inherits from itself: LOOP1"},
      {"InitItself", "E:4"},
      {"InitEachOther", "E:4"},
      {"InitItselfNamed", "C:DATA INIT makes an object of its own class: MAKESITSELF"},
      {"InitOfAnother", "N:14"},
  });
  runCase(vm(), "CircleNew");
  EXPECT_NE(std::string(vmLastError(vm())).find("LOOP1"), std::string::npos) << vmLastError(vm());
}

TEST_F(Classes, SuperMeansTheParentOfTheClassWhoseMethodSaysIt) {
  expectCases({
      {"SuperChain", "C:CBA"},
      {"SuperOfMiddle", "C:BA"},
      {"SuperInBlock", "C:BA"},
  });
}

}  // namespace
