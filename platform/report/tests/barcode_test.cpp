#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/report/barcode.h"
#include "platform/report/codec.h"
#include "platform/report/pdf.h"
#include "platform/report/prepared.h"
#include "platform/report/registry.h"
#include "testutil.h"

namespace zorv::report {
namespace {

using test::cp;

// Known-good symbols, their check digits worked out by hand (weights 3 and 1 from the right).
TEST(BarcodeEncoding, EanDigitsAndModules) {
  struct Case {
    BarcodeKind kind;
    const char* value;
    const char* text;     // nullptr: refused
    const char* modules;  // nullptr: not compared
    const char* error;    // part of the message when refused
  };
  const Case cases[] = {
      {BarcodeKind::Ean13, "460000000000", "4600000000008", nullptr, nullptr},
      {BarcodeKind::Ean13, "4600000000008", "4600000000008", nullptr, nullptr},
      // First digit 4: sets A B A A B B on the left.
      {BarcodeKind::Ean13, "4006381333931", "4006381333931",
       "101" "0001101" "0100111" "0101111" "0111101" "0001001" "0110011" "01010"
       "1000010" "1000010" "1000010" "1110100" "1000010" "1100110" "101", nullptr},
      {BarcodeKind::Ean8, "9638507", "96385074",
       "101" "0001011" "0101111" "0111101" "0110111" "01010" "1001110" "1110010" "1000100" "1011100" "101", nullptr},
      {BarcodeKind::Ean8, "4600012", "46000125", nullptr, nullptr},
      {BarcodeKind::Ean13, "4600000000009", nullptr, nullptr, "контрольная цифра штрих-кода EAN-13: 4600000000009 (должна быть 8)"},
      {BarcodeKind::Ean8, "46000120", nullptr, nullptr, "(должна быть 5)"},
      {BarcodeKind::Ean13, "46000000000", nullptr, nullptr, "должен содержать 12 или 13 цифр: 46000000000"},
      {BarcodeKind::Ean8, "460007", nullptr, nullptr, "должен содержать 7 или 8 цифр"},
      {BarcodeKind::Ean13, "46000000000A8", nullptr, nullptr, "допустимы только цифры"},
      {BarcodeKind::Ean13, "", nullptr, nullptr, "должен содержать 12 или 13 цифр"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const BarcodeSymbol symbol = EncodeBarcode(c.kind, c.value);
    if (!c.text) {
      EXPECT_TRUE(symbol.modules.empty());
      EXPECT_NE(symbol.error.find(cp(c.error)), std::string::npos) << symbol.error;
      continue;
    }
    EXPECT_EQ(symbol.error, "");
    EXPECT_EQ(symbol.text, c.text);
    EXPECT_EQ(symbol.modules.size(), c.kind == BarcodeKind::Ean13 ? 95u : 67u);
    if (c.modules) {
      EXPECT_EQ(symbol.modules, c.modules);
    }
  }
}

TEST(BarcodeEncoding, Code128PicksItsCodeSetsAndCheck) {
  struct Case {
    const char* value;
    std::vector<int> values;  // start, data, check (sums worked out by hand, modulo 103)
  };
  const Case cases[] = {
      // 104 + 55*1 + 73*2 + 75*3 + 73*4 + 80*5 + 69*6 + 68*7 + 73*8 + 65*9 = 3281 = 31*103 + 88
      {"Wikipedia", {104, 55, 73, 75, 73, 80, 69, 68, 73, 65, 88}},
      // Digits only, an even count: set C from the start. 105 + 12 + 68 + 168 + 312 = 665 -> 47
      {"12345678", {105, 12, 34, 56, 78, 47}},
      // A run of six digits after letters goes to set C. 104+33+68+297+48+170+336 = 1056 -> 26
      {"AB123456", {104, 33, 34, 99, 12, 34, 56, 26}},
      // Four leading digits start in C; the odd one left goes back to B. 105+12+68+300+84+165 = 734 -> 13
      {"12345A", {105, 12, 34, 100, 21, 33, 13}},
      // Three digits stay in B. 104+17+36+57 = 214 -> 8
      {"123", {104, 17, 18, 19, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(Code128Values(c.value), c.values) << c.value;

  const BarcodeSymbol symbol = EncodeBarcode(BarcodeKind::Code128, "Wikipedia");
  ASSERT_EQ(symbol.modules.size(), 11u * 11 + 13);
  EXPECT_EQ(symbol.modules.substr(0, 11), "11010010000");                      // start B, 211214
  EXPECT_EQ(symbol.modules.substr(symbol.modules.size() - 24, 11), "11110010010");  // check 88, 421211
  EXPECT_EQ(symbol.modules.substr(symbol.modules.size() - 13), "1100011101011");   // stop, 2331112
  for (const char* bad : {"\xD6\xE5\xED\xE0", "a\tb"})
    EXPECT_NE(EncodeBarcode(BarcodeKind::Code128, bad).error.find(cp("недопустимый символ")), std::string::npos);
}

TEST(BarcodeEncoding, Code39FramesItsCharactersWithStars) {
  const BarcodeSymbol symbol = EncodeBarcode(BarcodeKind::Code39, "A-1");
  // Five characters of 15 modules (three wide of 3, six narrow) and four gaps.
  ASSERT_EQ(symbol.modules.size(), 5u * 15 + 4);
  const std::string star = "100010111011101";  // n w n n w n w n n
  EXPECT_EQ(symbol.modules.substr(0, 16), star + "0");
  EXPECT_EQ(symbol.modules.substr(16, 16), "1110101000101110");  // A: w n n n n w n n w
  EXPECT_EQ(symbol.modules.substr(symbol.modules.size() - 15), star);
  EXPECT_EQ(symbol.text, "A-1");
  EXPECT_NE(EncodeBarcode(BarcodeKind::Code39, "a1").error.find(cp("недопустимый символ")), std::string::npos);
}

// Dark runs across a scan line of the picture (x from `from` to `to` at y), or down a column.
int DarkRuns(const QImage& image, int from, int to, int at, bool across) {
  int runs = 0;
  bool dark = false;
  for (int i = from; i < to; ++i) {
    const QColor c = across ? image.pixelColor(i, at) : image.pixelColor(at, i);
    const bool now = c.lightness() < 128;
    if (now && !dark) ++runs;
    dark = now;
  }
  return runs;
}

struct LabelReport {
  std::unique_ptr<data::MemDataSet> table =
      test::MakeTable({{"CODE", data::FieldType::String, 13}},
                      {{std::string("4600000000008")}, {std::string("4600000000009")}, {std::string("")}});
  data::DataSource source{table.get()};
  TfrReport report;

  LabelReport() {
    test::AddDataSet(report, "Data", "Goods", &source);
    TfrPage* page = report.AddPage();
    page->AddBand(BandType::MasterData, "Label", 0, 100, "Goods");
    // 95 modules and quiet zones of 11 and 7: 2 units a module.
    page->AddBarCode("BarCode1", BarcodeKind::Ean13, 10, 10, 226, 70, "[Goods.CODE]");
    TfrBarCodeView* turned = page->AddBarCode("BarCode2", BarcodeKind::Ean8, 300, 4, 60, 92, "96385074");
    turned->Angle = 90;
    turned->ShowText = false;
  }
};

// A template keeps the kind, the angle and the text line; each row's value prints as bars, a
// value the kind cannot carry as a crossed box named in the message list, an empty one as nothing.
TEST(BarcodeView, LabelsPrintBarsACrossedBoxOrNothing) {
  LabelReport labels;
  {
    TfrReport loaded;
    loaded.LoadFromString(labels.report.SaveToString());
    auto* turned = dynamic_cast<TfrBarCodeView*>(loaded.FindObject("BarCode2"));
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->Kind, BarcodeKind::Ean8);
    EXPECT_EQ(turned->Angle, 90);
    EXPECT_FALSE(turned->ShowText);
    EXPECT_EQ(turned->GetProp("BarType"), Value(int64_t(1)));
    EXPECT_FALSE(turned->SetProp("Angle", int64_t(45)));
    EXPECT_EQ(loaded.FindObject("BarCode1")->Memo, std::vector<std::string>{"[Goods.CODE]"});
  }
  ASSERT_TRUE(labels.report.RunPreparation());
  EXPECT_EQ(labels.report.MessageList,
            std::vector<std::string>{cp("Объект BarCode1: неверная контрольная цифра штрих-кода EAN-13: "
                                        "4600000000009 (должна быть 8)")});

  const TfrPreparedPages& pages = labels.report.PreparedPages;
  ASSERT_EQ(pages.Count(), 1);
  std::vector<const TfrView*> printed;
  auto objects = pages.LoadObjects(0);
  for (const auto& o : objects)
    if (o->Name == "BarCode1") printed.push_back(o.get());
  ASSERT_EQ(printed.size(), 3u);
  const TfrView* turned = nullptr;
  for (const auto& o : objects)
    if (o->Name == "BarCode2") turned = o.get();
  ASSERT_NE(turned, nullptr);

  constexpr int kScale = 4;
  QImage image(pages.Page(0).Width * kScale, pages.Page(0).Height * kScale, QImage::Format_RGB32);
  {
    QPainter painter(&image);
    painter.scale(kScale, kScale);
    DrawPreparedPage(painter, pages, 0);
  }
  auto across = [&](const TfrView* v, int dy) {
    return DarkRuns(image, v->x * kScale, (v->x + v->dx) * kScale, (v->y + dy) * kScale, true);
  };
  // EAN-13: 12 digits of two bars and three guards of two.
  EXPECT_EQ(across(printed[0], 20), 30);
  // The crossed box: its two lines and the two diagonals meet every scan line.
  EXPECT_EQ(across(printed[1], 20), 4);
  EXPECT_EQ(image.pixelColor((printed[1]->x + printed[1]->dx / 2) * kScale, (printed[1]->y + 35) * kScale).lightness(), 0);
  EXPECT_EQ(across(printed[2], 20), 0);
  // Turned: the EAN-8's 22 bars run across the object, read upwards.
  const int column = (turned->x + 20) * kScale;
  EXPECT_EQ(DarkRuns(image, turned->y * kScale, (turned->y + turned->dy) * kScale, column, false), 22);

  // The designer shows a sample of the kind for an expression and for a new, empty object.
  std::unique_ptr<TfrView> samples[] = {labels.report.FindObject("BarCode1")->Clone(),
                                        std::make_unique<TfrBarCodeView>()};
  for (const auto& sample : samples) {
    QImage design(300 * kScale, 100 * kScale, QImage::Format_RGB32);
    design.fill(Qt::white);
    QPainter painter(&design);
    painter.scale(kScale, kScale);
    DrawView(painter, *sample, RenderOptions{.designer = true});
    painter.end();
    EXPECT_EQ(DarkRuns(design, sample->x * kScale, (sample->x + sample->dx) * kScale, (sample->y + 20) * kScale, true),
              30)
        << sample->Memo.size();
  }

  // The same pages go into a PDF.
  const std::string pdf = ::testing::TempDir() + "labels.pdf";
  std::string error;
  ASSERT_TRUE(ExportToPdf(pages, pdf, &error)) << error;
  EXPECT_GT(test::ReadFile(pdf).size(), 1000u);
}

TEST(BarcodeView, ADamagedRecordIsALoadErrorAndThePaletteOffersTheKind) {
  TfrBarCodeView view;
  view.Name = "BarCode1";
  StreamWriter w;
  WriteObject(w, view, StreamMode{});
  std::string bytes = w.Take();
  // The class fields end the record: kind, angle, text line.
  bytes[bytes.size() - 6] = 9;
  StreamReader r(bytes);
  EXPECT_THROW(ReadObject(r, StreamMode{}), ReportLoadError);
  const ObjectClassInfo* info = frFindObjectClass("TfrBarCodeView");
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->control);
  EXPECT_EQ(info->icon, "FR_BARCODE");
}

}  // namespace
}  // namespace zorv::report
