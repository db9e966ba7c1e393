// One client connection: the frame layer over its socket (xsrvclient) and what the server knows
// about the client behind it (xsrvuser).
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "server/protocol/protocol.h"

namespace zorv {

class xwriter;

// The base of every server object: its class index and its error flag.
class xerror {
public:
  enum Class { None = 0, Error = 1, CrBase = 2, CrSec = 3, Session = 4, SrvClient = 5, SrvSrv = 6,
               SrvUser = 7 };
  explicit xerror(int classIndex = Error) : class_(classIndex) {}
  virtual ~xerror() = default;
  int classIndex() const { return class_; }
  bool failed() const { return error_.load(); }
  void setError() { error_.store(true); }

private:
  int class_;
  std::atomic<bool> error_{false};
};

// The request payload in, the reply data out. Holds the bytes; length() counts a closing NUL as
// the wire layer always did (0 when empty).
class xBuffer {
public:
  void Free() { data_.clear(); }
  bool Add(const void* bytes, long n);
  bool AddFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void assign(std::string_view bytes) { data_.assign(bytes); }
  void take(std::string&& bytes) { data_ = std::move(bytes); }
  uint32_t length() const { return data_.empty() ? 0 : static_cast<uint32_t>(data_.size() + 1); }
  bool empty() const { return data_.empty(); }
  std::string_view view() const { return data_; }
  std::string_view text() const { return textUpToNul(data_); }  // up to the first NUL
  const char* c_str() const { return data_.c_str(); }

private:
  std::string data_;
};

class xsrvclient : public xerror {
public:
  // Takes ownership of an accepted (or socketpair) descriptor; a negative one leaves it failed.
  explicit xsrvclient(int socket, int classIndex = SrvClient);
  ~xsrvclient() override;
  xsrvclient(const xsrvclient&) = delete;
  xsrvclient& operator=(const xsrvclient&) = delete;

  // Liveness before every receive and send: false once closed or ended.
  bool check_socket();
  // Reads one request frame: the 20 header characters however the network splits them, then
  // exactly the declared payload. A malformed header, a payload that does not arrive whole or one
  // above the payload limit ends the connection (no reply) and answers false.
  bool recv_command();
  // The two halves of recv_command, so that a caller can check a request's admission between them.
  // The header's first byte is waited for without limit (a connection may stay idle); from then
  // on the frame must arrive whole within the frame time-out, or the peer is dropped.
  bool recv_header();
  // `limit`: the most this request can need (the connection's own limit applies as well).
  bool recv_payload(uint32_t limit = UINT32_MAX);
  // Reads the declared payload and drops it (a refused request), keeping the stream in step; the
  // payload limits apply as for recv_payload.
  bool skip_payload(uint32_t limit = UINT32_MAX);

  // Frames of the thread that serves the connection: each returns once the peer has taken the
  // frame (or the connection ended: false).
  // Bare header "%08X00000000%04d" (pushes 2036 and 2038 with length 0).
  bool send_command(uint32_t length, int code);
  // A push with text (301, 2014); an empty text sends nothing and answers true.
  bool send_msg_to_user(int code, std::string_view text);
  // The reply to the current request: header, the 260 status characters, the buffer's data.
  bool send_reply();
  bool send_empty_reply();
  // Any bytes as one uninterrupted piece of the stream; n < 1 is a success without sending.
  bool send_bytes(std::string_view bytes);

  // Pushes from other threads: queued behind what the peer has not taken yet and never waited
  // for. With a writer, a queue that would grow past its limit ends the connection instead.
  bool post_command(uint32_t length, int code);
  bool post_msg_to_user(int code, std::string_view text);

  // Shuts the socket down in both directions; the descriptor itself goes with the object.
  void close();

  // Frames the socket cannot take at once wait in a queue that `writer` sends; without a writer
  // every send waits (up to the send timeout) for the socket.
  void setWriter(xwriter* writer, std::size_t queueLimit);

  // True when the peer is on this machine (a local socket or a loopback address).
  bool isLocalPeer() const;

  int socket() const { return fd_; }
  bool isOpen() const { return state_.load() == 2; }
  const FrameHeader& header() const { return header_; }
  int code() const { return header_.code; }
  xBuffer& buffer() { return buffer_; }

