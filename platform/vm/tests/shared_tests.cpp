// The shared library as the system loads it: by absolute path, its C names bound by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/vm/zorvvm.h"
#include "vmtest.h"

namespace {

TEST(VmSharedLibrary, ExportsTheNamesItsCallersBind) {
  void* h = dlopen(ZORVVMMT, RTLD_NOW | RTLD_GLOBAL);  // as the libraries that link it see it
  ASSERT_NE(h, nullptr) << dlerror();
  const char* names[] = {
      "dynvmAppInit", "AppGetPointer", "dynvmCreate", "xvmQuit", "dynvmSessionDestroy", "vmSetClient",
      "vmGetActiveU", "zorvSetActiveVM", "vmSetThreadModeAlways", "vmAdminLock", "vmAdminUnlock",
      "VMThreadsTerminate", "VMThreadRegister", "VMThreadUnRegister", "dynvmRunThread", "ExecuteMethod",
      "RunBdllFunction", "ExecuteHBFunc", "Server_Execute_Func", "Server_SetServerSettings",
      "initserverfunctions", "dynvmEval", "dynvmFindName", "xdynsymFindName", "xvmDo", "xvmSend",
      "vmMakeCodeBlock", "xvmEvalBlock", "vmEvalBlockV", "EvalString", "GetObjectVarPtr", "itemPutNI",
      "itemPutNL", "itemPutND", "itemPutL", "itemPutC", "itemPutCL", "itemPutDS", "itemPutDL", "itemGetNI",
      "itemGetL", "itemGetND", "itemGetDateLong", "itemString", "itemSize", "itemTypeStr", "itemCopyC",
      "itemArrayNew", "itemArrayPut", "itemArrayGet", "itemUnRef", "itemCopy", "itemCopyFull", "itemNewByRef",
      "itemClear", "itemReturn", "itemReturnCopy", "hb_stornl", "arrayGetNI", "arrayGetNL", "arrayGetND",
      "arrayGetL", "arrayGetCPtr", "arrayGetCLen", "gcGripGet", "xGripGet", "xItemRelease", "gcLock",
      "gcUnlock", "SharedDataLock", "SharedDataUnLock", "SharedDataWaitForAllow", "SharedDataGet",
      "SharedDataSet", "xAppFree", "errRaise", "err_Internal", "MsgBox", "dbgMsgBox", "fsWrite",
      "fsWriteLarge", "fsError", "fsSetError", "IdleState", "IdleReset", "strUpper", "strUpperCopy",
      "dateDecStr", "dateFormat", "isAlpha", "LoadFile", "CopyFiles", "LoadUserLibs", "dbgSetRuntimeDebug"};
  for (const char* n : names) EXPECT_NE(dlsym(h, n), nullptr) << n;

  // a module through the bound names only
  zorv::vm::testing::ScriptFolder folder;
  folder.write("shared.prg", "FUNCTION Twice(n)\nRETURN n * 2\n");
  reinterpret_cast<decltype(&::vmSetScriptPath)>(dlsym(h, "vmSetScriptPath"))(folder.path().c_str());
  auto create = reinterpret_cast<decltype(&::dynvmCreate)>(dlsym(h, "dynvmCreate"));
  auto run = reinterpret_cast<decltype(&::RunBdllFunction)>(dlsym(h, "RunBdllFunction"));
  auto destroy = reinterpret_cast<decltype(&::dynvmSessionDestroy)>(dlsym(h, "dynvmSessionDestroy"));
  DynVMSession* vm = create(0, 2);
  ASSERT_NE(vm, nullptr);
  EXPECT_EQ(run(vm, "shared.prg Twice"), -1);  // NIL * 2
  auto eval = reinterpret_cast<decltype(&::EvalString)>(dlsym(h, "EvalString"));
  EXPECT_STREQ(eval(vm, "Twice(21)"), "        42");
  // a library of the installation that the host loaded on its own (as the shell loads the
  // bridge) offers its upper-case exports without being registered
  EXPECT_STREQ(eval(vm, "ValType(NativeAdd(1, 'ab', .F.))"), "");  // undefined before it is loaded
  void* native = dlopen(VMTESTNATIVE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(native, nullptr) << dlerror();
  EXPECT_STREQ(eval(vm, "NativeAdd(1, 'ab', .F.)"), "         3");
  dlclose(native);
  destroy(vm);
  destroy(vm);  // a stale session is ignored
  dlclose(h);
}

}  // namespace
