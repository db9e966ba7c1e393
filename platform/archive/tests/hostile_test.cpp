// Archives made by someone else: names that climb out of the target, absolute names, drive letters
// and links are refused before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>

#include "platform/archive/tests/archivefixture.h"

namespace zorv::archive {
namespace {

using base::testing::TempDir;

// One entry for makeZip; link stores it as a symbolic link instead of a plain file.
struct Entry {
  std::string name;
  bool link = false;
};

// Goes to libzip directly because add refuses a name that climbs out of the base folder, and
// extract has to meet such names. The ASSERT checks need a void function and return from this
// helper, not from the calling test.
void makeZip(const std::string& path, const std::vector<Entry>& entries) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const auto& e : entries) {
    // libzip reads the buffer as late as zip_close, after the loop body has ended, so the bytes
    // are static, and the final 0 tells it not to free them. The size leaves out the terminating
    // zero: 7 bytes.
    static const char data[] = "payload";
    zip_source_t* src = zip_source_buffer(za, data, sizeof data - 1, 0);
    zip_int64_t i = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
    ASSERT_GE(i, 0) << e.name;
    // For Unix entries the file mode sits in the upper 16 bits of the attributes: S_IFLNK | 0777
    // is 0xA1FF, stored as 0xA1FF0000.
    if (e.link)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  ASSERT_EQ(zip_close(za), 0);
}

// The bad entry stands second, behind a harmless good.txt, so an extract that checked names while
// writing would leave good.txt behind and break the count.
TEST(HostileArchive, RefusedBeforeAnythingIsWritten) {
  const std::vector<std::vector<Entry>> cases = {
      {{"good.txt"}, {"../x"}},
      {{"good.txt"}, {"/etc/x"}},
      {{"good.txt"}, {"a\\..\\..\\x"}},
      {{"good.txt"}, {"C:\\x"}},
      {{"good.txt"}, {"c:x"}},
      {{"good.txt"}, {"dir/../../x"}},
      {{"good.txt"}, {"link", true}},
  };
  for (const auto& entries : cases) {
    SCOPED_TRACE(entries[1].name);
    TempDir work;
    // The target lies two levels deep so that a climb such as dir/../../x would land in
    // work/target, where filesUnder over work finds it.
    std::filesystem::create_directories(work / "target/inner");
    makeZip(work / "evil.ace", entries);
    ExtractRequest r;
    r.archive = work / "evil.ace";
    r.target = work / "target/inner";
    EXPECT_EQ(extract(r), BadArchive);
    auto left = testing::filesUnder(work.path());
    EXPECT_EQ(left.size(), 1u);  // the archive only
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work / "target/inner"), {}), 0);
  }
}

TEST(HostileArchive, FolderLinkInsideTheTargetIsNotFollowed) {
  TempDir work, outside;
  std::filesystem::create_directories(work / "target");
  std::filesystem::create_directory_symlink(outside.path(), work / "target/sub");
  makeZip(work / "a.ace", {{"sub/x"}});
  ExtractRequest r;
  r.archive = work / "a.ace";
  r.target = work / "target";
  EXPECT_NE(extract(r), Ok);
  EXPECT_TRUE(testing::filesUnder(outside.path()).empty());
}

// Rewrites the flags and the method of every entry's local and central header.
void patchHeaders(const TempDir& dir, const std::string& name, uint16_t flags, uint16_t method) {
  std::string bytes = dir.read(name);
  auto put16 = [&](size_t at, uint16_t v) {
    bytes[at] = static_cast<char>(v & 0xff);
    bytes[at + 1] = static_cast<char>(v >> 8);
  };
  // After the 4-byte signature a local header has flags at 6 and method at 8, a central one at 8
  // and 10. The bound of 12 bytes covers the farthest write, i + 11. Values go low byte first, so
  // method 6 becomes 06 00.
  for (size_t i = 0; i + 12 <= bytes.size(); ++i) {
    if (bytes.compare(i, 4, "PK\x03\x04") == 0) put16(i + 6, flags), put16(i + 8, method);
    if (bytes.compare(i, 4, "PK\x01\x02") == 0) put16(i + 8, flags), put16(i + 10, method);
  }
  dir.write(name, bytes);
}

// An entry packed by a method this build cannot read (imploded; strong encryption) refuses the
// archive before anything is written, with or without a password.
TEST(HostileArchive, UnreadableMethodRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    uint16_t flags, method;
  };
  for (const Case& c : {Case{"imploded", 0, 6}, Case{"strong encryption", 0x41, 0}}) {
    for (const char* password : {"", "wrong"}) {
      SCOPED_TRACE(std::string(c.what) + " / password '" + password + "'");
      TempDir work;
      std::filesystem::create_directories(work / "target");
      makeZip(work / "a.ace", {{"first.txt"}, {"second.txt"}});
      patchHeaders(work, "a.ace", c.flags, c.method);
      ExtractRequest r;
      r.archive = work / "a.ace";
      r.target = work / "target";
      r.password = password;
      // A wrong password on a readable archive gives ExtractFailed; here the method is refused
      // first, so both passwords end in BadArchive.
      EXPECT_EQ(extract(r), BadArchive);
      EXPECT_TRUE(testing::filesUnder(work / "target").empty());
    }
  }
}

// An empty result means refused. Dots inside a component are kept (a..b), "." and empty components
// are dropped (./x//y gives x/y), and ".." is refused even where it would stay inside, as in x/..
// .
TEST(EntryNames, SafeFormOrRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.dbf", "a.dbf"},         {"Dbf\\a.dbf", "Dbf/a.dbf"}, {"./x//y", "x/y"},
      {"a..b", "a..b"},           {"..", ""},                  {"x/..", ""},
      {"/abs", ""},               {"\\\\server\\share", ""},   {"D:\\x", ""},
      {"", ""},                   {".", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safeEntryName(in), out) << in;
}

}  // namespace
}  // namespace zorv::archive
