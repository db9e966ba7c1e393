// Completion of a partly typed date in the shell's edits: a day alone takes this month and year,
// a day and month this year; two-digit years fall within the 84 years before this year and the 15
// after. "Today" is given by the caller.
#pragma once
#include <cstdint>
#include <string>

namespace zorv {

struct DateCompletion {
  enum Outcome { Blank, Completed, Invalid } outcome = Blank;
  std::string text;  // the completed text in the short date format (Completed)
  int32_t julian = 0;
};

// `text` as the edit holds it (mask blanks and separators included).
DateCompletion CompleteDate(const std::string& text, int32_t todayJulian);

// The message an invalid date shows.
extern const char* const kInvalidDateMessage;

}  // namespace zorv
