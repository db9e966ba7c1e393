// The trading company's stock report and invoice print form, run by GUID through the report store
// over a fresh demo installation, as the tree and the scripts run them: prepared by the report
// engine over the enterprise's tables, then saved as PDF (read back with pdftotext) and as XLSX
// (opened with libzip).
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include <QApplication>

#include "demo/printrequests.h"
#include "demo/tests/golden.h"
#include "demo/reports/tradereports.h"
#include "demo/tradedata.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "platform/report/export.h"
#include "platform/report/pdf.h"
#include "platform/report/preview.h"
#include "platform/report/tests/testutil.h"
#include "platform/ui/dialogs.h"
#include "shell/core/Neighbours.h"
#include "shell/reports/TableExcelExport.h"
#include "shell/reports/frExternalView.h"
#include "shell/reports/zalFRAddOns.h"
#include "shell/reports/zalFRZDADataSet.h"
#include "shell/reportstore/tests/fixture.h"
#include "shell/reportstore/data/zdfdataset.h"
#include "shell/reportstore/zalFRZDFDataSet.h"
#include "demo/reportcatalog.h"

namespace zorv::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

const Rows& TradeRows(const char* table) {
  static const demo::TradeData company = demo::makeTradeData(true);
  for (const auto& t : company.tables)
    if (t.name == table) return t.rows;
  throw std::runtime_error(table);
}

// Money as the templates print it: "# ##0,00".
std::string Printed(int64_t kopecks) { return PrintedMoney(kopecks); }

// Invoice 000031's total, 93 807,00, as the form says it in words.
const char* const kTotalInWords = "Девяносто три тысячи восемьсот семь рублей 00 копеек";

int64_t Kopecks(const std::string& money) { return std::llround(std::stod(money) * 100); }

std::string PdfText(const std::string& pdf) {
  std::string out;
  EXPECT_EQ(base::runProcess({ZORV_PDFTOTEXT, "-layout", pdf, "-"}, &out), 0) << out;
  return out;
}

// Every entry of the workbook's sheets and shared strings, joined.
std::string XlsxText(const std::string& file) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (!archive) return {};
  std::string all;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    std::string name = zip_get_name(archive, zip_uint64_t(i), 0);
    if (name.rfind("xl/", 0) != 0 || name.find(".xml") == std::string::npos) continue;
    zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(i), 0);
    char buffer[65536];
    for (zip_int64_t n; entry && (n = zip_fread(entry, buffer, sizeof buffer)) > 0;) all.append(buffer, size_t(n));
    if (entry) zip_fclose(entry);
  }
  zip_close(archive);
  return all;
}

