/*
 * Binds functions of three libraries to the pointers in Ext from an ordered table of rows.
 * CurrentSet builds the table for the running form; LoadExternalDLLS walks it, loading a library
 * for a row without a slot and filling a pointer for a row with one. ExternalBindingNames walks
 * the same table without loading, so its list keeps the binding order. Releasing goes the other
 * way: the pointers are cleared first, then the modules are let go.
 */
#include "shell/core/ExternalDlls.h"

#include <vector>

#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"

namespace zorv {

constinit ExternalFunctions Ext;
ZORV_CONSTINIT ExternalModules ExtModules;

namespace {

enum class Lib { Vm, VmFunctions, Bridge };

struct Entry {
  Lib library;
  const char* name;
  void** slot;  // null: the row loads the library itself
  bool required = true;
};

// Lets one table hold pointers to functions of different types by viewing each variable as a
// void*. This relies on function and data pointers having the same size and form, as they do on
// Windows and POSIX systems.
template <class F>
void** Slot(F& f) {
  return reinterpret_cast<void**>(&f);
}

base::Module& ModuleOf(Lib l) {
  switch (l) {
    case Lib::Vm: return ExtModules.Vm;
    case Lib::VmFunctions: return ExtModules.VmFunctions;
    default: return ExtModules.Bridge;
  }
}

// These names repeat the ones in Libraries(), which are what is actually loaded; change both
// together or ExternalBindingNames will report a different name.
const char* WindowsName(Lib l) {
  switch (l) {
    case Lib::Vm: return "zorvvmmt.dll";
    case Lib::VmFunctions: return "zorvvmf.dll";
    default: return "Fenstra.dll";
  }
}

void Append(std::vector<Entry>& to, std::initializer_list<Entry> rows) { to.insert(to.end(), rows); }

// The rows both forms bind, in blocks; each form's set joins them in its order.
std::vector<Entry> Libraries() {
  // These rows lead each set because symbol() is asked of the module that the library row has
  // stored in ExtModules; a function row placed before its library would find nothing there.
  return {{Lib::Vm, "zorvvmmt.dll", nullptr}, {Lib::VmFunctions, "zorvvmf.dll", nullptr}, {Lib::Bridge, "Fenstra.dll", nullptr}};
}

void AppendConsoleAndSession(std::vector<Entry>& set, bool library) {
  ExternalFunctions& x = Ext;
  Append(set, {{Lib::Bridge, "debugStop", Slot(x.debugStop)},
               {Lib::Bridge, "SetStyle", Slot(x.SetStyle)},
               {Lib::Bridge, "GetDrawFunctions", Slot(x.GetDrawFunctions)},
               {Lib::Bridge, "BlueResize", Slot(x.BlueResize)},
               {Lib::Bridge, "BluePaint", Slot(x.BluePaint)},
               {Lib::Bridge, "SetInterVMReturn", Slot(x.SetInterVMReturn)},
               {Lib::Bridge, "GT_SETAPPEXITFLAG", Slot(x.GT_SETAPPEXITFLAG)},
               {Lib::Bridge, "InitGraphicMode", Slot(x.InitGraphicMode)}});
  if (library)
    Append(set, {{Lib::Bridge, "InitDatabases", Slot(x.InitDatabases)}, {Lib::Bridge, "StartGrayForm", Slot(x.StartGrayForm)}});
  // DReadKey is the one optional row: when it is absent its pointer becomes null and binding goes
  // on, so a caller has to test it before the call.
  Append(set, {{Lib::Bridge, "DestroyGrayVM", Slot(x.DestroyGrayVM)},
               {Lib::Bridge, "CloseApplication", Slot(x.CloseApplication)},
               {Lib::Bridge, "DoGrayFunc", Slot(x.DoGrayFunc)},
               {Lib::Bridge, "DReadKey", Slot(x.DReadKey), false},
               {Lib::VmFunctions, "CallACEAdd", Slot(x.CallACEAdd)},
               {Lib::VmFunctions, "CallACEExtract", Slot(x.CallACEExtract)},
               {Lib::VmFunctions, "CallACEReadComment", Slot(x.CallACEReadComment)},
               {Lib::Vm, "VMThreadsTerminate", Slot(x.VMThreadsTerminate)},
               {Lib::Vm, "RunBdllFunction", Slot(x.RunBdllFunction)},
               {Lib::Vm, "zorvSetActiveVM", Slot(x.zorvSetActiveVM)},
               {Lib::Vm, "vmSetClient", Slot(x.vmSetClient)},
               {Lib::Vm, "dynvmRunThread", Slot(x.dynvmRunThread)},
               {Lib::Vm, "dynvmAppInit", Slot(x.dynvmAppInit)}});
  if (!library) Append(set, {{Lib::Vm, "dynvmEval", Slot(x.dynvmEval)}});
  Append(set, {{Lib::Vm, "SharedDataSet", Slot(x.SharedDataSet)},
               {Lib::Vm, "SharedDataGet", Slot(x.SharedDataGet)},
               {Lib::Vm, "SharedDataLock", Slot(x.SharedDataLock)},
               {Lib::Vm, "SharedDataUnLock", Slot(x.SharedDataUnLock)},
               {Lib::Vm, "SharedDataWaitForAllow", Slot(x.SharedDataWaitForAllow)}});
  // Each form demands only the entry points of its own branch. The other branch's pointers stay
  // null, so code shared by both forms must not call them untested.
  if (library)
    Append(set, {{Lib::Vm, "DbEngineCloseDic", Slot(x.DbEngineCloseDic)}, {Lib::Vm, "DbEngineOpenDic", Slot(x.DbEngineOpenDic)}});
  else
    Append(set, {{Lib::Vm, "VMThreadRegister", Slot(x.VMThreadRegister)}, {Lib::Vm, "VMThreadUnRegister", Slot(x.VMThreadUnRegister)}});
  Append(set, {{Lib::Vm, "xAppFree", Slot(x.xAppFree)},
               {Lib::Vm, "CopyFiles", Slot(x.CopyFiles)},
               {Lib::Vm, "LoadUserLibs", Slot(x.LoadUserLibs)}});
}

// The library form's set, in its order: the bridge's script editor and reindex check last.
std::vector<Entry> LibrarySet() {
  ExternalFunctions& x = Ext;
  std::vector<Entry> set = Libraries();
  AppendConsoleAndSession(set, true);
  Append(set, {{Lib::Bridge, "InitCppIDE", Slot(x.InitCppIDE)},
               {Lib::Bridge, "IdeStop", Slot(x.IdeStop)},
               {Lib::Bridge, "forshellCheckReindex", Slot(x.forshellCheckReindex)},
               {Lib::Bridge, "SetScaleIDE", Slot(x.SetScaleIDE)}});
  return set;
}

// The program form's set: the debugger's start first, its own VM calls, no editor.
std::vector<Entry> ProgramSet() {
  std::vector<Entry> set = Libraries();
  Append(set, {{Lib::Bridge, "debugRun", Slot(Ext.debugRun)}});
  AppendConsoleAndSession(set, false);
  return set;
}

std::vector<Entry> CurrentSet() { return CurrentShellForm() == ShellForm::Program ? ProgramSet() : LibrarySet(); }

std::string bindingFolder;  // the folder of the current LoadExternalDLLS

}  // namespace

void* LoadLibOrProc(base::Module* module, std::string_view name, bool isLibrary, bool required) {
  void* result = nullptr;
  if (isLibrary) {
    // The folder comes from bindingFolder, not from a parameter, so a direct call uses whatever
    // the last LoadExternalDLLS set, or an empty folder before the first.
    base::Module loaded = base::Module::load(name, bindingFolder);
    result = loaded.nativeHandle();
    if (module) *module = std::move(loaded);
  } else if (module) {
    result = module->symbol(name);
  }
  if (!result && required) {
    if (isLibrary) throw Z5ShowWarning(W("Не удалось загрузить библиотеку '") + std::string(name) + "'");
    throw Z5ShowWarning(W("В библиотеке '") + (module ? module->path() : std::string()) +
                        W("' не найдена функция '") + std::string(name) + "'");
  }
  return result;
}

bool LoadExternalDLLS(std::string_view folder) {
  try {
    bindingFolder = std::string(folder);
    // The first required row that fails throws and ends the loop: if the second library is
    // missing, the first stays loaded and no function has been bound in this run.
    for (const Entry& e : CurrentSet()) {
      base::Module& m = ModuleOf(e.library);
      if (!e.slot)
        LoadLibOrProc(&m, e.name, true, true);
      else
        *e.slot = LoadLibOrProc(&m, e.name, false, e.required);
    }
    return true;
  } catch (...) {
    ReportException("LoadExternalDLLS");
    return false;
  }
}

std::vector<std::string> ExternalBindingNames() {
  std::vector<std::string> names;
  for (const Entry& e : CurrentSet()) names.push_back(e.slot ? e.name : WindowsName(e.library));
  return names;
}

void ClearExternalEntryPoints() {
  Ext.zorvSetActiveVM = nullptr;
  Ext.vmSetClient = nullptr;
  Ext.dynvmRunThread = nullptr;
  Ext.DReadKey = nullptr;
  Ext.dynvmAppInit = nullptr;
  Ext.debugStop = nullptr;
}

void ReleaseExternalDLLS() {
  ClearExternalEntryPoints();
  Ext.dynvmEval = nullptr;
  Ext.debugRun = nullptr;
  // Every other entry point dies with its library.
  Ext = ExternalFunctions{};
  // By now no pointer in Ext refers to these libraries, so none is left pointing into unloaded
  // code. They go in the reverse of the order in which Libraries() lists them.
  ExtModules.Bridge = base::Module();
  ExtModules.VmFunctions = base::Module();
  ExtModules.Vm = base::Module();
}

// Returned as a reference to the pointer so that the code which obtains the table can store it
// here; readers must expect null until then.
const uintptr_t*& BridgeDrawFunctions() {
  static const uintptr_t* table = nullptr;
  return table;
}

}  // namespace zorv
