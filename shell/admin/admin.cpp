#include "shell/admin/admin.h"

#include "shell/admin/fArcEnterprise.h"
#include "shell/admin/fArcReportTables.h"
#include "shell/admin/fDelEnterprise.h"
#include "shell/admin/fEnterprise.h"
#include "shell/admin/fExtractEnterprise.h"
#include "shell/admin/fPassChange.h"
#include "shell/admin/fRecover.h"
#include "shell/admin/fReindexBases.h"
#include "platform/base/paths.h"
#include "shell/core/Neighbours.h"
#include "shell/core/fMainConsole.h"

namespace zorv {

std::string RecoveryInstallFolder(const std::string& serverPartFolder) {
  return base::withTrailingSeparator(base::folderAbove(serverPartFolder));  // "…/PRO/" is the folder PRO
}

void InitAdmin() {
  AdminHooks& a = Neighbours().Admin;
  a.ChangePassword = [] { StartPassChange(MainConsole()); };
  a.StartEnt = [](int mode) { StartEnt(mode, std::string()); };
  a.StartArcEnterprise = [] { StartArcEnterprise(); };
  a.StartExtractEnt = [] { StartExtractEnt(); };
  a.StartDelEnt = [] { StartDelEnt(); };
  a.StartArcReportTables = [](int mode) { StartArcReportTables(mode); };
  a.ReindexWindow = [] {
    TfrmReindexBases form(MainConsole());
    form.exec();
  };
  // The recovery the data module offers when a table is damaged, and the login's after an
  // interrupted indexing.
  Neighbours().StartRecover = [](const RecoveryRequest& r) {
    RecoverParams p;
    p.localPath = r.lockPath;
    p.databaseId = r.enterpriseNumber;
    p.mode = r.runMode;
    p.system = r.system;
    p.recovery = true;
    p.databaseName = r.name;
    p.installFolder = RecoveryInstallFolder(r.serverPartFolder);
    p.runFolder = r.folder;
    RecoveryOutcome outcome;
    // Ran means the procedure reported its result: a window closed on a failed preparation or
    // start did nothing.
    outcome.ran = StartRecover(MainConsole(), r.connection, p) && p.completed;
    outcome.resultCode = p.resultCode;
    outcome.messages = p.messages;
    return outcome;
  };
  Neighbours().EnterpriseNotice = [](const std::string& text) {
    TfrmEnterprise* card = TfrmEnterprise::Current();
    if (card) card->ShowServerProgress(text);
    return card != nullptr;
  };
}

}  // namespace zorv
