// Datasets over TRowTable script objects of a real VM session: the field table, record texts,
// Locate texts, seeks, scopes, memo streams, refused writes, both edit cycles, the script
// object's filters and cursor, the binder, and a grid that edits a row the script then holds.
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/base/dates.h"
#include "platform/data/datasetmodel.h"
#include "scriptrows.h"
#include "scriptsession.h"

namespace zorv {
namespace {

using data::Value;
using testing::ScriptColumn;

Value Day(int y, int m, int d) { return data::Date{base::julianFromYmd(y, m, d)}; }

// Gives each test a VM session with the rowtable script loaded, and helpers that build its objects
// and read back what the shell asked of them.
class ScriptDatasets : public testing::ScriptSessionTest {
protected:
  void SetUp() override {
    ScriptSessionTest::SetUp();
    Load("rowtable");
  }
  int32_t Table(const std::vector<ScriptColumn>& columns, const std::vector<std::vector<Value>>& rows) {
    int32_t obj = testing::NewRowTable(columns, rows);
    objects.push_back(obj);
    return obj;
  }
  // Codes 1 2 3 5 4 7 in record order.
  int32_t People() {
    // Record numbers and codes part ways from record 4 on: record 4 has code 5, record 5 has code
    // 4 and record 6 has code 7. That lets the tests tell a record number from a key and record
    // order from index order.
    return Table({{"CODE", 'N', 4, 0, {}}, {"NAME", 'C', 20, 0, {}}, {"DAY", 'D', 8, 0, {}}, {"NOTE", 'M', 10, 0, {}}},
                 {{int64_t(1), std::string("Alpha"), Day(2024, 1, 15), std::string("first")},
                  {int64_t(2), std::string("Beta"), Day(2024, 2, 1), std::string()},
                  {int64_t(3), std::string("Gamma"), Day(2023, 5, 5), std::string()},
                  {int64_t(5), W("Иван"), Day(2024, 12, 31), std::string()},
                  {int64_t(4), std::string("a\"b"), Day(2022, 1, 1), std::string()},
                  {int64_t(7), std::string("Delta"), Day(2021, 7, 7), std::string()}});
  }
  static void Logging(int32_t obj) { xbsCall(obj, "SetLog", {XbsArg::Bool(true)}); }
  // Taking the log also empties it. A call whose result is ignored therefore just discards what
  // came before the step under test.
  static std::string Log(int32_t obj) { return xbsCallText(obj, "TakeLog"); }
  // Walks the whole dataset and leaves it at the end, so a test that cares about the current
  // record must position it again.
  static std::vector<std::string> Codes(data::DataSet& ds) {
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("CODE").AsString());
    return out;
  }
  static int64_t Code(data::DataSet& ds) { return ds.FieldByName("CODE").AsInteger(); }
};

TEST_F(ScriptDatasets, TheFieldTableMakesTheFields) {
  // The main currency's decimals decide how the Z column is shown. They are a setting of the
  // script, not of this object, so the value 2 is set again further down.
  xbsCall(0, "SetCurrMain", {XbsArg::Int(0)});
  int32_t obj = Table({{"name", 'C', 20, 0, W("Наименование")},
                       {"sum", 'N', 12, 2, W("Сумма")},
                       {"qty", 'N', 4, 0, {}},
                       {"total", 'Z', 12, 2, {}},
                       {"day", 'D', 8, 0, {}},
                       {"flag", 'L', 1, 0, {}},
                       {"note", 'M', 10, 0, {}}},
                      {});
  EXPECT_TRUE(U(xbsCallText(obj, "FieldList")).starts_with("name;1;20;0;x;Наименование;sum;6;12;2;x;Сумма;qty;6;4"));
  auto s = testing::OpenScriptDataset(obj, true);
  data::DataSet& ds = *s.ds;
  struct Row {
    const char* name;
    data::FieldType type;
    int size;
    std::string label, displayFormat;
    // The field's offset in the record. Byte 0 is the status character, so the first field starts
    // at 1 and the others follow by width alone: NAME 1 + 20 = 21, SUM 21 + 12 = 33, QTY 33 + 4 =
    // 37.
    int position;
  };
  // A numeric column with decimals becomes a float, and one of width 4 without decimals a small
  // integer. A column without a label shows its upper-cased name.
  const std::vector<Row> rows = {
      {"NAME", data::FieldType::String, 20, W("Наименование"), "", 1},
      {"SUM", data::FieldType::Float, 0, W("Сумма"), "########0.00", 21},
      {"QTY", data::FieldType::SmallInt, 0, "QTY", "###0", 33},
      {"TOTAL", data::FieldType::Float, 0, "TOTAL", "#########0", 37},  // the main currency has no decimals; labels are upper-cased with the whole list (Latin letters)
      {"DAY", data::FieldType::Date, 0, "DAY", "dd/mm/yyyy", 49},
      {"FLAG", data::FieldType::Boolean, 0, "FLAG", "", 57},
      {"NOTE", data::FieldType::Memo, 0, "NOTE", "", 58},
  };
  ASSERT_EQ(ds.FieldCount(), int(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const data::Field& f = ds.Fields(int(i));
    EXPECT_EQ(f.FieldName(), rows[i].name);
    EXPECT_EQ(f.DataType(), rows[i].type) << rows[i].name;
    EXPECT_EQ(f.Size(), rows[i].size) << rows[i].name;
    EXPECT_EQ(f.DisplayLabel, rows[i].label) << rows[i].name;
    EXPECT_EQ(f.DisplayFormat, rows[i].displayFormat) << rows[i].name;
    EXPECT_EQ(s.ds->FieldTable()[i].position, rows[i].position) << rows[i].name;
  }
  EXPECT_EQ(ds.FieldByName("SUM").Precision, 13);
  EXPECT_EQ(ds.FieldByName("TOTAL").Precision, 0);
  EXPECT_EQ(ds.FieldByName("DAY").EditMask, "!99/99/0000;1; ");
  EXPECT_TRUE(ds.IsEmpty());
  xbsCall(0, "SetCurrMain", {XbsArg::Int(2)});

  // From here to the end of the test this type hides the function Day used above.
  struct Day {
    int y, m, d, julian;
  };
  // An impossible date gives -1, as does the year 999, while year 0 gives -2. 1 March 2000 is 60
  // days after 1 January, so the leap day is counted.
  for (const Day& c : std::vector<Day>{{2000, 1, 1, 2451545}, {2000, 3, 1, 2451605}, {999, 5, 5, -1}, {0, 1, 1, -2},
                                       {2023, 2, 29, -1}, {2024, 2, 29, base::julianFromYmd(2024, 2, 29)}})
    EXPECT_EQ(DateToJulianDay(c.y, c.m, c.d), c.julian) << c.y << "-" << c.m << "-" << c.d;
}

TEST_F(ScriptDatasets, RecordTextsAsTheyRead) {
  int32_t obj = Table({{"NAME", 'C', 5, 0, {}}, {"N", 'N', 6, 2, {}}, {"DAY", 'D', 8, 0, {}}, {"OK", 'L', 1, 0, {}}},
                      {{std::string("a"), 1.0, Day(2024, 1, 1), true}, {std::string("b"), 2.0, Day(2024, 1, 2), false}});
  struct Case {
    std::string text;  // after the status character
    std::string name;
    Value n, day, ok;
  };
  // Kept apart from the texts on purpose: in a literal such as "\x01abc" the letters a, b and c
  // would be read as further digits of the escape.
  const std::string m = "\x01";
  // A text longer than its field is cut to the width, and trailing blanks go. Blank or empty
  // numbers, dates and logicals read as null, but unreadable ones do not: "zz" becomes 0, and a
  // day of 00 or one with a letter becomes day number 0.
  const std::vector<Case> cases = {
      {m + "abcdefgh" + m + "  1.50" + m + "20240100" + m + "Y", "abcde", 1.5, data::Date{0}, true},
      {m + "x  " + m + "" + m + "        " + m + "", "x", Value{}, Value{}, Value{}},
      {m + "y" + m + "zz" + m + "2024013x" + m + "F", "y", 0.0, data::Date{0}, false},
  };
  for (const Case& c : cases) {
    xbsCall(obj, "SetRecordText", {XbsArg::Int(1), XbsArg::Text(c.text)});
    // Opened anew for each row, so that the record is read after its text has been replaced.
    auto s = testing::OpenScriptDataset(obj, false);
    s.ds->First();
    EXPECT_EQ(s.ds->FieldByName("NAME").AsVariant(), Value(c.name)) << c.text;
    EXPECT_EQ(s.ds->FieldByName("N").AsVariant(), c.n) << c.text;
    EXPECT_EQ(s.ds->FieldByName("DAY").AsVariant(), c.day) << c.text;
    EXPECT_EQ(s.ds->FieldByName("OK").AsVariant(), c.ok) << c.text;
  }
  // A record longer than the object said: the fields that fit, and a log entry.
  xbsCall(obj, "SetRecSize", {XbsArg::Int(8)});
  // With a size of 8, NAME at bytes 1 to 5 fits, but N starts at byte 6 and would need to go up to
  // 11. So N stays null while NAME is still read.
  xbsCall(obj, "SetRecordText", {XbsArg::Int(1), XbsArg::Text(m + "abc" + m + "  9.00" + m + "20240101" + m + "T")});
  auto s = testing::OpenScriptDataset(obj, false);
  s.ds->First();
  EXPECT_EQ(s.ds->FieldByName("NAME").AsString(), "abc");
  EXPECT_TRUE(s.ds->FieldByName("N").IsNull());
  EXPECT_NE(U(ErrorLog()).find("Фактическая длина записи больше выделенной памяти! \r\nПроверьте метод FieldList "
                               "бизнесобъекта, \r\nсоответствующего компоненту "),
            std::string::npos)
      << U(ErrorLog());
}

TEST_F(ScriptDatasets, LocateSendsConditionTexts) {
  int32_t obj = People();
  auto s = testing::OpenScriptDataset(obj, true);
  TZorvDataset& ds = *s.ds;
  Logging(obj);
  struct Case {
    std::string fields;
    std::vector<Value> values;
    data::LocateOptions options;
    std::string sent;  // UTF-8
    int64_t found;     // 0: not found
  };
  // A single text is quoted with the first of "", '' and [] that it does not contain. Ignoring
  // case upper-cases both sides, and a partial match uses = in place of ==. A null value for a
  // plain field becomes IS NULL. A first argument that is itself a condition is sent as it stands,
  // with no value or a null one.
  const std::vector<Case> cases = {
      {"CODE;NAME", {int64_t(5), W("Иван")}, {true, false}, "CODE=5 AND ALLTRIM(UPPER(NAME))==\"ИВАН\"", 5},
      {"CODE;NAME", {int64_t(5), W("иван")}, {false, false}, "CODE=5 AND ALLTRIM(NAME)==\"иван\"", 0},
      {"DAY", {Day(2024, 12, 31)}, {}, "DAY=stod(\"20241231\")", 5},
      {"CODE>3", {}, {}, "CODE>3", 5},
      {"CODE>6", {Value{}}, {}, "CODE>6", 7},
      {"NAME", {std::string("a\"b")}, {}, "ALLTRIM(NAME)=='a\"b'", 4},
      {"NAME", {std::string("x\"y'z")}, {}, "ALLTRIM(NAME)==[x\"y'z]", 0},
      {"NAME", {std::string("Gam")}, {false, true}, "ALLTRIM(NAME)=\"Gam\"", 3},
      {"NAME", {std::string("gam")}, {true, true}, "ALLTRIM(UPPER(NAME))=\"GAM\"", 3},
      {"NAME;CODE", {Value{}, int64_t(2)}, {}, "NAME IS NULL AND CODE=2", 0},
      {"CODE", {1.0}, {}, "CODE=1", 1},
  };
  for (const Case& c : cases) {
    // Each search starts on the last record, whose code is 7. That is why 7 is expected after a
    // search that finds nothing.
    ds.Last();
    // Drops the entries made by moving to the last record, so that the search comes first in the
    // next log.
    Log(obj);
    bool found = ds.Locate(c.fields, c.values, c.options);
    std::string log = Log(obj);
    // Entries end in a semicolon, so this cuts out the first one, which must be the search itself.
    EXPECT_EQ(U(log.substr(0, log.find(';'))), "Locate " + c.sent) << c.fields;
    EXPECT_EQ(found, c.found != 0) << c.sent;
    EXPECT_EQ(Code(ds), c.found ? c.found : 7) << c.sent << ": a failed search leaves the cursor";
  }
  EXPECT_THROW(ds.Locate("NOTE", {std::string("x")}), data::DataError);
  EXPECT_EQ(Log(obj), "") << "an unsupported field type is refused before the script is asked";
  // The value is converted to the field's type, and a text that is no number cannot become a
  // numeric condition.
  EXPECT_THROW(ds.Locate("CODE", {std::string("five")}), data::FieldError);
}

TEST_F(ScriptDatasets, SeeksInAnOrder) {
  int32_t obj = People();
  auto s = testing::OpenScriptDataset(obj, true);
  TZorvDataset& ds = *s.ds;
  Logging(obj);
  try {
    // A null order means the order already active. None is, so the seek fails before the script is
    // asked, and the text also stays in LastError.
    DsSeekKey(&ds, XbsArg::Int(3), nullptr, false);
    ADD_FAILURE() << "sought without an order";
  } catch (const EApolloError& e) {
    EXPECT_STREQ(e.what(), "This operation requires an active index order");
  }
  EXPECT_EQ(Log(obj).find("Seek"), std::string::npos);
  EXPECT_EQ(ds.LastError(), "This operation requires an active index order");

  const std::string order = "code";
  // The results are 1 for an exact hit, -1 for a soft seek that found a place and 0 for nothing
  // found. Naming an order makes it the active one, so the later seeks can pass null.
  EXPECT_EQ(DsSeekKey(&ds, XbsArg::Int(3), &order, false), 1);
  EXPECT_EQ(Code(ds), 3);
  EXPECT_EQ(ds.IndexName(), "CODE");
  EXPECT_EQ(DsOrdNumber(&ds), 1);
  EXPECT_EQ(Codes(ds), (std::vector<std::string>{"1", "2", "3", "4", "5", "7"}));
  EXPECT_EQ(DsSeekKey(&ds, XbsArg::Int(99), nullptr, false), 0);
  EXPECT_EQ(Code(ds), 7) << "an exact seek that fails ends on the last record";
  // There is no code 6, so a soft seek goes on to the next key, 7.
  EXPECT_EQ(DsSeekKey(&ds, XbsArg::Int(6), nullptr, true), -1);
  EXPECT_EQ(Code(ds), 7);
  // The key exists, yet the answer is still -1: a soft seek does not tell an exact hit from a
  // following key.
  EXPECT_EQ(DsSeekKey(&ds, XbsArg::Int(4), nullptr, true), -1);
  EXPECT_EQ(Code(ds), 4);
  // Code 4 is record 5 of the table but fourth in the order 1 2 3 4 5 7.
  EXPECT_EQ(ds.RecNo(), 4) << "in an order the record number is the place in it";
  EXPECT_EQ(DsSeekKey(&ds, XbsArg::Int(100), nullptr, true), 0);

  TZorvDataset closed;
  EXPECT_THROW(DsSeekKey(&closed, XbsArg::Int(1), nullptr, false), EApolloError);
  EXPECT_EQ(closed.LastError(), "Cannot perform this operation on a closed table");
}

// The script object evaluates the expression and seeks its value; the key expression of an order
// comes from "OrdKey" by name or number.
TEST_F(ScriptDatasets, SeeksTheValueOfAnExpression) {
  int32_t obj = People();
  auto s = testing::OpenScriptDataset(obj, true);
  TZorvDataset& ds = *s.ds;
  // Holds each call as a function, so that the same handler checks the message of all four.
  struct Refusal {
    std::function<void()> call;
    std::string message;
  };
  TZorvDataset closed;
  for (const Refusal& r : std::vector<Refusal>{
           {[&] { ds.SeekWithExpression("2+3", "", false); }, "This operation requires an active index order"},
           {[&] { ds.OrderKeyExpression(""); }, "This operation requires an active index order"},
           {[&] { ds.OrderKeyExpressionAt(0); }, "This operation requires an active index order"},
           {[&] { closed.SeekWithExpression("1", "CODE", false); }, "Cannot perform this operation on a closed table"}}) {
    try {
      r.call();
      ADD_FAILURE() << "no error: " << r.message;
    } catch (const EApolloError& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
  }
  // Naming an order on a closed table is no error, unlike seeking in it: the answer is an empty
  // text.
  EXPECT_EQ(closed.OrderKeyExpression("CODE"), "") << "a closed table has no key expressions";

  Logging(obj);
  // The script works out 2+3 and seeks 5. The order named here stays active, which is why the
  // calls after it can leave the name empty.
  EXPECT_EQ(ds.SeekWithExpression("2+3", "code", false), 1);
  EXPECT_EQ(Code(ds), 5);
  EXPECT_TRUE(ds.ScriptFound());
  EXPECT_NE(Log(obj).find("SeekWithEvalExpr 2+3"), std::string::npos);
  EXPECT_EQ(ds.SeekWithExpression("6", "", true), -1);
  EXPECT_EQ(Code(ds), 7);
  EXPECT_EQ(ds.SeekWithExpression("99", "", false), 0);
  EXPECT_EQ(Code(ds), 7) << "a failed exact seek stands on the last record";
  EXPECT_FALSE(ds.ScriptFound());
  EXPECT_EQ(ds.SeekWithExpression("100", "", true), 0) << "soft past every key: at the end";

  // Gives order 2 a key expression that differs from its name, so that a mix-up between the two
  // would show.
  xbsCall(obj, "SetOrdKey", {XbsArg::Int(2), XbsArg::Text("UPPER(NAME)")});
  EXPECT_EQ(ds.OrderKeyExpression(""), "CODE");
  EXPECT_EQ(ds.OrderKeyExpression("NAME"), "UPPER(NAME)");
  EXPECT_EQ(ds.OrderKeyExpressionAt(2), "UPPER(NAME)");
  // Number 0 stands for the active order, as the empty name does above.
  EXPECT_EQ(ds.OrderKeyExpressionAt(0), "CODE");

  EXPECT_EQ(ds.ScriptCount(), 6);
  EXPECT_EQ(ds.ScriptFieldCount(), 4);
  EXPECT_FALSE(ds.ScriptDeleted());
  EXPECT_EQ(closed.ScriptCount(), 0);
}

// The active record as the object's fixed-width text (two records, golden bytes), two-digit years
// by the epoch, values too wide for their field.
TEST_F(ScriptDatasets, RecordsAsFixedWidthText) {
  int32_t obj = Table({{"NAME", 'C', 10, 0, {}}, {"QTY", 'N', 4, 0, {}}, {"SUM", 'N', 10, 2, {}},
                       {"DAY", 'D', 8, 0, {}}, {"OK", 'L', 1, 0, {}}, {"NOTE", 'M', 10, 0, {}}},
                      {{std::string("Alpha"), int64_t(12), 1234.5, Day(2024, 3, 7), true, std::string("memo")},
                       {std::string("Beta"), Value{}, Value{}, Value{}, Value{}, std::string()}});
  auto s = testing::OpenScriptDataset(obj, true);
  TZorvDataset& ds = *s.ds;
  ds.First();
  std::string texts = ds.RecordToText();
  ds.Next();
  texts += ds.RecordToText();
  // Read in binary mode so that no byte of the stored records is changed on the way in.
  std::ifstream in(std::string(ZORV_SHELL_GOLDEN) + "/record_to_text.bin", std::ios::binary);
  std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(texts, golden);

  ds.First();
  // With this epoch a year below 100 lands in 1980 to 2079: 80 gives 1980, 79 gives 2079 and 5
  // gives 2005. A year written in full, such as 1905, is left alone.
  ds.Epoch = 1980;
  ds.Edit();
  struct Year {
    int written, stored;
  };
  for (const Year& y : std::vector<Year>{{5, 2005}, {85, 1985}, {79, 2079}, {80, 1980}, {1905, 1905}}) {
    ds.FieldByName("DAY").SetAsVariant(Day(y.written, 6, 30));
    // DAY starts at byte 25: one status character, then NAME 10, QTY 4 and SUM 10. It is 8
    // characters long.
    EXPECT_EQ(ds.RecordToText().substr(25, 8), std::to_string(y.stored) + "0630") << y.written;
  }
  ds.Epoch = 1900;
  ds.FieldByName("DAY").SetAsVariant(Day(5, 6, 30));
  EXPECT_EQ(ds.RecordToText().substr(25, 8), "19050630");

  // 12345 has five digits for a width of 4, and 1e9 with two decimals needs 13 characters for a
  // width of 10. Neither may be cut, since that would write a different number.
  for (auto [field, value] : std::vector<std::pair<std::string, Value>>{{"QTY", int64_t(12345)}, {"SUM", 1e9}}) {
    ds.FieldByName("DAY").SetAsVariant(Day(2024, 3, 7));
    Value old = ds.FieldByName(field).AsVariant();
    ds.FieldByName(field).SetAsVariant(value);
    try {
      ds.RecordToText();
      ADD_FAILURE() << field << " fits?";
    } catch (const EApolloError& e) {
      EXPECT_STREQ(e.what(), "Translate error. Value out of bounds");
    }
    // Puts the fitting value back, so that in the next round the other field is the only one that
    // can fail.
    ds.FieldByName(field).SetAsVariant(old);
  }
  ds.Cancel();

  ds.Append();
  EXPECT_EQ(ds.RecordToText()[0], ' ') << "a new record is never marked deleted";
  ds.Cancel();
}

TEST(IndexKeyFieldsTest, FieldsOfAnIndexExpression) {
  // Function names, numbers and the test inside IIF are left out, and the fields keep the order in
  // which they appear. DATE is kept because it stands as an argument, not as a call.
  for (auto [expression, fields] : std::vector<std::pair<std::string, std::string>>{
           {"UPPER(CODE)+DTOS(DATE)", "CODE;DATE"},
           {"STR(NUM,10)+NAME", "NUM;NAME"},
           {"DTOS(D)+STR(N,5)", "D;N"},
           {"CODE", "CODE"},
           {" NAME - SURNAME ", "NAME;SURNAME"},
           {"IIF(QTY>0,CODE,NAME)", "CODE;NAME"},
           {"DELETED()", ""},
           {"", ""}})
    EXPECT_EQ(IndexKeyFields(expression), fields) << expression;
}

TEST_F(ScriptDatasets, ScopesKeepTheCursorInside) {
  int32_t obj = People();
  auto s = testing::OpenScriptDataset(obj, true);
  TZorvDataset& ds = *s.ds;
  const std::string order = "CODE";
  // Stands on code 5, which is outside the first range set below.
  ASSERT_EQ(DsSeekKey(&ds, XbsArg::Int(5), &order, false), 1);
  DsScopeRange(&ds, XbsArg::Int(1), XbsArg::Int(3), nullptr);
  EXPECT_EQ(Code(ds), 3) << "past the scope's end: the last record";
  EXPECT_TRUE(ds.Scoped());
  EXPECT_EQ(ds.RecordCount(), 3);
  // The bounds need not exist as keys: 9 is no code, and the range simply holds 4, 5 and 7. The
  // cursor was on 3, so it moves forward to 4.
  DsScopeRange(&ds, XbsArg::Int(4), XbsArg::Int(9), &order);
  EXPECT_EQ(Code(ds), 4) << "before the scope: the first record after the old one";
  EXPECT_EQ(Codes(ds), (std::vector<std::string>{"4", "5", "7"}));
  // No key lies between 50 and 60, and the dataset then counts as empty instead of showing records
  // outside the range.
  DsScopeRange(&ds, XbsArg::Int(50), XbsArg::Int(60), nullptr);
  EXPECT_TRUE(ds.IsEmpty());
  // Two null items take the scope away, and the six records are back.
  DsScopeRange(&ds, XbsArg::Item(nullptr), XbsArg::Item(nullptr), nullptr);
  EXPECT_FALSE(ds.Scoped());
  EXPECT_EQ(ds.RecordCount(), 6);

  Logging(obj);
  ds.SetScopeBegin("A");
  EXPECT_EQ(ds.ScopeBegin(), "A");
  EXPECT_EQ(Log(obj), "") << "not scoped: the text is only kept";

  TZorvDataset closed;
  EXPECT_THROW(DsScopeRange(&closed, XbsArg::Int(1), XbsArg::Int(2), nullptr), EApolloError);
}

TEST_F(ScriptDatasets, MemoStreamsReadAndWriteWholeTexts) {
  std::string big(200 * 1024, 'x');
  // Puts a varying letter at every 997th byte, so that a block that was lost, repeated or moved
  // changes the text and not just its length.
  for (size_t i = 0; i < big.size(); i += 997) big[i] = char('a' + i % 26);
  int32_t obj = Table({{"CODE", 'N', 4, 0, {}}, {"NOTE", 'M', 10, 0, {}}},
                      {{int64_t(1), big}, {int64_t(2), std::string()}});
  auto s = testing::OpenScriptDataset(obj, true);
  TZorvDataset& ds = *s.ds;
  ds.First();
  Logging(obj);
  // The first read asks for the length and the text. The second is answered from the copy already
  // held for this record, so it adds nothing but a positioning step to the log.
  EXPECT_EQ(ds.FieldByName("NOTE").AsString(), big);
  EXPECT_EQ(ds.FieldByName("NOTE").AsString(), big);
  std::string log = Log(obj);
  EXPECT_EQ(log, "Goto 1;GetBlobLength NOTE;GetMemo NOTE;Goto 1;") << "fetched once for the record";

  ds.Edit();
  {
    auto reader = ds.CreateBlobStream(ds.FieldByName("NOTE"), data::BlobMode::Read);
    EXPECT_EQ(reader->ReadAll(), big);
    auto again = ds.CreateBlobStream(ds.FieldByName("NOTE"), data::BlobMode::Read);
    EXPECT_EQ(again->Size(), big.size());
  }
  EXPECT_EQ(Log(obj).find("GetMemo"), std::string::npos) << "editing the same record: the text is not fetched again";
  std::string edited = big;
  std::reverse(edited.begin(), edited.end());
  {
    auto writer = ds.CreateBlobStream(ds.FieldByName("NOTE"), data::BlobMode::Write);
    // Two writes to one stream must join into one text, the second continuing where the first
    // stopped.
    writer->Write(edited.data(), edited.size() / 2);
    writer->Write(edited.data() + edited.size() / 2, edited.size() - edited.size() / 2);
    writer->Close();
  }
  // The new text is visible in the dataset once the stream is closed, before the record is posted.
  EXPECT_EQ(ds.FieldByName("NOTE").AsString(), edited);
  ds.Post();
  EXPECT_EQ(xbsCallText(obj, "Value", {XbsArg::Int(1), XbsArg::Text("NOTE")}), edited) << "the script holds it whole";
  // Forces a new read, which shows that the text comes back from the script and not just from the
  // copy that was written.
  ds.Refresh();
  EXPECT_EQ(ds.FieldByName("NOTE").AsString(), edited);
  ds.Next();
  EXPECT_TRUE(ds.FieldByName("NOTE").IsNull()) << "an empty memo";

  // Russian text with lines, through a stream into the script and read back by a second data set
  // over the same object: byte for byte in the system's text.
  const std::string russian = W("Ёлка и щётка\r\nвторая строка: ЁЁЁ ёёё");
  ds.Edit();
  {
    auto writer = ds.CreateBlobStream(ds.FieldByName("NOTE"), data::BlobMode::Write);
    writer->Write(russian.data(), russian.size());
    writer->Close();
  }
  ds.Post();
  EXPECT_EQ(xbsCallText(obj, "Value", {XbsArg::Int(2), XbsArg::Text("NOTE")}), russian);
  auto other = testing::OpenScriptDataset(obj, true);
  // The last record is record 2, the one just written through the first dataset.
  other.ds->Last();
  EXPECT_EQ(other.ds->FieldByName("NOTE").AsString(), russian);
  // The field and the stream are two ways to the same text and have to agree.
  EXPECT_EQ(other.ds->CreateBlobStream(other.ds->FieldByName("NOTE"), data::BlobMode::Read)->ReadAll(), russian);
}

TEST_F(ScriptDatasets, AWriteTheScriptRefusesLeavesTheOldValue) {
  int32_t obj = People();
  auto s = testing::OpenScriptDataset(obj, true);
  TZorvDataset& ds = *s.ds;
  ds.First();
  ds.Edit();
  struct Case {
    int code;
    std::string message;
  };
  // Code 1021 has a message of its own; any other code, here 7, gets the general one.
  for (const Case& c : std::vector<Case>{{1021, "Превышение максимально допустимого размера данных!"},
                                         {7, "Ошибка записи данных"}}) {
    boxes.clear();
    xbsCall(obj, "SetRefuse", {XbsArg::Text("NAME"), XbsArg::Int(c.code)});
    // A refused value brings up a box instead of an exception. The edit goes on, and the field
    // falls back to what the script still holds.
    ds.FieldByName("NAME").SetAsString("Other");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(U(boxes[0].text), c.message);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Alpha") << "the value the script kept is shown";
  }
  // Lifts the refusal, so the same assignment now goes through.
  xbsCall(obj, "SetRefuse", {XbsArg::Text(""), XbsArg::Int(0)});
  ds.FieldByName("NAME").SetAsString("Other");
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Other");
  ds.Post();
  EXPECT_EQ(xbsCallText(obj, "Value", {XbsArg::Int(1), XbsArg::Text("NAME")}), "Other");
  ds.Edit();
  boxes.clear();
  // Clearing is a write too, and the object accepts it without a box. Cancel must then bring the
  // old date back.
  ds.FieldByName("DAY").Clear();
  EXPECT_TRUE(boxes.empty());
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("DAY").AsDate().julian, base::julianFromYmd(2024, 1, 15)) << "the object took its value back";
  // After Cancel the dataset is browsing again, and outside an edit a field cannot be written.
  EXPECT_THROW(ds.FieldByName("NAME").SetAsString("x"), EApolloError);
}

TEST_F(ScriptDatasets, EditCycleWithABinder) {
  int32_t obj = People();
  auto s = testing::OpenScriptDataset(obj, true);
  TZorvDataset& ds = *s.ds;
  Logging(obj);

  // A record the object will not edit: the edit stops silently.
  xbsCall(obj, "SetCanEdit", {XbsArg::Bool(false)});
  ds.First();
  // With a binder a refused edit ends in the silent AbortError. The variant with record locks
  // reports a text for the same refusal.
  EXPECT_THROW(ds.Edit(), data::AbortError);
  EXPECT_EQ(ds.State(), data::DataSetState::Browse);
  xbsCall(obj, "SetCanEdit", {XbsArg::Bool(true)});

  // Defaults of a new record come from the object; posting it unchanged is refused silently.
  xbsCall(obj, "SetDefault", {XbsArg::Text("NAME"), XbsArg::Text("New")});
  ds.Append();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "New");
  // Nothing was entered beyond the default, so the post is refused. The dataset stays in insert
  // mode, and the user could go on typing or cancel.
  EXPECT_THROW(ds.Post(), data::AbortError);
  EXPECT_EQ(ds.State(), data::DataSetState::Insert);
  ds.Cancel();
  EXPECT_EQ(ds.RecordCount(), 6);

  // A refused append cancels the insert.
  xbsCall(obj, "SetAppendAnswer", {XbsArg::Int(-1)});
  ds.Last();
  ds.Append();
  EXPECT_EQ(ds.State(), data::DataSetState::Browse);
  EXPECT_EQ(ds.RecordCount(), 6);
  xbsCall(obj, "SetAppendAnswer", {XbsArg::Int(0)});

  // An object of another edit kind in its edit mode: cancelling the insert deletes the record
  // it appended and the cursor returns to where the insert started.
  xbsCall(obj, "SetEditType", {XbsArg::Int(2)});
  ds.First();
  ds.Next();
  // Puts the object itself into edit mode, past the dataset, before the insert begins.
  xbsCall(obj, "Edit");
  ds.Insert();
  // The new record is already counted while the insert is open, so Cancel has something to delete.
  EXPECT_EQ(ds.RecordCount(), 7);
  Log(obj);
  ds.Cancel();
  EXPECT_NE(Log(obj).find("Delete;"), std::string::npos);
  // The insert started on record 2, and the cursor must return there instead of staying where the
  // deleted record was.
  EXPECT_EQ(Code(ds), 2);
  EXPECT_EQ(ds.RecordCount(), 6);
  EXPECT_EQ(DsEditType(s.binder.get()), 2);
  xbsCall(obj, "SetEditType", {XbsArg::Int(1)});

  // While ChangeState is set, Cancel leaves the object alone.
  ds.Edit();
  ds.ChangeState = 1;
  Log(obj);
  // The mark is used up by this one Cancel, which sets it back to 0. The dataset leaves its edit
  // while the object stays in its own.
  ds.Cancel();
  EXPECT_EQ(Log(obj).find("Cancel"), std::string::npos);
  EXPECT_EQ(ds.ChangeState, 0);
  EXPECT_EQ(DsEditMode(s.binder.get()), 1) << "the object is still in its edit mode";
}

TEST_F(ScriptDatasets, EditCycleWithRecordLocks) {
  int32_t obj = People();
  xbsCall(obj, "SetEditType", {XbsArg::Int(0)});
  auto s = testing::OpenScriptDataset(obj, false);
  TZorvDataset& ds = *s.ds;
  ds.First();
  ds.Next();
  Logging(obj);
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("Beta-2");
  ds.Post();
  // Edit locks the record, the value goes to the object, and the lock is released last. None of
  // the object's own edit calls appear in this mode.
  EXPECT_EQ(Log(obj), "Lock 2;ds_PutValue NAME;Unlock 2;");
  EXPECT_EQ(xbsCallText(obj, "Value", {XbsArg::Int(2), XbsArg::Text("NAME")}), "Beta-2");

  // The object now refuses the lock, so Edit has to fail with the lock message.
  xbsCall(obj, "SetCanEdit", {XbsArg::Bool(false)});
  try {
    ds.Edit();
    ADD_FAILURE() << "edited a locked record";
  } catch (const EApolloError& e) {
    EXPECT_STREQ(e.what(), "Record Lock Failure. May be locked by another user or task.");
  }
  xbsCall(obj, "SetCanEdit", {XbsArg::Bool(true)});

  ds.Append();
  ds.FieldByName("CODE").SetAsInteger(9);
  EXPECT_EQ(ds.RecordCount(), 7);
  // The appended record exists in the object before it is posted, so cancelling has to delete it.
  // The cursor goes back to record 2, where the append began.
  ds.Cancel();
  EXPECT_EQ(ds.RecordCount(), 6) << "the cancelled record is deleted";
  EXPECT_EQ(Code(ds), 2);
  ds.Append();
  ds.FieldByName("CODE").SetAsInteger(8);
  ds.Post();
  // After a post the dataset stays on the new record, and the Delete that follows relies on that.
  EXPECT_EQ(Code(ds), 8);
  ds.Delete();
  EXPECT_EQ(ds.RecordCount(), 6);
  ds.ReadOnly = true;
  EXPECT_THROW(ds.Delete(), data::DataError);
}

TEST_F(ScriptDatasets, FiltersMarksAndTheCursor) {
  int32_t obj = People();
  auto s = testing::OpenScriptDataset(obj, true);
  TZorvDataset& ds = *s.ds;
  Logging(obj);
  EXPECT_TRUE(DsFilter(&ds, "x"));
  EXPECT_NE(Log(obj).find("Filter x;"), std::string::npos);
  EXPECT_TRUE(DsMarkAll(&ds, true));
  EXPECT_FALSE(DsIsMark(&ds, true));
  EXPECT_TRUE(DsReCall(&ds)) << "answers true whatever the object said";
  EXPECT_TRUE(DsMySetFilter(&ds, "f", true, false, true, false, true));
  EXPECT_TRUE(DsMyCloseFilter(&ds, true, true));
  std::string log = Log(obj);
  // Looks for each call somewhere in the log; their order and the entries between them are left
  // open.
  for (const char* call : {"MarkAll T;", "x_isMark;", "ReCall;", "MySetFilter f;", "MyCloseFilter;", "ds_Refresh;"})
    EXPECT_NE(log.find(call), std::string::npos) << call;

  TZorvDataset loose;  // no script object: plain functions, and no call for the two filters
  // Without an object the filter goes to a script function of that name, which answers according
  // to the text.
  EXPECT_TRUE(DsFilter(&loose, "yes"));
  EXPECT_FALSE(DsFilter(&loose, "no"));
  EXPECT_FALSE(DsMySetFilter(&loose, "f", true, true, true, true, true));
  EXPECT_FALSE(DsMyCloseFilter(&loose, true, true));
  EXPECT_EQ(loose.SortList(), "");

  // The cursor functions return the record number they ended on, while Code shows that the dataset
  // followed.
  EXPECT_EQ(DsGoTo(&ds, 3), 3);
  EXPECT_EQ(Code(ds), 3) << "the dataset shows where the cursor went";
  // The last record has number 6 and code 7, so the two checks cannot be confused.
  EXPECT_EQ(DsGoBottom(&ds), 6);
  EXPECT_EQ(Code(ds), 7);
  EXPECT_EQ(DsGoTop(&ds), 1);
  EXPECT_EQ(Code(ds), 1);
  EXPECT_EQ(DsSkip(&ds, 2), 3);
  EXPECT_EQ(DsRecNo(&ds), 3);
  EXPECT_EQ(DsRecCount(&ds), 6);
  EXPECT_FALSE(DsEOF(&ds));
  EXPECT_FALSE(DsBOF(&ds));
  EXPECT_EQ(ds.SortList(), "NAME;CODE");

  // The text is matched without regard to case and from the start of the name: "ga" finds Gamma.
  EXPECT_TRUE(DsObyFind(&ds, "NAME", "ga"));
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Gamma");
  EXPECT_FALSE(DsObyFind(&ds, "NAME", "zz"));
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Gamma") << "not found: the cursor stays";

  // From another thread the operation runs on the UI thread.
  std::atomic<int32_t> answer{0};
  std::thread worker([&] { answer = DsGoTo(&ds, 2); });
  while (answer.load() == 0) QApplication::processEvents();
  // Joined after the answer is in. The operation runs on this thread, so waiting for the worker
  // any earlier would leave both waiting for each other.
  worker.join();
  EXPECT_EQ(answer.load(), 2);
  EXPECT_EQ(Code(ds), 2);
}

TEST_F(ScriptDatasets, TheBinderSwitchesItsDatasets) {
  int32_t obj = People();
  ui::Component form(nullptr);
  auto* binder = new TBObject(&form);
  binder->setName("bo");
  binder->xbsClassName = "TRowTable";
  binder->SetActive(true);
  ASSERT_EQ(boxes.size(), 1u) << "no object";
  EXPECT_EQ(boxes[0].text, "ERROR_2612");
  EXPECT_FALSE(binder->Active());
  // A name of blanks counts as no name: the binder stays inactive and, unlike the missing object
  // above, shows no box.
  binder->xbsClassName = "  ";
  binder->xbsClassPointer = obj;
  binder->SetActive(true);
  EXPECT_FALSE(binder->Active()) << "no class name: nothing changes";
  EXPECT_EQ(boxes.size(), 1u);
  binder->xbsClassName = "TRowTable";
  binder->SetActive(true);
  EXPECT_TRUE(binder->Active());

  std::vector<std::string> closed;
  std::vector<TZorvDataset*> sets;
  for (const char* name : {"first", "second", "third"}) {
    auto* ds = new TZorvDataset(&form);
    ds->setName(name);
    ds->xbsClassPointer = obj;
    // The first dataset gets the plain class name and the other two get TRowTableLines, which
    // begins with it. The refresh of related datasets below depends on that prefix.
    ds->xbsClassName = std::string("TRowTable") + (sets.empty() ? "" : "Lines");
    ds->SetBObject(binder);
    // The name is captured by value because the loop variable changes with each round; the list is
    // captured by reference so that it collects the order of closing.
    ds->AfterClose = [&closed, name](data::DataSet&) { closed.push_back(name); };
    ds->Open();
    sets.push_back(ds);
  }
  EXPECT_EQ(sets[1]->BOName(), "bo");
  EXPECT_EQ(binder->Datasets().size(), 3u);

  // An edit of the first refreshes the others whose class name begins with its own.
  sets[0]->First();
  Logging(obj);
  sets[0]->Edit();
  // One ds_Refresh for each of the two related datasets, after the object's own Edit. The dataset
  // being edited is not refreshed.
  EXPECT_EQ(Log(obj), "Edit;ds_Refresh;ds_Refresh;Goto 1;GetBlobLength NOTE;GetMemo NOTE;Goto 1;")
      << "then the memo of the record is read for the old values";
  sets[0]->Cancel();

  binder->SetActive(false);
  // The datasets close in the reverse of the order in which they joined the binder.
  EXPECT_EQ(closed, (std::vector<std::string>{"third", "second", "first"}));
  EXPECT_EQ(binder->xbsClassPointer, 0);
  EXPECT_EQ(sets[0]->BObject(), binder) << "the datasets stay with the binder";

  // A dataset can be opened by itself while its binder is inactive. This also gives the deletion
  // below an open dataset to close.
  sets[0]->Open();
  Log(obj);
  binder->Refresh();
  EXPECT_EQ(Log(obj), "") << "an inactive binder refreshes nothing";

  // The datasets belong to the form and outlive the binder, so its destructor must close them and
  // clear their pointer to it.
  delete binder;
  for (TZorvDataset* ds : sets) {
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(ds->BObject(), nullptr);
  }

  // Form files name the classes and their properties.
  ui::Component* made = ui::createComponent("TZorvDataset", &form, nullptr);
  ASSERT_NE(dynamic_cast<TZorvDataset*>(made), nullptr);
  ui::setPropertyText(*made, "xbsClassPointer", std::to_string(obj));
  ui::setPropertyText(*made, "EOFAction", "eaEOF");
  // Set last: the dataset needs its object's number before it can open.
  ui::setPropertyText(*made, "Active", "True");
  EXPECT_EQ(ui::getPropertyText(*made, "RecCount"), "6");
  EXPECT_EQ(ui::getPropertyText(*made, "EOFAction"), "eaEOF");
  EXPECT_NE(ui::findClass("TBObject"), nullptr);
  EXPECT_NE(ui::findClass("TApolloTable")->findProperty("OnFilterRecord"), nullptr);
}

// A grid over a dataset, shown and active.
struct ShownGrid {
  explicit ShownGrid(data::DataSet* ds) : source(ds), model(&source) {
    view.setModel(&model);
    view.resize(600, 300);
    view.show();
    // The tests send keystrokes to an editor, which needs the window to have the keyboard focus.
    view.activateWindow();
  }
  std::string Cell(int row, int column) const {
    // Reads the text from the model, so a cell can be checked whether or not the view has painted
    // it.
    return model.data(model.index(row, column)).toString().toStdString();
  }
  // Types the text over a cell's value in its editor and ends the edit with Return.
  void Type(int row, int column, const char* text) {
    QModelIndex cell = model.index(row, column);
    view.setCurrentIndex(cell);
    view.edit(cell);
    auto* editor = view.findChild<QLineEdit*>();
    // A failed assertion leaves just this helper, not the test that called it; the checks after
    // the call still run.
    ASSERT_NE(editor, nullptr);
    // Selects the old text, so that the keys replace it instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits from a queued call
  }
  // The order of these three matters: the model points to the source and the view to the model.
  // They are built in this order and destroyed in the reverse one.
  data::DataSource source;
  data::DataSetModel model;
  QTableView view;
};

TEST_F(ScriptDatasets, AGridEditsARowTheScriptThenHolds) {
  int32_t obj = People();
  auto s = testing::OpenScriptDataset(obj, true);
  ShownGrid grid(s.ds.get());
  data::DataSetModel& model = grid.model;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&grid.view));
  ASSERT_GE(model.rowCount(), 6);
  // Row 3 of the grid is record 4, since the dataset has no order set.
  EXPECT_EQ(grid.Cell(3, 1), "Иван");
  EXPECT_EQ(grid.Cell(0, 2), "15/01/2024");

  grid.Type(1, 1, "Omega");
  EXPECT_EQ(model.lastError().toStdString(), "");
  EXPECT_EQ(xbsCallText(obj, "Value", {XbsArg::Int(2), XbsArg::Text("NAME")}), "Omega");
  EXPECT_EQ(model.data(model.index(1, 1)).toString().toStdString(), "Omega");
  // Return ends the edit of the cell and posts the record as well, so the dataset is back to
  // browsing.
  EXPECT_EQ(s.ds->State(), data::DataSetState::Browse);
}

