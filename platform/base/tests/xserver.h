// An X server (Xvfb) of a test's own, for tests that drive a program with real X events: the server
// picks a free display itself and writes its number once it listens. Tests run in parallel, and a
// display that only looks free from outside (no lock file in this /tmp) may be held by another
// server on the machine through its abstract socket; the server knows, a check from outside does not.
#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/process.h"

namespace zorv::testing {

inline bool OnPath(const char* program) {
  std::string out;
  return base::runProcess({"sh", "-c", std::string("command -v ") + program}, &out) == 0;
}

class XServer {
public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer() { stop(); }

  // Starts the server with `screen` ("1280x1024x24"), its display number written into `numberFile`;
  // true once it answers. The X servers of tests running at once start one at a time, and none
  // resets when its last client leaves (the readiness probe is one): a program started right after
  // the probe was once refused its display while other tests' servers started and stopped. The
  // lock is the file system's; it goes with a killed test.
  bool start(const std::string& screen, const std::string& numberFile, std::string* error) {
    const int startLock = ::open("/tmp/zorv-xvfb-start.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    while (startLock >= 0 && ::flock(startLock, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct Unlock {
      int fd;
      ~Unlock() {
        if (fd >= 0) ::close(fd);
      }
    } unlock{startLock};
    xvfb_ = base::ChildProcess::start(
        {"sh", "-c", "exec Xvfb -displayfd 3 -screen 0 \"$1\" -nolisten tcp -noreset 3>\"$0\"", numberFile, screen},
        error);
    for (int i = 0; i < 1000 && running() && display_.empty(); ++i) {
      const std::string number = base::readFile(numberFile).value_or("");
      if (!number.empty() && number.back() == '\n')
        display_ = ":" + number.substr(0, number.size() - 1);
      else
        base::sleepMs(20);
    }
    for (int i = 0; i < 500 && !display_.empty() && running() && !X("xdotool", {"getmouselocation"}); ++i)
      base::sleepMs(20);
    return !display_.empty() && running();
  }

  void stop() {
    if (running()) {
      ::kill(xvfb_.pid(), SIGTERM);
      for (int i = 0; i < 500 && xvfb_.poll() == -1; ++i) base::sleepMs(10);
    }
  }

  bool running() { return xvfb_.started() && xvfb_.poll() == -1; }
  const std::string& display() const { return display_; }

  // An X tool against this display; true when it succeeded.
  bool X(const std::string& tool, std::vector<std::string> args, std::string* out = nullptr) const {
    args.insert(args.begin(), {"env", "DISPLAY=" + display_, tool});
    return base::runProcess(args, out) == 0;
  }

private:
  base::ChildProcess xvfb_;
  std::string display_;
};

}  // namespace zorv::testing
