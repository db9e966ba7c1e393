// The shell's exports that the report side finds by name in the shell's own module, as function
// types. Both sides compile against this one list: the callers look an export up through
// ZORV_FIND_HOST_EXPORT, and the file that defines an export checks its argument list with
// ZORV_REPORT_HOST_EXPORT_CHECK, so the two can never drift apart (a caller with its own idea of an
// argument list once crashed the program on the help-file question).
//
// Conventions: plain C calling convention; texts are NUL-terminated Windows-1251; a text the shell
// writes goes into the caller's buffer with its capacity in bytes; yes/no answers are -1 (true) and
// 0; windows travel as platform/ui window ids.
#pragma once
#include <cstdint>
#include <string_view>
#include <type_traits>

struct DynVMSession;

namespace zorv::report::hostexport {

// Progress bar of the main window: (script session and window, not read; maximum as two 32-bit
// halves, low half first; caption), (the same; position), (). The answer carries no meaning.
using ProgressInit2 = int32_t(DynVMSession* vm, uint32_t window, int32_t maxLow, int32_t maxHigh, const char* caption);
using ProgressUpdate2 = int32_t(DynVMSession* vm, uint32_t window, int64_t position);
using ProgressHide2 = int32_t();
// The wait window "Формирование данных" while the report's data are requested.
using StartWaitFRForm = void();
using StopWaitFRForm = void();
// Runs a code-block text in a script thread and writes the text the script left (at most
// `capacity` bytes with its NUL); the answer's length, 0 when empty or when it did not fit.
using RunBlueFunction = int32_t(const char* params, char* answer, uint32_t capacity);
// The main window's list of report windows: action 0 adds `form`, 1 removes it.
using DoActionOnFRForm = void(uint32_t form, int32_t action, uint32_t other);
// A yes/no question: 6 yes, 7 no, 0 when nothing was shown.
using FR_Z5ShowMessage = int32_t(const char* caption, const char* text);
// The open-file dialog over the file name in `fileName` (a buffer of `capacity` bytes, in and
// out); an existing file answers true at once. -1 when a file was chosen, 0 when cancelled or
// when the chosen name does not fit the buffer.
using ShowOpenDialog = int32_t(char* fileName, uint32_t capacity, const char* filter, const char* title,
                               const char* initialDir);

}  // namespace zorv::report::hostexport

// Every export above by name (the test of the seam calls each one through the real shell).
#define ZORV_REPORT_HOST_EXPORTS(X)                                                                 \
  X(ProgressInit2) X(ProgressUpdate2) X(ProgressHide2) X(StartWaitFRForm) X(StopWaitFRForm)        \
  X(RunBlueFunction) X(DoActionOnFRForm) X(FR_Z5ShowMessage) X(ShowOpenDialog)

// In the file that defines an export: fails to compile when its argument list differs.
#define ZORV_REPORT_HOST_EXPORT_CHECK(name)                                                                     \
  static_assert(std::is_same_v<decltype(::name), ::zorv::report::hostexport::name>,                              \
                #name " differs from the report side's declaration")

namespace zorv::report {

void* FindHostExport(std::string_view name);

// The export of that name with its declared type; nullptr when the host has none.
#define ZORV_FIND_HOST_EXPORT(name) \
  reinterpret_cast<::zorv::report::hostexport::name*>(::zorv::report::FindHostExport(#name))

// A function as the resolver hands it out, checked against the export's declared type:
// HostExportAddress<hostexport::ShowOpenDialog>(&fake) compiles only when `fake` matches.
template <class Function>
void* HostExportAddress(Function* function) {
  return reinterpret_cast<void*>(function);
}

}  // namespace zorv::report
