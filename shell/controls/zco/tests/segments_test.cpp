// The segments of an account: select texts, code text and masks, restoring a mask.
#include <gtest/gtest.h>

#include "shell/controls/zco/NVSegments.h"
#include "shell/controls/zco/tests/fakedatasets.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
using test::W;

// Segment rows as an account's list source gives them.
struct SegmentRows {
  // Owned by the fixture; ReadSegment and LoadSegmentRows work on its current row.
  data::MemDataSet ds;
  // The two flags decide whether the optional columns exist at all, which is a different case from
  // a column that exists and is empty.
  explicit SegmentRows(bool withFilter = true, bool withSQLText = false) {
    auto& d = ds.GetFieldDefs();
    for (const char* name : {"Account", "SegmentID", "SegmentName", "ListCaption", "Pref_suf", "AlgoritmCode",
                             "AlgoritmText", "TablePath", "TableName"})
      d.Add(name, FieldType::String, 60);
    d.Add("SegmentLength", FieldType::Integer);
    d.Add("IsGroup", FieldType::Boolean);
    if (withFilter) d.Add("ALG_FILTER", FieldType::String, 60);
    if (withSQLText) d.Add("SQLText", FieldType::String, 200);
    ds.Open();
  }
  // The defaults describe an ordinary segment that is no group. Path and table name become one
  // identifier in the select text: "DB\\REF\\" and "goods" give DB_REF_goods.
  void Add(int length, const std::string& id, const std::string& prefSuf = "3", const std::string& filter = {},
           const std::string& sqlText = {}) {
    ds.Append();
    ds.FieldByName("Account").SetAsString("41.1");
    ds.FieldByName("SegmentID").SetAsString(id);
    ds.FieldByName("SegmentName").SetAsString("Seg " + id);
    ds.FieldByName("ListCaption").SetAsString("List " + id);
    ds.FieldByName("Pref_suf").SetAsString(prefSuf);
    ds.FieldByName("AlgoritmCode").SetAsString("code");
    ds.FieldByName("AlgoritmText").SetAsString("name");
    ds.FieldByName("TablePath").SetAsString("DB\\REF\\");
    ds.FieldByName("TableName").SetAsString("goods");
    ds.FieldByName("SegmentLength").SetAsInteger(length);
    ds.FieldByName("IsGroup").SetAsBoolean(false);
    // Writes an optional value only if its column was defined, so a filter passed to rows built
    // without ALG_FILTER is dropped silently.
    if (auto* f = ds.FindField("ALG_FILTER")) f->SetAsString(filter);
    if (auto* f = ds.FindField("SQLText")) f->SetAsString(sqlText);
    ds.Post();
  }
};

// The comparison includes every blank, since the text is composed and sent as it is. Single quotes
// of the filter become double ones, and a blank filter gives the same text as a missing column.
// The tax number segment adds two columns, and the UNION half gets two empty strings to keep the
// column counts equal.
TEST(Segments, SelectTextsAreBuiltByteForByte) {
  const std::string all = W(" Все");
  struct Case {
    bool withFilter;
    std::string id, filter, expected;
  } cases[] = {
      {true, "0000000000000000000101", "kind='A' and x='b'",
       " SELECT code AS CodeField, name AS NameField, .F. AS IsAllField FROM DB_REF_goods where kind=\"A\" and "
       "x=\"b\" UNION SELECT \"  \", \"" + all + "\", .T.  FROM dual"},
      {true, "0000000000000000000101", "   ",
       " SELECT code AS CodeField, name AS NameField, .F. AS IsAllField FROM DB_REF_goods UNION SELECT \"  \", \"" +
           all + "\", .T.  FROM dual"},
      {false, "0000000000000000000101", "",
       " SELECT code AS CodeField, name AS NameField, .F. AS IsAllField FROM DB_REF_goods UNION SELECT \"  \", \"" +
           all + "\", .T.  FROM dual"},
      {false, kInnSegmentID, "",
       " SELECT code AS CodeField, name AS NameField, .F. AS IsAllField , code_inn, code_okpo FROM DB_REF_goods "
       "UNION SELECT \"  \", \"" + all + "\", .T. , \"\", \"\"  FROM dual"},
  };
  for (const Case& c : cases) {
    SegmentRows rows(c.withFilter);
    rows.Add(2, c.id, "3", c.filter);
    // Reading starts at the current row, and adding a row has moved the cursor, so it is put back
    // to the top.
    rows.ds.First();
    auto seg = ReadSegment(rows.ds);
    ASSERT_TRUE(seg);
    EXPECT_EQ(seg->SQLText, c.expected);
    // ReadSegment steps to the next row after reading one. With a single row that is the end,
    // where a further call returns null.
    EXPECT_TRUE(rows.ds.Eof());
    EXPECT_FALSE(ReadSegment(rows.ds));
  }
  SegmentRows given(false, true);
  // A select text supplied by the source is taken over unchanged, and an empty Pref_suf is read as
  // "3".
  given.Add(2, "7", "", "", "SELECT a, b FROM t");
  given.ds.First();
  auto seg = ReadSegment(given.ds);
  EXPECT_EQ(seg->SQLText, "SELECT a, b FROM t");
  EXPECT_EQ(seg->PrefSuf, "3");
}

