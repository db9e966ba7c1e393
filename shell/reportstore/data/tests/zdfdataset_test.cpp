// The data sets over the data server, run against the stand-in over small containers: the
// framework's behaviour suite for every kind of class, the server calls they make, and the one-call
// operations.
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/paths.h"
#include "platform/data/tests/datasetsuite.h"
#include "platform/dataserver/calllog.h"
#include "platform/dataserver/errors.h"
#include "platform/dataserver/session.h"
#include "platform/dataserver/tests/fixture.h"
#include "platform/dbf/dbf.h"
#include "platform/report/text.h"
#include "shell/reportstore/data/zdfcalls.h"
#include "shell/reportstore/data/zdfdataset.h"

namespace zorv {
namespace {

using data::FieldType;
using data::Value;
using dataserver::Variant;
using dataserver::test::fd;

using report::W;

// A table of the suite as a DBF table: integers N(6), floats N(12,2), dates D, texts C(size).
dataserver::test::Row RowText(const data::suite::Table& t, const std::vector<Value>& row) {
  // Each value is turned into the text a DBF field holds, in column order. Dates are picked out
  // first because a D field stores the eight digits that dtos writes, so 5 March 2024 becomes
  // 20240305, and ValueToText serves the rest.
  dataserver::test::Row out;
  for (size_t i = 0; i < row.size(); ++i) {
    const Value& v = row[i];
    if (auto d = std::get_if<data::Date>(&v)) out.push_back(base::dtos(d->julian));
    else out.push_back(data::ValueToText(v));
    (void)t;
  }
  return out;
}

// Widths are fixed here, so a suite table has to stay within them: an integer of more than six
// characters, sign included, or a float with a third decimal does not fit its field.
std::vector<dbf::FieldDef> Fields(const data::suite::Table& t) {
  std::vector<dbf::FieldDef> out;
  for (const auto& c : t.columns) {
    switch (c.type) {
      case FieldType::Integer: out.push_back(fd(c.name.c_str(), 'N', 6)); break;
      case FieldType::Float: out.push_back(fd(c.name.c_str(), 'N', 12, 2)); break;
      case FieldType::Date: out.push_back(fd(c.name.c_str(), 'D', 8)); break;
      // Every type not named above becomes a text column of the declared size, so such a column
      // must carry a size.
      default: out.push_back(fd(c.name.c_str(), 'C', c.size)); break;
    }
  }
  return out;
}

// A script class over a table: every row, or those whose key field equals the key value.
std::string ClassText(const std::string& name, const std::string& table) {
  // The parameter list comes from a second function, named after the class with _PARAMS added. Its
  // names match those LinkDetail sets, so a script class takes a master link just as the table
  // class does. The field name has to be pasted into the statement because a placeholder can stand
  // only for a value: for t3 and CUST_ID the text is "select * from t3 where CUST_ID = ?", with
  // nValue passed beside it.
  return "FUNCTION " + name + "_PARAMS()\n"
         "RETURN {{\"KEYFIELD\", 1, \"C\"}, {\"KEYVALUE\", 1, \"N\"}}\n"
         "FUNCTION " + name + "(cKey, nValue)\n"
         "  IF Empty(cKey)\n"
         "    RETURN SQLRESULT(\"select * from " + table + "\")\n"
         "  ENDIF\n"
         "RETURN SQLRESULT(\"select * from " + table + " where \" + cKey + \" = ?\", {nValue})\n";
}

// One installation with an open session, and a record of the error boxes shown. The session is
// declared after the installation and so is destroyed before it. The box hook is shared by the
// whole process and captures this object, so a Server must stay where it was built, and two alive
// at once would take the hook from each other.
struct Server {
  dataserver::test::Installation inst;
  std::unique_ptr<dataserver::Izdfoledatasession> session;
  int tables = 0;
  std::vector<std::string> boxes;

