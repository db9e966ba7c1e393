// The shell's session record and the records that cross its modules: one `ActiveConfig` for the
// life of the loaded shell, the UI request record `TTHVar`, the enterprise-list entry `TBaseType`
// and the node of the workplace tree `TSubSystemData`.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/ui/windowids.h"

// Globals that hold std::string members and must be constant-initialised (the library's loader sets
// start values before dynamic initialisation). Clang 14 cannot evaluate libstdc++ 12's string as a
// constant; the clang build makes only the fuzz targets, which no loader starts, so there they are
// initialised dynamically.
#if defined(__clang__)
#define ZORV_CONSTINIT
#else
#define ZORV_CONSTINIT constinit
#endif

class QWidget;
struct DynVMSession;

namespace zorv {

// Which deliverable the shared shell code runs in. The program keeps its settings under the
// version key "33", the library under "34"; they bind different sets of entry points.
enum class ShellForm { Library, Program };
ShellForm CurrentShellForm();
// Set once by the deliverable before anything else runs (the library form is the default).
void SetShellForm(ShellForm form);

// The session record. Every field survives a plain copy: the login copies the whole record before
// it changes the enterprise fields and copies it back when the login fails.
struct TActiveConfig {
  ui::WindowId CubeWnd = 0;
  bool ReportEnvDirty = false;
  bool Busy = false;
  int32_t ExclusiveCount = 0;
  bool ModalActive = false;
  QWidget* ModalForm = nullptr;
  QWidget* BusyWindow = nullptr;
  bool ShortTaskNames = false;
  float ProgressScale = 0;
  int64_t ProgressPos = 0;
  int64_t ProgressMax = 0;
  uint32_t UIThreadId = 0;
  DynVMSession* RTVM = nullptr;
  std::string Title;
  bool GlobalClose = false;
  int32_t VMCallArea = 0;
  std::string ConsoleStyle;
  std::string DB_WORK_GUID;
  std::string DbFolder;
  std::string DB_WORK_PATH;
  std::string DB_WORK_SRVPTH;
  std::string DB_WORK_ETYPE;
  std::string DB_WORK_NAME;
  std::string DB_WORK_REM;
  std::string DB_WORK_TYPE;  // the enterprise's label type, LBL_TYPE
  std::string DB_WORK_ALIAS;
  int32_t DB_WORK_ID = 0;
  std::string DB_WORK_TUNE;
  std::string DB_WORK_TYPETUNE;  // TuneType: the enterprise record's TYPETUNE
  std::string DB_PRO_LOCAL_PATH;
  std::string DB_PRO_PATH;
  std::string CmdServer, CmdPassword, CmdUser, CmdNodePath, CmdEnterprise, CmdRole;
  std::string SERVER_NAME;
  int32_t SERVER_PORT = 0;
  std::string ServerPassword;
  std::string UserId;
  std::string UserCode;
  std::string SERVER_USER;
  std::string UserHint;
  std::string RoleName;  // the name of the role logged in with (ROLE_GUID's)
  std::string TempPath;
  std::string APP_PATH;
  std::string IMAGES_PATH;
  std::string README_PATH;
  std::string NewsPath;
  std::string DocPath;
  std::string INSTALL_DIR;
  std::string ROLE_GUID;
  std::string VerVer;
  std::string IniFile;
  std::string OSVer;
  std::string CurrentVersion;
  bool LocalServer = false;
  bool RemoteSession = false;
  int32_t SpNumber = 0;
  bool ChangesInstalling = false;
  int32_t Scale = 10;
  int32_t ConsoleFontKind = 0;
  int32_t ConsoleCellWidth = 10;
  int32_t ConsoleCellHeight = 14;
  ui::WindowId MainWnd = 0;
  ui::WindowId AppHandle = 0;
  bool DebugMode = false;
  char SavedDecimalSeparator = '.';
  int32_t CallBackFormStart = 0;
  int32_t CallBackFormClose = 0;
  int32_t HostWnd = 0;
  std::string ActiveNodeId;  // ActiveStartNode: start node of the shell window activated last
  // The program form's own: the forms folder and the gray VM (the bridge's cell and the session).
  std::string PathToForms;
  DynVMSession** GrayVMCell = nullptr;

  friend bool operator==(const TActiveConfig&, const TActiveConfig&) = default;
};

// A field of the session record that one thread writes while another reads it (the main window's
// id, the close and installing flags, the progress values, Busy): every access goes through this,
// so the record itself stays a plain copyable value.
template <class T>
std::atomic_ref<T> Shared(T& field) {
  return std::atomic_ref<T>(field);
}

// The one instance, and the copy the login takes before it writes the enterprise fields.
extern TActiveConfig ActiveConfig;
extern TActiveConfig SavedConfig;
// Set when SavedConfig holds the record of the login running now (TakeSavedConfig); a failed
// login restores it on every path.
extern bool SavedConfigTaken;
void TakeSavedConfig();
// Copies SavedConfig back when it was taken; true when it did.
bool RestoreSavedConfig();

// The result of the login's completion: 0 ready, 256 rebuild the indexes first, 11 show the login
// again, any other value a failure (the login loop's own failure is 2612).
extern int32_t LoginInitResult;
constexpr int32_t kLoginFailed = 2612;
// The login dialog ended with "quit": the main window then closes without asking.
extern bool QuitRequested;

// The request record of a UI request (message 0x4CF). The sender owns it for one send.
struct TTHVar {
  uint32_t Kind = 0;
  intptr_t Obj = 0;
  int32_t Int1 = 0, Int2 = 0, Int3 = 0, Int4 = 0, Int5 = 0;
  std::string Str1, Str2, Str3, Str4, Str5, Str6, Str7;
  bool Flag1 = false, Flag2 = false;
  int32_t Int6 = 0;
  bool Opt1 = false, Opt2 = false, Opt3 = false, Opt4 = false;
  int64_t Value64 = 0;
  int32_t ResultInt = 0;
};

// An entry of the enterprise and database lists: slot 0 GUID or id, 1 type, 2 name, 3 path as the
// server sees it, 4 path, 5 remark, 6 parent id, 7 version text, 8 GUIDTUNE, 9 TYPENAME, 10 File.
struct TBaseType {
  std::string Items[11];
};

// One node of the workplace tree.
struct TSubSystemData {
  std::string Id;        // at most 38 characters
  std::string IdParent;  // at most 38 characters
  std::string svrid;     // at most 38 characters: the subsystem's GUID
  int32_t TypeRun = 0;   // 0 command, 1 and 4 module form, 2 and 7 report, 100 script function, else a VM thread
  std::string FuncName;
  std::string Params;
  std::string ModuleName;
  bool ModalRun = false;
};

}  // namespace zorv
