// Plain C calls through which native code beside the VM reaches the shell's report callbacks and
// the public variables of the shell's session. Arguments go on unchanged; before the table is
// bound (or when the host lacks the name) nothing is called and the answer is 0.
#include <type_traits>

#include "bridge/console/VmCall.h"

using namespace zorv::bridge;
using T = InternalFuncsTable;

namespace {

// The callback's answer; 0 when nothing could be called.
template <class R, class... P>
int32_t Forward(R (*T::*entry)(P...), std::type_identity_t<P>... args) {
  // The flag is read with acquire before the entry, so the entry is not read ahead of the check. A
  // table without this name holds a null entry, which ends at the same 0 as an unbound table.
  auto fn = InternalFuncs.bound.load(std::memory_order_acquire) ? InternalFuncs.*entry : nullptr;
  if (!fn) return 0;
  // A void callback has nothing to cast, so the branch is picked at compile time and 1 stands for
  // "was called", keeping 0 for "not called".
  if constexpr (std::is_void_v<R>) {
    fn(args...);
    return 1;
  } else {
    // A callback that itself answers 0 looks the same to the caller as one that was not reached;
    // use Called where that difference matters.
    return int32_t(fn(args...));
  }
}

// 1 when the callback was called, whatever it answered.
template <class R, class... P>
int32_t Called(R (*T::*entry)(P...), std::type_identity_t<P>... args) {
  auto fn = InternalFuncs.bound.load(std::memory_order_acquire) ? InternalFuncs.*entry : nullptr;
  if (!fn) return 0;
  // Dropping the answer lets void and non-void entries share this one path without a compile-time
  // branch.
  fn(args...);
  return 1;
}

}  // namespace

ZORV_BRIDGE_EXPORT int32_t DSetVarNamePublicArrayForGrayVM(const char* name, const char* value) {
  // R and P are deduced from the entry alone: type_identity_t keeps the arguments out of
  // deduction, so they convert to the entry's own parameter types.
  return Called(&T::DSetVarNamePublicArrayForGrayVM, name, value);
}

ZORV_BRIDGE_EXPORT int32_t DSetVarNamePublicToNILForGrayVM(const char* name) {
  return Called(&T::DSetVarNamePublicToNILForGrayVM, name);
}

ZORV_BRIDGE_EXPORT int32_t frSetFRPublic(const char* name, const char* value) {
  return Called(&T::SetFrPublic, name, value);
}

// The report calls below answer 1 whatever the report did; a call that reached nothing answers 0.
ZORV_BRIDGE_EXPORT int32_t frPrintReport(const char* templateGuid, int32_t flag, const char* secondGuid, int32_t n) {
  return Called(&T::FR_PrintReport, templateGuid, flag, secondGuid, n);
}

ZORV_BRIDGE_EXPORT int32_t frPrintReportDefault(int32_t unused, const char* category, const char* text2, int32_t flag) {
  // The unused first argument is still handed on, because the entry has a place for it and leaving
  // it out would shift the others.
  return Called(&T::FR_PrintDefault, unused, category, text2, flag);
}

ZORV_BRIDGE_EXPORT int32_t frRunReportDesigner(const char* text1, const char* text2, const char* text3, int32_t n,
                                               int32_t /*fifth: not passed on*/) {
  // The entry takes four arguments. The fifth stays in the exported signature for callers that
  // pass five, and ends here.
  return Called(&T::FR_RunReportDesigner, text1, text2, text3, n);
}

ZORV_BRIDGE_EXPORT int32_t frPrintReportDialog(const char* text1, int32_t flag, const char* text2, int32_t n) {
  // Unlike frPrintReport, this goes through Forward, so the dialog's own answer reaches the
  // caller.
  return Forward(&T::FR_PrintReportDialog, text1, flag, text2, n);
}

ZORV_BRIDGE_EXPORT int32_t frSelectReportTemplate(const char* category, char* templateGuid, int32_t* n, char* name,
                                                  int32_t* flag, const char* text6, char* outGuid, int32_t* flags,
                                                  const char* text9) {
  // The non-const pointers are the caller's own storage and no buffer sizes go with them, so the
  // caller must provide enough room. When nothing is called they keep their old contents, so check
  // the result before reading them.
  return Forward(&T::FR_SelectReportTemplate, category, templateGuid, n, name, flag, text6, outGuid, flags, text9);
}

