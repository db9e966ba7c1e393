/*
 * Carries messages between the shell and its host program over a Unix stream socket, one
 * connection per message. The sending side checks the folder, connects, checks the peer's user and
 * only then writes the frame and waits for the answer, all under one deadline. The listening side
 * owns a thread that takes connections one after another, hands each complete frame to the handler
 * and writes its result back. Numbers travel in the machine's own byte order, which is enough
 * because both ends run on the same machine.
 */
#include "shell/core/HostChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform/base/paths.h"
#include "platform/ui/messages.h"
#include "shell/core/ShellStart.h"
#include "shell/core/Z5ConstTyp.h"
#include "platform/base/text.h"

namespace zorv {
namespace {

// Frame: message (4 bytes), wParam (8), lParam (8), data length (4), data; answer: 8 bytes.
constexpr size_t kHeader = 24;

using Clock = std::chrono::steady_clock;
// Atomic because it may be set while another thread sends; a send reads it once, so a change
// affects only later sends.
std::atomic<int64_t> answerTimeoutMs{15000};

// Waits until the socket is ready for `events` or the deadline passes (none: no limit).
bool Ready(int fd, short events, std::optional<Clock::time_point> deadline) {
  for (;;) {
    int wait = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return false;
      // Each poll lasts at most a second and the loop then recomputes the rest, so 15000 ms are
      // waited in slices and the value fits an int.
      wait = int(std::min<int64_t>(left, 1000));
    }
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A hang-up or error counts as ready, so that the send or recv that follows reports it.
    if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

bool WriteAll(int fd, const void* p, size_t n, std::optional<Clock::time_point> deadline = std::nullopt) {
  auto* b = static_cast<const char*>(p);
  while (n) {
    if (deadline && !Ready(fd, POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process. With a deadline the call must not block, so EAGAIN leads back to Ready, which keeps
    // the time.
    ssize_t w = ::send(fd, b, n, MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0));
    if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (w <= 0) return false;
    b += w;
    n -= size_t(w);
  }
  return true;
}

bool ReadAll(int fd, void* p, size_t n, std::optional<Clock::time_point> deadline = std::nullopt) {
  auto* b = static_cast<char*>(p);
  while (n) {
    if (deadline && !Ready(fd, POLLIN, deadline)) return false;
    ssize_t r = ::recv(fd, b, n, deadline ? MSG_DONTWAIT : 0);
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // 0 means the peer closed before all n bytes came; a partial read is a failure.
    if (r <= 0) return false;
    b += r;
    n -= size_t(r);
  }
  return true;
}

// A connect that waits no longer than the deadline: a local socket whose queue is full refuses a
// non-blocking connect for now, and it is tried again until the deadline.
bool ConnectBy(int fd, const sockaddr_un& addr, Clock::time_point deadline) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
    if ((errno != EAGAIN && errno != EINTR) || Clock::now() >= deadline) return false;
    ::usleep(10000);
  }
  // The old flags come back because later calls choose blocking one by one with MSG_DONTWAIT.
  return ::fcntl(fd, F_SETFL, flags) == 0;
}

bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// The folder is ours and closed to everybody else.
bool PrivateFolder(const std::string& folder) {
  struct stat st{};
  // lstat does not follow a link, so a link to a folder is refused. Mode 0700 & 077 gives 0 and
  // passes, 0750 & 077 gives 050 and fails.
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool Address(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The path must leave room for the final NUL that the memset provided; a longer one is refused,
  // not cut.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

template <class T>
void Put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

std::string HostChannelFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && runtime[0] == '/' ? std::string(runtime) : PrivateTempFolder();
  return base.empty() ? std::string() : base::joinPath(base, "zorv5");
}

// Does not report an empty folder, so callers test HostChannelFolder first.
std::string HostChannelPath(int32_t channel) {
  return base::joinPath(HostChannelFolder(), "host-" + std::to_string(channel) + ".sock");
}

intptr_t SendHostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, std::string_view data) {
  int32_t channel = ActiveConfig.HostWnd;
  if (!channel || data.size() > kMaxHostData) return 0;
  std::string folder = HostChannelFolder();
  sockaddr_un addr;
  if (folder.empty() || !PrivateFolder(folder) || !Address(HostChannelPath(channel), &addr)) return 0;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  // A host that takes the message and never answers costs the caller no more than the bound.
  const Clock::time_point deadline = Clock::now() + HostAnswerTimeout();
  intptr_t answer = 0;
  // The peer is checked before the first byte is written, so another user's listener learns
  // nothing of the message.
  if (ConnectBy(fd, addr, deadline) && PeerIsUs(fd)) {
    std::string frame;
    Put(frame, uint32_t(message));
    Put(frame, uint64_t(wParam));
    Put(frame, int64_t(lParam));
    Put(frame, uint32_t(data.size()));
    frame.append(data);
    int64_t reply = 0;
    if (WriteAll(fd, frame.data(), frame.size(), deadline) && ReadAll(fd, &reply, sizeof reply, deadline))
      answer = intptr_t(reply);
  }
  ::close(fd);
  return answer;
}

std::chrono::milliseconds HostAnswerTimeout() { return std::chrono::milliseconds(answerTimeoutMs.load()); }
void SetHostAnswerTimeout(std::chrono::milliseconds timeout) { answerTimeoutMs.store(timeout.count()); }

intptr_t SendToHostWindow(const std::string& text, int32_t code) {
  if (!ActiveConfig.HostWnd) return 0;
  // The size includes the NUL: a text of 3 characters sends 4 bytes, and the longest text is
  // kMaxHostData - 1.
  return SendHostMessage(ui::msg::CopyData, 0, code, std::string_view(text.c_str(), text.size() + 1));
}

// Failures do not throw: they leave fd_ at -1 and the reason in error_.
HostChannelListener::HostChannelListener(int32_t channel, Handler handler) : handler_(std::move(handler)) {
  std::string folder = HostChannelFolder();
  if (folder.empty()) {
    error_ = "no runtime folder";
    return;
  }
  ::mkdir(folder.c_str(), 0700);
  if (!PrivateFolder(folder)) {
    error_ = folder + " is not a private folder of this user";
    return;
  }
  path_ = HostChannelPath(channel);
  sockaddr_un addr;
  if (!Address(path_, &addr)) {
    error_ = "path too long: " + path_;
    return;
  }
  ::unlink(path_.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The mode is set before listen, so no connection can arrive earlier. The pipe comes last, so a
  // failure before it leaves wake_ at -1.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(path_.c_str(), 0600) != 0 ||
      ::listen(fd, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    error_ = path_ + ": " + base::systemErrorText(errno);
    if (fd >= 0) ::close(fd);
    return;
  }
  fd_ = fd;
  // Started last, since Serve uses fd_, wake_ and handler_ without a lock.
  thread_ = std::thread([this] { Serve(); });
}

HostChannelListener::~HostChannelListener() {
  if (wake_[1] >= 0) {
    char b = 0;
    [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
  }
  // The thread must have ended before the descriptors it polls are closed.
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  for (int f : wake_)
    if (f >= 0) ::close(f);
}

void HostChannelListener::Serve() {
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before accept, so a stop wins over a waiting connection.
    if (p[1].revents) return;
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    char header[kHeader];
    if (PeerIsUs(c) && ReadAll(c, header, kHeader)) {
      uint32_t message, length;
      uint64_t wParam;
      int64_t lParam;
      // Copied because the fields at offsets 4 and 12 are not aligned for 8-byte access.
      std::memcpy(&message, header, 4);
      std::memcpy(&wParam, header + 4, 8);
      std::memcpy(&lParam, header + 12, 8);
      std::memcpy(&length, header + 20, 4);
      // A length over the bound allocates nothing; the connection closes unanswered and the sender
      // returns 0.
      std::string data(length <= kMaxHostData ? length : 0, '\0');
      if (length <= kMaxHostData && ReadAll(c, data.data(), data.size())) {
        // Runs on the listener's thread, and the next connection waits until it returns.
        int64_t answer = handler_ ? int64_t(handler_(message, uintptr_t(wParam), intptr_t(lParam), data)) : 0;
        WriteAll(c, &answer, sizeof answer);
      }
    }
    ::close(c);
  }
}

}  // namespace zorv
