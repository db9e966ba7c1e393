// The blocking TCP client under the server connection: a socket with a receive buffer,
// exact-length reads, whole-buffer sends, progress events and the Windows Sockets error texts
// (errors carry the Windows Sockets numbers the shell's handlers switch on). Nothing here starts
// a thread; every call blocks on the caller's thread.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorv {

class EZrvSDEException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
class EZrvSDESocketError : public EZrvSDEException {
public:
  EZrvSDESocketError(int number, const std::string& message) : EZrvSDEException(message), number_(number) {}
  int Number() const { return number_; }

private:
  int number_;
};
class EZrvSDEClosedSocket : public EZrvSDEException {
public:
  using EZrvSDEException::EZrvSDEException;
};
class EZrvSDEInvalidSocket : public EZrvSDEException {
public:
  using EZrvSDEException::EZrvSDEException;
};
class EZrvSDEConnClosedGraceful : public EZrvSDEException {
public:
  using EZrvSDEException::EZrvSDEException;
};
class EZrvSDEAlreadyConnected : public EZrvSDEException {
public:
  using EZrvSDEException::EZrvSDEException;
};

// The Windows Sockets number of a system error number (errno or a name-lookup failure).
int WsaNumberOfErrno(int err);
// "Ошибка соединения №" + number + CR LF + the number's text.
std::string SocketErrorMessage(int wsaNumber);
// An EZrvSDESocketError for a Windows Sockets number.
EZrvSDESocketError SocketError(int wsaNumber);

enum class TxProgressStatus { psXStart, psXProgress, psXEnd };

class TZrvSDE {
public:
  TZrvSDE() = default;
  virtual ~TZrvSDE();
  TZrvSDE(const TZrvSDE&) = delete;
  TZrvSDE& operator=(const TZrvSDE&) = delete;

  int Port = 0;
  int SocketHandle() const { return socket_; }
  virtual bool Active() const;

protected:
  virtual void CloseSocket();
  int socket_ = -1;
  bool errorState_ = false;
};

class TZrvSDESocket : public TZrvSDE {
public:
  static constexpr std::size_t kChunkSize = 8192;

  std::function<void(TZrvSDESocket&, const std::string&)> OnStatus;
  std::function<void(TZrvSDESocket&, int64_t min, int64_t max, int64_t position)> OnReadProgress, OnWriteProgress;
  std::function<void(TZrvSDESocket&, TxProgressStatus, int64_t min, int64_t max, int64_t position)> OnServerProgress;

  virtual void Disconnect();
  // Receives until `count` bytes are held and takes them; with 0 performs exactly one receive.
  virtual std::string ReadExact(std::size_t count);
  // Reads `count` bytes into `stream` (replacing it), firing OnReadProgress.
  void ReadStream(std::string& stream, std::size_t count);
  // Sends every byte; returns the count of the last send (0 for an empty text).
  std::size_t SendText(std::string_view bytes);
  // Sends the header, then the stream in pieces of at most 8192 bytes; returns the stream bytes sent.
  std::size_t SendWithStream(std::string_view header, std::string_view stream);
  // True when bytes are held or arrive within `ms` milliseconds (-1: wait without limit).
  bool WaitForData(int ms);
  // A receive that sees no byte for this long fails with Windows Sockets error 10060 and closes
  // the socket (0: wait without limit).
  int ReceiveTimeoutMs = 0;
  bool ClosedGracefully() const { return closedGracefully_; }

protected:
  void DoStatus(const std::string& text);
  void CreateSocket(int type);
  virtual void ReportReceived(std::size_t count) { (void)count; }
  void Receive();
  [[noreturn]] void RaiseSocketError(int err);

  std::string buffer_;  // capacity = size()
  std::size_t held_ = 0;
  bool closedGracefully_ = false;
};

class TZrvSDEClient : public TZrvSDESocket {
public:
  ~TZrvSDEClient() override;

  std::string Host;
  const std::string& User() const { return user_; }
  void SetUser(std::string_view user);  // stored upper-cased
  std::string Password;
  const std::string& ResolvedAddress() const { return resolved_; }
  std::string UserGuid;

  virtual void Connect();
  void Disconnect() override;
  // "LOCALHOST" and dotted quads without a lookup, else the system's resolver; the address in
  // network byte order.
  uint32_t ResolveHost(const std::string& name);

private:
  std::string user_;
  std::string resolved_;
};

}  // namespace zorv
