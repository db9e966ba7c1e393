// Preparation into pages: bands over data sets, groups and totals, page breaks, stretch, dialog
// pages and their events, and the error and warning list of broken field references.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>

#include "platform/report/dialogs.h"
#include "platform/report/engine.h"
#include "platform/report/export.h"
#include "platform/report/registry.h"
#include "platform/ui/dialogs.h"
#include "testutil.h"

namespace zorv::report {
namespace {

using data::FieldType;
using test::cp;

// Returns the text of each prepared object, page by page in stored order, with a memo's lines
// joined into one string. This is the main way results are checked here: a test builds a report in
// code, calls RunPreparation and compares these texts, or loads the objects when positions and
// sizes matter. Dialog pages are answered through a modal hook, often by ModalAnswer. Failures are
// expected either as an ExprError or as entries in the report's message lists, depending on
// whether the run can go on.
std::vector<std::string> Texts(const TfrReport& report) {
  std::vector<std::string> out;
  for (int p = 0; p < report.PreparedPages.Count(); ++p)
    for (const auto& o : report.PreparedPages.LoadObjects(p)) out.push_back(JoinLines(o->Memo));
  return out;
}

// Answers every modal dialog with `result` and counts them.
class ModalAnswer {
public:
  explicit ModalAnswer(int result) {
    // The lambda captures `this`, so the object has to stay where it is until its destructor puts
    // the former hook back. It notes the title and returns the answer in place of running the
    // dialog.
    previous_ = ui::setModalHook([this, result](QDialog& d) -> std::optional<int> {
      shown.push_back(d.windowTitle().toStdString());
      return result;
    });
  }
  // Restoring the saved hook lets guards be nested, provided they end in reverse order.
  ~ModalAnswer() { ui::setModalHook(previous_); }
  std::vector<std::string> shown;

private:
  ui::ModalHook previous_;
};

// Five sales of three customers, with the rows of a customer standing together. The sums used
// below are Alfa 15, Beta 100, Gamma 10 and 125 in all.
class Sales : public ::testing::Test {
protected:
  Sales() {
    table = test::MakeTable({{"CUSTOMER", FieldType::String, 20}, {"ITEM", FieldType::String, 20}, {"AMOUNT", FieldType::Float}},
                            {{std::string("Alfa"), std::string("nails"), 10.5},
                             {std::string("Alfa"), std::string("screws"), 4.5},
                             {std::string("Beta"), std::string("paint"), 100.0},
                             {std::string("Gamma"), std::string("glue"), 7.0},
                             {std::string("Gamma"), std::string("tape"), 3.0}});
    source.SetDataSet(table.get());
    test::AddDataSet(report, "Data", "Sales", &source);
    page = report.AddPage();
    // With margins of 10 above and below, 180 units are left for bands, few enough for the grouped
    // report to need more than one page.
    page->Height = 200;
    page->MarginTop = page->MarginBottom = 10;
    // A fixed day, 1 January 2000, keeps [Date] and with it the stored dump the same on every run.
    report.Clock = [] { return data::DateTime{2451545, 0}; };
  }

