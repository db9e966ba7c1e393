/*
 * Checks the shared text helpers byte by byte: ASCII case, blanks, splitting, hex words,
 * identifiers, wildcards and system error texts. Where there are many inputs, a table of cases
 * runs through one loop that prints the input with a failure, so the failing row can be told.
 * Russian letters are written as Windows-1251 escapes, which keeps the expectations independent of
 * the source file's encoding. The locale test changes process-wide state and restores it at its
 * end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <string>

#include "platform/base/text.h"

namespace zorv::base {
namespace {

TEST(Text, CaseFoldsLatinOnlyWhateverTheLocale) {
  EXPECT_EQ(asciiUpper("ab_z1\xE0\xFF"), "AB_Z1\xE0\xFF");  // Russian letters stay as they are
  EXPECT_TRUE(equalNoCaseAscii(".dbc", ".DBC"));
  EXPECT_FALSE(equalNoCaseAscii(".dbc", ".dbf"));
  EXPECT_FALSE(equalNoCaseAscii("a", "aa"));
}

// Under a Russian locale the C library's own error texts are UTF-8, which messages held in
// Windows-1251 would garble: the system's text stays English.
TEST(Text, SystemErrorsAreNamedInEnglishWhateverTheLocale) {
  // With a null name setlocale only reports the current locale. The answer is copied because a
  // later setlocale call may overwrite its buffer.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // Where this locale is not installed, setlocale returns null and changes nothing; the
  // expectations hold either way.
  const bool russian = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
  EXPECT_EQ(systemErrorText(EFBIG), "File too large") << (russian ? "ru_RU.UTF-8" : "no Russian locale here");
  EXPECT_EQ(systemErrorText(ENOSPC), "No space left on device");
  // No system error has a negative number, so this takes the fallback text.
  EXPECT_EQ(systemErrorText(-7), "error -7");
  std::setlocale(LC_ALL, before.c_str());
}

TEST(Text, BlanksAreSpacesAndTabs) {
  EXPECT_EQ(trimBlanks(" \t x y \t"), "x y");
  EXPECT_EQ(trimLeftBlanks("  x "), "x ");
  EXPECT_EQ(trimRightBlanks("  x \t"), "  x");
  EXPECT_EQ(trimmed("   "), "");
}

TEST(Text, SplitKeepsEmptyPieces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(splitAt("a||b", '|'), (V{"a", "", "b"}));
  EXPECT_EQ(splitAt("a|", '|'), (V{"a", ""}));
  EXPECT_EQ(splitAt("", '|'), (V{""}));
  EXPECT_EQ(splitAt("abc", '|'), (V{"abc"}));
}

TEST(Text, HexWords) {
  EXPECT_EQ(hex8(0x2A), "0000002A");
  EXPECT_EQ(hex8(0xFFFFFFFFu), "FFFFFFFF");
  // An empty value marks text that must be refused: nine digits exceed 32 bits, and a leading
  // blank is not skipped as strtoul would.
  struct Case {
    const char* text;
    std::optional<uint32_t> value;
  } cases[] = {{"0000002a", 42}, {"FFFFFFFF", 0xFFFFFFFFu}, {"7", 7}, {"", {}}, {"123456789", {}}, {"12G4", {}}, {" 12", {}}};
  for (const auto& c : cases) EXPECT_EQ(parseHex32(c.text), c.value) << c.text;
}

TEST(Text, Identifiers) {
  // In Windows-1251 the byte 0xA8 is a letter outside the block from 0xC0 to 0xFF, while 0xB9 is a
  // sign and no letter.
  struct Case {
    const char* text;
    std::size_t max;
    bool russian;
    bool ok;
  } cases[] = {
      {"NAME", 64, false, true},  {"_x1", 64, false, true},       {"a", 1, false, true},
      {"", 64, false, false},     {"1a", 64, false, false},       {"a b", 64, false, false},
      {"a;", 64, false, false},   {"ab", 1, false, false},        {"\xC8\xCC\xDF", 64, false, false},
      {"\xC8\xCC\xDF", 64, true, true}, {"\xA8\xEB\xEA\xE0", 64, true, true}, {"a\xB9", 64, true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isIdentifier(c.text, c.max, c.russian), c.ok) << c.text;
}

TEST(Text, WildcardsWithTheirCharactersAndCase) {
  struct Case {
    const char* text;
    const char* pattern;
    bool foldCase;
    bool match;
  } cases[] = {
      {"ABC", "A*", false, true},           {"ABC", "A?C", false, true},        {"ABC", "A?", false, false},
      {"ABC", "*C", false, true},           {"", "*", false, true},             {"", "?", false, false},
      {"A*C", "A*C", false, true},          {"AXXBXC", "A*B*C", false, true},   {"abc", "ABC", false, false},
      {"abc", "ABC", true, true},           {"\xE0\xE1", "\xC0*", true, true}, {"\xE0\xE1", "\xC0*", false, false},
      {"ABC ", "ABC", false, false},        {"aaaaaaaaab", "*a*a*a*b", false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcardMatch(c.text, c.pattern, '*', '?', c.foldCase), c.match) << c.text << " ~ " << c.pattern;
  EXPECT_TRUE(wildcardMatch("NAME", "N%E", '%', '_'));
  EXPECT_FALSE(wildcardMatch("NAME", "N*E", '%', '_'));  // "*" is a plain byte under SQL's characters
}

}  // namespace
}  // namespace zorv::base
