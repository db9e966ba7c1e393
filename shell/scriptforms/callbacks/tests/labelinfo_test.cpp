// LabelInfo.dat: the exact bytes, long values, old DOS files, damaged lengths, and a write that
// fails part way leaving the old file whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/tests/tempdir.h"
#include "platform/data/field.h"
#include "platform/data/memdataset.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/callbacks/LabelInfo.h"

namespace zorv::hostcb {
namespace {

std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

TEST(LabelInfo, GoldenBytes) {
  std::string golden = "*DCA.1.01*A" + Le32(2) +                       //
                       "A" + Le32(2) + "C" + Le32(8) + "LBL_GUID" + "C" + Le32(3) + "{1}" +  //
                       "A" + Le32(2) + "C" + Le32(8) + "LBL_NAME" + "C" + Le32(0);
  EXPECT_EQ(BuildLabelInfo({{"LBL_GUID", "{1}"}, {"LBL_NAME", ""}}), golden);
  auto back = ParseLabelInfo(golden);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (LabelFields{{"LBL_GUID", "{1}"}, {"LBL_NAME", ""}})) << "every field, the last one too";
}

TEST(LabelInfo, LongValuesRoundTrip) {
  std::string value(300, 'x');
  value[0] = '\xC0';
  auto back = ParseLabelInfo(BuildLabelInfo({{"LBL_REM", value}, {"LBL_PATH", "C:\\DB\\"}}));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at(0).second, value) << "lengths are read whole, not their low byte";
  EXPECT_EQ(back->at(1).second, "C:\\DB\\");
}

TEST(LabelInfo, OldFilesAndDamagedOnes) {
  std::string name = base::utf8ToCp866("ИМЯ"), value = base::utf8ToCp866("Склад");
  std::string old = "*DCA.1.00*A" + Le32(1) + "A" + Le32(2) + "C" + Le32(uint32_t(name.size())) + name + "C" +
                    Le32(uint32_t(value.size())) + value + "N" + Le32(uint32_t(-5)) + "L1";
  auto back = ParseLabelInfo(old);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ(base::cp1251ToUtf8(back->at(0).first), "ИМЯ") << "DOS texts in Windows-1251";
  EXPECT_EQ(base::cp1251ToUtf8(back->at(0).second), "Склад");

  std::string cut = BuildLabelInfo({{"A", "value"}});
  cut[cut.size() - 9] = '\x7F';  // the value's length far past the end
  auto partial = ParseLabelInfo(cut);
  ASSERT_TRUE(partial);
  EXPECT_TRUE(partial->empty());
  EXPECT_FALSE(ParseLabelInfo("not a label file"));
}

// The label row: text fields, logicals, and the server's own column.
void FillLabelRow(data::MemDataSet& table) {
  table.AddField(data::FieldType::String, "LBL_GUID", 38);
  table.AddField(data::FieldType::String, "LBL_PATH", 254);
  table.AddField(data::FieldType::Boolean, "LBL_ON");
  table.AddField(data::FieldType::Boolean, "LBL_OFF");
  table.AddField(data::FieldType::Integer, "_RECNO_");  // the server's own column
  table.Open();
  table.Append();
  table.FieldByName("LBL_GUID").SetAsString("{G}");
  table.FieldByName("LBL_PATH").SetAsString(std::string(200, 'p'));
  table.FieldByName("LBL_ON").SetAsBoolean(true);
  table.FieldByName("LBL_OFF").SetAsBoolean(false);
  table.FieldByName("_RECNO_").SetAsInteger(7);
  table.Post();
}

TEST(LabelInfo, WriteReplacesWholeOrNotAtAll) {
  base::testing::TempDir dir;
  data::MemDataSet table;
  FillLabelRow(table);

  // An existing file of another letter case is the one replaced.
  std::string folder = dir / "ent";
  std::string old = BuildLabelInfo({{"OLD", "1"}});
  ASSERT_TRUE(base::writeFileAtomic(folder + "/labelinfo.dat", old));
  std::string path = LabelInfoPath(folder);
  EXPECT_EQ(path, folder + "/labelinfo.dat");

  // A write that cannot finish (the file-size limit) reports it and leaves the old file.
  std::string error;
  bool written = true;
  {
    base::testing::FileSizeLimit limit(16);
    written = WriteLabelInfoDat(path, table, &error);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(error, W("Не удалось записать файл ") + path) << "the user reads why in Russian";
  EXPECT_EQ(*base::readFile(path), old);

  ASSERT_TRUE(WriteLabelInfoDat(path, table, &error)) << error;
  auto back = ReadLabelInfoDat(folder);
  ASSERT_TRUE(back);
  // Logicals as the enterprise card reads them; the server's column is no field of the row.
  EXPECT_EQ(*back, (LabelFields{{"LBL_GUID", "{G}"}, {"LBL_PATH", std::string(200, 'p')}, {"LBL_ON", "1"},
                                {"LBL_OFF", "0"}}));
}

// The label table names the folder in Windows-1251; the disk has it in UTF-8. The file goes into
// that folder, never into a new one of the same name in the other code page.
TEST(LabelInfo, AFolderWithRussianLettersIsTheOneOnTheDisk) {
  base::testing::TempDir dir;
  data::MemDataSet table;
  FillLabelRow(table);
  ASSERT_TRUE(std::filesystem::create_directory(dir / "Склад Север"));
  std::string path = LabelInfoPath(base::joinPath(dir.path(), base::utf8ToCp1251("Склад Север")));
  std::string error;
  ASSERT_TRUE(WriteLabelInfoDat(path, table, &error)) << error;
  EXPECT_TRUE(base::fileExists(dir / "Склад Север/LabelInfo.dat"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no second folder";
  auto back = ReadLabelInfoDat(dir / "Склад Север");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at(0), (std::pair<std::string, std::string>{"LBL_GUID", "{G}"}));
}

}  // namespace
}  // namespace zorv::hostcb
