// Text forms of values: number and date format strings as fields use them for display and editing,
// and edit masks as data-aware edits apply them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "value.h"

namespace zorv::data {

// Process-wide text conventions. Set them once at start-up, before other threads run.
struct FormatSettings {
  char decimalSeparator = '.';
  char thousandSeparator = ' ';
  char dateSeparator = '/';
  char timeSeparator = ':';
  std::string shortDateFormat = "dd/mm/yyyy";
  std::string longTimeFormat = "hh:nn:ss";
  // "ddd" and "dddd": the system's Russian day names (Windows-1251), Sunday first.
  std::array<std::string, 7> shortDayNames, longDayNames;
  // "mmm" and "mmmm": the month names (Windows-1251), January first. A day number before "mmmm"
  // takes the genitive ("8 марта 2026"); the long name alone is the nominative ("Март 2026").
  std::array<std::string, 12> shortMonthNames, longMonthNames, genitiveMonthNames;
  FormatSettings();
};
FormatSettings& DefaultFormatSettings();

// Number format: sections "positive;negative;zero"; "0" a digit, "#" an optional digit, "." the
// decimal point, "," thousands grouping, "E+00" exponent, text in quotes and other characters as is.
// An empty format gives the shortest general form.
std::string FormatFloat(std::string_view format, double value);
// Reads a number with the decimal separator (or "."); blanks around are ignored.
std::optional<double> ParseFloat(std::string_view text);
// A number a person typed: as ParseFloat, and a single comma is the decimal point too ("2,5").
std::optional<double> ParseTypedFloat(std::string_view text);
std::optional<int64_t> ParseInteger(std::string_view text);

// Date and time format: d dd, ddd dddd (the day's short and long name), m mm, yy yyyy, h hh, n nn (minutes), s ss, zzz (milliseconds), "/" the date
// separator, ":" the time separator, text in quotes as is. An empty format gives the short date
// format (and the time when it is not midnight).
std::string FormatDateTime(std::string_view format, const DateTime& value);
// Month names for "mmm" (short) and "mmmm" (long) in place of the system's own; printed as given.
struct MonthNames {
  std::array<std::string, 12> shortNames, longNames;
};
std::string FormatDateTime(std::string_view format, const DateTime& value, const MonthNames& names);
// Reads a date, a time or both in the order of the short date format; two-digit years fall in
// 1950..2049. nullopt when the text is no valid date.
std::optional<Date> ParseDate(std::string_view text);
std::optional<Time> ParseTime(std::string_view text);
std::optional<DateTime> ParseDateTime(std::string_view text);

// Edit masks: "mask;save-literals;blank". Mask characters: 0 digit required, 9 digit optional,
// # digit or sign optional, L letter required, l letter optional, A letter or digit required,
// a optional, C any character required, c optional, > upper case from here, < lower case, <> no case,
// ! leading blanks dropped, \ the next character is a literal; any other character is a literal.
class EditMask {
public:
  explicit EditMask(std::string_view mask);
  bool Empty() const { return mask_.empty(); }
  bool SaveLiterals() const { return saveLiterals_; }
  char Blank() const { return blank_; }
  // Number of character positions the mask shows.
  int Length() const;
  // Lays a value text (with or without literals, as saved) into the mask: the edit text shown.
  std::string Format(std::string_view value) const;
  // The value text of an edit text: without literals unless the mask saves them, blanks trimmed.
  std::string Value(std::string_view editText) const;
  // Whether the edit text fills every required position with an allowed character.
  bool IsComplete(std::string_view editText) const;
  // Whether a character may stand at a position (case rules not applied).
  bool Accepts(int position, unsigned char c) const;
  // The literal character (a separator) of a position; 0 for a position that takes input.
  char LiteralAt(int position) const {
    if (position < 0 || position >= int(slots_.size()) || slots_[size_t(position)].kind != 0) return 0;
    return slots_[size_t(position)].literal;
  }

private:
  struct Slot {
    char kind;  // mask character, or 0 for a literal
    char literal;
    int caseRule;  // 0 none, 1 upper, -1 lower
  };
  std::string mask_;
  bool saveLiterals_ = true;
  char blank_ = '_';
  bool dropLeading_ = false;
  std::vector<Slot> slots_;
};

}  // namespace zorv::data
