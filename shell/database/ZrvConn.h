// The desktop shell's client of the application server: opens the TCP connection, logs the user
// in, frames every request, waits for its reply while it hands the server's pushes to their
// handlers in order, checks the reply status and routes every failure into one error road
// (OnError, or a BExcept). Requests may come from several threads: one request at a time holds
// the connection, the others wait. Between requests an idle poll handles the pushes.
#pragma once
#include <cstdint>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Zrvwin.h"
#include "bexcept.h"
#include "server/protocol/protocol.h"

class QTimer;

namespace zorv {

enum class TDataBaseType { dbtWork = 0, dbtPro = 1 };

// Shows the texts of pushes that no handler took (a message box in the shell; stderr by default).
std::function<void(const std::string&)>& ConnectionMessageBox();

// The server's status codes of a damaged or unreadable table: the shell offers the recovery.
inline bool IsDamagedTableStatus(uint32_t code) {
  switch (code) {
    case 5: case 1273: case 1984: case 2031: case 9727: case 9729: return true;
    default: return false;
  }
}

class TZrvConnection;

// Something bound to a connection (a table, a procedure caller, an engine environment): told when
// the connection closes its tables and when it goes away.
class TZrvConnectionClient {
public:
  virtual ~TZrvConnectionClient() = default;
  virtual void ConnectionCloseTables(TZrvConnection&) {}
  virtual void ConnectionDestroyed(TZrvConnection&) = 0;
};

class TZrvConnection : public TZrvSDEClient {
public:
  // The server-settings utility's connection logs in as the administrator (2020).
  explicit TZrvConnection(bool administratorMode = false);
  ~TZrvConnection() override;

  // ---- State -------------------------------------------------------------------------------------
  // Writing true connects and logs in; a refused log-in leaves it false with ErrMessage set.
  void SetActive(bool value);
  TDataBaseType DataBaseType = TDataBaseType::dbtWork;
  const std::string& ErrMessage() const { return errMessage_; }
  // How many failures went to OnError so far: a caller tells a failed request from an empty reply.
  uint64_t ErrorsReported() const { return errorsReported_; }
  const std::string& SrvLocalPath() const { return paths_[0]; }
  const std::string& SrvNetPath() const { return paths_[3]; }
  // The server part's network folder (the prefix of named locks).
  const std::string& SrvPartNetFolder() const { return paths_[2]; }
  bool LoggedIn() const { return loggedIn_; }
  bool SameMachine() const { return sameMachine_; }
  bool AdministratorMode() const { return adminMode_; }
  const std::string& OpenDatabaseGuid() const { return openDatabase_; }
  // How long a server shutdown push holds the connection before it closes (5 s).
  int ShutdownWaitMs = 5000;

  // ---- Events ------------------------------------------------------------------------------------
  std::function<void(TZrvConnection&, bool loginAccepted, const std::string& msg)> OnLogin;
  std::function<void(TZrvConnection&)> OnLogout;
  std::function<void(TZrvConnection&, TDataBaseType dbType, uint32_t errorCode, const std::string& source,
                     const std::string& msg)>
      OnError;
  std::function<void(TZrvConnection&, const std::string& msg)> OnServerMessage;
  std::function<void(TZrvConnection&, const std::string& stream)> OnServerStream;
  std::function<void(TZrvConnection&)> OnSocketResetIDLE;
  // The four progress call-backs of the pushes 2046 to 2049.
  std::function<void(const std::string& text, int64_t max)> ProgressStart;
  std::function<void(int64_t position)> ProgressPosition;
  std::function<void(const std::string& text)> ProgressCaption;
  std::function<void()> ProgressEnd;

  // ---- Transport ---------------------------------------------------------------------------------
  // Sends one text request; with `wait` returns the reply (header removed, status in front), else
  // or on failure an empty text.
  std::string ClientXmit(int code, std::string_view payload, bool wait);
  // The same with the code as four decimal characters ("2043").
  std::string ClientXmit(std::string_view code, std::string_view payload, bool wait);
  // Sends `stream` as the payload and returns the reply body; nothing when no reply arrived.
  std::optional<std::string> ClientStreamSendReceive(int code, std::string_view stream);
  // Reads frames until a reply arrives (handling pushes); in single-message mode returns 0 at once
  // when nothing waits. Returns the reply's body length, -1 after a shutdown, cut-off or failure.
  int FillReadStream(bool singleMessage);
  // One idle poll: handles pushes that arrived between requests (the poll timer calls it).
  void Poll();
  // True ("failed") when the status carries an error (then reported) or the reply is malformed;
  // otherwise the status is cut off and the data stays.
  // With `refused` a status error goes there, for the caller to report, instead of the error road;
  // a damaged table's status still takes the error road, where the recovery is offered.
  bool CheckReplyStatus(std::string& reply, ReplyStatus* refused = nullptr);
  // The body of the last reply or push read.
  const std::string& ReplyStream() const { return replyStream_; }

