// The report stream: the system's header block and additions byte for byte, our own layout for the
// rest (a golden file), round trips, damaged streams, prepared pages and the XML form.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/base/codepage.h"
#include "platform/report/codec.h"
#include "platform/report/registry.h"
#include "platform/report/report.h"
#include "testutil.h"

namespace zorv::report {
namespace {

using test::cp;

// Builds the string byte by byte, so zero bytes are kept, which a C string literal passed as a
// pointer would cut off. Taking int allows values above 127 in the braces without a narrowing
// error.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  return s;
}

// A report with one object of every kind the engine knows, on a report page and a dialog page.
std::unique_ptr<TfrReport> RichReport() {
  // What is set here ends up in rich.frf, so a changed value, a new object or another order needs
  // the golden file written again. Other tests also look up Memo1, Picture1, Button1, Orders and
  // Edit1 from this report.
  auto report = std::make_unique<TfrReport>();
  TfrPage* page = report->AddPage();
  page->AddBand(BandType::MasterData, "MasterData1", 100, 20, "DialogForm._Orders");
  TfrMemoView* memo = page->AddMemo("Memo1", 10, 102, 200, 18, cp("[Form1.Orders.NAME]\r\nИтого"));
  memo->NalogName = "P010";
  memo->Rotation = 90;
  memo->Format = MakeFormat(fcNumber, 1, 2, ',');
  memo->HighlightCondition = "[Value] < 0";
  memo->Script = {"if [Line#] > 1 then", "  Memo1.Visible := False"};
  auto picture = std::make_unique<TfrPictureView>();
  picture->Picture = QImage(3, 2, QImage::Format_RGB32);
  // A new QImage has uninitialised pixels; without the fill the saved bytes could differ between
  // runs and miss the golden file.
  picture->Picture.fill(Qt::red);
  page->Add(std::move(picture));
  page->Add(std::make_unique<TfrLineView>());
  auto sub = std::make_unique<TfrSubReportView>();
  sub->SubPage = 1;
  page->Add(std::move(sub));
  TfrPage* dialog = report->AddPage(PageType::Dialog);
  dialog->Name = "Form1";
  dialog->Caption = cp("Параметры");
  dialog->Script = {"Edit1.Text := 'x'"};
  dialog->Add(std::make_unique<TfrDataSetControl>())->Name = "Orders";
  dialog->Add(std::make_unique<TfrLabelControl>())->Memo = {cp("Дата")};
  dialog->Add(std::make_unique<TfrEditControl>());
  auto button = std::make_unique<TfrButtonControl>();
  button->ModalResult = 1;
  dialog->Add(std::move(button));
  report->Dictionary.SetVariable(cp("Итог"), "[Form1.Orders.SUM]");
  report->Dictionary.BandDataSources = {"DialogForm._Orders"};
  report->PrinterName = "HP";
  return report;
}

TEST(ReportStream, NewReportStartsWithTheHeaderBlock) {
  TfrReport report;
  report.AddPage();
  std::string data = report.SaveToString();
  // The block is 0x01, "ZorV", two more bytes and a 16-bit word, low byte first, with the last
  // page id. One page takes id 2, hence 0x02, 0x00.
  EXPECT_EQ(data.substr(0, 9), Bytes({0x01, 0x5A, 0x6F, 0x72, 0x56, 0x02, 0x01, 0x02, 0x00}));
  test::ExpectGolden(ZORV_REPORT_GOLDEN "/onepage.frf", data);
}

TEST(ReportStream, RichReportMatchesItsGoldenLayoutAndSavesAgainIdentically) {
  std::string first = RichReport()->SaveToString();
  test::ExpectGolden(ZORV_REPORT_GOLDEN "/rich.frf", first);
  TfrReport loaded;
  loaded.LoadFromString(first);
  // Saving what was loaded must give the same bytes, so a field that is written but not read back,
  // or read into the wrong place, shows up here.
  EXPECT_EQ(loaded.SaveToString(), first);
  EXPECT_EQ(loaded.ReportData.HeaderVersion, 1);
  ASSERT_EQ(loaded.Pages.size(), 2u);
  auto* memo = dynamic_cast<TfrMemoView*>(loaded.FindObject("Memo1"));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->NalogName, "P010");
  EXPECT_EQ(memo->Rotation, 90);
  EXPECT_EQ(memo->Memo, (std::vector<std::string>{"[Form1.Orders.NAME]", cp("Итого")}));
  auto* picture = dynamic_cast<TfrPictureView*>(loaded.FindObject("Picture1"));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Picture.size(), QSize(3, 2));
  EXPECT_EQ(dynamic_cast<TfrButtonControl*>(loaded.FindObject("Button1"))->ModalResult, 1);
  EXPECT_EQ(loaded.Pages[1]->Caption, cp("Параметры"));
}

