#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <sched.h>
#include <thread>
#include <vector>

#include "server/xsrvclient.h"
#include "server/xwriter.h"
#include "server/peercred.h"

using namespace zorv;

namespace {

struct SocketPair {
  int server = -1, client = -1;
  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    server = fds[0];
    client = fds[1];
  }
  ~SocketPair() {
    if (client >= 0) ::close(client);
  }
  void send(std::string_view bytes) const {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      sent += static_cast<std::size_t>(n);
    }
  }
  // Exactly n bytes from the client side; fewer when the server side closed.
  std::string read(std::size_t n) const {
    std::string out(n, '\0');
    std::size_t got = 0;
    while (got < n) {
      ssize_t r = ::recv(client, out.data() + got, n - got, 0);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return out;
  }
  // One whole frame as the client reads it: header, then the declared body.
  std::pair<FrameHeader, std::string> readFrame() const {
    std::string h = read(kHeaderSize);
    auto header = parseHeader(h);
    if (!header) return {};
    return {*header, read(header->length)};
  }
  bool peerClosed() const {
    char c;
    return ::recv(client, &c, 1, 0) == 0;
  }
};

std::string frame(int code, std::string_view payload) {
  return formatClientHeader(static_cast<uint32_t>(payload.size()), code) + std::string(payload);
}

TEST(Connection, RequestSplitIntoOneBytePiecesIsReadWhole) {
  SocketPair sp;
  xsrvclient conn(sp.server);
  const std::string payload = "password\0rest", first = frame(464, std::string(payload.data(), 13));
  const std::string second = frame(2043, "");
  std::atomic<bool> done{false};
  std::vector<std::pair<int, std::string>> got;
  std::thread reader([&] {
    for (int i = 0; i < 2 && conn.recv_command(); ++i)
      got.emplace_back(conn.code(), std::string(conn.buffer().view()));
    done = true;
  });
  // Each byte is sent only after the server took the previous one, so every receive gets one byte.
  for (char c : first) {
    sp.send(std::string_view(&c, 1));
    int waiting = 1;
    while (!done && ::ioctl(sp.server, FIONREAD, &waiting) == 0 && waiting > 0) sched_yield();
  }
  sp.send(second);
  reader.join();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 464);
  EXPECT_EQ(got[0].second, std::string(payload.data(), 13));
  EXPECT_EQ(conn.buffer().length(), 0u);  // the second request has an empty payload
  EXPECT_EQ(got[1].first, 2043);
  EXPECT_EQ(got[1].second, "");
  EXPECT_FALSE(conn.failed());
}

TEST(Connection, BadFramesEndTheConnectionWithoutReply) {
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t maxPayload;
  } cases[] = {
      {"non-hex length", "0000000G000000002043", xsrvclient::kDefaultMaxPayload},
      {"non-digit code", "0000000000000000204x", xsrvclient::kDefaultMaxPayload},
      {"declares more than it sends", "00000010000000002003abc", xsrvclient::kDefaultMaxPayload},
      {"header cut short", "0000000300000", xsrvclient::kDefaultMaxPayload},
      {"nothing at all", "", xsrvclient::kDefaultMaxPayload},
      {"above the payload limit", "00000009000000002009SELECT 1;", 8},
  };
  for (const auto& c : cases) {
    SocketPair sp;
    xsrvclient conn(sp.server);
    conn.setMaxPayload(c.maxPayload);
    sp.send(c.bytes);
    ::shutdown(sp.client, SHUT_WR);
    EXPECT_FALSE(conn.recv_command()) << c.what;
    EXPECT_TRUE(conn.failed()) << c.what;
    EXPECT_FALSE(conn.isOpen()) << c.what;
    EXPECT_TRUE(sp.peerClosed()) << c.what;  // closed cleanly, no reply bytes
    EXPECT_FALSE(conn.send_reply()) << c.what;
  }
}

