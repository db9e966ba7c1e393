// The bridge's exports that the shell (and the server) bind from libfenstra.so by name: one
// declaration for the bridge, which defines them, and for the shell, whose entry-point variables
// take their types from here, so that a caller and the export cannot disagree.
#pragma once
#include <cstdint>

#include "platform/gdi/windefs.h"
#include "platform/ui/windowids.h"
#include "platform/vm/zorvvm.h"

#define ZORV_SHELL_ENTRY extern "C" __attribute__((visibility("default")))

// The debugger's start and stop (stand-ins without the debugger).
ZORV_SHELL_ENTRY int32_t debugRun(void);
ZORV_SHELL_ENTRY int32_t debugStop(void);

// The console renderer.
ZORV_SHELL_ENTRY void SetStyle(int32_t style);
ZORV_SHELL_ENTRY uintptr_t* GetDrawFunctions();
ZORV_SHELL_ENTRY zorv::gdi::HFONT BlueResize(DynVMSession* vm, int32_t fontKind, double cellWidth, double cellHeight);
ZORV_SHELL_ENTRY int32_t BluePaint(DynVMSession* vm, zorv::gdi::HDC dc);

// The console keyboard.
ZORV_SHELL_ENTRY int32_t GT_SETAPPEXITFLAG(int32_t flag);
ZORV_SHELL_ENTRY int32_t DReadKey(DynVMSession* vm, int32_t key, const char* methodName);
// Optional, bound when used: a code block run on the session's thread, and a grip given back.
ZORV_SHELL_ENTRY int32_t DRunBlock(DynVMSession* vm, VMItem* block);
ZORV_SHELL_ENTRY int32_t DReleaseBlock(DynVMSession* vm, VMItem* grip);

// The gray session.
ZORV_SHELL_ENTRY int32_t SetInterVMReturn();
// A session in *outSession while the bridge has none becomes the gray one (the library form hands
// over the host's, which the host ends); else the bridge makes its own.
ZORV_SHELL_ENTRY DynVMSession** InitGraphicMode(DynVMSession*** outCell, DynVMSession** outSession, int32_t debug);
ZORV_SHELL_ENTRY int32_t DestroyGrayVM();
ZORV_SHELL_ENTRY int32_t CloseApplication();
ZORV_SHELL_ENTRY int32_t DoGrayFunc(DynVMSession* target, DynVMSession* caller);

// The library form's six.
ZORV_SHELL_ENTRY int32_t InitDatabases(const char* proPath, const char* enterpriseGuid, const char* localServer,
                                       const char* appPath, const char* dbFolder, const char* tempPath,
                                       const char* userId, const char* roleGuid, const char* enterpriseName,
                                       const char* dbType, const char* exeName, const char* typeTune,
                                       zorv::ui::WindowId mainWindow, int32_t mode);
ZORV_SHELL_ENTRY void StartGrayForm(const char* module, const char* params, int32_t modal, int32_t k2);
ZORV_SHELL_ENTRY void InitCppIDE(const char* exePath, zorv::ui::WindowId mainWindow);
ZORV_SHELL_ENTRY void IdeStop();
ZORV_SHELL_ENTRY int32_t forshellCheckReindex();
ZORV_SHELL_ENTRY void SetScaleIDE(double scale);
