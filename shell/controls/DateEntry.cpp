/*
 * Turns the text of a date edit into a full date, or reports it as blank or invalid. The text is
 * split at the date separator into day, month and year, gaps are filled from the caller's today,
 * and short years are windowed before the calendar check.
 */
#include "shell/controls/DateEntry.h"

#include <charconv>
#include <vector>

#include "platform/base/dates.h"
#include "platform/data/format.h"
#include "platform/ui/numbers.h"

namespace zorv {

const char* const kInvalidDateMessage = "\xCD\xE5\xE2\xE5\xF0\xED\xEE \xE2\xE2\xE5\xE4\xE5\xED\xE0 \xE4\xE0\xF2\xE0!";

namespace {

std::string Trim(std::string_view s) { return std::string(ui::trimBlanks(s)); }

// A whole text of digits as a number; false for anything else.
bool ReadNumber(const std::string& s, int& out) {
  // Four characters at most rule out overflow; the end check below refuses "1 2" or "3a".
  if (s.empty() || s.size() > 4) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// With 2024 as the current year the top is 2039: 39 gives 2039, while 40 gives 2040, past the top,
// and so 1940. Three or four digits are taken as typed.
int WindowedYear(int year, int digits, int currentYear) {
  if (digits > 2) return year;
  int top = currentYear + 15;
  int y = top / 100 * 100 + year;
  return y > top ? y - 100 : y;
}

}  // namespace

DateCompletion CompleteDate(const std::string& text, int32_t todayJulian) {
  const data::FormatSettings& fs = data::DefaultFormatSettings();
  DateCompletion r;
  std::string bare;
  for (char c : text)
    if (c != fs.dateSeparator && c != ' ') bare += c;
  if (bare.empty()) return r;

  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(fs.dateSeparator, from)) != std::string::npos; from = at + 1)
    parts.push_back(Trim(std::string_view(text).substr(from, at - from)));
  parts.push_back(Trim(std::string_view(text).substr(from)));
  // Pads "5" to a day with empty month and year; a fourth part survives and is refused below.
  parts.resize(std::max<size_t>(parts.size(), 3));

  r.outcome = DateCompletion::Invalid;
  base::Ymd today = base::ymdFromJulian(todayJulian);
  std::string trimmed = Trim(text);
  if (parts.size() != 3) return r;
  int day = 0, month = 0, year = 0;
  if (!ReadNumber(parts[0], day)) return r;
  // Only up to nine characters may leave month or year empty: "5..2023" takes this month, but "05.
  // .2023" has ten and is invalid.
  if (trimmed.size() <= 9) {
    if (parts[1].empty()) month = today.month;
    else if (!ReadNumber(parts[1], month)) return r;
    if (parts[2].empty()) year = today.year;
    else if (!ReadNumber(parts[2], year)) return r;
    else year = WindowedYear(year, int(parts[2].size()), today.year);
  } else if (!ReadNumber(parts[1], month) || !ReadNumber(parts[2], year)) {
    return r;
  } else {
    year = WindowedYear(year, int(parts[2].size()), today.year);
  }
  // A filled-in month can fail here too: 31 typed alone in April is invalid.
  if (!base::isValidYmd(year, month, day)) return r;
  r.outcome = DateCompletion::Completed;
  r.julian = base::julianFromYmd(year, month, day);
  r.text = data::FormatDateTime(fs.shortDateFormat, data::DateTime{r.julian, 0});
  return r;
}

}  // namespace zorv
