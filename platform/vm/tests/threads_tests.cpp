// Sessions on threads, shared data, script threads, the stop flag and the debugger hooks.
#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/vm/zorvvm.h"
#include "vmtest.h"

namespace {

using zorv::vm::testing::call0;
using zorv::vm::testing::ScriptFolder;

// Forever and Tight store LOOPING before they loop, so a test waiting on shared data knows the
// script is running when the wait returns. Loaded only answers 0: running it compiles the module,
// after which its functions can be called by their bare names.
const char* kThreads = R"(
FUNCTION Setup(cTag, lExact)
  PUBLIC cMine := cTag
  SET EXACT (lExact)
  SET DATE FORMAT TO IIF(lExact, "dd.mm.yyyy", "yyyy/mm/dd")
RETURN NIL

FUNCTION Check()
RETURN cMine + IIF(Set(1), "+exact", "-exact") + DToC(SToD("20240131"))

FUNCTION Loaded()
RETURN 0

FUNCTION Forever()
  LOCAL n := 0
  SharedDataSet("LOOPING", "yes")
  DO WHILE .T.
    n++
  ENDDO
RETURN n

FUNCTION Tight()
  SharedDataSet("LOOPING", "tight")
  DO WHILE .T.
  ENDDO
RETURN NIL

FUNCTION AddToShared(cDone)
  LOCAL a := SharedDataGet("SHARED_ARR"), i
  FOR i := 1 TO 20000
    AAdd(a, i)
  NEXT
  SharedDataSet(cDone, Len(a))
RETURN NIL

FUNCTION SharedCopies()
  LOCAL a := {1, {2}}, b, c
  AAdd(a, a)
  SharedDataSet("CYCLE", a)
  a[1] := 99
  b := SharedDataGet("CYCLE")
  c := SharedDataGet("CYCLE")
  b[2][1] := 5
RETURN Str(b[1], 2) + Str(c[2][1], 2) + IIF(b[3] == b, " own", " lost") + IIF(b == c, " shared", " apart")
)";

const char* kHooks =
    "FUNCTION HookMain()\n"      // 1
    "  LOCAL a := 1\n"           // 2
    "  PRIVATE cP := 'pv'\n"     // 3
    "  a := HookSub(a)\n"        // 4
    "RETURN a\n"                 // 5
    "\n"                         // 6
    "FUNCTION HookSub(x)\n"      // 7
    "RETURN x + 1\n";            // 8

class VmThreads : public ::testing::Test {
 protected:
  // The folder is written once for the suite and must outlive its tests, since modules are
  // compiled from it when a session first asks for them. One test adds a further file to it later.
  static void SetUpTestSuite() {
    scripts = new ScriptFolder();
    scripts->write("thr.prg", kThreads);
    scripts->write("hooks.prg", kHooks);
    vmSetScriptPath(scripts->path().c_str());
  }
  static void TearDownTestSuite() { delete scripts; }
  static ScriptFolder* scripts;
};
ScriptFolder* VmThreads::scripts = nullptr;

