// The real desktop program on a real X server (Xvfb), driven from outside as a person drives it:
// a display of its own for each test, the X tools against it, the program's windows found by
// their names and their pictures kept in the folder ZORV_SCREENSHOTS names (else beside the test's
// installation). Skipped, saying why, where Xvfb, xdotool or xwd is missing or no X server can
// start.
#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/tests/xserver.h"
#include "servertest.h"

namespace zorv::testing {

class Desktop : public ServerTest {
protected:
  static void SetUpTestSuite() { StartServer(nullptr); }
  static void TearDownTestSuite() { StopServer(); }

  void SetUp() override {
    ServerTest::SetUp();
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (tools/setup installs it)";
    std::string error;
    const bool up = xserver_.start(screen_, dir / "xvfb-display", &error);
    display_ = xserver_.display();
    if (!up) GTEST_SKIP() << "no X server could start on " << display_ << " " << error;
    const char* kept = std::getenv("ZORV_SCREENSHOTS");
    shots_ = kept ? kept : inst->dir / "screenshots";
    std::filesystem::create_directories(shots_);
  }
  void TearDown() override {
    xserver_.stop();
    ServerTest::TearDown();
  }

  // An X tool against our display; true when it succeeded.
  bool X(const std::string& tool, std::vector<std::string> args, std::string* out = nullptr) {
    return xserver_.X(tool, std::move(args), out);
  }
  // A window's picture (the root's would show windows of a 32-bit visual black).
  void Shot(const std::string& window, const std::string& name) {
    std::string out;
    ASSERT_TRUE(X("sh", {"-c", "xwd -id " + window + " -silent > '" + shots_ + "/" + name + ".xwd'"}, &out)) << out;
  }
  // Waits until no top-level window whose name holds `title` is mapped; false when one still is.
  bool WaitGone(const std::string& title, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      std::string out;
      if (!X("xdotool", {"search", "--onlyvisible", "--name", title}, &out) || out.empty()) return true;
      base::sleepMs(100);
    }
    return false;
  }
  // Waits until a top-level window whose name holds `title` is mapped; its id.
  std::string WaitWindow(const std::string& title, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      std::string out;
      if (X("xdotool", {"search", "--onlyvisible", "--name", title}, &out) && !out.empty())
        return out.substr(0, out.find('\n'));
      base::sleepMs(100);
    }
    return {};
  }

  // The desktop program on our display against the suite's installation, with the user's settings in
  // `userReg` and the arguments `args`.
  base::ChildProcess StartDesktop(const std::string& userReg, const std::vector<std::string>& args, std::string* error) {
    std::vector<std::string> argv{"env",
                                  "-u",
                                  "QT_QPA_PLATFORM",
                                  "DISPLAY=" + display_,
                                  "ZORV_MACHINE_REG=" + inst->home + "/etc/machine.reg",
                                  "ZORV_USER_REG=" + userReg,
                                  "ZORV_SCRIPT_PATH=" + inst->home + "/bin",
                                  testing::Bin("zorv5")};
    argv.insert(argv.end(), args.begin(), args.end());
    return base::ChildProcess::start(argv, error);
  }

  std::string screen_ = "1024x768x24";  // a test that needs more room sets it before SetUp
  std::string display_, shots_;
  XServer xserver_;
};

}  // namespace zorv::testing