  std::unique_ptr<data::MemDataSet> table;
  data::DataSource source;
  TfrReport report;
  TfrPage* page = nullptr;
};

TEST_F(Sales, GroupsTotalsAndPageBreaksMatchTheGoldenDump) {
  page->AddBand(BandType::PageHeader, "PageHeader1", 10, 20);
  page->AddMemo("Head", 10, 10, 200, 20, "Sales [Date] page [Page#] of [TotalPages]");
  page->AddBand(BandType::GroupHeader, "GroupHeader1", 40, 20)->GroupCondition = "[Data.Sales.CUSTOMER]";
  page->AddMemo("Customer", 10, 40, 200, 20, "[Data.Sales.CUSTOMER]");
  // The same data set is reached by three spellings in this test: this one for the band, and
  // Data.Sales.FIELD or just Sales.FIELD in memos.
  page->AddBand(BandType::MasterData, "MasterData1", 70, 20, "DialogForm._Sales");
  page->AddMemo("Line", 10, 70, 40, 20, "[Line#]");
  page->AddMemo("Item", 50, 70, 100, 20, "[Sales.ITEM]");
  TfrMemoView* amount = page->AddMemo("Amount", 150, 70, 60, 20, "[Data.Sales.AMOUNT]");
  amount->Format = MakeFormat(fcNumber, 1, 2, '.');
  page->AddBand(BandType::GroupFooter, "GroupFooter1", 100, 20);
  // The second argument names the band whose rows are counted. The footer has to show the customer
  // of the group it closes: "Alfa: 15 in 2" comes from 10.5 + 4.5 over two rows.
  page->AddMemo("GroupTotal", 10, 100, 200, 20,
                "[Data.Sales.CUSTOMER]: [SUM([Data.Sales.AMOUNT], MasterData1)] in [COUNT(MasterData1)]");
  page->AddBand(BandType::ReportSummary, "Summary1", 130, 20);
  // Without a band name, the totals in the summary run over all five rows.
  page->AddMemo("Total", 10, 130, 200, 20, "Total [SUM([Data.Sales.AMOUNT])] max [MAX([Data.Sales.AMOUNT])]");
  page->AddBand(BandType::PageFooter, "PageFooter1", 160, 20);
  page->AddMemo("Foot", 10, 160, 200, 20, "- [Page#] -");

  ASSERT_TRUE(report.RunPreparation());
  // The dump covers the layout as a whole; the searches after it state the sums separately, so a
  // wrongly stored dump couldn't hide a wrong total.
  test::ExpectGolden(ZORV_REPORT_GOLDEN "/sales.txt", report.PreparedPages.Dump());
  std::vector<std::string> texts = Texts(report);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Alfa: 15 in 2"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Gamma: 10 in 2"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Total 125 max 100"), texts.end());
  EXPECT_GT(report.PreparedPages.Count(), 1);
  // Preparing again gives the same pages.
  std::string first = report.PreparedPages.Dump();
  ASSERT_TRUE(report.RunPreparation());
  // Totals carried over from the first run would show up here, for example as 250 in place of 125.
  EXPECT_EQ(report.PreparedPages.Dump(), first);
}

TEST_F(Sales, MasterAndDetail) {
  auto customers = test::MakeTable({{"NAME", FieldType::String, 20}},
                                   {{std::string("Alfa")}, {std::string("Beta")}, {std::string("Zeta")}});
  data::DataSource customerSource(customers.get());
  // The index field and master field tie the tables together: for each customer only the sales
  // whose CUSTOMER equals its NAME are seen.
  table->SetIndexFieldNames("CUSTOMER");
  table->SetMasterFields("NAME");
  table->SetMasterSource(&customerSource);
  test::AddDataSet(report, "Data", "Customers", &customerSource);
  // High enough for everything to fit on one page, so no page break comes between the expected
  // texts.
  page->Height = 1000;
  page->AddBand(BandType::MasterData, "MasterData1", 10, 20, "DialogForm._Customers");
  page->AddMemo("Name", 0, 10, 100, 20, "[Customers.NAME]");
  page->AddBand(BandType::DetailData, "DetailData1", 40, 20, "Sales");
  page->AddMemo("Item", 20, 40, 100, 20, "[Line#]. [Sales.ITEM]");
  page->AddBand(BandType::DetailFooter, "DetailFooter1", 70, 20);
  page->AddMemo("Sum", 20, 70, 100, 20, "= [SUM([Sales.AMOUNT])]");
  ASSERT_TRUE(report.RunPreparation());
  // Line numbers and sums start again under each customer. Zeta has no sales and prints neither a
  // line nor a footer; Gamma has sales but isn't among the customers, so it doesn't appear.
  EXPECT_EQ(Texts(report), (std::vector<std::string>{"Alfa", "1. nails", "2. screws", "= 15", "Beta", "1. paint",
                                                     "= 100", "Zeta"}));
  // `customerSource` is a local while the table belongs to the fixture and lives longer, so the
  // link has to be cut before the source is destroyed.
  table->SetMasterSource(nullptr);
}

TEST_F(Sales, StretchedMemosGrowTheirBandAndCountBandsRepeat) {
  page->Height = 1000;
  // A number in place of a data set name prints the band that many times.
  TfrBandView* band = page->AddBand(BandType::MasterData, "MasterData1", 10, 20, "2");
  // Band and memo both carry a stretch flag here, the band's so that it follows the height of the
  // memo inside it.
  band->BandFlags |= bfStretched;
  TfrMemoView* memo = page->AddMemo("Long", 0, 10, 100, 20, "one two three four five six seven eight nine");
  memo->Flags |= flStretched | flWordWrap;
  // The band covers 10 to 30, and an object that starts at 30 no longer belongs to it.
  page->AddMemo("Next", 0, 30, 100, 10, "n[Line#]");
  ASSERT_TRUE(report.RunPreparation());
  auto objects = report.PreparedPages.LoadObjects(0);
  ASSERT_EQ(objects.size(), 2u);  // "Next" lies outside the band: not printed
  const TextMetrics& metrics = GetTextMetrics();
  EXPECT_GT(objects[0]->dy, 20);
  // The grown height is a whole number of text lines plus 4 units.
  EXPECT_EQ(objects[0]->dy % metrics.LineHeight(*memo), 4);
  EXPECT_EQ(objects[1]->y, objects[0]->y + objects[0]->dy);  // the second row starts below the grown one
}

TEST_F(Sales, NewPageAfterAndHiddenObjects) {
  TfrBandView* band = page->AddBand(BandType::MasterData, "MasterData1", 10, 20, "DialogForm._Sales");
  // Each record ends its page, so five records give five pages and not a sixth empty one.
  band->BandFlags |= bfNewPageAfter;
  TfrMemoView* memo = page->AddMemo("Item", 0, 10, 100, 20, "[Sales.ITEM]");
  // The script runs for each record before the memo prints, so 4.5 and 3 hide screws and tape.
  // Their bands still print, which is why the page count stays at five.
  memo->Script = {"Item.Visible := [Sales.AMOUNT] > 5"};
  ASSERT_TRUE(report.RunPreparation());
  EXPECT_EQ(report.PreparedPages.Count(), 5);  // no empty page after the last record
  EXPECT_EQ(Texts(report), (std::vector<std::string>{"nails", "paint", "glue"}));
}

TEST_F(Sales, ABrokenFieldReferenceIsReportedOnceAndPrintsEmpty) {
  page->AddBand(BandType::MasterData, "MasterData1", 10, 20, "DialogForm._Sales");
  page->AddMemo("Broken", 0, 10, 50, 20, "[Data.Sales.Nope]");
  page->AddMemo("Missing", 50, 10, 50, 20, "[Data.Nobody.ITEM]");
  page->AddMemo("Today", 100, 10, 50, 20, "[Date]");
  page->AddMemo("Plain", 150, 10, 50, 20, "[1 + 1]");
  // Its text also names a field that doesn't exist, but text-only memos aren't evaluated, so it
  // prints as written and adds no message.
  TfrMemoView* textOnly = page->AddMemo("TextOnly", 200, 10, 50, 20, "[Data.Sales.Other]");
  textOnly->Flags |= flTextOnly;
  page->Height = 1000;
  ASSERT_TRUE(report.RunPreparation());
  // The broken memos print on five rows, yet each is reported once, and the two causes have
  // different messages: a missing field in a known source, and a missing source.
  EXPECT_EQ(report.MessageList,
            (std::vector<std::string>{
                cp("В метке Broken используется поле Nope, которое не найдено в источнике Sales"),
                cp("В метке Missing используется источник Nobody, который не существует на форме")}));
  ASSERT_EQ(report.ErrorList.size(), 2u);
  EXPECT_EQ(report.ErrorList[0].ObjectName, "Broken");
  EXPECT_EQ(report.ErrorList[0].Text, "[Data.Sales.Nope]");
  EXPECT_EQ(report.ErrorList[0].IsError, 1);
  EXPECT_EQ(report.ErrorList[1].ObjectName, "Missing");
  auto objects = report.PreparedPages.LoadObjects(0);
  // Five memos on each of five rows. The loop steps by five, so `i` is the first memo of a row and
  // the offsets follow the order in which the memos were added.
  ASSERT_EQ(objects.size(), 25u);
  for (size_t i = 0; i < objects.size(); i += 5) {
    EXPECT_EQ(JoinLines(objects[i]->Memo), "");
    EXPECT_EQ(JoinLines(objects[i + 1]->Memo), "");
    EXPECT_EQ(JoinLines(objects[i + 2]->Memo), "01/01/2000");
    EXPECT_EQ(JoinLines(objects[i + 3]->Memo), "2");
    EXPECT_EQ(JoinLines(objects[i + 4]->Memo), "[Data.Sales.Other]");
  }
  // The lists start empty on the next run.
  page->Remove(page->FindObject("Broken"));
  page->Remove(page->FindObject("Missing"));
  ASSERT_TRUE(report.RunPreparation());
  EXPECT_TRUE(report.MessageList.empty());
  EXPECT_TRUE(report.ErrorList.empty());
  // With an empty list the call returns false; no modal hook is set here, so a window would have
  // to wait for a user.
  EXPECT_FALSE(ShowErrorList(report.MessageList));
}

TEST(BrokenReference, TheFieldMessageComesOnceOverThreeRecords) {
  auto ds = test::MakeTable({{"NAME", FieldType::String, 10}},
                            {{std::string("a")}, {std::string("b")}, {std::string("c")}});
  data::DataSource source(ds.get());
  TfrReport report;
  test::AddDataSet(report, "Form1", "DS", &source);
  TfrPage* page = report.AddPage();
  page->AddBand(BandType::MasterData, "MasterData1", 10, 20, "DialogForm._DS");
  page->AddMemo("Memo1", 0, 10, 100, 20, "[Form1.DS.Nope]");
  page->AddMemo("Memo2", 100, 10, 100, 20, "[Form1.DS.NAME]");
  page->AddMemo("Memo3", 200, 10, 100, 20, "[Date]");
  ASSERT_TRUE(report.RunPreparation());
  EXPECT_EQ(report.MessageList,
            std::vector<std::string>{cp("В метке Memo1 используется поле Nope, которое не найдено в источнике DS")});
  std::vector<std::string> texts = Texts(report);
  // Three memos for each of three records: indices 0 and 3 are the broken memo on the first two
  // rows, and 7 is 2 * 3 + 1, the NAME of the third.
  ASSERT_EQ(texts.size(), 9u);
  EXPECT_EQ(texts[0], "");
  EXPECT_EQ(texts[1], "a");
  EXPECT_EQ(texts[3], "");
  EXPECT_EQ(texts[7], "c");
  // Now the source is unknown and not just the field. The list must hold the new message alone,
  // without the one from the first run.
  page->FindObject("Memo1")->Memo = {"[Form1.Other.NAME]"};
  ASSERT_TRUE(report.RunPreparation());
  EXPECT_EQ(report.MessageList,
            std::vector<std::string>{cp("В метке Memo1 используется источник Other, который не существует на форме")});
}

// Collects what an export filter is handed.
struct Collector : TfrExportFilter {
  std::vector<std::string> calls;
  bool exporting = false;
  // Has to be set before the export, since OnData reads the mode through it.
  TfrReport* report = nullptr;
  void OnBeginDoc() override { calls.push_back("begin"); }
  void OnBeginPage(int index) override { calls.push_back("page " + std::to_string(index)); }
  void OnData(int x, int y, TfrView& view) override {
    // Noted inside the callback because the mode is on only while the export runs; afterwards the
    // report's flag is false again.
    exporting = report->ExportMode;
    calls.push_back(view.Name + "@" + std::to_string(x) + "," + std::to_string(y) + " band " +
                    std::to_string(view.ParentBandType) + " " + JoinLines(view.Memo));
  }
  void OnEndPage() override { calls.push_back("end page"); }
  void OnEndDoc() override { calls.push_back("end"); }
  void AfterExport(const std::string& name) override { calls.push_back("file " + name); }
};

TEST_F(Sales, ExportFiltersSeeThePreparedObjects) {
  page->AddBand(BandType::MasterData, "MasterData1", 10, 20, "2");
  page->AddMemo("Row", 5, 10, 100, 20, "row [Line#]");
  ASSERT_TRUE(report.RunPreparation());
  Collector collector;
  collector.report = &report;
  // The order is fixed: the document opens, each page is framed by its begin and end, and the file
  // name comes only after the document is closed.
  ExportPreparedPages(report, collector, "out.txt");
  // The second row stands one band height lower, 10 + 20, and keeps x. The object reports the type
  // of the band it came from.
  EXPECT_EQ(collector.calls, (std::vector<std::string>{"begin", "page 0", "Row@5,10 band 5 row 1", "Row@5,30 band 5 row 2",
                                                       "end page", "end", "file out.txt"}));
  EXPECT_TRUE(collector.exporting);
  EXPECT_FALSE(report.ExportMode);
}

TEST_F(Sales, ErrorListWindow) {
  ModalAnswer answer(ui::mrOk);
  EXPECT_TRUE(ShowErrorList({"one", "two"}));
  ASSERT_EQ(answer.shown.size(), 1u);
  // The title ends with a space, and the comparison is exact.
  EXPECT_EQ(answer.shown[0], "Перечень ошибок ");
  TErrorListFRForm form;
  form.SetErrors({cp("первая"), "second"});
  EXPECT_EQ(form.List()->count(), 2);
  EXPECT_EQ(form.size(), QSize(600, 250));
}

// Three pages in running order: a dialog that isn't displayed, a dialog that asks, and a body
// printing what the edit holds. `events` logs the report's show and OK events with the page name.
class Dialogs : public ::testing::Test {
protected:
  Dialogs() {
    report.ReportData.OnDialogShow = [this](TfrPage* p) { events.push_back("show " + p->Name); };
    report.ReportData.OnDialogOk = [this](TfrPage* p) { events.push_back("ok " + p->Name); };
    TfrPage* hidden = report.AddPage(PageType::Dialog);
    hidden->Name = "Hidden";
    // This caption keeps the page off the screen: its script runs, but it gives neither a window
    // nor an event.
    hidden->Caption = "~";
    hidden->Script = {"ranHidden := 1"};
    TfrPage* ask = report.AddPage(PageType::Dialog);
    ask->Name = "Ask";
    ask->Caption = "Parameters";
    // The page owns the control and Add returns a plain pointer to it. It is given no name here,
    // and the body and scripts reach it as Edit1.
    edit = ask->Add(std::make_unique<TfrEditControl>());
    edit->Memo = {"initial"};
    TfrPage* body = report.AddPage();
    body->AddBand(BandType::MasterData, "MasterData1", 10, 20, "1");
    // Reads the edit after the dialog has closed, so its text must survive the window.
    body->AddMemo("Value", 0, 10, 100, 20, "[Edit1.Text]");
  }
  TfrReport report;
  TfrEditControl* edit = nullptr;
  std::vector<std::string> events;
};

TEST_F(Dialogs, HiddenPageRunsUnseenAndOkFiresBothEvents) {
  ModalAnswer answer(ui::mrOk);
  ASSERT_TRUE(report.RunPreparation());
  EXPECT_EQ(answer.shown, std::vector<std::string>{"Parameters"});
  EXPECT_EQ(events, (std::vector<std::string>{"show Ask", "ok Ask"}));
  // The script wrote ranHidden; the variable is stored under the upper-case name.
  EXPECT_EQ(report.Variables.at("RANHIDDEN"), Value(int64_t(1)));
  EXPECT_EQ(Texts(report), std::vector<std::string>{"initial"});
  EXPECT_EQ(report.Pages[1]->Form(), nullptr);  // the windows are gone after the run
  // The control stays in the report but must not keep pointing at a widget that went with its
  // window.
  EXPECT_EQ(edit->Widget, nullptr);
}

TEST_F(Dialogs, CancelFiresOnlyTheShowEventAndStopsThePreparation) {
  ModalAnswer answer(ui::mrCancel);
  EXPECT_FALSE(report.RunPreparation());
  // Cancelling the second page ends the run: the OK event stays out and the body page isn't
  // printed.
  EXPECT_EQ(events, std::vector<std::string>{"show Ask"});
  EXPECT_EQ(report.PreparedPages.Count(), 0);
}

// A run that ends without its report leaves none: the pages of the run before would pass for it
// (to a save, an export or a print of the report object), and half a run is no report either.
TEST_F(Dialogs, ARunEndedEarlyLeavesNoPagesOfTheRunBefore) {
  // Page 2 is the body, and the band was the first object added to it.
  auto* band = dynamic_cast<TfrBandView*>(report.Pages[2]->Objects.front().get());
  ASSERT_NE(band, nullptr);
  struct Case {
    const char* name;
    int answer;
    const char* dataSet;
  } cases[] = {
      {"dialog cancelled", ui::mrCancel, "1"},
      {"failure on the way", ui::mrOk, "DialogForm._Nowhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round begins with a good run, so that there are pages to lose; the data set is set
    // again because the round before changed it.
    band->DataSet = "1";
    {
      // In its own scope, so that this guard has put the hook back before the next one is
      // installed.
      ModalAnswer ok(ui::mrOk);
      ASSERT_TRUE(report.RunPreparation());
    }
    ASSERT_GT(report.PreparedPages.Count(), 0);
    band->DataSet = c.dataSet;
    ModalAnswer answer(c.answer);
    // Cancelling returns false and the unknown data set throws. Either ending is accepted; what
    // counts is the state checked afterwards.
    try {
      EXPECT_FALSE(report.RunPreparation());
    } catch (const ExprError&) {
    }
    EXPECT_EQ(report.PreparedPages.Count(), 0);
    EXPECT_FALSE(frCurrent().preparing);
  }
}

TEST_F(Dialogs, AModalResultSetByTheScriptIsTheAnswer) {
  report.Pages[1]->Script = {"Edit1.Text := 'from script';", "ModalResult := mrOk"};
  // Would cancel the dialog if it were asked. The run succeeds, so the script's ModalResult was
  // taken without showing the window.
  ModalAnswer answer(ui::mrCancel);
  ASSERT_TRUE(report.RunPreparation());
  EXPECT_TRUE(answer.shown.empty());
  // The OK event belongs to the answer and not to a click, so it fires for a result set by a
  // script too.
  EXPECT_EQ(events, (std::vector<std::string>{"show Ask", "ok Ask"}));
  EXPECT_EQ(Texts(report), std::vector<std::string>{"from script"});
}

TEST_F(Dialogs, ButtonScriptAndModalResult) {
  auto* button = report.Pages[1]->Add(std::make_unique<TfrButtonControl>());
  button->ModalResult = ui::mrOk;
  button->Script = {"Edit1.Text := 'pressed'"};
  auto previous = ui::setModalHook([](QDialog& d) -> std::optional<int> {
    // A click runs the button's script and then sets the dialog's result from ModalResult, which
    // is why the hook returns d.result() and no value of its own.
    for (auto* b : d.findChildren<QPushButton*>()) b->click();
    return d.result();
  });
  ASSERT_TRUE(report.RunPreparation());
  ui::setModalHook(previous);
  // The script has changed the edit before its text is taken for the body page.
  EXPECT_EQ(Texts(report), std::vector<std::string>{"pressed"});
}

TEST_F(Dialogs, DialogsSitOnTheDesignerForm) {
  QWidget designerForm;
  report.OwnerClassName = "tzalfrdesigner";
  report.OwnerForm = &designerForm;
  QWidget* parent = nullptr;
  auto previous = ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    // Read while the dialog exists; only the parent pointer is kept, and `designerForm` outlives
    // the run.
    parent = d.parentWidget();
    return ui::mrOk;
  });
  ASSERT_TRUE(report.RunPreparation());
  ui::setModalHook(previous);
  EXPECT_EQ(parent, &designerForm);
}

// The look-up combo in the real dialog window: the rows of a data set of the report as its items,
// the user's choice giving the shown text and the key to scripts and to the printed page; the
// data set stays where it stood.
TEST(LookupCombo, ListsTheRowsOfItsDataSetAndGivesTheChoicesTextAndKey) {
  // The second name has trailing blanks, which the list and the look-up by text must do without.
  auto table = test::MakeTable({{"ID", FieldType::Integer}, {"NAME", FieldType::String, 20}},
                               {{int64_t(10), cp("Альфа")}, {int64_t(20), std::string("Beta   ")}, {int64_t(30), cp("Гамма")}});
  data::DataSource source(table.get());
  TfrReport report;
  test::AddDataSet(report, "Data", "Goods", &source);
  TfrPage* ask = report.AddPage(PageType::Dialog);
  ask->Caption = "Parameters";
  auto* lookup = ask->Add(std::make_unique<TfrDBLookupControl>());
  lookup->Name = "Good";
  lookup->ListSource = "DialogForm._Goods";
  lookup->KeyField = "ID";
  lookup->ListField = "NAME";
  // Runs when the choice changes, so PICKED shows that the change in the window reached the
  // control before its script ran.
  lookup->Script = {"Picked := Good.KeyValue"};
  TfrPage* body = report.AddPage();
  body->AddBand(BandType::ReportTitle, "Title", 10, 20);
  body->AddMemo("Chosen", 0, 10, 200, 20, "[Good.Text]|[Good.KeyValue]");
  table->First();
  // Leaves the data set on record 2, a place that a run ending on the first or last record
  // couldn't produce by chance.
  table->Next();

  QStringList items;
  auto previous = ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    auto* box = d.findChild<QComboBox*>();
    // Cancelling makes `prepared` false, so a missing combo box fails the test without a null
    // pointer being used.
    if (!box) return ui::mrCancel;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    EXPECT_EQ(box->currentIndex(), -1) << "nothing chosen at first";
    EXPECT_TRUE(data::IsNull(*lookup->GetProp("Text")));
    // Index 2 is the third row, key 30.
    box->setCurrentIndex(2);
    return ui::mrOk;
  });
  // The result is kept so that the hook, which refers to locals of this test, is removed before an
  // ASSERT can leave the function.
  const bool prepared = report.RunPreparation();
  ui::setModalHook(previous);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(items, (QStringList{QString::fromUtf8("Альфа"), "Beta", QString::fromUtf8("Гамма")}));
  EXPECT_EQ(report.Variables["PICKED"], Value(int64_t(30))) << "the user's change ran the control's script";
  EXPECT_EQ(Texts(report), std::vector<std::string>{cp("Гамма|30")});
  EXPECT_EQ(table->RecNo(), 2) << "the data set stands where it stood";

  // A script chooses by key or by text (a key typed as text finds a number); anything else, none.
  lookup->SetProp("KeyValue", std::string("20"));
  // The key was given as the text "20", while the ID column holds integers; it still finds the
  // second row.
  EXPECT_EQ(lookup->GetProp("Text"), Value(std::string("Beta")));
  lookup->SetProp("Text", cp("Альфа"));
  EXPECT_EQ(lookup->GetProp("KeyValue"), Value(int64_t(10)));
  // A text that matches no row clears the choice instead of keeping the former one, so the key
  // becomes null.
  lookup->SetProp("Text", std::string("Delta"));
  EXPECT_TRUE(data::IsNull(*lookup->GetProp("KeyValue")));
}

