// The program's data set over TRowTable script objects of a real VM session: its table-style
// properties, speed mode, the filter handed to the script object, master/detail ranges, lookup by
// seek and bookmark comparison by keys.
#include <QApplication>
#include <functional>

#include "platform/base/dates.h"
#include "program/forms/NewDatasetExe.h"
#include "scriptrows.h"
#include "scriptsession.h"

namespace zorv {
namespace {

using data::Value;
using testing::ScriptColumn;

// The rows and the expected answers both build their dates here from a Julian day number, so they
// can be compared as Values directly.
Value Day(int y, int m, int d) { return data::Date{base::julianFromYmd(y, m, d)}; }

// Runs `call` and answers the message of the data set's error it raised ("" when none).
std::string ErrorOf(const std::function<void()>& call) {
  // Only EApolloError is turned into text. Any other exception passes through and fails the test,
  // so "" means the call returned normally.
  try {
    call();
  } catch (const EApolloError& e) {
    return e.what();
  }
  return {};
}

// Keeps the data sets and binders of one test alive until its end. Tests work through references
// from Dataset() and may put several data sets over one script object.
class ProgramDatasets : public testing::ScriptSessionTest {
protected:
  void SetUp() override {
    ScriptSessionTest::SetUp();
    Load("rowtable");
  }
  // The session goes last, because data sets and binders hold handles of script objects that live
  // in it.
  void TearDown() override {
    datasets.clear();
    binders.clear();
    ScriptSessionTest::TearDown();
  }
  int32_t Table(const std::vector<ScriptColumn>& columns, const std::vector<std::vector<Value>>& rows) {
    int32_t obj = testing::NewRowTable(columns, rows);
    objects.push_back(obj);
    return obj;
  }
  // Codes 1 2 3 5 4 7 in record order.
  int32_t People() {
    // Codes 5 and 4 stand in records 4 and 5, so record order and code order differ. "beta" and
    // "Beta" differ only in case, so UPPER(NAME) gives them equal keys. The tests below rely on
    // both.
    return Table({{"CODE", 'N', 4, 0, {}}, {"NAME", 'C', 20, 0, {}}, {"DAY", 'D', 8, 0, {}}},
                 {{int64_t(1), std::string("Alpha"), Day(2024, 1, 15)},
                  {int64_t(2), std::string("beta"), Day(2024, 2, 1)},
                  {int64_t(3), std::string("Gamma"), Day(2023, 5, 5)},
                  {int64_t(5), W("Иван"), Day(2024, 12, 31)},
                  {int64_t(4), std::string("Beta"), Day(2022, 1, 1)},
                  {int64_t(7), std::string("Delta"), Day(2021, 7, 7)}});
  }
  // A data set of the program over the object, with a binder; opened unless asked otherwise.
  TZorvDatasetExe& Dataset(int32_t obj, bool open = true) {
    // The binder has no owner, and the data set gets only its bare pointer, so the `binders`
    // vector has to keep it alive. Binder and data set carry the same object handle.
    auto binder = std::make_unique<TBObject>(nullptr);
    binder->xbsClassName = "TRowTable";
    binder->xbsClassPointer = obj;
    binder->SetActive(true);
    auto ds = std::make_unique<TZorvDatasetExe>();
    ds->xbsClassPointer = obj;
    ds->xbsClassName = "TRowTable";
    ds->SetBObject(binder.get());
    // Opening comes after the handle and the binder are set, since it is the script object that
    // supplies the rows.
    if (open) ds->Open();
    binders.push_back(std::move(binder));
    datasets.push_back(std::move(ds));
    // The vector holds pointers, so this reference stays valid when later calls add more data
    // sets.
    return *datasets.back();
  }
  static int64_t Code(data::DataSet& ds) { return ds.FieldByName("CODE").AsInteger(); }
  // Walks the whole data set and leaves it at the end. A test that also checks the current record
  // must do so before calling this, or move again afterwards.
  static std::vector<std::string> Column(data::DataSet& ds, const char* field) {
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(field).AsString());
    return out;
  }
  static std::string Log(int32_t obj) { return xbsCallText(obj, "TakeLog"); }

