// Forms loaded from form text, their controls linked to script variables, and the properties of
// controls, grid columns, combo boxes, menus and data sets. Objects travel as the shell's ids.
#include "bridge/console/ScriptIds.h"
#include "bridge/console/VmCall.h"

using namespace zorv::bridge;
using T = InternalFuncsTable;

namespace {

// An id is a plain number to the script. Zero stands for "no object", which the guards below test
// before they reach the shell; functions without such a guard pass zero on.
ObjectId Object(DynVMSession* vm, int n) { return ObjectId(xsParNI(vm, n)); }

// A script object travels as the VM's item, and only an array or an object does.
VMItem* ScriptObject(DynVMSession* vm, int n) { return xsParam(vm, n, VM_IT_ARRAY); }

// For a zero id where the answer is logical. Functions that answer a number or text give 0 or ""
// instead, so the script gets the same kind of value either way.
void ReturnFalse(DynVMSession* vm) { itemPutL(Result(vm), 0); }

}  // namespace

// The id returned here is what LINKCONTROL takes as its second parameter and CLOSEFORM as its
// first. The result is written only when the shell was called.
ZORV_BRIDGE_EXPORT void LOADDFMFILE(DynVMSession* vm) {
  Answer<ObjectId> form = Shell(vm, &T::dloaddfmfile, xsParC(vm, 1), ScriptObject(vm, 2));
  if (form.called) itemPutNL(Result(vm), long(form.value));
}

ZORV_BRIDGE_EXPORT void LINKCONTROL(DynVMSession* vm) {
  const char* name = xsParC(vm, 1);
  ObjectId form = Object(vm, 2);
  // The shell gets the variable's own item to tie to the control, so a value passed without @ has
  // nothing to link. It is refused before the shell is reached, with a numeric 0 in place of the
  // control's id.
  VMItem* variable = xsParam(vm, 3, kParamByRef);
  if (!variable) {
    RaiseCtrl(vm, "LINKCONTROL Error Not ByRef");
    itemPutNL(Result(vm), 0);
    return;
  }
  Answer<ObjectId> control = Shell(vm, &T::dlinkcontrol, name, form, variable);
  if (control.called) itemPutNL(Result(vm), long(control.value));
}

// The third parameter goes on only when it is a code block. The script's result is not set.
ZORV_BRIDGE_EXPORT void ADDMENUITEM(DynVMSession* vm) {
  Shell(vm, &T::DAddMenuItem, ObjectId(xsParNL(vm, 1)), xsParC(vm, 2), xsParam(vm, 3, kParamBlock),
        int32_t(xsParNL(vm, 4)));
}

// The setters the shell answers nothing to give what the script set.
ZORV_BRIDGE_EXPORT void SETSTRBYPTR(DynVMSession* vm) {
  // Read once and used twice: the answer echoes what the script passed, not what the property
  // holds after the call.
  const char* value = xsParC(vm, 3);
  if (Shell(vm, &T::dsetstrbyptr, Object(vm, 1), xsParC(vm, 2), value).called) itemPutC(Result(vm), value);
}

ZORV_BRIDGE_EXPORT void GETSTRBYPTR(DynVMSession* vm) {
  ReturnShellText(vm, Shell(vm, &T::dgetstrbyptr, Object(vm, 1), xsParC(vm, 2)));
}

ZORV_BRIDGE_EXPORT void SETBOOLBYPTR(DynVMSession* vm) {
  // The shell takes the flag as an integer; the echo turns it back into a logical.
  int32_t value = xsParL(vm, 3);
  if (Shell(vm, &T::dsetboolbyptr, Object(vm, 1), xsParC(vm, 2), value).called) itemPutL(Result(vm), value != 0);
}

ZORV_BRIDGE_EXPORT void GETBOOLBYPTR(DynVMSession* vm) {
  ReturnL(vm, Shell(vm, &T::dgetboolbyptr, Object(vm, 1), xsParC(vm, 2)));
}

ZORV_BRIDGE_EXPORT void SETINTBYPTR(DynVMSession* vm) {
  int32_t value = xsParNI(vm, 3);
  if (Shell(vm, &T::dsetintbyptr, Object(vm, 1), xsParC(vm, 2), value).called) itemPutNI(Result(vm), value);
}

