/*
 * Turns the button action into a call to the script's reference and starts the same action when
 * the user leaves the edit after typing. DoButtonClick fires the inherited events, offers the
 * request to the program's own hook and only then calls RunReferFromShell; CheckExit goes the same
 * way with handEnter_ set. Three flags keep these paths apart: ReferenceRunning is shared by the
 * whole program and blocks a second reference, busy_ records an action already started, and
 * exitCheckEnabled_ stops CheckExit from entering itself. Entered and Left show and clear the
 * status hint around the focus.
 */
#include "shell/controls/xbLabelEditRefer.h"

#include <QCursor>

#include "platform/base/codepage.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/SearchReferHooks.h"
#include "shell/controls/xbEdit.h"
#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {
namespace {

// "F2-Cправочник", with a Latin C as the status line has always shown it.
const char* const kStandardHint = "F2-C\xEF\xF0\xE0\xE2\xEE\xF7\xED\xE8\xEA";

void UpdateStatusText(const std::string& text) { xbsCall(0, "UpdateStatusText", {XbsArg::Text(text)}, "%s"); }

// Gives 0 when there is no owner or the owner publishes no HBForm property; the script receives
// this number as its first argument.
int32_t FormObjectOf(const ui::Component* c) {
  ui::Component* form = c->owner();
  if (!form || !form->classInfo().findProperty("HBForm")) return 0;
  return int32_t(ui::getPropertyOrdinal(*form, "HBForm"));
}

}  // namespace

bool OnScriptForm(const ui::Component* c) {
  // The class name itself is compared, in any letter case, so an owner whose class has another
  // name does not count.
  return c->owner() && base::upper1251(c->owner()->className()) == "TFRMUNIT";
}

bool& xbLabelEditRefer::ReferenceRunning() {
  static bool running = false;
  return running;
}

xbLabelEditRefer::xbLabelEditRefer(ui::Component* owner) : xbLabelEditButton(owner) {
  ReferCaption = "\xD1\xEF\xE8\xF1\xEE\xEA";
}

bool xbLabelEditRefer::RunReferFromShell(bool handEntry) {
  // Stays empty when there is no source or when its data set is not also a component, and goes to
  // the script that way.
  std::string dataSetName;
  if (TDataSource* source = GetDataSource())
    if (auto* ds = dynamic_cast<ui::Component*>(source->Source.GetDataSet())) dataSetName = ds->name();
  // For the two events the script learns only whether a handler is assigned: the marker text, or
  // an empty one. Hand entry goes as "0" and the button as "1".
  std::vector<XbsArg> args{XbsArg::Int(FormObjectOf(this)),
                           XbsArg::Text(name()),
                           XbsArg::Text(dataSetName),
                           XbsArg::Text(ListDataSet ? ListDataSet->BOName() : ""),
                           XbsArg::Text(ListDataSet ? ListDataSet->name() : ""),
                           XbsArg::Text(OnSelect.assigned() ? "_Select" : ""),
                           XbsArg::Text(OnCancel.assigned() ? "_Cancel" : ""),
                           XbsArg::Text(handEntry ? "0" : "1"),
                           XbsArg::Text(GetText())};
  ReferenceRunning() = true;
  // Starts at zero, so a call that delivers no result counts as nothing chosen.
  intptr_t chosen = 0;
  xbsCallMethod(0, "RunReferFromShell", args, {}, "%p%s%s%s%s%s%s%s%s%s", chosen);
  ReferenceRunning() = false;
  return chosen != 0;
}

void xbLabelEditRefer::DoButtonClick(bool& cancel) {
  // A press while a reference runs leaves cancel as the caller set it.
  if (ReferenceRunning()) return;
  busy_ = true;
  xbLabelEditButton::DoButtonClick(cancel);
  // With IsHarbourRefer set, busy_ outlives the action. The next CheckExit that runs to its end
  // then skips the look-up and clears the flag, so one button press does not lead to a second
  // reference on leaving.
  if (!IsHarbourRefer) busy_ = false;
  if (cancel || !IsHarbourRefer) return;
  // A hook that returns true has dealt with the request and has set cancel itself if needed; the
  // script is then not called.
  if (const auto& own = ProgramSearchReferHooks().referEdit)
    if (own(*this, handEnter_, cancel)) return;
  if (OnScriptForm(this)) cancel = !RunReferFromShell(handEnter_);
}

void xbLabelEditRefer::ArmExclusion(int which, const QRect& screenRect) {
  if (which < 0 || which > 1) return;
  exclusions_[which] = {screenRect, true};
}

