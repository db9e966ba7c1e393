// Report expressions: operators, functions, names through the report's lookup chain, bracketed
// memo text, and the error texts.
#include <gtest/gtest.h>

#include "platform/report/engine.h"
#include "platform/report/registry.h"
#include "testutil.h"

namespace zorv::report {
namespace {

using test::cp;

// Evaluates expressions through one engine over a one-page report. Report variables hold finished
// values, while dictionary variables hold expression text that is worked out when the name is
// read. Most tests go through Text(), which turns the result into its printed form, so a table row
// is just an expression and the text expected for it. The error tests call Eval() or ExpandMemo()
// and compare the whole text of the ExprError. Function libraries and global variables live
// outside the report, so the tests that add them take them out again.
class Expressions : public ::testing::Test {
protected:
  Expressions() : engine(report) {
    report.AddPage();
    report.Variables["X"] = int64_t(41);
    // Names ignore case: [x] finds X, which is 41, so Total reads as 82.
    report.Dictionary.SetVariable("Total", "[x] * 2");
    // Refers to itself; the inner [Loop] counts as empty, so the result is 1.
    report.Dictionary.SetVariable("Loop", "[Loop] + 1");
    // Day 0 and millisecond 0 are the same number, and only the type separates them: a Date of 0
    // prints as nothing, a Time of 0 as 00:00.
    report.Variables["EMPTYDATE"] = data::Date{0};
    report.Variables["MIDNIGHT"] = data::Time{0};
    // Time counts milliseconds, and 3600000 of them make an hour.
    report.Variables["NOON"] = data::Time{12 * 3600000};
  }
  Value Eval(const std::string& text) { return engine.EvaluateText(text); }
  std::string Text(const std::string& text) { return ToText(Eval(text)); }

