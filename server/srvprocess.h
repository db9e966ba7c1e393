// The server program's process services on Linux: one instance per installation, the local
// control socket that stands in for the control window's messages, and the systemd unit that
// /INSTALL writes and /UNINSTALL removes.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::srvproc {

// Control messages (the numbers of the control window's messages), and the notices the server
// sends to a registered administration client: started and stopped.
constexpr int kStopIfRunning = 2748, kStop = 2750, kCloseAfterStop = 2751, kAdminWindow = 2752;
constexpr int kStarted = 2756, kStopped = 2755;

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
  // is closed unanswered. When the handler sets `stay`, the peer stays connected and hears every
  // later notice (an administration client that registered itself). False when nothing was served.
  bool serveOne(const std::function<std::string(std::string_view line, bool& stay)>& handler);
  // A line to every peer that stayed; those that went away are dropped.
  void notify(std::string_view line);

private:
  int fd_ = -1;
  std::string path_;
  std::vector<int> listeners_;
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
