// The text buffer: capacities in whole steps, deletion and insertion at the edges, and line
// arithmetic where a CR and an LF each end a line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

std::string line(xsText* t, int n) {
  char* copy = xsTextStringFromIndex(t, n);
  if (!copy) return "<null>";
  std::string out = copy;
  std::free(copy);
  return out;
}

TEST(Text, CapacitiesMoveInWholeSteps) {
  EXPECT_EQ(xsTextCreate(0), nullptr);
  xsText* t = xsTextCreate(-5);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->step, 128);
  EXPECT_EQ(t->capacity, 128);
  EXPECT_EQ(xsTextSet(t, std::string(300, 'x').c_str()), 1);
  EXPECT_EQ(t->capacity, 384);
  EXPECT_EQ(t->length, 300);
  EXPECT_EQ(xsTextDel(t, 10, 250), 1);  // trimmed to the steps its 50 characters need
  EXPECT_EQ(t->length, 50);
  EXPECT_EQ(t->capacity, 128);
  EXPECT_EQ(xsTextTrim(t), 0);  // nothing left to give back
  EXPECT_EQ(xsTextInsert(t, 0, std::string(100, 'y').c_str(), 0), 1);
  EXPECT_EQ(t->capacity, 256);  // grown by whole steps to hold 150 and the terminator
  EXPECT_EQ(xsTextClear(t), 1);
  EXPECT_EQ(t->capacity, 128);
  EXPECT_STREQ(t->text, "");
  EXPECT_EQ(xsTextDestroy(&t), 1);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(xsTextDestroy(&t), 0);
}

TEST(Text, InsertionDeletionAndTheirRefusals) {
  xsText* t = xsTextCreate(4);
  xsTextSet(t, "abc");
  struct Case {
    int position;
    const char* string;
    int overwrite;
    int result;
    const char* after;
  };
  const Case cases[] = {
      {1, "XY", 0, 1, "aXYbc"},     {99, "!", 0, 1, "aXYbc!"},  // past the end: appended
      {4, "123", 1, 1, "aXYb123"},  // overwriting runs past the end and lengthens the text
      {-1, "z", 0, 0, "aXYb123"},   {0, nullptr, 0, 0, "aXYb123"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xsTextInsert(t, c.position, c.string, c.overwrite), c.result) << c.after;
    EXPECT_STREQ(t->text, c.after);
    EXPECT_EQ(t->length, int(std::string(c.after).size()));
  }
  EXPECT_EQ(xsTextAdd(t, "Z"), 1);
  EXPECT_STREQ(t->text, "aXYb123Z");
  EXPECT_EQ(xsTextDel(t, 0, 0), 0);
  EXPECT_EQ(xsTextDel(t, -1, 1), 0);
  EXPECT_EQ(xsTextDel(t, 8, 1), 0);  // not below the length
  EXPECT_EQ(xsTextDel(t, 6, 99), 1);  // to the end
  EXPECT_STREQ(t->text, "aXYb12");
  EXPECT_EQ(xsTextSet(nullptr, "a"), 0);
  EXPECT_EQ(xsTextSet(t, nullptr), 0);
  xsTextDestroy(&t);
}

TEST(Text, EveryCrAndLfEndsALine) {
  xsText* t = xsTextCreate(8);
  xsTextSet(t, "a\r\nb");
  EXPECT_EQ(xsTextStringsCount(t), 3);
  EXPECT_EQ(line(t, 0), "a\r");
  EXPECT_EQ(line(t, 1), "\n");  // CR LF leaves an empty line between
  EXPECT_EQ(line(t, 2), "b");
  EXPECT_EQ(line(t, 3), "<null>");  // numbered against the lines, not the characters
  EXPECT_EQ(line(t, -1), "<null>");
  int column = -1;
  EXPECT_EQ(xsTextStringIndex(t, 3, &column), 2);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(xsTextStringIndex(t, 1, &column), 0);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(xsTextStringIndex(t, 5, &column), -1);
  EXPECT_EQ(xsTextAbsoluteIndex(t, 2, 0), 3);
  EXPECT_EQ(xsTextAbsoluteIndex(t, 2, 1), 4);
  EXPECT_EQ(xsTextAbsoluteIndex(t, 2, 2), -1);
  EXPECT_EQ(xsTextAbsoluteIndex(t, 3, 0), -1);
  xsTextSet(t, "x\n");
  EXPECT_EQ(line(t, 1), "<null>");  // the empty last line
  // A text longer than one line number's worth of characters is still read by its lines.
  xsTextSet(t, "l0\nl1\nl2\nl3\nl4\nl5");
  EXPECT_EQ(line(t, 5), "l5");
  xsTextDestroy(&t);
}

}  // namespace
}  // namespace zorv::kit
