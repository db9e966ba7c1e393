/*
 * Keeps the process-wide hooks in function-local statics and runs the steps around preparing and
 * printing a report. Host functions are looked up by name at each use, and a step whose export is
 * not found is skipped. When the guarded work throws, the progress bar is hidden, the wait window
 * closed and the floating-point state reset before the exception travels on.
 */
#include "platform/report/hooks.h"

#include <cfenv>
#include <string>

#include "platform/report/dialogs.h"
#include "platform/report/engine.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"

namespace zorv::report {
namespace {

// A function-local static is built on first use, so installing a hook does not depend on the
// initialisation order of other files.
HostResolver& Resolver() {
  static HostResolver resolver;
  return resolver;
}

std::function<void()>& RefreshHook() {
  static std::function<void()> hook;
  return hook;
}

QWidget*& DesignerWindow() {
  static QWidget* window = nullptr;
  return window;
}

}  // namespace

// The swap leaves the previous resolver in the parameter, and returning it lets a caller put it
// back later.
HostResolver SetHostResolver(HostResolver resolver) {
  std::swap(Resolver(), resolver);
  return resolver;
}

void* FindHostExport(std::string_view name) { return Resolver() ? Resolver()(name) : nullptr; }

void SetDataRefreshHook(std::function<void()> hook) { RefreshHook() = std::move(hook); }

bool HasDataRefreshHook() { return bool(RefreshHook()); }

// The bar runs from 0 to 100: it stands at 20 while the hook works and reaches 100 only when the
// hook returns. Each export is tested on its own, as a host may have some and not others.
void RunDataRefresh() {
  if (!RefreshHook()) return;
  auto init = ZORV_FIND_HOST_EXPORT(ProgressInit2);
  auto update = ZORV_FIND_HOST_EXPORT(ProgressUpdate2);
  auto hide = ZORV_FIND_HOST_EXPORT(ProgressHide2);
  static const std::string caption = W("Получение исходных данных");
  if (init) init(nullptr, 0, 100, 0, caption.c_str());
  if (update) update(nullptr, 0, 20);
  try {
    RefreshHook()();
  } catch (...) {
    // The progress bar must not stay up when the hook fails.
    if (hide) hide();
    throw;
  }
  if (update) update(nullptr, 0, 100);
  if (hide) hide();
}

WaitWindowGuard::WaitWindowGuard() {
  if (auto start = ZORV_FIND_HOST_EXPORT(StartWaitFRForm)) {
    start();
    shown_ = true;
  }
}

WaitWindowGuard::~WaitWindowGuard() {
  if (!shown_) return;
  if (auto stop = ZORV_FIND_HOST_EXPORT(StopWaitFRForm)) stop();
}

bool ResetFpu() {
  if (std::fesetenv(FE_DFL_ENV) == 0) return true;
  ShowMessageBox(W("Печать отчетов"),
                 W("Не удалось получить адрес функции _fpreset из библиотеки msvcrt20.dll.\r\nВозможны ошибки при печати."),
                 ui::MessageIcon::Error);
  return false;
}

void ShowMessageBox(const std::string& caption, const std::string& text, ui::MessageIcon icon) {
  ui::MessageBoxParams box;
  box.caption = caption;
  box.text = text;
  box.icon = icon;
  box.buttons = {ui::okButton()};
  ui::messageBox(box);
}

bool AskYesNo(const std::string& caption, const std::string& text) {
  ui::MessageBoxParams box;
  box.caption = caption;
  box.text = text;
  box.icon = ui::MessageIcon::Question;
  box.buttons = {ui::yesButton(), ui::noButton()};
  return ui::messageBox(box) == ui::mrYes;
}

void RunGuardedPrint(const std::function<void()>& print) {
  try {
    print();
  } catch (...) {
    ResetFpu();
    throw;
  }
  ResetFpu();
}

// A dialog page whose form does not exist yet falls through to the designer's window, which may
// itself be null.
QWidget* GetDialogParentHandle() {
  const CurrentState& current = frCurrent();
  if (current.page && current.page->IsDialog() && current.page->Form()) return current.page->Form();
  return DesignerWindow();
}

void SetDesignerWindow(QWidget* window) { DesignerWindow() = window; }

QWidget* GetDesignerWindow() { return DesignerWindow(); }

}  // namespace zorv::report
