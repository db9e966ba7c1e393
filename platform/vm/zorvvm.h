/* The script VM's C interface: sessions, items, calls, threads, shared data and debugger hooks.
   Used by the shell, the bridge, the server and the debugger. Texts the VM returns belong to the
   VM and stay valid until the caller's next call on the same session. */
#ifndef ZORV_VM_ZORVVM_H
#define ZORV_VM_ZORVVM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZORVVM_API __attribute__((visibility("default")))

/* Item type words. */
enum {
  VM_IT_NIL = 0x0000,
  VM_IT_INTEGER = 0x0002,
  VM_IT_LONG = 0x0008,
  VM_IT_DOUBLE = 0x0010,
  VM_IT_DATE = 0x0020,
  VM_IT_LOGICAL = 0x0080,
  VM_IT_STRING = 0x0400,
  VM_IT_MEMO = 0x0800,
  VM_IT_BLOCK = 0x1000,
  VM_IT_BYREF = 0x2000,
  VM_IT_ARRAY = 0x8000
};

/* A value cell of the VM. Opaque: read and written through the item functions. */
typedef struct VMItem VMItem;

/* SET values of a session. Switches are 0/1; handles are -1 when closed. */
typedef struct VMSets {
  int32_t console, alternate, extra, printer;
  int32_t alternateHandle, extraHandle, printerHandle;
  char device[16];
  int32_t margin;
  int32_t typeAhead;
  int32_t eventMask;
  char color[64];
  char dateFormat[16];
  int32_t century, epoch, exact, deleted;
} VMSets;

/* The VM's record of one session, handed to every VM-callable function. */
typedef struct DynVMSession {
  void* console;            /* the bridge's console record, null without console */
  void* hostConsole;        /* the host's console object (vmSetClient) */
  void* hostModule;         /* module handle of the host program (dynvmAppInit) */
  void* heap;               /* session heap: vmHeapAlloc / vmHeapFree */
  volatile int32_t stopFlag; /* non-zero: the running script stops at its next statement */
  volatile int16_t quitFlag;
  volatile int32_t actionRequest;
  int32_t ownConsole;       /* 1 when the console window is the bridge's own console form */
  void* keyboard;           /* the bridge's keyboard state */
  void* setKeys;            /* head of the bridge's SET KEY list */
  volatile int32_t methodRequest;
  char* methodName;         /* 256 bytes from the session heap when set */
  volatile int32_t busyCount;
  int32_t formStarted;
  VMSets* sets;
  void* impl;               /* the VM's own */
} DynVMSession;

/* A VM-callable function of a native library: upper-case export name, one argument. */
typedef void (*VMNativeFunc)(DynVMSession* vm);

/* ---- debugger hooks ---- */
typedef struct VMDebugHooks {
  void* reserved0;
  /* procName: "module.prg:FUNC"; baseRef: opaque frame reference for dbg* readers */
  int (*onFunctionEnter)(DynVMSession* vm, const char* procName, int depth, intptr_t value, void* baseRef);
  void* reserved1;
  int (*onLocalName)(DynVMSession* vm, const char* name, int index, int depth);
  int (*onStaticName)(DynVMSession* vm, const char* name, int base, int index, int depth);
  void (*noop)(void);
  void (*onBreakRequest)(void);
  void (*onVmQuit)(DynVMSession* vm);
  /* block: 8 bytes, then '3', then the module file name (NUL-terminated) */
  int (*onModuleStatics)(DynVMSession* vm, const char* block);
  int (*onModuleStaticsEnd)(DynVMSession* vm);
  /* Called before each statement; the hook may hold the thread by not returning. */
  int (*onLine)(DynVMSession* vm, int line);
  int (*msgBox)(const char* text, const char* caption, int type);
  void (*onFunctionExit)(DynVMSession* vm, const char* procName, int depth);
  /* Called instead of onLine when set: with the call depth and the procedure name of the
     running level, so that a line needs no call back into the VM. */
  int (*onLineAt)(DynVMSession* vm, int line, int depth, const char* procName);
} VMDebugHooks;

