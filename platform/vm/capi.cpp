// The C exports: sessions, calls, items, grips, native-function parameters, debugger access and
// services. Items handed out are the VM's value cells; a VMItem* is the address of one.
#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <algorithm>
#include <optional>
#include <set>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/vm/code.h"
#include "platform/vm/dbghooks.h"
#include "platform/xbase/format.h"

using namespace zorv;
using namespace zorv::vm;

namespace {

// Sessions made by dynvmCreate. A call holds its session (heldSession's answer) until it
// returns, so a dynvmSessionDestroy on another thread only drops the register's hold: the
// session ends when the last call using it is done.
std::mutex liveMutex;
std::unordered_map<DynVMSession*, std::shared_ptr<Session>> liveSessions;

std::shared_ptr<Session> heldSession(DynVMSession* vm) {
  if (!vm) return nullptr;
  std::lock_guard l(liveMutex);
  auto it = liveSessions.find(vm);
  return it == liveSessions.end() ? nullptr : it->second;
}

// A VMItem* is the address of a value cell; itemValue reads through a reference.
inline Value* cellOf(VMItem* i) { return reinterpret_cast<Value*>(i); }
inline VMItem* itemOf(Value* v) { return reinterpret_cast<VMItem*>(v); }

const Value& itemValue(VMItem* i) { return cellOf(i)->deref(); }

// Runs a call from outside: makes the session current on this thread and turns errors into
// the session's last error.
template <class F>
bool guarded(Session* s, F&& f) {
  if (!s) return false;
  SessionScope scope(s);
  if (s->callDepth++ == 0) s->releaseCells(0);  // a new call from outside
  struct Depth {
    Session* s;
    ~Depth() { --s->callDepth; }
  } depth{s};
  s->clearError();
  try {
    f();
    return true;
  } catch (XbError& e) {
    s->setError(e.info());
  } catch (BreakSignal&) {
    ErrorInfo e = xbase::makeError(xbase::EG_UNSUPPORTED, 1, "BREAK");
    e.description = "BREAK outside BEGIN SEQUENCE";
    s->setError(e);
  } catch (StopSignal&) {
    ErrorInfo e = xbase::makeError(xbase::EG_UNSUPPORTED, 2, "STOP");
    e.description = "Script stopped";
    s->setError(e);
  } catch (std::exception& ex) {
    ErrorInfo e = xbase::makeError(xbase::EG_UNSUPPORTED, 3, "VM");
    e.description = ex.what();
    s->setError(e);
  }
  return false;
}

VMItem* keep(Session* s, Value v) {
  auto cell = std::make_unique<Value>(std::move(v));
  Value* p = cell.get();
  s->items.emplace(p, std::move(cell));
  return itemOf(p);
}

// A cell with a copy of a value inside a container (Session::borrowCell): it never points into
// an array, an object or a table of variables that a script may grow. Writing to it changes
// the copy only.
VMItem* borrow(Session& s, Value v) { return itemOf(s.borrowCell(std::move(v))); }

const char* scratchText(Session* s, std::string text) {
  s->scratch = std::move(text);
  return s->scratch.c_str();
}

// The same helpers for a held session.
using Held = std::shared_ptr<Session>;
template <class F>
bool guarded(const Held& s, F&& f) {
  return guarded(s.get(), std::forward<F>(f));
}
VMItem* keep(const Held& s, Value v) { return keep(s.get(), std::move(v)); }
const char* scratchText(const Held& s, std::string text) { return scratchText(s.get(), std::move(text)); }

// Quoted values of a command text: "a" 'b' or bare words.
std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      size_t e = text.find(c, i + 1);
      if (e == std::string_view::npos) e = text.size();
      out.emplace_back(text.substr(i + 1, e - i - 1));
      i = e + 1;
    } else {
      size_t e = i;
      while (e < text.size() && text[e] != ' ' && text[e] != '\t') ++e;
      out.emplace_back(text.substr(i, e - i));
      i = e;
    }
  }
  return out;
}

Value typedValue(Session& s, const std::string& kind, const std::string& text) {
  std::string k = base::asciiUpper(kind);
  if (k == "N") {
    double d = base::parseNumber(text).value_or(0);
    if (text.find('.') == std::string::npos && d == double(int64_t(d))) return Value::integer(int64_t(d));
    size_t dot = text.find('.');
    return Value::number(d, dot == std::string::npos ? 0 : int(text.size() - dot - 1));
  }
  if (k == "L") {
    std::string u = base::asciiUpper(text);
    return Value::logical(u == ".T." || u == "T" || u == ".Y." || u == "Y");
  }
  if (k == "D") {
    if (auto j = base::stod(text)) return Value::date(*j);
    return Value::date(xbase::textToDate(text, s.settings));
  }
  return Value::string(text);
}

Session* sessionOfThread() { return currentSession(); }

}  // namespace

std::shared_ptr<Session> zorv::vm::pinSession(DynVMSession* vm) { return heldSession(vm); }