// The property receives the variable's id (never its address); the script gets the variable's
// integer value after the call.
ZORV_BRIDGE_EXPORT void SETINTBYPTRREF(DynVMSession* vm) {
  // With no third parameter there is no variable to give an id to, so the property stays as it was
  // and no result is set.
  VMItem* variable = ParamItem(vm, 3);
  if (!variable) return;
  uint32_t id = ScriptVariableId(vm, 3);
  // The id travels in the integer setter's signed slot with its bits unchanged: 0x80000001 arrives
  // as -2147483647. The item is fetched again after the call, so the answer does not rest on the
  // pointer taken before it.
  if (Shell(vm, &T::dsetintbyptr, Object(vm, 1), xsParC(vm, 2), int32_t(id)).called)
    itemPutNI(Result(vm), itemGetNI(ParamItem(vm, 3)));
}

ZORV_BRIDGE_EXPORT void GETINTBYPTR(DynVMSession* vm) {
  ReturnNL(vm, Shell(vm, &T::dgetintbyptr, Object(vm, 1), xsParC(vm, 2)));
}

// In the column functions parameter 2 is the column's number, handed on without a range check or a
// shift of base. The property name is therefore parameter 3, and a setter's value parameter 4.
ZORV_BRIDGE_EXPORT void GETCOLUMNBOOL(DynVMSession* vm) {
  ReturnL(vm, Shell(vm, &T::DGetColumnBoolByPtr, Object(vm, 1), xsParNI(vm, 2), xsParC(vm, 3)));
}

ZORV_BRIDGE_EXPORT void SETCOLUMNBOOL(DynVMSession* vm) {
  int32_t value = xsParL(vm, 4);
  if (Shell(vm, &T::DSetColumnBoolByPtr, Object(vm, 1), xsParNI(vm, 2), xsParC(vm, 3), value).called)
    itemPutL(Result(vm), value != 0);
}

ZORV_BRIDGE_EXPORT void SETCOLUMNINT(DynVMSession* vm) {
  int32_t value = xsParNI(vm, 4);
  if (Shell(vm, &T::DSetColumnIntByPtr, Object(vm, 1), xsParNI(vm, 2), xsParC(vm, 3), value).called)
    itemPutNI(Result(vm), value);
}

ZORV_BRIDGE_EXPORT void GETCOLUMNINT(DynVMSession* vm) {
  ReturnNL(vm, Shell(vm, &T::DGetColumnIntByPtr, Object(vm, 1), xsParNI(vm, 2), xsParC(vm, 3)));
}

ZORV_BRIDGE_EXPORT void SETCOLUMNSTR(DynVMSession* vm) {
  const char* value = xsParC(vm, 4);
  if (Shell(vm, &T::DSetColumnStrByPtr, Object(vm, 1), xsParNI(vm, 2), xsParC(vm, 3), value).called)
    itemPutC(Result(vm), value);
}

ZORV_BRIDGE_EXPORT void GETCOLUMNSTR(DynVMSession* vm) {
  ReturnShellText(vm, Shell(vm, &T::DGetColumnStrByPtr, Object(vm, 1), xsParNI(vm, 2), xsParC(vm, 3)));
}

// Answers .T. once the call is made, whatever the shell gave back; COMBODELITEM and COMBOSETSTYLE
// return the shell's own answer.
ZORV_BRIDGE_EXPORT void COMBOADDITEM(DynVMSession* vm) {
  if (Shell(vm, &T::dcomboadditem, Object(vm, 1), xsParC(vm, 2)).called) itemPutL(Result(vm), 1);
}

ZORV_BRIDGE_EXPORT void COMBODELITEM(DynVMSession* vm) {
  ReturnL(vm, Shell(vm, &T::dcombodelitem, Object(vm, 1), xsParNI(vm, 2)));
}

ZORV_BRIDGE_EXPORT void COMBOSETSTYLE(DynVMSession* vm) {
  ReturnL(vm, Shell(vm, &T::dcombosetstyle, Object(vm, 1), xsParNI(vm, 2)));
}

ZORV_BRIDGE_EXPORT void CLOSEFORM(DynVMSession* vm) {
  ObjectId form = Object(vm, 1);
  if (!form) return ReturnFalse(vm);
  // .T. says that the shell was asked to close the form, not that the form has closed.
  if (Shell(vm, &T::DCloseForm, form).called) itemPutL(Result(vm), 1);
}

// A zero menu id is skipped silently, and the result is not set in either case.
ZORV_BRIDGE_EXPORT void MENUPOPUP(DynVMSession* vm) {
  if (ObjectId menu = Object(vm, 1)) Shell(vm, &T::dpopupmenupopup, menu, xsParNI(vm, 2), xsParNI(vm, 3));
}

ZORV_BRIDGE_EXPORT void SETACTIVE(DynVMSession* vm) { Shell(vm, &T::DSetActive, Object(vm, 1)); }

