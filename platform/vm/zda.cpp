// The report side's data sets over script objects (libzorvvmf.so, the "frZDA" calls). A data
// object is an instance of the script class ZDA<NAME>, made by ZDA<NAME>():New(), which answers:
//   :ParamDefs()        -> {{cName, nKind (1 in, 2 out, 3 in/out, 4 result), cType}, ...}
//   :FieldDefs(aArgs)   -> {{cName, cType, nWidth, nDecimals}, ...}
//   :Open(aArgs), :Refresh(aArgs) -> lEmpty; output parameters are written into aArgs
//   :Move(nStep, nRecNo) -> lPastTheEnd; nStep 1 next, -1 prior, 0 first, 2 last, 3 the record
//                          numbered nRecNo
//   :Record()           -> {values in field order}; :RecNo() -> the record's number
//   :Close()
//   and any method without arguments through frZDACallMethod
// Objects are held by handles of this library (never addresses). Every call answers 0 when the
// script failed (vmLastError says why).
#include <map>
#include <mutex>
#include <string_view>

#include "platform/vm/zorvvm.h"

extern "C" {
typedef int (*ZDAParamCallback)(void* list, const char* name, int kind, const char* type);
typedef int (*ZDAFieldCallback)(void* list, const char* name, const char* type, int width, int decimals);
typedef int (*ZDARecordCallback)(void* context, VMItem* record);
}

namespace {

struct ZdaObject {
  DynVMSession* vm;
  VMItem* grip;
};

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}
std::map<int32_t, ZdaObject>& Objects() {
  static std::map<int32_t, ZdaObject> objects;
  return objects;
}

VMItem* Find(DynVMSession* vm, int32_t handle) {
  std::lock_guard lock(Mutex());
  auto it = Objects().find(handle);
  return it != Objects().end() && it->second.vm == vm ? it->second.grip : nullptr;
}

// A method call; `ok` tells whether the script ran to its end.
intptr_t Send(DynVMSession* vm, VMItem* target, const char* method, const char* format, intptr_t a0, intptr_t a1,
              bool& ok) {
  int32_t area = 0;
  intptr_t r = ExecuteMethod(vm, &area, target, method, format, a0, a1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  ok = area != 0;
  return r;
}

// An array the method answered, held until released (nullptr when the call failed or answered
// something else).
VMItem* SendForArray(DynVMSession* vm, VMItem* target, const char* method, const char* format, intptr_t a0 = 0) {
  bool ok = false;
  intptr_t r = Send(vm, target, method, format, a0, 0, ok);
  if (!ok || !r) return nullptr;
  VMItem* item = reinterpret_cast<VMItem*>(r);
  if (std::string_view(itemTypeStr(item)) != "A") return nullptr;
  return xGripGet(vm, item);
}

}  // namespace