  std::vector<std::unique_ptr<TZorvDatasetExe>> datasets;  // before the binders: they leave them
  std::vector<std::unique_ptr<TBObject>> binders;
};

TEST_F(ProgramDatasets, FormsOfTheProgramMakeThisClass) {
  TZorvDatasetExe::RegisterAsTZorvDataset();
  std::unique_ptr<ui::Component> made(ui::createComponent("TZorvDataset", nullptr, nullptr));
  // The cast looks at the real class of what was made. The name alone would prove nothing, because
  // the base class goes by the same one.
  auto* ds = dynamic_cast<TZorvDatasetExe*>(made.get());
  ASSERT_NE(ds, nullptr);
  const ui::ClassInfo& ci = ds->classInfo();
  for (const char* name : {"ControlName", "Exclusive", "ExtraIndexes", "FetchCount", "IndexDefs", "SpeedMode",
                           "MasterFields", "MasterSource", "xbsClassPointer", "IndexName"})
    EXPECT_NE(ci.findProperty(name), nullptr) << name;
  EXPECT_TRUE(ci.findProperty("ControlName")->readOnly());
  // Registers the base class under the name again, because the class registry outlives this test
  // and others may create a TZorvDataset.
  ui::registerClass(TZorvDataset::staticClassInfo());

  // ControlName is the name of the component standing for the bound script object.
  EXPECT_EQ(ds->ControlName(), "");
  TZorvDatasetExe& bound = Dataset(People(), false);
  // The name is given after the binder was attached, so ControlName has to read it from the binder
  // when asked instead of keeping a copy.
  bound.BObject()->setName("boGoods");
  EXPECT_EQ(bound.ControlName(), "boGoods");
}

TEST_F(ProgramDatasets, FetchCacheAndExclusiveWaitForAClosedTable) {
  int32_t obj = People();
  TZorvDatasetExe& ds = Dataset(obj, false);
  EXPECT_EQ(ds.FetchCount(), 50);
  EXPECT_EQ(ds.Cache().entries.size(), 50u);
  ds.SetFetchCount(0);
  EXPECT_EQ(ds.FetchCount(), 1) << "no entries at all is one";
  EXPECT_EQ(ds.Cache().entries.size(), 1u);
  EXPECT_EQ(ds.Cache().current, -1);
  // A negative count is raised to 1 just as zero is, so the cache has at least one entry.
  ds.SetFetchCount(-5);
  EXPECT_EQ(ds.FetchCount(), 1);
  ds.SetExclusive(true);
  ds.Open();
  EXPECT_EQ(ErrorOf([&] { ds.SetFetchCount(10); }), "Cannot perform this operation on an open table");
  EXPECT_EQ(ErrorOf([&] { ds.SetExclusive(false); }), "Cannot perform this operation on an open table");
  // Exclusive is already true from before the open. The setter must therefore compare the values
  // before it checks for an open table, or this call would raise too.
  EXPECT_EQ(ErrorOf([&] { ds.SetExclusive(true); }), "") << "the same value changes nothing";
  // The refused SetFetchCount(10) must leave the count that was in force before it.
  EXPECT_EQ(ds.FetchCount(), 1);
  ds.Close();
  ds.SetFetchCount(3);
  EXPECT_EQ(ds.Cache().entries.size(), 3u);
}

TEST_F(ProgramDatasets, SpeedModeAsksTheScriptObject) {
  int32_t obj = People();
  TZorvDatasetExe& ds = Dataset(obj);
  ds.First();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.TableBof(), ds.Bof()) << "outside speed mode: the data set's own flag";
  ds.SpeedMode = true;
  xbsCall(obj, "GoTop");
  // Skipping back from the first record raises the object's BOF. These calls go straight to the
  // object, so the data set knows nothing of the move and its own flags cannot give the answer.
  xbsCall(obj, "Skip", {XbsArg::Int(-1)});
  EXPECT_TRUE(ds.TableBof()) << "in speed mode the object's BOF";
  xbsCall(obj, "GoBottom");
  xbsCall(obj, "Skip", {XbsArg::Int(1)});
  EXPECT_TRUE(ds.TableEof()) << "the object's EOF";
  EXPECT_FALSE(ds.Eof()) << "the data set did not move";

