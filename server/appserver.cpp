// The listener, the connection threads, the watchdog and the user registry's slot table.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>

#include "core.h"
#include "messages.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "xutil.h"

namespace zorv {

std::string w1251(std::string_view utf8) { return base::utf8ToCp1251(utf8); }

namespace {

std::atomic<xserver*> gCurrent{nullptr};

std::string numericPeer(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in&>(a).sin_addr, text, sizeof text);
  else if (a.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  return text;
}

}  // namespace

// ---- Connections ---------------------------------------------------------------------------------

std::vector<std::string> xconnection::addResultTable(std::string tableFile, std::size_t bound) {
  std::lock_guard lock(tablesMutex_);
  tables_.push_back(std::move(tableFile));
  std::vector<std::string> gone;
  while (tables_.size() > std::max<std::size_t>(bound, 1)) {
    gone.push_back(std::move(tables_.front()));
    tables_.pop_front();
  }
  return gone;
}

std::vector<std::string> xconnection::takeResultTables() {
  std::lock_guard lock(tablesMutex_);
  std::vector<std::string> all(std::make_move_iterator(tables_.begin()), std::make_move_iterator(tables_.end()));
  tables_.clear();
  return all;
}

void xconnection::resultTableNames(std::unordered_set<std::string>& out) const {
  std::lock_guard lock(tablesMutex_);
  for (const auto& t : tables_) {
    std::string file = base::fileName(t);
    out.insert(base::upper1251(file.substr(0, file.find('.'))));
  }
}

uint64_t xconnection::resultTableBytes() const {
  std::lock_guard lock(tablesMutex_);
  uint64_t total = 0;
  struct stat st {};
  for (const auto& t : tables_) {
    const std::string stem = t.substr(0, t.rfind('.'));
    for (const char* ext : {".is_tmp", ".fpt", ".cdx"})
      if (::stat((stem + ext).c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
  }
  return total;
}

// ---- User registry -------------------------------------------------------------------------------

int xcrsec::createuser(const std::shared_ptr<xconnection>& c) {
  std::lock_guard lock(mutex_);
  if (stopped_) return -1;
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (!slots_[i]) {
      slots_[i] = c;
      c->slot = static_cast<int>(i);
      return c->slot;
    }
  return -1;
}

void xcrsec::delete_user(const xconnection& c) {
  std::lock_guard lock(mutex_);
  if (c.slot < 0 || static_cast<std::size_t>(c.slot) >= slots_.size()) return;
  auto& s = slots_[static_cast<std::size_t>(c.slot)];
  if (s.get() != &c) return;
  if (admin_.lock().get() == &c) admin_.reset();
  s.reset();
}

std::shared_ptr<xconnection> xcrsec::find(intptr_t handle) const {
  std::lock_guard lock(mutex_);
  for (const auto& s : slots_)
    if (s && s->handle == handle) return s;
  return nullptr;
}

std::shared_ptr<xconnection> xcrsec::atSlot(int slot) const {
  std::lock_guard lock(mutex_);
  if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size()) return nullptr;
  return slots_[static_cast<std::size_t>(slot)];
}

std::vector<std::shared_ptr<xconnection>> xcrsec::snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<xconnection>> out;
  for (const auto& s : slots_)
    if (s) out.push_back(s);
  return out;
}

std::size_t xcrsec::count() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& s : slots_) n += s ? 1 : 0;
  return n;
}

bool xcrsec::isAdministrator(const xconnection& c) const {
  std::lock_guard lock(mutex_);
  return admin_.lock().get() == &c;
}

void xcrsec::set_administrator(const std::shared_ptr<xconnection>& c) {
  std::lock_guard lock(mutex_);
  admin_ = c;
}

bool xcrsec::restoring() const {
  std::lock_guard lock(mutex_);
  return restore_;
}

void xcrsec::setRestoring(bool on) {
  std::lock_guard lock(mutex_);
  restore_ = on;
}

void xcrsec::stopAll() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
}

bool xcrsec::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

// ---- Threads -------------------------------------------------------------------------------------

