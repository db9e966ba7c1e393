/*
 * Pins the exact text that C++ values turn into as expression literals, so a changed spelling
 * fails by string comparison.
 */
#include <gtest/gtest.h>

#include "platform/base/dates.h"
#include "platform/sql/literal.h"

namespace zorv::sql {
namespace {

TEST(FoxLiteral, TextsBecomeSelfContainedStrings) {
  // A quote, CR or LF leaves the quoted part as Chr(n), joined by +. CR followed by LF gets an
  // empty literal between the two calls.
  const std::pair<std::string, std::string> cases[] = {
      {"OK", "\"OK\""},
      {"O\"K", "\"O\"+Chr(34)+\"K\""},
      {"\"", "Chr(34)"},
      {"\"a\"", "Chr(34)+\"a\"+Chr(34)"},
      {"it's [x]", "\"it's [x]\""},
      {"a\r\nb", "\"a\"+Chr(13)+\"\"+Chr(10)+\"b\""},
      {"", "\"\""},
      {"\xC0\xE1\xE2", "\"\xC0\xE1\xE2\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(foxString(in), out) << in;
}

TEST(FoxLiteral, OtherKinds) {
  int32_t d = base::julianFromYmd(2024, 3, 5);
  EXPECT_EQ(foxDate(d), "{^2024-03-05}");
  EXPECT_EQ(foxDate(0), "{}");
  EXPECT_EQ(foxDateTime(d, ((14 * 60 + 7) * 60 + 9) * 1000 + 250), "{^2024-03-05,14:07:09.250}");
  // Day 0 is blank for foxDate, yet with a time attached it is written as a real day.
  EXPECT_EQ(foxDateTime(0, 0), "{^1899-12-30,00:00:00.000}");
  EXPECT_EQ(foxLogical(true), ".T.");
  EXPECT_EQ(foxLogical(false), ".F.");
  // 2^53+1 has no exact double, so a detour through floating point would change the last digit.
  EXPECT_EQ(foxInteger(-9007199254740993LL), "-9007199254740993");
  EXPECT_EQ(foxNumber(0.1), "0.1");
  EXPECT_EQ(foxNumber(-2.5), "-2.5");
  EXPECT_EQ(foxNumber(1e21).find('e'), std::string::npos);
  EXPECT_EQ(foxNumber(1.0 / 0.0), "0");
  EXPECT_EQ(foxBytes(std::string("\x0A\xFF", 2)), "Chr(0x0A)+Chr(0xFF)");
  EXPECT_EQ(foxBytes(""), "\"\"");
  // The first three groups come out low byte first, the last two in written order.
  EXPECT_EQ(foxGuid("{00000001-0002-0003-0405-060708090A0B}"),
            "Chr(0x01)+Chr(0x00)+Chr(0x00)+Chr(0x00)+Chr(0x02)+Chr(0x00)+Chr(0x03)+Chr(0x00)+"
            "Chr(0x04)+Chr(0x05)+Chr(0x06)+Chr(0x07)+Chr(0x08)+Chr(0x09)+Chr(0x0A)+Chr(0x0B)");
  EXPECT_EQ(foxGuid("{bad}"), "\"\"");
}

}  // namespace
}  // namespace zorv::sql
