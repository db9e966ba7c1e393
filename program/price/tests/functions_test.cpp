/*
 * Checks the report functions of TPriceFunctions, first by direct calls and then through a printed
 * form. Calls takes the place of the report engine: it finds a function by name, hands it
 * unevaluated argument texts and turns the result into a string to compare. Item look-ups depend
 * on the current row of BASES, so tests position it with Locate first. Each test builds its own
 * Working, so changed codes, queries and closed tables do not reach the next one.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/data/format.h"
#include "platform/report/pdf.h"
#include "platform/report/report.h"
#include "program/price/PriceFunctions.h"
#include "program/price/tests/fixture.h"

namespace zorv::price::testing {
namespace {

// Calls a function as the report engine does: argument texts, evaluated on request.
class Calls : public report::ArgEvaluator {
public:
  explicit Calls(TPriceFunctions& f) : f_(f) {}
  // A text in single quotes loses them, so 'P2' gives P2; anything else stands for itself, so NAME
  // gives NAME. No expression is calculated.
  report::Value EvaluateText(std::string_view text) override {
    std::string t(text);
    if (t.size() >= 2 && t.front() == '\'') return t.substr(1, t.size() - 2);
    return t;
  }
  // Integers are tried before doubles and keep all their digits, which the largest int64 case
  // relies on. A result of any other type comes back as "?".
  std::string operator()(const char* name, std::vector<std::string> texts) {
    report::Value out;
    f_.DoFunction(f_.IndexOf(name), report::MethodArgs{std::move(texts), this}, out);
    if (auto* n = std::get_if<int64_t>(&out)) return std::to_string(*n);
    if (auto* s = std::get_if<std::string>(&out)) return *s;
    if (auto* d = std::get_if<double>(&out)) return data::FormatFloat("", *d);
    return "?";
  }

private:
  TPriceFunctions& f_;
};

std::string Trim(const std::string& s) { return std::string(base::trimBlanks(s)); }

TEST(PriceFunctions, RegisteredWithTheirDescriptions) {
  Working w;
  TPriceFunctions f(*w.dm);
  // The count and the index 2 below are fixed, so adding or reordering functions means changing
  // this test too.
  ASSERT_EQ(f.List.size(), 21u);
  EXPECT_EQ(f.IndexOf("p2b"), f.IndexOf("P2B"));
  EXPECT_EQ(f.Descriptions[2].description, W("GetRecCount(<Имя БД>)/Возвращает кол-во записей в указанной БД."));
  for (const auto& d : f.Descriptions) EXPECT_EQ(d.category, W("ЗОРВ-ПЕЧАТЬ")) << d.name;
}

TEST(PriceFunctions, LookUpsFromTheCurrentRow) {
  Working w;
  TPriceData& dm = *w.dm;
  TPriceFunctions f(dm);
  Calls call(f);
  ASSERT_TRUE(dm.BASES.Locate("NNUM", {std::string("12")}));
  dbf::Table& parts = dm.SPR_PART.Engine();
  // Puts the batch table on a known record, so that the recNo check at the end shows the look-ups
  // returned to it.
  parts.goTo(2);
  struct Case {
    const char* function;
    std::vector<std::string> args;
    std::string result;
  } cases[] = {
      {"P2B", {"NAME", "FIRST"}, W("Партия 1")},
      {"P2B", {"NAME", "LAST"}, W("Партия 3")},
      {"P2B", {"'NAME'", "'P2'"}, W("Партия 2")},
      {"P2B", {"NAME", "'P9'"}, ""},
      {"K2B", {"'01    '", "KOLTEK"}, "100.000"},
      {"K2B", {"'01'", "KOLTEK"}, ""},  // the stored code is six characters
      {"MB2B", {"'M1   '", "BARCODE"}, "4600012"},  // the first of the item's two
      {"MB2B", {"M1", "BARCODE"}, ""},
      {"MP2B", {"'M1   '", "SUMOUTR"}, "31.00"},
      {"GETRECCOUNT", {"BASE_MLABEL"}, "5"},
      {"GETRECCOUNT", {"BASE_NOTHING"}, "-1"},
      {"STR2INT", {"'42'"}, "42"},
      {"STR2INT", {"'9223372036854775807'"}, "9223372036854775807"},  // exact, not through a double
      {"STR2INT", {"'-3.7'"}, "-3"},
      {"STR2INT", {"'-3,7'"}, "-3"},
      {"STR2FLOAT", {"'12,5'"}, "12.5"},
      {"STR2FLOAT", {"' 12.5 '"}, "12.5"},
  };
  // Results are trimmed because character fields come padded to their width. Expected numbers
  // follow the fixture: MP2B gives 15.5 * 2 = 31.00, and K2B shows the three decimals of KOLTEK.
  for (const Case& c : cases) EXPECT_EQ(Trim(call(c.function, c.args)), c.result) << c.function << " " << c.args[0] << " " << c.args.back();
  EXPECT_FALSE(parts.scoped());  // the look-ups leave no scope behind
  EXPECT_EQ(parts.recNo(), 2u);
  // The order must still be the MAIN tag as well, since a changed order would alter what the next
  // walk over the batches sees.
  EXPECT_EQ(parts.order(), dm.SPR_PART.Engine().orderByTag("MAIN"));
}

// Codes with Russian letters (a batch, a warehouse, a shop) are found typed in either case, and a
// code that differs in one Russian letter is not taken for them (the tables are stored in CP866).
TEST(PriceFunctions, CodesWithRussianLettersAreFound) {
  Working w;
  TPriceData& dm = *w.dm;
  TPriceFunctions f(dm);
  Calls call(f);
  // Gives the first record of item 12 whose `field` is `from` the code `to`.
  auto recode = [](TApTable& t, const char* field, const std::string& from, const std::string& to) {
    dbf::Table& e = t.Engine();
    const int code = e.fieldIndex(field), nnum = e.fieldIndex("NNUM");
    // Order 0 walks by record number, so the first match is the earliest one written: for MBARCODE
    // that is 4600012, not 4700012. The order stays at 0 afterwards.
    e.setOrder(0);
    for (e.goTop(); !e.eof(); e.skip(1)) {
      if (Trim(e.getString(code)) != from || Trim(e.getString(nnum)) != "12") continue;
      e.setString(code, to);
      e.commit();
      return true;
    }
    return false;
  };
  // Each code is changed in a single record, so a look-up by the new code has exactly one record
  // of item 12 to find.
  ASSERT_TRUE(recode(dm.SPR_PART, "CODE", "P2", W("Яр2")));
  ASSERT_TRUE(recode(dm.KART, "SCLAD", "01", W("Юг")));
  ASSERT_TRUE(recode(dm.MBARCODE, "SHOP", "M1", W("Мг")));
  // Puts back the tag that `recode` switched off, before any look-up runs.
  for (TApTable* t : {&dm.SPR_PART, &dm.KART, &dm.MBARCODE}) ASSERT_TRUE(t->SelectTag("MAIN")) << t->Name;
  ASSERT_TRUE(dm.BASES.Locate("NNUM", {std::string("12")}));
  struct Case {
    const char* function;
    std::vector<std::string> args;
    std::string result;
  } cases[] = {
      {"P2B", {"NAME", W("'Яр2'")}, W("Партия 2")},   {"P2B", {"NAME", W("'яР2'")}, W("Партия 2")},
      {"P2B", {"NAME", W("'ЯР2'")}, W("Партия 2")},   {"P2B", {"NAME", W("'Пр2'")}, ""},
      {"K2B", {W("'Юг    '"), "KOLTEK"}, "100.000"},  {"K2B", {W("'юГ    '"), "KOLTEK"}, "100.000"},
      {"MB2B", {W("'Мг   '"), "BARCODE"}, "4600012"},  {"MB2B", {W("'мГ   '"), "BARCODE"}, "4600012"},
  };
  for (const Case& c : cases) EXPECT_EQ(Trim(call(c.function, c.args)), c.result) << c.function << " " << c.args[0];
}

TEST(PriceFunctions, QueriesAndClosedTables) {
  Working w;
  TPriceData& dm = *w.dm;
  TPriceFunctions f(dm);
  Calls call(f);
  BoxRecorder boxes;
  // The query stays on the table: the count drops from 5 to the two items of group "002".
  call("SETQUERY", {"'BASE_MLABEL'", "'GRUP=\"002\"'"});
  EXPECT_EQ(call("GETRECCOUNT", {"BASE_MLABEL"}), "2");
  // An expression that cannot be evaluated is reported in one message box that quotes it and names
  // the table; the call itself returns normally.
  call("SETQUERY", {"'BASE_MLABEL'", "'GRUP +'"});
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], W("Ошибка при выполнении запроса:\n'GRUP +'\nпо базе данных\n(BASE_MLABEL)"));
  // An unknown table name is passed over silently, so the number of boxes stays at one.
  call("SETQUERY", {"'BASE_NONE'", "'x'"});
  EXPECT_EQ(boxes.texts.size(), 1u);
  EXPECT_THROW(call("STR2FLOAT", {"'abc'"}), std::exception);
  EXPECT_THROW(call("STR2INT", {"'1e30'"}), std::exception);  // no wrapped value
  // Closing comes last because the calls above need open tables. A look-up in a closed table
  // returns an error text instead of throwing, and for P2B the single quotes are part of that
  // text.
  dm.KART.CloseFile();
  EXPECT_EQ(call("K2B", {"01", "KOLTEK"}), "Error (MKART.DBF)");
  dm.SPR_PART.CloseFile();
  EXPECT_EQ(call("P2B", {"NAME", "FIRST"}), "'Error (P2)'");
}

// A label form over BASE_MLABEL printed while block 2 is shown: one warning, labels with the
// looked-up batch, a PDF and a page image with ink on it.
TEST(PriceFunctions, LabelFormPrintsToPdf) {
  Working w;
  TPriceData& dm = *w.dm;
  auto library = std::make_shared<TPriceFunctions>(dm);
  report::frRegisterFunctionLibrary(library);
  std::set<std::string> warned;
  // The callback tells the data sets which block is shown, and `warned` outlives the single call,
  // so a warning already given can be remembered for the whole run.
  auto sets = MakeReportDataSets(dm, [] { return int(bkHallPrice); }, &warned);
  report::TfrReport rep;
  // Hands out raw pointers that `sets` owns, so `sets` must live as long as the report uses them.
  // Names match in any case, and an unknown one gives null.
  rep.OwnerDataSets = [&](std::string_view name) -> report::TfrDataSet* {
    for (auto& s : sets)
      if (base::equalNoCase1251(s->Name, name)) return s.get();
    return nullptr;
  };
  report::TfrPage* page = rep.AddPage();
  page->AddBand(report::BandType::MasterData, "Band1", 40, 30, "BASE_MLABEL");
  page->AddMemo("Label", 40, 40, 500, 20, "[BASE_MLABEL.NNUM] [P2B(NAME, FIRST)]");
  // Leaves items 12, 120 and 7 to print; number 31 of group "002" must then be absent from the
  // dump.
  dm.BASES.SetQuery("GRUP=\"001\"");
  BoxRecorder boxes;
  ASSERT_TRUE(rep.RunPreparation());
  // The library works on this test's `dm`, so it is taken out of the report engine before `dm` is
  // gone. The steps below use only the prepared pages.
  report::frUnRegisterFunctionLibrary(library.get());
  EXPECT_EQ(boxes.texts.size(), 1u);  // once per run
  ASSERT_EQ(rep.PreparedPages.Count(), 1);
  std::string dump = rep.PreparedPages.Dump();
  // NNUM prints at its full width of 13: "12" and 11 blanks, then the blank between the two fields
  // of the memo. Item 7 has no missing batch either, but only its number is checked.
  EXPECT_NE(dump.find("12            Партия 1"), std::string::npos) << dump;
  EXPECT_NE(dump.find("7            "), std::string::npos) << dump;
  EXPECT_EQ(dump.find("31"), std::string::npos) << dump;
  std::string pdf = w.fixture.dir / "labels.pdf";
  ASSERT_TRUE(report::ExportToPdf(rep.PreparedPages, pdf));
  EXPECT_EQ(w.fixture.dir.read("labels.pdf").substr(0, 4), "%PDF");
  QImage image(794, 1123, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter must be destroyed before the image is saved and its pixels are read, as that
    // ends the painting.
    QPainter painter(&image);
    report::DrawPreparedPage(painter, rep.PreparedPages, 0);
  }
  ASSERT_TRUE(image.save(QString::fromStdString(w.fixture.dir / "page1.png")));
  // Counts pixels that are not white in a window starting at the memo's corner, 40 by 40. Over 50
  // of its 18200 pixels are enough, so the exact shapes of the letters do not matter.
  int ink = 0;
  for (int y = 40; y < 110; ++y)
    for (int x = 40; x < 300; ++x) ink += image.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_GT(ink, 50);
  // Despite its name this counts inked pixels as well; zero means that nothing was drawn far below
  // the three labels.
  int blank = 0;
  for (int y = 600; y < 700; ++y)
    for (int x = 40; x < 300; ++x) blank += image.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_EQ(blank, 0);
}

}  // namespace
}  // namespace zorv::price::testing