TEST_F(VmThreads, SessionsOnTwoThreadsKeepTheirOwnMemvarsAndSets) {
  std::latch setUp(2);
  std::string result[2];
  // Thread 0 passes "A" with exact on, thread 1 passes "B" with exact off, so every setting
  // differs between the two sessions.
  auto body = [&](int i) {
    DynVMSession* vm = dynvmCreate(0, 2);
    ExecuteMethod(vm, nullptr, nullptr, "Setup", "%s%b", reinterpret_cast<intptr_t>(i ? "B" : "A"), i == 0, 0, 0, 0,
                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    setUp.arrive_and_wait();  // both sessions have set their values before either reads
    intptr_t r = call0(vm, "Check");
    // The text is copied into a std::string before the session that produced it is destroyed.
    result[i] = r ? reinterpret_cast<const char*>(r) : vmLastError(vm);
    dynvmSessionDestroy(vm);
  };
  // Loading thr here lets both threads call Setup and Check by name without compiling anything
  // themselves; the module stays loaded after this session ends.
  DynVMSession* loader = dynvmCreate(0, 2);
  ASSERT_EQ(RunBdllFunction(loader, "thr Check"), -1);  // loads; cMine does not exist here
  EXPECT_EQ(vmLastErrorCode(loader), 1003);
  dynvmSessionDestroy(loader);
  std::thread a(body, 0), b(body, 1);
  a.join();
  b.join();
  // Check joins the PUBLIC variable, the EXACT setting and the date 20240131 in the session's own
  // format. A value leaking from the other thread would change at least one of the three parts.
  EXPECT_EQ(result[0], "A+exact31.01.2024");
  EXPECT_EQ(result[1], "B-exact2024/01/31");
}

TEST_F(VmThreads, SharedDataIsCopiedInAndOutSoThreadsNeverShareAnArray) {
  DynVMSession* vm = dynvmCreate(0, 2);
  ASSERT_EQ(RunBdllFunction(vm, "thr Loaded"), 0) << vmLastError(vm);
  intptr_t r = call0(vm, "SharedCopies");
  ASSERT_NE(r, 0) << vmLastError(vm);
  // The stored copy is {1, {2}, itself}. Setting a[1] to 99 afterwards does not reach it, so b[1]
  // is 1; setting b[2][1] to 5 does not reach c, so c[2][1] is 2. The cycle is rebuilt inside the
  // copy (b[3] is b), and two reads give two arrays.
  EXPECT_STREQ(reinterpret_cast<const char*>(r), " 1 2 own apart");

  ASSERT_NE(EvalString(vm, "SharedDataSet('SHARED_ARR', {})"), nullptr);
  void* h[2] = {};
  for (int i = 0; i < 2; ++i) {
    std::string text = "{|| AddToShared('ADDED" + std::to_string(i) + "') }";
    ASSERT_EQ(dynvmRunThread(text.c_str(), nullptr, &h[i]), 1);
  }
  // Both threads are created suspended and resumed only now, so that their loops can overlap.
  for (void* t : h) ResumeVMThread(t);
  for (void* t : h) {
    EXPECT_EQ(WaitVMThread(t, -1), 1);
    CloseVMThread(t);
  }
  for (const char* name : {"ADDED0", "ADDED1"}) {
    int32_t type = 0;
    auto* n = static_cast<const double*>(SharedDataGet(0, name, &type));
    ASSERT_EQ(type, 1) << name;
    // Each script starts from an empty copy and appends 20,000 elements, so its own length is
    // exactly 20,000. With one array between them, a thread could also count the other's elements.
    EXPECT_EQ(*n, 20000) << name;  // each thread grew its own copy
  }
  // The scripts store only their lengths, never the grown array, so the stored original is still
  // empty.
  EXPECT_STREQ(EvalString(vm, "Len(SharedDataGet('SHARED_ARR'))"), "         0");
  dynvmSessionDestroy(vm);
}

TEST_F(VmThreads, DestroyWhileACallRunsStopsItAndEndsTheSessionAfterwards) {
  DynVMSession* vm = dynvmCreate(0, 2);
  ASSERT_EQ(RunBdllFunction(vm, "thr Loaded"), 0) << vmLastError(vm);
  // The lock is taken before the thread starts, so the store of LOOPING cannot slip by before the
  // wait begins. The wait returning 1 shows that Forever has got as far as its loop.
  SharedDataLock();
  // Starts at -1 so that the 0 checked below must come from the stopped call.
  intptr_t result = -1;
  std::thread t([&] { result = call0(vm, "Forever"); });
  EXPECT_EQ(SharedDataWaitForAllow(10000), 1);
  SharedDataUnLock();
  dynvmSessionDestroy(vm);  // the running call still holds the session
  t.join();
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(vmLastError(vm), "");  // unknown now: no call reaches the ended session
  EXPECT_EQ(dynvmFindName(vm, "Forever"), nullptr);
}

// What a session-end listener heard: which session ended, on which thread.
struct EndHeard {
  // Guards ends, because sessions end on different threads and each calls the listener on its own.
  std::mutex m;
  std::vector<std::pair<DynVMSession*, std::thread::id>> ends;
  static void Listener(DynVMSession* vm, void* self) {
    auto* h = static_cast<EndHeard*>(self);
    std::lock_guard l(h->m);
    h->ends.emplace_back(vm, std::this_thread::get_id());
  }
};

// A session ends when the last call holding it returns: the listener hears it then, on that
// call's thread, once however often it was added; a removed listener hears nothing.
TEST_F(VmThreads, SessionEndIsToldOnceWhenTheLastHoldGoes) {
  EndHeard heard, removed;
  vmAddSessionEndListener(&EndHeard::Listener, &heard);
  // Added a second time with the same function and pointer, to show that one session's end is
  // still told once.
  vmAddSessionEndListener(&EndHeard::Listener, &heard);
  vmAddSessionEndListener(&EndHeard::Listener, &removed);
  vmRemoveSessionEndListener(&EndHeard::Listener, &removed);

  DynVMSession* vm = dynvmCreate(0, 2);
  ASSERT_EQ(RunBdllFunction(vm, "thr Loaded"), 0) << vmLastError(vm);
  SharedDataLock();
  std::thread::id callThread;
  std::thread t([&] {
    callThread = std::this_thread::get_id();
    call0(vm, "Forever");
  });
  EXPECT_EQ(SharedDataWaitForAllow(10000), 1);
  SharedDataUnLock();
  dynvmSessionDestroy(vm);
  t.join();
  {
    std::lock_guard l(heard.m);
    ASSERT_EQ(heard.ends.size(), 1u);
    EXPECT_EQ(heard.ends[0].first, vm);
    EXPECT_EQ(heard.ends[0].second, callThread);  // not the destroying thread: the call held it
  }

  // A script thread's session ends on the script thread.
  void* h = nullptr;
  ASSERT_EQ(dynvmRunThread("{|| SharedDataSet('ENDS', 1) }", nullptr, &h), 1);
  ResumeVMThread(h);
  EXPECT_EQ(WaitVMThread(h, -1), 1);
  CloseVMThread(h);
  // The listener holds a pointer to a local of this test, so it has to be removed before heard
  // goes out of scope.
  vmRemoveSessionEndListener(&EndHeard::Listener, &heard);
  {
    std::lock_guard l(heard.m);
    // The ended session's memory may serve the thread's session: its address tells them not apart.
    ASSERT_EQ(heard.ends.size(), 2u);
    EXPECT_NE(heard.ends[1].second, std::this_thread::get_id());
  }
  DynVMSession* later = dynvmCreate(0, 2);
  dynvmSessionDestroy(later);
  EXPECT_EQ(heard.ends.size(), 2u);  // removed before that session ended
  EXPECT_TRUE(removed.ends.empty());
}

TEST_F(VmThreads, RunThreadStartsOnlyWhenResumedAndItsStoreReleasesTheWait) {
  int32_t id = 0;
  void* h = nullptr;
  ASSERT_EQ(dynvmRunThread("{|| SharedDataSet('FROM_FR', 'done ' + LTrim(Str(6 * 7))) }", &id, &h), 1);
  EXPECT_NE(id, 0);
  EXPECT_EQ(WaitVMThread(h, 50), 0);  // suspended: nothing has run
  int32_t type = -1;
  EXPECT_EQ(SharedDataGet(0, "FROM_FR", &type), nullptr);
  EXPECT_EQ(type, 0);

  // Locked before the resume for the same reason as in the tests above: the script's single store
  // must come after the waiter is ready.
  SharedDataLock();
  ASSERT_EQ(ResumeVMThread(h), 1);
  EXPECT_EQ(SharedDataWaitForAllow(10000), 1);
  // Stored as FROM_FR and asked for as from_fr: names of shared data match regardless of case. The
  // text is compared before the unlock, while the lock still covers it.
  const char* v = static_cast<const char*>(SharedDataGet(0, "from_fr", &type));
  EXPECT_EQ(type, 3);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "done 42");
  SharedDataUnLock();
  EXPECT_EQ(WaitVMThread(h, -1), 1);
  CloseVMThread(h);
}

