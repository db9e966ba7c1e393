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

// Each test starts with the script loaded under a short module name, and its cases then name the
// functions alone.
class BlocksInNatives : public ScriptCases {
 protected:
  void SetUp() override { load("natblk", kBlocksInNatives); }
};

TEST_F(BlocksInNatives, ArgumentsStayAliveAndUnchangedWhileTheBlockRuns) {
  // An expected result is the type letter, a colon and the value. AEvalSum adds element times
  // position, 1*1 + 2*2 + 3*3 = 14. AScanAfterStart begins at the second element, so it finds the
  // 5 at place 3 and not the one at place 1. EvalNested gives (4 + 1) * 10 = 50. ASortBlock reads
  // the array that ASort returns, while ASortDescending reads the one that was passed, which shows
  // that sorting is done in place.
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

// Classes that inherit in a circle or build themselves in DATA INIT, next to lawful ones that look
// similar. HoldsLeaf makes two objects of one other class, which must stay allowed. Classes A, B
// and C form a chain in which each Who adds its letter and passes the call to its parent.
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

CLASS Pair
  DATA x, y
  METHOD Set(a, b) INLINE ::x := a, ::y := b, ::x + ::y
ENDCLASS

FUNCTION InlineList()
  LOCAL o := Pair():New()
RETURN Str(o:Set(2, 3), 1) + Str(o:x, 1) + Str(o:y, 1)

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
RETURN ErrorText({|| Loop1():New()})

FUNCTION InitItself()
RETURN MakesItself():New()

FUNCTION InitEachOther()
RETURN MakesOther():New()

FUNCTION InitItselfNamed()
RETURN ErrorText({|| MakesItself():New()})

STATIC FUNCTION ErrorText(bDo)
  LOCAL e
  BEGIN SEQUENCE
    Eval(bDo)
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
  // The load has to succeed although the text holds circular classes: their errors are expected
  // only when New is called, and the sound classes in the same module must go on working.
  void SetUp() override { load("classes", kClasses); }
};

TEST_F(Classes, InheritanceInACircleAndDataInitOfItsOwnClassAreErrorsNamingTheClass) {
  // An expected "E:" is followed by the error's code: 3 for a circle of parents, 4 for a DATA INIT
  // that comes back to its own class, directly or through a second one. InitOfAnother adds two
  // leaves, 7 + 7. InlineList shows the list's last value, 2 + 3 = 5, and then x and y, which
  // proves that all three expressions ran.
  expectCases({
      {"CircleNew", "E:3"},
      {"CircleSecond", "E:3"},
      {"OwnParent", "E:3"},
      {"CircleRecovered", "C:Class inherits from itself: LOOP1"},
      {"InitItself", "E:4"},
      {"InitEachOther", "E:4"},
      {"InitItselfNamed", "C:DATA INIT makes an object of its own class: MAKESITSELF"},
      {"InitOfAnother", "N:14"},
      {"InlineList", "C:523"},
  });
  // Run once more because the table ends with cases that succeed; the text read next has to belong
  // to this failure.
  runCase(vm(), "CircleNew");
  EXPECT_NE(std::string(vmLastError(vm())).find("LOOP1"), std::string::npos) << vmLastError(vm());
}

TEST_F(Classes, SuperMeansTheParentOfTheClassWhoseMethodSaysIt) {
  // The object is of class C throughout SuperChain. If Super were taken from the object and not
  // from the class that owns the method, Who of B would find B again and call itself without end.
  // SuperInBlock starts in Late of C, so it goes straight to Who of B and gives "BA"; the block
  // keeps the class of the method around it.
  expectCases({
      {"SuperChain", "C:CBA"},
      {"SuperOfMiddle", "C:BA"},
      {"SuperInBlock", "C:BA"},
  });
}

}  // namespace

