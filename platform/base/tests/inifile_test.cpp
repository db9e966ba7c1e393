/*
 * Exercises IniFile on real files in a temporary folder, comparing both the values read and the
 * exact bytes left behind. Section and key names match without letter case, and a write touches
 * only its own line, so comments, blank lines and unreadable lines survive. A read sees what
 * another object has written to the file since, while writes made between beginChanges and the
 * matching commitChanges are held back from the disk.
 */
#include "platform/base/inifile.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "tempdir.h"

using namespace zorv::base;
using zorv::base::testing::TempDir;

namespace {

// The spaces around the equals sign, the inner comment and the line without an equals sign matter:
// reads must see past them and writes must put them back byte for byte.
const char kFile[] =
    "; top comment\r\n"
    "[Main]\r\n"
    "Path = C:\\ZORV\\DATA \r\n"
    "; inside comment\r\n"
    "Count=5\r\n"
    "garbage line\r\n"
    "\r\n"
    "[Other]\r\n"
    "Name=\"quoted value\"\r\n"
    "Hex=$1F\r\n"
    "\r\n";

}  // namespace

TEST(IniFile, ReadsValuesAsTheProfileCallsDo) {
  TempDir t;
  IniFile ini(t.write("zorv.ini", kFile));
  EXPECT_EQ(ini.readString("MAIN", "path", "?"), "C:\\ZORV\\DATA");
  EXPECT_EQ(ini.readString("other", "NAME", "?"), "quoted value");
  EXPECT_EQ(ini.readString("Main", "Missing", "def"), "def");
  EXPECT_EQ(ini.readString("Nowhere", "Path", "def"), "def");
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Main", "Other"}));
  // The comment and the line without an equals sign are not reported as keys.
  EXPECT_EQ(ini.keys("main"), (std::vector<std::string>{"Path", "Count"}));
  EXPECT_TRUE(ini.sectionExists("OTHER"));

  struct Case {
    std::string text;
    int expected;
  } numbers[] = {{"5", 5},       {"-3", -3}, {"$1F", 31},     {"0x10", 16}, {" 12 ", 12},
                 {"abc", -1},    {"", -1},   {"12abc", -1},   {"99999999999", -1}};
  // The whole text must be a number that fits an int, so 12abc and 99999999999 fall back to the
  // default -1, while $1F and 0x10 are read as hexadecimal.
  for (const auto& c : numbers) {
    ASSERT_TRUE(ini.writeString("Numbers", "N", c.text));
    EXPECT_EQ(ini.readInteger("Numbers", "N", -1), c.expected) << "'" << c.text << "'";
  }
  EXPECT_EQ(ini.readInteger("Other", "Hex", 0), 31);
  EXPECT_TRUE(ini.readBool("Main", "Count", false));
  EXPECT_FALSE(ini.readBool("Main", "Missing", false));
  EXPECT_TRUE(ini.readBool("Main", "Missing", true));
}

TEST(IniFile, WritesKeepEveryOtherLine) {
  TempDir t;
  IniFile ini(t.write("zorv.ini", kFile));
  std::string ru = utf8ToCp1251("Склад");
  ASSERT_TRUE(ini.writeString("MAIN", "count", "7"));
  // A new key goes after the last non-blank line of its section, which keeps the blank line before
  // [Other] as the separator.
  ASSERT_TRUE(ini.writeString("main", "New", "x y"));
  ASSERT_TRUE(ini.writeInteger(ru, ru, -2));
  EXPECT_EQ(t.read("zorv.ini"),
            "; top comment\r\n"
            "[Main]\r\n"
            "Path = C:\\ZORV\\DATA \r\n"
            "; inside comment\r\n"
            "Count=7\r\n"
            "garbage line\r\n"
            "New=x y\r\n"
            "\r\n"
            "[Other]\r\n"
            "Name=\"quoted value\"\r\n"
            "Hex=$1F\r\n"
            "\r\n"
            "[" + ru + "]\r\n" +
                ru + "=-2\r\n");
  IniFile other(t / "zorv.ini");
  // Letter case is ignored for Cyrillic in Windows-1251 too, not just for ASCII.
  EXPECT_EQ(other.readInteger(utf8ToCp1251("СКЛАД"), utf8ToCp1251("склад"), 0), -2);

  // Another object's write is seen by the next read.
  ASSERT_TRUE(other.writeString("Main", "Count", "8"));
  EXPECT_EQ(ini.readInteger("Main", "Count", 0), 8);

  EXPECT_TRUE(ini.deleteKey("Main", "NEW"));
  EXPECT_FALSE(ini.deleteKey("Main", "NEW"));
  EXPECT_TRUE(ini.eraseSection("other"));
  EXPECT_FALSE(ini.eraseSection("other"));
  // Erasing Other takes its trailing blank line along, so a single blank line is left between the
  // neighbouring sections.
  EXPECT_EQ(t.read("zorv.ini"),
            "; top comment\r\n"
            "[Main]\r\n"
            "Path = C:\\ZORV\\DATA \r\n"
            "; inside comment\r\n"
            "Count=8\r\n"
            "garbage line\r\n"
            "\r\n"
            "[" + ru + "]\r\n" +
                ru + "=-2\r\n");
}

