// The demo's grouped orders report: orders and their lines over in-memory tables, a group per
// customer with totals, order totals, "Page# of TotalPages" and a summary. The template is kept as
// demo/reports/orders.frf; MakeOrdersTemplate builds the same report in code.
#pragma once
#include <memory>

#include "platform/data/memdataset.h"
#include "platform/report/report.h"

namespace zorv::demo {

// The template: a dialog page "Data" (never shown) holding the data-set objects Orders and Lines,
// and one report page.
std::unique_ptr<report::TfrReport> MakeOrdersTemplate();

// The demo's orders (ORDERID, CUSTOMER, ODATE, sorted by customer) and their lines (ORDERID,
// GOODS, QTY, PRICE, AMOUNT, following the current order).
struct OrdersData {
  OrdersData();
  data::MemDataSet orders, lines;
  data::DataSource ordersSource, linesSource;
};

// Attaches the data to the template's data-set objects.
void BindOrders(report::TfrReport& report, OrdersData& data);

}  // namespace zorv::demo
