// Export filters: the engine hands them the prepared pages object by object (the spreadsheet
// table export, the text data file export and the engine's own text formats build on it).
#pragma once
#include <string>

namespace zorv::report {

class TfrReport;
class TfrView;

class TfrExportFilter {
public:
  virtual ~TfrExportFilter() = default;
  virtual void OnBeginDoc() {}
  virtual void OnBeginPage(int pageIndex) { (void)pageIndex; }
  // Each object of a page with its place; ParentBandType says which band printed it.
  virtual void OnData(int x, int y, TfrView& view) {
    (void)x, (void)y, (void)view;
  }
  virtual void OnEndPage() {}
  virtual void OnEndDoc() {}
  // After the engine asked for the file name.
  virtual void AfterExport(const std::string& fileName) { (void)fileName; }
};

// Runs the filter over the report's prepared pages with the engine's export flag set, then hands
// it the file name.
void ExportPreparedPages(TfrReport& report, TfrExportFilter& filter, const std::string& fileName);

}  // namespace zorv::report
