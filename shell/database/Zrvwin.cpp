/*
 * Implements a blocking IPv4 stream client on POSIX sockets and reports failures under Winsock
 * error numbers. Connect opens the socket; Receive then collects bytes in buffer_, of which the
 * first held_ are unread, and ReadExact and ReadStream take them from the front. SendText and
 * SendWithStream write directly to the socket. A socket error sets errorState_, which makes
 * Active() false until Disconnect or a new Connect clears it, and Disconnect also discards unread
 * bytes.
 */
#include "Zrvwin.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/base/codepage.h"
#include "texts.h"

namespace zorv {

namespace {

struct WsaText {
  int number;
  const char* text;  // UTF-8
};
// The texts are UTF-8 and pass through W before use. Numbers not listed here give a message with
// an empty second line.
constexpr WsaText kWsaTexts[] = {
    {10004, "Interrupted system call."}, {10009, "Bad file number."}, {10013, "Access denied."},
    {10014, "Bad address."}, {10022, "Invalid argument."}, {10024, "Too many open files."},
    {10035, "Operation would block. "}, {10036, "Operation now in progress."},
    {10037, "Operation already in progress."}, {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."}, {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."}, {10042, "Bad protocol option."},
    {10043, "Protocol not supported."}, {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."}, {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."}, {10048, "Address already in use."},
    {10049, "Can't assign requested address."}, {10050, "Network is down."},
    {10051, "Network is unreachable."}, {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."}, {10054, "Соединение прервано сервером"},
    {10055, "No buffer space available."}, {10056, "Socket is already connected."},
    {10057, "Socket is not connected."}, {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, can't splice."}, {10060, "Connection timed out."},
    {10061, "Соединение не установлено."}, {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."}, {10064, "Host is down."}, {10065, "No route to host."},
    {10066, "Directory not empty"}, {10067, "Too many processes."}, {10068, "Too many users."},
    {10069, "Disk Quota Exceeded."}, {10070, "Stale NFS file handle."},
    {10071, "Too many levels of remote in path."}, {10091, "Network subsystem is unavailable."},
    {10092, "WINSOCK DLL Version out of range."}, {10093, "Winsock not loaded yet."},
    {11001, "Компьютер указаный как сервер не найден в сети."},
    {11002, "Non-authoritative response (try again or check DNS setup)."},
    {11003, "Non-recoverable errors: FORMERR, REFUSED, NOTIMP."},
    {11004, "Valid name, no data record (check DNS setup)."},
};

// Name-lookup failures travel as negative numbers (the resolver's codes negated).
constexpr int kLookupBase = -100000;

}  // namespace

int WsaNumberOfErrno(int err) {
  if (err <= kLookupBase) {
    switch (err - kLookupBase) {
      case -EAI_AGAIN: return 11002;
      case -EAI_FAIL: return 11003;
      case -EAI_NODATA: return 11004;
      default: return 11001;
    }
  }
  switch (err) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case EWOULDBLOCK: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET:
    case EPIPE: return 10054;  // the peer is gone
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    // An errno without a counterpart is passed through unchanged. ENOMEM, 12 on Linux, thus
    // appears as number 12 with no text, as the table starts at 10004.
    default: return err;
  }
}

std::string SocketErrorMessage(int n) {
  std::string text;
  for (const auto& t : kWsaTexts)
    if (t.number == n) text = W(t.text);
  return W("Ошибка соединения №") + std::to_string(n) + "\r\n" + text;
}

EZrvSDESocketError SocketError(int n) { return EZrvSDESocketError(n, SocketErrorMessage(n)); }

// ---- TZrvSDE -------------------------------------------------------------------------------------

TZrvSDE::~TZrvSDE() {
  if (socket_ >= 0) ::close(socket_);
}

// After an error the descriptor may still be open, so both conditions are needed.
bool TZrvSDE::Active() const { return !errorState_ && socket_ >= 0; }

void TZrvSDE::CloseSocket() {
  int s = socket_;
  // The field is reset before closing, so the object no longer refers to a descriptor number that
  // the system may hand out again.
  socket_ = -1;
  if (s >= 0) ::close(s);
  errorState_ = false;
}

// ---- TZrvSDESocket -------------------------------------------------------------------------------

void TZrvSDESocket::DoStatus(const std::string& text) {
  if (!OnStatus) return;
  try {
    OnStatus(*this, text);
  } catch (const EZrvSDESocketError& e) {
    // Socket errors keep their type and number, so callers that catch them by number still work;
    // other exceptions from the handler become EZrvSDEException.
    throw EZrvSDESocketError(e.Number(), std::string(e.what()) + " occurred in user's OnStatus Event.");
  } catch (const std::exception& e) {
    throw EZrvSDEException(std::string(e.what()) + " occurred in user's OnStatus Event.");
  }
}

void TZrvSDESocket::CreateSocket(int type) {
  // SOCK_CLOEXEC keeps the descriptor out of programs started with exec.
  int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (s < 0) throw EZrvSDEInvalidSocket("Cannot allocate socket.");
  socket_ = s;
}

void TZrvSDESocket::RaiseSocketError(int err) {
  // Marks the connection unusable but normally leaves the descriptor open for Disconnect or the
  // next Connect to close. Only 10058, a socket already shut down, is closed at once. This method
  // always ends by throwing.
  errorState_ = true;
  int n = WsaNumberOfErrno(err);
  if (n == 10058) Disconnect();
  throw SocketError(n);
}

void TZrvSDESocket::Disconnect() {
  buffer_.clear();
  held_ = 0;
  if (socket_ >= 0) CloseSocket();
  errorState_ = false;
}

void TZrvSDESocket::Receive() {
  std::size_t capacity = buffer_.size();
  // Grows by one chunk when the free room is less than half of what is held, and shrinks by one
  // when more than two chunks are free. The first comparison must come first: the sizes are
  // unsigned, so the subtraction would wrap for an empty buffer, the state Disconnect leaves.
  if (capacity < held_ + 1 || capacity - held_ - 1 < (held_ + 1) / 2)
    buffer_.resize(capacity + kChunkSize);
  else if (capacity - held_ - 1 > 2 * kChunkSize && capacity - kChunkSize > kChunkSize)
    buffer_.resize(capacity - kChunkSize);
  // One byte stays spare. The room must not be zero, because recv with a zero length returns 0 and
  // would be taken for a closed connection.
  std::size_t room = buffer_.size() - held_ - 1;
  int ready = 1;
  // With a limit of zero or less the poll is skipped, ready stays 1 and recv blocks until
  // something arrives. A failed poll also goes on to recv.
  if (ReceiveTimeoutMs > 0) {
    pollfd waiting{socket_, POLLIN, 0};
    do ready = ::poll(&waiting, 1, ReceiveTimeoutMs);
    while (ready < 0 && errno == EINTR);
  }
  if (ready == 0) {
    // A server that owes a reply and sends nothing must not hold the caller for ever.
    Disconnect();
    // Since the connection is already closed, a late reply cannot be mistaken for the answer to
    // the next request.
    throw SocketError(WsaNumberOfErrno(ETIMEDOUT));
  }
  ssize_t got;
  do {
    got = ::recv(socket_, buffer_.data() + held_, room, 0);
  } while (got < 0 && errno == EINTR);
  // Zero bytes means the peer has closed its side. Disconnect empties the buffer, so an incomplete
  // message received before that is lost.
  if (got == 0) {
    closedGracefully_ = true;
    Disconnect();
    throw EZrvSDEConnClosedGraceful("Connection Closed Gracefully.");
  }
  if (got < 0) RaiseSocketError(errno);
  held_ += std::size_t(got);
  ReportReceived(held_);
}

std::string TZrvSDESocket::ReadExact(std::size_t count) {
  if (!Active()) throw EZrvSDEClosedSocket("Socket is closed, cannot read");
  // A count of zero means one receive of whatever comes: the bytes stay in the buffer for later
  // reads and an empty string is returned.
  if (count == 0) {
    Receive();
    return {};
  }
  while (held_ < count) Receive();
  std::string out = buffer_.substr(0, count);
  // The rest moves to the front, where Receive appends. With 10 bytes held and 4 requested, 6 move
  // down and held_ becomes 6. memmove is needed because the ranges can overlap.
  std::memmove(buffer_.data(), buffer_.data() + count, held_ - count);
  held_ -= count;
  return out;
}

void TZrvSDESocket::ReadStream(std::string& stream, std::size_t count) {
  stream.clear();
  // The progress handler gets the total first, then the running position after each piece, and
  // finally three zeros as the end mark. If a read throws, the end mark is not sent.
  if (OnReadProgress) OnReadProgress(*this, 0, int64_t(count), 0);
  while (stream.size() < count) {
    // Grows with what arrives, never with what the peer declared.
    stream += ReadExact(std::min(kChunkSize, count - stream.size()));
    if (OnReadProgress) OnReadProgress(*this, 0, 0, int64_t(stream.size()));
  }
  if (OnReadProgress) OnReadProgress(*this, 0, 0, 0);
}

std::size_t TZrvSDESocket::SendText(std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (!Active()) throw EZrvSDEClosedSocket("Socket is closed, cannot write");
  std::size_t sent = 0, last = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a process-ending SIGPIPE;
    // it is then reported as 10054.
    ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      closedGracefully_ = true;
      Disconnect();
      throw EZrvSDEConnClosedGraceful("Connection Closed Gracefully.");
    }
    if (n < 0) RaiseSocketError(errno);
    last = std::size_t(n);
    sent += last;
  }
  // Returns the size of the last send, not the total: 1000 bytes taken as 600 and 400 give 400. A
  // nonzero result still means that everything was handed to the system.
  return last;
}

std::size_t TZrvSDESocket::SendWithStream(std::string_view header, std::string_view stream) {
  // An empty header stops the call before any of the stream is sent. The result counts stream
  // bytes only, so a header sent with an empty stream returns 0 as well.
  if (SendText(header) == 0) return 0;
  if (OnWriteProgress) OnWriteProgress(*this, 0, int64_t(stream.size()), 0);
  std::size_t pos = 0;
  while (pos < stream.size()) {
    std::size_t piece = std::min(kChunkSize, stream.size() - pos);
    SendText(stream.substr(pos, piece));
    pos += piece;
    if (OnWriteProgress) OnWriteProgress(*this, 0, 0, int64_t(pos));
  }
  if (OnWriteProgress) OnWriteProgress(*this, 0, 0, 0);
  return pos;
}

bool TZrvSDESocket::WaitForData(int ms) {
  // Bytes already buffered must be checked first, because poll sees only what the system still
  // holds.
  if (held_ > 0) return true;
  if (socket_ < 0) return false;
  pollfd p{socket_, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, ms < 0 ? -1 : ms);
  } while (r < 0 && errno == EINTR);
  // A hang-up or error counts as data so that the caller goes on to read and gets the actual
  // failure there. Timeout and a failed poll both give false.
  return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

// ---- TZrvSDEClient -------------------------------------------------------------------------------

TZrvSDEClient::~TZrvSDEClient() {
  try {
    // Run here, while OnStatus is still set, so the handler hears of the closing; no exception may
    // leave a destructor.
    Disconnect();
  } catch (...) {
  }
  OnStatus = nullptr;
}

void TZrvSDEClient::SetUser(std::string_view user) { user_ = base::upper1251(user); }

uint32_t TZrvSDEClient::ResolveHost(const std::string& name) {
  if (base::equalNoCase1251(name, "LOCALHOST")) {
    resolved_ = "127.0.0.1";
    return htonl(INADDR_LOOPBACK);
  }
  // Four dot-separated decimal numbers: the low byte of each, in order, without a lookup.
  std::vector<std::string_view> parts;
  std::string_view rest = name;
  for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1))
    parts.push_back(rest.substr(0, dot));
  parts.push_back(rest);
  if (parts.size() == 4) {
    uint8_t bytes[4];
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
      long v = 0;
      auto r = std::from_chars(parts[i].data(), parts[i].data() + parts[i].size(), v);
      ok = !parts[i].empty() && r.ec == std::errc{} && r.ptr == parts[i].data() + parts[i].size();
      bytes[i] = uint8_t(v & 0xFF);
    }
    if (ok) {
      uint32_t addr;
      // The bytes are copied in written order, which is already network order, so no htonl is
      // needed.
      std::memcpy(&addr, bytes, 4);
      char text[INET_ADDRSTRLEN];
      resolved_ = inet_ntop(AF_INET, &addr, text, sizeof text);
      return addr;
    }
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &res);
  if (rc != 0 || !res) {
    if (res) ::freeaddrinfo(res);
    throw SocketError(WsaNumberOfErrno(kLookupBase + rc));
  }
  // Takes the first address found and copies it out before the list is freed.
  uint32_t addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(res);
  char text[INET_ADDRSTRLEN];
  resolved_ = inet_ntop(AF_INET, &addr, text, sizeof text);
  return addr;
}

