#include <gtest/gtest.h>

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
