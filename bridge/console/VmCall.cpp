/*
 * Turns script parameters into C values and puts the shell's answers into the session's return
 * item. The xsPar readers go through a by-reference parameter to its variable and answer 0 or null
 * for a missing or unsuitable value, raising nothing. The Return functions write just when the
 * Answer says the call was made; otherwise the return item stays as it was.
 */
#include "bridge/console/VmCall.h"

#include <cmath>
#include <limits>

#include "bridge/console/TextConsole.h"

namespace zorv::bridge {
namespace {

bool IsString(int type) { return (type & VM_IT_STRING) != 0; }
bool IsWhole(int type) { return type == VM_IT_INTEGER || type == VM_IT_LONG; }

// A text of exactly one character, as a signed byte (Cyrillic letters are negative).
bool OneCharacter(VMItem* item, int32_t* code) {
  if (!IsString(itemType(item)) || itemGetCLen(item) != 1) return false;
  *code = static_cast<signed char>(itemGetCPtr(item)[0]);
  return true;
}

// Cuts the fraction and clamps to T's range, with NaN as 0: -2.7 gives -2. The limits are tested
// before the cast because converting an out-of-range double is undefined in C++.
template <class T>
T Truncated(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  if (d <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (d >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return T(d);
}

// NI and NL share all but the date.
int64_t Number(DynVMSession* vm, int n, bool withDate) {
  VMItem* item = ParamItem(vm, n);
  if (!item) return 0;
  int type = itemType(item);
  int32_t code = 0;
  if (IsWhole(type)) return itemGetNL(item);
  if (type == VM_IT_DOUBLE) return Truncated<int64_t>(itemGetND(item));
  if (type == VM_IT_LOGICAL) return itemGetL(item) ? 1 : 0;
  if (type == VM_IT_DATE) return withDate ? itemGetDateLong(item) : 0;
  if (OneCharacter(item, &code)) return code;
  return 0;
}

}  // namespace

// Null without a session, for n below -1 or when vmParam has no item; -1 and 0 are passed on to
// vmParam.
VMItem* ParamItem(DynVMSession* vm, int n) {
  if (!vm || n < -1) return nullptr;
  VMItem* item = vmParam(vm, n);
  if (item && itemType(item) == VM_IT_BYREF) item = itemUnRef(item);
  return item;
}

// Looks at the raw item, since ParamItem has already followed the reference.
bool IsByRef(DynVMSession* vm, int n) {
  VMItem* item = vm && n >= 1 ? vmParam(vm, n) : nullptr;
  return item && itemType(item) == VM_IT_BYREF;
}

int32_t xsParNI(DynVMSession* vm, int n) {
  VMItem* item = ParamItem(vm, n);
  // Clamped straight to 32 bits: 3e9 gives 2147483647, whereas going through Number and the cast
  // below would wrap to -1294967296.
  if (item && itemType(item) == VM_IT_DOUBLE) return Truncated<int32_t>(itemGetND(item));
  return int32_t(Number(vm, n, false));
}

int64_t xsParNL(DynVMSession* vm, int n) { return Number(vm, n, true); }

// Null tells a parameter that is not a text from an empty one.
const char* xsParC(DynVMSession* vm, int n) {
  VMItem* item = ParamItem(vm, n);
  return item && IsString(itemType(item)) ? itemGetCPtr(item) : nullptr;
}

int32_t xsParL(DynVMSession* vm, int n) {
  VMItem* item = ParamItem(vm, n);
  if (!item) return 0;
  int type = itemType(item);
  int32_t code = 0;
  if (type == VM_IT_LOGICAL) return itemGetL(item) ? 1 : 0;
  if (IsWhole(type)) return itemGetNL(item) != 0;
  if (type == VM_IT_DOUBLE) return itemGetND(item) != 0.0;
  // The character's code is the answer, not 1: "0" gives 48 and so counts as true.
  if (OneCharacter(item, &code)) return code;
  return 0;
}

VMItem* xsParam(DynVMSession* vm, int n, int mask) {
  if (!vm || n < -1) return nullptr;
  VMItem* raw = vmParam(vm, n);
  if (!raw) return nullptr;
  bool byRef = itemType(raw) == VM_IT_BYREF;
  // Asks how the parameter was passed, whatever type the variable holds, so it comes before the
  // type tests.
  if (mask == kParamByRef) return byRef ? itemUnRef(raw) : nullptr;
  VMItem* item = byRef ? itemUnRef(raw) : raw;
  if (mask == kParamAny) return item;
  int type = itemType(item);
  if (type & mask) return item;
  int32_t code = 0;
  // Dates and one-character texts pass as numeric because xsParNL can turn both into a number.
  if (mask == kParamNumeric && (type == VM_IT_DATE || OneCharacter(item, &code))) return item;
  return nullptr;
}

// A failed allocation leaves size 0. size_ reads data_, so the class has to declare data_ first.
HeapBuffer::HeapBuffer(DynVMSession* vm, size_t size)
    : vm_(vm), data_(static_cast<char*>(vmHeapAlloc(vm, size))), size_(data_ ? size : 0) {}

HeapBuffer::~HeapBuffer() {
  if (data_) vmHeapFree(vm_, data_);
}

VMItem* Result(DynVMSession* vm) { return vmReturnItem(vm); }

void ReturnNI(DynVMSession* vm, const Answer<int32_t>& a) {
  if (a.called) itemPutNI(Result(vm), a.value);
}

void ReturnNL(DynVMSession* vm, const Answer<int32_t>& a) {
  if (a.called) itemPutNL(Result(vm), a.value);
}

void ReturnL(DynVMSession* vm, const Answer<int32_t>& a) {
  if (a.called) itemPutL(Result(vm), a.value != 0);
}

void ReturnShellText(DynVMSession* vm, const Answer<char*>& a) {
  if (!a.called) return;
  itemPutC(Result(vm), a.value ? a.value : "");
  // Freed after itemPutC, which still reads the text.
  if (a.value) Shell(vm, &InternalFuncsTable::DFreeShellMemory, a.value);
}

// The entry is a member pointer, so one body serves each table function of this signature. The
// buffer's destructor frees the block on every return.
void ReturnCopiedText(DynVMSession* vm, void (*InternalFuncsTable::*entry)(char*, uint32_t, int32_t*)) {
  HeapBuffer buffer(vm, dsfunc::kTextCapacity);
  int32_t length = 0;
  if (!buffer.data() || !Shell(vm, entry, buffer.data(), uint32_t(buffer.size()), &length).called) return;
  // The shell states the length; the copy is never read past the buffer.
  size_t n = length > 0 ? std::min(size_t(length), buffer.size() - 1) : 0;
  itemPutCL(Result(vm), buffer.data(), n);
}

void RaiseCtrl(DynVMSession* vm, const char* description, const char* extra) {
  errRaise(vm, 9997, "CTRL", description, extra);
}

void RaiseCtrl(DynVMSession* vm, const std::string& description) { RaiseCtrl(vm, description.c_str()); }

// Goes through Console(), so an installed substitute receives the refresh.
void ConsoleRefresh(DynVMSession* vm) { Console().Refresh(vm); }

}  // namespace zorv::bridge
