/*
 * Checks the rules for naming and numbering enterprises, the accepted forms of paths, and the
 * names, volume sizes and messages of archives. Each test passes plain values and compares the
 * answers, with no fixture and no state shared between tests. GenerateName and FindFreeId rewrite
 * their first argument in place and return whether they changed it, so both the flag and the value
 * are checked.
 */
#include <gtest/gtest.h>

#include "shell/database/archiverules.h"
#include "shell/database/enterpriserules.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

TEST(EnterpriseRules, GenerateName) {
  struct Case {
    std::string name;
    std::vector<std::string> names;
    std::string result;
    bool changed;
  };
  const std::vector<Case> cases = {
      {W("Демо"), {}, W("Демо"), false},
      {W("Демо"), {W("Склад")}, W("Демо"), false},
      {W("Демо"), {W("ДЕМО")}, W("Демо (1)"), true},  // letter case ignored, Cyrillic too
      {W("Демо"), {W("Демо"), W("Демо (1)"), W("Демо (3)")}, W("Демо (2)"), true},
      {"Shop", {"Shop", "Shop (x)", "Shop (1)"}, "Shop (2)", true},  // "(x)" is 0, taken by the bare name
      {"Shop", {"Shop (1)"}, "Shop", false},                         // the bare name is free
      {"Shop", {"Shop", "Shop (300)"}, "Shop (1)", true},            // numbers above 255 are not noted
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    EXPECT_EQ(GenerateName(name, c.names), c.changed) << c.result;
    EXPECT_EQ(name, c.result);
  }
  // With the bare name and the numbers 1 to 255 all taken, the search gives up: it returns false
  // and leaves the name as it was. So false does not prove that the name is free.
  std::vector<std::string> full{"X"};
  for (int k = 1; k <= 255; ++k) full.push_back("X (" + std::to_string(k) + ")");
  std::string name = "X";
  EXPECT_FALSE(GenerateName(name, full));
  EXPECT_EQ(name, "X");
}

TEST(EnterpriseRules, FreeIdsAndCodes) {
  // An id in use moves to the lowest free one: 0 and 2 both become 3, because 0, 1 and 2 are
  // taken. An id outside the set stays, even 300 or -1.
  const std::set<int> used{0, 1, 2, 5};
  for (auto [in, out, changed] : std::vector<std::tuple<int, int, bool>>{{2, 3, true}, {0, 3, true}, {7, 7, false},
                                                                         {300, 300, false}, {-1, -1, false}}) {
    int id = in;
    EXPECT_EQ(FindFreeId(id, used), changed) << in;
    EXPECT_EQ(id, out) << in;
  }
  // Codes that are not numbers are passed over, so the largest here is 41 and the next is 42,
  // padded to six digits. With no usable code the numbering starts at 1; a seven-digit code is not
  // cut.
  EXPECT_EQ(NextLabelCode(LargestLabelCode({"000041", "17", "abc", ""})), "000042");
  EXPECT_EQ(NextLabelCode(LargestLabelCode({"abc"})), "000001");
  EXPECT_EQ(NextLabelCode(LargestLabelCode({})), "000001");
  EXPECT_EQ(NextLabelCode(1234567), "1234568");
}

TEST(EnterpriseRules, PathForms) {
  // 0 accepts a path from a drive root, a network share or a slash. 2 marks a path that starts
  // with two backslashes but lacks a server or share name, and 1 any other form here, such as a
  // relative one.
  const std::vector<std::pair<std::string, int>> cases = {
      {"C:\\Zorv\\Base\\", 0}, {"c:\\", 0}, {"\\\\server\\share", 0}, {"\\\\server\\share\\base", 0},
      {"/srv/zorv/base/", 0},  {"\\\\server", 2}, {"\\\\server\\", 2},   {"\\\\\\x", 2},
      {"base\\", 1},           {"C:", 1},         {"", 1},               {"C:base", 1},
      {"..\\base", 1},         {"1:\\x", 1},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(IsValidPath(path), expected) << path;
  EXPECT_TRUE(IsRus("C:\\" + W("Базы")));
  EXPECT_FALSE(IsRus("/srv/zorv/base"));
  EXPECT_EQ(BaseVersionOf("3.4"), "3.4");
  // Spaces are dropped, then three characters are taken from the first digit on, whatever they
  // are: "ZORV5ver3.4" gives "5ve", not "3.4".
  EXPECT_EQ(BaseVersionOf(" ZORV 5 ver 3 . 4 [SP2]"), "5ve");
  EXPECT_EQ(BaseVersionOf("Version 3. 4"), "3.4");
  EXPECT_EQ(BaseVersionOf("none"), "");
}

TEST(ArchiveRules, NamesVolumesAndMessages) {
  // A relative name lands beside the base folder, not in it, with or without a trailing slash. An
  // absolute path keeps its place, and ".ace" is added unless already there in either letter case.
  EXPECT_EQ(ArchivePathFor("backup", "/inst/data/PRO/"), "/inst/data/backup.ace");
  EXPECT_EQ(ArchivePathFor("old\\backup", "/inst/data/PRO"), "/inst/data/old/backup.ace");
  EXPECT_EQ(ArchivePathFor("/mnt/arc/B.ACE", "/inst/data/PRO/"), "/mnt/arc/B.ACE");
  EXPECT_EQ(ArchivePathFor("\\\\srv\\arc\\b", "/x/"), "\\\\srv\\arc\\b.ace");
  EXPECT_EQ(ArchivePathFor("D:\\arc\\b.zip", "/x/"), "D:\\arc\\b.zip.ace");

  // The text is in millions of bytes, and fractions of a byte are cut off: 0.0000015 is 1.5 bytes
  // and gives 1.
  EXPECT_EQ(VolumeSizeOf("1.5"), 1500000);
  EXPECT_EQ(VolumeSizeOf(" 650 "), 650000000);
  EXPECT_EQ(VolumeSizeOf("0.0000015"), 1);
  for (const char* bad : {"", "1,5", "abc", "0", "-2", "1e30"}) EXPECT_EQ(VolumeSizeOf(bad), std::nullopt) << bad;

  EXPECT_EQ(ArchiveErrorText(0, "X"), "");
  EXPECT_EQ(ArchiveErrorText(9, W("ЗОРВ-5")), W("Повреждён файл архива. Или он не является архивом базы ЗОРВ-5."));
  EXPECT_EQ(ArchiveErrorText(255, ""), W("Операция отменена пользователем."));
  EXPECT_EQ(ArchiveErrorText(3000, ""), W("При работе с архивом возникла неизвестная ошибка."));
}

}  // namespace
}  // namespace zorv
