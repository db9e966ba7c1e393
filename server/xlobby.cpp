/*
 * Serves connections until they log in, with one epoll reader thread and several workers over a
 * table of entries guarded by mutex_. admit() enters a socket and arms it; the reader gathers a
 * frame through readSome(), marks the entry running and queues the connection. A worker runs the
 * request, and its Outcome decides whether the socket is armed again, held for a rerun, closed or
 * handed to the leaver. While running is set the reader leaves the entry alone. start() comes
 * before admit(), and stop() is final, as stopped_ is not cleared again.
 */
#include "xlobby.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "appserver.h"
#include "xutil.h"

namespace zorv {

namespace {

// The log-in request is 814 bytes long whatever it holds.
constexpr uint32_t kLoginPayload = 3 * kFieldSize + 8 + kGuidTextSize + 3;

}  // namespace

xlobby::xlobby(Options options, Runner run, Leaver leave)
    : options_(options), run_(std::move(run)), leave_(std::move(leave)) {}

xlobby::~xlobby() { stop(); }

uint32_t xlobby::payloadLimit(int code) const {
  return code == cmd::Login ? kLoginPayload : options_.maxPayload;
}

bool xlobby::start() {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = wake_;
  if (epoll_ < 0 || wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &e) != 0) return false;
  reader_ = std::thread([this] { readLoop(); });
  for (int i = 0; i < std::max(1, options_.workers); ++i) workers_.emplace_back([this] { workLoop(); });
  return true;
}

// The joins run outside mutex_, since the threads must take it to see stopped_; the descriptors
// are closed after them because the reader still waits on epoll_. Queued jobs are dropped unrun.
// The runner and the leaver must not call this: a worker would be joining itself.
void xlobby::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    for (auto& [fd, e] : entries_) e.c->close();
  }
  jobsChanged_.notify_all();
  if (wake_ >= 0) wake();
  if (reader_.joinable()) reader_.join();
  for (auto& w : workers_)
    if (w.joinable()) w.join();
  std::lock_guard lock(mutex_);
  entries_.clear();
  perAddress_.clear();
  jobs_.clear();
  if (epoll_ >= 0) ::close(epoll_);
  if (wake_ >= 0) ::close(wake_);
  epoll_ = wake_ = -1;
}

void xlobby::wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
}

// EPOLLONESHOT turns the socket off after one event, so it reports nothing more until arm() is
// called again with `add` false. This keeps the reader quiet while a worker has the request.
void xlobby::arm(int fd, bool add) {
  epoll_event e{};
  e.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  e.data.fd = fd;
  ::epoll_ctl(epoll_, add ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &e);
}

bool xlobby::admit(std::shared_ptr<xconnection> c) {
  std::lock_guard lock(mutex_);
  if (stopped_ || epoll_ < 0) return false;
  const int fd = c->socket();
  Entry& e = entries_[fd];
  e = Entry{};
  int& n = perAddress_[c->peerAddress];
  // With the defaults, the 17th silent connection of an address finds n at 16 and gets 2 seconds
  // instead of 30. It is not added to the count, so its end takes nothing off.
  if (n >= options_.perAddress) {
    e.probation = true;
    e.deadline = Clock::now() + options_.probation;
  } else {
    ++n;
    e.counted = true;
    e.deadline = Clock::now() + options_.limit;
  }
  if (n == 0) perAddress_.erase(c->peerAddress);
  e.c = std::move(c);
  arm(fd, true);
  wake();  // the reader's next time-out may now come sooner
  return true;
}

std::size_t xlobby::waiting() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Reached at the log-in header and again when the entry is dropped; the counted flag makes the
// second call do nothing. Needs e.c, whose address is the key.
void xlobby::uncount(Entry& e) {
  if (!e.counted) return;
  e.counted = false;
  auto a = perAddress_.find(e.c->peerAddress);
  if (a != perAddress_.end() && --a->second <= 0) perAddress_.erase(a);
}

void xlobby::dropLocked(int fd) {
  auto it = entries_.find(fd);
  if (it == entries_.end()) return;
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  uncount(it->second);
  entries_.erase(it);
}

