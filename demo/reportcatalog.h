// The demo's report catalog in the system database: report categories, a system and a user
// template of a grouped report over the trading company's goods, the trading company's stock report
// and invoice print form (demo/reports/tradereports.h), data sources, an archived form,
// the per-user default templates and the tables the report commands read.
#pragma once
#include <memory>
#include <string>

namespace zorv::report {
class TfrReport;
}

namespace zorv::demo {

// Fixed identities of the catalog, for tests.
constexpr const char* kStoreCategoryGuid = "{5D1A6C2E-0000-4000-8000-00000000C001}";  // "Склад", system
constexpr const char* kGoodsCategoryGuid = "{5D1A6C2E-0000-4000-8000-00000000C002}";  // "Товары", under it
constexpr const char* kSystemTemplateGuid = "{5D1A6C2E-0000-4000-8000-00000000F001}";
constexpr const char* kUserTemplateGuid = "{5D1A6C2E-0000-4000-8000-00000000F002}";
constexpr const char* kArchivedFormId = "{5D1A6C2E-0000-4000-8000-00000000A0F1}";
constexpr const char* kArchivedVariantGuid = "{5D1A6C2E-0000-4000-8000-00000000A0F2}";
// The goods form whose totals are external views kept in the archive ("Склад").
constexpr const char* kArchiveFormGuid = "{5D1A6C2E-0000-4000-8000-00000000F021}";

// The grouped goods report: a data page with the data-set object "Goods" (a query over the trading
// company's goods, their groups and their balances summed over the warehouses) and a report page
// grouped by goods group, with the groups' and the whole's sums.
std::unique_ptr<report::TfrReport> MakeGoodsTemplate(const std::string& title);

// The grouped goods report whose total amount and quantity are external views archived with the
// form's variant ("Total" and "TotalQty").
std::unique_ptr<report::TfrReport> MakeArchiveFormTemplate();

// Writes the catalog tables into the system database folder and joins them to its container
// ("ZORV5PRO.DBC"); the archived form's page says `stockValue`, the goods' value it was computed
// with. Raises on failure.
void writeReportCatalog(const std::string& proFolder, double stockValue);

}  // namespace zorv::demo
