// A database as queries see it: the folder of a container (".dbc") or a plain folder of tables,
// and the server's temporary folder. Table names resolve through the container, else to
// "<folder>/<name>.dbf" found without regard to letter case. Nothing a statement names may lie
// outside these two folders. Immutable after open: one instance serves many threads.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sql/tablepool.h"

namespace zorv::dbf {
class Table;
}

namespace zorv::sql {

// The file name of the system database's container (the server part's), any letter case on disk.
inline constexpr std::string_view kSystemContainer = "ZORV5PRO.DBC";

class Database {
 public:
  // `location`: the container file (any case, Windows or Linux form) or a folder. `tempFolder`:
  // where result tables may be written besides the database folder (may be empty).
  // Throws SqlError(UnknownTable) when the container or folder does not exist.
  static std::shared_ptr<const Database> open(std::string_view location, std::string_view tempFolder = {});

  const std::string& folder() const { return folder_; }          // Linux path, no trailing "/"
  const std::string& container() const { return container_; }    // the .dbc path, or empty
  const std::string& name() const { return name_; }              // container name, upper case
  const std::string& tempFolder() const { return temp_; }

  // Path of a table; `database` is the "db" of "db!table" (empty when none). A name resolved
  // once is answered from memory until forgotten (the caller finds the file gone when it opens it).
  // Throws SqlError(UnknownTable) or SqlError(Confinement).
  std::string tablePath(std::string_view database, std::string_view table) const;
  void forgetTablePath(std::string_view table) const;
  // Long field name -> field name in the file, for container tables (empty when none is known).
  std::string fieldName(std::string_view table, std::string_view longName) const;
  // A file a statement writes (result tables, INTO TABLE): resolved, and confined to the
  // database folder or the temporary folder. Throws SqlError(Confinement).
  std::string outputPath(std::string_view path) const;
  bool allowed(std::string_view linuxPath) const;

  // Whether `path` (canonical, as tablePath gives it) is the users table of the system database
  // (the container "ZORV5PRO.DBC"): guard.h says what no statement may do with it.
  bool isSystemUsers(std::string_view path) const { return !systemUsers_.empty() && path == systemUsers_; }

  // Open table handles kept for reuse between statements (tablepool.h). A taken handle belongs
  // to one thread until it is given back; given back, it holds no locks, scope or order.
  std::unique_ptr<dbf::Table> takeTable(const std::string& path, TablePool::FileId& file) const;
  void giveTable(std::unique_ptr<dbf::Table> table, TablePool::FileId file) const;

  Database();
  ~Database();

 private:
  bool allowedCanonical(std::string_view path) const;  // for paths already made canonical

  std::string folder_, container_, name_, temp_;
  std::string systemUsers_;  // canonical path of the system database's users table, when this is it
  // From the container: table name (upper case) -> path; "TABLE.LONGNAME" -> field name.
  std::unordered_map<std::string, std::string> tables_, fields_;
  // Table names already resolved to their files (a statement need not look the folder up again).
  mutable std::mutex pathsMutex_;
  mutable std::unordered_map<std::string, std::string> resolved_;
};

}  // namespace zorv::sql
