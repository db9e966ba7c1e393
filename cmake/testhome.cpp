// Linked into every test program: before main, the user folders point into the build tree
// (ZORV_TEST_HOME, one folder per test program), so nothing a test or Qt writes for the user (a
// file dialog's history, settings, logs) lands in the real ~/.config, ~/.local or ~/.cache. A test
// that needs folders of its own sets them itself afterwards.
#include <cstdlib>
#include <string>

namespace {

const bool kTestHome = [] {
  const std::string home = ZORV_TEST_HOME;
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  return true;
}();

}  // namespace