extern "C" {

ZORVVM_API int32_t frZDACreateObject(DynVMSession* vm, const char* className) {
  if (!vm || !className) return 0;
  bool ok = false;
  intptr_t cls = Send(vm, nullptr, className, "", 0, 0, ok);
  if (!ok || !cls) return 0;
  VMItem* clsGrip = xGripGet(vm, reinterpret_cast<VMItem*>(cls));
  intptr_t obj = Send(vm, clsGrip, "NEW", "", 0, 0, ok);
  VMItem* grip = ok && obj ? xGripGet(vm, reinterpret_cast<VMItem*>(obj)) : nullptr;
  xItemRelease(vm, clsGrip);
  if (!grip) return 0;
  if (std::string_view(itemTypeStr(grip)) != "O") {
    xItemRelease(vm, grip);
    return 0;
  }
  std::lock_guard lock(Mutex());
  static int32_t next = 0;
  int32_t handle = ++next;
  Objects()[handle] = {vm, grip};
  return handle;
}

ZORVVM_API int frZDAGetParamDefs(DynVMSession* vm, int32_t obj, void* list, ZDAParamCallback callback) {
  VMItem* target = Find(vm, obj);
  if (!target || !callback) return 0;
  VMItem* defs = SendForArray(vm, target, "PARAMDEFS", "");
  if (!defs) return 0;
  for (size_t i = 1, n = itemSize(defs); i <= n; ++i) {
    VMItem* row = itemArrayGet(vm, defs, i);
    callback(list, arrayGetCPtr(row, 1), arrayGetNI(row, 2), arrayGetCPtr(row, 3));
  }
  xItemRelease(vm, defs);
  return 1;
}

ZORVVM_API int frZDAGetFieldDefs(DynVMSession* vm, int32_t obj, void* list, ZDAFieldCallback callback, VMItem* args) {
  VMItem* target = Find(vm, obj);
  if (!target || !callback) return 0;
  VMItem* defs = SendForArray(vm, target, "FIELDDEFS", "%p", reinterpret_cast<intptr_t>(args));
  if (!defs) return 0;
  for (size_t i = 1, n = itemSize(defs); i <= n; ++i) {
    VMItem* row = itemArrayGet(vm, defs, i);
    callback(list, arrayGetCPtr(row, 1), arrayGetCPtr(row, 2), arrayGetNI(row, 3), arrayGetNI(row, 4));
  }
  xItemRelease(vm, defs);
  return 1;
}

ZORVVM_API int frZDAOpenRefresh(DynVMSession* vm, int32_t obj, int open, VMItem* args, uint8_t* empty) {
  VMItem* target = Find(vm, obj);
  if (!target) return 0;
  bool ok = false;
  intptr_t r = Send(vm, target, open ? "OPEN" : "REFRESH", "%p", reinterpret_cast<intptr_t>(args), 0, ok);
  if (!ok) return 0;
  if (empty) *empty = r ? 1 : 0;
  return 1;
}

ZORVVM_API int frZDAMove(DynVMSession* vm, int32_t obj, int step, int32_t recNo, uint8_t* flag) {
  VMItem* target = Find(vm, obj);
  if (!target) return 0;
  bool ok = false;
  intptr_t r = Send(vm, target, "MOVE", "%i%i", step, recNo, ok);
  if (!ok) return 0;
  if (flag) *flag = r ? 1 : 0;
  return 1;
}

// The record callback gets the record's values with its number as one more element.
ZORVVM_API int frZDAGetRecord(DynVMSession* vm, int32_t obj, void* context, ZDARecordCallback callback) {
  VMItem* target = Find(vm, obj);
  if (!target || !callback) return 0;
  VMItem* values = SendForArray(vm, target, "RECORD", "");
  if (!values) return 0;
  bool ok = false;
  intptr_t recNo = Send(vm, target, "RECNO", "", 0, 0, ok);
  if (!ok) {
    xItemRelease(vm, values);
    return 0;
  }
  size_t n = itemSize(values);
  VMItem* record = itemArrayNew(vm, n + 1);
  for (size_t i = 1; i <= n; ++i) itemArrayPut(record, i, itemArrayGet(vm, values, i));
  VMItem* number = itemNew(vm);
  itemPutNL(number, long(recNo));
  itemArrayPut(record, n + 1, number);
  xItemRelease(vm, number);
  xItemRelease(vm, values);
  int result = 0;
  try {
    result = callback(context, record);
  } catch (...) {
    xItemRelease(vm, record);
    throw;
  }
  xItemRelease(vm, record);
  return result;
}

ZORVVM_API void frZDAFreeContainer(DynVMSession* vm, int32_t obj) {
  VMItem* grip = nullptr;
  {
    std::lock_guard lock(Mutex());
    auto it = Objects().find(obj);
    if (it == Objects().end() || it->second.vm != vm) return;
    grip = it->second.grip;
    Objects().erase(it);
  }
  xItemRelease(vm, grip);
}

// A method of the data object without arguments (the report hands its data to the script this
// way); 1 when the script ran to its end.
ZORVVM_API int frZDACallMethod(DynVMSession* vm, int32_t obj, const char* method) {
  VMItem* target = Find(vm, obj);
  if (!target || !method || !*method) return 0;
  bool ok = false;
  Send(vm, target, method, "", 0, 0, ok);
  return ok ? 1 : 0;
}

ZORVVM_API int frZDAClose(DynVMSession* vm, int32_t obj) {
  VMItem* target = Find(vm, obj);
  if (!target) return 0;
  bool ok = false;
  Send(vm, target, "CLOSE", "", 0, 0, ok);
  return ok ? 1 : 0;
}

}  // extern "C"
