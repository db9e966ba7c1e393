/*
 * Builds a grouped orders report and the in-memory tables it prints. Template and data know each
 * other only by names: bands refer to DialogForm._Orders and DialogForm._Lines, memo texts to
 * Data.Orders and Data.Lines, and BindOrders looks up the objects Orders and Lines. A run needs
 * the template, built or loaded, then an OrdersData, then BindOrders before preparation. The order
 * table drives the line table through ordersSource, so moving to another order changes the lines
 * the detail band sees.
 */
#include "demo/reports/orders.h"

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"

namespace zorv::demo {
namespace {

using namespace report;

std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

// The texts passed here are expressions, so the format applies to the computed value: two decimals
// with a comma, right-aligned to line up in a column.
TfrMemoView* Money(TfrPage& page, const char* name, int x, int y, int width, const std::string& text) {
  TfrMemoView* memo = page.AddMemo(name, x, y, width, 18, text);
  memo->Format = MakeFormat(fcNumber, 2, 2, ',');
  memo->Alignment = alRight;
  return memo;
}

// The name stays UTF-8 here and is converted when a line record is written.
struct Goods {
  const char* name;
  double price;
};

}  // namespace

// The orders test compares the saved form of this report with orders.frf, so a change here needs
// the same change in that file.
std::unique_ptr<TfrReport> MakeOrdersTemplate() {
  auto report = std::make_unique<TfrReport>();
  TfrPage* data = report->AddPage(PageType::Dialog);
  data->Name = "Data";
  data->Caption = "~";
  // These names are repeated in the band sources, in the memo expressions and in BindOrders;
  // rename them together.
  data->Add(std::make_unique<TfrDataSetControl>())->Name = "Orders";
  data->Add(std::make_unique<TfrDataSetControl>())->Name = "Lines";
  report->Dictionary.BandDataSources = {"DialogForm._Orders", "DialogForm._Lines"};

  TfrPage& page = *report->AddPage();
  // The columns start at 38 and their widths 40 + 223 + 60 + 80 + 80 make 483, ending at 521,
  // which leaves the same 38 at the right edge.
  page.Width = 559;  // A5
  page.Height = 794;
  TfrMemoView* title;

  page.AddBand(BandType::ReportTitle, "ReportTitle1", 40, 34);
  title = page.AddMemo("Title", 38, 40, 483, 26, cp("Заказы покупателей"));
  title->FontSize = 14;
  title->FontStyle = 1;
  title->Alignment = alCenter;

  page.AddBand(BandType::PageHeader, "PageHeader1", 80, 22);
  page.AddMemo("HeadNo", 38, 80, 40, 20, cp("№"));
  page.AddMemo("HeadGoods", 78, 80, 223, 20, cp("Товар"));
  page.AddMemo("HeadQty", 301, 80, 60, 20, cp("Кол-во"));
  page.AddMemo("HeadPrice", 361, 80, 80, 20, cp("Цена"));
  page.AddMemo("HeadAmount", 441, 80, 80, 20, cp("Сумма"));

  // Grouping relies on the orders arriving sorted by customer. In ORDERID order the customers
  // alternate, and a customer's orders would be split over several groups.
  page.AddBand(BandType::GroupHeader, "GroupHeader1", 110, 22)->GroupCondition = "[Data.Orders.CUSTOMER]";
  page.AddMemo("Customer", 38, 110, 483, 20, cp("Покупатель: [Data.Orders.CUSTOMER]"))->FontStyle = 1;

  page.AddBand(BandType::MasterData, "MasterData1", 140, 20, "DialogForm._Orders");
  page.AddMemo("Order", 58, 140, 463, 18,
       cp("Заказ № [Data.Orders.ORDERID] от [FormatDateTime('dd.mm.yyyy', [Data.Orders.ODATE])]"));

  page.AddBand(BandType::DetailData, "DetailData1", 170, 18, "DialogForm._Lines");
  page.AddMemo("LineNo", 38, 170, 40, 18, "[Line#]");
  page.AddMemo("Goods", 78, 170, 223, 18, "[Data.Lines.GOODS]");
  page.AddMemo("Qty", 301, 170, 60, 18, "[Data.Lines.QTY]")->Alignment = alRight;
  Money(page, "Price", 361, 170, 80, "[Data.Lines.PRICE]");
  Money(page, "Amount", 441, 170, 80, "[Data.Lines.AMOUNT]");

  page.AddBand(BandType::DetailFooter, "DetailFooter1", 200, 20);
  page.AddMemo("OrderTotalText", 78, 200, 363, 18, cp("Итого по заказу:"))->Alignment = alRight;
  Money(page, "OrderTotal", 441, 200, 80, "[SUM([Data.Lines.AMOUNT], DetailData1)]");

  page.AddBand(BandType::GroupFooter, "GroupFooter1", 230, 24);
  page.AddMemo("CustomerTotalText", 38, 230, 403, 18, cp("Итого по покупателю [Data.Orders.CUSTOMER]:"))->Alignment =
      alRight;
  // The expression is the same as in OrderTotal; the footer it stands in decides which lines it
  // covers.
  Money(page, "CustomerTotal", 441, 230, 80, "[SUM([Data.Lines.AMOUNT], DetailData1)]")->FontStyle = 1;

  page.AddBand(BandType::ReportSummary, "ReportSummary1", 270, 40);
  // The master band prints once per order, so its count is the number of orders, 12 with the data
  // below.
  page.AddMemo("OrderCount", 38, 270, 403, 18, cp("Всего заказов: [COUNT(MasterData1)]"));
  page.AddMemo("GrandTotalText", 38, 290, 403, 18, cp("Всего:"))->Alignment = alRight;
  Money(page, "GrandTotal", 441, 290, 80, "[SUM([Data.Lines.AMOUNT], DetailData1)]")->FontStyle = 1;

  page.AddBand(BandType::PageFooter, "PageFooter1", 734, 22);
  page.AddMemo("PageNo", 38, 736, 483, 18, cp("Страница [Page#] из [TotalPages]"))->Alignment = alCenter;
  return report;
}

OrdersData::OrdersData() {
  orders.GetFieldDefs().Add("ORDERID", data::FieldType::Integer);
  orders.GetFieldDefs().Add("CUSTOMER", data::FieldType::String, 40);
  orders.GetFieldDefs().Add("ODATE", data::FieldType::Date);
  orders.Open();
  const char* const customers[] = {"ООО Альфа", "ИП Берёзкин А.В.", "ЗАО Вектор"};
  // Indexes into customers, one per order: orders 1, 4, 7 and 9 belong to the first. The length
  // must match the 12 of both loops.
  const int customerOf[] = {0, 1, 2, 0, 1, 2, 0, 2, 0, 1, 2, 2};
  for (int i = 0; i < 12; ++i)
    orders.AppendRecord({int64_t(i + 1), cp(customers[customerOf[i]]), data::Date{base::julianFromYmd(2026, 3, 2 + 2 * i)}});
  // ORDERID as the second key keeps a customer's orders in ascending number.
  orders.AddIndex("ByCustomer", "CUSTOMER;ORDERID");
  orders.SetIndexName("ByCustomer");
  ordersSource.SetDataSet(&orders);

  static const Goods goods[] = {{"Гвозди 100 мм", 12.50},
                                {"Шурупы 4x40", 3.20},
                                {"Краска белая 2.5 л", 640.00},
                                {"Клей ПВА 1 кг", 185.00},
                                {"Лента малярная", 74.90}};
  lines.GetFieldDefs().Add("ORDERID", data::FieldType::Integer);
  lines.GetFieldDefs().Add("GOODS", data::FieldType::String, 40);
  lines.GetFieldDefs().Add("QTY", data::FieldType::Integer);
  lines.GetFieldDefs().Add("PRICE", data::FieldType::Float);
  lines.GetFieldDefs().Add("AMOUNT", data::FieldType::Float);
  lines.Open();
  for (int order = 1; order <= 12; ++order) {
    for (int j = 0; j < 2 + order % 3; ++j) {
      // An order has two to four lines, so consecutive indexes modulo 5 never repeat a good within
      // it. The 5 is the length of goods.
      const Goods& g = goods[(order + j) % 5];
      int qty = (order * 3 + j * 7) % 20 + 1;
      // Order 1, j = 1 takes goods[2] at 640.00 with quantity (3 + 7) % 20 + 1 = 11, giving
      // 7040.00. Rounding each amount to two decimals keeps the totals equal to the sum of the
      // printed amounts.
      lines.AppendRecord({int64_t(order), cp(g.name), int64_t(qty), g.price, base::roundHalfAway(qty * g.price, 2)});
    }
  }
  lines.SetIndexFieldNames("ORDERID");
  lines.SetMasterFields("ORDERID");
  // The links are addresses of this object's own members, so it has to stay in place while they
  // are in use.
  lines.SetMasterSource(&ordersSource);
  linesSource.SetDataSet(&lines);
}

// A missing object, or one of another type, gives a null cast and is skipped without an error. The
// data must outlive the report's use of it.
void BindOrders(TfrReport& report, OrdersData& data) {
  if (auto* orders = dynamic_cast<TfrDataSetControl*>(report.FindObject("Orders"))) orders->SetDataSource(&data.ordersSource);
  if (auto* lines = dynamic_cast<TfrDataSetControl*>(report.FindObject("Lines"))) lines->SetDataSource(&data.linesSource);
}

}  // namespace zorv::demo
