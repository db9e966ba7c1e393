// The behaviour every record source of the dataset framework must show, as a typed GoogleTest
// suite. A record source runs it with a factory type of its own:
//
//   struct MyFactory {
//     static constexpr bool kCanModify = true;  // false for read-only sources: edit tests skip
//     // A dataset holding the table's columns and rows, in the rows' order, open.
//     std::unique_ptr<zorv::data::DataSet> Open(const zorv::data::suite::Table& table);
//     // Makes `detail` show the rows whose detailField equals masterField of master's record.
//     void LinkDetail(zorv::data::DataSet& detail, zorv::data::DataSource& master,
//                     const std::string& detailField, const std::string& masterField);
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(My, DataSetBehaviour, ::testing::Types<MyFactory>);
//
// The factory object lives as long as the datasets it made (temporary folders may sit in it).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/dates.h"
#include "platform/data/dataset.h"

namespace zorv::data::suite {

struct Column {
  std::string name;
  FieldType type;
  int size = 0;
};

struct Table {
  std::vector<Column> columns;
  std::vector<std::vector<Value>> rows;
};

// Windows-1251 "Иванов" and "иванов".
inline const std::string kIvanovUpper = "\xC8\xE2\xE0\xED\xEE\xE2";
inline const std::string kIvanovLower = "\xE8\xE2\xE0\xED\xEE\xE2";

inline Table Customers() {
  auto d = [](int y, int m, int day) { return Value(Date{base::julianFromYmd(y, m, day)}); };
  return {{{"ID", FieldType::Integer},
           {"NAME", FieldType::String, 20},
           {"CITY", FieldType::String, 20},
           {"BALANCE", FieldType::Float},
           {"JOINED", FieldType::Date}},
          {{int64_t(1), std::string("Alpha"), std::string("Moscow"), 10.5, d(2020, 1, 15)},
           {int64_t(2), std::string("Beta"), std::string("Kazan"), 0.0, d(2021, 3, 1)},
           {int64_t(3), std::string("Gamma"), std::string("Moscow"), -4.25, d(2019, 12, 31)},
           {int64_t(4), std::string("Delta"), std::string("Omsk"), 100.0, d(2022, 6, 30)},
           {int64_t(5), kIvanovUpper, std::string("Moscow"), 7.0, d(2023, 2, 28)},
           {int64_t(6), std::string("Epsilon"), std::string("Kazan"), 1.0, d(2024, 2, 29)}}};
}

inline Table Orders() {
  return {{{"ORDER_ID", FieldType::Integer}, {"CUST_ID", FieldType::Integer}, {"AMOUNT", FieldType::Float}},
          {{int64_t(10), int64_t(1), 100.0},
           {int64_t(11), int64_t(1), 150.5},
           {int64_t(12), int64_t(3), 20.0},
           {int64_t(13), int64_t(2), 7.0},
           {int64_t(14), int64_t(3), 1.0},
           {int64_t(15), int64_t(3), 2.0}}};
}

// The values of one field over the whole dataset, from the first record on.
inline std::vector<std::string> Column_(DataSet& ds, const std::string& field) {
  std::vector<std::string> out;
  ds.First();
  while (!ds.Eof()) {
    out.push_back(ds.FieldByName(field).AsString());
    ds.Next();
  }
  return out;
}

// Records the framework's events by name, in order.
inline void RecordEvents(DataSet& ds, std::vector<std::string>& log) {
  auto on = [&log](const char* name) { return [&log, name](DataSet&) { log.push_back(name); }; };
  ds.BeforeInsert = on("BeforeInsert");
  ds.AfterInsert = on("AfterInsert");
  ds.BeforeEdit = on("BeforeEdit");
  ds.AfterEdit = on("AfterEdit");
  ds.BeforePost = on("BeforePost");
  ds.AfterPost = on("AfterPost");
  ds.BeforeCancel = on("BeforeCancel");
  ds.AfterCancel = on("AfterCancel");
  ds.BeforeDelete = on("BeforeDelete");
  ds.AfterDelete = on("AfterDelete");
  ds.BeforeScroll = on("BeforeScroll");
  ds.AfterScroll = on("AfterScroll");
  ds.OnNewRecord = on("OnNewRecord");
}

template <class Factory>
class DataSetBehaviour : public ::testing::Test {
protected:
  Factory factory;
  std::unique_ptr<DataSet> OpenCustomers() { return factory.Open(Customers()); }
};

// Skips the rest of a test that edits when the source is read-only (GTEST_SKIP only leaves the
// function it is written in, so it must stand in the test body itself).
#define ZORV_SUITE_REQUIRE_MODIFY()                                  \
  if constexpr (!TypeParam::kCanModify) {                           \
    GTEST_SKIP() << "read-only source";                             \
  }

TYPED_TEST_SUITE_P(DataSetBehaviour);

TYPED_TEST_P(DataSetBehaviour, NavigationAtBothEnds) {
  auto ds = this->OpenCustomers();
  DataSet& d = *ds;
  d.First();
  EXPECT_TRUE(d.Bof());
  EXPECT_FALSE(d.Eof());
  EXPECT_EQ(d.FieldByName("NAME").AsString(), "Alpha");
  d.Prior();  // stays on the first record
  EXPECT_TRUE(d.Bof());
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 1);

