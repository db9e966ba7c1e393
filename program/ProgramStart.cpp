#include "program/ProgramStart.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/base/text.h"
#include "platform/ui/numbers.h"
#include "program/forms/Backgrounds.h"
#include "program/forms/ControlPaint.h"
#include "program/forms/FormVariants.h"
#include "program/forms/GridSettings.h"
#include "program/forms/UpgradeRun.h"
#include "program/forms/SearchReferHookup.h"
#include "shell/admin/fEnterprise.h"
#include "shell/admin/fRecover.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/LoginLoop.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ShellStart.h"
#include "shell/core/TreeStart.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/Z5Utils.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

void Shutdown() {
  // A task's script still running uses the data module and runs the bridge's code: it ends
  // first. One that will not end leaves the process as it is, nothing taken from under it.
  if (!EndTaskThreads(kTaskEndBoundMs)) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  ShellNeighbours& n = Neighbours();
  n.ResetReportEnvironment();
  // The debugger opened by -D closes as the library form closes it: it keeps its layout, and its
  // windows and timer do not outlive the bridge that is released below.
  if (ActiveConfig.DebugMode && Ext.debugStop) Ext.debugStop();
  delete DM;
  DM = nullptr;
  if (Ext.CloseApplication) Ext.CloseApplication();
  ReleaseExternalDLLS();
  n.DoneReportCallbacks();
  if (!ActiveConfig.RemoteSession) StopServer();
}

}  // namespace

void InstallProgramVariants() {
  forms::InstallControlPaint();
  forms::InstallGridSettings();
  forms::InstallFormVariants();
  forms::InstallBackgrounds();
  forms::InstallUpgradeRun();
  TfrmEnterprise::SeparateSetupList = true;
  TfrmRecover::InfoGlyphs = true;
}

bool ShowFormsDialog() {
  try {
    std::string chosen = ShowBrowseFolder(ActiveConfig.PathToForms);
    if (chosen.empty()) return false;
    ActiveConfig.PathToForms = chosen;
    WriteRegValue("PathToForms", chosen, kRootMachine, kKeyMachine);
    return true;
  } catch (const std::exception& e) {
    LogError("ShowFormsDialog: " + std::string(e.what()));
    return false;
  }
}

void ProgramStartConsole() {
  TActiveConfig& c = ActiveConfig;
  bool bound = false;
  InstallProgramVariants();
  CheckNeighboursWired();
  try {
    // The program's own searches and reference lists in place of the library form's.
    InstallSearchAndReferForms();
    c.SavedDecimalSeparator = std::localeconv()->decimal_point[0];
    std::setlocale(LC_NUMERIC, "C");
    ParseCommandLine(0, false);
    c.Title = W("ЗОРВ-5");
    qApp->setApplicationName(base::toQString(c.Title));
    c.ReportEnvDirty = true;
    if (c.SERVER_NAME.empty() || c.SERVER_PORT == 0)
      throw Z5ShowWarning(W("Отсутствуют данные о сервере приложений.``Запустите утилиту 'Linkcfg.exe'"));
    c.PathToForms = base::trimmed(ReadRegValue("PathToForms", kRootMachine, kKeyMachine, ""));
    if (c.PathToForms.empty() || !base::findExisting(base::toLinuxPath(c.PathToForms))) {
      ShowMessage(W("Не найден каталог с формами.``Укажите путь на формы вручную."), diExclamation);
      if (!ShowFormsDialog()) return;
    }
    CheckOdbcLibrary();
    bound = LoadExternalDLLS();
    if (bound) Neighbours().InitReportCallbacks();
    if (!bound) return;
    if (!c.RemoteSession) StartServer();
    if (!DM) DM = new TDM();
    ReLoadSettings();
    StartMainForm();
    StartDBLogin();
  } catch (...) {
    ReportException("StartConsole");
  }
  if (bound) Shutdown();
  delete MainConsole();
}

}  // namespace zorv
