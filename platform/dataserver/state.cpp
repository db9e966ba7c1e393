/*
 * Ties a session's state to the thread a call runs on and turns engine failures into ServerError.
 * SetActiveState keeps a weak reference to a state and ActiveState turns it back into an owner. A
 * CallScope built on a state publishes it to its thread, where the natives that programs call pick
 * it up. The database lookups hand out shared pointers under the state's mutex, so a database
 * outlives its removal from the container list while a caller still uses it.
 */
#include "platform/dataserver/state.h"

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/dataserver/errors.h"
#include "platform/dbf/dbferror.h"
#include "platform/sql/error.h"
#include "platform/sql/procedure.h"
#include "platform/vm/vm.h"
#include "platform/xbase/error.h"

namespace zorv::dataserver {

namespace {

std::mutex activeMutex;
// Weak, so this global does not keep a session alive: once its last owner is gone, ActiveState
// raises instead of returning it.
std::weak_ptr<SessionState> active;
// Borrowed pointer, set while a CallScope lives on this thread; null outside one, which
// callingState turns into a program error.
thread_local SessionState* tlsState = nullptr;

SessionState& callingState(vm::Params& p) {
  if (!tlsState) p.raise(1, "ZDF", "No data-server session on this thread");
  return *tlsState;
}

// NIL becomes Null and a value that is no array becomes an empty array; IExternalLib reads both as
// the top array. {1, 2} becomes two integer elements.
Variant pathOf(const xbase::Value& v) {
  if (v.isNil()) return Variant::null();
  std::vector<Variant> items;
  if (auto a = v.arrayObj())
    for (const auto& e : a->items) items.push_back(Variant(e.deref().asInteger()));
  return Variant::array(std::move(items));
}

// ZORV5ARRAYGET(cArrayBytes, aPath) -> the element; ZORV5ARRAYCOUNT(cArrayBytes [, aPath]) -> count.
xbase::Value fnArrayGet(vm::Params& p) {
  SessionState& s = callingState(p);
  if (!s.externalLib) p.raise(2, "ZDF", "The session has no external library");
  Variant value;
  s.externalLib->Zorv5ArrayGet(Variant::bytes(std::string(p.c(1))), pathOf(p.item(2)), value);
  const data::Value& v = value.value();
  if (auto t = std::get_if<std::string>(&v)) return xbase::Value::string(*t);
  if (auto n = std::get_if<int64_t>(&v)) return xbase::Value::integer(*n);
  if (auto d = std::get_if<double>(&v)) return xbase::Value::number(*d, 2);
  if (auto b = std::get_if<bool>(&v)) return xbase::Value::logical(*b);
  if (auto d = std::get_if<data::Date>(&v)) return xbase::Value::date(d->julian);
  if (value.isBytes()) return xbase::Value::string(value.byteData());
  return {};
}

xbase::Value fnArrayCount(vm::Params& p) {
  SessionState& s = callingState(p);
  if (!s.externalLib) p.raise(2, "ZDF", "The session has no external library");
  return xbase::Value::integer(s.externalLib->Zorv5ArrayCount(Variant::bytes(std::string(p.c(1))), pathOf(p.item(2))));
}

xbase::Value fnContext(vm::Params& p) { return xbase::Value::string(callingState(p).context); }

void registerNatives() {
  // Each CallScope asks for registration, on whichever thread it runs; the flag lets one of them
  // do it while the others wait.
  static std::once_flag once;
  std::call_once(once, [] {
    auto& vm = vm::Vm::instance();
    vm.addVmNative("ZORV5ARRAYGET", fnArrayGet);
    vm.addVmNative("ZORV5ARRAYCOUNT", fnArrayCount);
    vm.addVmNative("ZDFCONTEXT", fnContext);
  });
}

}  // namespace

std::shared_ptr<const sql::Database> SessionState::CurrentDatabase() const {
  std::lock_guard l(mutex);
  if (containers.empty()) throw ServerError(base::utf8ToCp1251("Нет открытой базы данных"));
  return containers[current].db;
}

std::shared_ptr<const sql::Database> SessionState::ProDatabase() const {
  std::lock_guard l(mutex);
  if (containers.empty()) throw ServerError(base::utf8ToCp1251("Нет открытой базы данных"));
  for (const auto& c : containers)
    if (c.db->name() == "ZORV5PRO") return c.db;
  return containers.front().db;
}

std::shared_ptr<const sql::Database> SessionState::DatabaseFor(std::string_view library) const {
  return base::equalNoCase1251(library, "pro") ? ProDatabase() : CurrentDatabase();
}

std::vector<std::shared_ptr<const sql::Database>> SessionState::Databases() const {
  std::lock_guard l(mutex);
  std::vector<std::shared_ptr<const sql::Database>> out;
  for (const auto& c : containers) out.push_back(c.db);
  return out;
}

// Takes no lock, unlike the lookups above. The mutex is not recursive, so locking here would hang
// a caller that already holds it.
int SessionState::Find(const std::string& linuxPath) const {
  for (size_t i = 0; i < containers.size(); ++i)
    if (containers[i].path == linuxPath) return int(i);
  return -1;
}

std::shared_ptr<SessionState> ActiveState() {
  std::lock_guard l(activeMutex);
  auto s = active.lock();
  if (!s) throw ServerError(base::utf8ToCp1251("Сеанс сервера данных не создан"));
  return s;
}

void SetActiveState(const std::shared_ptr<SessionState>& state) {
  std::lock_guard l(activeMutex);
  active = state;
}

namespace {
std::vector<const sql::Database*> Raw(const std::vector<std::shared_ptr<const sql::Database>>& dbs) {
  std::vector<const sql::Database*> out;
  for (const auto& db : dbs) out.push_back(db.get());
  return out;
}
}  // namespace

// Members are built in the order the class declares them: open_ must own the databases before
// others_ gets raw pointers to them, and previous_ must save the old thread state before the body
// replaces it.
CallScope::CallScope(SessionState& state)
    : journal_(&state.journal), open_(state.Databases()), others_(Raw(open_)), previous_(tlsState) {
  registerNatives();
  tlsState = &state;
}

// Restoring the saved pointer, not null, lets scopes nest on one thread.
CallScope::~CallScope() { tlsState = previous_; }

namespace {
// A table someone else holds is told to the caller by the code at the end of the message.
std::string withExclusiveUseCode(std::string text, dbf::ErrorKind kind) {
  if (dbf::heldByAnotherUser(kind)) text += " " + std::string(kExclusiveUseCode);
  return text;
}
}  // namespace

// Rethrows the exception being handled, so it must be called from inside a catch block. The
// specific types come before std::exception; caught there, a held table would lose its code.
void RethrowAsServerError() {
  try {
    throw;
  } catch (const ServerError&) {
    throw;
  } catch (const sql::SqlError& e) {
    throw ServerError(withExclusiveUseCode(e.what(), e.engineKind()));
  } catch (const dbf::Error& e) {
    throw ServerError(withExclusiveUseCode(e.what(), e.kind()));
  } catch (const xbase::XbError& e) {
    throw ServerError(e.info().description.empty() ? e.what() : e.info().description);
  } catch (const std::exception& e) {
    throw ServerError(e.what());
  }
}

void ThrowProcedureFailure(const sql::ProcOutcome& out) { throw ServerError(withExclusiveUseCode(out.message, out.engineKind)); }

}  // namespace zorv::dataserver