// A connection the server does not take: it hears why (a frame that fits any fresh socket's
// buffer, sent without waiting) and is closed.
void xserver::Core::refuse_connection(xconnection& c, std::string_view text) {
  std::string frame = buildPush(push::Error, text);
  [[maybe_unused]] ssize_t n = ::send(c.socket(), frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  // What the peer already sent (its log-in) is read away: closing over unread bytes would reset
  // the connection, and the peer could lose the refusal before reading it.
  char unread[1024];
  for (int i = 0; i < 8 && ::recv(c.socket(), unread, sizeof unread, MSG_DONTWAIT) > 0; ++i) {
  }
  c.close();
}

int xserver::Core::descriptorCeiling() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT_MAX;
  const auto cur = static_cast<long long>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
  return static_cast<int>(cur - std::clamp<long long>(cur / 8, kMinDescriptorReserve, kMaxDescriptorReserve));
}

// A connection refused for want of descriptors: the peer hears why, the log says so once a minute.
void xserver::Core::refuseOutOfDescriptors(xconnection& c) {
  const auto now = std::chrono::steady_clock::now();
  ++descriptorRefusals;
  if (!lastDescriptorReport || now - *lastDescriptorReport >= std::chrono::minutes(1)) {
    lastDescriptorReport = now;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    serverLog().debug_print(strformat("acceptLoop: out of file descriptors (limit %llu): %llu connection(s) refused since the last report\r\n",
                                      static_cast<unsigned long long>(limit.rlim_cur),
                                      static_cast<unsigned long long>(descriptorRefusals)));
    descriptorRefusals = 0;
  }
  refuse_connection(c, w1251("Сервер не может принять подключение: исчерпан лимит открытых файлов"));
}

