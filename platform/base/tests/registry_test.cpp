/*
 * Exercises RegistryHive, a store of keys and values kept as lines of a text file, through its
 * getters and setters and by reading the file itself. A hive object answers from the contents it
 * has loaded; a write first takes in what others have saved, and reload does so without writing.
 * Strings and numbers are separate types, and keys and names match without letter case. The last
 * two tests feed it damaged files: readable lines must survive, and the damaged original must be
 * copied aside before the file is rewritten.
 */
#include "platform/base/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "tempdir.h"

using namespace zorv::base;
using zorv::base::testing::TempDir;

namespace {

const char kKey[] = "SOFTWARE\\ZORV\\Zorv5\\33";

// The counter is an int so that a range ending at 0xFF can finish; a byte-sized counter would wrap
// and loop forever.
std::string bytesFrom(int first, int last) {
  std::string s;
  for (int b = first; b <= last; ++b) s += char(b);
  return s;
}

}  // namespace

TEST(Registry, AnyByteStringSurvivesAWriteAndAFreshRead) {
  TempDir t;
  struct Case {
    std::string name, value;
  } cases[] = {
      {"Control", bytesFrom(1, 31)},
      {"High", bytesFrom(0x80, 0xFF)},
      {"Nul", std::string("a\0b", 3)},
      {"Signs", "a=b%41%;#[x]\\\"'"},
      {"Lines", "\r\n\nline\r"},
      {"Blanks", "  lead and trail  "},
      {"Empty", ""},
      {"", "the key's default value"},
      {"=odd name%", "v"},
      {"[looks like a key]", "v"},
      {";looks like a comment", "v"},
      {utf8ToCp1251("Имя пользователя"), utf8ToCp1251("Иванов И.И.")},
  };
  {
    // This hive is gone before the fresh one opens the file, so the values checked below come from
    // the disk and not from memory.
    RegistryHive hive(t / "etc/machine.reg");
    for (const auto& c : cases) ASSERT_TRUE(hive.setString(kKey, c.name, c.value)) << c.name;
    ASSERT_TRUE(hive.setDword(kKey, "Count", 0xFFFFFFFFu));
  }
  RegistryHive fresh(t / "etc/machine.reg");
  for (const auto& c : cases) EXPECT_EQ(fresh.getString(kKey, c.name), c.value) << c.name;
  EXPECT_EQ(fresh.getDword(kKey, "Count"), 0xFFFFFFFFu);
  EXPECT_EQ(fresh.valueNames(kKey).size(), std::size(cases) + 1);

  // One line for the comment, the key and each value: no value broke a line.
  std::string text = t.read("etc/machine.reg");
  // With twelve cases this is 2 + 12 + 1 = 15; a raw line break left in a name or value would add
  // to it.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + long(std::size(cases)) + 1);
}

TEST(Registry, KeysAndNamesMatchWithoutLetterCase) {
  TempDir t;
  RegistryHive hive(t / "user.reg");
  std::string ruKey = utf8ToCp1251("Настройки\\Окно");
  ASSERT_TRUE(hive.setString(kKey, "UserName", "first"));
  // The same key in other letter case and with a trailing backslash, so this replaces the value
  // instead of adding a second one.
  ASSERT_TRUE(hive.setString("software\\zorv\\ZORV5\\33\\", "USERNAME", "second"));
  ASSERT_TRUE(hive.setDword(ruKey, utf8ToCp1251("Ширина"), 640));
  struct Case {
    std::string key, name;
  } lookups[] = {
      {kKey, "username"}, {"\\Software\\Zorv\\zorv5\\33", "UserName"}, {"SOFTWARE\\\\ZORV\\ZORV5\\33", "USERNAME"}};
  for (const auto& c : lookups) EXPECT_EQ(hive.getString(c.key, c.name), "second") << c.key << " " << c.name;
  EXPECT_EQ(hive.valueNames(kKey), std::vector<std::string>{"UserName"});  // first spelling kept
  EXPECT_EQ(hive.readDword(utf8ToCp1251("НАСТРОЙКИ\\окно"), utf8ToCp1251("ШИРИНА"), 0), 640u);
}

