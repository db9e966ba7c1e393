// Spreadsheet opening: a table file that a script or the server has just written becomes an .xlsx
// workbook in the session's temporary folder, opened with the desktop's default application.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace zorv {

// Reads the whole table (through the data module's TmpTB when the shell runs), writes the
// workbook, hands it to the opener and deletes the table file when it is the session's own (in
// the temporary folder, or a server table named by a GUID). Every failure is reported inside
// under "StartXLS"; a missing file is a warning "Не найден файл '...'".
void StartXLS(const std::string& fileName);

// Who opens the workbook: whether there is an application, and the start by argument vector.
struct TSpreadsheetOpener {
  std::function<bool()> Available;
  std::function<bool(const std::vector<std::string>& argv)> Launch;
};
// The desktop's opener (xdg-open, no shell) by default; tests install their own (empty restores).
void SetSpreadsheetOpener(TSpreadsheetOpener opener);

// The workbook a table's rows make, written to `xlsxPath`: header row of display names (bold, on
// colour index 37, Tahoma 8, thin borders), one row per record, null values as empty cells, widths
// min(60, max(data size, name length) + 1). Throws std::runtime_error when the file cannot be written.
struct TSheetColumn {
  std::string name;  // display name, Windows-1251
  int dataSize = 0;
  bool numeric = false;
  bool logical = false;  // a boolean cell: the spreadsheet shows it in its own language
};
struct TSheetCell {
  bool null = true;
  std::string text;  // Windows-1251
  double number = 0;
};
void WriteSheet(const std::string& xlsxPath, const std::vector<TSheetColumn>& columns,
                const std::vector<std::vector<TSheetCell>>& rows);

}  // namespace zorv
