#include "bridge/console/ShellMethods.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "bridge/console/ScriptIds.h"
#include "bridge/console/VmCall.h"
#include "platform/base/codepage.h"
#include "platform/vm/hostcatalogue.h"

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

template <class>
inline constexpr bool kNoRow = false;

// One argument of the export, taken from the script's parameter n. A pointer through which the
// export writes has its row in the catalogue's buffer list (BufferArg below); one without a row
// does not compile.
template <class P>
struct Arg {
  static_assert(kNoRow<P>, "a pointer parameter of the catalogue without its row in ZORV_DS_FUNC_BUFFERS");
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

// A shell-heap block: a script never holds one (texts are copied), so only none (0 or NIL).
template <>
struct Arg<void*> {
  bool take(DynVMSession* vm, int n, std::string& why) {
    VMItem* raw = Raw(vm, n);
    int64_t v = 0;
    if (itemType(raw) == VM_IT_NIL || (!ByRef(raw) && Whole(raw, 0, 0, &v))) return true;
    why = Refusal(n, "блок памяти оболочки скрипт не передаёт, только 0");
    return false;
  }
  void* get() const { return nullptr; }
  void back(DynVMSession*, int) {}
};

// The script's whole number of parameter n, or none.
std::optional<int64_t> WholeParam(DynVMSession* vm, int n) {
  VMItem* raw = Raw(vm, n);
  if (ByRef(raw)) raw = itemUnRef(raw);
  int64_t v = 0;
  if (!raw || !Whole(raw, INT32_MIN, INT32_MAX, &v)) return std::nullopt;
  return v;
}

// The text a variable passed by reference holds, or "" for NIL; none for anything else.
std::optional<std::string> ReferencedText(DynVMSession* vm, int n) {
  VMItem* raw = Raw(vm, n);
  VMItem* var = ByRef(raw) ? itemUnRef(raw) : nullptr;
  int type = var ? itemType(var) : -1;
  if (type == VM_IT_NIL) return std::string();
  if (type < 0 || !(type & VM_IT_STRING)) return std::nullopt;
  return std::string(itemGetCPtr(var), itemGetCLen(var));
}

// A buffer parameter: the room its row gives is made here, filled from the script's variable, and
// what the export wrote goes back into that variable. `first` is the script's parameter of the
// export's first argument, so the related parameter of a row is found beside this one.
template <class P, size_t rowIndex>
struct BufferArg {
  static constexpr const dsfunc::BufferParam& row = dsfunc::kBuffers[rowIndex];
  std::string room;
  char* block = nullptr;  // HeapBlock: the shell's answer
  int related = 0;        // the script's parameter the row relates to
  std::string given;      // ParamBlock: the block as it went in

  bool take(DynVMSession* vm, int n, std::string& why) {
    related = n - row.param + row.related;
    using K = dsfunc::BufferKind;
    if constexpr (std::is_same_v<P, char*>) {
      std::optional<std::string> text = ReferencedText(vm, n);
      if (!text) {
        why = Refusal(n, "ожидается переменная со строкой по ссылке (@)");
        return false;
      }
      if constexpr (row.kind == K::MemoText) {
        // The memo export copies at most what the length call answered: the room is made from it,
        // and the memo's characters come in without NUL.
        VMItem* window = Raw(vm, n - row.param);
        Answer<int32_t> length = Shell(vm, &InternalFuncsTable::DGetMemoTextLength, ObjectId(itemGetNL(window)));
        room.assign(size_t(std::max(length.value, 0)) + 1, '\0');
      } else {
        room.assign(row.capacity, '\0');
        const size_t kept = std::min(text->size(), room.size() - 1);
        room.replace(0, kept, *text, 0, kept);
      }
      return true;
    } else if constexpr (std::is_same_v<P, char**>) {
      if (!ReferencedText(vm, n)) {
        why = Refusal(n, "ожидается переменная по ссылке (@)");
        return false;
      }
      return true;
    } else {
      static_assert(std::is_same_v<P, uint8_t*>);
      std::optional<int64_t> count = WholeParam(vm, related);
      if (!count || *count < 0) {
        why = Refusal(related, "ожидается неотрицательное целое число");
        return false;
      }
      if constexpr (row.kind == K::Bytes) {
        VMItem* raw = Raw(vm, n);
        VMItem* value = ByRef(raw) ? itemUnRef(raw) : raw;
        if (!value || !(itemType(value) & VM_IT_STRING) || itemGetCLen(value) < size_t(*count)) {
          why = Refusal(n, "ожидается строка не короче указанного размера");
          return false;
        }
        room.assign(itemGetCPtr(value), itemGetCLen(value));
      } else {
        std::optional<std::string> bytes = ReferencedText(vm, n);
        if (!bytes) {
          why = Refusal(n, "ожидается переменная со строкой по ссылке (@)");
          return false;
        }
        room.assign(dsfunc::BufferRoom(row, int32_t(*count)), '\0');
        room.replace(0, std::min(bytes->size(), room.size()), *bytes, 0, std::min(bytes->size(), room.size()));
        given = room;
      }
      return true;
    }
  }