extern "C" {

// ---- host and sessions ----

ZORVVM_API int dynvmAppInit(void* module, void* mainWindow, void* mdiClient) {
  Vm& vm = Vm::instance();
  vm.hostModule = module;
  vm.appPointers[0] = module;
  vm.appPointers[2] = mainWindow;
  vm.appPointers[3] = mdiClient;
  return 1;
}

ZORVVM_API void** AppGetPointer(void) { return Vm::instance().appPointers; }

ZORVVM_API DynVMSession* dynvmCreate(intptr_t, int) {
  auto s = std::make_shared<Session>();
  s->c()->hostModule = Vm::instance().hostModule;
  std::lock_guard l(liveMutex);
  liveSessions.emplace(s->c(), s);
  return s->c();
}

ZORVVM_API void xvmQuit(DynVMSession* vm) {
  auto s = heldSession(vm);
  if (!s) return;
  __atomic_store_n(&vm->quitFlag, 1, __ATOMIC_RELAXED);
  if (VMDebugHooks* h = g_debugHooks.load())
    if (h->onVmQuit) h->onVmQuit(vm);
}

// Unknown to every later call at once; a script still running in it stops at its next statement
// and the session ends when that call returns.
ZORVVM_API void dynvmSessionDestroy(DynVMSession* vm) {
  std::shared_ptr<Session> s;
  {
    std::lock_guard l(liveMutex);
    auto it = liveSessions.find(vm);
    if (it == liveSessions.end()) return;
    s = std::move(it->second);
    liveSessions.erase(it);
  }
  VMThreadUnRegister(vm);
  __atomic_store_n(&vm->stopFlag, 1, __ATOMIC_RELAXED);
  if (currentSession() == s.get()) setCurrentSession(nullptr);
  // The debugger forgets the session before its address can be given to another.
  if (VMDebugHooks* h = g_debugHooks.load())
    if (h->onVmQuit) h->onVmQuit(vm);
}

ZORVVM_API void vmSetClient(DynVMSession* vm, void* client) {
  if (auto s = heldSession(vm)) {
    vm->hostConsole = client;
    s->connection = intptr_t(client);
  }
}

// The client bound to the session running on the calling thread.
ZORVVM_API void* vmGetActiveU(void) {
  Session* s = sessionOfThread();
  return s ? s->c()->hostConsole : nullptr;
}

ZORVVM_API void zorvSetActiveVM(DynVMSession* vm) { setCurrentSession(heldSession(vm).get()); }
ZORVVM_API void vmSetThreadModeAlways(DynVMSession*) {}
ZORVVM_API void vmAdminLock(void) { Vm::instance().adminLock.lock(); }
ZORVVM_API void vmAdminUnlock(void) { Vm::instance().adminLock.unlock(); }
ZORVVM_API void* vmHeapAlloc(DynVMSession*, size_t size) { return std::calloc(1, size ? size : 1); }
ZORVVM_API void vmHeapFree(DynVMSession*, void* p) { std::free(p); }

ZORVVM_API void vmSetScriptPath(const char* folders) {
  std::vector<std::string> list;
  std::string s = folders ? folders : "";
  size_t p = 0;
  while (p <= s.size()) {
    size_t e = s.find(';', p);
    if (e == std::string::npos) e = s.size();
    if (e > p) list.push_back(base::toLinuxPath(s.substr(p, e - p)));
    p = e + 1;
  }
  Vm::instance().setScriptPath(std::move(list));
}

ZORVVM_API int vmIsPublicScriptFunction(const char* module, const char* function) {
  if (!module || !function) return 0;
  std::string name(module);
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return 0;
  // The module must be a file of the script folders: a module of that name compiled from
  // elsewhere (a stored procedure's, a host's) does not count.
  const std::string ext = base::extension(name);
  bool found = false;
  for (const auto& folder : Vm::instance().scriptPath()) {
    if (found) break;
    if (!ext.empty()) found = base::findExisting(base::joinPath(folder, name)).has_value();
    else
      found = base::findExisting(base::joinPath(folder, name + ".prg")) ||
              base::findExisting(base::joinPath(folder, name + ".bdll"));
  }
  if (!found) return -1;
  std::shared_ptr<Module> m;
  try {
    m = Vm::instance().loadModule(name);
  } catch (const std::exception&) {
    return -1;
  }
  const FuncCode* f = m->find(base::asciiUpper(function));
  return f && !f->isStatic && f->className.empty() ? 1 : 0;
}

ZORVVM_API void vmSetOutput(DynVMSession* vm, void (*fn)(DynVMSession*, const char*, size_t)) {
  auto s = heldSession(vm);
  if (!s) return;
  if (fn) s->output = [vm, fn](std::string_view t) { fn(vm, t.data(), t.size()); };
  else s->output = nullptr;
}

ZORVVM_API int vmAddNativeLibrary(const char* path) {
  return path && Vm::instance().addNativeLibrary(path) ? 1 : 0;
}

ZORVVM_API const char* vmLastError(DynVMSession* vm) {
  auto s = heldSession(vm);
  if (!s) return "";
  const ErrorInfo* e = s->lastError();
  if (!e) return scratchText(s, "");
  std::string t = e->subSystem + "/" + std::to_string(e->subCode) + " " + e->description;
  if (!e->operation.empty() && e->description.find(e->operation) == std::string::npos) t += ": " + e->operation;
  return scratchText(s, t);
}

ZORVVM_API int vmLastErrorCode(DynVMSession* vm) {
  auto s = heldSession(vm);
  const ErrorInfo* e = s ? s->lastError() : nullptr;
  return e ? e->subCode : 0;
}

// ---- calls ----

ZORVVM_API intptr_t ExecuteMethod(DynVMSession* vm, int32_t* callArea, VMItem* target, const char* method,
                                  const char* format, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3,
                                  intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9,
                                  intptr_t a10, intptr_t a11, intptr_t a12, intptr_t a13, intptr_t a14,
                                  intptr_t a15) {
  auto s = heldSession(vm);
  if (!s) return 0;
  const intptr_t slot[16] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
  // the format: "%" + letters per argument
  std::vector<std::string> items;
  if (format)
    for (const char* p = format; *p;) {
      if (*p != '%') {
        ++p;
        continue;
      }
      ++p;
      std::string it;
      while (*p && *p != '%') it.push_back(*p++);
      items.push_back(it);
    }
  if (items.size() > 16) items.resize(16);
  std::vector<Value> args;
  struct Back {
    size_t arg;
    char letter;
    intptr_t address;
  };
  std::vector<Back> back;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string& it = items[i];
    bool byRef = it.size() >= 2 && it[0] == 'p';
    char letter = byRef ? it[1] : it.empty() ? 'i' : it[0];
    intptr_t v = slot[i];
    Value val;
    if (!byRef) {
      switch (letter) {
        case 's': val = Value::string(v ? reinterpret_cast<const char*>(v) : ""); break;
        case 'b': val = Value::logical(int32_t(v) != 0); break;
        case 'd': val = v ? Value::number(*reinterpret_cast<const double*>(v), 2) : Value::integer(0); break;
        case 'D': val = Value::date(int32_t(v)); break;
        case 'p': val = v ? Value(itemValue(reinterpret_cast<VMItem*>(v))) : Value(); break;
        default: val = Value::integer(int32_t(v)); break;
      }
      args.push_back(std::move(val));
      continue;
    }
    if (!v) {
      args.emplace_back();
      continue;
    }
    switch (letter) {
      case 'i': val = Value::integer(*reinterpret_cast<int32_t*>(v)); break;
      case 'b': val = Value::logical(*reinterpret_cast<int32_t*>(v) != 0); break;
      case 'd': val = Value::number(*reinterpret_cast<double*>(v), 2); break;
      case 'D': val = Value::date(*reinterpret_cast<int32_t*>(v)); break;
      case 's': {
        const char* t = *reinterpret_cast<const char**>(v);
        val = Value::string(t ? t : "");
        break;
      }
      default: val = Value::integer(*reinterpret_cast<int32_t*>(v)); break;
    }
    args.push_back(Value::reference(std::move(val)));
    back.push_back({i, letter, v});
  }
  Value result;
  std::string name = base::asciiUpper(method ? method : "");
  bool ok = guarded(s, [&] {
    if (target && itemValue(target).isBlock()) result = s->evalBlock(itemValue(target), args);
    else if (target && !itemValue(target).isNil()) result = s->sendMessage(itemValue(target), name, args);
    else result = s->call(name, args);
  });
  if (callArea) *callArea = ok ? 1 : 0;
  if (!ok) return 0;
  // write back by-reference cells
  s->scratchList.clear();
  s->scratchList.reserve(back.size() + 1);
  for (auto& b : back) {
    const Value& nv = args[b.arg].deref();
    switch (b.letter) {
      case 'i':
      case 'b':
        *reinterpret_cast<int32_t*>(b.address) =
            nv.isLogical() ? int32_t(nv.logical()) : nv.isNumeric() ? int32_t(nv.asInteger()) : 0;
        break;
      case 'd': *reinterpret_cast<double*>(b.address) = nv.isNumeric() ? nv.asDouble() : 0; break;
      case 'D': *reinterpret_cast<int32_t*>(b.address) = nv.isDate() ? nv.julian() : 0; break;
      case 's':
        s->scratchList.push_back(std::string(nv.str()));
        *reinterpret_cast<const char**>(b.address) = s->scratchList.back().c_str();
        break;
      default: break;
    }
  }
  s->returnItem = result;
  switch (result.type()) {
    case Value::Type::Integer: return intptr_t(result.asInteger());
    case Value::Type::Double: return intptr_t(result.asDouble());
    case Value::Type::Logical: return result.logical() ? 1 : 0;
    case Value::Type::Date: return result.julian();
    case Value::Type::String: return reinterpret_cast<intptr_t>(scratchText(s, std::string(result.str())));
    case Value::Type::Nil: return 0;
    default: return reinterpret_cast<intptr_t>(itemOf(&s->returnItem));
  }
}