TEST(Connection, RepliesAndPushesAreGoldenOnTheWire) {
  SocketPair sp;
  xsrvclient conn(sp.server);
  sp.send(frame(2043, ""));
  ASSERT_TRUE(conn.recv_command());
  conn.resetStatus();
  ASSERT_TRUE(conn.buffer().AddFormat("%02d%02d%02d", 3, 3, 0));
  ASSERT_TRUE(conn.send_reply());
  EXPECT_FALSE(conn.replyDue);
  EXPECT_EQ(sp.read(286), "0000010A000000002043" + clearStatus() + "030300");

  conn.setStatus({4, 9, "x"});
  ASSERT_TRUE(conn.send_empty_reply());
  EXPECT_EQ(sp.read(280), "00000104000000002043" + formatStatus({4, 9, "x"}));

  EXPECT_TRUE(conn.send_msg_to_user(push::Message, ""));  // nothing goes out
  ASSERT_TRUE(conn.send_msg_to_user(push::Message, "abc"));
  ASSERT_TRUE(conn.send_command(0, push::KeepAlive));
  EXPECT_EQ(sp.read(23 + 20), "00000003000000000301abc00000000000000002036");

  // A longer formatted text than the work buffer is refused, not cut.
  EXPECT_FALSE(conn.buffer().AddFormat("%s", std::string(5000, 'x').c_str()));
  EXPECT_TRUE(conn.buffer().empty());
}

TEST(Connection, FramesFromManyThreadsNeverInterleave) {
  SocketPair sp;
  xsrvclient conn(sp.server);
  constexpr int kThreads = 6, kEach = 40;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::size_t size = static_cast<std::size_t>((t * 7919 + i * 3571) % 50000 + 1);
        if (!conn.send_msg_to_user(t % 2 ? push::Message : push::Error,
                                   std::string(size, static_cast<char>('A' + t))))
          return;
      }
    });
  int frames = 0;
  for (; frames < kThreads * kEach; ++frames) {
    auto [header, body] = sp.readFrame();
    bool whole = body.size() == header.length && !body.empty() &&
                 body.find_first_not_of(body[0]) == std::string::npos;
    if (!whole) {
      ADD_FAILURE() << "frame " << frames << " is not whole";
      ::shutdown(sp.client, SHUT_RDWR);  // lets the senders finish
      break;
    }
  }
  for (auto& s : senders) s.join();
  EXPECT_EQ(frames, kThreads * kEach);
}

TEST(Connection, PeerThatStopsReadingEndsTheConnectionAfterTheSendTimeout) {
  SocketPair sp;
  xsrvclient conn(sp.server);
  ASSERT_TRUE(conn.setSendTimeout(1));
  // Far more than the socket buffers hold, and the client never reads.
  EXPECT_FALSE(conn.send_msg_to_user(push::Message, std::string(16 << 20, 'x')));
  EXPECT_TRUE(conn.failed());
  EXPECT_FALSE(conn.isOpen());
  EXPECT_TRUE(conn.send_msg_to_user(push::Message, ""));  // nothing to send is still no failure
  EXPECT_FALSE(conn.send_command(0, push::KeepAlive));
}

// With the server's writer: another thread's pushes never wait for the peer; a peer that lets them
// pile up past the queue's limit is dropped. The serving thread's own frame still waits for the
// peer, up to the send timeout.
TEST(Connection, WithAWriterPushesNeverWaitAndAnOverfullQueueDropsThePeer) {
  xwriter writer;
  ASSERT_TRUE(writer.running());
  {
    SocketPair sp;
    xsrvclient conn(sp.server);
    ASSERT_TRUE(conn.setSendTimeout(3600));  // without the queue each push below would wait an hour
    conn.setWriter(&writer, 1u << 20);
    const std::string text(64 << 10, 'p');
    int accepted = 0;
    while (accepted < 1000 && conn.post_msg_to_user(push::Message, text)) ++accepted;
    EXPECT_LT(accepted, 1000);
    EXPECT_GT(accepted, 16) << "the socket and the queue hold some before the peer is dropped";
    EXPECT_TRUE(conn.failed());
    EXPECT_FALSE(conn.isOpen());
  }
  {
    // Queued pushes go out in order as the peer reads, before the next frame of the own thread.
    SocketPair sp;
    xsrvclient conn(sp.server);
    ASSERT_TRUE(conn.setSendTimeout(60));
    conn.setWriter(&writer, 64u << 20);
    const std::string text(256 << 10, 'q');
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(conn.post_msg_to_user(push::Error, text + std::to_string(i)));
    std::thread reader([&] {
      for (int i = 0; i < 20; ++i) EXPECT_EQ(sp.readFrame().second, text + std::to_string(i));
      EXPECT_EQ(sp.readFrame().second, "own");
    });
    EXPECT_TRUE(conn.send_msg_to_user(push::Message, "own"));
    reader.join();
  }
  {
    SocketPair sp;
    xsrvclient conn(sp.server);
    ASSERT_TRUE(conn.setSendTimeout(1));
    conn.setWriter(&writer, 1u << 20);
    EXPECT_FALSE(conn.send_msg_to_user(push::Message, std::string(16 << 20, 'x')));
    EXPECT_TRUE(conn.failed());
  }
}