// A list source that is not there stops the run with its name; the windows made before it are
// gone and no control points at one.
TEST(LookupCombo, AnUnknownListSourceStopsTheRunAndLeavesNoWindowBehind) {
  TfrReport report;
  TfrPage* ask = report.AddPage(PageType::Dialog);
  // Placed before the look-up control, so that the failure comes when a control ahead of it has
  // already been dealt with; its Widget must be null again afterwards.
  auto* edit = ask->Add(std::make_unique<TfrEditControl>());
  auto* lookup = ask->Add(std::make_unique<TfrDBLookupControl>());
  lookup->Name = "Good";
  lookup->ListSource = "Nowhere";
  ModalAnswer answer(ui::mrOk);
  try {
    report.RunPreparation();
    // RunPreparation has to throw here; a plain false would land on this line.
    ADD_FAILURE();
  } catch (const ExprError& e) {
    EXPECT_EQ(e.what(), cp("Не найден источник данных Nowhere объекта Good"));
  }
  EXPECT_TRUE(answer.shown.empty());
  EXPECT_EQ(edit->Widget, nullptr);
  EXPECT_FALSE(frCurrent().preparing);

  auto table = test::MakeTable({{"ID", FieldType::Integer}}, {{int64_t(1)}});
  data::DataSource source(table.get());
  // Now the source exists and the key field is valid, so the run gets as far as the list field,
  // and the message names that one.
  test::AddDataSet(report, "Data", "Nowhere", &source);
  lookup->KeyField = "ID";
  lookup->ListField = "NAME";
  try {
    report.RunPreparation();
    ADD_FAILURE();
  } catch (const ExprError& e) {
    EXPECT_EQ(e.what(), cp("Не найдено поле NAME источника данных Nowhere объекта Good"));
  }
}

