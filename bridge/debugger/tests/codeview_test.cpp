// The code view's text: the token scanner, line records, the breakpoint file, find and go-to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bridge/debugger/codeview.h"
#include "bridge/debugger/tests/dbgtest.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace zorv {
namespace {

// The tokens of one line as "kind:text" items.
std::string tokens(const std::string& line, int comment = 0) {
  std::string out;
  int pos = 0, len = 0;
  for (int guard = 0; guard < 200; ++guard) {
    int kind = CodeViewScanToken(line.c_str(), int(line.size()), &pos, &len, &comment);
    if (kind == TOK_END) break;
    if (!out.empty()) out += ' ';
    out += std::to_string(kind) + ":" + line.substr(size_t(pos - len), size_t(len));
  }
  return out;
}

TEST(Scanner, TokensOfALine) {
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"x := 1 && note", "6:x 6:  3:: 3:= 6:  2:1 6:  7:&& note"},
      {"a // rest", "6:a 6:  7:// rest"},
      {"a /* b */ c", "6:a 6:  7:/* b */ 6:  6:c"},
      {"IF a .and. .T.", "4:IF 6:  6:a 6:  4:.and. 6:  4:.T."},
      {"#include \"x.ch\"", "9:#include 6:  1:\"x.ch\""},
      {"  #define X", "9:  #define 6:  6:X"},
      {"* a comment", "7:* a comment"},
      {"  * also", "7:  * also"},
      {"For fo e FOR", "4:For 6:  6:fo 6:  6:e 6:  4:FOR"},
      {"x := 'open", "6:x 6:  3:: 3:= 6:  8:'open"},
      {"Len(a.b) + .5", "5:Len 3:( 6:a.b 3:) 6:  3:+ 6:  2:.5"},
      {"a&b", "6:a 3:& 6:b"},
  };
  for (auto& c : cases) EXPECT_EQ(tokens(c.line), c.expected) << c.line;
  // a block comment goes on over the line's end and ends on a later line
  int comment = 0, pos = 0, len = 0;
  std::string open = "x /* open";
  while (CodeViewScanToken(open.c_str(), int(open.size()), &pos, &len, &comment) != TOK_END) {}
  EXPECT_EQ(comment, 1);
  EXPECT_EQ(tokens("still */ y", 1), "7:still */ 6:  6:y");
}

TEST(Scanner, KeywordKinds) {
  EXPECT_EQ(CodeViewKeywordKind("For", 3), 4);
  EXPECT_EQ(CodeViewKeywordKind("fo", 2), 0);
  EXPECT_EQ(CodeViewKeywordKind("ALLTRIM", 7), 5);
  EXPECT_EQ(CodeViewKeywordKind("e", 1), 0);
}

TEST(CodeText, LinesAndTheCommentStateAbove) {
  dbgCodeView v;
  CodeViewSetText(v, "a\r\n\tb\r\nc\n");
  ASSERT_EQ(v.lines.size(), 4u);  // a final line feed gives an empty last line
  EXPECT_EQ(std::string(v.lines[1].text, size_t(v.lines[1].length)), " b");
  EXPECT_EQ(v.lines[3].length, 0);
  CodeViewSetText(v, "only line");
  EXPECT_EQ(v.lines.size(), 1u);  // a text without a line feed still has its line
  CodeViewSetText(v, "");
  EXPECT_TRUE(v.lines.empty());
  // "/*" opened twenty lines above the first visible line and not closed
  std::string text = "x := '/*' \n/* open\n";
  for (int i = 0; i < 20; ++i) text += "code " + std::to_string(i) + "\n";
  CodeViewSetText(v, text);
  EXPECT_EQ(CodeViewCommentStateAt(v, 21), 1);
  EXPECT_EQ(CodeViewCommentStateAt(v, 1), 0);  // the quoted "/*" does not count
}

