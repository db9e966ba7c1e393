// Preloaded into a deliverable: before its main runs, looks up every host callback by name in the
// process, prints the names that do not resolve, and ends the process (0 when all resolve).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include "platform/vm/hostcatalogue.h"

namespace {

__attribute__((constructor)) void CheckCatalogue() {
  int missing = 0, found = 0;
#define ZORV_LOOK_UP(name)                          \
  if (dlsym(RTLD_DEFAULT, #name)) {                 \
    ++found;                                        \
  } else {                                          \
    std::fprintf(stdout, "missing %s\n", #name);   \
    ++missing;                                      \
  }
  ZORV_DS_FUNC_HOST_CALLBACKS(ZORV_LOOK_UP)
#undef ZORV_LOOK_UP
  std::fprintf(stdout, "resolved %d\n", found);
  std::fflush(stdout);
  _exit(missing ? 1 : 0);
}

}  // namespace
