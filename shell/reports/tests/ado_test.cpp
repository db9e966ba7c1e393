// The report's database objects: connection strings (pairs, the password masked and left out of
// templates, data-link files), and a database, table and query reading rows from a folder of tables,
// kept through a template's save and load; a table's filter and master link, a query's parameters
// bound as values, and their editors.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "platform/base/tests/tempdir.h"
#include "platform/report/exprbuilder.h"
#include "platform/report/report.h"
#include "platform/ui/dialogs.h"
#include "platform/sql/tests/fixtures.h"
#include "platform/report/text.h"
#include "shell/reports/frADOConnection.h"
#include "shell/reports/frADOObjects.h"
#include "shell/reports/zalFRZDAEditors.h"
#include "shell/reportstore/data/zaldataset.h"

namespace zorv {
namespace {

using report::Value;
using report::W;

// Checks masking, removal and restoring of passwords against one table of strings, then the
// parser's handling of quotes and blanks, then what an edited mask turns into.
TEST(ConnectionStringText, PasswordsAreMaskedLeftOutAndRestored) {
  struct Case {
    std::string text, masked, without;
  };
  // The cases cover three names of a password pair: Password, Pwd and the Jet database password.
  // Quoted values may hold a semicolon, which must not end the pair. An empty password has nothing
  // to mask and stays as it is, yet its pair is still left out of the text without passwords.
  for (const Case& c : {
           Case{"Provider=P;Data Source=/d;Password=secret", "Provider=P;Data Source=/d;Password=*****",
                "Provider=P;Data Source=/d"},
           Case{"Pwd=\"a;b\"\"c\";User ID=u", "Pwd=*****;User ID=u", "User ID=u"},
           Case{"Jet OLEDB:Database Password='x';Data Source=c:\\db", "Jet OLEDB:Database Password=*****;Data Source=c:\\db",
                "Data Source=c:\\db"},
           Case{"Data Source=/d", "Data Source=/d", "Data Source=/d"},
           Case{"Password=;Data Source=/d", "Password=;Data Source=/d", "Data Source=/d"},
       }) {
    EXPECT_EQ(MaskConnectionPassword(c.text), c.masked) << c.text;
    EXPECT_EQ(WithoutConnectionPassword(c.text), c.without) << c.text;
    // Compared through the mask, so the test does not depend on how the restored value is quoted.
    EXPECT_EQ(MaskConnectionPassword(RestoreConnectionPassword(c.masked, c.text)), c.masked) << c.text;
  }
  // A quoted value keeps its ";" and its doubled quote.
  const auto pairs = ParseConnectionString("Pwd=\"a;b\"\"c\" ; User ID = u");
  // Stops here on a wrong count, since the next lines index both pairs.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].second, "a;b\"c");
  // The blanks around the name, the equals sign and the separator are gone, while the one inside
  // "User ID" stays.
  EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"User ID", "u"}));
  // The mask edited back keeps the password; a new password replaces it.
  const std::string original = "Data Source=/d;Password=secret";
  // Only the password comes from the original; the edited data source /e is kept.
  EXPECT_EQ(RestoreConnectionPassword("Data Source=/e;Password=*****", original), "Data Source=/e;Password=secret");
  EXPECT_EQ(RestoreConnectionPassword("Data Source=/e;Password=new", original), "Data Source=/e;Password=new");
}