namespace {

using zorv::vm::testing::ScriptCases;

// The raw string needs its own delimiter, because the script contains a bracket followed by a
// quote, as in Type("MacroLocal()"), which would end a plain one. The position of lines in this
// text matters too: ProcNameOfFailing reports the line of a statement, so functions are best added
// after Failing.
const char* kResults = R"prg(
STATIC s_cText := "10 - 1"

FUNCTION MacroLocal()
  LOCAL c := "1 + 2"
RETURN &c

FUNCTION MacroParam()
RETURN Twice("2 * 5")

STATIC FUNCTION Twice(c)
RETURN &c * 2

FUNCTION MacroBlockParam()
RETURN Eval({|c| &c}, "3 + 4")

FUNCTION MacroStatic()
RETURN &s_cText

FUNCTION MacroPrivate()
  PRIVATE cP := "6 / 2"
RETURN &cP

FUNCTION MacroAssignThroughLocal()
  LOCAL c := "cTarget"
  PRIVATE cTarget := 1
  &c := 5
RETURN cTarget

FUNCTION PrivateByMacro()
  LOCAL cName := "pDyn"
  PRIVATE &cName := "p"
RETURN pDyn + Type("pDyn")

FUNCTION PrivateByMacroReleased()
  DeclareDyn("pGone")
RETURN Type("pGone")

STATIC FUNCTION DeclareDyn(cName)
  PRIVATE &cName := 1
RETURN NIL

FUNCTION PublicByMacro()
  LOCAL cName := "pubDyn"
  PUBLIC &cName
RETURN pubDyn

FUNCTION PrivateByMacroBadName()
  LOCAL cName := "1 x"
  PRIVATE &cName := 1
RETURN 0

FUNCTION EachByReference()
  LOCAL a := {1, 2}, x
  FOR EACH x IN a
    x *= 10
  NEXT
RETURN a[1] + a[2]

FUNCTION EachKeepsDirectWrites()
  LOCAL a := {1, 2}, x
  FOR EACH x IN a
    IF x == 1
      a[2] := 5
    ENDIF
  NEXT
RETURN a[1] + a[2]

FUNCTION EachWritesBeforeExit()
  LOCAL a := {1, 2}, x
  FOR EACH x IN a
    x := 7
    EXIT
  NEXT
RETURN a[1] * 10 + a[2]

FUNCTION SetDateToBritish()
  SET DATE TO BRITISH
RETURN DToC(SToD("20240315"))

FUNCTION SetDateGerman()
  SET DATE GERMAN
RETURN DToC(SToD("20240315"))

FUNCTION SetDateBritish()
  SET DATE BRITISH
RETURN DToC(SToD("20240315"))

FUNCTION TypeUndefinedSkipsErrorBlock()
  LOCAL bOld := ErrorBlock({|e| 99}), c
  c := Type("undefined_x")
  ErrorBlock(bOld)
RETURN c

FUNCTION TypeOfLibraryCall()
RETURN Type("Len('x')")

FUNCTION TypeOfOwnFunction()
RETURN Type("MacroLocal()")

FUNCTION TypeOfBadText()
RETURN Type("1 +")

FUNCTION ErrorBlockAtStart()
RETURN ValType(ErrorBlock())

FUNCTION ErrorBlockRestored()
  LOCAL bOld := ErrorBlock({|e| Break(e)})
  ErrorBlock(bOld)
RETURN 1 + "a"

FUNCTION ErrorBlockOwnBreaks()
  LOCAL bOld := ErrorBlock({|e| Break(e)}), r
  BEGIN SEQUENCE
    r := 1 + "a"
  RECOVER USING r
    r := r:SubCode
  END SEQUENCE
  ErrorBlock(bOld)
RETURN r

FUNCTION ErrorBlockSubstitutes()
  LOCAL bOld := ErrorBlock({|e| 5}), r
  r := 1 + "a"
  ErrorBlock(bOld)
RETURN r

FUNCTION ErrorBlockNilIgnored()
  ErrorBlock(NIL)
RETURN ValType(ErrorBlock())

FUNCTION ProcNameInBlock()
RETURN Eval({|| ProcName(0)})

FUNCTION ProcNameOfFailing()
  LOCAL bOld := ErrorBlock({|e| Break(ProcName(1) + ":" + LTrim(Str(ProcLine(1))))}), r
  BEGIN SEQUENCE
    Failing()
  RECOVER USING r
  END SEQUENCE
  ErrorBlock(bOld)
RETURN r

STATIC FUNCTION Failing()
  LOCAL n := 1
  n := n + "a"
RETURN n

FUNCTION Logs()
RETURN Str(Log(10), 10, 4) + Str(Log10(1000), 4, 1) + Str(Exp(1), 10, 6) + Str(Sqrt(16), 4, 1) + ;
       Str(Sqrt(-4), 4, 1) + IIF(Log(0) < -999999999, "inf", "?")

FUNCTION MathDecimals()
RETURN Len(Str(Sqrt(2))) - At(".", Str(Sqrt(2)))

FUNCTION IntAndRound()
RETURN Str(Int(-3.7), 3) + Str(Int(3.7), 3) + Str(Round(2.5, 0), 3) + Str(Round(-2.5, 0), 3) + ;
       Str(Round(1.255, 2), 6, 2) + Str(Round(1234.5, -2), 6)

FUNCTION AbsMinMax()
RETURN Str(Abs(-5), 2) + Str(Min(3, 5), 2) + Str(Max(3, 5), 2) + DToS(Max(SToD("20240101"), SToD("20231231")))

FUNCTION ModSigns()
RETURN Str(Mod(-7, 3), 3) + Str(Mod(7, -3), 3) + Str(Mod(7, 3), 3) + Str(Mod(5.5, 2), 5, 1) + Str(Mod(-5.5, 2), 5, 1)

FUNCTION LTrimBlanksAndTabs()
RETURN LTrim("  a ") + "|" + Str(Len(LTrim(Chr(9) + " a")), 1) + Str(Len(LTrim(Chr(10) + "a")), 1)

FUNCTION ClassNames()
  LOCAL n := 5, c := "x", a := {}, b := {|| 1}, d := Date(), l := .T., u := NIL
RETURN n:ClassName() + " " + c:ClassName() + " " + a:ClassName() + " " + b:ClassName() + " " + ;
       d:ClassName() + " " + l:ClassName() + " " + u:ClassName() + " " + ErrorNew():ClassName()
)prg";

