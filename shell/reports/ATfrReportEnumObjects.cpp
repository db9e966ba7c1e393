/*
 * Visits the report's pages in order and the objects within each page, publishing the current
 * position in the sender's own fields before each handler runs, so handlers read their context
 * from there.
 */
#include "shell/reports/ATfrReportEnumObjects.h"

#include "platform/base/codepage.h"
#include "platform/report/text.h"

namespace zorv {

bool TATfrReportEnumObjects::Execute(report::TfrReport& report) {
  // Declared before the fields are set, so the pointers are cleared on return and on a throw;
  // PageCaption keeps its last value.
  struct Clear {
    TATfrReportEnumObjects& e;
    ~Clear() {
      e.Report = nullptr;
      e.CurrentPage = nullptr;
      e.CurrentObject = nullptr;
    }
  } clear{*this};
  Report = &report;
  if (OnBegin) OnBegin(*this);
  for (size_t n = 0; n < report.Pages.size(); ++n) {
    CurrentPage = report.Pages[n].get();
    PageCaption = report::W("Лист ") + std::to_string(n + 1);
    if (OnPageBegin) OnPageBegin(*this);
    for (const auto& object : CurrentPage->Objects) {
      CurrentObject = object.get();
      if (OnObject && (ClassFilter.empty() || base::equalNoCase1251(object->ClassName(), ClassFilter))) OnObject(*this);
    }
    if (OnPageEnd) OnPageEnd(*this);
  }
  if (OnEnd) OnEnd(*this);
  return true;
}

}  // namespace zorv
