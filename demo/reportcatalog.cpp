/*
 * Fills the report catalogue of the server part: report templates, their categories and data
 * sources, one archived form and the tables that start empty. Report forms are built in memory or
 * taken from the embedded files, saved to strings and stored as memo fields. Each table is
 * created, filled and then added to the container ZORV5PRO.DBC, which must therefore be there
 * beforehand. The rows refer to each other by plain ids, GUIDs and codes that nothing here checks,
 * so a changed key must be changed in each table that repeats it. Failures leave as exceptions.
 */
#include "demo/reportcatalog.h"

#include <filesystem>
#include <stdexcept>

#include "demo/procedures.h"
#include "demo/reports/layout.h"
#include "demo/reports/tradereports.h"

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/report/engine.h"
#include "platform/report/report.h"
#include "platform/sql/dbc.h"
#include "shell/reportstore/zalFRZDFDataSet.h"

namespace zorv::demo {
namespace {

using namespace report;

std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

// Gives the GUID's raw bytes for the 16-byte binary columns, not its 38-character text. Pass only
// well-formed GUIDs: the parse result is dereferenced directly.
std::string GuidBytes(const char* text) {
  auto b = base::Guid::parse(text)->bytes();
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// `binary` is set for the columns that hold raw bytes instead of text, such as GUIDs and saved
// reports.
dbf::FieldDef F(const char* name, char type, int width, int decimals = 0, bool binary = false) {
  dbf::FieldDef f;
  f.name = name;
  f.type = type;
  f.width = width;
  f.decimals = decimals;
  f.binary = binary;
  return f;
}

// A value per field: text, number or logical as text ("T"), memo bytes.
using Row = std::vector<std::string>;

// Values go to fields by position, so a row must follow the order of `fields` and may be shorter
// but not longer. `folder` must end with a separator, as the names are simply joined.
void Write(const std::string& folder, const std::string& name, const std::vector<dbf::FieldDef>& fields,
           const std::vector<Row>& rows) {
  auto table = dbf::Table::create(folder + name + ".dbf", fields);
  for (const Row& row : rows) {
    table->appendBlank();
    for (size_t i = 0; i < row.size(); ++i) {
      // An empty text leaves the field as appendBlank made it, and keeps std::stod and the date
      // slicing from throwing on it. A zero that matters is written as "0", as the root
      // categories' PARENT is.
      if (row[i].empty()) continue;
      switch (fields[i].type) {
        case 'N': table->setNumber(int(i), std::stod(row[i])); break;
        case 'L': table->setLogical(int(i), row[i] == "T"); break;
        case 'M': table->putMemo(int(i), row[i], true); break;
        case 'D':  // "yyyymmdd"
          // "20260301" is cut into 2026, 03 and 01 and stored as a Julian day.
          table->setDate(int(i), base::julianFromYmd(std::stoi(row[i].substr(0, 4)), std::stoi(row[i].substr(4, 2)),
                                                     std::stoi(row[i].substr(6, 2))));
          break;
        default: table->setString(int(i), row[i]);
      }
    }
    table->commit();
  }
  // The table object is let go before its file is registered, so addTable does not run while this
  // function still holds it.
  table.reset();
  sql::Container::addTable(folder + "ZORV5PRO.DBC", name, name + ".dbf");
}

// A template as the report engine wrote it into demo/reports.
std::string Embedded(std::string_view name) {
  // The name must match exactly; a missing template stops the installation instead of leaving an
  // empty BODY.
  for (std::size_t i = 0; i < kReportTemplatesCount; ++i)
    if (kReportTemplates[i].name == name) return std::string(kReportTemplates[i].bytes);
  throw std::runtime_error("no template " + std::string(name));
}

// A prepared page of an archived form: the title and the goods' value it was computed with.
std::string ArchivedPages(double stockValue) {
  // The prepared page is put together by hand, without running a report. Only the prepared pages
  // are returned; the report around them is a temporary holder.
  TfrReport report;
  TfrPage* page = report.AddPage();
  page->AddMemo("Title", 38, 40, 483, 26, cp("Остатки товаров на 01.03.2026"));
  TfrMemoView* total = page->AddMemo("Total", 38, 80, 483, 20, "");
  // The format has to be set before the next line, because FormatValue takes it from the memo
  // itself.
  total->Format = MakeFormat(fcNumber, 2, 2, ',');
  total->Memo = {cp("Итого: ") + FormatValue(*total, Value(stockValue))};
  report.PreparedPages.AddPage(page->Width, page->Height, 0, page->Objects);
  return report.PreparedPages.SaveToString();
}

// The shell's external view kept in the archive, written as its record is (the maker does not link
// the shell's report objects): the memo, then the export row and column, the archive flag and the
// array number, kind and order.
class ArchivedView : public TfrMemoView {
public:
  ArchivedView() : TfrMemoView(gtAddIn) {}
  std::string ClassName() const override { return "TfrExternalView"; }
  std::string TypeName() const override { return "ExternalView"; }
  uint8_t ObjectVersion() const override { return 5; }
  // The order of these writes is the record's layout: the memo's own fields come first, and the
  // six values after them must keep their order and types. The archive flag is the one that is
  // set; the others stay blank or zero.
  void WriteFields(StreamWriter& s, const StreamMode& mode) const override {
    TfrMemoView::WriteFields(s, mode);
    s.String("");
    s.Int(0);
    s.Bool(true);
    s.String("");
    s.Int(0);
    s.Int(0);
  }
};

// Every good of the company with its balance summed over the warehouses, priced as the goods list
// prices it; a good without a balance or a group still has its line.
const char* const kGoodsQuery =
    "select t.code, t.name, t.grp, nvl(g.name, '') as grpname, nvl(sum(s.qty), 0) as qty, t.price, "
    "nvl(sum(s.qty * t.price), 0) as amount from tovar t left join grpgoods g on g.code = t.grp "
    "left join stock s on s.good = t.code group by t.grp, t.code, t.name, g.name, t.price order by t.grp, t.code";

}  // namespace

// Page 0 is a dialog page that carries the query, page 1 the printed one. Fields are addressed
// through the page and object names, as in [Data.Goods.CODE], while bands name the same set
// "DialogForm._Goods"; renaming either object means changing both forms.
std::unique_ptr<TfrReport> MakeGoodsTemplate(const std::string& title) {
  // Registered on each call, so no caller has to prepare anything before asking for a template.
  zorv::RegisterZDFDataSetObject();
  auto report = std::make_unique<TfrReport>();
  TfrPage* data = report->AddPage(PageType::Dialog);
  data->Name = "Data";
  data->Caption = "~";
  auto* goods = data->Add(std::make_unique<zorv::TzalFRZDFDataSet>());
  goods->Name = "Goods";
  goods->SetSQL(kGoodsQuery);
  report->Dictionary.BandDataSources = {"DialogForm._Goods"};

  TfrPage& page = *report->AddPage();
  page.AddBand(BandType::ReportTitle, "ReportTitle1", 40, 34);
  TfrMemoView* head = Bold(page.AddMemo("Title", 38, 40, 718, 26, title));
  head->FontSize = 14;
  head->Alignment = alCenter;
  page.AddBand(BandType::PageHeader, "PageHeader1", 80, 22);
  // The columns abut: 38 + 80 = 118, 118 + 318 = 436, then 536, 636 and 756, which is also the
  // title's right edge (38 + 718). The data and total memos repeat these positions, so a width is
  // changed in all of them.
  Heading(page, "HeadCode", 38, 80, 80, "Код");
  Heading(page, "HeadName", 118, 80, 318, "Наименование");
  Heading(page, "HeadQty", 436, 80, 100, "Количество");
  Heading(page, "HeadPrice", 536, 80, 100, "Цена");
  Heading(page, "HeadAmount", 636, 80, 120, "Сумма");
  // A new group starts when GRP changes from one row to the next. This works because the query
  // sorts by t.grp first; in another order one group would be split under several headings.
  page.AddBand(BandType::GroupHeader, "GroupHeader1", 110, 22)->GroupCondition = "[Data.Goods.GRP]";
  Bold(page.AddMemo("Group", 38, 110, 718, 20, cp("Группа [Data.Goods.GRP] [Data.Goods.GRPNAME]")));
  page.AddBand(BandType::MasterData, "MasterData1", 140, 20, "DialogForm._Goods");
  page.AddMemo("Code", 38, 140, 80, 18, "[Data.Goods.CODE]");
  page.AddMemo("Name", 118, 140, 318, 18, "[Data.Goods.NAME]");
  Number(page, "Qty", 436, 140, 100, "[Data.Goods.QTY]", kQtyDecimals);
  Number(page, "Price", 536, 140, 100, "[Data.Goods.PRICE]", 2);
  Number(page, "Amount", 636, 140, 120, "[Data.Goods.AMOUNT]", 2);
  page.AddBand(BandType::GroupFooter, "GroupFooter1", 170, 22);
  page.AddMemo("GroupTotalText", 38, 170, 398, 20, cp("Итого по группе [Data.Goods.GRPNAME]:"))->Alignment = alRight;
  // The summary band repeats this expression: the band it stands in decides whether it covers one
  // group or the whole report. Prices get no total, since adding unit prices means nothing.
  Number(page, "GroupQty", 436, 170, 100, "[SUM([Data.Goods.QTY], MasterData1)]", kQtyDecimals);
  Number(page, "GroupTotal", 636, 170, 120, "[SUM([Data.Goods.AMOUNT], MasterData1)]", 2);
  page.AddBand(BandType::ReportSummary, "ReportSummary1", 210, 24);
  Bold(page.AddMemo("TotalText", 38, 210, 398, 20, cp("Всего:")))->Alignment = alRight;
  Bold(Number(page, "TotalQty", 436, 210, 100, "[SUM([Data.Goods.QTY], MasterData1)]", kQtyDecimals));
  Bold(Number(page, "Total", 636, 210, 120, "[SUM([Data.Goods.AMOUNT], MasterData1)]", 2));
  page.AddBand(BandType::PageFooter, "PageFooter1", 1080, 22);
  page.AddMemo("PageNo", 38, 1082, 718, 18, cp("Страница [Page#] из [TotalPages]"))->Alignment = alCenter;
  return report;
}

// Starts from the goods template and swaps its two grand totals for archived views, so a layout
// change there shows here too.
std::unique_ptr<TfrReport> MakeArchiveFormTemplate() {
  auto report = MakeGoodsTemplate(cp("Форма остатков товаров"));
  TfrPage& page = *report->Pages[1];
  // The sums become the form's external views, kept in the archive with its variant.
  for (const char* name : {"TotalQty", "Total"}) {
    // The names and the memo type must agree with MakeGoodsTemplate: the lookup's result is cast
    // and used without a test.
    auto* sum = static_cast<TfrMemoView*>(page.FindObject(name));
    auto view = std::make_unique<ArchivedView>();
    view->Name = sum->Name;
    view->x = sum->x;
    view->y = sum->y;
    view->dx = sum->dx;
    view->dy = sum->dy;
    view->Memo = sum->Memo;
    view->Format = sum->Format;
    view->Alignment = sum->Alignment;
    view->FontStyle = sum->FontStyle;
    // Everything needed is copied before the old memo leaves the page, and it leaves before its
    // namesake is added. A property newly set on the totals reaches this form only if it is copied
    // above.
    page.Remove(sum);
    page.Add(std::move(view));
  }
  return report;
}

// The demo company's data-source classes.
constexpr const char* kDemoDataSources = R"(// The balances of the goods by warehouse.
FUNCTION stock()
RETURN SQLRESULT("select s.store, w.name as storename, s.good, t.name, s.qty " + ;
  "from stock s inner join tovar t on t.code = s.good inner join stores w on w.code = s.store " + ;
  "order by s.store, s.good")
)";

// `stockValue` goes into the archived page alone. It should equal the sum of the goods query, or
// the archive will disagree with a freshly built report.
void writeReportCatalog(const std::string& proFolder, double stockValue) {
  const std::string p = proFolder.empty() || proFolder.back() == '/' ? proFolder : proFolder + "/";
  // PARENT holds the ID of the category above, 0 at the top: "Товары" (2) lies under "Склад" (1).
  // Other tables list these IDs in CATEGS, so "2,3" puts an entry into both categories.
  Write(p, "category",
        {F("ID", 'N', 10), F("PARENT", 'N', 10), F("GUID", 'C', 16, 0, true), F("NAME", 'C', 100), F("SYSFLAG", 'L', 1)},
        {{"1", "0", GuidBytes(kStoreCategoryGuid), cp("Склад"), "T"},
         {"2", "1", GuidBytes(kGoodsCategoryGuid), cp("Товары"), "F"},
         {"3", "0", GuidBytes("{5D1A6C2E-0000-4000-8000-00000000C003}"), cp("Отчеты пользователей"), "F"}});
  // A fixed time, so the rows do not depend on the day of installation.
  const std::string now = "20260301 09:00:00";
  Write(p, "reptempl",
        {F("ID", 'N', 10), F("GUID", 'C', 16, 0, true), F("NAME", 'C', 100), F("KIND", 'N', 3), F("BODY", 'M', 4, 0, true),
         F("SYSFLAG", 'L', 1), F("MODE", 'N', 3), F("CATEGS", 'C', 100), F("AUTHOR", 'C', 38), F("REMARK", 'C', 60),
         F("CHANGED", 'C', 19)},
        {{"1", GuidBytes(kSystemTemplateGuid), cp("Остатки товаров по группам"), "1",
          MakeGoodsTemplate(cp("Остатки товаров по группам"))->SaveToString(), "T", "1", "2", "ADMIN", cp("системный"), now},
         {"2", GuidBytes(kUserTemplateGuid), cp("Товары (мой вариант)"), "1",
          MakeGoodsTemplate(cp("Товары (мой вариант)"))->SaveToString(), "F", "1", "2,3", "ADMIN", "", now},
         {"3", GuidBytes(kStockReportGuid), cp("Остатки товаров по складам"), "1", Embedded("stock.frf"), "T",
          "1", "1", "ADMIN", cp("системный"), now},
         {"4", GuidBytes(kInvoiceFormGuid), cp("Накладная"), "1", Embedded("invoice.frf"), "T", "1", "1",
          "ADMIN", cp("системный"), now},
         {"5", GuidBytes(kArchiveFormGuid), cp("Форма остатков товаров"), "1",
          MakeArchiveFormTemplate()->SaveToString(), "T", "1", "1", "ADMIN", cp("системный"), now}});
  Write(p, "datasrc",
        {F("ID", 'N', 10), F("NAME", 'C', 100), F("IDENT", 'C', 80), F("SYSFLAG", 'L', 1), F("CATEGS", 'C', 100)},
        {{"1", cp("Товары склада"), "zdfTableDS", "T", "2"}, {"2", cp("Остатки по складам"), "demo.stock", "F", "1,3"}});
  // The class that entry names: library "demo" (a module of the data-source folder), class "stock",
  // run over the enterprise's database.
  std::error_code ec;
  // The error code is not looked at here: if the folder could not be made, the write below fails
  // and throws.
  std::filesystem::create_directories(p + "datasource", ec);
  if (!base::writeFileAtomic(p + "datasource/demo.prg", kDemoDataSources))
    throw std::runtime_error("cannot write " + p + "datasource/demo.prg");
  // The archived form is found through its keys: VARIANT here equals UNIQUEGUID in forma, whose
  // CODE "00000001" is the FORMACODE in taxi_expprg.
  Write(p, "formarc",
        {F("ID", 'C', 38), F("BODY", 'M', 4, 0, true), F("KIND", 'N', 1), F("VARIANT", 'C', 38), F("FILENAME", 'C', 200)},
        {{kArchivedFormId, ArchivedPages(stockValue), "2", kArchivedVariantGuid, ""}});
  Write(p, "dlgvalue",
        {F("USERCODE", 'C', 38), F("TEMPL", 'C', 38), F("PAGEID", 'N', 5), F("DBGUID", 'C', 38), F("CATEG", 'C', 38),
         // A memo: a dimension selection or a list of checked keys outgrows any short text field.
         F("CTLINDEX", 'N', 5), F("CTLNAME", 'C', 60), F("CTLVALUE", 'M', 4)},
        {});
  Write(p, "arcvalue", {F("VARIANT", 'C', 38), F("NAME", 'C', 60), F("VTYPE", 'C', 1), F("VALUE", 'M', 4, 0, true)}, {});
  Write(p, "variant", {F("CODE", 'C', 3), F("NAME", 'C', 20)}, {{"001", cp("Основной")}});
  Write(p, "taxi_expprg", {F("FORMID", 'C', 10), F("NAME", 'C', 60), F("FULLNAME", 'C', 120), F("FORMACODE", 'C', 8)},
        {{"ST01", cp("Остатки"), cp("Остатки товаров по группам"), "00000001"}});
  // The archived form's variant was computed for March 2026.
  Write(p, "forma", {F("UNIQUEGUID", 'C', 38), F("CODE", 'C', 8), F("SET_DATE", 'D', 8)},
        {{kArchivedVariantGuid, "00000001", "20260301"}});
  // The form a template computes, and the text-export settings of its external views.
  Write(p, "formainfo",
        {F("TEMPL", 'C', 38), F("FORMCODE", 'C', 8), F("DSTART", 'D', 8), F("DEND", 'D', 8), F("OKUD", 'C', 7),
         F("VARIANT", 'C', 3)},
        {});
  Write(p, "expsetting",
        {F("TEMPL", 'C', 38), F("DBTYPE", 'C', 1), F("NAME", 'C', 60), F("ROWTEXT", 'C', 100), F("COL", 'N', 5),
         F("ARRAYNUM", 'C', 10), F("CODE", 'C', 10)},
        {});
  // One row: the pick lists' "no variant" line is selected from it.
  Write(p, "dual", {F("DUMMY", 'C', 1)}, {{"X"}});
  // The mixed case of this name passes into the file name as it is, which matters where file names
  // are case-sensitive.
  Write(p, "UserDefaultRep",
        {F("IDSTATION", 'N', 5), F("USERCODE", 'C', 38), F("GUID_TEMPL", 'C', 38), F("GUID_DB", 'C', 38),
         F("GUID_CATEG", 'C', 38), F("ISPREVIEW", 'L', 1)},
        {});
}

}  // namespace zorv::demo
