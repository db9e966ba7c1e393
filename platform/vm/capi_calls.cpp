// Calls into scripts from outside: methods, module functions, server functions, code blocks,
// memory variables and the pushed-argument protocol.
#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "platform/base/dates.h"
#include "platform/base/numbers.h"
#include "platform/base/text.h"
#include "platform/vm/capi.h"
#include "platform/vm/code.h"
#include "platform/xbase/format.h"

using namespace zorv;
using namespace zorv::vm;
using namespace zorv::vm::capi;

// Lets C callers run script code in a session they name by pointer. The entry points that run code
// hold the session, turn raw integers, quoted words or pushed items into values, run the call
// inside guarded, and hand the result back as a number, a text or an item. Items come in two kinds
// here: a kept or borrowed cell of their own, or the address of the session's single returnItem,
// which the next such call overwrites. The pushed-argument calls share the session's pushStack and
// need the symbol first, then the receiver, then the arguments.
const char zorv::vm::capi::kCallsPart = 0;

namespace {

// Quoted values of a command text: "a" 'b' or bare words.
std::vector<std::string> splitWords(std::string_view text) {
  // A quote counts only at the start of a word: `m "a b" c'd` gives m, a b and c'd. There is no
  // escape character, so a text holding one kind of quote has to be wrapped in the other kind.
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
      // An unclosed quote takes the rest of the text. i then ends up one past the size, which
      // still stops the outer loop.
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

// Kinds other than N, L and D, in either letter case, give the text unchanged as a string, so an
// unknown kind is no error.
Value typedValue(Session& s, const std::string& kind, const std::string& text) {
  std::string k = base::asciiUpper(kind);
  if (k == "N") {
    // Text that does not parse as a number counts as 0. The decimals shown in the text are kept:
    // "12" becomes the integer 12, while "12.50" has its dot at 2 and a size of 5, so it becomes a
    // number with 5 - 2 - 1 = 2 decimals.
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
    // The parser that needs no session settings goes first; only text it refuses is read by the
    // session's own date settings.
    if (auto j = base::stod(text)) return Value::date(*j);
    return Value::date(xbase::textToDate(text, s.settings));
  }
  return Value::string(text);
}

}  // namespace

extern "C" {

ZORVVM_API intptr_t ExecuteMethod(DynVMSession* vm, int32_t* callArea, VMItem* target, const char* method,
                                  const char* format, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3,
                                  intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9,
                                  intptr_t a10, intptr_t a11, intptr_t a12, intptr_t a13, intptr_t a14,
                                  intptr_t a15) {
  auto s = heldSession(vm);
  if (!s) return 0;
  // The sixteen parameters are gathered so that argument i of the format can be read as slot[i].
  const intptr_t slot[16] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
  // the format: "%" + letters per argument
  std::vector<std::string> items;
  if (format)
    for (const char* p = format; *p;) {
      // Characters before the first % are skipped. "%s%pi%d" gives the items s, pi and d: a text,
      // an integer by reference and a double.
      if (*p != '%') {
        ++p;
        continue;
      }
      ++p;
      std::string it;
      while (*p && *p != '%') it.push_back(*p++);
      items.push_back(it);
    }
  // There are sixteen slots, so a longer format must be cut before the loop indexes slot.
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
    // A p with a letter after it means the slot holds the address of the caller's variable. A lone
    // p is an item passed by value, and an item with no letter at all is read as an integer.
    bool byRef = it.size() >= 2 && it[0] == 'p';
    char letter = byRef ? it[1] : it.empty() ? 'i' : it[0];
    intptr_t v = slot[i];
    Value val;
    if (!byRef) {
      switch (letter) {
        case 's': val = Value::string(v ? reinterpret_cast<const char*>(v) : ""); break;
        case 'b': val = Value::logical(int32_t(v) != 0); break;
        // Even by value a double arrives as an address, because an integer slot need not be able
        // to carry it. A null address gives 0.
        case 'd': val = v ? Value::number(*reinterpret_cast<const double*>(v), 2) : Value::integer(0); break;
        case 'D': val = Value::date(int32_t(v)); break;
        case 'p': val = v ? Value(itemValue(reinterpret_cast<VMItem*>(v))) : Value(); break;
        // Only the low 32 bits of the slot count, so whatever a 32-bit caller left in the upper
        // half does no harm.
        default: val = Value::integer(int32_t(v)); break;
      }
      args.push_back(std::move(val));
      continue;
    }
    // A null address passes NIL and records no write-back, but it still adds an argument. Each
    // item adds exactly one, which is why i can serve as the index into args later.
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
    // The value goes into a reference the called code can assign to; back remembers which argument
    // belongs to which caller address and letter.
    args.push_back(Value::reference(std::move(val)));
    back.push_back({i, letter, v});
  }
  Value result;
  std::string name = base::asciiUpper(method ? method : "");
  bool ok = guarded(s, [&] {
    // A block is evaluated and the method name ignored, any other value that is not NIL gets the
    // name as a message, and a null or NIL target makes it a plain function call.
    if (target && itemValue(target).isBlock()) result = s->evalBlock(itemValue(target), args);
    else if (target && !itemValue(target).isNil()) result = s->sendMessage(itemValue(target), name, args);
    else result = s->call(name, args);
  });
  if (callArea) *callArea = ok ? 1 : 0;
  // After a script error the caller's by-reference variables keep the values they had before the
  // call.
  if (!ok) return 0;
  // write back by-reference cells
  s->scratchList.clear();
  // The reserve keeps the strings from moving while the loop runs. A short string may store its
  // characters inside itself, so a reallocation would leave the pointers already given to the
  // caller dangling.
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
        // The caller gets a pointer into the session's list, not a buffer to free. It holds until
        // that list is next cleared or refilled.
        s->scratchList.push_back(std::string(nv.str()));
        *reinterpret_cast<const char**>(b.address) = s->scratchList.back().c_str();
        break;
      default: break;
    }
  }
  // Stored for every result, because the default case below returns the address of this cell for
  // arrays, objects and other values with no plain form.
  s->returnItem = result;
  switch (result.type()) {
    case Value::Type::Integer: return intptr_t(result.asInteger());
    // The fraction is cut off towards zero: 2.9 comes back as 2 and -2.9 as -2.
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
  // With `m.bdll Run "a" "b"` the words 0 and 1 pick the module and function, and the arguments
  // start at word 2. They are all passed as strings, even when they look like numbers.
  for (size_t i = 2; i < words.size(); ++i) args.push_back(Value::string(words[i]));
  Value r;
  if (!guarded(s, [&] { r = s->runModuleFunction(words[0], words[1], args); })) return -1;
  if (r.isNumeric()) return intptr_t(r.asInteger());
  // A logical result is turned round to fit the convention: true gives 0 and false gives 1. Other
  // types that are not numeric count as success.
  if (r.isLogical()) return r.logical() ? 0 : 1;
  return 0;
}

