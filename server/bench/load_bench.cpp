// Load on the server program: N concurrent connections, each logging in as the administrator
// (from this machine) and sending M small requests (version, paths, a lock taken and dropped).
// Starts zorvsrv on a demo installation in a temporary folder and a free loopback port, reports
// requests per second, latency percentiles and the server's memory before, at the peak and after
// the connections closed, then stops the server through its control socket.
//   zorv_server_load [connections=200] [requests=100]
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/installation.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/base/tests/loopback.h"
#include "server/srvprocess.h"
#include "server/xsettings.h"
#include "server/tests/wireclient.h"

extern char** environ;

using namespace zorv;
using clock_type = std::chrono::steady_clock;

namespace {

// Scans the process's status file for the line that starts with `field` and reads the number after
// it. The colon belongs in `field`, and stol skips the blanks and stops at the unit: "VmRSS:
// 5120 kB" gives 5120. The answer is -1 when the process is gone or has no such line.
long rssKiB(pid_t pid, const char* field = "VmRSS:") {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int connections = argc > 1 ? std::atoi(argv[1]) : 200;
  const int requests = argc > 2 ? std::atoi(argv[2]) : 100;
  char pattern[] = "/tmp/zorv-load-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::string home = pattern;
  demo::InstallOptions o;
  o.folder = home;
  o.port = uint16_t(base::testing::FreePort());
  o.maxUsers = connections;  // 2n + 1 slots
  if (!demo::makeInstallation(o).ok) return 1;
  // Every connection comes from this one address, all at once.
  base::RegistryHive(home + "/etc/machine.reg")
      .setString(xsettings::kKey, "max_prelogin_per_address", std::to_string(connections));

  const std::string program = base::joinPath(base::programFolder(), "zorvsrv");
  std::vector<std::string> env;
  // An inherited ZORV_HOME is left out, so the child finds only the one added below and not two
  // entries with the same name.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ZORV_HOME=", 10) != 0) env.push_back(*e);
  env.push_back("ZORV_HOME=" + home);
  std::vector<char*> envp;
  // These pointers lead into the strings of `env`, which must neither change nor grow before the
  // spawn.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* args[] = {const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Only the child's standard output is discarded, which keeps the report readable; its standard
  // error stays shared with this program.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, args, envp.data()) != 0) return 1;

  bool up = false;
  // Up to 500 tries with 10 ms between them, so at least 5 seconds pass before the start counts as
  // failed.
  for (int i = 0; i < 500 && !up; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    up = testing::WireClient(o.port).connected();
  }
  if (!up) {
    ::kill(pid, SIGTERM);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Taken once, before any round, so every round is compared with the same idle figure.
  const long idle = rssKiB(pid);

  int failed = 0;
  // An optional third argument sets the rounds. They all run against one server process, so memory
  // it keeps after one round shows in the next.
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 2;
  for (int round = 1; round <= rounds; ++round) {
    // Each thread writes only to its own element and the outer vector keeps its size, so the
    // latencies need no lock.
    std::vector<std::vector<double>> lat(static_cast<std::size_t>(connections));
    std::atomic<int> failures{0}, ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
      threads.emplace_back([&, c] {
        testing::WireClient w(o.port);
        char ws[64];
        std::snprintf(ws, sizeof ws, "{00000000-0000-4000-8000-%012d}", c);
        bool ok = w.connected() && w.request(cmd::AdminLogin, encodeAdminLoginRequest("LOAD", ws)).has_value();
        // Counted even when the log-in failed; otherwise the main thread would wait for
        // `connections` forever.
        ++ready;
        while (!go.load()) std::this_thread::yield();
        auto& mine = lat[static_cast<std::size_t>(c)];
        mine.reserve(static_cast<std::size_t>(requests));
        const std::string lockName = "ROW" + std::to_string(c);
        for (int i = 0; i < requests && ok; ++i) {
          auto t0 = clock_type::now();
          std::optional<ReplyBody> r;
          // Four requests make one cycle, so 100 requests send 25 of each kind. The lock name
          // differs per connection, so the threads do not compete for one lock. A count such as
          // 103 ends on the taking step, with no request to drop that lock.
          switch (i % 4) {
            case 0: r = w.request(cmd::Version, ""); break;
            case 1: r = w.request(cmd::DbPaths, ""); break;
            case 2: r = w.request(cmd::Lock, encodeLockRequest(2, lockName)); break;
            default: r = w.request(cmd::Lock, encodeLockRequest(0, lockName)); break;
          }
          mine.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - t0).count());
          ok = r.has_value();
        }
        if (!ok) ++failures;
      });
    while (ready.load() < connections) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Every thread has finished its log-in attempt and waits for `go`, so this shows the
    // connections before their request load.
    const long connected = rssKiB(pid);
    auto t0 = clock_type::now();
    go = true;
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
    // VmHWM is the highest value since the process started, so a later round's peak also covers
    // the earlier rounds.
    const long peak = rssKiB(pid, "VmHWM:");

    // The connections are closed; give the server a few watchdog ticks to free their slots.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long after = rssKiB(pid);

    std::vector<double> all;
    for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    // Needs `all` sorted. The index is cut to a whole number and held to the last element: with
    // 20000 samples, p99 reads index 19800.
    auto pct = [&](double p) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<std::size_t>(p * all.size()))]; };
    std::printf("round %d: connections %d x requests %d: %zu answered, %d connections failed\n", round, connections, requests,
                all.size(), failures.load());
    std::printf("throughput %.0f requests/s over %.3f s\n", static_cast<double>(all.size()) / seconds, seconds);
    std::printf("latency us: p50 %.0f  p90 %.0f  p99 %.0f  max %.0f\n", pct(0.5), pct(0.9), pct(0.99), all.empty() ? 0 : all.back());
    std::printf("server RSS KiB: idle %ld, all connected %ld, peak %ld, after close %ld\n", idle, connected, peak, after);
    failed += failures.load();
  }
  // The stop request goes out first, and the wait below lets the server end before its folder is
  // removed.
  srvproc::sendControl(base::joinPath(home, "tmp/zorvsrv.sock"), std::to_string(srvproc::kStop));
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::filesystem::remove_all(home);
  // Success needs every connection of every round to succeed and the server to exit by itself with
  // 0; an end by signal gives 1.
  return failed == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
