#include "shell/core/Neighbours.h"

#include "shell/core/DBSelectStandIn.h"

namespace zorv {
namespace {

ShellNeighbours StandIns() {
  ShellNeighbours n;
  n.StartDBSelect = StartDBSelectStandIn;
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
  n.CreateTreeWindow = [] {};
  n.SetTreeFontSize = [](int32_t) {};
  n.RunNodeByPath = [](const std::string&) {};
  n.SaveTreeToFile = [](const std::string&) {};
  return n;
}

}  // namespace

ShellNeighbours& Neighbours() {
  static ShellNeighbours n = StandIns();
  return n;
}

void ResetNeighbours() { Neighbours() = StandIns(); }

}  // namespace zorv
