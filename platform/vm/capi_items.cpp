// Items, arrays and grips as native libraries see them, and the parameters and return value of
// a native function.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/dates.h"
#include "platform/vm/capi.h"
#include "platform/vm/code.h"
#include "platform/xbase/format.h"

using namespace zorv;
using namespace zorv::vm;
using namespace zorv::vm::capi;

// Lets native code work on script values through VMItem pointers, with itemOf and cellOf
// converting between such a pointer and the Value behind it. A native function finds its
// parameters and return slot in the session's innermost native frame, through vmParam and
// itemReturn. Items from itemNew, itemArrayNew and the grip calls are kept by the session until
// xItemRelease drops them. The put functions assign the item's own cell, while the get functions
// read through itemValue and give zero or empty text for a null item.
const char zorv::vm::capi::kItemsPart = 0;

extern "C" {

static Session::NativeFrame* nativeFrame(DynVMSession* vm, Session** out = nullptr) {
  auto s = heldSession(vm);
  if (out) *out = s.get();
  // The last frame is the native call now running; nested calls stack on top of it.
  return s && !s->nativeFrames.empty() ? s->nativeFrames.back() : nullptr;
}

ZORVVM_API int vmParamCount(DynVMSession* vm) {
  auto* f = nativeFrame(vm);
  // params[0] is not counted: a frame with 4 entries has 3 parameters, numbered 1 to 3.
  return f ? int(f->params.size()) - 1 : 0;
}

ZORVVM_API VMItem* vmParam(DynVMSession* vm, int n) {
  auto* f = nativeFrame(vm);
  if (!f || n < -1 || n >= int(f->params.size())) return nullptr;
  // -1 names the return slot, which is how vmReturnItem reaches it; 0 to size - 1 index params
  // directly.
  if (n == -1) return itemOf(&f->ret);
  return itemOf(&f->params[size_t(n)]);
}

ZORVVM_API VMItem* vmReturnItem(DynVMSession* vm) { return vmParam(vm, -1); }

ZORVVM_API void itemReturn(DynVMSession* vm, VMItem* item) {
  Session* s = nullptr;
  auto* f = nativeFrame(vm, &s);
  Value v = item ? itemValue(item) : Value();
  // Inside a native call the value goes to that call's frame; outside one it is left in the
  // session's returnItem. A null item returns an empty Value.
  if (f) f->ret = v;
  else if (s) s->returnItem = v;
}
ZORVVM_API void itemReturnCopy(DynVMSession* vm, VMItem* item) { itemReturn(vm, item); }

ZORVVM_API void hb_stornl(DynVMSession* vm, long value, int n) {
  auto* f = nativeFrame(vm);
  if (!f || n < 1 || n >= int(f->params.size())) return;
  Value& p = f->params[size_t(n)];
  // Only a parameter passed by reference is written, and the store goes through the reference to
  // the caller's variable. For a plain value the call does nothing.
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
  // Within a native call the error is left pending on the session; with no native frame it is only
  // recorded through setError.
  if (!s->nativeFrames.empty()) s->raisePending(std::move(e));
  else s->setError(e);
}

ZORVVM_API void err_Internal(DynVMSession* vm, int code, const char* text, const char*, const char*) {
  errRaise(vm, code, "BASE", text, nullptr);
}

// ---- items ----

ZORVVM_API VMItem* itemNew(DynVMSession* vm) {
  auto s = heldSession(vm);
  // The session owns the new cell, so the pointer stays usable until xItemRelease erases it.
  return s ? keep(s, Value()) : nullptr;
}

ZORVVM_API int itemType(VMItem* item) {
  if (!item) return 0;
  // The reference test comes first, so a by-reference item reports VM_IT_BYREF whatever it refers
  // to. Use itemUnRef to ask about the variable itself.
  if (cellOf(item)->isRef()) return VM_IT_BYREF;
  const Value& v = *cellOf(item);
  // Objects report as arrays, in line with itemSize and element, which treat an instance's fields
  // as elements.
  if (v.isObject()) return VM_IT_ARRAY;
  return int(xbase::typeWord(v));
}

#define ZORV_PUT(NAME, TYPE, EXPR)                   \
  ZORVVM_API VMItem* NAME(VMItem* item, TYPE v) {     \
    if (item) *cellOf(item) = EXPR;                         \
    return item;                                       \
  }
// Each of these overwrites the cell and hands back the same item, so calls can be nested; a null
// item comes back as null. A null text is stored as an empty string.
ZORV_PUT(itemPutNI, int32_t, Value::integer(v))
ZORV_PUT(itemPutNL, long, Value::integer(v))
ZORV_PUT(itemPutND, double, Value::number(v, 2))
ZORV_PUT(itemPutL, int, Value::logical(v != 0))
ZORV_PUT(itemPutC, const char*, Value::string(v ? v : ""))
ZORV_PUT(itemPutDL, long, Value::date(int32_t(v)))
#undef ZORV_PUT

ZORVVM_API VMItem* itemPutCL(VMItem* item, const char* text, size_t len) {
  // The length decides where the text ends, so it may hold NUL bytes.
  if (item) *cellOf(item) = Value::string(text ? std::string_view(text, len) : std::string_view());
  return item;
}
ZORVVM_API VMItem* itemPutCPtr(VMItem* item, char* text, size_t len) {
  itemPutCL(item, text, len);
  // Takes ownership of the text: the block must come from malloc, and it is freed even when item
  // is null, so the caller must not use it afterwards.
  std::free(text);
  return item;
}
ZORVVM_API VMItem* itemPutDS(VMItem* item, const char* yyyymmdd) {
  // Null or unreadable text stores day 0 instead of leaving the old value in place.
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
  // Dates give their day number and logicals 0 or 1; other types give 0. Numbers are narrowed to
  // 32 bits, so use itemGetNL for larger ones.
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
// The pointer leads into the item's own string and must not be freed or kept past a change of the
// item.
ZORVVM_API const char* itemGetCPtr(VMItem* item) { return item && itemValue(item).isString() ? itemValue(item).cstr() : ""; }
ZORVVM_API size_t itemGetCLen(VMItem* item) { return item ? itemValue(item).str().size() : 0; }
ZORVVM_API long itemGetDateLong(VMItem* item) { return item && itemValue(item).isDate() ? itemValue(item).julian() : 0; }
ZORVVM_API char* itemGetDS(VMItem* item, char* buffer9) {
  std::string t = item && itemValue(item).isDate() ? base::dtos(itemValue(item).julian()) : "        ";
  // Nine bytes are eight characters and the terminator; an item that is not a date gives eight
  // spaces.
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
  // The answers are static strings, so the caller may keep them and never frees them.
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
  // Copies the shorter of the two lengths and adds no terminator: "HELLO" with len 3 writes "HEL"
  // and returns 3.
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
  // The text lives in one buffer per session, so the next itemString on that session replaces it.
  // freeReq stays 0 because the caller does not own it.
  s->scratch = item ? valueText(*s, itemValue(item)) : "NIL";
  if (len) *len = s->scratch.size();
  return s->scratch.data();
}

ZORVVM_API VMItem* itemCopy(VMItem* dest, VMItem* src) {
  if (dest && src) *cellOf(dest) = *cellOf(src);
  return dest;
}

ZORVVM_API VMItem* itemCopyFull(DynVMSession* vm, VMItem* dest, VMItem* src) {
  if (!dest || !src) return dest;
  // The copy's arrays join the named session's heap, not the calling thread's: another session's
  // thread may be the one that copies (an answer handed across), and heaps are not shared.
  auto s = heldSession(vm);
  // The heap choice lasts for the scope of this object, so it must be made before deepCopy
  // allocates anything.
  xbase::Heap::Use in(s ? &s->heap : xbase::Heap::current());
  *cellOf(dest) = deepCopy(itemValue(src));
  return dest;
}

// Makes `item` a variable that others can refer to and answers a new by-reference item over it.
ZORVVM_API VMItem* itemNewByRef(DynVMSession* vm, VMItem* item) {
  auto s = heldSession(vm);
  if (!s || !item) return nullptr;
  // The value moves into a shared cell and the item becomes a reference to it. An item that is
  // already a reference is left alone, so repeated calls refer to the same variable.
  if (!cellOf(item)->isRef()) *cellOf(item) = Value::reference(std::move(*cellOf(item)));
  return keep(s, *cellOf(item));
}

ZORVVM_API VMItem* itemUnRef(VMItem* item) {
  // Answers the address of the variable itself, not a copy: a put through the result changes what
  // every holder of the reference sees.
  return item ? itemOf(const_cast<Value*>(&cellOf(item)->deref())) : nullptr;
}

ZORVVM_API void itemClear(VMItem* item) {
  if (item) *cellOf(item) = Value();
}

ZORVVM_API VMItem* itemArrayNew(DynVMSession* vm, size_t len) {
  auto s = heldSession(vm);
  // Lengths above 67,108,864 are refused before any memory is asked for.
  if (!s || len > (1u << 26)) return nullptr;
  return keep(s, Value::array(len));
}

ZORVVM_API int itemArrayPut(VMItem* array, size_t index, VMItem* value) {
  auto* a = array ? itemValue(array).arrayObj() : nullptr;
  // Indexes count from 1, so index 1 stores into items[0]. The array never grows here, and an
  // object is refused although itemArrayGet can read one.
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
  // Index 0 and indexes past the end give null. The address found here holds only while the array
  // is not resized.
  if (!items || index < 1 || index > items->size()) return nullptr;
  return &(*items)[index - 1];
}

ZORVVM_API VMItem* itemArrayGet(DynVMSession* vm, VMItem* array, size_t index) {
  Value* e = element(array, index);
  if (!e) return nullptr;
  if (auto s = heldSession(vm)) return borrow(*s, *e);
  // When the given session cannot be held, the element is borrowed from the session current on
  // this thread.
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
  // The cell is copied as it stands, so a grip on a by-reference item keeps the reference, not
  // just its present value.
  return keep(s, value ? *cellOf(value) : Value());
}
ZORVVM_API VMItem* xGripGet(DynVMSession* vm, VMItem* value) { return gcGripGet(vm, value); }

// Releases an item or grip made by this session; anything else is ignored.
ZORVVM_API void xItemRelease(DynVMSession* vm, VMItem* grip) {
  auto s = heldSession(vm);
  if (!s || !grip) return;
  // Items are found by the address of their cell, so a pointer to a parameter or an array element
  // matches nothing and is left alone.
  s->items.erase(cellOf(grip));
}

// Values stay alive while anything refers to them: locking adds nothing.
ZORVVM_API void gcLock(VMItem*) {}
ZORVVM_API void gcUnlock(VMItem*) {}

}  // extern "C"