ZORVVM_API void dbgSetRuntimeDebug(VMDebugHooks* hooks);
/* Call stack of a session (readable while its thread is held in a hook): depth 1 = outermost;
   a code block being evaluated is a level of its own. dbgLocal, dbgStatic and dbgMemvar give
   cells with copies, valid while the thread stays held in the hook that reads them. */
ZORVVM_API int dbgCallDepth(DynVMSession* vm);
ZORVVM_API const char* dbgProcName(DynVMSession* vm, int depth);
ZORVVM_API int dbgProcLine(DynVMSession* vm, int depth);
ZORVVM_API int dbgLocalCount(DynVMSession* vm, int depth);
ZORVVM_API const char* dbgLocalName(DynVMSession* vm, int depth, int index);
ZORVVM_API VMItem* dbgLocal(DynVMSession* vm, int depth, int index);
ZORVVM_API int dbgStaticCount(DynVMSession* vm, int depth);
ZORVVM_API const char* dbgStaticName(DynVMSession* vm, int depth, int index);
ZORVVM_API VMItem* dbgStatic(DynVMSession* vm, int depth, int index);
/* Memory variables: kind 1 public, 2 private; null when the name is not visible. */
ZORVVM_API VMItem* dbgMemvar(DynVMSession* vm, const char* name, int* kind);
ZORVVM_API int dbgMemvarCount(DynVMSession* vm);
ZORVVM_API const char* dbgMemvarName(DynVMSession* vm, int index, int* kind);

/* Parameters the frame at `depth` was called with (0 for a block's level or a depth outside the
   stack). */
ZORVVM_API int dbgParamCount(DynVMSession* vm, int depth);
/* The debugger's SET listing, rows 1..60 in its order: name, value text and type letter (N L C).
   Settings the VM does not keep show their defaults. 0 outside 1..60. */
ZORVVM_API int dbgSetInfo(DynVMSession* vm, int row, const char** name, const char** value, char* type);
/* Members of an object item (its class, parents included) as the debugger lists them: kind 1 an
   instance variable (dataIndex: its 1-based element), 0 a method, 3 an inline method, 5 a class
   it inherits from (the nearest first). Returns the
   count (0 for no object); the texts stay valid until the next call on the session. */
typedef struct VMMemberText {
  const char* name;
  int32_t kind;
  int32_t dataIndex;
} VMMemberText;
ZORVVM_API int dbgObjectMembers(DynVMSession* vm, VMItem* object, const VMMemberText** members);
/* Where a code block is written: the module's file name and the line; 0 when the item is no
   block or the block was compiled from text at run time. */
ZORVVM_API int dbgBlockSource(DynVMSession* vm, VMItem* block, const char** module, int* line);
/* Evaluates a block (or sends `message` to the object `block` when message is not null) in a
   session the debugger holds: no debugger hook runs on the calling thread meanwhile and the
   script's ERRORBLOCK is not called; an error ends the evaluation with null and vmLastError
   tells it. The session's return item is left as it was, and so is its last error after a
   success. The result is a grip (xItemRelease). */
ZORVVM_API VMItem* dbgEvalBlock(DynVMSession* vm, VMItem* block, const char* message, int argc, VMItem** argv);
/* The source file of a loaded module by the file name its procedure names carry ("x.prg"); null
   when no loaded module has that name. */
ZORVVM_API const char* dbgModuleSource(const char* fileName);
/* Whether debugger hooks are off for the session running on the calling thread (during
   dbgEvalBlock). */
ZORVVM_API int dbgHooksQuiet(void);

/* One field of a work area's current record as texts (dbfReadRecord). */
typedef struct VMFieldText {
  const char* name;  /* field name, upper case */
  char type;         /* field type letter: C N F D L M G I B Y T */
  const char* value; /* C N F D L: the stored bytes ("yyyymmdd" for D, "T"/"F" for L); I B Y: the
                        number as text; T: "yyyymmddhhmmss"; M G: "" */
  int32_t len, dec;
} VMFieldText;