// "module.bdll Function "a" "b"": loads the module once and calls the function with the texts.
// The result is the function's numeric result (0 success by the callers' convention); -1 when
// the module or the function fails.
ZORVVM_API intptr_t RunBdllFunction(DynVMSession* vm, const char* command) {
  auto s = heldSession(vm);
  if (!s || !command) return -1;
  auto words = splitWords(command);
  if (words.size() < 2) return -1;
  std::vector<Value> args;
  for (size_t i = 2; i < words.size(); ++i) args.push_back(Value::string(words[i]));
  Value r;
  if (!guarded(s, [&] { r = s->runModuleFunction(words[0], words[1], args); })) return -1;
  if (r.isNumeric()) return intptr_t(r.asInteger());
  if (r.isLogical()) return r.logical() ? 0 : 1;
  return 0;
}

// The server's script call: "program" "connection" module function then "K" "value" pairs.
ZORVVM_API const char* ExecuteHBFunc(DynVMSession* vm, const char* callText) {
  auto s = heldSession(vm);
  if (!s || !callText) return nullptr;
  auto w = splitWords(callText);
  if (w.size() < 4) return scratchText(s, "");
  s->connection = std::strtoll(w[1].c_str(), nullptr, 10);
  std::vector<Value> args;
  for (size_t i = 4; i + 1 < w.size(); i += 2) args.push_back(typedValue(*s, w[i], w[i + 1]));
  Value r;
  if (!guarded(s, [&] { r = s->runModuleFunction(w[2], w[3], args); })) return scratchText(s, "");
  return scratchText(s, valueText(*s, r));
}

ZORVVM_API int initserverfunctions(void* sendMessageToClient, void* restoreDatabase) {
  Vm::instance().serverSendMessage = sendMessageToClient;
  Vm::instance().serverRestore = restoreDatabase;
  return 1;
}

ZORVVM_API int Server_SetServerSettings(DynVMSession* vm, intptr_t connection, const char* localPro,
                                        const char* localPath, const char* netPro, const char* netPath) {
  auto s = heldSession(vm);
  if (!s) return 0;
  s->connection = connection;
  const char* v[4] = {localPro, localPath, netPro, netPath};
  const char* names[4] = {"SRV_LOCAL_PRO", "SRV_LOCAL_PATH", "SRV_NET_PRO", "SRV_NET_PATH"};
  for (int i = 0; i < 4; ++i) {
    s->serverPaths[i] = v[i] ? v[i] : "";
    s->setPublic(names[i], Value::string(s->serverPaths[i]));
  }
  return 1;
}

// The request is "module function" followed by "K" "value" pairs; *flag 0 on success, 1 when
// the call failed (the text is then the error).
ZORVVM_API const char* Server_Execute_Func(DynVMSession* vm, intptr_t connection, int32_t* flag,
                                           const char* request) {
  if (flag) *flag = 1;
  auto s = heldSession(vm);
  if (!s || !request) return nullptr;
  s->connection = connection;
  auto w = splitWords(request);
  if (w.size() < 2) return scratchText(s, "bad request");
  std::vector<Value> args;
  for (size_t i = 2; i + 1 < w.size(); i += 2) args.push_back(typedValue(*s, w[i], w[i + 1]));
  Value r;
  if (!guarded(s, [&] { r = s->runModuleFunction(w[0], w[1], args); })) return vmLastError(vm);
  if (flag) *flag = 0;
  return scratchText(s, valueText(*s, r));
}

ZORVVM_API int dynvmEval(DynVMSession** cell, const char* blockText) {
  if (!cell || !blockText) return 0;
  auto s = heldSession(*cell);
  return guarded(s, [&] {
    Value v = s->evalText(blockText);
    if (v.isBlock()) s->evalBlock(v, {});
  }) ? 1 : 0;
}

ZORVVM_API VMItem* vmMakeCodeBlock(DynVMSession* vm, const char* text) {
  auto s = heldSession(vm);
  if (!s || !text) return nullptr;
  Value v;
  if (!guarded(s, [&] { v = s->evalText(text); })) return nullptr;
  return keep(s, v);
}

ZORVVM_API VMItem* xvmEvalBlock(DynVMSession* vm, VMItem* block) {
  auto s = heldSession(vm);
  if (!s || !block) return nullptr;
  Value r;
  if (!guarded(s, [&] { r = s->evalBlock(itemValue(block), {}); })) return nullptr;
  s->returnItem = r;
  return itemOf(&s->returnItem);
}

ZORVVM_API VMItem* vmEvalBlockV(DynVMSession* vm, VMItem* block, int argc, ...) {
  auto s = heldSession(vm);
  if (!s || !block) return nullptr;
  std::vector<Value> args;
  va_list ap;
  va_start(ap, argc);
  for (int i = 0; i < argc && i < 64; ++i) {
    VMItem* it = va_arg(ap, VMItem*);
    args.push_back(it ? itemValue(it) : Value());
  }
  va_end(ap);
  Value r;
  if (!guarded(s, [&] { r = s->evalBlock(itemValue(block), args); })) return nullptr;
  s->returnItem = r;
  return itemOf(&s->returnItem);
}

// A symbol is an id (never an address): the interned name's number. dynvmFindName answers only
// names a call would find; xdynsymFindName any name (memory variables).
ZORVVM_API void* xdynsymFindName(DynVMSession*, const char* name) {
  if (!name || !*name) return nullptr;
  return reinterpret_cast<void*>(intptr_t(Vm::instance().symbol(base::asciiUpper(name))));
}
ZORVVM_API void* dynvmFindName(DynVMSession* vm, const char* name) {
  auto s = heldSession(vm);
  if (!s || !name || !*name || !isCallable(*s, base::asciiUpper(name))) return nullptr;
  return xdynsymFindName(vm, name);
}

ZORVVM_API VMItem* vmMemvarGet(DynVMSession* vm, void* symbol) {
  auto s = heldSession(vm);
  if (!s) return nullptr;
  Memvar* m = s->memvar(int32_t(intptr_t(symbol)));
  return m && m->exists ? borrow(*s, m->value.deref()) : nullptr;
}

ZORVVM_API void vmPushSymbol(DynVMSession* vm, void* symbol) {
  if (auto s = heldSession(vm)) {
    s->pushStack.clear();
    s->pushStack.push_back(Value::integer(intptr_t(symbol)));
  }
}
ZORVVM_API void vmPush(DynVMSession* vm, VMItem* item) {
  if (auto s = heldSession(vm)) s->pushStack.push_back(item ? *cellOf(item) : Value());
}
ZORVVM_API void vmPushNil(DynVMSession* vm) {
  if (auto s = heldSession(vm)) s->pushStack.emplace_back();
}

