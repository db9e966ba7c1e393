#include "platform/base/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/base/codepage.h"
#include "tempdir.h"

using namespace zorv::base;
using zorv::base::testing::TempDir;
namespace fs = std::filesystem;

// Every test program starts with user folders of its own in the build tree (cmake/testhome.cpp):
// nothing a test writes for the user reaches the real home.
TEST(Paths, TestProgramsHaveUserFoldersOfTheirOwn) {
  for (UserFolder kind : {UserFolder::Config, UserFolder::State, UserFolder::Cache}) {
    const std::string folder = userFolder(kind);
    EXPECT_NE(folder.find("/test-home/zorv_base_tests/"), std::string::npos) << folder;
  }
}

TEST(Paths, NamesAsTheSystemBuildsThem) {
  struct Case {
    std::string in, linux, name, parent, ext;
  } cases[] = {
      {"DATA\\Sub\\File.DBF", "DATA/Sub/File.DBF", "File.DBF", "DATA/Sub", ".DBF"},
      {"\\\\srv\\\\share\\x", "/srv/share/x", "x", "/srv/share", ""},
      {"C:\\ZORV\\a.b.c", "C:/ZORV/a.b.c", "a.b.c", "C:/ZORV", ".c"},
      {"/etc/", "/etc/", "", "/etc", ""},
      {"/top", "/top", "top", "/", ""},
      {".hidden", ".hidden", ".hidden", "", ""},
      {"plain", "plain", "plain", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toLinuxPath(c.in), c.linux) << c.in;
    EXPECT_EQ(fileName(c.in), c.name) << c.in;
    EXPECT_EQ(parentPath(c.in), c.parent) << c.in;
    EXPECT_EQ(extension(c.in), c.ext) << c.in;
  }
  struct Join {
    std::string base, rel, joined;
  } joins[] = {
      {"/inst", "bin\\x.so", "/inst/bin/x.so"}, {"/inst/", "etc", "/inst/etc"}, {"/inst", "/abs/x", "/abs/x"},
      {"", "rel", "rel"},                       {"base", "", "base"},
  };
  for (const auto& j : joins) EXPECT_EQ(joinPath(j.base, j.rel), j.joined) << j.base << " + " << j.rel;
  EXPECT_EQ(changeExtension("a\\b.dbf", ".cdx"), "a/b.cdx");
  EXPECT_EQ(changeExtension("noext", ".txt"), "noext.txt");
  EXPECT_EQ(withTrailingSeparator("a\\b"), "a/b/");
  EXPECT_EQ(withTrailingSeparator("a/b/"), "a/b/");
}

