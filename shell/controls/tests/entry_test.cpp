#include <gtest/gtest.h>

#include "platform/base/dates.h"
#include "shell/controls/DateEntry.h"
#include "shell/controls/NumberEntry.h"

namespace zorv::testing {
namespace {

// "|" marks the caret, "[...]" a selection.
NumberEditState StateOf(const std::string& marked) {
  NumberEditState s;
  for (char c : marked) {
    if (c == '|') s.selStart = int(s.text.size());
    else if (c == '[') s.selStart = int(s.text.size());
    else if (c == ']') s.selLength = int(s.text.size()) - s.selStart;
    else s.text += c;
  }
  return s;
}

std::string Marked(const NumberEditState& s) {
  std::string out = s.text;
  out.insert(size_t(s.caret()), "|");
  return out;
}

TEST(NumberEntry, KeysActLikeACalculatorDisplay) {
  struct Case {
    int decimals, maxLength;
    const char* start;
    const char* keys;  // \b Backspace, \x7F Delete
    const char* after;
  } cases[] = {
      {2, 17, "0|.00", "123", "123|.00"},
      {2, 17, "0|.00", "123.5", "123.5|0"},
      {2, 17, "|0.00", "7", "7|.00"},                 // the lone 0 is replaced, not pushed left
      {2, 4, "0|.00", "1", "0.1|0"},                  // full text: the digit overwrites past the point
      {2, 17, "123.45|", "\b", "123.4|0"},            // the last decimal becomes 0
      {2, 17, "123.45|", "9", "123.49|"},             // at the end the last decimal is replaced
      {2, 17, "123.|45", "\b", "12.|45"},             // right after the point: the integer part shrinks
      {0, 10, "123|4", "\b", "12|4"},
      {0, 10, "12|34", "\x7F", "12|4"},
      {2, 17, "12|.34", "\x7F", "12.0|4"},            // Delete steps over the point
      {2, 17, "12.34|", "\x7F", "12.34|"},            // at the very end nothing
      {2, 17, "[123.50]", "7", "7|.00"},              // whole text replaced: caret before the point
      {2, 17, "[123.50]", "\x7F", "0|.00"},
      {2, 17, "1[23].50", "\b", "1|.50"},
      {2, 17, "12|.00", "-", "-12|.00"},
      {2, 5, "12|.00", "-", "12|.00"},                // no room for a sign
      {2, 17, "-12|.00", "+", "12|.00"},
      {2, 17, "-12|.00", "-", "-12|.00"},
      {2, 17, "12|.00", ",5", "12.5|0"},              // "," goes to the decimals as "." does
      {0, 10, "1|2", ".", "12|"},
      {0, 0, "999|", "9", "9999|"},                   // MaxLength 0: no limit
  };
  for (const Case& c : cases) {
    NumberEntry entry(c.decimals, c.maxLength);
    NumberEditState s = StateOf(c.start);
    for (const char* k = c.keys; *k; ++k) ASSERT_TRUE(entry.Key(s, *k)) << c.start << " " << c.keys;
    EXPECT_EQ(Marked(s), c.after) << c.start << " + " << ::testing::PrintToString(std::string(c.keys));
  }
  NumberEditState s = StateOf("1|2");
  EXPECT_FALSE(NumberEntry(0, 10).Key(s, 'a')) << "other keys are left to the edit";
  EXPECT_EQ(NumberEntry(2, 17).Formatted("abc"), "0.00");
  EXPECT_EQ(NumberEntry(0, 17).Mask(), "");
}

TEST(CompleteDate, FillsMissingPartsFromTodayWithinTheYearWindow) {
  int32_t march12 = base::julianFromYmd(2026, 3, 12);
  struct Case {
    const char* text;
    const char* completed;  // "" blank, "!" invalid
  } cases[] = {
      {" 5/  /    ", "05/03/2026"},
      {"5", "05/03/2026"},
      {"5/7", "05/07/2026"},
      {"5/7/41", "05/07/2041"},  // 2026 + 15 is the last year a two-digit year reaches
      {"5/7/42", "05/07/1942"},  // 2026 - 84
      {"05/07/1999", "05/07/1999"},
      {"29/02/2024", "29/02/2024"},
      {"31/02/2026", "!"},
      {"31/ 2/    ", "!"},
      {"ab/03/2026", "!"},
      {"  /  /    ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    DateCompletion r = CompleteDate(c.text, march12);
    std::string got = r.outcome == DateCompletion::Blank ? "" : r.outcome == DateCompletion::Invalid ? "!" : r.text;
    EXPECT_EQ(got, c.completed) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace zorv::testing