class WrongResults : public ScriptCases {
 protected:
  void SetUp() override { load("results", kResults); }
};

TEST_F(WrongResults, MacrosReadAnyVisibleVariableAndNameNewPrivates) {
  // A macro's text is evaluated as an expression of its own: "2 * 5" is worked out first and then
  // doubled to 20. In MacroAssignThroughLocal the local only holds a name, and the 5 goes to the
  // variable so named. PrivateByMacro joins the value "p" with the type "C". The private made
  // inside DeclareDyn is gone once that function returns, hence "U", while a public without a
  // value starts as .F.
  expectCases({
      {"MacroLocal", "N:3"},
      {"MacroParam", "N:20"},
      {"MacroBlockParam", "N:7"},
      {"MacroStatic", "N:9"},
      {"MacroPrivate", "N:3"},
      {"MacroAssignThroughLocal", "N:5"},
      {"PrivateByMacro", "C:pC"},
      {"PrivateByMacroReleased", "C:U"},
      {"PublicByMacro", "L:.F."},
      {"PrivateByMacroBadName", "E:1449"},
  });
}

TEST_F(WrongResults, ForEachVariableStandsForTheElement) {
  // EachByReference changes the array itself: 10 + 20 = 30. EachKeepsDirectWrites stores 5 in the
  // second element while the loop stands on the first, and moving on must not undo it: 1 + 5 = 6.
  // EachWritesBeforeExit leaves by EXIT right after the assignment, and the 7 must already be in
  // the array: 7 * 10 + 2 = 72.
  expectCases({
      {"EachByReference", "N:30"},
      {"EachKeepsDirectWrites", "N:6"},
      {"EachWritesBeforeExit", "N:72"},
  });
}

