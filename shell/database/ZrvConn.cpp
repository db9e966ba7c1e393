/*
 * Runs the desktop's connection to the database server: opening and log-in, requests with their
 * replies, and the pushes the server sends unasked. Most requests go through ClientXmit or
 * ClientStreamSendReceive, which send one frame and let ReadReply read on, handling pushes and
 * dropping stale replies, until the right reply is in replyStream_; StatusChecked or
 * CheckReplyStatus then strips the status. The lock io_ keeps a request and its reply together and
 * is taken again by nested calls on the same thread. Between requests a timer polls for pushes.
 * Errors go to OnError when it is set and are thrown as BExcept otherwise.
 */
#include "ZrvConn.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>

#include "platform/base/codepage.h"
#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "platform/base/text.h"
#include "server/protocol/protocol.h"
#include "texts.h"

namespace zorv {

namespace {

// A flooding server cannot hold the desktop in one poll.
constexpr int kPushesPerPoll = 200;

// Guards the three process-wide values below. QueryServerPartPath takes it while holding io_, so
// code that holds it must not go on to take io_, or two threads could block each other.
std::mutex gUnitMutex;
std::string gServerPartFolder;  // the server-part folder last read by 2035
// Neither pointer is owned; the destructor of a connection resets the one that points to it.
TZrvConnection* gWork = nullptr;
TZrvConnection* gSystem = nullptr;

// The whole trimmed text must be a number: " 42 " gives 42, while "12a", "+5", an empty text and a
// number too large for 64 bits give nothing.
std::optional<int64_t> Decimal(std::string_view s) {
  std::string t = base::trimmed(s);
  int64_t v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || r.ec != std::errc{} || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

// "yyyymmdd" of the day this client was built.
std::string BuildDate() {
  static const std::string date = [] {
    const char* d = __DATE__;  // "Mmm dd yyyy"
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int m = 1;
    for (int i = 0; i < 12; ++i)
      if (std::string_view(d, 3) == months[i]) m = i + 1;
    // __DATE__ pads a one-digit day with a blank: "Jan  5 2024" gives 0 * 10 + 5, so the result is
    // "20240105".
    int day = (d[4] == ' ' ? 0 : d[4] - '0') * 10 + (d[5] - '0');
    char b[8];
    // The remainders keep each number to two digits, so that four digits and the closing NUL fit
    // into the buffer.
    std::snprintf(b, sizeof b, "%02d%02d", m % 100, day % 100);
    return std::string(d + 7, 4) + b;
  }();
  return date;
}

// How long a request waits for its reply: the setting "ReplyTimeout" (seconds) of the shell's key,
// the user's value before the machine's; five minutes when neither is set.
int ReplyTimeoutSetting() {
  constexpr std::string_view kKey = "SOFTWARE\\ZORV\\Zorv5\\34", kValue = "ReplyTimeout";
  for (base::Hive h : {base::Hive::CurrentUser, base::Hive::LocalMachine}) {
    auto v = base::registry(h).getString(kKey, kValue);
    // A text that is no number or lies outside 1 to 86400 is passed over, and the search goes on
    // with the DWORD value and then the next hive. The upper limit also keeps the later conversion
    // to milliseconds within an int.
    if (auto n = v ? Decimal(*v) : std::nullopt; n && *n > 0 && *n <= 24 * 3600) return int(*n);
    if (auto d = base::registry(h).getDword(kKey, kValue); d && *d > 0 && *d <= 24 * 3600) return int(*d);
  }
  return 300;
}

// Counts a request waiting for its reply for as long as it waits.
struct Waiting {
  // The count is needed besides the lock: io_ can be taken again by the thread that holds it, so a
  // timer firing below a message box would get the lock, and only waiting_ > 0 keeps Poll from
  // reading the frames of the running request.
  explicit Waiting(int& n) : n_(n) { ++n_; }
  ~Waiting() { --n_; }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
  int& n_;
};

// Replies of requests that get none from the server.
bool RequestHasReply(int code) {
  // Xmit asks this before it counts an unawaited request as owed. Counting a request that gets no
  // reply would make ReadReply throw away the next real reply with that code.
  return (code != cmd::Logout && code != cmd::MessageToAll && code <= 3000) || code == cmd::ScriptProcedure;
}

}  // namespace

// Message boxes of unhandled pushes go through one replaceable routine (the shell sets it).
std::function<void(const std::string&)>& ConnectionMessageBox() {
  // Until a routine is set, the text goes to the error stream, converted from Windows-1251 to
  // UTF-8. The reference returned is the stored routine itself, so assigning to it replaces the
  // box for the whole process.
  static std::function<void(const std::string&)> box = [](const std::string& text) {
    std::cerr << base::cp1251ToUtf8(text) << std::endl;
  };
  return box;
}

// Both pointers change under one lock, but each getter locks for itself, so two calls in a row may
// straddle a change.
void SetGlobalConnections(TZrvConnection* work, TZrvConnection* system) {
  std::lock_guard unit(gUnitMutex);
  gWork = work;
  gSystem = system;
}

void ClearGlobalConnections() { SetGlobalConnections(nullptr, nullptr); }

TZrvConnection* GlobalWorkConnection() {
  std::lock_guard unit(gUnitMutex);
  return gWork;
}

TZrvConnection* GlobalSystemConnection() {
  std::lock_guard unit(gUnitMutex);
  return gSystem;
}

// Made on the first call and kept for the life of the process, so every connection of this process
// logs in with the same value.
const std::string& TZrvConnection::WorkstationGuid() {
  static const std::string guid = base::Guid::create().text();
  return guid;
}

// The name is cut to kWorkstationNameSize and then padded to kFieldSize, because requests carry it
// as a field of fixed width.
std::string TZrvConnection::WorkstationField() {
  std::string name;
  try {
    name = base::computerName().substr(0, kWorkstationNameSize);
  } catch (const std::exception& e) {
    throw BExcept::CreateFrom("GetMachineID", e);
  }
  return padRight(name, kFieldSize);
}

// Only sets defaults and starts the poll; nothing is connected until SetActive(true). The timeout
// setting is read once here, so a later change of it reaches new connections only.
TZrvConnection::TZrvConnection(bool administratorMode) : adminMode_(administratorMode) {
  Host = "127.0.0.1";
  Port = 2000;
  ReceiveTimeoutMs = ReplyTimeoutSetting() * 1000;
  StartPollTimer();
}

TZrvConnection::~TZrvConnection() {
  // The timer goes first, so that no poll starts while the rest is taken down.
  timer_.reset();
  {
    std::lock_guard unit(gUnitMutex);
    if (gWork == this) gWork = nullptr;
    if (gSystem == this) gSystem = nullptr;
  }
  // Tables are closed while requests can still be sent, and only then is the log-out sent and the
  // socket closed. A destructor must not throw, so errors end here.
  try {
    CloseTables();
    SetActive(false);
  } catch (...) {
  }
  std::vector<TZrvConnectionClient*> clients;
  {
    std::lock_guard lock(io_);
    // The list is emptied under the lock and the clients are called after it, so a client that
    // removes itself meanwhile does not disturb the loop.
    clients.swap(clients_);
  }
  for (auto* c : clients) c->ConnectionDestroyed(*this);
}

void TZrvConnection::StartPollTimer() {
  // The poll runs on the thread that made the connection, when that thread has an event loop.
  if (!QCoreApplication::instance() || !QThread::currentThread()->eventDispatcher()) return;
  // Without a timer, pushes are handled only while a request or FillReadStream is reading.
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(1000);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { Poll(); });
  timer_->start();
}

// ---- Bound components ------------------------------------------------------------------------------

void TZrvConnection::AddClient(TZrvConnectionClient* client) {
  std::lock_guard lock(io_);
  // A client added twice is kept once, so CloseTables calls it once.
  if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) clients_.push_back(client);
}

