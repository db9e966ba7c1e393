// The debugger's readers of a held session: parameter counts, the SET listing, an object's
// members, where a block is written, and evaluation with hooks off and the script's error
// handler left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/vm/dbghooks.h"
#include "platform/vm/vm.h"
#include "platform/vm/zorvvm.h"
#include "vmtest.h"

namespace {

using zorv::vm::testing::call0;
using zorv::vm::testing::ScriptFolder;

const char* kHeld = R"(
STATIC nCount := 0

CLASS Point
  DATA x INIT 1
  DATA y INIT 2
  METHOD Sum() INLINE ::x + ::y
  METHOD Twice()
ENDCLASS

METHOD Twice() CLASS Point
RETURN ::x * 2

FUNCTION Outer()
  LOCAL b := {|| Counted() }
  ErrorBlock({|e| nCount := nCount + 100, Break(e) })
  SET EXACT ON
RETURN Inner(7, "x", b, Point():New())

FUNCTION Inner(a, c, blk, o)
  LOCAL z := a + 1
RETURN z

FUNCTION Counted()
  nCount := nCount + 1
RETURN nCount
)";

struct Seen {
  int params = -1, lines = 0, nested = 0;
  std::string exactName, exactValue;
  char exactType = 0;
  std::vector<std::pair<std::string, int>> members;
  std::string blockModule;
  int blockLine = 0;
  std::string evalText, errorText;
  bool evalNull = false, errorNull = false;
  std::string countAfter;
} seen;

bool inHook = false, inEval = false;

int onLine(DynVMSession* vm, int) {
  if (inHook) {
    if (inEval) ++seen.nested;
    return 0;
  }
  ++seen.lines;
  int depth = dbgCallDepth(vm);
  if (std::string(dbgProcName(vm, depth)).find(":INNER") == std::string::npos || seen.params >= 0) return 0;
  inHook = true;
  seen.params = dbgParamCount(vm, depth);
  const char *name = nullptr, *value = nullptr;
  dbgSetInfo(vm, 22, &name, &value, &seen.exactType);
  seen.exactName = name, seen.exactValue = value;
  VMItem* obj = dbgLocal(vm, depth, 4);
  const VMMemberText* m = nullptr;
  int n = dbgObjectMembers(vm, obj, &m);
  for (int i = 0; i < n; ++i) seen.members.emplace_back(std::string(m[i].name), m[i].kind * 10 + m[i].dataIndex);
  const char* mod = nullptr;
  if (dbgBlockSource(vm, dbgLocal(vm, depth, 3), &mod, &seen.blockLine)) seen.blockModule = mod;
  // a block that runs script lines: no line hook on this thread meanwhile
  VMItem* blk = dbgLocal(vm, depth, 3);
  inEval = true;
  VMItem* r = dbgEvalBlock(vm, blk, nullptr, 0, nullptr);
  inEval = false;
  seen.evalNull = r == nullptr;
  if (r) seen.evalText = std::to_string(itemGetNI(r)), xItemRelease(vm, r);
  // an error ends the evaluation without the script's error block
  VMItem* bad = vmMakeCodeBlock(vm, "{|| 1 + \"a\" }");
  VMItem* e = dbgEvalBlock(vm, bad, nullptr, 0, nullptr);
  seen.errorNull = e == nullptr;
  seen.errorText = vmLastError(vm);
  xItemRelease(vm, bad);
  VMItem* sum = dbgEvalBlock(vm, obj, "Sum", 0, nullptr);
  seen.countAfter = sum ? std::to_string(itemGetNI(sum)) : "null";
  inHook = false;
  return 0;
}