// A function that asks for a preparation while one runs.
class Reentry : public TfrFunctionLibrary {
public:
  Reentry() { List = {"PREPAREAGAIN"}; }
  // Calls RunPreparation on the report being prepared and turns its answer into text, so the
  // outcome can be read from the printed page.
  void DoFunction(int, const MethodArgs&, Value& result) override {
    // The inner call returns false without throwing, and the outer preparation goes on to print
    // the answer.
    result = frCurrent().report->RunPreparation() ? "ran" : "refused";
  }
};

TEST(Preparation, APreparationAskedDuringOneIsRefused) {
  auto library = std::make_shared<Reentry>();
  frRegisterFunctionLibrary(library);
  TfrReport report;
  TfrPage* page = report.AddPage();
  page->AddBand(BandType::ReportTitle, "Title", 10, 20);
  page->AddMemo("M", 0, 10, 100, 20, "[PrepareAgain]");
  ASSERT_TRUE(report.RunPreparation());
  // Taken out before the checks, as the list of libraries outlives the test.
  frUnRegisterFunctionLibrary(library.get());
  EXPECT_EQ(Texts(report), std::vector<std::string>{"refused"});
  EXPECT_FALSE(frCurrent().preparing);
}

TEST(Preparation, AnUnknownBandDataSetIsAnError) {
  TfrReport report;
  report.AddPage()->AddBand(BandType::MasterData, "MasterData1", 10, 20, "DialogForm._Nowhere");
  try {
    report.RunPreparation();
    ADD_FAILURE();
  } catch (const ExprError& e) {
    // The message names the data set as it was written, along with the band that asked for it.
    EXPECT_EQ(e.what(), cp("Не найден источник данных DialogForm._Nowhere полосы MasterData1"));
  }
  EXPECT_FALSE(frCurrent().preparing);
}

