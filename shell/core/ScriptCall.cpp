/*
 * Carries calls from C++ into the script VM's session and brings the answers back. One path,
 * xbsCallMethod, packs arguments into sixteen pointer-wide slots described by a format string and
 * copies by-reference cells back; the other, CallForItem, pushes real VM items and reads the
 * answer by its type. Both first see to it that a session exists, then do their VM work inside
 * InShellSession, which uses the UI thread when there is one and holds one lock. Script objects
 * live in a shared table that ties a number to a grip and to the session it was taken in.
 */
#include "shell/core/ScriptCall.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/handles.h"
#include "platform/data/value.h"
#include "platform/ui/dispatcher.h"
#include "shell/core/LoginLoop.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

// The call to ExecuteMethod spells out s[0] to s[15] by hand, so this count and that argument list
// must change together.
constexpr size_t kSlots = 16;

// Recursive, because work already running in the session may enter InShellSession again on the
// same thread; a plain mutex would lock that thread out for good.
std::recursive_mutex& SessionMutex() {
  static std::recursive_mutex m;
  return m;
}

std::atomic<ExecuteMethodFn> executeOverride{nullptr};

// A grip on an item of the shell's session; released in the session when the number goes.
struct ObjectGrip {
  // The session the grip was taken in; TargetOf compares it with the current one, so a number left
  // from another session is refused.
  DynVMSession* vm = nullptr;
  VMItem* grip = nullptr;
};

base::HandleTable<ObjectGrip>& Objects() {
  static base::HandleTable<ObjectGrip> table;
  return table;
}