// The template callback answers nothing: 1 when it was called.
ZORV_BRIDGE_EXPORT int32_t frSetTemplateDefault(const char* category, uint8_t doIt) {
  return Forward(&T::FR_SetTemplateDefault, category, doIt);
}

ZORV_BRIDGE_EXPORT int32_t frBrowseFolder(const char* startFolder, const char* text2, char* folder, int32_t flags) {
  // The folder buffer also goes without a size; flags is not its length.
  return Forward(&T::BrowseFolder, startFolder, text2, folder, flags);
}

ZORV_BRIDGE_EXPORT int32_t frShowArcReport(int32_t unused, const char* text) {
  return Forward(&T::FR_ShowArcReport, unused, text);
}

ZORV_BRIDGE_EXPORT int32_t zdaSelectCategory(const char* text1, char* guid, char* name, const char* text4, int32_t* k1,
                                             int32_t* k2) {
  return Forward(&T::ZDA_SelectCategory, text1, guid, name, text4, k1, k2);
}

ZORV_BRIDGE_EXPORT int32_t zdaGetParentCategoryGuid(char* guid, int32_t* n, int32_t flag) {
  return Forward(&T::ZDA_GetParentCategoryGUID, guid, n, flag);
}

ZORV_BRIDGE_EXPORT int32_t zdaUpgrade(const char* s1, const char* s2, const char* s3, int32_t object, const char* s4,
                                      const char* s5, const char* s6, const char* s7, int32_t k1, int32_t k2,
                                      int32_t k3) {
  // Neighbouring arguments share types, so the compiler would not notice two of them swapped. Keep
  // this order equal to the entry's, with object between the third and fourth text.
  return Forward(&T::ZDA_Upgrade, s1, s2, s3, object, s4, s5, s6, s7, k1, k2, k3);
}

ZORV_BRIDGE_EXPORT int32_t zdaUpgrade2(const char* s1, const char* s2, const char* s3, int32_t object, const char* s4,
                                       const char* s5, const char* s6, const char* s7, int32_t k1, int32_t k2,
                                       int32_t k3) {
  // The parameter list equals that of zdaUpgrade, so naming the wrong entry here would still
  // compile.
  return Forward(&T::ZDA_Upgrade2, s1, s2, s3, object, s4, s5, s6, s7, k1, k2, k3);
}

// The exported spelling differs from the entry's; native callers find the function by the exported
// one, so the two are not interchangeable.
ZORV_BRIDGE_EXPORT int32_t zdaAaddTable(const char* text) { return Forward(&T::ZDA_AddTable, text); }
ZORV_BRIDGE_EXPORT int32_t zdaCloseDatabase(const char* path) { return Forward(&T::ZDA_CloseDatabase, path); }
ZORV_BRIDGE_EXPORT int32_t zdaOpenDatabase(const char* path, const char* text2) {
  return Forward(&T::ZDA_OpenDatabase, path, text2);
}
// With an entry that takes no parameters the pack is empty, and Forward needs only the member
// pointer.
ZORV_BRIDGE_EXPORT int32_t zdaCreatePro() { return Forward(&T::ZDA_CreatePro); }

ZORV_BRIDGE_EXPORT int32_t zdaCopyTable(const char* text1, const char* text2, int32_t object, const char* text3) {
  return Forward(&T::ZDA_CopyTable, text1, text2, object, text3);
}

ZORV_BRIDGE_EXPORT int32_t zdaSzv4(int32_t object, const char* s1, const char* s2, const char* s3, int32_t k1,
                                   int32_t k2, const char* s4, int32_t k3, int32_t k4, int32_t k5) {
  return Forward(&T::ZDA_Szv4, object, s1, s2, s3, k1, k2, s4, k3, k4, k5);
}

ZORV_BRIDGE_EXPORT int32_t zdaChangeFields(const char* text, int32_t object) {
  return Forward(&T::ZDA_Change_Fields, text, object);
}

// The answer comes back in *n; the result says whether the call was made.
ZORV_BRIDGE_EXPORT int32_t zdaCallFunction(const char* text1, const char* text2, uint8_t* data, int32_t* n,
                                           int32_t size) {
  // Forward yields the plain 1 only while the entry returns void; if the entry came to return a
  // value, that value would take its place.
  return Forward(&T::ZDA_Call_Function, text1, text2, data, n, size);
}