TEST(Preparation, SubReportPrintsAnotherPageInPlace) {
  TfrReport report;
  TfrPage* main = report.AddPage();
  TfrPage* inner = report.AddPage();
  main->AddBand(BandType::ReportTitle, "Title", 10, 20);
  main->AddMemo("T", 0, 10, 100, 20, "title");
  auto sub = std::make_unique<TfrSubReportView>();
  sub->x = 100;
  sub->y = 12;
  // An index into the report's pages: 1 is `inner`.
  sub->SubPage = 1;
  main->Add(std::move(sub));
  inner->AddBand(BandType::MasterData, "InnerData", 10, 20, "2");
  inner->AddMemo("I", 38, 10, 50, 20, "row [Line#]");
  ASSERT_TRUE(report.RunPreparation());
  // The inner page prints only in place of the sub-report and adds no page of its own.
  ASSERT_EQ(report.PreparedPages.Count(), 1);
  auto objects = report.PreparedPages.LoadObjects(0);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(JoinLines(objects[1]->Memo), "row 1");
  // The memo stands at 38 on its own page but prints at 100 and not at 138: the inner content
  // starts at the sub-report's x.
  EXPECT_EQ(objects[1]->x, 100);
  EXPECT_EQ(objects[2]->y, objects[1]->y + 20);
}

