// The report data-access environment: one data-server session per process with the system (PRO)
// database and the enterprise database open in it, the current report category, the routines run
// when a database has been (re)opened, and the checks and error of the report data layer.
// Everything here runs on the UI thread.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/base/guid.h"
#include "platform/dataserver/session.h"

namespace zorv {

struct TzalEnvironment {
  std::string ProPath;      // folder of the system database, made absolute
  std::string ProFileName;  // ProPath joined with "zorv5pro.dbc"
  std::string DatabasePath;      // folder of the enterprise database ("" when none)
  std::string DatabaseFileName;  // DatabasePath joined with "zorv5.dbc" ("" when none)
  std::string UserCode, UserName, UserHint;
  std::shared_ptr<dataserver::Izdfoledatasession> Session;
  int32_t Category = 0;
  base::Guid CategoryGUID;
  std::string ReservedProPath, ReservedDBPath, ZorvDBType, DataBaseGUID, TuningType, RoleId;
  bool CopySelection = false;
  bool AztecEnabled = true;
};

TzalEnvironment& ZDAEnvironment();

// The error of the report data layer: "Ошибка ZDA. <text>".
class EzalZDAError : public std::runtime_error {
public:
  explicit EzalZDAError(const std::string& text);
};
[[noreturn]] void ZDAError(const std::string& text);

// A folder and a name joined by one backslash ("%s\%s"), none added when the folder ends with one
// or the name starts with one; an empty folder gives the name.
std::string ZDAJoinPath(std::string_view folder, std::string_view name);

// Start and stop: run the hooks the report store installs (its images and cursors, the report
// set-up and tear-down). DoneZDAEnvironment also drops the routine lists and the session and
// clears ProPath and DatabasePath.
using ZDAHook = std::function<void()>;
void SetZDAEnvironmentHooks(ZDAHook start, ZDAHook stop);
void InitZDAEnvironment();
void DoneZDAEnvironment();

// The environment procedure: takes the user's values, then opens both databases when the PRO path
// changed, reopens only the enterprise database when only its path changed, and touches nothing
// otherwise. Texts are zero-terminated Windows-1251; the outcomes are the session's open outcomes.
void SetEnvironmentCallback(const char* proPath, const char* databasePath, const char* userCode, const char* userName,
                            const char* userHint, const char* tuningType, const char* reservedProPath,
                            const char* reservedDbPath, const char* dbType, int32_t* proOutcome, int32_t* dbOutcome,
                            const char* databaseGuid, const char* roleId);
void SetZDAAztecEnabled(bool value);
void SetZDASessionContext(std::string_view text);
// The current report category: the all-zero GUID clears it, the current one changes nothing, any
// other is looked up in the system database (FindZDACategory).
void SetZDACategory(const base::Guid& guid);
void FindZDACategory(const base::Guid& guid);

// Routines run after the PRO database, or the enterprise database, has been opened (in
// registration order, each once).
using ZDARoutine = void (*)();
void AddProOpenedHandler(ZDARoutine routine);
void RemoveProOpenedHandler(ZDARoutine routine);
void AddDBOpenedHandler(ZDARoutine routine);
void RemoveDBOpenedHandler(ZDARoutine routine);

void CheckZDAInitialized();
void CheckNoZDATransaction();
std::string GetZDAEnvironmentText();

// What the server may call of the desktop: elements of a serialised desktop script array, read
// straight from its bytes. A path that leads nowhere, or bytes that are no array, answer Null (0).
class TzalExternalLib : public dataserver::IExternalLib {
public:
  void Zorv5ArrayGet(const dataserver::Variant& data, const dataserver::Variant& path, dataserver::Variant& value) override;
  int32_t Zorv5ArrayCount(const dataserver::Variant& data, const dataserver::Variant& path) override;
};
std::shared_ptr<dataserver::IExternalLib> CreateExternalLibDispatch();

// A new session object, kept in the environment.
void CreateZDFSession();

}  // namespace zorv
