/*
 * Moves framed requests and replies over one socket, shared by the thread that serves the
 * connection and by threads that push messages to it. A request arrives through recv_header and
 * then recv_payload or skip_payload, which rely on the header_ and the deadline left by the first
 * step. Outgoing frames are sent directly, or join the queue out_ when a writer is set; outMutex_
 * guards both ways. A failed transfer sets the error and shuts the socket down, but the descriptor
 * is closed in the destructor, so its number cannot pass to another connection while threads still
 * use it.
 */
#include "xsrvclient.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "xutil.h"
#include "xwriter.h"

namespace zorv {

// ---- xBuffer -------------------------------------------------------------------------------------

bool xBuffer::Add(const void* bytes, long n) {
  if (!bytes || n < 1) return false;
  return guarded("xBuffer::Add", false, [&] {
    data_.append(static_cast<const char*>(bytes), static_cast<std::size_t>(n));
    return true;
  });
}

bool xBuffer::AddFormat(const char* fmt, ...) {
  // Emptied before the formatting, so the arguments must not point into this buffer, and a refused
  // text leaves it empty. The longest text accepted is 4095 characters.
  Free();
  char work[4096];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(work, sizeof work, fmt, ap);
  va_end(ap);
  // A text that does not fit the work buffer is refused rather than cut silently.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof work) return false;
  return n == 0 || Add(work, n);
}

// ---- xsrvclient ----------------------------------------------------------------------------------

xsrvclient::xsrvclient(int socket, int classIndex)
    : xerror(classIndex), fd_(socket), state_(socket >= 0 ? 2 : 1), status_(clearStatus()) {
  if (socket < 0) setError();
}

xsrvclient::~xsrvclient() {
  // The writer must let go of this object first, before its socket and queue disappear.
  if (writer_) writer_->forget(*this);
  shutdownSocket();
  if (fd_ >= 0) ::close(fd_);
}

bool xsrvclient::shutdownSocket() {
  int expected = 2;
  // The exchange from 2 (open) to 1 succeeds for one caller, so the shutdown runs once however
  // many threads end the connection.
  if (!state_.compare_exchange_strong(expected, 1)) return false;
  ::shutdown(fd_, SHUT_RDWR);
  return true;
}

void xsrvclient::close() {
  // Done before the lock is taken: a thread in sendWaiting holds outMutex_ while it polls, and the
  // shutdown is what wakes it.
  shutdownSocket();
  // A thread waiting for its frame to go out learns at once that it will not.
  std::lock_guard lock(outMutex_);
  drained_.notify_all();
}

bool xsrvclient::endConnection() {
  // Not for callers that hold outMutex_, since close takes it; they use endLocked.
  setError();
  close();
  return false;
}

void xsrvclient::setWriter(xwriter* writer, std::size_t queueLimit) {
  std::lock_guard lock(outMutex_);
  writer_ = writer && writer->running() ? writer : nullptr;
  queueLimit_ = queueLimit;
}

void xsrvclient::setRequest(const FrameHeader& header, std::string payload) {
  header_ = header;
  buffer_.take(std::move(payload));
}

bool xsrvclient::isLocalPeer() const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
  switch (addr.ss_family) {
    case AF_UNIX:
      return true;
    case AF_INET: {
      uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in&>(addr).sin_addr.s_addr);
      return (ip >> 24) == 127;
    }
    case AF_INET6: {
      const in6_addr& a = reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr;
      if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
      return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
    }
    default:
      return false;
  }
}

bool xsrvclient::setSendTimeout(int seconds) {
  if (fd_ < 0 || seconds < 0) return false;
  sendTimeoutSeconds_ = seconds;
  return true;
}

bool xsrvclient::check_socket() {
  if (failed() || state_.load() != 2) return false;
  int waiting = 0;
  if (::ioctl(fd_, FIONREAD, &waiting) != 0) {
    setError();
    // shutdownSocket rather than close, because sendWaiting calls this with outMutex_ held and
    // close would lock it again.
    shutdownSocket();
    return false;
  }
  return true;
}

