/*
 * Exercises MemDataSet from outside: index order, filter texts, key search, calculated, lookup and
 * blob fields, data links, master-detail links and error messages. Fill turns a table of the
 * shared suite into an open dataset, and Column_ reads one column back as a list of strings, so
 * row order and row visibility are checked in a single comparison. The same Fill serves
 * MemFactory, through which the shared behaviour suite runs against this class. Tests with links
 * declare the dataset first, then the DataSource, then the link, so that destruction runs from the
 * listener back to the dataset. Tables of cases or steps reuse one dataset, so state carries over
 * from one entry to the next.
 */
#include "platform/data/memdataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/base/codepage.h"
#include "platform/data/tests/datasetsuite.h"

namespace zorv::data {
namespace {

using suite::Column_;
using suite::kIvanovLower;
using suite::kIvanovUpper;

// Columns have to be declared before Open and rows can only be appended after it. The closing
// First matters to callers: appending leaves the cursor elsewhere, while tests count their moves
// from row 1. Each call builds its own dataset, so a test may edit it freely.
std::unique_ptr<MemDataSet> Fill(const suite::Table& t) {
  auto ds = std::make_unique<MemDataSet>();
  for (const auto& c : t.columns) ds->GetFieldDefs().Add(c.name, c.type, c.size);
  ds->Open();
  for (const auto& r : t.rows) ds->AppendRecord(r);
  ds->First();
  return ds;
}

struct MemFactory {
  static constexpr bool kCanModify = true;
  std::unique_ptr<DataSet> Open(const suite::Table& t) { return Fill(t); }
  void LinkDetail(DataSet& detail, DataSource& master, const std::string& detailField, const std::string& masterField) {
    // The suite hands over the base type, but the link setters used here are called on MemDataSet.
    // A cast of a reference throws std::bad_cast on another type instead of yielding null. Both
    // field lists are in place before the master source is attached.
    auto& m = dynamic_cast<MemDataSet&>(detail);
    m.SetDetailFields(detailField);
    m.SetMasterFields(masterField);
    m.SetMasterSource(&master);
  }
};

}  // namespace

namespace suite {
// Google Test needs the instantiation in the namespace where the typed suite is defined, which is
// why the unnamed namespace is closed above and opened again below.
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, DataSetBehaviour, ::testing::Types<MemFactory>);
}