namespace {

// The application's keep-alive goes out every half hour and a send to a vanished peer waits in the
// socket for a quarter of an hour more: the system's own probes drop such a peer, and its slot and
// locks with it, within `seconds` (half of it idle, then six probes; unacknowledged data as long).
void watchForDeadPeer(int fd, int seconds) {
  const int idle = std::max(1, seconds / 2), interval = std::max(1, (seconds - idle) / 6), probes = 6;
  const unsigned userTimeout = static_cast<unsigned>(seconds) * 1000u;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

// Errors of accept that concern only the connection being accepted (Linux passes the pending
// network errors of a new socket on to accept): the next accept may well succeed.
bool retryAccept(int err) {
  switch (err) {
    case EINTR: case EAGAIN: case ECONNABORTED: case EPROTO: case ENOPROTOOPT: case ENETDOWN:
    case ENETUNREACH: case EHOSTDOWN: case EHOSTUNREACH: case ENONET: case EOPNOTSUPP: case ETIMEDOUT:
    case EPERM:
      return true;
    default:
      return false;
  }
}

}  // namespace

void xserver::Core::acceptLoop() {
  while (state.load() == 1) {
    int fd = parts.accept ? parts.accept(listenFd) : ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    const int err = errno;
    if (state.load() != 1) {
      if (fd >= 0) ::close(fd);
      break;
    }
    if (fd < 0) {
      if (retryAccept(err)) continue;
      // Out of descriptors: the spare one makes room to tell the waiting peer so, rather than
      // leave it unanswered in the backlog.
      if ((err == EMFILE || err == ENFILE) && spareFd >= 0) {
        ::close(spareFd);
        spareFd = -1;
        int refused = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (refused >= 0) {
          xconnection c(refused);
          refuseOutOfDescriptors(c);
        }
        spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (refused >= 0) continue;
      }
      // Out of descriptors or memory: a short pause rather than a busy loop.
      if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      serverLog().debug_print(strformat("acceptLoop: accept failed, error %d (%s)\r\n", err, base::systemErrorText(err).c_str()));
      if (err == EBADF || err == ENOTSOCK || err == EINVAL) listenBroken = true;
      break;
    }
    // Descriptors are handed out lowest first: one this high means that nearly all are taken, and
    // what is left belongs to the users at work (their tables) rather than to one more socket.
    // (A waiting accept took its number before it blocked: others may have gone since.)
    if (const int ceiling = descriptorCeiling(); fd >= ceiling) {
      const int low = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (low >= 0 && low < ceiling) {
        ::close(fd);
        fd = low;
      } else {
        if (low >= 0) ::close(low);
        xconnection c(fd);
        refuseOutOfDescriptors(c);
        continue;
      }
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    watchForDeadPeer(fd, settings.values().deadPeerSeconds);
    auto c = std::make_shared<xconnection>(fd);
    c->handle = ++nextHandle;
    c->owner = static_cast<uint64_t>(c->handle);
    c->localPeer = c->isLocalPeer();
    c->peerAddress = numericPeer(fd);
    c->setSendTimeout(limits.sendTimeoutSeconds);
    c->setMaxPayload(limits.maxPayload);
    c->setFrameTimeout(limits.frameTimeoutMs);
    c->setWriter(writer.get(), limits.pushQueueBytes);
    settings.first_init_pathdbc(*c);
    if (registry.stopped()) {
      refuse_connection(*c, w1251("Сервер остановлен!!"));
      continue;
    }
    // Until it logs in the connection waits in the lobby: no slot, no thread, no script session.
    if (!lobby->admit(c)) refuse_connection(*c, w1251("Сервер остановлен!!"));
  }
}

// A request of a connection in the lobby, on one of its workers.
xlobby::Outcome xserver::Core::runWaiting(const std::shared_ptr<xconnection>& c) {
  c->servingThread = std::this_thread::get_id();
  c->resumeAt.reset();
  bool keep = guarded("serve", false, [&] { return dispatch(c, true); });
  c->servingThread = std::thread::id();
  if (!keep || c->failed() || state.load() != 1) return {xlobby::Outcome::Closed, {}};
  if (c->resumeAt) return {xlobby::Outcome::Held, *c->resumeAt};
  if (c->loggedIn && c->slot >= 0) return {xlobby::Outcome::LoggedIn, {}};
  return {xlobby::Outcome::Waiting, {}};
}

// A connection that logged in gets a thread of its own (its slot it took with the log-in).
void xserver::Core::promote(std::shared_ptr<xconnection> c) {
  {
    std::lock_guard lock(liveMutex);
    ++liveThreads;
  }
  try {
    std::thread([self = shared_from_this(), c] { self->serve(c); }).detach();
  } catch (...) {
    serverLog().debug_print("promote: no thread for a logged-in connection, it is closed\r\n");
    release(*c);
    c->close();
    std::lock_guard lock(liveMutex);
    --liveThreads;
    liveChanged.notify_all();
  }
}

// What a logged-in connection holds: the reply still due, its user's work (dropWork) and its slot.
void xserver::Core::release(xconnection& c) {
  guarded("serve release", 0, [&] {
    if (c.replyDue && !c.failed()) c.send_reply();
    dropWork(c);
    registry.delete_user(c);
    c.slot = -1;
    return 0;
  });
}

// A user's work on the connection: its locks, its databases at the broker (the paths go back to
// the server part's), its script session and its result tables. None of it passes to whoever
// logs in on the connection next.
void xserver::Core::dropWork(xconnection& c) {
  locks.del_all_user_lock(c.owner);
  if (parts.broker) parts.broker->connectionClosed(c.socket());
  settings.first_init_pathdbc(c);
  {
    std::lock_guard lock(c.identityMutex());
    c.databaseGuid.clear();
  }
  c.vm.reset();
  remover->remove(c.takeResultTables());
}

void xserver::Core::serve(std::shared_ptr<xconnection> c) {
  c->servingThread = std::this_thread::get_id();
  guarded("serve", 0, [&] {
    while (state.load() == 1 && !c->failed() && c->loggedIn) {
      try {
        if (!c->recv_header()) break;
        if (!dispatch(c, false)) break;
      } catch (...) {
        serverLog().catch_line("serve");
      }
    }
    return 0;
  });
  release(*c);
  c->servingThread = std::thread::id();
  // A log-in that failed on this connection sent it back to the lobby.
  if (state.load() == 1 && !c->failed() && c->isOpen() && !c->loggedIn) {
    if (!lobby->admit(c)) c->close();
  } else {
    c->close();
  }
  c.reset();
  std::lock_guard lock(liveMutex);
  --liveThreads;
  liveChanged.notify_all();
}

void xserver::Core::watchdog() {
  using clock = std::chrono::steady_clock;
  auto lastKeepAlive = clock::now(), lastCleanup = clock::now();
  std::size_t lastCount = 0;
  std::unique_lock lock(liveMutex);
  while (state.load() == 1) {
    liveChanged.wait_for(lock, std::chrono::milliseconds(800));
    if (state.load() != 1) break;
    if (!acceptRunning) {
      lock.unlock();
      restartAcceptThread();
      lock.lock();
    }
    const bool idleAgain = liveThreads == 0 && lastCount > 0;
    lastCount = static_cast<std::size_t>(liveThreads);
    lock.unlock();
    // The connection threads' allocator arenas keep what they freed; give it back once all are gone.
    if (idleAgain) ::malloc_trim(0);
    auto now = clock::now();
    if (now - lastKeepAlive > std::chrono::seconds(limits.keepAliveSeconds)) {
      for (const auto& c : registry.snapshot()) c->post_command(0, push::KeepAlive);
      lastKeepAlive = now;
    }
    if (now - lastCleanup > std::chrono::seconds(limits.cleanupSeconds)) {
      // With nobody but the administrator connected every temporary file goes; otherwise what no
      // live connection holds and is older than the interval (a connection's own go when it ends).
      std::size_t others = 0;
      std::unordered_set<std::string> live;
      for (const auto& c : registry.snapshot()) {
        others += registry.isAdministrator(*c) ? 0 : 1;
        c->resultTableNames(live);
      }
      if (others == 0) settings.temp_cleanup();
      else settings.temp_cleanup_leftovers(std::chrono::seconds(limits.cleanupSeconds), live);
      lastCleanup = now;
    }
    lock.lock();
  }
}

bool xserver::Core::openListener(const sockaddr_storage& addr, socklen_t len) {
  int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 ||
      ::listen(fd, settings.values().slotCount) != 0) {
    int err = errno;
    if (fd >= 0) ::close(fd);
    // The refusal shows the same lines as the log, so whoever started the server reads why.
    startFailure.clear();
    auto tell = [this](const std::string& text) {
      serverLog().debug_print(text);
      startFailure += text;
    };
    if (err == EACCES) tell(w1251("SOCKET_ERROR: Добступ запрещен. Возможно другое приложение установило монопольный доступ\n"));
    if (err == EACCES || err == EADDRINUSE)
      tell(w1251("SOCKET_ERROR: Порт, указанный в настройке сервера, используется другим приложением. Перенастройте сервер приложений на свободный порт.\n"));
    tell(strformat(w1251("SOCKET_ERROR: Ошибка сокетного соединения № %d [%d].\n").c_str(), err, 1));
    return false;
  }
  listenAddr = {};
  listenLen = sizeof listenAddr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&listenAddr), &listenLen);
  listenFd = fd;
  return true;
}