void TZrvConnection::RemoveClient(TZrvConnectionClient* client) {
  std::lock_guard lock(io_);
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

void TZrvConnection::CloseTables() {
  std::vector<TZrvConnectionClient*> clients;
  {
    std::lock_guard lock(io_);
    // The loop runs over a copy, because a client may add or remove itself while it closes its
    // tables.
    clients = clients_;
  }
  for (auto* c : clients) c->ConnectionCloseTables(*this);
}

// ---- State -----------------------------------------------------------------------------------------

void TZrvConnection::MarkClosed() {
  // Drops the connection without telling the server, for use after errors and server-side closes.
  // An orderly close calls Logout first.
  loggedIn_ = false;
  Disconnect();
}

// Opens and logs in, or logs out and closes. A refused log-in does not throw or call the error
// road: it closes the socket and leaves the reason in errMessage_, so callers must check Active()
// afterwards.
void TZrvConnection::SetActive(bool value) {
  std::lock_guard lock(io_);
  errMessage_.clear();
  if (value == Active()) {
    // A socket left in the error state is released, so that the next open starts clean.
    if (!value && socket_ >= 0) MarkClosed();
    return;
  }
  if (!value && loggedIn_) {
    // The log-out is only a courtesy to the server; a failure must not stop the close that
    // follows.
    try {
      Logout();
    } catch (...) {
    }
  }
  try {
    // Compares the host by name, ignoring case. The result decides which pair of paths
    // zs_GetDataBasesPath puts into paths_[3] and paths_[4], and the "Y" or "N" sent by
    // zs_OpenDataBase.
    sameMachine_ = base::equalNoCase1251(Host, base::computerName());
  } catch (...) {
    sameMachine_ = false;
  }
  if (value) {
    try {
      Connect();
      std::string refusal;
      if (!Login(&refusal)) {
        MarkClosed();
        errMessage_ = refusal.empty() ? W("Login не принят сервером") : refusal;
      }
    } catch (const std::exception& e) {
      MarkClosed();
      HandleError("SetActive", e);
    }
    return;
  }
  // Everything that belonged to the session is dropped with it. The owed counts must go too, since
  // replies from the old socket cannot arrive on a new one and the counts would swallow good
  // replies there.
  MarkClosed();
  UserGuid.clear();
  for (auto& p : paths_) p.clear();
  openDatabase_.clear();
  owed_.clear();
}

// ---- Error road ------------------------------------------------------------------------------------

void TZrvConnection::TellError(TDataBaseType type, uint32_t code, const std::string& source,
                               const std::string& message) {
  // Callers check that OnError is set before they come here; calling an empty std::function would
  // throw.
  ++errorsReported_;
  OnError(*this, type, code, source, message);
}

// Returns normally when OnError has taken the error, so the caller must leave with its own failure
// value after the call.
void TZrvConnection::RaiseError(const std::string& source, uint32_t code, const std::string& message) {
  if (OnError) {
    TellError(DataBaseType, code, source, message);
    return;
  }
  throw BExcept::CreateCode(source, code, message);
}

// Brings any exception into the form of a BExcept, then reports or throws it. One that is a
// BExcept already keeps its code and source, so an error that climbs through several of these
// handlers still names the place where it began. Like RaiseError, it returns when OnError is set.
void TZrvConnection::HandleError(const std::string& source, const std::exception& e) {
  BExcept b;
  if (auto* be = dynamic_cast<const BExcept*>(&e))
    b = *be;
  else if (auto* se = dynamic_cast<const EZrvSDESocketError*>(&e))
    b = BExcept::CreateCode("TZrvConnection." + source, uint32_t(se->Number()), se->what());
  else if (source != "SetActive" && dynamic_cast<const EZrvSDEConnClosedGraceful*>(&e))
    // The server closed the connection in the middle of a request: it has gone away, as when it
    // resets the connection. (A log-in it closes is refused, no more.)
    b = BExcept::CreateCode("TZrvConnection." + source, 10054, SocketErrorMessage(10054));
  else
    b = BExcept::CreateFrom("TZrvConnection." + source, e);
  if (OnError) {
    TellError(DataBaseType, b.Code, b.Source, b.Message);
    return;
  }
  throw b;
}

// ---- Transport -------------------------------------------------------------------------------------

std::string TZrvConnection::ClientXmit(std::string_view code, std::string_view payload, bool wait) {
  int c = -1;
  auto r = std::from_chars(code.data(), code.data() + code.size(), c);
  // The code must be exactly four characters that read as a number to the last one: "0042" is sent
  // as 42, while "42" and "42ab" are refused before anything is sent.
  if (code.size() != 4 || r.ec != std::errc{} || r.ptr != code.data() + code.size()) {
    RaiseError("ClientXmit(" + std::string(code) + ")", errc::ConvertError, W("Ошибка преобразования типаов"));
    return {};
  }
  return ClientXmit(c, payload, wait);
}

std::string TZrvConnection::ClientXmit(int code, std::string_view payload, bool wait) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d", code);
  return Xmit(code, payload, wait, "ClientXmit(" + std::string(name) + ")");
}

