/*
 * Builds a one-page tax-form template in memory and can turn it into prepared pages without
 * running the report engine. MakeTaxReport places plain memos as row labels and external views as
 * values, and a value names its label through ExportTxtRow, so labels and references must change
 * together. It takes a TaxObjects, unused, so that a caller has to hold the registration first.
 * PrepareAsPrinted then clones the template's objects page by page.
 */
#include "taxfixture.h"

#include "platform/report/text.h"
#include "shell/reports/frNalogReport.h"

namespace zorv::test {

using report::W;

TaxObjects::TaxObjects() {
  RegisterExternalViews();
  RegisterNalogReport();
}

// Undoes the constructor's two registrations in reverse order.
TaxObjects::~TaxObjects() {
  UnRegisterNalogReport();
  UnRegisterExternalViews();
}

// The page takes ownership and the returned pointer serves only to set further fields. Each view
// is 80 by 18, so callers choose just the position.
TfrExternalView* AddExternal(report::TfrPage& page, const std::string& name, int x, int y, const std::string& text,
                             const std::string& code, int formatClass) {
  auto view = std::make_unique<TfrExternalView>();
  view->Name = name;
  view->x = x, view->y = y, view->dx = 80, view->dy = 18;
  view->Memo = report::SplitLines(text);
  view->NalogName = code;
  view->Format = report::MakeFormat(formatClass, 0);
  return page.Add(std::move(view));
}

std::unique_ptr<report::TfrReport> MakeTaxReport(const TaxObjects&) {
  auto report = std::make_unique<report::TfrReport>();
  report::TfrPage* page = report->AddPage();
  page->AddMemo("R010", 10, 100, 40, 18, "010");
  page->AddMemo("R020", 10, 130, 40, 18, "020");
  page->AddMemo("L300", 10, 300, 40, 18, "100");
  page->AddMemo("L320", 10, 320, 40, 18, "101");
  page->AddMemo("L400", 10, 400, 40, 18, "200");

  // Columns 1, 3 and 4 are filled, which leaves a gap at column 2 of row 010. The codes end in the
  // view's name, as in AB0100V3.
  for (auto [name, x, text, col] : {std::tuple{"V1", 100, "5", 1}, {"V3", 200, "7", 3}, {"V4", 300, "8", 4}}) {
    auto* v = AddExternal(*page, name, x, 100, text, "AB0100" + std::string(name), report::fcNumber);
    v->ExportTxtRow = "R010";
    v->ExportTxtCol = col;
  }
  auto* negative = AddExternal(*page, "V5", 100, 130, "(1 234,50)", "AB0100V5", report::fcNumber);
  negative->ExportTxtRow = "R020";
  negative->ExportTxtCol = 1;
  auto cells = std::make_unique<TfrCellsView>();
  cells->Name = "CV1";
  cells->x = 200, cells->y = 130, cells->dy = 18;
  cells->Memo = {"ABC"};
  cells->NalogName = "AB0100CV";
  cells->ExportTxtRow = "R020";
  cells->ExportTxtCol = 2;
  page->Add(std::move(cells));
  auto* date = AddExternal(*page, "D1", 300, 130, "15.03.2026", "AB0100D1", report::fcDate);
  date->ExportTxtRow = "R020";
  date->ExportTxtCol = 3;

  // One value in three parts, listed out of order.
  for (auto [name, x, order] : {std::tuple{"M1", 100, 3}, {"M2", 200, 1}, {"M3", 300, 2}})
    AddExternal(*page, name, x, 160, std::to_string(order), "AB0200", report::fcNumber)->ArrayOrder = order;
  // A constant with an apostrophe, and a code without digits.
  AddExternal(*page, "K1", 100, 200, W("О'Нил"), "FIO")->SaveInArxiv = false;

  // Horizontal array 01 on two rows; the second row is empty.
  struct Cell {
    const char* name;
    int x, y;
    const char* text;
    const char* row;
    int col, cls;
  };
  // A1 holds a quote, an ampersand and angle brackets, the characters that XML output has to
  // escape.
  for (const Cell& c : {Cell{"A1", 100, 300, "x\"y & <z>", "L300", 1, report::fcText},
                        Cell{"A2", 200, 300, "3", "L300", 2, report::fcNumber},
                        Cell{"B1", 100, 320, "", "L320", 1, report::fcText},
                        Cell{"B2", 200, 320, "", "L320", 2, report::fcNumber}}) {
    auto* v = AddExternal(*page, c.name, c.x, c.y, c.text, std::string("CD0300") + c.name, c.cls);
    v->ArrayNum = "01";
    v->ExportTxtRow = c.row;
    v->ExportTxtCol = c.col;
  }
  // Vertical array 02: one row of two columns.
  for (auto [name, x, order, text] : {std::tuple{"C1", 100, 1, "10"}, {"C2", 200, 2, "20"}}) {
    // These views get their place from ArrayOrder and set no ExportTxtCol.
    auto* v = AddExternal(*page, name, x, 400, text, "CD0400" + std::string(name), report::fcNumber);
    v->ArrayNum = "02";
    v->ArrayType = 1;
    v->ArrayOrder = order;
    v->ExportTxtRow = "L400";
  }
  return report;
}

// Earlier prepared pages are cleared first, so a second call replaces them instead of appending.
// Dialog pages are left out, and cloning leaves the template's own objects where they are.
void PrepareAsPrinted(report::TfrReport& report) {
  report.PreparedPages.Clear();
  for (const auto& page : report.Pages) {
    if (page->IsDialog()) continue;
    std::vector<std::unique_ptr<report::TfrView>> copies;
    for (const auto& o : page->Objects) copies.push_back(o->Clone());
    report.PreparedPages.AddPage(page->Width, page->Height, page->Orientation, copies);
  }
}

}  // namespace zorv::test
