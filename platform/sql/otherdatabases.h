// Other databases a statement may name as "name!table" besides its own: a data-server session keeps
// several open and reads any of them so, whichever is current. The engine learns them from the
// thread, as it learns the journal (journal.h): a scope makes them known for the length of a call
// (statements, and the statements a stored procedure runs).
#pragma once
#include <string_view>
#include <vector>

namespace zorv::sql {

class Database;

class OtherDatabasesScope {
 public:
  // The caller keeps the databases alive while the scope lives.
  explicit OtherDatabasesScope(std::vector<const Database*> databases);
  ~OtherDatabasesScope();
  OtherDatabasesScope(const OtherDatabasesScope&) = delete;
  OtherDatabasesScope& operator=(const OtherDatabasesScope&) = delete;

 private:
  std::vector<const Database*> databases_;
  const OtherDatabasesScope* previous_;
  friend const Database* otherDatabaseNamed(std::string_view name);
};

// The database of that container name (any case) among those of the innermost scope on this
// thread; null when there is none.
const Database* otherDatabaseNamed(std::string_view name);

}  // namespace zorv::sql
