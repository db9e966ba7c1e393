#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cctype>
#include <filesystem>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/guid.h"
#include "platform/base/paths.h"
#include "platform/sql/error.h"
#include "platform/sql/journal.h"
#include "platform/sql/lexer.h"
#include "platform/sql/procedure.h"
#include "platform/vm/vm.h"

namespace zorv::sql {

using xbase::ErrorInfo;
using xbase::Value;
using xbase::XbError;

namespace {

// The last statement failure a native raised as a script error, kept so that the caller learns
// what the DBF engine said went wrong when that error ends the procedure.
struct RaisedFailure {
  dbf::ErrorKind kind = dbf::ErrorKind::Other;
  int subCode = 0;
  std::string description;
  bool is(const ErrorInfo& e) const { return e.subSystem == "SQL" && e.subCode == subCode && e.description == description; }
};

// What a running procedure reaches through its natives; one per script thread.
struct ProcContext {
  const Database* db = nullptr;
  std::optional<QueryResult>* table = nullptr;
  EngineOptions opts;  // its statements share one time limit and one cancel
  RaisedFailure raised;
};
thread_local ProcContext* tlsProc = nullptr;

ProcContext& current(vm::Params& p) {
  if (!tlsProc || !tlsProc->db) p.raise(1, "SQL", sqlText("Нет базы данных: функция вызвана вне хранимой процедуры"));
  return *tlsProc;
}

Params paramsFrom(vm::Params& p, int n) {
  Params out;
  const Value& a = p.item(n);
  if (a.isArray())
    for (const Value& v : a.arrayObj()->items) out.positional.push_back(v.deref());
  return out;
}

Value rowsValue(const QueryResult& r) {
  std::vector<Value> rows;
  rows.reserve(r.rows.size());
  for (const auto& row : r.rows) rows.push_back(Value::array(row));
  return Value::array(std::move(rows));
}

// A statement's failure as a script error of subsystem "SQL", number 100 + its code, with the
// errno of a failed system call as OSCODE.
[[noreturn]] void raiseStatementError(vm::Params& p, ProcContext& c, const SqlError& e) {
  ErrorInfo info;
  info.genCode = xbase::EG_ARG;
  info.subCode = 100 + int(e.code());
  info.subSystem = "SQL";
  info.description = e.what();
  info.osCode = e.systemError();
  c.raised = RaisedFailure{e.engineKind(), info.subCode, info.description};
  p.session().error(info);
  throw XbError(std::move(info));
}

template <class F>
Value sqlCall(vm::Params& p, F&& f) {
  ProcContext& c = current(p);
  if (!p.isString(1)) p.raise(2, "SQL", sqlText("Запрос должен быть строкой"));
  try {
    return f(c, std::string(p.c(1)), paramsFrom(p, 2));
  } catch (const SqlError& e) {
    raiseStatementError(p, c, e);
  }
}

// SQLEXEC(cStatement [, aValues]) -> rows of a SELECT as an array of arrays; for other
// statements the number of rows changed.
Value fnSqlExec(vm::Params& p) {
  return sqlCall(p, [](ProcContext& c, const std::string& sql, const Params& params) {
    ExecResult r = execute(*c.db, sql, params, c.opts);
    if (!r.result.columns.empty()) return rowsValue(r.result);
    return Value::integer(r.affected);
  });
}

// SQLRESULT(cSelect [, aValues]) -> row count; the rows become the procedure's result table.
Value fnSqlResult(vm::Params& p) {
  return sqlCall(p, [](ProcContext& c, const std::string& sql, const Params& params) {
    QueryResult r = query(*c.db, sql, params, c.opts);
    int64_t n = int64_t(r.rows.size());
    if (c.table) *c.table = std::move(r);
    return Value::integer(n);
  });
}

// SQLTOTEMP(cSelect [, aValues]) -> path of a new result table "{GUID}.is_tmp" in the
// temporary folder.
Value fnSqlToTemp(vm::Params& p) {
  return sqlCall(p, [&p](ProcContext& c, const std::string& sql, const Params& params) {
    if (c.db->tempFolder().empty()) p.raise(3, "SQL", sqlText("Не задана папка временных файлов"));
    std::string path = c.db->tempFolder() + "/" + base::Guid::create().text() + ".is_tmp";
    queryToTable(*c.db, sql, path, params, false, c.opts);
    return Value::string(path);
  });
}

// SQLDELETE(cTable, cCondition) -> rows deleted: the condition is a caller's text, parsed as one
// condition on the table's rows and never pasted into a statement (engine.h, deleteWhere).
Value fnSqlDelete(vm::Params& p) {
  ProcContext& c = current(p);
  if (!p.isString(1) || !p.isString(2)) p.raise(2, "SQL", sqlText("SQLDELETE принимает имя таблицы и условие"));
  try {
    return Value::integer(deleteWhere(*c.db, p.c(1), p.c(2), c.opts));
  } catch (const SqlError& e) {
    raiseStatementError(p, c, e);
  }
}

// SQLISNAME(cName) -> .T. for a plain table or column name.
Value fnSqlIsName(vm::Params& p) {
  std::string n(p.c(1));
  while (!n.empty() && n.back() == ' ') n.pop_back();
  bool ok = !n.empty() && n.size() <= 128;
  for (unsigned char c : n) ok = ok && (std::isalnum(c) || c == '_');
  return Value::logical(ok);
}

Value fnSqlGuid(vm::Params&) { return Value::string(base::Guid::create().text()); }

// A new GUID as its 16 bytes in the Windows layout (the binary GUID columns).
Value fnSqlGuidBytes(vm::Params&) {
  const auto bytes = base::Guid::create().bytes();
  return Value::string(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The folder as the system's text: the disk's name is UTF-8, a script's strings are Windows-1251.
Value fnSqlFolder(vm::Params& p) { return Value::string(base::diskNameTo1251(current(p).db->folder())); }

void registerNatives() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& vm = vm::Vm::instance();
    vm.addVmNative("SQLEXEC", fnSqlExec);
    vm.addVmNative("SQLRESULT", fnSqlResult);
    vm.addVmNative("SQLTOTEMP", fnSqlToTemp);
    vm.addVmNative("SQLDELETE", fnSqlDelete);
    vm.addVmNative("SQLGUID", fnSqlGuid);
    vm.addVmNative("SQLGUIDBYTES", fnSqlGuidBytes);
    vm.addVmNative("SQLISNAME", fnSqlIsName);
    vm.addVmNative("SQLFOLDER", fnSqlFolder);
  });
}

// Compiled procedure modules by file, recompiled when the file changes. Module names are made
// from the path so that the same procedure of two databases never clash.
struct ModuleCache {
  std::mutex mutex;
  struct Entry {
    std::filesystem::file_time_type stamp;
    std::string module;
  };
  std::unordered_map<std::string, Entry> byPath;
  std::atomic<uint64_t> counter{0};