  d.Last();
  EXPECT_TRUE(d.Eof());
  EXPECT_FALSE(d.Bof());
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 6);
  EXPECT_EQ(d.MoveBy(5), 0);  // nothing after the last record
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 6);
  EXPECT_EQ(d.MoveBy(-2), -2);
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 4);
  EXPECT_EQ(d.MoveBy(-10), -3);  // stops at the first record
  EXPECT_TRUE(d.Bof());
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 1);

  std::vector<std::string> forward = Column_(d, "ID");
  EXPECT_EQ(forward, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  std::vector<std::string> backward;
  d.Last();
  while (!d.Bof()) {
    backward.push_back(d.FieldByName("ID").AsString());
    d.Prior();
  }
  EXPECT_EQ(backward, (std::vector<std::string>{"6", "5", "4", "3", "2", "1"}));
  if (d.RecordCount() >= 0) {
    EXPECT_EQ(d.RecordCount(), 6);
  }

  // An empty table: both ends at once, and no current record.
  auto empty = this->factory.Open(Table{Customers().columns, {}});
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_TRUE(empty->Bof() && empty->Eof());
  empty->Last();
  EXPECT_TRUE(empty->Bof() && empty->Eof());
  EXPECT_TRUE(empty->FieldByName("NAME").IsNull());
  EXPECT_TRUE(empty->GetBookmark().empty());
}

TYPED_TEST_P(DataSetBehaviour, EditCycleEventsInOrder) {
  ZORV_SUITE_REQUIRE_MODIFY();
  auto ds = this->OpenCustomers();
  DataSet& d = *ds;
  std::vector<std::string> log;
  RecordEvents(d, log);

  d.First();
  d.Next();
  log.clear();
  d.Edit();
  EXPECT_EQ(d.State(), DataSetState::Edit);
  d.FieldByName("NAME").SetAsString("Beta-2");
  EXPECT_TRUE(d.Modified());
  d.Post();
  EXPECT_EQ(d.State(), DataSetState::Browse);
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));

  log.clear();
  d.Append();
  EXPECT_EQ(d.State(), DataSetState::Insert);
  d.FieldByName("ID").SetAsInteger(7);
  d.FieldByName("NAME").SetAsString("Zeta");
  d.Post();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                                           "AfterScroll", "BeforePost", "AfterPost"}));
  EXPECT_EQ(d.FieldByName("NAME").AsString(), "Zeta");

  ASSERT_TRUE(d.Locate("ID", {int64_t(4)}));
  log.clear();
  d.Delete();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 5);  // the record after the deleted one

  EXPECT_EQ(Column_(d, "NAME"), (std::vector<std::string>{"Alpha", "Beta-2", "Gamma", kIvanovUpper, "Epsilon", "Zeta"}));
  if (d.RecordCount() >= 0) {
    EXPECT_EQ(d.RecordCount(), 6);
  }

  // An empty table: Edit starts an insert; the first record posts; deleting it empties the table.
  auto empty = this->factory.Open(Table{Customers().columns, {}});
  empty->Edit();
  EXPECT_EQ(empty->State(), DataSetState::Insert);
  empty->FieldByName("ID").SetAsInteger(1);
  empty->Post();
  EXPECT_FALSE(empty->IsEmpty());
  empty->Last();
  EXPECT_EQ(empty->FieldByName("ID").AsInteger(), 1);
  EXPECT_TRUE(empty->Bof() || empty->Eof());
  empty->Delete();
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_TRUE(empty->Bof() && empty->Eof());

  // A refused post (a handler raising) keeps the edit open and the stored record unchanged.
  d.First();
  d.BeforePost = [](DataSet&) { throw DataError("refused"); };
  d.Edit();
  d.FieldByName("NAME").SetAsString("Nope");
  EXPECT_THROW(d.Post(), DataError);
  EXPECT_EQ(d.State(), DataSetState::Edit);
  d.Cancel();
  EXPECT_EQ(d.FieldByName("NAME").AsString(), "Alpha");
}

