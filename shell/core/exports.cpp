// Exports of both shell deliverables that scripts (through the bridge) and the report side call.
#include <cstdlib>
#include <cstring>

#include "platform/report/hostexports.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/windowids.h"
#include "platform/vm/hostcatalogue.h"
#include "shell/core/BaseUnit.h"
#include "shell/core/FormsList.h"
#include "shell/core/StoredProc.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/TreeStart.h"
#include "shell/core/UIRequests.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Utils.h"
#include "shell/core/fAbout.h"
#include "shell/core/fNotepad.h"
#include "shell/core/fProperties.h"
#include "shell/database/texts.h"

#define ZORV_SHELL_EXPORT extern "C" __attribute__((visibility("default")))

using namespace zorv;

ZORV_SHELL_EXPORT intptr_t RunBDLL() { return zorv::RunBDLL(); }

// The block is as large as the catalogue's argument list promises (a parameter's room per
// parameter and one byte more), or, in the sized form, as the caller says; an answer never runs
// past its end. The sized form hands longer answers back whole in a shell-heap block.
ZORV_SHELL_EXPORT int32_t DExecuteSPSized(int32_t onSystem, const char* name, int32_t count, uint8_t* block,
                                          uint32_t capacity, char** whole, uint32_t* wholeLength) {
  if (whole) *whole = nullptr;
  if (wholeLength) *wholeLength = 0;
  std::string answer;
  int32_t r = zorv::DExecuteSP(onSystem, name, count, block, capacity, whole && wholeLength ? &answer : nullptr);
  if (r == 0 || answer.empty()) return r;
  char* copy = answer.size() <= UINT32_MAX ? static_cast<char*>(std::malloc(answer.size())) : nullptr;
  if (!copy) {
    LogError("DExecuteSP: " + W("Процедура выполнена, но её ответ не удалось передать: ") +
             std::to_string(answer.size()));
    return 2;
  }
  std::memcpy(copy, answer.data(), answer.size());
  *whole = copy;
  *wholeLength = uint32_t(answer.size());
  return 1;
}
ZORV_SHELL_EXPORT int32_t DExecuteSP(int32_t onSystem, const char* name, int32_t count, uint8_t* block) {
  return zorv::DExecuteSP(onSystem, name, count, block,
                          dsfunc::BufferRoom(*dsfunc::FindBuffer("DExecuteSP", 3), count));
}
ZORV_DS_FUNC_CHECK(DExecuteSP);
ZORV_DS_FUNC_CHECK(DExecuteSPSized);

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
ZORV_DS_FUNC_CHECK(xbsDebugPrint);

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

// The notepad: a UI request of kind 30, so a script thread reaches the UI thread.
ZORV_SHELL_EXPORT void ShowNotepad(const char* fileName, const char* title, int32_t modal, int32_t oemText) {
  TTHVar request;
  request.Kind = 30;
  request.Str1 = fileName ? fileName : "";
  request.Str2 = title ? title : "";
  request.Flag1 = modal != 0;
  request.Opt1 = oemText != 0;
  SendUIRequest(request);
}
ZORV_DS_FUNC_CHECK(ShowNotepad);

ZORV_SHELL_EXPORT int32_t StartViewRtf(const char* fileName) {
  std::string name = fileName ? fileName : "";
  return ui::sendFor([&] { return zorv::StartViewRtf(name); }, 1);
}
ZORV_DS_FUNC_CHECK(StartViewRtf);

ZORV_SHELL_EXPORT void ShowSplash() { ui::send([] { zorv::ShowSplash(); }); }
ZORV_SHELL_EXPORT void HideSplash() { ui::send([] { zorv::HideSplash(); }); }

// The period text travels in the caller's buffer of `capacity` bytes; a text that does not fit is
// not written (the answer is then 0, else its length).
ZORV_SHELL_EXPORT int32_t ShowEntProperties(DynVMSession* vm, char* period, uint32_t capacity) {
  std::string text = ui::sendFor([vm] { return zorv::ShowEntProperties(vm); }, std::string());
  if (!period || text.size() >= capacity) return 0;
  std::memcpy(period, text.c_str(), text.size() + 1);
  return int32_t(text.size());
}

// The text the script left under "FROM_FR", in the caller's buffer as above.
ZORV_SHELL_EXPORT int32_t RunBlueFunction(const char* params, char* result, uint32_t capacity) {
  std::string text = zorv::RunBlueFunction(params ? params : "");
  if (!result || text.size() >= capacity) return 0;
  std::memcpy(result, text.c_str(), text.size() + 1);
  return int32_t(text.size());
}

// The report side calls these by name through its own declarations of them.
ZORV_REPORT_HOST_EXPORT_CHECK(StartWaitFRForm);
ZORV_REPORT_HOST_EXPORT_CHECK(StopWaitFRForm);
ZORV_REPORT_HOST_EXPORT_CHECK(DoActionOnFRForm);
ZORV_REPORT_HOST_EXPORT_CHECK(RunBlueFunction);
ZORV_REPORT_HOST_EXPORT_CHECK(ShowOpenDialog);