// The error that ends a thread's script unhandled, also from inside a block it evaluates, stays with
// its handle for the host to show; a clean end leaves nothing.
TEST_F(VmThreads, AnUnhandledErrorThatEndsAThreadIsKeptWithItsHandle) {
  struct Case {
    const char* block;
    const char* error;
  } cases[] = {
      {"{|| 1 / 'a' }", "BASE/1084 Argument error: /"},
      {"{|| DBUSEAREA(.T., NIL, 'no/such/table', 'T') }", "DBFCDX/"},
      {"{|| Eval({|| x := 1 / 'a' }) }", "BASE/1084"},
      {"{|| 2 + 2 }", ""},
  };
  for (const Case& c : cases) {
    void* h = nullptr;
    ASSERT_EQ(dynvmRunThread(c.block, nullptr, &h), 1);
    EXPECT_STREQ(VMThreadError(h), "") << "suspended: " << c.block;
    ASSERT_EQ(ResumeVMThread(h), 1);
    ASSERT_EQ(WaitVMThread(h, 10000), 1) << c.block;
    const std::string error = VMThreadError(h);
    // A non-empty expectation is a prefix: "BASE/1084" accepts "BASE/1084 Argument error: /".
    // Every text starts with the empty one, so a clean end needs the exact comparison instead.
    if (*c.error) EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.block << ": " << error;
    else EXPECT_EQ(error, "") << c.block;
    CloseVMThread(h);
  }
  EXPECT_STREQ(VMThreadError(nullptr), "");
}