void xbLabelEditRefer::CheckExit(bool& cancel) {
  QPoint cursor = QCursor::pos();
  for (Exclusion& ex : exclusions_) {
    if (!ex.armed) continue;
    // Each rectangle is disarmed as it is tested, so it serves one exit. A hit returns before the
    // inherited check as well, and leaves a rectangle not yet reached armed.
    ex.armed = false;
    // Towards the form's cancel button or the previous control: no reference.
    if (ex.rect.contains(cursor)) return;
  }
  // Measured before the inherited check, so a change of text made there does not alter the
  // decision below, while the modified mark is read after it.
  int length = int(GetText().size());
  xbLabelEditButton::CheckExit(cancel);
  if (cancel) return;
  bool modified = edit_ && edit_->isModified();
  // A typed "12" starts the look-up if TypeFindFieldName is set; an empty edit starts it if
  // IsMustEnter is set, even untouched. The flag is down meanwhile because the reference takes the
  // focus and can cause another exit check.
  if (exitCheckEnabled_ && (modified || (length == 0 && IsMustEnter))) {
    exitCheckEnabled_ = false;
    if (EnabledButton() && ((length > 0 && !TypeFindFieldName.empty()) || (length == 0 && IsMustEnter))) {
      handEnter_ = true;
      lookupCancelled_ = false;
      if (!busy_) {
        DoButtonClick(cancel);
        // After a successful look-up the same text is not looked up again on the next exit. A
        // cancelled one keeps the mark, so leaving again retries.
        if (!cancel && edit_) edit_->setModified(false);
      }
      handEnter_ = false;
    }
    exitCheckEnabled_ = true;
  }
  busy_ = false;
}

void xbLabelEditRefer::Entered() {
  if (UseStandartHint) UpdateStatusText(NewHint.empty() ? kStandardHint : NewHint);
  Fire(OnEnter);
}

void xbLabelEditRefer::Left() {
  if (UseStandartHint) UpdateStatusText("");
  if (!lookupCancelled_) Fire(OnExit);
}

const ui::ClassInfo& xbLabelEditRefer::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbLabelEditRefer", &xbLabelEditButton::staticClassInfo());
    ui::ClassBuilder<xbLabelEditRefer> b(*ci);
    b.creatable();
    // The text settings are published through member pointers; a new one needs its entry here
    // before forms and scripts can reach it by name.
    for (auto [name, field] : std::initializer_list<std::pair<const char*, std::string xbLabelEditRefer::*>>{
             {"NewHint", &xbLabelEditRefer::NewHint},
             {"TypeFindFieldName", &xbLabelEditRefer::TypeFindFieldName},
             {"ReferCaption", &xbLabelEditRefer::ReferCaption},
             {"ReferSortParam", &xbLabelEditRefer::ReferSortParam},
             {"SearchMenuNameVar", &xbLabelEditRefer::SearchMenuNameVar},
             {"ColumnsTune", &xbLabelEditRefer::ColumnsTune},
             {"FilterCondition", &xbLabelEditRefer::FilterCondition},
             {"FindFieldName", &xbLabelEditRefer::FindFieldName},
             {"FindFieldValue", &xbLabelEditRefer::FindFieldValue},
             {"OutFieldsArray", &xbLabelEditRefer::OutFieldsArray},
             {"OutControlsArray", &xbLabelEditRefer::OutControlsArray},
             {"PutFieldsArray", &xbLabelEditRefer::PutFieldsArray},
             {"TableName", &xbLabelEditRefer::TableName},
             {"xReferId", &xbLabelEditRefer::xReferId}})
      b.text(name, field);
    b.integer("ReferWidth", &xbLabelEditRefer::ReferWidth)
        .integer("ReferHeight", &xbLabelEditRefer::ReferHeight)
        .enumeration("FindFieldType", {"tfCharacterString", "tfNumeric", "tfDate", "tfLogical"},
                     &xbLabelEditRefer::FindFieldType)
        .boolean("UseStandartHint", &xbLabelEditRefer::UseStandartHint)
        .boolean("IsHarbourRefer", &xbLabelEditRefer::IsHarbourRefer)
        .boolean("IsMustEnter", &xbLabelEditRefer::IsMustEnter)
        .reference("ListDataSet", &xbLabelEditRefer::ListDataSet)
        .reference("PrevControl", &xbLabelEditRefer::PrevControl)
        .event("OnSelect", &xbLabelEditRefer::OnSelect)
        .event("OnCancel", &xbLabelEditRefer::OnCancel)
        .method("EditEnter", [](xbLabelEditRefer& c, ui::EventArgs&) { c.Entered(); })
        .method("EditExit", [](xbLabelEditRefer& c, ui::EventArgs&) { c.Left(); });
    return ci;
  }();
  return *info;
}

}  // namespace zorv
