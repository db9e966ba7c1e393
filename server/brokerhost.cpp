/*
 * Puts one database broker behind the interface the server calls. Most operations pass through
 * `run`, which joins the broker's answer with its last error and turns an exception into a failed
 * call. The questions about roles, tasks and enterprises go to the SQL engine instead, over
 * databases that are opened on first use and kept until `recover`. `setUp` has to finish before
 * the other calls, as it stores the folders they use without a lock.
 */
#include "brokerhost.h"

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/broker/broker.h"
#include "platform/sql/engine.h"
#include "platform/sql/error.h"
#include "server/protocol/protocol.h"
#include "sqlpolicy.h"
#include "xsettings.h"
#include "xutil.h"

namespace zorv {

namespace {

// Besides the broker itself, only `views_` changes after `setUp`, which is why a single mutex
// covers this class's own state.
class BrokerHost : public IBroker {
public:
  BrokerCall setUp(const ServerSettings& s) override {
    localFolder_ = s.localFolder;
    tempFolder_ = s.localTemp;
    sql::StatementLimits limits;
    // A setting of zero leaves the engine's default limit in place. The others are widened to 64
    // bits before scaling, so that a large setting does not wrap: 5 gives 5000000 rows, and 64 MiB
    // gives 67108864 bytes.
    if (s.sqlTimeLimitSeconds) limits.time = std::chrono::seconds(s.sqlTimeLimitSeconds);
    if (s.sqlRowLimitMillions) limits.rows = uint64_t(s.sqlRowLimitMillions) * 1000000;
    if (s.sqlResultLimitMiB) limits.resultBytes = uint64_t(s.sqlResultLimitMiB) << 20;
    b_.setLimits(limits);
    return run([&] { return b_.setUp(s.localFolder, s.localContainer, s.netFolder, s.netContainer); });
  }
  BrokerCall checkContainer(std::string_view c) override { return run([&] { return b_.checkContainer(c); }); }
  BrokerCall labelNumber(std::string_view c, std::string_view r) override {
    return run([&] { return b_.labelNumber(c, r); });
  }
  BrokerCall openDatabase(int socket, std::string_view c, std::string_view guid, bool same, DatabasePaths& out) override {
    broker::DatabasePaths p;
    BrokerCall r = run([&] { return b_.openDatabase(socket, c, guid, same, p); });
    // Written even when the call failed, so the caller has to look at the answer before using the
    // paths.
    out = {p.localFolder, p.networkFolder, p.localContainer, p.networkContainer};
    return r;
  }
  BrokerCall runProcedure(int socket, std::string_view c, std::string_view f, std::string_view req,
                          std::string_view path) override {
    return run([&] { return b_.runProcedure(socket, c, f, req, path); });
  }
  BrokerCall procedureToTable(int socket, std::string_view c, std::string_view f, std::string_view req,
                              std::string_view path) override {
    return run([&] { return b_.procedureToTable(socket, c, f, req, path); });
  }
  BrokerCall queryToTable(int socket, std::string_view c, std::string_view sql, std::string_view path) override {
    // The rules are applied before the broker sees the statement. A refusal is told by `error`
    // alone: `ok` keeps its default, unlike after an exception in `run`.
    if (auto why = sqlpolicy::refuseQuery(sql)) {
      BrokerCall r;
      r.error = {100 + static_cast<uint32_t>(sql::ErrorCode::Confinement), 9, *why};
      return r;
    }
    return run([&] { return b_.queryToTable(socket, c, sql, path); });
  }
  BrokerCall updateBatch(int socket, std::string_view c, std::string_view t, std::string_view path,
                         const RowOwner* owner) override {
    return run([&] { return b_.batchUpdate(socket, c, t, path, owner); });
  }
  BrokerCall updateRow(int socket, std::string_view c, std::string_view row, const RowOwner* owner) override {
    return run([&] { return b_.updateRow(socket, c, row, owner); });
  }
  BrokerCall countDatabases(int socket, std::string_view c) override { return run([&] { return b_.countDatabases(socket, c); }); }
  BrokerCall memoryReport(std::string_view c) override { return run([&] { return b_.memoryReport(c); }); }
  int selectToTable(std::string_view container, std::string_view sql, std::string_view path) override {
    // Bypasses both `refuseQuery` and `run`, so an exception from the engine reaches the caller.
    return sql::selectToDbf(container, sql, std::string(path), tempFolder_);
  }
  int restore(std::string_view t1, int i1, int i2, std::string_view t2, std::string_view t3) override {
    try {
      return b_.restore(t1, i1, i2, t2, t3);
    } catch (const std::exception&) {
      // An exception becomes a plain 1, since this call has no room for an error text.
      return 1;
    }
  }
  std::vector<std::string> administrationTasks(std::string_view container, std::string_view userGuid) override {
    std::vector<std::string> tasks;
    // A task allowed by two of the user's roles comes back twice. Names are trimmed and put in
    // lower case, so callers must compare with lower-case names.
    for (const auto& row : rowsOfUser("administrationTasks", container, userGuid,
                                      "select t.modulename from userroles u, rolesright r, treestct t where "
                                      "u.id_user == ? and r.id_roles == u.id_role and r.idtreenode == t.id and "
                                      "r.allowed <> 0 and t.typerun == 0"))
      if (row[0].isString()) tasks.push_back(base::lower1251(trimRight(row[0].str())));
    return tasks;
  }
  // Works in two steps: the system database gives the user's roles with the server folder of each
  // role's enterprise, then that enterprise's own database is asked what the role may do. The
  // first matching right ends the search.
  bool designerAllowed(std::string_view container, std::string_view userGuid) override {
    auto text = [](const xbase::Value& v) { return v.isString() ? trimRight(v.str()) : std::string(); };
    for (const auto& row : rowsOfUser("designerAllowed", container, userGuid,
                                      "select r.id, l.lbl_srvpth from userroles u, roles r, label l "
                                      "where u.id_user == ? and r.id == u.id_role and l.lbl_guid == r.id_label")) {
      std::string folder = text(row[1]);
      // Without a server folder there is no database to ask, so the role grants nothing.
      if (folder.empty()) continue;
      if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
      // The enterprise's own rights, as the desktop reads them on its work connection.
      try {
        sql::Params p;
        p.positional.push_back(xbase::Value::string(text(row[0])));
        auto rights = sql::query(*view(base::toLinuxPath(folder + "zorv5.dbc")),
                                 "select g.vkey, g.action from grantv g, rolesright r where r.id_roles == ? and "
                                 "r.allowed == 1 and g.idtr == r.id and g.allowed == 1",
                                 p);
        for (const auto& right : rights.rows) {
          const std::string key = text(right[0]), action = text(right[1]);
          // The sixth character of the action is the one that decides: with a key starting "11",
          // "000001" passes, while "111110" and the too short "11111" do not.
          if (key.starts_with("11") && action.size() >= 6 && action[5] == '1') return true;
        }
      } catch (const std::exception& e) {
        // An enterprise whose database cannot be read grants nothing, but the remaining roles are
        // still tried.
        serverLog().debug_print(strformat("designerAllowed: %s\r\n", e.what()));
      }
    }
    return false;
  }
  std::vector<std::string> userRoles(std::string_view container, std::string_view userGuid) override {
    std::vector<std::string> roles;
    for (const auto& row :
         rowsOfUser("userRoles", container, userGuid, "select id_role from userroles where id_user == ?"))
      if (row[0].isString()) roles.push_back(trimRight(row[0].str()));
    return roles;
  }
  std::vector<Enterprise> userEnterprises(std::string_view container, std::string_view userGuid) override {
    // The join gives one row per role, so an enterprise where the user holds two roles is listed
    // twice.
    return enterpriseRows(rowsOfUser("userEnterprises", container, userGuid,
                                     "select l.lbl_guid, l.lbl_srvpth, l.lbl_path from userroles u, roles r, label l "
                                     "where u.id_user == ? and r.id == u.id_role and l.lbl_guid == r.id_label"));
  }
  std::vector<Enterprise> enterprises(std::string_view container) override {
    return enterpriseRows(rowsOf("enterprises", container, "select lbl_guid, lbl_srvpth, lbl_path from label", {}));
  }
  bool recover() override {
    // The broker recovers first; were the views dropped before it, another thread could reopen one
    // over files not yet recovered. A query already running keeps its database through its own
    // shared pointer.
    b_.recover(localFolder_);
    std::lock_guard lock(viewsMutex_);
    views_.clear();
    return true;
  }
  void connectionClosed(int socket) override { b_.closeConnection(socket); }
  void limitResults(int socket, uint64_t bytes, const std::string& full) override {
    b_.setResultRoom(socket, bytes, full);
  }

private:
  // One operation with the broker's last error of this thread beside its answer; an exception
  // is a failed call.
  template <class F>
  BrokerCall run(F&& f) {
    BrokerCall r;
    try {
      r.result = f();
    } catch (const std::exception& e) {
      r.ok = false;
      r.error = {1, 9, e.what()};
      return r;
    }
    // Read on the same thread directly after the call, because the last error is kept per thread
    // and another operation could replace it. An operation that fails without throwing shows here,
    // with `ok` untouched.
    broker::LastError e = b_.lastError();
    r.error = {static_cast<uint32_t>(e.number), e.level, e.text};
    return r;
  }

