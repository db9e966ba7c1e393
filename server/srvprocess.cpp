/*
 * Keeps one server per lock file, lets local programs talk to it over a Unix socket, and writes or
 * removes its systemd unit. A control exchange is one line each way: sendControl connects and
 * sends, serveOne checks the peer, runs the handler and answers. listen must succeed before
 * serveOne, and itself calls sendControl to learn whether another server is alive. Peers the
 * handler keeps stay open in listeners_, which notify writes to and prunes.
 */
#include "srvprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/text.h"

namespace zorv::srvproc {

InstanceLock::InstanceLock(const std::string& path) {
  // Opened without O_TRUNC: the lock is not won yet, and a refused second server must not wipe the
  // holder's pid.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ >= 0) {
    std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied first, since 99 written over 12345 would leave a stray 45 behind.
    if (::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
      // The pid is only a hint for people; the lock is what counts.
    }
  }
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

bool socketAddress(const std::string& path, sockaddr_un& a) {
  a = {};
  a.sun_family = AF_UNIX;
  // sun_path has 108 bytes on Linux and the closing null takes one, so the longest path is 107
  // characters.
  if (path.size() >= sizeof a.sun_path) return false;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A line of 1023 characters still passes, while a 1024th ends the loop and fails. If the peer
// closes before the newline, what has come counts as the line.
bool readLine(int fd, std::string& out, int timeoutMs) {
  out.clear();
  while (out.size() < 1024) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char c;
    ssize_t n = ::recv(fd, &c, 1, 0);
    if (n <= 0) return !out.empty();
    if (c == '\n') return true;
    out += c;
  }
  return false;
}

}  // namespace

ControlSocket::~ControlSocket() {
  for (int l : listeners_) ::close(l);
  // fd_ is set only once listen has succeeded, so a refused object does not delete the live
  // server's socket file.
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
}

void ControlSocket::notify(std::string_view line) {
  std::string text = std::string(line) + "\n";
  std::erase_if(listeners_, [&](int l) {
    // A full buffer or a partial send drops the peer too: a notice must not block, and half a line
    // would garble the next.
    if (::send(l, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(text.size()))
      return false;
    ::close(l);
    return true;
  });
}

bool ControlSocket::listen(const std::string& path, std::string* error) {
  sockaddr_un a;
  if (!socketAddress(path, a)) {
    if (error) *error = "control socket path too long: " + path;
    return false;
  }
  // Any answer, whatever its text, means a live server. Without one the file is removed, because
  // bind fails on an existing path.
  if (sendControl(path, "PING")) {
    if (error) *error = "another server answers on " + path;
    return false;
  }
  ::unlink(path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // 0777 without 0177 is 0600, so the file is private from the moment bind makes it. The mask is
  // process-wide, hence restored at once.
  mode_t old = ::umask(0177);
  bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::umask(old);
  if (!ok || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    if (error) *error = std::string("control socket: ") + base::systemErrorText(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

bool ControlSocket::serveOne(const std::function<std::string(std::string_view, bool&)>& handler) {
  int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return false;
  ucred cred{};
  socklen_t len = sizeof cred;
  // File mode does not hold root back, so the peer's user is compared as well.
  bool same = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
  std::string line;
  bool stay = false;
  if (same && readLine(c, line, 2000)) {
    std::string answer = handler(line, stay) + "\n";
    const bool sent = ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size());
    stay = stay && sent;
  }
  if (stay) listeners_.push_back(c);
  else ::close(c);
  // True says only that the peer had the right user, even if it sent no line.
  return same;
}

std::optional<std::string> sendControl(const std::string& path, std::string_view line) {
  sockaddr_un a;
  if (!socketAddress(path, a)) return std::nullopt;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::string out;
  std::string msg = std::string(line) + "\n";
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(msg.size()) &&
            readLine(fd, out, 5000);
  ::close(fd);
  // The connection is closed by now, so a caller that wants later notices needs a socket of its
  // own.
  if (!ok) return std::nullopt;
  return out;
}

std::string unitText(std::string_view program, std::string_view installation) {
  std::string p(program), i(installation);
  return "[Unit]\n"
         "Description=ZORV5 Server Service\n"
         "After=network.target\n\n"
         "[Service]\n"
         "Type=simple\n"
         "Environment=\"ZORV_HOME=" + i + "\"\n"
         "ExecStart=\"" + p + "\"\n"
         "KillSignal=SIGTERM\n"
         "TimeoutStopSec=30\n"
         "Restart=on-failure\n\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

std::string unitFolder() {
  std::string dir = base::getEnv("ZORV_SYSTEMD_DIR");
  if (!dir.empty()) return dir;
  if (::geteuid() == 0) return "/etc/systemd/system";
  std::string home = base::getEnv("HOME");
  return home + "/.config/systemd/user";
}

bool installUnit(std::string_view program, std::string_view installation, std::string* where) {
  std::string folder = unitFolder();
  std::string path = base::joinPath(folder, kUnitName);
  if (where) *where = path;
  // A new program path therefore takes effect only after uninstallUnit.
  if (base::fileExists(path)) return true;  // installed already: nothing changes
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return base::writeFileAtomic(path, unitText(program, installation));
}

bool uninstallUnit(std::string* where) {
  std::string path = base::joinPath(unitFolder(), kUnitName);
  if (where) *where = path;
  // A unit already gone counts as removed, so repeating the call succeeds.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace zorv::srvproc