TEST(ReportStream, PageIdsStayWithTheTemplateAndNewPagesTakeTheNext) {
  TfrReport report;
  report.AddPage();
  report.AddPage();
  report.AddPage();
  // Ids start at 2, so three pages get 2, 3 and 4.
  EXPECT_EQ(report.Pages[2]->PageId, 4);
  report.Pages.erase(report.Pages.begin());  // page 2 goes; its number is not issued again
  TfrReport loaded;
  loaded.LoadFromString(report.SaveToString());
  EXPECT_EQ(loaded.Pages[0]->PageId, 3);
  EXPECT_EQ(loaded.Pages[1]->PageId, 4);
  // The last issued id travels in the header, so the count goes on from 4 although only two pages
  // are left.
  EXPECT_EQ(loaded.AddPage()->PageId, 5);
  // The remaining pages are Page2 and Page3. Names, unlike ids, are reused, so the new page
  // becomes Page1.
  EXPECT_EQ(loaded.Pages.back()->Name, "Page1");  // the first name no page uses
}

// The engine part of a stream written by hand: one report page with one memo of `memoVersion`.
std::string HandWritten(bool withHeader, int pages, uint8_t memoVersion) {
  // The fields carry no tags, so the order and width of each write must match what the loader
  // reads; one field too many or too few shifts everything behind it.
  StreamWriter s;
  if (withHeader) {
    s.Bytes(Bytes({0x01, 'Z', 'o', 'r', 'V', 0x02, 0x01}));
    // The last page id, consistent with ids that start at 2: two pages give 3.
    s.Word(uint16_t(1 + pages));
  }
  s.Word(25);
  s.Word(uint16_t(pages));
  s.String("");
  s.Byte(0);
  s.Byte(0xFF);
  for (int p = 0; p < pages; ++p) {
    s.String("Page" + std::to_string(p + 1));
    s.Byte(0);
    for (int v : {794, 1123, 38, 38, 38, 38}) s.Int(v);
    s.Byte(0);
    s.String("");
    s.StringList({});
    // Object count of the page; only the first page has one, so later pages also cover the empty
    // case.
    s.Word(p == 0 ? 1 : 0);
    if (p == 0) {
      s.Byte(gtMemo);
      s.String("Memo1");
      s.Byte(1);
      // The version byte tells the loader which of the trailing fields follow, so it must agree
      // with the two conditions at the end of the record.
      s.Byte(memoVersion);
      for (int v : {0, 0, 100, 20}) s.Int(v);
      s.UInt(0);
      s.Byte(0);
      s.Int(1);
      s.UInt(0);
      s.UInt(clNone);
      s.Bool(true);
      s.Int(0);
      s.String("");
      s.StringList({"text"});
      s.StringList({});
      s.String("Arial");
      s.Int(10);
      s.Byte(0);
      s.UInt(0);
      s.Byte(0);
      s.Byte(204);
      s.String("");
      s.Byte(0);
      s.UInt(0);
      s.UInt(clNone);
      s.Int(2);
      s.Int(0);
      // Present from version 3 on; version 4 adds nothing to it, and version 5 appends the
      // rotation.
      if (memoVersion > 2) s.String("P020");
      if (memoVersion >= 5) s.Int(270);
    }
    // Only a stream with a header stores an id after each page. 7 and 8 differ from the 2 and 3
    // that plain numbering would give, so a test can tell which of the two happened.
    if (withHeader) s.Word(uint16_t(7 + p));
  }
  s.Word(0);
  s.Word(0);
  return s.Take();
}

TEST(ReportStream, PlainStreamNumbersItsPagesFromTwo) {
  TfrReport report;
  // No header and no stored ids, so the pages are numbered by position: 2, then 3.
  report.LoadFromString(HandWritten(false, 2, 2));
  EXPECT_EQ(report.ReportData.HeaderVersion, 0);
  EXPECT_EQ(report.Pages[0]->PageId, 2);
  EXPECT_EQ(report.Pages[1]->PageId, 3);
  // From its first save on it keeps them.
  TfrReport again;
  // Saving writes the header block and the ids, so the second load reads them instead of numbering
  // the pages again.
  again.LoadFromString(report.SaveToString());
  EXPECT_EQ(again.Pages[1]->PageId, 3);
  EXPECT_EQ(again.ReportData.LastPageId, 3);
}