TEST(DebugReaders, HeldSessionReadsAndEvaluatesWithoutDisturbingTheScript) {
  ScriptFolder dir;
  dir.write("held.prg", kHeld);
  vmSetScriptPath(dir.path().c_str());
  VMDebugHooks hooks{};
  hooks.onLine = onLine;
  ASSERT_EQ(vmIsPublicScriptFunction("held", "Outer"), 1);
  DynVMSession* vm = dynvmCreate(0, 0);
  dbgSetRuntimeDebug(&hooks);
  intptr_t r = call0(vm, "Outer");
  dbgSetRuntimeDebug(nullptr);
  EXPECT_EQ(r, 8) << vmLastError(vm);
  EXPECT_EQ(seen.params, 4);
  EXPECT_EQ(seen.exactName, "EXACT");
  EXPECT_EQ(seen.exactValue, ".T.");
  EXPECT_EQ(seen.exactType, 'L');
  EXPECT_EQ(seen.members, (std::vector<std::pair<std::string, int>>{{"X", 11}, {"Y", 12}, {"SUM", 30}, {"TWICE", 0}}));
  EXPECT_NE(seen.blockModule.find("held.prg"), std::string::npos);
  EXPECT_EQ(seen.blockLine, 15);
  EXPECT_FALSE(seen.evalNull);
  EXPECT_EQ(seen.evalText, "1");
  EXPECT_EQ(seen.nested, 0);
  EXPECT_TRUE(seen.errorNull);
  EXPECT_FALSE(seen.errorText.empty());
  EXPECT_EQ(seen.countAfter, "3");
  // the script's own error block never ran: the static counts the one evaluation only
  VMItem* v = vmMakeCodeBlock(vm, "{|| Counted() }");
  VMItem* c = xvmEvalBlock(vm, v);
  EXPECT_EQ(itemGetNI(c), 2);
  xItemRelease(vm, v);
  dynvmSessionDestroy(vm);
}

TEST(DebugReaders, SetListingHasSixtyRowsInOrder) {
  DynVMSession* vm = dynvmCreate(0, 0);
  const char *name = nullptr, *value = nullptr;
  char type = 0;
  ASSERT_EQ(dbgSetInfo(vm, 1, &name, &value, &type), 1);
  EXPECT_STREQ(name, "ALTERNATE");
  ASSERT_EQ(dbgSetInfo(vm, 7, &name, &value, &type), 1);
  EXPECT_STREQ(name, "CENRUTY");
  ASSERT_EQ(dbgSetInfo(vm, 19, &name, &value, &type), 1);
  EXPECT_STREQ(name, "EPOCH");
  EXPECT_EQ(type, 'N');
  ASSERT_EQ(dbgSetInfo(vm, 60, &name, &value, &type), 1);
  EXPECT_STREQ(name, "WINPRINTER");
  EXPECT_EQ(dbgSetInfo(vm, 0, &name, &value, &type), 0);
  EXPECT_EQ(dbgSetInfo(vm, 61, &name, &value, &type), 0);
  dynvmSessionDestroy(vm);
}

// Lines 5 and 6 run five times each.
const char* kLoop = R"(
FUNCTION Loop()
  LOCAL i, n := 0
  FOR i := 1 TO 5
    n := n + i
    n := n + 1
  NEXT
RETURN n
)";

struct LineFilterCase {
  const char* what;
  int answer;      // the hook's answer to every line
  bool allLines;   // dbgSetAllLines during the run
  bool resetHalfway;  // dbgResetLineMarks at the third line 6
  int heardMin, heardMax, heardSix;
};

std::vector<int> heard;
const LineFilterCase* filterCase = nullptr;

int onLineAt(DynVMSession* vm, int line, int depth, const char*) {
  heard.push_back(line);
  const int six = 6;
  if (line != 6) dbgSetLineMarks(vm, depth, &six, 1);  // as a debugger does for a line it did not need
  if (filterCase->resetHalfway && line == 6 && std::count(heard.begin(), heard.end(), 6) == 3) dbgResetLineMarks();
  return filterCase->answer;
}

TEST(DebugLines, OnlyMarkedLinesReachTheHookOnceItAnswersTwo) {
  ScriptFolder dir;
  dir.write("loopmarks.prg", kLoop);
  vmSetScriptPath(dir.path().c_str());
  ASSERT_EQ(vmIsPublicScriptFunction("loopmarks", "Loop"), 1);
  const LineFilterCase cases[] = {
      {"answer 1: every line", 1, false, false, 13, 40, 5},
      {"answer 2: the first line, then the marked one", 2, false, false, 6, 6, 5},
      {"a step pending: every line", 2, true, false, 13, 40, 5},
      {"marks reset: the next line asks again, then marks do", 2, false, true, 7, 8, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    filterCase = &c;
    heard.clear();
    VMDebugHooks hooks{};
    hooks.onLineAt = onLineAt;
    DynVMSession* vm = dynvmCreate(0, 0);
    dbgSetRuntimeDebug(&hooks);
    dbgSetAllLines(c.allLines);
    EXPECT_EQ(call0(vm, "Loop"), 20) << vmLastError(vm);
    dbgSetRuntimeDebug(nullptr);
    EXPECT_GE(int(heard.size()), c.heardMin);
    EXPECT_LE(int(heard.size()), c.heardMax);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 6), c.heardSix);
    dynvmSessionDestroy(vm);
  }
}