// Follows each form a connection can take down to a folder: a data-link file, a full connection
// string, and a bare path. Where no source can be found the call must throw.
TEST(ConnectionStringText, LocationFromDataLinkFileStringOrFolder) {
  base::testing::TempDir dir;
  // A data-link file as written in UTF-16 with its byte-order mark.
  const std::string text = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=P;Data Source=" +
                           dir.path() + "/tables;Password=s\r\n";
  std::string wide = "\xFF\xFE";
  // Each byte followed by a zero byte is little-endian UTF-16 only for ASCII text, so the
  // temporary folder's path has to be ASCII too.
  for (char c : text) wide += std::string{c, '\0'};
  dir.write("wide.udl", wide);
  dir.write("plain.udl", "[oledb]\n\nData Source=/srv/plain\n");
  dir.write("empty.udl", "[oledb]\n; nothing\n");
  EXPECT_EQ(ConnectionLocation("FILE NAME=" + dir.path() + "/wide.udl"), dir.path() + "/tables");
  // The key is matched in any letter case, and this file has plain bytes, bare line feeds and an
  // empty line instead of the comment.
  EXPECT_EQ(ConnectionLocation("file name=" + dir.path() + "/plain.udl"), "/srv/plain");
  EXPECT_EQ(ConnectionLocation("Provider=P;Data Source=/srv/x"), "/srv/x");
  // Text without a name and an equals sign is taken as the folder itself.
  EXPECT_EQ(ConnectionLocation("/srv/folder"), "/srv/folder");
  // This file exists but holds only its header and a comment, the next one does not exist; both
  // must be refused.
  EXPECT_THROW(ConnectionLocation("FILE NAME=" + dir.path() + "/empty.udl"), std::runtime_error);
  EXPECT_THROW(ConnectionLocation("FILE NAME=" + dir.path() + "/missing.udl"), std::runtime_error);
  try {
    ConnectionLocation("Provider=P;Password=secret");
    FAIL() << "a string without a source";
  } catch (const std::runtime_error& e) {
    // The message may reach the user or a log, so it must not quote the password from the string.
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
  }
}

TEST(ConnectionStringText, DataLinkFilesNamingEachOtherOrADeviceEndInAnError) {
  base::testing::TempDir dir;
  dir.write("self.udl", "FILE NAME=" + dir.path() + "/self.udl\r\n");
  dir.write("a.udl", "FILE NAME=" + dir.path() + "/b.udl\r\n");
  dir.write("b.udl", "FILE NAME=" + dir.path() + "/a.udl\r\n");
  dir.write("chain.udl", "FILE NAME=" + dir.path() + "/plain.udl\r\n");
  dir.write("plain.udl", "Data Source=/srv/plain\r\n");
  EXPECT_EQ(ConnectionLocation("FILE NAME=" + dir.path() + "/chain.udl"), "/srv/plain");
  for (const char* name : {"self.udl", "a.udl"}) {
    try {
      ConnectionLocation("FILE NAME=" + dir.path() + "/" + name);
      FAIL() << name;
    } catch (const std::runtime_error& e) {
      // Looks for the text about the 8 levels, so that a failure for another reason, such as a
      // file not found, does not pass for the depth limit.
      EXPECT_NE(std::string(e.what()).find(W("глубже 8 уровней")), std::string::npos) << e.what();
    }
  }
  // This device never reaches an end of file, so reading it to the end would not return.
  EXPECT_THROW(ConnectionLocation("FILE NAME=/dev/zero"), std::runtime_error);
  // 2 << 20 is 2097152 semicolons, 2 MiB. The file is refused although its first line alone would
  // be a valid source.
  dir.write("large.udl", "Data Source=/srv/large\r\n" + std::string(2 << 20, ';'));
  EXPECT_THROW(ConnectionLocation("FILE NAME=" + dir.path() + "/large.udl"), std::runtime_error);
}