TEST(ReportStream, HeaderStreamKeepsItsStoredPageIds) {
  TfrReport report;
  report.LoadFromString(HandWritten(true, 2, 5));
  EXPECT_EQ(report.Pages[0]->PageId, 7);
  EXPECT_EQ(report.Pages[1]->PageId, 8);
  // The header's own word, 1 + 2 pages, is kept as stored; the higher page ids 7 and 8 do not
  // raise it.
  EXPECT_EQ(report.ReportData.LastPageId, 3);
}

TEST(ReportStream, MemoVersionDecidesTheSystemFields) {
  struct Case {
    uint8_t version;
    std::string nalogName;
    int rotation;
  };
  // Version 2 has neither field and leaves the defaults, 3 and 4 bring only NalogName, 5 brings
  // both.
  for (const Case& c : {Case{2, "", 0}, Case{3, "P020", 0}, Case{4, "P020", 0}, Case{5, "P020", 270}}) {
    TfrReport report;
    report.Pages.clear();
    report.LoadFromString(HandWritten(true, 1, c.version));
    auto* memo = dynamic_cast<TfrMemoView*>(report.FindObject("Memo1"));
    // The version is cast to int for the message, as a uint8_t would print as a character.
    ASSERT_NE(memo, nullptr) << int(c.version);
    EXPECT_EQ(memo->NalogName, c.nalogName) << int(c.version);
    EXPECT_EQ(memo->Rotation, c.rotation) << int(c.version);
    EXPECT_EQ(memo->StreamedVersion, c.version);
  }
}

TEST(ReportStream, AShortStreamIsReadAsAPlainOne) {
  // Fewer bytes than the magic: read from where it began, and fail only as an engine stream.
  TfrReport report;
  // Both bytes agree with the start of the magic, so the loader has to notice that the rest is
  // absent and go back to the first byte.
  EXPECT_THROW(report.LoadFromString(Bytes({0x01, 'Z'})), ReportLoadError);
  EXPECT_EQ(report.ReportData.HeaderVersion, 0);
}

TEST(ReportStream, EveryTruncationIsALoadError) {
  std::string data = RichReport()->SaveToString();
  const std::string said = base::utf8ToCp1251("Шаблон отчёта не читается: ");
  // Runs over each proper prefix, the empty one included. The full length is left out because it
  // must load.
  for (size_t length = 0; length < data.size(); ++length) {
    TfrReport report;
    EXPECT_THROW(report.LoadFromString(std::string_view(data).substr(0, length)), ReportLoadError) << length;
    // A failed load leaves no half-read pages in the report.
    EXPECT_TRUE(report.Pages.empty());
    // What its user reads is Russian.
    try {
      // Loaded a second time to get at the message, which EXPECT_THROW above does not hand over.
      report.LoadFromString(std::string_view(data).substr(0, length));
    } catch (const ReportLoadError& e) {
      // rfind with position 0 matches only at the start, so this checks the prefix. The message is
      // turned back into UTF-8 for the test log.
      EXPECT_EQ(std::string(e.what()).rfind(said, 0), 0u) << length << ": " << base::cp1251ToUtf8(e.what());
    }
  }
}

TEST(ReportStream, FlippedBytesLoadOrFailCleanly) {
  std::string data = RichReport()->SaveToString();
  // The picture decoder complains about every damaged picture; that is expected here.
  QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // Puts the old handler back from its destructor, so it happens on every way out of the test, an
  // unexpected exception included.
  struct Restore {
    QtMessageHandler handler;
    ~Restore() { qInstallMessageHandler(handler); }
  } restore{previous};
  int failures = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    std::string damaged = data;
    // XOR with 0xFF inverts all eight bits, so the damaged byte surely differs from the original.
    damaged[i] = char(damaged[i] ^ 0xFF);
    TfrReport report;
    try {
      report.LoadFromString(damaged);
    } catch (const ReportLoadError&) {
      ++failures;
      EXPECT_TRUE(report.Pages.empty());
    }
  }
  // Many flips still give a readable stream, for instance inside a text or a coordinate, so only a
  // lower bound is checked: more than a quarter must be refused.
  EXPECT_GT(failures, int(data.size() / 4));
  // The version, a type byte and a length are always refused.
  for (size_t at : {size_t(9), size_t(10)}) {
    std::string damaged = data;
    damaged[at] = char(damaged[at] ^ 0xFF);
    TfrReport report;
    EXPECT_THROW(report.LoadFromString(damaged), ReportLoadError) << at;
  }
}

