/*
 * Checks that Windows library names lead to Linux shared objects, that functions in them can be
 * bound by name, and that a failure gives an unloaded object or a null symbol with the reason in
 * error(). The tests load a small library that sits beside the test program, and a copy of it
 * placed in a temporary folder.
 */
#include "platform/base/module.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/paths.h"
#include "tempdir.h"

using namespace zorv::base;
using zorv::base::testing::TempDir;

TEST(Module, WindowsNamesMapToLibraryFiles) {
  struct Case {
    std::string windows, linux;
  } cases[] = {
      {"Fenstra.dll", "libfenstra.so"}, {"SDE61.DLL", "libsde61.so"}, {"zorvvmmt.dll", "libzorvvmmt.so"},
      {"Trimbo", "libtrimbo.so"},       {"libx.so", "libx.so"},       {"C:\\Win\\Zorv5.DLL", "libzorv5.so"},
  };
  // The folder and the .dll ending go, the rest is lowercased, and lib and .so are added unless
  // already there.
  for (const auto& c : cases) EXPECT_EQ(linuxLibraryName(c.windows), c.linux) << c.windows;
}

TEST(Module, LoadsByWindowsNameAndBindsByName) {
  // The test library is built beside the test program, the way libraries sit beside a program.
  Module beside = Module::load("Zorv_Base_TestMod.DLL");
  ASSERT_TRUE(beside.loaded()) << beside.error();
  EXPECT_EQ(beside.path(), programFolder() + "/libzorv_base_testmod.so");
  auto add = beside.function<int (*)(int, int)>("zorvTestAdd");
  ASSERT_NE(add, nullptr) << beside.error();
  EXPECT_EQ(add(2, 3), 5);

  TempDir t;
  std::filesystem::copy_file(ZORV_TEST_MODULE, t / "libzorv_base_testmod.so");
  Module copy = Module::load("zorv_base_testmod.dll", t.path());
  ASSERT_TRUE(copy.loaded()) << copy.error();
  EXPECT_EQ(copy.path(), t / "libzorv_base_testmod.so");

  // Moving hands over the loaded library: the source reports itself unloaded and the target still
  // resolves symbols.
  Module moved = std::move(copy);
  EXPECT_FALSE(copy.loaded());
  EXPECT_NE(moved.symbol("zorvTestAdd"), nullptr);
  EXPECT_NE(Module::self().symbol("malloc"), nullptr);
}

TEST(Module, ErrorsNameTheMissingLibraryOrSymbol) {
  TempDir t;
  Module missing = Module::load("Nothing.dll", t.path());
  EXPECT_FALSE(missing.loaded());
  EXPECT_NE(missing.error().find(t / "libnothing.so"), std::string::npos) << missing.error();
  EXPECT_EQ(missing.symbol("x"), nullptr);

  // Given a bare name, the system loader would search folders of its own; loadPath refuses it
  // instead.
  Module relative = Module::loadPath("libzorv_base_testmod.so");
  EXPECT_FALSE(relative.loaded());
  EXPECT_NE(relative.error().find("not an absolute path"), std::string::npos) << relative.error();

  Module m = Module::load("Zorv_Base_TestMod.dll");
  ASSERT_TRUE(m.loaded()) << m.error();
  EXPECT_EQ(m.symbol("NoSuchFunction"), nullptr);
  EXPECT_NE(m.error().find("NoSuchFunction"), std::string::npos) << m.error();
  EXPECT_NE(m.error().find("libzorv_base_testmod.so"), std::string::npos) << m.error();
  EXPECT_EQ(m.symbol("zorvTestHidden"), nullptr);  // not exported
}