TYPED_TEST_P(DataSetBehaviour, CancelRestoresOldValues) {
  ZORV_SUITE_REQUIRE_MODIFY();
  auto ds = this->OpenCustomers();
  DataSet& d = *ds;
  ASSERT_TRUE(d.Locate("ID", {int64_t(3)}));
  d.Edit();
  d.FieldByName("NAME").SetAsString("Changed");
  d.FieldByName("BALANCE").SetAsFloat(99);
  d.FieldByName("JOINED").Clear();
  EXPECT_EQ(d.FieldByName("NAME").AsString(), "Changed");
  EXPECT_EQ(std::get<std::string>(d.FieldByName("NAME").OldValue()), "Gamma");
  d.Cancel();
  EXPECT_EQ(d.State(), DataSetState::Browse);
  EXPECT_EQ(d.FieldByName("NAME").AsString(), "Gamma");
  EXPECT_DOUBLE_EQ(d.FieldByName("BALANCE").AsFloat(), -4.25);
  EXPECT_EQ(d.FieldByName("JOINED").AsDate().julian, base::julianFromYmd(2019, 12, 31));
  d.Refresh();
  EXPECT_EQ(d.FieldByName("NAME").AsString(), "Gamma");

  // A cancelled insert leaves no record and returns to the record it started from.
  int before = d.RecordCount();
  d.Insert();
  d.FieldByName("ID").SetAsInteger(70);
  d.Cancel();
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 3);
  EXPECT_EQ(d.RecordCount(), before);
  EXPECT_FALSE(d.Locate("ID", {int64_t(70)}));
}

TYPED_TEST_P(DataSetBehaviour, BookmarksAfterDeletes) {
  ZORV_SUITE_REQUIRE_MODIFY();
  auto ds = this->OpenCustomers();
  DataSet& d = *ds;
  d.First();
  Bookmark first = d.GetBookmark();
  d.MoveBy(1);
  Bookmark second = d.GetBookmark();
  d.MoveBy(2);
  Bookmark fourth = d.GetBookmark();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(d.BookmarkValid(second));
  EXPECT_LT(d.CompareBookmarks(first, fourth), 0);
  EXPECT_GT(d.CompareBookmarks(fourth, second), 0);
  EXPECT_EQ(d.CompareBookmarks(second, second), 0);

  d.GotoBookmark(second);
  EXPECT_EQ(d.FieldByName("NAME").AsString(), "Beta");
  d.Delete();
  EXPECT_FALSE(d.BookmarkValid(second));
  EXPECT_TRUE(d.BookmarkValid(fourth));
  EXPECT_THROW(d.GotoBookmark(second), DataError);
  d.GotoBookmark(fourth);
  EXPECT_EQ(d.FieldByName("NAME").AsString(), "Delta");
  d.GotoBookmark(first);
  EXPECT_EQ(d.FieldByName("NAME").AsString(), "Alpha");

  // Deleting every record leaves an empty dataset with no bookmark.
  d.First();
  while (!d.IsEmpty()) d.Delete();
  EXPECT_TRUE(d.Bof() && d.Eof());
  EXPECT_TRUE(d.GetBookmark().empty());
  EXPECT_FALSE(d.BookmarkValid(fourth));
}

TYPED_TEST_P(DataSetBehaviour, FiltersWithLocate) {
  auto ds = this->OpenCustomers();
  DataSet& d = *ds;
  d.OnFilterRecord = [](DataSet& s, bool& accept) { accept = s.FieldByName("CITY").AsString() == "Moscow"; };
  d.SetFiltered(true);
  EXPECT_EQ(Column_(d, "NAME"), (std::vector<std::string>{"Alpha", "Gamma", kIvanovUpper}));

  struct Case {
    const char* fields;
    std::vector<Value> keys;
    LocateOptions options;
    int64_t id;  // 0 = not found
  };
  const std::vector<Case> cases = {
      {"NAME", {std::string("Gamma")}, {}, 3},
      {"NAME", {std::string("Beta")}, {}, 0},  // filtered out
      {"NAME", {std::string("gamma")}, {}, 0},
      {"NAME", {std::string("gamma")}, {true, false}, 3},
      {"NAME", {kIvanovLower}, {true, false}, 5},  // Cyrillic without case
      {"NAME", {std::string("Gam")}, {false, true}, 3},
      {"NAME", {std::string("Gam")}, {}, 0},
      {"CITY;ID", {std::string("Moscow"), int64_t(1)}, {}, 1},
      {"CITY;ID", {std::string("Moscow"), int64_t(2)}, {}, 0},
      {"BALANCE", {-4.25}, {}, 3},
      {"JOINED", {Date{base::julianFromYmd(2023, 2, 28)}}, {}, 5},
  };
  for (const Case& c : cases) {
    d.Last();  // the search runs both ways from where the cursor stands
    bool found = d.Locate(c.fields, c.keys, c.options);
    EXPECT_EQ(found, c.id != 0) << c.fields;
    EXPECT_EQ(d.FieldByName("ID").AsInteger(), c.id ? c.id : 5) << c.fields << ": the cursor stays when not found";
  }
  auto names = d.Lookup("ID", {int64_t(3)}, "NAME;CITY");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(std::get<std::string>(names[0]), "Gamma");
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 5) << "Lookup does not move";
  EXPECT_TRUE(d.Lookup("ID", {int64_t(2)}, "NAME").empty());
  auto partial = d.Lookup("NAME", {std::string("gAM")}, "ID", {true, true});
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(partial[0]), 3);

  d.SetFiltered(false);
  EXPECT_TRUE(d.Locate("NAME", {std::string("Beta")}));
  EXPECT_EQ(Column_(d, "ID").size(), 6u);
}

