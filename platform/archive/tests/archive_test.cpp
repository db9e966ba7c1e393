/*
 * Packs a small folder tree with add, unpacks it with extract or reads its comment with
 * readComment, and compares what lands on disk with what went in. The fixture writes a source tree
 * and keeps a snapshot of it in expected; archives go into out and are mostly unpacked into dst.
 * The request and extractTo helpers fill in the usual fields, and a test then changes the ones it
 * is about. Failure tests look at the returned code together with the disk, since a refused or
 * stopped run must leave earlier files as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/archive/tests/archivefixture.h"
#include "platform/archive/volumes.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"

namespace zorv::archive {
namespace {

using base::testing::TempDir;
using testing::filesUnder;
using testing::noise;

class ArchiveTest : public ::testing::Test {
protected:
  void SetUp() override {
    src.write("ZORV5.DBC", "container");
    // Noise hardly shrinks when packed, so the archive stays near 350,000 bytes and the volume
    // counts in the tests can be foretold.
    src.write("Dbf/goods.dbf", noise(300000, 1));
    src.write("Dbf/goods.cdx", noise(50000, 2));
    src.write("ver.ver", "3.4");
    // The explicit length keeps the zero byte in the middle; a plain literal would end there and
    // store one byte.
    src.write("LabelInfo.dat", std::string("\x01\x00\xff", 3));
    expected = filesUnder(src.path());
  }
  AddRequest request(const std::string& name) {
    AddRequest r;
    r.archive = out / name;
    r.baseFolder = src.path();
    r.files = "*.*";
    return r;
  }
  int extractTo(const std::string& archive, const std::string& target, const std::string& password = {}) {
    ExtractRequest r;
    r.archive = archive;
    r.password = password;
    r.target = target;
    return extract(r);
  }

  TempDir src, out, dst;
  testing::Files expected;
};

TEST_F(ArchiveTest, RoundTripWithCommentPasswordAndVolumes) {
  auto r = request("base.ace");
  // Bytes above 0x7F that are not valid UTF-8, mixed with quotes and # signs: the comment has to
  // come back byte for byte.
  r.comment = "\xC1\xF3\xF5\xE3\xE0\xEB\xF2\xE5\xF0\xE8\xFF###\xCE\xCE\xCE \"\xD0\xEE\xEC\xE0\xF8\xEA\xE0\"";
  r.password = "s3cret";
  r.volumeSize = 200000;
  std::vector<int64_t> seen;
  r.progress = [&](int64_t done, int64_t total) {
    EXPECT_LE(done, total);
    seen.push_back(done);
    return 0;
  };
  ASSERT_EQ(add(r), Ok);
  EXPECT_FALSE(seen.empty());
  // The last report covers the unpacked sizes of the five files: 300000 + 50000 of noise, 9 for
  // "container", 3 for "3.4" and 3 for LabelInfo.dat, 350015 together.
  EXPECT_EQ(seen.back(), 350000 + 9 + 3 + 3);

  // Split into the named file and numbered continuation volumes, none larger than asked.
  auto volumes = existingVolumes(r.archive);
  // About 350,000 bytes cut at 200000 give one full part and one shorter rest.
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(std::filesystem::file_size(volumes[0]), 200000u);
  EXPECT_EQ(volumes[1], out / "base.c00");

  std::string comment;
  bool encrypted = false;
  ASSERT_EQ(readComment(r.archive, &comment, &encrypted), Ok);
  EXPECT_EQ(comment, r.comment);
  EXPECT_TRUE(encrypted);

  EXPECT_EQ(extractTo(r.archive, dst.path(), "s3cret"), Ok);
  EXPECT_EQ(filesUnder(dst.path()), expected);

  // The content is encrypted: the plain text of a file does not appear in any volume.
  for (const auto& v : volumes) EXPECT_EQ(base::readFile(v)->find(expected["Dbf/goods.cdx"].substr(0, 64)), std::string::npos);
}

// The callers name folders in the system's text, Windows-1251; the disk holds such names in UTF-8.
TEST_F(ArchiveTest, FoldersNamedInWindows1251AreTheirUtf8NamesOnTheDisk) {
  src.write("Фирма/ver.ver", "3.4");
  src.write("Фирма/Dbf/goods.dbf", noise(1000, 3));
  std::filesystem::create_directories(dst / "Копия");
  auto r = request("firm.ace");
  r.baseFolder = src / (base::utf8ToCp1251("Фирма") + "/");
  ASSERT_EQ(add(r), Ok);
  EXPECT_EQ(extractTo(r.archive, dst / base::utf8ToCp1251("Копия")), Ok);
  EXPECT_EQ(filesUnder(dst / "Копия"), filesUnder(src / "Фирма"));
  // Two empty maps would compare equal as well, so the count proves that both files really
  // travelled.
  EXPECT_EQ(filesUnder(dst / "Копия").size(), 2u);
}

TEST_F(ArchiveTest, ArchiveWithoutPasswordIsNotEncryptedAndLeavesNoOldVolumes) {
  auto r = request("base.ace");
  r.volumeSize = 100000;
  ASSERT_EQ(add(r), Ok);
  ASSERT_GE(existingVolumes(r.archive).size(), 3u);
  r.volumeSize = -1;
  ASSERT_EQ(add(r), Ok);
  // A stale tail would be joined to the new archive on extraction.
  EXPECT_EQ(existingVolumes(r.archive).size(), 1u);
  // Both start with the opposite of what is expected, so a readComment that left them untouched
  // would fail here.
  std::string comment = "x";
  bool encrypted = true;
  ASSERT_EQ(readComment(r.archive, &comment, &encrypted), Ok);
  EXPECT_EQ(comment, "");
  EXPECT_FALSE(encrypted);
  EXPECT_EQ(extractTo(r.archive, dst.path()), Ok);
  EXPECT_EQ(filesUnder(dst.path()), expected);
}

TEST_F(ArchiveTest, WrongOrMissingPasswordWritesNothing) {
  auto r = request("base.ace");
  r.password = "right";
  ASSERT_EQ(add(r), Ok);
  dst.write("ver.ver", "old");
  for (const char* password : {"wrong", ""}) {
    SCOPED_TRACE(password);
    EXPECT_EQ(extractTo(r.archive, dst.path(), password), ExtractFailed);
    EXPECT_EQ(filesUnder(dst.path()), (testing::Files{{"ver.ver", "old"}}));
    // filesUnder lists regular files only; counting directory entries also catches an empty folder
    // left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dst.path()), {}), 1);
  }
}

TEST_F(ArchiveTest, ListedFilesAndSelections) {
  auto r = request("part.ace");
  r.files = "ver.ver\rDBF\\GOODS.DBF\r";  // backslashes and any letter case, as callers build them
  ASSERT_EQ(add(r), Ok);
  EXPECT_EQ(extractTo(r.archive, dst.path()), Ok);
  // Entries take their spelling from the request, not from the disk, so Dbf/goods.dbf comes out as
  // DBF/GOODS.DBF.
  EXPECT_EQ(filesUnder(dst.path()), (testing::Files{{"ver.ver", "3.4"}, {"DBF/GOODS.DBF", expected["Dbf/goods.dbf"]}}));

  TempDir one, kept;
  ExtractRequest x;
  x.archive = (out / "all.ace");
  ASSERT_EQ(add(request("all.ace")), Ok);
  x.target = one.path();
  // Names match in any letter case on extraction too, while the file gets the spelling stored in
  // the archive.
  x.names = "VER.VER";
  ASSERT_EQ(extract(x), Ok);
  EXPECT_EQ(filesUnder(one.path()), (testing::Files{{"ver.ver", "3.4"}}));

  // The excluded table already exists here with other content, which shows that exclusion leaves
  // the target's copy alone.
  kept.write("Dbf/goods.cdx", "mine");
  x.target = kept.path();
  x.names = "*.*";
  x.exclude = "dbf\\goods.cdx\rZORV5.DBC";
  ASSERT_EQ(extract(x), Ok);
  auto got = filesUnder(kept.path());
  EXPECT_EQ(got["Dbf/goods.cdx"], "mine");
  EXPECT_EQ(got.count("ZORV5.DBC"), 0u);
  EXPECT_EQ(got["Dbf/goods.dbf"], expected["Dbf/goods.dbf"]);

  x.names = "nothere.dbf";
  x.exclude = "";
  EXPECT_EQ(extract(x), NoFiles);
}

TEST_F(ArchiveTest, BadRequestsAndArchives) {
  auto r = request("bad.ace");
  // One missing name in the list fails the whole run, and no archive appears with just the files
  // that were found.
  r.files = "ver.ver\rmissing.dbf";
  EXPECT_EQ(add(r), ReadFailed);
  EXPECT_FALSE(base::fileExists(r.archive));
  r.files = "*.xyz";
  EXPECT_EQ(add(r), NoFiles);
  r.files = "..\\outside.txt";
  EXPECT_EQ(add(r), BadArguments);
  r.files = "*.*";
  r.archive = out / "no/such/folder/a.ace";
  EXPECT_NE(add(r), Ok);

  std::string comment;
  bool encrypted;
  EXPECT_EQ(readComment(out / "absent.ace", &comment, &encrypted), ReadFailed);
  out.write("junk.ace", noise(5000, 7));
  EXPECT_EQ(readComment(out / "junk.ace", &comment, &encrypted), BadArchive);
  EXPECT_EQ(extractTo(out / "junk.ace", dst.path()), BadArchive);
  ASSERT_EQ(add(request("ok.ace")), Ok);
  // The target folder has to exist beforehand; extract reports WriteFailed instead of creating it.
  EXPECT_EQ(extractTo(out / "ok.ace", dst / "absent"), WriteFailed);
}

TEST_F(ArchiveTest, StopFromTheProgressCallback) {
  auto r = request("base.ace");
  ASSERT_EQ(add(r), Ok);
  auto before = base::readFile(r.archive);

  // A changed comment makes the new archive differ in its bytes, so a replaced file could not pass
  // for the old one.
  r.comment = "new";
  // Returning -1 stops the run; waiting for done > 0 lets some data through first, so the stop
  // falls after work has begun.
  r.progress = [](int64_t done, int64_t) { return done > 0 ? -1 : 0; };
  EXPECT_EQ(add(r), Stopped);
  EXPECT_EQ(base::readFile(r.archive), before);  // the old archive stays whole

  ExtractRequest x;
  x.archive = r.archive;
  x.target = dst.path();
  x.progress = [](int64_t done, int64_t) { return done > 0 ? -1 : 0; };
  EXPECT_EQ(extract(x), Stopped);
  EXPECT_TRUE(filesUnder(dst.path()).empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dst.path()), {}), 0);
}

}  // namespace
}  // namespace zorv::archive
