// Inside the application server: the shared state of its threads. Connection threads hold the
// core by a shared pointer, so a thread that outlives a stop never touches freed memory.
#pragma once
#include <sys/socket.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>

#include "appserver.h"
#include "xlobby.h"
#include "xlocker.h"
#include "xremover.h"
#include "xrights.h"
#include "xthrottle.h"
#include "xusers.h"
#include "xwriter.h"
#include "zorvmsg.h"

namespace zorv {

// A request refused to its caller goes into the log with who asked and from where (never what
// the request carried).
void logRefusal(xconnection& c, const std::string& what);

// The user registry: the slot table, the administrator connection and the restore flag under one
// recursive lock.
class xcrsec {
public:
  explicit xcrsec(int count) : slots_(static_cast<std::size_t>(count)) {}
  std::recursive_mutex& mutex() { return mutex_; }

  // A slot for the connection; -1 when the table is full or the registry has stopped.
  int createuser(const std::shared_ptr<xconnection>& c);
  void delete_user(const xconnection& c);
  std::shared_ptr<xconnection> find(intptr_t handle) const;
  // The connection in `slot`, found under the lock: another thread's `slot` field is its own.
  std::shared_ptr<xconnection> atSlot(int slot) const;
  // The connections now in the table (a snapshot taken under the lock; pushes go out after it).
  std::vector<std::shared_ptr<xconnection>> snapshot() const;
  std::size_t count() const;

  bool isAdministrator(const xconnection& c) const;
  void set_administrator(const std::shared_ptr<xconnection>& c);
  bool restoring() const;
  void setRestoring(bool on);
  void stopAll();  // refuses new sockets from now on
  bool stopped() const;

private:
  mutable std::recursive_mutex mutex_;
  std::vector<std::shared_ptr<xconnection>> slots_;
  std::weak_ptr<xconnection> admin_;
  bool restore_ = false;
  bool stopped_ = false;
};

struct xserver::Core : std::enable_shared_from_this<xserver::Core> {
  Core(xsettings s, ServerParts p, ServerLimits l)
      : settings(std::move(s)), parts(std::move(p)), limits(l), registry(settings.values().slotCount),
        throttle(throttleOptions(l)), passwordChecks(std::max(1, l.concurrentPasswordChecks)) {}
  // Half of the password checks at most go to attempts of pairs or addresses that have failed.
  static xthrottle::Options throttleOptions(const ServerLimits& l) {
    xthrottle::Options o;
    o.suspectChecks = std::max(1, l.concurrentPasswordChecks / 2);
    return o;
  }

  xsettings settings;
  ServerParts parts;
  ServerLimits limits;
  std::unique_ptr<xwriter> writer;  // before everything that holds connections
  xlocker locks;
  xcrsec registry;
  std::unique_ptr<xlobby> lobby;
  xthrottle throttle;
  std::counting_semaphore<64> passwordChecks;

  std::atomic<int> state{1};  // 1 running, 2 stop requested
  std::atomic<bool> brokerFailed{false};
  std::string startFailure;
  int listenFd = -1;
  sockaddr_storage listenAddr{};
  socklen_t listenLen = 0;
  uint16_t boundPort = 0;
  std::thread acceptThread, mainThread;
  bool acceptRunning = false;           // under liveMutex
  std::atomic<bool> listenBroken{false};  // the accept thread ended because the listener failed
  std::atomic<intptr_t> nextHandle{0};
  // Held open so that, out of descriptors, the accept thread can still take a peer to refuse it.
  int spareFd = -1;
  // Descriptors kept back from new connections for the users at work: an eighth of the limit,
  // within these bounds.
  static constexpr long long kMinDescriptorReserve = 16, kMaxDescriptorReserve = 256;
  uint64_t descriptorRefusals = 0;  // the accept thread's own
  std::optional<std::chrono::steady_clock::time_point> lastDescriptorReport;
  // The lowest descriptor number that a new connection may not have.
  static int descriptorCeiling();
  void refuseOutOfDescriptors(xconnection& c);

  std::mutex liveMutex;
  std::condition_variable liveChanged;
  int liveThreads = 0;

  // Threads.
  bool openListener(const sockaddr_storage& addr, socklen_t len);
  void startAcceptThread();
  void restartAcceptThread();
  void acceptLoop();
  void watchdog();
  void serve(std::shared_ptr<xconnection> c);
  xlobby::Outcome runWaiting(const std::shared_ptr<xconnection>& c);
  void promote(std::shared_ptr<xconnection> c);
  void release(xconnection& c);
  void dropWork(xconnection& c);
  void refuse_connection(xconnection& c, std::string_view text);