// Sends one request and, with `wait`, returns its reply with the status still in front. An empty
// result stands for a failed send, a lost connection, an empty reply or a request not waited for;
// StatusChecked therefore treats it as failed.
std::string TZrvConnection::Xmit(int code, std::string_view payload, bool wait, const std::string& source) {
  std::lock_guard lock(io_);
  if (!Active()) {
    RaiseError(source, errc::NoConnection, W("Нет соединения с сервером базы данных"));
    return {};
  }
  try {
    SendText(formatClientHeader(uint32_t(payload.size()), code, session_).append(payload));
  } catch (const std::exception& e) {
    // Part of the frame may have gone out, after which the next header would be read as the rest
    // of this payload, so the socket is not used again.
    MarkClosed();
    HandleError("ClientXmit", e);
    return {};
  }
  if (!wait) {
    // The reply will still arrive, ahead of those to later requests. The count lets ReadReply
    // recognise and drop it.
    if (RequestHasReply(code)) ++owed_[code];
    return {};
  }
  Waiting w(waiting_);
  if (ReadReply(false, code) > 0) return replyStream_;
  return {};
}

// Sends header and stream and returns the reply. Nothing comes back on an error, on a send that
// fell short and also on an empty reply.
std::optional<std::string> TZrvConnection::ClientStreamSendReceive(int code, std::string_view stream) {
  std::lock_guard lock(io_);
  try {
    if (!Active()) {
      RaiseError("ClientStreamSendReceive", errc::NoConnection, W("Нет соединения с сервером базы данных"));
      return std::nullopt;
    }
    std::size_t sent = SendWithStream(formatClientHeader(uint32_t(stream.size()), code, session_), stream);
    if (Active() && sent == stream.size()) {
      Waiting w(waiting_);
      replyStream_.clear();
      if (ReadReply(false, code) > 0) return replyStream_;
    }
  } catch (const std::exception& e) {
    // A BExcept comes from RaiseError or ReadReply, which have already settled whether the
    // connection stays open. Other exceptions leave the state of the stream unknown, so the socket
    // is closed.
    if (!dynamic_cast<const BExcept*>(&e)) MarkClosed();
    HandleError("ClientStreamSendReceive", e);
  }
  return std::nullopt;
}