namespace {

TEST(MemDataSet, IndexesOrderRows) {
  struct Case {
    const char* indexFields;
    // The three flags are positional: the first reverses the order, the second ignores letter
    // case, the third refuses duplicate keys. The second NAME case shows the first flag at work,
    // its ids being the exact reverse of the case before it.
    MemIndexOptions options;
    std::vector<std::string> ids;
  };
  // An empty field list gives the order of insertion. For CITY;BALANCE the city decides first:
  // Kazan holds 2 and 6, Moscow 3, 5 and 1, Omsk 4, and the balance orders the rows only inside a
  // city.
  const std::vector<Case> cases = {
      {"", {}, {"1", "2", "3", "4", "5", "6"}},
      {"NAME", {}, {"1", "2", "4", "6", "3", "5"}},  // raw 1251 bytes: Cyrillic after Latin
      {"NAME", {true, false, false}, {"5", "3", "6", "4", "2", "1"}},
      {"CITY;BALANCE", {}, {"2", "6", "3", "5", "1", "4"}},
      {"JOINED", {}, {"3", "1", "2", "4", "5", "6"}},
  };
  auto ds = Fill(suite::Customers());
  int n = 0;
  for (const Case& c : cases) {
    // The indexes of earlier cases stay in the dataset, so each case needs a name of its own, IX0
    // to IX4.
    std::string name = "IX" + std::to_string(n++);
    ds->AddIndex(name, c.indexFields, c.options);
    ds->SetIndexName(name);
    EXPECT_EQ(Column_(*ds, "ID"), c.ids) << c.indexFields;
  }
  // Case-insensitive order mixes cases of Cyrillic letters as 1251 defines them.
  ds->SetIndexName("");
  ds->AppendRecord({int64_t(7), kIvanovLower, std::string("Tver"), 0.0, Value{}});
  // Row 7 is already present when CI is added, so the index has to take in seven existing rows.
  // Only the last two ids are compared, because the Latin names before them are covered by the
  // cases above.
  ds->AddIndex("CI", "NAME", {false, true, false});
  ds->SetIndexName("CI");
  auto ids = Column_(*ds, "ID");
  EXPECT_EQ(std::vector<std::string>(ids.end() - 2, ids.end()), (std::vector<std::string>{"5", "7"}));
}

TEST(MemDataSet, UniqueIndexRefusesDuplicateAndKeepsRows) {
  auto ds = Fill(suite::Customers());
  ds->AddIndex("BYID", "ID", {false, false, true});
  ds->SetIndexName("BYID");
  ds->Append();
  ds->FieldByName("ID").SetAsInteger(3);
  // Id 3 is already taken in the unique index, so the post must fail. A try block is used rather
  // than EXPECT_THROW because the message is inspected too: it has to name the index.
  try {
    ds->Post();
    ADD_FAILURE() << "duplicate key posted";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("BYID"), std::string::npos);
  }
  // A refused post does not drop the new record: the dataset stays in Insert, where the key could
  // be corrected or the record given up. Cancel takes the second way, and the six rows remain.
  EXPECT_EQ(ds->State(), DataSetState::Insert);
  ds->Cancel();
  EXPECT_EQ(ds->RowCount(), 6);
  // Changing a key to a free value moves the record to its place in the order.
  ASSERT_TRUE(ds->Locate("ID", {int64_t(1)}));
  ds->Edit();
  ds->FieldByName("ID").SetAsInteger(9);
  ds->Post();
  EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Alpha");
  // The cursor follows the record, not the position. Key 1 stood first; as 9 it sorts after 2, 3,
  // 4, 5 and 6, so the same record, still named Alpha, is now number 6.
  EXPECT_EQ(ds->RecNo(), 6);
  EXPECT_EQ(Column_(*ds, "ID"), (std::vector<std::string>{"2", "3", "4", "5", "6", "9"}));
}

TEST(MemDataSet, FilterExpressions) {
  struct Case {
    const char* filter;
    // The first flag ignores case, the second accepts a match on the beginning of the text: 'mos'
    // finds Moscow only with both set. A trailing star, as in 'E*', asks for a prefix match in the
    // text itself and needs no flag.
    LocateOptions options;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"CITY = 'Moscow'", {}, {"1", "3", "5"}},
      {"CITY = 'moscow'", {}, {}},
      {"CITY = 'moscow'", {true, false}, {"1", "3", "5"}},
      {"NAME = 'E*'", {}, {"6"}},
      {"CITY = 'mos'", {true, true}, {"1", "3", "5"}},
      {"CITY = 'Mos'", {}, {}},
      {"BALANCE >= 7 AND CITY <> 'Omsk'", {}, {"1", "5"}},
      {"ID < 2 OR ID > 5", {}, {"1", "6"}},
      {"NOT (CITY = 'Kazan' OR CITY = 'Omsk')", {}, {"1", "3", "5"}},
      {"JOINED > '31/12/2021'", {}, {"4", "5", "6"}},
      {"CITY == \"Kazan\" .AND. BALANCE < 1", {}, {"2"}},
  };
  auto ds = Fill(suite::Customers());
  for (const Case& c : cases) {
    ds->FilterOptions = c.options;
    // Two neighbouring cases share the text CITY = 'moscow' and differ only in their options.
    // Clearing the text between them makes the second assignment a real change, made after the
    // options are set.
    ds->SetFilterText("");
    ds->SetFilterText(c.filter);
    ds->SetFiltered(true);
    EXPECT_EQ(Column_(*ds, "ID"), c.ids) << c.filter;
    EXPECT_EQ(ds->RecordCount(), int(c.ids.size())) << c.filter;
    ds->SetFiltered(false);
  }
  // Text the filter cannot read is refused and the filter in force stays.
  ds->FilterOptions = {};
  ds->SetFilterText("CITY = 'Omsk'");
  ds->SetFiltered(true);
  // One text for each kind of refusal: a missing operand, an unknown field, a value of the wrong
  // type, an unclosed parenthesis and leftover words after a complete expression. The Omsk filter
  // must still be in force after all five.
  for (const char* bad : {"CITY =", "NOPE = 1", "ID = 'x'", "(ID = 1", "ID = 1 extra"})
    EXPECT_THROW(ds->SetFilterText(bad), DataError) << bad;
  EXPECT_EQ(Column_(*ds, "ID"), (std::vector<std::string>{"4"}));
  // A record edited out of the filter leaves the view.
  ds->First();
  // Row 4 is the only one in Omsk, so once Tula is posted the filter has nothing left to show.
  ds->Edit();
  ds->FieldByName("CITY").SetAsString("Tula");
  ds->Post();
  EXPECT_TRUE(ds->IsEmpty());
}

