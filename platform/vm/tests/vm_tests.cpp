// The language through a test host: modules run through the C interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/vm/vm.h"
#include "platform/vm/zorvvm.h"
#include "scriptcase.h"
#include "vmtest.h"

namespace {

using zorv::vm::testing::ScriptFolder;

// Exercises the script language and its compiler from C++: script texts are written into a
// temporary folder, loaded as modules, and their results or error texts compared with fixed
// expectations. The VmLanguage tests share the module below, whose functions condense several
// steps into one short text or number, so a wrong step shows in the result. There a first
// RunBdllFunction call loads the module, and later calls give only a function's name. The
// VmCompiler tests build small modules on the fly and look at the load result and vmLastError,
// while the VmModules tests turn to file copying, statics and host-supplied work areas.
const char* kLanguage = R"(
#define GREETING "Hello"

CLASS Shape
  DATA name INIT "shape"
  DATA w, h INIT 0
  METHOD New(w, h)
  METHOD Area()
  METHOD Describe() INLINE ::name + ":" + LTrim(Str(::Area()))
ENDCLASS

METHOD New(w, h) CLASS Shape
  ::w := w
  ::h := h
RETURN Self

METHOD Area() CLASS Shape
RETURN ::w * ::h

CLASS Triangle FROM Shape
  DATA name INIT "triangle"
  METHOD Area()
ENDCLASS

METHOD Area() CLASS Triangle
RETURN ::Super:Area() / 2

FUNCTION Classes()
  LOCAL a := Shape():New(3, 4), t := Triangle():New(3, 4)
RETURN a:Describe() + " " + t:Describe() + " " + __ClassName(t) + ;
       IIF(__ObjHasMethod(t, "AREA"), " m", "") + IIF(__ObjHasData(t, "W"), " d", "")

STATIC FUNCTION MakeCounter(nStart)
  LOCAL n := nStart
RETURN {|| ++n }

FUNCTION Blocks()
  LOCAL c1 := MakeCounter(10), c2 := MakeCounter(100)
  Eval(c1)
  Eval(c1)
  Eval(c2)
RETURN Eval(c1) + Eval(c2) * 1000

FUNCTION Loaded()
RETURN 0

FUNCTION FactOf(c)
RETURN Fact(Val(c))

FUNCTION Fact(n)
RETURN IIF(n <= 1, 1, n * Fact(n - 1))

FUNCTION EachSum()
  LOCAL x, nSum := 0, cAll := ""
  FOR EACH x IN {1, 2, 3, 4}
    IF x == 3
      LOOP
    ENDIF
    nSum += x
  NEXT
  FOR EACH x IN {"a", "b", "c"}
    cAll += x
    IF x == "b"
      EXIT
    ENDIF
  NEXT
RETURN LTrim(Str(nSum)) + cAll

FUNCTION Seq()
  LOCAL cLog := "", xGot
  BEGIN SEQUENCE
    cLog += "a"
    Deep(3)
    cLog += "never"
  RECOVER USING xGot
    cLog += "r" + xGot
  END SEQUENCE
  BEGIN SEQUENCE
    cLog += "b"
    BREAK
  END
RETURN cLog + "|" + LTrim(Str(Len(cLog)))

STATIC FUNCTION Deep(n)
  IF n == 0
    BREAK "x"
  ENDIF
RETURN Deep(n - 1)

FUNCTION Priv()
  PRIVATE cWho := "outer"
  Inner()
RETURN cWho + "/" + IIF(Type("cWho") == "C", "seen", "gone")

STATIC FUNCTION Inner()
  cWho := cWho + "+inner"
  Hide()
RETURN NIL

STATIC FUNCTION Hide()
  PRIVATE cWho := "hidden"
RETURN NIL

FUNCTION PrivGone()
  Priv()
RETURN Type("cWho")

FUNCTION Loops()
  LOCAL i, n := 0, s := ""
  FOR i := 10 TO 1 STEP -3
    s += LTrim(Str(i))
  NEXT
  DO WHILE n < 5
    n++
  ENDDO
  DO CASE
  CASE n == 4
    s += "four"
  CASE n == 5
    s += "five"
  OTHERWISE
    s += "other"
  ENDCASE
RETURN s + GREETING

FUNCTION Arrays()
  LOCAL a := {}, i, b, m[2, 3]
  PRIVATE p[4]
  IF Len(m) != 2 .OR. Len(m[2]) != 3 .OR. Len(p) != 4
    RETURN "dims"
  ENDIF
  FOR i := 1 TO 5
    AAdd(a, i * i)
  NEXT
  ADel(a, 1)
  ASize(a, 4)
  b := AClone(a)
  b[1] := 0
  ASort(a, , , {|x, y| x > y })
RETURN LTrim(Str(a[1])) + "," + LTrim(Str(AScan(a, 9))) + "," + LTrim(Str(b[1])) + "," + LTrim(Str(Len(ATail({1, 2, {3}}))))

FUNCTION ByRef()
  LOCAL n := 1
  Bump(@n)
  Bump(@n)
RETURN n

STATIC FUNCTION Bump(x)
  x += 10
RETURN NIL

FUNCTION Down(n)
RETURN Down(n + 1)

FUNCTION Macro()
  LOCAL i, n := 0
  PRIVATE cExpr := "n1 + 1", n1 := 1
  FOR i := 1 TO 3
    n1 := &cExpr
  NEXT
RETURN n1 + &("n1 * 10")

FUNCTION Params()
  PARAMETERS p1, p2
RETURN LTrim(Str(PCount())) + p1 + IIF(p2 == NIL, "nil", p2)
)";