// Gives each test a temporary folder with two tables, and a report with a dialog page holding one
// database object that points at the folder. The page owns the objects; the tests keep plain
// pointers to them. ID of goods and GOODID of orders are the pair the master link tests use.
class ADOObjectsTest : public testing::Test {
protected:
  void SetUp() override {
    sql::test::makeTable(dir / "goods.dbf", {{"ID", 'N', 5, 0}, {"NAME", 'C', 20, 0}, {"PRICE", 'N', 8, 2}},
                         {{"1", "Nails", "1.50"}, {"2", "Screws", "2.25"}, {"3", "Bolts", "3"}, {"4", "Nuts", "0.75"}});
    sql::test::makeTable(dir / "orders.dbf", {{"NUM", 'N', 5, 0}, {"GOODID", 'N', 5, 0}, {"QTY", 'N', 5, 0}},
                         {{"1", "2", "10"}, {"2", "1", "3"}, {"3", "2", "1"}, {"4", "4", "7"}, {"5", "2", "5"}});
    page = report.AddPage(report::PageType::Dialog);
    database = page->Add(std::make_unique<TfrADODatabase>());
    // The password is a word found nowhere else in the data, so tests can search saved bytes and
    // messages for it. The database starts unconnected.
    database->ConnectionString = "Provider=VFPOLEDB.1;Data Source=" + dir.path() + ";Password=secret";
    // Collects the errors that are reported rather than thrown, for tests to count.
    TzalDataSet::ApplicationExceptionHandler() = [this](const std::exception& e) { errors.push_back(e.what()); };
    RegisterADOObjects();
  }
  void TearDown() override {
    // The hooks and the handler outlive a test and hold references into it, so they are cleared
    // before the fixture and the test's locals could be used after their end.
    ui::setModalHook(nullptr);
    ui::setMessageBoxHook(nullptr);
    UnRegisterADOObjects();
    TzalDataSet::ApplicationExceptionHandler() = nullptr;
  }
  // Character fields come padded to their width, as the table stores them.
  static data::Value Padded(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }
  // The table is left inactive so a test can set links and filters first. Objects are named by
  // type and order of adding: ADOTable1, ADOTable2.
  TfrADOTable* AddTable(const std::string& table) {
    auto* object = page->Add(std::make_unique<TfrADOTable>());
    object->SetProp("Database", database->Name);
    object->SetProp("TableName", table);
    return object;
  }

  // Setting the SQL text also fills Params, so a test can set up its parameters right after this
  // call.
  TfrADOQuery* AddQuery(const std::string& text) {
    auto* object = page->Add(std::make_unique<TfrADOQuery>());
    object->SetProp("Database", database->Name);
    object->SetProp("SQL", text);
    return object;
  }
  // The values of a column over the rows shown, in order.
  static std::vector<data::Value> Column(data::DataSet& rows, const std::string& field) {
    // Leaves the cursor past the last row. Called on a master, it would move the rows its details
    // follow, so the tests use it on details and call First() where a master's row matters.
    std::vector<data::Value> values;
    for (rows.First(); !rows.Eof(); rows.Next()) values.push_back(rows.FieldByName(field).AsVariant());
    return values;
  }
  // Numeric fields without decimals read as 64-bit integers, and the values are compared with
  // their type.
  static std::vector<data::Value> Ints(std::initializer_list<int64_t> values) {
    return std::vector<data::Value>(values.begin(), values.end());
  }

  // Declared before the report, so it is destroyed after it: the folder is still there while the
  // report's objects close their tables.
  base::testing::TempDir dir;
  report::TfrReport report;
  report::TfrPage* page = nullptr;
  TfrADODatabase* database = nullptr;
  std::vector<std::string> errors;
};

// Opens a table and a query over the same folder and checks counts, field types and padding, then
// that a query can be closed and opened again.
TEST_F(ADOObjectsTest, TableAndQueryReadRowsOfTheDatabaseFolder) {
  TfrADOTable* table = AddTable("goods");
  EXPECT_EQ(table->Name, "ADOTable1");
  table->SetProp("Active", true);
  EXPECT_TRUE(database->Connected()) << "the table connects its database";
  EXPECT_EQ(table->GetProp("RecordCount"), Value(int64_t(4)));
  data::DataSet& rows = table->Rows();
  EXPECT_EQ(rows.FieldByName("NAME").AsVariant(), Padded("Nails", 20));
  // PRICE has two decimals and reads as a double, while ID has none and reads as an integer.
  EXPECT_EQ(rows.FieldByName("PRICE").AsVariant(), data::Value(1.5));
  EXPECT_EQ(rows.FieldByName("ID").AsVariant(), data::Value(int64_t(1)));
  EXPECT_FALSE(rows.CanModify()) << "a report reads its rows";

  auto* query = page->Add(std::make_unique<TfrADOQuery>());
  query->SetProp("Database", database->Name);
  // The text has a line break in it, as a memo editor gives it. Rows 3 and 4 match, Bolts and
  // Nuts, and the order by name makes Bolts the first.
  query->SetProp("SQL", std::string("select name from goods\nwhere id > 2 order by name"));
  query->SetProp("Active", true);
  ASSERT_EQ(query->GetProp("RecordCount"), Value(int64_t(2)));
  EXPECT_EQ(query->Rows().FieldByName("NAME").AsVariant(), Padded("Bolts", 20));
  // Opened again, the rows are read again, not added to the old ones.
  query->SetProp("Active", false);
  query->SetProp("Active", true);
  EXPECT_EQ(query->GetProp("RecordCount"), Value(int64_t(2)));
}