void TZrvSDEClient::Connect() {
  // Tested outside the try block, so a second Connect raises without the catch below tearing down
  // the live connection.
  if (Active()) throw EZrvSDEAlreadyConnected("Already connected.");
  try {
    DoStatus("Connecting to " + Host);
    buffer_.assign(kChunkSize, '\0');
    held_ = 0;
    if (socket_ >= 0) CloseSocket();  // a socket left in the error state
    CreateSocket(SOCK_STREAM);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(Port));
    // The socket already exists when the name is looked up; if the lookup throws, the catch below
    // closes it.
    sa.sin_addr.s_addr = ResolveHost(Host);
    int rc;
    do {
      rc = ::connect(socket_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) RaiseSocketError(errno);
    DoStatus("Socket Connected");
    closedGracefully_ = false;
  } catch (...) {
    // Also reached when an OnStatus handler throws, even after the connection is made, so a failed
    // Connect leaves no open socket behind.
    Disconnect();
    throw;
  }
}

void TZrvSDEClient::Disconnect() {
  // Exceptions from the status handler are swallowed so that the socket is closed whatever the
  // handler does. Connect relies on this to rethrow its own error.
  try {
    DoStatus("Disconnecting");
  } catch (...) {
  }
  resolved_.clear();
  TZrvSDESocket::Disconnect();
  try {
    DoStatus("Disconnected");
  } catch (...) {
  }
}

}  // namespace zorv
