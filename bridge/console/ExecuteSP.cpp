// EXECUTESP: a stored procedure of the application server with the script's parameters packed
// into one typed block; the procedure's output values come back through the same block.
//
// An entry: type letter, 32-bit little-endian length L, then the value: 'N' a double (L 8),
// 'D' "YYYYMMDD" (L 8), 'L' one byte 1/0 (L 1), 'C' L characters and a NUL.
#include <algorithm>
#include <cstring>
#include <string>

#include "bridge/console/VmCall.h"
#include "platform/base/codepage.h"

using namespace zorv::bridge;

namespace {

constexpr size_t kEntryRoom = zorv::dsfunc::kStoredProcRoom;  // the room each parameter had in the original block

void PutLength(std::string& block, uint32_t length) {
  for (int i = 0; i < 4; ++i) block.push_back(char((length >> (8 * i)) & 0xFF));
}

uint32_t GetLength(const char* p) {
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return length;
}

// Appends the item's entry; false for a kind that has no entry.
bool PackEntry(std::string& block, VMItem* item) {
  int type = itemType(item);
  if (type == VM_IT_INTEGER || type == VM_IT_LONG || type == VM_IT_DOUBLE || type == 0x0040) {
    double value = itemGetND(item);
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    block.push_back('N');
    PutLength(block, 8);
    block.append(bytes, 8);
  } else if (type == VM_IT_DATE) {
    char text[9] = {};
    dateDecStr(itemGetDateLong(item), text);
    block.push_back('D');
    PutLength(block, 8);
    block.append(text, 8);
  } else if (type == VM_IT_LOGICAL) {
    block.push_back('L');
    PutLength(block, 1);
    block.push_back(itemGetL(item) ? 1 : 0);
  } else if (type & VM_IT_STRING) {
    size_t length = itemGetCLen(item);
    block.push_back('C');
    PutLength(block, uint32_t(length));
    block.append(itemGetCPtr(item), length);
    block.push_back('\0');
  } else {
    return false;
  }
  return true;
}

// 3012: the parameter's item (or NIL when it is missing) is the wrong kind for EXECUTESP.
void ArgumentError(DynVMSession* vm, int n) {
  std::string description = zorv::base::utf8ToCp1251("EXECUTESP: ошибка аргумента, параметр ") + std::to_string(n);
  errRaise(vm, 3012, "BASE", description.c_str(), nullptr);
  itemPutL(Result(vm), 0);
}

enum class Back { Done, BadLetter, Truncated };

// Stores the rewritten block's entries into the by-reference parameters 3 .. count; a bad
// entry names its parameter in *bad. Every read stays inside the block.
Back WriteBack(DynVMSession* vm, const char* block, size_t size, int count, int* bad) {
  size_t pos = 0;
  for (int k = 3; k <= count; ++k) {
    *bad = k;
    if (size - pos < 5) return Back::Truncated;
    char letter = block[pos];
    uint32_t length = GetLength(block + pos + 1);
    const char* value = block + pos + 5;
    size_t need = 5 + size_t(length) + (letter == 'C' ? 1 : 0);
    if (letter != 'N' && letter != 'D' && letter != 'L' && letter != 'C') return Back::BadLetter;
    if (need > size - pos || (letter == 'N' && length != 8) || (letter == 'D' && length != 8) ||
        (letter == 'L' && length != 1))
      return Back::Truncated;
    if (IsByRef(vm, k)) {
      VMItem* target = ParamItem(vm, k);
      if (letter == 'C') {
        itemPutCL(target, value, strnlen(value, length));
      } else if (letter == 'N') {
        double d;
        std::memcpy(&d, value, 8);
        itemPutND(target, d);
      } else if (letter == 'L') {
        itemPutL(target, value[0] != 0);
      } else {
        char text[9] = {};
        std::memcpy(text, value, 8);
        itemPutDS(target, text);
      }
    }
    pos += need;
  }
  return Back::Done;
}

}  // namespace

ZORV_BRIDGE_EXPORT void EXECUTESP(DynVMSession* vm) {
  EnsureInternalFuncs(vm);
  auto call = InternalFuncs.DExecuteSPSized;
  if (!call) {
    err_Internal(vm, 9100, "Not found DExecuteSP", nullptr, nullptr);
    return;
  }
  if (!xsParam(vm, 1, kParamNumeric)) return ArgumentError(vm, 1);
  int32_t connection = xsParNI(vm, 1);
  VMItem* name = ParamItem(vm, 2);
  if (!name || !(itemType(name) & VM_IT_STRING)) return ArgumentError(vm, 2);
  int count = vmParamCount(vm);
  int n = std::max(count - 2, 0);

  std::string packed;
  for (int k = 3; k <= count; ++k) {
    VMItem* item = ParamItem(vm, k);
    if (!item || !PackEntry(packed, item)) return ArgumentError(vm, k);
  }
  // Room for what comes back: the original room per parameter, or more when the values need it.
  size_t capacity = std::max(packed.size(), size_t(n) * kEntryRoom) + 1;
  HeapBuffer block(vm, capacity);
  if (!block.data()) return (void)itemPutL(Result(vm), 0);
  std::memcpy(block.data(), packed.data(), packed.size());

  // Answers longer than the block come back whole in the shell's heap: the procedure has already
  // run, so they cannot be refused.
  char* whole = nullptr;
  uint32_t wholeLength = 0;
  int32_t r = call(connection, itemGetCPtr(name), n, reinterpret_cast<uint8_t*>(block.data()), uint32_t(capacity),
                   &whole, &wholeLength);
  // A block handed over with a failure goes back too.
  if (whole && (r == 0 || r == 2)) Shell(vm, &InternalFuncsTable::DFreeShellMemory, static_cast<void*>(whole));
  if (r == 0) {
    itemPutL(Result(vm), 0);
    return;
  }
  if (r == 2) {
    err_Internal(vm, 9100, zorv::base::utf8ToCp1251("DExecuteSP: процедура выполнена, но её ответ потерян").c_str(),
                 nullptr, nullptr);
    itemPutL(Result(vm), 1);
    return;
  }
  int bad = 0;
  Back back = whole ? WriteBack(vm, whole, wholeLength, count, &bad) : WriteBack(vm, block.data(), capacity, count, &bad);
  if (whole) Shell(vm, &InternalFuncsTable::DFreeShellMemory, static_cast<void*>(whole));
  switch (back) {
    case Back::Done: itemPutL(Result(vm), 1); return;
    case Back::BadLetter: err_Internal(vm, 9100, "DExecuteSP return bad type value", nullptr, nullptr); break;
    case Back::Truncated:
      err_Internal(vm, 9100, zorv::base::utf8ToCp1251("DExecuteSP: ответ процедуры обрезан").c_str(), nullptr, nullptr);
      break;
  }
  ArgumentError(vm, bad);
}
