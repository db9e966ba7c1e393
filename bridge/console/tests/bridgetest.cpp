/*
 * Loads the bridge library once per process and gives a test a fresh session whose outside calls
 * end in the fake shell, the fake console and a list of message boxes. SetUp runs the fixture's
 * module and points the library at this fixture's console; TearDown takes that pointer back before
 * the session ends. Run passes a script call through Windows-1251 and returns the answer in UTF-8,
 * and Expect checks a table of such calls against the shell's record. The box list is shared by
 * the whole process, so a mutex guards it.
 */
#include "bridgetest.h"

#include <mutex>

#include "platform/base/codepage.h"

namespace bridgetest {
namespace {

std::mutex boxMutex;
std::vector<std::string> boxes;

int RecordBox(const char* text, const char* caption, int) {
  std::lock_guard lock(boxMutex);
  boxes.push_back(Utf8(caption ? caption : "") + ": " + Utf8(text ? text : ""));
  return 1;
}

VMDebugHooks hooks = [] {
  VMDebugHooks h{};
  h.msgBox = RecordBox;
  return h;
}();

}  // namespace

std::string Cp(const std::string& utf8) { return zorv::base::utf8ToCp1251(utf8); }
std::string Utf8(const std::string& cp1251) { return zorv::base::cp1251ToUtf8(cp1251); }

bool FakeConsole::IsWindow(uint32_t window) {
  std::lock_guard lock(mutex_);
  return windows.count(window) != 0;
}

void FakeConsole::Close(uint32_t window) {
  std::lock_guard lock(mutex_);
  windows.erase(window);
}

Library& Library::Get() {
  static Library* library = [] {
    auto* l = new Library;
    // RTLD_NOLOAD gives a handle only when the library is already in the process; otherwise host
    // stays null and SetUp stops at its assertion.
    l->host = dlopen(FAKESHELL_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    l->bridge = dlopen(BRIDGE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!l->bridge) ADD_FAILURE() << dlerror();
    vmAddNativeLibrary(BRIDGE_LIBRARY);
    vmSetScriptPath(BRIDGE_FIXTURES);
    dynvmAppInit(l->host, reinterpret_cast<void*>(uintptr_t(7)), nullptr);
    dbgSetRuntimeDebug(&hooks);
    return l;
  }();
  return *library;
}

std::vector<std::string> TakeBoxes() {
  std::lock_guard lock(boxMutex);
  std::vector<std::string> out;
  out.swap(boxes);
  return out;
}

DynVMSession* BridgeTest::NewSession() {
  Library::Get();
  DynVMSession* session = dynvmCreate(0, 2);
  vmSetClient(session, reinterpret_cast<void*>(uintptr_t(42)));
  return session;
}

void BridgeTest::SetUp() {
  Library& library = Library::Get();
  ASSERT_NE(library.bridge, nullptr);
  ASSERT_NE(library.host, nullptr);
  vm = NewSession();
  RunBdllFunction(vm, "bridge.prg Show");  // the fixture's module, loaded once
  library.Fn<void (*)()>("BridgeTestUnbind")();
  library.Fn<int32_t (*)(DynVMSession*)>("LoadInternalFuncs")(vm);
  library.Fn<void (*)(zorv::bridge::TextConsole*)>("BridgeTestSetConsole")(&console);
  // Both records are emptied last, so that calls and boxes from the steps above do not count in
  // the test.
  fakeshell::Reset();
  TakeBoxes();
}

void BridgeTest::TearDown() {
  // The console is a member of the fixture, so the library must let go of it before the fixture is
  // destroyed.
  Library::Get().Fn<void (*)(zorv::bridge::TextConsole*)>("BridgeTestSetConsole")(nullptr);
  // The session is null when an assertion ended SetUp early.
  if (vm) dynvmSessionDestroy(vm);
}

void BridgeTest::Expect(const std::vector<Row>& rows, const std::function<void(fakeshell::Setup&)>& more) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    fakeshell::Reset();
    fakeshell::Setup& s = fakeshell::Configure();
    s.answers = row.answers;
    for (auto& [name, text] : row.texts) s.texts[name] = Cp(text);
    s.cells = row.cells;
    if (more) more(s);
    EXPECT_EQ(Run(row.call), row.result);
    EXPECT_EQ(fakeshell::TakeCalls(), row.calls);
  }
}

std::string BridgeTest::Run(const std::string& call) { return Run(vm, call); }

std::string BridgeTest::Run(DynVMSession* session, const std::string& call) {
  int32_t area = 0;
  std::string text = Cp(call);
  auto answer = reinterpret_cast<const char*>(ExecuteMethod(session, &area, nullptr, "Run", "%s",
                                                            reinterpret_cast<intptr_t>(text.c_str()), 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  // A call counts as answered only when the area was set and a text came back; otherwise the VM's
  // last error is the result, so a failed comparison shows the cause.
  if (!area || !answer) return "failed: " + Utf8(vmLastError(session));
  return Utf8(answer);
}

std::string BridgeTest::Public(DynVMSession* session, const char* name) {
  VMItem* value = vmMemvarGet(session, xdynsymFindName(session, name));
  return value && (itemType(value) & VM_IT_STRING) ? Utf8(itemGetCPtr(value)) : std::string();
}

}  // namespace bridgetest