  // An append in speed mode: the object appends and stands on the new record, the data set
  // stays in browse and on its record.
  const int count = ds.RecordCount();
  // Taken before the append, because the data set must still show this record after the object has
  // moved to the new one.
  const int64_t shown = Code(ds);
  xbsCall(obj, "SetLog", {XbsArg::Bool(true)});
  EXPECT_TRUE(ds.TableAppend());
  EXPECT_EQ(Log(obj), "AppendRecord;");
  EXPECT_TRUE(ds.AppendPending());
  EXPECT_EQ(ds.State(), data::DataSetState::Browse) << "no insert state in speed mode";
  EXPECT_EQ(Code(ds), shown);
  // With the six rows of People, the count and the record number are both 7 after the append.
  EXPECT_EQ(xbsCall(obj, "Count"), count + 1);
  EXPECT_EQ(xbsCall(obj, "RecNo"), count + 1);
  // The object refuses: nothing pending after a close.
  ds.Close();
  ds.Open();
  ds.SpeedMode = true;
  xbsCall(obj, "SetAppendAnswer", {XbsArg::Int(-1)});
  EXPECT_FALSE(ds.TableAppend());
  EXPECT_FALSE(ds.AppendPending());
  // The earlier append survived the close, so the object still has seven records, and the refused
  // one added none.
  EXPECT_EQ(xbsCall(obj, "Count"), count + 1);
  // The refusal is lifted first, so the next failure can only come from ReadOnly.
  xbsCall(obj, "SetAppendAnswer", {XbsArg::Int(0)});
  ds.ReadOnly = true;
  // Speed mode is still on here, so the read-only check guards that path too. It raises, whereas a
  // refusal by the object only answers false.
  EXPECT_EQ(ErrorOf([&] { ds.TableAppend(); }), "Cannot modify a read-only data set");
  ds.ReadOnly = false;
  ds.SpeedMode = false;
  EXPECT_TRUE(ds.TableAppend());
  EXPECT_EQ(ds.State(), data::DataSetState::Insert) << "outside speed mode the framework's append";
  // Drops the unposted record, so that the data set does not reach the teardown in the insert
  // state.
  ds.Cancel();
}

TEST_F(ProgramDatasets, FilterGoesToTheScriptObject) {
  int32_t obj = People();
  xbsCall(obj, "SetRealFilter", {XbsArg::Bool(true)});
  TZorvDatasetExe& ds = Dataset(obj);
  // Setting the text only stores it. The rows are narrowed once SetFiltered(true) puts it in
  // force.
  ds.SetFilterText("CODE > 2 .AND. DAY > STOD(\"20220101\")");
  EXPECT_EQ(Column(ds, "CODE").size(), 6u) << "not filtered yet";
  ds.SetFiltered(true);
  // CODE > 2 keeps 3, 5, 4 and 7. The date test then drops 4, whose day is exactly 20220101 and so
  // not greater, and 7, which is from 2021. The rest come in record order.
  EXPECT_EQ(Column(ds, "CODE"), (std::vector<std::string>{"3", "5"}));
  ds.SetFiltered(false);
  EXPECT_EQ(Column(ds, "CODE").size(), 6u);

  // The log starts only now, so the filter set above does not show up in the check that no refused
  // one was sent.
  xbsCall(obj, "SetLog", {XbsArg::Bool(true)});
  // Three kinds of fault give one message: an expression cut short, a valid one that yields text
  // instead of a logical, and one that names an unknown field.
  for (const char* bad : {"CODE >", "NAME", "NOSUCHFIELD = 1"})
    EXPECT_EQ(ErrorOf([&] { ds.SetScriptFilter(bad); }), "Invalid Query Expression") << bad;
  EXPECT_EQ(Log(obj).find("Filter"), std::string::npos) << "a refused filter never reaches the object";
  // NAME comes padded to its 20 characters, and `=` does not mind the trailing blanks, so both
  // "beta" and "Beta" match.
  ds.SetScriptFilter("UPPER(NAME) = \"BETA\"");
  EXPECT_EQ(Column(ds, "CODE"), (std::vector<std::string>{"2", "4"}));

  ds.SpeedMode = true;
  ds.SetScriptFilter("CODE == 7");
  EXPECT_NE(Log(obj).find("Filter CODE == 7"), std::string::npos) << "speed mode hands it over at once";
  ds.SpeedMode = false;
  ds.SetScriptFilter("");
  EXPECT_EQ(Column(ds, "CODE").size(), 6u);

  // A second data set over the same object, to show that a filter text is checked only when there
  // is an open table to apply it to.
  TZorvDatasetExe& closed = Dataset(obj, false);
  EXPECT_EQ(ErrorOf([&] { closed.SetScriptFilter("CODE >"); }), "") << "a closed table does nothing";
  closed.SetFilterText("CODE >= 5");
  closed.SetFiltered(true);
  closed.Open();
  EXPECT_EQ(Column(closed, "CODE"), (std::vector<std::string>{"5", "7"})) << "set while closed, sent at the open";
}