// ---- Text that is never lost ----------------------------------------------------------------

// A report of one row whose memo prints the row's NOTE in a stretched band between a page header
// and a page footer.
class LongText : public ::testing::Test {
protected:
  // The report is built on demand, so that each test can choose the note and the page height
  // before anything is laid out.
  void Build(const std::string& note, int pageHeight = 400) {
    table = test::MakeTable({{"NOTE", FieldType::Memo}}, {{note}});
    source.SetDataSet(table.get());
    test::AddDataSet(report, "Data", "Notes", &source);
    page = report.AddPage();
    page->Height = pageHeight;
    page->MarginTop = page->MarginBottom = 10;
    page->AddBand(BandType::PageHeader, "Header", 10, 20);
    page->AddMemo("HeaderText", 0, 10, 200, 20, "Header");
    TfrBandView* band = page->AddBand(BandType::MasterData, "MasterData1", 40, 20, "DialogForm._Notes");
    band->BandFlags |= bfStretched;
    memo = page->AddMemo("Note", 0, 40, 200, 20, "[Notes.NOTE]");
    // The memo must wrap and stretch for a long note to need more height than its 20 units; the
    // band then grows with it.
    memo->Flags |= flStretched | flWordWrap;
    TfrBandView* footer = page->AddBand(BandType::PageFooter, "Footer", 300, 20);
    // The two flags ask for the footer on the first and the last page too, which the check of
    // every page relies on.
    footer->BandFlags |= bfPrintOnFirstPage | bfPrintOnLastPage;
    page->AddMemo("FooterText", 0, 300, 200, 20, "Footer [Page#]");
  }
  std::unique_ptr<data::MemDataSet> table;
  data::DataSource source;
  TfrReport report;
  TfrPage* page = nullptr;
  TfrMemoView* memo = nullptr;
};

