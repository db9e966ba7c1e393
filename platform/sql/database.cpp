/*
 * Turns a container file or a plain folder into a Database and then answers which file a name in a
 * statement stands for. Database::open fills the folder, the container's name maps and the
 * temporary folder, in that order, and finishes with recovery of interrupted work. tablePath then
 * looks in its memory, in the container's map and in the folder, and remembers only paths that
 * passed the confinement check. outputPath applies the same check to files about to be written.
 * After open only the map of resolved names changes, under its mutex.
 */
#include "platform/sql/database.h"

#include <filesystem>
#include <set>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/dbc.h"
#include "platform/sql/error.h"
#include "platform/sql/journal.h"
#include "platform/sql/lexer.h"
#include "platform/sql/tablepool.h"

namespace zorv::sql {

namespace fs = std::filesystem;

namespace {

// Drops trailing slashes but keeps a lone "/": "/data/" becomes "/data". insideCanonical expects
// folders in this form, since it looks for the "/" right after the folder's own text.
std::string stripSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool validTableName(std::string_view n) {
  // A name that passes becomes part of a file path in tablePath, so dots, slashes and "!" are
  // refused here. Bytes from 128 up pass, which admits letters outside ASCII.
  if (n.empty() || n.size() > 128) return false;
  for (unsigned char c : n)
    if (!(std::isalnum(c) || c == '_' || c >= 128)) return false;
  return true;
}

}  // namespace

Database::Database() = default;
Database::~Database() = default;

std::unique_ptr<dbf::Table> Database::takeTable(const std::string& path, TablePool::FileId& file) const {
  return TablePool::instance().take(path, file);
}

void Database::giveTable(std::unique_ptr<dbf::Table> table, TablePool::FileId file) const {
  TablePool::instance().give(std::move(table), file);
}

std::shared_ptr<const Database> Database::open(std::string_view location, std::string_view tempFolder) {
  auto db = std::make_shared<Database>();
  auto found = base::findExisting(base::toLinuxPath(location));
  if (!found) throw SqlError(ErrorCode::UnknownTable, sqlText("База данных не найдена: ") + std::string(location));
  std::error_code ec;
  fs::path p = fs::weakly_canonical(*found, ec);
  if (fs::is_directory(p)) {
    // With a plain folder the container's maps stay empty, so each table name is later taken as a
    // file name in the folder.
    db->folder_ = stripSlash(p.string());
    db->name_ = base::asciiUpper(p.filename().string());
  } else {
    db->container_ = p.string();
    db->folder_ = stripSlash(p.parent_path().string());
    db->name_ = base::asciiUpper(p.stem().string());
    Container c = Container::read(db->container_);
    for (const auto& t : c.tables) {
      // Keys are upper-cased here and again at lookup, which makes names case-blind. If two tables
      // differ only in letter case, the later one replaces the earlier.
      db->tables_[base::asciiUpper(t.name)] = t.path;
      for (const auto& [longName, shortName] : t.fields)
        db->fields_[base::asciiUpper(t.name) + "." + base::asciiUpper(longName)] = base::asciiUpper(shortName);
    }
  }
  // The system database is the one container of that fixed name; its users table is found once.
  const bool system = db->container_.empty() ? base::findExisting(db->folder_ + "/" + std::string(kSystemContainer)).has_value()
                                             : base::asciiUpper(p.filename().string()) == kSystemContainer;
  if (system) {
    try {
      // Needs folder_ and tables_ filled already. temp_ is still empty at this point, so the users
      // table is accepted only from inside the database folder.
      db->systemUsers_ = db->tablePath("", "users");
    } catch (const SqlError&) {
      // No users table: nothing to guard.
    }
  }
  if (!tempFolder.empty()) {
    std::string t = base::toLinuxPath(tempFolder);
    auto tf = base::findExisting(t);
    // A temporary folder that does not exist yet is kept too, canonical as far as its path exists.
    db->temp_ = stripSlash(fs::weakly_canonical(tf ? *tf : t, ec).string());
  }
  // Whoever opens the tables reads a killed process's transaction whole or not at all, not only
  // after the next transaction of the folder. The temporary folder's tables are its sessions'.
  std::set<std::string> folders{db->folder_};
  // Container tables may lie in subfolders, each with work of its own to recover; the set keeps a
  // folder shared by many tables to one entry.
  for (const auto& [name, path] : db->tables_) {
    std::string in = stripSlash(fs::weakly_canonical(base::parentPath(base::joinPath(db->folder_, base::toLinuxPath(path))), ec).string());
    if (!ec && fs::is_directory(in, ec)) folders.insert(in);
  }
  folders.erase(db->temp_);
  recoverKilledWork(db->folder_, std::vector<std::string>(folders.begin(), folders.end()));
  return db;
}

namespace {

// `path` lies in `folder`, both already canonical (no links, no "..").
bool insideCanonical(std::string_view path, std::string_view folder) {
  // An unset temporary folder must admit nothing, though an empty prefix would match any path.
  if (folder.empty()) return false;
  // The general test would look for a "/" at index 1 and so refuse "/a".
  if (folder == "/") return true;
  // The match must end at a whole path component: "/db" admits "/db/t.dbf" but not "/db2/t.dbf".
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

bool Database::allowedCanonical(std::string_view path) const {
  return insideCanonical(path, folder_) || insideCanonical(path, temp_);
}

bool Database::allowed(std::string_view linuxPath) const {
  return base::isInside(linuxPath, folder_) || (!temp_.empty() && base::isInside(linuxPath, temp_));
}

std::string Database::tablePath(std::string_view database, std::string_view table) const {
  if (!database.empty() && base::asciiUpper(database) != name_)
    throw SqlError(ErrorCode::UnknownTable, sqlText("Неизвестная база данных: ") + std::string(database));
  std::string key = base::asciiUpper(table);
  {
    // The lock covers only the lookup, so slow disk work below does not hold up other threads. Two
    // threads may then resolve one name at once, and the later result stays.
    std::lock_guard l(pathsMutex_);
    auto known = resolved_.find(key);
    if (known != resolved_.end()) return known->second;
  }
  std::string path;
  auto it = tables_.find(base::asciiUpper(table));
  if (it != tables_.end()) {
    path = base::joinPath(folder_, base::toLinuxPath(it->second));
  } else if (validTableName(table)) {
    path = folder_ + "/" + std::string(table) + ".dbf";
  } else {
    throw SqlError(ErrorCode::UnknownTable, sqlText("Неизвестная таблица: ") + std::string(table));
  }
  auto found = base::findExisting(path);
  // A failure is not remembered, so a table created afterwards is found by the next call.
  if (!found) throw SqlError(ErrorCode::UnknownTable, sqlText("Неизвестная таблица: ") + std::string(table));
  std::error_code ec;
  std::string real = fs::weakly_canonical(*found, ec).string();
  // Checked on the canonical path: a link inside the folder that leads elsewhere is refused.
  if (!allowedCanonical(real)) throw SqlError(ErrorCode::Confinement, sqlText("Таблица вне папки базы данных: ") + std::string(table));
  std::lock_guard l(pathsMutex_);
  resolved_[key] = real;
  return real;
}

void Database::forgetTablePath(std::string_view table) const {
  std::lock_guard l(pathsMutex_);
  resolved_.erase(base::asciiUpper(table));
}

std::string Database::fieldName(std::string_view table, std::string_view longName) const {
  auto it = fields_.find(base::asciiUpper(table) + "." + base::asciiUpper(longName));
  return it == fields_.end() ? std::string() : it->second;
}

std::string Database::outputPath(std::string_view path) const {
  std::string lp = base::toLinuxPath(path);
  // Relative names count from the database folder, not from the process's working directory.
  if (!lp.empty() && lp[0] != '/') lp = folder_ + "/" + lp;
  std::string target = base::resolveForCreate(lp);
  std::error_code ec;
  fs::path canon = fs::weakly_canonical(target, ec);
  // The check comes after ".." and links are resolved, so "../x.dbf" fails unless it lands in an
  // allowed folder. A path that cannot be resolved is refused as well.
  if (ec || !allowedCanonical(canon.string()))
    throw SqlError(ErrorCode::Confinement, sqlText("Результат вне разрешенных папок: ") + std::string(path));
  return canon.string();
}

}  // namespace zorv::sql