TEST(CodeText, BreakpointFile) {
  dbgtest::ScriptFolder dir;
  std::string bp = dir.path() + "/m.OPT";
  dbgCodeView v;
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "line\r\n";
  CodeViewSetText(v, text);
  ASSERT_TRUE(dbgToggleBreakpoint(v, 6, bp));
  EXPECT_EQ(base::readFile(bp).value_or(""), "[OPTIONS]\r\n7=BREAKPNT\r\n");
  ASSERT_TRUE(dbgToggleBreakpoint(v, 2, bp));
  EXPECT_EQ(base::readFile(bp).value_or(""), "[OPTIONS]\r\n3=BREAKPNT\r\n7=BREAKPNT\r\n");
  ASSERT_TRUE(dbgToggleBreakpoint(v, 2, bp));
  ASSERT_TRUE(dbgToggleBreakpoint(v, 6, bp));
  EXPECT_EQ(base::readFile(bp).value_or(""), "[OPTIONS]\r\n");
  // listed lines outside the text end the list
  CodeViewApplyBreakpoints(v, {2, 5, 40, 6});
  EXPECT_EQ(v.lines[1].breakpoint + v.lines[4].breakpoint + v.lines[5].breakpoint, 2);
  chmod(bp.c_str(), 0444);
  EXPECT_FALSE(dbgToggleBreakpoint(v, 0, bp));  // read-only stays so; the mark stays in the view
  EXPECT_EQ(v.lines[0].breakpoint, 1);
  EXPECT_EQ(base::readFile(bp).value_or(""), "[OPTIONS]\r\n");
  struct stat st{};
  ASSERT_EQ(stat(bp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST(CodeText, FindHonoursWordAndCaseAndGoesOnAfterTheMatch) {
  dbgCodeView v;
  CodeViewSetText(v, "nTotal := total + Total\nx := TOTAL\nend total");
  CodeViewSetSize(v, 400, 160);
  v.caretCol = 0, v.caretRow = 0, v.firstVisible = 0;
  ASSERT_TRUE(CodeViewFind(v, "Total", true, false, true));
  EXPECT_EQ(v.findLine, 0);
  EXPECT_EQ(v.findFirst, 2);
  ASSERT_TRUE(CodeViewFind(v, "Total", true, false, true));  // again: after the match
  EXPECT_EQ(v.findFirst, 19);
  ASSERT_TRUE(CodeViewFind(v, "total", true, true, false));  // whole word, any case
  EXPECT_EQ(v.findLine, 1);
  EXPECT_EQ(v.findFirst, 6);
  EXPECT_EQ(v.findLast, 10);  // a match that ends at the line's last character
  ASSERT_TRUE(CodeViewFind(v, "total", true, true, true));
  EXPECT_EQ(v.findLine, 2);
  EXPECT_FALSE(CodeViewFind(v, "total", true, true, true));
  EXPECT_EQ(v.findLine, -1);
  ASSERT_TRUE(CodeViewFind(v, "x", false, true, false));  // upward
  EXPECT_EQ(v.findLine, 1);
}

TEST(CodeText, FindWithoutCaseTakesRussianLettersOfEitherCase) {
  dbgCodeView v;
  CodeViewSetText(v, base::utf8ToCp1251("x := 1\n? \"Оборотная ведомость\""));
  CodeViewSetSize(v, 400, 160);
  ASSERT_TRUE(CodeViewFind(v, base::utf8ToCp1251("ВЕДОМОСТЬ"), true, false, false));
  EXPECT_EQ(v.findLine, 1);
  EXPECT_EQ(v.findFirst, 14);
  v.caretCol = 0, v.caretRow = 0;
  EXPECT_FALSE(CodeViewFind(v, base::utf8ToCp1251("ВЕДОМОСТЬ"), true, false, true));  // with case
}

TEST(CodeText, PositionAndGoToStayInsideTheText) {
  dbgCodeView v;
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "l\n";
  CodeViewSetText(v, text);  // 101 lines
  CodeViewSetSize(v, 400, 160);  // 10 visible lines
  SetLinePosition(v, 50, true);
  EXPECT_EQ(v.firstVisible, 44);
  EXPECT_EQ(v.currentLine, 49);
  SetLinePosition(v, 2, true);
  EXPECT_EQ(v.firstVisible, 0);  // never negative
  SetLinePosition(v, 9, false);  // within the last three rows: scrolled to keep three below
  EXPECT_EQ(v.firstVisible, 1);
  SetLinePosition(v, 500, false);
  EXPECT_EQ(v.currentLine, 100);
  CodeViewGoto(v, 1000);
  EXPECT_EQ(v.firstVisible, 91);
  EXPECT_EQ(v.caretRow, 9);
  CodeViewGoto(v, 0);
  EXPECT_EQ(v.firstVisible, 0);
  CodeViewGoto(v, 30);
  EXPECT_EQ(v.firstVisible + v.caretRow, 29);
}

}  // namespace
}  // namespace zorv
