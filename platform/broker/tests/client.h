#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zorv::broker::test {

// A client's connection as the server hands it to the broker: a live connected socket, the
// client's end held open until hangUp(). The broker asks the socket whether its client is still
// there, so a made-up number would have it ask whatever file another thread has under that number.
class Client {
 public:
  Client() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0)
      throw std::system_error(errno, std::generic_category(), "socketpair");
  }
  ~Client() {
    ::close(ends_[0]);
    hangUp();
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The server's end: what the broker gets as the connection's socket.
  int socket() const { return ends_[0]; }
  void hangUp() {
    if (ends_[1] >= 0) ::close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

}  // namespace zorv::broker::test