  P get() {
    if constexpr (std::is_same_v<P, char**>) return &block;
    else return reinterpret_cast<P>(room.data());
  }

  // Texts come back up to their NUL, a parameter block whole; a heap block as long as its length
  // cell says (which the first pass wrote back), then it is given back to the shell.
  void back(DynVMSession* vm, int n) {
    VMItem* var = ParamItem(vm, n);
    if constexpr (std::is_same_v<P, char**>) {
      if (!block) return (void)itemPutC(var, "");
      int64_t length = WholeParam(vm, related).value_or(0);
      itemPutCL(var, block, size_t(std::max<int64_t>(length, 0)));
      Shell(vm, &InternalFuncsTable::DFreeShellMemory, static_cast<void*>(block));
    } else if constexpr (std::is_same_v<P, char*>) {
      itemPutCL(var, room.data(), strnlen(room.data(), room.size()));
    } else if constexpr (row.kind == dsfunc::BufferKind::ParamBlock) {
      // A block the export did not rewrite (the call failed) leaves the variable as it was.
      if (room != given) itemPutCL(var, room.data(), room.size());
    }
  }
  // Heap blocks go back after the cells, whose lengths they read.
  static constexpr bool kLate = std::is_same_v<P, char**>;
};

template <class A>
constexpr bool Late() {
  if constexpr (requires { A::kLate; }) return A::kLate;
  return false;
}

// The argument of parameter I of the export `Name`: a buffer by its row, anything else by its type.
template <class Name, size_t I, class P>
struct ArgOf {
  using type = Arg<P>;
};
template <class Name, size_t I, class P>
  requires(dsfunc::BufferRow(Name::value, int(I)) >= 0)
struct ArgOf<Name, I, P> {
  using type = BufferArg<P, size_t(dsfunc::BufferRow(Name::value, int(I)))>;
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

template <class Name, class R, class... P, size_t... I>
std::string CallWith(void* fn, DynVMSession* vm, int first, int as, std::index_sequence<I...>) {
  if (!Answers<R>(as)) return Cp("функция не даёт ответа запрошенного вида ") + std::to_string(as);
  std::tuple<typename ArgOf<Name, I, P>::type...> args;
  std::string why;
  if (!(std::get<I>(args).take(vm, first + int(I), why) && ...)) return why;
  auto f = reinterpret_cast<R (*)(P...)>(fn);
  auto backs = [&] {
    ((Late<std::tuple_element_t<I, decltype(args)>>() ? void() : std::get<I>(args).back(vm, first + int(I))), ...);
    ((Late<std::tuple_element_t<I, decltype(args)>>() ? std::get<I>(args).back(vm, first + int(I)) : void()), ...);
  };
  if constexpr (std::is_void_v<R>) {
    f(std::get<I>(args).get()...);
    backs();
  } else {
    R answer = f(std::get<I>(args).get()...);
    backs();
    Put<R>(vm, answer, as);
  }
  return {};
}

template <class F, class Name>
struct Entry;
template <class R, class... P, class Name>
struct Entry<R(P...), Name> {
  static constexpr int arity = int(sizeof...(P));
  static std::string call(void* fn, DynVMSession* vm, int first, int as) {
    return CallWith<Name, R, P...>(fn, vm, first, as, std::index_sequence_for<P...>{});
  }
};

#define ZORV_SHELL_METHOD_NAME(name)                   \
  struct Name_##name {                                 \
    static constexpr std::string_view value = #name;   \
  };
ZORV_DS_FUNC_CATALOGUE(ZORV_SHELL_METHOD_NAME)
#undef ZORV_SHELL_METHOD_NAME

const ShellMethod kMethods[] = {
#define ZORV_SHELL_METHOD(name) {#name, Entry<dsfunc::name, Name_##name>::arity, &Entry<dsfunc::name, Name_##name>::call},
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