// A new record stands in a row of its own, current and editable in every column: Enter or leaving
// the row posts what was typed, Esc drops it.
TEST_F(ScriptDatasets, AGridShowsANewRecordInItsOwnRowUntilItIsPostedOrDropped) {
  struct Case {
    const char* what;
    bool append;  // else an insert on the second row
    // The append follows six records and gets row 6. The insert happens on the second record and
    // takes its row, 1.
    int row;      // the new record's row
    std::function<void(ShownGrid&, QWidget* editor)> end;  // with the name's editor open
    bool posted;
  };
  // Covers three ways to end a new record. In the last one Tab first hands the typed name over,
  // and then row 4 becomes current, which is what posts the record.
  const std::vector<Case> cases = {
      {"Enter on an append", true, 6, [](ShownGrid&, QWidget* e) { QTest::keyClick(e, Qt::Key_Return); }, true},
      {"Enter on an insert", false, 1, [](ShownGrid&, QWidget* e) { QTest::keyClick(e, Qt::Key_Return); }, true},
      {"Esc", true, 6, [](ShownGrid&, QWidget* e) { QTest::keyClick(e, Qt::Key_Escape); }, false},
      {"the row left",
       false,
       1,
       [](ShownGrid& g, QWidget* e) {
         QTest::keyClick(e, Qt::Key_Tab);
         g.view.setCurrentIndex(g.model.index(4, 0));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t obj = People();
    auto s = testing::OpenScriptDataset(obj, true);
    ShownGrid grid(s.ds.get());
    data::DataSetModel& model = grid.model;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid.view));
    QApplication::processEvents();
    s.ds->First();
    // Stands on the second record, where the insert is to open its row.
    s.ds->Next();
    if (c.append) s.ds->Append();
    else s.ds->Insert();
    // The unposted record already has a row of its own: six records and the new one.
    ASSERT_EQ(model.rowCount(), 7);
    ASSERT_EQ(model.currentRow(), c.row);
    EXPECT_EQ(grid.Cell(c.row, 1), "");
    // For the insert this is the row below, where Beta has moved to. For the append there is no
    // row 7, so it looks at row 0, which must still be Alpha.
    EXPECT_EQ(grid.Cell(c.row + 1 < 7 ? c.row + 1 : 0, 1), c.append ? "Alpha" : "Beta");
    QModelIndex code = model.index(c.row, 0);
    grid.view.setCurrentIndex(code);
    grid.view.edit(code);
    auto* editor = grid.view.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "9");
    QTest::keyClick(editor, Qt::Key_Tab);  // on to the name
    QApplication::processEvents();
    // Asks for the widget with the focus, because a search by type could still return the editor
    // of the first cell.
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "Zeta");
    EXPECT_EQ(s.ds->State(), data::DataSetState::Insert) << "a cell of a new record posts nothing yet";
    EXPECT_EQ(grid.Cell(c.row, 0), "9");
    c.end(grid, editor);
    QApplication::processEvents();
    // The delegate commits from a queued call, and handling that can queue more work. A second
    // pass lets it finish before the checks.
    QApplication::processEvents();
    EXPECT_EQ(s.ds->State(), data::DataSetState::Browse);
    EXPECT_EQ(s.ds->RecordCount(), c.posted ? 7 : 6);
    // This walk also moves the dataset to its end, so the state and the count are checked before
    // it.
    std::vector<std::string> codes = Codes(*s.ds);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "9"), c.posted ? 1 : 0);
    while (model.canFetchMore({})) model.fetchMore({});
    EXPECT_EQ(model.rowCount(), c.posted ? 7 : 6);
    int shown = 0;
    // Counts the rows that show the new name, so a record shown twice would fail as well as one
    // that is missing.
    for (int row = 0; row < model.rowCount(); ++row) shown += grid.Cell(row, 1) == "Zeta";
    EXPECT_EQ(shown, c.posted ? 1 : 0);
  }
}

