// The stop decision with a real VM and scripts on threads of their own: steps over and out by
// depth, the stop modes, breakpoints read from the module's breakpoint file, release on close,
// stacks deeper than the debugger's table.
#include <gtest/gtest.h>

#include <QTimer>

#include "bridge/debugger/dbgvalues.h"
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

// A suite's own module (modules are compiled once per process) with its breakpoint file; the
// hooks registered for each test, stop mode 2.
class DebuggedModule : public ::testing::Test {
protected:
  static void writeModule(const char* name, const char* text) {
    dir_ = new ScriptFolder;
    module_ = name;
    dir_->write(module_ + ".prg", text);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    vmSetScriptPath(dir_->path().c_str());
    breakAt({});
    setMode(2);
    dbgRegisterHooks();
  }
  void TearDown() override { dbgShutdown(); }
  void setMode(int mode) { dbgSetStopMode(mode); }
  void breakAt(std::initializer_list<int> lines) {
    std::string t = "[OPTIONS]\r\n";
    for (int l : lines) t += std::to_string(l) + "=BREAKPNT\r\n";
    dir_->write(module_ + ".OPT", t);
  }
  static inline ScriptFolder* dir_ = nullptr;
  static inline std::string module_;
};

class Core : public DebuggedModule {
protected:
  static void SetUpTestSuite() { writeModule("steps", kSteps); }
};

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