TEST(MemDataSet, KeysAndRecordNumbers) {
  auto ds = Fill(suite::Customers());
  // FindKey matches its values against these fields from the left. The order is Kazan Beta, Kazan
  // Epsilon, the three Moscow rows, then Omsk, which makes row 4 record number 6.
  ds->SetIndexFieldNames("CITY;NAME");
  EXPECT_TRUE(ds->FindKey({std::string("Moscow"), std::string("Gamma")}));
  EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 3);
  EXPECT_TRUE(ds->FindKey({std::string("Omsk")}));  // a partial key: the first fields only
  EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 4);
  // A failed search must leave the cursor alone, so row 4, found by the search before, is still
  // current.
  EXPECT_FALSE(ds->FindKey({std::string("Tula")}));
  EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 4);
  EXPECT_EQ(ds->RecNo(), 6);
  // Record numbers start at 1 and follow the active index, not the order of insertion: number 2 is
  // id 6. A number beyond the six rows throws instead of stopping at the last.
  ds->SetRecNo(2);
  EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 6);  // Kazan Beta, Kazan Epsilon, ...
  EXPECT_THROW(ds->SetRecNo(99), DataError);
}

TEST(MemDataSet, CalculatedFieldsAndBlobStreams) {
  MemDataSet ds;
  ds.AddField(FieldType::Integer, "ID");
  ds.AddField(FieldType::Float, "PRICE");
  ds.AddField(FieldType::Memo, "NOTE");
  Field& total = ds.AddCalcField(FieldType::Float, "TOTAL");
  // Moving TOTAL to the front shifts the others by one: TOTAL 0, ID 1, PRICE 2, NOTE 3. This has
  // to happen before Open, as the check near the end of the test shows.
  ds.SetFieldIndex(total, 0);
  EXPECT_EQ(ds.Fields(0).FieldName(), "TOTAL");
  EXPECT_EQ(ds.FieldByName("NOTE").Index(), 3);
  int calcs = 0;
  ds.OnCalcFields = [&](DataSet& d) {
    ++calcs;
    d.FieldByName("TOTAL").SetAsFloat(d.FieldByName("PRICE").AsFloat() * 1.2);
  };
  ds.Open();
  // The calculated field takes no value from the list although it stands first, so 1 goes to ID
  // and 10.0 to PRICE, and TOTAL becomes 10 * 1.2 = 12. NOTE gets no value here.
  ds.AppendRecord({int64_t(1), 10.0});
  EXPECT_DOUBLE_EQ(total.AsFloat(), 12.0);
  EXPECT_THROW(total.SetAsFloat(1), DataError);  // only OnCalcFields writes it
  ds.Edit();
  ds.FieldByName("PRICE").SetAsFloat(20);
  EXPECT_DOUBLE_EQ(total.AsFloat(), 24.0) << "recomputed when a field changes";
  {
    auto w = ds.CreateBlobStream(ds.FieldByName("NOTE"), BlobMode::Write);
    std::string text = "\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5\nline 2";  // "Примечание"
    w->Write(text.data(), text.size());
    w->Close();
  }
  ds.Post();
  EXPECT_EQ(ds.FieldByName("NOTE").DisplayText(), "(MEMO)");
  auto r = ds.CreateBlobStream(ds.FieldByName("NOTE"), BlobMode::Read);
  EXPECT_EQ(r->ReadAll(), "\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5\nline 2");
  EXPECT_EQ(r->Seek(1u << 30), r->Size()) << "seeking stops at the end";
  // Read-write: an overwrite in the middle and an append, the rest kept.
  ds.Edit();
  {
    auto rw = ds.CreateBlobStream(ds.FieldByName("NOTE"), BlobMode::ReadWrite);
    rw->Seek(11);
    rw->Write("LINE", 4);
    rw->Seek(rw->Size());
    // No Close here, unlike the write stream above: the stream leaves its scope before Post, and
    // the stored text must still contain both writes.
    rw->Write("!", 1);
  }
  ds.Post();
  EXPECT_EQ(ds.FieldByName("NOTE").AsString(), "\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5\nLINE 2!");
  char c;
  EXPECT_THROW(r->Write(&c, 1), DataError);
  EXPECT_THROW(ds.CreateBlobStream(ds.FieldByName("NOTE"), BlobMode::Write), DataError) << "not editing";
  EXPECT_THROW(ds.SetFieldIndex(total, 2), DataError) << "only while closed";
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 4) << "persistent fields stay after close";
}

