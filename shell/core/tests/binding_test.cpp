// Binding the outside libraries by name from a folder: the sets of both forms in their order, the
// messages that name what is missing, and the one optional entry point.
#include <filesystem>

#include "platform/base/paths.h"
#include "shell/core/ExternalDlls.h"
#include "shelltest.h"

namespace zorv {
namespace {

using testing::ShellTest;
namespace fs = std::filesystem;

// Each test builds a folder of symlinks, loads from it and reads the outcome in the global Ext
// table and the recorded boxes. A stub variant lacks at most the entry point its test is about, so
// a failed load has one known cause.
class ShellBinding : public ShellTest {
protected:
  // A program folder with the real VM libraries and the bridge stub of `variant`.
  std::string Folder(const std::string& variant) {
    std::string folder = dir / ("bin-" + variant);
    fs::create_directories(folder);
    // The links lead to the files in the program folder, so the loader finds the VM libraries
    // already in the process and makes no second copy. create_symlink throws if the link exists,
    // so a test may ask for each variant only once.
    for (const char* lib : {"libzorvvmmt.so", "libzorvvmf.so"})
      fs::create_symlink(base::joinPath(base::programFolder(), lib), base::joinPath(folder, lib));
    // An empty variant leaves the bridge out, while both VM libraries are still there to load.
    if (!variant.empty())
      fs::create_symlink(std::string(ZORV_SHELL_STUBS) + "/" + variant + "/libfenstra.so",
                         base::joinPath(folder, "libfenstra.so"));
    return folder;
  }
  void TearDown() override {
    // Ext outlives a test: the null checks in the next one hold only if nothing stays bound from
    // this one.
    ReleaseExternalDLLS();
    ShellTest::TearDown();
  }
};

TEST_F(ShellBinding, ABridgeWithoutTheReindexCheckStopsTheStartNamingItsFile) {
  std::string folder = Folder("nocheck");
  EXPECT_FALSE(LoadExternalDLLS(folder));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "В библиотеке '" + folder + "/libfenstra.so' не найдена функция 'forshellCheckReindex'");
  EXPECT_EQ(boxes[0].icon, ui::MessageIcon::Information);
  EXPECT_NE(Ext.InitDatabases, nullptr) << "what was bound before the failure stays bound";
  EXPECT_NE(Ext.IdeStop, nullptr);
  // Binding follows the list order: IdeStop comes just before the missing name and SetScaleIDE
  // just after it.
  EXPECT_EQ(Ext.SetScaleIDE, nullptr) << "after it nothing is bound";
}

TEST_F(ShellBinding, ABridgeWithoutDReadKeyStarts) {
  EXPECT_TRUE(LoadExternalDLLS(Folder("noreadkey")));
  EXPECT_TRUE(boxes.empty());
  // The optional entry point stays null without a box, so code that calls it has to check it
  // first.
  EXPECT_EQ(Ext.DReadKey, nullptr);
  EXPECT_NE(Ext.forshellCheckReindex, nullptr);
  EXPECT_NE(Ext.dynvmAppInit, nullptr);
  EXPECT_NE(Ext.CallACEAdd, nullptr);
  EXPECT_NE(Ext.DbEngineOpenDic, nullptr);
  EXPECT_EQ(Ext.RunBdllFunction, &::RunBdllFunction) << "the VM the shell links is the one it binds";

  ClearExternalEntryPoints();
  EXPECT_EQ(Ext.dynvmAppInit, nullptr);
  EXPECT_EQ(Ext.vmSetClient, nullptr);
  EXPECT_NE(Ext.RunBdllFunction, nullptr) << "the rest stays until the process ends";
}

TEST_F(ShellBinding, AMissingLibraryIsNamedByItsWindowsName) {
  // The VM libraries come earlier in the order and load, so the single box is about the bridge.
  EXPECT_FALSE(LoadExternalDLLS(Folder("")));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Не удалось загрузить библиотеку 'Fenstra.dll'");
}

TEST_F(ShellBinding, TheProgramBindsItsOwnSet) {
  // The form is set before loading because it selects the set to bind; this same stub fails in the
  // library form.
  SetShellForm(ShellForm::Program);
  EXPECT_TRUE(LoadExternalDLLS(Folder("nocheck"))) << "the program does not ask the bridge for the reindex check";
  EXPECT_NE(Ext.debugRun, nullptr);
  EXPECT_NE(Ext.dynvmEval, nullptr);
  EXPECT_NE(Ext.VMThreadRegister, nullptr);
  EXPECT_EQ(Ext.InitDatabases, nullptr);
  EXPECT_EQ(Ext.DbEngineCloseDic, nullptr);
}

TEST_F(ShellBinding, BothSetsInTheirOrder) {
  std::vector<std::string> library = ExternalBindingNames();
  ASSERT_EQ(library.size(), 40u) << "three libraries and 37 entry points";
  EXPECT_EQ(std::vector<std::string>(library.begin(), library.begin() + 5),
            (std::vector<std::string>{"zorvvmmt.dll", "zorvvmf.dll", "Fenstra.dll", "debugStop", "SetStyle"}));
  // The last four names fix what a failure at forshellCheckReindex leaves bound.
  EXPECT_EQ(std::vector<std::string>(library.end() - 4, library.end()),
            (std::vector<std::string>{"InitCppIDE", "IdeStop", "forshellCheckReindex", "SetScaleIDE"}));
  SetShellForm(ShellForm::Program);
  std::vector<std::string> program = ExternalBindingNames();
  // That is 36 names; the first three are libraries, so index 3 is the first entry point.
  EXPECT_EQ(program.size(), 3u + 13 + 3 + 17);
  EXPECT_EQ(program[3], "debugRun");
  EXPECT_EQ(program.back(), "LoadUserLibs");
}

}  // namespace
}  // namespace zorv
