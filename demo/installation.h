// The demo installation: server settings, the system database and one small demo enterprise.
#pragma once
#include <cstdint>
#include <string>

#include "server/xusers.h"

namespace zorv::demo {

struct InstallOptions {
  std::string folder;                 // the installation folder (created)
  std::string address = "127.0.0.1";
  uint16_t port = 7733;
  int maxUsers = 100;                 // the server keeps 2n + 1 slots
};

struct InstallResult {
  bool ok = false;
  std::string error;
  std::string adminPassword;  // the administrator's initial password; shown once, stored only hashed
  std::string clerkPassword;  // the cashier's, the same way
};

// Fixed identities of the demo data, for tests.
constexpr const char* kAdminName = zorv::kAdministratorName;
constexpr const char* kAdminGuid = "{5D1A6C2E-0000-4000-8000-000000000001}";
constexpr const char* kDemoDatabaseGuid = "{5D1A6C2E-0000-4000-8000-0000000000DB}";
constexpr const char* kDemoRoleGuid = "{5D1A6C2E-0000-4000-8000-00000000A001}";
constexpr const char* kClerkGuid = "{5D1A6C2E-0000-4000-8000-000000000002}";
constexpr const char* kClerkRoleGuid = "{5D1A6C2E-0000-4000-8000-00000000A002}";
constexpr const char* kEmptyDatabaseGuid = "{5D1A6C2E-0000-4000-8000-0000000000DC}";
// The cashier's user name ("Кассир", Windows-1251).
inline const char* kClerkName() { return "\xCA\xE0\xF1\xF1\xE8\xF0"; }

// The reference archives of the server part from which the enterprise card creates a working and a
// demonstration enterprise; and the version text of every database ("ver.ver").
constexpr const char* kWorkArchive = "work.ace";
constexpr const char* kDemoArchive = "demo.ace";
constexpr const char* kBaseVersion = "3.4";

InstallResult makeInstallation(const InstallOptions& options);

// Adds a user with a hashed password to the installation's users.dbf (tests and the first run);
// with `role`, he holds that role (and works in its enterprise) after an installation is made.
bool addUser(const std::string& installation, const std::string& name, const std::string& password,
             const std::string& guid, const std::string& role = {});

// The server part's folder of an installation ("<folder>/data/PRO/").
std::string serverPartFolder(const std::string& installation);

}  // namespace zorv::demo
