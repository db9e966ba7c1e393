// The report's data-set objects over a small server installation: which data set a source name
// gives, the rename cascade, parameters from report expressions (Macro included), the record with
// its parameters, and rows read end to end.
#include <cstdio>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>

#include <QTest>

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/data/format.h"
#include "platform/dataserver/session.h"
#include "platform/dataserver/tests/fixture.h"
#include "platform/report/dataset.h"
#include "platform/report/designer.h"
#include "platform/report/engine.h"
#include "platform/report/fieldseditor.h"
#include "platform/report/registry.h"
#include "platform/report/report.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"
#include "platform/vm/zorvvm.h"
#include "shell/reports/ReportNeighbours.h"
#include "shell/reports/zalFRZDADataSet.h"
#include "shell/reports/zalFRZDAEditors.h"
#include "shell/reportstore/data/environment.h"
#include "shell/reportstore/data/zdadataset.h"
#include "shell/reportstore/data/zdfdataset.h"

namespace zorv {
namespace {

using report::Value;

// Each test gets a fresh installation with a four-row goods table, an open server session and a
// report whose dialog page holds the data-set objects. The environment, the object registration
// and the message box hook live outside the fixture, so TearDown has to undo whatever SetUp put
// there.
class ZDAObjectTest : public testing::Test {
protected:
  void SetUp() override {
    inst.Table(inst.ent, "goods", {{"ID", 'N', 5, 0}, {"NAME", 'C', 20, 0}},
               {{"1", "Nails"}, {"2", "Screws"}, {"3", "Bolts"}, {"4", "Nuts"}});
    // Both databases are opened in the one session. The one belonging to inst.ent is then made
    // current, because the tests create their tables there and name them in SQL without a path.
    auto session = std::make_shared<dataserver::Izdfoledatasession>();
    int32_t outcome = -1;
    session->OpenDatabase(inst.ProFile(), "", outcome, "user", "role");
    session->OpenDatabase(inst.EntFile(), "", outcome, "user", "role");
    std::string previous;
    session->SetCurrentDatabase(inst.EntFile(), previous);
    ZDAEnvironment().Session = session;
    ZDAEnvironment().ProPath = inst.pro;
    // Names listed here go to the script data set although they start with ZDF. The entries differ
    // in letter case and have a blank line between them, so the reading of the list is exercised
    // too.
    dataserver::test::Installation::Write(inst.pro + "/CallFromXHarbour.txt", "ZDF.SCRIPTED\r\n\r\nzdf.lib.listed\r\n");
    RegisterZDADataSetObjects();
    page = report.AddPage(report::PageType::Dialog);
    // Every box is recorded and answered with OK at once, so no test waits for a user. The hook
    // captures this fixture and must be removed before the fixture is destroyed.
    ui::setMessageBoxHook([this](const ui::MessageBoxParams& box) {
      boxes.push_back(box.text);
      return std::optional<int>(ui::mrOk);
    });
  }
  // The hook goes first because it points into this object. The session and the path are cleared
  // so that the next test does not start with those of this installation.
  void TearDown() override {
    ui::setMessageBoxHook(nullptr);
    UnRegisterZDADataSetObjects();
    ZDAEnvironment().Session.reset();
    ZDAEnvironment().ProPath.clear();
  }
  // The page owns the query, and adding it gives it its name: Query1, then Query2. The parameters
  // exist as soon as SQL is set, so tests can look them up before anything is opened.
  TzalFRZDAQuery* AddQuery(const std::string& sql) {
    auto* query = page->Add(std::make_unique<TzalFRZDAQuery>());
    query->SetProp("SQL", sql);
    return query;
  }