TEST(Registry, DefaultsTypesAndDeletion) {
  TempDir t;
  RegistryHive hive(t / "user.reg");
  EXPECT_EQ(hive.readString(kKey, "Missing", "def"), "def");
  EXPECT_EQ(hive.readDword(kKey, "Missing", 7), 7u);
  ASSERT_TRUE(hive.setDword(kKey, "Number", 42));
  ASSERT_TRUE(hive.setString(kKey, "Text", "42"));
  EXPECT_FALSE(hive.getString(kKey, "Number"));  // a number is not a string
  EXPECT_FALSE(hive.getDword(kKey, "Text"));
  ASSERT_TRUE(hive.setString("SOFTWARE\\ZORV\\Zorv5\\33\\Forms\\Main", "Left", "10"));
  ASSERT_TRUE(hive.setString("SOFTWARE\\ZORV\\Zorv5\\33\\Grids", "Width", "10"));
  // This key shares its first characters with kKey but is a sibling. In byte order ! comes before
  // the backslash, so it falls between kKey and its subkeys, where a plain prefix match would
  // catch it.
  ASSERT_TRUE(hive.setString("SOFTWARE\\ZORV\\Zorv5\\33!", "Other", "x"));

  // No value was set on this key itself; it exists because deeper keys do. The next check shows
  // that a key must match in whole parts, not as a prefix.
  EXPECT_TRUE(hive.keyExists("software\\zorv"));
  EXPECT_FALSE(hive.keyExists("software\\zor"));
  EXPECT_EQ(hive.subKeys(kKey), (std::vector<std::string>{"Forms", "Grids"}));
  EXPECT_EQ(hive.subKeys("SOFTWARE\\ZORV"), (std::vector<std::string>{"Zorv5"}));

  EXPECT_TRUE(hive.deleteValue(kKey, "TEXT"));
  EXPECT_FALSE(hive.deleteValue(kKey, "TEXT"));
  EXPECT_FALSE(hive.getString(kKey, "Text"));
  EXPECT_TRUE(hive.deleteKey("software\\zorv\\zorv5\\33"));
  EXPECT_FALSE(hive.deleteKey("software\\zorv\\zorv5\\33"));
  EXPECT_FALSE(hive.keyExists("SOFTWARE\\ZORV\\Zorv5\\33\\Forms\\Main"));
  EXPECT_EQ(hive.getString("SOFTWARE\\ZORV\\Zorv5\\33!", "Other"), "x");  // a sibling stays

  RegistryHive fresh(t / "user.reg");
  EXPECT_FALSE(fresh.keyExists(kKey));
  EXPECT_EQ(fresh.getString("SOFTWARE\\ZORV\\Zorv5\\33!", "Other"), "x");
}

TEST(Registry, WritesKeepWhatOthersWroteAndThreadsShareAHive) {
  TempDir t;
  RegistryHive a(t / "m.reg");
  RegistryHive b(t / "m.reg");  // read before a's write
  ASSERT_TRUE(a.setString(kKey, "FromA", "1"));
  ASSERT_TRUE(b.setString(kKey, "FromB", "2"));
  // Writing brought b up to date with the file, while a keeps its old view until reload.
  EXPECT_EQ(b.getString(kKey, "FromA"), "1");
  EXPECT_FALSE(a.getString(kKey, "FromB"));
  a.reload();
  EXPECT_EQ(a.getString(kKey, "FromB"), "2");

  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&a, i] {
      // The results are not checked here; a lost write would show in the final count of 2 + 4 * 5
      // = 22 names.
      for (int j = 0; j < 5; ++j) a.setDword(kKey, "T" + std::to_string(i) + "_" + std::to_string(j), uint32_t(j));
    });
  for (auto& th : threads) th.join();
  RegistryHive fresh(t / "m.reg");
  EXPECT_EQ(fresh.valueNames(kKey).size(), 2u + 20u);
}

TEST(Registry, TwoProcessesWritingOneHiveLoseNothing) {
  TempDir t;
  // Each process opens a hive of its own, so the two share nothing but the file.
  auto writeMany = [&t](const std::string& prefix) {
    RegistryHive hive(t / "m.reg");
    bool ok = true;
    for (int j = 0; j < 15; ++j) ok &= hive.setDword(kKey, prefix + std::to_string(j), uint32_t(j));
    return ok;
  };
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Leaving through _exit runs no destructors or exit handlers, so the child does not destroy t,
  // which the parent still uses, and does not go on with the test run. The exit code carries the
  // result of its writes.
  if (child == 0) ::_exit(writeMany("Child") ? 0 : 1);
  EXPECT_TRUE(writeMany("Parent"));
  int status = 0;
  // The wait comes before the count, as the child may still be writing when the parent has
  // finished.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(RegistryHive(t / "m.reg").valueNames(kKey).size(), 30u);
}

TEST(Registry, ProcessHivesFollowTheEnvironment) {
  TempDir t;
  ::setenv("ZORV_MACHINE_REG", (t / "machine.reg").c_str(), 1);
  ::setenv("ZORV_USER_REG", (t / "user.reg").c_str(), 1);
  EXPECT_EQ(registry(Hive::LocalMachine).path(), t / "machine.reg");
  EXPECT_EQ(registry(Hive::CurrentUser).path(), t / "user.reg");
  ASSERT_TRUE(registry(Hive::CurrentUser).setString(kKey, "x", "y"));
  EXPECT_FALSE(registry(Hive::LocalMachine).getString(kKey, "x"));
  // Both hives now use one file, so the value written through CurrentUser becomes visible through
  // LocalMachine.
  setRegistryPath(Hive::LocalMachine, t / "user.reg");
  EXPECT_EQ(registry(Hive::LocalMachine).getString(kKey, "x"), "y");
}

