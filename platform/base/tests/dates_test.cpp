/*
 * Checks the conversions between calendar dates, Julian day numbers and eight-character date
 * texts, using tables of known cases. kEmptyDate ties them together: an impossible date converts
 * to it, blank text reads as it, and it prints as eight spaces.
 */
#include "platform/base/dates.h"

#include <gtest/gtest.h>

using namespace zorv::base;

// The 1900-03-01 row catches a false leap day: 1 January 1900 is 2415021, and 31 + 28 days later
// is 2415080.
TEST(Dates, KnownJulianDayNumbers) {
  struct Case {
    int y, m, d;
    int32_t julian;
    int dow;  // 1 = Sunday
  } cases[] = {
      {2000, 1, 1, 2451545, 7},  {1970, 1, 1, 2440588, 5},   {1900, 3, 1, 2415080, 5},
      {2024, 2, 29, 2460370, 5}, {1, 1, 1, 1721426, 2},      {9999, 12, 31, 5373484, 6},
      {1999, 12, 31, 2451544, 6}, {2026, 12, 13, 2461388, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(julianFromYmd(c.y, c.m, c.d), c.julian) << c.y << "-" << c.m << "-" << c.d;
    Ymd back = ymdFromJulian(c.julian);
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
    EXPECT_EQ(dayOfWeek(c.julian), c.dow) << c.julian;
  }
}

TEST(Dates, LeapYearsAndInvalidDates) {
  struct Case {
    int y, m, d;
    bool valid;
  } cases[] = {
      {2000, 2, 29, true},  {1900, 2, 29, false}, {2024, 2, 29, true}, {2023, 2, 29, false},
      {2100, 2, 29, false}, {2023, 2, 28, true},  {2023, 4, 31, false}, {2023, 13, 1, false},
      {2023, 0, 1, false},  {2023, 1, 0, false},  {0, 1, 1, false},    {10000, 1, 1, false},
      {2023, 12, 31, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidYmd(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
    // An impossible date yields kEmptyDate, so a caller can recognise it from the day number
    // alone.
    EXPECT_EQ(julianFromYmd(c.y, c.m, c.d) != kEmptyDate, c.valid);
  }
  EXPECT_EQ(daysInMonth(2024, 2), 29);
  EXPECT_EQ(daysInMonth(2023, 2), 28);
  EXPECT_EQ(ymdFromJulian(kEmptyDate).year, 0);
}

TEST(Dates, StodAndDtos) {
  struct Case {
    std::string text;
    std::optional<int32_t> julian;
  } cases[] = {
      {"20000101", 2451545},   {"20240229", 2460370},     {"        ", kEmptyDate},
      {"", kEmptyDate},        {"00000000", kEmptyDate},  {"20230229", std::nullopt},
      {"2000011", std::nullopt}, {"200001011", std::nullopt}, {"2000-1-1", std::nullopt},
      {"2000010a", std::nullopt}, {" 2000101", std::nullopt}, {"20001301", std::nullopt},
  };
  // Qualified because the std::string argument also brings std::stod into the lookup. An empty
  // optional means malformed text, while kEmptyDate is a successful read of no date.
  for (const auto& c : cases) EXPECT_EQ(zorv::base::stod(c.text), c.julian) << "'" << c.text << "'";
  EXPECT_EQ(dtos(2451545), "20000101");
  EXPECT_EQ(dtos(1721426), "00010101");
  EXPECT_EQ(dtos(kEmptyDate), "        ");
  EXPECT_EQ(dtos(-5), "        ");
}

TEST(Dates, TodayIsAValidDate) {
  DateTime n = now();
  EXPECT_GT(n.julian, julianFromYmd(2020, 1, 1));
  EXPECT_GE(n.msOfDay, 0);
  EXPECT_LT(n.msOfDay, 86401000);
}
