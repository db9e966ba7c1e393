// The debugger's core: its records of each VM's stack and modules, the step state and the stop
// decision, the holding and release of script threads.
#pragma once
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/debugger/dbgsettings.h"
#include "platform/vm/zorvvm.h"

namespace zorv {

// Frame messages; the hooks send them to the frame window on the GUI thread.
enum : unsigned {
  DBGM_ENTER = 0x8401,
  DBGM_VARNAME = 0x8406,
  DBGM_MODULE = 0x8407,
  DBGM_MODULEEND = 0x8408,
  DBGM_LINE = 0x8409,
  DBGM_RTERROR = 0x840A,
  DBGM_VMGONE = 0x8465,
};

constexpr int kDbgMaxDepth = 50;

struct dbgVar {
  std::string name;
  int index = 0;  // local: 1-based slot; static: 0-based module index
  int kind = 0;   // 1 local or parameter, 0 static
};

struct dbgModule {
  std::string fileName, breakpointFile;
  bool exists = false;
  std::vector<int> breakpoints;  // 1-based lines; changed under the lock
  std::atomic<int> breakpointCount{0};  // read by lines without the lock
  std::vector<dbgVar> statics;
  void* sourceWindow = nullptr;  // the source window showing it (frame side)
};

struct dbgFrame {
  const char* procName = nullptr;  // the VM's text the frame was booked for
  int depth = 0;
  void* baseRef = nullptr;
  int line = 0;
  int params = 0;
  dbgModule* module = nullptr;
  std::vector<dbgVar> vars;
};

struct dbgVmState {
  DynVMSession* vm = nullptr;
  int staticsPending = 0;
  int firstLineSeen = 0;
  dbgFrame frames[kDbgMaxDepth];
  std::vector<std::unique_ptr<dbgModule>> modules;
  dbgModule* currentModule = nullptr;
  dbgModule* staticsModule = nullptr;
  std::unordered_map<const char*, dbgModule*> byProcName;  // the VM's texts live as long as it
  unsigned stepTime = 0, minimum = 0, maximum = 0, resumeTick = 0;
  int stepCount = 0;
  bool postMortem = false;
};

// Everything of the debugger; guarded by `lock` unless said otherwise. A VM's record is booked
// by its own script thread (entering, declarations, lines) and read by the frame only while
// that thread is held; the step state is atomic so that a line that cannot stop takes no lock.
struct dbgStateRecord {
  std::mutex lock;
  std::condition_variable released;  // a command set runFlag, or the debugger closed
  std::string settingsPath;
  dbgSettings settings{};
  std::atomic<int> mode{2};  // the stop mode (settings.stopMode) as lines read it
  std::atomic<int> stopped{0};
  std::atomic<int> stepTarget{0}, stepOutTarget{0}, currentDepth{0};
  std::atomic<int> evaluating{0};
  int evalError = 0;
  int runFlag = 1;
  // Bumped whenever runFlag is set: a held thread goes on at every release made after its stop,
  // even when another thread stopped again before it woke.
  unsigned releases = 0;
  int holding = 0;  // threads held at a line (or about to show their stop)
  std::atomic<int> stopAtNextLine{0};
  int exitOnStop = 0;
  int errorStop = 0;  // the stop being made is a run-time error's
  std::atomic<int> hooksActive{0};
  int inFlight = 0;  // hooks at a stop or sending to the frame; shutdown waits for none
  std::vector<std::shared_ptr<dbgVmState>> vms;
  dbgVmState* current = nullptr;
  DynVMSession* stoppedVm = nullptr;  // the stop the frame has shown
  int stoppedLine = 0;
  std::string lastMessage;  // the last message the core raised (tests read it)
};

dbgStateRecord& dbgState();

// While the debugger itself runs script code on a thread, the hooks ignore that thread.
struct dbgQuietScope {
  dbgQuietScope();
  ~dbgQuietScope();
};

// The frame's part of a stop and of the other events; set by the frame while it exists (GUI
// thread). Without a frame the core still holds and releases threads.
struct dbgFrameSink {
  virtual ~dbgFrameSink() = default;
  // A script thread stopped at a line (called on the GUI thread, the thread held).
  virtual void showStop(dbgVmState& rec, int line) = 0;
  virtual void vmGone(dbgVmState& rec) = 0;
  virtual void postMortem(dbgVmState& rec) = 0;
};
// Sends a frame message to the frame on the GUI thread and answers its result (0 without one).
using dbgSendFn = long (*)(unsigned message, void* wParam, intptr_t lParam);
void dbgSetFrame(dbgSendFn send);

// Hooks and their record (the VM calls them on script threads).
int dbgRegisterHooks();
// From now on a run-time error nothing of the script handles opens the debugger when it is
// closed (debugRunErr), for as long as the library is loaded.
void dbgArmPostMortem();
void dbgDisarmPostMortem();
// Holds the calling script thread at the line that failed, as a stop (its stack whole).
void dbgHoldAtError(DynVMSession* vm);
// Closing: unregisters the hooks, waits for running hooks, releases held threads, frees.
void dbgShutdown();

// Handlers of the frame messages (GUI thread; the thread that sent them waits).
long dbgHandleFrameMessage(dbgFrameSink* sink, unsigned message, void* wParam, intptr_t lParam);

// The module of a file name: found without regard to case or added (breakpoints read).
dbgModule* dbgModuleByName(dbgVmState& rec, const std::string& fileName);
// "name.prg" -> "name.OPT" (the last three characters replaced).
std::string dbgBreakpointFileName(const std::string& source);
// The breakpoint lines of a file ("[OPTIONS]", then "n=BREAKPNT" lines); empty when missing.
std::vector<int> dbgReadBreakpoints(const std::string& file);
dbgVmState* dbgVmRecord(DynVMSession* vm);  // under the lock
// The stop mode: 1 first line, 2 breakpoints, 3 never (kept in the settings too).
void dbgSetStopMode(int mode);
// A module's breakpoint lines changed (under the lock).
void dbgSetBreakpoints(dbgModule& m, std::vector<int> lines);
// Tells the VM whether every line must reach the hooks (a step pending) or only the marked ones
// (under the lock, after any change of the step state).
void dbgSyncLineEvents();
// Milliseconds of a steady clock, as GetTickCount.
unsigned dbgTick();

}  // namespace zorv
