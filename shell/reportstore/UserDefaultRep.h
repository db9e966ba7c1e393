// The per-user default templates of report categories: the system table "UserDefaultRep.dbf",
// read and written through the application server as a temporary table whose posted and deleted
// rows go back to the server at once. The table is reached through this interface so the default
// logic can be tested without a server.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace zorv {

struct DefaultRepValues {
  std::string userCode;  // the whole user code, upper-cased
  std::string templateGuid, databaseGuid, categoryGuid;  // braced texts; the database may be blank
  bool preview = true;
};

class UserDefaultRepTable {
public:
  virtual ~UserDefaultRepTable() = default;
  // The file "UserDefaultRep.dbf" is in the system database's folder.
  virtual bool Exists() = 0;
  // The rows that satisfy the condition; false when the table could not be opened.
  virtual bool Open(const std::string& condition) = 0;
  virtual bool Eof() = 0;
  virtual void Next() = 0;
  virtual int64_t RecNo() = 0;  // the server's record number of the current row
  virtual std::string TemplateGuid() = 0;
  virtual bool Preview() = 0;
  virtual void Append(const DefaultRepValues& row) = 0;
  virtual void Edit(const std::string& templateGuid, bool preview) = 0;
  // Deletes the current row; the next one becomes current.
  virtual void Delete() = 0;
  virtual void Close() = 0;
};

// The table over the shell's system-database connection; tests install a fake.
using UserDefaultRepFactory = std::unique_ptr<UserDefaultRepTable> (*)();
void SetUserDefaultRepFactory(UserDefaultRepFactory factory);
std::unique_ptr<UserDefaultRepTable> OpenUserDefaultRep();

// The selection of one user's row for a category and a database (blank: every database). The
// user code is matched whole and upper-cased on both sides; every value is a FoxPro literal.
std::string DefaultRepCondition(const std::string& userCode, const std::string& categoryGuid,
                                const std::string& databaseGuid);
// The user code as the table keeps it: whole and upper-cased (six characters would let two users
// whose codes share them share their defaults).
std::string DefaultRepUserCode(const std::string& userCode);

}  // namespace zorv