TEST(Segments, MissingRequiredFieldRaises) {
  data::MemDataSet ds;
  ds.GetFieldDefs().Add("SegmentLength", FieldType::Integer);
  ds.Open();
  // The set needs a row: on an empty one ReadSegment would return null and never look for the
  // missing fields.
  ds.AppendRecord({Value(int64_t(2))});
  ds.First();
  EXPECT_THROW(ReadSegment(ds), data::DataError);
}

// A reference of codes per segment: "01" "Первый", "05" "Пятый" and the all-values row.
struct Refer : test::FakeServer {
  // Records the first parameter of each query, the select text, so the tests can see what was
  // asked for and not only what came back.
  std::vector<std::string> selects;
  Refer() {
    Define("analytics.refer_analit", [this] {
      auto ds = std::make_unique<test::FakeNamedDataSet>(
          "refer", std::vector<test::Column>{{"CodeField"}, {"NameField"}, {"IsAllField", FieldType::Boolean}}, 1);
      // The same three rows come back for any select; "001" is there for the segment of length 3.
      // The lambda holds this, so a Refer must not be moved or destroyed while its sets are in
      // use.
      ds->RowsFor = [this](const data::Params& p) {
        selects.push_back(p[0].AsString());
        return std::vector<std::vector<Value>>{{Value(std::string("01")), Value(W("Первый")), Value(false)},
                                               {Value(std::string("05")), Value(W("Пятый")), Value(false)},
                                               {Value(std::string("001")), Value(W("Склад")), Value(false)}};
      };
      return ds;
    });
  }
};

// Three segments of lengths 2, 3 and 2. The Pref_suf values and the filter passed to
// LoadSegmentRows decide together which of them are visible; with a blank filter all three are.
struct Account {
  SegmentRows rows;
  TSegmentsList list;
  std::string account;
  explicit Account(const std::string& filterPrefSuff = " ", std::vector<std::string> prefs = {"1", "1", "1"}) {
    rows.Add(2, "A", prefs[0]);
    rows.Add(3, "B", prefs[1]);
    rows.Add(2, "C", prefs[2]);
    LoadSegmentRows(list, rows.ds, filterPrefSuff, account);
  }
};

// Start counts from 1 and leaves one place for the separator: 1, then 1 + 2 + 1 = 4, then 4 + 3 +
// 1 = 8.
TEST(Segments, CodeTextAndMasksOfTwoThreeTwo) {
  Refer refer;
  Account a;
  ASSERT_EQ(a.list.GetCount(), 3);
  EXPECT_EQ(a.account, "41.1");
  EXPECT_EQ(a.list.GetItem(0)->Start, 1);
  EXPECT_EQ(a.list.GetItem(1)->Start, 4);
  EXPECT_EQ(a.list.GetItem(2)->Start, 8);
  // The "all values" mark is taken off before a code is set, because a segment that stands for all
  // values shows blanks or stars instead of its code.
  a.list.GetItem(0)->SetAll(false);
  a.list.GetItem(0)->SetCode("01");
  a.list.GetItem(2)->SetAll(false);
  a.list.GetItem(2)->SetCode("05");
  EXPECT_EQ(a.list.GetCodeText(), "01-   -05");
  EXPECT_EQ(a.list.GetMaskaForFilter(), "01-***-05");
  // In the WHERE mask the separators turn into wildcards too: between 01 and 05 stand 1 + 3 + 1 =
  // 5 underscores. A last segment with all values becomes a single % in the next mask.
  EXPECT_EQ(a.list.GetMaskaForWhere(), "01_____05");
  a.list.GetItem(2)->SetAll(true);
  EXPECT_EQ(a.list.GetMaskaForWhere(), "01_____%");
  // An unused segment keeps its width and is written as exclamation marks, so restoring the mask
  // can tell it from one with all values.
  a.list.GetItem(1)->Used = false;
  EXPECT_EQ(a.list.GetMaskaForFilter(), "01-!!!-**");
  EXPECT_EQ(a.list.GetCodeText(), "01-   -  ");
}

// The filter "12" admits the values 1 and 2, so the middle segment with 3 is hidden and unused. It
// vanishes from the code text but keeps its place in both masks: 2 + 1 + 3 + 1 = 7 underscores
// before the %.
TEST(Segments, HiddenSegmentsStayOutOfTheTextAndMaskThemselves) {
  Refer refer;
  Account a("12", {"1", "3", "2"});
  EXPECT_FALSE(a.list.GetItem(1)->Visible);
  EXPECT_FALSE(a.list.GetItem(1)->Used);
  EXPECT_EQ(a.list.GetCodeText(), "  -  ");
  EXPECT_EQ(a.list.GetMaskaForFilter(), "**-!!!-**");
  EXPECT_EQ(a.list.GetMaskaForWhere(), "_______%");
}