class TradeReports : public StoreFixture {
protected:
  void SetUp() override {
    StoreFixture::SetUp();
    InitReportAddOns();
    RegisterZDADataSetObjects();
    ActiveConfig.SERVER_USER = demo::kClerkName();
    enterprise_ = dir / "inst/data/DEMO/";
    ui::setMessageBoxHook([this](const ui::MessageBoxParams& box) {
      boxes.push_back(base::cp1251ToUtf8(box.text));
      return std::optional<int>(ui::mrOk);
    });
  }
  void TearDown() override {
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ui::setMessageBoxHook(nullptr);
    UnRegisterZDADataSetObjects();
    DoneReportAddOns();
    StoreFixture::TearDown();
  }
  // Runs the template by GUID as the tree does (preview); the prepared report, or null.
  report::TfrReport* Run(const char* templateGuid) {
    TTHVar r, caller;
    r.Kind = 15;
    r.Str6 = GuidBytes(templateGuid);
    r.Str7 = std::string(16, '\0');
    r.Flag1 = true;
    if (!Neighbours().SetReportEnvironment()) return nullptr;
    const intptr_t answer = Neighbours().Reports.Service(0, r, caller);
    EXPECT_EQ(answer, 0) << base::cp1251ToUtf8(answer ? reinterpret_cast<const char*>(answer) : "");
    return previewed.empty() ? nullptr : previewed.back();
  }
  // Runs the template by GUID straight into a file, as the scripts' FR_PrintReportToFile asks.
  intptr_t ToFile(const char* templateGuid, const std::string& file) {
    TTHVar r, caller;
    r.Kind = 15;
    r.Str1 = file;
    r.Str6 = GuidBytes(templateGuid);
    r.Str7 = std::string(16, '\0');
    if (!Neighbours().SetReportEnvironment()) return -1;
    return Neighbours().Reports.Service(19, r, caller);
  }
  // What the invoice form is asked to print for a user, as the print script writes it.
  void Request(const std::string& user, const std::string& number) {
    auto table = dbf::Table::open(enterprise_ + demo::kPrintRequestTable + ".dbf");
    table->appendBlank();
    table->setString(table->fieldIndex("USERNAME"), user);
    table->setString(table->fieldIndex("NUM"), number);
    table->commit();
  }
  std::string Saved(report::TfrReport& report, const char* name) {
    const std::string pdf = dir / name;
    std::string error;
    EXPECT_TRUE(report::ExportToPdf(report.PreparedPages, pdf, &error)) << error;
    return pdf;
  }
  std::string SavedXlsx(report::TfrReport& report, const char* name) {
    const std::string file = dir / name;
    TTableExcelExport filter;
    filter.Open = [](const std::string&) {};
    report::ExportPreparedPages(report, filter, file);
    return file;
  }
  std::string enterprise_;
  std::vector<std::string> boxes;
};

// The templates the installation writes are the ones built here (ZORV_UPDATE_GOLDEN=1 rewrites them).
TEST_F(TradeReports, TheKeptTemplatesAreTheOnesBuiltInCode) {
  report::test::ExpectGolden(ZORV_DEMO_REPORTS "/stock.frf", demo::MakeStockTemplate()->SaveToString());
  report::test::ExpectGolden(ZORV_DEMO_REPORTS "/invoice.frf", demo::MakeInvoiceTemplate()->SaveToString());
}

TEST_F(TradeReports, TheInvoiceFormPrintsTheRequestedInvoiceWithItsLinesAndTotalInWords) {
  const std::string number = "000031";
  // Another user's request for another invoice stays that user's.
  Request("ADMIN", "000032");
  Request(demo::kClerkName(), number);
  report::TfrReport* report = Run(demo::kInvoiceFormGuid);
  ASSERT_NE(report, nullptr);
  const std::string text = PdfText(Saved(*report, "invoice.pdf"));
  EXPECT_NE(text.find("Накладная № " + number + " от "), std::string::npos) << text;
  std::map<std::string, std::string> names;
  for (const auto& good : TradeRows("tovar")) names[good[0]] = base::cp1251ToUtf8(good[1]);
  int64_t total = 0;
  int lines = 0;
  for (const auto& line : TradeRows("invline")) {
    if (line[0] == number) {
      ++lines;
      EXPECT_NE(text.find(line[2]), std::string::npos) << line[2] << "\n" << text;
      EXPECT_NE(text.find(names.at(line[2])), std::string::npos) << names.at(line[2]) << "\n" << text;
      EXPECT_NE(text.find(Printed(Kopecks(line[5]))), std::string::npos) << Printed(Kopecks(line[5])) << "\n" << text;
      total += Kopecks(line[5]);
    }
  }
  ASSERT_GT(lines, 0);
  EXPECT_EQ(text.find("000032"), std::string::npos) << "the other user's invoice is not on this form";
  EXPECT_NE(text.find("Всего наименований " + std::to_string(lines)), std::string::npos) << text;
  EXPECT_NE(text.find(Printed(total)), std::string::npos) << Printed(total) << "\n" << text;
  EXPECT_NE(text.find(kTotalInWords), std::string::npos) << text;

  // The preview the user sees, against its golden (accepted by hand with zorv_demo_golden).
  report::TfrPreviewForm preview(*report);
  preview.resize(900, 700);
  preview.show();
  QApplication::processEvents();
  // Kept where the desktop test keeps its shots, when one is named, so a changed look can be accepted.
  const char* kept = std::getenv("ZORV_SCREENSHOTS");
  const std::string shot = kept ? std::string(kept) + "/invoice-preview.png" : dir / "invoice-preview.png";
  ASSERT_TRUE(preview.grab().save(QString::fromStdString(shot)));
  const demo::golden::Verdict verdict = demo::golden::Check(shot, ZORV_DEMO_GOLDEN "/invoice-preview.png");
  EXPECT_TRUE(verdict.matches) << verdict.message;
}