static VMItem* doPushed(DynVMSession* vm, int argc, bool send) {
  auto s = heldSession(vm);
  if (!s || s->pushStack.size() < 2) return nullptr;
  std::vector<Value> stack = std::move(s->pushStack);
  s->pushStack.clear();
  std::string name = Vm::instance().symbolName(int32_t(stack[0].asInteger()));
  Value self = stack[1];
  std::vector<Value> args;
  for (size_t i = 2; i < stack.size() && int(args.size()) < argc; ++i) args.push_back(stack[i]);
  Value r;
  if (!guarded(s, [&] { r = send ? s->sendMessage(self, name, args) : s->call(name, args); })) return nullptr;
  s->returnItem = r;
  return itemOf(&s->returnItem);
}
ZORVVM_API VMItem* xvmDo(DynVMSession* vm, int argc) { return doPushed(vm, argc, false); }
ZORVVM_API VMItem* xvmSend(DynVMSession* vm, int argc) { return doPushed(vm, argc, true); }

ZORVVM_API const char* EvalString(DynVMSession* vm, const char* expression) {
  auto s = heldSession(vm);
  if (!s || !expression) return nullptr;
  Value r;
  if (!guarded(s, [&] { r = s->evalText(expression); })) return scratchText(s, "");
  return scratchText(s, valueText(*s, r));
}

ZORVVM_API VMItem* GetObjectVarPtr(DynVMSession* vm, VMItem* object, const char* varName) {
  auto s = heldSession(vm);
  if (!s || !object || !varName) return nullptr;
  auto* in = dynamic_cast<Instance*>(itemValue(object).objectObj());
  if (!in) return nullptr;
  linkClass(in->cls);
  auto it = in->cls->dataIndex.find(base::asciiUpper(varName));
  return it == in->cls->dataIndex.end() ? nullptr : borrow(*s, in->fields[size_t(it->second)]);
}

// ---- native functions ----

static Session::NativeFrame* nativeFrame(DynVMSession* vm, Session** out = nullptr) {
  auto s = heldSession(vm);
  if (out) *out = s.get();
  return s && !s->nativeFrames.empty() ? s->nativeFrames.back() : nullptr;
}

ZORVVM_API int vmParamCount(DynVMSession* vm) {
  auto* f = nativeFrame(vm);
  return f ? int(f->params.size()) - 1 : 0;
}

ZORVVM_API VMItem* vmParam(DynVMSession* vm, int n) {
  auto* f = nativeFrame(vm);
  if (!f || n < -1 || n >= int(f->params.size())) return nullptr;
  if (n == -1) return itemOf(&f->ret);
  return itemOf(&f->params[size_t(n)]);
}

ZORVVM_API VMItem* vmReturnItem(DynVMSession* vm) { return vmParam(vm, -1); }

ZORVVM_API void itemReturn(DynVMSession* vm, VMItem* item) {
  Session* s = nullptr;
  auto* f = nativeFrame(vm, &s);
  Value v = item ? itemValue(item) : Value();
  if (f) f->ret = v;
  else if (s) s->returnItem = v;
}
ZORVVM_API void itemReturnCopy(DynVMSession* vm, VMItem* item) { itemReturn(vm, item); }

ZORVVM_API void hb_stornl(DynVMSession* vm, long value, int n) {
  auto* f = nativeFrame(vm);
  if (!f || n < 1 || n >= int(f->params.size())) return;
  Value& p = f->params[size_t(n)];
  if (p.isRef()) const_cast<Value&>(p.deref()) = Value::integer(value);
}

ZORVVM_API void errRaise(DynVMSession* vm, int code, const char* subsystem, const char* text, const char* extra) {
  auto s = heldSession(vm);
  if (!s) return;
  ErrorInfo e;
  e.genCode = xbase::EG_ARG;
  e.subCode = code;
  e.subSystem = subsystem ? subsystem : "";
  e.description = std::string(text ? text : "") + (extra ? extra : "");
  if (!s->nativeFrames.empty()) s->raisePending(std::move(e));
  else s->setError(e);
}

ZORVVM_API void err_Internal(DynVMSession* vm, int code, const char* text, const char*, const char*) {
  errRaise(vm, code, "BASE", text, nullptr);
}

// ---- items ----

ZORVVM_API VMItem* itemNew(DynVMSession* vm) {
  auto s = heldSession(vm);
  return s ? keep(s, Value()) : nullptr;
}

ZORVVM_API int itemType(VMItem* item) {
  if (!item) return 0;
  if (cellOf(item)->isRef()) return VM_IT_BYREF;
  const Value& v = *cellOf(item);
  if (v.isObject()) return VM_IT_ARRAY;
  return int(xbase::typeWord(v));
}

#define ZORV_PUT(NAME, TYPE, EXPR)                   \
  ZORVVM_API VMItem* NAME(VMItem* item, TYPE v) {     \
    if (item) *cellOf(item) = EXPR;                         \
    return item;                                       \
  }
ZORV_PUT(itemPutNI, int32_t, Value::integer(v))
ZORV_PUT(itemPutNL, long, Value::integer(v))
ZORV_PUT(itemPutND, double, Value::number(v, 2))
ZORV_PUT(itemPutL, int, Value::logical(v != 0))
ZORV_PUT(itemPutC, const char*, Value::string(v ? v : ""))
ZORV_PUT(itemPutDL, long, Value::date(int32_t(v)))
#undef ZORV_PUT

ZORVVM_API VMItem* itemPutCL(VMItem* item, const char* text, size_t len) {
  if (item) *cellOf(item) = Value::string(text ? std::string_view(text, len) : std::string_view());
  return item;
}
ZORVVM_API VMItem* itemPutCPtr(VMItem* item, char* text, size_t len) {
  itemPutCL(item, text, len);
  std::free(text);
  return item;
}
ZORVVM_API VMItem* itemPutDS(VMItem* item, const char* yyyymmdd) {
  if (item) *cellOf(item) = Value::date(yyyymmdd ? base::stod(yyyymmdd).value_or(0) : 0);
  return item;
}
ZORVVM_API VMItem* itemPutNil(VMItem* item) {
  if (item) *cellOf(item) = Value();
  return item;
}

