// The archiver calls as the shell binds them: by name from the library, with C arguments and a
// C progress callback that can stop the work.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "platform/archive/acecalls.h"
#include "platform/base/paths.h"
#include "platform/base/tests/tempdir.h"

namespace {

using namespace zorv::archive;

// Uses the archiver through its C exports, looked up by name in the shared library: it packs a
// folder with a password and a comment, reads the comment back, unpacks with one file left out,
// and then stops an unpacking from the callback. The callback gets no context argument, so it
// works through these two globals.
std::atomic<int> calls{0};
std::atomic<bool> stopNow{false};
// A result of -1 asks the archiver to stop. It is given only once bytes have been processed and
// the count does not exceed the total, so wrong progress numbers would make the stop below fail.
int32_t onProgress(int64_t processed, int64_t, int64_t total) {
  ++calls;
  return stopNow && processed > 0 && processed <= total ? -1 : 0;
}

TEST(VmfArchiveCalls, RoundTripThroughTheExports) {
  void* h = dlopen(ZORVVMF, RTLD_NOW);
  ASSERT_NE(h, nullptr) << dlerror();
  auto addCall = reinterpret_cast<CallACEAddFn>(dlsym(h, "CallACEAdd"));
  auto extractCall = reinterpret_cast<CallACEExtractFn>(dlsym(h, "CallACEExtract"));
  auto commentCall = reinterpret_cast<CallACEReadCommentFn>(dlsym(h, "CallACEReadComment"));
  ASSERT_TRUE(addCall && extractCall && commentCall);

  zorv::base::testing::TempDir src, out, dst;
  src.write("a.dbf", std::string(100000, 'a'));
  src.write("Sub/b.cdx", "b");
  std::string archive = out / "e.ace";
  std::string comment = "\xCE\xEE\xEE###\xC4\xE5\xEC\xEE";
  ASSERT_EQ(addCall(0, 0, archive.c_str(), "pw", comment.c_str(), src.path().c_str(), "*.*", -1, -1, onProgress,
                    nullptr, 2),
            0);
  EXPECT_GT(calls.load(), 0);

  // The comment cut to the buffer, and the password flag.
  char buffer[1024];
  int32_t flag = 0;
  ASSERT_EQ(commentCall(0, 0, archive.c_str(), buffer, sizeof buffer, &flag, 2), 0);
  EXPECT_EQ(std::string(buffer), comment);
  EXPECT_EQ(flag, 1);
  // Four bytes hold three characters and the closing zero; a comment cut short still counts as
  // success.
  char small[4];
  ASSERT_EQ(commentCall(0, 0, archive.c_str(), small, sizeof small, &flag, 2), 0);
  EXPECT_EQ(std::string(small), comment.substr(0, 3));

  // The sixth argument names what to leave out, and its backslash path matches the entry packed
  // from Sub/b.cdx.
  EXPECT_EQ(extractCall(0, 0, archive.c_str(), "pw", "", "Sub\\b.cdx", dst.path().c_str(), nullptr, nullptr, 2), 0);
  EXPECT_EQ(dst.read("a.dbf"), std::string(100000, 'a'));
  EXPECT_FALSE(zorv::base::fileExists(dst / "Sub/b.cdx"));

  stopNow = true;
  zorv::base::testing::TempDir dst2;
  EXPECT_EQ(extractCall(0, 0, archive.c_str(), "pw", "*.*", "", dst2.path().c_str(), onProgress, nullptr, 2), 255);
  // A stopped extraction must not leave a partial file behind.
  EXPECT_FALSE(zorv::base::fileExists(dst2 / "a.dbf"));
  EXPECT_EQ(commentCall(0, 0, (out / "none.ace").c_str(), buffer, sizeof buffer, &flag, 2), 6);
  dlclose(h);
}

}  // namespace