TEST(ReportStream, UnknownClassesAndNewerRecordsAreRefused) {
  struct Probe : TfrNonVisualControl {
    std::string ClassName() const override { return "TProbeObject"; }
    std::string TypeName() const override { return "Probe"; }
    std::unique_ptr<TfrView> Clone() const override { return std::make_unique<Probe>(*this); }
  };
  // The registered name must equal ClassName(), since the loader finds the factory by the class
  // name in the stream.
  frRegisterObject("TProbeObject", [] { return std::make_unique<Probe>(); });
  TfrReport report;
  report.AddPage()->Add(std::make_unique<Probe>());
  std::string data = report.SaveToString();
  TfrReport loaded;
  EXPECT_NO_THROW(loaded.LoadFromString(data));
  // The registry outlives this test, so the entry is removed again; the same bytes that just
  // loaded must now be refused.
  frUnRegisterObject("TProbeObject");
  EXPECT_THROW(loaded.LoadFromString(data), ReportLoadError);
  // A memo record of a version above ours.
  std::string newer = HandWritten(true, 1, 6);
  EXPECT_THROW(loaded.LoadFromString(newer), ReportLoadError);
}

TEST(ReportStream, VMHandleReachesNonVisualObjectsOnLoad) {
  std::string data = RichReport()->SaveToString();
  TfrReport report;
  // Set before loading, because the load is what passes the handle on to the objects.
  report.VMHandle = 77;
  report.LoadFromString(data);
  EXPECT_EQ(dynamic_cast<TfrNonVisualControl*>(report.FindObject("Orders"))->VMHandle, 77);
  EXPECT_EQ(dynamic_cast<TfrNonVisualControl*>(report.FindObject("Edit1"))->VMHandle, 77);
}

TEST(ReportStream, StringEncodings) {
  StreamWriter s;
  s.String("ab");
  s.StringList({"x", "yz"});
  s.StringList({});
  // A string is a 16-bit length, low byte first, the text and a zero. A list is a 16-bit count,
  // then each item with its own length, with 0x0D between items. The four closing zeros end the
  // first list and hold the whole empty one.
  EXPECT_EQ(s.Data(), Bytes({2, 0, 'a', 'b', 0, 2, 0, 1, 0, 'x', 0x0D, 2, 0, 'y', 'z', 0, 0, 0, 0}));
  StreamReader r(s.Data());
  EXPECT_EQ(r.String(), "ab");
  EXPECT_EQ(r.StringList(), (std::vector<std::string>{"x", "yz"}));
  EXPECT_TRUE(r.StringList().empty());
  // A length past the end, and a missing terminator, are errors.
  for (const std::string& bytes : {Bytes({5, 0, 'a', 'b'}), Bytes({1, 0, 'a', 'b'})}) {
    StreamReader r(bytes);
    EXPECT_THROW(r.String(), ReportLoadError);
  }
  // Promises 65535 items with two bytes behind the count, so the reader must run into the end and
  // report it.
  const std::string hugeList = Bytes({0xFF, 0xFF, 0, 0});
  StreamReader hugeReader(hugeList);
  EXPECT_THROW(hugeReader.StringList(), ReportLoadError);
  // A text too long for its length field is refused, not cut.
  StreamWriter tooLong;
  // The length field holds at most 65535; 70000 would wrap to 4464 and make the rest of the stream
  // unreadable.
  EXPECT_THROW(tooLong.String(std::string(70000, 'x')), std::length_error);
  EXPECT_THROW(tooLong.StringList({std::string(70000, 'x')}), std::length_error);
}

