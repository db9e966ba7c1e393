// The application server: the listener, one thread per connection, the user registry with its
// bounded slot table, the dispatcher with its admission rules, the broker and script commands, the
// watchdog, and a stop that closes sockets first and waits with time-outs.
#pragma once
#include <atomic>
#include <chrono>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "services.h"
#include "xsettings.h"
#include "xsrvclient.h"

namespace zorv {

class xmsgcatalog;

// A text of the server written in UTF-8 in the source, as Windows-1251.
std::string w1251(std::string_view utf8);
class xusers;

// One connection with what the server keeps beside the user slot.
class xconnection : public xsrvuser {
public:
  explicit xconnection(int socket) : xsrvuser(socket) {}
  intptr_t handle = 0;      // the number scripts and call-backs name the connection by
  bool localPeer = false;   // the peer is this machine (decided from its address, not its word)
  std::string peerAddress;  // numeric address of the peer
  std::unique_ptr<IScriptSession> vm;
  // The thread serving the connection's current request: its frames wait for the peer, those of
  // other threads are queued.
  std::atomic<std::thread::id> servingThread{};
  // A log-in that must wait its turn: the lobby runs the request again then.
  std::optional<std::chrono::steady_clock::time_point> resumeAt;
  bool servedHere() const { return servingThread.load() == std::this_thread::get_id(); }
  bool push(int code, std::string_view text) {
    return servedHere() ? send_msg_to_user(code, text) : post_msg_to_user(code, text);
  }

  // Result tables the server made for this connection, by their exact file paths: removed when it
  // ends, and the oldest as soon as it holds more than `bound` (answered: what must go now).
  std::vector<std::string> addResultTable(std::string tableFile, std::size_t bound);
  std::vector<std::string> takeResultTables();
  // Their names up to the first dot, upper-cased, added to `out`.
  void resultTableNames(std::unordered_set<std::string>& out) const;
  // What they take on disk now, with their memo and index files (a table the client removed
  // counts no more).
  uint64_t resultTableBytes() const;

private:
  mutable std::mutex tablesMutex_;
  std::deque<std::string> tables_;  // oldest first
};

struct ServerParts {
  // The operating-system user whose local connections are the administrator's without a password
  // (2020); the server's own user when not set.
  std::optional<uid_t> administratorUid;
  // Takes the next connection from the listener (tests put failures in); the system's accept4
  // when not set.
  std::function<int(int listener)> accept;
  std::shared_ptr<IBroker> broker;       // none: the broker could not be loaded (log-ins are refused)
  std::shared_ptr<IScriptHost> scripts;  // none: script calls are refused
  std::shared_ptr<const xmsgcatalog> catalogue;
  std::shared_ptr<xusers> users;
};

struct ServerLimits {
  int sendTimeoutSeconds = 10;     // a peer that stops reading is dropped after this
  int stopWaitMs = 5000;           // how long the stop waits for connection threads
  int stopRemoveMs = 2000;         // from the stop's start, how long dropped tables are still removed
  int keepAliveSeconds = 1800;
  int cleanupSeconds = 1800;
  int concurrentPasswordChecks = 4;  // each check takes tens of MiB for a moment
  std::size_t pushQueueBytes = 1u << 20;  // pushes a peer has not read yet; more drop the peer
  int loginTimeoutMs = 30000;  // a connection that has not logged in by then is closed
  // A connection from an address that has its limit of silent ones waiting must send its log-in
  // request within this time.
  int loginProbationMs = 2000;
  int lobbyWorkers = 4;        // threads that run the requests of connections not logged in
  // Result tables a connection keeps at most; making one more removes its oldest (a client reads
  // a table when it gets its name and deletes it when it closes it).
  std::size_t resultTablesPerConnection = 1024;
  uint32_t maxPayload = xsrvclient::kDefaultMaxPayload;
  int frameTimeoutMs = 30000;  // a logged-in peer that stops in the middle of a frame is dropped
};

class xserver {
public:
  xserver(xsettings settings, ServerParts parts, ServerLimits limits = {});
  ~xserver();
  xserver(const xserver&) = delete;
  xserver& operator=(const xserver&) = delete;

  // Listens on `address` (numeric IPv4 or IPv6; empty: every address) at the settings' port
  // (0: a free port the system picks) and starts the threads. False with the reason in the log.
  bool start(std::string_view address);
  uint16_t port() const;
  // Why the last start failed when the broker could not be set up (its own text), else empty.
  const std::string& startFailure() const;
  // Asks the server to stop (any thread, signal-safe: only an atomic store).
  void requestStop();
  bool stopRequested() const;
  // Stops: closes the listener and every connection's socket, then waits for the threads, each
  // wait bounded; answers false when some thread did not end in time (it is left to finish alone).
  bool stop();

  std::size_t connectionCount() const;
  const xsettings& settings() const;

  // Call-backs for scripts: push 301 or 2014 to the connection with that handle.
  bool pushToConnection(intptr_t handle, int code, std::string_view text);

  // The broker's restore for a script of that connection; 1 when there is no such connection.
  int restoreDataBases(intptr_t handle, std::string_view text1, int int1, int int2, std::string_view text2,
                       std::string_view text3);

  // The server that script call-backs reach (the one started last in this process).
  static xserver* current();

  struct Core;

private:
  std::shared_ptr<Core> core_;
};

}  // namespace zorv