TEST_F(TradeReports, TheInvoiceFormGoesStraightIntoAPdfOrAWorkbookWithoutAPreview) {
  Request(demo::kClerkName(), "000031");
  const std::string pdf = dir / "Накладная 000031.pdf", book = dir / "invoice.XLSX";
  ASSERT_EQ(ToFile(demo::kInvoiceFormGuid, base::utf8ToCp1251(pdf)), 1);
  ASSERT_EQ(ToFile(demo::kInvoiceFormGuid, book), 1);
  EXPECT_TRUE(previewed.empty()) << "no preview";
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Накладная № 000031 от "), std::string::npos) << text;
  EXPECT_NE(text.find(kTotalInWords), std::string::npos) << text;
  // The workbook holds the lines' table.
  const std::string workbook = XlsxText(book);
  for (const auto& line : TradeRows("invline"))
    if (line[0] == "000031") {
      EXPECT_NE(workbook.find("<t>" + line[2] + "</t>"), std::string::npos) << line[2];
    }
  EXPECT_FALSE(std::filesystem::exists(pdf + ".part"));
}

TEST_F(TradeReports, AFileThatCannotBeAReportIsRefusedAndSaysWhy) {
  const std::string kept = dir / "kept.pdf";
  ASSERT_TRUE(base::writeFileAtomic(kept, "old"));
  struct Case {
    std::string file, says;
  } cases[] = {
      {dir / "invoice.txt", "только в файл PDF или XLSX"},
      {"invoice.pdf", "Нет папки"},
      {dir / "missing/invoice.pdf", "Нет папки"},
  };
  for (const Case& c : cases) {
    boxes.clear();
    EXPECT_EQ(ToFile(demo::kInvoiceFormGuid, c.file), 0) << c.file;
    ASSERT_EQ(boxes.size(), 1u) << c.file;
    EXPECT_NE(boxes[0].find(c.says), std::string::npos) << boxes[0];
    EXPECT_FALSE(std::filesystem::exists(c.file)) << c.file;
  }
  // A template that does not exist writes nothing over a file already there.
  boxes.clear();
  EXPECT_EQ(ToFile("{5D1A6C2E-0000-4000-8000-0000000000FF}", kept), 0);
  EXPECT_EQ(base::readFile(kept), "old");
  boxes.clear();
}

// User names compare without regard to case, as the log-in does: a request kept under "ADMIN" is the
// request of the user the users table calls "admin", and nobody else's.
TEST_F(TradeReports, TheInvoiceFormFindsTheRequestWhateverCaseItsNameWasWrittenIn) {
  ActiveConfig.SERVER_USER = "admin";
  Request("ADMIN", "000031");
  Request(base::upper1251(demo::kClerkName()), "000032");
  report::TfrReport* report = Run(demo::kInvoiceFormGuid);
  ASSERT_NE(report, nullptr);
  const std::string text = PdfText(Saved(*report, "invoice.pdf"));
  EXPECT_NE(text.find("Накладная № 000031 от "), std::string::npos) << text;
  EXPECT_NE(text.find(kTotalInWords), std::string::npos) << text;
  EXPECT_EQ(text.find("000032"), std::string::npos) << "the cashier's request is not the administrator's";
}