// Tries names and statements that must not open: a table name carrying a second statement, a table
// that does not exist, an unknown database, no database, and a query that is not a SELECT.
TEST_F(ADOObjectsTest, RefusesWhatCannotBeRead) {
  struct Case {
    std::string table, databaseName;
  };
  for (const Case& c : {Case{"goods; delete from goods", "ADODatabase1"}, Case{"missing", "ADODatabase1"},
                        Case{"goods", "NoSuchDatabase"}, Case{"goods", ""}}) {
    TfrADOTable* table = AddTable(c.table);
    // Overwrites the name that AddTable() has set, so each case differs just in what it lists.
    table->DatabaseName = c.databaseName;
    EXPECT_ANY_THROW(table->SetProp("Active", true)) << c.table << " / " << c.databaseName;
    // A failed opening must not leave the table marked as active.
    EXPECT_FALSE(table->Rows().Active());
  }
  auto* query = page->Add(std::make_unique<TfrADOQuery>());
  query->SetProp("Database", database->Name);
  query->SetProp("SQL", std::string("delete from goods"));
  EXPECT_ANY_THROW(query->SetProp("Active", true)) << "only a SELECT";
  TfrADOTable* table = AddTable("goods");
  table->SetProp("Active", true);
  // All four rows being there shows that neither the delete in the table name nor the one in the
  // query ran.
  EXPECT_EQ(table->GetProp("RecordCount"), Value(int64_t(4))) << "nothing was deleted";

  // Disconnected first, so that connecting below has to use the new string.
  database->SetConnected(false);
  database->ConnectionString = "Data Source=" + dir.path() + "/nowhere;Password=secret";
  try {
    database->SetConnected(true);
    FAIL() << "a folder that does not exist";
  } catch (const std::exception& e) {
    // The password is part of the string that failed, but not of the message.
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
  }
}

// Saves a report with one active table and one closed query, loads it into a second report and
// compares states. The password must be in neither the property's text nor the saved bytes.
TEST_F(ADOObjectsTest, TemplateKeepsObjectsAndStatesButNoPassword) {
  TfrADOTable* table = AddTable("goods");
  table->SetProp("Active", true);
  auto* query = page->Add(std::make_unique<TfrADOQuery>());
  query->SetProp("Database", database->Name);
  query->SetProp("SQL", std::string("select * from goods where id = 1"));
  // The property shows the mask while the ConnectionString field keeps the real password.
  EXPECT_EQ(database->GetProp("ConnectionString"),
            Value("Provider=VFPOLEDB.1;Data Source=" + dir.path() + ";Password=*****"));
  const std::string bytes = report.SaveToString();
  EXPECT_EQ(bytes.find("secret"), std::string::npos);

  report::TfrReport loaded;
  loaded.LoadFromString(bytes);
  auto* db = dynamic_cast<TfrADODatabase*>(loaded.FindObject("ADODatabase1"));
  auto* t = dynamic_cast<TfrADOTable*>(loaded.FindObject("ADOTable1"));
  auto* q = dynamic_cast<TfrADOQuery*>(loaded.FindObject("ADOQuery1"));
  // Ends the test before the null pointer of an object that was not found could be used.
  ASSERT_TRUE(db && t && q);
  // The password pair is gone altogether after a load; a saved mask would look like a password of
  // five asterisks.
  EXPECT_EQ(db->ConnectionString, "Provider=VFPOLEDB.1;Data Source=" + dir.path());
  EXPECT_TRUE(db->Connected());
  EXPECT_TRUE(t->Rows().Active()) << "stored active, opened after the load";
  EXPECT_EQ(t->GetProp("RecordCount"), Value(int64_t(4)));
  // The query was never opened, so it must come back closed.
  EXPECT_FALSE(q->Rows().Active());
  EXPECT_EQ(q->GetProp("SQL"), Value(std::string("select * from goods where id = 1")));
  EXPECT_TRUE(errors.empty());

  // A database that cannot open after a load is reported; the load goes on.
  database->SetConnected(false);
  database->ConnectionString = "Data Source=" + dir.path() + "/gone";
  std::string broken = report.SaveToString();
  report::TfrReport second;
  EXPECT_NO_THROW(second.LoadFromString(broken));
  // One error and no more, and it names the table that could not open. The assertion also guards
  // errors[0] below.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("ADOTable1"), std::string::npos) << errors[0];
}