  // ---- Error road --------------------------------------------------------------------------------
  void RaiseError(const std::string& source, uint32_t code, const std::string& message);
  void HandleError(const std::string& source, const std::exception& e);

  // ---- Log-in ------------------------------------------------------------------------------------
  bool Login(std::string* refusal = nullptr);
  void Logout();

  // ---- Requests ----------------------------------------------------------------------------------
  bool zs_GetDataBasesPath();                                        // 2007
  std::string QueryServerPartPath();                                 // 2035
  static std::string GetServerPartPath();
  bool zs_GetUserTree(const std::string& roleGuid, std::string& path);  // 2002
  std::string zs_GetSQLTMP(const std::string& sql);                  // 2009
  // 2003 (or 2016 for a result table): the reply data after a clear status; nothing on failure.
  std::optional<std::string> zs_ExecuteStorageProc(std::string_view stream, bool resultTable = false,
                                                   ReplyStatus* refused = nullptr);
  // 2012 for a whole table, 2015 for the current row.
  std::optional<std::string> zs_UpdateBathTmpTable(std::string_view stream, bool wholeTable);
  bool zs_OpenDataBase(const std::string& guid, const std::string& path);  // 2011
  bool zs_CloseDatabase();                                           // 2019
  int zs_GetCountDB();                                               // 2023
  char CheckPath(const std::string& path);                           // 2025: 'Y', 'R', 'N' or 0
  bool IsPathWritable(const std::string& path) { return CheckPath(path) == 'Y'; }
  bool CheckValidDatabase(const std::string& dbcPath);               // 2033
  int GetLblId(const std::string& text);                             // 2034
  bool SrvSetLock(const std::string& name, int mode, bool withPrefix, int& reason);  // 2030
  bool SrvIsLocked(const std::string& name, bool withPrefix, int& state);            // 2045
  bool RunHBSP(bool wait, const std::string& callText, std::string& result);        // 2040
  bool GetBranchTune(std::string& data);                             // 2041
  // 2050: the logged-in user's own password; false with the server's reason.
  bool ChangePassword(const std::string& oldPassword, const std::string& newPassword, std::string& reason);
  std::string ExecCommand(int code);                                 // any code, wait
  // 2043: true when the server is of the version this client is built with (the shared codec's
  // major and minor version); `version` receives what the server said.
  bool ServerVersionMatches(VersionReply* version = nullptr);

  // ---- Bound components --------------------------------------------------------------------------
  void AddClient(TZrvConnectionClient* client);
  void RemoveClient(TZrvConnectionClient* client);
  // Closes every table bound to this connection.
  void CloseTables();

  // The workstation GUID of this process and the workstation name field of requests.
  static const std::string& WorkstationGuid();
  static std::string WorkstationField();

private:
  std::optional<std::string> StreamRequest(int code, std::string_view stream, const char* source,
                                           ReplyStatus* refused = nullptr);
  std::string Xmit(int code, std::string_view payload, bool wait, const std::string& source);
  // Hands a failure to OnError (set) and counts it for ErrorsReported.
  void TellError(TDataBaseType type, uint32_t code, const std::string& source, const std::string& message);
  int ReadReply(bool singleMessage, int expectCode);
  bool HandlePush(int code);
  void MarkClosed();
  std::string StatusChecked(const std::string& reply, bool* failed);
  std::string LockPayload(const std::string& name, bool withPrefix) const;
  void StartPollTimer();

  std::recursive_mutex io_;
  // Requests waiting for their replies (under io_): a poll from inside one of them (the event loop
  // of a message box a push opened) must not take the reply that belongs to it.
  int waiting_ = 0;
  std::string errMessage_;
  std::atomic<uint64_t> errorsReported_{0};
  std::string paths_[5];  // local, second local, network folder, SrvNetPath, fourth
  std::string openDatabase_;
  std::string replyStream_;
  std::string session_ = "0000";
  bool loggedIn_ = false;
  bool sameMachine_ = false;
  bool adminMode_ = false;
  // Replies still owed for requests sent without waiting, by code: read and dropped when they come.
  std::map<int, int> owed_;
  std::vector<TZrvConnectionClient*> clients_;
  std::unique_ptr<QTimer> timer_;
};

// The data module's connection pair, kept for the database client as its default connections.
void SetGlobalConnections(TZrvConnection* work, TZrvConnection* system);
void ClearGlobalConnections();
TZrvConnection* GlobalWorkConnection();
TZrvConnection* GlobalSystemConnection();

}  // namespace zorv
