// The server program's process services on Linux: one instance per installation, the local
// control socket that stands in for the control window's messages, and the systemd unit that
// /INSTALL writes and /UNINSTALL removes.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorv::srvproc {

// Control messages (the numbers of the control window's messages).
constexpr int kStopIfRunning = 2748, kStop = 2750, kCloseAfterStop = 2751, kAdminWindow = 2752;

// Held while the object lives; a second process (or a second object) on the same file is refused.
class InstanceLock {
public:
  explicit InstanceLock(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  bool held() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

// A listening local socket that only processes of the same user may talk to: the file is made
// with mode 0600 and every peer's credentials are checked.
class ControlSocket {
public:
  ControlSocket() = default;
  ~ControlSocket();
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;

  // A stale socket file (no process listens) is replaced; a live one is not.
  bool listen(const std::string& path, std::string* error = nullptr);
  int fd() const { return fd_; }
  // Accepts one peer, reads one line and answers with `handler`'s text; a peer of another user
  // is closed unanswered. False when nothing was served.
  bool serveOne(const std::function<std::string(std::string_view line)>& handler);

private:
  int fd_ = -1;
  std::string path_;
};

// Sends one line and returns the answer line; nullopt when no server listens.
std::optional<std::string> sendControl(const std::string& path, std::string_view line);

// The unit's text for the program and the installation it serves.
std::string unitText(std::string_view programPath, std::string_view installation);
// $ZORV_SYSTEMD_DIR, else /etc/systemd/system for root, else ~/.config/systemd/user.
std::string unitFolder();
constexpr std::string_view kUnitName = "zorv5-server.service";
bool installUnit(std::string_view programPath, std::string_view installation, std::string* where);
bool uninstallUnit(std::string* where);

}  // namespace zorv::srvproc