// Going on from a stop touches only the held script: another script that started meanwhile (and
// became the debugger's current one) runs on with its records its own.
TEST_F(Core, GoingOnFromAStopLeavesAScriptThatRunsMeanwhileAlone) {
  breakAt({24});
  const std::string flag = dir_->path() + "/go";
  dir_->write("ticking.prg", "FUNCTION Ticking()\n  LOCAL n := 0\n  DO WHILE !File(\"" + flag +
                                 "\")\n    n := n + Tick()\n  ENDDO\nRETURN n + Tick()\n\nFUNCTION Tick()\nRETURN 1\n");
  ScriptThread held("steps", "Main");
  Held h;
  ASSERT_TRUE(waitHeld(h, &held));
  ScriptThread running("ticking", "Ticking");
  bool booked = false;  // its record made, the debugger's current one, before the stop goes on
  for (int i = 0; i < 60000 && !booked; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
    std::lock_guard g(dbgState().lock);
    booked = dbgState().current && dbgState().current->vm == running.vm();
  }
  ASSERT_TRUE(booked);
  dbgContinue();
  dir_->write("go", "");  // the running script calls on until it sees this, after the stop went on
  held.join();
  running.join();
  EXPECT_EQ(held.result(), 30);
  EXPECT_GT(running.result(), 0);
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

// The program ending its tasks asks their sessions to stop: a script held at a line stops there
// rather than keeping the program waiting for a debugger command that never comes.
TEST_F(Core, ATaskHeldAtALineStopsWhenTheProgramEndsItsTasks) {
  breakAt({19});
  ScriptThread script("steps", "Main");
  Held h;
  ASSERT_TRUE(waitHeld(h, &script));
  ASSERT_EQ(VMThreadRegister(script.vm()), 1);
  EXPECT_GE(VMThreadsTerminate(), 1);
  for (int i = 0; i < 60000 && !script.done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool ended = script.done();
  VMThreadUnRegister(script.vm());
  if (!ended) dbgContinue();
  script.join();
  EXPECT_TRUE(ended);
  EXPECT_NE(script.result(), 30);  // the rest of Main did not run
  std::lock_guard g(dbgState().lock);
  EXPECT_EQ(dbgState().stopped, 0);
  EXPECT_EQ(dbgState().stoppedVm, nullptr);
}

// Two scripts held at once, one on the GUI thread (a form's event) and one on a thread of its own
// (a console task): one command lets both go, also when the other stops again before the GUI
// thread looks, and the stop shown then is the other's.
TEST_F(Core, ACommandLetsEveryHeldScriptGoThoughAnotherStopsAgainAtOnce) {
  breakAt({24});
  auto& st = dbgState();
  auto heldAt = [&](DynVMSession* vm, int line) {
    for (int i = 0; i < 60000; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
      std::lock_guard g(st.lock);
      if (st.stoppedVm == vm && st.stoppedLine == line && !st.runFlag) return true;
    }
    return false;
  };
  std::unique_ptr<ScriptThread> task;
  bool taskStoppedTwice = false, guiLeftItself = false;
  QTimer user;  // runs inside the GUI thread's hold
  user.setSingleShot(true);
  QObject::connect(&user, &QTimer::timeout, [&] {
    task = std::make_unique<ScriptThread>("steps", "Main");
    if (!heldAt(task->vm(), 24)) return;
    dbgStepInto();  // the task goes on first and stops at its next line before the GUI thread looks
    taskStoppedTwice = heldAt(task->vm(), 25);
  });
  QTimer rescue;  // a GUI thread left held is let go at last
  rescue.setSingleShot(true);
  QObject::connect(&rescue, &QTimer::timeout, [&] { dbgContinue(); });
  user.start(0);
  rescue.start(20000);
  vmIsPublicScriptFunction("steps", "Main");  // the module loaded, as ScriptThread does
  DynVMSession* form = dynvmCreate(0, 0);
  const intptr_t result = ExecuteMethod(form, nullptr, nullptr, "Main", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  guiLeftItself = rescue.isActive();
  rescue.stop();
  EXPECT_EQ(result, 30);
  EXPECT_TRUE(taskStoppedTwice);
  EXPECT_TRUE(guiLeftItself);
  ASSERT_TRUE(task);
  {
    std::lock_guard g(st.lock);
    EXPECT_EQ(st.stopped, 1);  // the task is still held and shown so
    EXPECT_EQ(st.stoppedVm, task->vm());
  }
  dbgContinue();
  task->join();
  EXPECT_EQ(task->result(), 30);
  dynvmSessionDestroy(form);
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

// Lines the VM sends only while the debugger may stop there; run-time errors; unnamed arguments.
const char* kLines = R"(
FUNCTION Spin()
  LOCAL n := 0
  PUBLIC lEnd := .F.
  DO WHILE !lEnd
    n := n + 1
  ENDDO
RETURN n

FUNCTION Fails(a, b)
  LOCAL c := a
  c := c + b
RETURN c

FUNCTION FailsOuter()
RETURN Fails(1, "x")

FUNCTION Guarded()
  LOCAL r := 0
  BEGIN SEQUENCE
    r := Fails(1, "x")
  RECOVER
    r := -1
  END SEQUENCE
RETURN r

FUNCTION CallsNoNames()
RETURN NoNames(5, "x")

FUNCTION NoNames()
RETURN PCount()
)";

class Lines : public DebuggedModule {
protected:
  static void SetUpTestSuite() { writeModule("lines", kLines); }
  // The breakpoints of the module the held thread runs, changed as the code view does.
  static void setBreakpoints(DynVMSession* vm, std::vector<int> lines) {
    std::lock_guard g(dbgState().lock);
    dbgVmState* rec = dbgVmRecord(vm);
    ASSERT_NE(rec->currentModule, nullptr);
    dbgSetBreakpoints(*rec->currentModule, std::move(lines));
  }
  static const dbgFrame& heldFrame(const Held& h) { return dbgState().current->frames[h.depth]; }
};

TEST_F(Lines, UnmarkedLinesStillHearNewBreakpointsAndStopNow) {
  breakAt({6});
  ScriptThread script("lines", "Spin");
  Held h;
  ASSERT_TRUE(waitHeld(h, &script));
  EXPECT_EQ(h.line, 6);
  setBreakpoints(script.vm(), {});
  dbgContinue();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_FALSE(script.done());  // spinning without the debugger hearing its lines
  setBreakpoints(script.vm(), {6});  // set while it runs
  ASSERT_TRUE(waitHeld(h, &script));
  EXPECT_EQ(h.line, 6);
  setBreakpoints(script.vm(), {});
  dbgContinue();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  dbgStopNow();
  ASSERT_TRUE(waitHeld(h, &script));
  EXPECT_TRUE(h.line == 5 || h.line == 6) << h.line;
  // The loop ends through the held session itself.
  VMItem* end = vmMakeCodeBlock(script.vm(), "{|| lEnd := .T. }");
  VMItem* r = dbgEvalBlock(script.vm(), end, nullptr, 0, nullptr);
  ASSERT_NE(r, nullptr) << vmLastError(script.vm());
  xItemRelease(script.vm(), r);
  xItemRelease(script.vm(), end);
  dbgContinue();
  script.join();
  EXPECT_GT(script.result(), 0);
}

TEST_F(Lines, UnhandledRunTimeErrorHoldsAtTheFailingLine) {
  ScriptThread script("lines", "FailsOuter");
  Held h;
  ASSERT_TRUE(waitHeld(h, &script));
  EXPECT_EQ(h.line, 12);
  EXPECT_EQ(h.depth, 2);
  std::vector<std::string> names;
  for (const auto& v : heldFrame(h).vars) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(std::string(dbgProcName(script.vm(), 1)).substr(0, 9), "lines.prg");
  dbgContinue();
  script.join();
  EXPECT_NE(std::string(vmLastError(script.vm())), "");
  // Handled by RECOVER: nothing stops.
  ScriptThread guarded("lines", "Guarded");
  guarded.join();
  EXPECT_EQ(guarded.result(), -1);
}

TEST_F(Lines, ArgumentsWithoutNamesShowAsParams) {
  breakAt({31});
  ScriptThread script("lines", "CallsNoNames");
  Held h;
  ASSERT_TRUE(waitHeld(h, &script));
  EXPECT_EQ(h.line, 31);
  const auto& vars = heldFrame(h).vars;
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0].name, "Param1");
  EXPECT_EQ(vars[1].name, "Param2");
  EXPECT_EQ(itemGetNI(dbgVarItem(script.vm(), h.depth, vars[0])), 5);
  EXPECT_EQ(dbgValueText(script.vm(), dbgVarItem(script.vm(), h.depth, vars[1]), false), "x");
  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 2);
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
