#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sql/error.h"
#include "platform/sql/result.h"

namespace zorv::sql {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char((v >> (8 * i)) & 0xFF);
  return s;
}

std::string descriptor(const std::string& name, char type, uint32_t pos, int len, int dec) {
  std::string d(32, '\0');
  d.replace(0, name.size(), name);
  d[11] = type;
  d.replace(12, 4, le32(pos));
  d[16] = char(len);
  d[17] = char(dec);
  return d;
}

class ResultWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zorv_sql_result_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ResultWriterTest, TableWithStateColumnMatchesTheLayoutByteForByte) {
  fs::path p = dir_ / "r.is_tmp";
  {  // an older, longer file at the path must not leave bytes behind
    std::ofstream f(p, std::ios::binary);
    f << std::string(5000, 'x');
  }
  ResultWriter w;
  w.open(p.string(), {{"name", 'C', 4, 0}, {"amount", 'N', 6, 2}, {"d", 'D', 8, 0}, {"ok", 'L', 1, 0}}, true);
  w.addRow({"ab", "12.50", "20080305", "T"});
  w.addRow({std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  w.addRow({"toolong", "1234567.00", "", "F"});
  w.finish();

  std::string head(32, '\0');
  head[0] = 0x03, head[1] = 5, head[2] = 1, head[3] = 1;
  head.replace(4, 4, le32(3));
  head[8] = char((32 * 4 + 328) & 0xFF), head[9] = char((32 * 4 + 328) >> 8);
  head[10] = char(1 + 4 + 6 + 8 + 1 + 1), head[11] = 0;
  head[29] = char(0xC9);
  std::string expected = head + descriptor("NAME", 'C', 1, 4, 0) + descriptor("AMOUNT", 'N', 5, 6, 2) +
                         descriptor("D", 'D', 11, 8, 0) + descriptor("OK", 'L', 19, 1, 0) +
                         descriptor("_STATE_", 'N', 20, 1, 0) + "\x0D" + std::string(263, '\0');
  expected += std::string(" ab  ") + " 12.50" + "20080305" + "T" + "0";
  expected += std::string(" ") + std::string(4 + 6 + 8 + 1, ' ') + "0";
  expected += std::string(" tool") + "******" + "        " + "F" + "0";
  EXPECT_EQ(readAll(p), expected);
}

TEST_F(ResultWriterTest, EmptyResultHasHeaderAndNoRecords) {
  fs::path p = dir_ / "e.is_tmp";
  ResultWriter w;
  w.open(p.string(), {{"id", 'C', 38, 0}}, true);
  w.finish();
  std::string bytes = readAll(p);
  ASSERT_EQ(bytes.size(), size_t(32 * 1 + 328));
  EXPECT_EQ(bytes.substr(4, 4), le32(0));
}

TEST_F(ResultWriterTest, MemoColumnsGoToAnFptFile) {
  fs::path p = dir_ / "m.is_tmp";
  ResultWriter w;
  w.open(p.string(), {{"note", 'M', 10, 0}}, false);
  w.addRow({std::string(100, 'z')});
  w.addRow({std::string("")});
  w.addRow({std::string("hi")});
  w.finish();
  std::string dbf = readAll(p);
  EXPECT_EQ(uint8_t(dbf[0]), 0xF5);
  size_t data = 32 + 32 + 264;
  EXPECT_EQ(dbf.substr(data, 11), std::string(" ") + "         8");
  EXPECT_EQ(dbf.substr(data + 11, 11), std::string(11, ' '));
  EXPECT_EQ(dbf.substr(data + 22, 11), std::string(" ") + "        10");
  std::string fpt = readAll(dir_ / "m.fpt");
  ASSERT_EQ(fpt.size(), size_t(512 + 128 + 64));
  EXPECT_EQ(fpt.substr(0, 4), std::string("\0\0\0\x0B", 4));
  EXPECT_EQ(fpt.substr(6, 2), std::string("\0\x40", 2));
  EXPECT_EQ(fpt.substr(512, 8), std::string("\0\0\0\x01\0\0\0\x64", 8));
  EXPECT_EQ(fpt.substr(520, 100), std::string(100, 'z'));
  EXPECT_EQ(fpt.substr(640, 10), std::string("\0\0\0\x01\0\0\0\x02hi", 10));
}

TEST_F(ResultWriterTest, UnwritableFolderIsAnError) {
  ResultWriter w;
  EXPECT_THROW(w.open((dir_ / "missing" / "x.is_tmp").string(), {{"a", 'C', 1, 0}}, false), SqlError);
}

TEST(ResultNames, CutToTenAndMadeUnique) {
  EXPECT_EQ(uniqueColumnNames({"grantmask", "a_very_long_name", "A_VERY_LONG_NAME_2", "id", "ID", ""}),
            (std::vector<std::string>{"GRANTMASK", "A_VERY_LON", "A_VERY_L_1", "ID", "ID_1", "EXP"}));
}

}  // namespace
}  // namespace zorv::sql