TEST_F(TradeReports, AnInvoiceNobodyAskedForPrintsNoLines) {
  report::TfrReport* report = Run(demo::kInvoiceFormGuid);
  ASSERT_NE(report, nullptr);
  const std::string pages = report->PreparedPages.Dump();
  EXPECT_EQ(pages.find("Итого"), std::string::npos) << pages;
  // Straight into a file, the empty form is said and not saved: an empty page would pass for the print.
  const std::string pdf = dir / "Накладная 000031.pdf";
  EXPECT_EQ(ToFile(demo::kInvoiceFormGuid, base::utf8ToCp1251(pdf)), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Нет данных для отчета"), std::string::npos) << boxes[0];
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_FALSE(std::filesystem::exists(pdf + ".part"));
  boxes.clear();
}

TEST_F(TradeReports, TheStockReportTotalsEachWarehouseAndTheWholeAndOpensAsAWorkbook) {
  std::map<std::string, int64_t> price;
  for (const auto& good : TradeRows("tovar")) price[good[0]] = Kopecks(good[4]);
  std::map<std::string, int64_t> byStore;
  int64_t total = 0;
  for (const auto& s : TradeRows("stock")) {
    const int64_t amount = std::stoll(s[2]) * price.at(s[1]);
    byStore[s[0]] += amount;
    total += amount;
  }
  report::TfrReport* report = Run(demo::kStockReportGuid);
  ASSERT_NE(report, nullptr);
  EXPECT_GT(report->PreparedPages.Count(), 1);
  const std::string text = PdfText(Saved(*report, "stock.pdf"));
  for (const char* store : {"Основной склад", "Магазин на Садовой", "Склад у вокзала"})
    EXPECT_NE(text.find(std::string("Итого по складу ") + store), std::string::npos) << store;
  for (const auto& [store, amount] : byStore) EXPECT_NE(text.find(Printed(amount)), std::string::npos) << store;
  EXPECT_NE(text.find(Printed(total)), std::string::npos) << Printed(total);
  EXPECT_NE(text.find("Группа 0001 Крепёж"), std::string::npos);
  // The warehouses' totals close the report on a page numbered like the others.
  const std::string last = "Страница " + std::to_string(report->PreparedPages.Count()) + " из " +
                           std::to_string(report->PreparedPages.Count());
  const size_t numbered = text.rfind(last);
  ASSERT_NE(numbered, std::string::npos) << last;
  EXPECT_GT(numbered, text.find("Итоги по складам"));

  const std::string workbook = XlsxText(SavedXlsx(*report, "stock.xlsx"));
  ASSERT_FALSE(workbook.empty()) << "the workbook opens";
  // The warehouses' totals and the whole are rows of numbers (written without trailing zeros).
  auto number = [](int64_t kopecks) {
    std::string text = std::to_string(kopecks / 100);
    if (kopecks % 100) text += "." + std::string(kopecks % 10 ? Printed(kopecks).substr(Printed(kopecks).size() - 2)
                                                              : Printed(kopecks).substr(Printed(kopecks).size() - 2, 1));
    return "<v>" + text + "</v>";
  };
  for (const auto& [store, amount] : byStore) EXPECT_NE(workbook.find(number(amount)), std::string::npos) << store;
  EXPECT_NE(workbook.find(number(total)), std::string::npos) << number(total);
  EXPECT_NE(workbook.find("<t>Всего</t>"), std::string::npos);
  EXPECT_NE(workbook.find("<t>Магазин на Садовой</t>"), std::string::npos);
}

TEST_F(TradeReports, AFractionalBalancePrintsWithItsDecimalsBesideItsAmount) {
  const auto& first = TradeRows("stock").front();
  int64_t price = 0;
  for (const auto& good : TradeRows("tovar"))
    if (good[0] == first[1]) price = Kopecks(good[4]);
  {
    auto table = dbf::Table::open(enterprise_ + "stock.dbf");
    table->goTo(1);
    table->setNumber(table->fieldIndex("QTY"), 46.5);
    table->commit();
  }
  report::TfrReport* report = Run(demo::kStockReportGuid);
  ASSERT_NE(report, nullptr);
  const std::string text = PdfText(Saved(*report, "stock.pdf"));
  EXPECT_NE(text.find("46,500"), std::string::npos) << text.substr(0, 3000);
  EXPECT_NE(text.find(Printed(price * 465 / 10)), std::string::npos) << Printed(price * 465 / 10);
}

// The goods templates' data set lists every good of the company once, with its group's name, its
// balance summed over the warehouses and its amount at the goods list's price: a good sold by
// weight and a new good without any balance (as the goods card adds one) too.
TEST_F(TradeReports, TheGoodsTemplatesListEveryGoodWithItsBalanceOverTheWarehouses) {
  {
    auto stock = dbf::Table::open(enterprise_ + "stock.dbf");
    stock->goTo(1);
    stock->setNumber(stock->fieldIndex("QTY"), 46.5);
    stock->commit();
    auto goods = dbf::Table::open(enterprise_ + "tovar.dbf");
    goods->appendBlank();
    for (const auto& [field, value] : {std::pair{"CODE", "C-100"}, {"NAME", "Гайки М8"}, {"GRP", "0001"}, {"UNIT", "796"}})
      goods->setString(goods->fieldIndex(field), W(value));
    goods->setNumber(goods->fieldIndex("PRICE"), 4.75);
    goods->commit();
  }
  const GoodsFigures figures = CountGoods(enterprise_);
  ASSERT_EQ(figures.goods.at("C-100").milli, 0);
  RegisterExternalViews();  // the form's totals
  for (const char* templ : {demo::kSystemTemplateGuid, demo::kUserTemplateGuid, demo::kArchiveFormGuid}) {
    report::TfrReport* report = Run(templ);
    ASSERT_NE(report, nullptr) << templ;
    auto* object = dynamic_cast<TzalFRZDFDataSet*>(report->FindObject("Goods"));
    ASSERT_NE(object, nullptr) << templ;
    data::DataSet& rows = object->DataSet();
    if (!rows.Active()) rows.Open();
    std::map<std::string, GoodsFigures::Good> listed;
    std::vector<std::string> order;
    for (rows.First(); !rows.Eof(); rows.Next()) {
      const std::string code = base::trimmed(rows.FieldByName("CODE").AsString());
      EXPECT_EQ(listed.count(code), 0u) << "listed once: " << code;
      GoodsFigures::Good& g = listed[code];
      g.name = base::trimmed(rows.FieldByName("NAME").AsString());
      g.group = base::trimmed(rows.FieldByName("GRPNAME").AsString());
      g.milli = std::llround(rows.FieldByName("QTY").AsFloat() * 1000);
      g.price = std::llround(rows.FieldByName("PRICE").AsFloat() * 100);
      g.amount = std::llround(rows.FieldByName("AMOUNT").AsFloat() * 100);
      order.push_back(base::trimmed(rows.FieldByName("GRP").AsString()) + code);
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "by group, then code";
    ASSERT_EQ(listed.size(), figures.goods.size()) << templ;
    for (const auto& [code, want] : figures.goods) {
      auto it = listed.find(code);
      ASSERT_NE(it, listed.end()) << code;
      const GoodsFigures::Good& got = it->second;
      EXPECT_EQ(got.name, want.name) << code;
      EXPECT_EQ(got.group, figures.groupNames.at(want.group)) << code;
      EXPECT_EQ(got.milli, want.milli) << code;
      EXPECT_EQ(got.price, want.price) << code;
      EXPECT_EQ(got.amount, want.amount) << code;
    }
    EXPECT_NE(report->PreparedPages.Dump().find(Printed(figures.amount)), std::string::npos) << templ;
  }
}

}  // namespace
}  // namespace zorv::test
