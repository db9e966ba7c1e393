/*
 * Keeps one data-server session with the PRO and enterprise databases open in it.
 * SetEnvironmentCallback drives it: it stores the user's values, compares the incoming folders
 * with the stored ones and opens what changed, after which the registered routines run. The
 * category lookup and the session context use the same shared environment object and need its
 * session to exist. In the other direction, TzalExternalLib is handed to each new session so that
 * the server can read script arrays. DoneZDAEnvironment drops the session and the routines, and a
 * later set-up starts again from there.
 */
#include "shell/reportstore/data/environment.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/report/text.h"
#include "shell/core/zalArraysFuncs.h"
#include "shell/reportstore/data/zdfcalls.h"

namespace zorv {

using dataserver::Variant;

namespace {

using report::W;

// Building a std::string from a null pointer is undefined, so a null argument is turned into an
// empty text here.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

struct Hooks {
  ZDAHook start, stop;
};
Hooks& TheHooks() {
  static Hooks h;
  return h;
}

// Created on first registration, dropped by DoneZDAEnvironment.
std::unique_ptr<std::vector<ZDARoutine>>& ProOpened() {
  static std::unique_ptr<std::vector<ZDARoutine>> list;
  return list;
}
std::unique_ptr<std::vector<ZDARoutine>>& DBOpened() {
  static std::unique_ptr<std::vector<ZDARoutine>> list;
  return list;
}

// The routines are plain function pointers, so a second registration is recognised by address and
// ignored.
void AddRoutine(std::unique_ptr<std::vector<ZDARoutine>>& list, ZDARoutine routine) {
  if (!list) list = std::make_unique<std::vector<ZDARoutine>>();
  if (std::find(list->begin(), list->end(), routine) == list->end()) list->push_back(routine);
}

// Without a list, before the first registration or after the tear-down, this does nothing.
void RemoveRoutine(std::unique_ptr<std::vector<ZDARoutine>>& list, ZDARoutine routine) {
  if (list) list->erase(std::remove(list->begin(), list->end(), routine), list->end());
}

void RunRoutines(const std::unique_ptr<std::vector<ZDARoutine>>& list) {
  if (!list) return;
  std::vector<ZDARoutine> copy = *list;  // a routine may register or unregister others
  for (ZDARoutine r : copy) r();
}

// A folder made absolute the way the system expands file names: a relative one from the process's
// current folder; absolute Linux and Windows forms stay as given.
std::string Expanded(const std::string& path) {
  // With the current folder "/srv/app", "DATA" becomes "/srv/app\DATA", while "C:\DATA" is
  // recognised by its colon and returned as it is. If the current folder can't be read, the
  // relative path is returned unchanged.
  if (path.empty() || path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':')) return path;
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  return ec ? path : ZDAJoinPath(cwd, path);
}

// Opens a database and makes it the current one. The outcome is not judged here but handed back
// for the caller of SetEnvironmentCallback.
int32_t OpenContainer(dataserver::Izdfoledatasession& s, const std::string& file, const std::string& reserve) {
  TzalEnvironment& env = ZDAEnvironment();
  int32_t outcome = 0;
  s.OpenDatabase(file, reserve, outcome, env.UserCode, env.RoleId);
  std::string previous;
  s.SetCurrentDatabase(file, previous);
  return outcome;
}

// The enterprise database is opened after PRO, so it is the one left current. The user code, role,
// file names and reserve paths are read from the environment and must be stored there before the
// call.
void OpenZDADatabases(int32_t& proOutcome, int32_t& dbOutcome) {
  TzalEnvironment& env = ZDAEnvironment();
  proOutcome = 0;
  dbOutcome = 0;
  if (env.Session) {
    // The check has to come before the reset, which gives up the session that holds the
    // transaction. It also needs a session to ask, hence its place in this branch.
    CheckNoZDATransaction();
    env.Session.reset();
    CreateZDFSession();
    proOutcome = OpenContainer(*env.Session, env.ProFileName, env.ReservedProPath);
  } else {
    CreateZDFSession();
    env.Session->OpenDatabase(env.ProFileName, env.ReservedProPath, proOutcome, env.UserCode, env.RoleId);
    env.Session->SetContext(env.RoleId);
    std::string previous;
    env.Session->SetCurrentDatabase(env.ProFileName, previous);
  }
  // The library belongs to the session object, so it is set again on each new one, before the
  // routines run.
  env.Session->SetExternalLibrary(CreateExternalLibDispatch());
  try {
    env.Session->SetDataSourceFolder(ZDAJoinPath(env.ProPath, "datasource"));
    RunRoutines(ProOpened());
  } catch (...) {
    // The enterprise database opens all the same; the failure is passed on afterwards.
    if (!env.DatabaseFileName.empty()) {
      dbOutcome = OpenContainer(*env.Session, env.DatabaseFileName, env.ReservedDBPath);
      RunRoutines(DBOpened());
    }
    throw;
  }
  if (!env.DatabaseFileName.empty()) {
    dbOutcome = OpenContainer(*env.Session, env.DatabaseFileName, env.ReservedDBPath);
    RunRoutines(DBOpened());
  }
}

// Needs a session and a non-empty enterprise file name. The transaction check comes before the
// close, so a refusal leaves the old database open; the PRO database and its routines are not
// touched.
int32_t ReopenEnterpriseDatabase() {
  TzalEnvironment& env = ZDAEnvironment();
  CheckNoZDATransaction();
  env.Session->CloseDatabase("");
  int32_t outcome = OpenContainer(*env.Session, env.DatabaseFileName, env.ReservedDBPath);
  RunRoutines(DBOpened());
  return outcome;
}

}  // namespace

