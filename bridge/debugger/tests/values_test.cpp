// Value and type texts of VM items, the immediate pane's rewriting of an expression into a
// block, and its evaluation in a held frame.
#include <gtest/gtest.h>

#include "bridge/debugger/dbgvalues.h"
#include "bridge/debugger/debugger.h"
#include "bridge/debugger/tests/dbgtest.h"
#include "platform/base/codepage.h"

namespace zorv {
namespace {

// Each row is compiled as a code block, evaluated without a frame, and its result rendered twice:
// short, then extended. The extended form adds detail for some types only: 42 becomes "42:2A", the
// decimal and then the hexadecimal value, while a logical or a date reads the same both ways.
TEST(Values, TextsOfEachType) {
  DynVMSession* vm = dynvmCreate(0, 0);
  struct Case {
    const char* block;
    const char* value;
    const char* type;
    const char* extendedValue;
    const char* extendedType;
  } cases[] = {
      {"{|| NIL }", "<NIL>", "<NIL>", "<NIL>", "<NIL>"},
      {"{|| 42 }", "42", "N", "42:2A", "N:INT"},
      {"{|| 1.5 }", "1.500000", "N", "1.500000", "N:DOUBLE"},
      {"{|| .T. }", ".T.", "L", ".T.", "L"},
      {"{|| \"abc\" }", "abc", "C:3", "abc", "C:3:3:0"},
      {"{|| {1, 2} }", "A(2)", "A:2", "A(2)", "A:2:0:0"},
      {"{|| {} }", "A(0)", "A:0", "A(0)", "A:0:0:0"},
      {"{|| SToD(\"20240131\") }", "01/31/24", "D", "01/31/24", "D"},
  };
  for (auto& c : cases) {
    VMItem* b = vmMakeCodeBlock(vm, c.block);
    ASSERT_NE(b, nullptr) << c.block;
    VMItem* r = dbgEvalBlock(vm, b, nullptr, 0, nullptr);
    ASSERT_NE(r, nullptr) << c.block;
    EXPECT_EQ(dbgValueText(vm, r, false), c.value) << c.block;
    EXPECT_EQ(dbgTypeText(vm, r, false), c.type) << c.block;
    EXPECT_EQ(dbgValueText(vm, r, true), c.extendedValue) << c.block;
    EXPECT_EQ(dbgTypeText(vm, r, true), c.extendedType) << c.block;
    // The result and the block are separate items, and both are released on every pass before the
    // session is destroyed.
    xItemRelease(vm, r);
    xItemRelease(vm, b);
  }
  // Here the block itself is the value, so it is rendered without being evaluated.
  VMItem* b = vmMakeCodeBlock(vm, "{|| 1 }");
  EXPECT_EQ(dbgValueText(vm, b, false), "{||...}");
  // A null item is valid input and gives an error text. That text is in code page 1251, so the
  // UTF-8 literal is converted before the comparison.
  EXPECT_EQ(dbgValueText(vm, nullptr, false), base::utf8ToCp1251("Ошибка получения значения переменной."));
  EXPECT_EQ(dbgTypeText(vm, nullptr, false), "<?}");
  xItemRelease(vm, b);
  dynvmSessionDestroy(vm);
}

// The lookup knows upper-case names only, so "nLocal" is found only if the rewriter folds case
// first; -1 leaves a name as an ordinary identifier. Each occurrence gets its own parameter, even
// a repeated one: "? Len(c) + nLocal * nLocal" loses its question mark and needs three. Quoted
// text, names after "->" or ":" and names behind "&" are not replaced.
TEST(Values, ExpressionsBecomeBlocksOverTheFramesVariables) {
  auto vars = [](const std::string& name) { return name == "NLOCAL" ? 0 : name == "NSTAT" ? 1 : name == "C" ? 2 : -1; };
  struct Case {
    const char* text;
    const char* block;
    std::vector<int> params;
  } cases[] = {
      {"nLocal+nStat", "{|_dbg_param_1,_dbg_param_2| _dbg_param_1+_dbg_param_2}", {0, 1}},
      {"? Len(c) + nLocal * nLocal", "{|_dbg_param_1,_dbg_param_2,_dbg_param_3| LEN(_dbg_param_1) + _dbg_param_2 * _dbg_param_3}", {2, 0, 0}},
      {"c == 'nLocal' .and. .T.", "{|_dbg_param_1| _dbg_param_1 == 'nLocal' .AND. .T.}", {2}},
      {"cust->name + other", "{|| CUST->name + OTHER}", {}},
      {"o:Name + &c", "{|| O:Name + &c}", {}},
      {"{1, c}[2]", "{|_dbg_param_1| {1, _dbg_param_1}[2]}", {2}},
  };
  for (auto& c : cases) {
    dbgRewritten r = dbgRewriteExpression(c.text, vars);
    EXPECT_EQ(r.block, c.block) << c.text;
  }
  // Position in the list is the block parameter, and the number is what the lookup returned for
  // it.
  EXPECT_EQ(dbgRewriteExpression("nLocal+nStat", vars).parameters, (std::vector<int>{0, 1}));
}

const char* kEval = R"(
STATIC nStat := 40

FUNCTION EvalMain()
  LOCAL nLocal := 2 + nStat * 0
  nLocal := nLocal + 0
RETURN nLocal + nStat
)";

TEST(Values, EvaluationInAHeldFrameLeavesTheScriptAlone) {
  dbgtest::ScriptFolder dir;
  dir.write("evalmod.prg", kEval);
  dir.write("evalmod.OPT", "[OPTIONS]\r\n6=BREAKPNT\r\n");
  dbgSetStopMode(2);
  dbgRegisterHooks();
  dbgtest::ScriptThread script("evalmod", "EvalMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  dbgVmState* rec;
  {
    // The lock covers the lookup alone; the evaluations below run without it.
    std::lock_guard g(dbgState().lock);
    rec = dbgVmRecord(script.vm());
  }
  std::string out;
  ASSERT_TRUE(DebugEvalExpression(script.vm(), *rec, h.depth, "nLocal + nStat", out));
  EXPECT_EQ(out, "42   (N)");
  // A failing expression still returns true, with the error report in place of the value. Only
  // blank input, tested last, returns false.
  ASSERT_TRUE(DebugEvalExpression(script.vm(), *rec, h.depth, "nLocal + \"x\"", out));
  EXPECT_EQ(out.rfind(" Error : ", 0), 0u) << out;
  EXPECT_NE(out.find(" Function : +"), std::string::npos) << out;  // the operation that failed
  ASSERT_TRUE(DebugEvalExpression(script.vm(), *rec, h.depth, "nLocal +* )", out));
  EXPECT_EQ(out, base::utf8ToCp1251("Ошибка в выражении."));
  EXPECT_FALSE(DebugEvalExpression(script.vm(), *rec, h.depth, "  ", out));
  // The script is held until this call, so joining its thread has to come after it.
  dbgContinue();
  script.join();
  // The result is still 42, so neither the good evaluation nor the failed ones changed the
  // script's variables.
  EXPECT_EQ(script.result(), 42);
  dbgShutdown();
}

}  // namespace
}  // namespace zorv