  // The dispatcher: the request's header has arrived (and its payload, when `payloadRead`: the
  // lobby reads whole requests); false ends the connection.
  bool dispatch(const std::shared_ptr<xconnection>& c, bool payloadRead);
  void check_need_send(xconnection& c, const CommandInfo& info);
  bool refuse(xconnection& c, const CommandInfo& info, bool payloadRead);
  // A connection in the lobby that passed its log-in takes a user slot; false (refused, the
  // client told) when the table is full.
  bool takeSlot(const std::shared_ptr<xconnection>& c);
  bool login(const std::shared_ptr<xconnection>& c);
  // The log-in back-off: true when the attempt is under way (its end goes to `loginResult`); false
  // when it must wait its turn in the lobby (the connection then holds its request until
  // `resumeAt`; a logged-in connection's own thread waits for the turn itself) or the server stops.
  bool loginTurn(xconnection& c, std::string_view user);
  // `ok`: the password check's outcome; nullopt when the attempt ended before a check ran.
  void loginResult(xconnection& c, std::string_view user, std::optional<bool> ok);
  void pauseUntil(std::chrono::steady_clock::time_point t);
  bool login_as_admin(const std::shared_ptr<xconnection>& c);
  bool provesAdministrator(xconnection& c, AdminLoginRequest& r, bool& waiting);
  bool workstationAllowed(const xconnection& c, std::string& guid);
  void sendmsg_for_user(xconnection& c);
  void message_for_all(std::string_view text, const xconnection* sender);
  void get_user_list(xconnection& c);
  std::string connectionLine(const xconnection& o) const;
  void kill_user(xconnection& c);
  bool sendReply(xconnection& c, std::string_view data);

  // The local temporary folder as a Linux path found once (result tables are named in it exactly).
  std::string tempFolder;
  std::unique_ptr<xremover> remover;  // removes the tables connections drop
  std::atomic<bool> removerFinished{false};  // by the first stop
  std::atomic<bool> stopped{false};          // the stop has run once: a later one waits no more
  // A result table made for the connection (its local name): kept with the connection, and the
  // connection's oldest removed past its bound.
  void keepResultTable(xconnection& c, std::string_view localName);
  // The room the connection's next result tables have: what its allowance leaves, and what the
  // temporary folder's disk has above its reserve (or, past the reserve, the little a connection
  // needs to log in and read its lists: kReserveGrace), the smaller; `full` is what to tell the
  // client when that room is used up. The broker is told the room for the calls that follow, and the
  // words for a table past it.
  uint64_t resultRoom(xconnection& c, std::string& full);

  // Broker commands.
  bool brokerReady() const { return parts.broker && !brokerFailed.load(); }
  void report(xconnection& c, const BrokerCall& r, const char* name);
  void report_result(xconnection& c, const BrokerCall& r, std::string_view fallback, const char* name);
  void reply_error(xconnection& c, std::string_view text);
  void opendbc(xconnection& c);
  void executesp(xconnection& c);
  void execute(xconnection& c, int kind);
  void update_batch(xconnection& c);
  void update_batch_cur(xconnection& c);
  void get_count_db(xconnection& c);
  void get_badusermemory(xconnection& c);
  void checkvaliddatabase(xconnection& c);
  void get_lbl_id(xconnection& c);
  void get_treestct(xconnection& c);
  // Whether the caller may read the menu tree of `role`: the administrator any, a user his own.
  bool mayReadRoleTree(xconnection& c, std::string_view role);
  // Whether the caller may have lock request `r` (2030, and the lock a 2011 names): a name in the
  // form of a GUID is a role's, which a user takes only shared and only for a role he holds; the
  // administrator blocks roles. A database folder goes by mayLockFolder. A refusal is logged.
  bool mayTakeLock(xconnection& c, const LockRequest& r);
  // Whether the caller may lock `name` exclusively when it names a database folder of the
  // installation (the server part's or an enterprise's). A refusal is logged.
  bool mayLockFolder(xconnection& c, std::string_view name);
  // Whether the caller's user holds a role in an enterprise `which` picks (by its label row); in
  // the one whose database `folder` (as dataPath gives it) is.
  bool holdsRoleIn(const xconnection& c, const std::function<bool(const IBroker::Enterprise&)>& which);
  bool holdsRoleIn(const xconnection& c, std::string_view folder);

  // Administration: the administrator (the administrator connection or the user ADMIN), or a
  // user whose roles are allowed one of the rule's tasks. `refused` gives the text that names the
  // road when the caller may not take it.
  bool isAdministrator(const xconnection& c) const;
  bool admitted(xconnection& c, const AdminRule& rule);
  std::optional<std::string> refused(xconnection& c, const std::optional<AdminRule>& rule, std::string_view road);
  // The rows of `table` the caller may write, when they are limited to his own.
  std::optional<RowOwner> rowOwner(const xconnection& c, std::string_view table) const;
  // 2003 and 2016: the procedure the request names, as the client wrote it.
  static std::string requestedProcedure(std::string_view payload);
  // 2003 and 2016: the refusal of the request's procedure `procedure` for this caller, if refused.
  std::optional<std::string> procedureRefused(xconnection& c, std::string_view procedure);

  // Script calls.
  std::optional<std::string> callRefused(const ScriptCall& call);
  // The refusal of an index rebuild `call` for this caller, if refused; else its folder argument
  // becomes the server's form of the folder.
  std::optional<std::string> reindexRefused(xconnection& c, ScriptCall& call);
  bool ensureSession(xconnection& c);
  void run_hbsp(xconnection& c);
  void change_password(xconnection& c);
  void svm_executesp(xconnection& c);
};

}  // namespace zorv
