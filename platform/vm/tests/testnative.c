/* A native library as the bridge is one: upper-case exports that take the calling session. */
#include <stdio.h>
#include <string.h>

#include "platform/vm/zorvvm.h"

/* NATIVEADD(nA, cText, lFlag [, @nOut]): returns nA + LEN(cText) (+ 1000 when lFlag) and
   stores nA * 2 into nOut when passed by reference. */
void NATIVEADD(DynVMSession* vm) {
  int n = vmParamCount(vm);
  VMItem* a = n >= 1 ? itemUnRef(vmParam(vm, 1)) : NULL;
  VMItem* t = n >= 2 ? itemUnRef(vmParam(vm, 2)) : NULL;
  VMItem* f = n >= 3 ? itemUnRef(vmParam(vm, 3)) : NULL;
  long r = (a ? itemGetNL(a) : 0) + (t && (itemType(t) & VM_IT_STRING) ? (long)itemGetCLen(t) : 0);
  if (f && itemType(f) == VM_IT_LOGICAL && itemGetL(f)) r += 1000;
  if (n >= 4 && (itemType(vmParam(vm, 4)) & VM_IT_BYREF)) hb_stornl(vm, (a ? itemGetNL(a) : 0) * 2, 4);
  itemPutNL(vmReturnItem(vm), r);
}

/* NATIVEFAIL(): raises an error in the calling session. */
void NATIVEFAIL(DynVMSession* vm) {
  errRaise(vm, 9997, "CTRL", "Native failure: ", "detail");
}

/* NATIVEECHO(x): returns a copy of its first parameter as text (via itemString). */
void NATIVEECHO(DynVMSession* vm) {
  size_t len = 0;
  int freeReq = 0;
  char* s = itemString(vm, vmParam(vm, 1), &len, &freeReq);
  char buf[256];
  snprintf(buf, sizeof buf, "<%.*s>", (int)len, s);
  itemPutC(vmReturnItem(vm), buf);
}

/* lower-case exports are not script functions */
void nativehidden(DynVMSession* vm) { (void)vm; }

/* The console's DEVOUT, as the bridge provides it: here it leaves the text in shared data. */
void DEVOUT(DynVMSession* vm) {
  VMItem* p = vmParam(vm, 1);
  SharedDataSet("NATIVE_DEVOUT", p ? itemGetCPtr(itemUnRef(p)) : "");
}

/* NATIVEFIRSTS(aList, bGrow): reads aList[1] into a cell, evaluates bGrow(aList), which changes
   and grows the array, and answers the cell's text before and after, then the element's now. */
void NATIVEFIRSTS(DynVMSession* vm) {
  VMItem* list = itemUnRef(vmParam(vm, 1));
  VMItem* grow = itemUnRef(vmParam(vm, 2));
  VMItem* first = itemArrayGet(vm, list, 1);
  char before[64];
  snprintf(before, sizeof before, "%s", first ? itemGetCPtr(first) : "?");
  vmEvalBlockV(vm, grow, 1, list);
  char buf[256];
  snprintf(buf, sizeof buf, "%s/%s/%s", before, first ? itemGetCPtr(first) : "?", arrayGetCPtr(list, 1));
  itemPutC(vmReturnItem(vm), buf);
}
