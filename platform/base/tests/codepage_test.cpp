/*
 * Checks the conversions between Windows-1251, CP866, UTF-8 and single code points, and the case
 * rules for 1251 text. Expected values come from literal tables or from round trips, where
 * converting there and back must restore the input. Tests that need Russian letters in 1251 build
 * them with utf8ToCp1251 from the UTF-8 constants, so a fault in that conversion shows up in them
 * too.
 */
#include "platform/base/codepage.h"

#include <gtest/gtest.h>

#include <set>

using namespace zorv::base;

namespace {

// Each byte's index equals its value, zero included, which lets a test compare position b directly
// with b.
std::string allBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += char(b);
  return s;
}

// Both alphabets list the same 33 letters in the same order, so converting one's case must give
// the other byte for byte.
const char* const kUpperRu = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
const char* const kLowerRu = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя";

}  // namespace

// Every byte survives 1251 -> UTF-8 -> 1251, except 0x98: the code page leaves that position
// undefined, it reads as U+FFFD and comes back as the replacement character.
TEST(CodePage, Cp1251RoundTripsEveryByteButTheUndefinedOne) {
  std::string bytes = allBytes();
  std::string back = utf8ToCp1251(cp1251ToUtf8(bytes), '?');
  // Stops the test here on a wrong length, as the loop below indexes all 256 positions.
  ASSERT_EQ(back.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    if (b == 0x98)
      EXPECT_EQ(back[b], '?');
    else
      EXPECT_EQ(static_cast<unsigned char>(back[b]), b) << "byte " << b;
  }
  EXPECT_EQ(cp1251ToUnicode(0x98), U'\uFFFD');
  // The replacement character has no byte of its own; -1 lies outside 0..255 and cannot be
  // mistaken for one.
  EXPECT_EQ(unicodeToCp1251(U'\uFFFD'), -1);
}

TEST(CodePage, Cp1251KnownPositions) {
  struct Case {
    unsigned char byte;
    char32_t code;
    const char* utf8;
  } cases[] = {
      {0x41, U'A', "A"},          {0xC0, U'А', "А"},          {0xDF, U'Я', "Я"},
      {0xE0, U'а', "а"},          {0xFF, U'я', "я"},          {0xA8, U'Ё', "Ё"},
      {0xB8, U'ё', "ё"},          {0x88, U'€', "€"},          {0xB9, U'№', "№"},
      {0x96, U'–', "–"},          {0x97, U'—', "—"},          {0xAB, U'«', "«"},
      {0xBB, U'»', "»"},          {0xA0, U'\u00A0', "\u00A0"}, {0x84, U'„', "„"},
      {0x80, U'Ђ', "Ђ"},          {0xA5, U'Ґ', "Ґ"},          {0xB4, U'ґ', "ґ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp1251ToUnicode(c.byte), c.code) << int(c.byte);
    EXPECT_EQ(unicodeToCp1251(c.code), c.byte) << int(c.byte);
    EXPECT_EQ(cp1251ToUtf8(std::string(1, char(c.byte))), c.utf8) << int(c.byte);
  }
}

// A well-formed character that the page lacks gives one mark however many bytes it takes: the six
// bytes of the two Japanese characters give "##". Malformed input gives one mark per bad byte, so
// ED A0 80 gives three. The text after it must still come through.
TEST(CodePage, Utf8CharactersOutsideTheCodePageAndMalformedInputAreReplaced) {
  struct Case {
    std::string utf8;
    std::string expected;
  } cases[] = {
      {"Привет, world", "\xCF\xF0\xE8\xE2\xE5\xF2, world"},
      {"日本", "##"},
      {"a\xC3", "a#"},             // truncated sequence
      {"\xC0\xAF", "##"},          // overlong '/'
      {"\xED\xA0\x80x", "###x"},   // a surrogate is not a character
      {"\x80z", "#z"},             // stray continuation byte
      {"\xF0\x9F\x98\x80", "#"},   // outside the basic plane
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ToCp1251(c.utf8, '#'), c.expected) << c.utf8;
}

TEST(CodePage, Cp866AndCp1251AgreeOnCyrillicLetters) {
  // 1251 byte -> 866 byte for the letters, from both code pages' charts.
  struct Case {
    // Lower-case letters are one run in 1251 but two in 866: 0xE0..0xEF go to 0xA0..0xAF, and
    // 0xF0..0xFF to 0xE0..0xEF. The rows test both ends of each run, plus Ё and ё, which lie
    // outside them.
    unsigned char c1251, c866;
  } cases[] = {{0xC0, 0x80}, {0xCF, 0x8F}, {0xDF, 0x9F}, {0xE0, 0xA0}, {0xEF, 0xAF},
               {0xF0, 0xE0}, {0xFF, 0xEF}, {0xA8, 0xF0}, {0xB8, 0xF1}, {0xB9, 0xFC}};
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<unsigned char>(cp1251ToCp866(std::string(1, char(c.c1251)))[0]), c.c866);
    EXPECT_EQ(static_cast<unsigned char>(cp866ToCp1251(std::string(1, char(c.c866)))[0]), c.c1251);
  }
  std::string letters = utf8ToCp1251(std::string(kUpperRu) + kLowerRu);
  // 33 + 33 letters, each two bytes in UTF-8 and one in 1251.
  ASSERT_EQ(letters.size(), 66u);
  EXPECT_EQ(cp866ToCp1251(cp1251ToCp866(letters)), letters);
  EXPECT_EQ(cp866ToUtf8(cp1251ToCp866(letters)), std::string(kUpperRu) + kLowerRu);
  // Box drawing has no 1251 counterpart.
  EXPECT_EQ(cp866ToCp1251("\xC4\xBA"), "??");
  EXPECT_EQ(cp866ToUtf8("\xC4\xBA"), "─║");
}