TEST(MemDataSet, LookupFieldsFollowTheirKeys) {
  auto customers = Fill(suite::Customers());
  MemDataSet orders;
  for (const auto& c : suite::Orders().columns) orders.AddField(c.type, c.name, c.size);
  // Read the last arguments as: take CUST_ID of the order, find the customer whose ID equals it,
  // show that customer's NAME. The customers dataset is declared before orders and so outlives it.
  Field& name = orders.AddLookupField(FieldType::String, "CUSTOMER", 20, *customers, "CUST_ID", "ID", "NAME");
  orders.Open();
  for (const auto& r : suite::Orders().rows) orders.AppendRecord(r);
  EXPECT_EQ(Column_(orders, "CUSTOMER"), (std::vector<std::string>{"Alpha", "Alpha", "Gamma", "Beta", "Gamma", "Gamma"}));
  // The customers cursor is parked on id 6, a row that neither later lookup asks for (4 and 99),
  // so the final check would notice if a lookup had moved it.
  customers->Last();
  orders.First();
  orders.Edit();
  orders.FieldByName("CUST_ID").SetAsInteger(4);
  EXPECT_EQ(name.AsString(), "Delta") << "follows the key while editing";
  // A key without a match must give null, not the Delta left from the key before.
  orders.FieldByName("CUST_ID").SetAsInteger(99);
  EXPECT_TRUE(name.IsNull()) << "no such customer";
  EXPECT_THROW(name.SetAsString("x"), DataError);
  orders.Cancel();
  EXPECT_EQ(customers->FieldByName("ID").AsInteger(), 6) << "the looked-up dataset does not move";
}

// A record that cannot be read while filling the window: by default the error reaches the caller;
// a source that handles it keeps the records read before it.
TEST(MemDataSet, FailureWhileFillingTheWindow) {
  struct Tolerant : MemDataSet {
    int handled = 0;
    // Returning without rethrowing is what marks the error as handled; the count proves that it
    // was reported once.
    void InternalHandleException() override { ++handled; }
  };
  for (bool tolerant : {false, true}) {
    std::unique_ptr<MemDataSet> ds = tolerant ? std::make_unique<Tolerant>() : std::make_unique<MemDataSet>();
    for (const auto& c : suite::Customers().columns) ds->AddField(c.type, c.name, c.size);
    ds->AddCalcField(FieldType::Integer, "CHECK");
    // The switch stays off while rows are appended and the grid is attached, because the
    // calculation runs then too and would fail during the setup. Once on, it fails for id 3 only.
    bool poisoned = false;
    ds->OnCalcFields = [&](DataSet& d) {
      if (poisoned && d.FieldByName("ID").AsInteger() == 3) throw DataError("unreadable record");
    };
    ds->Open();
    for (const auto& r : suite::Customers().rows) ds->AppendRecord(r);
    DataSource source(ds.get());
    struct Window : DataLink {} grid;
    grid.SetBufferCount(4);
    grid.SetDataSource(&source);
    poisoned = true;
    if (!tolerant) {
      EXPECT_THROW(ds->First(), DataError);
      continue;
    }
    ds->First();
    // The cast holds because this point is reached only when the dataset was created as Tolerant.
    // The window has room for four rows, but the third one fails, so ids 1 and 2 are kept and the
    // first is current.
    EXPECT_EQ(static_cast<Tolerant&>(*ds).handled, 1);
    EXPECT_EQ(grid.RecordCount(), 2);
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 1);
  }
}

