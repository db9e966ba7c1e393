// The trading company's report templates, prepared by the report engine over the enterprise's own
// tables through the data server: the stock report (balances by warehouse and goods group, with
// totals) and the invoice print form (header, lines, total and the total in words). The templates
// are kept as demo/reports/stock.frf and invoice.frf, which the installation writes into the report
// catalog; the functions below build the same reports in code (a test holds the files to them).
#pragma once
#include <memory>
#include <string>

namespace zorv::report {
class TfrReport;
}

namespace zorv::demo {

// Fixed identities of the two templates in the report catalog, for the scripts and tests.
constexpr const char* kStockReportGuid = "{5D1A6C2E-0000-4000-8000-00000000F011}";
constexpr const char* kInvoiceFormGuid = "{5D1A6C2E-0000-4000-8000-00000000F012}";

// The table through which a script names the invoice the print form prints: one row per user
// (USERNAME, the log-in name; NUM, the invoice's number). The form reads the row of the user the
// report runs for, so two users printing at once never print each other's invoice.
constexpr const char* kPrintRequestTable = "prnreq";

// Data page "Data" with the query "Stock"; one report page grouped by warehouse, then goods group.
std::unique_ptr<report::TfrReport> MakeStockTemplate();
// Data page "Data" with the query "Lines" (the invoice's header repeated on every line) whose
// parameter USR is the report user's name; one report page.
std::unique_ptr<report::TfrReport> MakeInvoiceTemplate();

}  // namespace zorv::demo