ZORVVM_API int32_t itemGetNI(VMItem* item) {
  if (!item) return 0;
  const Value& v = itemValue(item);
  return v.isNumeric() ? int32_t(v.asInteger()) : v.isLogical() ? v.logical() : v.isDate() ? v.julian() : 0;
}
ZORVVM_API long itemGetNL(VMItem* item) {
  if (!item) return 0;
  const Value& v = itemValue(item);
  return v.isNumeric() ? long(v.asInteger()) : v.isDate() ? v.julian() : v.isLogical() ? v.logical() : 0;
}
ZORVVM_API double itemGetND(VMItem* item) {
  if (!item) return 0;
  const Value& v = itemValue(item);
  return v.isNumeric() ? v.asDouble() : v.isDate() ? v.julian() : 0;
}
ZORVVM_API int itemGetL(VMItem* item) {
  if (!item) return 0;
  const Value& v = itemValue(item);
  return v.isLogical() ? v.logical() : v.isNumeric() ? v.asDouble() != 0 : 0;
}
ZORVVM_API const char* itemGetCPtr(VMItem* item) { return item && itemValue(item).isString() ? itemValue(item).cstr() : ""; }
ZORVVM_API size_t itemGetCLen(VMItem* item) { return item ? itemValue(item).str().size() : 0; }
ZORVVM_API long itemGetDateLong(VMItem* item) { return item && itemValue(item).isDate() ? itemValue(item).julian() : 0; }
ZORVVM_API char* itemGetDS(VMItem* item, char* buffer9) {
  std::string t = item && itemValue(item).isDate() ? base::dtos(itemValue(item).julian()) : "        ";
  std::snprintf(buffer9, 9, "%s", t.c_str());
  return buffer9;
}

ZORVVM_API size_t itemSize(VMItem* item) {
  if (!item) return 0;
  const Value& v = itemValue(item);
  if (auto* a = v.arrayObj()) return a->items.size();
  if (auto* in = dynamic_cast<Instance*>(v.objectObj())) return in->fields.size();
  return v.str().size();
}

ZORVVM_API const char* itemTypeStr(VMItem* item) {
  static const char* letters[] = {"U", "N", "C", "M", "D", "L", "A", "B", "O"};
  if (!item) return "U";
  switch (xbase::valtypeLetter(itemValue(item))) {
    case 'N': return letters[1];
    case 'C': return letters[2];
    case 'M': return letters[3];
    case 'D': return letters[4];
    case 'L': return letters[5];
    case 'A': return letters[6];
    case 'B': return letters[7];
    case 'O': return letters[8];
    default: return letters[0];
  }
}

ZORVVM_API size_t itemCopyC(VMItem* item, char* target, size_t len) {
  if (!item || !target) return 0;
  std::string_view t = itemValue(item).str();
  size_t n = std::min(len, t.size());
  std::memcpy(target, t.data(), n);
  return n;
}

ZORVVM_API char* itemString(DynVMSession* vm, VMItem* item, size_t* len, int* freeReq) {
  auto s = heldSession(vm);
  if (freeReq) *freeReq = 0;
  if (!s) {
    if (len) *len = 0;
    return const_cast<char*>("");
  }
  s->scratch = item ? valueText(*s, itemValue(item)) : "NIL";
  if (len) *len = s->scratch.size();
  return s->scratch.data();
}

ZORVVM_API VMItem* itemCopy(VMItem* dest, VMItem* src) {
  if (dest && src) *cellOf(dest) = *cellOf(src);
  return dest;
}

ZORVVM_API VMItem* itemCopyFull(DynVMSession*, VMItem* dest, VMItem* src) {
  if (dest && src) *cellOf(dest) = deepCopy(itemValue(src));
  return dest;
}

// Makes `item` a variable that others can refer to and answers a new by-reference item over it.
ZORVVM_API VMItem* itemNewByRef(DynVMSession* vm, VMItem* item) {
  auto s = heldSession(vm);
  if (!s || !item) return nullptr;
  if (!cellOf(item)->isRef()) *cellOf(item) = Value::reference(std::move(*cellOf(item)));
  return keep(s, *cellOf(item));
}

ZORVVM_API VMItem* itemUnRef(VMItem* item) {
  return item ? itemOf(const_cast<Value*>(&cellOf(item)->deref())) : nullptr;
}

ZORVVM_API void itemClear(VMItem* item) {
  if (item) *cellOf(item) = Value();
}

ZORVVM_API VMItem* itemArrayNew(DynVMSession* vm, size_t len) {
  auto s = heldSession(vm);
  if (!s || len > (1u << 26)) return nullptr;
  return keep(s, Value::array(len));
}

ZORVVM_API int itemArrayPut(VMItem* array, size_t index, VMItem* value) {
  auto* a = array ? itemValue(array).arrayObj() : nullptr;
  if (!a || index < 1 || index > a->items.size()) return 0;
  a->items[index - 1] = value ? itemValue(value) : Value();
  return 1;
}

// An object is read as the array of its instance variables (as itemSize counts it).
static Value* element(VMItem* array, size_t index) {
  if (!array) return nullptr;
  std::vector<Value>* items = nullptr;
  if (auto* a = itemValue(array).arrayObj()) items = &a->items;
  else if (auto* in = dynamic_cast<Instance*>(itemValue(array).objectObj())) items = &in->fields;
  if (!items || index < 1 || index > items->size()) return nullptr;
  return &(*items)[index - 1];
}

ZORVVM_API VMItem* itemArrayGet(DynVMSession* vm, VMItem* array, size_t index) {
  Value* e = element(array, index);
  if (!e) return nullptr;
  if (auto s = heldSession(vm)) return borrow(*s, *e);
  Session* s = currentSession();
  return s ? borrow(*s, *e) : nullptr;
}

// Read at once: the element's value, never its address.
ZORVVM_API int32_t arrayGetNI(VMItem* a, size_t i) { return itemGetNI(itemOf(element(a, i))); }
ZORVVM_API long arrayGetNL(VMItem* a, size_t i) { return itemGetNL(itemOf(element(a, i))); }
ZORVVM_API double arrayGetND(VMItem* a, size_t i) { return itemGetND(itemOf(element(a, i))); }
ZORVVM_API int arrayGetL(VMItem* a, size_t i) { return itemGetL(itemOf(element(a, i))); }
ZORVVM_API const char* arrayGetCPtr(VMItem* a, size_t i) { return itemGetCPtr(itemOf(element(a, i))); }
ZORVVM_API size_t arrayGetCLen(VMItem* a, size_t i) { return itemGetCLen(itemOf(element(a, i))); }

ZORVVM_API VMItem* gcGripGet(DynVMSession* vm, VMItem* value) {
  auto s = heldSession(vm);
  if (!s) return nullptr;
  return keep(s, value ? *cellOf(value) : Value());
}
ZORVVM_API VMItem* xGripGet(DynVMSession* vm, VMItem* value) { return gcGripGet(vm, value); }

// Releases an item or grip made by this session; anything else is ignored.
ZORVVM_API void xItemRelease(DynVMSession* vm, VMItem* grip) {
  auto s = heldSession(vm);
  if (!s || !grip) return;
  s->items.erase(cellOf(grip));
}

// Values stay alive while anything refers to them: locking adds nothing.
ZORVVM_API void gcLock(VMItem*) {}
ZORVVM_API void gcUnlock(VMItem*) {}

// ---- debugger ----

ZORVVM_API void dbgSetRuntimeDebug(VMDebugHooks* hooks) {
  // A new debugger knows no session and no module yet: every line reaches it until it answers.
  g_debugGeneration.fetch_add(1, std::memory_order_acq_rel);
  g_debugAllLines.store(0, std::memory_order_relaxed);
  g_debugHooks.store(hooks, std::memory_order_release);
}

ZORVVM_API void dbgSetRunErrorHook(VMRunErrorHook hook) { g_debugRunError.store(hook, std::memory_order_release); }

