/*
 * Covers turning doubles into text, rounding them and reading numbers from text, judged by the
 * short decimal value and not by the exact binary one. The expected results rest on at most
 * sixteen significant digits, the limit that decimalOf shows directly: noise beyond them is gone
 * before any rounding.
 */
#include "platform/base/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorv::base {
namespace {

TEST(Numbers, FixedTextRoundsHalfAwayFromZeroOnTheDecimalValue) {
  struct Case {
    double v;
    int decimals;
    const char* text;
  } cases[] = {
      {2.675, 2, "2.68"},  // the double lies below 2.675; printf gives 2.67
      {0.125, 2, "0.13"},  {2.5, 0, "3"},      {-2.5, 0, "-3"},         {1.005, 2, "1.01"},
      {0.5, 0, "1"},       {0.05, 0, "0"},     {99.995, 2, "100.00"},   {-0.004, 2, "0.00"},
      {-0.0, 1, "0.0"},    {12.5, 2, "12.50"}, {1234.5, -1, "1230"},    {1235, -1, "1240"},
      {1.15 * 3, 1, "3.5"},  // 3.4499999999999997: the noise of the product is not a value
      {123456789012.3456, 4, "123456789012.3456"},  // sixteen digits are kept exactly
      {0.1 + 0.2, 17, "0.30000000000000000"},
      {1e20, 2, "100000000000000000000.00"},       {1.5e-7, 7, "0.0000002"},
      {7, 0, "7"},         {-7, 3, "-7.000"},  {0.000049, 4, "0.0000"}, {0.00005, 4, "0.0001"},
  };
  // To sixteen digits 0.1 + 0.2 is 0.3, so seventeen decimals show zeros and no final 4. Negative
  // decimals round to the left of the point, as 1235 at -1 gives 1240, and a result of zero loses
  // its minus sign.
  for (const auto& c : cases) EXPECT_EQ(fixedText(c.v, c.decimals), c.text) << c.v << " at " << c.decimals;
  EXPECT_EQ(fixedText(std::numeric_limits<double>::infinity(), 2), "");
  EXPECT_EQ(fixedText(std::nan(""), 2), "");
}

TEST(Numbers, RoundHalfAwayGivesTheDoubleOfTheRoundedText) {
  EXPECT_EQ(roundHalfAway(2.675, 2), 2.68);
  EXPECT_EQ(roundHalfAway(-2.675, 2), -2.68);
  EXPECT_EQ(roundHalfAway(1234.5, -2), 1200);
  EXPECT_EQ(roundHalfAway(1250, -2), 1300);
  EXPECT_EQ(roundHalfAway(0.4, 0), 0);
  // Infinity passes through here, while fixedText gives empty text for it.
  EXPECT_TRUE(std::isinf(roundHalfAway(std::numeric_limits<double>::infinity(), 2)));
}

TEST(Numbers, GeneralTextIsThePrintfGeneralFormWithADotAlways) {
  struct Case {
    double v;
    int precision;
    const char* text;
  } cases[] = {
      {12.5, 15, "12.5"},     {0.1 + 0.2, 15, "0.3"},  {1e20, 15, "1e+20"},      {1.5e-5, 15, "1.5e-05"},
      {0.0001, 15, "0.0001"}, {123456, 3, "1.23e+05"}, {-42, 10, "-42"},         {2.675, 3, "2.68"},
      {0, 15, "0"},           {1234567890, 10, "1234567890"},  {99999.5, 5, "1e+05"},
  };
  // 99999.5 at five digits rounds up to 100000, whose exponent 5 is no longer below the precision,
  // so the exponent form is used.
  for (const auto& c : cases) EXPECT_EQ(generalText(c.v, c.precision), c.text) << c.v;
  EXPECT_EQ(generalText(std::nan("")), "nan");
  EXPECT_EQ(generalText(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(Numbers, ParseNumberTakesOnlyWholeNumbersWithADot) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"12.50", 12.5}, {"  -3 ", -3.0}, {"+.5", 0.5},        {"1e3", 1000.0}, {"7.", 7.0},
      {"12,50", {}},   {"", {}},        {"  ", {}},          {"inf", {}},     {"nan", {}},
      {"1e", {}},      {"--1", {}},     {"1.2.3", {}},       {"0x10", {}},    {"1e999", {}},
  };
  // The C function strtod would take inf, nan and 0x10; parseNumber refuses them, and also 1e999,
  // which overflows a double.
  for (const auto& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(Numbers, DecimalOfKeepsAtMostSixteenDigits) {
  Decimal d = decimalOf(-123.45);
  EXPECT_EQ(d.digits, "12345");
  // The point is counted from the start of the digits: 12345 with 3 is 123.45. For 0.001 it is -2,
  // meaning 0.1 times ten to the power -2.
  EXPECT_EQ(d.point, 3);
  EXPECT_TRUE(d.negative);
  EXPECT_EQ(decimalOf(0.1 + 0.2).digits, "3");
  EXPECT_EQ(decimalOf(123456789012.3456).digits, "1234567890123456");
  EXPECT_EQ(decimalOf(0.001).point, -2);
  EXPECT_TRUE(decimalOf(0).digits.empty());
}

}  // namespace
}  // namespace zorv::base
