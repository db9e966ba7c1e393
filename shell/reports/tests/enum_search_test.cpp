// The report enumerator and the file search.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "platform/base/codepage.h"
#include "shell/reports/ATFileSearch.h"
#include "shell/reports/ATfrReportEnumObjects.h"
#include "testutil.h"

namespace zorv {
namespace {

using report::test::cp;

// One shared log records every event, so a single comparison checks their order: begin, then per
// page its caption, its objects in the order they were added and "page end", then end. The second
// page has no objects and must still report both its caption and its end.
TEST(ReportEnumerator, WalksPagesAndObjects) {
  report::TfrReport report;
  report::TfrPage* first = report.AddPage();
  first->AddBand(report::BandType::MasterData, "Band", 0, 20);
  first->AddMemo("A", 0, 0, 10, 10, "a");
  first->AddMemo("B", 0, 0, 10, 10, "b");
  report.AddPage();
  std::vector<std::string> seen;
  TATfrReportEnumObjects walk;
  walk.OnBegin = [&](auto& e) { seen.push_back(e.Report == &report ? "begin" : "?"); };
  walk.OnPageBegin = [&](auto& e) { seen.push_back(e.PageCaption); };
  walk.OnObject = [&](auto& e) { seen.push_back(e.CurrentObject->Name); };
  walk.OnPageEnd = [&](auto&) { seen.push_back("page end"); };
  // CurrentPage must still be set while OnEnd runs; the walk resets Report and CurrentPage to null
  // afterwards, as the checks after Execute show.
  walk.OnEnd = [&](auto& e) { seen.push_back(e.CurrentPage ? "end" : "?"); };
  EXPECT_TRUE(walk.Execute(report));
  EXPECT_EQ(seen, (std::vector<std::string>{"begin", cp("Лист 1"), "Band", "A", "B", "page end", cp("Лист 2"),
                                            "page end", "end"}));
  EXPECT_EQ(walk.Report, nullptr);
  EXPECT_EQ(walk.CurrentPage, nullptr);

  seen.clear();
  walk.ClassFilter = "tfrmemoview";
  walk.Execute(report);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Band"), 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "A"), 1);
  seen.clear();
  // A filter no class matches silences OnObject alone; both pages still report their begin and
  // end.
  walk.ClassFilter = "TNothing";
  walk.Execute(report);
  EXPECT_EQ(seen, (std::vector<std::string>{"begin", cp("Лист 1"), "page end", cp("Лист 2"), "page end", "end"}));

  // An exception from a handler reaches the caller, and Report must be null even then, so the
  // reset has to happen on the throwing path too.
  walk.OnObject = [](auto&) { throw std::runtime_error("stop"); };
  walk.ClassFilter.clear();
  EXPECT_THROW(walk.Execute(report), std::runtime_error);
  EXPECT_EQ(walk.Report, nullptr);
}

class FileSearch : public ::testing::Test {
protected:
  void SetUp() override {
    root = dir.path().toStdString() + "/";
    for (const char* f : {"a.bmp", "B.BMP", "c.txt", "sub/d.bmp", "sub/deeper/e.bmp", "other/f.bmp"}) {
      std::filesystem::create_directories(std::filesystem::path(root + f).parent_path());
      std::ofstream(root + f) << "x";
    }
    // Both links would show up if followed: link.bmp fits the mask, and linked/ would list the
    // files of sub/ a second time.
    std::filesystem::create_symlink(root + "a.bmp", root + "link.bmp");
    std::filesystem::create_directory_symlink(root + "sub", root + "linked");
  }
  // Replaces OnFileFind but leaves OnDirChange to the test. The root is cut off by length, so the
  // expected names do not depend on the temporary folder.
  std::vector<std::string> Run(TATFileSearch& search) {
    std::vector<std::string> found;
    search.OnFileFind = [&](TATFileSearch&, const std::string& name) { found.push_back(name.substr(root.size())); };
    search.Execute();
    return found;
  }
  QTemporaryDir dir;
  std::string root;
};

TEST_F(FileSearch, FlatAndRecursive) {
  TATFileSearch search;
  search.Folder = root;
  search.FileMask = "*.bmp";
  search.SubFolder = false;
  std::vector<std::string> folders;
  search.OnDirChange = [&](TATFileSearch&, const std::string& folder) { folders.push_back(folder.substr(root.size())); };
  // B.BMP fits the lower-case mask, and comes first because names sort by byte ('B' is 0x42, 'a'
  // is 0x61).
  EXPECT_EQ(Run(search), (std::vector<std::string>{"B.BMP", "a.bmp"}));  // no links, no subfolders
  EXPECT_EQ(folders, std::vector<std::string>{""});
  search.SubFolder = true;
  // The OnDirChange handler stays attached between runs and would append to the old list.
  folders.clear();
  EXPECT_EQ(Run(search), (std::vector<std::string>{"B.BMP", "a.bmp", "other/f.bmp", "sub/d.bmp", "sub/deeper/e.bmp"}));
  EXPECT_EQ(folders, (std::vector<std::string>{"", "other/", "sub/", "sub/deeper/"}));
  // Several folders, one per line, in a Windows-style spelling.
  search.Folder = root + "sub\\deeper\r\n" + root + "other";
  // Results follow the order of the folder list, not the alphabet: sub before other.
  EXPECT_EQ(Run(search), (std::vector<std::string>{"sub/deeper/e.bmp", "other/f.bmp"}));
  search.Folder = root + "missing";
  EXPECT_TRUE(Run(search).empty());
}

TEST_F(FileSearch, RussianFolderNamesWithASemicolon) {
  // The folder is named in the system's 8-bit text; the disk holds it in UTF-8. A semicolon is a
  // letter of a folder's name, not a separator of the folder list.
  const std::string folder = "Отчёты; 2026/Штрихкоды";
  std::filesystem::create_directories(root + folder);
  std::ofstream(root + folder + "/Блок1.bmp") << "x";
  TATFileSearch search;
  search.Folder = cp(root.c_str()) + cp("Отчёты; 2026");
  search.FileMask = "*.bmp";
  std::vector<std::string> folders;
  search.OnDirChange = [&](TATFileSearch&, const std::string& name) { folders.push_back(name.substr(root.size())); };
  // Names come back in the 8-bit text with "/" between folders, although the disk holds them in
  // UTF-8.
  EXPECT_EQ(Run(search), std::vector<std::string>{cp("Отчёты; 2026/Штрихкоды/Блок1.bmp")});
  EXPECT_EQ(folders, (std::vector<std::string>{cp("Отчёты; 2026/"), cp("Отчёты; 2026/Штрихкоды/")}));
}

TEST_F(FileSearch, FoldersOfPath) {
  const char* saved = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  std::string previous = saved ? saved : "";
  setenv("PATH", (root + "other:" + root + "sub").c_str(), 1);
  TATFileSearch search;
  search.UsePathEnvironment = true;
  search.SubFolder = false;
  search.Folder = root;  // not used
  search.FileMask = "?.BMP";
  std::vector<std::string> found = Run(search);
  setenv("PATH", previous.c_str(), 1);
  // a.bmp and B.BMP also fit "?.BMP", so their absence shows that Folder was ignored.
  EXPECT_EQ(found, (std::vector<std::string>{"other/f.bmp", "sub/d.bmp"}));
}

TEST(FileMask, Matching) {
  EXPECT_TRUE(MatchesMask("picture.BMP", "*.bmp"));
  // Case is ignored for Cyrillic letters of the 8-bit text as well.
  EXPECT_TRUE(MatchesMask(cp("Файл.bmp"), cp("ф*.BMP")));
  EXPECT_TRUE(MatchesMask("a", "*"));
  EXPECT_TRUE(MatchesMask("abc", "a?c"));
  // The mask has to cover the whole name, so a longer extension fails; "?" needs exactly one
  // character, and "*" may run across dots.
  EXPECT_FALSE(MatchesMask("abc.bmpx", "*.bmp"));
  EXPECT_FALSE(MatchesMask("ab", "a?c"));
  EXPECT_TRUE(MatchesMask("a.b.bmp", "*.*"));
}

}  // namespace
}  // namespace zorv
