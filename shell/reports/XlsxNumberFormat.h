// A number as a spreadsheet shows it under a cell's number format: the built-in formats by their
// ids and format codes of sections, digit placeholders, grouping, percent, scientific notation,
// literals, dates and times (day and month names in Russian, as the desktop's spreadsheet shows).
#pragma once
#include <string>
#include <string_view>

namespace zorv {

struct NumberFormatLocale {
  std::string decimal = ",";      // Windows-1251
  std::string grouping = "\xA0";  // the thousands separator (no-break space)
  bool date1904 = false;          // the workbook counts days from 1904-01-01
};

// The format code of a built-in number format id; "General" for an id that has none.
std::string BuiltInNumberFormat(int id);

// The text of the value under the format code; a code it cannot read shows the value as General.
std::string FormatCellNumber(double value, std::string_view code, const NumberFormatLocale& locale = {});

}  // namespace zorv