  // The reply status ("%04X%d% -255s"), reset before each request.
  void resetStatus() { status_ = clearStatus(); }
  void setStatus(const ReplyStatus& s) { status_ = formatStatus(s); }
  const std::string& status() const { return status_; }

  bool replyDue = false;

  // A send that cannot go on for this long ends the connection (0: wait for ever), so that a peer
  // that stopped reading cannot hold up the threads that push to it.
  bool setSendTimeout(int seconds);

  // Requests declaring a longer payload are refused (the payload is never read).
  void setMaxPayload(uint32_t bytes) { maxPayload_ = bytes; }
  static constexpr uint32_t kDefaultMaxPayload = 64u << 20;
  // A frame begun must arrive whole within `ms` (and a second more for every 256 KiB it declares);
  // 0: no limit.
  void setFrameTimeout(int ms) { frameTimeoutMs_ = ms; }

  // A request that another reader (the server's waiting room) has read: header and payload.
  void setRequest(const FrameHeader& header, std::string payload);

private:
  friend class xwriter;
  using Clock = std::chrono::steady_clock;
  enum class Drain { Done, Waiting, Ended };

  bool endConnection();
  // `due`: the frame's deadline (none: wait as long as the peer needs).
  bool recvExact(char* out, std::size_t n, std::optional<Clock::time_point> due);
  bool frameLate();
  bool shutdownSocket();
  bool sendWaiting(std::string_view bytes);           // without a writer, under outMutex_
  bool queue(std::string_view bytes, bool own);
  Drain drainLocked();                                // under outMutex_: what the socket takes now
  void endLocked();                                   // under outMutex_
  bool expiredLocked(Clock::time_point now) const;    // under outMutex_

  int fd_;
  std::atomic<int> state_;  // 2 open, 1 closed
  FrameHeader header_;
  xBuffer buffer_;
  std::string status_;
  uint32_t maxPayload_ = kDefaultMaxPayload;
  int sendTimeoutSeconds_ = 0;
  int frameTimeoutMs_ = 0;
  std::optional<Clock::time_point> frameDue_;  // of the frame being read

  // Frames to one connection never interleave: every send is made under this lock.
  std::mutex outMutex_;
  std::condition_variable drained_;
  std::deque<std::string> out_;    // frames not yet taken by the socket
  std::size_t outFront_ = 0;       // bytes of the first frame already sent
  std::size_t outBytes_ = 0;
  bool backlogged_ = false;
  Clock::time_point backlogSince_;
  xwriter* writer_ = nullptr;
  std::size_t queueLimit_ = 0;
};

// The user slot: the connection with everything known about its client.
// The names and the network folder are written by the connection's own thread under
// `identityMutex()` and read by other threads (lists, messages, workstation checks) as a copy
// through `identity()`; the own thread reads its fields directly.
class xsrvuser : public xsrvclient {
public:
  explicit xsrvuser(int socket) : xsrvclient(socket, SrvUser) {}

  struct Identity {
    bool loggedIn = false;
    std::string userName, workstation, workstationGuid, netFolder;
    std::string databaseGuid;  // the enterprise open on the connection, empty when none
  };
  Identity identity() const;
  std::mutex& identityMutex() const { return identity_; }

  std::atomic<bool> loggedIn{false};
  bool sameMachine = false;
  std::string userName;         // as the users table spells it once logged in; up to 255 characters
  std::string userGuid;         // of the user logged in (38 characters), empty before
  std::string password;         // kept only while the log-in is checked; never logged
  std::string workstation;      // up to 15 characters
  std::string workstationGuid;  // 38 characters
  std::string databaseGuid;     // 38 characters
  // Server-part folder as seen on the server, its container, the same as seen from workstations,
  // its container.
  std::string localFolder, localContainer, netFolder, netContainer;
  int slot = -1;
  uint64_t owner = 0;  // identity of the connection's thread, the owner of its named locks

  // Clears the password as soon as the check no longer needs it.
  void wipePassword();

private:
  mutable std::mutex identity_;
};

}  // namespace zorv
