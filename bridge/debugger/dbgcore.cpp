// The hooks the VM calls on script threads, the stop decision and the holding of threads.
// Entering, declarations and statics are booked on the script thread under the lock; a line
// reaches the frame on the GUI thread only when it stops there.
#include "bridge/debugger/dbgcore.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstring>

#include "bridge/debugger/debugger.h"
#include "bridge/kit/xskit.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/vm/dbghooks.h"

namespace zorv {

namespace {

dbgSendFn g_send = nullptr;  // under the lock
VMDebugHooks g_hooks{};
std::atomic<unsigned> g_generation{0};  // bumped whenever records go

// The record of the VM a script thread runs, kept by that thread: its events need no lock.
struct RecordCache {
  DynVMSession* vm = nullptr;
  std::shared_ptr<dbgVmState> rec;
  unsigned generation = ~0u;
};
// Initial-exec: the library's thread-local data is read on every line without a call.
[[gnu::tls_model("initial-exec")]] thread_local RecordCache t_cache;
[[gnu::tls_model("initial-exec")]] thread_local int t_quiet = 0;
// Hooks of this thread in flight: lower on its stack when the closing runs inside their loop.
thread_local int t_inFlightHere = 0;

bool onGuiThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Under the lock.
dbgVmState* recordLocked(DynVMSession* vm) {
  dbgStateRecord& st = dbgState();
  std::shared_ptr<dbgVmState> rec;
  for (auto& r : st.vms)
    if (r->vm == vm) rec = r;
  if (!rec) {
    rec = std::make_shared<dbgVmState>();
    rec->vm = vm;
    rec->stepTime = dbgTick();
    st.vms.push_back(rec);
  }
  if (t_cache.vm == vm || !t_cache.rec) t_cache = {vm, rec, g_generation.load()};
  st.current = rec.get();
  return rec.get();
}

dbgVmState* ownRecord(DynVMSession* vm) {
  if (t_cache.vm == vm && t_cache.rec && t_cache.generation == g_generation.load(std::memory_order_acquire))
    return t_cache.rec.get();
  std::lock_guard g(dbgState().lock);
  t_cache = {};
  return recordLocked(vm);
}

// The module part of "module.prg:FUNC": up to the ":" after the first "."; a text without "."
// is a module part only.
std::string modulePart(const char* procName) {
  std::string t = procName ? procName : "";
  size_t dot = t.find('.');
  if (dot == std::string::npos) return t;
  size_t colon = t.find(':', dot);
  return colon == std::string::npos ? t : t.substr(0, colon);
}

dbgModule* moduleOfProc(dbgVmState& rec, const char* procName) {
  auto it = rec.byProcName.find(procName);
  if (it != rec.byProcName.end()) return it->second;
  dbgModule* m;
  {
    std::lock_guard g(dbgState().lock);
    m = dbgModuleByName(rec, modulePart(procName));
  }
  rec.byProcName.emplace(procName, m);
  return m;
}

// The frame of a depth, booked again when the VM runs another function there (a block's level
// has no entering of its own).
dbgFrame& frameAt(dbgVmState& rec, DynVMSession* vm, int depth, const char* procName) {
  dbgFrame& f = rec.frames[depth];
  if (f.procName != procName) {
    f.procName = procName;
    f.depth = depth;
    f.module = moduleOfProc(rec, procName);
    f.vars.clear();
  }
  (void)vm;
  return f;
}

bool live() { return dbgState().hooksActive.load(std::memory_order_relaxed) && !t_quiet; }

// A hook that sends to the frame or holds its thread: counted so that closing waits for it.
struct HookScope {
  std::unique_lock<std::mutex> guard;
  bool active;
  HookScope() : guard(dbgState().lock, std::defer_lock), active(false) {
    if (t_quiet) return;
    guard.lock();
    active = dbgState().hooksActive != 0;
    if (active) ++dbgState().inFlight, ++t_inFlightHere;
  }
  ~HookScope() {
    if (!active) return;
    if (!guard.owns_lock()) guard.lock();
    --t_inFlightHere;
    if (--dbgState().inFlight == 0) dbgState().released.notify_all();
  }
};

long sendToFrame(std::unique_lock<std::mutex>& guard, unsigned message, void* w, intptr_t l) {
  dbgSendFn send = g_send;
  if (!send) return 0;
  guard.unlock();
  long r = send(message, w, l);
  guard.lock();
  return r;
}

int hookEnter(DynVMSession* vm, const char* procName, int depth, intptr_t, void* baseRef) {
  if (!live()) return 1;
  dbgVmState* rec = ownRecord(vm);
  if (!rec->resumeTick) rec->resumeTick = dbgTick();
  // A stack deeper than the debugger's table is not booked at all.
  if (depth < 0 || depth >= kDbgMaxDepth) return 1;
  dbgFrame& f = frameAt(*rec, vm, depth, procName);
  f.baseRef = baseRef;
  f.line = 0;
  if (!f.vars.empty()) f.vars.clear();
  return 1;
}

// The locals of a held frame as the VM names them; a function that names none of the arguments
// it was called with shows them as "Param1" ... by position.
void bookFrameLocals(std::vector<dbgVar>& vars, DynVMSession* vm, int d) {
  std::vector<dbgVar> booked;
  for (int i = 1, n = dbgLocalCount(vm, d); i <= n; ++i) booked.push_back({dbgLocalName(vm, d, i), i, 1});
  if (booked.empty())
    for (int i = 1, n = dbgParamCount(vm, d); i <= n; ++i) booked.push_back({"Param" + std::to_string(i), i, 1});
  for (auto& v : vars)
    if (v.kind != 1) booked.push_back(std::move(v));
  vars = std::move(booked);
}

// The locals of the held stack: read at a stop rather than declared at every call (the
// functions' statics were declared as they were entered).
void bookLocals(dbgVmState& rec, DynVMSession* vm, int depth) {
  for (int d = 1; d <= depth && d < kDbgMaxDepth; ++d) bookFrameLocals(rec.frames[d].vars, vm, d);
}

void declare(dbgVmState& rec, const char* name, int index, int depth, int kind) {
  std::vector<dbgVar>* list;
  if (rec.staticsPending && rec.staticsModule) list = &rec.staticsModule->statics;
  else if (depth >= 0 && depth < kDbgMaxDepth) list = &rec.frames[depth].vars;
  else return;
  for (auto& v : *list)
    if (v.index == index && v.kind == kind && v.name == name) return;
  list->push_back({name ? name : "", index, kind});
}

int hookStaticName(DynVMSession* vm, const char* name, int base, int index, int depth) {
  if (!live() || depth < 0) return 0;
  declare(*ownRecord(vm), name, base + index, depth, 0);
  return 1;
}

int hookModuleStatics(DynVMSession* vm, const char* block) {
  if (!live() || !block) return 1;
  dbgVmState* rec = ownRecord(vm);
  if (block[8] == '3') {
    std::lock_guard g(dbgState().lock);
    rec->staticsModule = dbgModuleByName(*rec, block + 9);
    rec->staticsPending = 1;
  }
  return 1;
}

int hookModuleStaticsEnd(DynVMSession* vm) {
  if (!live()) return 1;
  ownRecord(vm)->staticsPending = 0;
  return 1;
}

void hookNoop() {}

void hookBreakRequest() {
  if (t_quiet) return;
  std::lock_guard g(dbgState().lock);
  if (dbgState().mode != 3) dbgState().stepTarget = 10000;
  dbgSyncLineEvents();
}

// The stop decision, in order: step targets, the first line in mode 1, a step into, the
// breakpoints; mode 3 never stops. Under the lock.
bool decide(dbgStateRecord& st, dbgVmState& rec, dbgModule& m, int depth, int line) {
  bool stop = false;
  if (st.stepTarget != 0 && st.stepTarget >= depth) {
    st.stepTarget = 0;
    stop = true;
  } else if (st.stepOutTarget != 0 && depth < st.stepOutTarget) {
    st.stepOutTarget = 0;
    stop = true;
  } else if (line >= 1) {
    if (!rec.firstLineSeen) {
      rec.firstLineSeen = 1;
      if (st.mode == 1) st.stopAtNextLine = 1;
    }
    if (st.stopAtNextLine) {
      st.stopAtNextLine = 0;
      stop = true;
    } else {
      for (int b : m.breakpoints)
        if (b == line) stop = true;
    }
  }
  return stop && st.mode != 3;
}

void timing(dbgVmState& rec) {
  rec.stepTime = dbgTick() - rec.resumeTick;
  ++rec.stepCount;
  if (rec.minimum == 0 || rec.minimum > rec.stepTime) rec.minimum = rec.stepTime;
  if (rec.maximum < rec.stepTime) rec.maximum = rec.stepTime;
}

// Holds the calling thread until a command lets it go, the debugger closes or its session is
// told to stop (the program ending its tasks: the script stops at its next statement instead of
// keeping the program from ending). A thread that is the GUI thread keeps serving its events
// meanwhile.
void waitRun(std::unique_lock<std::mutex>& guard, DynVMSession* vm, unsigned releases) {
  dbgStateRecord& st = dbgState();
  auto goes = [&] {
    return st.runFlag || st.releases != releases || !st.hooksActive ||
           __atomic_load_n(&vm->stopFlag, __ATOMIC_RELAXED) != 0;
  };
  if (onGuiThread()) {
    while (!goes()) {
      guard.unlock();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(1);
      guard.lock();
    }
    return;
  }
  // The stop request comes without a word to the debugger: it is looked at every 20 ms.
  while (!st.released.wait_for(guard, std::chrono::milliseconds(20), goes)) {
  }
}

bool stepping(const dbgStateRecord& st) {
  return st.stepTarget.load(std::memory_order_relaxed) || st.stepOutTarget.load(std::memory_order_relaxed) ||
         st.stopAtNextLine.load(std::memory_order_relaxed);
}

// The answer to a line that goes on. Once the VM's first line means nothing more (it was seen, or
// the stop mode is not 1) the VM is told to send only the lines its marks ask for, or every line
// while a step is pending; a line that came otherwise found the marks of its module missing or
// stale, so they are given (its breakpoints; none for a module without source or in stop mode 3).
int goOn(DynVMSession* vm, int depth, dbgVmState& rec, const dbgModule* m) {
  dbgStateRecord& st = dbgState();
  if (!rec.firstLineSeen) {
    if (st.mode.load(std::memory_order_relaxed) == 1) return 1;
    rec.firstLineSeen = 1;
  }
  if (stepping(st)) return 2;
  std::vector<int> lines;
  if (m && st.mode.load(std::memory_order_relaxed) != 3) {
    std::lock_guard g(st.lock);
    lines = m->breakpoints;
  }
  dbgSetLineMarks(vm, depth, lines.data(), int(lines.size()));
  return 2;
}

int hookLineAt(DynVMSession* vm, int line, int depth, const char* procName) {
  dbgStateRecord& st = dbgState();
  if (!st.hooksActive.load(std::memory_order_relaxed) || st.evaluating.load(std::memory_order_relaxed)) return 0;
  if (depth < 0) return 0;
  if (depth >= kDbgMaxDepth || t_quiet) return 1;
  dbgVmState* rec = ownRecord(vm);
  dbgFrame& f = frameAt(*rec, vm, depth, procName);
  dbgModule* m = f.module && f.module->exists ? f.module : nullptr;
  if (!m) return goOn(vm, depth, *rec, nullptr);
  f.line = line;
  // Lines that cannot stop: no step pending, not the first line, no breakpoint in the module.
  const int target = st.stepTarget.load(std::memory_order_relaxed);
  const int outTarget = st.stepOutTarget.load(std::memory_order_relaxed);
  const bool may = (target != 0 && target >= depth) || (outTarget != 0 && depth < outTarget) ||
                   (line >= 1 && (!rec->firstLineSeen || st.stopAtNextLine.load(std::memory_order_relaxed) ||
                                  m->breakpointCount.load(std::memory_order_relaxed) > 0));
  if (!may) return goOn(vm, depth, *rec, m);
  {
    HookScope h;
    if (!h.active) return 0;
    st.currentDepth = depth;
    const bool stop = decide(st, *rec, *m, depth, line);
    dbgSyncLineEvents();
    if (stop) {
      // The record outlives a closing that frees the list while this thread is held.
      std::shared_ptr<dbgVmState> keep;
      for (auto& r : st.vms)
        if (r.get() == rec) keep = r;
      st.current = rec;
      bookLocals(*rec, vm, depth);
      // The run flag drops before anyone sees the stop, so a command given at once is not lost.
      st.stopped = 1;
      st.runFlag = 0;
      st.stepTarget = 0;
      ++st.holding;
      const unsigned releases = st.releases;
      dbgSyncLineEvents();
      timing(*rec);
      sendToFrame(h.guard, DBGM_LINE, vm, line);
      // Named as held only once the frame has shown it: whoever waits for the stop then finds
      // the windows up to date and this thread no longer waiting on the window thread.
      st.stopped = 1;
      st.stoppedVm = vm;
      st.stoppedLine = line;
      waitRun(h.guard, vm, releases);
      // The step's clock starts again as this thread goes on; the record is its own.
      rec->resumeTick = dbgTick();
      // Another thread that stopped since the release is the stop shown now: it stays so.
      if (st.holding > 0) --st.holding;
      if (st.holding == 0) st.stopped = 0;
      if (st.holding == 0 || st.stoppedVm == vm) st.stoppedVm = nullptr;
      return 1;
    }
  }
  return goOn(vm, depth, *rec, m);
}

// A run-time error nothing of the script handles: the script stops at the failing line, its stack
// still whole, as at a stop-now (not in stop mode 3, nor in code without source).
void hookRunError(DynVMSession* vm) {
  dbgStateRecord& st = dbgState();
  if (t_quiet || !st.hooksActive.load(std::memory_order_relaxed) || st.evaluating.load(std::memory_order_relaxed) ||
      st.mode.load(std::memory_order_relaxed) == 3)
    return;
  {
    std::lock_guard g(st.lock);
    st.stepTarget = 10000;
    st.errorStop = 1;
    dbgSyncLineEvents();
  }
  const int depth = dbgCallDepth(vm);
  if (depth >= 1) hookLineAt(vm, dbgProcLine(vm, depth), depth, dbgProcName(vm, depth));
  std::lock_guard g(st.lock);
  st.errorStop = 0;
}

// The VM's error hook stays while the process may debug: an error with the debugger open holds
// the script at the failing line; with the debugger closed it opens it there (debugRunErr).
std::atomic<bool> g_postMortem{false};
void runErrorHook(DynVMSession* vm) {
  if (t_quiet) return;
  if (dbgState().hooksActive.load(std::memory_order_relaxed)) hookRunError(vm);
  else if (g_postMortem.load(std::memory_order_relaxed)) debugRunErr(vm);
}

// A library going away takes its hook from the VM that stays.
[[gnu::destructor]] void dropRunErrorHook() {
  if (g_postMortem.exchange(false)) dbgSetRunErrorHook(nullptr);
}

int hookLine(DynVMSession* vm, int line) {
  const int depth = dbgCallDepth(vm);
  return hookLineAt(vm, line, depth, depth > 0 ? dbgProcName(vm, depth) : "");
}

void hookVmQuit(DynVMSession* vm) {
  if (t_quiet || !vm) return;
  HookScope h;
  if (!h.active) return;
  sendToFrame(h.guard, DBGM_VMGONE, vm, 0);
  dbgStateRecord& st = dbgState();
  for (size_t i = 0; i < st.vms.size(); ++i)
    if (st.vms[i]->vm == vm) {
      st.vms.erase(st.vms.begin() + long(i));
      ++g_generation;
      break;
    }
  st.current = st.vms.empty() ? nullptr : st.vms.front().get();
}

// The VM's own box (the bridge's failures, a script's debug print) while the debugger is open:
// shown and answered by the user, not dropped.
int hookMsgBox(const char* text, const char* caption, int type) {
  {
    std::lock_guard g(dbgState().lock);
    dbgState().lastMessage = std::string(caption ? caption : "") + ": " + (text ? text : "");
  }
  return xsMessageBox(text, caption, unsigned(type));
}

}  // namespace

dbgQuietScope::dbgQuietScope() { ++t_quiet; }
dbgQuietScope::~dbgQuietScope() { --t_quiet; }

dbgStateRecord& dbgState() {
  static dbgStateRecord* state = new dbgStateRecord;  // lives as long as the process
  return *state;
}

unsigned dbgTick() {
  using namespace std::chrono;
  return unsigned(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void dbgSetFrame(dbgSendFn send) {
  std::lock_guard g(dbgState().lock);
  g_send = send;
}

dbgVmState* dbgVmRecord(DynVMSession* vm) { return recordLocked(vm); }

void dbgArmPostMortem() {
  g_postMortem = true;
  dbgSetRunErrorHook(runErrorHook);
}

void dbgDisarmPostMortem() {
  if (!g_postMortem.exchange(false)) return;
  if (!dbgState().hooksActive.load()) dbgSetRunErrorHook(nullptr);
}

void dbgHoldAtError(DynVMSession* vm) { hookRunError(vm); }

void dbgSetStopMode(int mode) {
  std::lock_guard g(dbgState().lock);
  dbgState().settings.stopMode = mode;
  dbgState().mode = mode;
  dbgResetLineMarks();  // the marks depend on the mode (none in mode 3)
}

void dbgSetBreakpoints(dbgModule& m, std::vector<int> lines) {
  m.breakpoints = std::move(lines);
  m.breakpointCount = int(m.breakpoints.size());
  dbgResetLineMarks();  // the VM asks again for each module's marks
}

void dbgSyncLineEvents() {
  const dbgStateRecord& st = dbgState();
  dbgSetAllLines(st.hooksActive && (st.stepTarget || st.stepOutTarget || st.stopAtNextLine));
}

std::string dbgBreakpointFileName(const std::string& source) {
  if (source.size() < 3 || source.size() > 511) return source;
  return source.substr(0, source.size() - 3) + "OPT";
}

std::vector<int> dbgReadBreakpoints(const std::string& file) {
  std::vector<int> lines;
  if (file.empty()) return lines;
  char* text = LoadFile(file.c_str());
  if (!text) return lines;
  std::string_view t(text);
  size_t nl = t.find('\n');  // the section line
  size_t pos = nl == std::string_view::npos ? t.size() : nl + 1;
  while (pos < t.size()) {
    size_t end = t.find('\n', pos);
    if (end == std::string_view::npos) break;
    std::string_view ln = t.substr(pos, end - pos);
    if (!ln.empty() && ln.back() == '\r') ln.remove_suffix(1);
    size_t eq = ln.find('=');
    if (eq == std::string_view::npos) break;
    if (ln.substr(eq + 1) == "BREAKPNT") {
      int n = 0;
      bool digits = eq > 0 && eq <= 9;
      for (char c : ln.substr(0, eq)) {
        if (c < '0' || c > '9') digits = false;
        else n = n * 10 + (c - '0');
      }
      if (digits && n > 0) lines.push_back(n);
    }
    pos = end + 1;
  }
  xAppFree(text);
  return lines;
}

dbgModule* dbgModuleByName(dbgVmState& rec, const std::string& name) {
  // The VM names modules by file name alone; their sources are where the VM loaded them from.
  std::string fileName = name;
  if (name.find_first_of("/\\") == std::string::npos)
    if (const char* path = dbgModuleSource(name.c_str())) fileName = path;
  // The VM names a module by its path on the disk (UTF-8 names there), the file chooser in the
  // system's text: both are kept in 1251, so one file is one module and its title reads right.
  fileName = base::diskNameTo1251(fileName);
  for (auto& m : rec.modules)
    if (m->fileName.size() == fileName.size() && strncasecmp(m->fileName.c_str(), fileName.c_str(), fileName.size()) == 0)
      return rec.currentModule = m.get();
  auto m = std::make_unique<dbgModule>();
  m->fileName = fileName;
  m->breakpointFile = dbgBreakpointFileName(fileName);
  dbgSetBreakpoints(*m, dbgReadBreakpoints(m->breakpointFile));
  if (char* text = LoadFile(fileName.c_str())) {
    m->exists = true;
    xAppFree(text);
  }
  rec.modules.push_back(std::move(m));
  return rec.currentModule = rec.modules.back().get();
}

int dbgRegisterHooks() {
  g_hooks = VMDebugHooks{};
  g_hooks.onFunctionEnter = hookEnter;
  // Locals are read from the VM at a stop (bookLocals): a call declares nothing.
  g_hooks.onStaticName = hookStaticName;
  g_hooks.noop = hookNoop;
  g_hooks.onBreakRequest = hookBreakRequest;
  g_hooks.onVmQuit = hookVmQuit;
  g_hooks.onModuleStatics = hookModuleStatics;
  g_hooks.onModuleStaticsEnd = hookModuleStaticsEnd;
  g_hooks.onLine = hookLine;
  g_hooks.onLineAt = hookLineAt;
  g_hooks.msgBox = hookMsgBox;
  {
    std::lock_guard g(dbgState().lock);
    dbgState().hooksActive = 1;
    dbgState().runFlag = 1;
  }
  dbgSetRuntimeDebug(&g_hooks);
  dbgSetRunErrorHook(runErrorHook);
  std::lock_guard g(dbgState().lock);
  dbgSyncLineEvents();
  return 1;
}

void dbgShutdown() {
  dbgStateRecord& st = dbgState();
  dbgSetRuntimeDebug(nullptr);
  if (!g_postMortem) dbgSetRunErrorHook(nullptr);
  std::unique_lock guard(st.lock);
  st.hooksActive = 0;
  st.runFlag = 1;
  ++st.releases;
  g_send = nullptr;
  st.released.notify_all();
  // Hooks already running finish (a held thread has just been let go); on the GUI thread a
  // hook may be waiting for it, so its events are served meanwhile. The hooks of this very
  // thread (a script held on the GUI thread, whose wait serves the close) go on only once the
  // closing has returned: those are not waited for.
  while (st.inFlight > t_inFlightHere) {
    if (onGuiThread()) {
      guard.unlock();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      guard.lock();
    } else {
      st.released.wait_for(guard, std::chrono::milliseconds(10));
    }
  }
  st.vms.clear();
  ++g_generation;
  st.current = nullptr;
  st.stopped = 0;
  st.stepTarget = st.stepOutTarget = st.stopAtNextLine = 0;
  dbgSyncLineEvents();
}

long dbgHandleFrameMessage(dbgFrameSink* sink, unsigned message, void* wParam, intptr_t lParam) {
  dbgStateRecord& st = dbgState();
  switch (message) {
    case DBGM_LINE: {
      dbgVmState* rec;
      {
        std::lock_guard g(st.lock);
        rec = recordLocked(static_cast<DynVMSession*>(wParam));
      }
      if (sink) sink->showStop(*rec, int(lParam));
      return 1;
    }
    case DBGM_VMGONE: {
      dbgVmState* gone = nullptr;
      {
        std::lock_guard g(st.lock);
        for (auto& r : st.vms)
          if (r->vm == wParam) gone = r.get();
      }
      // The record stays until the hook that sent this frees it, after the answer.
      if (gone && sink) sink->vmGone(*gone);
      return 1;
    }
    case DBGM_RTERROR: {
      dbgVmState* rec;
      {
        std::lock_guard g(st.lock);
        rec = recordLocked(static_cast<DynVMSession*>(wParam));
        DynVMSession* vm = rec->vm;
        int depth = dbgCallDepth(vm);
        rec->postMortem = true;
        for (int d = std::min(depth, kDbgMaxDepth - 1); d >= 1; --d) {
          dbgFrame& f = rec->frames[d];
          f.depth = d;
          f.line = dbgProcLine(vm, d);
          f.params = dbgParamCount(vm, d);
          f.module = dbgModuleByName(*rec, modulePart(dbgProcName(vm, d)));
          f.module->exists = true;
          f.vars.clear();
          bookFrameLocals(f.vars, vm, d);
        }
        st.currentDepth = depth;
        rec->resumeTick = dbgTick();
        st.runFlag = 0;
        st.stepTarget = 10000;
        dbgSyncLineEvents();
      }
      if (sink) sink->postMortem(*rec);
      return 1;
    }
    default: return 0;
  }
}

}  // namespace zorv

using namespace zorv;

namespace {
void resume(void (*change)(dbgStateRecord&)) {
  dbgStateRecord& st = dbgState();
  std::lock_guard g(st.lock);
  change(st);
  dbgSyncLineEvents();
  st.runFlag = 1;
  ++st.releases;
  st.released.notify_all();
}
}  // namespace

DBG_API void dbgContinue(void) {
  resume([](dbgStateRecord& st) { st.stepTarget = st.stepOutTarget = st.stopAtNextLine = 0; });
}
DBG_API void dbgStepInto(void) {
  resume([](dbgStateRecord& st) { st.stopAtNextLine = 1; });
}
DBG_API void dbgStepOver(void) {
  resume([](dbgStateRecord& st) { st.stepTarget = st.currentDepth.load(); });
}
DBG_API void dbgStepOut(void) {
  resume([](dbgStateRecord& st) { st.stepOutTarget = st.currentDepth.load(); });
}
DBG_API void dbgStopNow(void) {
  std::lock_guard g(dbgState().lock);
  dbgState().stepTarget = 10000;
  dbgSyncLineEvents();
}
DBG_API int dbgIsRunning(void) {
  std::lock_guard g(dbgState().lock);
  return dbgState().runFlag;
}
DBG_API int dbgSetRunning(int flag) {
  std::lock_guard g(dbgState().lock);
  dbgState().runFlag = flag;
  if (flag) ++dbgState().releases, dbgState().released.notify_all();
  return flag;
}
DBG_API void dbgLock(void) { dbgState().lock.lock(); }
DBG_API void dbgUnlock(void) { dbgState().lock.unlock(); }
DBG_API int32_t dbgrSetExitOnDebugStop(void) {
  std::lock_guard g(dbgState().lock);
  dbgState().exitOnStop = 1;
  return 1;
}