// Replaces the string editor with a function to see what the user would see: the mask, with the
// database disconnected meanwhile. Afterwards the password is back in its place and the connection
// is as it was.
TEST_F(ADOObjectsTest, ConnectionStringEditorSeesTheMaskAndTheConnectionIsRestored) {
  database->SetConnected(true);
  std::string seen;
  // The editor is shared by all databases, so the one found here is put back at the end.
  auto saved = TfrADODatabase::Editor();
  // Starts as true, so the check below fails if the editor was never called.
  bool connectedWhileEditing = true;
  TfrADODatabase::Editor() = [&](std::string& text) {
    seen = text;
    connectedWhileEditing = database->Connected();
    // Returns the mask untouched with one pair added. The result must have the real password in
    // place of the mask and keep Mode=Read.
    text = "Provider=VFPOLEDB.1;Data Source=" + dir.path() + ";Password=*****;Mode=Read";
    return true;
  };
  EXPECT_TRUE(database->EditProperty("CONNECTIONSTRING"));
  EXPECT_EQ(seen, "Provider=VFPOLEDB.1;Data Source=" + dir.path() + ";Password=*****");
  EXPECT_FALSE(connectedWhileEditing);
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(database->ConnectionString, "Provider=VFPOLEDB.1;Data Source=" + dir.path() + ";Password=secret;Mode=Read");

  TfrADODatabase::Editor() = [&](std::string&) { return false; };
  database->SetConnected(false);
  EXPECT_FALSE(database->EditProperty("CONNECTIONSTRING"));
  EXPECT_FALSE(database->Connected()) << "left as it was";
  EXPECT_EQ(database->ConnectionString, "Provider=VFPOLEDB.1;Data Source=" + dir.path() + ";Password=secret;Mode=Read");
  TfrADODatabase::Editor() = saved;
}

// A colon starts a parameter only outside quotes, square brackets and date braces, and only right
// before a name. StatementParamNames() lists the names and EngineStatement() turns their colons
// into question marks.
TEST(ADOQueryText, ParameterPlacesAreNamesOutsideQuotesAndDates) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
    std::string engine;
  };
  for (const Case& c : {
           // Names are compared without case, so :x and :X are one parameter listed by its first
           // spelling, while the engine's text keeps each spelling. The cases below add a double
           // colon, which is no parameter, a name starting with an underscore, one of bytes above
           // 0x7F, and a colon followed by a blank before a quote left open.
           Case{"select * from t where a = :x and b > :Y and c = :X", {"x", "Y"}, "select * from t where a = ?x and b > ?Y and c = ?X"},
           Case{"select ':no' as s, [:no] as b from t where d = {^2024-01-01 10:00:00}", {},
                "select ':no' as s, [:no] as b from t where d = {^2024-01-01 10:00:00}"},
           Case{"select \"a:b\" from t where x::y and z = :_a1", {"_a1"}, "select \"a:b\" from t where x::y and z = ?_a1"},
           Case{"where a = :\xC8\xEC\xFF", {"\xC8\xEC\xFF"}, "where a = ?\xC8\xEC\xFF"},
           Case{"where a = : x or 'open", {}, "where a = : x or 'open"},
       }) {
    EXPECT_EQ(StatementParamNames(c.text), c.names) << c.text;
    EXPECT_EQ(EngineStatement(c.text), c.engine) << c.text;
  }
}

