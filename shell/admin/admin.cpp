#include "shell/admin/admin.h"

#include "shell/admin/fArcEnterprise.h"
#include "shell/admin/fArcReportTables.h"
#include "shell/admin/fDelEnterprise.h"
#include "shell/admin/fEnterprise.h"
#include "shell/admin/fExtractEnterprise.h"
#include "shell/admin/fPassChange.h"
#include "shell/core/Neighbours.h"
#include "shell/core/fMainConsole.h"

namespace zorv {

void InitAdmin() {
  AdminHooks& a = Neighbours().Admin;
  a.ChangePassword = [] { StartPassChange(MainConsole()); };
  a.StartEnt = [](int mode) { StartEnt(mode, std::string()); };
  a.StartArcEnterprise = [] { StartArcEnterprise(); };
  a.StartExtractEnt = [] { StartExtractEnt(); };
  a.StartDelEnt = [] { StartDelEnt(); };
  a.StartArcReportTables = [](int mode) { StartArcReportTables(mode); };
  Neighbours().EnterpriseNotice = [](const std::string& text) {
    TfrmEnterprise* card = TfrmEnterprise::Current();
    if (card) card->ShowServerProgress(text);
    return card != nullptr;
  };
}

}  // namespace zorv
