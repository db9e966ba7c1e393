// zorv5: the desktop program. The shell's code is the library's; this form starts itself.
#include "platform/ui/application.h"
#include "program/ProgramStart.h"
#include "program/forms/NewDatasetExe.h"
#include "program/price/PriceHookup.h"
#include "shell/core/ShellModule.h"
#include "shell/core/ShellModules.h"
#include "shell/core/ShellStart.h"
#include "shell/core/Z5ConstTyp.h"

#include <csignal>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  // Before anything starts: the options are printed without a display or a server.
  if (zorv::AsksForHelp(argc, argv)) {
    std::fputs(zorv::CommandLineHelp("zorv5").c_str(), stdout);
    return 0;
  }
  // Over a file-size limit (ulimit -f) a write fails with EFBIG and is reported where it happens;
  // the signal it also raises would end the program and drop what the user was doing.
  std::signal(SIGXFSZ, SIG_IGN);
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