TEST_F(ProgramDatasets, ExpressionsFieldsAndTheTableFile) {
  TZorvDatasetExe& ds = Dataset(People());
  ds.First();
  // "Alpha" is followed by 15 blanks that fill NAME's 20 characters. Code comparing such a result
  // with plain text has to allow for them.
  EXPECT_EQ(ds.EvaluateExpression("UPPER(NAME)").str(), "ALPHA               ") << "fields keep their width";
  struct Case {
    const char* expression;
    const char* type;
  };
  // The answer is the letter of the result's type, not of a field: CODE = 1 is logical although
  // CODE is numeric. An unknown name and a broken expression both answer U instead of raising.
  for (const Case& c : std::vector<Case>{{"CODE + 1", "N"}, {"NAME", "C"}, {"DAY", "D"}, {"CODE = 1", "L"},
                                         {"NOSUCH", "U"}, {"CODE +", "U"}})
    EXPECT_EQ(ds.ExpressionType(c.expression), c.type) << c.expression;
  // Field names are found whatever their case. An unknown field gives a blank letter and a width
  // of 0, so callers must test for these and not expect an error.
  EXPECT_EQ(ds.FieldTypeLetter("name"), 'C');
  EXPECT_EQ(ds.FieldWidth("Code"), 4);
  EXPECT_EQ(ds.FieldTypeLetter("NOSUCH"), ' ');
  EXPECT_EQ(ds.FieldWidth("NOSUCH"), 0);
  EXPECT_EQ(ds.FilteredCount(), 6);
  ds.SequencedCount = TSequencedCount::scAll;
  EXPECT_EQ(ds.RecordCount(), 6);

  TZorvDatasetExe& file = Dataset(People(), false);
  // An extension is added only where the name has none. The last separator is written as a
  // backslash while the earlier ones stay, so D:/x/y becomes D:/x\y.DBF.
  for (auto [table, name] : std::vector<std::pair<std::string, std::string>>{
           {"C:\\DATA\\goods", "C:\\DATA\\goods.DBF"}, {"goods.dbf", "goods.dbf"}, {"", ""}, {"D:/x/y", "D:/x\\y.DBF"}}) {
    file.SetTableName(table);
    EXPECT_EQ(file.TableFileName(), name) << table;
  }
  // The name left over from the loop is D:/x/y, which is not there.
  EXPECT_FALSE(file.TableFileExists());
}

TEST_F(ProgramDatasets, LookupSeeksUnderTheKeysOrder) {
  int32_t obj = People();
  TZorvDatasetExe& ds = Dataset(obj);
  ds.First();
  ds.Next();
  // Off the first record on purpose: a lookup that ended by going to the top would otherwise pass
  // the position check below.
  ASSERT_EQ(Code(ds), 2);
  EXPECT_EQ(ds.Lookup("CODE", {int64_t(5)}, "NAME"), (std::vector<Value>{W("Иван")}));
  // Several result fields are parted by semicolons, and their values come back in the order asked
  // for, here DAY before CODE, with their own types.
  EXPECT_EQ(ds.Lookup("CODE", {int64_t(7)}, "DAY;CODE"), (std::vector<Value>{Day(2021, 7, 7), int64_t(7)}));
  EXPECT_EQ(ds.Lookup("DAY", {Day(2023, 5, 5)}, "NAME"), (std::vector<Value>{std::string("Gamma")}));
  EXPECT_TRUE(ds.Lookup("CODE", {int64_t(6)}, "NAME").empty()) << "no such key";
  EXPECT_TRUE(ds.Lookup("CODE", {Value{}}, "NAME").empty()) << "a null key finds nothing";
  EXPECT_EQ(Code(ds), 2) << "the data set stays where it was";
  EXPECT_EQ(ds.IndexName(), "") << "the order before the lookup is back";
  // Record order again, with 5 before 4; an order on CODE left behind would give 4 before 5. This
  // check comes last because Column moves the data set.
  EXPECT_EQ(Column(ds, "CODE"), (std::vector<std::string>{"1", "2", "3", "5", "4", "7"}));
}