TEST_F(VmThreads, StopFlagEndsAScriptThatLoopsForever) {
  // Forever runs a statement on each turn, while Tight has an empty body; the flag must be noticed
  // in both, so a check made only when a statement runs would not be enough.
  for (const char* fn : {"Forever", "Tight"}) {
    DynVMSession* vm = dynvmCreate(0, 2);
    ASSERT_EQ(RunBdllFunction(vm, "thr Loaded"), 0) << vmLastError(vm);
    SharedDataLock();
    std::string err;
    std::thread t([&] {
      EXPECT_EQ(call0(vm, fn), 0);
      err = vmLastError(vm);
    });
    EXPECT_EQ(SharedDataWaitForAllow(10000), 1);
    SharedDataUnLock();
    // Stored atomically because the script's thread reads the flag while this one sets it.
    __atomic_store_n(&vm->stopFlag, 1, __ATOMIC_RELAXED);
    t.join();
    EXPECT_NE(err.find("stopped"), std::string::npos) << fn << ": " << err;
    dynvmSessionDestroy(vm);
  }
}

TEST_F(VmThreads, TerminateStopsRegisteredScriptThreads) {
  void* h = nullptr;
  int32_t id = 0;
  ASSERT_EQ(dynvmRunThread("{|| RunThr() }", &id, &h), 1);
  DynVMSession* loader = dynvmCreate(0, 2);
  EXPECT_EQ(RunBdllFunction(loader, "thr Loaded"), 0);
  dynvmSessionDestroy(loader);
  // RunThr is not defined: the thread ends at once with its error, and a looping one is stopped
  ResumeVMThread(h);
  EXPECT_EQ(WaitVMThread(h, -1), 1);
  CloseVMThread(h);

  ASSERT_EQ(dynvmRunThread("{|| Forever() }", &id, &h), 1);
  SharedDataLock();
  ResumeVMThread(h);
  EXPECT_EQ(SharedDataWaitForAllow(10000), 1);
  SharedDataUnLock();
  // Forever has no end of its own, so the unlimited wait that follows returns only because this
  // call stopped the thread.
  EXPECT_EQ(VMThreadsTerminate(), 1);
  EXPECT_EQ(WaitVMThread(h, -1), 1);
  CloseVMThread(h);
}

// ---- debugger hooks ----

struct HookLog {
  // Guards the fields below between the script's thread and the test. The one condition variable
  // serves both directions: held tells the test that the script has stopped, release tells the
  // script to go on.
  std::mutex m;
  std::condition_variable cv;
  DynVMSession* vm = nullptr;
  std::vector<std::string> events;
  int holdAtLine = 0;
  bool held = false, release = false;
};
// The hooks find their log through this pointer, so it is set before they are installed and
// cleared only after they are removed.
HookLog* hookLog = nullptr;

int onEnter(DynVMSession* vm, const char* proc, int depth, intptr_t, void*) {
  std::lock_guard l(hookLog->m);
  // Events of sessions other than the watched one are dropped, which keeps the expected list
  // exact.
  if (vm == hookLog->vm) hookLog->events.push_back("enter " + std::string(proc) + " " + std::to_string(depth));
  return 1;
}
void onExit(DynVMSession* vm, const char* proc, int depth) {
  std::lock_guard l(hookLog->m);
  if (vm == hookLog->vm) hookLog->events.push_back("exit " + std::string(proc) + " " + std::to_string(depth));
}
int onLocal(DynVMSession* vm, const char* name, int index, int depth) {
  std::lock_guard l(hookLog->m);
  if (vm == hookLog->vm)
    hookLog->events.push_back("local " + std::string(name) + " " + std::to_string(index) + " " + std::to_string(depth));
  return 1;
}
int onThreadLine(DynVMSession* vm, int line) {
  std::unique_lock l(hookLog->m);
  if (vm != hookLog->vm) return 1;
  hookLog->events.push_back("line " + std::to_string(line));
  if (line == hookLog->holdAtLine) {
    hookLog->held = true;
    hookLog->cv.notify_all();
    // Waiting gives up the mutex, so the test can take it to see held and later set release.
    // Release stays true, so a wakeup without it only waits again.
    hookLog->cv.wait(l, [] { return hookLog->release; });  // the debugger holds the thread here
    hookLog->held = false;
  }
  return 1;
}

