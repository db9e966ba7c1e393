// A client's whole visit, measured against the application server and against a bare server in the
// same run: connect, log in, version, one query, log out (and the server closing the connection).
// The bare server answers the same frames with canned replies from one thread per connection, so
// the ratio tells what the application server's own work costs. Also password log-ins per second
// with every core busy.
//   zorv_server_cycle_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "demo/installation.h"
#include "platform/base/registry.h"
#include "server/appserver.h"
#include "server/brokerhost.h"
#include "server/password.h"
#include "server/protocol/protocol.h"
#include "server/bench/bareserver.h"
#include "server/tests/wireclient.h"
#include "server/xusers.h"
#include "server/xutil.h"
#include "server/zorvmsg.h"

using namespace zorv;
using zorv::bench::BareServer;
using zorv::testing::WireClient;

namespace {

const char* const kQuery = "select lbl_guid, lbl_name from label";
const char* const kUser = "BENCH";
const char* const kUserGuid = "{5D1A6C2E-0000-4000-8000-0000000000BE}";
const char* const kPassword = "bench-secret";

// One installation for the whole run, with the real broker and no script VM.
struct Installation {
  std::string home;
  std::unique_ptr<xserver> server;

  Installation() {
    char pattern[] = "/tmp/zorv-cycle-XXXXXX";
    home = ::mkdtemp(pattern);
    demo::InstallOptions o;
    o.folder = home;
    o.maxUsers = 400;
    if (!demo::makeInstallation(o).ok || !demo::addUser(home, kUser, kPassword, kUserGuid)) std::abort();
    base::RegistryHive machine(home + "/etc/machine.reg"), user(home + "/user.reg");
    xsettings settings;
    if (!settings.load(machine, user)) std::abort();
    settings.values().port = 0;
    settings.values().maxPreloginPerAddress = 1000;
    ServerParts parts;
    parts.broker = makeBroker();
    auto catalogue = std::make_shared<xmsgcatalog>();
    catalogue->load_zorvmsg_dat(settings.values().localFolder + "ZorvMsg.dat");
    parts.catalogue = catalogue;
    parts.users = std::make_shared<xusers>(settings.values().localFolder + "users.dbf", password::systemKey(machine));
    ServerLimits limits;
    limits.concurrentPasswordChecks = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    limits.lobbyWorkers = limits.concurrentPasswordChecks;
    server = std::make_unique<xserver>(std::move(settings), std::move(parts), limits);
    if (!server->start("127.0.0.1")) std::abort();
  }
  ~Installation() {
    server->stop();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
};

Installation& installation() {
  static Installation i;
  return i;
}

BareServer& bare() {
  static BareServer b(kUserGuid);
  return b;
}

// One visit; false when any step went wrong.
bool visit(uint16_t port, int thread, bool password) {
  WireClient c(port);
  char ws[64];
  std::snprintf(ws, sizeof ws, "{00000000-0000-4000-8000-%012d}", thread);
  auto r = password ? c.request(cmd::Login, encodeLoginRequest({kPassword, kUser, "BENCH", "20261213", ws}))
                    : c.request(cmd::AdminLogin, encodeAdminLoginRequest("BENCH", ws));
  if (!r || r->data.empty() || r->data[0] != 'Y') return false;
  if (!c.request(cmd::Version, "")) return false;
  r = c.request(cmd::Query, kQuery);
  if (!r || r->status.code != 0) return false;
  return c.send(cmd::Logout, "") && c.closedByServer();
}

void cycles(benchmark::State& state, uint16_t port, bool password) {
  int failures = 0;
  for (auto _ : state)
    if (!visit(port, state.thread_index(), password)) ++failures;
  state.SetItemsProcessed(state.iterations());
  if (failures) state.SkipWithError("a visit failed");
}

}  // namespace

// Connect, administrator log-in (the server's own user), version, query, log-out.
static void BM_CycleAppServer(benchmark::State& state) { cycles(state, installation().server->port(), false); }
BENCHMARK(BM_CycleAppServer)->Threads(8)->UseRealTime()->MinTime(3);

static void BM_CycleBareServer(benchmark::State& state) { cycles(state, bare().port(), false); }
BENCHMARK(BM_CycleBareServer)->Threads(8)->UseRealTime()->MinTime(3);

// The same visit with a password log-in: what the slow password hash allows with every core busy.
static void BM_PasswordLogInCycle(benchmark::State& state) { cycles(state, installation().server->port(), true); }
BENCHMARK(BM_PasswordLogInCycle)->ThreadRange(1, 16)->UseRealTime()->MinTime(3);

BENCHMARK_MAIN();