TEST_F(WrongResults, SetDateTakesTheStyleWithOrWithoutTo) {
  // Each case sets its own style, so the order of the table does not matter. The styles differ in
  // the separator, and the year has two digits.
  expectCases({
      {"SetDateToBritish", "C:15/03/24"},
      {"SetDateGerman", "C:15.03.24"},
      {"SetDateBritish", "C:15/03/24"},
  });
}

TEST_F(WrongResults, TypeNeverRunsTheErrorBlockAndEvaluatesLibraryCalls) {
  // The block that would answer 99 is in force while Type looks at an unknown name, and the answer
  // must still be "U". A call to a library function is carried out and typed by its result; a call
  // to a function of the script gives "UI", and text that cannot be compiled gives "UE".
  expectCases({
      {"TypeUndefinedSkipsErrorBlock", "C:U"},
      {"TypeOfLibraryCall", "C:N"},
      {"TypeOfOwnFunction", "C:UI"},
      {"TypeOfBadText", "C:UE"},
  });
}

TEST_F(WrongResults, ErrorBlockStartsAsTheDefaultHandlerThatCanBePutBack) {
  // A block's plain answer takes the place of the failed operation, so 1 + "a" becomes 5, while a
  // block that calls Break sends the error to RECOVER. ErrorBlockRestored stands at both ends of
  // the table, to show that the default handler works before and after other blocks were set.
  expectCases({
      {"ErrorBlockAtStart", "C:B"},
      {"ErrorBlockRestored", "E:1081"},
      {"ErrorBlockOwnBreaks", "N:1081"},
      {"ErrorBlockSubstitutes", "N:5"},
      {"ErrorBlockNilIgnored", "C:B"},
      {"ErrorBlockRestored", "E:1081"},
  });
  // The last case put the default handler back before failing. A trace of BREAK in the text would
  // mean that the block set for a moment was still in use.
  EXPECT_EQ(std::string(vmLastError(vm())).find("BREAK"), std::string::npos) << vmLastError(vm());
}

TEST_F(WrongResults, ProcNameNamesBlockLevelsAndTheFailingFunction) {
  // Inside an error block, level 0 is the block and level 1 the function that failed. 146 is the
  // place of n := n + "a" in kResults, where the empty rest of the opening line counts as 1; a
  // line added above it in the script changes this number.
  expectCases({
      {"ProcNameInBlock", "C:(b)PROCNAMEINBLOCK"},
      {"ProcNameOfFailing", "C:FAILING:146"},
  });
}

TEST_F(WrongResults, NumericFunctionsOfTheFamily) {
  // Log is the natural logarithm, the root of a negative number is 0, and the logarithm of 0 is a
  // huge negative value. Int cuts towards zero, but Round takes halves away from it: -2.5 gives
  // -3. 1.255 rounds to 1.26 although its binary form lies slightly below. Mod follows the sign of
  // the divisor: -7 by 3 leaves 2, and 7 by -3 leaves -2.
  expectCases({
      {"Logs", "C:    2.3026 3.0  2.718282 4.0 0.0inf"},
      {"MathDecimals", "N:2"},
      {"IntAndRound", "C: -3  3  3 -3  1.26  1200"},
      {"AbsMinMax", "C: 5 3 520240101"},
      {"ModSigns", "C:  2 -2  1  1.5  0.5"},
  });
}

TEST_F(WrongResults, LTrimClassNames) {
  // The two digits are lengths. LTrim removes the tab and the blank, which leaves 1, but keeps a
  // line feed, which leaves 2. A trailing blank stays, as "a " shows.
  expectCases({
      {"LTrimBlanksAndTabs", "C:a |12"},
      {"ClassNames", "C:NUMERIC CHARACTER ARRAY BLOCK DATE LOGICAL NIL ERROR"},
  });
}

}  // namespace

