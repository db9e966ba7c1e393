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