// A settings file that this store did not write (a damaged disk, a bad hand edit) must not be lost at
// the next write: it is kept beside, told once, and the hive goes on with the lines that can be read.
TEST(Registry, ADamagedFileIsKeptAsideToldOnceAndItsReadableLinesKept) {
  // Here s: marks a string, as d: marks a number in the cases below. Each case puts this intact
  // part before or after its odd lines, so LastUser must be readable every time.
  const std::string good = std::string("[") + kKey + "]\nLastUser=s:admin\n";
  struct Case {
    const char* what;
    std::string text;
    bool damaged;
  } cases[] = {
      {"written by hand", "; my notes\r\n\r\n# more\r\n" + good, false},
      {"binary garbage", std::string("\0\x01\xFFgarbage\0", 12) + "\n" + good, true},
      {"key line cut short", good + "[SOFTWARE\\ZORV\n", true},
      {"value before any key", "Orphan=s:x\n" + good, true},
      {"broken escape", good + "Bad=s:%G1\n", true},
      {"unknown type", good + "Blob=b:0102\n", true},
      {"number that is not one", good + "Count=d:12x\n", true},
      {"line without a type", good + "Plain=text\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    ::chmod(t.write("user.reg", c.text).c_str(), 0600);  // it may hold a password
    ::testing::internal::CaptureStderr();
    RegistryHive hive(t / "user.reg");
    EXPECT_EQ(hive.getString(kKey, "LastUser"), "admin");
    EXPECT_EQ(t.read("user.reg"), c.text);  // reading alone changes nothing
    ASSERT_TRUE(hive.setString(kKey, "ROLEGUID", "{1}"));
    // The first write has replaced the damaged file with a well-formed one, so a reload, a second
    // write and another object must find nothing more to report.
    hive.reload();
    ASSERT_TRUE(hive.setString(kKey, "SVRID", "2"));
    RegistryHive other(t / "user.reg");  // another process opening it later
    std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(other.getString(kKey, "ROLEGUID"), "{1}");
    if (!c.damaged) {
      EXPECT_EQ(told, "");
      EXPECT_FALSE(fileExists(t / "user.reg.bad"));
      EXPECT_EQ(other.getString(kKey, "LastUser"), "admin");
      continue;
    }
    // Comparing the whole captured text, not just a part of it, also proves that the message came
    // once.
    EXPECT_EQ(told, "Файл настроек «" + t / "user.reg" + "» повреждён и сохранён как «" + t / "user.reg.bad" +
                        "»; его нечитаемые строки пропущены.\n");
    EXPECT_EQ(t.read("user.reg.bad"), c.text);
    struct stat st {};
    ASSERT_EQ(::stat((t / "user.reg.bad").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(other.getString(kKey, "LastUser"), "admin");
  }
}

TEST(Registry, ADamagedFileNeverOverwritesAnOlderCopyOrItselfWhenNoCopyCanBeMade) {
  const std::string damaged = std::string("[") + kKey + "]\nLastUser=s:admin\n\x01\x02\n";
  {
    SCOPED_TRACE("an older copy of other damage stays");
    TempDir t;
    // The first copy name is taken by other contents, so the new copy must go to user.reg.bad2.
    t.write("user.reg.bad", "older damage\n");
    t.write("user.reg", damaged);
    ::testing::internal::CaptureStderr();
    RegistryHive hive(t / "user.reg");
    ASSERT_TRUE(hive.setString(kKey, "SVRID", "2"));
    std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("user.reg.bad2»"), std::string::npos) << told;
    EXPECT_EQ(t.read("user.reg.bad"), "older damage\n");
    EXPECT_EQ(t.read("user.reg.bad2"), damaged);
  }
  {
    SCOPED_TRACE("no copy can be written");
    TempDir t;
    t.write("user.reg", damaged);
    // The nine names are taken by folders that each hold a file, so a copy can be neither created
    // there nor moved into place.
    for (const char* copy : {"user.reg.bad", "user.reg.bad2", "user.reg.bad3", "user.reg.bad4", "user.reg.bad5",
                             "user.reg.bad6", "user.reg.bad7", "user.reg.bad8", "user.reg.bad9"})
      t.write(std::string(copy) + "/occupied", "");  // a folder where the copy would go
    ::testing::internal::CaptureStderr();
    RegistryHive hive(t / "user.reg");
    // Refusing the write is what keeps the damaged lines: rewriting the file would drop them with
    // no copy anywhere.
    EXPECT_FALSE(hive.setString(kKey, "SVRID", "2"));
    EXPECT_FALSE(hive.setString(kKey, "SVRID", "3"));
    std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.read("user.reg"), damaged);
    EXPECT_NE(told.find("записать не удалось"), std::string::npos) << told;
    // The first and the last occurrence are at the same place, so the text appears once despite
    // two failed writes.
    EXPECT_EQ(told.find("записать не удалось"), told.rfind("записать не удалось")) << "told once: " << told;
  }
}