  dataserver::test::Installation inst;
  report::TfrReport report;
  report::TfrPage* page = nullptr;
  // Texts of the message boxes shown so far, in order and in the code page the program passes them
  // in.
  std::vector<std::string> boxes;
};

TEST_F(ZDAObjectTest, TheSourceNameChoosesServerOrScriptDataSet) {
  struct Case {
    const char* dsName;
    bool server;
    const char* className;
  };
  for (const Case& c : {Case{"ZDF.lib.cls", true, "lib.cls"}, Case{"zdf.lib.cls", true, "lib.cls"},
                        Case{"zdf.scripted.cls", false, "scripted.cls"}, Case{"ZDF.LIB.LISTED", false, "LIB.LISTED"},
                        Case{"Orders", false, "Orders"}, Case{"App.Orders", false, "Orders"}}) {
    TzalFRZDADataSet object;
    object.SetProp("DSName", std::string(c.dsName));
    EXPECT_EQ(dynamic_cast<TzalZDFDataSet*>(object.DataSet()) != nullptr, c.server) << c.dsName;
    EXPECT_EQ(dynamic_cast<TzalZDADataSet*>(object.DataSet()) != nullptr, !c.server) << c.dsName;
    EXPECT_EQ(object.DataSet()->GetDSClassName(), c.className) << c.dsName;
  }
  // Without a session a server name is refused as soon as DSName is set, not at the first open. A
  // script name needs no session at that point.
  ZDAEnvironment().Session.reset();
  TzalFRZDADataSet object;
  EXPECT_THROW(object.SetProp("DSName", std::string("ZDF.lib.cls")), EzalZDAError);
  EXPECT_NO_THROW(object.SetProp("DSName", std::string("Orders")));
}

// One change of Name has to reach four places: the data source with its S prefix, the engine's
// data set with its underscore, the inner data set, and the dictionary entry that bands refer to.
// If one were missed, bands would still look for the old name.
TEST_F(ZDAObjectTest, RenameCarriesDataSourceEngineDataSetAndDictionaryEntry) {
  auto* object = page->Add(std::make_unique<TzalFRZDADataSet>());
  ASSERT_EQ(object->Name, "DataSet1");
  report.Dictionary.BandDataSources = {"DialogForm._Other", "DialogForm._DataSet1"};
  object->SetProp("Name", std::string("Orders"));
  EXPECT_EQ(object->SourceName(), "SOrders");
  EXPECT_EQ(object->EngineDataSet().Name, "_Orders");
  EXPECT_EQ(object->DataSet()->Name, "Orders");
  EXPECT_EQ(report.Dictionary.BandDataSources, (std::vector<std::string>{"DialogForm._Other", "DialogForm._Orders"}));
  // Numbering runs separately for each kind of object, so the first query is Query1 although a
  // data set was added before it.
  EXPECT_EQ(page->Add(std::make_unique<TzalFRZDAQuery>())->Name, "Query1");
}

// The ids run from 1 to 4. Limit 1 makes minid 2 and leaves ids 3 and 4; Limit 0 makes minid 1 and
// leaves three rows. Each change takes a close and a new open to show.
TEST_F(ZDAObjectTest, ParametersTakeReportExpressionsAtEveryOpenUntilAScriptSetsThem) {
  auto* query = AddQuery("select * from goods where id > :minid");
  data::Param& minid = query->DataSet()->GetParams().ParamByName("minid");
  minid.DataType = data::FieldType::Integer;
  query->SetTakesExpression(minid, true);
  query->SetParamExpression(minid, "[Limit] + 1");
  // The variable is stored under an upper-case key while the expression writes [Limit], so the
  // lookup must not depend on case.
  report.Variables["LIMIT"] = int64_t(1);
  query->SetProp("Active", true);
  EXPECT_EQ(query->GetProp("RecordCount"), Value(int64_t(2)));
  query->SetProp("Active", false);
  report.Variables["LIMIT"] = int64_t(0);
  query->SetProp("Active", true);
  EXPECT_EQ(query->GetProp("RecordCount"), Value(int64_t(3))) << "evaluated again at the next open";
  {
    report::TfrEngine engine(report);
    // Method arguments are expression texts, which is why the names carry their own quotes inside
    // the string and the 3 does not.
    query->CallMethod("SETINDEXPROPERTY", report::MethodArgs{{"'Params'", "'minid'", "3"}, &engine});
    EXPECT_EQ(query->CallMethod("GETINDEXPROPERTY", report::MethodArgs{{"'Params'", "'MINID'"}, &engine}),
              Value(int64_t(3)));
    // Setting the parameter does not read the rows again: the set opened with minid 1 is still
    // current, and its first row is id 2, Screws.
    EXPECT_EQ(query->CallMethod("GETINDEXPROPERTY", report::MethodArgs{{"'Fields'", "'NAME'"}, &engine}),
              Value(std::string("Screws")));
  }
  // A value set by a script removes the expression. Otherwise the next open would evaluate [Limit]
  // + 1 again and overwrite the 3, which leaves just id 4.
  EXPECT_TRUE(query->ParamExpressions.empty());
  query->SetProp("Active", false);
  query->SetProp("Active", true);
  EXPECT_EQ(query->GetProp("RecordCount"), Value(int64_t(1))) << "the script's value stays";

  // Switching to the master drops the expression; reading and writing it then do nothing.
  query->SetTakesExpression(minid, false);
  query->SetParamExpression(minid, "5");
  EXPECT_EQ(query->ParamExpression(minid), "");
  EXPECT_TRUE(query->ParamExpressions.empty());
}

// A parameter of Unknown type is a macro: its text goes into the SQL itself instead of being bound
// as a value. That is why it can name the column to sort by, and why the text is checked before
// the query opens.
TEST_F(ZDAObjectTest, MacroParametersExpandBracketsAndTakeOnlyNamesAndNumbers) {
  auto* query = AddQuery("select * from goods order by :fld");
  data::Param& fld = query->DataSet()->GetParams().ParamByName("fld");
  ASSERT_EQ(fld.DataType, data::FieldType::Unknown);
  query->SetTakesExpression(fld, true);
  report.Variables["ORDERFIELD"] = std::string("NAME");
  query->SetParamExpression(fld, "[OrderField]");
  query->SetProp("Active", true);
  EXPECT_EQ(fld.NativeText, "NAME");
  // Sorted by NAME the first row is Bolts, whereas in stored order it would be Nails. This shows
  // that the column name was really used.
  EXPECT_EQ(query->DataSet()->FieldByName("NAME").AsString(), "Bolts");
  query->SetProp("Active", false);
  report.Variables["ORDERFIELD"] = std::string("name; delete from goods");
  try {
    query->SetProp("Active", true);
    ADD_FAILURE() << "a text that is no name was put into SQL";
  } catch (const std::exception& e) {
    // The message has to contain the parameter's name, so that a user with several parameters can
    // tell which one was refused.
    EXPECT_NE(std::string(e.what()).find("fld"), std::string::npos) << e.what();
  }
}

// Saves a query and a linked data source, loads them into a second report and compares. Ids above
// 1 and below 4 give two rows, which shows that both expressions came back with the types needed
// to evaluate them.
TEST_F(ZDAObjectTest, RecordKeepsSourceParametersAndTrimRightAndSkipsUnknownParameters) {
  auto* query = AddQuery("select * from goods where id > :minid and id < :maxid");
  for (const char* name : {"minid", "maxid"}) {
    data::Param& p = query->DataSet()->GetParams().ParamByName(name);
    p.DataType = data::FieldType::Integer;
    query->SetTakesExpression(p, true);
    query->SetParamExpression(p, std::string(name) == "minid" ? "1" : "4");
  }
  query->DataSet()->TrimRight = false;
  // The member is set directly instead of through SetProp. The flag is what the record stores, and
  // the copy opens its query because of it.
  query->Active = true;
  auto* source = page->Add(std::make_unique<TzalFRZDADataSet>());
  source->SetProp("DSName", std::string("Orders"));
  source->SetProp("MasterSource", query->Name);
  source->SetProp("MasterFields", std::string("ID=ID"));

  report::TfrReport copy;
  copy.LoadFromString(report.SaveToString());
  auto* q = dynamic_cast<TzalFRZDAQuery*>(copy.FindObject("Query1"));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->GetProp("SQL"), Value(std::string("select * from goods where id > :minid and id < :maxid")));
  EXPECT_EQ(q->ParamExpression(q->DataSet()->GetParams().ParamByName("maxid")), "4");
  EXPECT_FALSE(q->DataSet()->TrimRight);
  EXPECT_TRUE(q->DataSet()->Active()) << "stored active: opened after the load";
  EXPECT_EQ(q->GetProp("RecordCount"), Value(int64_t(2)));
  auto* s = dynamic_cast<TzalFRZDADataSet*>(copy.FindObject("DataSet1"));
  EXPECT_EQ(s->GetProp("MasterSource"), Value(std::string("Query1")));
  EXPECT_EQ(s->GetProp("MasterFields"), Value(std::string("ID=ID")));

