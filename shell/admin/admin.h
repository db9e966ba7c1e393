// The administration windows of the database client, installed as the shell's neighbours: the
// password change, the enterprise card, the archive, restore and removal windows, the report
// database archive and the index rebuild.
#pragma once

namespace zorv {

void InitAdmin();

}  // namespace zorv
