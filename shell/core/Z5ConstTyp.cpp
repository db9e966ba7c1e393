#include "shell/core/Z5ConstTyp.h"

#include <atomic>

namespace zorv {
namespace {

std::atomic<ShellForm> shellForm{ShellForm::Library};

}  // namespace

ShellForm CurrentShellForm() { return shellForm.load(); }
void SetShellForm(ShellForm form) { shellForm.store(form); }

// Constant-initialised: the library sets its start values from its loader, before dynamic initialisation.
ZORV_CONSTINIT TActiveConfig ActiveConfig;
ZORV_CONSTINIT TActiveConfig SavedConfig;
bool SavedConfigTaken = false;
int32_t LoginInitResult = 0;
bool QuitRequested = false;

void TakeSavedConfig() {
  SavedConfig = ActiveConfig;
  SavedConfigTaken = true;
}

bool RestoreSavedConfig() {
  if (!SavedConfigTaken) return false;
  ActiveConfig = SavedConfig;
  SavedConfigTaken = false;
  return true;
}

}  // namespace zorv
