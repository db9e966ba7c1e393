// The outside libraries the shell reaches by name: the script VM (zorvvmmt.dll), its function
// library (zorvvmf.dll) and the bridge (Fenstra.dll), loaded from the program folder, and their
// entry points in procedure variables. A missing library or required entry point stops the start
// with a message that names it. The library and the program form bind different sets.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/console/ShellEntries.h"
#include "platform/archive/acecalls.h"
#include "platform/base/module.h"
#include "platform/ui/windowids.h"
#include "platform/vm/zorvvm.h"

namespace zorv {

// The bridge's entry points take their types from the bridge's own declarations.
struct ExternalFunctions {
  // Fenstra.dll
  decltype(&::debugRun) debugRun = nullptr;
  decltype(&::debugStop) debugStop = nullptr;
  decltype(&::SetStyle) SetStyle = nullptr;
  decltype(&::GetDrawFunctions) GetDrawFunctions = nullptr;
  decltype(&::BlueResize) BlueResize = nullptr;
  decltype(&::BluePaint) BluePaint = nullptr;
  decltype(&::SetInterVMReturn) SetInterVMReturn = nullptr;
  decltype(&::GT_SETAPPEXITFLAG) GT_SETAPPEXITFLAG = nullptr;
  decltype(&::InitGraphicMode) InitGraphicMode = nullptr;
  decltype(&::InitDatabases) InitDatabases = nullptr;
  decltype(&::StartGrayForm) StartGrayForm = nullptr;
  decltype(&::DestroyGrayVM) DestroyGrayVM = nullptr;
  decltype(&::CloseApplication) CloseApplication = nullptr;
  decltype(&::DoGrayFunc) DoGrayFunc = nullptr;
  // Optional: callers test it first. A key (and a name) for the script of a session.
  decltype(&::DReadKey) DReadKey = nullptr;
  decltype(&::InitCppIDE) InitCppIDE = nullptr;
  decltype(&::IdeStop) IdeStop = nullptr;
  decltype(&::forshellCheckReindex) forshellCheckReindex = nullptr;
  decltype(&::SetScaleIDE) SetScaleIDE = nullptr;
  // zorvvmf.dll: the archiver.
  decltype(&::CallACEAdd) CallACEAdd = nullptr;
  decltype(&::CallACEExtract) CallACEExtract = nullptr;
  decltype(&::CallACEReadComment) CallACEReadComment = nullptr;
  // zorvvmmt.dll
  decltype(&::VMThreadsTerminate) VMThreadsTerminate = nullptr;
  decltype(&::RunBdllFunction) RunBdllFunction = nullptr;
  decltype(&::zorvSetActiveVM) zorvSetActiveVM = nullptr;
  decltype(&::vmSetClient) vmSetClient = nullptr;
  decltype(&::dynvmRunThread) dynvmRunThread = nullptr;
  decltype(&::dynvmAppInit) dynvmAppInit = nullptr;
  decltype(&::dynvmEval) dynvmEval = nullptr;
  decltype(&::SharedDataSet) SharedDataSet = nullptr;
  decltype(&::SharedDataGet) SharedDataGet = nullptr;
  decltype(&::SharedDataLock) SharedDataLock = nullptr;
  decltype(&::SharedDataUnLock) SharedDataUnLock = nullptr;
  decltype(&::SharedDataWaitForAllow) SharedDataWaitForAllow = nullptr;
  decltype(&::VMThreadRegister) VMThreadRegister = nullptr;
  decltype(&::VMThreadUnRegister) VMThreadUnRegister = nullptr;
  decltype(&::DbEngineCloseDic) DbEngineCloseDic = nullptr;
  decltype(&::DbEngineOpenDic) DbEngineOpenDic = nullptr;
  decltype(&::xAppFree) xAppFree = nullptr;
  decltype(&::CopyFiles) CopyFiles = nullptr;
  decltype(&::LoadUserLibs) LoadUserLibs = nullptr;
};

extern ExternalFunctions Ext;

// The bridge's drawing table as GetDrawFunctions gave it when the main window was made (null
// before, or without the bridge); self-drawn controls of console windows paint with it.
const uintptr_t*& BridgeDrawFunctions();

// The three libraries' handles (kept until ReleaseExternalDLLS or the end of the process).
struct ExternalModules {
  base::Module Vm, VmFunctions, Bridge;
};
extern ExternalModules ExtModules;

// A library by its Windows name (isLibrary: `module` is ignored and the result is the module's
// native handle), or an entry point of `module`. Null when missing; with `required` that raises a
// Z5ShowWarning naming the library, or the module's full file name and the entry point.
void* LoadLibOrProc(base::Module* module, std::string_view name, bool isLibrary, bool required);

// Binds the set of the running form from `folder` (default: the program folder). True when
// everything required is bound; otherwise the warning is shown and entry points bound before the
// failure stay bound.
bool LoadExternalDLLS(std::string_view folder = {});
// The names the running form binds, in binding order (libraries by their Windows names).
std::vector<std::string> ExternalBindingNames();

// The library form's end: the entry points that may not be called any more are cleared; the
// libraries stay loaded.
void ClearExternalEntryPoints();
// The program form's end: its entry points cleared and the three libraries freed.
void ReleaseExternalDLLS();

}  // namespace zorv
