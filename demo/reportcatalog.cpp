#include "demo/reportcatalog.h"

#include "demo/procedures.h"
#include "demo/reports/tradereports.h"

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/guid.h"
#include "platform/dbf/dbf.h"
#include "platform/report/report.h"
#include "platform/sql/dbc.h"
#include "shell/reportstore/zalFRZDFDataSet.h"

namespace zorv::demo {
namespace {

using namespace report;

std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

std::string GuidBytes(const char* text) {
  auto b = base::Guid::parse(text)->bytes();
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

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

void Write(const std::string& folder, const std::string& name, const std::vector<dbf::FieldDef>& fields,
           const std::vector<Row>& rows) {
  auto table = dbf::Table::create(folder + name + ".dbf", fields);
  for (const Row& row : rows) {
    table->appendBlank();
    for (size_t i = 0; i < row.size(); ++i) {
      if (row[i].empty()) continue;
      switch (fields[i].type) {
        case 'N': table->setNumber(int(i), std::stod(row[i])); break;
        case 'L': table->setLogical(int(i), row[i] == "T"); break;
        case 'M': table->putMemo(int(i), row[i], true); break;
        case 'D':  // "yyyymmdd"
          table->setDate(int(i), base::julianFromYmd(std::stoi(row[i].substr(0, 4)), std::stoi(row[i].substr(4, 2)),
                                                     std::stoi(row[i].substr(6, 2))));
          break;
        default: table->setString(int(i), row[i]);
      }
    }
    table->commit();
  }
  table.reset();
  sql::Container::addTable(folder + "ZORV5PRO.DBC", name, name + ".dbf");
}

// A template as the report engine wrote it into demo/reports.
std::string Embedded(std::string_view name) {
  for (std::size_t i = 0; i < kReportTemplatesCount; ++i)
    if (kReportTemplates[i].name == name) return std::string(kReportTemplates[i].bytes);
  throw std::runtime_error("no template " + std::string(name));
}

// A prepared page of an archived form: the title and one computed value.
std::string ArchivedPages() {
  TfrReport report;
  TfrPage* page = report.AddPage();
  page->AddMemo("Title", 38, 40, 483, 26, cp("Остатки товаров на 01.03.2026"));
  page->AddMemo("Total", 38, 80, 483, 20, cp("Итого: 39 850,00"));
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

}  // namespace

std::unique_ptr<TfrReport> MakeGoodsTemplate(const std::string& title) {
  zorv::RegisterZDFDataSetObject();
  auto report = std::make_unique<TfrReport>();
  TfrPage* data = report->AddPage(PageType::Dialog);
  data->Name = "Data";
  data->Caption = "~";
  auto* goods = data->Add(std::make_unique<zorv::TzalFRZDFDataSet>());
  goods->Name = "Goods";
  goods->SetSQL("select code, name, price, qty, price * qty as amount, substr(code, 1, 1) as grp from goods order by code");
  report->Dictionary.BandDataSources = {"DialogForm._Goods"};

  TfrPage& page = *report->AddPage();
  page.AddBand(BandType::ReportTitle, "ReportTitle1", 40, 34);
  TfrMemoView* head = page.AddMemo("Title", 38, 40, 718, 26, title);
  head->FontSize = 14;
  head->FontStyle = 1;
  head->Alignment = alCenter;
  page.AddBand(BandType::PageHeader, "PageHeader1", 80, 22);
  page.AddMemo("HeadCode", 38, 80, 100, 20, cp("Код"));
  page.AddMemo("HeadName", 138, 80, 318, 20, cp("Наименование"));
  page.AddMemo("HeadQty", 456, 80, 100, 20, cp("Количество"));
  page.AddMemo("HeadPrice", 556, 80, 100, 20, cp("Цена"));
  page.AddMemo("HeadAmount", 656, 80, 100, 20, cp("Сумма"));
  page.AddBand(BandType::GroupHeader, "GroupHeader1", 110, 22)->GroupCondition = "[Data.Goods.GRP]";
  page.AddMemo("Group", 38, 110, 718, 20, cp("Группа [Data.Goods.GRP]"))->FontStyle = 1;
  page.AddBand(BandType::MasterData, "MasterData1", 140, 20, "DialogForm._Goods");
  page.AddMemo("Code", 38, 140, 100, 18, "[Data.Goods.CODE]");
  page.AddMemo("Name", 138, 140, 318, 18, "[Data.Goods.NAME]");
  page.AddMemo("Qty", 456, 140, 100, 18, "[Data.Goods.QTY]")->Alignment = alRight;
  TfrMemoView* price = page.AddMemo("Price", 556, 140, 100, 18, "[Data.Goods.PRICE]");
  price->Format = MakeFormat(fcNumber, 2, 2, ',');
  price->Alignment = alRight;
  TfrMemoView* amount = page.AddMemo("Amount", 656, 140, 100, 18, "[Data.Goods.AMOUNT]");
  amount->Format = MakeFormat(fcNumber, 2, 2, ',');
  amount->Alignment = alRight;
  page.AddBand(BandType::GroupFooter, "GroupFooter1", 170, 22);
  page.AddMemo("GroupTotalText", 38, 170, 618, 20, cp("Итого по группе:"))->Alignment = alRight;
  TfrMemoView* groupTotal = page.AddMemo("GroupTotal", 656, 170, 100, 20, "[SUM([Data.Goods.AMOUNT], MasterData1)]");
  groupTotal->Format = MakeFormat(fcNumber, 2, 2, ',');
  groupTotal->Alignment = alRight;
  page.AddBand(BandType::ReportSummary, "ReportSummary1", 210, 24);
  page.AddMemo("TotalText", 38, 210, 618, 20, cp("Всего:"))->Alignment = alRight;
  TfrMemoView* total = page.AddMemo("Total", 656, 210, 100, 20, "[SUM([Data.Goods.AMOUNT], MasterData1)]");
  total->Format = MakeFormat(fcNumber, 2, 2, ',');
  total->Alignment = alRight;
  total->FontStyle = 1;
  return report;
}

std::unique_ptr<TfrReport> MakeArchiveFormTemplate() {
  auto report = MakeGoodsTemplate(cp("Форма остатков товаров"));
  TfrPage& page = *report->Pages[1];
  page.Remove(page.FindObject("Total"));
  page.FindObject("TotalText")->dx = 418;
  struct Sum {
    const char* name;
    int x;
    const char* memo;
  };
  for (const Sum& s : {Sum{"TotalQty", 456, "[SUM([Data.Goods.QTY], MasterData1)]"},
                       Sum{"Total", 656, "[SUM([Data.Goods.AMOUNT], MasterData1)]"}}) {
    auto view = std::make_unique<ArchivedView>();
    view->Name = s.name;
    view->x = s.x;
    view->y = 210;
    view->dx = 100;
    view->dy = 20;
    view->Memo = {s.memo};
    view->Format = MakeFormat(fcNumber, 2, 2, ',');
    view->Alignment = alRight;
    view->FontStyle = 1;
    page.Add(std::move(view));
  }
  return report;
}

void writeReportCatalog(const std::string& proFolder) {
  const std::string p = proFolder.empty() || proFolder.back() == '/' ? proFolder : proFolder + "/";
  Write(p, "category",
        {F("ID", 'N', 10), F("PARENT", 'N', 10), F("GUID", 'C', 16, 0, true), F("NAME", 'C', 100), F("SYSFLAG", 'L', 1)},
        {{"1", "0", GuidBytes(kStoreCategoryGuid), cp("Склад"), "T"},
         {"2", "1", GuidBytes(kGoodsCategoryGuid), cp("Товары"), "F"},
         {"3", "0", GuidBytes("{5D1A6C2E-0000-4000-8000-00000000C003}"), cp("Отчеты пользователей"), "F"}});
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
        {{"1", cp("Товары склада"), "zdfTableDS", "T", "2"}, {"2", cp("Остатки по складам"), "ZDF.demo.stock", "F", "1,3"}});
  Write(p, "formarc",
        {F("ID", 'C', 38), F("BODY", 'M', 4, 0, true), F("KIND", 'N', 1), F("VARIANT", 'C', 38), F("FILENAME", 'C', 200)},
        {{kArchivedFormId, ArchivedPages(), "2", kArchivedVariantGuid, ""}});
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
  Write(p, "UserDefaultRep",
        {F("IDSTATION", 'N', 5), F("USERCODE", 'C', 38), F("GUID_TEMPL", 'C', 38), F("GUID_DB", 'C', 38),
         F("GUID_CATEG", 'C', 38), F("ISPREVIEW", 'L', 1)},
        {});
}

}  // namespace zorv::demo