/* Reads the current record of work area `area` (its number; 0 = the current area) of a session:
   *fields receives one entry per field in field order, valid until the next call on the session.
   Returns the field count, or -1 when the area is not in use. The dbf* readers are called only
   while the session's thread is held or idle; their texts stay valid until the next dbf* call. */
ZORVVM_API int dbfReadRecord(DynVMSession* vm, int area, const VMFieldText** fields);

/* The open work areas of a session in number order (the debugger's list): returns their count. */
typedef struct VMAreaText {
  int32_t number;
  const char* alias;
  const char* file;  /* path of the table file */
  int32_t current;   /* 1 for the session's current area */
} VMAreaText;
ZORVVM_API int dbfAreaList(DynVMSession* vm, const VMAreaText** areas);

/* The orders of an area (0 = the current one); scopes as texts, "" when not set. -1 when the area
   is not in use. */
typedef struct VMOrderText {
  const char* name;
  const char* keyExpr;
  const char* forExpr;
  const char* topScope;
  const char* bottomScope;
  int32_t active;  /* 1 for the controlling order */
} VMOrderText;
ZORVVM_API int dbfAreaOrders(DynVMSession* vm, int area, const VMOrderText** orders);

/* Properties of an area as rows (name, value text, type letter L N or C), in a debugger's order:
   position and record count, the filter (when set), top and bottom moves, sizes, the memo file,
   pending writes, version and code-page bytes, the open's mode, buffer state, locks, the last
   update and one row per locked record. -1 when the area is not in use. */
typedef struct VMPropText {
  const char* name;
  const char* value;
  char type;
} VMPropText;
ZORVVM_API int dbfAreaProperties(DynVMSession* vm, int area, const VMPropText** props);

/* ---- host and sessions ---- */
ZORVVM_API int dynvmAppInit(void* module, void* mainWindow, void* mdiClient);
ZORVVM_API void** AppGetPointer(void);
ZORVVM_API DynVMSession* dynvmCreate(intptr_t threadId, int mode);
/* Every call holds its session while it runs: after dynvmSessionDestroy no new call reaches the
   session, a script still running in it stops at its next statement, and the session ends when
   the last running call returns. */
ZORVVM_API void xvmQuit(DynVMSession* vm);
ZORVVM_API void dynvmSessionDestroy(DynVMSession* vm);
ZORVVM_API void vmSetClient(DynVMSession* vm, void* client);
/* Told once for every session as it ends, on the thread that ends it (the one that lets the last
   hold go), before its memory goes: a host drops what it keeps for the session. A listener uses
   the pointer as a key only: it calls nothing of the session, ends no session and adds or removes
   no listener. A listener being told keeps its removal waiting, so after
   vmRemoveSessionEndListener returns it is told nothing more. Adding a pair twice adds it once. */
typedef void (*VMSessionEndFunc)(DynVMSession* vm, void* context);
ZORVVM_API void vmAddSessionEndListener(VMSessionEndFunc fn, void* context);
ZORVVM_API void vmRemoveSessionEndListener(VMSessionEndFunc fn, void* context);
ZORVVM_API void* vmGetActiveU(void);
ZORVVM_API void zorvSetActiveVM(DynVMSession* vm);
ZORVVM_API void vmSetThreadModeAlways(DynVMSession* vm);
ZORVVM_API void vmAdminLock(void);
ZORVVM_API void vmAdminUnlock(void);
ZORVVM_API void* vmHeapAlloc(DynVMSession* vm, size_t size); /* zero-filled */
ZORVVM_API void vmHeapFree(DynVMSession* vm, void* p);
/* Script folders searched for modules (";"-separated); also ZORV_SCRIPT_PATH. */
ZORVVM_API void vmSetScriptPath(const char* folders);
/* 1 when `function` is a public (not STATIC) function of the module `module` (a name, no
   folder) found in the script folders; 0 when it is not; -1 when no such module loads. */
