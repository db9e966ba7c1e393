/*
 * Checks that label rows are written as a signed file of nested arrays and read back, either as
 * all pairs or as one value by name. The expected bytes are put together here by two small helpers
 * and not by the writer, so an error shared by writer and reader still shows. Damaged files must
 * give the complete pairs before the damage, not an exception.
 */
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/base/tests/tempdir.h"
#include "shell/database/labelinfo.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

using base::testing::TempDir;

std::string le(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
// A text item is the letter, a length of four bytes with the lowest first, then the bytes:
// text("Z") is C, 1, 0, 0, 0, Z.
std::string text(const std::string& s) { return "C" + le(static_cast<uint32_t>(s.size())) + s; }

TEST(LabelInfoDat, GoldenBytesAndReadBack) {
  TempDir dir;
  const LabelInfoPairs row = {{"LBL_GUID", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"},
                              {"LBL_ID", "3"},
                              {"LBL_ACTIVE", "1"},
                              {"LBL_NAME", W("Склад №1")}};
  dir.write("LabelInfo.dat", "old content that is longer than nothing");
  ASSERT_TRUE(WriteLabelInfoDat(dir / "LABELINFO.DAT", row));  // an existing file in another case is replaced
  std::string golden = std::string("*DCA.1.01*") + "A" + le(4);
  for (const auto& [n, v] : row) golden += "A" + le(2) + text(n) + text(v);
  EXPECT_EQ(dir.read("LabelInfo.dat"), golden);

  EXPECT_EQ(ReadLabelInfoPairs(dir / "LabelInfo.dat"), row);
  // Names match without regard to case. A missing name and a missing file both give an empty text.
  EXPECT_EQ(ReadLabelInfoDat("lbl_name", dir / "labelinfo.dat"), W("Склад №1"));
  EXPECT_EQ(ReadLabelInfoDat("LBL_TUNE", dir / "LabelInfo.dat"), "");
  EXPECT_EQ(ReadLabelInfoDat("LBL_ID", dir / "absent.dat"), "");
}

TEST(LabelInfoDat, OemTextsNumbersAndDamagedFiles) {
  TempDir dir;
  // Signature with "0" at offset 8: DOS code page texts; an "N" item is a 32-bit number; "L" skips.
  std::string oem = base::cp1251ToCp866(W("Магазин"));
  // The outer count is 3 although two pairs come back: the L item between them takes a place and
  // yields nothing.
  dir.write("oem.dat", std::string("*DCA.1.00*") + "A" + le(3) + "A" + le(2) + text("LBL_NAME") + text(oem) +
                           "L\x01" + "A" + le(2) + text("LBL_ID") + "N" + le(static_cast<uint32_t>(-7)));
  EXPECT_EQ(ReadLabelInfoPairs(dir / "oem.dat"), (LabelInfoPairs{{"LBL_NAME", W("Магазин")}, {"LBL_ID", "-7"}}));

  // A length that runs past the end stops the reading; what came before stays.
  std::string good = std::string("*DCA.1.01*") + "A" + le(2) + "A" + le(2) + text("LBL_TYPE") + text("Z");
  dir.write("cut.dat", good + "A" + le(2) + text("LBL_GUID") + "C" + le(0x7FFFFFFF) + "{abc");
  EXPECT_EQ(ReadLabelInfoPairs(dir / "cut.dat"), (LabelInfoPairs{{"LBL_TYPE", "Z"}}));
  // Cuts the last text (C, 1, 0, 0, 0, Z) to C, 1, 0: its length is incomplete, so the half-read
  // pair is dropped.
  dir.write("short.dat", good.substr(0, good.size() - 3));
  EXPECT_EQ(ReadLabelInfoPairs(dir / "short.dat"), LabelInfoPairs{});
  dir.write("tiny.dat", "*DCA");
  EXPECT_EQ(ReadLabelInfoPairs(dir / "tiny.dat"), LabelInfoPairs{});
}

}  // namespace
}  // namespace zorv