ZORVVM_API void dbgSetAllLines(int on) { g_debugAllLines.store(on ? 1 : 0, std::memory_order_release); }

ZORVVM_API void dbgResetLineMarks(void) { g_debugGeneration.fetch_add(1, std::memory_order_acq_rel); }

// The session running on the calling thread (a hook asking about its own script) is read
// directly: no look-up in the register on every line.
static const Frame* frameAt(DynVMSession* vm, int depth) {
  if (Session* own = currentSession(); own && own->c() == vm)
    return depth >= 1 && size_t(depth) <= own->frames.size() ? own->frames[size_t(depth - 1)] : nullptr;
  auto s = heldSession(vm);
  if (!s || depth < 1 || size_t(depth) > s->frames.size()) return nullptr;
  return s->frames[size_t(depth - 1)];
}

ZORVVM_API int dbgSetLineMarks(DynVMSession* vm, int depth, const int* lines, int count) {
  const Frame* f = frameAt(vm, depth);
  if (!f || !f->mod || count < 0 || (count > 0 && !lines)) return 0;
  auto marks = std::make_unique<DebugLineMarks>();
  marks->generation = g_debugGeneration.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    if (lines[i] < 1 || lines[i] > 1 << 24) continue;
    if (size_t(lines[i]) >= marks->lines.size()) marks->lines.resize(size_t(lines[i]) + 1);
    marks->lines[size_t(lines[i])] = 1;
  }
  // Lines read the marks they loaded without a lock, so marks replaced are kept, not freed: one
  // small record for each module and change of breakpoints.
  static std::mutex retiredMutex;
  static std::vector<std::unique_ptr<DebugLineMarks>> retired;
  std::lock_guard l(retiredMutex);
  const DebugLineMarks* old = f->mod->debugMarks.load(std::memory_order_acquire);
  if (old && old->generation == marks->generation && old->lines == marks->lines) return 1;
  f->mod->debugMarks.store(marks.get(), std::memory_order_release);
  retired.push_back(std::move(marks));
  return 1;
}

ZORVVM_API int dbgCallDepth(DynVMSession* vm) {
  if (Session* own = currentSession(); own && own->c() == vm) return int(own->frames.size());
  auto s = heldSession(vm);
  return s ? int(s->frames.size()) : -1;
}
ZORVVM_API const char* dbgProcName(DynVMSession* vm, int depth) {
  const Frame* f = frameAt(vm, depth);
  return f && f->fn ? f->fn->procName.c_str() : "";
}
ZORVVM_API int dbgProcLine(DynVMSession* vm, int depth) {
  const Frame* f = frameAt(vm, depth);
  return f ? f->line : 0;
}
// A block's level has no named locals of its own (its frame's function is the one it is in).
ZORVVM_API int dbgLocalCount(DynVMSession* vm, int depth) {
  const Frame* f = frameAt(vm, depth);
  return f && f->fn && !f->blk ? f->fn->nlocals : 0;
}
ZORVVM_API const char* dbgLocalName(DynVMSession* vm, int depth, int index) {
  const Frame* f = frameAt(vm, depth);
  if (!f || !f->fn || f->blk || index < 1 || index > f->fn->nlocals) return "";
  return f->fn->localNames[size_t(index - 1)].c_str();
}
// Past the named locals come the arguments the function names no parameter for.
ZORVVM_API VMItem* dbgLocal(DynVMSession* vm, int depth, int index) {
  auto s = heldSession(vm);
  const Frame* f = frameAt(vm, depth);
  if (!s || !f || !f->fn || f->blk || index < 1 || index > std::max(f->fn->nlocals, f->nslots)) return nullptr;
  return borrow(*s, f->locals[index - 1].deref());
}
ZORVVM_API int dbgStaticCount(DynVMSession* vm, int depth) {
  const Frame* f = frameAt(vm, depth);
  return f && f->mod ? f->mod->nstatics : 0;
}
ZORVVM_API const char* dbgStaticName(DynVMSession* vm, int depth, int index) {
  const Frame* f = frameAt(vm, depth);
  if (!f || !f->mod || index < 1 || index > f->mod->nstatics) return "";
  return f->mod->staticNames[size_t(index - 1)].c_str();
}
ZORVVM_API VMItem* dbgStatic(DynVMSession* vm, int depth, int index) {
  auto s = heldSession(vm);
  const Frame* f = frameAt(vm, depth);
  if (!s || !f || !f->mod || index < 1 || index > f->mod->nstatics) return nullptr;
  auto& st = s->statics(f->mod);
  return borrow(*s, st[size_t(index - 1)].deref());
}
ZORVVM_API VMItem* dbgMemvar(DynVMSession* vm, const char* name, int* kind) {
  auto s = heldSession(vm);
  if (kind) *kind = 0;
  if (!s || !name) return nullptr;
  Memvar* m = s->memvar(base::asciiUpper(name));
  if (!m || !m->exists) return nullptr;
  if (kind) *kind = m->isPublic ? 1 : 2;
  return borrow(*s, m->value.deref());
}
ZORVVM_API int dbgMemvarCount(DynVMSession* vm) {
  auto s = heldSession(vm);
  if (!s) return 0;
  int n = 0;
  for (int32_t i = 1;; ++i) {
    if (Vm::instance().symbolName(i).empty()) break;
    if (Memvar* m = s->memvar(i); m && m->exists) ++n;
  }
  return n;
}
ZORVVM_API const char* dbgMemvarName(DynVMSession* vm, int index, int* kind) {
  auto s = heldSession(vm);
  if (kind) *kind = 0;
  if (!s) return "";
  int n = 0;
  for (int32_t i = 1;; ++i) {
    std::string name = Vm::instance().symbolName(i);
    if (name.empty()) break;
    if (Memvar* m = s->memvar(i); m && m->exists && ++n == index) {
      if (kind) *kind = m->isPublic ? 1 : 2;
      return scratchText(s, name);
    }
  }
  return "";
}

// ---- services ----

ZORVVM_API int CopyFiles(const char* sourceFolder, const char* targetFolder, const char* mask) {
  if (!sourceFolder || !targetFolder || !mask || std::strchr(mask, '/') || std::strchr(mask, '\\')) return 0;
  std::string src = base::toLinuxPath(sourceFolder), dst = base::toLinuxPath(targetFolder);
  auto srcDir = base::findExisting(src);
  auto dstDir = base::findExisting(dst);
  if (!srcDir || !dstDir) return 0;
  DIR* d = opendir(srcDir->c_str());
  if (!d) return 0;
  int copied = 0;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == ".." || fnmatch(mask, n.c_str(), FNM_CASEFOLD) != 0) continue;
    std::string from = base::joinPath(*srcDir, n);
    if (!base::fileExists(from)) continue;
    auto content = base::readFile(from);
    if (content && base::writeFileAtomic(base::joinPath(*dstDir, n), *content)) ++copied;
  }
  closedir(d);
  return copied;
}