TEST_F(VmThreads, HooksReportEntryLinesAndExitAndHoldTheThread) {
  HookLog log;
  hookLog = &log;
  VMDebugHooks hooks{};
  hooks.onFunctionEnter = onEnter;
  hooks.onFunctionExit = onExit;
  hooks.onLocalName = onLocal;
  hooks.onLine = onThreadLine;
  DynVMSession* vm = dynvmCreate(0, 2);
  ASSERT_EQ(RunBdllFunction(vm, "hooks HookSub \"1\""), -1);  // loads; "1" + 1 is an error
  // Written without the mutex: the hooks are not installed yet and the script's thread does not
  // exist. Loading the module earlier also keeps the failed HookSub call out of the log.
  log.vm = vm;
  log.holdAtLine = 8;
  dbgSetRuntimeDebug(&hooks);
  intptr_t result = -1;
  std::thread t([&] { result = call0(vm, "HookMain"); });
  {
    std::unique_lock l(log.m);
    log.cv.wait(l, [&] { return log.held; });
  }
  // the held thread's stack, locals and memory variables
  EXPECT_EQ(dbgCallDepth(vm), 2);
  EXPECT_STREQ(dbgProcName(vm, 1), "hooks.prg:HOOKMAIN");
  EXPECT_STREQ(dbgProcName(vm, 2), "hooks.prg:HOOKSUB");
  EXPECT_EQ(dbgProcLine(vm, 1), 4);
  EXPECT_STREQ(dbgLocalName(vm, 2, 1), "X");
  EXPECT_EQ(itemGetNI(dbgLocal(vm, 2, 1)), 1);
  EXPECT_EQ(itemGetNI(dbgLocal(vm, 1, 1)), 1);
  int kind = 0;
  EXPECT_STREQ(itemGetCPtr(dbgMemvar(vm, "cp", &kind)), "pv");
  EXPECT_EQ(kind, 2);
  {
    std::lock_guard l(log.m);
    // Without this the script's thread would stay in onThreadLine and the join below would never
    // return.
    log.release = true;
  }
  log.cv.notify_all();
  t.join();
  // Only after the join, when no script of this test can still call a hook that uses log.
  dbgSetRuntimeDebug(nullptr);
  EXPECT_EQ(result, 2);
  std::vector<std::string> expect = {
      "enter hooks.prg:HOOKMAIN 1", "local A 1 1", "line 2", "line 3", "line 4",
      "enter hooks.prg:HOOKSUB 2",  "local X 1 2", "line 8", "exit hooks.prg:HOOKSUB 2",
      "line 5",                     "exit hooks.prg:HOOKMAIN 1"};
  EXPECT_EQ(log.events, expect);
  dynvmSessionDestroy(vm);
  hookLog = nullptr;
}

std::vector<std::string> staticEvents;
int onModule(DynVMSession*, const char* block) {
  // The module name is read from offset 9, and only when the character at offset 8 is '3';
  // otherwise "?" is logged and the comparison in the test fails.
  staticEvents.push_back(std::string("module ") + (block[8] == '3' ? block + 9 : "?"));
  return 1;
}
int onStatic(DynVMSession*, const char* name, int, int index, int) {
  staticEvents.push_back("static " + std::string(name) + " " + std::to_string(index));
  return 1;
}
int onModuleEnd(DynVMSession*) {
  staticEvents.push_back("end");
  return 1;
}

TEST_F(VmThreads, ModuleStaticsAreDeclaredToTheDebuggerOnFirstUse) {
  scripts->write("stat.prg", "STATIC sCount := 5, sName := 'x'\nFUNCTION Bump()\n  sCount++\nRETURN sCount\n");
  VMDebugHooks hooks{};
  hooks.onModuleStatics = onModule;
  hooks.onStaticName = onStatic;
  hooks.onModuleStaticsEnd = onModuleEnd;
  // The list is a global, so events left from an earlier run of the test must go first.
  staticEvents.clear();
  DynVMSession* vm = dynvmCreate(0, 2);
  // Installed before the module is first used, since the statics are declared at that point.
  dbgSetRuntimeDebug(&hooks);
  EXPECT_EQ(RunBdllFunction(vm, "stat Bump"), 6);
  // sCount starts at 5 and keeps its value between calls, giving 6 and then 7. The expected list
  // holds one declaration group for both calls, with statics numbered from 0 where locals start at
  // 1.
  EXPECT_EQ(RunBdllFunction(vm, "stat Bump"), 7);
  dbgSetRuntimeDebug(nullptr);
  std::vector<std::string> expect = {"module stat.prg", "static SCOUNT 0", "static SNAME 1", "end"};
  EXPECT_EQ(staticEvents, expect);
  dynvmSessionDestroy(vm);
}

}  // namespace
