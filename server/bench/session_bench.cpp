// Long-lived sessions under load, against a bare server in the same run (a plain program).
//   zorv_server_sessions [clients=200] [queries=200] [long=4000]
// 1. One connection sends `long` queries 2009 (through the real broker, each a result table): the
//    cost of a query at its start and at its end, and its log-out.
// 2. `clients` connections log in once each and send `queries` queries each, at once: queries per
//    second against the application server and against the bare server answering the same frames.
// 3. The same clients at work again, and the server stopped in the middle: how long the stop took
//    and what it left in the temporary folder.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo/installation.h"
#include "platform/base/registry.h"
#include "server/appserver.h"
#include "server/bench/bareserver.h"
#include "server/protocol/protocol.h"
#include "server/tests/demoserver.h"
#include "server/tests/wireclient.h"

using namespace zorv;
using zorv::testing::WireClient;
using clock_type = std::chrono::steady_clock;

namespace {

const char* const kQuery = "select lbl_guid, lbl_name from label";

double msSince(clock_type::time_point t0) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

bool logIn(WireClient& c, int n) {
  char ws[64];
  std::snprintf(ws, sizeof ws, "{00000000-0000-4000-8000-%012d}", n);
  auto r = c.request(cmd::AdminLogin, encodeAdminLoginRequest("SESSIONS", ws));
  return r && !r->data.empty() && r->data[0] == 'Y';
}

std::size_t tempFiles(const std::string& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string ext = e.path().extension().string();
    n += ext == ".is_tmp" || ext == ".cdx" || ext == ".fpt";
  }
  return n;
}

// `clients` connections at once, `queries` each; queries per second, or -1 when any failed.
double sessions(uint16_t port, int clients, int queries) {
  std::atomic<int> ready{0}, failures{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      WireClient w(port);
      bool ok = w.connected() && logIn(w, c);
      ++ready;
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < queries && ok; ++i) {
        auto r = w.request(cmd::Query, kQuery);
        ok = r && r->status.code == 0;
      }
      if (!ok) ++failures;
      if (ok) w.send(cmd::Logout, "");
    });
  while (ready.load() < clients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto t0 = clock_type::now();
  go = true;
  for (auto& t : threads) t.join();
  const double seconds = msSince(t0) / 1000;
  return failures.load() ? -1 : clients * double(queries) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::atoi(argv[1]) : 200;
  const int queries = argc > 2 ? std::atoi(argv[2]) : 200;
  const int longQueries = argc > 3 ? std::atoi(argv[3]) : 4000;
  char pattern[] = "/tmp/zorv-sessions-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::string home = pattern;
  demo::InstallOptions o;
  o.folder = home;
  o.maxUsers = clients + 8;
  if (!demo::makeInstallation(o).ok) return 1;
  const std::string temp = home + "/data/PRO/TMP";
  // Every connection comes from this one address, all at once.
  base::RegistryHive(home + "/etc/machine.reg")
      .setString(xsettings::kKey, "max_prelogin_per_address", std::to_string(clients + 8));
  auto server = testing::StartInstallationServer(home, 0);
  if (!server) return 1;
  int failed = 0;

  {
    WireClient w(server->port());
    if (!logIn(w, 0)) return 1;
    std::vector<double> each;
    for (int i = 0; i < longQueries; ++i) {
      const auto t0 = clock_type::now();
      auto r = w.request(cmd::Query, kQuery);
      each.push_back(msSince(t0));
      if (!r || r->status.code != 0) ++failed;
    }
    auto mean = [&](std::size_t from, std::size_t n) {
      double sum = 0;
      for (std::size_t i = from; i < from + n && i < each.size(); ++i) sum += each[i];
      return sum / double(std::max<std::size_t>(1, std::min(n, each.size() - from)));
    };
    const std::size_t window = std::min<std::size_t>(100, each.size());
    const std::size_t files = tempFiles(temp);
    const auto t0 = clock_type::now();
    w.send(cmd::Logout, "");
    w.closedByServer();
    while (server->connectionCount() != 0 && msSince(t0) < 60000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("long-lived connection, %d queries: first %zu %.2f ms each, last %zu %.2f ms each; %zu files held; "
                "log-out %.1f ms, %zu files left\n",
                longQueries, window, mean(0, window), window, mean(each.size() - window, window), files, msSince(t0),
                tempFiles(temp));
  }

  const double app = sessions(server->port(), clients, queries);
  bench::BareServer bare("{5D1A6C2E-0000-4000-8000-000000000001}");
  const double canned = sessions(bare.port(), clients, queries);
  std::printf("%d sessions x %d queries: application server %.0f queries/s, bare server %.0f queries/s, ratio %.2f\n",
              clients, queries, app, canned, canned > 0 ? app / canned : 0.0);
  if (app < 0 || canned < 0) ++failed;

  // At work again, and the server stopped in the middle of it.
  std::atomic<bool> quit{false};
  std::atomic<int> ready{0};
  std::atomic<long> done{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      WireClient w(server->port());
      w.waitMs = 2000;
      bool ok = w.connected() && logIn(w, c);
      ++ready;
      while (ok && !quit.load()) {
        ok = w.request(cmd::Query, kQuery).has_value();
        if (ok) ++done;
      }
    });
  while (ready.load() < clients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  while (done.load() < long(clients) * queries) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::size_t before = tempFiles(temp);
  const auto t0 = clock_type::now();
  const bool whole = server->stop();
  const double stopMs = msSince(t0);
  quit = true;
  for (auto& t : threads) t.join();
  std::printf("stop under load (%d sessions at work, %zu files held): %.0f ms%s, %zu files left\n", clients, before,
              stopMs, whole ? "" : " (some threads still running)", tempFiles(temp));
  server.reset();
  std::filesystem::remove_all(home);
  return failed == 0 ? 0 : 1;
}
