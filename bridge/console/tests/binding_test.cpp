// The table of host callbacks: bound by name once per process, a box for each missing name.
#include <dlfcn.h>

#include "bridgetest.h"

namespace bridgetest {
namespace {

class Binding : public BridgeTest {
 protected:
  int Rows() { return Library::Get().Fn<int (*)()>("BridgeTestRowCount")(); }
  int Bound() { return Library::Get().Fn<int (*)()>("BridgeTestBoundCount")(); }
  void Unbind() { Library::Get().Fn<void (*)()>("BridgeTestUnbind")(); }
  int32_t Load(DynVMSession* session) { return Library::Get().Fn<int32_t (*)(DynVMSession*)>("LoadInternalFuncs")(session); }
};

std::string Missing(const char* name) { return "ЗОРВ 5.33: Error : Не найдена функция " + std::string(name); }

TEST_F(Binding, EveryRowBindsOnceAndMissingNamesAreBoxedInTableOrder) {
  EXPECT_EQ(Rows(), 130);
  EXPECT_EQ(Bound(), 130) << "the fake shell exports every name, VM_TERM included";

  void* lacking = dlopen(FAKESHELL_MISSING_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lacking, nullptr) << dlerror();
  DynVMSession* other = NewSession();
  other->hostModule = lacking;
  Unbind();
  EXPECT_EQ(Load(other), 1);
  // the bridge answers the mouse column of its own console forms itself
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{Missing("GetServerPort"), Missing("DIsBusyPanel")}));
  EXPECT_EQ(Bound(), 128);

  // a later binding, from a session of another host, changes nothing
  EXPECT_EQ(Load(vm), 1);
  EXPECT_EQ(Bound(), 128);
  EXPECT_TRUE(TakeBoxes().empty());

  // a script reaching a missing entry gets nothing and calls nothing
  EXPECT_EQ(Run(other, "GETSERVERPORT()"), "U");
  EXPECT_EQ(Run(other, "ISBUSYPANEL()"), "U");
  EXPECT_TRUE(fakeshell::TakeCalls().empty());
  EXPECT_EQ(Run(other, "YESNOMSG(\"q\")"), "N:0") << "the lacking host still answers the rest";

  Unbind();
  dynvmSessionDestroy(other);
  dlclose(lacking);
}

int32_t OwnMouseColumn(DynVMSession*, uint32_t) { return 0; }

// The bridge's own stand-in fills a row the host lacks, without a box.
TEST_F(Binding, TheBridgesOwnStandInFillsAMissingName) {
  void* lacking = dlopen(FAKESHELL_MISSING_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lacking, nullptr) << dlerror();
  DynVMSession* other = NewSession();
  other->hostModule = lacking;
  using MouseColumn = int32_t (*)(DynVMSession*, uint32_t);
  auto setDefault = Library::Get().Fn<MouseColumn (*)(MouseColumn)>("BridgeTestDefaultMouseColumn");
  MouseColumn bridgesOwn = setDefault(&OwnMouseColumn);
  EXPECT_NE(bridgesOwn, nullptr) << "the bridge's console forms answer it";
  Unbind();
  Load(other);
  setDefault(bridgesOwn);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{Missing("GetServerPort"), Missing("DIsBusyPanel")}));
  EXPECT_EQ(Bound(), 128);
  Unbind();
  dynvmSessionDestroy(other);
  dlclose(lacking);
}

// A host that exports none of the names: a box for every row but VM_TERM, and a table of nulls.
TEST_F(Binding, AHostWithoutTheNames) {
  Dl_info vmLibrary{};
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&dynvmCreate), &vmLibrary));
  void* unrelated = dlopen(vmLibrary.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  DynVMSession* other = NewSession();
  other->hostModule = unrelated;
  Unbind();
  EXPECT_EQ(Load(other), 1);
  // the bridge's own console-form callbacks fill their rows without a box
  EXPECT_EQ(TakeBoxes().size(), 109u);
  EXPECT_EQ(Bound(), 20);
  // DEBUGPRINT without the shell's log line shows the text itself
  EXPECT_EQ(Run(other, "DEBUGPRINT(\"строка\")"), "U");
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"ЗОРВ 5: строка"});
  EXPECT_EQ(Run(other, "EXECUTESP(1, \"P\")"), "E:9100 BASE");
  Unbind();
  dynvmSessionDestroy(other);
  dlclose(unrelated);
}

// A forwarder called before any entry point bound the table binds it on its session's host.
TEST_F(Binding, TheFirstForwarderBindsOnItsSessionsHost) {
  Unbind();
  fakeshell::Configure().answers["GetServerPort"] = 2612;
  EXPECT_EQ(Run("GETSERVERPORT()"), "N:2612");
  EXPECT_EQ(Bound(), 130);
  DynVMSession* hostless = NewSession();
  hostless->hostModule = nullptr;
  Unbind();
  EXPECT_EQ(Run(hostless, "GETSERVERPORT()"), "U") << "a session without a host module binds nothing";
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(Bound(), 0);
  dynvmSessionDestroy(hostless);
}

}  // namespace
}  // namespace bridgetest