// Code 0 names no request, so ReadReply accepts any reply that is not owed. A single-message read
// returns 0 at once when nothing has come in by the end of its short wait.
int TZrvConnection::FillReadStream(bool singleMessage) {
  std::lock_guard lock(io_);
  if (singleMessage) return ReadReply(true, 0);
  Waiting w(waiting_);
  return ReadReply(false, 0);
}

void TZrvConnection::Poll() {
  std::unique_lock lock(io_, std::try_to_lock);
  // A request is running (on another thread, or on this one below a message box): it handles the
  // pushes, and the frames on the way are its own.
  if (!lock.owns_lock() || !Active() || waiting_ > 0) return;
  try {
    ReadReply(true, 0);
  } catch (const std::exception& e) {
    // Raised by the error road when nobody took the error: a poll has no caller, so it is shown.
    ConnectionMessageBox()(e.what());
  }
}

// Handles a push that is in replyStream_; false when the code is no push.
bool TZrvConnection::HandlePush(int code) {
  const std::string& body = replyStream_;
  switch (code) {
    case push::Stream:
      if (!body.empty() && OnServerStream) OnServerStream(*this, body);
      return true;
    case push::Message:
      if (!body.empty()) {
        // The text is cut at its first NUL and copied out of replyStream_, which the next frame
        // read clears.
        std::string text(textUpToNul(body));
        if (OnServerMessage)
          OnServerMessage(*this, text);
        else
          ConnectionMessageBox()(W("Процедура OnServerMessage не установлена!\r") + text);
      }
      return true;
    case push::KeepAlive:
      if (OnSocketResetIDLE) OnSocketResetIDLE(*this);
      return true;
    case push::Error:
      if (!body.empty()) {
        if (OnError) {
          TellError(DataBaseType, errc::BrokerError, W("Сообщение об ошибке от брокера базы"), body);
        } else {
          ConnectionMessageBox()(W("Сообщение об ошибке от брокера базы\r") + body);
        }
      }
      return true;
    case push::Progress:
      // The body starts with three numbers of eight hex digits each, 24 characters in all;
      // "000000FF" in one of them gives 255. A shorter body is ignored but still counts as a
      // handled push.
      if (body.size() >= 24 && OnServerProgress) {
        auto hex = [&](std::size_t at) {
          uint32_t v = 0;
          std::from_chars(body.data() + at, body.data() + at + 8, v, 16);
          return int64_t(v);
        };
        OnServerProgress(*this, TxProgressStatus::psXProgress, hex(0), hex(8), hex(16));
      }
      return true;
    case push::Callback1:
      // The first ten characters are a number and the rest is text: "0000000100Load" passes "Load"
      // and 100. A number that does not read becomes 0.
      if (!body.empty() && ProgressStart)
        ProgressStart(body.size() > 10 ? body.substr(10) : std::string(), Decimal(body.substr(0, 10)).value_or(0));
      return true;
    case push::Callback2:
      if (!body.empty() && ProgressPosition) ProgressPosition(Decimal(body.substr(0, 10)).value_or(0));
      return true;
    case push::Callback3:
      if (!body.empty() && ProgressCaption) ProgressCaption(body);
      return true;
    case push::Callback4:
      if (ProgressEnd) ProgressEnd();
      return true;
    default:
      return false;
  }
}

