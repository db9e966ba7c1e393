/*
 * Walks a report's prepared pages and passes their objects to an export filter in a fixed order of
 * calls.
 */
#include "platform/report/export.h"

#include "platform/report/report.h"

namespace zorv::report {

void ExportPreparedPages(TfrReport& report, TfrExportFilter& filter, const std::string& fileName) {
  // Holds the flag's earlier value and puts it back on leaving, even when a filter call throws.
  struct Flag {
    bool& flag;
    bool saved;
    ~Flag() { flag = saved; }
  } exporting{report.ExportMode, report.ExportMode};
  report.ExportMode = true;
  filter.OnBeginDoc();
  for (int i = 0; i < report.PreparedPages.Count(); ++i) {
    filter.OnBeginPage(i);
    for (const auto& view : report.PreparedPages.LoadObjects(i)) filter.OnData(view->x, view->y, *view);
    filter.OnEndPage();
  }
  filter.OnEndDoc();
  filter.AfterExport(fileName);
}

}  // namespace zorv::report