  // The rows of a SELECT over the system database whose one parameter is a user's GUID; none (and
  // a log line naming `what`) when it cannot be run.
  std::vector<std::vector<xbase::Value>> rowsOfUser(const char* what, std::string_view container,
                                                    std::string_view userGuid, const char* select) {
    sql::Params p;
    // The GUID is bound to the `?` of the statement and never becomes part of its text.
    p.positional.push_back(xbase::Value::string(std::string(userGuid)));
    return rowsOf(what, container, select, p);
  }
  std::vector<std::vector<xbase::Value>> rowsOf(const char* what, std::string_view container, const char* select,
                                                const sql::Params& p) {
    try {
      // The temporary pointer from `view` lives until the query has returned, so a `recover`
      // meanwhile cannot free the database. A failure yields no rows, which callers cannot tell
      // from a user without rights.
      return sql::query(*view(container), select, p).rows;
    } catch (const std::exception& e) {
      serverLog().debug_print(strformat("%s: %s\r\n", what, e.what()));
    }
    return {};
  }
  // Rows of GUID, server folder and network folder.
  static std::vector<Enterprise> enterpriseRows(const std::vector<std::vector<xbase::Value>>& rows) {
    auto text = [](const xbase::Value& v) { return v.isString() ? trimRight(v.str()) : std::string(); };
    std::vector<Enterprise> out;
    // Columns are taken by position, so both SELECTs that feed this must keep the same order. A
    // value that is not a string becomes an empty one.
    for (const auto& row : rows) out.push_back({text(row[0]), text(row[1]), text(row[2])});
    return out;
  }

  // The tables of a container as the engine resolves them (for the rules only).
  std::shared_ptr<const sql::Database> view(std::string_view container) {
    std::string key(container);
    // Held while opening too, so two threads asking for the same container share one database
    // instead of opening it twice.
    std::lock_guard lock(viewsMutex_);
    auto& v = views_[key];
    // If opening throws, the empty entry stays in the map and the next call tries again. The key
    // is the container's text as given, so two spellings of one path get separate entries.
    if (!v) v = sql::Database::open(container, tempFolder_);
    return v;
  }

  broker::Broker b_;
  std::string localFolder_, tempFolder_;
  std::mutex viewsMutex_;
  std::unordered_map<std::string, std::shared_ptr<const sql::Database>> views_;
};

}  // namespace

// Each call makes a separate host with its own broker and views; `setUp` is left to the caller.
std::shared_ptr<IBroker> makeBroker() { return std::make_shared<BrokerHost>(); }

}  // namespace zorv
