// Julian day numbers of D and T fields (1 January 2000 = 2451545; 0 = empty).
#pragma once
#include <cstdint>

namespace zorv::dbf {

// Converts calendar dates to day numbers and back in integer arithmetic; an impossible date gives
// 0, and 0 or less gives an all-zero Ymd.
struct Ymd {
  int year = 0, month = 0, day = 0;
};

inline int32_t julianFromYmd(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return 0;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > days[m - 1] + (m == 2 && leap ? 1 : 0)) return 0;
  // Years start in March, so the leap day comes last: 1 January 2000 becomes yy 6799, mm 10.
  int a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

inline Ymd ymdFromJulian(int32_t j) {
  if (j <= 0) return {};
  // 64 bits keep 4 * a from overflowing on large day numbers.
  int64_t a = j + 32044, b = (4 * a + 3) / 146097, c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461, e = c - 1461 * d / 4, m = (5 * e + 2) / 153;
  Ymd r;
  r.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  // m counts from March, so 10 becomes January of the next year.
  r.month = static_cast<int>(m + 3 - 12 * (m / 10));
  r.year = static_cast<int>(100 * b + d - 4800 + m / 10);
  return r;
}

}  // namespace zorv::dbf
