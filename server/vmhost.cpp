/*
 * Loads the script VM library at run time, looks up its entry points by name and runs script calls
 * for client connections through them. VmLibrary::load must come first: it fills the table of
 * function pointers that the library's other methods and its sessions call through. Each session
 * belongs to one connection and shares ownership of the library. In the other direction, scripts
 * reach the server through call-backs and the free functions at the end, which push text to a
 * connection or write it to the log.
 */
#include "vmhost.h"

#include <mutex>

#include "appserver.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/vm/zorvvm.h"
#include "xutil.h"

namespace zorv {

namespace {

// Does not own the library: load() sets it and the destructor clears it, so holding this pointer
// does not keep the library loaded.
std::atomic<VmLibrary*> gVm{nullptr};

// Call-backs handed to the VM.
int srv_sendmessagetoclient(intptr_t connection, int /*ignored*/, const char* text) {
  xserver* s = xserver::current();
  if (!connection || !text || !*text || !s) return 0;
  return s->pushToConnection(connection, push::Message, text) ? 1 : 0;
}

// Console output of a script (?, QOUT ...): the server has no console, so it goes to the log.
void scriptOutput(DynVMSession* /*session*/, const char* text, size_t len) {
  // Line breaks are cut at both ends only, so "\r\nTotal: 5" is logged as "[SCRIPT] Total: 5",
  // while output made of nothing but line breaks is not logged.
  std::string_view t(text, len);
  while (!t.empty() && (t.front() == '\r' || t.front() == '\n')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
  if (!t.empty()) serverLog().debug_print("[SCRIPT] " + std::string(t) + "\r\n");
}

int srv_restorefoxprodatabase(intptr_t connection, const char* t1, int i1, int i2, const char* t2, const char* t3) {
  // Without a running server the answer is 1, unlike the message call-back, which answers 0. Null
  // texts are passed on as empty ones.
  xserver* s = xserver::current();
  if (!s) return 1;
  return s->restoreDataBases(connection, t1 ? t1 : "", i1, i2, t2 ? t2 : "", t3 ? t3 : "");
}

}  // namespace

// The pointer types come from the declarations in the VM's header, so they follow a changed
// signature there. vmGetActiveU, vmSetScriptPath, vmSetOutput and vmLastError may stay null after
// a successful load and must be tested before use.
struct VmLibrary::Entries {
  base::Module vm, functions;
  decltype(&::dynvmCreate) dynvmCreate = nullptr;
  decltype(&::dynvmSessionDestroy) dynvmSessionDestroy = nullptr;
  decltype(&::ExecuteHBFunc) ExecuteHBFunc = nullptr;
  decltype(&::vmSetClient) vmSetClient = nullptr;
  decltype(&::xvmQuit) xvmQuit = nullptr;
  decltype(&::vmGetActiveU) vmGetActiveU = nullptr;
  decltype(&::dynvmAppInit) dynvmAppInit = nullptr;
  decltype(&::Server_SetServerSettings) Server_SetServerSettings = nullptr;
  decltype(&::Server_Execute_Func) Server_Execute_Func = nullptr;
  decltype(&::vmSetScriptPath) vmSetScriptPath = nullptr;
  decltype(&::vmSetOutput) vmSetOutput = nullptr;
  decltype(&::vmIsPublicScriptFunction) vmIsPublicScriptFunction = nullptr;
  decltype(&::vmLastError) vmLastError = nullptr;
  std::string program;
};

// The call text: the quoted program path and connection, then the call itself.
std::optional<std::string> scriptCallText(std::string_view program, intptr_t connection, const ScriptCall& call) {
  auto request = scriptRequestText(call);
  if (!request) return std::nullopt;
  // For program /srv/zorvsrv and connection 42 the text starts with "/srv/zorvsrv" "42", both in
  // quotes, followed by a space and the request.
  return "\"" + std::string(program) + "\" \"" + std::to_string(connection) + "\" " + *request;
}

namespace {

class VmSession : public IScriptSession {
public:
  VmSession(std::shared_ptr<VmLibrary> lib, VmLibrary::Entries& e, DynVMSession* s, intptr_t c)
      : lib_(std::move(lib)), e_(e), s_(s), connection_(c) {}
  ~VmSession() override {
    // The VM is told to quit while its session handle still exists. The library is still held
    // here, since lib_ is released only after this body ends.
    e_.xvmQuit(s_);
    e_.dynvmSessionDestroy(s_);
  }
  std::optional<std::string> call(const ScriptCall& c) override {
    // Reset first, so a call whose text cannot be built does not report the error of an earlier
    // one.
    ran_ = false;
    auto text = scriptCallText(e_.program, connection_, c);
    if (!text) return std::nullopt;
    const char* r = e_.ExecuteHBFunc(s_, text->c_str());
    ran_ = true;
    // A null result becomes nullopt, whereas an empty string stays a valid, empty answer.
    return r ? std::optional<std::string>(r) : std::nullopt;
  }
  std::string lastCallError() override {
    // The VM keeps the error of its last call: one that never reached it has none of its own.
    const char* e = ran_ && e_.vmLastError ? e_.vmLastError(s_) : nullptr;
    return e ? std::string(e) : std::string();
  }
  int setServerSettings(std::string_view a, std::string_view b, std::string_view c, std::string_view d) override {
    // A string_view need not end in a zero byte, so the VM gets copies that do.
    std::string s1(a), s2(b), s3(c), s4(d);
    return e_.Server_SetServerSettings(s_, connection_, s1.c_str(), s2.c_str(), s3.c_str(), s4.c_str());
  }
  std::optional<std::string> executeFunc(std::string_view request, int& flag) override {
    // The caller sees 1 in `flag` unless the VM writes another value.
    int32_t f = 1;
    std::string r(request);
    const char* out = e_.Server_Execute_Func(s_, connection_, &f, r.c_str());
    flag = f;
    return out ? std::optional<std::string>(out) : std::nullopt;
  }

private:
  std::shared_ptr<VmLibrary> lib_;  // the library stays while a session lives
  // Refers into the table owned by the library, so it is valid only as long as lib_ holds that
  // library.
  VmLibrary::Entries& e_;
  DynVMSession* s_;
  intptr_t connection_;
  bool ran_ = false;  // the last call reached the VM
};

// Deduces the function type from the pointer it fills. `error` is written only when the lookup
// fails, and may be null.
template <class F>
bool bind(base::Module& m, F& f, const char* name, std::string* error) {
  f = m.function<F>(name);
  if (!f && error) *error = m.error();
  return f != nullptr;
}

}  // namespace

VmLibrary::VmLibrary() : e_(std::make_unique<Entries>()) {}

VmLibrary::~VmLibrary() {
  VmLibrary* self = this;
  // Clears the global only if it still points to this object: when a second load has already
  // replaced it, destroying the first leaves the newer one active.
  gVm.compare_exchange_strong(self, nullptr);
}

std::shared_ptr<VmLibrary> VmLibrary::load(std::string* error, const std::string& folder) {
  std::shared_ptr<VmLibrary> lib(new VmLibrary());
  Entries& e = *lib->e_;
  e.vm = base::Module::load("zorvvmmt.dll", folder);
  if (!e.vm.loaded()) {
    if (error) *error = e.vm.error();
    return nullptr;
  }
  decltype(&::initserverfunctions) initserverfunctions = nullptr;
  // The chain stops at the first missing entry point, so `error` describes that one. These are
  // required, and without any of them load returns null.
  if (!bind(e.vm, e.dynvmAppInit, "dynvmAppInit", error) || !bind(e.vm, e.dynvmCreate, "dynvmCreate", error) ||
      !bind(e.vm, e.dynvmSessionDestroy, "dynvmSessionDestroy", error) ||
      !bind(e.vm, e.ExecuteHBFunc, "ExecuteHBFunc", error) || !bind(e.vm, e.vmSetClient, "vmSetClient", error) ||
      !bind(e.vm, e.xvmQuit, "xvmQuit", error) || !bind(e.vm, initserverfunctions, "initserverfunctions", error) ||
      !bind(e.vm, e.Server_Execute_Func, "Server_Execute_Func", error) ||
      !bind(e.vm, e.Server_SetServerSettings, "Server_SetServerSettings", error) ||
      !bind(e.vm, e.vmIsPublicScriptFunction, "vmIsPublicScriptFunction", error))
    return nullptr;
  // These four are optional: a failed lookup leaves null and the load goes on.
  e.vmGetActiveU = e.vm.function<decltype(e.vmGetActiveU)>("vmGetActiveU");
  e.vmSetScriptPath = e.vm.function<decltype(e.vmSetScriptPath)>("vmSetScriptPath");
  e.vmSetOutput = e.vm.function<decltype(e.vmSetOutput)>("vmSetOutput");
  e.vmLastError = e.vm.function<decltype(e.vmLastError)>("vmLastError");
  // The result is not checked here, so failing to load this module does not fail the whole load.
  e.functions = base::Module::load("zorvvmf.dll", folder);
  initserverfunctions(&srv_sendmessagetoclient, &srv_restorefoxprodatabase);
  e.dynvmAppInit(base::Module::self().nativeHandle(), nullptr, nullptr);
  e.program = base::joinPath(base::programFolder(), "zorvsrv");
  // Published last, so activeVm() cannot return a library whose table is only partly filled.
  gVm.store(lib.get());
  return lib;
}

std::unique_ptr<IScriptSession> VmLibrary::createSession(intptr_t connection) {
  DynVMSession* s = e_->dynvmCreate(0, 0);
  if (!s) return nullptr;
  // The connection number travels as a pointer-sized value, not as an address to follow;
  // activeConnection() casts it back.
  e_->vmSetClient(s, reinterpret_cast<void*>(connection));
  if (e_->vmSetOutput) e_->vmSetOutput(s, &scriptOutput);
  // shared_from_this() needs the library to be owned by a shared_ptr, which load() sees to.
  return std::make_unique<VmSession>(shared_from_this(), *e_, s, connection);
}

bool VmLibrary::clientMayCall(std::string_view module, std::string_view function) {
  std::string m(module), f(function);
  // Only an answer of exactly 1 permits the call.
  return e_->vmIsPublicScriptFunction(m.c_str(), f.c_str()) == 1;
}

void VmLibrary::setScriptPath(const std::string& folders) {
  if (e_->vmSetScriptPath) e_->vmSetScriptPath(folders.c_str());
}

intptr_t VmLibrary::activeConnection() const {
  return e_->vmGetActiveU ? reinterpret_cast<intptr_t>(e_->vmGetActiveU()) : 0;
}

VmLibrary* activeVm() { return gVm.load(); }

int scriptMessageBox(const char* text) {
  if (!text || !*text) return 0;
  VmLibrary* vm = activeVm();
  intptr_t connection = vm ? vm->activeConnection() : 0;
  xserver* s = xserver::current();
  // Returns 1 only when the push succeeded. The log is used when there is no active connection or
  // no server, not when the push fails.
  if (connection && s) return s->pushToConnection(connection, push::Message, text) ? 1 : 0;
  serverLog().debug_print(std::string(text) + "\r\n");
  return 0;
}

int scriptSendMessage(intptr_t connection, const char* text) {
  if (!text || !*text) return 0;
  xserver* s = xserver::current();
  // Here a failed push also falls back to the log, and the result is 0 in every case, so callers
  // cannot tell from it whether the text was delivered.
  if (connection == 0 || !s || !s->pushToConnection(connection, push::Error, text))
    serverLog().debug_print(std::string(text) + "\r\n");
  return 0;
}

}  // namespace zorv
