// What run-time forms ask of their neighbours: the main window (placement, the MDI client, its
// filter actions, the active child) and the report layer (print, template choice, designer).
// The shell installs the real services; until then, and in tests, another implementation stands
// in. Every call happens on the UI thread.
#pragma once
#include <string>

class QWidget;

namespace zorv {

class TfrmUnit;

class TRunFormHost {
public:
  virtual ~TRunFormHost() = default;

  // ---- main window ----
  virtual QWidget* MainWindow() { return nullptr; }
  virtual bool HasMdiClient() { return false; }
  // Makes the form an MDI child of the main window and shows it.
  virtual void ShowAsMdiChild(TfrmUnit& form) { (void)form; }
  // Left and top that centre a window of this size in the main window's client area (not below 0).
  virtual int CenterLeft(int width) { (void)width; return 0; }
  virtual int CenterTop(int height) { (void)height; return 0; }
  // The texts of the current short-cuts of actFilterSet, actFilterContext, actFilterContextValue
  // and actFilterCancel (index 0 to 3).
  virtual std::string FilterShortCut(int which) { (void)which; return {}; }
  // The main window's active MDI child; null when none.
  virtual QWidget* ActiveMdiChild() { return nullptr; }

  // ---- the base window's services ----
  // Records the form's controls and scales them to the user's scale (ActiveConfig.Scale 11 to 20).
  virtual void ScaleForm(TfrmUnit& form) { (void)form; }
  // A host window may have the form closed at once.
  virtual void CloseIfHostAllows(TfrmUnit& form) { (void)form; }
  virtual void AdjustSystemMenu(TfrmUnit& form) { (void)form; }
  // The process's one calculator window, owned by `form` when it is made, its result going to `target`.
  virtual void RunCalculator(TfrmUnit& form, QWidget* target) { (void)form, (void)target; }

  // ---- report layer ----
  virtual bool PrintReportDefault(const std::string& categoryGuid, const std::string& dataGuid, int mode) {
    (void)categoryGuid, (void)dataGuid, (void)mode;
    return false;
  }
  virtual int PrintReportDialog(const std::string& categoryGuid, const std::string& second, bool interactive) {
    (void)categoryGuid, (void)second, (void)interactive;
    return -1;
  }
  virtual int RunReportDesigner(const std::string& categoryGuid, const std::string& templateGuid,
                                const std::string& dataGuid) {
    (void)categoryGuid, (void)templateGuid, (void)dataGuid;
    return -1;
  }
  virtual void SetTemplateDefault(const std::string& categoryGuid, int mode) { (void)categoryGuid, (void)mode; }
  virtual void SetReportInteractive(bool on) { (void)on; }
};

// The services in use (never null: a do-nothing host until one is installed). The caller keeps
// an installed host alive; null restores the do-nothing one.
TRunFormHost& RunFormHost();
void SetRunFormHost(TRunFormHost* host);

}  // namespace zorv