// Taken as unsigned, since a Windows-1251 letter such as 0xC0 would be negative in a signed char
// and pass for a control character.
bool IsBlankOrControl(unsigned char c) { return c <= ' '; }

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlankOrControl(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsBlankOrControl(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The letter of a type code; nothing for a code that is not taken.
std::optional<std::string> LetterOf(uint16_t type) {
  switch (type) {
    case varInteger:
    case varByte:
    case varWord: return "i";
    case varBoolean: return "b";
    case varDouble: return "d";
    case varDate: return "D";
    case varString: return "s";
    case varItem: return "p";
    default: return std::nullopt;
  }
}

bool IsByRef(const std::vector<XbsArg>& args, const std::vector<void*>& refs, size_t i) {
  return i < refs.size() && refs[i] && args[i].type != varString;
}

void ShowBadType(uint16_t type) {
  ShowDialog({dbOk}, dbOk, diExclamation, std::nullopt,
             W("function xbsCallMethod: Неверный тип входного параметра: ") + std::to_string(type));
}

void LogCallError(const std::string& name, const std::string& message) {
  LogError("xbsCallMethod(" + name + "): " + message);
}

// The grip of a live number; logs and answers false for a number that is not live.
bool TargetOf(int32_t obj, const std::string& name, VMItem** target) {
  *target = nullptr;
  // Number 0 succeeds with a null target, which the callers take as a plain function call.
  if (obj == 0) return true;
  auto entry = obj > 0 ? Objects().get(uint32_t(obj)) : nullptr;
  if (!entry || entry->vm != ActiveConfig.RTVM) {
    LogCallError(name, W("объект сценария ") + std::to_string(obj) + W(" не найден"));
    return false;
  }
  *target = entry->grip;
  return true;
}

// The program form makes its session (the gray VM) on first use.
void EnsureSession() {
  if (CurrentShellForm() == ShellForm::Program && !ActiveConfig.RTVM) InShellSession([] { InitGrayMashine(); });
}

// The session's last error as a text after a failed call (empty when the call went well).
std::string LastCallError(DynVMSession* vm) {
  // The code decides and the text only describes: a failure without a text still gets a non-empty
  // answer, since callers test for emptiness.
  if (vmLastErrorCode(vm) == 0) return {};
  std::string text = vmLastError(vm);
  return text.empty() ? W("ошибка сценария") : text;
}

}  // namespace

bool InShellSession(const std::function<void()>& fn) {
  // The lock is taken inside the sent function, on the UI thread. Taken before sending, it would
  // be held by a thread waiting for the UI thread, which would itself wait for the lock.
  if (ui::hasUiThread() && !ui::isUiThread())
    return ui::send([&] {
      std::lock_guard lock(SessionMutex());
      fn();
    });
  std::lock_guard lock(SessionMutex());
  fn();
  return true;
}

void SetExecuteMethodForTests(ExecuteMethodFn fn) { executeOverride.store(fn); }

// An integer by reference and a text give "%pi%s"; with the format "%p" the first item is replaced
// whole and the result is "%p%s". The type code is checked before the caller's item is used, so a
// format cannot make a refused type pass.
std::optional<std::string> xbsBuildFormat(const std::vector<XbsArg>& args, const std::vector<void*>& refs,
                                          const std::string& format, uint16_t* badType) {
  std::vector<std::string> items;
  if (!format.empty()) {
    Split("%", format, items, true);
    if (!items.empty()) items.erase(items.begin());
  }
  std::string built;
  for (size_t i = 0; i < args.size(); ++i) {
    auto letter = LetterOf(args[i].type);
    if (!letter) {
      if (badType) *badType = args[i].type;
      return std::nullopt;
    }
    std::string item = "%" + std::string(IsByRef(args, refs, i) ? "p" : "") + *letter;
    if (i < items.size()) item = "%" + items[i];
    built += item;
  }
  return built;
}

void xbsCallMethod(int32_t obj, const std::string& methodName, const std::vector<XbsArg>& args,
                   const std::vector<void*>& refs, const std::string& format, intptr_t& result) {
  try {
    EnsureSession();
    if (!ActiveConfig.RTVM) return;
    if (args.size() > kSlots) {
      LogCallError(methodName, W("больше 16 аргументов"));
      return;
    }
    uint16_t badType = 0;
    std::optional<std::string> built = xbsBuildFormat(args, refs, format, &badType);
    if (!built) {
      ShowBadType(badType);
      return;
    }
    // Cells local to this call: the VM reads the slot and writes by-reference values into them.
    intptr_t slot[kSlots] = {};
    // Declared outside the session lambda because slots point into these arrays, and the
    // by-reference values are copied out of them after it.
    int32_t cells[kSlots] = {};
    double doubles[kSlots] = {};
    for (size_t i = 0; i < args.size(); ++i) {
      const XbsArg& a = args[i];
      bool byRef = IsByRef(args, refs, i);
      switch (a.type) {
        case varDouble:
          doubles[i] = a.number;
          // A double goes by address whether or not it is by reference: the slot is an integer and
          // cannot hold its fraction.
          slot[i] = reinterpret_cast<intptr_t>(&doubles[i]);
          break;
        // An empty text goes as a null pointer; otherwise the slot borrows the caller's buffer,
        // which args keeps alive through the call.
        case varString: slot[i] = a.text.empty() ? 0 : reinterpret_cast<intptr_t>(a.text.c_str()); break;
        case varItem: slot[i] = intptr_t(a.integer); break;
        default:
          cells[i] = int32_t(a.integer);
          slot[i] = byRef ? reinterpret_cast<intptr_t>(&cells[i]) : intptr_t(cells[i]);
          break;
      }
    }
    bool called = false;
    intptr_t answer = 0;
    std::string error;
    bool ran = InShellSession([&] {
      DynVMSession* vm = ActiveConfig.RTVM;
      VMItem* target = nullptr;
      if (!vm || !TargetOf(obj, methodName, &target)) return;
      // An object number with the letter "p" goes to the VM as the object it names.
      if (built->find('p') != std::string::npos) {
        std::vector<std::string> letters;
        Split("%", *built, letters, true);
        // letters[0] is the piece before the first percent sign, hence i + 1. A by-reference
        // integer has the default item "pi", not "p", so it keeps the address of its cell.
        for (size_t i = 0; i < args.size() && i + 1 < letters.size(); ++i)
          if (letters[i + 1] == "p" && args[i].type == varInteger)
            slot[i] = reinterpret_cast<intptr_t>(xbsObjectItem(cells[i]));
      }
      ExecuteMethodFn execute = executeOverride.load();
      if (!execute) execute = &::ExecuteMethod;
      const intptr_t* s = slot;
      answer = execute(vm, &ActiveConfig.VMCallArea, target, methodName.c_str(), built->c_str(), s[0], s[1], s[2],
                       s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14], s[15]);
      error = LastCallError(vm);
      called = true;
    });
    if (!ran || !called) return;
    if (!error.empty()) {
      LogCallError(methodName, error);
      return;
    }
    // First write to the caller's result: each earlier return leaves it as it was.
    result = answer;
    for (size_t i = 0; i < args.size() && i < refs.size(); ++i) {
      if (!IsByRef(args, refs, i)) continue;
      switch (args[i].type) {
        case varInteger:
        case varBoolean:
        case varDate: *static_cast<int32_t*>(refs[i]) = cells[i]; break;
        // The low bits are kept: a cell of 65537 becomes 1 in a word, and 300 becomes 44 in a
        // byte.
        case varWord: *static_cast<uint16_t*>(refs[i]) = uint16_t(cells[i] & 0xFFFF); break;
        case varByte: *static_cast<uint8_t*>(refs[i]) = uint8_t(cells[i] & 0xFF); break;
        case varDouble: *static_cast<double*>(refs[i]) = doubles[i]; break;
        default: break;
      }
    }
  } catch (const data::AbortError&) {
  } catch (const std::exception& e) {
    // A data::AbortError is caught above without a log line, so an aborted call ends quietly.
    LogCallError(methodName, e.what());
  }
}

