// The entry points the shell calls on its UI thread: preparing the scripts' session at login,
// opening a module form in it, the reindex check, the script editor and the window scale.
#include <atomic>
#include <string>
#include <vector>

#include "bridge/console/GrayVM.h"
#include "bridge/console/Reindex.h"
#include "bridge/console/ShellEntries.h"
#include "bridge/console/VmCall.h"
#include "platform/base/codepage.h"
#include "platform/xbase/context.h"
#include "platform/xbase/error.h"
#include "platform/xbase/parser.h"

using namespace zorv;
using namespace zorv::bridge;

namespace zorv::bridge {
namespace {

std::atomic<bool> reindexPending{false};
std::atomic<double> ideScale{10.0};

// Items made for one call into the gray session, released when it is done.
class CallItems {
 public:
  explicit CallItems(DynVMSession* vm) : vm_(vm) {}
  ~CallItems() {
    for (VMItem* item : items_) xItemRelease(vm_, item);
  }
  CallItems(const CallItems&) = delete;
  CallItems& operator=(const CallItems&) = delete;
  VMItem* Keep(VMItem* item) {
    if (item) items_.push_back(item);
    return item;
  }
  VMItem* Text(const char* text) { return Keep(itemPutC(itemNew(vm_), text ? text : "")); }
  VMItem* Logical(bool value) { return Keep(itemPutL(itemNew(vm_), value)); }
  VMItem* Number(int32_t value) { return Keep(itemPutNI(itemNew(vm_), value)); }
  VMItem* Nil() { return Keep(itemNew(vm_)); }

 private:
  DynVMSession* vm_;
  std::vector<VMItem*> items_;
};

// Calls a function of the gray session with typed arguments; the answer (held by `items`) or
// null when the function is missing or failed.
VMItem* CallFunction(DynVMSession* vm, CallItems& items, const char* name, const std::vector<VMItem*>& args) {
  void* symbol = dynvmFindName(vm, name);
  if (!symbol) return nullptr;
  vmPushSymbol(vm, symbol);
  vmPushNil(vm);
  for (VMItem* arg : args) vmPush(vm, arg);
  VMItem* answer = xvmDo(vm, int(args.size()));
  return answer ? items.Keep(gcGripGet(vm, answer)) : nullptr;
}

// The VM has no call that only loads a module: RunBdllFunction loads it and runs the library's
// SECONDS(), which does nothing else.
bool LoadModule(DynVMSession* vm, const std::string& module) {
  return RunBdllFunction(vm, (module + " SECONDS").c_str()) != -1;
}

// The main function's answer as the login reads it: numbers as they are, .T. 0 and .F. 1.
int32_t LoginAnswer(VMItem* answer) {
  if (!answer) return -1;
  int type = itemType(answer);
  if (type == VM_IT_LOGICAL) return itemGetL(answer) ? 0 : 1;
  if (type == VM_IT_INTEGER || type == VM_IT_LONG || type == VM_IT_DOUBLE) return itemGetNI(answer);
  return 0;
}

void ShowFailure(DynVMSession* vm, const std::string& what) {
  std::string text = what + "\n" + vmLastError(vm);
  MsgBox(text.c_str(), base::utf8ToCp1251("ЗОРВ 5").c_str(), 0);
}

// A node's parameters are the elements of an array literal ("a", 1 or {"a", 1}); the text must be
// exactly one array, so it cannot run past it.
bool ArrayText(const char* params, std::string* text) {
  std::string t = params ? params : "";
  size_t first = t.find_first_not_of(" \t\r\n");
  *text = first != std::string::npos && t[first] == '{' ? t : "{" + t + "}";
  try {
    xbase::Resolver resolver;
    xbase::NodePtr node = xbase::parseText(*text, resolver);
    return node && node->kind == xbase::NodeKind::Array;
  } catch (const xbase::XbError&) {
    return false;
  }
}

}  // namespace

void LoginAnswered(int32_t answer) { reindexPending.store(answer == 256, std::memory_order_release); }

void ReindexEnded(int32_t state) {
  if (state == 0) reindexPending.store(false, std::memory_order_release);
}

bool ReindexPending() { return reindexPending.load(std::memory_order_acquire); }

}  // namespace zorv::bridge