ZORVVM_API int vmIsPublicScriptFunction(const char* module, const char* function);
/* Console output of ?, ?? and @ SAY when no native library provides QOUT, DEVOUT ...: fn
   receives the text (Windows-1251, not NUL-terminated); null restores standard output. */
ZORVVM_API void vmSetOutput(DynVMSession* vm, void (*fn)(DynVMSession* vm, const char* text, size_t len));
/* Registers a native library whose upper-case exports scripts may call. */
ZORVVM_API int vmAddNativeLibrary(const char* absolutePath);
/* Last error of a session as text ("" when none), and its number. */
ZORVVM_API const char* vmLastError(DynVMSession* vm);
ZORVVM_API int vmLastErrorCode(DynVMSession* vm);
/* The last error's description and the operation it names ("" for none); 0 when there is none.
   The texts stay valid until the next call on the session. */
ZORVVM_API int vmLastErrorParts(DynVMSession* vm, const char** description, const char** operation);

/* ---- calls ---- */
ZORVVM_API intptr_t ExecuteMethod(DynVMSession* vm, int32_t* callArea, VMItem* target, const char* method,
                                  const char* format, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3,
                                 intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8,
                                 intptr_t a9, intptr_t a10, intptr_t a11, intptr_t a12, intptr_t a13,
                                 intptr_t a14, intptr_t a15);
ZORVVM_API intptr_t RunBdllFunction(DynVMSession* vm, const char* command);
ZORVVM_API const char* ExecuteHBFunc(DynVMSession* vm, const char* callText);
/* The server's call-backs that initserverfunctions hands over. */
typedef int (*ServerSendMessageFn)(intptr_t connection, int unused, const char* text);
typedef int (*ServerRestoreFn)(intptr_t connection, const char* t1, int i1, int i2, const char* t2, const char* t3);
ZORVVM_API int initserverfunctions(ServerSendMessageFn sendMessageToClient, ServerRestoreFn restoreDatabase);
ZORVVM_API int Server_SetServerSettings(DynVMSession* vm, intptr_t connection, const char* localPro,
                                        const char* localPath, const char* netPro, const char* netPath);
ZORVVM_API const char* Server_Execute_Func(DynVMSession* vm, intptr_t connection, int32_t* flag,
                                           const char* request);
ZORVVM_API int dynvmEval(DynVMSession** cell, const char* blockText);
ZORVVM_API VMItem* vmMakeCodeBlock(DynVMSession* vm, const char* text);
ZORVVM_API VMItem* xvmEvalBlock(DynVMSession* vm, VMItem* block);
ZORVVM_API VMItem* vmEvalBlockV(DynVMSession* vm, VMItem* block, int argc, ...);
ZORVVM_API void* dynvmFindName(DynVMSession* vm, const char* name);
ZORVVM_API void* xdynsymFindName(DynVMSession* vm, const char* name);
/* Stack protocol: push the symbol (dynvmFindName), a self item, the arguments; xvmDo runs a
   function, xvmSend a message (the self item is the receiver; the symbol names the message). */
ZORVVM_API void vmPushSymbol(DynVMSession* vm, void* symbol);
ZORVVM_API void vmPush(DynVMSession* vm, VMItem* item);
ZORVVM_API void vmPushNil(DynVMSession* vm);
ZORVVM_API VMItem* xvmDo(DynVMSession* vm, int argc);
ZORVVM_API VMItem* xvmSend(DynVMSession* vm, int argc);
ZORVVM_API const char* EvalString(DynVMSession* vm, const char* expression);
ZORVVM_API VMItem* GetObjectVarPtr(DynVMSession* vm, VMItem* object, const char* varName);
ZORVVM_API VMItem* vmMemvarGet(DynVMSession* vm, void* symbol);

