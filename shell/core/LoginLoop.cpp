#include "shell/core/LoginLoop.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

#include <QApplication>
#include <QTimer>
#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/text.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/messages.h"
#include "platform/vm/zorvvm.h"
#include "platform/xbase/literal.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/HostChannel.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/ShellModule.h"
#include "shell/core/ShellStart.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/TreeStart.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/fTree.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

const char* const kContext = "TfrmMainConsole.ShowdbSelect: ";

// The login did not end ready: the record of before the login is back, and the log says why.
void FailLogin(const std::string& why) {
  if (RestoreSavedConfig()) WriteRegValue("ROLEGUID", ActiveConfig.ROLE_GUID, kRootUser, kKeyShell);
  LoginInitResult = kLoginFailed;
  LogError(kContext + why);
}

}  // namespace

int32_t InitDatabasesForLogin(int32_t mode) {
  const TActiveConfig& c = ActiveConfig;
  if (!Ext.InitDatabases) throw std::runtime_error("InitDatabases is not bound");
  // The bridge runs the main function and the forms in the host's session, the one the shell calls
  // their objects in: a session of its own would hold none of their tables. Handed over here, once
  // the main window has given the VM the shell's module to bind against.
  if (c.RTVM && Ext.InitGraphicMode) {
    DynVMSession** cell = nullptr;
    DynVMSession* session = c.RTVM;
    Ext.InitGraphicMode(&cell, &session, 0);
  }
  std::string exe = HostProgramName();
  if (mode == 1)
    return Ext.InitDatabases(c.DB_PRO_PATH.c_str(), "", YesNo(c.LocalServer), c.APP_PATH.c_str(), "", c.TempPath.c_str(),
                             c.UserId.c_str(), c.ROLE_GUID.c_str(), "", "", exe.c_str(), "", c.MainWnd, 1);
  return Ext.InitDatabases(c.DB_PRO_PATH.c_str(), c.DB_WORK_GUID.c_str(), YesNo(c.LocalServer), c.APP_PATH.c_str(),
                           c.DbFolder.c_str(), c.TempPath.c_str(), c.UserId.c_str(), c.ROLE_GUID.c_str(),
                           c.DB_WORK_NAME.c_str(), c.DB_WORK_TYPE.c_str(), exe.c_str(), c.DB_WORK_TYPETUNE.c_str(),
                           c.MainWnd, 0);
}

namespace {

// The library form's system upgrade of the script function library: (VM, server folder, program folder).
void RunLibrarySysUpgrade() {
  using Fn = int (*)(DynVMSession*, const char*, const char*);
  auto fn = ExtModules.VmFunctions.loaded() ? ExtModules.VmFunctions.function<Fn>("RunSysUpgrade") : nullptr;
  if (!fn) throw std::runtime_error(W("В библиотеке '") + ExtModules.VmFunctions.path() + W("' не найдена функция '") +
                                    "RunSysUpgrade'");
  fn(ActiveConfig.RTVM, ActiveConfig.DB_PRO_PATH.c_str(), ActiveConfig.APP_PATH.c_str());
}

void AfterLogin() {
  TActiveConfig& c = ActiveConfig;
  RearmErrorLogEnvironment();
  LoadSubsystemTable();
  if (CurrentShellForm() == ShellForm::Program) {
    CopyUserLibs();
    if (Ext.LoadUserLibs && c.RTVM) Ext.LoadUserLibs(c.RTVM);
  }
  if (auto* main = MainConsole()) main->UpdateStatusBar();
  CreateTreeWindow();
  if (auto* main = MainConsole()) main->SetTreeFontSize();
  if (!c.CmdNodePath.empty()) {
    std::string node = c.CmdNodePath;
    c.CmdNodePath.clear();
    if (CurrentShellForm() == ShellForm::Program)
      RunStartNode(node);
    else
      RunNodeByPath(node);
  }
  if (c.HostWnd) SendHostMessage(ui::msg::HostLogin, c.MainWnd, 0);
}

bool IsIdentifierLibrary(const std::string& name) {
  if (name.size() <= 5) return false;
  return base::equalNoCaseAscii(std::string_view(name).substr(name.size() - 5), ".bdll") && xbase::isIdentifier(name.substr(0, name.size() - 5));
}

}  // namespace