// The owner of a loopback peer is read from the kernel's socket tables, also for an IPv4 client of
// a listener on every address (its address then seen in the IPv6 form).
TEST(Connection, TheOwnerOfALoopbackPeerIsKnown) {
  struct Case {
    int family;
    const char* listen;
    const char* connect;
  } cases[] = {{AF_INET, "127.0.0.1", "127.0.0.1"}, {AF_INET6, "::", "127.0.0.1"}, {AF_INET6, "::1", "::1"}};
  for (const auto& c : cases) {
    int l = ::socket(c.family, SOCK_STREAM, 0);
    sockaddr_storage a{};
    socklen_t len;
    if (c.family == AF_INET) {
      auto& in = reinterpret_cast<sockaddr_in&>(a);
      in.sin_family = AF_INET;
      ::inet_pton(AF_INET, c.listen, &in.sin_addr);
      len = sizeof in;
    } else {
      auto& in = reinterpret_cast<sockaddr_in6&>(a);
      in.sin6_family = AF_INET6;
      ::inet_pton(AF_INET6, c.listen, &in.sin6_addr);
      len = sizeof in;
    }
    if (::bind(l, reinterpret_cast<sockaddr*>(&a), len) != 0) {  // no IPv6 on this machine
      ::close(l);
      continue;
    }
    ::listen(l, 1);
    ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    const uint16_t port = ntohs(c.family == AF_INET ? reinterpret_cast<sockaddr_in&>(a).sin_port
                                                    : reinterpret_cast<sockaddr_in6&>(a).sin6_port);
    const bool v6 = std::string_view(c.connect).find(':') != std::string_view::npos;
    int client = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    sockaddr_storage to{};
    socklen_t toLen;
    if (v6) {
      auto& in = reinterpret_cast<sockaddr_in6&>(to);
      in.sin6_family = AF_INET6;
      in.sin6_port = htons(port);
      ::inet_pton(AF_INET6, c.connect, &in.sin6_addr);
      toLen = sizeof in;
    } else {
      auto& in = reinterpret_cast<sockaddr_in&>(to);
      in.sin_family = AF_INET;
      in.sin_port = htons(port);
      ::inet_pton(AF_INET, c.connect, &in.sin_addr);
      toLen = sizeof in;
    }
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), toLen), 0) << c.listen;
    int served = ::accept(l, nullptr, nullptr);
    auto uid = loopbackPeerUid(served);
    ASSERT_TRUE(uid) << c.listen << " " << c.connect;
    EXPECT_EQ(*uid, ::geteuid());
    for (int fd : {served, client, l}) ::close(fd);
  }
  SocketPair sp;
  EXPECT_FALSE(loopbackPeerUid(sp.server)) << "not a TCP connection";
  ::close(sp.server);
}

TEST(Connection, PeersOnThisMachineAreLocal) {
  SocketPair sp;
  EXPECT_TRUE(xsrvclient(sp.server).isLocalPeer());
  EXPECT_FALSE(xsrvclient(-1).isLocalPeer());

  // A loopback TCP connection on a port the system picks.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  xsrvclient accepted(::accept(listener, nullptr, nullptr));
  EXPECT_TRUE(accepted.isLocalPeer());
  ::close(client);
  ::close(listener);
}

}  // namespace