TEST_F(ProgramDatasets, BookmarksCompareByTheirKeys) {
  int32_t obj = People();
  TZorvDatasetExe& ds = Dataset(obj);
  // Scans for the code and answers an empty bookmark when it is absent. It moves the data set. The
  // marks are taken before an order is set, yet must stay usable under each order tried later.
  auto mark = [&](int code) {
    for (ds.First(); !ds.Eof(); ds.Next())
      if (Code(ds) == code) return ds.GetBookmark();
    return data::Bookmark();
  };
  data::Bookmark b1 = mark(1), b2 = mark(2), b4 = mark(4), b7 = mark(7);
  // 2 lies outside the usual -1, 0 and 1, and says that the two cannot be compared because one
  // bookmark is empty.
  EXPECT_EQ(ds.CompareBookmarks(b1, data::Bookmark()), 2);
  EXPECT_EQ(ds.CompareBookmarks(b4, b2), 1) << "no order: record numbers (5 and 2)";

  ds.SetIndexName("NAME");
  // The comparison works out the key expression of the current order for each bookmark. SetOrdKey
  // decides which expression the object reports for an order, here its second one, NAME.
  xbsCall(obj, "SetOrdKey", {XbsArg::Int(2), XbsArg::Text("UPPER(NAME)")});
  ds.First();
  ds.Next();
  // Computing keys for other records can mean moving to them, so the place is remembered to check
  // that the comparisons return to it.
  data::Bookmark here = ds.GetBookmark();
  EXPECT_EQ(ds.CompareBookmarks(b1, b7), -1) << "ALPHA before DELTA";
  EXPECT_EQ(ds.CompareBookmarks(b7, b1), 1);
  EXPECT_EQ(ds.CompareBookmarks(b4, b2), 1) << "BETA equals beta: by record numbers";
  EXPECT_EQ(ds.CompareBookmarks(b2, b4), -1);
  EXPECT_EQ(ds.CompareBookmarks(b2, b2), 0);
  EXPECT_EQ(ds.GetBookmark(), here) << "the data set goes back";

  ds.SetIndexName("CODE");
  // This key gives 10 for code 2 and 9 for code 7. Compared as texts, "10" would come before "9"
  // and the answer would be -1.
  xbsCall(obj, "SetOrdKey", {XbsArg::Int(1), XbsArg::Text("IIF(CODE == 2, 10, 9)")});
  EXPECT_EQ(ds.CompareBookmarks(b2, b7), 1) << "10 after 9: numbers compare as numbers";
  xbsCall(obj, "SetOrdKey", {XbsArg::Int(1), XbsArg::Text("NOSUCHFUNCTION(CODE)")});
  // Records 2 and 6 give -1, the opposite of the answer just above, so the fallback cannot be
  // mistaken for the numeric key. The failed key raises no error.
  EXPECT_EQ(ds.CompareBookmarks(b2, b7), -1) << "a key that cannot be computed: record numbers";
}

// A detail over lines whose order keys on the master's code.
class MasterDetail : public ProgramDatasets {
protected:
  void SetUp() override {
    ProgramDatasets::SetUp();
    // Two A1 records in a row let a test move the master without changing its key, and C3 has no
    // lines at all.
    master = Table({{"CODE", 'C', 4, 0, {}}, {"NAME", 'C', 10, 0, {}}},
                   {{std::string("A1"), std::string("one")},
                    {std::string("A1"), std::string("again")},
                    {std::string("B2"), std::string("two")},
                    {std::string("C3"), std::string("none")}});
    lines = Table({{"MCODE", 'C', 4, 0, {}}, {"ITEM", 'C', 10, 0, {}}},
                  {{std::string("A1"), std::string("x")},
                   {std::string("B2"), std::string("y")},
                   {std::string("A1"), std::string("z")},
                   {std::string("A1"), std::string("w")}});
  }
  void TearDown() override {
    // `source` is a member and outlives the data sets, which the base teardown destroys, so it
    // must let go of the head first.
    source.SetDataSet(nullptr);
    ProgramDatasets::TearDown();
  }
  // The lines follow the head by CODE, under the order `order` ("": none).
  std::string Link(const std::string& order) {
    head = &Dataset(master);
    detail = &Dataset(lines);
    source.SetDataSet(head);
    if (!order.empty()) detail->SetIndexName(order);
    detail->SetMasterFields("CODE");
    // The range is set when the source is attached, so the order and the master fields have to be
    // in place before. Only this last step is caught; an error in the earlier ones fails the test.
    return ErrorOf([&] { detail->SetMasterSource(&source); });
  }
  int32_t master = 0, lines = 0;
  // Both are borrowed from the `datasets` vector and are null until Link has run.
  TZorvDatasetExe* head = nullptr;
  TZorvDatasetExe* detail = nullptr;
  TDataSource source;
};

