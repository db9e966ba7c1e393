// One tax-form template for the electronic outputs: data rows 010 and 020 with number, text, date
// and cells views, a value of three parts, a constant, a horizontal array printed on two rows and
// a vertical array. Its prepared pages are the template's objects as printed.
#pragma once
#include <memory>
#include <string>

#include "platform/report/report.h"
#include "shell/reports/frExternalView.h"

namespace zorv::test {

// The report objects of the tax forms, registered by the routines the report module calls when it
// starts, for the life of this object only: no test relies on a registration another test made or
// took away.
class TaxObjects {
public:
  TaxObjects();
  ~TaxObjects();
  TaxObjects(const TaxObjects&) = delete;
  TaxObjects& operator=(const TaxObjects&) = delete;
};

// The template, for a test that holds the objects' registration.
std::unique_ptr<report::TfrReport> MakeTaxReport(const TaxObjects&);
// The template's pages as prepared pages (texts as they stand).
void PrepareAsPrinted(report::TfrReport& report);

TfrExternalView* AddExternal(report::TfrPage& page, const std::string& name, int x, int y, const std::string& text,
                             const std::string& code, int formatClass = report::fcText);

}  // namespace zorv::test
