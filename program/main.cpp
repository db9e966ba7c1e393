// zorv5: the desktop program. The shell's code is the library's; this form starts itself.
#include "platform/ui/application.h"
#include "program/ProgramStart.h"
#include "program/forms/NewDatasetExe.h"
#include "program/price/PriceHookup.h"
#include "shell/core/ShellModule.h"
#include "shell/core/ShellModules.h"
#include "shell/core/ShellStart.h"
#include "shell/core/Z5ConstTyp.h"

int main(int argc, char** argv) {
  zorv::SetShellForm(zorv::ShellForm::Program);
  zorv::InitStartValues();
  zorv::InstallShellModules();
  zorv::price::InstallPriceLabels();
  zorv::TZorvDatasetExe::RegisterAsTZorvDataset();
  zorv::ui::ProgramApplication app(argc, argv);
  // After the application took its own arguments out.
  zorv::SetProcessArguments(argc, argv);
  zorv::ProgramStartConsole();
  return 0;
}
