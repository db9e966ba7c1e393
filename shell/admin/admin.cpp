#include "shell/admin/admin.h"

#include "shell/admin/fPassChange.h"
#include "shell/core/Neighbours.h"
#include "shell/core/fMainConsole.h"

namespace zorv {

void InitAdmin() {
  AdminHooks& a = Neighbours().Admin;
  a.ChangePassword = [] { StartPassChange(MainConsole()); };
}

}  // namespace zorv