// The folder above a folder is the same whether the folder is written with a trailing separator
// or not (the server folder is kept with one: its parent is the installation's data folder).
TEST(Paths, FolderAboveIgnoresTheTrailingSeparator) {
  struct Case {
    std::string in, above;
  } cases[] = {
      {"/inst/data/PRO/", "/inst/data"}, {"/inst/data/PRO", "/inst/data"}, {"C:\\ZORV\\DATA\\PRO\\", "C:/ZORV/DATA"},
      {"/inst/data/PRO//", "/inst/data"}, {"/top/", "/"},                  {"/top", "/"},
      {"/", "/"},                         {"rel/sub/", "rel"},             {"rel/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(folderAbove(c.in), c.above) << c.in;
}

TEST(Paths, FindExistingIgnoresLetterCasePerComponent) {
  TempDir t;
  t.write("Data/Sub/File.DBF", "x");
  t.write("Data/Sub/Foo.txt", "upper");
  t.write("Data/Sub/foo.txt", "lower");
  t.write("Отчёты/Итог.frf", "utf-8 names on disk");
  t.write(utf8ToCp1251("Склад") + "/a.txt", "1251 names on disk");
  struct Case {
    std::string query;
    std::optional<std::string> found;
  } cases[] = {
      {"data\\SUB\\file.dbf", "Data/Sub/File.DBF"},
      {"DATA/sub/", "Data/Sub"},
      {"Data/Sub/foo.txt", "Data/Sub/foo.txt"},  // the exact name wins
      {"Data/Sub/FOO.TXT", "Data/Sub/Foo.txt"},  // else the first in byte order
      {"data/./sub/../SUB/File.dbf", "Data/./Sub/../Sub/File.DBF"},
      {utf8ToCp1251("ОТЧЁТЫ\\итог.FRF"), "Отчёты/Итог.frf"},
      {utf8ToCp1251("склад/A.TXT"), utf8ToCp1251("Склад") + "/a.txt"},
      {"data/missing/file.dbf", std::nullopt},
      {"data/sub/file.dbf/x", std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = findExisting(t / c.query);
    if (c.found)
      EXPECT_EQ(found, t / *c.found) << c.query;
    else
      EXPECT_FALSE(found) << c.query;
  }
  EXPECT_EQ(resolveForCreate(t / "DATA\\sub\\new.dbf"), t / "Data/Sub/new.dbf");
  EXPECT_EQ(resolveForCreate(t / "nodir/new.dbf"), t / "nodir/new.dbf");
  // Folders not made yet are named in UTF-8 as well, the existing ones as they are.
  EXPECT_EQ(resolveForCreate(t / utf8ToCp1251("DATA/Новая фирма/Склад/")), t / "Data/Новая фирма/Склад");
  EXPECT_EQ(resolveForCreate(t / utf8ToCp1251("Новая фирма/Склад/new.dbf")), t / "Новая фирма/Склад/new.dbf");
  // A new Cyrillic name is made in UTF-8 and found again by its Windows-1251 spelling; an existing
  // file in another case is the one written.
  const std::string created = resolveForCreate(t / ("data/" + utf8ToCp1251("Архив демо.ace")));
  EXPECT_EQ(created, t / "Data/Архив демо.ace");
  ASSERT_TRUE(writeFileAtomic(created, "x"));
  EXPECT_EQ(findExisting(t / ("DATA/" + utf8ToCp1251("АРХИВ ДЕМО.ACE"))), created);
  EXPECT_EQ(resolveForCreate(t / ("data/" + utf8ToCp1251("архив ДЕМО.ace"))), created);
  EXPECT_EQ(resolveForCreate(t / "data/sub/FILE.dbf"), t / "Data/Sub/File.DBF");
  EXPECT_TRUE(fileExists(t / "Data/Sub/File.DBF"));
  EXPECT_FALSE(fileExists(t / "Data/Sub"));
  EXPECT_TRUE(folderExists(t / "Data/Sub"));
  EXPECT_FALSE(folderExists(t / "data/sub"));
}

TEST(Paths, IsInsideResolvesDotDotAndSymbolicLinks) {
  TempDir t;
  t.write("root/a/f.txt", "");
  t.write("outside/secret.txt", "");
  fs::create_directory_symlink(t / "outside", t / "root/out");
  fs::create_directory_symlink(t / "root/a", t / "elsewhere");
  struct Case {
    std::string path;
    bool inside;
  } cases[] = {
      {"root/a/f.txt", true},
      {"root", true},
      {"root/", true},
      {"root/new/file.txt", true},
      {"root/a/../../outside/secret.txt", false},
      {"root\\..\\outside", false},
      {"root/nope/../../outside", false},
      {"root/a/../a/f.txt", true},
      {"rootx/f.txt", false},
      {"root/out/secret.txt", false},   // a link inside that points out
      {"root/out/../a", false},         // ".." from the link's target
      {"elsewhere/f.txt", true},        // a link outside that points in
  };
  for (const auto& c : cases) EXPECT_EQ(isInside(t / c.path, t / "root"), c.inside) << c.path;
}

TEST(Paths, ProgramAndInstallationFolders) {
  std::string prog = programFolder();
  ASSERT_FALSE(prog.empty());
  EXPECT_TRUE(fileExists(prog + "/zorv_base_tests"));
  ::unsetenv("ZORV_HOME");
  EXPECT_EQ(installationFolder(), parentPath(prog));
  ::setenv("ZORV_HOME", "/opt/zorv5/", 1);
  EXPECT_EQ(installationFolder(), "/opt/zorv5");
  ::unsetenv("ZORV_HOME");
}

TEST(Paths, AtomicWriteReplacesTheWholeFile) {
  TempDir t;
  std::string p = t / "sub/dir/file.txt";
  ASSERT_TRUE(writeFileAtomic(p, std::string("one\0two", 7)));
  EXPECT_EQ(readFile(p), std::string("one\0two", 7));
  ASSERT_TRUE(writeFileAtomic(p, "2"));
  EXPECT_EQ(readFile(p), "2");
  EXPECT_EQ(std::distance(fs::directory_iterator(t / "sub/dir"), fs::directory_iterator()), 1);
  std::string error;
  EXPECT_FALSE(writeFileAtomic(t / "sub/dir/file.txt/x", "y", &error));
  EXPECT_NE(error.find("file.txt/x"), std::string::npos) << error;
  EXPECT_FALSE(readFile(t / "missing"));
}

// A name the folder takes (up to 255 bytes) is written whole by every writer, though the name aside
// that each writes first carries a mark of its own.
TEST(Paths, EveryWriterTakesANameOfTheLongestLength) {
  TempDir t;
  std::string longest;
  while (longest.size() + 2 + 5 <= 255) longest += "\xD0\xBE";  // "о" in UTF-8: a cut may not split it
  longest += "x.txt";
  ASSERT_EQ(longest.size(), 255u);
  const std::string target = t / longest;
  struct Case {
    const char* writer;
    std::function<bool(std::string*)> write;
  } cases[] = {
      {"writeFileAtomic", [&](std::string* e) { return writeFileAtomic(target, "atomic", e); }},
      {"copyFileAtomic", [&](std::string* e) { return copyFileAtomic(t / "source", target, e); }},
      {"writeFileAside", [&](std::string* e) {
         return writeFileAside(target, [](const std::string& aside, std::string* why) {
           return writeFileAtomic(aside, "aside", why);
         }, e);
       }},
  };
  ASSERT_TRUE(writeFileAtomic(t / "source", "copied"));
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(c.write(&error)) << c.writer << ": " << error;
  }
  EXPECT_EQ(readFile(target), "aside");
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 2);
}

// A name chosen in an open dialog may be a FIFO or a device: reading it must neither wait for a
// writer nor run without end.
TEST(Paths, ReadingRefusesWhatIsNoRegularFile) {
  TempDir t;
  std::string fifo = t / "pipe.frp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(readFile(fifo));
  EXPECT_FALSE(readFile("/dev/zero"));
  EXPECT_FALSE(readFile(t.path()));
}

TEST(Paths, AtomicCopyKeepsBytesAndLeavesTheTargetOnFailure) {
  TempDir t;
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
  ASSERT_TRUE(writeFileAtomic(t / "a.dbf", big));
  ASSERT_TRUE(writeFileAtomic(t / "b.dbf", "old"));
  ASSERT_TRUE(copyFileAtomic(t / "a.dbf", t / "b.dbf"));
  EXPECT_EQ(readFile(t / "b.dbf"), big);
  std::string error;
  EXPECT_FALSE(copyFileAtomic(t / "missing.dbf", t / "b.dbf", &error));
  EXPECT_NE(error.find("missing.dbf"), std::string::npos) << error;
  EXPECT_EQ(readFile(t / "b.dbf"), big);
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 2);
}