// A control bound to one field, counting what it is told.
struct Control {
  FieldDataLink link;
  int dataChanges = 0, editingChanges = 0, updates = 0;
  // Stands for text typed into the control but not yet in the field; it is written there only when
  // the link asks for it through OnUpdateData.
  std::string pending;
  explicit Control(DataSource& s, const char* field) {
    // The handlers capture this, so a Control must stay where it was built: a copy would still
    // count into the original. They are set before the link is attached, so attaching may already
    // raise the counts; the test resets dataChanges for that reason.
    link.OnDataChange = [this] { ++dataChanges; };
    link.OnEditingChange = [this] { ++editingChanges; };
    link.OnUpdateData = [this] {
      ++updates;
      link.GetField()->SetAsString(pending);
    };
    link.SetFieldName(field);
    link.SetDataSource(&s);
  }
};

TEST(MemDataSet, DataLinksGetTheirNotifications) {
  auto ds = Fill(suite::Customers());
  DataSource source(ds.get());
  Control name(source, "NAME");
  ASSERT_NE(name.link.GetField(), nullptr);
  name.dataChanges = 0;
  ds->Next();
  ds->Next();
  EXPECT_EQ(name.dataChanges, 2);

  ds->DisableControls();
  ds->First();
  ds->MoveBy(3);
  ds->Last();
  EXPECT_EQ(name.dataChanges, 2) << "nothing while disabled";
  ds->EnableControls();
  EXPECT_EQ(name.dataChanges, 3) << "one change when enabled again";

  // Typing in the control: the link puts the dataset into edit, the value arrives at post.
  ds->First();
  EXPECT_TRUE(name.link.Edit());
  EXPECT_EQ(name.editingChanges, 1);
  name.pending = "Typed";
  // Tells the link that the control holds unsaved text. Post then calls OnUpdateData once, which
  // moves pending into the field before the record is stored. Starting and ending the edit account
  // for the two editing changes.
  name.link.Modified();
  ds->Post();
  EXPECT_EQ(name.updates, 1);
  EXPECT_EQ(name.editingChanges, 2);
  EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Typed");

  // A grid-like link with a window of three records.
  struct Window : DataLink {} grid;
  grid.SetBufferCount(3);
  grid.SetDataSource(&source);
  ds->First();
  EXPECT_EQ(grid.RecordCount(), 3);
  EXPECT_EQ(grid.ActiveRecord(), 0);
  // From row 1 this goes to row 5. A window of three that showed 1 to 3 now shows 3 to 5, so the
  // active row is index 2.
  ds->MoveBy(4);
  EXPECT_EQ(grid.ActiveRecord(), 2) << "the window scrolled to keep the active record in view";
  // Selecting a window row redirects field reads to it without moving the dataset: index 0 is now
  // id 3 while row 5 stays current. The index has to be set back afterwards, or later reads would
  // come from the wrong row.
  grid.SetActiveRecord(0);
  EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 3) << "reading another row of the window";
  grid.SetActiveRecord(2);

  // Closing deactivates every link.
  ds->Close();
  EXPECT_FALSE(name.link.Active());
  EXPECT_EQ(name.link.GetField(), nullptr);
}