TEST(ReportStream, XmlFormMapsClassNamesAndHasNoHeader) {
  // Takes its class name from the constructor, so one type can stand for several classes in the
  // mapping below.
  struct Named : TfrNonVisualControl {
    explicit Named(std::string cls) : cls_(std::move(cls)) {}
    std::string ClassName() const override { return cls_; }
    std::string TypeName() const override { return "Obj"; }
    std::unique_ptr<TfrView> Clone() const override { return std::make_unique<Named>(*this); }
    std::string cls_;
  };
  TfrReport report;
  TfrPage* dialog = report.AddPage(PageType::Dialog);
  dialog->Add(std::make_unique<Named>("TzalFRZDADataSet"));
  dialog->Add(std::make_unique<Named>("TfrGroupFrameControl"));
  dialog->Add(std::make_unique<Named>("TfrDBLookupControl"));
  report.AddPage()->Add(std::make_unique<TfrSubReportView>());
  // Switches SaveToString from the binary layout to XML.
  report.StoreInXML = true;
  std::string xml = report.SaveToString();
  EXPECT_EQ(xml.find("\x01ZorV"), std::string::npos);
  // The space after the name ends the element name, so a longer name with the same beginning does
  // not match.
  EXPECT_NE(xml.find("<TZorvFrDataSet "), std::string::npos) << xml;
  EXPECT_NE(xml.find("<TfrxGroupBoxControl "), std::string::npos);
  EXPECT_NE(xml.find("<TfrxDBLookupComboBox "), std::string::npos);
  EXPECT_NE(xml.find("<TfrxSubreport "), std::string::npos);
  // The lookup ignores case, and a name that is already in the target form comes back unchanged.
  EXPECT_EQ(MapFR3ClassName("tzalfrzdadataset"), "TZorvFrDataSet");
  EXPECT_EQ(MapFR3ClassName("TfrxMemoView"), "TfrxMemoView");
}

TEST(PreparedPages, ObjectsLoadChangeAndWriteBack) {
  TfrPreparedPages pages;
  std::vector<std::unique_ptr<TfrView>> objects;
  auto memo = std::make_unique<TfrMemoView>();
  memo->Name = "Memo1";
  memo->Memo = {cp("Сумма 10")};
  memo->ParentBandType = int8_t(BandType::MasterData);
  objects.push_back(std::move(memo));
  pages.AddPage(794, 1123, 0, objects);
  // A page without objects must survive the round trip too; Count() below expects both pages.
  pages.AddPage(794, 1123, 0, {});
  auto loaded = pages.LoadObjects(0);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]->ParentBandType, int8_t(BandType::MasterData));
  loaded[0]->Memo = {"changed"};
  // The edited objects go back to page 0 before the pages are saved, and the copy must show the
  // new text.
  pages.SaveObjects(0, loaded);
  TfrPreparedPages copy;
  copy.LoadFromString(pages.SaveToString());
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.LoadObjects(0)[0]->Memo, std::vector<std::string>{"changed"});
  std::string data = pages.SaveToString();
  for (size_t length = 0; length < data.size(); ++length)
    EXPECT_THROW(copy.LoadFromString(std::string_view(data).substr(0, length)), ReportLoadError) << length;
}

TEST(ReportData, HeaderObjectServices) {
  TNVReportData data;
  data.Reset();
  // The first id after Reset is 2, the number the first page of a template gets.
  EXPECT_EQ(data.NextPageId(), 2);
  EXPECT_FALSE(data.HasVariant());
  data.TemplateGuid = *base::Guid::parse("{11111111-1111-1111-1111-111111111111}");
  // A variant counts only when its GUID differs from the template's: unset and equal both give
  // false.
  data.VariantGuid = data.TemplateGuid;
  EXPECT_FALSE(data.HasVariant());
  data.VariantGuid = *base::Guid::parse("{22222222-1111-1111-1111-111111111111}");
  EXPECT_TRUE(data.HasVariant());
  std::vector<TfrPage*> shown;
  FireDialogShow(data, nullptr);  // unassigned: nothing
  data.OnDialogShow = [&](TfrPage* p) { shown.push_back(p); };
  // Once assigned, the handler is called even with a null page, so it gets one entry here.
  FireDialogShow(data, nullptr);
  EXPECT_EQ(shown.size(), 1u);

  TfrReport report;
  report.AddPage();
  report.AddPage();
  EXPECT_EQ(FindPageByName(&report, "page2"), report.Pages[1].get());
  EXPECT_EQ(FindPageByName(&report, "PAGE3"), nullptr);
  EXPECT_EQ(FindPageByName(&report, "Page"), nullptr);
  EXPECT_EQ(FindPageByName(&report, "PageX"), nullptr);
  // A number followed by other text throws, while a missing number or plain letters after "Page"
  // just find nothing.
  EXPECT_THROW(FindPageByName(&report, "Page1x"), std::runtime_error);
}

}  // namespace
}  // namespace zorv::report