bool xsrvclient::recvExact(char* out, std::size_t n, std::optional<Clock::time_point> due) {
  std::size_t got = 0;
  while (got < n) {
    if (!check_socket()) return false;
    if (due) {
      // A peer that stops in the middle of a frame holds a thread: it is dropped at the deadline.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      // `due` belongs to the whole frame, so single bytes trickling in do not extend it. With no
      // time left r is 0 and counts as late; a poll error other than EINTR goes on to recv, which
      // reports it.
      int r = left > 0 ? ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT32_MAX))) : 0;
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) return frameLate();
    }
    ssize_t r = ::recv(fd_, out + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return endConnection();
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool xsrvclient::frameLate() {
  serverLog().debug_print(strformat("a peer that stopped in the middle of a request is dropped (socket %d)\r\n", fd_));
  return endConnection();
}

bool xsrvclient::recv_header() {
  buffer_.Free();
  header_ = {};
  frameDue_.reset();
  char h[kHeaderSize];
  // The first byte is awaited without a limit, since a connection may idle between requests; the
  // clock starts when it arrives.
  if (!recvExact(h, 1, std::nullopt)) return false;
  const auto began = Clock::now();
  if (frameTimeoutMs_ > 0) frameDue_ = began + std::chrono::milliseconds(frameTimeoutMs_);
  if (!recvExact(h + 1, sizeof h - 1, frameDue_)) return false;
  auto parsed = parseHeader(std::string_view(h, sizeof h));
  if (!parsed) return endConnection();
  header_ = *parsed;
  // One more second for each full 256 KiB announced: a payload of 1 MiB adds 4 seconds, one of 100
  // KiB none.
  if (frameDue_) *frameDue_ += std::chrono::seconds(header_.length / (256u << 10));
  return true;
}

bool xsrvclient::recv_payload(uint32_t limit) {
  buffer_.Free();
  if (header_.length == 0) return !failed();
  // Too long a payload ends the connection, as its unread bytes would otherwise be taken for the
  // next header.
  if (header_.length > std::min(limit, maxPayload_)) return endConnection();
  // The block grows with what arrives, so a declared length alone never reserves memory.
  std::string payload;
  constexpr std::size_t kChunk = 64 * 1024;
  while (payload.size() < header_.length) {
    std::size_t want = std::min<std::size_t>(kChunk, header_.length - payload.size());
    std::size_t at = payload.size();
    payload.resize(at + want);
    if (!recvExact(payload.data() + at, want, frameDue_)) return false;
  }
  buffer_.take(std::move(payload));
  return !failed();
}

bool xsrvclient::skip_payload(uint32_t limit) {
  buffer_.Free();
  if (header_.length > std::min(limit, maxPayload_)) return endConnection();
  char scratch[4096];
  // The bytes are read and dropped so that the next recv_header starts at a frame boundary.
  for (uint32_t left = header_.length; left > 0;) {
    uint32_t n = std::min<uint32_t>(left, sizeof scratch);
    if (!recvExact(scratch, n, frameDue_)) return false;
    left -= n;
  }
  return !failed();
}

bool xsrvclient::recv_command() { return recv_header() && recv_payload(); }

bool xsrvclient::send_bytes(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (!writer_) {
    // Held for the whole frame, so that frames from two threads do not mix on the wire.
    std::lock_guard lock(outMutex_);
    return sendWaiting(bytes);
  }
  return queue(bytes, true);
}

// A peer that reads too slowly for the frames it is sent stays backlogged; once it has been so
// for the whole send timeout it is dropped, even when it takes a few bytes now and then, so that
// it holds up neither its own thread nor the threads that push to it.
bool xsrvclient::sendWaiting(std::string_view bytes) {
  if (!check_socket()) return false;
  const auto timeout = std::chrono::seconds(sendTimeoutSeconds_);
  bool waited = false;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent,
                       MSG_NOSIGNAL | (sendTimeoutSeconds_ > 0 ? MSG_DONTWAIT : 0));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && sendTimeoutSeconds_ > 0) {
      auto now = Clock::now();
      // The start of a backlog survives from frame to frame: with a timeout of 30 seconds, a peer
      // that blocked at second 0 and still blocks in a later frame at second 30 is dropped. A
      // frame sent without waiting ends the backlog.
      if (!backlogged_) backlogSince_ = now;
      backlogged_ = waited = true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(backlogSince_ + timeout - now);
      pollfd p{fd_, POLLOUT, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        endLocked();
        return false;
      }
      continue;
    }
    if (n <= 0) {
      endLocked();
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  if (!waited) backlogged_ = false;
  return true;
}

