// The hooks the VM calls on script threads, the stop decision and the holding of threads.
// Entering, declarations and statics are booked on the script thread under the lock; a line
// reaches the frame on the GUI thread only when it stops there.
#include "bridge/debugger/dbgcore.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstring>

#include "bridge/debugger/debugger.h"
#include "platform/base/codepage.h"

namespace zorv {

namespace {

dbgSendFn g_send = nullptr;  // under the lock
VMDebugHooks g_hooks{};
unsigned g_generation = 0;  // bumped whenever a VM record goes

struct RecordCache {
  DynVMSession* vm = nullptr;
  dbgVmState* rec = nullptr;
  unsigned generation = ~0u;
};
thread_local RecordCache t_cache;
thread_local int t_quiet = 0;

bool onGuiThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

dbgVmState* recordLocked(DynVMSession* vm) {
  dbgStateRecord& st = dbgState();
  if (t_cache.vm == vm && t_cache.generation == g_generation) return st.current = t_cache.rec;
  dbgVmState* rec = nullptr;
  for (auto& r : st.vms)
    if (r->vm == vm) rec = r.get();
  if (!rec) {
    st.vms.push_back(std::make_unique<dbgVmState>());
    rec = st.vms.back().get();
    rec->vm = vm;
    rec->stepTime = dbgTick();
  }
  t_cache = {vm, rec, g_generation};
  return st.current = rec;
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

// A hook at work: counted so that closing waits for it.
struct HookScope {
  std::unique_lock<std::mutex> guard;
  bool active;
  HookScope() : guard(dbgState().lock, std::defer_lock), active(false) {
    if (t_quiet) return;
    guard.lock();
    active = dbgState().hooksActive != 0;
    if (active) ++dbgState().inFlight;
  }
  ~HookScope() {
    if (!active) return;
    if (!guard.owns_lock()) guard.lock();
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
  HookScope h;
  if (!h.active) return 1;
  dbgVmState* rec = recordLocked(vm);
  if (!rec->resumeTick) rec->resumeTick = dbgTick();
  // A stack deeper than the debugger's table is not booked at all.
  if (depth < 0 || depth >= kDbgMaxDepth) return 1;
  dbgFrame& f = rec->frames[depth];
  f.depth = depth;
  f.baseRef = baseRef;
  f.params = dbgParamCount(vm, depth);
  f.line = f.params;
  auto it = rec->byProcName.find(procName);
  if (it == rec->byProcName.end())
    it = rec->byProcName.emplace(procName, dbgModuleByName(*rec, modulePart(procName))).first;
  f.module = rec->currentModule = it->second;
  f.vars.clear();
  return 1;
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

int hookLocalName(DynVMSession* vm, const char* name, int index, int depth) {
  HookScope h;
  if (!h.active || depth < 0) return 0;
  declare(*recordLocked(vm), name, index, depth, 1);
  return 1;
}

int hookStaticName(DynVMSession* vm, const char* name, int base, int index, int depth) {
  HookScope h;
  if (!h.active || depth < 0) return 0;
  declare(*recordLocked(vm), name, base + index, depth, 0);
  return 1;
}

int hookModuleStatics(DynVMSession* vm, const char* block) {
  HookScope h;
  if (!h.active || !block) return 1;
  dbgVmState* rec = recordLocked(vm);
  if (block[8] == '3') {
    rec->staticsModule = dbgModuleByName(*rec, block + 9);
    rec->staticsPending = 1;
  }
  return 1;
}

int hookModuleStaticsEnd(DynVMSession* vm) {
  HookScope h;
  if (!h.active) return 1;
  recordLocked(vm)->staticsPending = 0;
  return 1;
}

void hookNoop() {}

void hookBreakRequest() {
  if (t_quiet) return;
  std::lock_guard g(dbgState().lock);
  if (dbgState().settings.stopMode != 3) dbgState().stepTarget = 10000;
}

// The stop decision for a line of a held-to-be thread; under the lock.
bool decide(dbgStateRecord& st, dbgVmState& rec, int depth, int line) {
  dbgFrame& f = rec.frames[depth];
  dbgModule* m = f.module;
  if (!m || !m->exists) return false;
  f.line = line;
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
      if (st.settings.stopMode == 1) st.stopAtNextLine = 1;
    }
    if (st.stopAtNextLine) {
      st.stopAtNextLine = 0;
      stop = true;
    } else {
      for (int b : m->breakpoints)
        if (b == line) stop = true;
    }
  }
  return stop && st.settings.stopMode != 3;
}

void timing(dbgVmState& rec) {
  rec.stepTime = dbgTick() - rec.resumeTick;
  ++rec.stepCount;
  if (rec.minimum == 0 || rec.minimum > rec.stepTime) rec.minimum = rec.stepTime;
  if (rec.maximum < rec.stepTime) rec.maximum = rec.stepTime;
}

// Holds the calling thread until a command lets it go or the debugger closes. A thread that is
// the GUI thread keeps serving its events meanwhile.
void waitRun(std::unique_lock<std::mutex>& guard) {
  dbgStateRecord& st = dbgState();
  if (onGuiThread()) {
    while (!st.runFlag && st.hooksActive) {
      guard.unlock();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(1);
      guard.lock();
    }
    return;
  }
  st.released.wait(guard, [&] { return st.runFlag || !st.hooksActive; });
}

int hookLine(DynVMSession* vm, int line) {
  HookScope h;
  dbgStateRecord& st = dbgState();
  if (!h.active || st.evaluating) return 0;
  st.stopped = 0;
  dbgVmState* rec = recordLocked(vm);
  int depth = dbgCallDepth(vm);
  if (depth < 0) return 0;
  st.currentDepth = depth;
  if (depth >= kDbgMaxDepth || !decide(st, *rec, depth, line)) return 1;
  // The run flag drops before anyone sees the stop, so a command given at once is not lost.
  st.stopped = 1;
  st.runFlag = 0;
  st.stepTarget = 0;
  st.stoppedVm = vm;
  st.stoppedLine = line;
  timing(*rec);
  sendToFrame(h.guard, DBGM_LINE, vm, line);
  waitRun(h.guard);
  st.stopped = 0;
  st.stoppedVm = nullptr;
  return 1;
}

void hookVmQuit(DynVMSession* vm) {
  HookScope h;
  if (!h.active || !vm) return;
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

int hookMsgBox(const char* text, const char* caption, int type) {
  (void)type;
  std::lock_guard g(dbgState().lock);
  dbgState().lastMessage = std::string(caption ? caption : "") + ": " + (text ? text : "");
  return 1;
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
  for (auto& m : rec.modules)
    if (m->fileName.size() == fileName.size() && strncasecmp(m->fileName.c_str(), fileName.c_str(), fileName.size()) == 0)
      return rec.currentModule = m.get();
  auto m = std::make_unique<dbgModule>();
  m->fileName = fileName;
  m->breakpointFile = dbgBreakpointFileName(fileName);
  m->breakpoints = dbgReadBreakpoints(m->breakpointFile);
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
  g_hooks.onLocalName = hookLocalName;
  g_hooks.onStaticName = hookStaticName;
  g_hooks.noop = hookNoop;
  g_hooks.onBreakRequest = hookBreakRequest;
  g_hooks.onVmQuit = hookVmQuit;
  g_hooks.onModuleStatics = hookModuleStatics;
  g_hooks.onModuleStaticsEnd = hookModuleStaticsEnd;
  g_hooks.onLine = hookLine;
  g_hooks.msgBox = hookMsgBox;
  {
    std::lock_guard g(dbgState().lock);
    dbgState().hooksActive = 1;
    dbgState().runFlag = 1;
  }
  dbgSetRuntimeDebug(&g_hooks);
  return 1;
}

void dbgShutdown() {
  dbgStateRecord& st = dbgState();
  dbgSetRuntimeDebug(nullptr);
  std::unique_lock guard(st.lock);
  st.hooksActive = 0;
  st.runFlag = 1;
  g_send = nullptr;
  st.released.notify_all();
  // Hooks already running finish (a held thread has just been let go); on the GUI thread a
  // hook may be waiting for it, so its events are served meanwhile.
  while (st.inFlight > 0) {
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
          for (int i = 1; i <= dbgLocalCount(vm, d); ++i) f.vars.push_back({dbgLocalName(vm, d, i), i, 1});
        }
        st.currentDepth = depth;
        rec->resumeTick = dbgTick();
        st.runFlag = 0;
        st.stepTarget = 10000;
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
  if (st.current) st.current->resumeTick = dbgTick();
  st.runFlag = 1;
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
  resume([](dbgStateRecord& st) { st.stepTarget = st.currentDepth; });
}
DBG_API void dbgStepOut(void) {
  resume([](dbgStateRecord& st) { st.stepOutTarget = st.currentDepth; });
}
DBG_API void dbgStopNow(void) {
  std::lock_guard g(dbgState().lock);
  dbgState().stepTarget = 10000;
}
DBG_API int dbgIsRunning(void) {
  std::lock_guard g(dbgState().lock);
  return dbgState().runFlag;
}
DBG_API int dbgSetRunning(int flag) {
  std::lock_guard g(dbgState().lock);
  dbgState().runFlag = flag;
  if (flag) dbgState().released.notify_all();
  return flag;
}
DBG_API void dbgLock(void) { dbgState().lock.lock(); }
DBG_API void dbgUnlock(void) { dbgState().lock.unlock(); }
DBG_API int32_t dbgrSetExitOnDebugStop(void) {
  std::lock_guard g(dbgState().lock);
  dbgState().exitOnStop = 1;
  return 1;
}
