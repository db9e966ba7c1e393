#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/sql/dbc.h"
#include "platform/sql/engine.h"
#include "platform/sql/error.h"
#include "platform/sql/tests/fixtures.h"

namespace zorv::sql {
namespace {

using test::fd;

TEST(Container, TablesAndLongFieldNamesResolveThroughTheContainer) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "data");
  test::makeTable(dir / "data/lbl.dbf", {fd("LBL_ID", 'N', 5), fd("LBL_NAME", 'C', 10)}, {{"7", "Shop"}});
  Container::create(dir / "ZORV5PRO.DBC");
  Container::addTable(dir / "ZORV5PRO.DBC", "label", "data\\lbl.dbf", {"label_identifier", "label_name"});

  Container c = Container::read(dir / "ZORV5PRO.DBC");
  ASSERT_EQ(c.tables.size(), 1u);
  EXPECT_EQ(c.tables[0].name, "label");
  EXPECT_EQ(c.tables[0].path, "data\\lbl.dbf");
  EXPECT_EQ(c.tables[0].fields.size(), 2u);

  auto db = Database::open(dir / "zorv5pro.dbc");
  EXPECT_EQ(db->name(), "ZORV5PRO");
  EXPECT_EQ(test::rowsText(query(*db, "select label_identifier, lbl_name from zorv5pro!label where label_name = 'Shop'")),
            std::vector<std::string>{"7|Shop"});
  EXPECT_THROW(query(*db, "select * from otherdb!label"), SqlError);
}

// A container is its table, its memo (".dct") and its structural index (".dcx"), kept current as
// objects are added.
TEST(Container, IsThreeFilesThatReopenWithTheSameObjects) {
  test::TempDir dir;
  test::makeTable(dir / "a.dbf", {fd("A_ID", 'N', 5), fd("A_NAME", 'C', 10)}, {});
  test::makeTable(dir / "b.dbf", {fd("B", 'C', 5)}, {});
  std::filesystem::create_directory(dir / "db");
  Container::create(dir / "db/zorv5.dbc");
  Container::addTable(dir / "db/zorv5.dbc", "alpha", "../a.dbf", {"alpha_id", "alpha_name"});
  Container::addTable(dir / "db/zorv5.dbc", "beta", "../b.dbf");

  std::vector<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(dir / "db")) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"zorv5.dbc", "zorv5.dct", "zorv5.dcx"}));

  Container c = Container::read(dir / "db/zorv5.dbc");
  ASSERT_EQ(c.tables.size(), 2u);
  EXPECT_EQ(c.tables[0].name, "alpha");
  EXPECT_EQ(c.tables[0].path, "../a.dbf");
  EXPECT_EQ(c.tables[0].fields, (std::vector<std::pair<std::string, std::string>>{{"alpha_id", "A_ID"}, {"alpha_name", "A_NAME"}}));
  EXPECT_EQ(c.tables[1].name, "beta");
  EXPECT_TRUE(c.tables[1].fields.empty());

  auto t = dbf::Table::open(dir / "db/zorv5.dbc", {dbf::OpenMode::ReadOnly});
  EXPECT_EQ(t->memoPath(), dir / "db/zorv5.dct");
  ASSERT_EQ(t->orderCount(), 2);
  t->setOrder(t->orderByTag("OBJECTNAME"));
  EXPECT_EQ(t->keyCount(), 9u);  // database, four folders, two tables, two fields
  // STR() of an integer field is ten characters wide, as in the keys other tools write.
  EXPECT_TRUE(t->seekText(std::string(9, ' ') + "2Table     beta", false));
  EXPECT_EQ(t->getNumber(0), 9);  // after alpha (6) and its fields
}

TEST(Container, ATableOutsideTheContainerFolderIsRefused) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "db");
  test::makeTable(dir / "secret.dbf", {fd("A", 'C', 5)}, {{"x"}});
  Container::create(dir / "db/zorv5.dbc");
  Container::addTable(dir / "db/zorv5.dbc", "secret", "..\\secret.dbf");
  auto db = Database::open(dir / "db/zorv5.dbc");
  try {
    query(*db, "select * from secret");
    ADD_FAILURE() << "read outside the folder";
  } catch (const SqlError& e) {
    EXPECT_EQ(e.code(), ErrorCode::Confinement) << e.what();
  }
}

// A file that is no container, in a folder with Russian letters: the message the desktop shows names
// the file in the system's Windows-1251, as the folder reads on the disk.
TEST(Container, AFileThatIsNoContainerIsNamedInTheSystemsText) {
  test::TempDir dir;
  const std::string folder = dir / "Фирма";
  std::filesystem::create_directory(folder);
  test::makeTable(folder + "/zorv5.dbc", {fd("NAME", 'C', 10)}, {{"x"}});
  const std::string named = base::utf8ToCp1251(folder + "/zorv5.dbc");
  const std::string opened = base::utf8ToCp1251(dir / "ФИРМА/zorv5.dbc");  // the system's spelling
  const struct {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"open", [&] { Database::open(opened); }},
      {"read", [&] { Container::read(folder + "/zorv5.dbc"); }},
      {"add a table", [&] { Container::addTable(folder + "/zorv5.dbc", "t", "t.dbf", {}); }},
  };
  for (const auto& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.what << ": taken for a container";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.what(), sqlText("Файл не является контейнером базы данных: ") + named) << c.what;
    }
  }
}

TEST(Container, PropertyBlobsAreReadOnlyAsFarAsTheyReach) {
  std::string blob = Container::encodeProperty(1, "a.dbf") + Container::encodeProperty(9, "x");
  auto props = Container::decodeProperties(blob);
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0], (std::pair<int, std::string>{1, "a.dbf"}));
  // a length beyond the blob stops the reading instead of running past it
  std::string bad = blob;
  bad[7 + 6] = char(0x7F);
  bad.resize(blob.size() - 2);
  EXPECT_EQ(Container::decodeProperties(bad).size(), 1u);
  EXPECT_TRUE(Container::decodeProperties(std::string("\xFF\xFF\xFF\xFF\x01\x00\x01", 7)).empty());
}

}  // namespace
}  // namespace zorv::sql