  // Must stay declared before `engine`, which takes it in its constructor; members are built in
  // this order and destroyed in the reverse one.
  TfrReport report;
  TfrEngine engine;
};

TEST_F(Expressions, OperatorsFunctionsAndNames) {
  struct Case {
    std::string expression, expected;
  };
  // In date sums the fraction is cut towards zero before days are counted. 31/12/2026 + 1.5 moves
  // one day to 01/01/2027, and 01/03/2024 - 1.5 goes back one day to 29/02/2024, not two; with 0.5
  // the day stays.
  const Case cases[] = {
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"7 div 2", "3"},
      {"7 mod 3", "1"},
      {"7 / 2", "3.5"},
      {"1000000000000 * 1000000000000", "1e+24"},  // past 64 bits: floating point, not a wrap
      {"9223372036854775807 + 1", "9.22337203685478e+18"},
      {"-3 + 1", "-2"},
      {"'a' + 'b'", "ab"},
      {"'It''s'", "It's"},
      {"'Page ' + 5", "Page 5"},
      {"1 < 2 and 3 > 2", "True"},
      {"not (1 = 1) or 2 <> 2", "False"},
      {"'b' > 'a'", "True"},
      {"IF(1 > 2, 'a', 'b')", "b"},
      {"if(1 < 2, 'a', 1 / 0)", "a"},  // the branch not taken is not evaluated
      {"UpperCase('abc')", "ABC"},
      {"LeftCopy('abcdef', 3)", "abc"},
      {"Copy('abcdef', 2, 3)", "bcd"},
      {"Length('" + cp("Привет") + "')", "6"},
      {"Pos('c', 'abc')", "3"},
      {"FormatFloat('0.00', 2.5)", "2.50"},
      {"Round(2.5)", "3"},
      {"[x] + 1", "42"},
      {"x + 1", "42"},
      {"[Total]", "82"},
      {"[Loop]", "1"},  // a variable that names itself stops instead of looping
      {"[Nothing]", ""},
      {"mrOk", "1"},
      // An empty date field, a missing value or day 0 print nothing, never "00.00.0000"; midnight is
      // still a time of day.
      {"FormatDateTime('dd.mm.yyyy', StrToDate('31/12/2026') + 1)", "01.01.2027"},
      {"FormatDateTime('dd.mm.yy', StrToDate('29/02/2024'))", "29.02.24"},
      {"DateToStr(StrToDate('01/03/2024') - 1)", "29/02/2024"},
      // A fraction added to a date is a time of day: the day stays.
      {"DateToStr(StrToDate('31/12/2026') + 0.5)", "31/12/2026"},
      {"DateToStr(StrToDate('31/12/2026') + 0.99)", "31/12/2026"},
      {"DateToStr(0.5 + StrToDate('31/12/2026'))", "31/12/2026"},
      {"DateToStr(StrToDate('31/12/2026') + 1.5)", "01/01/2027"},
      {"DateToStr(StrToDate('01/03/2024') - 0.5)", "01/03/2024"},
      {"DateToStr(StrToDate('01/03/2024') - 1.5)", "29/02/2024"},
      {"FormatDateTime('dd.mm.yyyy', [EmptyDate])", ""},
      {"FormatDateTime('dd.mm.yyyy', [Nothing])", ""},
      {"FormatDateTime('dd.mm.yyyy', '')", ""},
      {"FormatDateTime('dd.mm.yyyy', 0)", ""},
      {"DateToStr([EmptyDate])", ""},
      {"DateToStr([Nothing])", ""},
      {"FormatDateTime('hh:nn', [Midnight])", "00:00"},
      {"FormatDateTime('hh:nn', [Noon])", "12:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.expression), c.expected) << c.expression;
  // Only the type is compared, since this report has no fixed clock and the value changes from run
  // to run.
  EXPECT_TRUE(std::holds_alternative<data::Date>(Eval("[Date]")));
  EXPECT_TRUE(std::holds_alternative<data::Time>(Eval("Time")));
}

TEST_F(Expressions, ErrorsSayWhatFailed) {
  struct Case {
    std::string expression, message;
  };
  // The messages are compared in full, including the operand or function name they quote; the
  // unfinished call also quotes its source text.
  const Case cases[] = {
      {"1 +", cp("Синтаксическая ошибка: неожиданный конец выражения")},
      {"'abc", cp("Синтаксическая ошибка: не закрыта строка")},
      {"1 / 0", cp("Деление на ноль")},
      {"Nope(1)", cp("Неизвестная функция Nope")},
      {"LeftCopy('abc', 1", cp("Синтаксическая ошибка. Возможно не поставили квадратные скобки []\r\nНе удается разобрать "
                               "следующую строку :LeftCopy('abc', 1")},
      {"1 2", cp("Синтаксическая ошибка: лишний текст \"2\"")},
      {"'a' * 2", cp("Несовместимые типы операндов в операции *")},
  };
  for (const Case& c : cases) {
    try {
      Eval(c.expression);
      // Reached only when the expression was accepted, which the catch below couldn't notice.
      ADD_FAILURE() << c.expression << " did not fail";
    } catch (const ExprError& e) {
      EXPECT_EQ(e.what(), c.message) << c.expression;
    }
  }
}

TEST_F(Expressions, MemoTextExpandsItsBrackets) {
  TfrMemoView* memo = report.Pages[0]->AddMemo("Memo1", 0, 0, 100, 20, "");
  struct Case {
    std::string text, expected;
  };
  // Text outside brackets is copied as it is, and so is a bracket that is never closed. In ['a]b']
  // the first ] stands inside a string and doesn't end the expression.
  const Case cases[] = {
      {cp("Итого: [x] руб."), cp("Итого: 41 руб.")},
      {"[IF([x] > 40, 'big', 'small')]", "big"},
      {"[x][x]", "4141"},
      {"open [x", "open [x"},
      {"['a]b']", "a]b"},
      {"no brackets", "no brackets"},
  };
  for (const Case& c : cases) {
    memo->Memo = {c.text};
    EXPECT_EQ(engine.ExpandMemo(*memo), std::vector<std::string>{c.expected}) << c.text;
  }
  memo->Memo = {"[x]"};
  memo->Flags |= flTextOnly;
  EXPECT_EQ(engine.ExpandMemo(*memo), std::vector<std::string>{"[x]"});
  // The flag has to go first: with it set, the failing expression below would be copied as plain
  // text and nothing would be thrown.
  memo->Flags &= ~flTextOnly;
  memo->Memo = {"[1 / 0]"};
  try {
    engine.ExpandMemo(*memo);
    ADD_FAILURE();
  } catch (const ExprError& e) {
    // ExpandMemo wraps the evaluator's message, putting the expression in front of the cause, so
    // both are in one text.
    EXPECT_EQ(e.what(), cp("При вычислении выражения : \r\n1 / 0\r\nпроизошла ошибка:\r\nДеление на ноль"));
  }
}

TEST_F(Expressions, DisplayFormats) {
  TfrMemoView memo;
  struct Case {
    int32_t format;
    std::string formatStr;
    Value value;
    std::string expected;
  };
  // 2.675 has no exact binary form and is stored slightly low, so rounding the stored value would
  // give 2.67; the expected 2.68 asks for decimal rounding. Day 2451545 is 1 January 2000, and (13
  // * 60 + 5) * 60000 milliseconds is 13:05. In "no;yes" the first part stands for false.
  const Case cases[] = {
      {MakeFormat(fcNumber, 1, 2, ','), "", 1234.5, "1234,50"},
      {MakeFormat(fcNumber, 1, 2, '.'), "", 2.675, "2.68"},
      {MakeFormat(fcNumber, 2, 2, ','), "", -1234567.891, "-1 234 567,89"},
      {MakeFormat(fcNumber, 4), "#,##0.00", 1234.5, "1 234.50"},
      {MakeFormat(fcNumber, 1, 2), "", std::string("abc"), "abc"},
      {MakeFormat(fcDate, 0), "", data::Date{2451545}, "01.01.2000"},
      {MakeFormat(fcDate, 4), "yyyy/mm", data::Date{2451545}, "2000/01"},
      {MakeFormat(fcTime, 2), "", data::Time{(13 * 60 + 5) * 60000}, "13:05"},
      {MakeFormat(fcBoolean, 1), "", true, cp("Да")},
      {MakeFormat(fcBoolean, 4), "no;yes", false, "no"},
      {0, "", Value{}, ""},
  };
  for (const Case& c : cases) {
    memo.Format = c.format;
    memo.FormatStr = c.formatStr;
    EXPECT_EQ(FormatValue(memo, c.value), c.expected) << c.expected;
  }
  // Format 0 with an integer 0 would print a digit; the flag alone makes it empty.
  memo.Format = 0;
  memo.Flags = flHideZeros;
  EXPECT_EQ(FormatValue(memo, int64_t(0)), "");
}

// A library that doubles its argument and shows what it received.
class TwiceLibrary : public TfrFunctionLibrary {
public:
  TwiceLibrary() {
    // The position in List is the index DoFunction receives, so the order here must match its
    // branches. The names are in upper case, while the calls below use other spellings.
    List = {"TWICE", "ARGTEXT"};
    AddFunctionDesc("TWICE", "Test", "TWICE(<x>)/doubles");
  }
  // Arguments arrive unevaluated: Eval works one out on request, Text gives its source.
  void DoFunction(int index, const MethodArgs& args, Value& result) override {
    if (index == 0) result = ToDouble(args.Eval(0)) * 2;
    else result = args.Text(0);
  }
};

TEST_F(Expressions, FunctionLibrariesGetUnevaluatedArguments) {
  auto library = std::make_shared<TwiceLibrary>();
  frRegisterFunctionLibrary(library);
  // 41 + 1 is 42, doubled 84.
  EXPECT_EQ(Text("twice([x] + 1)"), "84");
  // The blanks around the argument are trimmed, those inside it kept.
  EXPECT_EQ(Text("ArgText( [x] + 1 )"), "[x] + 1");
  EXPECT_EQ(frFunctionDescriptions().back().category, "Test");
  // The list outlives the test; once the library is out, its function names are unknown again.
  frUnRegisterFunctionLibrary(library.get());
  EXPECT_THROW(Eval("twice(1)"), ExprError);
}

TEST_F(Expressions, GlobalVariablesAndConstants) {
  frSetGlobalVariable("Female", int64_t(1));
  AddScriptConstant("cbGrayed", int64_t(2));
  // One name comes from the global variables and one from the constants, both found whatever their
  // case: 1 + 2.
  EXPECT_EQ(Text("female + cbGrayed"), "3");
  report.Variables["FEMALE"] = int64_t(10);  // a report variable comes first
  EXPECT_EQ(Text("Female"), "10");
  // Global variables aren't tied to the report and would stay visible to later tests.
  frRemoveGlobalVariable("Female");
}

}  // namespace
}  // namespace zorv::report