int32_t CompleteLogin() {
  ShellNeighbours& n = Neighbours();
  try {
    int32_t r;
    if (CurrentShellForm() == ShellForm::Program) {
      n.ResetReportEnvironment();
      n.SetReportEnvironment();
      InitGrayMashine();
      r = int32_t(RunBDLL());
    } else {
      r = InitDatabasesForLogin(0);
    }
    LoginInitResult = r;
    if (r == 256) {
      int answer = ShowDialogEx(W("ВНИМАНИЕ"),
                                W("Было аварийное прерывание индексации!``Необходимо выполнить восстановление индексных файлов."),
                                W("'Выполнить' 0 'Отмена' 1"), diQuestion);
      if (answer != 0) {
        FailLogin(W("восстановление индексных файлов отменено"));
        return LoginInitResult;
      }
      LoginInitResult = 0;
      int32_t state = RunIndexRecovery();
      if (state != 0) {
        FailLogin(W("восстановление индексных файлов не выполнено, код ") + std::to_string(state));
        return LoginInitResult;
      }
      r = LoginInitResult = 0;
    }
    if (r == 0) return r;
    if (r == 11) {
      // The choice was refused: the dialog stays open on the record of before it.
      RestoreSavedConfig();
      return r;
    }
    if (r == -1 && vmIsPublicScriptFunction("bsys", "gcMainFunction") == -1) {
      // The usual cause of -1 on a fresh installation: say where the library was looked for.
      const char* folders = std::getenv("ZORV_SCRIPT_PATH");
      FailLogin(W("предприятие не открыто: системная библиотека сценариев bsys не найдена или не загружается (папки сценариев: ") +
                (folders && *folders ? base::diskNameTo1251(folders) : W("не заданы переменной ZORV_SCRIPT_PATH")) + ")");
      return LoginInitResult;
    }
    FailLogin(W("предприятие не открыто, код ") + std::to_string(r));
  } catch (const std::exception& e) {
    FailLogin(e.what());
  }
  return LoginInitResult;
}

int32_t RunIndexRecovery() {
  if (!DM) throw std::runtime_error(W("нет соединения с сервером"));
  RecoveryOutcome outcome = DM->RecoverDatabase(false);
  if (!outcome.ran) return outcome.resultCode != 0 ? outcome.resultCode : 3;
  return outcome.resultCode;
}

namespace {

// The login loop itself.
bool RunLogin(bool closeOnQuit, int mode);

// A login put off until the session before has ended; true while its dialog is up.
bool loginPutOff = false, putOffLoginShown = false;

// The login once the modal loops of the session's closed windows have returned and their windows
// are gone: what their owners do on the way out is still the session before's.
void PutOffLogin(bool closeOnQuit, int mode) {
  if (loginPutOff) return;
  loginPutOff = true;
  QTimer::singleShot(50, QCoreApplication::instance(), [closeOnQuit, mode] {
    loginPutOff = false;
    TfrmMainConsole* main = MainConsole();
    if (!main || main->Closing()) return;
    // What an owner showed on its way out belongs to the session before as well.
    CloseSessionWindows();
    if (SessionWindowsClosing()) return PutOffLogin(closeOnQuit, mode);
    struct Shown {
      Shown() { putOffLoginShown = true; }
      ~Shown() { putOffLoginShown = false; }
    } shown;
    RunLogin(closeOnQuit, mode);
  });
}

}  // namespace

bool ShowdbSelect(bool closeOnQuit, int mode) {
  // One login dialog at a time: the one put off is up.
  if (putOffLoginShown) return false;
  if (SessionWindowsClosing()) {
    PutOffLogin(closeOnQuit, mode);
    return false;
  }
  if (SessionWindowsOpen()) {
    // Their work is the session's: the next user or enterprise is not let into it.
    ShowMessage(W("Перед сменой пользователя или предприятия закройте открытые окна."), diInformation);
    return false;
  }
  return RunLogin(closeOnQuit, mode);
}

namespace {

bool RunLogin(bool closeOnQuit, int mode) {
  try {
    for (;;) {
      SavedConfigTaken = false;
      LoginInitResult = 0;
      int answer;
      try {
        answer = Neighbours().StartDBSelect(mode);
      } catch (const std::exception& e) {
        FailLogin(e.what());
        return false;
      }
      if (answer == 2) {
        RestoreSavedConfig();
        QuitRequested = true;
        if (closeOnQuit && MainConsole()) MainConsole()->close();
        return false;
      }
      if (answer == 3) {
        // The upgrade's own failures are said and logged; the login is shown again either way.
        RestoreSavedConfig();
        if (CurrentShellForm() == ShellForm::Program) {
          RunSysUpgrade(base::joinPath(ActiveConfig.DB_PRO_PATH, "../"));
        } else {
          try {
            if (DM) DM->ZrvCnnPro.zs_CloseDatabase();
            if (InitDatabasesForLogin(1) == 0) RunLibrarySysUpgrade();
          } catch (const std::exception& e) {
            LogError("RunSysUpgrade: " + std::string(e.what()));
          }
        }
        continue;
      }
      if (answer != 1) {
        FailLogin(W("диалог подключения ответил ") + std::to_string(answer));
        return false;
      }
      if (LoginInitResult != 0) {
        if (LoginInitResult != kLoginFailed || SavedConfigTaken)
          FailLogin(W("предприятие не открыто, код ") + std::to_string(LoginInitResult));
        return false;
      }
      AfterLogin();
      return true;
    }
  } catch (const std::exception& e) {
    FailLogin(e.what());
    return false;
  }
}

}  // namespace