void xserver::Core::startAcceptThread() {
  {
    std::lock_guard lock(liveMutex);
    acceptRunning = true;
  }
  acceptThread = std::thread([this] {
    acceptLoop();
    std::lock_guard lock(liveMutex);
    acceptRunning = false;
    liveChanged.notify_all();
  });
}

// The accept thread ended while the server runs: it is started again, on a new listener when the
// old one no longer listens.
void xserver::Core::restartAcceptThread() {
  if (acceptThread.joinable()) acceptThread.join();
  const bool broken = listenBroken.exchange(false);
  serverLog().debug_print(broken ? "acceptLoop ended: the listener is opened again and the thread restarted\r\n"
                                 : "acceptLoop ended: the thread is restarted\r\n");
  if (broken) {
    ::close(listenFd);
    listenFd = -1;
    for (int attempt = 0; attempt < 50 && state.load() == 1 && !openListener(listenAddr, listenLen); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (listenFd < 0) return;
  }
  if (state.load() == 1) startAcceptThread();
}

// ---- Start and stop ------------------------------------------------------------------------------

xserver::xserver(xsettings settings, ServerParts parts, ServerLimits limits)
    : core_(std::make_shared<Core>(std::move(settings), std::move(parts), limits)) {}

xserver::~xserver() {
  stop();
  xserver* self = this;
  gCurrent.compare_exchange_strong(self, nullptr);
}

xserver* xserver::current() { return gCurrent.load(); }

const xsettings& xserver::settings() const { return core_->settings; }

uint16_t xserver::port() const { return core_->boundPort; }

const std::string& xserver::startFailure() const { return core_->startFailure; }

std::size_t xserver::connectionCount() const { return core_->registry.count(); }

void xserver::requestStop() { core_->state.store(2); }

bool xserver::stopRequested() const { return core_->state.load() != 1; }

bool xserver::start(std::string_view address) {
  Core& k = *core_;
  const ServerSettings& s = k.settings.values();
  if (s.slotCount <= 0) return false;
  serverLog().debug_print(w1251("Сервер запущен...\r\n"));

  sockaddr_storage addr{};
  socklen_t len = 0;
  std::string a(address);
  if (a.empty()) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(addr);
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_any;
    in6.sin6_port = htons(static_cast<uint16_t>(s.port));
    len = sizeof in6;
  } else if (auto& in4 = reinterpret_cast<sockaddr_in&>(addr); ::inet_pton(AF_INET, a.c_str(), &in4.sin_addr) == 1) {
    in4.sin_family = AF_INET;
    in4.sin_port = htons(static_cast<uint16_t>(s.port));
    len = sizeof in4;
  } else if (auto& in6 = reinterpret_cast<sockaddr_in6&>(addr); ::inet_pton(AF_INET6, a.c_str(), &in6.sin6_addr) == 1) {
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(static_cast<uint16_t>(s.port));
    len = sizeof in6;
  } else {
    serverLog().debug_print(strformat("SOCKET_ERROR: address %s\n", a.c_str()));
    return false;
  }
  // Without a broker that is set up nobody could log in: the start fails with its reason.
  if (!k.parts.broker) {
    k.startFailure = msgText(157);
    serverLog().debug_print(k.startFailure);
    return false;
  }
  BrokerCall r = k.parts.broker->setUp(s);
  if (!r.ok || !r.result || r.result->empty() || (*r.result)[0] != 'Y') {
    std::string text = r.result && r.result->size() > 1 ? r.result->substr(1) : r.error.text;
    serverLog().debug_print(strformat("[ERROR] %s\r\n", text.c_str()));
    k.startFailure = text.empty() ? std::string(msgText(157)) : text;
    return false;
  }
  if (!k.openListener(addr, len)) return false;
  if (k.spareFd < 0) k.spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  k.boundPort = ntohs(k.listenAddr.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(k.listenAddr).sin_port
                                                        : reinterpret_cast<sockaddr_in6&>(k.listenAddr).sin6_port);
  k.tempFolder = resolve_path(s.localTemp);
  k.remover = std::make_unique<xremover>();
  // Tables an earlier run left behind belong to nobody now.
  std::vector<std::string> left, aside;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(k.tempFolder, ec)) {
    const std::string ext = e.path().extension().string();
    for (const char* ours : {".is_tmp", ".cdx", ".fpt"})
      if (base::equalNoCaseAscii(ext, ours) && e.is_regular_file(ec)) left.push_back(e.path().string());
    // So do files a killed writer left aside: its process is gone, or it was an earlier run under
    // our own number. A desktop sharing the folder and still writing keeps its file.
    const uint32_t writer = base::asideWriter(e.path().filename().string());
    if (writer != 0 && e.is_regular_file(ec) &&
        (writer == static_cast<uint32_t>(::getpid()) ||
         (::kill(static_cast<pid_t>(writer), 0) != 0 && errno == ESRCH)))
      aside.push_back(e.path().string());
  }
  for (const auto& f : aside) ::unlink(f.c_str());
  k.remover->remove(std::move(left));
  k.writer = std::make_unique<xwriter>();
  xlobby::Options lobby;
  lobby.workers = k.limits.lobbyWorkers;
  lobby.limit = s.loginTimeLimitSeconds > 0 ? std::chrono::milliseconds(s.loginTimeLimitSeconds * 1000)
                                            : std::chrono::milliseconds(k.limits.loginTimeoutMs);
  lobby.perAddress = s.maxPreloginPerAddress;
  lobby.probation = std::chrono::milliseconds(k.limits.loginProbationMs);
  lobby.probationFailedText = w1251("Слишком много подключений с этого адреса без входа в систему");
  lobby.turnMissedText = w1251("Время ожидания входа в систему истекло. Повторите попытку позже.");
  k.lobby = std::make_unique<xlobby>(
      lobby, [&k](const std::shared_ptr<xconnection>& c) { return k.runWaiting(c); },
      [&k](std::shared_ptr<xconnection> c) { k.promote(std::move(c)); });
  if (!k.lobby->start()) return false;
  k.state = 1;
  k.startAcceptThread();
  k.mainThread = std::thread([&k] { k.watchdog(); });
  gCurrent.store(this);
  return true;
}