TEST(IniFile, RefusesWritesThatWouldChangeTheFileStructure) {
  TempDir t;
  IniFile ini(t.write("zorv.ini", kFile));
  struct Case {
    std::string section, key, value;
  } bad[] = {
      {"Main", "Key", "two\r\nlines"}, {"Main", "a=b", "v"},  {"Main", "", "v"},     {"Ma]in", "Key", "v"},
      {"Main\n", "Key", "v"},           {"Main", "[x]", "v"}, {"Main", ";c", "v"},
  };
  // Written out, a line break would start a new line, a ] would end the header early, an = in the
  // key would move the split, and a leading [ or ; would turn the line into a header or a comment.
  for (const auto& c : bad) EXPECT_FALSE(ini.writeString(c.section, c.key, c.value)) << c.key;
  EXPECT_EQ(t.read("zorv.ini"), kFile);
}

TEST(IniFile, AMissingFileReadsEmptyAndTheFirstWriteCreatesIt) {
  TempDir t;
  // The folder does not exist either; the first write has to make it along with the file.
  IniFile ini(t / "new/zorv.ini");
  EXPECT_EQ(ini.readString("S", "K", "def"), "def");
  EXPECT_TRUE(ini.sections().empty());
  EXPECT_FALSE(ini.eraseSection("S"));
  ASSERT_TRUE(ini.writeString("S", "K", "v"));
  EXPECT_EQ(t.read("new/zorv.ini"), "[S]\r\nK=v\r\n");
  EXPECT_EQ(ini.readString("s", "k", "def"), "v");
}

// A change set's writes reach the file together: until the commit the file is as it was (a crash
// then leaves the old file whole), afterwards it holds them all; sets nest.
TEST(IniFile, AChangeSetWritesTheFileOnceAtItsCommit) {
  TempDir t;
  const std::string path = t.write("zorv.ini", kFile);
  IniFile ini(path);
  ini.beginChanges();
  for (int i = 1; i <= 40; ++i) ASSERT_TRUE(ini.writeString("Forms", "Name" + std::to_string(i), "n" + std::to_string(i)));
  ASSERT_TRUE(ini.writeInteger("Main", "Count", 6));
  ASSERT_TRUE(ini.deleteKey("Other", "Hex"));
  EXPECT_EQ(ini.readInteger("Main", "Count", 0), 6) << "the set's own writes read back at once";
  EXPECT_EQ(t.read("zorv.ini"), kFile) << "nothing on the disk before the commit";
  ini.beginChanges();
  ASSERT_TRUE(ini.writeString("Main", "Inner", "1"));
  ASSERT_TRUE(ini.commitChanges());
  EXPECT_EQ(t.read("zorv.ini"), kFile) << "an inner commit leaves the writing to the outer one";
  ASSERT_TRUE(ini.commitChanges());
  // A fresh object holds no pending writes, so what it reads must have come from the disk.
  IniFile again(path);
  EXPECT_EQ(again.readString("Forms", "Name40", ""), "n40");
  EXPECT_EQ(again.readInteger("Main", "Count", 0), 6);
  EXPECT_EQ(again.readString("Main", "Inner", ""), "1");
  EXPECT_EQ(again.readString("Other", "Hex", "gone"), "gone");
  EXPECT_EQ(again.readString("Main", "Path", ""), "C:\\ZORV\\DATA");
  // A set with no write leaves the file alone; a commit without a set is no write either.
  const auto before = t.read("zorv.ini");
  ini.beginChanges();
  EXPECT_TRUE(ini.commitChanges());
  EXPECT_TRUE(ini.commitChanges());
  EXPECT_EQ(t.read("zorv.ini"), before);
}