TEST(CodePage, Cp866RoundTripsEveryByteThroughUtf8) {
  std::string bytes = allBytes();
  // No byte is exempt here, unlike 0x98 in 1251: 866 assigns a character to all 256 positions.
  EXPECT_EQ(utf8ToCp866(cp866ToUtf8(bytes)), bytes);
}

TEST(CodePage, CaseOfRussianAndLatinLetters) {
  std::string upper = utf8ToCp1251(kUpperRu) + "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string lower = utf8ToCp1251(kLowerRu) + "abcdefghijklmnopqrstuvwxyz";
  ASSERT_EQ(upper.size(), 33u + 26u);
  EXPECT_EQ(upper1251(lower), upper);
  EXPECT_EQ(lower1251(upper), lower);
  EXPECT_EQ(upper1251(upper), upper);
  EXPECT_EQ(lower1251(lower), lower);

  // Everything else keeps its case: digits, signs, other Cyrillic letters (Ukrainian, Serbian).
  std::set<unsigned char> letters(upper.begin(), upper.end());
  // The set now holds 2 * (33 + 26) = 118 bytes; isAlpha1251 must accept exactly these and reject
  // the other 138.
  letters.insert(lower.begin(), lower.end());
  for (int b = 0; b < 256; ++b) {
    auto c = static_cast<unsigned char>(b);
    EXPECT_EQ(isAlpha1251(c), letters.count(c) == 1) << b;
    if (!letters.count(c)) {
      EXPECT_EQ(upper1251(c), c) << b;
      EXPECT_EQ(lower1251(c), c) << b;
    }
  }
}

// A prefix sorts before the longer text. The "я" row folds to 0xDF against 0x5A for "Z", so it
// holds only when bytes compare as unsigned.
TEST(CodePage, CompareWithoutCase) {
  struct Case {
    std::string a, b;
    int sign;
  } cases[] = {
      {utf8ToCp1251("Ёлка"), utf8ToCp1251("ЁЛКА"), 0},
      {"Software\\Zorv", "SOFTWARE\\ZORV", 0},
      {"abc", "abd", -1},
      {"ab", "abc", -1},
      {utf8ToCp1251("я"), "z", 1},  // by upper-case byte value
      {"", "", 0},
  };
  for (const auto& c : cases) {
    int r = compareNoCase1251(c.a, c.b);
    // Reduces the result to -1, 0 or 1, because only its sign matters: -5 becomes 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    EXPECT_EQ(equalNoCase1251(c.a, c.b), c.sign == 0);
  }
}