// Takes a query through its parameters' two sources, an expression or the field of the same name
// in the master's current row, and checks that values are bound rather than written into the
// statement.
TEST_F(ADOObjectsTest, QueryParametersTakeExpressionsOrTheMasterAndAreBoundAsValues) {
  TfrADOQuery* query = AddQuery("select id, name from goods\nwhere id >= :minid and name <> ':minid' order by id");
  // The second :minid stands in quotes and is plain text, so there is one parameter.
  ASSERT_EQ(query->Params.Count(), 1);
  data::Param& minid = query->Params[0];
  EXPECT_EQ(minid.Name(), "minid");
  query->SetTakesExpression(minid, true);
  query->SetParamExpression(minid, "1 + 2");
  minid.DataType = data::FieldType::Integer;
  query->SetProp("Active", true);
  // The expression gives 3, so the rows with id 3 and 4 remain.
  EXPECT_EQ(Column(query->Rows(), "ID"), Ints({3, 4}));

  // A parameter of the text that is kept keeps its type and expression; a new one takes the master.
  query->SetProp("SQL", std::string("select id from goods where id >= :MINID and name = :name"));
  ASSERT_EQ(query->Params.Count(), 2);
  EXPECT_TRUE(query->TakesExpression(query->Params[0]));
  EXPECT_EQ(query->ParamExpression(query->Params[0]), "1 + 2");
  EXPECT_FALSE(query->TakesExpression(query->Params[1]));
  // The query has no MasterSource yet, so :name has nowhere to take its value from; the error must
  // say which parameter it is.
  try {
    query->SetProp("Active", true);
    FAIL() << "no master for :name";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("name"), std::string::npos) << e.what();
  }

  // The master's value goes in as a value: a quote in it changes nothing of the statement.
  auto* names = AddQuery("select name from goods where id = 1 union all select \"Nails' or '1'='1\" from goods where id = 1");
  names->SetProp("Active", true);
  query->SetProp("MasterSource", names->Name);
  query->SetProp("Active", true);
  EXPECT_EQ(Column(query->Rows(), "ID"), std::vector<data::Value>{}) << "first master row Nails: id 1 < 3";
  // With 0 in place of 3 the id no longer rules out row 1, and only the name decides.
  query->SetParamExpression(query->Params[0], "0");
  names->Rows().First();
  // Closed and opened again so that the new expression is worked out.
  query->SetProp("Active", false);
  query->SetProp("Active", true);
  EXPECT_EQ(Column(query->Rows(), "ID"), Ints({1}));
  names->Rows().Next();
  EXPECT_TRUE(query->Rows().Active());
  // Written into the statement, the second name would have made the condition true for all four
  // goods. Bound as a value, it is compared whole and equals no name.
  EXPECT_EQ(Column(query->Rows(), "ID"), std::vector<data::Value>{}) << "the master moved: read again, nothing matches";
  EXPECT_EQ(query->GetProp("RecordCount"), Value(int64_t(0)));
}

