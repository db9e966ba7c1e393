// What the application server needs from the database broker and from the script VM, as two narrow
// interfaces, so that the server runs against the real engines or against stand-ins in tests.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/broker/handback.h"
#include "server/protocol/protocol.h"

namespace zorv {

struct ServerSettings;

// The broker's last error after a call: number 0 is no error.
struct BrokerError {
  uint32_t number = 0;
  int level = 9;
  std::string text;
};

// The outcome of one broker operation. `ok` false stands for a failed call (the broker is then told
// to recover); `result` is the answer text when the operation gave one.
struct BrokerCall {
  bool ok = true;
  std::optional<std::string> result;
  BrokerError error;
};

// The four paths of an open database.
struct DatabasePaths {
  std::string localFolder, netFolder, localContainer, netContainer;
};

// A caller's own rows of a table (his GUID in a field). A change that would write another's row,
// or a row not marked his, is refused whole.
using broker::RowOwner;

// The database broker's operations. One instance serves every connection at once; `socket` is the
// connection's key. Texts are Windows-1251.
class IBroker {
public:
  virtual ~IBroker() = default;
  // Set-up with the server part's folders; a result beginning "Y" means ready.
  virtual BrokerCall setUp(const ServerSettings& settings) = 0;
  virtual BrokerCall checkContainer(std::string_view container) = 0;
  virtual BrokerCall labelNumber(std::string_view serverContainer, std::string_view request) = 0;
  virtual BrokerCall openDatabase(int socket, std::string_view serverContainer, std::string_view databaseGuid,
                                  bool sameMachine, DatabasePaths& out) = 0;
  virtual BrokerCall runProcedure(int socket, std::string_view container, std::string_view folder,
                                  std::string_view request, std::string_view resultPath) = 0;
  virtual BrokerCall procedureToTable(int socket, std::string_view container, std::string_view folder,
                                      std::string_view request, std::string_view resultPath) = 0;
  virtual BrokerCall queryToTable(int socket, std::string_view container, std::string_view sql,
                                  std::string_view resultPath) = 0;
  // `owner`, when given, limits the change to the caller's own rows (RowOwner).
  virtual BrokerCall updateBatch(int socket, std::string_view container, std::string_view table,
                                 std::string_view changePath, const RowOwner* owner) = 0;
  virtual BrokerCall updateRow(int socket, std::string_view container, std::string_view row,
                               const RowOwner* owner) = 0;
  virtual BrokerCall countDatabases(int socket, std::string_view serverContainer) = 0;
  virtual BrokerCall memoryReport(std::string_view serverContainer) = 0;
  // The server's own table (the menu tree): a SELECT over `container` written as a result table
  // with the "_STATE_" column at `resultPath`. 0 when written.
  virtual int selectToTable(std::string_view container, std::string_view sql, std::string_view resultPath) = 0;
  // Restore of a server part (the VM's call-back); the out value, 1 when nothing was done.
  virtual int restore(std::string_view /*text1*/, int /*int1*/, int /*int2*/, std::string_view /*text2*/,
                      std::string_view /*text3*/) {
    return 1;
  }
  // The administration tasks (the workplace tree's commands, lower case: "reindex",
  // "delenterprise" ...) that the roles of user `userGuid` are allowed in the system database at
  // `serverContainer`; empty when none (or when they cannot be read).
  virtual std::vector<std::string> administrationTasks(std::string_view /*serverContainer*/,
                                                       std::string_view /*userGuid*/) {
    return {};
  }
  // Whether a role of user `userGuid` may use the report designer in one of the enterprises it is
  // in: the sixth character of its action on a subsystem (the enterprise's `grantv`) is "1".
  virtual bool designerAllowed(std::string_view /*serverContainer*/, std::string_view /*userGuid*/) { return false; }
  // The roles (their GUIDs) that user `userGuid` holds in the system database at `serverContainer`;
  // empty when none (or when they cannot be read).
  virtual std::vector<std::string> userRoles(std::string_view /*serverContainer*/, std::string_view /*userGuid*/) {
    return {};
  }
  // The register's enterprises in which user `userGuid` holds a role (the system database at
  // `serverContainer`); empty when none (or when they cannot be read).
  struct Enterprise {
    std::string guid, serverFolder, networkFolder;  // LBL_GUID, LBL_SRVPTH, LBL_PATH
  };
  virtual std::vector<Enterprise> userEnterprises(std::string_view /*serverContainer*/,
                                                  std::string_view /*userGuid*/) {
    return {};
  }
  // Every enterprise of the register (the system database at `serverContainer`); empty when none
  // (or when they cannot be read).
  virtual std::vector<Enterprise> enterprises(std::string_view /*serverContainer*/) { return {}; }
  // Told after a failed call; false when the broker itself has failed for good.
  virtual bool recover() { return true; }
  // A connection ended: whatever the broker keeps for its socket goes.
  virtual void connectionClosed(int /*socket*/) {}
  // The room the connection's next calls have for the result tables they write: a result that
  // would take more ends its call with `full` (when given), else the result limit's error.
  virtual void limitResults(int /*socket*/, uint64_t /*bytes*/, const std::string& /*full*/) {}
};

// A script function call of request 2040: module, function and typed arguments.
struct ScriptCall {
  std::string module;
  std::string function;
  std::vector<WireValue> args;
};

// A connection's script VM session.
class IScriptSession {
public:
  virtual ~IScriptSession() = default;
  // Runs module.function with the arguments as values; the result text, or nullopt when none.
  virtual std::optional<std::string> call(const ScriptCall& call) = 0;
  // Why the last call failed (the script's error that nothing caught); empty when it did not.
  virtual std::string lastCallError() { return {}; }
  // Tells the session the server part's and the connection's folders; 1 = accepted.
  virtual int setServerSettings(std::string_view localPro, std::string_view localPath, std::string_view netPro,
                                std::string_view netPath) = 0;
  // Request 3012: the request text as the client sent it; `flag` 0 = success.
  virtual std::optional<std::string> executeFunc(std::string_view request, int& flag) = 0;
};

// Makes a session per connection; `connection` is the handle by which the session's call-backs
// name the connection.
class IScriptHost {
public:
  virtual ~IScriptHost() = default;
  virtual std::unique_ptr<IScriptSession> createSession(intptr_t connection) = 0;
  // Whether a client may call `function` of `module`: only public functions of the installation's
  // script modules are, never the VM's own or native functions.
  virtual bool clientMayCall(std::string_view module, std::string_view function) = 0;
};

// Reads the part of a 2040 payload after its first character: module, blank, function, then for
// each argument a blank, the kind letter in double quotes ("N", "D", "L", "C"), a blank and the
// value in double quotes. nullopt when it does not read that way or a name is not an identifier.
std::optional<ScriptCall> parseScriptCall(std::string_view text);
// The call written back: module, function, and per argument its kind letter and its value, each
// value in quotes it does not contain; nullopt when a value holds both kinds of quote.
std::optional<std::string> scriptRequestText(const ScriptCall& call);

}  // namespace zorv
