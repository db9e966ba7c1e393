// The table export of a prepared report into an .xlsx workbook: memo texts become cells placed by
// their coordinates (edges closer than the tolerance share a column or row), the title becomes
// merged lines on top, header cells are bold and framed, data cells keep their numbers and dates
// with a number format taken from the printed text. The file opens in the desktop's spreadsheet.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/report/export.h"
#include "platform/report/values.h"

namespace zorv {

class TTableExcelExport : public report::TfrExportFilter {
public:
  // Registers itself in the engine's export list; unregisters when it goes.
  TTableExcelExport();
  ~TTableExcelExport() override;

  static constexpr int kTolerance = 5;

  struct CellRecord {
    int x = 0, y = 0;         // top-left corner (with the page offset)
    int right = 0, bottom = 0;
    int column = 0, row = 0;  // from 1: of the top-left corner
    int rightColumn = 0, bottomRow = 0;  // of the bottom-right corner
    int band = -1;
    std::string numberFormat;  // "@", "0.00", a date or time format ("dd.mm.yyyy", "hh:mm") or empty
    std::string text;          // Windows-1251
    report::Value value;
  };

  void OnBeginDoc() override;
  void OnBeginPage(int pageIndex) override;
  void OnData(int x, int y, report::TfrView& view) override;
  void OnEndPage() override;
  void OnEndDoc() override;
  // Writes the workbook and opens it. Raises std::runtime_error when it cannot be written.
  void AfterExport(const std::string& fileName) override;

  const std::vector<CellRecord>& Cells() const { return cells_; }
  const std::string& TitleText() const { return title_; }
  // Opens the written file (xdg-open by default); tests replace it.
  std::function<void(const std::string& file)> Open;

private:
  // Writes the workbook to the file; 0 on success, else the system's error number (EIO when the
  // writer gave none).
  int WriteBook(const std::string& fileName);
  std::string title_;  // pieces, each ended by 1Eh
  std::vector<CellRecord> cells_;
  int page_ = 0;
  int offset_ = 0;
  int largestY_ = 0;
};

}  // namespace zorv
