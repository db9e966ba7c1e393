#include "shell/core/Neighbours.h"

#include <QPoint>
#include <stdexcept>

#include "shell/core/Z5Dialogs.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

void NotBuilt() { ShowMessage(W("Не реализовано"), diInformation); }

ShellNeighbours StandIns() {
  ShellNeighbours n;
  // The programs install the login dialog at start; without it nobody can log in.
  n.StartDBSelect = [](int) -> int { throw std::runtime_error(W("Диалог подключения не установлен")); };
  n.ResetSystemConnection = [] {};
  n.RunIndexRecovery = [](int32_t*) {};
  n.SetLastSelectedNode = [] {};
  n.StartRecover = [](const RecoveryRequest&) { return std::string(); };
  n.SetModal = [](bool, int32_t) { return true; };
  n.ReleaseDatabases = [] {};
  n.ReopenDatabases = [] {};
  n.EnterpriseNotice = [](const std::string&) { return false; };
  n.InitReportCallbacks = [] { return true; };
  n.DoneReportCallbacks = [] {};
  n.ResetReportEnvironment = [] {};
  n.SetReportEnvironment = [] { return true; };
  n.SetEnvironmentForCopy = [](const std::string&, const std::string&) { return false; };
  n.SelectTemplateForCopy = [](std::string*, std::string*, std::string*) { return false; };
  n.GetTableFieldValue = [](const std::string&, const std::string&, bool, const std::string&) { return std::string(); };
  n.SaveTreeToFile = [](const std::string&) {};
  // Nothing runs the reindexing yet: it reports that it did not run.
  n.RunReIndex = [](ReindexRequest&) { return false; };
  n.DatabaseAccess = [](intptr_t, const std::string&, int32_t, bool, int32_t*, bool) -> intptr_t { return 0; };
  n.LockState = [](intptr_t, const std::string&, int32_t*) -> intptr_t { return 0; };
  n.KitWindows = [] { return std::vector<ui::WindowId>(); };
  n.CloseKitWindow = [](ui::WindowId) { return false; };

  EditorHooks& e = n.Editors;
  e.IsShellEdit = [](QWidget*) { return false; };
  e.CheckValue = [](QWidget*) { return true; };
  e.EditorButton = [](QWidget*) -> QWidget* { return nullptr; };
  e.LookupEditor = [](QWidget*) -> QWidget* { return nullptr; };
  e.PrevControl = [](QWidget*) -> QWidget* { return nullptr; };
  e.LabelWidth = [](QWidget*) { return 0; };
  e.SetExitRects = [](QWidget*, const QRect&, const QRect&) {};
  e.CancelButton = [](QWidget*) -> QWidget* { return nullptr; };

  ScriptWindowHooks& s = n.Scripts;
  s.CreateConsoleWindow = [](DynVMSession*, const std::string&, const std::string&, const std::string&) -> QWidget* {
    return nullptr;
  };
  s.ClosedByScript = [](QWidget*) {};
  s.ForgetVM = [](QWidget*) {};
  s.SetSaveFlag = [](QWidget*, bool) {};
  s.SaveFlag = [](QWidget*) { return false; };
  s.Refit = [](QWidget*) {};
  s.CellToClient = [](QWidget*, int column, int row) { return QPoint(column * 8, row * 16); };
  s.KeyUp = [](QWidget*, int, int) { return false; };
  s.Key = [](QWidget*, int, int) {};
  s.SetModalVisible = [](QWidget*, bool, bool) {};
  s.RunAction = [](QWidget*, const std::string&) {};
  s.UserFilters = [](QWidget*) { return std::string(); };
  s.ApplyUserFilter = [](QWidget*, int) {};
  s.ChoiceMenu = [](const std::string&, intptr_t, bool) { return std::string(); };
  s.ShowBusyPanel = [](intptr_t, const std::string&) {};
  s.HideBusyPanel = [](intptr_t) {};
  s.IsBusyPanel = [](intptr_t) { return false; };
  s.MBox = [](const std::string&, const std::string&, intptr_t) -> int32_t { return 0; };
  s.LongTimeModeState = []() -> int32_t { return 0; };
  s.SetLongTimeModeOff = [] {};
  s.SetMessageFont = [](const std::string&, int32_t) {};
  s.FreeObject = [](intptr_t) {};

  AdminHooks& a = n.Admin;
  a.StartEnt = [](int) { NotBuilt(); };
  a.ReindexWindow = NotBuilt;
  a.StartArcEnterprise = NotBuilt;
  a.StartArcReportTables = [](int) { NotBuilt(); };
  a.StartExtractEnt = NotBuilt;
  a.StartDelEnt = NotBuilt;
  a.ChangePassword = NotBuilt;
  a.PriceLabels = [](QWidget*) { NotBuilt(); };

  ReportHooks& r = n.Reports;
  r.PrintReportDefault = [](const std::string&, const std::string&, int32_t) -> int32_t { return 0; };
  r.RunDesigner = [](const std::string&, const std::string&, const std::string&, int32_t) -> int32_t { return 0; };
  r.PrintReportDialog = [](const std::string&, const std::string&, bool) -> int32_t { return 0; };
  r.SelectTemplate = [](const std::string&, const std::string&, std::string*, std::string*) { return false; };
  r.RunTemplate = [](const std::string&, int32_t, const std::string&, DynVMSession*) {};
  r.SetInteractive = [](bool) {};
  r.SetTemplateDefault = [](const std::string&, int32_t) { NotBuilt(); };
  r.Service = [](int, const TTHVar&, TTHVar&) -> intptr_t { return 0; };
  return n;
}

}  // namespace

ShellNeighbours& Neighbours() {
  static ShellNeighbours n = StandIns();
  return n;
}

void ResetNeighbours() { Neighbours() = StandIns(); }

}  // namespace zorv