  // The same record read by a query whose text lost :minid: that parameter is skipped, :maxid still
  // gets its expression.
  std::string bytes = report.SaveToString();
  // The removed condition is overwritten with the same number of spaces, so the SQL keeps its
  // length and every later byte of the record stays in its place. The query is then left with id <
  // 4, which gives three rows.
  const std::string from = "id > :minid and ";
  bytes.replace(bytes.find(from), from.size(), std::string(from.size(), ' '));
  copy.LoadFromString(bytes);
  q = dynamic_cast<TzalFRZDAQuery*>(copy.FindObject("Query1"));
  EXPECT_EQ(q->DataSet()->GetParams().Count(), 1);
  EXPECT_EQ(q->ParamExpression(q->DataSet()->GetParams().ParamByName("maxid")), "4");
  EXPECT_EQ(q->GetProp("RecordCount"), Value(int64_t(3)));
}

// An open query refuses a new text: what the object shows and saves is the text its rows come from,
// and after closing the new text is taken.
// Ticking Active on a source that does not open leaves it unticked, as the inspector shows and the
// template keeps it; a template stored active and loaded while its table is away keeps its Active,
// so saved again it opens once the table is back.
TEST_F(ZDAObjectTest, AFailedOpenLeavesActiveUntickedButALoadKeepsTheStoredActive) {
  // A missing table makes the open fail. Active must then read false, since it would otherwise
  // claim rows that are not there.
  auto* broken = AddQuery("select * from nosuch");
  EXPECT_THROW(broken->SetProp("Active", true), std::exception);
  EXPECT_EQ(broken->GetProp("Active"), Value(false));
  // Forgets any box of the deliberate failure above, because the number of messages is checked
  // after the load below.
  boxes.clear();
  broken->SetProp("SQL", std::string("select * from goods"));
  broken->SetProp("Active", true);
  EXPECT_EQ(broken->GetProp("Active"), Value(true));

  std::vector<std::string> errors;
  // Errors during a load reach this handler instead of being thrown to the caller. It captures a
  // local vector, so it is reset as soon as the load is done.
  TzalDataSet::ApplicationExceptionHandler() = [&errors](const std::exception& e) { errors.push_back(e.what()); };
  const std::string table = inst.ent + "/goods.dbf";
  // The table is away just while the second report loads. The saved record already says the query
  // is active, so the load tries to open it and fails.
  std::rename(table.c_str(), (table + ".away").c_str());
  report::TfrReport away;
  away.LoadFromString(report.SaveToString());
  std::rename((table + ".away").c_str(), table.c_str());
  TzalDataSet::ApplicationExceptionHandler() = nullptr;
  // Told once, by the server's box or the load's handler, with the object named.
  std::vector<std::string> told = boxes;
  // Both channels are joined before counting, so the test accepts either one but fails if the same
  // error is told twice.
  told.insert(told.end(), errors.begin(), errors.end());
  ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
  EXPECT_NE(told[0].find("Query1"), std::string::npos) << told[0];
  auto* q = dynamic_cast<TzalFRZDAQuery*>(away.FindObject("Query1"));
  ASSERT_TRUE(q);
  // Here the flag stays true despite the failed open, unlike after SetProp. If the load cleared
  // it, saving the template again would lose the setting for good.
  EXPECT_EQ(q->GetProp("Active"), Value(true));

  report::TfrReport back;
  back.LoadFromString(away.SaveToString());
  auto* reopened = dynamic_cast<TzalFRZDAQuery*>(back.FindObject("Query1"));
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(reopened->DataSet()->Active());
  EXPECT_EQ(reopened->GetProp("RecordCount"), Value(int64_t(4)));
}

// The first text gives ids 3 and 4, the refused one would give all four rows. The row count of the
// saved copy therefore tells which of the two texts was stored.
TEST_F(ZDAObjectTest, AnOpenQueryKeepsTheTextItRunsWhenANewOneIsRefused) {
  auto* query = AddQuery("select * from goods where id > 2");
  query->SetProp("Active", true);
  EXPECT_THROW(query->SetProp("SQL", std::string("select * from goods")), std::exception);
  EXPECT_EQ(query->GetProp("SQL"), Value(std::string("select * from goods where id > 2")));
  report::TfrReport copy;
  copy.LoadFromString(report.SaveToString());
  auto* stored = dynamic_cast<TzalFRZDAQuery*>(copy.FindObject(query->Name));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->GetProp("RecordCount"), Value(int64_t(2)));
  query->SetProp("Active", false);
  query->SetProp("SQL", std::string("select * from goods"));
  query->SetProp("Active", true);
  EXPECT_EQ(query->GetProp("RecordCount"), Value(int64_t(4)));
}