// Reads frames until one is the reply wanted, which is left in replyStream_. The result is its
// length, 0 when there is nothing to read or a poll has taken its pushes, and -1 when the server
// closed the connection or an error went to OnError.
int TZrvConnection::ReadReply(bool singleMessage, int expectCode) {
  if (!Active()) return 0;
  if (singleMessage && !WaitForData(1)) return 0;
  int length = 0, polled = 0;
  try {
    for (;;) {
      replyStream_.clear();
      // A frame is a header of fixed size followed by as many bytes as the header states. Both
      // must be read whole, even for frames that are dropped, or the next header would be read
      // from the wrong place.
      std::string head = ReadExact(kHeaderSize);
      auto header = parseHeader(head);
      if (!header) throw EZrvSDEException("Invalid frame header.");
      length = int(header->length);
      if (header->length > 0) ReadStream(replyStream_, header->length);
      int code = header->code;
      if (code == push::Shutdown) {
        if (ShutdownWaitMs > 0) base::sleepMs(uint32_t(ShutdownWaitMs));
        MarkClosed();
        if (OnServerMessage) OnServerMessage(*this, "Server shutdown");
        return -1;
      }
      if (code == push::CutOff) {
        MarkClosed();
        // The throw lands in the catch below and so reaches OnError or the caller. For other
        // database types the connection just ends with -1.
        if (DataBaseType == TDataBaseType::dbtPro)
          throw BExcept::CreateCode("FillReadStream", errc::CutOffByAdmin,
                                    W("Соединение прервано администратором на сервере"));
        return -1;
      }
      if (code >= push::Callback1 && code <= push::Callback4) {
        HandlePush(code);
        continue;
      }
      if (HandlePush(code)) {
        // A poll takes the pushes that have already arrived, not one a second: a procedure's
        // progress and result messages queue up behind its quick answer.
        if (singleMessage && (++polled >= kPushesPerPoll || !WaitForData(0))) return 0;
        continue;
      }
      // A reply. One owed to a request sent without waiting is dropped, as is any reply whose
      // code is not the request's: it belongs to an earlier request.
      auto owed = owed_.find(code);
      // With one reply to code 50 owed and a new request 50 waiting, the first reply 50 finds the
      // count 1, is dropped and removes the entry; the second finds no entry and is returned.
      // Matching by code alone would hand the caller the older answer.
      bool stale = owed != owed_.end() || (expectCode != 0 && code != expectCode);
      if (owed != owed_.end() && --owed->second == 0) owed_.erase(owed);
      if (stale && !singleMessage) continue;
      return length;
    }
  } catch (const std::exception& e) {
    auto* b = dynamic_cast<const BExcept*>(&e);
    // The two broker codes report a refused operation and leave the stream in step, so the
    // connection stays open. After anything else the position in the stream is uncertain.
    if (!b || (b->Code != errc::BrokerCode36 && b->Code != errc::BrokerError)) MarkClosed();
    replyStream_.clear();
    HandleError("FillReadStream", e);
    return -1;
  }
}

// Beware of the sense: true means that there is no usable data, false that the status was clear
// and `reply` now holds the data alone. A reply under four bytes or with an unreadable status
// gives true without any report.
bool TZrvConnection::CheckReplyStatus(std::string& reply, ReplyStatus* refused) {
  if (reply.size() < 4) return true;
  ReplyBody body = parseReplyBody(reply);
  if (!body.ok) return true;  // a status that does not read is no success
  // A caller that passes `refused` gets the status to deal with itself, and nothing is reported.
  // Damaged-table statuses are excepted and still take the error road.
  if (body.status.code != 0 && refused && !IsDamagedTableStatus(body.status.code)) {
    *refused = body.status;
    return true;
  }
  if (body.status.code != 0) {
    int level = body.status.level;
    // Levels 0 and 1 are used directly as the database type of the error; any other level falls
    // back to the type of this connection.
    TDataBaseType type = level == 0 || level == 1 ? TDataBaseType(level) : DataBaseType;
    if (OnError) {
      TellError(type, body.status.code, W("Сообщение об ошибке от брокера базы"), body.status.text);
    } else {
      throw BExcept::CreateCode(W("Сообщение об ошибке от брокера базы"), body.status.code,
                                std::to_string(body.status.code) + ": " + body.status.text);
    }
    return true;
  }
  reply = std::move(body.data);
  return false;
}

// The reply data after a clear status, as text up to its first NUL; `failed` tells the rest.
std::string TZrvConnection::StatusChecked(const std::string& reply, bool* failed) {
  // Works on a copy, because CheckReplyStatus replaces its argument. An empty result with `failed`
  // false is a real answer without data, which callers must tell apart from a failure.
  std::string r = reply;
  bool f = reply.empty() || CheckReplyStatus(r);
  if (failed) *failed = f;
  return f ? std::string() : std::string(textUpToNul(r));
}

// ---- Log-in ----------------------------------------------------------------------------------------

