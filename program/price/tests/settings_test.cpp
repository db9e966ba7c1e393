/*
 * Checks that price settings survive the trip through price_ini.ini and that marker files are
 * looked up on disk. Each test works in its own temporary folder, so no state passes between
 * tests. Values are written through one object and mostly read back through a fresh one, which
 * proves they reached the file.
 */
#include <gtest/gtest.h>

#include "platform/base/inifile.h"
#include "program/price/tests/fixture.h"

namespace zorv::price::testing {
namespace {

// Blocks 2 and 3 give SUMOUTR and store 5 even when the file held 2 or 1; block 0 holding 5 falls
// back to OCENA1 and stores 1.
TEST(PriceSettings, PriceColumnFollowsTheBlockAndWritesBack) {
  struct Case {
    int block;
    const char* cena;
    const char* column;
    const char* stored;
  } cases[] = {
      {2, "2", "SUMOUTR", "5"}, {0, "5", "OCENA1", "1"}, {1, "3", "OCENA3", "3"}, {4, "4", "OCENA4", "4"},
      {3, "1", "SUMOUTR", "5"}, {0, "", "OCENA1", "1"},  {7, "2", "OCENA2", "2"},  // an unknown block reads as 0
  };
  for (const Case& c : cases) {
    base::testing::TempDir dir;
    base::IniFile ini(dir / "price_ini.ini");
    ini.writeInteger("MAIN", "Block", c.block);
    ini.writeString("MAIN", "CenaNumber", c.cena);
    TPriceSettings s(dir.path(), "");
    EXPECT_EQ(s.PriceColumn(), c.column) << c.block << " " << c.cena;
    EXPECT_EQ(base::IniFile(dir / "price_ini.ini").readString("MAIN", "CenaNumber", "?"), c.stored) << c.block;
  }
}

TEST(PriceSettings, WarehouseCodeKeepsItsBlanksAndFormsLoseTheirQuotes) {
  base::testing::TempDir dir;
  {
    // This object is gone before the file is read, so the checks below depend on stored text.
    TPriceSettings s(dir.path(), "");
    s.WriteSclad("01  ", '\'');
    s.WriteMainString("File1", "\"/forms/a b.frf\"");
    s.WriteMainBool("Autonom", true);
  }
  EXPECT_NE(dir.read("price_ini.ini").find("Sclad='01  '"), std::string::npos);
  TPriceSettings s(dir.path(), "");
  EXPECT_EQ(s.Sclad(), "01  ");
  s.WriteSclad("02 ", '"');
  EXPECT_EQ(TPriceSettings(dir.path(), "").Sclad(), "02 ");
  EXPECT_EQ(s.FormFile(1), "/forms/a b.frf");
  EXPECT_TRUE(s.ReadBool("Autonom"));
  // DelHeads was never written here, so a missing flag must read as false.
  EXPECT_FALSE(s.ReadBool("DelHeads"));
}

TEST(PriceSettings, MarkersOfTheEnterpriseFolder) {
  base::testing::TempDir dir;
  // The markers appear after construction, so the same object must notice them without being
  // rebuilt.
  TPriceSettings s(dir / "p", dir.path());
  EXPECT_FALSE(s.HasDatabaseContainer());
  EXPECT_FALSE(s.HasRetailMarker());
  dir.write("ZORV5.DBC", "");
  dir.write("roznica.txt", "");
  EXPECT_TRUE(s.HasDatabaseContainer());
  EXPECT_TRUE(s.HasRetailMarker());
  EXPECT_FALSE(TPriceSettings(dir / "p", "").HasDatabaseContainer());
}

}  // namespace
}  // namespace zorv::price::testing
