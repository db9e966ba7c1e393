// A bare server for the benchmarks: one thread per connection reading frames and answering each
// with a canned reply (log-ins "Y", the version, a result table's name for anything else; log-out
// closes), so that a run against it tells what the application server's own work costs.
#pragma once
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "server/protocol/protocol.h"

namespace zorv::bench {

// The bare server: one thread per connection reading frames and answering from a table.
class BareServer {
public:
  // `userGuid`: what its log-ins answer.
  explicit BareServer(std::string userGuid) : userGuid_(std::move(userGuid)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 512) != 0) std::abort();
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
          if (stop_) return;
          continue;
        }
        std::thread([this, c] { serve(c); }).detach();
      }
    });
  }
  ~BareServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }

private:
  static bool readExact(int fd, std::string& out, std::size_t n) {
    out.resize(n);
    std::size_t got = 0;
    while (got < n) {
      ssize_t r = ::recv(fd, out.data() + got, n - got, 0);
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }
  void serve(int fd) const {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::string path = "/tmp/zorv/PRO/TMP/{5D1A6C2E-0000-4000-8000-000000000000}.is_tmp";
    std::string head, payload;
    while (readExact(fd, head, kHeaderSize)) {
      auto h = parseHeader(head);
      if (!h || !readExact(fd, payload, h->length) || h->code == cmd::Logout) break;
      std::string data = h->code == cmd::AdminLogin || h->code == cmd::Login ? "Y" + userGuid_
                         : h->code == cmd::Version                             ? formatVersionReply(0)
                                                                               : path;
      std::string reply = buildReply(h->code, clearStatus(), data);
      if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) break;
    }
    ::close(fd);
  }

  std::string userGuid_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace zorv::bench
