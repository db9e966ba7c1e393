/*
 * Exercises the data layer that copies the enterprise's tables into the price program's working
 * folder, removes unwanted rows and builds the index tags. The cleanup cases write a settings file
 * first and then construct the data object by hand, while the other tests start from a Working
 * fixture whose tables are already open and indexed. Results are judged by row lists, record
 * counts and raw file contents, with message boxes and progress captured by recorders. Tests that
 * read or change working files directly close the tables first. The last two tests check
 * calculated stock and group names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "platform/base/inifile.h"
#include "platform/base/paths.h"
#include "platform/base/tests/tempdir.h"
#include "platform/base/text.h"
#include "program/price/tests/fixture.h"

namespace zorv::price::testing {
namespace {

using Names = std::vector<std::string>;

struct Settings {
  int block = 0;
  std::vector<const char*> flags;
  // The quotes are part of the stored value and enclose the four blanks that pad the code to six
  // characters.
  const char* sclad = "\"01    \"";
};

// Runs before the settings object is built, so that object finds the case's values. A flag that is
// not listed is not written here at all, rather than written as 0.
void Configure(const Fixture& f, const Settings& s) {
  base::IniFile ini(f.folder + "/price_ini.ini");
  ini.writeInteger("MAIN", "Block", s.block);
  ini.writeString("MAIN", "Sclad", s.sclad);
  for (const char* flag : s.flags) ini.writeString("MAIN", flag, "1");
}

// Compare each case with "none" to see what its flag removes. NotPrintZero acts on the table of
// the chosen block: block 0 leaves 12 and 31 in BASES, block 1 leaves HEADS and P3 in SPR_PART,
// block 2 leaves 12 and 31 in M_PRICE, and the other two tables keep their rows.
TEST(PriceRefresh, EachCleanupLeavesTheExpectedRows) {
  struct Case {
    const char* what;
    Settings settings;
    // Compared in order as well as content; item numbers are text, so 120 stands before 7.
    Names bases, parts, prices;
    int cards;
  } cases[] = {
      {"none", {0, {}}, {"12", "120", "7", "31", "32"}, {"HEADS", "P1", "P2", "P3"}, {"12", "120", "7", "31", "32"}, 9},
      {"closed items", {0, {"DelCloseNom"}}, {"12", "120", "7", "32"}, {"HEADS", "P1", "P2", "P3"}, {"12", "120", "7", "31", "32"}, 9},
      {"no stock, block 0", {0, {"NotPrintZero"}}, {"12", "31"}, {"HEADS", "P1", "P2", "P3"}, {"12", "120", "7", "31", "32"}, 9},
      {"card price mark", {0, {"DelNotPrice"}}, {"12", "120", "7", "31"}, {"HEADS", "P1", "P2", "P3"}, {"12", "120", "7", "31", "32"}, 9},
      {"no stock, block 1", {1, {"NotPrintZero"}}, {"12", "120", "7", "31", "32"}, {"HEADS", "P3"}, {"12", "120", "7", "31", "32"}, 9},
      {"batch headers", {1, {"DelHeads"}}, {"12", "120", "7", "31", "32"}, {"P1", "P2", "P3"}, {"12", "120", "7", "31", "32"}, 9},
      {"no stock, block 2", {2, {"NotPrintZero"}}, {"12", "120", "7", "31", "32"}, {"HEADS", "P1", "P2", "P3"}, {"12", "31"}, 9},
      {"closed cards", {0, {"DelCloseKart"}}, {"12", "120", "7", "31", "32"}, {"HEADS", "P1", "P2", "P3"}, {"12", "120", "7", "31", "32"}, 8},
      {"no warehouse", {0, {"NotPrintZero"}, ""}, {"12", "120", "7", "31", "32"}, {"HEADS", "P1", "P2", "P3"}, {"12", "120", "7", "31", "32"}, 9},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.WriteEnterprise(Fixture::DefaultItems());
    Configure(f, c.settings);
    TPriceSettings settings(f.folder, f.enterprise);
    RecordingProgress progress;
    BoxRecorder boxes;
    TPriceData dm(settings, progress);
    ASSERT_TRUE(dm.Refresh()) << c.what;
    // The case is recognised by its text, so renaming "no warehouse" in the table also changes the
    // expected box count.
    EXPECT_EQ(boxes.texts.size(), std::string(c.what) == "no warehouse" ? 1u : 0u) << c.what;
    ASSERT_TRUE(dm.OpenWorkTable("MAIN", dm.BASES, false)) << c.what;
    ASSERT_TRUE(dm.OpenWorkTable("MAIN", dm.SPR_PART, false)) << c.what;
    ASSERT_TRUE(dm.OpenWorkTable("MAIN", dm.M_PRICE, false)) << c.what;
    ASSERT_TRUE(dm.OpenWorkTable("MAIN", dm.KART, false)) << c.what;
    EXPECT_EQ(Column(dm.BASES, "NNUM"), c.bases) << c.what;
    // Narrows the batches to one item, so the expected parts describe item 120 of group 001 and no
    // other.
    dm.SPR_PART.SetQuery("GRUP=\"001\".AND.NNUM=\"120\"");
    EXPECT_EQ(Column(dm.SPR_PART, "CODE"), c.parts) << c.what;
    EXPECT_EQ(Column(dm.M_PRICE, "NNUM"), c.prices) << c.what;
    // A record merely flagged as deleted would still be in recCount, so 8 in "closed cards" means
    // the record is physically gone.
    EXPECT_EQ(dm.KART.Engine().recCount(), uint32_t(c.cards)) << c.what;  // packed
    // The total is 45 with or without flags, so a cleanup that is switched off must not change the
    // step count. The 17 matches the number of tags checked in the next test.
    EXPECT_EQ(progress.steps, 15 + 1 + 12 + 17) << c.what;
  }
}

// Reindex is not called here: the tags and the progress captions examined were produced while the
// Working fixture was set up.
TEST(PriceRefresh, ReindexBuildsTheSeventeenTags) {
  Working w;
  TPriceData& dm = *w.dm;
  int tags = 0;
  for (TApTable* t : dm.WorkTables())
    for (int i = 1; i <= t->Engine().orderCount(); ++i) {
      // The filter keeps deleted records out of the tag, so a search or a walk by tag does not
      // meet them.
      EXPECT_EQ(t->Engine().orderInfo(i).forExpr, ".not. deleted()") << t->Name;
      ++tags;
    }
  EXPECT_EQ(tags, 17);
  EXPECT_EQ(dm.KART.Engine().orderInfo(1).keyExpr, "UPPER(SCLAD+GRUP+NNUM)");
  // A unique tag lists one record per key, here one card for a warehouse, group and item; the
  // first SPR_PART tag may repeat its key.
  EXPECT_TRUE(dm.KART.Engine().orderInfo(1).unique);
  EXPECT_FALSE(dm.SPR_PART.Engine().orderInfo(1).unique);
  const auto& captions = w.progress.captions;
  EXPECT_NE(std::find(captions.begin(), captions.end(), W("Индексация справочника комплектов (СОСТАВ)...")), captions.end());
}

// Indexes of CP866 working tables made before their keys folded CP866 letters (a folder without
// the reindex's mark) are built again when the window opens; Windows-1251 tables are left alone.
TEST(PriceRefresh, Cp866IndexesOfTheEarlierKeysAreRebuilt) {
  Working w;
  TPriceData& dm = *w.dm;
  const std::string mark = base::joinPath(w.settings->DbFolder(), ".cp866keys");
  EXPECT_TRUE(std::filesystem::exists(mark));
  EXPECT_FALSE(dm.IndexesMissing());
  ASSERT_TRUE(dm.CloseAll());
  // Overwrites just the code page byte in each table's header. Opening for both reading and
  // writing keeps the rest of the file, and the stored text is not converted.
  auto markTables = [&](char codePage) {
    for (TApTable* t : dm.WorkTables()) {
      std::fstream f(*base::findExisting(dm.WorkPath(*t)), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(29);
      f.put(codePage);
    }
  };
  struct Case {
    char codePage;
    bool rebuilt;
  } cases[] = {{char(0xC9), false}, {char(0x65), true}};
  for (const Case& c : cases) {
    // Removed on both passes, so the code page alone decides the answer.
    std::filesystem::remove(mark);
    markTables(c.codePage);
    // Through uint8_t a failure shows 0xC9 as 201, not as a negative number where char is signed.
    EXPECT_EQ(dm.IndexesMissing(), c.rebuilt) << int(uint8_t(c.codePage));
  }
  // The tables still carry 0x65 from the last pass, so this reindex has to put the mark back for
  // IndexesMissing to turn false.
  ASSERT_TRUE(dm.Reindex());
  EXPECT_TRUE(std::filesystem::exists(mark));
  EXPECT_FALSE(dm.IndexesMissing());
}

TEST(PriceRefresh, MissingSourceKeepsTheOldTable) {
  Working w;
  TPriceData& dm = *w.dm;
  // One item instead of the usual set makes the row counts tell an old copy from a new one.
  w.fixture.WriteEnterprise({{"001", "1", "x", 1, 1, "", ""}});
  std::filesystem::remove(w.fixture.enterprise + "/SCLAD/MLABEL.DBF");
  BoxRecorder boxes;
  // A missing source is reported but does not fail the refresh; the remaining tables are still
  // replaced.
  ASSERT_TRUE(dm.Refresh());
  ASSERT_EQ(boxes.texts.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks how the
  // message begins.
  EXPECT_EQ(boxes.texts[0].rfind(W("Не найден исходный файл..."), 0), 0u);
  EXPECT_NE(boxes.texts[0].find("MLABEL.DBF"), std::string::npos);
  ASSERT_TRUE(dm.OpenWorkTable("MAIN", dm.BASES, false));
  EXPECT_EQ(Column(dm.BASES, "NNUM").size(), 5u);  // the old copy
  ASSERT_TRUE(dm.OpenWorkTable("MAIN", dm.KART, false));
  EXPECT_EQ(dm.KART.Engine().recCount(), 2u);  // the new copy
  EXPECT_FALSE(std::filesystem::exists(w.fixture.folder + "/DB/.refresh"));
}

// A table and its memo file come from one refresh: a missing memo source keeps the old pair
// (its memo read as before), names the missing file, and the other tables are refreshed.
TEST(PriceRefresh, MissingMemoSourceKeepsTheOldTableAndMemoTogether) {
  Working w;
  TPriceData& dm = *w.dm;
  dm.CloseAll();
  const std::string db = w.fixture.folder + "/DB/";
  const auto oldTable = base::readFile(db + "MLABEL.DBF"), oldMemo = base::readFile(db + "MLABEL.FPT");
  // Both must have been read: two absent results would compare equal below and prove nothing.
  ASSERT_TRUE(oldTable && oldMemo);
  w.fixture.WriteEnterprise({{"001", "1", "x", 1, 1, "", ""}});
  std::filesystem::remove(w.fixture.enterprise + "/SCLAD/MLABEL.FPT");
  BoxRecorder boxes;
  ASSERT_TRUE(dm.Refresh());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind(W("Не найден исходный файл..."), 0), 0u);
  EXPECT_NE(boxes.texts[0].find("SCLAD/MLABEL.FPT"), std::string::npos) << boxes.texts[0];
  EXPECT_NE(boxes.texts[0].find(W("Оставлена прежняя копия таблицы.")), std::string::npos);
  dm.CloseAll();
  EXPECT_EQ(base::readFile(db + "MLABEL.DBF"), oldTable) << "the table stays with its memo file";
  EXPECT_EQ(base::readFile(db + "MLABEL.FPT"), oldMemo);
  ASSERT_TRUE(dm.OpenWorkTable("MAIN", dm.BASES, false));
  EXPECT_EQ(Column(dm.BASES, "NNUM").size(), 5u);
  ASSERT_TRUE(dm.OpenWorkTable("MAIN", dm.KART, false));
  EXPECT_EQ(dm.KART.Engine().recCount(), 2u);  // refreshed
  EXPECT_FALSE(std::filesystem::exists(w.fixture.folder + "/DB/.refresh"));
}

TEST(PriceRefresh, ReindexWithoutATableShowsItsError) {
  Working w;
  w.dm->CloseAll();
  std::filesystem::remove(w.fixture.folder + "/DB/MKIT.DBF");
  BoxRecorder boxes;
  // Unlike a missing source in a refresh, a missing working table makes the reindex return false.
  EXPECT_FALSE(w.dm->Reindex());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind(W("При обновлении БД возникли ошибки!!!"), 0), 0u);
  // It names the folder whose files to delete as this system writes paths.
  EXPECT_NE(boxes.texts[0].find(w.fixture.folder + "/DB/ "), std::string::npos) << boxes.texts[0];
}

// Over a file-size limit no index file can be written: the reindex says so and returns false with
// every table closed, and nothing is thrown at the window (a table's last write fails again as it
// closes, which ended the program).
TEST(PriceRefresh, AReindexThatCannotWriteItsIndexesFailsWithItsMessage) {
  Working w;
  w.dm->CloseAll();
  BoxRecorder boxes;
  // Starts as true so that a Reindex that throws before assigning also fails the check below.
  bool ok = true;
  {
    base::testing::FileSizeLimit limit(1024);
    EXPECT_NO_THROW(ok = w.dm->Reindex());
  }
  EXPECT_FALSE(ok);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind(W("При обновлении БД возникли ошибки!!!"), 0), 0u);
  for (TApTable* t : w.dm->WorkTables()) EXPECT_FALSE(t->IsOpen()) << t->Name;
}

// Another workstation has a working table open: neither the refresh nor the reindex begins, and
// the working files stay as they were (the reindex had deleted every index file under it).
TEST(PriceRefresh, NothingIsRebuiltUnderAnotherWorkstationsOpenTable) {
  for (const bool refresh : {false, true}) {
    Working w;
    w.dm->CloseAll();
    // Changes the source data, so a refresh that went ahead would show up as altered working
    // files.
    w.fixture.WriteEnterprise({{"001", "1", "x", 1, 1, "", ""}});
    const std::string db = w.fixture.folder + "/DB/";
    std::map<std::string, std::optional<std::string>> before;
    for (const auto& entry : std::filesystem::directory_iterator(db))
      before[entry.path().string()] = base::readFile(entry.path().string());
    auto other = dbf::Table::open(db + "MGRUP.DBF", dbf::OpenOptions{});
    BoxRecorder boxes;
    EXPECT_FALSE(refresh ? w.dm->Refresh() : w.dm->Reindex()) << refresh;
    ASSERT_EQ(boxes.texts.size(), 1u) << refresh;
    EXPECT_EQ(boxes.texts[0], W("Файл MGRUP.DBF открыт на другой рабочей станции.\n"
                                "Закройте там печать ценников и повторите операцию."));
    for (const auto& [path, content] : before) EXPECT_EQ(base::readFile(path), content) << path << refresh;
    // Once the other handle is released the same call succeeds, which ties the refusal to the open
    // table alone.
    other.reset();
    EXPECT_TRUE(refresh ? w.dm->Refresh() : w.dm->Reindex()) << refresh;
  }
}

TEST(PriceTables, CalculatedStockAndGroupName) {
  Working w;
  TPriceData& dm = *w.dm;
  // Zero stock and kNoCardStock are different numbers, yet both are shown as blank; 100 is shown
  // with three decimals.
  struct Case {
    const char* nnum;
    double stock;
    const char* shown;
  } cases[] = {{"12", 100, "100.000"}, {"120", 0, ""}, {"7", kNoCardStock, ""}};
  for (const Case& c : cases) {
    ASSERT_TRUE(dm.BASES.Locate("NNUM", {std::string(c.nnum)})) << c.nnum;
    EXPECT_EQ(dm.BASES.FieldByName("KOLTEK").AsFloat(), c.stock) << c.nnum;
    EXPECT_EQ(dm.BASES.FieldByName("KOL_SHOW").AsString(), c.shown) << c.nnum;
    // W gives one byte per Russian letter, so six bytes hold the whole name and cut off the
    // field's padding.
    EXPECT_EQ(dm.BASES.FieldByName("NAME_GRUP").AsString().substr(0, 6), W("Крепёж")) << c.nnum;
  }
  EXPECT_EQ(dm.BASES.FieldByName("NAME").AsString().substr(0, 5), W("Болты"));  // read from CP866
}

// The group's name is found for a code with Russian letters too (the tag's UPPER works on the
// stored CP866 bytes).
TEST(PriceTables, AGroupCodeWithRussianLettersShowsItsName) {
  Working w;
  TPriceData& dm = *w.dm;
  // The code is changed on both sides of the lookup, in the group list and in the goods, so that
  // they still match.
  for (auto [table, field] : {std::pair{&dm.GRUP, "CODE"}, std::pair{&dm.BASES, "GRUP"}}) {
    dbf::Table& e = table->Engine();
    const int code = e.fieldIndex(field);
    // Walks in record order: with a tag active, changing its key field would move the record and
    // could make the loop skip or repeat rows.
    e.setOrder(0);
    for (e.goTop(); !e.eof(); e.skip(1))
      if (base::trimmed(e.getString(code)) == "002") {
        // The second letter is lower case, so UPPER has a Russian letter to fold.
        e.setString(code, W("Кр"));
        e.commit();
      }
    // Back to the tag, since order 0 offers no key to look the group up by.
    ASSERT_TRUE(table->SelectTag("MAIN")) << table->Name;
  }
  // The records were edited through the engine underneath, so the query is set again before Locate
  // relies on it.
  dm.BASES.SetQuery("");
  ASSERT_TRUE(dm.BASES.Locate("NNUM", {std::string("31")}));
  EXPECT_EQ(base::trimmed(dm.BASES.FieldByName("GRUP").AsString()), W("Кр"));
  EXPECT_EQ(base::trimmed(dm.BASES.FieldByName("NAME_GRUP").AsString()), W("Краски"));
}

}  // namespace
}  // namespace zorv::price::testing
