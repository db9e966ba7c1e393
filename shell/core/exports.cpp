// Exports of both shell deliverables that scripts (through the bridge) and the report side call.
#include <cstring>

#include "platform/ui/windowids.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/FormsList.h"
#include "shell/core/StoredProc.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Utils.h"

#define ZORV_SHELL_EXPORT extern "C" __attribute__((visibility("default")))

using namespace zorv;

ZORV_SHELL_EXPORT intptr_t RunBDLL() { return zorv::RunBDLL(); }

// The bridge passes the block's capacity, so an answer never runs past its end.
ZORV_SHELL_EXPORT int32_t DExecuteSP(int32_t onSystem, const char* name, int32_t count, uint8_t* block,
                                     uint32_t capacity) {
  return zorv::DExecuteSP(onSystem, name, count, block, capacity);
}

ZORV_SHELL_EXPORT void DoActionOnFRForm(uint32_t form, int32_t action, uint32_t other) {
  zorv::DoActionOnFRForm(ui::findWindow(form), action, ui::findWindow(other));
}

ZORV_SHELL_EXPORT uint8_t GetReportGuidForCopy(char* outTemplate, uint32_t templateCapacity, char* outCategory,
                                               uint32_t categoryCapacity, char* outName, uint32_t nameCapacity,
                                               const char* s1, const char* s2) {
  return zorv::GetReportGuidForCopy(outTemplate, templateCapacity, outCategory, categoryCapacity, outName, nameCapacity,
                                    s1, s2);
}

ZORV_SHELL_EXPORT void StartWaitFRForm() { zorv::StartWaitFRForm(); }
ZORV_SHELL_EXPORT void StopWaitFRForm() { zorv::StopWaitFRForm(); }

ZORV_SHELL_EXPORT void xbsDebugPrint(const char* text) { WriteErrorLog(text ? text : "", true); }

// The file name travels in the caller's buffer of `capacity` bytes; a chosen name that does not
// fit answers false and leaves the buffer as it was.
ZORV_SHELL_EXPORT int32_t ShowOpenDialog(char* fileName, uint32_t capacity, const char* filter, const char* title,
                                         const char* initialDir) {
  if (!fileName || capacity == 0) return 0;
  std::string name(fileName, strnlen(fileName, capacity));
  bool chosen = zorv::ShowOpenDialog(name, filter, title, initialDir);
  if (name.size() >= capacity) return 0;
  std::memcpy(fileName, name.c_str(), name.size() + 1);
  return chosen ? -1 : 0;
}