TYPED_TEST_P(DataSetBehaviour, MasterDetailFollowsMaster) {
  auto master = this->OpenCustomers();
  auto detail = this->factory.Open(Orders());
  DataSource masterSource(master.get());
  this->factory.LinkDetail(*detail, masterSource, "CUST_ID", "ID");

  struct Step {
    int64_t masterId;
    std::vector<std::string> orders;
  };
  const std::vector<Step> steps = {
      {1, {"10", "11"}}, {2, {"13"}}, {3, {"12", "14", "15"}}, {4, {}}, {1, {"10", "11"}},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(master->Locate("ID", {s.masterId}));
    std::vector<std::string> got;
    for (detail->First(); !detail->Eof(); detail->Next()) got.push_back(detail->FieldByName("ORDER_ID").AsString());
    EXPECT_EQ(got, s.orders) << "master " << s.masterId;
    EXPECT_EQ(detail->IsEmpty(), s.orders.empty());
  }
  // Plain navigation of the master moves the detail too.
  master->First();
  master->Next();
  detail->First();
  EXPECT_EQ(detail->FieldByName("ORDER_ID").AsInteger(), 13);
}

TYPED_TEST_P(DataSetBehaviour, WrongTypeNamesFieldAndKeepsRecord) {
  ZORV_SUITE_REQUIRE_MODIFY();
  auto ds = this->OpenCustomers();
  DataSet& d = *ds;
  ASSERT_TRUE(d.Locate("ID", {int64_t(2)}));
  struct Case {
    const char* field;
    Value value;
  };
  const std::vector<Case> cases = {
      {"ID", std::string("abc")},
      {"ID", std::string("12.5x")},
      {"ID", 1e12},  // out of the integer range
      {"BALANCE", std::string("12,3,4")},
      {"JOINED", std::string("31/02/2024")},
      {"JOINED", 3.5},
      {"NAME", std::string(21, 'x')},  // longer than the field
  };
  for (const Case& c : cases) {
    d.Edit();
    Value before = d.FieldByName(c.field).AsVariant();
    try {
      d.FieldByName(c.field).SetAsVariant(c.value);
      ADD_FAILURE() << c.field << " took a wrong value";
    } catch (const FieldError& e) {
      EXPECT_EQ(e.FieldName(), c.field);
      EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
    }
    EXPECT_EQ(d.FieldByName(c.field).AsVariant(), before) << c.field;
    d.Post();
  }
  d.Refresh();
  ASSERT_TRUE(d.Locate("ID", {int64_t(2)}));
  EXPECT_EQ(d.FieldByName("NAME").AsString(), "Beta");
  EXPECT_DOUBLE_EQ(d.FieldByName("BALANCE").AsFloat(), 0.0);
  EXPECT_EQ(d.FieldByName("JOINED").AsDate().julian, base::julianFromYmd(2021, 3, 1));

  // A field that must have a value: the post is refused naming it, the edit stays open.
  d.FieldByName("NAME").Required = true;
  d.Edit();
  d.FieldByName("NAME").Clear();
  try {
    d.Post();
    ADD_FAILURE() << "posted a required field without a value";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("NAME"), std::string::npos) << e.what();
  }
  EXPECT_EQ(d.State(), DataSetState::Edit);
  d.Cancel();
  EXPECT_EQ(d.FieldByName("NAME").AsString(), "Beta");
}

REGISTER_TYPED_TEST_SUITE_P(DataSetBehaviour, NavigationAtBothEnds, EditCycleEventsInOrder, CancelRestoresOldValues,
                            BookmarksAfterDeletes, FiltersWithLocate, MasterDetailFollowsMaster,
                            WrongTypeNamesFieldAndKeepsRecord);

}  // namespace zorv::data::suite