// Runs the system library's main function "bsys gcMainFunction" in the gray session with the
// twelve values as its arguments. Its answer: 0 ready, 256 indexes to recover, 11 choose again,
// anything else refused; -1 when it could not run.
ZORV_BRIDGE_EXPORT int32_t InitDatabases(const char* proPath, const char* enterpriseGuid, const char* localServer,
                                         const char* appPath, const char* dbFolder, const char* tempPath,
                                         const char* userId, const char* roleGuid, const char* enterpriseName,
                                         const char* dbType, const char* exeName, const char* typeTune,
                                         zorv::ui::WindowId /*mainWindow: the VM has it from the shell*/,
                                         int32_t mode) {
  DynVMSession* vm = EnsureGrayVM();
  if (!vm) return -1;
  if (!dynvmFindName(vm, "gcMainFunction") && !LoadModule(vm, "bsys.bdll")) {
    ShowFailure(vm, "InitDatabases: bsys");
    return -1;
  }
  CallItems items(vm);
  std::vector<VMItem*> args;
  for (const char* value : {proPath, enterpriseGuid, localServer, appPath, dbFolder, tempPath, userId, roleGuid,
                            enterpriseName, dbType, exeName, typeTune})
    args.push_back(items.Text(value));
  VMItem* answer = CallFunction(vm, items, "gcMainFunction", args);
  if (!answer) ShowFailure(vm, "InitDatabases: gcMainFunction");
  int32_t result = LoginAnswer(answer);
  if (mode == 0) LoginAnswered(result);
  return result;
}

// Opens the module's form in the gray session: RunForm(module, .T., parameters, NIL, modal, k2).
ZORV_BRIDGE_EXPORT void StartGrayForm(const char* module, const char* params, int32_t modal, int32_t k2) {
  DynVMSession* vm = EnsureGrayVM();
  if (!vm) return;
  CallItems items(vm);
  VMItem* parameters = nullptr;
  std::string arrayText;
  if (!params || !*params) {
    parameters = items.Text("");
  } else if (ArrayText(params, &arrayText)) {
    VMItem* block = items.Keep(vmMakeCodeBlock(vm, ("{|| " + arrayText + " }").c_str()));
    VMItem* value = block && itemType(block) == VM_IT_BLOCK ? xvmEvalBlock(vm, block) : nullptr;
    parameters = value ? items.Keep(gcGripGet(vm, value)) : nullptr;
  }
  if (!parameters) {
    MsgBox((base::utf8ToCp1251("Неверные параметры формы: ") + params).c_str(), base::utf8ToCp1251("ЗОРВ 5").c_str(),
           0);
    return;
  }
  std::vector<VMItem*> args = {items.Text(module), items.Logical(true), parameters,
                               items.Nil(),        items.Logical(modal != 0), items.Number(k2)};
  if (!CallFunction(vm, items, "RunForm", args)) ShowFailure(vm, std::string("RunForm: ") + (module ? module : ""));
}

ZORV_BRIDGE_EXPORT int32_t forshellCheckReindex() { return ReindexPending() ? 1 : 0; }

// The scale (in tenths) the bridge's own windows take.
ZORV_BRIDGE_EXPORT void SetScaleIDE(double scale) { ideScale.store(scale, std::memory_order_relaxed); }

// This build has no script editor.
ZORV_BRIDGE_EXPORT void InitCppIDE(const char* /*exePath*/, zorv::ui::WindowId /*mainWindow*/) {
  MsgBox(base::utf8ToCp1251("Редактор сценариев в этой сборке отсутствует.").c_str(),
         base::utf8ToCp1251("ЗОРВ 5").c_str(), 0);
}

ZORV_BRIDGE_EXPORT void IdeStop() {}