TzalEnvironment& ZDAEnvironment() {
  static TzalEnvironment env;
  return env;
}

// The prefix is added here, so callers pass the bare message: ZDAError("x") gives "Ошибка ZDA. x".
EzalZDAError::EzalZDAError(const std::string& text) : std::runtime_error(W("Ошибка ZDA. ") + text) {}

void ZDAError(const std::string& text) { throw EzalZDAError(text); }

std::string ZDAJoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (folder.back() == '\\' || (!name.empty() && name.front() == '\\')) return std::string(folder) + std::string(name);
  return std::string(folder) + "\\" + std::string(name);
}

void SetZDAEnvironmentHooks(ZDAHook start, ZDAHook stop) {
  TheHooks().start = std::move(start);
  TheHooks().stop = std::move(stop);
}

void InitZDAEnvironment() {
  if (TheHooks().start) TheHooks().start();
}

// The session is already gone when the stop hook runs, so the hook can't use it. Clearing ProPath
// makes the next set-up with a non-empty PRO path count as a change and open the databases again.
// The user's values and the category stay as they were.
void DoneZDAEnvironment() {
  TzalEnvironment& env = ZDAEnvironment();
  ProOpened().reset();
  DBOpened().reset();
  env.Session.reset();
  env.ProPath.clear();
  env.DatabasePath.clear();
  if (TheHooks().stop) TheHooks().stop();
}

void SetEnvironmentCallback(const char* proPath, const char* databasePath, const char* userCode, const char* userName,
                            const char* userHint, const char* tuningType, const char* reservedProPath,
                            const char* reservedDbPath, const char* dbType, int32_t* proOutcome, int32_t* dbOutcome,
                            const char* databaseGuid, const char* roleId) {
  TzalEnvironment& env = ZDAEnvironment();
  int32_t pro = 0, db = 0;
  // Zeroed at the start because an exception below skips the final assignments; a failure of that
  // kind is told by the exception, not by the outcomes.
  if (proOutcome) *proOutcome = 0;
  if (dbOutcome) *dbOutcome = 0;
  // Each call switches this on again, so a false set through SetZDAAztecEnabled lasts until the
  // next call.
  env.AztecEnabled = true;
  env.ReservedDBPath = Text(reservedDbPath);
  env.ReservedProPath = Text(reservedProPath);
  // The values are stored before the paths are compared: opening reads them from the environment,
  // and they are taken over even when no path changed.
  env.UserCode = Text(userCode);
  env.UserName = Text(userName);
  env.UserHint = Text(userHint);
  env.TuningType = Text(tuningType);
  env.ZorvDBType = Text(dbType);
  env.DataBaseGUID = Text(databaseGuid);
  env.RoleId = Text(roleId);
  const std::string newPro = Text(proPath), newDb = Text(databasePath);
  if (newPro != env.ProPath) {
    env.ProPath = Expanded(newPro);
    env.ProFileName = ZDAJoinPath(newPro, "zorv5pro.dbc");
    env.DatabasePath = newDb.empty() ? std::string() : Expanded(newDb);
    // An empty folder needs its own case: ZDAJoinPath would return the bare "zorv5.dbc", and the
    // non-empty name would make OpenZDADatabases try to open it.
    env.DatabaseFileName = newDb.empty() ? std::string() : ZDAJoinPath(newDb, "zorv5.dbc");
    OpenZDADatabases(pro, db);
  } else if (newDb != env.DatabasePath) {
    env.DatabasePath = newDb;
    env.DatabaseFileName = newDb.empty() ? std::string() : ZDAJoinPath(newDb, "zorv5.dbc");
    // Reached without a session when, for example, a fresh environment gets an empty PRO path,
    // which equals the stored one, together with an enterprise path.
    if (!env.Session)
      ZDAError(W("Невозможно открыть базы данных ЗОРВ.\nПуть к общей базе (PRO) - ") + newPro +
               W(".\nПуть к базе данных предприятия - ") + newDb + ".");
    if (env.DatabaseFileName.empty()) {
      // No enterprise any more: close the one that was open, keep the system database.
      CheckNoZDATransaction();
      env.Session->CloseDatabase("");
    } else {
      db = ReopenEnterpriseDatabase();
    }
  }
  if (proOutcome) *proOutcome = pro;
  if (dbOutcome) *dbOutcome = db;
}

void SetZDAAztecEnabled(bool value) { ZDAEnvironment().AztecEnabled = value; }

void SetZDASessionContext(std::string_view text) {
  CheckZDAInitialized();
  ZDAEnvironment().Session->SetContext(text);
}