// A report over two queries, master and detail, printed: Russian column names and values, a memo,
// three decimals, dates; a master row without detail rows and a query without rows print nothing of
// their own.
TEST_F(ZDAObjectTest, AReportOverMasterAndDetailQueriesPrintsEveryRowAsStored) {
  using report::W;
  // Goods 0002 gets no movements, so its line must appear with no detail below it. Only 0001 has a
  // note, and that note contains a line break which has to survive printing.
  inst.Table(inst.ent, "sklad", {{"CODE", 'C', 4, 0}, {"NAME", 'C', 30, 0}, {"NOTE", 'M', 10, 0}},
             {{"0001", W("Гвозди «ёлка»"), W("Хранить\r\nв сухом месте")}, {"0002", W("Шурупы"), ""},
              {"0003", W("Болты"), ""}});
  // The two movements of 0001 are stored with the later date first, so the printed order proves
  // that the query's own sorting was applied.
  inst.Table(inst.ent, "dvig", {{"CODE", 'C', 4, 0}, {"QTY", 'N', 12, 3}, {"DDATE", 'D', 8, 0}},
             {{"0001", "1.125", "20261231"}, {"0001", "-0.001", "20260101"}, {"0003", "1234567.5", "20240229"}});
  auto* goods = AddQuery(W("select CODE as КОД, NAME as ИМЯ, NOTE as ПРИМ from sklad order by КОД"));
  goods->SetProp("Name", std::string("Goods"));
  auto* moves = AddQuery(W("select QTY as КОЛ, DDATE as ДАТА from dvig where CODE = :КОД order by ДАТА"));
  moves->SetProp("Name", std::string("Moves"));
  moves->SetProp("MasterSource", std::string("Goods"));
  // The left side is the detail query's parameter and the right side the master's field. Both are
  // called КОД here, so for each goods row the movements are read again with that row's code.
  moves->SetProp("MasterFields", W("КОД=КОД"));
  auto* none = AddQuery(W("select * from sklad where CODE = \"9999\""));
  none->SetProp("Name", std::string("None"));

  page->Caption = "~";  // the data page is not shown
  report::TfrPage* body = report.AddPage();
  body->Height = 2000;
  // Bands refer to the engine's data set, so the name is the query's own with an underscore in
  // front, after the DialogForm prefix.
  body->AddBand(report::BandType::MasterData, "Master", 10, 20, "DialogForm._Goods");
  body->AddMemo("Name", 0, 10, 300, 20, W("[Goods.\"ИМЯ\"]|[Goods.\"ПРИМ\"]"));
  body->AddBand(report::BandType::DetailData, "Detail", 40, 20, "DialogForm._Moves");
  body->AddMemo("Move", 0, 40, 300, 20, W("[Moves.\"КОЛ\"] [Moves.\"ДАТА\"]"));
  body->AddBand(report::BandType::ReportSummary, "Summary", 70, 20);
  // A field of a query without rows gives an empty text, so just the word after the bracket is
  // printed.
  body->AddMemo("Empty", 0, 70, 300, 20, "[None.\"CODE\"]empty");
  body->AddBand(report::BandType::DetailData, "NoRows", 100, 20, "DialogForm._None");
  body->AddMemo("NoRow", 0, 100, 300, 20, "no row");

  // The desktop's Russian conventions.
  const data::FormatSettings saved = data::DefaultFormatSettings();
  // These settings are shared by the whole process, so the previous ones were copied first.
  data::DefaultFormatSettings().decimalSeparator = ',';
  data::DefaultFormatSettings().dateSeparator = '.';
  data::DefaultFormatSettings().shortDateFormat = "dd.mm.yyyy";
  const bool prepared = report.RunPreparation();
  // Put back before the assertion, because a failed ASSERT leaves the test at once and the changed
  // settings would reach the tests that follow.
  data::DefaultFormatSettings() = saved;
  ASSERT_TRUE(prepared) << (boxes.empty() ? "" : boxes.front());
  std::vector<std::string> printed;
  for (int p = 0; p < report.PreparedPages.Count(); ++p)
    for (const auto& o : report.PreparedPages.LoadObjects(p)) printed.push_back(base::cp1251ToUtf8(report::JoinLines(o->Memo)));
  // Numbers keep the decimals they have: 1234567.5 prints as 1234567,5 without being filled up to
  // the column's three places. The date order puts 01.01.2026 before 31.12.2026, and the band over
  // the empty query adds nothing.
  EXPECT_EQ(printed, (std::vector<std::string>{"Гвозди «ёлка»|Хранить\r\nв сухом месте", "-0,001 01.01.2026",
                                               "1,125 31.12.2026", "Шурупы|", "Болты|", "1234567,5 29.02.2024",
                                               "empty"}));
  EXPECT_TRUE(boxes.empty());
}

