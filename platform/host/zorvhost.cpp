// zorvhost: the outside host of the shell library. It creates the script VM, loads libzorv5.so
// from its own folder by absolute path on its main thread (the shell's UI thread), hands over the
// VM and runs StartConsole, which returns when the user leaves.
#include <cstdio>

#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/vm/hostcatalogue.h"
#include "platform/vm/zorvvm.h"

int main() {
  DynVMSession* vm = dynvmCreate(zorv::base::currentThreadId(), 2);
  if (!vm) {
    std::fprintf(stderr, "zorvhost: the script VM did not start\n");
    return 1;
  }
  zorv::base::Module shell =
      zorv::base::Module::loadPath(zorv::base::joinPath(zorv::base::programFolder(), "libzorv5.so"));
  auto initVM = shell.function<zorv::dsfunc::InitVM*>("InitVM");
  auto startConsole = shell.function<void (*)()>("StartConsole");
  if (!initVM || !startConsole) {
    std::fprintf(stderr, "zorvhost: %s\n", shell.error().c_str());
    return 1;
  }
  initVM(vm);
  startConsole();
  xvmQuit(vm);
  dynvmSessionDestroy(vm);
  return 0;
}
