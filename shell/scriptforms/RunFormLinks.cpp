/*
 * Connects run-time forms to the shell by filling two tables of replaceable functions, the shell
 * core's neighbours and the host callbacks' services. The functions receive a plain widget, find
 * out whether it is a run-time form and quietly do nothing, or answer null or empty, when it is
 * not. Host callbacks reach a form through an adapter that is made on first use, kept in a map and
 * dropped when the form is destroyed. Services not set here keep the function they had before.
 */
#include "shell/scriptforms/RunFormLinks.h"

#include <QObject>
#include <map>
#include <memory>

#include "shell/controls/FlatButton.h"
#include "shell/controls/fCalculator.h"
#include "shell/controls/fCalendar.h"
#include "shell/controls/fDCube.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ScriptCall.h"
#include "shell/scriptforms/callbacks/CallbackNeighbours.h"
#include "shell/scriptforms/fExcel.h"
#include "shell/scriptforms/fUnit.h"

namespace zorv {
namespace {

// Null for a null widget and for any widget that is not a run-time form; the hooks below rely on
// this one test.
TfrmUnit* AsForm(QWidget* w) { return dynamic_cast<TfrmUnit*>(w); }

// A run-time form as the host callbacks see it.
class TScriptFormLink : public hostcb::ScriptForm {
public:
  explicit TScriptFormLink(TfrmUnit& form) : form_(form) {}
  QWidget* Widget() override { return &form_; }
  void SetHBForm(int32_t scriptObject) override { form_.HBForm = scriptObject; }
  bool IgnoreClose() const override { return form_.IgnoreClose; }
  bool Closing() const override { return form_.Closing; }
  void SetCloseAllowed(bool value) override { form_.CloseAllowed = value; }
  void SetEventsOff(bool value) override { form_.EventsOff = value; }
  void SetModalVisible(bool modal, bool visible) override { form_.SetModalVisible(modal, visible); }
  bool UpdateBeforeClose() override { return form_.UpdateBeforeClose(); }
  int32_t AddHotKey(const std::string& shortcut) override { return form_.AddHotKey(shortcut); }
  void SetIdentity(const std::string& code, const std::string& subsystemId, const std::string& nodeId) override {
    form_.SubsystemCode = code;
    form_.SubsystemId = subsystemId;
    form_.NodeId = nodeId;
  }
  std::string SubsystemCode() const override { return form_.SubsystemCode; }
  std::string SubsystemId() const override { return form_.SubsystemId; }
  std::string NodeId() const override { return form_.NodeId; }

private:
  TfrmUnit& form_;
};

// One link per live form, gone with the form.
hostcb::ScriptForm* LinkOf(TfrmUnit* form) {
  // Keyed by the form's address, so repeated questions about one form get the same link and
  // callers must not delete it.
  static std::map<TfrmUnit*, std::unique_ptr<TScriptFormLink>> links;
  auto it = links.find(form);
  if (it != links.end()) return it->second.get();
  auto* link = links.emplace(form, std::make_unique<TScriptFormLink>(*form)).first->second.get();
  // By the time this signal comes the form's own part is already destroyed, so the pointer serves
  // only as a key here. Without the erase, a later form at the same address would be handed the
  // old link.
  QObject::connect(form, &QObject::destroyed, [form] { links.erase(form); });
  return link;
}

// Runs the first action of that name; an unknown name does nothing.
void RunNamedAction(TfrmUnit& form, const std::string& name) {
  for (TRunAction* action : form.ActionList->Actions)
    if (action->name() == name) {
      // The walk ends right after Execute, so the list is not touched again if the action changed
      // it or closed the form.
      action->Execute();
      return;
    }
}

// The index-th of the user filters' (key; caption; checked) triples.
void ApplyUserFilter(TfrmUnit& form, int index) {
  std::vector<std::string> parts;
  Split(";", form.GetUserFilters(), parts, true);
  // The key opens each triple: index 2 gives 6, so parts[6] is the third filter's key.
  size_t at = size_t(index) * 3;
  // A negative index would wrap to a huge number in the conversion above, so it is tested on its
  // own before the position is used.
  if (index >= 0 && at < parts.size()) form.OnUserFilterClick(parts[at]);
}

}  // namespace

void InstallRunFormLinks() {
  ScriptWindowHooks& s = Neighbours().Scripts;
  s.SetModalVisible = [](QWidget* w, bool modal, bool visible) {
    if (TfrmUnit* f = AsForm(w)) f->SetModalVisible(modal, visible);
  };
  s.RunAction = [](QWidget* w, const std::string& name) {
    if (TfrmUnit* f = AsForm(w)) RunNamedAction(*f, name);
  };
  s.UserFilters = [](QWidget* w) {
    TfrmUnit* f = AsForm(w);
    return f ? f->GetUserFilters() : std::string();
  };
  s.ApplyUserFilter = [](QWidget* w, int index) {
    if (TfrmUnit* f = AsForm(w)) ApplyUserFilter(*f, index);
  };
  Neighbours().Editors.CancelButton = [](QWidget* w) -> QWidget* {
    TfrmUnit* f = AsForm(w);
    return f && f->CancelButton ? f->CancelButton->widget() : nullptr;
  };

  hostcb::CallbackNeighbours& cb = hostcb::CallbackServices();
  cb.LoadScriptForm = [](const std::string& fileOrText, int32_t scriptObject) -> ui::Component* {
    // The new form has no owner yet; it is handed to the caller as a bare pointer.
    return new TfrmUnit(fileOrText, scriptObject);
  };
  cb.AsScriptForm = [](QWidget* w) -> hostcb::ScriptForm* {
    TfrmUnit* f = AsForm(w);
    return f ? LinkOf(f) : nullptr;
  };
  cb.OpenSpreadsheet = [](const std::string& fileName) { StartXLS(fileName); };
  // The controls' calendar and calculator windows answer the scripts' calls.
  cb.ShowCalendarDialog = [](int& year, int& month, int& day) {
    // Works on a copy, so year, month and day change only when the dialog is confirmed.
    QDate date(year, month, day);
    if (!ShowCalendarDialog(date)) return false;
    year = date.year();
    month = date.month();
    day = date.day();
    return true;
  };
  cb.ShowCalculatorDialog = [](double& value) { return ShowCalculatorDialog(value); };
  cb.ShowCubeWindow = ShowCubeWindow;
}

}  // namespace zorv