intptr_t xbsCall(int32_t obj, const std::string& methodName, const std::vector<XbsArg>& args,
                 const std::string& format) {
  intptr_t result = 0;
  xbsCallMethod(obj, methodName, args, {}, format, result);
  return result;
}

namespace {

// The answer of a call as an item of the VM: the stack protocol hands back the item itself, so a
// text is read whole and a number keeps its fraction, whatever the script answered.
XbsAnswer CallForItem(int32_t obj, const std::string& methodName, const std::vector<XbsArg>& args) {
  XbsAnswer out;
  try {
    EnsureSession();
    if (!ActiveConfig.RTVM) return out;
    uint16_t badType = 0;
    // Called only for its check of the type codes; the text it builds is not needed, as the items
    // carry their own types.
    if (!xbsBuildFormat(args, {}, {}, &badType)) {
      ShowBadType(badType);
      return out;
    }
    std::string error;
    InShellSession([&] {
      DynVMSession* vm = ActiveConfig.RTVM;
      VMItem* target = nullptr;
      if (!vm || !TargetOf(obj, methodName, &target)) return;
      // The name is looked up first, so that a missing one is reported by name and nothing is
      // pushed on the VM's stack.
      void* symbol = target ? xdynsymFindName(vm, methodName.c_str()) : dynvmFindName(vm, methodName.c_str());
      if (!symbol) {
        error = "Undefined function: " + methodName;
        return;
      }
      std::vector<VMItem*> items;
      for (const XbsArg& a : args) {
        VMItem* it = itemNew(vm);
        switch (a.type) {
          case varString: itemPutCL(it, a.text.data(), a.text.size()); break;
          case varBoolean: itemPutL(it, a.integer != 0); break;
          case varDouble: itemPutND(it, a.number); break;
          case varDate: itemPutDL(it, long(a.integer)); break;
          case varItem:
            // Copied into the call's own item, which is released below; the caller's item stays
            // the caller's. A zero address leaves the new item as NIL.
            if (a.integer) itemCopy(it, reinterpret_cast<VMItem*>(a.integer));
            break;
          default: itemPutNI(it, int32_t(a.integer)); break;
        }
        items.push_back(it);
      }
      // The order is the stack protocol: symbol, then the object or NIL, then the arguments from
      // first to last, then the call with the argument count, which leaves out the symbol and the
      // object.
      vmPushSymbol(vm, symbol);
      if (target) vmPush(vm, target);
      else vmPushNil(vm);
      for (VMItem* it : items) vmPush(vm, it);
      VMItem* answer = target ? xvmSend(vm, int(items.size())) : xvmDo(vm, int(items.size()));
      for (VMItem* it : items) xItemRelease(vm, it);
      if (!answer) {
        error = LastCallError(vm);
        if (error.empty()) error = W("ошибка сценария");
        return;
      }
      out.ran = true;
      int type = itemType(answer);
      // The answer is copied out while the session is still held, and with its length, so zero
      // bytes do not cut it.
      if (type & (VM_IT_STRING | VM_IT_MEMO)) {
        out.isText = true;
        out.text.assign(itemGetCPtr(answer), itemGetCLen(answer));
      } else if (type & VM_IT_LOGICAL) {
        out.number = itemGetL(answer) ? 1 : 0;
      } else {
        out.number = itemGetND(answer);
      }
    });
    if (!error.empty()) LogCallError(methodName, error);
  } catch (const data::AbortError&) {
  } catch (const std::exception& e) {
    LogCallError(methodName, e.what());
  }
  return out;
}

}  // namespace

XbsAnswer xbsCallAnswer(int32_t obj, const std::string& methodName, const std::vector<XbsArg>& args) {
  return CallForItem(obj, methodName, args);
}

