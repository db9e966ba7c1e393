// Requests of a console script (the "blue" VM thread) to the shell's own VM session on the UI
// thread: open a module form, run a function, set a public variable.
#include "shell/scriptforms/callbacks/Conventions.h"

using namespace zorv;
using namespace zorv::hostcb;

ZORV_HOST_EXPORT dsfunc::WindowHandle DRunGrayFromBlue(int32_t mode, const char* module, const char* params,
                                                       int32_t k2) {
  TTHVar r;
  r.Kind = 105;
  r.Int1 = mode;
  r.Int2 = k2;
  r.Str1 = In(module);
  r.Str2 = In(params);
  return dsfunc::WindowHandle(SendRequest(r));
}

ZORV_HOST_EXPORT int32_t DCallGrayFunc(DynVMSession* caller) {
  TTHVar r;
  r.Kind = 106;
  r.Obj = reinterpret_cast<intptr_t>(caller);
  return int32_t(SendRequest(r));
}

ZORV_HOST_EXPORT void DSetVarNamePublicArrayForGrayVM(const char* name, const char* value) {
  TTHVar r;
  r.Kind = 17;
  r.Str1 = In(name);
  r.Str2 = In(value);
  SendRequest(r, 0);
}

ZORV_HOST_EXPORT void DSetVarNamePublicToNILForGrayVM(const char* name) {
  TTHVar r;
  r.Kind = 17;
  r.Str1 = In(name);
  SendRequest(r, 1);
}

ZORV_DS_FUNC_CHECK(DRunGrayFromBlue);
ZORV_DS_FUNC_CHECK(DCallGrayFunc);
ZORV_DS_FUNC_CHECK(DSetVarNamePublicArrayForGrayVM);
ZORV_DS_FUNC_CHECK(DSetVarNamePublicToNILForGrayVM);