namespace {

using zorv::vm::testing::ScriptCases;

// The family's results where they were found to differ: numbers from VAL, STR and TRANSFORM,
// aliases given by number or by value, the short-circuit operators, library corner cases.
const char* kFamily = R"prg(
FUNCTION ValPointFirst()
RETURN Str(Val(".75"))

FUNCTION ValNegativePointFirst()
RETURN LTrim(Str(Val("-.1")))

FUNCTION ValDecimalsFromText()
RETURN Str(Val("15.1A10"))

FUNCTION ValIntKeepsPlaces()
RETURN Str(Int(Val("100.290")))

FUNCTION ValPrice()
RETURN Str(Val(".5")) + "|" + Str(Val("10")) + "|" + Str(Val("  42.5")) + "|" + Str(Val("12.")) + "|" + Str(Val("7"), 3)

FUNCTION ValSum()
RETURN Str(Val("9.5") + 100)

FUNCTION StrNilDecimals()
RETURN Str(100, 10, NIL)

FUNCTION StrNilWidth()
RETURN Str(100, NIL)

FUNCTION StrLarge()
RETURN Str(5000000000)

FUNCTION StrLargeNegative()
RETURN Str(-1000000000) + "|" + Str(999999999) + "|" + Str(-999999999)

FUNCTION StrNegativeWidth()
RETURN Str(5, -3) + "|" + Str(2.5, -3) + "|" + Str(7, 0)

FUNCTION StrOfModulus()
RETURN LTrim(Str(4 % 2.0)) + "|" + Str(Len(Str(4 % 2.0)), 2) + "|" + Str(7 % 3, 1)

FUNCTION TransformNil()
RETURN Transform(NIL, NIL)

FUNCTION TransformLogical()
RETURN Transform(.T., "X") + "|" + Transform(.F., "L") + "|" + Transform(.T., "@Y") + "|" + ;
       Transform(.T., "") + "|" + Transform(.F., "Y") + "|" + Transform(.T., "(L)")

FUNCTION LTrimTab()
RETURN LTrim(Chr(9) + Chr(9) + " x ") + "|" + AllTrim(Chr(9) + "y" + Chr(9))

FUNCTION StrTranTextStart()
RETURN StrTran("abab", "a", "x", "2") + "|" + StrTran("abab", "a", "x", 2) + "|" + StrTran("abab", "a", "x", NIL, "1")

FUNCTION AAddNoArray()
RETURN AAdd("x", 1)

FUNCTION ClassHOfText()
RETURN "":classH()

FUNCTION ClassHOfObject()
  LOCAL e1 := ErrorNew(), e2 := ErrorNew()
RETURN e1:classH() == e2:classH() .AND. e1:classH() != 0

FUNCTION AndDecidingOperand()
RETURN .T. .AND. 1

FUNCTION AndFalseSkipsRight()
RETURN .F. .AND. Undefined()

FUNCTION OrDecidingOperand()
RETURN .F. .OR. "x"

FUNCTION OrTrueSkipsRight()
RETURN .T. .OR. 1

FUNCTION AndLeftNotLogical()
RETURN 1 .AND. .T.

FUNCTION OrLeftNotLogical()
RETURN "a" .OR. .T.

FUNCTION AndInCondition()
  LOCAL x := 0
  IF .T. .AND. (x := 5) > 1
    x++
  ENDIF
RETURN x

FUNCTION AreaByNumber()
RETURN 1->(RecNo()) + 200->(RecNo())

FUNCTION AreaByNumberEof()
RETURN 200->(Eof())

FUNCTION AliasOfArray()
RETURN ({})->NOFIELD

FUNCTION AliasOfArrayExpr()
RETURN ({})->(RecNo())

FUNCTION AliasUnknownText()
RETURN ("NOTHERE")->(Eof())

FUNCTION AliasUnknownTextKeepsArea()
  LOCAL n
  SELECT 3
  n := ("NOTHERE")->(Select())
RETURN Str(n, 1) + Str(Select(), 1)

FUNCTION AliasMemvar()
  PRIVATE nPriv := 4
RETURN ("M")->nPriv + M->nPriv

FUNCTION MacroNumericAlias()
RETURN &("2->(RecNo())")
)prg";

// These cases compare exact texts, blanks included, since the width a number carries is part of
// the result.
class FamilyResults : public ScriptCases {
 protected:
  void SetUp() override { load("family", kFamily); }
};