/* ---- native functions: parameters and results of the running call ---- */
ZORVVM_API int vmParamCount(DynVMSession* vm);
ZORVVM_API VMItem* vmParam(DynVMSession* vm, int n); /* 1-based; 0 self; -1 the return item */
ZORVVM_API VMItem* vmReturnItem(DynVMSession* vm);
ZORVVM_API void itemReturn(DynVMSession* vm, VMItem* item);
ZORVVM_API void itemReturnCopy(DynVMSession* vm, VMItem* item);
ZORVVM_API void hb_stornl(DynVMSession* vm, long value, int n);
/* Raises an xBase error in the session; the script's error handling takes over when the
   native function returns. */
ZORVVM_API void errRaise(DynVMSession* vm, int code, const char* subsystem, const char* text, const char* extra);
ZORVVM_API void err_Internal(DynVMSession* vm, int code, const char* text, const char* a, const char* b);

/* ---- items ---- */
ZORVVM_API VMItem* itemNew(DynVMSession* vm);
ZORVVM_API int itemType(VMItem* item);
ZORVVM_API VMItem* itemPutNI(VMItem* item, int32_t v);
ZORVVM_API VMItem* itemPutNL(VMItem* item, long v);
ZORVVM_API VMItem* itemPutND(VMItem* item, double v);
ZORVVM_API VMItem* itemPutL(VMItem* item, int v);
ZORVVM_API VMItem* itemPutC(VMItem* item, const char* text);
ZORVVM_API VMItem* itemPutCL(VMItem* item, const char* text, size_t len);
ZORVVM_API VMItem* itemPutCPtr(VMItem* item, char* text, size_t len);
ZORVVM_API VMItem* itemPutDS(VMItem* item, const char* yyyymmdd);
ZORVVM_API VMItem* itemPutDL(VMItem* item, long julian);
ZORVVM_API VMItem* itemPutNil(VMItem* item);
ZORVVM_API int32_t itemGetNI(VMItem* item);
ZORVVM_API long itemGetNL(VMItem* item);
ZORVVM_API double itemGetND(VMItem* item);
ZORVVM_API int itemGetL(VMItem* item);
ZORVVM_API const char* itemGetCPtr(VMItem* item);
ZORVVM_API size_t itemGetCLen(VMItem* item);
ZORVVM_API long itemGetDateLong(VMItem* item);
ZORVVM_API char* itemGetDS(VMItem* item, char* buffer9);
ZORVVM_API size_t itemSize(VMItem* item);
ZORVVM_API const char* itemTypeStr(VMItem* item);
ZORVVM_API size_t itemCopyC(VMItem* item, char* target, size_t len);
ZORVVM_API char* itemString(DynVMSession* vm, VMItem* item, size_t* len, int* freeReq);
ZORVVM_API VMItem* itemCopy(VMItem* dest, VMItem* src);
ZORVVM_API VMItem* itemCopyFull(DynVMSession* vm, VMItem* dest, VMItem* src);
ZORVVM_API VMItem* itemNewByRef(DynVMSession* vm, VMItem* item);
ZORVVM_API VMItem* itemUnRef(VMItem* item);
ZORVVM_API void itemClear(VMItem* item);
ZORVVM_API VMItem* itemArrayNew(DynVMSession* vm, size_t len);
ZORVVM_API int itemArrayPut(VMItem* array, size_t index, VMItem* value);
/* A cell with a copy of the element (also vmMemvarGet and GetObjectVarPtr): it never points into
   a container a script may grow. Asked for inside a native call it stays valid until that call
   returns; asked for outside, until the next call into the session; after that it reads NIL.
   Writing to it changes the copy only: itemArrayPut writes an element. */
ZORVVM_API VMItem* itemArrayGet(DynVMSession* vm, VMItem* array, size_t index);
ZORVVM_API int32_t arrayGetNI(VMItem* array, size_t index);
ZORVVM_API long arrayGetNL(VMItem* array, size_t index);
ZORVVM_API double arrayGetND(VMItem* array, size_t index);
ZORVVM_API int arrayGetL(VMItem* array, size_t index);
ZORVVM_API const char* arrayGetCPtr(VMItem* array, size_t index);
ZORVVM_API size_t arrayGetCLen(VMItem* array, size_t index);
/* Grips: items the caller holds until xItemRelease (constant time; an item the session did not
   make is ignored). */