// A save whose script breaks half-way leaves the object's cursor on another record: whatever
// the grid and the dataset do next (drop the edit, edit a row again, delete one) acts on the
// record of the row, never on the one the broken save left the cursor on.
TEST_F(ScriptDatasets, AfterASaveThatBreaksHalfWayEveryStepActsOnItsOwnRow) {
  struct Case {
    const char* what;
    std::function<void(TZorvDataset&)> then;  // on the first row, after the broken save
    std::vector<std::string> names;            // records 1 to 3 afterwards
  };
  std::vector<Case> cases = {
      {"nothing more", [](TZorvDataset&) {}, {"Alpha", "Beta", "Gamma"}},
      {"the row edited again",
       [](TZorvDataset& ds) {
         ds.Edit();
         ds.FieldByName("NAME").SetAsString("Sigma");
         ds.Post();
       },
       {"Sigma", "Beta", "Gamma"}},
      {"the row deleted", [](TZorvDataset& ds) { ds.Delete(); }, {"*Alpha", "Beta", "Gamma"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t obj = People();
    auto s = testing::OpenScriptDataset(obj, true);
    ShownGrid grid(s.ds.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid.view));
    // Makes the next save break with the object's cursor left on record 3, away from the row being
    // edited.
    xbsCall(obj, "SetSaveFault", {XbsArg::Int(3)});
    // Return starts the save that breaks; row 0 is record 1.
    grid.Type(0, 1, "Omega");
    EXPECT_EQ(s.ds->State(), data::DataSetState::Browse) << "the grid dropped the edit the save refused";
    EXPECT_EQ(grid.Cell(0, 1), "Alpha");
    // Row 2 is the record the broken save left the cursor on, and it must not show the text meant
    // for row 0.
    EXPECT_EQ(grid.Cell(2, 1), "Gamma");
    ASSERT_EQ(Code(*s.ds), 1);
    c.then(*s.ds);
    for (int rec = 1; rec <= 3; ++rec) {
      // Fetched by record number, so the object's cursor has no influence on the name.
      std::string name = xbsCallText(obj, "Value", {XbsArg::Int(rec), XbsArg::Text("NAME")});
      // GetRecord takes no number and answers for the object's cursor, so the cursor has to be
      // moved first.
      xbsCall(obj, "Goto", {XbsArg::Int(rec)});
      // The first character of a record's text is its status, and a star there marks a deleted
      // record. Searching backwards from position 0 matches at the start alone.
      if (xbsCallText(obj, "GetRecord").rfind("*", 0) == 0) name.insert(0, "*");
      EXPECT_EQ(name, c.names[size_t(rec - 1)]) << "record " << rec;
      // In the first three records the code equals the record number, so a value written to the
      // wrong record would show here too.
      EXPECT_EQ(xbsCall(obj, "Value", {XbsArg::Int(rec), XbsArg::Text("CODE")}), rec);
    }
  }
}

// A refresh while the dataset stands on a record the object has removed meanwhile (another user
// deleted it) stands on the record now in its place, not on the removed one.
TEST_F(ScriptDatasets, ARefreshStepsOffARecordRemovedMeanwhile) {
  struct Case {
    // With record 3 removed, record 4 with code 5 takes its place. With the last record removed
    // there is no next one, so it steps back to record 5 with code 4. Removing record 4 while
    // standing on 2 changes nothing.
    int standOn, removed;  // record numbers
    int64_t after;         // the code stood on after the refresh
  } cases[] = {{3, 3, 5}, {6, 6, 4}, {2, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    int32_t obj = People();
    auto s = testing::OpenScriptDataset(obj, true);
    s.ds->First();
    s.ds->MoveBy(c.standOn - 1);
    // Delete works on the object's cursor, so it is moved past the dataset, which does not hear of
    // the removal before Refresh.
    xbsCall(obj, "Goto", {XbsArg::Int(c.removed)});
    ASSERT_EQ(xbsCall(obj, "Delete"), 1);
    xbsCall(obj, "Goto", {XbsArg::Int(c.standOn)});  // the other user's cursor is not ours
    s.ds->Refresh();
    EXPECT_EQ(Code(*s.ds), c.after);
    EXPECT_EQ(s.ds->RecordCount(), 5);
  }
}

}  // namespace
}  // namespace zorv