TEST_F(FamilyResults, ValTakesWidthAndDecimalsFromItsText) {
  // In "15.1A10" the value stops at the letter, but the four characters after the point still set
  // four decimals: 15.1000. Leading blanks count towards the width, so "  42.5" comes back six
  // wide. A sum does not keep its operand's narrow width: 109.5 is written in twelve places, ten
  // with a point and one decimal.
  expectCases({
      {"ValPointFirst", "C:0.75"},
      {"ValNegativePointFirst", "C:-0.1"},
      {"ValDecimalsFromText", "C:15.1000"},
      {"ValIntKeepsPlaces", "C:100"},
      {"ValPrice", "C:0.5|10|  42.5|12|  7"},
      {"ValSum", "C:       109.5"},
  });
}

TEST_F(FamilyResults, StrAndTransformCorners) {
  // A NIL given openly is an error, unlike an argument left out. Without a width, numbers take ten
  // places while they fit: -999999999 just does, and -1000000000 with its eleven characters goes
  // to twenty. A width of zero or less counts as ten without decimals, so 2.5 becomes 3. The
  // modulus with a decimal operand is 13 wide: ten, the point and two decimals.
  expectCases({
      {"StrNilDecimals", "E:1099"},
      {"StrNilWidth", "E:1099"},
      {"StrLarge", "C:          5000000000"},
      {"StrLargeNegative", "C:         -1000000000| 999999999|-999999999"},
      {"StrNegativeWidth", "C:         5|         3|         7"},
      {"StrOfModulus", "C:0.00|13|1"},
      {"TransformNil", "E:1122"},
      {"TransformLogical", "C:X|F|Y|T|N|(T)"},
  });
}

TEST_F(FamilyResults, LibraryCorners) {
  // AllTrim drops the tab in front but keeps the one behind, hence the tab that ends the expected
  // text. StrTran heeds a start only if it is a number: with 2 the first "a" stays, while "2" as
  // text, or a count given as "1", replaces them all.
  expectCases({
      {"LTrimTab", "C:x |y" "\t"},
      {"StrTranTextStart", "C:xbxb|abxb|xbxb"},
      {"AAddNoArray", "E:1123"},
      {"ClassHOfText", "N:0"},
      {"ClassHOfObject", "L:.T."},
  });
}

TEST_F(FamilyResults, ShortCircuitOperatorsGiveTheDecidingOperand) {
  // When the left side does not decide, the right operand comes back as it is, even a number or a
  // text; only the left one must be logical. Undefined() would raise an error if it were called,
  // so .F. proves that the right side was skipped. In AndInCondition the assignment does run, and
  // 5 grows to 6.
  expectCases({
      {"AndDecidingOperand", "N:1"},
      {"AndFalseSkipsRight", "L:.F."},
      {"OrDecidingOperand", "C:x"},
      {"OrTrueSkipsRight", "L:.T."},
      {"AndLeftNotLogical", "E:1078"},
      {"OrLeftNotLogical", "E:1079"},
      {"AndInCondition", "N:6"},
  });
}

TEST_F(FamilyResults, AliasesByNumberAndByValue) {
  // Areas 1 and 200 have no table open, so their record numbers are 0 and Eof is true. A text that
  // names no alias is no error, but an array is. In AliasUnknownTextKeepsArea, Select() answers 1
  // inside the alias and 3 after it, so "13" shows that the chosen area was put back. AliasMemvar
  // reads the same private twice, 4 + 4, with the alias M as a text and as a name.
  expectCases({
      {"AreaByNumber", "N:0"},
      {"AreaByNumberEof", "L:.T."},
      {"AliasOfArray", "E:1065"},
      {"AliasOfArrayExpr", "E:1065"},
      {"AliasUnknownText", "L:.T."},
      {"AliasUnknownTextKeepsArea", "C:13"},
      {"AliasMemvar", "N:8"},
      {"MacroNumericAlias", "N:0"},
  });
}

}  // namespace