// What a link hears, in order, for each operation of the dataset.
TEST(MemDataSet, LinkNotificationsInOrder) {
  struct Spy : DataLink {
    std::vector<std::string> log;
    void ActiveChanged() override { log.push_back(Active() ? "Active" : "Inactive"); }
    void CheckBrowseMode() override { log.push_back("CheckBrowseMode"); }
    void DataSetChanged() override { log.push_back("DataSetChanged"); }
    void DataSetScrolled(int) override { log.push_back("Scrolled"); }
    // The state is asked at the moment of the call, so the log also proves that the dataset had
    // already changed state when the link was told.
    void EditingChanged() override { log.push_back(Editing() ? "Editing" : "NotEditing"); }
    void RecordChanged(Field* f) override { log.push_back(f ? "Changed " + f->FieldName() : "RecordChanged"); }
    void UpdateData() override { log.push_back("UpdateData"); }
  };
  auto ds = Fill(suite::Customers());
  DataSource source(ds.get());
  Spy spy;
  spy.SetDataSource(&source);
  int stateChanges = 0;
  source.OnStateChange = [&](DataSource&) { ++stateChanges; };
  using Log = std::vector<std::string>;
  struct Step {
    const char* what;
    std::function<void()> run;
    Log heard;
  };
  // The order of the steps matters, since each starts in the state the previous one left: Post
  // needs the edit, Cancel the append. Post sends UpdateData first so that controls can deliver
  // their text before the record is written. Next is heard as a scroll, Last as a change of the
  // whole dataset, and moves made while disabled shrink to a single change.
  const std::vector<Step> steps = {
      {"Next", [&] { ds->Next(); }, {"CheckBrowseMode", "Scrolled"}},
      {"Edit", [&] { ds->Edit(); }, {"CheckBrowseMode", "Editing", "RecordChanged"}},
      {"Set", [&] { ds->FieldByName("NAME").SetAsString("B"); }, {"Changed NAME"}},
      {"Post", [&] { ds->Post(); }, {"UpdateData", "CheckBrowseMode", "NotEditing", "DataSetChanged"}},
      {"Last", [&] { ds->Last(); }, {"CheckBrowseMode", "DataSetChanged"}},
      {"Append", [&] { ds->Append(); }, {"CheckBrowseMode", "Editing", "DataSetChanged"}},
      {"Cancel", [&] { ds->Cancel(); }, {"CheckBrowseMode", "NotEditing", "DataSetChanged"}},
      {"Disabled", [&] { ds->DisableControls(); ds->First(); ds->Next(); ds->EnableControls(); }, {"DataSetChanged"}},
      {"Close", [&] { ds->Close(); }, {"Inactive"}},
      {"Open", [&] { ds->Open(); }, {"Active"}},
  };
  for (const Step& step : steps) {
    spy.log.clear();
    step.run();
    EXPECT_EQ(spy.log, step.heard) << step.what;
  }
  EXPECT_EQ(stateChanges, 6) << "edit, browse, insert, browse, inactive, browse";
}

// With a window of several records (a grid's), every operation leaves the window holding
// consecutive records of the dataset, with the active one being the current record.
TEST(MemDataSet, WindowStaysConsistentThroughEdits) {
  auto ds = Fill(suite::Customers());
  DataSource source(ds.get());
  struct Window : DataLink {} grid;
  grid.SetBufferCount(4);
  grid.SetDataSource(&source);
  auto setId = [&](int64_t id) { ds->FieldByName("ID").SetAsInteger(id); };
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  // The steps share one dataset and its row count: 6 at the start, 7 after the insert, 5 after two
  // deletes, 6 after the append, unchanged by the cancelled records, and 5 after the last delete.
  const std::vector<Step> steps = {
      {"First", [&] { ds->First(); }},
      {"MoveBy 2", [&] { ds->MoveBy(2); }},
      {"Insert", [&] { ds->Insert(); setId(20); ds->Post(); }},
      {"Last", [&] { ds->Last(); }},
      {"Prior", [&] { ds->Prior(); }},
      {"Delete", [&] { ds->Delete(); }},
      {"Delete last", [&] { ds->Last(); ds->Delete(); }},
      {"Append", [&] { ds->Append(); setId(21); ds->Post(); }},
      {"Edit", [&] { ds->First(); ds->Edit(); ds->FieldByName("NAME").SetAsString("A"); ds->Post(); }},
      {"Insert cancelled", [&] { ds->MoveBy(3); ds->Insert(); setId(22); ds->Cancel(); }},
      {"Append cancelled", [&] { ds->Append(); ds->Cancel(); }},
      {"Locate", [&] { ds->Locate("ID", {int64_t(4)}); }},
      {"MoveBy -10", [&] { ds->MoveBy(-10); }},
      {"Delete first", [&] { ds->Delete(); }},
      {"Refresh", [&] { ds->MoveBy(2); ds->Refresh(); }},
      {"Smaller window", [&] { grid.SetBufferCount(2); }},
      {"Larger window", [&] { grid.SetBufferCount(10); }},
  };
  for (const Step& step : steps) {
    step.run();
    ASSERT_EQ(ds->State(), DataSetState::Browse) << step.what;
    std::vector<std::string> window;
    // The loop below points the link at each window row in turn to read it, so the true index is
    // saved here and restored before the current record is read.
    int active = grid.ActiveRecord();
    for (int i = 0; i < grid.RecordCount(); ++i) {
      grid.SetActiveRecord(i);
      window.push_back(ds->FieldByName("ID").AsString());
    }
    grid.SetActiveRecord(active);
    // Must stop the test on failure, because the index is used on the vector next. It also rules
    // out an empty window, which the search below would accept as found.
    ASSERT_LT(active, int(window.size())) << step.what;
    std::string current = ds->FieldByName("ID").AsString();
    EXPECT_EQ(window[size_t(active)], current) << step.what;
    // Column_ walks the whole dataset; without the return to this bookmark the next step would
    // start from another record.
    Bookmark here = ds->GetBookmark();
    auto all = Column_(*ds, "ID");
    ds->GotoBookmark(here);
    auto at = std::search(all.begin(), all.end(), window.begin(), window.end());
    EXPECT_NE(at, all.end()) << step.what << ": the window is not a run of the dataset's records";
    // With five rows left, the smaller window must hold min(5, 2) = 2 rows and the larger one
    // min(5, 10) = 5.
    EXPECT_EQ(int(window.size()), std::min(int(all.size()), grid.BufferCount())) << step.what;
  }
}

