// What run-time forms ask of their neighbours: the main window (placement, its filter actions,
// the active child, the calculator) and the report layer (print, template choice, designer).
// By default the shell's main window and the report services the shell core names; tests install
// another implementation. Every call happens on the UI thread.
#pragma once
#include <string>

class QWidget;

namespace zorv {

class TfrmUnit;

class TRunFormHost {
public:
  virtual ~TRunFormHost() = default;

  // ---- main window ----
  // Null while there is no main window.
  virtual QWidget* MainWindow();
  // Left and top that centre a window of this size in the main window's client area (not below 0).
  virtual int CenterLeft(int width);
  virtual int CenterTop(int height);
  // The texts of the current short-cuts of actFilterSet, actFilterContext, actFilterContextValue
  // and actFilterCancel (index 0 to 3).
  virtual std::string FilterShortCut(int which);
  // The main window's active MDI child; null when none.
  virtual QWidget* ActiveMdiChild();
  // The process's one calculator window, owned by `form` when it is made, its result going to `target`.
  virtual void RunCalculator(TfrmUnit& form, QWidget* target);

  // ---- report layer ----
  virtual bool PrintReportDefault(const std::string& categoryGuid, const std::string& dataGuid, int mode);
  virtual int PrintReportDialog(const std::string& categoryGuid, const std::string& second, bool interactive);
  virtual int RunReportDesigner(const std::string& categoryGuid, const std::string& templateGuid,
                                const std::string& dataGuid);
  virtual void SetTemplateDefault(const std::string& categoryGuid, int mode);
  virtual void SetReportInteractive(bool on);
};

// The services in use (never null: the main window's until another is installed). The caller
// keeps an installed host alive; null restores the main window's.
TRunFormHost& RunFormHost();
void SetRunFormHost(TRunFormHost* host);

}  // namespace zorv