bool xserver::stop() {
  Core& k = *core_;
  // The program stops the server and then destroys it: a thread the first stop gave up on (a
  // script that runs on) is not waited for a second time, after the log has said the server stopped.
  if (k.stopped.exchange(true)) {
    std::lock_guard lock(k.liveMutex);
    return k.liveThreads == 0;
  }
  const auto begun = std::chrono::steady_clock::now();
  k.state.store(2);
  k.registry.stopAll();
  // The listener first, so that no new connection arrives while the others are closed.
  if (k.listenFd >= 0) ::shutdown(k.listenFd, SHUT_RDWR);
  {
    std::lock_guard lock(k.liveMutex);
    k.liveChanged.notify_all();
  }
  // The watchdog first: it may be restarting the accept thread.
  if (k.mainThread.joinable()) k.mainThread.join();
  if (k.acceptThread.joinable()) k.acceptThread.join();
  if (k.lobby) k.lobby->stop();
  if (k.listenFd >= 0) {
    ::close(k.listenFd);
    k.listenFd = -1;
  }
  if (k.spareFd >= 0) {
    ::close(k.spareFd);
    k.spareFd = -1;
  }
  for (const auto& c : k.registry.snapshot()) c->close();
  std::unique_lock lock(k.liveMutex);
  bool all = k.liveChanged.wait_for(lock, std::chrono::milliseconds(k.limits.stopWaitMs),
                                    [&k] { return k.liveThreads == 0; });
  lock.unlock();
  if (!all) serverLog().debug_print(strformat("stop: %d connection threads still running\r\n", k.liveThreads));
  // The dropped tables go while there is time; what is left the next start removes.
  if (k.remover && !k.removerFinished.exchange(true))
    if (std::size_t left = k.remover->finish(begun + std::chrono::milliseconds(k.limits.stopRemoveMs)))
      serverLog().debug_print(strformat("stop: %zu result tables left for the next start\r\n", left));
  return all;
}

int xserver::restoreDataBases(intptr_t handle, std::string_view t1, int i1, int i2, std::string_view t2,
                              std::string_view t3) {
  if (!core_->registry.find(handle) || !core_->parts.broker) return 1;
  return guarded("xsession::RestoreDataBases", 1, [&] { return core_->parts.broker->restore(t1, i1, i2, t2, t3); });
}

bool xserver::pushToConnection(intptr_t handle, int code, std::string_view text) {
  if (text.empty()) return false;
  auto c = core_->registry.find(handle);
  return c && c->push(code, text);
}

}  // namespace zorv
