/*
 * Runs the client and buffer functions over real sockets inside one process. One test sends
 * messages through a loopback listener to a server thread, and others use connected socket pairs
 * or records filled in by hand to check lengths, errors and ownership. A zeroed client record with
 * a socket put into it works like one from sockCreate, except that the test must close that socket
 * itself. Messages carry no marker of their end on the wire, so the receiver must set length
 * before each sockRecive.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "trimbo.h"

namespace {

// A listening socket on 127.0.0.1 at a port the system picks.
struct Listener {
  int fd = -1;
  // Stays 0 if any step of the setup fails, which a test can check before connecting.
  int port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at zero, which makes bind choose a free one; getsockname then tells which
    // it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
};

// Written by the server thread and read by the test only after join, so it needs no lock.
struct Received {
  int whole = 0;
  double f = 0;
  int32_t i = 0, l = 0;
  char s[32] = {};
  int bigWhole = 0;
  std::string big;
  // waiting and cutShort start at values the test does not expect, so a step that never ran is
  // noticed.
  int stateResult = 0, waiting = -1;
  int cutShort = 1;
};

// Three messages share one connection: four typed fields, a text larger than a fresh block, and
// five raw bytes cut off by the close.
TEST(TrimboSockets, TypedFieldsTravelOverLoopback) {
  Listener listener;
  ASSERT_NE(listener.port, 0);
  const std::string bigText(3000, 'x');
  // One type letter and eight length characters come before the 3000 bytes of text.
  const int bigSize = 9 + 3000;

  // Build the first message before the server starts so it knows the length to wait for.
  sockData* tx = sockDataCreate();
  ASSERT_NE(tx, nullptr);
  int length = 0;
  const double f = 2.75;
  const int32_t i = -31, l = 70000;
  sockDataPut(tx->data, &length, 'F', &f);
  sockDataPut(tx->data, &length, 'I', &i);
  sockDataPut(tx->data, &length, 'L', &l);
  sockDataPut(tx->data, &length, 'S', "\xEF\xF0\xE8\xE2\xE5\xF2");
  tx->length = length;

  Received got;
  std::thread server([&] {
    const int fd = ::accept(listener.fd, nullptr, nullptr);
    sockClient peer{};
    peer.socket = fd;
    sockData* rx = sockDataCreate();
    // Without this the receive would wait for the 1024 bytes a new buffer asks for.
    rx->length = length;
    got.whole = sockRecive(&peer, rx);
    int position = 0;
    sockDataGet(rx->data, &position, 'F', &got.f);
    sockDataGet(rx->data, &position, 'I', &got.i);
    sockDataGet(rx->data, &position, 'L', &got.l);
    sockDataGet(rx->data, &position, 'S', got.s);

    // A message larger than the block: the block grows to the wanted capacity first.
    rx->wanted = 4096;
    rx->length = bigSize;
    got.bigWhole = sockRecive(&peer, rx) && rx->held == 4096;
    // The extra byte is for the terminator after the 3000 letters.
    std::string big(3001, '\0');
    position = 0;
    if (sockDataGet(rx->data, &position, 'S', big.data())) got.big = big.c_str();

    // Five bytes sent and waiting, then the peer closes before the ten wanted have come.
    char peek[5];
    ::recv(fd, peek, sizeof peek, MSG_PEEK | MSG_WAITALL);
    // The peek waited for all five bytes but left them queued, so the count is exactly 5 whatever
    // the timing.
    sockServerState(&peer);
    got.stateResult = peer.stateResult;
    got.waiting = peer.waiting;
    // Five bytes arrive and then the connection ends, so the receive gives up with 0 instead of
    // waiting on.
    rx->length = 10;
    got.cutShort = sockRecive(&peer, rx);
    sockDataDestroy(rx);
    ::close(fd);
  });

  sockClient* client = sockCreate();
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(sockConnect(client, "127.0.0.1", listener.port), 1);
  EXPECT_STREQ(client->dotted, "127.0.0.1");
  EXPECT_STREQ(client->host, "127.0.0.1");
  EXPECT_EQ(client->port, listener.port);
  EXPECT_EQ(client->address.sin_family, 2);
  EXPECT_EQ(ntohs(client->address.sin_port), listener.port);
  EXPECT_EQ(sockSend(client, tx), 1);

  // The record is on the stack and only its block is allocated, so the block is freed directly and
  // not by sockDataDestroy. held must be set, because sockSend refuses a length above it.
  sockData big{};
  big.data = static_cast<char*>(std::calloc(4096, 1));
  big.held = 4096;
  int bigLength = 0;
  sockDataPut(big.data, &bigLength, 'S', bigText.c_str());
  big.length = bigLength;
  EXPECT_EQ(sockSend(client, &big), 1);
  std::memcpy(big.data, "12345", 5);
  big.length = 5;
  EXPECT_EQ(sockSend(client, &big), 1);
  std::free(big.data);

  // Must come before join: the server is still waiting for ten bytes and ends only when this side
  // closes.
  ASSERT_EQ(sockDestroy(client), 1);  // closes the connection
  server.join();
  EXPECT_EQ(got.whole, 1);
  EXPECT_EQ(got.f, 2.75);
  EXPECT_EQ(got.i, -31);
  EXPECT_EQ(got.l, 70000);
  EXPECT_STREQ(got.s, "\xEF\xF0\xE8\xE2\xE5\xF2");
  EXPECT_EQ(got.bigWhole, 1);
  EXPECT_EQ(got.big, bigText);
  EXPECT_EQ(got.stateResult, 0);
  EXPECT_EQ(got.waiting, 5);
  EXPECT_EQ(got.cutShort, 0);
  sockDataDestroy(tx);
}

// Connected pair of sockets wrapped in caller-made client records.
struct Pair {
  int fds[2];
  // Zeroed records have error 0, so they are usable without sockCreate. What a sends, b receives.
  sockClient a{}, b{};
  Pair() {
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    a.socket = fds[0];
    b.socket = fds[1];
  }
  ~Pair() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
};

TEST(TrimboSockets, LengthsBeyondTheBlockAreRefused) {
  Pair pair;
  char block[8] = "abcdefg";
  // The array does have 8 bytes, but the check goes by held, which says 4.
  sockData tx{block, 8, 0, 4, 0};  // claims to send more than it holds
  EXPECT_EQ(sockSend(&pair.a, &tx), 0);
  tx.length = -1;
  EXPECT_EQ(sockSend(&pair.a, &tx), 0);
  ASSERT_EQ(sockServerState(&pair.b), 1);
  EXPECT_EQ(pair.b.waiting, 0);  // nothing went out

  tx.length = 4;
  ASSERT_EQ(sockSend(&pair.a, &tx), 1);
  sockData* rx = sockDataCreate();
  ASSERT_NE(rx, nullptr);
  EXPECT_EQ(rx->length, 1024);
  EXPECT_EQ(rx->held, 1024);
  EXPECT_EQ(rx->wanted, 0);
  // 2048 fails because wanted 512 does not enlarge a 1024-byte block, and 1025 is one byte too
  // many. 5000 first grows the block to 2048 and is still refused. Zero and negative lengths are
  // turned away before any growth.
  const struct {
    int length, wanted;
  } refused[] = {{2048, 512}, {1025, 0}, {5000, 2048}, {0, 0}, {-5, 0}};
  for (const auto& r : refused) {
    rx->length = r.length;
    rx->wanted = r.wanted;
    EXPECT_EQ(sockRecive(&pair.b, rx), 0) << r.length;
  }
  EXPECT_EQ(rx->held, 2048);     // grown to the wanted capacity, still too small
  ASSERT_EQ(sockServerState(&pair.b), 1);
  EXPECT_EQ(pair.b.waiting, 4);  // nothing was taken in
  rx->length = 4;
  ASSERT_EQ(sockRecive(&pair.b, rx), 1);
  // The block is cleared before each receive, so the four bytes are followed by a zero and read as
  // text.
  EXPECT_STREQ(rx->data, "abcd");
  EXPECT_EQ(sockDataDestroy(rx), 1);

  // A record without a block is refused and not freed, which matters here because it is on the
  // stack.
  sockData empty{};
  EXPECT_EQ(sockDataDestroy(&empty), 0);
  EXPECT_EQ(sockDataDestroy(nullptr), 0);
}

TEST(TrimboSockets, FailedConnectLeavesTheClientUnusable) {
  int port;
  {
    // Leaving the scope closes the listener but keeps its port number, so the later connection is
    // refused.
    Listener closed;  // a port nobody listens on once this closes
    port = closed.port;
  }
  sockClient* client = sockCreate();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(sockConnect(client, "127.0.0.1", port), 0);
  EXPECT_NE(client->error, 0);
  char block[4] = "abc";
  // The length fits the block, so the refusals below come from the client's error. wanted is 0, so
  // nothing would try to replace this stack array.
  sockData data{block, 3, 0, 4, 0};
  EXPECT_EQ(sockSend(client, &data), 0);
  EXPECT_EQ(sockRecive(client, &data), 0);
  EXPECT_EQ(sockServerState(client), 0);
  EXPECT_EQ(sockHostInfo(client, "127.0.0.1", port), 0);
  EXPECT_EQ(sockConnect(client, "127.0.0.1", port), 0);
  // Destroying does not look at error, so a failed client can still be released.
  EXPECT_EQ(sockDestroy(client), 1);

  EXPECT_EQ(sockSend(nullptr, &data), 0);
  EXPECT_EQ(sockRecive(nullptr, &data), 0);
  EXPECT_EQ(sockServerState(nullptr), 0);
  EXPECT_EQ(sockConnect(nullptr, "127.0.0.1", port), 0);
}

TEST(TrimboSockets, HostInfoFillsTheAddress) {
  const struct {
    const char* host;
    int port;
    int result;
    uint32_t address;
  } cases[] = {
      {"127.0.0.1", 80, 1, 0x7F000001},
      {"10.1.2.3", 65535, 1, 0x0A010203},
      {"localhost", 1, 1, 0x7F000001},
      {"127.0.0.1", 65536, 0, 0},
      {"127.0.0.1", -1, 0, 0},
  };
  for (const auto& c : cases) {
    sockClient client{};
    EXPECT_EQ(sockHostInfo(&client, c.host, c.port), c.result) << c.host << ':' << c.port;
    if (!c.result) {
      EXPECT_EQ(client.error, 0);  // a caller's mistake does not spoil the record
      continue;
    }
    EXPECT_EQ(client.address.sin_family, 2);
    EXPECT_EQ(ntohs(client.address.sin_port), c.port);
    EXPECT_EQ(ntohl(client.address.sin_addr.s_addr), c.address);
  }
}

TEST(TrimboSockets, DestroyClosesOnlyWhatCreateMade) {
  EXPECT_EQ(sockInit(), 1);
  sockClient* made = sockCreate();
  ASSERT_NE(made, nullptr);
  // Copied now because the record is freed by the next call.
  const int fd = made->socket;
  EXPECT_EQ(sockDestroy(made), 1);
  // Asking for the flags of a closed descriptor fails, which shows that the socket was really
  // closed.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);

  int own[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, own), 0);
  sockClient callers{};
  callers.socket = own[0];
  EXPECT_EQ(sockDestroy(&callers), 1);
  EXPECT_NE(::fcntl(own[0], F_GETFD), -1);  // still open: the caller owns it
  // With the field at 0 there is no socket to report, so the result changes to 0.
  callers.socket = 0;
  EXPECT_EQ(sockDestroy(&callers), 0);
  EXPECT_EQ(sockDestroy(nullptr), 0);
  ::close(own[0]);
  ::close(own[1]);
  EXPECT_EQ(sockTerm(), 1);
}

}  // namespace