// Compiles the script libraries the shell copied into the user's cache ("userlibs"); their public
// functions are then found by every session. The installation's folders stay read-only.
ZORVVM_API int LoadUserLibs(DynVMSession* vm) {
  auto s = heldSession(vm);
  if (!s) return 0;
  std::string cache = base::userFolder(base::UserFolder::Cache);
  if (cache.empty()) return 0;
  auto dir = base::findExisting(base::joinPath(cache, "userlibs"));
  if (!dir) return 0;
  auto path = Vm::instance().scriptPath();
  if (std::find(path.begin(), path.end(), *dir) == path.end()) {
    path.push_back(*dir);
    Vm::instance().setScriptPath(path);
  }
  DIR* d = opendir(dir->c_str());
  if (!d) return 0;
  int loaded = 0;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (fnmatch("*.bdll", n.c_str(), FNM_CASEFOLD) != 0 && fnmatch("*.prg", n.c_str(), FNM_CASEFOLD) != 0) continue;
    if (guarded(s, [&] { Vm::instance().loadModule(base::joinPath(*dir, n)); })) ++loaded;
  }
  closedir(d);
  return loaded;
}

// The whole file in one block of the process heap (free with xAppFree), NUL-terminated.
ZORVVM_API char* LoadFile(const char* name) {
  if (!name) return nullptr;
  auto path = base::findExisting(base::toLinuxPath(name));
  if (!path) return nullptr;
  auto text = base::readFile(*path);
  if (!text) return nullptr;
  char* p = static_cast<char*>(std::malloc(text->size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, text->data(), text->size());
  p[text->size()] = 0;
  return p;
}

ZORVVM_API void xAppFree(void* p) { std::free(p); }

// Without a handler nobody sees the box: it answers the choice that declines (Cancel, No, Abort;
// OK when that is the only button) and says so in the log, so no script takes a "yes" that
// nobody gave.
ZORVVM_API int MsgBox(const char* text, const char* caption, int type) {
  if (VMDebugHooks* h = g_debugHooks.load())
    if (h->msgBox) return h->msgBox(text, caption, type);
  enum { kOk = 1, kCancel = 2, kAbort = 3, kNo = 7 };
  int answer;
  const char* name;
  switch (type & 0x0F) {
    case 1:  // OK, Cancel
    case 3:  // Yes, No, Cancel
    case 5:  // Retry, Cancel
    case 6: answer = kCancel, name = "Cancel"; break;  // Cancel, Try again, Continue
    case 4: answer = kNo, name = "No"; break;         // Yes, No
    case 2: answer = kAbort, name = "Abort"; break;   // Abort, Retry, Ignore
    default: answer = kOk, name = "OK"; break;
  }
  std::cerr << "MsgBox without a handler answered " << name << ": "
            << base::cp1251ToUtf8(caption ? caption : "") << ": " << base::cp1251ToUtf8(text ? text : "")
            << std::endl;
  return answer;
}

ZORVVM_API int dbgMsgBox(const char* text) { return MsgBox(text, "Debug", 0); }

ZORVVM_API char* dateDecStr(long julian, char* buffer9) {
  std::string t = julian > 0 ? base::dtos(int32_t(julian)) : "        ";
  std::snprintf(buffer9, 9, "%s", t.c_str());
  return buffer9;
}

// Date text under the session's date format; buffer of at least 16 bytes.
ZORVVM_API char* dateFormat(DynVMSession* vm, long julian, char* buffer) {
  auto s = heldSession(vm);
  xbase::Settings def;
  std::string t = xbase::dateToText(int32_t(julian), s ? s->settings : def);
  std::snprintf(buffer, 16, "%s", t.c_str());
  return buffer;
}

ZORVVM_API char* strUpper(char* text, size_t len) {
  if (!text) return text;
  for (size_t i = 0; i < len && text[i]; ++i) text[i] = char(base::upper1251(static_cast<unsigned char>(text[i])));
  return text;
}

ZORVVM_API char* strUpperCopy(DynVMSession* vm, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  char* p = static_cast<char*>(vmHeapAlloc(vm, n + 1));
  if (text) std::memcpy(p, text, n);
  return strUpper(p, n);
}

ZORVVM_API int isAlpha(int c) { return base::isAlpha1251(static_cast<unsigned char>(c)) ? 1 : 0; }

ZORVVM_API void IdleState(DynVMSession*) {}
ZORVVM_API void IdleReset(DynVMSession*) {}

static thread_local int fsLastError = 0;

ZORVVM_API long fsWrite(intptr_t handle, const void* data, unsigned len) {
  return fsWriteLarge(handle, data, len);
}

ZORVVM_API long fsWriteLarge(intptr_t handle, const void* data, size_t len) {
  if (handle < 0 || (!data && len)) {
    fsLastError = 6;
    return 0;
  }
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::write(int(handle), static_cast<const char*>(data) + done, len - done);
    if (n <= 0) {
      fsLastError = errno;
      break;
    }
    done += size_t(n);
  }
  if (done == len) fsLastError = 0;
  return long(done);
}

ZORVVM_API int fsError(void) { return fsLastError; }
ZORVVM_API void fsSetError(int code) { fsLastError = code; }

}  // extern "C"

// ---- debugger: frames, SETs, objects, blocks and evaluation in a held session ----

ZORVVM_API int dbgParamCount(DynVMSession* vm, int depth) {
  const Frame* f = frameAt(vm, depth);
  return f && f->fn && !f->blk ? f->nargs : 0;
}