// Gives each test a fresh script folder and a fresh session. Members are destroyed after TearDown,
// so the session is gone before the folder is deleted.
class VmLanguage : public ::testing::Test {
 protected:
  // The file has to exist and the path has to be set before a call names the module. Nothing is
  // loaded here; each test's first RunBdllFunction does that.
  void SetUp() override {
    folder.write("lang.prg", kLanguage);
    vmSetScriptPath(folder.path().c_str());
    vm = dynvmCreate(0, 2);
  }
  void TearDown() override { dynvmSessionDestroy(vm); }
  // Calls a function that takes no arguments and returns text. The result comes back as an integer
  // that holds a char pointer, with 0 read as empty text, so a function returning a number must
  // not go through here: its value would be used as an address.
  std::string run(const std::string& fn) {
    intptr_t r = zorv::vm::testing::call0(vm, fn.c_str());
    std::string text = r ? reinterpret_cast<const char*>(r) : "";  // valid until the next call
    // A successful call has to leave the last error empty, even after a failed one, as in the
    // first test, where Fact fails before run() is used.
    EXPECT_STREQ(vmLastError(vm), "") << fn;
    return text;
  }
  ScriptFolder folder;
  DynVMSession* vm = nullptr;
};

// Classes checks late binding: Describe is inherited from Shape, yet its ::Area() call reaches
// Triangle's own version, which halves Shape's 3 * 4 to 6. The class name comes back in capitals.
TEST_F(VmLanguage, ModuleFunctionsGiveTheirResultsThroughTheCInterface) {
  // Besides failing, this call loads lang.prg, which the run() calls below rely on. The word in
  // quotes arrives in the script as text.
  ASSERT_EQ(RunBdllFunction(vm, "lang.prg Fact \"x\""), -1);  // Fact("x") fails: a text times a number
  EXPECT_NE(std::string(vmLastError(vm)).find("BASE"), std::string::npos);
  // EachSum skips 3 and adds 1 + 2 + 4 = 7, then leaves its second loop after taking b. Loops
  // counts 10, 7, 4, 1, then n reaches 5 and picks the second CASE. Arrays squares 1 to 5, drops
  // the first and sorts the rest to 25, 16, 9, 4, so 9 is found third; the clone keeps its own 0,
  // and the nested {3} has length 1.
  struct Case {
    const char* fn;
    const char* expect;
  } cases[] = {
      {"Classes", "shape:12 triangle:6 TRIANGLE m d"},
      {"EachSum", "7ab"},
      {"Priv", "outer+inner/seen"},
      {"PrivGone", "U"},
      {"Loops", "10741fiveHello"},
      {"Arrays", "25,3,0,1"},
  };
  // Priv sees Inner's change because a private reaches the functions called below it, but not
  // Hide's, whose own cWho covers the outer one only until Hide returns. PrivGone reads U because
  // the private ended together with Priv.
  for (auto& c : cases) {
    EXPECT_EQ(run(c.fn), c.expect) << c.fn;
  }
}