TEST_F(MasterDetail, TheDetailFollowsItsMaster) {
  ASSERT_EQ(Link("MCODE"), "");
  TZorvDatasetExe& head = *this->head;
  TZorvDatasetExe& detail = *this->detail;
  head.First();
  EXPECT_TRUE(detail.Scoped());
  // The lines with A1 are records 1, 3 and 4, and they keep record order within the equal key.
  EXPECT_EQ(Column(detail, "ITEM"), (std::vector<std::string>{"x", "z", "w"}));
  detail.First();
  detail.Next();
  // Off the first line on purpose: a range set anew would take the detail back to "x".
  ASSERT_EQ(detail.FieldByName("ITEM").AsString(), "z");

  // Logging starts after the first range is set, so a Scope found in the log can only come from
  // the master's moves below.
  xbsCall(lines, "SetLog", {XbsArg::Bool(true)});
  head.Next();  // the same code: the detail keeps its record
  EXPECT_EQ(detail.FieldByName("ITEM").AsString(), "z");
  EXPECT_EQ(Log(lines).find("Scope"), std::string::npos) << "no scope set again";
  head.Next();
  EXPECT_EQ(Column(detail, "ITEM"), (std::vector<std::string>{"y"}));
  head.Next();
  EXPECT_TRUE(detail.IsEmpty()) << "a master without lines";

  head.First();
  detail.Append();
  EXPECT_EQ(detail.FieldByName("MCODE").AsString(), "A1") << "a new line takes the master's key";
  detail.FieldByName("ITEM").SetAsString("v");
  detail.Post();
  // Three lines of A1 and the new one: the posted record falls inside the range.
  EXPECT_EQ(Column(detail, "ITEM").size(), 4u);

  TDataSource detailSource;
  detailSource.SetDataSet(&detail);
  // The detail already follows the head, so making the head follow the detail would have each move
  // drive the other without end.
  EXPECT_EQ(ErrorOf([&] { head.SetMasterSource(&detailSource); }), "Circular Datasource reference not allowed");

  detail.SetMasterSource(nullptr);
  EXPECT_FALSE(detail.Scoped()) << "without a master the range is gone";
  // Every line is seen again: the four original ones and the one appended.
  EXPECT_EQ(Column(detail, "ITEM").size(), 5u);
}

TEST_F(MasterDetail, RangesNeedAnOrder) {
  EXPECT_EQ(Link(""), "This operation requires an active index order");
}

