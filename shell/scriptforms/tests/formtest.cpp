/*
 * Puts a recorder between the shell and the VM, so a test can check which script methods ran, and
 * in what order, while the scripts still really run. The call list and the callback are function
 * statics shared by all tests, so SetUp resets both. Derived fixtures call SetUp before opening a
 * form and destroy their forms before TearDown.
 */
#include "formtest.h"

#include <fstream>
#include <sstream>

namespace zorv::testing {

std::vector<VmCall>& VmCalls() {
  static std::vector<VmCall> calls;
  return calls;
}

std::function<void(const VmCall&)>& DuringCall() {
  static std::function<void(const VmCall&)> fn;
  return fn;
}

namespace {

intptr_t RecordingExecute(DynVMSession* vm, int32_t* area, VMItem* target, const char* method, const char* format,
                          intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6,
                          intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10, intptr_t a11, intptr_t a12,
                          intptr_t a13, intptr_t a14, intptr_t a15) {
  const intptr_t s[16] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
  VmCall call{method, format ? format : "", {}};
  std::vector<std::string> letters;
  Split("%", call.format, letters, true);
  // Piece 0 is what precedes the first %, so piece i describes argument i - 1: "%p%s" takes its
  // text from s[1]. A piece such as "pb" is not "s" and leaves an empty text.
  for (size_t i = 1; i < letters.size() && i <= 16; ++i)
    call.texts.push_back(letters[i] == "s" && s[i - 1] ? reinterpret_cast<const char*>(s[i - 1]) : "");
  VmCalls().push_back(call);
  // Gets the local copy, since a nested call from the callback may grow the list and move its
  // elements.
  if (DuringCall()) DuringCall()(call);
  return ::ExecuteMethod(vm, area, target, method, format, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12,
                         a13, a14, a15);
}

}  // namespace

void FormTest::SetUp() {
  ScriptSessionTest::SetUp();
  ScriptSessionTest::Load("runforms");
  script = NewObject("FormScriptNew");
  ASSERT_NE(script, 0);
  VmCalls().clear();
  DuringCall() = nullptr;
  // Installed after the script object is made, so that its creation is not recorded.
  SetExecuteMethodForTests(&RecordingExecute);
  SetRunFormHost(&host);
}

void FormTest::TearDown() {
  SetRunFormHost(nullptr);
  SetExecuteMethodForTests(nullptr);
  DuringCall() = nullptr;
  // Forms released for later deletion go here, while the script session still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ScriptSessionTest::TearDown();
}

std::unique_ptr<TfrmUnit> FormTest::Open(const std::string& source, int32_t obj) {
  return std::make_unique<TfrmUnit>(source, obj ? obj : script);
}

std::string FormTest::TakeLog(int32_t obj) { return xbsCallText(obj ? obj : script, "TakeLog"); }

void FormTest::Set(const std::string& name, const XbsArg& value, int32_t obj) {
  xbsCall(obj ? obj : script, "Set", {XbsArg::Text(name), value});
}

// Returns copies, which stay valid after ClearCalls.
std::vector<VmCall> FormTest::CallsOf(const std::string& method) const {
  std::vector<VmCall> out;
  for (const VmCall& c : VmCalls())
    if (c.method == method) out.push_back(c);
  return out;
}

std::string FormTest::FixturePath(const std::string& name) { return std::string(ZORV_FORMS_TESTS) + "/forms/" + name; }

std::string FormTest::ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace zorv::testing