bool TZrvConnection::Login(std::string* refusal) {
  // Needs an open socket, which SetActive provides. False with an empty `refusal` means that no
  // reason came from the server, and SetActive then uses its own text. In a normal log-in OnLogin
  // hears of acceptance and of refusal, but not of a failed request.
  std::lock_guard lock(io_);
  loggedIn_ = false;
  if (refusal) refusal->clear();
  UserGuid.clear();
  for (auto& p : paths_) p.clear();
  if (!Active()) return false;
  bool failed = false;
  if (adminMode_) {
    std::string name = base::computerName().substr(0, kWorkstationNameSize);
    // The server's own user is let in as it is; anyone else proves it by the administrator's password.
    std::string data = StatusChecked(
        ClientXmit(cmd::AdminLogin, encodeAdminLoginRequest(name, WorkstationGuid(), Password), true), &failed);
    if (failed) return false;
    if (!data.empty() && data[0] == 'Y') {
      loggedIn_ = true;
      return true;
    }
    if (data.size() > 1 && refusal) *refusal = base::trimmed(data.substr(1));
    Logout();
    return false;
  }
  LoginRequest req{Password, User(), base::computerName().substr(0, kWorkstationNameSize), BuildDate(),
                   WorkstationGuid()};
  std::string data = StatusChecked(ClientXmit(cmd::Login, encodeLoginRequest(req), true), &failed);
  if (failed) return false;
  // A "Y" alone is not enough: when the paths cannot be read, the log-in counts as refused.
  if (!data.empty() && data[0] == 'Y' && zs_GetDataBasesPath()) {
    // The 40 characters after the "Y" hold the value for UserGuid, padded, hence the trim.
    UserGuid = base::trimmed(data.substr(1, 40));
    loggedIn_ = true;
    QueryServerPartPath();
    if (OnLogin) OnLogin(*this, true, std::string());
    return true;
  }
  // A leading "Y" or "N" is cut off, so "NBusy" gives "Busy"; an answer that starts with anything
  // else is shown whole.
  std::string reason = !data.empty() && (data[0] == 'N' || data[0] == 'Y') ? base::trimmed(data.substr(1)) : base::trimmed(data);
  if (refusal) *refusal = reason;
  if (OnLogin) OnLogin(*this, false, data.empty() ? std::string() : base::trimmed(data.substr(1)));
  return false;
}

void TZrvConnection::Logout() {
  std::lock_guard lock(io_);
  if (Active()) {
    std::string payload = User();
    // The user name takes at least ten characters, so a name of five gets five of padding before
    // the workstation field. A longer name is not cut.
    if (payload.size() < 10) payload = padRight(payload, 10);
    payload += WorkstationField();
    ClientXmit(cmd::Logout, payload, false);
  }
  // OnLogout is called even when no connection was open to send the request on. The socket stays
  // open; closing it is left to the caller.
  if (OnLogout) OnLogout(*this);
  loggedIn_ = false;
}

// ---- Requests --------------------------------------------------------------------------------------

bool TZrvConnection::zs_GetDataBasesPath() {
  std::lock_guard lock(io_);
  try {
    auto reply = ClientStreamSendReceive(cmd::DbPaths, "xxx");
    if (!reply || reply->empty()) return false;
    std::string r = *reply;
    if (CheckReplyStatus(r)) return false;
    std::string f[4];
    // Four fields of kFieldSize lie one after another. A reply that ends early leaves the
    // remaining fields empty instead of failing.
    for (int i = 0; i < 4; ++i)
      if (r.size() > std::size_t(i) * kFieldSize) f[i] = base::trimmed(std::string_view(r).substr(i * kFieldSize, kFieldSize));
    paths_[0] = f[0];
    paths_[1] = f[1];
    paths_[2] = f[2];
    // Entries 3 and 4 hold the pair to use from this machine: fields 0 and 1 on the server's own
    // machine, fields 2 and 3 elsewhere. They rest on sameMachine_, so that must be set before
    // this runs.
    paths_[3] = sameMachine_ ? f[0] : f[2];
    paths_[4] = sameMachine_ ? f[1] : f[3];
    replyStream_.clear();
    return true;
  } catch (const std::exception& e) {
    HandleError("zs_GetDataBasesPath", e);
    return false;
  }
}

// Can be called before log-in: without a connection it opens the socket for this one request and
// closes it again on both ways out. A connection that was already open is left open.
std::string TZrvConnection::QueryServerPartPath() {
  std::lock_guard lock(io_);
  bool opened = false;
  std::string folder;
  try {
    if (!Active()) {
      Connect();
      opened = true;
    }
    bool failed = false;
    std::string data = base::trimmed(StatusChecked(ClientXmit(cmd::ServerFolder, WorkstationField(), true), &failed));
    // An empty answer names no folder: nothing is stored.
    if (!failed && !data.empty()) {
      // Callers can append a file name directly: "C:\Srv" is stored as "C:\Srv\".
      if (data.back() != '\\') data += '\\';
      folder = data;
      std::lock_guard unit(gUnitMutex);
      gServerPartFolder = folder;
    }
  } catch (const std::exception& e) {
    if (opened) Disconnect();
    HandleError("QueryServerPartPath", e);
    return {};
  }
  if (opened) Disconnect();
  return folder;
}