// Moves the master through its rows and checks which orders remain, first by the link alone, then
// with a filter on top, then with neither.
TEST_F(ADOObjectsTest, TableFollowsItsMasterAndItsFilter) {
  TfrADOTable* goods = AddTable("goods");
  TfrADOTable* orders = AddTable("orders");
  orders->SetProp("MasterSource", goods->Name);
  // The detail's field stands on the left, the master's on the right.
  orders->SetProp("MasterFields", std::string("GOODID=ID"));
  goods->SetProp("Active", true);
  orders->SetProp("Active", true);
  // Goods row 1 is current, and only order 2 has GOODID 1.
  EXPECT_EQ(Column(orders->Rows(), "NUM"), Ints({2}));
  goods->Rows().Next();
  EXPECT_EQ(Column(orders->Rows(), "NUM"), Ints({1, 3, 5})) << "the master moved";
  orders->SetProp("Filter", std::string("QTY >= 5"));
  // Orders 1, 3 and 5 belong to good 2 with quantities 10, 1 and 5, so the filter takes out order
  // 3.
  EXPECT_EQ(Column(orders->Rows(), "NUM"), Ints({1, 5}));
  goods->Rows().Last();
  // The filter stays on when the master moves: order 4 of good 4 has quantity 7 and passes.
  EXPECT_EQ(Column(orders->Rows(), "NUM"), Ints({4}));
  // An incomplete expression is refused when it is set, not when the rows are next read.
  EXPECT_ANY_THROW(orders->SetProp("Filter", std::string("QTY >=")));
  orders->SetProp("Filter", std::string());
  orders->SetProp("MasterFields", std::string());
  EXPECT_EQ(orders->GetProp("RecordCount"), Value(int64_t(5))) << "no link, no filter: every row";
  EXPECT_ANY_THROW(orders->SetProp("MasterFields", std::string("GOODID"))) << "a link names both fields";
}