// Each line the hook hears is the line the frame reads, also when a loop's head runs again after
// its body (the call stack shows the frame's line beside the line shown as current).
const char* kLoopHeads = R"(
FUNCTION LoopHeads()
  LOCAL n := 0, i, x
  DO WHILE n < 2
    n := n + 1
  ENDDO
  FOR i := 1 TO 2
    n := n + 1
  NEXT
  FOR EACH x IN {1, 2}
    n := n + x
  NEXT
  FOR EACH x IN "ab"
    n := n + 1
  NEXT
RETURN n
)";

std::vector<std::pair<int, int>> heardAndFrame;

int frameLine(DynVMSession* vm, int line) {
  heardAndFrame.emplace_back(line, dbgProcLine(vm, dbgCallDepth(vm)));
  return 1;
}

TEST(DebugLines, TheFramesLineIsTheLineHeardAtEveryLoopHead) {
  ScriptFolder dir;
  dir.write("loopheads.prg", kLoopHeads);
  vmSetScriptPath(dir.path().c_str());
  ASSERT_EQ(vmIsPublicScriptFunction("loopheads", "LoopHeads"), 1);
  heardAndFrame.clear();
  VMDebugHooks hooks{};
  hooks.onLine = frameLine;
  DynVMSession* vm = dynvmCreate(0, 0);
  dbgSetRuntimeDebug(&hooks);
  EXPECT_EQ(call0(vm, "LoopHeads"), 9) << vmLastError(vm);
  dbgSetRuntimeDebug(nullptr);
  dynvmSessionDestroy(vm);
  for (int head : {4, 7, 10, 13})
    EXPECT_GE(std::count_if(heardAndFrame.begin(), heardAndFrame.end(), [&](auto& p) { return p.first == head; }), 3)
        << "line " << head << " heard after each pass";
  for (auto [line, frame] : heardAndFrame) EXPECT_EQ(frame, line);
}

// A session that runs a script through the C++ interface, held at a line: what the debugger
// borrowed there stays while it calls the C interface (each such call is not a new one).
const char* kBorrowed = R"(
FUNCTION Borrowed()
  LOCAL aRows := {1, 2}
  aRows[1] := 3
RETURN aRows[1]
)";

int borrowedLine(DynVMSession* vm, int line) {
  if (line != 4) return 0;
  VMItem* rows = dbgLocal(vm, dbgCallDepth(vm), 1);
  VMItem* block = vmMakeCodeBlock(vm, "{|| 1 }");
  const char *name = nullptr, *value = nullptr;
  char type = 0;
  dbgSetInfo(vm, 1, &name, &value, &type);
  seen.members.emplace_back("type", itemType(rows));
  seen.members.emplace_back("size", int(itemSize(rows)));
  if (block) xItemRelease(vm, block);
  return 0;
}

TEST(DebugReaders, WhatAHeldLineBorrowedStaysWhileTheDebuggerCallsTheVm) {
  ScriptFolder dir;
  dir.write("borrowed.prg", kBorrowed);
  vmSetScriptPath(dir.path().c_str());
  ASSERT_EQ(vmIsPublicScriptFunction("borrowed", "Borrowed"), 1);
  seen.members.clear();
  VMDebugHooks hooks{};
  hooks.onLine = borrowedLine;
  dbgSetRuntimeDebug(&hooks);
  DynVMSession* vm = dynvmCreate(0, 0);
  EXPECT_EQ(zorv::vm::Session::from(vm)->call("BORROWED", {}).asInteger(), 3);  // not through the C interface
  dbgSetRuntimeDebug(nullptr);
  dynvmSessionDestroy(vm);
  EXPECT_EQ(seen.members, (std::vector<std::pair<std::string, int>>{{"type", VM_IT_ARRAY}, {"size", 2}}));
}

}  // namespace