// The server's script call: "program" "connection" module function then "K" "value" pairs.
ZORVVM_API const char* ExecuteHBFunc(DynVMSession* vm, const char* callText) {
  auto s = heldSession(vm);
  if (!s || !callText) return nullptr;
  auto w = splitWords(callText);
  if (w.size() < 4) return scratchText(s, "");
  // Word 0 is required but not used. The connection is set before the call so that the function
  // already runs with it; a word that is not a number gives 0.
  s->connection = std::strtoll(w[1].c_str(), nullptr, 10);
  std::vector<Value> args;
  // Pairs start at word 4. `p 7 mod fn "N" "5" "C"` passes the single argument 5, since a last
  // kind without a value is dropped.
  for (size_t i = 4; i + 1 < w.size(); i += 2) args.push_back(typedValue(*s, w[i], w[i + 1]));
  Value r;
  if (!guarded(s, [&] { r = s->runModuleFunction(w[2], w[3], args); })) return scratchText(s, "");
  return scratchText(s, valueText(*s, r));
}

// Both callbacks are stored in the one Vm instance, so they serve all sessions and a second call
// replaces them.
ZORVVM_API int initserverfunctions(ServerSendMessageFn sendMessageToClient, ServerRestoreFn restoreDatabase) {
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
    // A null path is stored as an empty string. Each path is kept twice, in the session for native
    // code and as a public variable for scripts.
    s->serverPaths[i] = v[i] ? v[i] : "";
    s->setPublic(names[i], Value::string(s->serverPaths[i]));
  }
  return 1;
}

