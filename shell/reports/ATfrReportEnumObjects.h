// Walks the pages and objects of a report and calls the caller's handlers along the way (the
// technical preview and the designer tools over cells use it).
#pragma once
#include <functional>
#include <string>

#include "platform/report/report.h"

namespace zorv {

class TATfrReportEnumObjects {
public:
  using Event = std::function<void(TATfrReportEnumObjects& sender)>;

  report::TfrReport* Report = nullptr;  // set only during a walk
  std::string PageCaption;              // "Лист " and the page's number from 1
  report::TfrPage* CurrentPage = nullptr;
  report::TfrView* CurrentObject = nullptr;
  Event OnBegin, OnPageBegin, OnObject, OnPageEnd, OnEnd;
  // When not empty, OnObject fires only for objects of this class (without regard to case).
  std::string ClassFilter;
  void* Tag = nullptr;  // the caller's own context

  // Walks the report and answers true; the report reference is cleared afterwards, also when a
  // handler throws.
  bool Execute(report::TfrReport& report);
};

}  // namespace zorv
