/*
 * Connects the shell's modules by calling their install functions in a fixed order and then
 * filling service slots with handlers. One handler, RecoveryWindow, translates a script's
 * reindexing request into the recovery window's parameters and hands the outcome back through
 * optional pointers. In the library form a further slot gets a handler that only shows a message.
 */
#include "shell/core/ShellModules.h"

#include "shell/admin/admin.h"
#include "shell/admin/fRecover.h"
#include "shell/controls/ControlsModule.h"
#include "shell/core/DataModule.h"
#include "shell/core/Neighbours.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/texts.h"
#include "shell/dbselect/dbSelect.h"
#include "shell/reportstore/FastReportComm.h"
#include "shell/scriptforms/RunFormLinks.h"
#include "shell/scriptforms/callbacks/CallbackNeighbours.h"
#include "shell/scriptforms/callbacks/ShellLinks.h"
#include "shell/scriptforms/console/ScriptConsoleHooks.h"

namespace zorv {
namespace {

// The scripts' reindexing (ALL_INDEX) runs the administration's recovery window with the run's
// values in its parameter order.
bool RecoveryWindow(const hostcb::ReindexRun& run, int32_t* state, std::string* message) {
  if (!DM) {
    if (message) *message = W("Нет соединения с сервером");
    return false;
  }
  RecoverParams p;
  // The numbered flags do not follow the order of the fields: f2, f3 and f4 go to the two switches
  // and the cancel ban, while f1 becomes partial.
  p.localPath = run.serverPath;
  p.databaseId = run.labelId;
  p.switchA = run.f2;
  p.switchB = run.f3;
  p.cancelForbidden = run.f4;
  p.extraName = run.text2;
  p.mode = run.k7;
  p.partial = run.f1;
  p.applications = run.text1;
  p.system = run.system;
  p.recovery = run.kindGiven;
  p.databaseName = run.name;
  p.installFolder = RecoveryInstallFolder(run.serverPartFolder);
  p.runFolder = run.path;
  bool ran = StartRecover(MainConsole(), &DM->ZrvCnnPro, p);
  // Either output pointer may be null, and both are filled even when StartRecover answered false.
  if (state) *state = p.resultCode;
  if (message) *message = p.messages;
  return ran;
}

}  // namespace

void InstallShellModules() {
  hostcb::LinkIntoShell();
  InitControls();
  InstallSchemeInCommonControls();
  InstallRunFormLinks();
  InstallScriptConsoleHooks();
  InitDBSelect();
  InstallReportStore();
  hostcb::CallbackServices().RecoveryWindow = RecoveryWindow;
  // The price labels are the program's own; the library knows no such command.
  if (CurrentShellForm() == ShellForm::Library)
    Neighbours().Admin.PriceLabels = [](QWidget*) {
      ShowMessage(W("Неопределеный тип команды: ") + "pricelistprint", diInformation);
    };
}

}  // namespace zorv
