// The administration windows of the database client, installed as the shell's neighbours: the
// password change, the enterprise card, the archive, restore and removal windows, the report
// database archive and the index rebuild.
#pragma once
#include <string>

namespace zorv {

void InitAdmin();
// The folder that holds the reference containers (Recovery\Dbf, Recovery\Pro): the server part's
// parent.
std::string RecoveryInstallFolder(const std::string& serverPartFolder);

}  // namespace zorv