// Answers from the stored value without asking the server; it is empty until some connection of
// this process has read a folder. The copy is made under the lock.
std::string TZrvConnection::GetServerPartPath() {
  std::lock_guard unit(gUnitMutex);
  return gServerPartFolder;
}

bool TZrvConnection::zs_GetUserTree(const std::string& roleGuid, std::string& path) {
  try {
    bool failed = false;
    std::string data = StatusChecked(ClientXmit(cmd::MenuTree, roleGuid, true), &failed);
    if (failed || data.size() < 2) return false;
    // The server's answer counts only if the path, turned into its Linux form, is found from here.
    // The caller receives it as the server wrote it, and on false `path` is untouched.
    if (!base::findExisting(base::toLinuxPath(base::trimmed(data)))) return false;
    path = base::trimmed(data);
    return true;
  } catch (const std::exception& e) {
    HandleError("zs_GetUserTree", e);
    return false;
  }
}

std::string TZrvConnection::zs_GetSQLTMP(const std::string& sql) {
  try {
    // With no `failed` flag passed, the caller cannot tell a failed query from one that returned
    // nothing.
    return StatusChecked(ClientXmit(cmd::Query, sql, true), nullptr);
  } catch (const std::exception& e) {
    HandleError("zs_GetSQLTMP", e);
    return {};
  }
}

// A stream request whose reply data is used after a clear status.
std::optional<std::string> TZrvConnection::StreamRequest(int code, std::string_view stream, const char* source,
                                                         ReplyStatus* refused) {
  // Combines sending, status check and error road for the stream requests. Nothing is returned for
  // a refused request too; with `refused` given, its status tells that case from a lost
  // connection.
  try {
    auto reply = ClientStreamSendReceive(code, stream);
    if (!reply) return std::nullopt;
    std::string r = *reply;
    if (CheckReplyStatus(r, refused)) return std::nullopt;
    return r;
  } catch (const std::exception& e) {
    HandleError(source, e);
    return std::nullopt;
  }
}

std::optional<std::string> TZrvConnection::zs_ExecuteStorageProc(std::string_view stream, bool resultTable,
                                                                 ReplyStatus* refused) {
  return StreamRequest(resultTable ? cmd::StoredProcToTable : cmd::StoredProc, stream, "zs_ExecuteStorageProc",
                       refused);
}

std::optional<std::string> TZrvConnection::zs_UpdateBathTmpTable(std::string_view stream, bool wholeTable) {
  return StreamRequest(wholeTable ? cmd::SendTable : cmd::SendRow, stream, "zs_UpdateBathTmpTable");
}

bool TZrvConnection::zs_OpenDataBase(const std::string& guid, const std::string& path) {
  std::lock_guard lock(io_);
  errMessage_.clear();
  try {
    // One connection keeps one database open, so the earlier one is closed before the next is
    // asked for.
    if (!openDatabase_.empty()) zs_CloseDatabase();
    std::string payload = std::string(sameMachine_ ? "Y" : "N") + guid + base::upper1251(path);
    bool failed = false;
    std::string data = StatusChecked(ClientXmit(cmd::OpenDatabase, payload, true), &failed);
    // The broker may follow its "Y" with further text.
    if (!failed && !data.empty() && data[0] == 'Y' && zs_GetDataBasesPath()) {
      openDatabase_ = guid;
      return true;
    }
    // Without success, what follows the first character is kept as the reason in errMessage_.
    if (data.size() > 1) errMessage_ = data.substr(1);
    return false;
  } catch (const std::exception& e) {
    HandleError("zs_OpenDataBase", e);
    return false;
  }
}

bool TZrvConnection::zs_CloseDatabase() {
  try {
    // Cleared before the request, so the database counts as closed here even if the server cannot
    // be told. The result is true also after an error that OnError took.
    openDatabase_.clear();
    ClientXmit(cmd::CloseDatabase, {}, true);
  } catch (const std::exception& e) {
    HandleError("zs_CloseDatabase", e);
  }
  return true;
}

int TZrvConnection::zs_GetCountDB() {
  try {
    bool failed = false;
    std::string data = StatusChecked(ClientXmit(cmd::DatabaseCount, kDatabaseCountPayload, true), &failed);
    if (failed) return -1;
    auto n = Decimal(data);
    // -1 stands for an unknown count, whether the request failed or the answer is no number, so
    // that 0 remains a real answer.
    return n ? int(*n) : -1;
  } catch (const std::exception& e) {
    HandleError("zs_GetCountDB", e);
    return -1;
  }
}

// Returns the first character of the answer, or 0 when the request failed or the answer was empty.
char TZrvConnection::CheckPath(const std::string& path) {
  bool failed = false;
  std::string data = StatusChecked(ClientXmit(cmd::CheckPath, path, true), &failed);
  return failed || data.empty() ? 0 : data[0];
}

