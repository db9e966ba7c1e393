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
#include "servertest.h"

namespace zorv::testing {

inline bool OnPath(const char* program) {
  std::string out;
  return base::runProcess({"sh", "-c", std::string("command -v ") + program}, &out) == 0;
}

class Desktop : public ServerTest {
protected:
  static void SetUpTestSuite() { StartServer(nullptr); }
  static void TearDownTestSuite() { StopServer(); }

  void SetUp() override {
    ServerTest::SetUp();
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (tools/setup installs it)";
    // The server picks a free display itself and writes its number once it listens: tests run in
    // parallel, and a display that only looks free here (no lock file in this /tmp) may be held by
    // another server on the machine through its abstract socket; the server knows, a lock file
    // check from outside does not.
    // The X servers of tests running at once start one at a time, and none resets when its last
    // client leaves (the readiness probe below is one): a program started right after the probe
    // was once refused its display while other tests' servers started and stopped. The lock is
    // the file system's; it goes with a killed test.
    const int startLock = ::open("/tmp/zorv-xvfb-start.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    while (startLock >= 0 && ::flock(startLock, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct Unlock {
      int fd;
      ~Unlock() {
        if (fd >= 0) ::close(fd);
      }
    } unlock{startLock};
    std::string error;
    const std::string numberFile = dir / "xvfb-display";
    xvfb_ = base::ChildProcess::start({"sh", "-c", "exec Xvfb -displayfd 3 -screen 0 \"$1\" -nolisten tcp -noreset 3>\"$0\"",
                                       numberFile, screen_},
                                      &error);
    for (int i = 0; i < 1000 && xvfb_.started() && xvfb_.poll() == -1 && display_.empty(); ++i) {
      const std::string number = base::readFile(numberFile).value_or("");
      if (!number.empty() && number.back() == '\n')
        display_ = ":" + number.substr(0, number.size() - 1);
      else
        base::sleepMs(20);
    }
    for (int i = 0; i < 500 && !display_.empty() && xvfb_.poll() == -1 && !X("xdotool", {"getmouselocation"}); ++i)
      base::sleepMs(20);
    if (display_.empty() || !xvfb_.started() || xvfb_.poll() != -1)
      GTEST_SKIP() << "no X server could start on " << display_ << " " << error;
    const char* kept = std::getenv("ZORV_SCREENSHOTS");
    shots_ = kept ? kept : inst->dir / "screenshots";
    std::filesystem::create_directories(shots_);
  }
  void TearDown() override {
    if (xvfb_.started() && xvfb_.poll() == -1) {
      ::kill(xvfb_.pid(), SIGTERM);
      for (int i = 0; i < 500 && xvfb_.poll() == -1; ++i) base::sleepMs(10);
    }
    ServerTest::TearDown();
  }

  // An X tool against our display; true when it succeeded.
  bool X(const std::string& tool, std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), {"env", "DISPLAY=" + display_, tool});
    return base::runProcess(args, out) == 0;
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
  base::ChildProcess xvfb_;
};

}  // namespace zorv::testing
