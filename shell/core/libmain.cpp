// The library form's own part: its start exports for the outside host, and the start values set
// when the host loads it (on the thread that will call StartConsole).
#include "shell/core/LoginLoop.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ShellModule.h"
#include "shell/core/ShellModules.h"
#include "shell/core/ShellStart.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/fTree.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"

// Connects an outside host to the shell through C-linkage functions that the dynamic linker can
// find by their plain names. A constructor runs while the library loads, before the host can call
// an export, and sets the form, arguments, start values and modules in that order. After that the
// exports either store a value in ActiveConfig or forward to the shell's own functions.
#define ZORV_SHELL_EXPORT extern "C" __attribute__((visibility("default")))

using namespace zorv;

namespace {

// glibc hands the process's arguments to a library's initialisers.
__attribute__((constructor)) void LoadShellLibrary(int argc, char** argv, char**) {
  SetShellForm(ShellForm::Library);
  SetProcessArguments(argc, argv);
  InitStartValues();
  InstallShellModules();
}

}  // namespace

ZORV_SHELL_EXPORT void SetRTVM(DynVMSession* vm) { ActiveConfig.RTVM = vm; }
ZORV_SHELL_EXPORT void StartConsole() { StartConsoleLibrary(); }
// The zorv:: prefix is needed here and below: with the using directive, a bare InitConsole would
// match both this export and the function in zorv.
ZORV_SHELL_EXPORT int32_t InitConsole() { return zorv::InitConsole(); }
ZORV_SHELL_EXPORT void StartMainForm() { zorv::StartMainForm(); }
ZORV_SHELL_EXPORT void StartDBLogin() { zorv::StartDBLogin(); }
ZORV_SHELL_EXPORT void UnInitConsole() { zorv::UnInitConsole(); }

ZORV_SHELL_EXPORT void TEST_StartConsole(int32_t hostWnd, const char* server, const char* password, const char* user,
                                         const char* node, const char* enterprise, const char* role) {
  TActiveConfig& c = ActiveConfig;
  c.HostWnd = hostWnd;
  // A null argument becomes an empty string, so each call overwrites what an earlier one left. All
  // fields are filled before StartConsoleLibrary runs.
  c.CmdServer = server ? server : "";
  c.CmdPassword = password ? password : "";
  c.CmdUser = user ? user : "";
  c.CmdNodePath = node ? node : "";
  c.CmdEnterprise = enterprise ? enterprise : "";
  c.CmdRole = role ? role : "";
  StartConsoleLibrary();
}

ZORV_SHELL_EXPORT void TEST_SaveTreeToFile(const char* fileName) {
  // Without an open tree window there is nothing to save, so the call logs an error and returns.
  if (TfrmTree* tree = TreeWindow()) tree->SaveTreeToFile(fileName ? fileName : "");
  else LogError("SaveTreeToFile: " + W("окно \"Главное меню\" не открыто"));
}
ZORV_SHELL_EXPORT void TEST_RunForm(const char* nodePath) { RunNodeByPath(nodePath ? nodePath : ""); }
ZORV_SHELL_EXPORT void TEST_SetCallBackFormStart(int32_t value) { ActiveConfig.CallBackFormStart = value; }
ZORV_SHELL_EXPORT void TEST_SetCallBackFormClose(int32_t value) { ActiveConfig.CallBackFormClose = value; }