// The request is "module function" followed by "K" "value" pairs; *flag 0 on success, 1 when
// the call failed (the text is then the error).
ZORVVM_API const char* Server_Execute_Func(DynVMSession* vm, intptr_t connection, int32_t* flag,
                                           const char* request) {
  // Set to failure first, so that every early return below already reports it; only a finished
  // call sets it to 0.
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
    // The text is evaluated first, and if that yields a block, the block is run too: "{|| F() }"
    // calls F, just as "F()" does.
    Value v = s->evalText(blockText);
    if (v.isBlock()) s->evalBlock(v, {});
  }) ? 1 : 0;
}

ZORVVM_API VMItem* vmMakeCodeBlock(DynVMSession* vm, const char* text) {
  auto s = heldSession(vm);
  if (!s || !text) return nullptr;
  Value v;
  if (!guarded(s, [&] { v = s->evalText(text); })) return nullptr;
  // The result gets a cell of its own, so later calls do not overwrite it, and it lasts until the
  // caller releases it.
  return keep(s, v);
}

ZORVVM_API VMItem* xvmEvalBlock(DynVMSession* vm, VMItem* block) {
  auto s = heldSession(vm);
  if (!s || !block) return nullptr;
  Value r;
  if (!guarded(s, [&] { r = s->evalBlock(itemValue(block), {}); })) return nullptr;
  // The item returned is the session's shared result cell: read or copy it before the next call
  // that stores a result there.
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
    // References are followed here, so the block gets plain values and cannot change the caller's
    // cells through them. A null item becomes NIL, and arguments past the 64th are ignored.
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
  // The name is put in upper case first, so "total" and "TOTAL" share one id.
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
    // Pushing a symbol starts a new call and drops whatever an unfinished one left behind.
    s->pushStack.clear();
    s->pushStack.push_back(Value::integer(intptr_t(symbol)));
  }
}
ZORVVM_API void vmPush(DynVMSession* vm, VMItem* item) {
  // The cell is copied without following a reference, unlike in vmEvalBlockV, so a pushed
  // reference reaches the called function as a reference.
  if (auto s = heldSession(vm)) s->pushStack.push_back(item ? *cellOf(item) : Value());
}
ZORVVM_API void vmPushNil(DynVMSession* vm) {
  if (auto s = heldSession(vm)) s->pushStack.emplace_back();
}

// Runs the call laid out in pushStack: slot 0 is the symbol, slot 1 the receiver and the arguments
// follow. A receiver must be pushed for xvmDo too, although only xvmSend uses it.
static VMItem* doPushed(DynVMSession* vm, int argc, bool send) {
  auto s = heldSession(vm);
  if (!s || s->pushStack.size() < 2) return nullptr;
  // The stack is taken out before the call, so code it runs can push and make calls of its own
  // without mixing with this one.
  std::vector<Value> stack = std::move(s->pushStack);
  s->pushStack.clear();
  std::string name = Vm::instance().symbolName(int32_t(stack[0].asInteger()));
  Value self = stack[1];
  std::vector<Value> args;
  // argc is an upper limit: with three arguments pushed and argc 2 the third is dropped, and with
  // fewer pushed only those are passed.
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
  // The class is linked before its dataIndex is searched. The index gives a field's place from 0,
  // and the caller gets a copy of that field.
  linkClass(in->cls);
  auto it = in->cls->dataIndex.find(base::asciiUpper(varName));
  return it == in->cls->dataIndex.end() ? nullptr : borrow(*s, in->fields[size_t(it->second)]);
}

}  // extern "C"