// Resumes where the last call stopped, by headerGot and payload.size(). With 300 of 814 payload
// bytes in, want is 514; if recv gives 200, the string is cut back to 500 and the loop asks for
// 314. True means either that more bytes are awaited or that the request was queued; the caller
// tells them apart by running.
bool xlobby::readSome(Entry& e) {
  const int fd = e.c->socket();
  for (;;) {
    if (!e.frame) {
      ssize_t n = ::recv(fd, e.header + e.headerGot, kHeaderSize - e.headerGot, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;
      e.headerGot += static_cast<std::size_t>(n);
      if (e.headerGot < kHeaderSize) continue;
      e.frame = parseHeader(std::string_view(e.header, kHeaderSize));
      // A malformed header or a payload above what any request before log-in needs: no reply.
      if (!e.frame || e.frame->length > payloadLimit(e.frame->code)) return false;
      // A log-in on its way: the connection no longer counts as a silent one of its address.
      if (e.frame->code == cmd::Login || e.frame->code == cmd::AdminLogin) {
        uncount(e);
        // The header alone ends probation, and the full limit starts from here; a connection that
        // was counted keeps the deadline set at its arrival.
        if (e.probation) {
          e.probation = false;
          e.deadline = Clock::now() + options_.limit;
        }
      }
    }
    const std::size_t want = e.frame->length - e.payload.size();
    if (want == 0) {
      e.c->setRequest(*e.frame, std::move(e.payload));
      e.payload.clear();
      e.frame.reset();
      e.headerGot = 0;
      e.running = true;
      jobs_.push_back(e.c);
      jobsChanged_.notify_one();
      return true;
    }
    const std::size_t at = e.payload.size();
    e.payload.resize(at + want);
    ssize_t n = ::recv(fd, e.payload.data() + at, want, MSG_DONTWAIT);
    e.payload.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
  }
}

void xlobby::readLoop() {
  std::vector<epoll_event> events(64);
  for (;;) {
    int timeout = 1000;
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      const auto now = Clock::now();
      for (const auto& [fd, e] : entries_) {
        if (e.running) continue;
        auto due = e.resumeAt ? std::min(*e.resumeAt, e.deadline) : e.deadline;
        // The added millisecond rounds up: with 0.4 ms to go the cast gives 0, and epoll_wait
        // would return at once over and over. The clamp keeps the smallest value so far: 250 ms
        // left gives 251, which an entry with 5000 left does not raise.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
        timeout = static_cast<int>(std::clamp<long long>(ms, 0, timeout));
      }
    }
    int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout);
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    for (int i = 0; i < n; ++i) {
      const int fd = events[static_cast<std::size_t>(i)].data.fd;
      if (fd == wake_) {
        uint64_t v;
        [[maybe_unused]] ssize_t r = ::read(wake_, &v, sizeof v);
        continue;
      }
      auto it = entries_.find(fd);
      if (it == entries_.end() || it->second.running || it->second.resumeAt) continue;
      if (!readSome(it->second)) {
        it->second.c->close();
        dropLocked(fd);
      } else if (!it->second.running) {
        arm(fd, false);
      }
    }
    const auto now = Clock::now();
    std::vector<int> late;
    for (auto& [fd, e] : entries_) {
      if (e.running) continue;
      // The rerun uses the request already in the connection, so nothing is read. When both times
      // have passed, the deadline wins and the entry is treated as late.
      if (e.resumeAt && *e.resumeAt <= now && now < e.deadline) {
        e.resumeAt.reset();
        e.running = true;
        jobs_.push_back(e.c);
        jobsChanged_.notify_one();
      } else if (now >= e.deadline) {
        late.push_back(fd);
      }
    }
    for (int fd : late) {
      Entry& e = entries_[fd];
      if (e.probation && !options_.probationFailedText.empty()) {
        std::string frame = buildPush(push::Error, options_.probationFailedText);
        // Sent by the reader under mutex_, hence MSG_DONTWAIT: a full send buffer loses the text
        // instead of stalling the room.
        [[maybe_unused]] ssize_t n = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      // A log-in that came in time but waits its turn is owed an answer: the client hears why.
      if (e.resumeAt && !options_.turnMissedText.empty()) {
        std::string frame = buildReply(e.c->code(), clearStatus(), "N" + options_.turnMissedText);
        [[maybe_unused]] ssize_t n = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ++turnsMissed_;
      }
      e.c->close();
      dropLocked(fd);
    }
    if (turnsMissed_ > 0 && (!lastTurnReport_ || now - *lastTurnReport_ >= std::chrono::minutes(1))) {
      serverLog().debug_print(strformat("xlobby: %llu log-in(s) still waiting their turn when their time was up were refused\r\n",
                                        static_cast<unsigned long long>(turnsMissed_)));
      turnsMissed_ = 0;
      lastTurnReport_ = now;
    }
  }
}

void xlobby::workLoop() {
  for (;;) {
    std::shared_ptr<xconnection> c;
    {
      std::unique_lock lock(mutex_);
      jobsChanged_.wait(lock, [&] { return stopped_ || !jobs_.empty(); });
      if (stopped_) return;
      c = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Outcome out = guarded("xlobby::run", Outcome{Outcome::Closed, {}}, [&] { return run_(c); });
    const int fd = c->socket();
    bool left = false;
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(fd);
      if (it == entries_.end() || it->second.c != c) continue;  // the room was stopped meanwhile
      Entry& e = it->second;
      e.running = false;
      switch (out.kind) {
        case Outcome::Waiting:
          // The reader skips running entries, so a request that outlasted the deadline is caught
          // here.
          if (Clock::now() < e.deadline) {
            arm(fd, false);
            break;
          }
          [[fallthrough]];
        case Outcome::Closed:
          c->close();
          dropLocked(fd);
          break;
        case Outcome::Held:
          // The socket stays unarmed while held. The reader left this entry out of its time-out
          // while it was running, so it is woken to take resumeAt into account.
          e.resumeAt = out.resumeAt;
          wake();
          break;
        case Outcome::LoggedIn:
          // Out of the room before anyone else may serve it, so that its socket number is free
          // in the room's table by the time the connection could end and the number be reused.
          dropLocked(fd);
          left = true;
          break;
      }
    }
    // Called with mutex_ released: the mutex is not recursive, so a leaver that calls admit()
    // would otherwise block itself.
    if (left) leave_(std::move(c));
  }
}

}  // namespace zorv