// A query the server cannot read, met when the designer previews the report again: one box names
// the query and says why in Russian, and no preview comes, also none of the rows read before.
TEST_F(ZDAObjectTest, AQueryWithASyntaxErrorShowsItsBoxAndNoPreview) {
  auto* query = AddQuery("select * from goods");
  page->Caption = "~";
  report::TfrPage* body = report.AddPage();
  body->AddBand(report::BandType::MasterData, "Master", 10, 20, "DialogForm._Query1");
  body->AddMemo("Name", 0, 10, 300, 20, "[Query1.\"NAME\"]");
  report::TfrDesignerForm designer(report);
  int previews = 0;
  // Counting stands in for the preview window. The first, working preview must raise the count to
  // one, which makes the unchanged count after the error meaningful.
  designer.PreviewShown = [&](report::TfrReport&) { ++previews; };
  designer.Preview();
  ASSERT_EQ(previews, 1);
  // The query is closed first because an open one refuses a new text.
  query->SetProp("Active", false);
  query->SetProp("SQL", std::string("select * fro goods where"));
  designer.Preview();
  EXPECT_EQ(previews, 1) << "no preview after the failure";
  ASSERT_EQ(boxes.size(), 1u);
  const std::string box = base::cp1251ToUtf8(boxes[0]);
  EXPECT_EQ(box.rfind("При открытии Query1 возникла ошибка:\r\n", 0), 0u) << box;
  // Everything after the first line break is the reason, separate from the fixed first line that
  // names the query.
  const std::string reason = box.substr(box.find('\n') + 1);
  // In UTF-8 the Russian letters begin with byte 0xD0 or 0xD1, so a reason written purely in ASCII
  // fails here.
  EXPECT_TRUE(std::any_of(reason.begin(), reason.end(), [](char c) { return uint8_t(c) >= 0xD0; }))
      << "the reason in Russian: " << reason;

  // The same template as stored and loaded again.
  report::TfrReport loaded;
  loaded.LoadFromString(report.SaveToString());
  report::TfrDesignerForm second(loaded);
  second.PreviewShown = [&](report::TfrReport&) { ++previews; };
  second.Preview();
  EXPECT_EQ(previews, 1);
  ASSERT_EQ(boxes.size(), 2u);
  // The text must equal that of the first box, so a template that was saved and loaded reports the
  // error in the same words.
  EXPECT_EQ(base::cp1251ToUtf8(boxes[1]), box);
}

TEST_F(ZDAObjectTest, TypeTableHasElevenTypesAndMacro) {
  EXPECT_EQ(ZDAParamTypeNames().size(), 12u);
  EXPECT_EQ(ZDAParamTypeNames()[11], "Macro");
  struct Case {
    data::FieldType type;
    int index;
  };
  // The last valid index is 11, Macro, which stands for Unknown. A type that is not in the table,
  // such as Blob, gives 12, one past the end, so a caller must check the index before using it on
  // the names.
  for (Case c : {Case{data::FieldType::String, 8}, {data::FieldType::Currency, 2}, {data::FieldType::Integer, 5},
                 {data::FieldType::Unknown, 11}, {data::FieldType::Blob, 12}})
    EXPECT_EQ(ZDAParamTypeIndex(c.type), c.index) << data::FieldTypeName(c.type);
}

// Works through the editor as a user would, with one parameter that starts with an expression and
// one that starts with the master's value, and swaps the two. The results are read after the form
// is closed and destroyed.
TEST_F(ZDAObjectTest, ParameterEditorOffersTheTypesAndSwitchesTheSourceOfAValue) {
  auto* query = AddQuery("select * from goods where id > :minid and name = :nm");
  data::Param& nm = query->DataSet()->GetParams().ParamByName("nm");
  nm.DataType = data::FieldType::Blob;  // outside the table
  query->SetTakesExpression(query->DataSet()->GetParams().ParamByName("minid"), true);
  query->SetParamExpression(query->DataSet()->GetParams().ParamByName("minid"), "2");
  {
    TzalFRZDAParamsForm form(*query);
    EXPECT_EQ(form.TypeCB->count(), 12);
    EXPECT_EQ(form.ParamsLB->count(), 2);
    EXPECT_TRUE(form.ValueRB->isChecked());
    EXPECT_EQ(form.ValueE->text(), "2");
    form.ParamsLB->setCurrentRow(1);
    EXPECT_EQ(form.TypeCB->currentIndex(), -1) << "a type outside the table shows none";
    EXPECT_TRUE(form.AssignRB->isChecked());
    EXPECT_FALSE(form.ValueE->isEnabled());
    form.ValueRB->click();
    form.ValueE->setText("'Nails'");
    form.TypeCB->setCurrentIndex(8);
    // Setting the index in code does not send activated, which Qt keeps for a choice made by the
    // user, so the test sends it by hand.
    emit form.TypeCB->activated(8);
    // Moving to the other parameter must not lose what was just entered for nm; the checks after
    // the form closes look for it.
    form.ParamsLB->setCurrentRow(0);
    form.AssignRB->click();
    form.done(QDialog::Accepted);
  }
  EXPECT_EQ(nm.DataType, data::FieldType::String);
  EXPECT_EQ(query->ParamExpression(nm), "'Nails'");
  // One expression remains, that of nm. Choosing the master as the source for minid removed its
  // expression 2.
  EXPECT_EQ(query->ParamExpressions.size(), 1u) << "minid now takes the master's value";

  TzalFRZDADataSet source;
  source.SetProp("DSName", std::string("Orders"));
  TzalFRZDAParamsForm sourceForm(source);
  EXPECT_EQ(sourceForm.TypeCB->count(), 11) << "no Macro for a data source";
}