TEST(MemDataSet, ReadRecordsLooksAheadWithoutMoving) {
  auto ds = Fill(suite::Customers());
  ds->OnFilterRecord = [](DataSet& s, bool& accept) { accept = s.FieldByName("CITY").AsString() == "Moscow"; };
  ds->SetFiltered(true);
  ds->Next();
  ASSERT_EQ(ds->FieldByName("ID").AsInteger(), 3);
  int scrolls = 0;
  ds->AfterScroll = [&](DataSet&) { ++scrolls; };
  struct Case {
    int64_t afterId;  // 0 = from the first record
    int count;
    std::vector<int64_t> ids;
  };
  // The filter passes ids 1, 3 and 5. An empty bookmark reads from the start, so two records are 1
  // and 3; after 3, ten are asked for but only 5 is left, and the return value is 1. After the
  // last record, or with a count of zero, the callback is not run.
  const std::vector<Case> cases = {{0, 2, {1, 3}}, {3, 10, {5}}, {5, 10, {}}, {0, 0, {}}};
  for (const Case& c : cases) {
    Bookmark after;
    if (c.afterId) {
      ds->Locate("ID", {c.afterId});
      after = ds->GetBookmark();
      ds->Locate("ID", {int64_t(3)});
    }
    // Reset only here, because the Locate calls above move the cursor themselves and would be
    // counted.
    scrolls = 0;
    std::vector<int64_t> ids;
    int n = ds->ReadRecords(after, c.count, [&](const Bookmark& bm) {
      // During the callback the dataset's own fields show the record being read, though the
      // current record is still id 3 once the call returns.
      ids.push_back(ds->FieldByName("ID").AsInteger());
      EXPECT_FALSE(bm.empty());
    });
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(n, int(c.ids.size()));
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 3) << "the current record stays";
  }
  ds->Next();
  EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 5) << "and the cursor goes on from it";
}