void SetZDACategory(const base::Guid& guid) {
  TzalEnvironment& env = ZDAEnvironment();
  if (guid.isNull()) {
    env.CategoryGUID = base::Guid();
    env.Category = 0;
    return;
  }
  if (guid == env.CategoryGUID) return;
  // An unknown GUID throws here, before CategoryGUID is assigned, so the earlier number and GUID
  // stay together as a pair.
  FindZDACategory(guid);
  env.CategoryGUID = guid;
}

void FindZDACategory(const base::Guid& guid) {
  CheckZDAInitialized();
  // The second element is a slot the procedure fills: it returns non-zero when the category was
  // found and leaves its number there. The number is therefore read from args after the call, not
  // from the result.
  Variant args = Variant::array({Variant::guid(guid), Variant::null()});
  int32_t result = ZDFExecuteProc("pro.pro_category_getid", args);
  if (result == 0) ZDAError(W("Не найдена системная папка отчетов ") + guid.text());
  ZDAEnvironment().Category = int32_t(args.items().size() > 1 ? args.items()[1].asInteger() : 0);
}

void AddProOpenedHandler(ZDARoutine routine) { AddRoutine(ProOpened(), routine); }
void RemoveProOpenedHandler(ZDARoutine routine) { RemoveRoutine(ProOpened(), routine); }
void AddDBOpenedHandler(ZDARoutine routine) { AddRoutine(DBOpened(), routine); }
void RemoveDBOpenedHandler(ZDARoutine routine) { RemoveRoutine(DBOpened(), routine); }

void CheckZDAInitialized() {
  if (!ZDAEnvironment().Session) ZDAError(W("Подсистема ZDA не инициализирована"));
}

// Asks the session directly, so one must exist; the callers here test for it first.
void CheckNoZDATransaction() {
  int16_t open = 0;
  ZDAEnvironment().Session->InTransaction(open);
  if (open)
    ZDAError(W("Попытка сменить базу данных во время транзакции. Будет выполнен откат текущей транзакции"));
}

std::string GetZDAEnvironmentText() {
  const TzalEnvironment& env = ZDAEnvironment();
  std::string out;
  // The line break stands in front of each entry, so the text starts with one and has none at the
  // end.
  auto line = [&out](const char* name, const std::string& value) { out += std::string("\r\n") + name + "=" + value; };
  line("ProPath", env.ProPath);
  line("ProFileName", env.ProFileName);
  line("DatabasePath", env.DatabasePath);
  line("DatabaseFileName", env.DatabaseFileName);
  line("UserCode", env.UserCode);
  line("Category", std::to_string(env.Category));
  line("CategoryGUID", env.CategoryGUID.text());
  line("ReservedProPath", env.ReservedProPath);
  line("ReservedDBPath", env.ReservedDBPath);
  line("ZorvDBType", env.ZorvDBType);
  line("DataBaseGUID", env.DataBaseGUID);
  return out;
}

namespace {
// The path as 1-based indexes; a path of more levels than any array can have is refused.
bool PathOf(const Variant& path, std::vector<int32_t>& out) {
  if (path.isEmptyOrNull()) return true;
  if (!path.isArray() || path.items().size() > 64) return false;
  for (const auto& v : path.items()) {
    int64_t n = v.asInteger();
    if (n < 1 || n > 65535) return false;
    out.push_back(int32_t(n));
  }
  return true;
}
}  // namespace

void TzalExternalLib::Zorv5ArrayGet(const Variant& data, const Variant& path, Variant& value) {
  // Set first, so that each early return below answers Null. An empty path names no element and is
  // among those cases.
  value = Variant::null();
  std::vector<int32_t> indexes;
  if (data.byteData().empty() || !PathOf(path, indexes) || indexes.empty()) return;
  try {
    value = Variant(ArrayValueOrCount(data.byteData(), indexes, true));
  } catch (const std::exception&) {
    value = Variant::null();
  }
}

int32_t TzalExternalLib::Zorv5ArrayCount(const Variant& data, const Variant& path) {
  std::vector<int32_t> indexes;
  if (data.byteData().empty() || !PathOf(path, indexes)) return 0;
  // The count of the array the path leads to: the codec leaves the last index unused.
  indexes.push_back(1);
  try {
    data::Value v = ArrayValueOrCount(data.byteData(), indexes, false);
    // The codec's value is a variant, so the count is taken from an integer or a double; another
    // type falls through to 0, as does an exception.
    if (auto n = std::get_if<int64_t>(&v)) return int32_t(*n);
    if (auto d = std::get_if<double>(&v)) return int32_t(*d);
  } catch (const std::exception&) {
  }
  return 0;
}

std::shared_ptr<dataserver::IExternalLib> CreateExternalLibDispatch() { return std::make_shared<TzalExternalLib>(); }

// The environment lets go of its previous session here, but someone else holding the shared
// pointer keeps that object alive.
void CreateZDFSession() { ZDAEnvironment().Session = std::make_shared<dataserver::Izdfoledatasession>(); }

}  // namespace zorv