DynVMSession* InitGrayMashine() {
  TActiveConfig& c = ActiveConfig;
  try {
    if ((!c.GrayVMCell || !c.RTVM) && Ext.InitGraphicMode) {
      DynVMSession** cell = nullptr;
      DynVMSession* session = nullptr;
      Ext.InitGraphicMode(&cell, &session, c.DebugMode ? -1 : 0);
      c.GrayVMCell = cell;
      c.RTVM = session;
    }
    return c.RTVM;
  } catch (const std::exception& e) {
    LogError("InitGrayMashine: " + std::string(e.what()));
    return nullptr;
  }
}

void RunSysUpgrade(const std::string& rootFolder) {
  try {
    if (DM) DM->ZrvCnnPro.zs_CloseDatabase();
    auto full = [&](const char* sub) {
      std::error_code ec;
      auto p = std::filesystem::weakly_canonical(base::joinPath(base::toLinuxPath(rootFolder), sub), ec);
      return (ec ? base::joinPath(rootFolder, sub) : p.string()) + "/";
    };
    // The upgrade is the system library's: loaded first when no login has loaded it yet.
    if (RunBDLL("bsys.bdll SECONDS") == -1) throw std::runtime_error(W("системная библиотека не загружена"));
    auto text = [](const std::string& s) { return XbsArg::Text(s); };
    XbsAnswer answer = xbsCallAnswer(0, "SysUpgrade", {text(full("PRO")), text(full("BACKUP_PRO")), text(full("PRO_ARC")),
                                                        text(ActiveConfig.APP_PATH), text(ActiveConfig.PathToForms),
                                                        text(ActiveConfig.TempPath)});
    if (!answer.ran) throw std::runtime_error(W("обновление системной части не выполнено"));
  } catch (const std::exception& e) {
    LogError("RunSysUpgrade: " + std::string(e.what()));
  }
}

std::string UserLibsFolder() {
  std::string cache = base::userFolder(base::UserFolder::Cache);
  return cache.empty() ? std::string() : base::joinPath(cache, "userlibs");
}

void CopyUserLibs() {
  try {
    std::string target = UserLibsFolder();
    if (target.empty()) return;
    std::filesystem::create_directories(target);
    ::chmod(target.c_str(), 0700);
    for (const std::string& root : {ActiveConfig.DbFolder, ActiveConfig.DB_PRO_PATH}) {
      if (root.empty()) continue;
      auto source = base::findExisting(base::joinPath(base::toLinuxPath(root), "userlibs"));
      if (!source) continue;
      DIR* d = ::opendir(source->c_str());
      if (!d) continue;
      while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        std::string from = base::joinPath(*source, name);
        struct stat st{};
        // Only plain files named as script modules: no links, no folders, nothing that reaches out.
        if (!IsIdentifierLibrary(name) || ::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (auto bytes = base::readFile(from)) base::writeFileAtomic(base::joinPath(target, name), *bytes);
      }
      ::closedir(d);
    }
  } catch (const std::exception& e) {
    LogError("CopyUserLibs: " + std::string(e.what()));
  }
}

void RunStartNode(const std::string& value) {
  if (value.empty() || value[0] != '{') {
    RunNodeByPath(value);
    return;
  }
  if (!Ext.dynvmRunThread) return;
  std::string block = BuildMainFunctionBlock(value, "", "");
  int32_t threadId = 0;
  void* handle = nullptr;
  if (!Ext.dynvmRunThread(block.c_str(), &threadId, &handle) || !handle) {
    LogError("RunNodeByPath: " + W("не удалось запустить поток ") + value);
    return;
  }
  ResumeVMThread(handle);
  WaitServingUi(handle);
  const std::string error = VMThreadError(handle);
  CloseVMThread(handle);
  if (!error.empty()) LogError("RunNodeByPath: " + error);
  QuitRequested = true;
  if (auto* main = MainConsole()) main->close();
}

}  // namespace zorv