  Server() {
    session = std::make_unique<dataserver::Izdfoledatasession>();
    inst.OpenIn(*session);
    // Caption and text are joined with a bar so that a test can compare a whole box as one string.
    ZDFErrorBoxHook() = [this](const std::string& caption, const std::string& text) {
      boxes.push_back(caption + "|" + text);
    };
  }
  // The hook points into this object, so it is cleared before boxes is destroyed; a box shown
  // later would otherwise write to a dead vector.
  ~Server() { ZDFErrorBoxHook() = nullptr; }

  // A new table in the enterprise database (or the system database, where procedures run); its
  // name.
  std::string AddTable(const data::suite::Table& t, bool system = false) {
    // The counter is raised first, so the tables of one Server are t1, t2 and so on, and never
    // collide.
    std::string name = "t" + std::to_string(++tables);
    std::vector<dataserver::test::Row> rows;
    for (const auto& r : t.rows) rows.push_back(RowText(t, r));
    inst.Table(system ? inst.pro : inst.ent, name, Fields(t), rows);
    return name;
  }
};

// The four ways to reach the same rows: a built-in table class, SQL text, a stored procedure, and
// a class in a script library.
enum class Kind { Table, Query, Procedure, Folder };

// Gives the typed suite its data sets. Open stores the suite's table on the server and returns an
// open data set of kind K over it; LinkDetail later turns such a data set into the detail of a
// master. The factory owns the Server, so the tables last as long as the factory does.
template <Kind K>
struct ZDFFactory {
  // False because Edit throws on these data sets, as the type test below checks.
  static constexpr bool kCanModify = false;
  Server server;

  std::unique_ptr<data::DataSet> Open(const data::suite::Table& table) {
    // Only a procedure needs its table in the system database: its SELECT uses the bare table name
    // and runs there.
    std::string name = server.AddTable(table, K == Kind::Procedure);
    std::unique_ptr<TzalZDFDataSet> ds;
    if constexpr (K == Kind::Query) {
      // SetSQL exists on the query type, so the text is set before the pointer is moved into the
      // base type.
      auto q = std::make_unique<TzalZDFQuery>();
      q->SetSQL("select * from " + name);
      ds = std::move(q);
    } else {
      ds = std::make_unique<TzalZDFDataSet>();
      if constexpr (K == Kind::Table) {
        // The class name must come before the parameters: GetParams creates the source object, and
        // the class name decides which one.
        ds->SetDSClassName("zdfTableDS");
        ds->GetParams().ParamByName("TABLENAME").SetAsString(name);
      } else if constexpr (K == Kind::Procedure) {
        // The table name is part of the script name, so a master and a detail opened in one test
        // get separate scripts, such as rows_t1 and rows_t2.
        server.inst.Procedure("rows_" + name, ClassText("rows_" + name, name));
        ds->SetDSClassName("pro.rows_" + name);
      } else {
        // Here the library carries the unique name and the function inside is plain rows, which
        // gives a class name such as lib_t1.rows.
        server.inst.Library("lib_" + name, ClassText("rows", name));
        ds->SetDSClassName("lib_" + name + ".rows");
      }
    }
    ds->Name = name;
    ds->Open();
    return ds;
  }

  void LinkDetail(data::DataSet& detail, data::DataSource& master, const std::string& detailField,
                  const std::string& masterField) {
    // The detail arrives open and without a link. It is closed while its text, parameters and
    // source change, and opened once at the end, when the link is complete.
    auto& ds = dynamic_cast<TzalZDFDataSet&>(detail);
    ds.Close();
    if constexpr (K == Kind::Query) {
      auto& q = dynamic_cast<TzalZDFQuery&>(ds);
      // The condition is appended to the existing text: "select * from t2" becomes "select * from
      // t2 where CUST_ID = :key". The text must not have a WHERE of its own yet. The line "key=ID"
      // then feeds :key from the master's ID.
      q.SetSQL(q.SQL() + " where " + detailField + " = :key");
      ds.SetMasterFields({"key=" + masterField});
    } else if constexpr (K == Kind::Table) {
      ds.GetParams().ParamByName("KEYFIELD").SetAsString(detailField);
      // KEYFIELD is set by hand and stays, while KEYVALUE is left unbound on purpose: only an
      // unbound parameter is filled again as the master moves.
      ds.SetMasterFields({"KEYVALUE=" + masterField});
    } else {
      ds.GetParams().ParamByName("KEYFIELD").SetAsString(detailField);
      ds.SetMasterFields({"KEYVALUE=" + masterField});
    }
    ds.SetDataSource(&master);
    ds.Open();
  }
};

}  // namespace
}  // namespace zorv

