// The shell's services outside forms: who and where the session is, the choice menu, the file
// dialog, viewers, the posting-template editor, the cube, server locks, the label-info file, the
// report work path, leaving the application and the lock against starting forms.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "bridge/console/VmCall.h"

using namespace zorv::bridge;
using T = InternalFuncsTable;

namespace {

const char* TextOr(const char* text, const char* otherwise) { return text ? text : otherwise; }

// name1|mask1|name2|mask2 from { {name1, mask1}, {name2, mask2} }: each non-empty text of a
// pair followed by "|", the very last "|" dropped.
std::string FilterText(DynVMSession* vm) {
  std::string filter;
  VMItem* list = xsParam(vm, 5, VM_IT_ARRAY);
  if (!list || itemType(list) != VM_IT_ARRAY) return filter;
  size_t count = itemSize(list);
  for (size_t i = 1; i <= count; ++i) {
    VMItem* pair = itemArrayGet(vm, list, i);
    if (!pair || itemType(pair) != VM_IT_ARRAY) continue;
    for (size_t k = 1; k <= 2; ++k) {
      VMItem* part = itemArrayGet(vm, pair, k);
      if (part && (itemType(part) & VM_IT_STRING) && itemGetCLen(part) > 0)
        filter.append(itemGetCPtr(part), itemGetCLen(part)).push_back('|');
    }
  }
  if (!filter.empty()) filter.pop_back();
  return filter;
}

}  // namespace

ZORV_BRIDGE_EXPORT void GETARMCODE(DynVMSession* vm) {
  ReturnCopiedText(vm, &T::GetCodeSubsystemActiveFormSized);
}
ZORV_BRIDGE_EXPORT void GETIDSUBSYSTEMACTIVEFORM(DynVMSession* vm) {
  ReturnCopiedText(vm, &T::GetIDSubsystemActiveFormSized);
}
ZORV_BRIDGE_EXPORT void GETIDSTARTNODEACTIVEFORM(DynVMSession* vm) {
  ReturnCopiedText(vm, &T::GetIDStartNodeActiveFormSized);
}
ZORV_BRIDGE_EXPORT void GETSERVERNAME(DynVMSession* vm) {
  ReturnCopiedText(vm, &T::GetServerNameSized);
}
ZORV_BRIDGE_EXPORT void GETCURRENTDATABASETYPE(DynVMSession* vm) {
  ReturnCopiedText(vm, &T::GetCurrentDataBaseTypeSized);
}

// Scripts call functions by upper-case names; the mixed-case export keeps the system's name.
ZORV_BRIDGE_EXPORT void GETROLEGUID(DynVMSession* vm) {
  ReturnCopiedText(vm, &T::GetRoleGuidSized);
}
ZORV_BRIDGE_EXPORT void GetRoleGuid(DynVMSession* vm) { GETROLEGUID(vm); }

ZORV_BRIDGE_EXPORT void GETSERVERPORT(DynVMSession* vm) { ReturnNL(vm, Shell(vm, &T::GetServerPort)); }
ZORV_BRIDGE_EXPORT void GETEXEPATH(DynVMSession* vm) { ReturnShellText(vm, Shell(vm, &T::DGetExePath)); }

ZORV_BRIDGE_EXPORT void SHOWGRABOXMENU(DynVMSession* vm) {
  ReturnShellText(vm, Shell(vm, &T::ShowGraBoxMenu, xsParC(vm, 1), vm, xsParNI(vm, 2)));
}

ZORV_BRIDGE_EXPORT void POPFILE(DynVMSession* vm) {
  std::string filter = FilterText(vm);
  ReturnShellText(vm, Shell(vm, &T::DPopFile, TextOr(xsParC(vm, 1), ""), TextOr(xsParC(vm, 2), ""),
                            TextOr(xsParC(vm, 3), "*.*"), TextOr(xsParC(vm, 4), ""), filter.c_str()));
}

// A negative wait is no wait.
ZORV_BRIDGE_EXPORT void VIEW(DynVMSession* vm) {
  int64_t wait = xsParNL(vm, 3);
  if (!Shell(vm, &T::ShowNotepad, xsParC(vm, 1), xsParC(vm, 2), xsParL(vm, 4), xsParL(vm, 5)).called) return;
  if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
}

ZORV_BRIDGE_EXPORT void STARTVIEWRTF(DynVMSession* vm) { ReturnNL(vm, Shell(vm, &T::StartViewRtf, xsParC(vm, 1))); }

// The editor edits the text in a buffer that holds at least what the script gave it.
ZORV_BRIDGE_EXPORT void SHOWPROVODKAEDITOR(DynVMSession* vm) {
  int32_t editable = xsParNI(vm, 1), journal = xsParNI(vm, 2);
  VMItem* text = xsParam(vm, 3, kParamByRef);
  bool isText = text && (itemType(text) & VM_IT_STRING);
  size_t given = isText ? itemGetCLen(text) : 0;
  HeapBuffer buffer(vm, std::max<size_t>(zorv::dsfunc::kProvodkaCapacity, given + 1));
  if (!buffer.data()) return;
  if (given) std::memcpy(buffer.data(), itemGetCPtr(text), given);
  Answer<int32_t> r =
      Shell(vm, &T::dshowprovodkaeditorSized, editable, journal, buffer.data(), uint32_t(buffer.size()));
  if (!r.called) return;
  if (r.value != 0 && text) itemPutCL(text, buffer.data(), strnlen(buffer.data(), buffer.size()));
  itemPutL(Result(vm), r.value != 0);
}

ZORV_BRIDGE_EXPORT void STARTCUBE(DynVMSession* vm) {
  Shell(vm, &T::dstartcube, xsParC(vm, 1), xsParC(vm, 2), xsParC(vm, 3));
}

// Parameter 4 holds the lock state in and out; parameter 6 keeps the dictionary open.
ZORV_BRIDGE_EXPORT void SRVSETLOCK(DynVMSession* vm) {
  ObjectId form = ObjectId(xsParNL(vm, 1));
  const char* name = xsParC(vm, 2);
  int32_t mode = int32_t(xsParNL(vm, 3));
  VMItem* stateVar = xsParam(vm, 4, kParamByRef);
  int32_t show = vmParamCount(vm) > 4 ? xsParL(vm, 5) : 1;
  int32_t keep = xsParL(vm, 6);
  int32_t state = stateVar ? itemGetNI(stateVar) : 0;
  Answer<int32_t> r = Shell(vm, &T::DSrvSetLock, form, name, mode, show, &state, keep);
  if (!r.called) return;
  if (stateVar) itemPutNL(stateVar, state);
  itemPutL(Result(vm), r.value != 0);
}

ZORV_BRIDGE_EXPORT void WRITELABELINFODAT(DynVMSession* vm) { Shell(vm, &T::DWriteLabelInfoDat, xsParC(vm, 1)); }

ZORV_BRIDGE_EXPORT void UP4SAVELABELINFODAT(DynVMSession* vm) {
  Shell(vm, &T::DSaveLabelInfoDat, xsParC(vm, 1), xsParC(vm, 2));
}

ZORV_BRIDGE_EXPORT void SETFR_PATHTODBWORK_SYSUPGRADE(DynVMSession* vm) {
  Shell(vm, &T::SetFR_PathToDBWork, xsParC(vm, 1));
}

ZORV_BRIDGE_EXPORT void CLOSEAPP(DynVMSession* vm) { Shell(vm, &T::CloseApp); }

ZORV_BRIDGE_EXPORT void ENABLEZORV5(DynVMSession* vm) { Shell(vm, &T::DEnableZorv5, int32_t(xsParNL(vm, 1))); }