bool TZrvConnection::CheckValidDatabase(const std::string& dbcPath) {
  if (!Active()) return false;
  bool failed = false;
  std::string data = StatusChecked(ClientXmit(cmd::CheckContainer, dbcPath, true), &failed);
  return !failed && !data.empty() && data[0] == 'Y';
}

int TZrvConnection::GetLblId(const std::string& text) {
  if (!Active()) return 0;
  try {
    bool failed = false;
    std::string data = StatusChecked(ClientXmit(cmd::LabelNumber, text, true), &failed);
    if (failed) return 0;
    // 0 means that there is no number, whatever the cause; exceptions end here as well, so callers
    // need no handler.
    return int(Decimal(data).value_or(0));
  } catch (...) {
    return 0;
  }
}

// SrvSetLock and SrvIsLocked both build the name here, so that they ask about the same lock.
// Trimming and upper case make " orders" and "ORDERS" one name; the prefix is paths_[2], which is
// filled at log-in.
std::string TZrvConnection::LockPayload(const std::string& name, bool withPrefix) const {
  std::string payload;
  if (withPrefix) payload = base::upper1251(base::trimmed(paths_[2]));
  return payload + base::upper1251(base::trimmed(name));
}

bool TZrvConnection::SrvSetLock(const std::string& name, int mode, bool withPrefix, int& reason) {
  // 3 stays in place whenever no answer of the server is evaluated, including the early returns.
  reason = 3;
  if (!Active()) return false;
  try {
    // Mode 0 with a blank name succeeds without asking the server.
    if (mode == 0 && base::trimmed(name).empty()) return true;
    std::string payload = std::to_string(mode) + LockPayload(name, withPrefix);
    // Mode 1 and "orders" make "1ORDERS". A payload of one character holds the mode alone, without
    // a name to lock, and is refused here.
    if (payload.size() <= 1) return false;
    bool failed = false;
    std::string data = StatusChecked(ClientXmit(cmd::Lock, payload, true), &failed);
    if (failed) return false;
    reason = lockReplyReason(data);
    return !data.empty() && data[0] == 'Y';
  } catch (...) {
    return false;
  }
}

bool TZrvConnection::ChangePassword(const std::string& oldPassword, const std::string& newPassword,
                                   std::string& reason) {
  reason.clear();
  if (!Active()) return false;
  std::string payload = encodePasswordChange(oldPassword, newPassword);
  bool failed = false;
  std::string data = StatusChecked(ClientXmit(cmd::PasswordChange, payload, true), &failed);
  std::fill(payload.begin(), payload.end(), '\0');
  if (failed) {
    // A failed request has no answer to take a reason from, so the connection's own error text is
    // used.
    reason = ErrMessage();
    return false;
  }
  if (!data.empty() && data[0] == 'Y') return true;
  reason = data.empty() ? std::string() : data.substr(1);
  return false;
}

bool TZrvConnection::SrvIsLocked(const std::string& name, bool withPrefix, int& state) {
  state = 3;
  if (!Active()) return false;
  try {
    bool failed = false;
    std::string data = StatusChecked(ClientXmit(cmd::LockState, LockPayload(name, withPrefix), true), &failed);
    if (failed || data.empty() || data[0] != 'Y') return false;
    // Up to three characters after the "Y" are the state: "Y001" gives 1. If they do not read as a
    // number, the state stays 3 although the call succeeds.
    state = int(Decimal(data.substr(1, 3)).value_or(3));
    return true;
  } catch (...) {
    return false;
  }
}

bool TZrvConnection::RunHBSP(bool wait, const std::string& callText, std::string& result) {
  result.clear();
  // Without waiting the result is false even when the call went out, so false means failure only
  // with `wait` set. The leading "F" or "T" tells the server which of the two was asked for.
  if (!wait) {
    ClientXmit(cmd::ScriptCall, "F" + callText, false);
    return false;
  }
  bool failed = false;
  result = StatusChecked(ClientXmit(cmd::ScriptCall, "T" + callText, true), &failed);
  return !failed;
}

bool TZrvConnection::GetBranchTune(std::string& data) {
  bool failed = false;
  data = StatusChecked(ClientXmit(cmd::IndustrySettings, {}, true), &failed);
  // An answer with a clear status but no data counts as a failure here.
  return !failed && !data.empty();
}

std::string TZrvConnection::ExecCommand(int code) { return StatusChecked(ClientXmit(code, {}, true), nullptr); }

bool TZrvConnection::ServerVersionMatches(VersionReply* version) {
  auto v = parseVersionReply(ExecCommand(cmd::Version));
  if (!v) return false;
  // Filled before the comparison, so the caller can name the server's version when it does not
  // match. Only the major and minor numbers decide.
  if (version) *version = *v;
  return v->major == kVersionMajor && v->minor == kVersionMinor;
}

}  // namespace zorv
