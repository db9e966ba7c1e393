// The system's hooks into preparation and printing: the host's exports found by name (progress
// bar, wait window) through a resolver the shell installs, the data-refresh hook the function
// library sets, the floating-point reset after printing, and the parent of the engine's dialogs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/report/hostexports.h"
#include "platform/ui/dialogs.h"

class QWidget;

namespace zorv::report {

// Finds an export of the host (the shell's own module) by name; nullptr when it has none.
using HostResolver = std::function<void*(std::string_view name)>;
// Installs the resolver (returns the previous one). Without one no export is found.
HostResolver SetHostResolver(HostResolver resolver);
void* FindHostExport(std::string_view name);

// One procedure without arguments that reloads what the report functions read; the engine calls
// it before every preparation. An empty function clears it.
void SetDataRefreshHook(std::function<void()> hook);
bool HasDataRefreshHook();
// The data-refresh step of a preparation: progress "Получение исходных данных" around the hook.
// Nothing at all when no hook is set.
void RunDataRefresh();

// Shows the host's wait window "Формирование данных" while the design pages are initialised;
// closes it when it goes, also on an exception. Nothing when the host has no such exports.
class WaitWindowGuard {
public:
  WaitWindowGuard();
  ~WaitWindowGuard();
  WaitWindowGuard(const WaitWindowGuard&) = delete;
  WaitWindowGuard& operator=(const WaitWindowGuard&) = delete;

private:
  bool shown_ = false;
};

// Resets the floating-point state of the process (rounding, exception masks) to its defaults.
// On failure shows the message box of the printing caption and answers false.
bool ResetFpu();
// Runs a print job and then ResetFpu, also when the job throws.
void RunGuardedPrint(const std::function<void()>& print);

// The window the engine's dialogs are parented on: the current dialog page's window while one is
// shown, else the designer's window while a designer is open, else none.
QWidget* GetDialogParentHandle();
void SetDesignerWindow(QWidget* window);
QWidget* GetDesignerWindow();

// The engine's and the tools' message boxes: an OK box with an icon, and a Yes/No question (true
// for Yes). Texts in Windows-1251.
void ShowMessageBox(const std::string& caption, const std::string& text, ui::MessageIcon icon);
bool AskYesNo(const std::string& caption, const std::string& text);

}  // namespace zorv::report