namespace {
struct SetRow {
  const char* name;  // as the listing shows it
  const char* key;   // the name SET() knows it by, null when the VM keeps no such setting
  char kind;         // I integer, L logical, C text
  const char* fallback;
};
// The listing's order; "CENRUTY" is the listing's own spelling of CENTURY.
constexpr SetRow kSetRows[60] = {
    {"ALTERNATE", "ALTERNATE", 'L', ""}, {"AUTOPEN", nullptr, 'L', "T"}, {"AUTORDER", nullptr, 'I', "0"},
    {"AUTOSHARE", nullptr, 'I', "0"}, {"BELL", nullptr, 'L', "F"}, {"CANCEL", nullptr, 'L', "T"},
    {"CENRUTY", "CENTURY", 'L', ""}, {"CONFIRM", nullptr, 'L', "F"}, {"CONSOLE", "CONSOLE", 'L', ""},
    {"COLOR", "COLOR", 'C', ""}, {"DATEFORMAT", "DATEFORMAT", 'C', ""}, {"DEBUG", nullptr, 'L', "F"},
    {"DECIMALS", "DECIMALS", 'I', ""}, {"DEFAULT", nullptr, 'C', ""}, {"DELETED", "DELETED", 'L', ""},
    {"DELIMCHARS", nullptr, 'C', "::"}, {"DELIMITERS", nullptr, 'L', "F"}, {"DEVICE", "DEVICE", 'C', ""},
    {"EPOCH", "EPOCH", 'I', ""}, {"ESCAPE", nullptr, 'L', "T"}, {"EVENTMASK", "EVENTMASK", 'I', ""},
    {"EXACT", "EXACT", 'L', ""}, {"EXCLUSIVE", "EXCLUSIVE", 'L', ""}, {"EXIT", nullptr, 'L', "F"},
    {"EXTRA", "EXTRA", 'L', ""}, {"FIXED", nullptr, 'L', "F"}, {"GTMODE", nullptr, 'I', "0"},
    {"IDLEREPEAT", nullptr, 'L', "T"}, {"INSERT", nullptr, 'L', "F"}, {"INTENSITY", nullptr, 'L', "T"},
    {"MARGIN", "MARGIN", 'I', ""}, {"MBLOCKSIZE", nullptr, 'I', "64"}, {"MCENTER", nullptr, 'L', "F"},
    {"MESSAGE", nullptr, 'I', "0"}, {"MFILEEXT", nullptr, 'C', ""}, {"PATH", nullptr, 'C', ""},
    {"PRINTER", "PRINTER", 'L', ""}, {"SCOREBOARD", nullptr, 'L', "T"}, {"SCROLLBREAK", nullptr, 'L', "T"},
    {"SOFTSEEK", "SOFTSEEK", 'L', ""}, {"OPTIMIZE", nullptr, 'L', "T"}, {"FORCEOPT", nullptr, 'L', "F"},
    {"STRICTREAD", nullptr, 'L', "F"}, {"HARDCOMMIT", nullptr, 'L', "T"}, {"TRACE", nullptr, 'L', "F"},
    {"TRACEFILE", nullptr, 'C', ""}, {"TRACESTACK", nullptr, 'I', "0"}, {"TYPEAHEAD", "TYPEAHEAD", 'I', ""},
    {"UNIQUE", nullptr, 'L', "F"}, {"VIDEOMODE", nullptr, 'I', "0"}, {"FILECASE", nullptr, 'I', "0"},
    {"DIRCASE", nullptr, 'I', "0"}, {"DIRSEPARATOR", nullptr, 'C', "\\"}, {"ERRORLOOP", nullptr, 'I', "8"},
    {"OUTPUTSAFETY", nullptr, 'L', "T"}, {"DBFLOCKSCHEME", nullptr, 'I', "0"},
    {"BACKGROUNDTASKS", nullptr, 'L', "F"}, {"TRIMFILENAME", nullptr, 'L', "F"}, {"WRAP", nullptr, 'L', "F"},
    {"WINPRINTER", nullptr, 'L', "F"}};

struct QuietScope {
  Session* s;
  explicit QuietScope(Session* session) : s(session) { ++s->debugQuiet; }
  ~QuietScope() { --s->debugQuiet; }
};
}  // namespace

ZORVVM_API int dbgSetInfo(DynVMSession* vm, int row, const char** name, const char** value, char* type) {
  auto s = heldSession(vm);
  if (!s || row < 1 || row > 60) return 0;
  const SetRow& r = kSetRows[row - 1];
  std::string text = r.fallback;
  if (r.key) {
    QuietScope quiet(s.get());
    Value v;
    const ErrorInfo* had = s->lastError();
    std::optional<ErrorInfo> saved = had ? std::optional<ErrorInfo>(*had) : std::nullopt;
    if (guarded(s, [&] { v = s->call("SET", {Value::string(r.key)}); })) {
      if (v.isLogical()) text = v.logical() ? "T" : "F";
      else if (v.isNumeric()) text = std::to_string(v.asInteger());
      else if (v.isString()) text = std::string(v.str());
    }
    if (saved) s->setError(*saved);
    else s->clearError();
  }
  if (r.kind == 'L') text = text == "T" ? ".T." : ".F.";
  s->scratchList.resize(2);
  s->scratchList[0] = r.name;
  s->scratchList[1] = text;
  if (name) *name = s->scratchList[0].c_str();
  if (value) *value = s->scratchList[1].c_str();
  if (type) *type = r.kind == 'I' ? 'N' : r.kind;
  return 1;
}

ZORVVM_API int dbgObjectMembers(DynVMSession* vm, VMItem* object, const VMMemberText** members) {
  auto s = heldSession(vm);
  if (members) *members = nullptr;
  if (!s || !object) return 0;
  const Instance* in = dynamic_cast<const Instance*>(itemValue(object).objectObj());
  if (!in || !in->cls) return 0;
  const ClassDef* cls = in->cls;
  s->scratchList.clear();
  struct Row {
    std::string name;
    int kind, index;
  };
  std::vector<Row> rows;
  for (const auto& d : cls->allDatas) {
    auto it = cls->dataIndex.find(d);
    rows.push_back({d, 1, it == cls->dataIndex.end() ? 0 : it->second + 1});
  }
  std::vector<std::pair<std::string, const FuncCode*>> methods(cls->allMethods.begin(), cls->allMethods.end());
  std::sort(methods.begin(), methods.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [n, fn] : methods) rows.push_back({n, fn && fn->isInline ? 3 : 0, 0});
  static thread_local std::vector<VMMemberText> out;
  s->scratchList.reserve(rows.size());
  out.clear();
  for (auto& r : rows) {
    s->scratchList.push_back(r.name);
    out.push_back({nullptr, r.kind, r.index});
  }
  for (size_t i = 0; i < out.size(); ++i) out[i].name = s->scratchList[i].c_str();
  if (members) *members = out.data();
  return int(out.size());
}

ZORVVM_API int dbgBlockSource(DynVMSession* vm, VMItem* block, const char** module, int* line) {
  auto s = heldSession(vm);
  if (!s || !block) return 0;
  const VmBlock* b = dynamic_cast<const VmBlock*>(itemValue(block).blockObj());
  if (!b || !b->proto || b->proto->unit || !b->mod) return 0;
  if (module) *module = scratchText(s, b->mod->fileName);
  if (line) *line = b->proto->line;
  return 1;
}

ZORVVM_API VMItem* dbgEvalBlock(DynVMSession* vm, VMItem* block, const char* message, int argc, VMItem** argv) {
  auto s = heldSession(vm);
  if (!s || !block) return nullptr;
  QuietScope quiet(s.get());
  std::vector<Value> args;
  for (int i = 0; i < argc && argv; ++i) args.push_back(argv[i] ? itemValue(argv[i]) : Value());
  Value target = itemValue(block);
  Value savedReturn = s->returnItem;
  const ErrorInfo* had = s->lastError();
  std::optional<ErrorInfo> savedError = had ? std::optional<ErrorInfo>(*had) : std::nullopt;
  ++s->probing;  // errors end the evaluation; the script's ERRORBLOCK is not run
  Value r;
  bool ok = guarded(s, [&] {
    r = message ? s->sendMessage(target, base::asciiUpper(message), std::move(args)) : s->evalBlock(target, std::move(args));
  });
  --s->probing;
  s->returnItem = savedReturn;
  VMItem* result = ok ? keep(s, std::move(r)) : nullptr;
  if (ok) {
    if (savedError) s->setError(*savedError);
    else s->clearError();
  }
  return result;
}

ZORVVM_API int dbgHooksQuiet(void) {
  Session* s = currentSession();
  return s ? s->debugQuiet : 0;
}

ZORVVM_API const char* dbgModuleSource(const char* fileName) {
  if (!fileName) return nullptr;
  static thread_local std::string path;
  for (auto& m : Vm::instance().modules())
    if (m && !m->path.empty() && strcasecmp(m->fileName.c_str(), fileName) == 0) {
      path = m->path;
      return path.c_str();
    }
  return nullptr;
}
