// The stop decision with a real VM and scripts on threads of their own: steps over and out by
// depth, the stop modes, breakpoints read from the module's breakpoint file, release on close,
// stacks deeper than the debugger's table.
#include <gtest/gtest.h>

#include "bridge/debugger/debugger.h"
#include "bridge/debugger/tests/dbgtest.h"

namespace zorv {
namespace {

using dbgtest::Held;
using dbgtest::ScriptFolder;
using dbgtest::ScriptThread;
using dbgtest::waitHeld;

// Depths: Main 1, A 2, B 3, C 4, D 5.
const char* kSteps = R"(
FUNCTION Main()
  LOCAL x := 1
  x := A(x)
  x := x + 1
RETURN x

FUNCTION A(n)
  n := B(n)
  n := n + 1
RETURN n

FUNCTION B(n)
  n := C(n)
  n := n * 2
RETURN n

FUNCTION C(n)
  n := D(n)
  n := n + 3
RETURN n

FUNCTION D(n)
  n := n + 10
RETURN n

FUNCTION Deep(n)
  IF n < 60
    RETURN Deep(n + 1)
  ENDIF
RETURN n

FUNCTION DeepStart()
RETURN Deep(2)
)";

class Core : public ::testing::Test {
protected:
  // Modules are compiled once per process: the suite keeps one folder.
  static void SetUpTestSuite() {
    dir_ = new ScriptFolder;
    dir_->write("steps.prg", kSteps);
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override {
    vmSetScriptPath(dir_->path().c_str());
    breakAt({});
    setMode(2);
    dbgRegisterHooks();
  }
  void TearDown() override { dbgShutdown(); }
  void setMode(int mode) {
    dbgSetStopMode(mode);
  }
  void breakAt(std::initializer_list<int> lines) {
    std::string t = "[OPTIONS]\r\n";
    for (int l : lines) t += std::to_string(l) + "=BREAKPNT\r\n";
    dir_->write("steps.OPT", t);
  }
  static ScriptFolder* dir_;
};
ScriptFolder* Core::dir_ = nullptr;

TEST_F(Core, StepOverRunsDeeperLinesAndStepOutStopsAbove) {
  breakAt({14});
  ScriptThread script("steps", "Main");
  Held h;
  ASSERT_TRUE(waitHeld(h, &script));
  EXPECT_EQ(h.line, 14);
  EXPECT_EQ(h.depth, 3);
  dbgStepOver();  // C and D (depths 4 and 5) run on
  ASSERT_TRUE(waitHeld(h, &script));
  EXPECT_EQ(h.line, 15);
  EXPECT_EQ(h.depth, 3);
  dbgStepOut();  // the rest of B runs; the next line at depth 2 or less stops
  ASSERT_TRUE(waitHeld(h, &script));
  EXPECT_EQ(h.line, 10);
  EXPECT_EQ(h.depth, 2);
  dbgStepInto();
  ASSERT_TRUE(waitHeld(h, &script));
  EXPECT_EQ(h.line, 11);
  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), (1 + 10 + 3) * 2 + 1 + 1);
}

TEST_F(Core, BreakpointHoldsUntilContinue) {
  breakAt({24});
  ScriptThread script("steps", "Main");
  Held h;
  ASSERT_TRUE(waitHeld(h, &script));
  EXPECT_EQ(h.line, 24);
  EXPECT_EQ(h.depth, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(script.done());
  EXPECT_EQ(dbgIsRunning(), 0);
  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 30);
}

TEST_F(Core, StopModeOneStopsOncePerVmAndModeThreeNever) {
  setMode(1);
  for (int run = 0; run < 2; ++run) {
    ScriptThread script("steps", "Main");
    Held h;
    ASSERT_TRUE(waitHeld(h, &script));
    EXPECT_EQ(h.line, 3);
    EXPECT_EQ(h.depth, 1);
    dbgContinue();
    script.join();
    EXPECT_EQ(script.result(), 30);
  }
  setMode(3);
  breakAt({3, 14, 24});
  dbgStopNow();
  ScriptThread script("steps", "Main");
  script.join();
  EXPECT_EQ(script.result(), 30);
}

TEST_F(Core, ClosingReleasesAHeldThread) {
  breakAt({19});
  ScriptThread script("steps", "Main");
  Held h;
  ASSERT_TRUE(waitHeld(h, &script));
  dbgShutdown();
  script.join();
  EXPECT_EQ(script.result(), 30);
  dbgRegisterHooks();
}

TEST_F(Core, DepthBeyondTheTableIsHarmless) {
  breakAt({30});  // runs only at depth 61
  ScriptThread script("steps", "DeepStart");
  script.join();
  EXPECT_EQ(script.result(), 60);
  dbgStopNow();  // a stop request still works after the deep run
  ScriptThread again("steps", "Main");
  Held h;
  ASSERT_TRUE(waitHeld(h, &again));
  dbgContinue();
  again.join();
  EXPECT_EQ(again.result(), 30);
}

TEST(Breakpoints, FileLinesAndNames) {
  ScriptFolder dir;
  struct Case {
    const char* text;
    std::vector<int> lines;
  } cases[] = {
      {"[OPTIONS]\r\n7=BREAKPNT\r\n12=BREAKPNT\r\n", {7, 12}},
      {"[OPTIONS]\n3=BREAKPNT\n4=breakpnt\n5=BREAKPNT\n", {3, 5}},
      {"[OPTIONS]\r\n3=BREAKPNT\r\nno equals\r\n9=BREAKPNT\r\n", {3}},
      {"[OPTIONS]\r\n3=BREAKPNT\r\n9=BREAKPNT", {3}},  // the last line has no line feed
      {"[OPTIONS]\r\n", {}},
  };
  for (auto& c : cases) {
    std::string f = dir.write("b.OPT", c.text);
    EXPECT_EQ(dbgReadBreakpoints(f), c.lines) << c.text;
  }
  EXPECT_TRUE(dbgReadBreakpoints(dir.path() + "/missing.OPT").empty());
  EXPECT_EQ(dbgBreakpointFileName("/a/b/mod.prg"), "/a/b/mod.OPT");
}

}  // namespace
}  // namespace zorv