// The same steps run twice, closed first with Cancel and then with OK. Cancel has to come first:
// the second pass expects to find the link gname=NAME again, which holds just if the first pass
// changed nothing.
TEST_F(ZDAObjectTest, LinkEditorMovesNamesIntoLinksAndCancelKeepsTheOldOnes) {
  auto* master = AddQuery("select * from goods");
  master->SetProp("Active", true);
  auto* detail = AddQuery("select * from goods where id = :gid and name = :gname");
  detail->SetProp("MasterSource", master->Name);
  detail->SetProp("MasterFields", std::string("gname=NAME"));
  auto names = [](QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
  };
  for (int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
    TzalFRZDAFieldsLinkForm form(*master->DataSet(), *detail->DataSet());
    EXPECT_EQ(form.windowTitle(), "Query2 -> Query1");
    // Names that already take part in a link are left out of both lists, so gname and NAME are
    // missing and one free name remains on each side.
    EXPECT_EQ(names(form.DetailL), (std::vector<std::string>{"gid"}));
    EXPECT_EQ(names(form.MasterL), (std::vector<std::string>{"ID"}));
    form.DetailL->setCurrentRow(0);
    EXPECT_FALSE(form.AddB->isEnabled());
    form.MasterL->setCurrentRow(0);
    // Setting the row in code sends no click, so the signal is sent by hand to act as the mouse
    // would.
    emit form.MasterL->itemClicked(form.MasterL->item(0));
    ASSERT_TRUE(form.AddB->isEnabled());
    form.AddB->click();
    EXPECT_TRUE(names(form.DetailL).empty());
    EXPECT_TRUE(names(form.MasterL).empty());
    EXPECT_EQ(names(form.JoinL), (std::vector<std::string>{"gname -> NAME", "gid -> ID"}));
    if (result == QDialog::Accepted) {
      // Clearing the links returns their names to the lists, after which gid is linked to ID
      // alone. The stored text can then be gid=ID just if the old gname link is really gone.
      form.ClearB->click();
      EXPECT_EQ(names(form.MasterL), (std::vector<std::string>{"ID", "NAME"}));
      form.DetailL->setCurrentRow(0);
      form.MasterL->setCurrentRow(0);
      // A disabled button ignores click(), so it is enabled here directly; how a selection enables
      // it was checked above.
      form.AddB->setEnabled(true);
      form.AddB->click();
    }
    form.done(result);
    EXPECT_EQ(detail->GetProp("MasterFields"),
              Value(std::string(result == QDialog::Accepted ? "gid=ID" : "gname=NAME")));
  }
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// Russian parameter names and a date over the editors; a link whose parameter the query no longer
// has is told in Russian when the link editor closes with OK, when the detail opens and when a
// script names it.
TEST_F(ZDAObjectTest, RussianParametersAndALinkToAParameterGoneAreToldInRussian) {
  using report::W;
  // Only the second row meets both conditions, a date from 01.03.2024 on and the name Шурупы, so
  // one row proves that both parameters arrived.
  inst.Table(inst.ent, "sales", {{"ID", 'N', 5, 0}, {"DT", 'D', 8, 0}, {"NAME", 'C', 20, 0}},
             {{"1", "20240201", W("Гвозди")}, {"2", "20240301", W("Шурупы")}});
  auto* master = AddQuery("select * from sales");
  master->SetProp("Active", true);
  auto* detail = AddQuery(W("select * from sales where dt >= :дата and name = :имя"));
  data::Param& date = detail->DataSet()->GetParams().ParamByName(W("дата"));
  date.DataType = data::FieldType::Date;
  detail->SetTakesExpression(date, true);
  // The value is a quoted text in day, month, year order and has to become a date because the
  // parameter's type is Date.
  detail->SetParamExpression(date, "'01.03.2024'");
  // The query writes the name in small letters and it is looked up in capitals, so case must be
  // ignored for Russian letters as well.
  data::Param& name = detail->DataSet()->GetParams().ParamByName(W("ИМЯ"));
  name.DataType = data::FieldType::String;
  detail->SetTakesExpression(name, true);
  detail->SetParamExpression(name, W("'Шурупы'"));
  detail->SetProp("Active", true);
  EXPECT_EQ(detail->GetProp("RecordCount"), Value(int64_t(1)));
  detail->SetProp("Active", false);
  {
    TzalFRZDAParamsForm form(*detail);
    ASSERT_EQ(form.ParamsLB->count(), 2);
    EXPECT_EQ(form.ParamsLB->item(0)->text(), QString::fromUtf8("дата"));
    EXPECT_EQ(form.TypeCB->currentText(), "Date");
    EXPECT_EQ(form.ValueE->text(), "'01.03.2024'");
    form.ParamsLB->setCurrentRow(1);
    EXPECT_EQ(form.ValueE->text(), QString::fromUtf8("'Шурупы'"));
  }

  const std::string gone = W("Параметр 'пропал' не найден");
  detail->SetProp("MasterSource", master->Name);
  // One link per line. The first names a parameter the query has, the second one it lacks, and the
  // record keeps both.
  detail->SetProp("MasterFields", W("имя=NAME\r\nпропал=ID"));
  {
    TzalFRZDAFieldsLinkForm form(*master->DataSet(), *detail->DataSet());
    ASSERT_EQ(form.JoinL->count(), 2);
    EXPECT_EQ(form.JoinL->item(1)->text(), QString::fromUtf8("пропал -> ID"));
    // Of the two real parameters имя is already linked, so дата alone is still on offer.
    EXPECT_EQ(form.DetailL->count(), 1);
    form.done(QDialog::Accepted);
    EXPECT_EQ(boxes, std::vector<std::string>{gone});
  }
  try {
    detail->SetProp("Active", true);
    ADD_FAILURE() << "opened with a link to a parameter it lacks";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), gone);
  }
  report::TfrEngine engine(report);
  try {
    // The name is again an expression with its own quotes. The script has to get the same message
    // as the user of the editor and the code that opens the query.
    detail->CallMethod("SETINDEXPROPERTY", report::MethodArgs{{"'Params'", W("'пропал'"), "1"}, &engine});
    ADD_FAILURE() << "a script set a parameter the query lacks";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), gone);
  }
}