ZORV_BRIDGE_EXPORT void SETFOCUSTOCONTROL(DynVMSession* vm) {
  if (ObjectId control = Object(vm, 1)) Shell(vm, &T::DSetFocusToControl, control);
}

ZORV_BRIDGE_EXPORT void ADDHOTKEY(DynVMSession* vm) {
  ObjectId form = Object(vm, 1);
  // Zero is a number here because the normal answer is numeric too.
  if (!form) return (void)itemPutNL(Result(vm), 0);
  ReturnNL(vm, Shell(vm, &T::DAddHotKey, form, xsParC(vm, 2)));
}

ZORV_BRIDGE_EXPORT void SETSAVEHOTKEY(DynVMSession* vm) {
  Shell(vm, &T::DSetHotKey, ObjectId(xsParNL(vm, 1)), xsParC(vm, 2));
}

ZORV_BRIDGE_EXPORT void REFERCALLEREXECUTE(DynVMSession* vm) {
  ObjectId refer = Object(vm, 1);
  if (!refer) return ReturnFalse(vm);
  ReturnL(vm, Shell(vm, &T::drefercallerexecute, refer));
}

ZORV_BRIDGE_EXPORT void DSETDATASET(DynVMSession* vm) {
  // Neither id is tested, so a zero in either place reaches the shell.
  Shell(vm, &T::DSetDataset, ObjectId(xsParNL(vm, 1)), ObjectId(xsParNL(vm, 2)));
}

ZORV_BRIDGE_EXPORT void DATASETREFRESH(DynVMSession* vm) {
  ObjectId component = Object(vm, 1);
  if (!component) return ReturnFalse(vm);
  if (Shell(vm, &T::ddatasetrefresh, component).called) itemPutL(Result(vm), 1);
}

// The field is given as text here, but as a number in GETFIELDSTRPROPERTY and SETFIELDSTRPROPERTY,
// so a call moved from one to the other needs its second parameter changed.
ZORV_BRIDGE_EXPORT void GETFIELDINTPROPERTY(DynVMSession* vm) {
  ObjectId dataSet = Object(vm, 1);
  if (!dataSet) return (void)itemPutNL(Result(vm), 0);
  ReturnNL(vm, Shell(vm, &T::DGetFieldIntProperty, dataSet, xsParC(vm, 2), xsParC(vm, 3)));
}

ZORV_BRIDGE_EXPORT void GETFIELDSTRPROPERTY(DynVMSession* vm) {
  ObjectId dataSet = Object(vm, 1);
  if (!dataSet) return (void)itemPutC(Result(vm), "");
  ReturnShellText(vm, Shell(vm, &T::DGetFieldStrProperty, dataSet, xsParNI(vm, 2), xsParC(vm, 3)));
}

ZORV_BRIDGE_EXPORT void SETFIELDSTRPROPERTY(DynVMSession* vm) {
  ObjectId dataSet = Object(vm, 1);
  const char* value = xsParC(vm, 4);
  // Unlike SETSTRBYPTR, the value is echoed even when the data set is zero or the shell was not
  // called, so the answer is no sign that the property was set.
  if (dataSet) Shell(vm, &T::DSetFieldStrProperty, dataSet, xsParNI(vm, 2), xsParC(vm, 3), value);
  itemPutC(Result(vm), value);
}

ZORV_BRIDGE_EXPORT void SETFIELDVALUE(DynVMSession* vm) {
  if (ObjectId dataSet = Object(vm, 1)) Shell(vm, &T::DSetFieldValue, dataSet, xsParC(vm, 2), xsParC(vm, 3));
}

// The three arguments go on as VM items, so their types are kept instead of being turned into text
// as in SETFIELDVALUE. .T. means only that the call was made.
ZORV_BRIDGE_EXPORT void DATASET_SCOPE(DynVMSession* vm) {
  ObjectId dataSet = Object(vm, 1);
  if (!dataSet) return ReturnFalse(vm);
  if (Shell(vm, &T::DDatasetScope, dataSet, ParamItem(vm, 2), ParamItem(vm, 3), ParamItem(vm, 4)).called)
    itemPutL(Result(vm), 1);
}

ZORV_BRIDGE_EXPORT void DATASET_SEEK(DynVMSession* vm) {
  ObjectId dataSet = Object(vm, 1);
  if (!dataSet) return ReturnFalse(vm);
  // Here the logical comes from the shell's answer, so .F. can mean a zero data set id or the
  // shell's own refusal.
  ReturnL(vm, Shell(vm, &T::DDSSeek, dataSet, ParamItem(vm, 2), ParamItem(vm, 3), ParamItem(vm, 4)));
}
