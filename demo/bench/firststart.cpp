// zorv_demo_firststart [rounds]: what a new user waits for. Each round writes a fresh demo
// installation (zorv_demo_make), starts the application server on a free loopback port and the
// desktop program against it, logged in from the command line; the round ends when the workplace
// tree of the logged-in main window is shown (the preloaded answering helper prints it and closes
// the program). Prints each round's generation and start times and the whole.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "platform/base/tests/loopback.h"
#include "platform/base/tests/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;
using zorv::base::joinPath;
using zorv::base::programFolder;

using zorv::base::testing::FreePort;
using zorv::base::testing::Listens;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// One round; false with a reason printed when a step fails.
bool Round(double* generation, double* start) {
  zorv::base::testing::TempDir dir;
  const int port = FreePort();
  const Clock::time_point began = Clock::now();
  std::string out;
  if (zorv::base::runProcess({joinPath(programFolder(), "zorv_demo_make"), dir.path(), std::to_string(port)}, &out) != 0) {
    std::fprintf(stderr, "zorv_demo_make: %s\n", out.c_str());
    return false;
  }
  const size_t at = out.find("first password: ");
  if (at == std::string::npos) return false;
  const std::string password = out.substr(at + 16, out.find(' ', at + 16) - at - 16);
  *generation = Seconds(began);

  for (const auto& [name, value] : {std::pair<std::string, std::string>{"ZORV_HOME", dir.path()},
                                    {"ZORV_SCRIPT_PATH", dir / "bin"},
                                    {"ZORV_USER_REG", dir / "user.reg"},
                                    {"XDG_CONFIG_HOME", dir / "config"},
                                    {"XDG_STATE_HOME", dir / "state"},
                                    {"XDG_CACHE_HOME", dir / "cache"},
                                    {"QT_QPA_PLATFORM", "offscreen"}})
    ::setenv(name.c_str(), value.c_str(), 1);
  std::string error;
  zorv::base::ChildProcess server = zorv::base::ChildProcess::start({joinPath(programFolder(), "zorvsrv")}, &error);
  if (!server.started()) {
    std::fprintf(stderr, "zorvsrv: %s\n", error.c_str());
    return false;
  }
  for (int i = 0; i < 3000 && !Listens(port) && server.poll() == -1; ++i) usleep(2000);
  ::setenv("LD_PRELOAD", ZORV_AUTOANSWER, 1);
  int code = zorv::base::runProcess({"timeout", "60", joinPath(programFolder(), "zorv5"), "-UADMIN", "-P" + password}, &out);
  ::unsetenv("LD_PRELOAD");
  *start = Seconds(began) - *generation;
  ::kill(server.pid(), SIGTERM);
  for (int i = 0; i < 3000 && server.poll() == -1; ++i) usleep(2000);
  if (code != 0 || out.find("TREE:") == std::string::npos) {
    std::fprintf(stderr, "zorv5 ended with %d:\n%s\n", code, out.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  for (int r = 1; r <= rounds; ++r) {
    double generation = 0, start = 0;
    if (!Round(&generation, &start)) return 1;
    std::printf("round %d: generation %.2f s, first start to the logged-in window %.2f s, together %.2f s\n", r,
                generation, start, generation + start);
  }
  return 0;
}
