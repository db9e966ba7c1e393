/*
 * Answers what run-time forms ask of the shell by passing each question on to the main window or
 * the report services. The main window is looked up anew in each call that needs it, so no pointer
 * to it is kept between calls, and without one the answer is 0, null or empty text. RunFormHost
 * chooses at every call between an installed host and the built-in one, so SetRunFormHost takes
 * effect from the next call on.
 */
#include "shell/scriptforms/RunFormHost.h"

#include "platform/ui/keys.h"
#include "shell/controls/fCalculator.h"
#include "shell/controls/xbLabelEditCalc.h"
#include "shell/core/MainActions.h"
#include "shell/core/Neighbours.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/fMainConsole.h"
#include "shell/scriptforms/fUnit.h"

namespace zorv {
namespace {

TRunFormHost*& Installed() {
  static TRunFormHost* host = nullptr;
  return host;
}

}  // namespace

QWidget* TRunFormHost::MainWindow() { return MainConsole(); }

int TRunFormHost::CenterLeft(int width) {
  TfrmMainConsole* main = MainConsole();
  return main ? main->CenterLeft(width) : 0;
}

int TRunFormHost::CenterTop(int height) {
  TfrmMainConsole* main = MainConsole();
  return main ? main->CenterTop(height) : 0;
}

std::string TRunFormHost::FilterShortCut(int which) {
  // Callers pass the position in this table, so the order of the names is part of the contract: 0
  // is actFilterSet, 3 is actFilterCancel.
  static const char* const kActions[] = {"actFilterSet", "actFilterContext", "actFilterContextValue",
                                         "actFilterCancel"};
  TfrmMainConsole* main = MainConsole();
  if (!main || which < 0 || which > 3) return {};
  TMainAction* action = main->Actions().Find(kActions[which]);
  // An action that is missing or has no short-cut (0) gives empty text, the same answer as a bad
  // index.
  return action && action->ShortCut ? ui::shortCutToText(action->ShortCut) : std::string();
}

QWidget* TRunFormHost::ActiveMdiChild() {
  TfrmMainConsole* main = MainConsole();
  return main ? main->ActiveMdiChild() : nullptr;
}

// The one calculator, left open beside the form; Tab hands its value to the control that had the
// focus where the key was pressed, not to one of a form the user has left (a calculator edit keeps
// the field it is attached to until the calculator closes).
void TRunFormHost::RunCalculator(TfrmUnit& form, QWidget* target) {
  TfrmCalculator* calc = TfrmCalculator::Obtain(form.widget());
  // A calculator attached to nothing, or to a control of another kind, takes the new target; the
  // cast of null is null, so a fresh one needs no separate test.
  if (!dynamic_cast<xbLabelEditCalc*>(calc->AssociatedControl())) calc->SetAssociatedControl(target);
  calc->show();
  calc->raise();
  calc->activateWindow();
}

bool TRunFormHost::PrintReportDefault(const std::string& categoryGuid, const std::string& dataGuid, int mode) {
  return Neighbours().Reports.PrintReportDefault(categoryGuid, dataGuid, mode) != 0;
}

int TRunFormHost::PrintReportDialog(const std::string& categoryGuid, const std::string& second, bool interactive) {
  return Neighbours().Reports.PrintReportDialog(categoryGuid, second, interactive);
}

int TRunFormHost::RunReportDesigner(const std::string& categoryGuid, const std::string& templateGuid,
                                    const std::string& dataGuid) {
  return Neighbours().Reports.RunDesigner(categoryGuid, templateGuid, dataGuid, 0);
}

void TRunFormHost::SetTemplateDefault(const std::string& categoryGuid, int mode) {
  Neighbours().Reports.SetTemplateDefault(categoryGuid, mode);
}

void TRunFormHost::SetReportInteractive(bool on) { Neighbours().Reports.SetInteractive(on); }

TRunFormHost& RunFormHost() {
  static TRunFormHost mainWindow;
  // The pointer is read on each call; with null installed the static default answers, so the
  // reference returned stays valid as long as the installed host lives.
  TRunFormHost* host = Installed();
  return host ? *host : mainWindow;
}

void SetRunFormHost(TRunFormHost* host) { Installed() = host; }

}  // namespace zorv
