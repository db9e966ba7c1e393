// Dates and letter case for native libraries, in the session's settings and Windows-1251.
#include <cstdio>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/dates.h"
#include "platform/vm/capi.h"
#include "platform/vm/code.h"
#include "platform/xbase/format.h"

using namespace zorv;
using namespace zorv::vm;
using namespace zorv::vm::capi;

const char zorv::vm::capi::kTextPart = 0;

extern "C" {

ZORVVM_API char* dateDecStr(long julian, char* buffer9) {
  std::string t = julian > 0 ? base::dtos(int32_t(julian)) : "        ";
  std::snprintf(buffer9, 9, "%s", t.c_str());
  return buffer9;
}

// Date text under the session's date format; buffer of at least 16 bytes.
ZORVVM_API char* dateFormat(DynVMSession* vm, long julian, char* buffer) {
  auto s = heldSession(vm);
  xbase::Settings def;
  std::string t = xbase::dateToText(int32_t(julian), s ? s->settings : def);
  std::snprintf(buffer, 16, "%s", t.c_str());
  return buffer;
}

ZORVVM_API char* strUpper(char* text, size_t len) {
  if (!text) return text;
  for (size_t i = 0; i < len && text[i]; ++i) text[i] = char(base::upper1251(static_cast<unsigned char>(text[i])));
  return text;
}

ZORVVM_API char* strUpperCopy(DynVMSession* vm, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  char* p = static_cast<char*>(vmHeapAlloc(vm, n + 1));
  if (text) std::memcpy(p, text, n);
  return strUpper(p, n);
}

ZORVVM_API int isAlpha(int c) { return base::isAlpha1251(static_cast<unsigned char>(c)) ? 1 : 0; }

}  // extern "C"
