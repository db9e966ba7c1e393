// What every VM-callable function of the bridge shares: its parameters read off the calling
// session as the system's readers do, its result, buffers from the session's heap, texts the
// shell hands out, errors raised to the script, and calls through the host-callback table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "bridge/console/InternalFuncs.h"
#include "platform/vm/zorvvm.h"

#define ZORV_BRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace zorv::bridge {

using dsfunc::ObjectId;

// The parameter's item, by-reference resolved; null when missing (n above the count or below -1).
VMItem* ParamItem(DynVMSession* vm, int n);
bool IsByRef(DynVMSession* vm, int n);

// The readers. A missing or other parameter gives 0, null or false; an array gives 0 or null.
// NI: integers, doubles truncated toward zero (held to the 32-bit range), logicals 1/0, a text of
// one character its signed code. NL: as NI, and a date its day number. C: a text's characters.
// L: logicals and numbers 1 when not zero, a text of one character its signed code.
int32_t xsParNI(DynVMSession* vm, int n);
int64_t xsParNL(DynVMSession* vm, int n);
// NL for the entries that pass it on as a 32-bit number.
inline int32_t NL32(DynVMSession* vm, int n) { return int32_t(xsParNL(vm, n)); }
const char* xsParC(DynVMSession* vm, int n);
int32_t xsParL(DynVMSession* vm, int n);
// The item when it matches the mask: 0x2000 only a by-reference parameter (the referenced item),
// 0xFFFF any present item, 0x005A also a date or a text of one character, other masks a shared
// type bit.
VMItem* xsParam(DynVMSession* vm, int n, int mask);
inline constexpr int kParamByRef = 0x2000;
inline constexpr int kParamAny = 0xFFFF;
inline constexpr int kParamNumeric = 0x005A;
inline constexpr int kParamBlock = VM_IT_BLOCK;

// The session's script window as the shell registered it (vmSetClient).
inline ObjectId HostConsole(DynVMSession* vm) { return ObjectId(reinterpret_cast<uintptr_t>(vm->hostConsole)); }

// A zero-filled buffer from the session's heap, given back when it goes out of scope.
class HeapBuffer {
 public:
  HeapBuffer(DynVMSession* vm, size_t size);
  ~HeapBuffer();
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  DynVMSession* vm_;
  char* data_;
  size_t size_;
};

// The answer of a call through the table; `called` is false when the entry was null.
template <class R>
struct Answer {
  bool called = false;
  R value{};
};
template <>
struct Answer<void> {
  bool called = false;
};

// Calls a host callback through the table (binding it first when no entry point has). A null
// entry calls nothing.
template <class R, class... P, class... A>
Answer<R> Shell(DynVMSession* vm, R (*InternalFuncsTable::*entry)(P...), A&&... args) {
  EnsureInternalFuncs(vm);
  auto fn = InternalFuncs.*entry;
  if (!fn) return {};
  if constexpr (std::is_void_v<R>) {
    fn(static_cast<P>(args)...);
    return {true};
  } else {
    return {true, fn(static_cast<P>(args)...)};
  }
}

// Results into the return item; an answer from a null entry leaves it NIL.
VMItem* Result(DynVMSession* vm);
void ReturnNI(DynVMSession* vm, const Answer<int32_t>& a);
void ReturnNL(DynVMSession* vm, const Answer<int32_t>& a);
void ReturnL(DynVMSession* vm, const Answer<int32_t>& a);
// A shell-heap text: copied into the return item, then given back to the shell. Null: "".
void ReturnShellText(DynVMSession* vm, const Answer<char*>& a);
// One of the identity getters: the text the shell copies into a 256-byte buffer.
void ReturnCopiedText(DynVMSession* vm, void (*InternalFuncsTable::*entry)(char*, uint32_t, int32_t*));

// Errors raised in the script when the function returns.
void RaiseCtrl(DynVMSession* vm, const char* description, const char* extra = nullptr);  // 9997 "CTRL"
void RaiseCtrl(DynVMSession* vm, const std::string& description);

// The console refresh before a box: the console window shows the current screen behind it.
void ConsoleRefresh(DynVMSession* vm);

}  // namespace zorv::bridge