// A link made with the keyboard alone: a line chosen with the arrow keys in each list enables
// "Добавить" as a click does (it stayed disabled, and the window could not be used without a mouse).
TEST_F(ZDAObjectTest, LinkEditorAddsALinkChosenWithTheKeyboard) {
  auto* master = AddQuery("select * from goods");
  master->SetProp("Active", true);
  auto* detail = AddQuery("select * from goods where id = :gid");
  detail->SetProp("MasterSource", master->Name);
  TzalFRZDAFieldsLinkForm form(*master->DataSet(), *detail->DataSet());
  form.show();
  form.activateWindow();
  // Key presses depend on focus, and focus works only in an active window, so the test waits for
  // the window system here.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.DetailL->setFocus();
  QTest::keyClick(form.DetailL, Qt::Key_Down);
  EXPECT_FALSE(form.AddB->isEnabled()) << "no master field chosen yet";
  form.MasterL->setFocus();
  QTest::keyClick(form.MasterL, Qt::Key_Down);
  ASSERT_NE(form.MasterL->currentItem(), nullptr);
  // The field is read from the list instead of being written into the test, so the check does not
  // depend on which line the arrow key selects.
  const std::string field = form.MasterL->currentItem()->text().toStdString();
  ASSERT_TRUE(form.AddB->isEnabled());
  form.AddB->setFocus();
  QTest::keyClick(form.AddB, Qt::Key_Space);
  ASSERT_EQ(form.JoinL->count(), 1);
  EXPECT_EQ(form.JoinL->item(0)->text().toStdString(), "gid -> " + field);
  EXPECT_EQ(form.DetailL->count(), 0);
  // The new link used up the chosen pair, so the button has to go back to disabled until another
  // pair is chosen.
  EXPECT_FALSE(form.AddB->isEnabled());
}

TEST_F(ZDAObjectTest, XmlFormCarriesParametersAsPropdataAndDSNameAsText) {
  auto* query = AddQuery("select * from goods where id > :minid");
  data::Param& minid = query->DataSet()->GetParams().ParamByName("minid");
  minid.DataType = data::FieldType::Integer;
  query->SetTakesExpression(minid, true);
  query->SetParamExpression(minid, "[Limit]+1");
  auto* source = page->Add(std::make_unique<TzalFRZDADataSet>());
  source->SetProp("DSName", std::string("App.Orders"));

  using namespace std::string_literals;
  // The literal is split wherever a hex escape is followed by a letter such as D, f or E, which
  // the compiler would otherwise read as more hex digits. The s suffix keeps the zero bytes at the
  // end, which a plain C string would cut off.
  const std::string record = "\x06Params\x0E\x01\x04Name\x06\x05minid\x08"
                             "DataType\x07\x09"
                             "ftInteger\x0A"
                             "Expression\x06\x09[Limit]+1\x00\x00"s;
  EXPECT_EQ(ZDAParamsPropData({{"minid", data::FieldType::Integer}}, {{"minid", "[Limit]+1"}}), record);
  std::string hex;
  // The loop variable is unsigned so that a byte above 0x7F would print as two digits instead of a
  // sign-extended value that does not fit the buffer.
  for (unsigned char c : record) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", c);
    hex += two;
  }
  const std::string xml = report.SaveToXml();
  EXPECT_NE(xml.find("Propdata=\"" + hex + "\""), std::string::npos) << xml;
  // A script source without a session gives no parameters: no Propdata, DSName as plain text.
  const size_t at = xml.find("DSName=\"App.Orders\"");
  ASSERT_NE(at, std::string::npos) << xml;
  // The search starts at the opening bracket of the source's own element, because the query's
  // element has a Propdata that would otherwise be found.
  EXPECT_EQ(xml.find("Propdata", xml.rfind('<', at)), std::string::npos);

  // A long expression takes the long-string form (a 32-bit length).
  const std::string longText(300, 'x');
  const std::string longRecord = ZDAParamsPropData({{"p", data::FieldType::Unknown}}, {{"p", longText}});
  EXPECT_NE(longRecord.find("\x07\x09"s + "ftUnknown"), std::string::npos);
  // The length 300 is 0x012C, written with the low byte first as 2C 01 00 00.
  EXPECT_NE(longRecord.find("\x0C\x2C\x01\x00\x00"s + longText), std::string::npos);
}

