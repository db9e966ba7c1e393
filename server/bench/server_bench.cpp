// Hot paths of the server core: frame codec, reading requests from a socket, named locks, the
// catalogue decoder and the password check of a log-in.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/base/guid.h"
#include "server/password.h"
#include "server/protocol/protocol.h"
#include "server/tests/lzw_encoder.h"
#include "server/xlocker.h"
#include "server/xsrvclient.h"
#include "server/zorvmsg.h"

using namespace zorv;

// Measures separate pieces of the server by preparing the input of each case before its timed
// loop, so that the loop holds only the work being counted. The codec, catalogue and password
// cases feed the decoding or checking side with data encoded by the matching side, and
// DoNotOptimize keeps the unused results from being removed. Where a case takes an Arg, it sets
// the payload size or the number of names.
static void BM_ReplyBuildAndParse(benchmark::State& state) {
  std::string data(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    std::string frame = buildReply(2009, clearStatus(), data);
    auto h = parseHeader(std::string_view(frame).substr(0, kHeaderSize));
    auto body = parseReplyBody(std::string_view(frame).substr(kHeaderSize));
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(body);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReplyBuildAndParse)->Arg(0)->Arg(1024)->Arg(64 * 1024);

static void BM_WireValues(benchmark::State& state) {
  ProcResult r;
  for (int i = 0; i < 20; ++i)
    r.params.push_back({"p" + std::to_string(i), WireValue::integer(i * 1000, WireDirection::Output)});
  // Encoded once, outside the loop: only decoding is timed, and the rate counts values, 20 for
  // each pass.
  std::string wire = encodeProcResult(r);
  for (auto _ : state) benchmark::DoNotOptimize(decodeProcResult(wire));
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_WireValues);

// One request frame through a socket pair and back as a reply.
static void BM_RequestReplyOverSocket(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
  xsrvclient conn(fds[0]);
  std::string payload(static_cast<std::size_t>(state.range(0)), 'q');
  std::string request = formatClientHeader(static_cast<uint32_t>(payload.size()), 2030) + payload;
  // The size of a whole reply: header, status and the two bytes "Y0".
  std::string reply(kHeaderSize + kStatusSize + 2, '\0');
  for (auto _ : state) {
    // One thread plays both ends, so the socket buffer must take the whole request before
    // recv_command reads it; a far larger Arg could block here for good.
    if (::send(fds[1], request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) break;
    conn.recv_command();
    conn.buffer().assign("Y0");
    conn.send_reply();
    std::size_t got = 0;
    // A stream may deliver the reply in pieces, and bytes left behind would be taken for the start
    // of the next reply.
    while (got < reply.size()) {
      ssize_t n = ::recv(fds[1], reply.data() + got, reply.size() - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fds[1]);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RequestReplyOverSocket)->Arg(40)->Arg(4096);

// Shared lock and drop by many workstations over a table of `range` names.
static void BM_LockTakeAndDrop(benchmark::State& state) {
  xlocker locks;
  const int names = static_cast<int>(state.range(0));
  for (int i = 0; i < names; ++i) locks.lock_string("NAME" + std::to_string(i), 1, 0, 1, 0, "{WS-HOLDER}");
  std::string ws = base::Guid::create().text();
  int i = 0;
  for (auto _ : state) {
    // Names are used in rotation: with 10 of them, the eleventh pass is back at NAME0.
    std::string name = "NAME" + std::to_string(i++ % names);
    locks.lock_string(name, 1, 0, 2, 1, ws);
    locks.lock_string(name, 0, 0, 2, 1, ws);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LockTakeAndDrop)->Arg(10)->Arg(1000);

static void BM_CatalogExpand(benchmark::State& state) {
  std::string text;
  uint32_t x = 1;
  while (text.size() < (1u << 20)) {
    // A fixed seed gives the same text on every run. The first x is 1103527590, its upper half
    // 16838, and 16838 % 24 = 14 picks '{'.
    x = x * 1103515245u + 12345u;
    text += "\xCF\xF0\xE8\xF5\xEE\xE4 \xF2\xEE\xE2\xE0\xF0\xE0\t{0000-GUID}\t"[(x >> 16) % 24];
  }
  std::string stream = testing::LzwEncoder().encode(text);
  std::string out;
  for (auto _ : state) benchmark::DoNotOptimize(lzw_expand(stream, out, 4u << 20));
  // Counts the expanded text, not the shorter or longer stream it came from.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CatalogExpand);

// The slow hash of one log-in (what a password guesser pays per try, too).
static void BM_PasswordCheck(benchmark::State& state) {
  password::Key key{};
  std::string guid = base::Guid::create().text();
  std::string stored = password::hash("Secret", guid, key).value_or("");
  for (auto _ : state) benchmark::DoNotOptimize(password::verify(stored, "Secret", guid, key));
}
// The count is fixed at ten because a single check is slow.
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
