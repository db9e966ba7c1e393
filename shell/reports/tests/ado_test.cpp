// The report's database objects: connection strings (pairs, the password masked and left out of
// templates, data-link files), and a database, table and query reading rows from a folder of tables,
// kept through a template's save and load.
#include <gtest/gtest.h>

#include "platform/base/tests/tempdir.h"
#include "platform/report/report.h"
#include "platform/sql/tests/fixtures.h"
#include "shell/reports/frADOConnection.h"
#include "shell/reports/frADOObjects.h"
#include "shell/reportstore/data/zaldataset.h"

namespace zorv {
namespace {

using report::Value;

TEST(ConnectionStringText, PasswordsAreMaskedLeftOutAndRestored) {
  struct Case {
    std::string text, masked, without;
  };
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
    EXPECT_EQ(MaskConnectionPassword(RestoreConnectionPassword(c.masked, c.text)), c.masked) << c.text;
  }
  // A quoted value keeps its ";" and its doubled quote.
  const auto pairs = ParseConnectionString("Pwd=\"a;b\"\"c\" ; User ID = u");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].second, "a;b\"c");
  EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"User ID", "u"}));
  // The mask edited back keeps the password; a new password replaces it.
  const std::string original = "Data Source=/d;Password=secret";
  EXPECT_EQ(RestoreConnectionPassword("Data Source=/e;Password=*****", original), "Data Source=/e;Password=secret");
  EXPECT_EQ(RestoreConnectionPassword("Data Source=/e;Password=new", original), "Data Source=/e;Password=new");
}

TEST(ConnectionStringText, LocationFromDataLinkFileStringOrFolder) {
  base::testing::TempDir dir;
  // A data-link file as written in UTF-16 with its byte-order mark.
  const std::string text = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=P;Data Source=" +
                           dir.path() + "/tables;Password=s\r\n";
  std::string wide = "\xFF\xFE";
  for (char c : text) wide += std::string{c, '\0'};
  dir.write("wide.udl", wide);
  dir.write("plain.udl", "[oledb]\n\nData Source=/srv/plain\n");
  dir.write("empty.udl", "[oledb]\n; nothing\n");
  EXPECT_EQ(ConnectionLocation("FILE NAME=" + dir.path() + "/wide.udl"), dir.path() + "/tables");
  EXPECT_EQ(ConnectionLocation("file name=" + dir.path() + "/plain.udl"), "/srv/plain");
  EXPECT_EQ(ConnectionLocation("Provider=P;Data Source=/srv/x"), "/srv/x");
  EXPECT_EQ(ConnectionLocation("/srv/folder"), "/srv/folder");
  EXPECT_THROW(ConnectionLocation("FILE NAME=" + dir.path() + "/empty.udl"), std::runtime_error);
  EXPECT_THROW(ConnectionLocation("FILE NAME=" + dir.path() + "/missing.udl"), std::runtime_error);
  try {
    ConnectionLocation("Provider=P;Password=secret");
    FAIL() << "a string without a source";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
  }
}

class ADOObjectsTest : public testing::Test {
protected:
  void SetUp() override {
    sql::test::makeTable(dir / "goods.dbf", {{"ID", 'N', 5, 0}, {"NAME", 'C', 20, 0}, {"PRICE", 'N', 8, 2}},
                         {{"1", "Nails", "1.50"}, {"2", "Screws", "2.25"}, {"3", "Bolts", "3"}, {"4", "Nuts", "0.75"}});
    page = report.AddPage(report::PageType::Dialog);
    database = page->Add(std::make_unique<TfrADODatabase>());
    database->ConnectionString = "Provider=VFPOLEDB.1;Data Source=" + dir.path() + ";Password=secret";
    TzalDataSet::ApplicationExceptionHandler() = [this](const std::exception& e) { errors.push_back(e.what()); };
    RegisterADOObjects();
  }
  void TearDown() override {
    UnRegisterADOObjects();
    TzalDataSet::ApplicationExceptionHandler() = nullptr;
  }
  // Character fields come padded to their width, as the table stores them.
  static data::Value Padded(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }
  TfrADOTable* AddTable(const std::string& table) {
    auto* object = page->Add(std::make_unique<TfrADOTable>());
    object->SetProp("Database", database->Name);
    object->SetProp("TableName", table);
    return object;
  }

  base::testing::TempDir dir;
  report::TfrReport report;
  report::TfrPage* page = nullptr;
  TfrADODatabase* database = nullptr;
  std::vector<std::string> errors;
};

