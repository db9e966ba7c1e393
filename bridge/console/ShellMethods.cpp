#include "bridge/console/ShellMethods.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "bridge/console/ScriptIds.h"
#include "bridge/console/VmCall.h"
#include "platform/base/codepage.h"
#include "shell/scriptforms/DS_Func.h"

namespace zorv::bridge {
namespace {

std::string Cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

std::string Refusal(int n, const char* utf8) { return Cp("параметр ") + std::to_string(n) + ": " + Cp(utf8); }

VMItem* Raw(DynVMSession* vm, int n) { return vmParam(vm, n); }
bool ByRef(VMItem* raw) { return raw && itemType(raw) == VM_IT_BYREF; }

// A whole number within [low, high]: integers, doubles without a fraction, logicals as 1/0.
bool Whole(VMItem* item, int64_t low, int64_t high, int64_t* out) {
  int type = itemType(item);
  int64_t v;
  if (type == VM_IT_INTEGER || type == VM_IT_LONG) {
    v = itemGetNL(item);
  } else if (type == VM_IT_DOUBLE) {
    double d = itemGetND(item);
    if (!std::isfinite(d) || d != std::trunc(d) || d < double(low) || d > double(high)) return false;
    v = int64_t(d);
  } else if (type == VM_IT_LOGICAL) {
    v = itemGetL(item) ? 1 : 0;
  } else {
    return false;
  }
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

bool IsNumber(int type) { return type == VM_IT_INTEGER || type == VM_IT_LONG || type == VM_IT_DOUBLE; }

// One argument of the export, taken from the script's parameter n. A type the registry cannot
// fill safely (a buffer of unknown size) refuses every call.
template <class P>
struct Arg {
  bool take(DynVMSession*, int n, std::string& why) {
    why = Refusal(n, "этот параметр по имени не передаётся");
    return false;
  }
  P get() const { return P{}; }
  void back(DynVMSession*, int) {}
};

// By value, a whole number of the type's range.
template <class P>
  requires(std::is_integral_v<P>)
struct Arg<P> {
  P value{};
  bool take(DynVMSession* vm, int n, std::string& why) {
    VMItem* raw = Raw(vm, n);
    int64_t v = 0;
    if (ByRef(raw) || !Whole(raw, int64_t(std::numeric_limits<P>::min()), int64_t(std::numeric_limits<P>::max()), &v)) {
      why = Refusal(n, "ожидается целое число");
      return false;
    }
    value = P(v);
    return true;
  }
  P get() const { return value; }
  void back(DynVMSession*, int) {}
};

template <>
struct Arg<double> {
  double value = 0;
  bool take(DynVMSession* vm, int n, std::string& why) {
    VMItem* raw = Raw(vm, n);
    if (ByRef(raw) || !IsNumber(itemType(raw))) {
      why = Refusal(n, "ожидается число");
      return false;
    }
    value = itemGetND(raw);
    return true;
  }
  double get() const { return value; }
  void back(DynVMSession*, int) {}
};

// A text, or NIL for the empty text.
template <>
struct Arg<const char*> {
  const char* value = nullptr;
  bool take(DynVMSession* vm, int n, std::string& why) {
    VMItem* raw = Raw(vm, n);
    int type = ByRef(raw) ? -1 : itemType(raw);
    if (type == VM_IT_NIL) return true;
    if (type < 0 || !(type & VM_IT_STRING)) {
      why = Refusal(n, "ожидается строка");
      return false;
    }
    value = itemGetCPtr(raw);
    return true;
  }
  const char* get() const { return value; }
  void back(DynVMSession*, int) {}
};

// A 32-bit cell the export reads and writes: a variable passed by reference holding a whole
// number, a logical or NIL; it gets the cell back as a number (a logical stays a logical).
template <>
struct Arg<int32_t*> {
  int32_t cell = 0;
  bool logical = false;
  bool take(DynVMSession* vm, int n, std::string& why) {
    VMItem* raw = Raw(vm, n);
    VMItem* var = ByRef(raw) ? itemUnRef(raw) : nullptr;
    int64_t v = 0;
    int type = var ? itemType(var) : -1;
    if (type == VM_IT_NIL) return true;
    if (type < 0 || !Whole(var, INT32_MIN, INT32_MAX, &v)) {
      why = Refusal(n, "ожидается переменная с целым числом по ссылке (@)");
      return false;
    }
    logical = type == VM_IT_LOGICAL;
    cell = int32_t(v);
    return true;
  }
  int32_t* get() { return &cell; }
  void back(DynVMSession* vm, int n) {
    VMItem* var = ParamItem(vm, n);
    if (logical)
      itemPutL(var, cell != 0);
    else
      itemPutNL(var, cell);
  }
};

template <>
struct Arg<double*> {
  double cell = 0;
  bool take(DynVMSession* vm, int n, std::string& why) {
    VMItem* raw = Raw(vm, n);
    VMItem* var = ByRef(raw) ? itemUnRef(raw) : nullptr;
    int type = var ? itemType(var) : -1;
    if (type == VM_IT_NIL) return true;
    if (!IsNumber(type)) {
      why = Refusal(n, "ожидается переменная с числом по ссылке (@)");
      return false;
    }
    cell = itemGetND(var);
    return true;
  }
  double* get() { return &cell; }
  void back(DynVMSession* vm, int n) { itemPutND(ParamItem(vm, n), cell); }
};

// A session by the number GETVIRTUALMASHINE gave; 0 or NIL for none.
template <>
struct Arg<DynVMSession*> {
  DynVMSession* value = nullptr;
  bool take(DynVMSession* vm, int n, std::string& why) {
    VMItem* raw = Raw(vm, n);
    int64_t id = 0;
    if (itemType(raw) == VM_IT_NIL) return true;
    if (ByRef(raw) || !Whole(raw, 0, UINT32_MAX, &id) || (id && !(value = SessionOfId(uint32_t(id))))) {
      why = Refusal(n, "ожидается номер сессии");
      return false;
    }
    return true;
  }
  DynVMSession* get() const { return value; }
  void back(DynVMSession*, int) {}
};

// The script's value itself (its variable when passed by reference).
template <>
struct Arg<VMItem*> {
  VMItem* value = nullptr;
  bool take(DynVMSession* vm, int n, std::string&) {
    value = ParamItem(vm, n);
    return true;
  }
  VMItem* get() const { return value; }
  void back(DynVMSession*, int) {}
};

// Whether the answer can be given as the script asked.
template <class R>
bool Answers(int as) {
  if (as < kResultInt || as > kResultLogical) return true;
  if constexpr (std::is_integral_v<R>) return as != kResultText;
  if constexpr (std::is_same_v<R, char*> || std::is_same_v<R, const char*>) return as == kResultText;
  return false;
}

template <class R>
void Put(DynVMSession* vm, R answer, int as) {
  VMItem* result = Result(vm);
  if constexpr (std::is_integral_v<R>) {
    if (as == kResultInt) itemPutNL(result, long(answer));
    if (as == kResultDouble) itemPutND(result, double(answer));
    if (as == kResultLogical) itemPutL(result, answer != 0);
  } else {
    // A text: copied; a shell-heap text is given back after the copy.
    if (as == kResultText && answer) itemPutC(result, answer);
    if constexpr (std::is_same_v<R, char*>)
      if (answer) Shell(vm, &InternalFuncsTable::DFreeShellMemory, answer);
  }
}

template <class R, class... P, size_t... I>
std::string CallWith(void* fn, DynVMSession* vm, int first, int as, std::index_sequence<I...>) {
  if (!Answers<R>(as)) return Cp("функция не даёт ответа запрошенного вида ") + std::to_string(as);
  std::tuple<Arg<P>...> args;
  std::string why;
  if (!(std::get<I>(args).take(vm, first + int(I), why) && ...)) return why;
  auto f = reinterpret_cast<R (*)(P...)>(fn);
  if constexpr (std::is_void_v<R>) {
    f(std::get<I>(args).get()...);
    (std::get<I>(args).back(vm, first + int(I)), ...);
  } else {
    R answer = f(std::get<I>(args).get()...);
    (std::get<I>(args).back(vm, first + int(I)), ...);
    Put<R>(vm, answer, as);
  }
  return {};
}

template <class F>
struct Entry;
template <class R, class... P>
struct Entry<R(P...)> {
  static constexpr int arity = int(sizeof...(P));
  static std::string call(void* fn, DynVMSession* vm, int first, int as) {
    return CallWith<R, P...>(fn, vm, first, as, std::index_sequence_for<P...>{});
  }
};

const ShellMethod kMethods[] = {
#define ZORV_SHELL_METHOD(name) {#name, Entry<dsfunc::name>::arity, &Entry<dsfunc::name>::call},
    ZORV_DS_FUNC_CATALOGUE(ZORV_SHELL_METHOD)
#undef ZORV_SHELL_METHOD
};

}  // namespace

const ShellMethod* FindShellMethod(std::string_view name) {
  static const auto* index = [] {
    auto* m = new std::unordered_map<std::string_view, const ShellMethod*>;
    for (const ShellMethod& method : kMethods) m->emplace(method.name, &method);
    return m;
  }();
  auto it = index->find(name);
  return it == index->end() ? nullptr : it->second;
}

}  // namespace zorv::bridge

using namespace zorv;
using namespace zorv::bridge;

namespace {

void Refuse(DynVMSession* vm, const std::string& why) {
  RaiseCtrl(vm, "Error ExecuteShellMethod.\n" + why);
  itemPutL(Result(vm), 0);
}

}  // namespace

// Any export of the catalogue by name, with the script's values as its arguments.
ZORV_BRIDGE_EXPORT void EXECUTESHELLMETHOD(DynVMSession* vm) {
  itemPutNil(Result(vm));
  const char* name = xsParC(vm, 1);
  if (!name) return (void)itemPutL(Result(vm), 0);
  int as = xsParNI(vm, 2);
  const ShellMethod* method = FindShellMethod(name);
  void* fn = method && vm->hostModule ? dlsym(vm->hostModule, name) : nullptr;
  if (!fn) return Refuse(vm, base::utf8ToCp1251("Не найдена реализация функции ") + name + ".");
  int given = std::max(vmParamCount(vm) - 2, 0);
  if (given != method->arity)
    return Refuse(vm, base::utf8ToCp1251("Неверное число параметров функции ") + name + ": " + std::to_string(given) +
                          base::utf8ToCp1251(", ожидается ") + std::to_string(method->arity) + ".");
  std::string why = method->call(fn, vm, 3, as);
  if (!why.empty()) Refuse(vm, base::utf8ToCp1251("Функция ") + name + ", " + why + ".");
}
