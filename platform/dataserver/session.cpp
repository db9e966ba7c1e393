/*
 * Keeps the session's list of open database containers, selects the current one, and drives
 * transactions and table files. The constructor creates the shared state and hands it to
 * SetActiveState. The container list, the current index and the folders are read and changed under
 * the state's mutex, and the index must point into the list whenever the list is not empty. A
 * database has to be open before tables can be added or copied, and its container is reopened
 * after the table list changes.
 */
#include "platform/dataserver/session.h"

#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/dataserver/calllog.h"
#include "platform/dataserver/errors.h"
#include "platform/dataserver/state.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/dbc.h"
#include "platform/sql/error.h"

namespace zorv::dataserver {

namespace fs = std::filesystem;

namespace {

void logSessionCall(int method) { TheCallLog().Record(Interface::Session, method); }

// Gives a path one spelling, with links and dot segments resolved, so that a container reached by
// two spellings is recognised as the same. The weak form also accepts a path whose last parts do
// not exist yet, such as a copy's target.
std::string canonical(const std::string& path) {
  std::error_code ec;
  return fs::weakly_canonical(path, ec).string();
}

// A path the caller named, relative ones taken from `folder`.
std::string resolve(std::string_view path, const std::string& folder) {
  std::string p = base::toLinuxPath(path);
  if (!p.empty() && p[0] != '/') p = folder + "/" + p;
  auto found = base::findExisting(p);
  return canonical(found ? *found : base::resolveForCreate(p));
}

// The companion files of a table that exist, each with the name it gets beside `target`.
std::vector<std::pair<std::string, std::string>> tableFiles(const std::string& source, const std::string& target) {
  // The table itself comes first, then each companion that exists; copying `a.dbf` to `b.dbf` maps
  // `a.<ext>` to `b.<ext>`.
  std::vector<std::pair<std::string, std::string>> out{{source, target}};
  for (const std::string& ext : {dbf::memoExtension(source), dbf::structuralIndexExtension(source)})
    if (auto found = base::findExisting(base::changeExtension(source, ext)))
      out.emplace_back(*found, base::changeExtension(target, ext));
  return out;
}

}  // namespace

Izdfoledatasession::Izdfoledatasession() : state_(std::make_shared<SessionState>()) { SetActiveState(state_); }

Izdfoledatasession::~Izdfoledatasession() = default;

void Izdfoledatasession::SetDataSourceFolder(std::string_view folder) {
  logSessionCall(1);
  std::string f = base::toLinuxPath(folder);
  auto found = base::findExisting(f);
  std::lock_guard l(state_->mutex);
  state_->dataSourceFolder = canonical(found ? *found : f);
}

void Izdfoledatasession::SetExternalLibrary(std::shared_ptr<IExternalLib> library) {
  logSessionCall(2);
  std::lock_guard l(state_->mutex);
  state_->externalLib = std::move(library);
}

// Missing and damaged containers are reported through `outcome` instead of being raised, so
// callers must read it. Opening does not change which database is current.
void Izdfoledatasession::OpenDatabase(std::string_view fileName, std::string_view reserveFolder, int32_t& outcome,
                                      std::string_view userCode, std::string_view roleId) {
  logSessionCall(3);
  auto found = base::findExisting(base::toLinuxPath(fileName));
  if (!found || !base::fileExists(*found)) {
    outcome = kContainerMissing;
    return;
  }
  std::string path = canonical(*found);
  std::string temp;
  {
    std::lock_guard l(state_->mutex);
    // A container that is already open counts as success and is not listed twice; the reserve
    // folder, user code and role of this call are then dropped.
    if (state_->Find(path) >= 0) {
      outcome = kOpened;
      return;
    }
    temp = state_->tempFolder;
  }
  std::shared_ptr<const sql::Database> db;
  try {
    db = sql::Database::open(path, temp);
  } catch (const sql::SqlError&) {
    outcome = kContainerDamaged;
    return;
  }
  std::lock_guard l(state_->mutex);
  state_->containers.push_back({std::string(fileName), path, std::string(reserveFolder), std::string(userCode),
                                std::string(roleId), std::move(db)});
  outcome = kOpened;
}

void Izdfoledatasession::CloseDatabase(std::string_view fileName) {
  logSessionCall(4);
  // Checked ahead of both branches, so neither one database nor the whole group can be closed
  // inside a transaction.
  if (state_->journal.active())
    throw ServerError(W("Нельзя закрыть базу данных во время транзакции"));
  std::lock_guard l(state_->mutex);
  auto& list = state_->containers;
  if (fileName.empty()) {
    // An empty name closes all but the first container in the list, which then becomes the current
    // one.
    if (list.size() > 1) list.erase(list.begin() + 1, list.end());
    state_->current = 0;
    return;
  }
  auto found = base::findExisting(base::toLinuxPath(fileName));
  int i = found ? state_->Find(canonical(*found)) : -1;
  if (i < 0) throw ServerError(W("База данных не открыта: ") + std::string(fileName));
  list.erase(list.begin() + i);
  if (state_->current == size_t(i) || state_->current >= list.size()) state_->current = 0;
  else if (state_->current > size_t(i)) --state_->current;
}

void Izdfoledatasession::SetCurrentDatabase(std::string_view fileName, std::string& previous) {
  logSessionCall(5);
  auto found = base::findExisting(base::toLinuxPath(fileName));
  std::lock_guard l(state_->mutex);
  int i = found ? state_->Find(canonical(*found)) : -1;
  if (i < 0) throw ServerError(W("База данных не открыта: ") + std::string(fileName));
  // This is the name as the caller gave it at opening, so it can be passed back here to restore
  // the earlier database. It has to be read before the index changes.
  previous = state_->containers.empty() ? std::string() : state_->containers[state_->current].file;
  state_->current = size_t(i);
}

void Izdfoledatasession::BeginTransaction() {
  logSessionCall(8);
  Guarded([&] { state_->journal.begin(); });
}

void Izdfoledatasession::Commit() {
  logSessionCall(9);
  if (!state_->journal.active()) throw ServerError(W("Транзакция не открыта"));
  Guarded([&] { state_->journal.commit(); });
}

void Izdfoledatasession::Rollback() {
  logSessionCall(10);
  if (!state_->journal.active()) throw ServerError(W("Транзакция не открыта"));
  Guarded([&] { state_->journal.rollback(); });
}

void Izdfoledatasession::InTransaction(int16_t& open) {
  logSessionCall(11);
  open = state_->journal.active() ? kVariantTrue : kVariantFalse;
}

void Izdfoledatasession::CreatePro(IDispatchObject*, int32_t&) {
  logSessionCall(14);
  throw ServerError(NotAvailableText(W("создание системной базы данных")));
}

void Izdfoledatasession::ChangeFields(std::string_view, IDispatchObject*, IDispatchObject*, int32_t&) {
  logSessionCall(22);
  throw ServerError(NotAvailableText(W("изменение структуры таблиц пакета обновлений")));
}

// 23, CallFunction: tools.cpp.

void Izdfoledatasession::Szv4(IDispatchObject*, std::string_view, std::string_view, std::string_view, int32_t,
                              int32_t, int32_t, int32_t, std::string_view, int32_t, int32_t) {
  logSessionCall(24);
  throw ServerError(NotAvailableText(W("перенос данных")));
}

void Izdfoledatasession::AddTable(std::string_view tableFile) {
  logSessionCall(17);
  std::lock_guard l(state_->mutex);
  if (state_->containers.empty()) throw ServerError(W("Нет открытой базы данных"));
  auto& c = state_->containers[state_->current];
  std::string path = resolve(tableFile, c.db->folder());
  // The table must already lie in the database's folder, because the container records its path
  // relative to that folder.
  if (!base::fileExists(path) || !base::isInside(path, c.db->folder()))
    throw ServerError(W("Таблица не найдена в папке базы данных: ") + std::string(tableFile));
  std::string name = fs::path(path).stem().string();
  Guarded([&] {
    // The name is the file's stem and is compared without case, so `Orders.dbf` clashes with a
    // listed `ORDERS`. The list is read from the container file, not from the open database.
    for (const auto& t : sql::Container::read(c.path).tables)
      if (base::equalNoCase1251(t.name, name)) throw ServerError(W("Таблица уже есть в базе данных: ") + name);
    sql::Container::addTable(c.path, name, fs::relative(path, c.db->folder()).string());
    // The open database was loaded before the change, so it is opened again to include the new
    // table; holders of the old pointer keep the old object.
    c.db = sql::Database::open(c.path, state_->tempFolder);
  });
}

void Izdfoledatasession::CopyTable(std::string_view source, std::string_view target, IDispatchObject*,
                                   std::string_view name) {
  logSessionCall(19);
  std::lock_guard l(state_->mutex);
  if (state_->containers.empty()) throw ServerError(W("Нет открытой базы данных"));
  auto& c = state_->containers[state_->current];
  // A copy may cross between open databases, but both ends must lie in the folder of some open
  // one.
  auto insideOpen = [&](const std::string& p) {
    for (const auto& o : state_->containers)
      if (base::isInside(p, o.db->folder())) return true;
    return false;
  };
  Guarded([&] {
    std::string from;
    std::string s(source);
    // A name without slash, backslash or dot is looked up in the container: `orders` is a listed
    // table, while `orders.dbf` is a path taken from the database's folder.
    bool plainName = !s.empty() && s.find_first_of("/\\.") == std::string::npos;
    from = plainName ? c.db->tablePath("", s) : resolve(s, c.db->folder());
    if (!base::fileExists(from) || !insideOpen(from))
      throw ServerError(W("Таблица не найдена: ") + std::string(source));
    std::string to = resolve(target, c.db->folder());
    // The extension is completed before the checks below, so that they see the name that will be
    // written: `copy` is tested as `copy.dbf`.
    if (base::extension(to).empty()) to += ".dbf";
    if (!insideOpen(to)) throw ServerError(W("Копия таблицы должна лежать в папке открытой базы данных: ") + std::string(target));
    if (base::fileExists(to)) throw ServerError(W("Файл уже существует: ") + std::string(target));
    for (const auto& [a, b] : tableFiles(from, to)) {
      std::string error;
      if (!base::copyFileAtomic(a, b, &error)) throw ServerError(error);
    }
    if (!name.empty()) {
      if (!base::isInside(to, c.db->folder()))
        throw ServerError(W("Копия таблицы должна лежать в папке базы данных: ") + std::string(target));
      sql::Container::addTable(c.path, std::string(name), fs::relative(to, c.db->folder()).string());
      c.db = sql::Database::open(c.path, state_->tempFolder);
    }
  });
}

void Izdfoledatasession::SetContext(std::string_view text) {
  logSessionCall(25);
  std::lock_guard l(state_->mutex);
  state_->context = std::string(text);
}

std::string Izdfoledatasession::CurrentDatabase() const {
  std::lock_guard l(state_->mutex);
  return state_->containers.empty() ? std::string() : state_->containers[state_->current].file;
}

std::vector<std::string> Izdfoledatasession::OpenDatabases() const {
  std::lock_guard l(state_->mutex);
  std::vector<std::string> out;
  // Names come in list order; the first is the one that CloseDatabase keeps when given an empty
  // name.
  for (const auto& c : state_->containers) out.push_back(c.file);
  return out;
}

void Izdfoledatasession::SetTempFolder(std::string_view folder) {
  std::lock_guard l(state_->mutex);
  // Used from the next container opened or reopened; the ones already open are not touched.
  state_->tempFolder = base::toLinuxPath(folder);
}

}  // namespace zorv::dataserver