TEST_F(ADOObjectsTest, TableAndQueryReadRowsOfTheDatabaseFolder) {
  TfrADOTable* table = AddTable("goods");
  EXPECT_EQ(table->Name, "ADOTable1");
  table->SetProp("Active", true);
  EXPECT_TRUE(database->Connected()) << "the table connects its database";
  EXPECT_EQ(table->GetProp("RecordCount"), Value(int64_t(4)));
  data::DataSet& rows = table->Rows();
  EXPECT_EQ(rows.FieldByName("NAME").AsVariant(), Padded("Nails", 20));
  EXPECT_EQ(rows.FieldByName("PRICE").AsVariant(), data::Value(1.5));
  EXPECT_EQ(rows.FieldByName("ID").AsVariant(), data::Value(int64_t(1)));
  EXPECT_FALSE(rows.CanModify()) << "a report reads its rows";

  auto* query = page->Add(std::make_unique<TfrADOQuery>());
  query->SetProp("Database", database->Name);
  query->SetProp("SQL", std::string("select name from goods\nwhere id > 2 order by name"));
  query->SetProp("Active", true);
  ASSERT_EQ(query->GetProp("RecordCount"), Value(int64_t(2)));
  EXPECT_EQ(query->Rows().FieldByName("NAME").AsVariant(), Padded("Bolts", 20));
  // Opened again, the rows are read again, not added to the old ones.
  query->SetProp("Active", false);
  query->SetProp("Active", true);
  EXPECT_EQ(query->GetProp("RecordCount"), Value(int64_t(2)));
}

TEST_F(ADOObjectsTest, RefusesWhatCannotBeRead) {
  struct Case {
    std::string table, databaseName;
  };
  for (const Case& c : {Case{"goods; delete from goods", "ADODatabase1"}, Case{"missing", "ADODatabase1"},
                        Case{"goods", "NoSuchDatabase"}, Case{"goods", ""}}) {
    TfrADOTable* table = AddTable(c.table);
    table->DatabaseName = c.databaseName;
    EXPECT_ANY_THROW(table->SetProp("Active", true)) << c.table << " / " << c.databaseName;
    EXPECT_FALSE(table->Rows().Active());
  }
  auto* query = page->Add(std::make_unique<TfrADOQuery>());
  query->SetProp("Database", database->Name);
  query->SetProp("SQL", std::string("delete from goods"));
  EXPECT_ANY_THROW(query->SetProp("Active", true)) << "only a SELECT";
  TfrADOTable* table = AddTable("goods");
  table->SetProp("Active", true);
  EXPECT_EQ(table->GetProp("RecordCount"), Value(int64_t(4))) << "nothing was deleted";

  database->SetConnected(false);
  database->ConnectionString = "Data Source=" + dir.path() + "/nowhere;Password=secret";
  try {
    database->SetConnected(true);
    FAIL() << "a folder that does not exist";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
  }
}

TEST_F(ADOObjectsTest, TemplateKeepsObjectsAndStatesButNoPassword) {
  TfrADOTable* table = AddTable("goods");
  table->SetProp("Active", true);
  auto* query = page->Add(std::make_unique<TfrADOQuery>());
  query->SetProp("Database", database->Name);
  query->SetProp("SQL", std::string("select * from goods where id = 1"));
  EXPECT_EQ(database->GetProp("ConnectionString"),
            Value("Provider=VFPOLEDB.1;Data Source=" + dir.path() + ";Password=*****"));
  const std::string bytes = report.SaveToString();
  EXPECT_EQ(bytes.find("secret"), std::string::npos);

  report::TfrReport loaded;
  loaded.LoadFromString(bytes);
  auto* db = dynamic_cast<TfrADODatabase*>(loaded.FindObject("ADODatabase1"));
  auto* t = dynamic_cast<TfrADOTable*>(loaded.FindObject("ADOTable1"));
  auto* q = dynamic_cast<TfrADOQuery*>(loaded.FindObject("ADOQuery1"));
  ASSERT_TRUE(db && t && q);
  EXPECT_EQ(db->ConnectionString, "Provider=VFPOLEDB.1;Data Source=" + dir.path());
  EXPECT_TRUE(db->Connected());
  EXPECT_TRUE(t->Rows().Active()) << "stored active, opened after the load";
  EXPECT_EQ(t->GetProp("RecordCount"), Value(int64_t(4)));
  EXPECT_FALSE(q->Rows().Active());
  EXPECT_EQ(q->GetProp("SQL"), Value(std::string("select * from goods where id = 1")));
  EXPECT_TRUE(errors.empty());

  // A database that cannot open after a load is reported; the load goes on.
  database->SetConnected(false);
  database->ConnectionString = "Data Source=" + dir.path() + "/gone";
  std::string broken = report.SaveToString();
  report::TfrReport second;
  EXPECT_NO_THROW(second.LoadFromString(broken));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("ADOTable1"), std::string::npos) << errors[0];
}

TEST_F(ADOObjectsTest, ConnectionStringEditorSeesTheMaskAndTheConnectionIsRestored) {
  database->SetConnected(true);
  std::string seen;
  auto saved = TfrADODatabase::Editor();
  bool connectedWhileEditing = true;
  TfrADODatabase::Editor() = [&](std::string& text) {
    seen = text;
    connectedWhileEditing = database->Connected();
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

}  // namespace
}  // namespace zorv