TEST(MemDataSet, DetailInsertTakesMasterKey) {
  auto master = Fill(suite::Customers());
  auto detail = Fill(suite::Orders());
  DataSource ms(master.get());
  DataSource ds(detail.get());
  detail->SetDetailFields("CUST_ID");
  detail->SetMasterFields("ID");
  detail->SetMasterSource(&ms);
  // The second source watches detail, which already follows master, so this link would close the
  // loop master, detail, master.
  EXPECT_THROW(master->SetMasterSource(&ds), DataError) << "a circular link is refused";
  ASSERT_TRUE(master->Locate("ID", {int64_t(4)}));
  EXPECT_TRUE(detail->IsEmpty());
  detail->Append();
  detail->FieldByName("ORDER_ID").SetAsInteger(16);
  detail->Post();
  // The test never sets CUST_ID: the new record took 4 from the master's current row. Without that
  // it would fall outside the link and vanish from the detail.
  EXPECT_EQ(detail->FieldByName("CUST_ID").AsInteger(), 4);
  // Leaving customer 4 and coming back makes the detail select its rows again, so the order is
  // found by its stored key.
  master->First();
  ASSERT_TRUE(master->Locate("ID", {int64_t(4)}));
  EXPECT_EQ(Column_(*detail, "ORDER_ID"), (std::vector<std::string>{"16"}));
  // A detail linked while closed takes the master's key when it opens.
  MemDataSet late;
  for (const auto& c : suite::Orders().columns) late.AddField(c.type, c.name, c.size);
  late.SetDetailFields("CUST_ID");
  late.SetMasterFields("ID");
  late.SetMasterSource(&ms);
  late.Open();
  EXPECT_TRUE(late.IsEmpty()) << "no orders of customer 4 yet";
  late.AppendRecord({int64_t(30), int64_t(4), 1.0});
  late.AppendRecord({int64_t(31), int64_t(4), 2.0});
  master->First();
  EXPECT_TRUE(late.IsEmpty());
  ASSERT_TRUE(master->Locate("ID", {int64_t(4)}));
  EXPECT_EQ(Column_(late, "ORDER_ID"), (std::vector<std::string>{"30", "31"}));
  // A detail edit pending when the master moves is posted first.
  detail->Edit();
  detail->FieldByName("AMOUNT").SetAsFloat(5);
  master->First();
  EXPECT_EQ(detail->State(), DataSetState::Browse);
  ASSERT_TRUE(master->Locate("ID", {int64_t(4)}));
  EXPECT_DOUBLE_EQ(detail->FieldByName("AMOUNT").AsFloat(), 5);
}

// Script callbacks show these texts to users as they are: they are Russian, and name the dataset.
TEST(MemDataSet, ErrorsAreToldInRussian) {
  MemDataSet ds;
  ds.Name = "tblGoods";
  ds.GetFieldDefs().Add("CODE", FieldType::Integer, 0);
  // Returns the message as UTF-8 for comparison with the literals of this file. When nothing is
  // thrown it returns a text of its own, so a missing error shows up as a mismatch.
  auto errorOf = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const DataError& e) {
      return base::cp1251ToUtf8(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(errorOf([&] { ds.First(); }), "tblGoods: Операция невозможна: набор данных закрыт");
  ds.Open();
  EXPECT_EQ(errorOf([&] { ds.FieldByName("PRICE"); }), "tblGoods: Поле 'PRICE' не найдено");
  EXPECT_EQ(errorOf([&] { ds.FieldByName(""); }), "tblGoods: Поле '' не найдено");
  ds.Close();
  // An index over a field the set lacks, and an index name the set does not hold.
  ds.AddIndex("BYPRICE", "PRICE", {});
  ds.SetIndexName("BYPRICE");
  EXPECT_EQ(errorOf([&] { ds.Open(); }), "tblGoods: Поле 'PRICE' не найдено");
  ds.SetIndexName("NOPE");
  EXPECT_EQ(errorOf([&] { ds.Open(); }), "tblGoods: Индекс 'NOPE' не найден");
  // What a user meets editing: a required field left empty, a read-only set, a delete of nothing.
  ds.SetIndexName("");
  ds.Open();
  ds.FieldByName("CODE").Required = true;
  ds.Append();
  EXPECT_EQ(errorOf([&] { ds.Post(); }), "tblGoods: Поле 'CODE' должно быть заполнено");
  // The refused post leaves the insert pending. Cancelling it returns to an empty set, which is
  // what the delete below needs in order to report that there are no records.
  ds.Cancel();
  EXPECT_EQ(errorOf([&] { ds.Delete(); }), "tblGoods: Операция невозможна: в наборе данных нет записей");
}

}  // namespace
}  // namespace zorv::data
