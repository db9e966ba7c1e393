/*
 * Builds two report templates object by object and hands each to the caller as a unique_ptr. Both
 * builders take the same path: a query goes on the page named Data, its name is listed among the
 * dictionary's band sources, a master band is bound to that source, and memos read its fields as
 * [Data.set.FIELD]. A query's name is therefore repeated as text in several places that must
 * change together. The invoice builder also touches shared state, the data environment's session,
 * while it works.
 */
#include "demo/reports/tradereports.h"

#include "demo/reports/layout.h"

#include "platform/base/codepage.h"
#include "platform/data/params.h"
#include "platform/report/report.h"
#include "shell/reports/zalFRZDADataSet.h"
#include "platform/dataserver/session.h"
#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/data/zaldataset.h"
#include "shell/reportstore/zalFRZDFDataSet.h"

namespace zorv::demo {
namespace {

using namespace report;

std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

// A goods line of the data set `set` from `x` on: code, name, unit, quantity, price and amount.
void GoodsLine(TfrPage& page, const std::string& set, int x, int y, int nameWidth, int qtyWidth, const char* amount) {
  // The prefix is left open and each memo closes the bracket: with set "Stock" the first one reads
  // [Data.Stock.GOOD].
  const std::string field = "[Data." + set + ".";
  page.AddMemo("Code", x, y, 80, 18, field + "GOOD]");
  page.AddMemo("Name", x + 80, y, nameWidth, 18, field + "NAME]");
  page.AddMemo("Unit", x + 80 + nameWidth, y, 50, 18, field + "UNIT]");
  // Each column starts where the one before ends. For the stock report (x 38, name 298, quantity
  // 90) quantity starts at 38 + 130 + 298 = 466, price at 556 and amount at 656, ending at 756.
  // The callers' headings repeat these numbers by hand, so a changed width must be changed there
  // too.
  Number(page, "Qty", x + 130 + nameWidth, y, qtyWidth, field + "QTY]", kQtyDecimals);
  Number(page, "Price", x + 130 + nameWidth + qtyWidth, y, 100, field + "PRICE]", 2);
  Number(page, "Amount", x + 230 + nameWidth + qtyWidth, y, 100, field + amount + "]", 2);
}

// The page's name is the first part of every [Data....] expression below, so renaming it would
// leave the memos and group conditions without their fields.
TfrPage* DataPage(TfrReport& report) {
  TfrPage* data = report.AddPage(PageType::Dialog);
  data->Name = "Data";
  data->Caption = "~";
  return data;
}

}  // namespace

std::unique_ptr<TfrReport> MakeStockTemplate() {
  RegisterZDFDataSetObject();
  auto report = std::make_unique<TfrReport>();
  auto* stock = DataPage(*report)->Add(std::make_unique<TzalFRZDFDataSet>());
  stock->Name = "Stock";
  // The sort order carries the grouping: a group breaks when its condition changes from one row to
  // the next, so rows must come by warehouse, then goods group. The joins are inner, so a balance
  // whose good, group, warehouse or unit has no row is left out.
  stock->SetSQL(
      "select s.store, w.name as storename, t.grp, g.name as grpname, s.good, t.name, u.name as unit, s.qty, "
      "t.price, s.qty * t.price as amount from stock s inner join tovar t on t.code = s.good "
      "inner join grpgoods g on g.code = t.grp inner join stores w on w.code = s.store "
      "inner join units u on u.code = t.unit order by s.store, t.grp, s.good");
  // The warehouses' totals and the whole as rows of their own: a table export keeps data rows only.
  auto* totals = report->FindPage("Data")->Add(std::make_unique<TzalFRZDFDataSet>());
  totals->Name = "Totals";
  // The union's second half adds one row for the whole, coded '999' so that ordering by the first
  // column puts it after warehouse codes that compare lower, such as '001'. Its caption goes
  // through cp because it becomes part of the query text and reaches the page as field data.
  totals->SetSQL(
      "select w.code, w.name as storename, sum(s.qty) as qty, sum(s.qty * t.price) as amount from stock s "
      "inner join tovar t on t.code = s.good inner join stores w on w.code = s.store group by w.code, w.name "
      "union all select '999' as code, '" + cp("Всего") + "' as storename, sum(s.qty) as qty, "
      "sum(s.qty * t.price) as amount from stock s inner join tovar t on t.code = s.good order by 1");
  // These are the names the master bands below are bound by: "DialogForm._" followed by the data
  // set's name.
  report->Dictionary.BandDataSources = {"DialogForm._Stock", "DialogForm._Totals"};

  TfrPage& page = *report->AddPage();
  // A band is given by its top and height, and its memos are placed within that span in page
  // coordinates. Here the band covers 40 to 90 and the second memo ends at 68 + 18 = 86; moving a
  // band means moving its memos as well.
  page.AddBand(BandType::ReportTitle, "ReportTitle1", 40, 50);
  TfrMemoView* title = Bold(page.AddMemo("Title", 38, 40, 718, 26, cp("Остатки товаров по складам")));
  title->FontSize = 14;
  title->Alignment = alCenter;
  page.AddMemo("Printed", 38, 68, 718, 18, cp("на [FormatDateTime('dd.mm.yyyy', [Date])]"))->Alignment = alCenter;
  page.AddBand(BandType::PageHeader, "PageHeader1", 100, 22);
  Heading(page, "HeadCode", 38, 100, 80, "Код");
  Heading(page, "HeadName", 118, 100, 298, "Наименование");
  Heading(page, "HeadUnit", 416, 100, 50, "Ед.");
  Heading(page, "HeadQty", 466, 100, 90, "Остаток");
  Heading(page, "HeadPrice", 556, 100, 100, "Цена");
  Heading(page, "HeadAmount", 656, 100, 100, "Сумма");
  // The warehouse header is added before the goods group's, which makes it the outer group. The
  // footers below come in the reverse order, the inner group closing first.
  page.AddBand(BandType::GroupHeader, "StoreHeader", 130, 24)->GroupCondition = "[Data.Stock.STORE]";
  Bold(page.AddMemo("Store", 38, 132, 718, 20, cp("Склад: [Data.Stock.STORENAME]")))->FontSize = 11;
  page.AddBand(BandType::GroupHeader, "GroupHeader", 160, 22)->GroupCondition = "[Data.Stock.GRP]";
  Bold(page.AddMemo("Group", 58, 160, 698, 20, cp("Группа [Data.Stock.GRP] [Data.Stock.GRPNAME]")));
  page.AddBand(BandType::MasterData, "MasterData1", 190, 20, "DialogForm._Stock");
  GoodsLine(page, "Stock", 38, 190, 298, 90, "AMOUNT");
  page.AddBand(BandType::GroupFooter, "GroupFooter", 220, 22);
  page.AddMemo("GroupTotalText", 58, 220, 408, 20, cp("Итого по группе [Data.Stock.GRPNAME]:"))->Alignment = alRight;
  // The same SUM expression stands in both group footers and in the report summary; the band that
  // holds it decides whether it covers the goods group, the warehouse or the whole report.
  Number(page, "GroupQty", 466, 220, 90, "[SUM([Data.Stock.QTY], MasterData1)]", kQtyDecimals);
  Number(page, "GroupTotal", 656, 220, 100, "[SUM([Data.Stock.AMOUNT], MasterData1)]", 2);
  page.AddBand(BandType::GroupFooter, "StoreFooter", 250, 24);
  Bold(page.AddMemo("StoreTotalText", 38, 250, 428, 20, cp("Итого по складу [Data.Stock.STORENAME]:")))->Alignment =
      alRight;
  Bold(Number(page, "StoreQty", 466, 250, 90, "[SUM([Data.Stock.QTY], MasterData1)]", kQtyDecimals));
  Bold(Number(page, "StoreTotal", 656, 250, 100, "[SUM([Data.Stock.AMOUNT], MasterData1)]", 2));
  page.AddBand(BandType::ReportSummary, "ReportSummary1", 290, 26);
  Bold(page.AddMemo("TotalText", 38, 290, 428, 20, cp("Всего:")))->Alignment = alRight;
  Bold(Number(page, "TotalQty", 466, 290, 90, "[SUM([Data.Stock.QTY], MasterData1)]", kQtyDecimals));
  Bold(Number(page, "Total", 656, 290, 100, "[SUM([Data.Stock.AMOUNT], MasterData1)]", 2));
  page.AddBand(BandType::PageFooter, "PageFooter1", 1080, 22);
  page.AddMemo("PageNo", 38, 1082, 718, 18, cp("Страница [Page#] из [TotalPages]"))->Alignment = alCenter;

  TfrPage& summary = *report->AddPage();
  summary.AddBand(BandType::PageHeader, "TotalsHeader", 40, 50);
  Bold(summary.AddMemo("TotalsTitle", 38, 40, 718, 22, cp("Итоги по складам")))->FontSize = 12;
  Heading(summary, "TotalsHeadStore", 38, 66, 428, "Склад");
  Heading(summary, "TotalsHeadQty", 466, 66, 90, "Остаток");
  Heading(summary, "TotalsHeadAmount", 656, 66, 100, "Сумма");
  // No summary band follows: the total is simply the last row of this data set.
  summary.AddBand(BandType::MasterData, "TotalsData", 100, 20, "DialogForm._Totals");
  summary.AddMemo("TotalsStore", 38, 100, 428, 18, "[Data.Totals.STORENAME]");
  Number(summary, "TotalsQty", 466, 100, 90, "[Data.Totals.QTY]", kQtyDecimals);
  Number(summary, "TotalsAmount", 656, 100, 100, "[Data.Totals.AMOUNT]", 2);
  // The last page is numbered like the others.
  summary.AddBand(BandType::PageFooter, "TotalsFooter", 1080, 22);
  summary.AddMemo("TotalsPageNo", 38, 1082, 718, 18, cp("Страница [Page#] из [TotalPages]"))->Alignment = alCenter;
  return report;
}

std::unique_ptr<TfrReport> MakeInvoiceTemplate() {
  RegisterZDADataSetObjects();
  // A query object keeps its data set under a data link even while it is only built and written
  // (the installation has none): a link of its own for that while, taken away again.
  std::shared_ptr<dataserver::Izdfoledatasession>& link = ZDAEnvironment().Session;
  // Must be noted before the next line fills the link, for afterwards a borrowed session could not
  // be told from one that was already there. An existing session is used and left in place.
  const bool borrowed = !link;
  if (borrowed) link = std::make_shared<dataserver::Izdfoledatasession>();
  // Clears the link on every way out, exceptions included. As it is declared before the report, a
  // report abandoned by an exception is destroyed first, while the session is still in place.
  struct Return {
    bool borrowed;
    ~Return() {
      if (borrowed) ZDAEnvironment().Session.reset();
    }
  } giveBack{borrowed};
  auto report = std::make_unique<TfrReport>();
  auto* lines = DataPage(*report)->Add(std::make_unique<TzalFRZDAQuery>());
  lines->SetProp("Name", std::string("Lines"));
  // The request table picks the invoice: a user with no row there gets no lines. Names are
  // compared without regard to case, and the stored one without its trailing blanks. Rows are
  // ordered by line number alone, which relies on one request row per user; with two, the lines of
  // both invoices would be mixed.
  lines->SetProp("SQL", "select i.num, i.ddate, p.name as partner, p.inn, p.city, w.name as storename, l.line, "
                       "l.good, t.name, u.name as unit, l.qty, l.price, l.summa, i.total, i.posted from " +
                           std::string(kPrintRequestTable) +
                           " r inner join invoice i on i.num = r.num inner join invline l on l.num = i.num "
                           "inner join partners p on p.code = i.partner inner join stores w on w.code = i.store "
                           "inner join tovar t on t.code = l.good inner join units u on u.code = t.unit "
                           "where upper(rtrim(r.username)) == upper(:USR) order by l.line");
  // The name must match the :USR marker in the query. The parameter gets an expression instead of
  // a fixed value, so the template isn't tied to the user who builds it.
  data::Param& user = lines->DataSet()->GetParams().ParamByName("USR");
  user.DataType = data::FieldType::String;
  lines->SetTakesExpression(user, true);
  lines->SetParamExpression(user, "USER('NAME')");
  report->Dictionary.BandDataSources = {"DialogForm._Lines"};

  TfrPage& page = *report->AddPage();
  // The invoice's header: the group of its number (one invoice, so one group).
  page.AddBand(BandType::GroupHeader, "InvoiceHeader", 40, 110)->GroupCondition = "[Data.Lines.NUM]";
  TfrMemoView* title = Bold(page.AddMemo(
      "Title", 38, 40, 718, 28,
      cp("Накладная № [Trim([Data.Lines.NUM])] от [FormatDateTime('dd.mm.yyyy', [Data.Lines.DDATE])]")));
  title->FontSize = 14;
  title->Alignment = alCenter;
  page.AddMemo("Supplier", 38, 74, 718, 18, cp("Поставщик: ООО \"Демо-Торг\", [Data.Lines.STORENAME]"));
  page.AddMemo("Buyer", 38, 94, 718, 18,
               cp("Покупатель: [Data.Lines.PARTNER], ИНН [Data.Lines.INN], г. [Data.Lines.CITY]"));
  // The column headings lie inside the invoice header's band (40 to 150), as this page has no page
  // header band.
  Heading(page, "HeadNo", 38, 126, 40, "№");
  Heading(page, "HeadCode", 78, 126, 80, "Код");
  Heading(page, "HeadName", 158, 126, 268, "Товар");
  Heading(page, "HeadUnit", 426, 126, 50, "Ед.");
  Heading(page, "HeadQty", 476, 126, 80, "Кол-во");
  Heading(page, "HeadPrice", 556, 126, 100, "Цена");
  Heading(page, "HeadAmount", 656, 126, 100, "Сумма");
  page.AddBand(BandType::MasterData, "MasterData1", 160, 20, "DialogForm._Lines");
  page.AddMemo("LineNo", 38, 160, 40, 18, "[Data.Lines.LINE]")->Alignment = alCenter;
  // Starts at 78 to leave 40 for the line number. Quantity then falls at 78 + 130 + 268 = 476,
  // under its heading, and the amount again at 656. The amount's field is SUMMA here, AMOUNT in
  // the stock query.
  GoodsLine(page, "Lines", 78, 160, 268, 80, "SUMMA");
  page.AddBand(BandType::GroupFooter, "InvoiceFooter", 190, 110);
  Bold(page.AddMemo("TotalText", 38, 190, 618, 20, cp("Итого:")))->Alignment = alRight;
  // Summed from the printed lines, while the words below are made from TOTAL in the invoice's own
  // record; the two agree as long as the stored total equals the sum of the lines.
  Bold(Number(page, "Total", 656, 190, 100, "[SUM([Data.Lines.SUMMA], MasterData1)]", 2));
  // COUNT gives the number of lines, not of units: two lines of five pieces each count as 2.
  page.AddMemo("Count", 38, 216, 718, 18, cp("Всего наименований [COUNT(MasterData1)] на сумму:"));
  // Bold italic: the sum in words is what the buyer signs for.
  page.AddMemo("InWords", 38, 236, 718, 18, "[CURRENCYSUMINWORDS([Data.Lines.TOTAL], 1)]")->FontStyle = 3;
  page.AddMemo("Released", 38, 276, 340, 18, cp("Отпустил ____________________"));
  page.AddMemo("Received", 416, 276, 340, 18, cp("Получил ____________________"));
  return report;
}

}  // namespace zorv::demo
