// Linked into every test program: before main, the user folders point into the build tree
// (ZORV_TEST_HOME, one folder per test program), so nothing a test or Qt writes for the user (a
// file dialog's history, settings, logs) lands in the real ~/.config, ~/.local or ~/.cache. A test
// that needs folders of its own sets them itself afterwards.
// GoogleTest's TempDir() goes there too: tests name files in it by test ("orders.pdf"), which two
// test runs on one machine (two build folders, two users) would otherwise share in /tmp.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

const bool kTestHome = [] {
  const std::string home = ZORV_TEST_HOME;
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  // Made here: GoogleTest only names the folder.
  const std::string tmp = home + "/tmp/";
  ::mkdir(home.substr(0, home.rfind('/')).c_str(), 0700);
  ::mkdir(home.c_str(), 0700);
  ::mkdir(tmp.c_str(), 0700);
  ::setenv("TEST_TMPDIR", tmp.c_str(), 1);
  return true;
}();

}  // namespace