TEST(Segments, RestoringAMask) {
  Refer refer;
  Account a;
  // Restoring a changed code costs a query for its name, so the list compares the masks first and
  // leaves when nothing differs.
  a.list.SetMaskaForFilter(a.list.GetMaskaForFilter());
  EXPECT_EQ(refer.Opens("analytics.refer_analit"), 0);  // the same mask: no query

  a.list.SetMaskaForFilter("05-!!!");  // fewer parts: the last segment keeps its choice
  EXPECT_EQ(a.list.GetItem(0)->Code, "05");
  // The mask holds only codes; the name is fetched from the reference while restoring.
  EXPECT_EQ(a.list.GetItem(0)->Name, W("Пятый"));
  EXPECT_FALSE(a.list.GetItem(0)->IsAll);
  EXPECT_FALSE(a.list.GetItem(1)->Used);
  EXPECT_TRUE(a.list.GetItem(2)->IsAll);
  EXPECT_EQ(a.list.GetMaskaForFilter(), "05-!!!-**");

  a.list.SetMaskaForFilter("77-***-01-99");  // an unknown code stays as it was; extra parts go
  EXPECT_EQ(a.list.GetItem(0)->Code, "05");
  EXPECT_TRUE(a.list.GetItem(1)->IsAll);
  EXPECT_EQ(a.list.GetItem(2)->Code, "01");
}

// The search uses the select text up to "UNION SELECT", so the artificial row for all values can
// never match a code. A miss returns false and leaves code and name alone, while a blank code is a
// valid answer that means all values.
TEST(Segments, LookupCodeSearchesTheReferenceWithoutItsAllValuesRow) {
  Refer refer;
  Account a;
  TNVSegment* s = a.list.GetItem(0);
  EXPECT_TRUE(s->LookupCode("01"));
  EXPECT_EQ(refer.selects.back(), s->SQLText.substr(0, s->SQLText.find("UNION SELECT")));
  EXPECT_EQ(s->Name, W("Первый"));
  EXPECT_FALSE(s->IsAll);
  EXPECT_FALSE(s->LookupCode("99"));
  EXPECT_EQ(s->Code, "01");
  EXPECT_TRUE(s->LookupCode("  "));
  EXPECT_TRUE(s->IsAll);
  // A select text of its own without a UNION part is searched whole.
  s->SQLText = "SELECT code, name FROM t";
  EXPECT_TRUE(s->LookupCode("05"));
  EXPECT_EQ(refer.selects.back(), "SELECT code, name FROM t");
}

// A group row stands for several leaves that a second query delivers by the group's id. Codes set
// on the group are passed on to the leaves, and the list itself counts only leaves.
TEST(Segments, GroupSetsItsLeavesAndReadsThemFromTheServer) {
  Refer refer;
  refer.Define("analytics.segmentsfromgrop", [] {
    auto ds = std::make_unique<test::FakeNamedDataSet>(
        "group",
        std::vector<test::Column>{{"SegmentID"}, {"SegmentName"}, {"ListCaption"}, {"Pref_suf"}, {"SQLText"},
                                  {"SegmentLength", FieldType::Integer}},
        1);
    ds->RowsFor = [](const data::Params& p) {
      EXPECT_EQ(p[0].AsString(), "G");
      return std::vector<std::vector<Value>>{
          {Value(std::string("G1")), Value(std::string("a")), Value(std::string("")), Value(std::string("1")),
           Value(std::string("S1")), Value(int64_t(2))},
          {Value(std::string("G2")), Value(std::string("b")), Value(std::string("")), Value(std::string("1")),
           Value(std::string("S2")), Value(int64_t(3))}};
    };
    return ds;
  });
  SegmentRows rows;
  rows.Add(6, "G");
  rows.ds.First();
  // Add() always writes IsGroup as false, so the group row is edited afterwards, before the next
  // row is appended and moves the cursor.
  rows.ds.Edit();
  rows.ds.FieldByName("IsGroup").SetAsBoolean(true);
  rows.ds.Post();
  rows.Add(2, "C");
  TSegmentsList list;
  std::string account;
  EXPECT_TRUE(LoadSegmentRows(list, rows.ds, " ", account));
  // G1, G2 and C are the leaves; the top level holds the group and C.
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.TopLevel().size(), 2u);
  EXPECT_EQ(list.GetItem(1)->Start, 4);
  TNVSegment* group = list.TopLevel()[0];
  group->SetAll(false);
  // The length 6 of the group covers 2 + 1 + 3 with the separator, so the text splits into 01 for
  // the first leaf and 001 for the second.
  group->SetCode("01-001");
  EXPECT_EQ(list.GetItem(0)->Code, "01");
  EXPECT_EQ(list.GetItem(1)->Code, "001");
  group->SetAll(true);
  EXPECT_TRUE(list.GetItem(0)->IsAll);
  EXPECT_TRUE(list.GetItem(1)->IsAll);
  // With true the group is shown as one entry beside C; with false its two leaves take its place.
  list.BuildShown(true);
  EXPECT_EQ(list.GetShownCount(), 2);
  list.BuildShown(false);
  EXPECT_EQ(list.GetShownCount(), 3);
}

}  // namespace
}  // namespace zorv