std::string xbsCallText(int32_t obj, const std::string& methodName, const std::vector<XbsArg>& args,
                        const std::string&) {
  XbsAnswer a = CallForItem(obj, methodName, args);
  return a.isText ? a.text : std::string();
}

double xbsCallFloat(int32_t obj, const std::string& methodName) { return CallForItem(obj, methodName, {}).number; }

// Each successful call takes a grip and a number of its own, even for the same item, so each
// number needs its own xbsReleaseObject.
int32_t xbsRegisterObject(VMItem* item) {
  int32_t id = 0;
  try {
    if (!item) return 0;
    InShellSession([&] {
      DynVMSession* vm = ActiveConfig.RTVM;
      if (!vm) return;
      VMItem* grip = gcGripGet(vm, item);
      if (!grip) return;
      id = int32_t(Objects().add(std::make_shared<ObjectGrip>(ObjectGrip{vm, grip})));
    });
  } catch (const std::exception& e) {
    LogError("xbsRegisterObject: " + std::string(e.what()));
  }
  return id;
}

void xbsReleaseObject(int32_t obj) {
  if (obj <= 0) return;
  // The number leaves the table first: a second release finds no entry, and the grip is let go
  // once.
  auto entry = Objects().remove(uint32_t(obj));
  if (!entry) return;
  try {
    InShellSession([&] { xItemRelease(entry->vm, entry->grip); });
  } catch (const std::exception& e) {
    LogError("xbsReleaseObject: " + std::string(e.what()));
  }
}

VMItem* xbsObjectItem(int32_t obj) {
  auto entry = obj > 0 ? Objects().get(uint32_t(obj)) : nullptr;
  return entry ? entry->grip : nullptr;
}

void Split(const std::string& delimiter, const std::string& text, std::vector<std::string>& list, bool clearFirst,
           const std::string& prefix, bool trimItems) {
  try {
    if (clearFirst) list.clear();
    if (text.empty()) return;
    auto add = [&](size_t from, size_t to) {
      // The scan moves one character on even after a match, so matches of a long delimiter can
      // overlap: "aa" in "aaa" is found at 0 and 1, and the second piece would run from 2 to 1.
      // The test makes that an empty piece; the subtraction alone would wrap.
      std::string piece = to > from ? text.substr(from, to - from) : std::string();
      list.push_back(prefix + (trimItems ? TrimBlanks(piece) : piece));
    };
    size_t start = 0;
    if (!delimiter.empty())
      for (size_t i = 0; i < text.size(); ++i)
        if (text.compare(i, delimiter.size(), delimiter) == 0) {
          add(start, i);
          start = i + delimiter.size();
        }
    add(start, text.size());
  } catch (const std::exception& e) {
    LogError("Split: " + std::string(e.what()));
  }
}

std::optional<std::string> xbsEvalText(const std::string& expression) {
  std::optional<std::string> text;
  try {
    EnsureSession();
    InShellSession([&] {
      DynVMSession* vm = ActiveConfig.RTVM;
      if (!vm) return;
      // A failed evaluation leaves the session's last error set, which the script call running
      // around it would then report: an expression starting with a function the application's
      // scripts do not define is not evaluated at all.
      size_t n = 0;
      while (n < expression.size() && (std::isalnum(static_cast<unsigned char>(expression[n])) || expression[n] == '_')) ++n;
      // Only a name at the very start with the bracket right after it is looked up: "Foo(1)" is,
      // "1+Foo()" is not.
      if (n > 0 && n < expression.size() && expression[n] == '(' && !dynvmFindName(vm, expression.substr(0, n).c_str()))
        return;
      VMItem* block = vmMakeCodeBlock(vm, ("{|| " + expression + " }").c_str());
      if (!block) return;
      // Quietly: a setting the application's scripts do not define must not raise an error box
      // in the middle of whatever the user is doing.
      VMItem* value = dbgEvalBlock(vm, block, nullptr, 0, nullptr);
      // Other types, numbers among them, leave the answer without a value.
      if (value && (itemType(value) & (VM_IT_STRING | VM_IT_MEMO)))
        text.emplace(itemGetCPtr(value), itemGetCLen(value));
      else if (value && (itemType(value) & VM_IT_LOGICAL))
        text.emplace(itemGetL(value) ? ".T." : ".F.");
      if (value) xItemRelease(vm, value);
      xItemRelease(vm, block);
    });
  } catch (const std::exception& e) {
    LogError("xbsEvalText: " + std::string(e.what()));
  }
  return text;
}

}  // namespace zorv