TEST_F(LongText, AValueWithLineBreaksPrintsLineByLine) {
  Build("line 1\r\nline 2\nline 3\r\rline 5");
  ASSERT_TRUE(report.RunPreparation());
  auto objects = report.PreparedPages.LoadObjects(0);
  auto note = std::find_if(objects.begin(), objects.end(), [](const auto& o) { return o->Name == "Note"; });
  ASSERT_NE(note, objects.end());
  EXPECT_EQ((*note)->Memo, (std::vector<std::string>{"line 1", "line 2", "line 3", "", "line 5"}));
  EXPECT_GE((*note)->dy, 5 * GetTextMetrics().LineHeight(*memo)) << "the band grows by every line";
}

// A note of 1500 numbered words in a band that needs several pages: every word prints once, in
// order; no object of the note reaches into the page footer; every page has its header and footer.
TEST_F(LongText, ABandTallerThanAPageGoesOnOverTheNextPages) {
  std::string note;
  // A hard break after each 97th word, 15 in all, mixes fixed line ends with those made by
  // wrapping.
  for (int i = 1; i <= 1500; ++i) note += "w" + std::to_string(i) + (i % 97 == 0 ? "\r\n" : " ");
  Build(note);
  ASSERT_TRUE(report.RunPreparation());
  const int pages = report.PreparedPages.Count();
  ASSERT_GT(pages, 2);
  std::vector<std::string> words;
  for (int p = 0; p < pages; ++p) {
    // Both are collected over the page and compared after the loop, because the footer may come
    // before or after the note in the object list.
    int footerTop = 0, noteBottom = 0;
    std::vector<std::string> names;
    for (const auto& o : report.PreparedPages.LoadObjects(p)) {
      names.push_back(o->Name);
      if (o->Name == "FooterText") footerTop = o->y;
      if (o->Name != "Note") continue;
      noteBottom = std::max(noteBottom, o->y + o->dy);
      for (const std::string& line : o->Memo) {
        // Reading word by word makes the check independent of where lines were wrapped or pages
        // broken.
        std::istringstream in(line);
        for (std::string w; in >> w;) words.push_back(w);
      }
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "HeaderText"), 1) << "page " << p + 1;
    // An ASSERT, because without a footer its top would stay 0 and the comparison below would mean
    // nothing.
    ASSERT_EQ(std::count(names.begin(), names.end(), "FooterText"), 1) << "page " << p + 1;
    EXPECT_LE(noteBottom, footerTop) << "page " << p + 1;
  }
  ASSERT_EQ(words.size(), 1500u);
  // The words carry their number, so a lost, repeated or misplaced one shows at the first index
  // where it differs.
  for (size_t i = 0; i < words.size(); ++i) ASSERT_EQ(words[i], "w" + std::to_string(i + 1));
  EXPECT_TRUE(report.MessageList.empty());
}

