// A loopback client of the wire protocol for tests and the load benchmark: client frames out,
// replies back with the pushes that came before them kept aside.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "server/protocol/protocol.h"

namespace zorv::testing {

class WireClient {
public:
  // `from`: the loopback address the client connects from (127.0.0.1 when 0).
  explicit WireClient(uint16_t port, uint32_t from = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = htonl(from);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~WireClient() { close(); }
  WireClient(const WireClient&) = delete;
  WireClient& operator=(const WireClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

  bool sendRaw(std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool send(int code, std::string_view payload) {
    return sendRaw(formatClientHeader(static_cast<uint32_t>(payload.size()), code) + std::string(payload));
  }

  struct Frame {
    int code = 0;
    std::string body;
  };
  // One frame; nullopt when the server closed the connection (or nothing came for `waitMs`).
  std::optional<Frame> readFrame() {
    std::string h;
    if (!readExact(h, kHeaderSize)) return std::nullopt;
    auto header = parseHeader(h);
    if (!header) return std::nullopt;
    Frame f{header->code, {}};
    if (!readExact(f.body, header->length)) return std::nullopt;
    return f;
  }
  // Sends a request and reads up to its reply; pushes on the way are kept in `pushes`.
  std::optional<ReplyBody> request(int code, std::string_view payload) {
    if (!send(code, payload)) return std::nullopt;
    return reply(code);
  }
  std::optional<ReplyBody> reply(int code) {
    for (;;) {
      auto f = readFrame();
      if (!f) return std::nullopt;
      if (isPushCode(f->code) && f->code != code) {
        pushes.push_back(std::move(*f));
        continue;
      }
      lastCode = f->code;
      return parseReplyBody(f->body);
    }
  }
  // True when the server closed the connection: the next read finds the end of the stream.
  bool closedByServer() {
    char c;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return false;
    return ::recv(fd_, &c, 1, 0) <= 0;
  }

  std::vector<Frame> pushes;
  int lastCode = 0;  // the code of the last reply read
  int waitMs = 30000;  // a machine busy with other work may take seconds over a slow password check

private:
  bool readExact(std::string& out, std::size_t n) {
    out.resize(n);
    std::size_t got = 0;
    while (got < n) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, waitMs) <= 0) return false;
      ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }
  int fd_ = -1;
};

// The desktop's call of the index rebuild of `folder` (request ScriptCall): the arguments the reindex
// window passes, the eleventh (restore) false.
inline std::string reindexCall(const std::string& folder) {
  std::string args = " \"C\" \"" + folder + "\"";
  for (const char* k : {"C", "L", "N", "C", "L", "L", "L", "L", "L"}) args += std::string(" \"") + k + "\" \"1\"";
  return "Thbsp Srv_Reindex" + args + " \"L\" \".F.\"";
}

}  // namespace zorv::testing
