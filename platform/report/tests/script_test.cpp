// Report scripts: statements, assignments to variables and properties, methods, MessageBox, and
// syntax errors that name their line and column.
#include <gtest/gtest.h>

#include "platform/report/engine.h"
#include "platform/ui/dialogs.h"
#include "testutil.h"

namespace zorv::report {
namespace {

using test::cp;

// Each test gets a fresh report with one page and one memo whose only line is "first". Scripts run
// as the object script of Memo1, and tests then read the report's variables or the memo itself.
class Scripts : public ::testing::Test {
protected:
  Scripts() : engine(report) {
    page = report.AddPage();
    memo = page->AddMemo("Memo1", 10, 10, 100, 20, "first");
  }
  void Run(const std::vector<std::string>& lines) { engine.RunObjectScript(lines, "Memo1"); }
  // Variables are stored under upper-case names, whatever case the script used. at() throws for a
  // name no script assigned, so a missing variable fails the test.
  Value Var(const std::string& upper) { return report.Variables.at(upper); }

  // Must stay declared before engine: members are built in declaration order and the engine is
  // constructed from the report.
  TfrReport report;
  TfrEngine engine;
  TfrPage* page = nullptr;
  TfrMemoView* memo = nullptr;
};

TEST_F(Scripts, StatementsComputeVariables) {
  // s goes 55, 110, 220, 440. n climbs to 5, then repeat takes it through 3 and 1 to -1, because
  // its condition is tested after the body. With n at -1 the assignment to z is skipped.
  Run({"begin",
       "  s := 0;",
       "  for i := 1 to 10 do s := s + i;",  // 55
       "  for i := 3 downto 1 do begin s := s * 2 end;",  // 440
       "  n := 0;",
       "  while n < 5 do n := n + 1;",
       "  repeat n := n - 2 until n < 0;",  // -1
       "  if s > 400 then big := 'yes' else big := 'no';",
       "  if n = 0 then z := 1;",
       "  { a comment } (* another *) // and one more",
       "end"});
  EXPECT_EQ(Var("S"), Value(int64_t(440)));
  EXPECT_EQ(Var("N"), Value(int64_t(-1)));
  EXPECT_EQ(Var("BIG"), Value(std::string("yes")));
  EXPECT_EQ(report.Variables.count("Z"), 0u);
  // After a downto loop the variable keeps the last value the body saw, 1, and not 0.
  EXPECT_EQ(Var("I"), Value(int64_t(1)));
}

TEST_F(Scripts, PropertiesAndMethodsOfObjects) {
  // Object, property and method names match in any case. The last statement adds the width 100 and
  // the two memo lines, giving 102.
  Run({"Memo1.Visible := False;", "memo1.memo.add('second');", "Memo1.Rotation := 90;",
       "w := Memo1.Width + Memo1.Memo.Count"});
  EXPECT_FALSE(memo->Visible);
  EXPECT_EQ(memo->Memo, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(memo->Rotation, 90);
  EXPECT_EQ(Var("W"), Value(int64_t(102)));
  try {
    Run({"x := 1;", "Memo1.Nothing := 2"});
    ADD_FAILURE();
  } catch (const ExprError& e) {
    EXPECT_EQ(e.Line(), 2);
    EXPECT_NE(std::string(e.what()).find(cp("нет свойства Nothing")), std::string::npos) << e.what();
  }
  EXPECT_THROW(Run({"Nobody.Visible := 1"}), ExprError);
}

// A control with a list of items, as the check list and radio group are.
struct ListControl : TfrNonVisualControl {
  std::vector<std::string> items;
  std::string ClassName() const override { return "TListControl"; }
  std::string TypeName() const override { return "List"; }
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<ListControl>(*this); }
  // Hands out the live list, so Items.Add and Items.Delete in a script change this object
  // directly.
  std::vector<std::string>* ItemsList() override { return &items; }
};

TEST_F(Scripts, IndexedPropertiesAndItems) {
  auto* list = page->Add(std::make_unique<ListControl>());
  // Index 2 lies past the end of a one-line memo, so the gap at index 1 is filled with an empty
  // line.
  Run({"Memo1.SetIndexProperty('memo', 2, 'third');", "line := Memo1.GetIndexProperty('MEMO', 0);",
       "List1.Items.Add('a'); List1.Items.Add('b'); List1.Items.Delete(0);", "n := List1.Items.Count;",
       "first := List1.Items.Strings(0)"});
  EXPECT_EQ(memo->Memo, (std::vector<std::string>{"first", "", "third"}));
  EXPECT_EQ(Var("LINE"), Value(std::string("first")));
  EXPECT_EQ(list->items, std::vector<std::string>{"b"});
  EXPECT_EQ(Var("N"), Value(int64_t(1)));
  EXPECT_EQ(Var("FIRST"), Value(std::string("b")));
  EXPECT_THROW(Run({"Memo1.Items.Add('x')"}), ExprError);  // a memo has no items
}

TEST_F(Scripts, SyntaxErrorsNameLineAndColumn) {
  struct Case {
    std::vector<std::string> lines;
    int line, column;
  };
  // Lines and columns count from 1. In the first case column 22 is the semicolon where an
  // expression should begin; a missing end is reported one past the last character, column 9 after
  // eight; an unclosed string is reported at its opening quote.
  const Case cases[] = {
      {{"begin", "  x := 1;", "  if x > 0 then y := ;", "end"}, 3, 22},
      {{"begin", "  x := 1"}, 2, 9},
      {{"x = 1"}, 1, 1},
      {{"for 1 := 1 to 2 do x := 1"}, 1, 5},
      {{"while x do", "  y := 'abc"}, 2, 8},
  };
  for (const Case& c : cases) {
    try {
      Run(c.lines);
      ADD_FAILURE() << c.lines[0];
    } catch (const ExprError& e) {
      EXPECT_EQ(e.Line(), c.line) << e.what();
      EXPECT_EQ(e.Column(), c.column) << e.what();
      std::string where = cp("(строка ") + std::to_string(c.line) + cp(", позиция ") + std::to_string(c.column) + ")";
      EXPECT_NE(std::string(e.what()).find("Memo1 " + where), std::string::npos) << e.what();
    }
  }
}

TEST_F(Scripts, RuntimeErrorsNameTheirLine) {
  try {
    Run({"a := 1;", "b := a / 0"});
    ADD_FAILURE();
  } catch (const ExprError& e) {
    EXPECT_EQ(e.Line(), 2);
  }
}

TEST_F(Scripts, MessageBoxGoesThroughTheUiLayer) {
  std::vector<ui::MessageBoxParams> shown;
  // The returned value answers the box in place of a user and becomes the result of the script's
  // call.
  auto previous = ui::setMessageBoxHook([&](const ui::MessageBoxParams& p) -> std::optional<int> {
    shown.push_back(p);
    return ui::mrYes;
  });
  Run({"answer := MessageBox('Text', 'Caption', 4 + 32)"});
  // The hook captures shown by reference, so it has to be removed before this function ends, also
  // when the ASSERT below returns early.
  ui::setMessageBoxHook(previous);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Text");
  EXPECT_EQ(shown[0].caption, "Caption");
  EXPECT_EQ(shown[0].buttons.size(), 2u);
  EXPECT_EQ(shown[0].icon, ui::MessageIcon::Question);
  EXPECT_EQ(Var("ANSWER"), Value(int64_t(ui::mrYes)));
}

TEST_F(Scripts, CompiledOncePerText) {
  // The same text runs again from its compiled form; a changed text is compiled anew.
  std::vector<std::string> script{"n := n + 1"};
  report.Variables["N"] = int64_t(0);
  for (int i = 0; i < 3; ++i) engine.RunObjectScript(script, "Memo1");
  // Same object name and same vector, new text: 3 from the first runs plus 10 gives 13. Reusing
  // the old compiled form would give 4.
  script = {"n := n + 10"};
  engine.RunObjectScript(script, "Memo1");
  EXPECT_EQ(Var("N"), Value(int64_t(13)));
}

}  // namespace
}  // namespace zorv::report
