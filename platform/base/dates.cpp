/*
 * Converts calendar dates to and from Julian day numbers and eight-digit text, with kEmptyDate
 * standing for no date. julianFromYmd admits only what isValidYmd accepts, and ymdFromJulian
 * undoes it, giving a zero year for numbers outside the supported range. The text functions and
 * the clock reading are built on this pair and share its limits.
 */
#include "platform/base/dates.h"

#include <cstdio>
#include <ctime>

namespace zorv::base {
namespace {

constexpr int32_t kFirstJulian = 1721426;  // 1 January of year 1 (proleptic Gregorian)
constexpr int32_t kLastJulian = 5373484;   // 31 December 9999

}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isValidYmd(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

int32_t julianFromYmd(int year, int month, int day) {
  if (!isValidYmd(year, month, day)) return kEmptyDate;
  // The year is counted from March so that the leap day comes last: January and February become
  // months 10 and 11 of the year before. For 1 January 2000, a = 1, y = 6799 and m = 10, and the
  // sum is 2451545.
  int a = (14 - month) / 12;
  int y = year + 4800 - a;
  int m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

Ymd ymdFromJulian(int32_t julian) {
  if (julian < kFirstJulian || julian > kLastJulian) return {};
  int a = julian + 32044;
  int b = (4 * a + 3) / 146097;
  int c = a - 146097 * b / 4;
  int d = (4 * c + 3) / 1461;
  int e = c - 1461 * d / 4;
  int m = (5 * e + 2) / 153;
  Ymd r;
  r.day = e - (153 * m + 2) / 5 + 1;
  r.month = m + 3 - 12 * (m / 10);
  r.year = 100 * b + d - 4800 + m / 10;
  return r;
}

int dayOfWeek(int32_t julian) { return (julian + 1) % 7 + 1; }

std::string dtos(int32_t julian) {
  Ymd d = ymdFromJulian(julian);
  if (d.year == 0) return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
  return buf;
}

std::optional<int32_t> stod(std::string_view text) {
  if (text.find_first_not_of(' ') == std::string_view::npos) return kEmptyDate;
  if (text.size() != 8) return std::nullopt;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v[i] = text[i] - '0';
  }
  int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  int month = v[4] * 10 + v[5];
  int day = v[6] * 10 + v[7];
  if (year == 0 && month == 0 && day == 0) return kEmptyDate;  // how some tools write an empty date
  int32_t j = julianFromYmd(year, month, day);
  // The empty forms have returned by now, so 0 here can only mean a day that does not exist, such
  // as 20010229.
  if (j == kEmptyDate) return std::nullopt;
  return j;
}

DateTime now() {
  timespec ts{};
  // One clock reading supplies both the date and the milliseconds, so they cannot fall on
  // different sides of midnight.
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  DateTime r;
  r.julian = julianFromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  r.msOfDay = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + int(ts.tv_nsec / 1000000);
  return r;
}

int32_t today() { return now().julian; }

}  // namespace zorv::base
