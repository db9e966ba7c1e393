// Runs that fail half way: the target of a restore and the name of an archive hold either what was
// there before or the whole new result, never a mix.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <set>

#include "platform/archive/tests/archivefixture.h"
#include "platform/archive/volumes.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"

namespace zorv::archive {
namespace {

namespace fs = std::filesystem;
using base::testing::TempDir;
using testing::filesUnder;
using testing::noise;

// Nothing of ours is left beside the files: no staging folder, no file written aside.
void expectNoLeftovers(const std::string& folder) {
  for (const auto& e : fs::recursive_directory_iterator(folder))
    EXPECT_EQ(e.path().string().find(".is_tmp"), std::string::npos) << e.path();
}

// A request to pack `files` of `src` into `out`/x.ace.
AddRequest packing(const TempDir& src, const TempDir& out, const std::string& files) {
  AddRequest r;
  r.archive = out / "x.ace";
  r.baseFolder = src.path();
  r.files = files;
  return r;
}

int unpack(const std::string& archive, const std::string& target) {
  ExtractRequest x;
  x.archive = archive;
  x.target = target;
  return extract(x);
}

// A restore ends with the target's old files or the archive's, never a mix: entries that go in in
// the listed order where the second cannot be placed (a file stands where its folder should be), and
// tables whose names differ in letter case from those they replace.
TEST(Restore, OldFilesOrNewNeverAMix) {
  struct Case {
    const char* what;
    testing::Files archived;
    const char* list;
    testing::Files before;
    bool placed;
    testing::Files after;  // the files before when nothing was placed
  };
  const Case cases[] = {
      {"fails half way", {{"a.dbf", "new a"}, {"Dbf/b.dbf", "new b"}}, "a.dbf\rDbf\\b.dbf\r",
       {{"a.dbf", "old a"}, {"Dbf", "a file, not a folder"}}, false, {}},
      {"another letter case", {{"ZORV5.DBC", "new container"}, {"DBF/GOODS.DBF", "new goods"}}, "*.*",
       {{"zorv5.dbc", "old container"}, {"Dbf/goods.dbf", "old goods"}}, true,
       {{"zorv5.dbc", "new container"}, {"Dbf/goods.dbf", "new goods"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir src, out, dst;
    for (const auto& [name, content] : c.archived) src.write(name, content);
    AddRequest add = packing(src, out, c.list);
    ASSERT_EQ(archive::add(add), Ok);
    for (const auto& [name, content] : c.before) dst.write(name, content);
    EXPECT_EQ(unpack(add.archive, dst.path()) == Ok, c.placed);
    EXPECT_EQ(filesUnder(dst.path()), c.placed ? c.after : c.before);
    expectNoLeftovers(dst.path());
  }
}

// Cutting into volumes fails on the second continuation volume, over an older, longer archive of
// the same name: no part of either is left to be taken for an archive.
TEST(FailedArchive, LeavesNoPartsUnderTheName) {
  TempDir src, out;
  src.write("t.dbf", noise(500000, 3));
  AddRequest add = packing(src, out, "*.*");
  add.volumeSize = 100000;
  ASSERT_EQ(archive::add(add), Ok);
  ASSERT_GE(existingVolumes(add.archive).size(), 5u);

  src.write("t.dbf", noise(300000, 4));
  fs::create_directory(out / "x.c01.part");  // the aside name of that volume cannot be written
  EXPECT_NE(archive::add(add), Ok);
  fs::remove(out / "x.c01.part");
  EXPECT_FALSE(fs::exists(add.archive));
  EXPECT_TRUE(filesUnder(out.path()).empty());
}

// Over a file-size limit (ulimit -f) archiving and restoring fail, reported as no room left, and the
// program lives on.
TEST(FileSizeLimit, FailsTheRunNotTheProgram) {
  TempDir src, out, dst;
  src.write("t.dbf", noise(300000, 5));
  AddRequest add = packing(src, out, "*.*");
  add.archive = out / "good.ace";
  ASSERT_EQ(archive::add(add), Ok);
  dst.write("t.dbf", "old");
  add.archive = out / "x.ace";

  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit low = saved;
  low.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
  const int archived = archive::add(add), restored = unpack(out / "good.ace", dst.path());
  ::setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_EQ(archived, NoDiskSpace);
  EXPECT_FALSE(fs::exists(add.archive));
  EXPECT_EQ(restored, NoDiskSpace);
  EXPECT_EQ(filesUnder(dst.path()), (testing::Files{{"t.dbf", "old"}}));
}

// What a killed restore or archive leaves aside (named as this system names temporary files) is not
// packed into the next archive.
TEST(Archive, LeavesOutWhatWasWrittenAside) {
  TempDir src, out, dst;
  const std::string guid = base::Guid::create().text();
  src.write("t.dbf", "table");
  src.write(guid + ".is_tmp/new/t.dbf", "half");
  src.write("b.ace." + guid + ".is_tmp.k3Xz9q", "part");
  AddRequest add = packing(src, out, "*.*");
  ASSERT_EQ(archive::add(add), Ok);
  ASSERT_EQ(unpack(add.archive, dst.path()), Ok);
  EXPECT_EQ(filesUnder(dst.path()), (testing::Files{{"t.dbf", "table"}}));
}

// An archive run killed in the middle of writing leaves its file aside; the next run under the same
// name takes it away, and only it: a link, a folder or another archive's leftover of that form stay.
TEST(KilledArchive, NextRunUnderTheNameRemovesWhatItLeft) {
  TempDir src, out, elsewhere;
  src.write("t.dbf", noise(2000000, 11));
  AddRequest add = packing(src, out, "*.*");
  add.progress = [](int64_t processed, int64_t) {
    if (processed > 0) ::raise(SIGKILL);
    return 0;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(archive::add(add) == Ok ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out.path())) left.push_back(e.path().filename().string());
  ASSERT_FALSE(left.empty()) << "the killed run left its file aside";
  for (const std::string& name : left) {
    EXPECT_EQ(name.rfind("x.ace.{", 0), 0u) << name;
    EXPECT_NE(name.find("}.is_tmp"), std::string::npos) << name;
  }

  const std::string guid = base::Guid::create().text();
  const std::string kept[] = {"y.ace." + guid + ".is_tmp.a1b2c3", "x.ace." + guid + ".is_tmp.a1b2c3/inside",
                              "x.ace.{not-a-guid}.is_tmp", "x.ace." + guid + ".is_tmp.a1b2c3.old"};
  for (const std::string& name : kept) out.write(name, "someone else's");
  const std::string target = elsewhere.write("kept.bin", "behind a link");
  const std::string link = out / ("x.ace." + base::Guid::create().text() + ".is_tmp");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  out.write("x.ace." + base::Guid::create().text() + ".is_tmp", "an older run's whole file");

  add.progress = nullptr;
  ASSERT_EQ(archive::add(add), Ok);
  std::set<std::string> now;
  for (const auto& e : fs::directory_iterator(out.path())) now.insert(e.path().filename().string());
  std::set<std::string> expected{"x.ace", fs::path(link).filename().string()};
  for (const std::string& name : kept) expected.insert(fs::path(name).begin()->string());
  EXPECT_EQ(now, expected);
  EXPECT_EQ(elsewhere.read("kept.bin"), "behind a link");
}

// Two desktops writing one archive name at once: the second run's clean-up leaves the first
// run's file aside alone, both runs finish, and the name holds the archive that finished last.
TEST(ArchiveName, TwoRunsAtOnceBothFinish) {
  TempDir src, out, dst;
  src.write("t.dbf", noise(1500000, 5));
  std::promise<void> firstWrites, secondDone;
  std::shared_future<void> secondFinished = secondDone.get_future().share();
  bool waited = false;
  AddRequest first = packing(src, out, "*.*");
  first.comment = "first";
  first.progress = [&](int64_t processed, int64_t) {
    if (processed > 0 && !waited) {
      waited = true;
      firstWrites.set_value();
      secondFinished.wait_for(std::chrono::seconds(60));
    }
    return 0;
  };
  std::future<int> firstResult = std::async(std::launch::async, [&] { return archive::add(first); });
  ASSERT_EQ(firstWrites.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  AddRequest second = packing(src, out, "*.*");
  second.comment = "second";
  EXPECT_EQ(archive::add(second), Ok);
  secondDone.set_value();
  EXPECT_EQ(firstResult.get(), Ok);

  std::string comment;
  bool encrypted = true;
  ASSERT_EQ(readComment(first.archive, &comment, &encrypted), Ok);
  EXPECT_EQ(comment, "first");
  ASSERT_EQ(unpack(first.archive, dst.path()), Ok);
  EXPECT_EQ(dst.read("t.dbf"), noise(1500000, 5));
  expectNoLeftovers(out.path());
}

// Files gathered elsewhere (also on another file system) go in all or nothing.
TEST(PlaceFolder, AllOrNothingFromAnyFileSystem) {
  TempDir dst;
  std::string shm = "/dev/shm/zorv-place-" + base::Guid::create().text();
  struct stat a, b;
  const bool otherFs = ::stat("/dev/shm", &a) == 0 && ::stat(dst.path().c_str(), &b) == 0 && a.st_dev != b.st_dev;
  TempDir local;
  const std::string from = otherFs ? shm : local / "from";
  auto fill = [&] {
    fs::create_directories(from + "/DataSource");
    base::writeFileAtomic(from + "/reptempl.dbf", "new templates");
    base::writeFileAtomic(from + "/DataSource/q.dbf", "new query");
  };
  dst.write("REPTEMPL.DBF", "old templates");
  dst.write("DataSource", "a file, not a folder");
  fill();
  const auto before = filesUnder(dst.path());
  EXPECT_NE(placeFolder(from, dst.path()), Ok);
  EXPECT_EQ(filesUnder(dst.path()), before);

  fs::remove(dst / "DataSource");
  fs::remove_all(from);
  fill();
  EXPECT_EQ(placeFolder(from, dst.path()), Ok);
  EXPECT_EQ(filesUnder(dst.path()), (testing::Files{{"REPTEMPL.DBF", "new templates"}, {"DataSource/q.dbf", "new query"}}));
  expectNoLeftovers(dst.path());
  fs::remove_all(shm);
}

}  // namespace
}  // namespace zorv::archive
