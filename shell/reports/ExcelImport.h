// The designer tool that turns a cell range of a spreadsheet sheet into memo objects of the current
// report page: each non-empty (or framed) cell, or merged area, becomes a memo placed and sized like
// it, with its text, font, alignment, wrapping and frame lines. The workbook is read from its .xlsx
// file (XlsxWorkbook); no spreadsheet program is driven.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "platform/report/designer.h"
#include "shell/reports/XlsxWorkbook.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zorv {

// "a1" style address of a cell: the column in lower-case letters, then the row.
std::string AddrCell(int column, int row);
// Column letters (any case, blanks around) to a number: "A" = 1, "AA" = 27; 0 for no letters.
int DecodeCol(std::string_view text);

struct ImportArea {
  std::string colTop = "A", rowTop = "1", colBottom = "A", rowBottom = "1";
};
// The four corners from a used-range address ("$A$1:$F$20"; a single cell sets both corners).
ImportArea FillRangeFromAddress(const std::string& address);

struct ImportSettings {
  double factor = 1.45;
  bool emptyCells = true;  // framed empty cells become memos too
  NumberFormatLocale locale;  // the separators numbers are shown with
};
// Names of imported memos: the prefix and the last number given; a counter of 0 starts from the
// highest "Memo<n>" among the report's pages and objects.
struct ImportNaming {
  std::string prefix;
  int counter = 0;
};
// Imports the range (columns and rows from 1) of the sheet onto the page. The number of memos made.
int ImportRange(const XlsxWorkbook& book, const XlsxSheet& sheet, int left, int top, int right, int bottom,
                const ImportSettings& settings, report::TfrPage& page, ImportNaming& naming);

class TFrmImpMsExcel : public QDialog {
public:
  explicit TFrmImpMsExcel(report::TfrDesignerForm& designer, QWidget* parent = nullptr);
  ~TFrmImpMsExcel() override;

  // Opens the workbook (the file dialog through ChooseFile when no name is given).
  bool OpenWorkbook(const std::string& fileName);
  void CloseWorkbook();
  bool HasWorkbook() const { return book_.has_value(); }
  std::function<std::string()> ChooseFile;

  // "Импорт листа": the chosen sheet's range onto the designer's current page.
  bool ImportSheet();
  // "Импорт всей книги": asks, then replaces the report's pages by a page per sheet.
  bool ImportWorkbook();
  // Cleans the edit's number (blanks out, the last "." or "," the decimal point when allowed);
  // false after the error box when it is no number.
  bool ValidateNumber(QLineEdit* edit, bool decimals);
  void UpdateState();

  QLabel* LblFileName = nullptr;
  QComboBox* cbImpPage = nullptr;
  QLineEdit *edColTop = nullptr, *edRowTop = nullptr, *edColBottom = nullptr, *edRowBottom = nullptr;
  QLineEdit* edKoef = nullptr;
  QCheckBox* cbEmpty = nullptr;
  QAction* miEmptyCells = nullptr;
  QPushButton* btImport = nullptr;
  QPushButton* btNVAllSheet = nullptr;
  QToolButton *sbOpen = nullptr, *sbClose = nullptr, *sbFirstPage = nullptr, *sbPriorPage = nullptr,
              *sbNextPage = nullptr, *sbLastPage = nullptr, *sbAddPage = nullptr, *sbDeletePage = nullptr;
  QWidget* Pnl = nullptr;

private:
  void SheetChosen();
  std::optional<ImportSettings> Settings();

  report::TfrDesignerForm& designer_;
  std::optional<XlsxWorkbook> book_;
  std::string fileName_;
  bool busy_ = false;
  std::vector<std::pair<QToolButton*, QAction*>> pageItems_;  // page buttons and their menu items
};

// Registers the tool "Импорт из таблиц Excel " for designer windows; UnRegister removes it.
void RegisterExcelImport();
void UnRegisterExcelImport();

}  // namespace zorv