TEST_F(VmLanguage, NumbersCountersAndReferences) {
  // For functions that return numbers: the integer is the value itself, not a pointer as in run().
  auto num = [&](const char* fn) {
    intptr_t r = ExecuteMethod(vm, nullptr, nullptr, fn, "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_STREQ(vmLastError(vm), "") << fn;
    return r;
  };
  ASSERT_EQ(RunBdllFunction(vm, "lang Loaded"), 0) << vmLastError(vm);  // loads the module
  // The first counter goes 11, 12, 13 and the second 101, 102. The factor 1000 keeps both readable
  // in one number, 102013.
  EXPECT_EQ(num("Blocks"), 13 + 102 * 1000);         // two counters keep their own detached locals
  // Bump gets the variable itself through @, so 1 grows by 10 twice. Passed by value it would stay
  // 1.
  EXPECT_EQ(num("ByRef"), 21);
  // The 5 arrives as text and FactOf turns it into a number with Val; Fact then recurses through 5
  // * 4 * 3 * 2 * 1.
  EXPECT_EQ(RunBdllFunction(vm, "lang.prg FactOf \"5\""), 120);
}

TEST_F(VmLanguage, SequenceRecoversBreakValueFromDeepCall) {
  ASSERT_EQ(RunBdllFunction(vm, "lang Loaded"), 0);
  // Deep calls itself down from 3 to 0 and breaks with x, which skips the rest of the first
  // sequence and lands in RECOVER: a, then rx. The second sequence has no RECOVER, so its BREAK
  // simply goes on after END. That gives arxb, four letters.
  EXPECT_EQ(run("Seq"), "arxb|4");
}

TEST_F(VmLanguage, RunawayRecursionIsAnErrorAndMacrosRunCompiledTexts) {
  ASSERT_EQ(RunBdllFunction(vm, "lang Loaded"), 0);
  // Down has no end condition, so the call can finish only through the VM's own depth check. The 0
  // returned here could also be a proper result, so the error text on the next line decides.
  EXPECT_EQ(ExecuteMethod(vm, nullptr, nullptr, "Down", "%i", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_NE(std::string(vmLastError(vm)).find("stack overflow"), std::string::npos) << vmLastError(vm);
  // The text n1 + 1 runs three times and takes n1 from 1 to 4; the second macro adds 4 * 10,
  // giving 44. The call also shows that the session still works after the overflow.
  EXPECT_EQ(zorv::vm::testing::call0(vm, "Macro"), 44) << vmLastError(vm);
}

TEST_F(VmLanguage, ParametersArePrivatesAndExtraArgumentsCount) {
  ASSERT_EQ(RunBdllFunction(vm, "lang Loaded"), 0);
  // The format describes the one argument given; the zeros only fill the remaining slots and are
  // not counted. PCount() is therefore 1, and p2, declared but not passed, is NIL.
  intptr_t r = ExecuteMethod(vm, nullptr, nullptr, "Params", "%s", reinterpret_cast<intptr_t>("one"), 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // The result is used as a pointer in the next line, so a zero has to stop the test here.
  ASSERT_NE(r, 0) << vmLastError(vm);
  EXPECT_STREQ(reinterpret_cast<const char*>(r), "1onenil");
}

// A module is refused as a whole: Ok is correct by itself, yet calling it fails because Broken,
// further down, cannot be compiled. The open parenthesis stands on the module's fifth line, which
// the message has to name.
TEST(VmCompiler, SyntaxErrorNamesModuleLineAndColumn) {
  ScriptFolder folder;
  folder.write("bad.prg", "FUNCTION Ok()\nRETURN 1\n\nFUNCTION Broken()\n  LOCAL x := (1 + \nRETURN x\n");
  folder.write("bad2.prg", "FUNCTION F()\n  IF .T.\n    x := 1\nRETURN 2\n");
  vmSetScriptPath(folder.path().c_str());
  DynVMSession* vm = dynvmCreate(0, 2);
  EXPECT_EQ(RunBdllFunction(vm, "bad.prg Ok"), -1);
  std::string err = vmLastError(vm);
  EXPECT_NE(err.find("bad.prg(5,"), std::string::npos) << err;
  // Leaving out the first letter lets the word begin with a capital or a small one.
  EXPECT_NE(err.find("yntax"), std::string::npos) << err;
  // Here the IF is still open when the module ends. The name without an extension finds bad2.prg
  // too.
  EXPECT_EQ(RunBdllFunction(vm, "bad2 F"), -1);
  err = vmLastError(vm);
  EXPECT_NE(err.find("bad2.prg("), std::string::npos) << err;
  std::string deep = "FUNCTION D()\n";
  // None of these IFs is closed either, so the message expected below shows that the depth limit
  // acts before the end of the text is reached.
  for (int i = 0; i < 100000; ++i) deep += "IF .T.\n";
  folder.write("deep.prg", deep);
  EXPECT_EQ(RunBdllFunction(vm, "deep D"), -1);
  EXPECT_NE(std::string(vmLastError(vm)).find("nested too deeply"), std::string::npos) << vmLastError(vm);
  dynvmSessionDestroy(vm);
}

// What cannot run is reported as the module loads, naming the place: a number no double holds
// (it used to become 0), a block closer without its block (it failed only when the function ran).
TEST(VmCompiler, BadLiteralsAndStrayClosersFailTheModuleLoad) {
  ScriptFolder folder;
  // Each body is pasted in from the module's fifth line on, and where counts from there: a bad
  // first line gives 5, a stray closer after one ordinary line gives 6. The digit 1 with 400 zeros
  // lies beyond the largest double, about 1.8e308.
  struct Case {
    const char* module;
    std::string body;
    const char* message;
    const char* where;
  } cases[] = {
      {"huge", "  x := 1" + std::string(400, '0') + "\n", "number too large", "huge.prg(5,"},
      {"hugepoint", "  x := 2" + std::string(400, '0') + ".5\n", "number too large", "hugepoint.prg(5,"},
      {"strayenddo", "  x := 1\n  ENDDO\n", "ENDDO", "strayenddo.prg(6,"},
      {"straynext", "  x := 1\n  NEXT x\n", "NEXT", "straynext.prg(6,"},
      {"strayendif", "  FOR x := 1 TO 2\n  ENDIF\n  NEXT\n", "ENDIF", "strayendif.prg(6,"},
      {"strayelse", "  ELSE\n", "ELSE", "strayelse.prg(5,"},
  };
  vmSetScriptPath(folder.path().c_str());
  DynVMSession* vm = dynvmCreate(0, 2);
  // In strayendif a FOR is open, but ENDIF still counts as stray: a closer has to match the
  // innermost open block.
  for (const Case& c : cases) {
    folder.write(std::string(c.module) + ".prg", "FUNCTION Ok()\nRETURN 1\n\nFUNCTION F()\n" + c.body + "RETURN x\n");
    // Ok does not touch the bad code, so -1 here means that the load failed and not the run.
    EXPECT_EQ(RunBdllFunction(vm, (std::string(c.module) + " Ok").c_str()), -1) << c.module;
    std::string err = vmLastError(vm);
    EXPECT_NE(err.find(c.message), std::string::npos) << c.module << ": " << err;
    EXPECT_NE(err.find(c.where), std::string::npos) << c.module << ": " << err;
  }
  // The same words where they belong, and as names, still compile; a tiny literal is 0.
  folder.write("fine.prg",
               "FUNCTION Ok()\n  LOCAL next := 0, x, end := 1\n  FOR x := 1 TO 3\n    next += x\n  NEXT\n"
               "  DO WHILE next > 7\n    next--\n  ENDDO\n  x := 0." + std::string(400, '0') + "1\n"
               "RETURN next + end + x\n");
  // The loop sums 1 + 2 + 3 = 6 into next, DO WHILE does not run because 6 is not above 7, and the
  // literal with 400 zeros after the point is too small for a double: 6 + 1 + 0 = 7.
  EXPECT_EQ(RunBdllFunction(vm, "fine Ok"), 7) << vmLastError(vm);
  dynvmSessionDestroy(vm);
}

// The family takes flat chains of a thousand operators and more, in code and in macros; nesting
// past the limit is still an error, never a stack overflow.
TEST(VmCompiler, FlatChainsOfOperatorsAreTakenAndDeepNestingRefused) {
  // Puts n times operator and operand behind first, so n operators join n + 1 operands: 1500 plus
  // signs between ones add up to 1501.
  auto chain = [](const std::string& first, const std::string& op, const std::string& operand, int n) {
    std::string s = first;
    for (int i = 0; i < n; ++i) s += op + operand;
    return s;
  };
  ScriptFolder folder;
  std::string module =
      "FUNCTION Sum()\nRETURN " + chain("1", "+", "1", 1500) + "\n\n"
      "FUNCTION Mixed()\nRETURN " + chain("0", "+", "2*3-1", 1200) + "\n\n"
      "FUNCTION Ands()\n  LOCAL n := 0\nRETURN " + chain(".T.", " .AND. ", "(++n > 0)", 1100) + " .AND. n\n\n"
      "FUNCTION Ors()\nRETURN " + chain(".F.", " .OR. ", ".F.", 1100) + " .OR. \"last\"\n\n"
      "FUNCTION Texts()\nRETURN Len(" + chain("\"a\"", "+", "\"a\"", 1300) + ")\n\n"
      "FUNCTION Compares()\nRETURN " + chain("1 < 2", " .AND. ", "1 < 2", 1000) + "\n\n"
      "FUNCTION InMacro(n)\n  LOCAL c := Replicate(\"1+\", n) + \"1\"\nRETURN &c\n\n"
      "FUNCTION NestedMacro(n)\n  LOCAL c := Replicate(\"(\", n) + \"1\" + Replicate(\")\", n)\nRETURN &c\n\n"
      "FUNCTION InBlock()\nRETURN Eval({|x| " + chain("x", "-", "1", 1000) + "}, 1000)\n";
  folder.write("chains.prg", module);
  vmSetScriptPath(folder.path().c_str());
  DynVMSession* vm = dynvmCreate(0, 2);
  // One chain refused by the compiler would refuse the whole module, so this line already covers
  // the chains written out in code. The macro chains are compiled only when their functions are
  // called.
  ASSERT_EQ(RunBdllFunction(vm, "chains Sum"), 1501) << vmLastError(vm);  // loads the module
  // An expected text carries a type letter before the value, or E and a number for an error. Mixed
  // adds 2*3-1 = 5 twelve hundred times. Ands raises n 1100 times and, like Ors, gives back its
  // last operand as it is and not a logical value. InBlock takes 1 from 1000 a thousand times.
  struct Case {
    const char* call;
    const char* expect;
  } cases[] = {
      {"Sum()", "N:1501"},
      {"Mixed()", "N:6000"},
      {"Ands()", "N:1100"},
      {"Ors()", "C:last"},
      {"Texts()", "N:1301"},
      {"Compares()", "L:.T."},
      {"InMacro(1000)", "N:1001"},
      {"InMacro(30000)", "N:30001"},
      {"NestedMacro(150)", "N:1"},
      {"NestedMacro(100000)", "E:1450"},
      {"InBlock()", "N:0"},
  };
  // In macros 150 nested parentheses pass and 100000 give an error, while 30000 flat operators
  // pass: the limit is on depth, not on length.
  for (const Case& c : cases) EXPECT_EQ(zorv::vm::testing::runCall(vm, c.call), c.expect) << c.call;
  // Deep nesting in a module is a load error.
  folder.write("deep2.prg", "FUNCTION D()\nRETURN " + std::string(1000, '(') + "1" + std::string(1000, ')') + "\n");
  EXPECT_EQ(RunBdllFunction(vm, "deep2 D"), -1);
  EXPECT_NE(std::string(vmLastError(vm)).find("nested too deeply"), std::string::npos) << vmLastError(vm);
  dynvmSessionDestroy(vm);
}

// A SET command either takes effect (names cut to four letters and written in lower case too) or
// refuses the module naming itself: one the VM does not carry out never passes silently.
TEST(VmCompiler, SetCommandsTakeEffectOrRefuseTheModule) {
  ScriptFolder folder;
  vmSetScriptPath(folder.path().c_str());
  // The result expression is evaluated right after the commands have run, so it reads the setting
  // back or shows its effect. With EXACT off, = compares texts only up to the length of the right
  // side, and "ab" = "a" would be true. GERMAN without SET CENTURY ON gives a two-digit year.
  struct Done {
    const char* commands;
    const char* result;
    const char* expect;
  } done[] = {
      {"SET EXACT ON", "\"ab\" = \"a\"", "L:.F."},
      {"set exact on", "\"ab\" = \"a\"", "L:.F."},
      {"SET DELE ON", "Set(11)", "L:.T."},
      {"SET SOFTSEEK ON", "Set(9)", "L:.T."},
      {"SET EXCLUSIVE OFF", "Set(8)", "L:.F."},
      {"SET DECIMALS TO 4", "Set(3)", "N:4"},
      {"SET EPOCH TO 1950", "Set(5)", "N:1950"},
      {"SET CENTURY ON\n  SET DATE TO BRITISH", "DToC(SToD(\"20240315\"))", "C:15/03/2024"},
      {"SET DATE GERMAN", "DToC(SToD(\"20240315\"))", "C:15.03.24"},
      {"SET DATE FORMAT TO \"yyyy-mm-dd\"", "DToC(SToD(\"20240315\"))", "C:2024-03-15"},
      {"SET DEVICE TO PRINTER", "Set(20)", "C:PRINTER"},
      {"SET CONSOLE OFF", "Set(17)", "L:.F."},
      {"SET PRINTER TO\n  SET PRINT ON", "Set(23)", "L:.T."},
      {"SET MARGIN TO 5", "Set(25)", "N:5"},
      {"SET TYPEAHEAD TO 32", "Set(30)", "N:32"},
      // a bare colour list is its text even where its letters name variables; a
      // parenthesised or quoted one is evaluated; nothing after TO restores the default
      {"SET COLOR TO W/N,N/W", "Set(13)", "C:W/N,N/W"},
      {"LOCAL W := 1, N := 2\n  SET COLOR TO W/N,N/W", "Set(13)", "C:W/N,N/W"},
      {"SET COLOR TO  W+/B, N/W*,,GR+*/RB ,  ", "Set(13)", "C:W+/B, N/W*,,GR+*/RB ,"},
      {"SET COLOR TO ,,N/BG", "Set(13)", "C:,,N/BG"},
      {"set colour to w+/b,n/w  // the comment stays out", "Set(13)", "C:w+/b,n/w"},
      {"SET COLO TO 15/1,0/7; SET EXACT ON", "Set(13) + IIF(Set(1), \";exact\", \"\")", "C:15/1,0/7;exact"},
      {"LOCAL cVar := \"B/W,W/B\"\n  SET COLOR TO (cVar)", "Set(13)", "C:B/W,W/B"},
      {"LOCAL cVar := \"G/N\"\n  SET COLOR TO cVar", "Set(13)", "C:G/N"},
      {"SET COLOR TO \"R/W\"", "Set(13)", "C:R/W"},
      {"SET COLOR TO W+/B\n  SET COLOR TO", "Set(13)", "C:W/N,N/W,N,N,N/W"},
      {"SET COLOR TO W+/B\n  Set(13, \"\")", "Set(13)", "C:W/N,N/W,N,N,N/W"},
  };
  // Counts on through both tables, so that module names do not repeat in the one folder. In the
  // first table the function names carry the number too: compiled functions can be seen from other
  // sessions, and a repeated name could reach an earlier row's function.
  int n = 0;
  // The colour rows turn on what counts as a colour list: W/N stays text even with locals W and N
  // in scope, where it could also be the division 1 / 2, while the bare name cVar is no such list
  // and is evaluated.
  for (const Done& c : done) {
    const std::string module = "done" + std::to_string(++n), fn = "F" + std::to_string(n);
    folder.write(module + ".prg", "FUNCTION " + fn + "()\n  " + c.commands + "\nRETURN " + c.result + "\n");
    // A session of its own keeps a row's settings from reaching the next row.
    DynVMSession* vm = dynvmCreate(0, 2);
    // The result is left unchecked because the next line reads it again together with its type; a
    // refused module fails there.
    RunBdllFunction(vm, (module + " " + fn).c_str());  // loads the module
    EXPECT_EQ(zorv::vm::testing::runCall(vm, fn + "()"), c.expect) << c.commands << ": " << vmLastError(vm);
    dynvmSessionDestroy(vm);
  }
  // SET RELATION is refused even in the short form that names no relation. SET PRINTER TO,
  // accepted above without a name, is refused once a file is given, so the decision goes by the
  // form and not just by the command word.
  struct Refused {
    const char* command;
    const char* message;
  } refused[] = {
      {"SET RELATION TO code INTO goods", "SET RELATION is not supported"},
      {"set relation to", "SET RELATION is not supported"},
      {"SET INDEX TO goods", "SET INDEX is not supported"},
      {"SET KEY -1 TO Help", "SET KEY is not supported"},
      {"SET TALK OFF", "SET TALK is not supported"},
      {"SET ALTERNATE TO journal.txt", "SET ALTERNATE TO a file"},
      {"SET PRINTER TO (\"lpt.txt\")", "SET PRINTER TO a file"},
      {"SET DATE RUSSIAN", "SET DATE RUSSIAN is not supported"},
  };
  // One session can serve these rows, because a refused module runs nothing and so changes no
  // setting.
  DynVMSession* vm = dynvmCreate(0, 2);
  for (const Refused& c : refused) {
    const std::string module = "refused" + std::to_string(++n);
    folder.write(module + ".prg", "FUNCTION Ok()\n  " + std::string(c.command) + "\nRETURN 1\n");
    EXPECT_EQ(RunBdllFunction(vm, (module + " Ok").c_str()), -1) << c.command;
    const std::string err = vmLastError(vm);
    // The command stands on the second line of its module, which the position has to show.
    EXPECT_NE(err.find(module + ".prg(2,"), std::string::npos) << c.command << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.command << ": " << err;
  }
  dynvmSessionDestroy(vm);
}

// A clause the VM has nothing behind fails the load, naming the clause, instead of being dropped;
// the statement's accepted forms still load and run.
TEST(VmCompiler, ClausesItDoesNotCarryOutRefuseTheModule) {
  ScriptFolder folder;
  vmSetScriptPath(folder.path().c_str());
  struct Case {
    const char* body;
    const char* message;  // null: loads and runs to its RETURN
  } cases[] = {
      {"@ 1, 2 SAY \"x\" GET v", "@ ... GET is not supported"},
      {"@ 1, 2 SAY \"x\" PICTURE \"@!\" COLOR \"W/N\" GET v", "@ ... GET is not supported"},
      {"@ 1, 2 GET v PICTURE \"999\"", "@ ... GET is not supported"},
      {"@ 1, 2 PROMPT \"Да\"", "@ ... PROMPT is not supported"},
      {"@ 1, 2 TO 5, 20 DOUBLE", "@ ... TO is not supported"},
      {"@ 1, 2 CLEAR TO 3, 4 COLOR \"W/N\"", "unexpected"},
      {"@ 1, 2 SAY \"x\" PICTURE \"@!\" COLOR \"W/N\"", nullptr},
      {"@ 1, 2 CLEAR TO 3, 4", nullptr},
      {"SET EXACT ON ADDITIVE", "SET EXACT ... ADDITIVE is not supported"},
      {"SET DECIMALS TO 2 3", "SET DECIMALS ... number is not supported"},
      {"USE goods ALIAS g NOUPDATE", "USE ... NOUPDATE is not supported"},
      {"FIELD qty IN stock", "FIELD ... IN is not supported"},
      {"FIELD qty, name", nullptr},
      {"DO CASE\n  v := 1\n  CASE .T.\n  ENDCASE", "statement before the first CASE"},
      {"DO CASE\n\n  CASE .T.\n  ENDCASE", nullptr},
  };
  int n = 0;
  DynVMSession* vm = dynvmCreate(0, 2);
  // Writes the source as a module of its own and calls its Ok. With a null message the call has to
  // return 1, which proves both the load and the run; otherwise it has to return -1, and the error
  // has to name the module's file and contain the message.
  auto check = [&](const Case& c, const std::string& source) {
    const std::string module = "clause" + std::to_string(++n);
    folder.write(module + ".prg", source);
    const int result = RunBdllFunction(vm, (module + " Ok").c_str());
    const std::string err = vmLastError(vm);
    if (!c.message) {
      EXPECT_EQ(result, 1) << c.body << ": " << err;
      return;
    }
    EXPECT_EQ(result, -1) << c.body;
    EXPECT_NE(err.find(module + ".prg("), std::string::npos) << c.body << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.body << ": " << err;
  };
  for (const Case& c : cases)
    check(c, "FUNCTION Ok()\n  LOCAL v := 0\n  " + std::string(c.body) + "\nRETURN 1\n");
  // the members of a class: the same
  const Case members[] = {
      {"DATA a AS Character INIT \"x\"", nullptr},
      {"DATA a READONLY", "DATA ... READONLY is not supported"},
      {"METHOD Run() VIRTUAL", "METHOD RUN ... VIRTUAL is not supported"},
      {"CLASSMETHOD Make()", "CLASS ... CLASSMETHOD is not supported"},
  };
  // The number n is read before check() raises it, so the first class is Thing15 in module
  // clause16, and no two classes share a name.
  for (const Case& c : members)
    check(c, "CLASS Thing" + std::to_string(n) + "\n  " + c.body + "\nENDCLASS\n\nFUNCTION Ok()\nRETURN 1\n");
  // directives ahead of the function
  folder.write("here.ch", "#define HERE 1\n");
  // Ok returns HERE, which has to become 1: once through the included file and once through the
  // #else branch. In that last row the skipped part holds an #if and an #error, neither of which
  // may be reported, and the inner #endif must not close the outer block.
  const Case directives[] = {
      {"#include \"here.ch\"", nullptr},
      {"#include \"missing.ch\"", "#include \"missing.ch\": file not found"},
      {"#error the module is not for this VM", "#error the module is not for this VM"},
      {"#command CLS => Scroll()", "#COMMAND is not supported"},
      {"#xtranslate Sum(<a>) => Add(<a>)", "#XTRANSLATE is not supported"},
      {"#if 0\n#endif", "#IF is not supported"},
      {"#ifdef NOWHERE\n#if 0\n#error left out\n#endif\n#else\n#define HERE 1\n#endif", nullptr},
  };
  for (const Case& c : directives) check(c, std::string(c.body) + "\nFUNCTION Ok()\nRETURN HERE\n");
  // function headers
  const Case headers[] = {
      {"FUNCTION Ok(a AS NUMERIC); RETURN 1", nullptr},
      {"FUNCTION Ok() EXTERNAL\nRETURN 1", "FUNCTION OK ... EXTERNAL is not supported"},
      {"INIT PROCEDURE Start()\nRETURN\nFUNCTION Ok()\nRETURN 1", "INIT PROCEDURE is not supported"},
      {"EXIT PROCEDURE Stop()\nRETURN\nFUNCTION Ok()\nRETURN 1", "EXIT PROCEDURE is not supported"},
  };
  for (const Case& c : headers) check(c, std::string(c.body) + "\n");
  dynvmSessionDestroy(vm);
}

}  // namespace

namespace {

using zorv::vm::Session;
using zorv::vm::Value;
using zorv::vm::testing::ScriptFolder;

// A work area of one record: fields NAME and QTY under the alias "STOCK".
class OneRecord final : public zorv::vm::WorkAreas {
 public:
  // The keys are in capitals because the lookups below compare names exactly. What scripts write
  // is kept here as well.
  std::map<std::string, Value> fields{{"NAME", Value::string("bolt")}, {"QTY", Value::integer(7)}};
  // Answers a name without an alias, or one under STOCK. False means that the area does not know
  // the name, and the VM draws the conclusion: Type() gives U, and an unknown alias becomes an
  // error.
  bool getField(Session&, std::string_view alias, std::string_view name, Value& out) override {
    if (!alias.empty() && alias != "STOCK") return false;
    auto it = fields.find(std::string(name));
    if (it == fields.end()) return false;
    out = it->second;
    return true;
  }
  // Overwrites an existing field only; an unknown name is refused and not added to the map.
  bool putField(Session&, std::string_view alias, std::string_view name, const Value& v) override {
    if (!alias.empty() && alias != "STOCK") return false;
    auto it = fields.find(std::string(name));
    if (it == fields.end()) return false;
    it->second = v;
    return true;
  }
  // Runs body for STOCK->(...) and hands on its value. For another alias body is not run and out
  // stays untouched, so a refused call has no side effects.
  bool inAlias(Session&, std::string_view alias, const std::function<Value()>& body, Value& out) override {
    if (alias != "STOCK") return false;
    out = body();
    return true;
  }
};

TEST(VmModules, IncludeDefinesBdllModulesCopiedFilesAndStatics) {
  ScriptFolder src, dst;
  src.write("defs.ch", "#define TEN 10\n#define LABEL \"n=\"\n");
  src.write("Counter.BDLL",
            "#include \"defs.ch\"\n"
            "STATIC nCount := TEN\n"
            "FUNCTION Tick()\n"
            "  nCount++\n"
            "RETURN LABEL + LTrim(Str(nCount))\n");
  src.write("other.txt", "not a module");
  // The mask finds Counter.BDLL despite its capitals, and the count 1 shows that defs.ch and
  // other.txt stayed behind.
  EXPECT_EQ(CopyFiles((src.path() + "/").c_str(), (dst.path() + "/").c_str(), "*.bdll"), 1);
  EXPECT_EQ(CopyFiles(src.path().c_str(), dst.path().c_str(), "../*"), 0);  // a mask is a name only
  // Only the module was copied, so the header its #include needs has to be written into the new
  // folder separately.
  dst.write("defs.ch", "#define TEN 10\n#define LABEL \"n=\"\n");
  vmSetScriptPath(dst.path().c_str());
  DynVMSession* a = dynvmCreate(0, 2);
  DynVMSession* b = dynvmCreate(0, 2);
  // Tick runs once here and takes nCount from 10 to 11, which is why the next call on this session
  // gives 12. RunBdllFunction reports the text result as 0.
  ASSERT_EQ(RunBdllFunction(a, "counter.bdll Tick"), 0) << vmLastError(a);
  EXPECT_STREQ(EvalString(a, "Tick()"), "n=12");
  // Session b did not load the module and still finds Tick: compiled code is shared, while the
  // static starts again from 10.
  EXPECT_STREQ(EvalString(b, "Tick()"), "n=11");  // statics belong to the session
  dynvmSessionDestroy(a);
  dynvmSessionDestroy(b);
}

TEST(VmModules, NamesThatAreNoVariablesReachTheWorkAreas) {
  Session s;
  s.setWorkAreas(std::make_unique<OneRecord>());
  zorv::vm::Vm::instance().compileModule("areas.prg",
                                         "FUNCTION Areas()\n"
                                         "  LOCAL c\n"
                                         "  REPLACE QTY WITH QTY + 1\n"
                                         "  c := NAME + LTrim(Str(STOCK->QTY)) + STOCK->(NAME)\n"
                                         "  STOCK->NAME := 'nut'\n"
                                         "RETURN c + FIELD->NAME + IIF(Type('NOSUCH') == 'U', '?', '!')\n"
                                         "FUNCTION BadAlias()\n"
                                         "RETURN OTHER->NAME\n");
  // QTY goes from 7 to 8, and c becomes bolt8bolt before NAME is overwritten, so only FIELD->NAME
  // shows the new value. The record has no NOSUCH, so Type() gives U and the text ends in a
  // question mark.
  EXPECT_EQ(s.call("Areas", {}).str(), "bolt8boltnut?");
  try {
    s.call("BadAlias", {});
    // Reached only when the call did not throw; without this line a missing error would pass
    // unnoticed.
    ADD_FAILURE() << "no error";
  } catch (zorv::vm::XbError& e) {
    EXPECT_EQ(e.info().subCode, 1002);
  }
}

}  // namespace
