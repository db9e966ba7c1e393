// What the shell's start-up uses of its neighbours that are built elsewhere: the login dialog and
// the administration windows of the database client, the shell services of the host callbacks,
// the report environment and the workplace tree. Each is a replaceable function; the defaults
// are the stand-ins that hold until the neighbour lands (tests put fakes here).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace zorv {

class TZrvConnection;

struct RecoveryRequest {
  TZrvConnection* connection = nullptr;
  std::string lockPath;
  int32_t enterpriseNumber = 0;
  int32_t runMode = 3;
  bool system = false;
  std::string name;
  std::string serverPartFolder;
  std::string folder;
};

struct ShellNeighbours {
  // The login dialog: 1 logged in, 2 quit, 3 system upgrade, -1 an error inside it.
  std::function<int(int mode)> StartDBSelect;
  // Answer 3: the system connection back on the system paths.
  std::function<void()> ResetSystemConnection;
  // The index recovery of the enterprise in use after the login reported 256; `state` is its
  // result cell (0 = recovered).
  std::function<void(int32_t* state)> RunIndexRecovery;
  // The program form's login dialog selects the last role node again after a failure.
  std::function<void()> SetLastSelectedNode;
  // The recovery window over a server part or an enterprise; answers its messages.
  std::function<std::string(const RecoveryRequest&)> StartRecover;
  // Exclusive mode and the release and reopening of the shell's databases.
  std::function<bool(bool on, int32_t flags)> SetModal;
  std::function<void()> ReleaseDatabases;
  std::function<void()> ReopenDatabases;
  // A server notice "CreateEnterprise:..." for the open enterprise card; false when none is open.
  std::function<bool(const std::string& text)> EnterpriseNotice;
  // The report environment and hooks.
  std::function<bool()> InitReportCallbacks;
  std::function<void()> DoneReportCallbacks;
  std::function<void()> ResetReportEnvironment;
  std::function<bool()> SetReportEnvironment;
  std::function<bool(const std::string& s1, const std::string& s2)> SetEnvironmentForCopy;
  // The template choice in mode "RA" from the null category: template GUID, category GUID, name.
  std::function<bool(std::string* templateGuid, std::string* categoryGuid, std::string* name)> SelectTemplateForCopy;
  // The workplace tree.
  std::function<void()> CreateTreeWindow;
  std::function<void(int32_t scale)> SetTreeFontSize;
  std::function<void(const std::string& path)> RunNodeByPath;
  std::function<void(const std::string& fileName)> SaveTreeToFile;
};

ShellNeighbours& Neighbours();
// Puts every neighbour back to its stand-in.
void ResetNeighbours();

}  // namespace zorv