ZORVVM_API VMItem* gcGripGet(DynVMSession* vm, VMItem* value);
ZORVVM_API VMItem* xGripGet(DynVMSession* vm, VMItem* value);
ZORVVM_API void xItemRelease(DynVMSession* vm, VMItem* grip);
ZORVVM_API void gcLock(VMItem* item);
ZORVVM_API void gcUnlock(VMItem* item);

/* ---- threads and shared data ---- */
/* Makes a suspended thread that evaluates blockText in a new session; ResumeVMThread starts it,
   WaitVMThread waits for it and CloseVMThread forgets the handle. */
ZORVVM_API int dynvmRunThread(const char* blockText, int32_t* threadId, void** threadHandle);
ZORVVM_API int ResumeVMThread(void* threadHandle);
ZORVVM_API int WaitVMThread(void* threadHandle, int timeoutMs);
ZORVVM_API void CloseVMThread(void* threadHandle);
/* The run-time error that ended the thread's script with nobody to handle it, in the form of
   vmLastError ("DBFCDX/1001 <description>: <operation>"); "" while it runs, when it ended
   otherwise, or for no handle. Valid until CloseVMThread. */
ZORVVM_API const char* VMThreadError(void* threadHandle);
ZORVVM_API int VMThreadRegister(DynVMSession* vm);
ZORVVM_API int VMThreadUnRegister(DynVMSession* vm);
ZORVVM_API int VMThreadsTerminate(void);
ZORVVM_API void SharedDataLock(void);
ZORVVM_API void SharedDataUnLock(void);
ZORVVM_API int SharedDataWaitForAllow(int timeoutMs);
ZORVVM_API void* SharedDataGet(int reserved, const char* name, int32_t* type);
ZORVVM_API int SharedDataSet(const char* name, const char* text);
ZORVVM_API void xAppFree(void* p);

/* ---- services ---- */
ZORVVM_API int CopyFiles(const char* sourceFolder, const char* targetFolder, const char* mask);
ZORVVM_API int LoadUserLibs(DynVMSession* vm);
ZORVVM_API char* LoadFile(const char* name);
/* The system database's dictionary closed and reopened around its rebuild; 1 done. */
ZORVVM_API int DbEngineCloseDic(void);
ZORVVM_API int DbEngineOpenDic(void);
/* The debugger's msgBox hook answers; else the handler a window layer set (vmSetMsgBoxHandler);
   without either the box declines (Cancel, No, Abort, or OK when it is the only button) and the VM
   logs the text and the answer on standard error. */
ZORVVM_API int MsgBox(const char* text, const char* caption, int type);
typedef int (*VMMsgBoxHandler)(const char* text, const char* caption, int type);
ZORVVM_API void vmSetMsgBoxHandler(VMMsgBoxHandler handler);
ZORVVM_API int dbgMsgBox(const char* text);
ZORVVM_API char* dateDecStr(long julian, char* buffer9);
ZORVVM_API char* dateFormat(DynVMSession* vm, long julian, char* buffer);
ZORVVM_API char* strUpper(char* text, size_t len);
ZORVVM_API char* strUpperCopy(DynVMSession* vm, const char* text);
ZORVVM_API int isAlpha(int c);
ZORVVM_API void IdleState(DynVMSession* vm);
ZORVVM_API void IdleReset(DynVMSession* vm);
ZORVVM_API long fsWrite(intptr_t handle, const void* data, unsigned len);
ZORVVM_API long fsWriteLarge(intptr_t handle, const void* data, size_t len);
ZORVVM_API int fsError(void);
ZORVVM_API void fsSetError(int code);

#ifdef __cplusplus
}
#endif
#endif
