// Calendar dates as Julian day numbers (1 January 2000 = 2451545); 0 is the xBase empty date.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorv::base {

constexpr int32_t kEmptyDate = 0;

struct Ymd {
  int year = 0, month = 0, day = 0;
};

// 0 for a date that does not exist (30 February) or lies outside years 1..9999.
int32_t julianFromYmd(int year, int month, int day);
Ymd ymdFromJulian(int32_t julian);  // {0,0,0} for the empty date
bool isValidYmd(int year, int month, int day);
int dayOfWeek(int32_t julian);       // 1 = Sunday ... 7 = Saturday
bool isLeapYear(int year);
int daysInMonth(int year, int month);

// "YYYYMMDD"; the empty date is eight blanks.
std::string dtos(int32_t julian);
// "YYYYMMDD" to a date; blanks, an empty text or "00000000" give the empty date; anything malformed
// (wrong length, non-digits, a day that does not exist) gives nullopt.
std::optional<int32_t> stod(std::string_view text);
// Call it qualified (base::stod): unqualified, a std::string argument finds std::stod by
// argument-dependent lookup; these overloads turn that slip into an ambiguity error.
inline std::optional<int32_t> stod(const char* text) { return stod(std::string_view(text)); }
inline std::optional<int32_t> stod(const std::string& text) { return stod(std::string_view(text)); }

int32_t today();  // local date
// Local date and time now, with milliseconds since midnight.
struct DateTime {
  int32_t julian = 0;
  int32_t msOfDay = 0;
};
DateTime now();

}  // namespace zorv::base
