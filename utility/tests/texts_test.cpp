/*
 * Checks upper-casing, comparison and trimming of one-byte Windows-1251 text, mostly through
 * tables of inputs and expected results. The exact return values are compared, not just their
 * signs, so a change in how a difference is computed fails here. Trimming is done on copies
 * because it changes the text in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "trimbo.h"

namespace {

TEST(TrimboTexts, ByteToUpperMovesSmallLettersOnly) {
  for (int b = 0x61; b <= 0x7A; ++b) EXPECT_EQ(xsByteToUpper(b), b - 0x20) << b;
  // The counter is an int, so it can pass 0xFF and end the loop. 0xE0 becomes 0xC0.
  for (int b = 0xE0; b <= 0xFF; ++b) EXPECT_EQ(xsByteToUpper(b), b - 0x20) << b;
  // Capitals, neighbours of the ranges, and small io, which stays as it is.
  for (int b : {0x00, 0x41, 0x5A, 0x60, 0x7B, 0xA8, 0xB8, 0xC0, 0xDF})
    EXPECT_EQ(xsByteToUpper(b), b) << b;
}

struct CaseCompare {
  const char* a;
  const char* b;
  int n;
  int expected;
};

TEST(TrimboTexts, CaseInsensitiveCompare) {
  const CaseCompare cases[] = {
      {"abc", "ABD", 2, 0},
      {"abc", "ABD", 3, 'C' - 'D'},
      {"ab", "abc", 5, 0},         // a text and its continuation are equal within n
      {"abc", "ab", 5, 0},
      {"", "x", 1, -1},
      {"x", "", 1, 1},
      {"", "", 3, 0},
      {nullptr, "x", 1, -1},
      {"abc", "xyz", 0, 0},
      {"abc", "xyz", -1, 0},
      {"\xE0\xE1\xFF", "\xC0\xC1\xDF", 3, 0},  // Russian small and capital letters
      {"\xB8", "\xA8", 1, 0x10},               // small io is not folded
      {"\xFF", "a", 1, 0xDF - 'A'},            // bytes compare unsigned
  };
  // Both names must give the same result for every row.
  for (const auto& c : cases) {
    EXPECT_EQ(xsStrniCmp(c.a, c.b, c.n), c.expected) << (c.a ? c.a : "null") << " / " << c.b << " / " << c.n;
    EXPECT_EQ(xsStriCmp(c.a, c.b, c.n), c.expected) << (c.a ? c.a : "null") << " / " << c.b << " / " << c.n;
  }
}

// The first differing byte gives the result. If one text begins the other, the difference in
// length does: null against "ab" is 0 - 2 = -2.
TEST(TrimboTexts, ByteCompare) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"ab", "abc", -1}, {"b", "abc", 1}, {"abc", "ab", 1}, {"abc", "abc", 0},
      {"", "", 0},       {"aB", "ab", 'B' - 'b'}, {"\xE0", "a", 0xE0 - 'a'}, {nullptr, "ab", -2},
  };
  for (const auto& c : cases) EXPECT_EQ(xsStrCmp(c.a, c.b), c.expected) << (c.a ? c.a : "null") << " / " << c.b;
}

TEST(TrimboTexts, TrimsBlanksOnly) {
  const struct {
    std::string in, right, left, all;
  } cases[] = {
      {"  a b  ", "  a b", "a b  ", "a b"},
      {"\ta b\t", "\ta b\t", "\ta b\t", "\ta b\t"},
      {" \t x \n ", " \t x \n", "\t x \n ", "\t x \n"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"abc", "abc", "abc", "abc"},
  };
  for (const auto& c : cases) {
    std::string r = c.in, l = c.in, a = c.in;
    // The returned pointer must be the one passed in, since left trimming moves the text down
    // instead of pointing past the blanks.
    EXPECT_EQ(xsRTrim(r.data()), r.data());
    EXPECT_EQ(xsLTrim(l.data()), l.data());
    EXPECT_EQ(xsAllTrim(a.data()), a.data());
    EXPECT_STREQ(r.c_str(), c.right.c_str()) << '[' << c.in << ']';
    EXPECT_STREQ(l.c_str(), c.left.c_str()) << '[' << c.in << ']';
    EXPECT_STREQ(a.c_str(), c.all.c_str()) << '[' << c.in << ']';
  }
  EXPECT_EQ(xsAllTrim(nullptr), nullptr);
}

}  // namespace
