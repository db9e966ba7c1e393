// The demo's price labels ("ЗОРВ-ПЕЧАТЬ") over the trading company's own data: the exchange tables
// the label module refreshes from (SCLAD, TZ and REAL under the enterprise's folder), made from the
// goods, groups, units, price lists and warehouse balances the goods list shows, and the posted
// invoices as the warehouse documents an update from a document reads; and the module's
// folder of the installation with its settings (the main warehouse, one label form) and its
// working tables refreshed from those tables by the module itself.
#pragma once
#include <memory>
#include <string>

#include "demo/tradedata.h"

namespace zorv::report {
class TfrReport;
}

namespace zorv::demo {

// The module's folder inside an installation (tools/run hands it over as ZORV_PRICE_DIR), and the
// label form's file there.
constexpr const char* kPriceFolder = "price";
constexpr const char* kPriceLabelForm = "FRF/pricelabel.frf";
// The blank form a new label form starts from, in the installation's bin.
constexpr const char* kBlankLabelForm = "Clear.frf";
// The main warehouse of the labels: its code as the cards keep it (six characters) and its name.
constexpr const char* kPriceWarehouse = "001   ";

// Writes the exchange tables into `enterprise` (with trailing separator). False with `error` set.
bool writePriceExchange(const std::string& enterprise, const TradeData& data, std::string* error);

// Writes price_ini.ini and the label form into `folder`, the blank form into the installation's bin
// (beside `folder`), and refreshes the working tables from the enterprise's exchange tables. A box
// the refresh would show is the error.
bool writePriceFolder(const std::string& folder, const std::string& enterprise, std::string* error);

// The label form: one label per row of the nomenclature (name, retail price, unit, code, date,
// the shop's EAN-13 barcode).
std::unique_ptr<report::TfrReport> MakePriceLabelForm();
// The blank form: one empty page, its bands offered the price window's data sets.
std::unique_ptr<report::TfrReport> MakeBlankLabelForm();

}  // namespace zorv::demo
