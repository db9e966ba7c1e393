// A spreadsheet workbook (.xlsx) read for the import into report pages: sheet names, the active
// sheet, and per sheet its cells (shown text, font, borders, alignment, wrap), merged areas, column
// widths and row heights in points, and the used range. Read with libzip and QXmlStreamReader;
// entry sizes and cell counts are bounded.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/reports/XlsxNumberFormat.h"

namespace zorv {

struct XlsxCellStyle {
  std::string fontName;  // Windows-1251; empty when the workbook names none
  double fontSize = 0;   // points; 0 when none
  bool bold = false, italic = false;
  bool borderLeft = false, borderTop = false, borderRight = false, borderBottom = false;
  std::string horizontal;  // "left", "center", "right", "centerContinuous" ... or empty
  std::string vertical;    // "top", "center", "bottom", "justify" ... or empty (bottom)
  bool wrap = false;
  std::string numberFormat = "General";  // the format code numbers are shown with
};

struct XlsxCell {
  std::string text;  // Windows-1251, as stored (numbers in their shortest form)
  int style = 0;     // index into the workbook's styles
  bool number = false;  // a number (or a date): shown through its style's number format
};

// A merged area, columns and rows from 1.
struct XlsxArea {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int column, int row) const { return column >= left && column <= right && row >= top && row <= bottom; }
};

struct XlsxSheet {
  std::string name;  // Windows-1251
  std::map<std::pair<int, int>, XlsxCell> cells;  // (row, column) from 1
  std::vector<XlsxArea> merged;
  std::map<int, double> columnWidths;  // points, by column
  std::map<int, double> rowHeights;    // points, by row
  double defaultColumnWidth = 48;      // points (8.43 characters)
  double defaultRowHeight = 15;        // points
  std::string dimension;               // "A1:F20" as stored; empty when absent

  const XlsxCell* Cell(int column, int row) const;
  const XlsxArea* MergedAt(int column, int row) const;
  // Edges in points from the sheet's top-left corner.
  double ColumnLeft(int column) const;
  double RowTop(int row) const;
  // The used range in absolute A1 style ("$A$1:$F$20"); from the cells when the sheet stores none.
  std::string UsedRangeAddress() const;

private:
  // Sums of the sizes up to each explicitly sized row and column, made at the first question: an
  // edge was summed from the first row on at every question, and a long sheet took minutes.
  mutable std::vector<double> rowEdges_, columnEdges_;
};

class XlsxWorkbook {
public:
  static constexpr size_t kMaxEntryBytes = 64u << 20;  // an entry larger than this is refused
  static constexpr size_t kMaxCells = 1'000'000;       // per sheet

  // Reads the workbook; nullopt with `error` set when it is no readable .xlsx.
  static std::optional<XlsxWorkbook> Open(const std::string& fileName, std::string* error = nullptr);

  std::vector<XlsxSheet> sheets;
  std::vector<XlsxCellStyle> styles;  // by the cells' style index
  int activeSheet = 0;

  bool date1904 = false;  // serial dates count from 1904

  const XlsxCellStyle& StyleOf(const XlsxCell& cell) const;
  // The cell's text as the spreadsheet shows it: numbers under their number format with the given
  // separators, anything else as stored.
  std::string ShownText(const XlsxCell& cell, const NumberFormatLocale& locale) const;
  const XlsxSheet* FindSheet(const std::string& name) const;
};

// Column numbers and letters: "A" = 1, "Z" = 26, "AA" = 27.
std::string ColumnLetters(int column);
int ColumnNumber(std::string_view letters);
// "B2" -> (2, 2); nullopt when it is no cell reference ("$" allowed).
std::optional<std::pair<int, int>> ParseCellReference(std::string_view reference);

}  // namespace zorv