  std::string module(const std::string& path) {
    std::error_code ec;
    auto stamp = std::filesystem::last_write_time(path, ec);
    std::lock_guard l(mutex);
    auto it = byPath.find(path);
    if (it != byPath.end() && it->second.stamp == stamp) return it->second.module;
    auto text = base::readFile(path);
    if (!text) throw SqlError(ErrorCode::Procedure, sqlText("Не удалось прочитать модуль процедур ") + base::diskNameTo1251(path));
    std::string name = "ZSQLPROC" + std::to_string(++counter);
    vm::Vm::instance().compileModule(name, *text);
    byPath[path] = Entry{stamp, name};
    return name;
  }
};

ModuleCache& modules() {
  static ModuleCache m;
  return m;
}

// Stops the script of a procedure that runs past its time limit, is cancelled, or whose client
// went away. Statements check the limits themselves; a script loop that runs no statement is
// asked to stop through its session's stop flag, which it sees between statements. One thread
// serves every running procedure, and only while there is one.
class ProcWatch {
 public:
  struct Entry {
    explicit Entry(DynVMSession* s, const StatementControl& c) : session(s), guard(c) {}
    DynVMSession* session;
    StatementGuard guard;
    StopReason reason = StopReason::None;
  };
  static ProcWatch& instance() {
    static ProcWatch w;
    return w;
  }
  std::list<Entry>::iterator add(DynVMSession* s, const StatementControl& c) {
    std::lock_guard l(mutex_);
    auto it = entries_.emplace(entries_.end(), s, c);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
    return it;
  }
  // After this the watch no longer touches the session; answers why it was stopped.
  StopReason remove(std::list<Entry>::iterator it) {
    std::lock_guard l(mutex_);
    StopReason r = it->reason;
    entries_.erase(it);
    return r;
  }
  ~ProcWatch() {
    {
      std::lock_guard l(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock l(mutex_);
    while (!stop_) {
      if (entries_.empty()) {
        wake_.wait(l);
        continue;
      }
      for (Entry& e : entries_)
        if (e.reason == StopReason::None && (e.reason = e.guard.poll()) != StopReason::None)
          __atomic_store_n(&e.session->stopFlag, 1, __ATOMIC_RELAXED);
      wake_.wait_for(l, std::chrono::milliseconds(20));
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<Entry> entries_;
  std::thread thread_;
  bool stop_ = false;
};

// Runs of one procedure wait for each other, in this process and in others: a procedure reads and
// then writes (a new number is the largest one plus one), and two runs at once would read the same.
// The file's lock holds between processes; the mutex also between threads where the file system
// makes that lock per process. A procedure that calls itself does not wait for itself.
class ProcedureTurn {
 public:
  explicit ProcedureTurn(const std::string& path) {
    if (std::find(held().begin(), held().end(), path) != held().end()) return;
    static std::mutex m;
    static std::unordered_map<std::string, std::unique_ptr<std::mutex>> byPath;
    std::mutex* turn = nullptr;
    {
      std::lock_guard l(m);
      auto& slot = byPath[path];
      if (!slot) slot = std::make_unique<std::mutex>();
      turn = slot.get();
    }
    mine_ = std::unique_lock(*turn);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    held().push_back(path);
  }
  ~ProcedureTurn() {
    if (!mine_.owns_lock()) return;
    held().pop_back();
    if (fd_ >= 0) ::close(fd_);
  }
  ProcedureTurn(const ProcedureTurn&) = delete;
  ProcedureTurn& operator=(const ProcedureTurn&) = delete;

 private:
  static std::vector<std::string>& held() {
    thread_local std::vector<std::string> paths;
    return paths;
  }
  std::unique_lock<std::mutex> mine_;
  int fd_ = -1;
};

}  // namespace

ProcOutcome runProcedure(const Database& db, std::string_view call, std::vector<ProcParam> params,
                         const EngineOptions& opts) {
  ProcOutcome out;
  out.params = params;
  std::string name = procedureName(call);
  if (name.empty()) {
    out.error = 0x32;
    out.message = sqlText("Недопустимое имя процедуры: ") + std::string(call);
    return out;
  }
  auto path = base::findExisting(db.folder() + "/procedures/" + name + ".prg");
  if (!path || !db.allowed(*path)) {
    out.error = 0x33;
    out.message = sqlText("Неизвестная процедура: ") + std::string(call);
    return out;
  }
  ProcedureTurn turn(*path);
  // A run is kept whole or not at all: one that a killed process left half-done is undone first.
  const std::string undoFile = undoFileOf(*path);
  try {
    rollBackUndoFile(undoFile);
  } catch (const SqlError& e) {
    out.error = 0x30;
    out.message = e.what();
    return out;
  }
  UndoLog undo(undoFile);
  out = runModuleProcedure(db, *path, name, std::move(params), opts);
  // An output the wire cannot carry (an array, a code block, an object) fails the call, naming the
  // parameter: handed back as an empty value, the caller would take it for the procedure's answer.
  if (!out.error)
    for (const ProcParam& p : out.params) {
      const xbase::Value::Type t = p.value.deref().type();
      if (p.direction == kDirIn ||
          (t != xbase::Value::Type::Array && t != xbase::Value::Type::Block && t != xbase::Value::Type::Object))
        continue;
      out.error = 0x30;
      out.message = sqlText("Процедура вернула в параметре ") + p.name +
                    sqlText(" массив или объект: такое значение передать нельзя.");
      break;
    }
  try {
    if (out.error)
      undo.rollback();
    else
      undo.commit();
  } catch (const SqlError& e) {
    out.error = 0x30;
    out.message += (out.message.empty() ? "" : "; ") + std::string(e.what());
  }
  return out;
}

ProcOutcome runModuleProcedure(const Database& db, const std::string& modulePath, std::string_view function,
                               std::vector<ProcParam> params, const EngineOptions& opts) {
  ProcOutcome out;
  out.params = params;
  if (!base::fileExists(modulePath)) {
    out.error = 0x33;
    out.message = sqlText("Неизвестный модуль процедур: ") + base::diskNameTo1251(modulePath);
    return out;
  }
  registerNatives();
  std::optional<QueryResult> table;
  ProcContext ctx{&db, &table, opts, {}};
  if (!ctx.opts.control.started) ctx.opts.control.started = std::chrono::steady_clock::now();
  ProcContext* saved = tlsProc;
  tlsProc = &ctx;
  try {
    std::string module = modules().module(modulePath);
    vm::Session session;
    std::vector<Value> args;
    for (const auto& p : params)
      args.push_back(p.direction == kDirIn ? p.value : Value::reference(p.value));
    auto watched = ProcWatch::instance().add(session.c(), ctx.opts.control);
    try {
      out.result = session.runModuleFunction(module, function, args);
    } catch (const vm::StopSignal&) {
      StopReason why = ProcWatch::instance().remove(watched);
      throw StatementGuard(ctx.opts.control).error(why, "procedure");
    } catch (const vm::BreakSignal& b) {
      // BREAK with nothing to recover: an error object it carries (an error block's Break(e))
      // ends the call as that error would have
      ProcWatch::instance().remove(watched);
      if (const auto* raised = dynamic_cast<const xbase::ErrorObject*>(b.value.deref().objectObj()))
        throw XbError(raised->info());
      ErrorInfo e = xbase::makeError(xbase::EG_UNSUPPORTED, 1, "BREAK");
      e.description = "BREAK outside BEGIN SEQUENCE";
      throw XbError(std::move(e));
    } catch (...) {
      ProcWatch::instance().remove(watched);
      throw;
    }
    ProcWatch::instance().remove(watched);
    for (size_t i = 0; i < params.size(); ++i)
      if (params[i].direction != kDirIn) out.params[i].value = args[i].deref();
    out.table = std::move(table);
  } catch (const XbError& e) {
    out.error = 0x30;
    out.message = e.info().description.empty() ? e.what() : e.info().description;
    if (ctx.raised.is(e.info())) out.engineKind = ctx.raised.kind;
  } catch (const SqlError& e) {
    out.error = 0x30;
    out.message = e.what();
    out.engineKind = e.engineKind();
  } catch (const std::exception& e) {
    out.error = 0x30;
    out.message = e.what();
  }
  tlsProc = saved;
  return out;
}

}  // namespace zorv::sql