// Saves a report with a filtered detail table, its master and a query with one parameter of each
// kind. The XML form is checked for its attributes, the other form by loading it and reading rows.
TEST_F(ADOObjectsTest, FilterLinksAndParametersSurviveSaveAndLoad) {
  TfrADOTable* orders = AddTable("orders");
  TfrADOTable* goods = AddTable("goods");  // after its detail: the link is made once all are read
  orders->SetProp("MasterSource", goods->Name);
  orders->SetProp("MasterFields", std::string("GOODID=ID"));
  orders->SetProp("Filter", std::string("QTY >= 5"));
  goods->SetProp("Active", true);
  orders->SetProp("Active", true);
  TfrADOQuery* query = AddQuery("select num from orders where qty > :least and goodid = :id");
  // The first parameter, :least, takes its expression; :id is left to the master, so both kinds go
  // through the save.
  query->SetTakesExpression(query->Params[0], true);
  query->SetParamExpression(query->Params[0], "2 * 2");
  query->Params[0].DataType = data::FieldType::Integer;
  query->SetProp("MasterSource", goods->Name);

  for (const bool xml : {false, true}) {
    report.StoreInXML = xml;
    const std::string bytes = report.SaveToString();
    if (xml) {
      // The filter's greater-than sign has to be escaped inside an attribute.
      for (const char* attribute : {"Filter=\"QTY &gt;= 5\"", "MasterSource=\"ADOTable2\"", "MasterFields=\"GOODID=ID\"",
                                    "Propdata=\""})
        EXPECT_NE(bytes.find(attribute), std::string::npos) << attribute;
      continue;
    }
    report::TfrReport loaded;
    loaded.LoadFromString(bytes);
    auto* o = dynamic_cast<TfrADOTable*>(loaded.FindObject("ADOTable1"));
    auto* g = dynamic_cast<TfrADOTable*>(loaded.FindObject("ADOTable2"));
    auto* q = dynamic_cast<TfrADOQuery*>(loaded.FindObject("ADOQuery1"));
    ASSERT_TRUE(o && g && q);
    EXPECT_EQ(o->Filter(), "QTY >= 5");
    EXPECT_EQ(o->MasterFields, std::vector<std::string>{"GOODID=ID"});
    ASSERT_TRUE(o->Rows().Active() && g->Rows().Active());
    // Moves the loaded master to good 2. The rows that follow show that the link was made again
    // between the loaded objects.
    g->Rows().Locate("ID", {int64_t(2)});
    EXPECT_EQ(Column(o->Rows(), "NUM"), Ints({1, 5}));
    ASSERT_EQ(q->Params.Count(), 2);
    EXPECT_EQ(q->ParamExpression(q->Params[0]), "2 * 2");
    EXPECT_EQ(q->Params[0].DataType, data::FieldType::Integer);
    EXPECT_FALSE(q->TakesExpression(q->Params[1]));
    // The query was saved closed, so it is opened here. Quantity above 4 for good 2 leaves orders
    // 1 and 5, with 10 and 5.
    q->SetProp("Active", true);
    EXPECT_EQ(Column(q->Rows(), "NUM"), Ints({1, 5}));
  }
  // The message is only put together on failure, so front() is not called on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Runs the three property editors without a user. The modal hook tells the dialogs apart by type,
// fills each one in and gives its result; a dialog it does not know is rejected.
TEST_F(ADOObjectsTest, EditorsSetParametersLinksAndFilter) {
  TfrADOTable* goods = AddTable("goods");
  TfrADOTable* orders = AddTable("orders");
  TfrADOQuery* query = AddQuery("select name from goods where id = :id");
  std::vector<std::string> seen;
  ui::setModalHook([&](QDialog& dialog) -> std::optional<int> {
    if (auto* params = dynamic_cast<TzalFRZDAParamsForm*>(&dialog)) {
      seen.push_back(std::to_string(params->TypeCB->count()));
      params->TypeCB->setCurrentIndex(5);  // Integer
      // Setting the index in code does not send activated(), which Qt keeps for the user's choice,
      // so it is sent by hand.
      emit params->TypeCB->activated(5);
      params->ValueRB->click();
      params->ValueE->setText("2");
      params->accept();
      return QDialog::Accepted;
    }
    if (auto* link = dynamic_cast<TzalFRZDAFieldsLinkForm*>(&dialog)) {
      for (int i = 0; i < link->DetailL->count(); ++i) seen.push_back(link->DetailL->item(i)->text().toStdString());
      // Row 1 of the detail's fields is GOODID and row 0 of the master's is ID, which gives the
      // link GOODID=ID checked below.
      link->DetailL->setCurrentRow(1);
      link->MasterL->setCurrentRow(0);
      // Selecting a row in code sends no click, so the signal is sent here before the button is
      // pressed.
      emit link->MasterL->itemClicked(link->MasterL->currentItem());
      link->AddB->click();
      link->accept();
      return QDialog::Accepted;
    }
    if (auto* filter = dynamic_cast<report::TfrExpressionBuilderForm*>(&dialog)) {
      for (int i = 0; i < filter->ItemsL->count(); ++i) seen.push_back(filter->ItemsL->item(i)->text().toStdString());
      filter->ExpressionE->setText("QTY < 5");
      return QDialog::Accepted;
    }
    return QDialog::Rejected;
  });
  EXPECT_TRUE(query->EditProperty("PARAMS"));
  EXPECT_EQ(seen, std::vector<std::string>{"11"}) << "no Macro type for this query";
  EXPECT_EQ(query->ParamExpression(query->Params[0]), "2");
  query->SetProp("Active", true);
  // The value 2 typed in the dialog is the parameter's expression, and good 2 is Screws.
  EXPECT_EQ(query->Rows().FieldByName("NAME").AsVariant(), Padded("Screws", 20));

  seen.clear();
  // The master has to be set before the editor opens, since the hook picks a line from the list of
  // its fields.
  orders->SetProp("MasterSource", goods->Name);
  EXPECT_TRUE(orders->EditProperty("MASTERFIELDS"));
  EXPECT_EQ(seen, (std::vector<std::string>{"NUM", "GOODID", "QTY"}));
  EXPECT_EQ(orders->MasterFields, std::vector<std::string>{"GOODID=ID"});

  seen.clear();
  EXPECT_TRUE(orders->EditProperty("FILTER"));
  EXPECT_EQ(seen, (std::vector<std::string>{"NUM", "GOODID", "QTY"})) << "the bare fields of the table";
  EXPECT_EQ(orders->Filter(), "QTY < 5");

  // Cancel leaves everything as it was.
  ui::setModalHook([](QDialog&) { return std::optional<int>(QDialog::Rejected); });
  EXPECT_FALSE(query->EditProperty("PARAMS"));
  EXPECT_EQ(query->ParamExpression(query->Params[0]), "2");
  EXPECT_FALSE(orders->EditProperty("FILTER"));
  EXPECT_EQ(orders->Filter(), "QTY < 5");
}

}  // namespace
}  // namespace zorv