TEST_F(ProgramDatasets, MasterKeysByTheDetailsKeyExpression) {
  int32_t head = Table({{"NUM", 'N', 6, 0, {}}, {"PRICE", 'N', 8, 2, {}}, {"OK", 'L', 1, 0, {}},
                        {"DAY", 'D', 8, 0, {}}, {"NAME", 'C', 6, 0, {}}},
                       {{int64_t(42), 1.5, true, Day(2024, 3, 7), std::string("ab")}});
  // NUM and PRICE differ in width from the master's fields, which shows whose width the key takes.
  // No rows are needed, since the values come from the master's record.
  int32_t rows = Table({{"NUM", 'N', 5, 0, {}}, {"PRICE", 'N', 9, 2, {}}, {"OK", 'L', 1, 0, {}},
                        {"DAY", 'D', 8, 0, {}}, {"NAME", 'C', 6, 0, {}}},
                       {});
  TZorvDatasetExe& master = Dataset(head);
  TZorvDatasetExe& detail = Dataset(rows);
  TDataSource source;
  source.SetDataSet(&master);
  master.First();
  detail.SetIndexName("NUM");
  detail.SetMasterSource(&source);
  struct Case {
    std::string expression, masterFields, key;
  };
  // Numbers take the detail's width: 42 becomes "00042" for a bare field of 5, and "   42" within
  // STR. In NUM+PRICE the price fills its 9 places as "0000001.5". A logical is written as T, a
  // date as its eight digits, and text is padded with blanks to its size.
  for (const Case& c : std::vector<Case>{
           {"NUM", "NUM", "00042"},
           {"STR(NUM,5)", "NUM", "   42"},
           {"STR(NUM,5)+STR(PRICE,9,2)", "NUM;PRICE", "   42      1.5"},
           {"NUM+PRICE", "NUM;PRICE", "000420000001.5"},
           {"IIF(OK,1,0)+DTOS(DAY)+NAME", "OK;DAY;NAME", "T20240307ab    "}}) {
    xbsCall(rows, "SetOrdKey", {XbsArg::Int(1), XbsArg::Text(c.expression)});
    detail.SetMasterFields(c.masterFields);
    EXPECT_EQ(detail.BuildMasterKey(), c.key) << c.expression;
  }
}

// The calls as they reach the VM: a stand-in of ExecuteMethod notes each method with its format
// and texts, and passes it on (or answers for the object where a test says so).
struct SeenCall {
  std::string method, format, text;
};
std::vector<SeenCall> seenCalls;
std::string refuseMethod;  // answered 0 without reaching the object

intptr_t NotingExecute(DynVMSession* vm, int32_t* area, VMItem* target, const char* method, const char* format,
                       intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6,
                       intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10, intptr_t a11, intptr_t a12, intptr_t a13,
                       intptr_t a14, intptr_t a15) {
  std::string f = format ? format : "";
  // The first argument is a text only if the format begins with %s; otherwise it is a number that
  // must not be read as a pointer. The text is copied, since the caller's buffer need not outlast
  // the call.
  seenCalls.push_back({method, f, f.starts_with("%s") && a0 ? reinterpret_cast<const char*>(a0) : ""});
  // Checked after the call was noted, so a refused call can still be found by Seen.
  if (method == refuseMethod) return 0;
  return ::ExecuteMethod(vm, area, target, method, format, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13,
                         a14, a15);
}

class ProgramDatasetCalls : public MasterDetail {
protected:
  void SetUp() override {
    MasterDetail::SetUp();
    seenCalls.clear();
    refuseMethod.clear();
    // Installed last, so the calls that build the tables are not noted. TearDown removes it first
    // for the same reason, before the data sets go.
    SetExecuteMethodForTests(&NotingExecute);
  }
  void TearDown() override {
    SetExecuteMethodForTests(nullptr);
    MasterDetail::TearDown();
  }
  // The last call of the method.
  static const SeenCall* Seen(const std::string& method) {
    // The pointer leads into seenCalls and is good only until another call is noted or the list is
    // cleared.
    for (auto c = seenCalls.rbegin(); c != seenCalls.rend(); ++c)
      if (c->method == method) return &*c;
    return nullptr;
  }
};

TEST_F(ProgramDatasetCalls, ArgumentsAsTheObjectReceivesThem) {
  ASSERT_EQ(Link("MCODE"), "");
  const SeenCall* scope = Seen("Scope");
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->format, "%s%s");
  EXPECT_EQ(scope->text, "A1  ") << "the master's text padded to its size";

  seenCalls.clear();
  EXPECT_EQ(detail->SeekWithExpression("\"A1\"", "", true), -1);
  ASSERT_NE(Seen("SeekWithEvalExpr"), nullptr);
  EXPECT_EQ(Seen("SeekWithEvalExpr")->format, "%s%b");
  // The quotes belong to the text: an expression is passed on for the object to evaluate, not the
  // value A1 itself.
  EXPECT_EQ(Seen("SeekWithEvalExpr")->text, "\"A1\"");
}

TEST_F(ProgramDatasetCalls, AScopeTheObjectDoesNotReportFails) {
  // Must be set before Link, whose attaching of the master is what calls Scope.
  refuseMethod = "Scope";
  EXPECT_EQ(Link("MCODE"), "Scope Set failed");
  EXPECT_FALSE(detail->Scoped());
}

}  // namespace
}  // namespace zorv