// An object that no page can hold prints from a page's top and is named in the messages.
TEST_F(LongText, AnObjectTallerThanAPageIsReportedNotDropped) {
  Build("short");
  TfrView* picture = page->Add(std::make_unique<TfrPictureView>());
  picture->Name = "Tall";
  // 600 units against a page of 400 with margins of 10: a move to a new page can't make room for
  // it.
  picture->x = 0, picture->y = 45, picture->dx = 50, picture->dy = 600;
  ASSERT_TRUE(report.RunPreparation());
  bool printed = false;
  // The page it lands on is left open; it only has to be printed somewhere.
  for (int p = 0; p < report.PreparedPages.Count(); ++p)
    for (const auto& o : report.PreparedPages.LoadObjects(p)) printed |= o->Name == "Tall";
  EXPECT_TRUE(printed);
  EXPECT_EQ(report.MessageList, std::vector<std::string>{cp("Объект Tall выше страницы и выходит за ее край")});
}

// Thousands of nested brackets, parentheses or operators are refused before anything prints, with
// the object named; the limit's own depth still reads.
TEST(ExpressionNesting, TooDeepATextIsRefusedWithTheObjectsName) {
  // Writes `open` n times, then `inner`, then `close` n times. An empty `close` suits prefix
  // operators such as "-" and "not", which nest without closing anything.
  auto nested = [](const std::string& open, const std::string& inner, const std::string& close, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += open;
    text += inner;
    for (int i = 0; i < n; ++i) text += close;
    return text;
  };
  // Has no brackets inside, just 10000 additions in a row; a long chain must be refused like real
  // nesting.
  std::string chain = "[1";
  for (int i = 0; i < 10000; ++i) chain += "+1";
  chain += "]";
  for (const std::string& text : {nested("[", "1", "]", 5000), "[" + nested("(", "1", ")", 5000) + "]",
                                  "[" + nested("-", "1", "", 5000) + "]", "[" + nested("not ", "true", "", 5000) + "]",
                                  chain}) {
    TfrReport report;
    TfrPage* page = report.AddPage();
    page->AddBand(BandType::ReportTitle, "Title", 10, 20);
    page->AddMemo("Deep", 0, 10, 100, 20, text);
    try {
      report.RunPreparation();
      ADD_FAILURE() << "accepted: " << text.substr(0, 20);
    } catch (const ExprError& e) {
      const std::string message = e.what();
      // A result of 0 from rfind with start 0 means that the message begins with the object's
      // name.
      EXPECT_EQ(message.rfind(cp("Объект Deep: "), 0), 0u) << message.substr(0, 200);
      EXPECT_NE(message.find(cp("слишком глубокая вложенность")), std::string::npos);
    }
  }
  TfrReport report;
  TfrPage* page = report.AddPage();
  page->AddBand(BandType::ReportTitle, "Title", 10, 20);
  // 200 levels, in the same form as the refused 5000, must still be read and give 1.
  page->AddMemo("Deep", 0, 10, 100, 20, "[" + nested("(", "1", ")", 200) + "]");
  ASSERT_TRUE(report.RunPreparation());
  EXPECT_EQ(JoinLines(report.PreparedPages.LoadObjects(0)[0]->Memo), "1");
}

TEST(ExpressionNesting, ScriptsNestNoDeeperThanExpressions) {
  std::string script;
  for (int i = 0; i < 5000; ++i) script += "begin ";
  for (int i = 0; i < 5000; ++i) script += "end ";
  // Nested blocks end in the same exception type as nested expressions, so a caller needs only one
  // handler.
  EXPECT_THROW(CompileScript({script}), ExprError);
  // Two levels must compile, so the refusal above comes from the depth and not from nested blocks
  // as such.
  EXPECT_NO_THROW(CompileScript({"begin begin a := 1 end end"}));
}

}  // namespace
}  // namespace zorv::report