// The objects store a data set that needs a session pointer, while the report knows just a number.
// The neighbour function translates one into the other, and here it knows the number 7 alone.
TEST_F(ZDAObjectTest, ScriptDataSetsGetTheSessionOfTheReportsHandleId) {
  DynVMSession session{};
  GetReportNeighbours().vmSession = [&](int32_t id) { return id == 7 ? &session : nullptr; };
  auto* object = page->Add(std::make_unique<TzalFRZDADataSet>());
  object->SetProp("DSName", std::string("Orders"));
  object->SetVMHandle(7);
  EXPECT_EQ(object->DataSet()->VMHandle, &session);
  // Changing DSName creates another data set, which would lose the session if the handle were not
  // applied again.
  object->SetProp("DSName", std::string("Other.Orders"));
  EXPECT_EQ(object->DataSet()->VMHandle, &session) << "a new data set gets the session too";
  object->SetVMHandle(8);
  EXPECT_EQ(object->DataSet()->VMHandle, nullptr) << "an id of no live session gives none";

  report::TfrReport loaded;
  // Set before the load, so that the data sets created while reading the record can already be
  // given their session.
  loaded.VMHandle = 7;
  loaded.LoadFromString(report.SaveToString());
  auto* read = dynamic_cast<TzalFRZDADataSet*>(loaded.FindObject(object->Name));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->DataSet()->VMHandle, &session);
  // The function refers to a local variable of this test and must not stay behind.
  GetReportNeighbours().vmSession = nullptr;
}

TEST_F(ZDAObjectTest, FieldsEditorKeepsTheChosenColumnsAndReopens) {
  auto* query = AddQuery("select * from goods");
  query->SetProp("Active", true);
  bool lookupOffered = true;
  // The hook runs in place of the dialog's own loop and works its buttons. The data set must be
  // closed by then, and EditProperty has to open it again afterwards.
  ui::setModalHook([&](QDialog& dialog) {
    auto& editor = static_cast<report::TfrDBFieldsEditorForm&>(dialog);
    EXPECT_FALSE(query->DataSet()->Active()) << "closed while edited";
    lookupOffered = editor.NewB->isEnabled();
    // Add fills the list with the columns of the table, and removing the first line leaves NAME
    // alone.
    editor.AddB->click();
    editor.FieldsL->setCurrentRow(0);  // ID
    editor.DeleteB->click();
    editor.done(QDialog::Accepted);  // OK applies the list
    return std::optional<int>(editor.result());
  });
  EXPECT_TRUE(query->EditProperty("FIELDS"));
  ui::setModalHook(nullptr);
  EXPECT_FALSE(lookupOffered) << "the data set makes its fields anew at every open";
  EXPECT_TRUE(query->DataSet()->Active()) << "open again";
  // The list carries a space on both sides of a name, so a search for a name between spaces cannot
  // match part of a longer one.
  EXPECT_EQ(query->DataSet()->FieldNameList(), " NAME ");
  EXPECT_EQ(query->GetProp("FieldCount"), Value(int64_t(1)));
}

TEST_F(ZDAObjectTest, DesignerPageShowsEachObjectsPicture) {
  auto* source = page->Add(std::make_unique<TzalFRZDADataSet>());
  source->SetProp("DSName", std::string("Orders"));
  source->x = 40;
  source->y = 40;
  source->dx = source->dy = 40;
  report::TfrDesignerForm form(report);
  form.SetCurrentPage(int(report.Pages.size()) - 1);
  auto* canvas = static_cast<report::TfrDesignPage*>(static_cast<QScrollArea*>(form.Tabs->currentWidget())->widget());
  // The object stands at 40, 40 and its picture starts two pixels further in, so bitmap pixel 12,
  // 9 appears at 54, 51 of the canvas.
  const QImage picture = canvas->grab().toImage();
  const QImage* bitmap = report::frFindBitmap("FR_ZDADATASOURCE");
  ASSERT_TRUE(bitmap);
  // The drum's body, where the picture lies inside the outline.
  EXPECT_EQ(picture.pixelColor(40 + 2 + 12, 40 + 2 + 9), bitmap->pixelColor(12, 9));
  EXPECT_EQ(bitmap->pixelColor(12, 9), QColor(0xA0, 0xC0, 0xF0));
  EXPECT_EQ(bitmap->pixelColor(0, 0).alpha(), 0) << "transparent around";
  EXPECT_TRUE(report::frFindBitmap("FR_ZDAQUERY"));
  // From here on the bitmap pointer taken above must not be used.
  UnRegisterZDADataSetObjects();
  EXPECT_FALSE(report::frFindBitmap("FR_ZDADATASOURCE")) << "freed with the registration";
  // Registered again so that TearDown finds the registration it is going to remove.
  RegisterZDADataSetObjects();
}

}  // namespace
}  // namespace zorv