xsrvclient::Drain xsrvclient::drainLocked() {
  while (!out_.empty()) {
    const std::string& frame = out_.front();
    ssize_t n = ::send(fd_, frame.data() + outFront_, frame.size() - outFront_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Drain::Waiting;
    if (n <= 0) return Drain::Ended;
    // outFront_ counts the sent bytes of the front frame, outBytes_ the unsent bytes of the whole
    // queue: of a 1000-byte frame with 600 taken, the next send starts at 600 with 400 left.
    outFront_ += static_cast<std::size_t>(n);
    outBytes_ -= static_cast<std::size_t>(n);
    if (outFront_ == frame.size()) {
      out_.pop_front();
      outFront_ = 0;
    }
  }
  backlogged_ = false;
  return Drain::Done;
}

// Called with outMutex_ held. The queue is emptied here too, so a thread waiting in queue tells
// this end from a finished send by failed() and isOpen().
void xsrvclient::endLocked() {
  setError();
  shutdownSocket();
  out_.clear();
  outFront_ = outBytes_ = 0;
  backlogged_ = false;
  drained_.notify_all();
}

bool xsrvclient::expiredLocked(Clock::time_point now) const {
  return backlogged_ && sendTimeoutSeconds_ > 0 && now - backlogSince_ >= std::chrono::seconds(sendTimeoutSeconds_);
}

// `own`: the serving thread's frame, which waits until the peer has taken everything queued up to
// it; another thread's push only joins the queue.
bool xsrvclient::queue(std::string_view bytes, bool own) {
  std::unique_lock lock(outMutex_);
  if (failed() || !isOpen()) return false;
  // The limit applies to pushes behind other frames; a push that finds the queue empty is accepted
  // at any size. With a limit of 1 MiB and 900 KiB queued, a push of 200 KiB ends the connection.
  if (!own && !out_.empty() && outBytes_ + bytes.size() > queueLimit_) {
    endLocked();
    lock.unlock();
    serverLog().debug_print(strformat("a peer that does not read its messages is dropped (socket %d)\r\n", fd_));
    return false;
  }
  const bool first = out_.empty();
  out_.emplace_back(bytes);
  outBytes_ += bytes.size();
  // If the queue was not empty, an earlier frame is still on its way, and sending here would break
  // the order.
  if (first) {
    Drain d = drainLocked();
    if (d == Drain::Ended) {
      endLocked();
      return false;
    }
    if (d == Drain::Done) return true;
    backlogged_ = true;
    backlogSince_ = Clock::now();
    lock.unlock();
    // The lock is released around watch, so the queue may be drained or ended meanwhile; the wait
    // below tests the state afresh before sleeping.
    writer_->watch(*this);
    lock.lock();
  }
  if (!own) return true;
  // Bounded by the send timeout: the writer drops a peer that stays backlogged that long.
  drained_.wait(lock, [&] { return out_.empty() || failed() || !isOpen(); });
  return out_.empty() && !failed() && isOpen();
}

bool xsrvclient::send_command(uint32_t length, int code) {
  return guarded("xsrvclient::send_command", false, [&] {
    if (send_bytes(formatHeader(length, code))) return true;
    setError();
    return false;
  });
}

bool xsrvclient::send_msg_to_user(int code, std::string_view text) {
  if (text.empty()) return true;
  return guarded("xsrvclient::send_msg_to_user", false, [&] {
    if (send_bytes(buildPush(code, text))) return true;
    setError();
    return false;
  });
}

bool xsrvclient::post_command(uint32_t length, int code) {
  return guarded("xsrvclient::post_command", false, [&] {
    // With a writer this returns without waiting for the peer; without one it falls back to
    // send_command, which may block the calling thread.
    return writer_ ? queue(formatHeader(length, code), false) : send_command(length, code);
  });
}

bool xsrvclient::post_msg_to_user(int code, std::string_view text) {
  if (text.empty()) return true;
  return guarded("xsrvclient::post_msg_to_user", false, [&] {
    return writer_ ? queue(buildPush(code, text), false) : send_msg_to_user(code, text);
  });
}

bool xsrvclient::send_reply() {
  bool ok = send_bytes(buildReply(header_.code, status_, buffer_.view()));
  // A reply that did not go out stays due.
  replyDue = !ok;
  return ok;
}

bool xsrvclient::send_empty_reply() {
  buffer_.Free();
  return send_reply();
}

// ---- xsrvuser ------------------------------------------------------------------------------------

xsrvuser::Identity xsrvuser::identity() const {
  // The copy is taken under one lock, so its fields belong to the same moment.
  std::lock_guard lock(identity_);
  return {loggedIn.load(), userName, workstation, workstationGuid, netFolder, databaseGuid};
}

void xsrvuser::wipePassword() {
  // clear resets the length but need not erase the characters, and plain writes just before it
  // could be optimised away; volatile keeps them.
  volatile char* p = password.data();
  for (std::size_t i = 0; i < password.size(); ++i) p[i] = 0;
  password.clear();
}

}  // namespace zorv
