// Every host callback of the catalogue resolves by name in both deliverables, case included: in
// the library through dlopen and dlsym, in the program through dlsym inside its own process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/process.h"
#include "platform/vm/hostcatalogue.h"

namespace {

std::vector<std::string> Catalogue() {
  std::vector<std::string> names;
#define ZORV_NAME(name) names.push_back(#name);
  ZORV_DS_FUNC_HOST_CALLBACKS(ZORV_NAME)
#undef ZORV_NAME
  return names;
}

TEST(CatalogueTest, HoldsTheHostCallbacksOnce) {
  auto names = Catalogue();
  EXPECT_EQ(names.size(), 139u);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(CatalogueTest, EveryNameResolvesInTheLibrary) {
  void* lib = dlopen(ZORV_SHELL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  std::vector<std::string> missing;
  for (const std::string& name : Catalogue())
    if (!dlsym(lib, name.c_str())) missing.push_back(name);
  EXPECT_TRUE(missing.empty()) << missing.front();
  // Names are exact: another letter case does not resolve.
  EXPECT_EQ(dlsym(lib, "yesnomsg2"), nullptr);
  dlclose(lib);
}

// The rest of the catalogue (the script window's callbacks, the other exports scripts reach) and
// the sized forms the bridge binds resolve in the library too.
TEST(CatalogueTest, TheWholeCatalogueAndTheSizedFormsResolveInTheLibrary) {
  void* lib = dlopen(ZORV_SHELL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  std::vector<std::string> missing;
#define ZORV_LOOK_UP(name) \
  if (!dlsym(lib, #name)) missing.push_back(#name);
  ZORV_DS_FUNC_CATALOGUE(ZORV_LOOK_UP)
  ZORV_DS_FUNC_SIZED(ZORV_LOOK_UP)
#undef ZORV_LOOK_UP
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first " << missing.front();
  dlclose(lib);
}

TEST(CatalogueTest, EveryNameResolvesInTheProgram) {
  // The preloaded check looks every name up before the program's main and ends the process.
  // Under the address sanitizer the preloaded check comes before its runtime, which then must
  // not insist on coming first (the option means nothing to other builds).
  std::string output;
  int code = zorv::base::runProcess({"env", "LD_PRELOAD=" ZORV_DLSYM_CHECK, "ASAN_OPTIONS=verify_asan_link_order=0",
                                     ZORV_SHELL_PROGRAM},
                                    &output);
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("resolved 139"), std::string::npos) << output;
}

}  // namespace