namespace zorv::data::suite {
using ZDFFactories = ::testing::Types<ZDFFactory<Kind::Table>, ZDFFactory<Kind::Query>, ZDFFactory<Kind::Procedure>,
                                      ZDFFactory<Kind::Folder>>;
// A type-parameterised suite has to be instantiated in the namespace that defines it, which is why
// the anonymous namespace is closed before this and opened again after.
INSTANTIATE_TYPED_TEST_SUITE_P(ZDF, DataSetBehaviour, ZDFFactories);
}  // namespace zorv::data::suite

namespace zorv {
namespace {

// Each test gets a new Server holding the customers table. The members are initialised in the
// order they stand, so the server is ready when AddTable runs; customers must stay below it.
struct ZDFDataSetTest : ::testing::Test {
  Server server;
  std::string customers = server.AddTable(data::suite::Customers());
  // The call log is shared by all tests. Stopping it here also covers a test that ended early at a
  // failed ASSERT, so its logging does not run on into the next one.
  void TearDown() override { dataserver::TheCallLog().Stop(); }

  // Returns the query closed, so a test can still change it. The name turns up in the error box
  // that the open-failure test expects.
  std::unique_ptr<TzalZDFQuery> Query(const std::string& sql) {
    auto q = std::make_unique<TzalZDFQuery>();
    q->Name = "Query1";
    q->SetSQL(sql);
    return q;
  }
};

TEST_F(ZDFDataSetTest, FirstAndLastDeliverTheServersRowWithoutAnotherStep) {
  auto q = Query("select * from " + customers);
  q->Open();
  // Logging starts after Open, so the calls of the open itself do not count.
  dataserver::TheCallLog().Start();
  q->First();
  EXPECT_EQ(q->FieldByName("ID").AsInteger(), 1);
  // Taking the text also empties the log, so the next text holds only what Last and its read
  // caused.
  std::string first = dataserver::TheCallLog().TakeText();
  EXPECT_EQ(first.find("D11"), std::string::npos) << first;
  EXPECT_NE(first.find("D13"), std::string::npos) << first;
  q->Last();
  EXPECT_EQ(q->FieldByName("ID").AsInteger(), 6);
  std::string last = dataserver::TheCallLog().TakeText();
  EXPECT_EQ(last.find("D12"), std::string::npos) << last;
  // Position and count are asked after both texts were taken, so server calls of their own cannot
  // disturb the checks above.
  EXPECT_EQ(q->RecNo(), 6);
  EXPECT_EQ(q->RecordCount(), 6);
}

TEST_F(ZDFDataSetTest, AnEmptyResultIsBothEndsAndEveryFieldEmpty) {
  // The customer ids run from 1 to 6, so this condition matches no row.
  auto q = Query("select * from " + customers + " where id > 100");
  q->Open();
  EXPECT_TRUE(q->Eof());
  EXPECT_TRUE(q->Bof());
  EXPECT_TRUE(q->IsEmpty());
  // Reading a field without a record gives null and does not throw.
  EXPECT_TRUE(q->FieldByName("NAME").IsNull());
  EXPECT_TRUE(q->FieldByName("JOINED").IsNull());
  // Moves on an empty result must neither fail nor clear one of the two end flags.
  q->First();
  q->Next();
  EXPECT_TRUE(q->Eof() && q->Bof());
  EXPECT_EQ(q->RecordCount(), 0);
}

TEST_F(ZDFDataSetTest, LocateSearchesTheWholeResultAndStaysPutOnAMiss) {
  auto q = Query("select * from " + customers);
  q->Open();
  // Starting at the last record puts Beta, id 2, behind the cursor, where a search that only goes
  // forward would miss it.
  q->Last();
  ASSERT_TRUE(q->Locate("NAME", {std::string("Beta")}));
  EXPECT_EQ(q->FieldByName("ID").AsInteger(), 2) << "an earlier match, found backwards from the last record";
  EXPECT_FALSE(q->Locate("NAME", {std::string("Nobody")}));
  EXPECT_EQ(q->FieldByName("ID").AsInteger(), 2);
  // The step shows that the miss put back the server's cursor as well as the visible row: from 2
  // it must reach 3.
  q->Next();
  EXPECT_EQ(q->FieldByName("ID").AsInteger(), 3) << "the cursor goes on from where it stands";

  // The pick list's find-next: the next match of the last search.
  ASSERT_TRUE(q->Locate("CITY", {std::string("Moscow")}));
  // The cursor stood on row 3, itself a Moscow row, yet row 1 is expected: the search starts at
  // the top of the result and does not settle for the current record. The find-next calls then
  // walk on through 3 and 5.
  EXPECT_EQ(q->FieldByName("ID").AsInteger(), 1);
  ASSERT_TRUE(ZDFFindNext(*q));
  EXPECT_EQ(q->FieldByName("ID").AsInteger(), 3);
  ASSERT_TRUE(ZDFFindNext(*q));
  EXPECT_EQ(q->FieldByName("ID").AsInteger(), 5);
  EXPECT_FALSE(ZDFFindNext(*q));
  // With no match after 5, find-next fails and leaves the cursor where it was.
  EXPECT_EQ(q->FieldByName("ID").AsInteger(), 5);

  // A partial key matches anywhere in the text.
  ASSERT_TRUE(q->Locate("NAME", {std::string("psil")}, {false, true}));
  // The key psil lies inside Epsilon and does not begin it. TzalDataSet::MatchRecord would compare
  // only the first four letters, Epsi, and refuse, so this result needs the data set's own search.
  EXPECT_EQ(q->FieldByName("ID").AsInteger(), 6);
}

TEST_F(ZDFDataSetTest, AServerFilterNarrowsTheRowsAndRemovingItKeepsTheRecord) {
  auto q = Query("select * from " + customers);
  q->Open();
  EXPECT_EQ(q->RecordCount(), 6);
  q->SetFilterText("CITY = \"Kazan\"");
  q->SetFiltered(true);
  EXPECT_EQ(data::suite::Column_(*q, "ID"), (std::vector<std::string>{"2", "6"}));
  EXPECT_EQ(q->RecordCount(), 2) << "the count is asked again after a filter change";
  // Last puts the cursor on row 6 while the filter is on. Row 6 exists with and without the
  // filter, so removing it must leave the cursor there and not send it to the first row.
  q->Last();
  q->SetFiltered(false);
  EXPECT_EQ(q->FieldByName("ID").AsInteger(), 6);
  EXPECT_EQ(q->RecordCount(), 6);

  // A refresh reads the rows again and counts them again.
  {
    // The row is added straight to the file, past the session, so the data set can learn of it
    // only through Refresh. The inner block closes the table before that.
    auto t = dbf::Table::open(server.inst.ent + "/" + customers + ".dbf", {});
    t->appendBlank();
    t->setNumber(0, 7);
    t->commit();
  }
  q->Refresh();
  EXPECT_EQ(q->RecordCount(), 7);
  EXPECT_EQ(q->FieldByName("ID").AsInteger(), 6) << "the cursor stays on its record";
}

TEST_F(ZDFDataSetTest, ABoundParameterSurvivesTheMastersScroll) {
  std::string orders = server.AddTable(data::suite::Orders());
  auto master = Query("select * from " + customers);
  master->Open();
  data::DataSource source(master.get());
  // The detail is declared after the master and the source, so it is destroyed before the source
  // it points to.
  TzalZDFDataSet detail;
  detail.SetDSClassName("zdfTableDS");
  detail.GetParams().ParamByName("TABLENAME").SetAsString(orders);
  detail.GetParams().ParamByName("KEYFIELD").SetAsString("CUST_ID");
  // KEYVALUE stays unbound, so it follows the master: customer 1 gives orders 10 and 11, and after
  // Next customer 2 gives order 13.
  detail.SetMasterFields({"KEYVALUE=ID"});
  detail.SetDataSource(&source);
  detail.Open();
  EXPECT_EQ(data::suite::Column_(detail, "ORDER_ID"), (std::vector<std::string>{"10", "11"}));
  master->Next();
  EXPECT_EQ(data::suite::Column_(detail, "ORDER_ID"), (std::vector<std::string>{"13"}));

  detail.GetParams().ParamByName("KEYVALUE").SetAsInteger(3);  // bound by hand
  // The master now reaches customer 3, the same value that was bound by hand, so these rows alone
  // do not tell the two apart.
  master->Next();
  master->Refresh();
  EXPECT_EQ(data::suite::Column_(detail, "ORDER_ID"), (std::vector<std::string>{"12", "14", "15"}));
  // This is the telling step: on customer 1 the link would give 10 and 11, but the value bound by
  // hand still gives the three orders of customer 3. AssignMasterParams skips a bound parameter.
  master->First();
  EXPECT_EQ(data::suite::Column_(detail, "ORDER_ID"), (std::vector<std::string>{"12", "14", "15"}));

  // A missing master field is named; a circle of links is refused.
  detail.SetMasterFields({"KEYVALUE=NOPE"});
  try {
    // The master field is checked by this call. Setting the lines stands outside the try block, so
    // an error raised there would fail the test.
    detail.CheckMasterFields();
    ADD_FAILURE() << "accepted a master field the master lacks";
  } catch (const data::DataError& e) {
    EXPECT_EQ(std::string(e.what()), W("Поле 'NOPE' не найдено"));
  }
  // The source leads back to the detail itself, the shortest possible circle. SetDataSource must
  // throw before it changes the link.
  data::DataSource own(&detail);
  try {
    detail.SetDataSource(&own);
    ADD_FAILURE() << "linked a data set to itself";
  } catch (const data::DataError& e) {
    EXPECT_EQ(std::string(e.what()), W("Циклические связи данных не разрешены"));
  }
}

TEST_F(ZDFDataSetTest, TypesComeFromTheServersLettersAndTextsAreCut) {
  // Each column tests one choice of type. The width and decimals of N decide: N(5) is Integer,
  // N(12) is LargeInt because 123456789012 does not fit 32 bits, and N(10,2) is Float. D comes
  // back as DateTime, not as Date.
  server.inst.Table(server.inst.ent, "kinds",
                    {fd("SHORT", 'N', 5), fd("LONG", 'N', 12), fd("AMOUNT", 'N', 10, 2), fd("NAME", 'C', 10),
                     fd("FLAG", 'L', 1), fd("DAY", 'D', 8), fd("NOTE", 'M', 10)},
                    {{"12", "123456789012", "3.25", "Alpha  ", "T", "", "memo text"}});
  auto q = Query("select * from kinds");
  q->Open();
  struct Case {
    const char* field;
    FieldType type;
  };
  for (const Case& c : std::vector<Case>{{"SHORT", FieldType::Integer},
                                         {"LONG", FieldType::LargeInt},
                                         {"AMOUNT", FieldType::Float},
                                         {"NAME", FieldType::String},
                                         {"FLAG", FieldType::Boolean},
                                         {"DAY", FieldType::DateTime},
                                         {"NOTE", FieldType::Memo}})
    EXPECT_EQ(q->FieldByName(c.field).DataType(), c.type) << c.field;
  EXPECT_EQ(q->FieldByName("LONG").AsInteger(), 123456789012);
  EXPECT_EQ(q->FieldByName("NAME").AsString(), "Alpha") << "trailing blanks cut";
  EXPECT_TRUE(q->FieldByName("DAY").IsNull()) << "the empty date is no value";
  // Read-only is checked at three levels: the field's flag, a blob stream opened for writing, and
  // Edit on the whole data set.
  EXPECT_TRUE(q->FieldByName("NAME").ReadOnly);
  auto blob = q->CreateBlobStream(q->FieldByName("NOTE"), data::BlobMode::Read);
  EXPECT_EQ(blob->ReadAll(), "memo text");
  EXPECT_THROW(q->CreateBlobStream(q->FieldByName("NOTE"), data::BlobMode::Write), data::DataError);
  EXPECT_THROW(q->Edit(), data::DataError);
}

TEST_F(ZDFDataSetTest, TheFieldListOfATemplateDecidesTheColumns) {
  auto q = Query("select * from " + customers);
  q->Open();
  q->Close();
  q->AddField(FieldType::String, "CITY", 20);
  q->AddField(FieldType::Integer, "ID");
  // The lists are a snapshot of the fields present at this call, so it has to come after the last
  // AddField.
  q->BuildFieldLists();
  // Every name has a blank on both sides, so a search for " ID " cannot hit the end of a longer
  // name such as CUST_ID.
  EXPECT_EQ(q->FieldNameList(), " CITY , ID ");
  // Because the list is not empty, this open drops the two fields added by hand and makes them
  // again; the list then lets only CITY and ID through.
  q->Open();
  ASSERT_EQ(q->FieldCount(), 2);
  EXPECT_EQ(q->Fields(0).FieldName(), "ID") << "made again from the server's definitions, in its order";
  EXPECT_EQ(q->FieldByName("CITY").AsString(), "Moscow");
  EXPECT_EQ(q->FindField("NAME"), nullptr);
}

TEST_F(ZDFDataSetTest, OpenFailuresShowTheirBoxAndEndTheOpenQuietly) {
  auto q = Query("select * from nowhere");
  // The user has already seen the box, so the open ends with AbortError, which carries no message
  // to show again.
  EXPECT_THROW(q->Open(), data::AbortError);
  ASSERT_EQ(server.boxes.size(), 1u);
  // Searching backwards from position 0 is a starts-with test. Only the beginning is fixed; the
  // server's own words follow it.
  EXPECT_EQ(server.boxes[0].rfind(W("Ошибка|При открытии Query1 возникла ошибка:\r\n"), 0), 0u) << server.boxes[0];
  EXPECT_FALSE(q->Active());

  // A table in exclusive use elsewhere: the box asks to wait.
  dbf::OpenOptions exclusive;
  exclusive.mode = dbf::OpenMode::Exclusive;
  // The handle must stay alive across busy->Open, as it is what keeps the table locked.
  auto held = dbf::Table::open(server.inst.ent + "/" + customers + ".dbf", exclusive);
  auto busy = Query("select * from " + customers);
  EXPECT_THROW(busy->Open(), data::AbortError);
  ASSERT_EQ(server.boxes.size(), 2u);
  EXPECT_EQ(server.boxes[1], W("Ошибка|Выполняются операции, требующие монопольной работы.\r\nПожалуйста, подождите и "
                               "попробуйте выполнить отчет позже."));
  held.reset();

  TzalZDFDataSet unknown;
  unknown.Name = "Unknown1";
  unknown.SetDSClassName("nolib.noclass");
  try {
    // Setting an unknown class name does not fail; the error comes when GetParams has to create
    // the source object.
    unknown.GetParams();
    ADD_FAILURE() << "bound an unknown class";
  } catch (const data::DataError& e) {
    EXPECT_EQ(std::string(e.what()),
              W("Невозможно инициализировать источник данных 'Unknown1'. \r\nУказано не существующее имя источника."));
  }
  unknown.SetDSClassName(" ");
  EXPECT_THROW(unknown.GetParams(), data::DataError);
}

TEST_F(ZDFDataSetTest, OutputParametersComeBackAfterOpen) {
  // Hides the fixture's table of the same name: the procedure needs one in the system database.
  std::string customers = server.AddTable(data::suite::Customers(), true);
  // The procedure returns .T. and no rows; the rows come from the SQLRESULT call inside it, whose
  // return value becomes NCOUNT. With nMin at 4 the rows are 4, 5 and 6, so NCOUNT is 3.
  server.inst.Procedure("counted", "FUNCTION counted_PARAMS()\n"
                                   "RETURN {{\"NMIN\", 1, \"N\"}, {\"NCOUNT\", 3, \"N\"}, {\"CNOTE\", 2, \"C\"}}\n"
                                   "FUNCTION counted(nMin, nCount, cNote)\n"
                                   "  nCount := SQLRESULT(\"select * from " + customers + " where id >= ?\", {nMin})\n"
                                   "  cNote := \"done   \"\n"
                                   "RETURN .T.\n");
  TzalZDFDataSet ds;
  ds.SetDSClassName("pro.counted");
  ds.GetParams().ParamByName("NMIN").SetAsInteger(4);
  // A value that cannot be the answer is sent in, so finding 3 afterwards proves that it was
  // replaced.
  ds.GetParams().ParamByName("NCOUNT").SetAsInteger(99);
  ds.Open();
  EXPECT_TRUE(ds.HasOutputParams());
  EXPECT_EQ(ds.GetParams().ParamByName("NCOUNT").AsInteger(), 3);
  // The procedure assigns "done" with three trailing blanks, and they are cut on the way back.
  EXPECT_EQ(ds.GetParams().ParamByName("CNOTE").AsString(), "done");
  EXPECT_EQ(ds.GetParams().ParamByName("NMIN").AsInteger(), 4);
  EXPECT_EQ(data::suite::Column_(ds, "ID"), (std::vector<std::string>{"4", "5", "6"}));
}

TEST_F(ZDFDataSetTest, ExecuteProcRoundTripsValues) {
  // Swaps the first two arguments and puts the length of the old first one into the third.
  server.inst.Procedure("pro_swap", "FUNCTION pro_swap(a, b, c)\n"
                                    "  LOCAL x := a\n  a := b\n  b := x\n  c := Len(x)\n"
                                    "RETURN 7\n");
  // The array needs a slot for every argument, null for one that is only filled. The results are
  // written back into the same array: left and right change places and the third becomes 4.
  Variant args = Variant::array({Variant("left"), Variant("right"), Variant::null()});
  EXPECT_EQ(ZDFExecuteProc("pro.pro_swap", args), 7);
  EXPECT_EQ(args.items()[0].asText(), "right");
  EXPECT_EQ(args.items()[1].asText(), "left");
  EXPECT_EQ(args.items()[2].asInteger(), 4);

  TzalZDFShortUpdate prepared;
  prepared.ProcedureName = "pro.pro_swap";
  Variant twice = Variant::array({Variant("a"), Variant("bc"), Variant::null()});
  prepared.Prepare(twice);
  // The first run turns a, bc into bc, a with length 1. The second starts from those values, so it
  // swaps them back and measures bc, which gives 2.
  EXPECT_EQ(prepared.Execute(twice), 7);
  EXPECT_EQ(prepared.Execute(twice), 7);
  EXPECT_EQ(twice.items()[0].asText(), "a") << "swapped back";
  EXPECT_EQ(twice.items()[2].asInteger(), 2);
  prepared.Close();
  // After Close the object does not prepare itself again; Execute throws until someone calls
  // Prepare.
  EXPECT_THROW(prepared.Execute(twice), data::DataError);

  Variant out;
  // Here the arguments are a plain list, so the changed values come back through the extra out
  // array; the length of ab is 2.
  EXPECT_EQ(ZDFExecuteProcWith("pro.pro_swap", {std::string("ab"), std::string("c"), Value{}}, &out), 7);
  EXPECT_EQ(out.items()[2].asInteger(), 2);
  // A procedure the server does not know comes through as the server's own error type.
  EXPECT_THROW(ZDFExecuteProc("pro.nothing", args), dataserver::ServerError);

}

TEST_F(ZDFDataSetTest, ReadAllGivesRowsAndNamedColumns) {
  Variant rows, defs;
  // The values go by position: table name, key field, key value. Kazan matches customers 2 and 6.
  ZDFQueryWithNames("zdfTableDS", {std::string(customers), std::string("CITY"), std::string("Kazan")}, rows, defs);
  ASSERT_EQ(rows.rows(), 2u);
  // The lower-case name has to find the column, as the lookup ignores case.
  int name = ZDFColumnIndex(defs, "name");
  // Only the first seven letters are compared because these raw rows may still carry the padding
  // of the text field.
  EXPECT_EQ(rows.at(1, size_t(name)).asText().substr(0, 7), "Epsilon");
  // There are two lookups for two needs: one answers -1 for a missing column, the other throws.
  EXPECT_EQ(ZDFFindColumn(defs, "nope"), -1);
  EXPECT_THROW(ZDFColumnIndex(defs, "nope"), data::DataError);
  Variant onlyRows;
  ZDFQueryRows("zdfTableDS", {std::string(customers)}, onlyRows);
  EXPECT_EQ(onlyRows.rows(), 6u);
}

TEST_F(ZDFDataSetTest, RunInTransactionCommitsOnTrueAndLeavesTablesByteEqualOtherwise) {
  std::string customers = server.AddTable(data::suite::Customers(), true);
  server.inst.Procedure("rows", "FUNCTION rows()\nRETURN SQLRESULT(\"select * from " + customers + "\")\n");
  // One call changes existing rows and also adds one, so both kinds of change have to be undone
  // for the file to match.
  server.inst.Procedure("pro_touch", "FUNCTION pro_touch(n)\n"
                                     "  SQLEXEC(\"update " + customers + " set balance = balance + ?\", {n})\n"
                                     "  SQLEXEC(\"insert into " + customers + " (id, name) values (7, 'Zeta')\")\n"
                                     "RETURN 1\n");
  const std::string table = server.inst.pro + "/" + customers + ".dbf";
  auto touch = [] {
    // The arguments are built anew for each call, because a call can write into them.
    Variant args = Variant::array({Variant(int64_t(5))});
    ZDFExecuteProc("pro.pro_touch", args);
  };
  // The whole file is compared, so a leftover in its header, such as the record count, would show
  // as well as one in the rows.
  const std::string before = *base::readFile(table);
  EXPECT_FALSE(ZDFRunInTransaction(*server.session, [&] {
    touch();
    return false;
  }));
  EXPECT_EQ(*base::readFile(table), before);
  // An exception must both undo the work and reach the caller. The lambda names its return type
  // because, without a return statement, it would be deduced as void.
  EXPECT_THROW(ZDFRunInTransaction(*server.session,
                                   [&]() -> bool {
                                     touch();
                                     throw std::runtime_error("stop");
                                   }),
               std::runtime_error);
  EXPECT_EQ(*base::readFile(table), before);
  // The variable starts at 1, so the 0 can only come from the call: neither failed run left a
  // transaction open.
  int16_t open = 1;
  server.session->InTransaction(open);
  EXPECT_EQ(open, 0);

  EXPECT_TRUE(ZDFRunInTransaction(*server.session, [&] {
    touch();
    return true;
  }));
  EXPECT_NE(*base::readFile(table), before);
  Variant rows;
  ZDFQueryRows("pro.rows", {}, rows);
  // Six customers and the one row inserted by the committed run.
  EXPECT_EQ(rows.rows(), 7u);
}

}  // namespace
}  // namespace zorv
