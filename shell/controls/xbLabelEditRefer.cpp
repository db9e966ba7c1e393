#include "shell/controls/xbLabelEditRefer.h"

#include <QCursor>
#include <QKeyEvent>

#include "platform/base/codepage.h"
#include "shell/controls/DataSource.h"
#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {
namespace {

// "F2-Cправочник", with a Latin C as the status line has always shown it.
const char* const kStandardHint = "F2-C\xEF\xF0\xE0\xE2\xEE\xF7\xED\xE8\xEA";

void UpdateStatusText(const std::string& text) { xbsCall(0, "UpdateStatusText", {XbsArg::Text(text)}, "%s"); }

int32_t FormObjectOf(const ui::Component* c) {
  ui::Component* form = c->owner();
  if (!form || !form->classInfo().findProperty("HBForm")) return 0;
  return int32_t(ui::getPropertyOrdinal(*form, "HBForm"));
}

bool OnScriptForm(const ui::Component* c) {
  return c->owner() && base::upper1251(c->owner()->className()) == "TFRMUNIT";
}

}  // namespace

bool& xbLabelEditRefer::ReferenceRunning() {
  static bool running = false;
  return running;
}

xbLabelEditRefer::xbLabelEditRefer(ui::Component* owner) : xbEdit(owner) {
  ReferCaption = "\xD1\xEF\xE8\xF1\xEE\xEA";
}

bool xbLabelEditRefer::RunReferFromShell(bool handEntry) {
  std::string dataSetName;
  if (DataSource())
    if (auto* ds = dynamic_cast<ui::Component*>(DataSource()->Source.GetDataSet())) dataSetName = ds->name();
  std::vector<XbsArg> args{XbsArg::Int(FormObjectOf(this)),
                           XbsArg::Text(name()),
                           XbsArg::Text(dataSetName),
                           XbsArg::Text(ListDataSet ? ListDataSet->BOName() : ""),
                           XbsArg::Text(ListDataSet ? ListDataSet->name() : ""),
                           XbsArg::Text(OnSelect.assigned() ? "_Select" : ""),
                           XbsArg::Text(OnCancel.assigned() ? "_Cancel" : ""),
                           XbsArg::Text(handEntry ? "0" : "1"),
                           XbsArg::Text(TextOf(text()))};
  ReferenceRunning() = true;
  intptr_t chosen = 0;
  xbsCallMethod(0, "RunReferFromShell", args, {}, "%p%s%s%s%s%s%s%s%s%s", chosen);
  ReferenceRunning() = false;
  return chosen != 0;
}

void xbLabelEditRefer::DoButtonClick(bool& cancel) {
  if (ReferenceRunning()) return;
  busy_ = true;
  for (const ui::EventHandler* h : {&BeforeButtonClick, &Activate}) {
    if (!h->assigned()) continue;
    ui::EventArgs a;
    a.sender = this;
    a.cancel = cancel;
    a.flag = handEntry_;
    ui::fireEvent(*h, a);
    cancel = a.cancel;
  }
  if (!IsHarbourRefer) busy_ = false;
  if (!cancel && IsHarbourRefer && OnScriptForm(this)) cancel = !RunReferFromShell(handEntry_);
}

void xbLabelEditRefer::ArmExclusion(int which, const QRect& screenRect) {
  if (which < 0 || which > 1) return;
  exclusions_[which] = {screenRect, true};
}

void xbLabelEditRefer::CheckExit(bool& cancel) {
  QPoint cursor = QCursor::pos();
  for (Exclusion& ex : exclusions_) {
    if (!ex.armed) continue;
    ex.armed = false;
    // Towards the form's cancel button or the previous control: no reference.
    if (ex.rect.contains(cursor)) return;
  }
  int length = int(text().size());
  xbEdit::CheckExit(cancel);
  if (cancel) return;
  if (exitCheckEnabled_ && (isModified() || (length == 0 && IsMustEnter))) {
    exitCheckEnabled_ = false;
    if (EnabledButton && ((length > 0 && !TypeFindFieldName.empty()) || (length == 0 && IsMustEnter))) {
      handEntry_ = true;
      if (!busy_) {
        DoButtonClick(cancel);
        if (!cancel) setModified(false);
      }
      handEntry_ = false;
    }
    exitCheckEnabled_ = true;
  }
  busy_ = false;
}

void xbLabelEditRefer::keyPressEvent(QKeyEvent* e) {
  bool altDown = e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier);
  if ((e->key() == Qt::Key_F2 || altDown) && EnabledButton) {
    int vk = ui::vkOf(*e);
    if (!KeyDown(vk, ui::shiftStateOf(e->modifiers()))) return e->accept();
    bool cancel = false;
    DoButtonClick(cancel);
    if (!cancel) setModified(false);
    return e->accept();
  }
  xbEdit::keyPressEvent(e);
}

void xbLabelEditRefer::focusInEvent(QFocusEvent* e) {
  if (UseStandartHint) UpdateStatusText(NewHint.empty() ? kStandardHint : NewHint);
  xbEdit::focusInEvent(e);
}

void xbLabelEditRefer::focusOutEvent(QFocusEvent* e) {
  xbEdit::focusOutEvent(e);
  if (UseStandartHint && e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
    UpdateStatusText("");
}

const ui::ClassInfo& xbLabelEditRefer::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbLabelEditRefer", &xbEdit::staticClassInfo());
    ui::ClassBuilder<xbLabelEditRefer> b(*ci);
    b.creatable();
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
        .boolean("EnabledButton", &xbLabelEditRefer::EnabledButton)
        .reference("ListDataSet", &xbLabelEditRefer::ListDataSet)
        .reference("PrevControl", &xbLabelEditRefer::PrevControl)
        .event("OnSelect", &xbLabelEditRefer::OnSelect)
        .event("OnCancel", &xbLabelEditRefer::OnCancel)
        .event("BeforeButtonClick", &xbLabelEditRefer::BeforeButtonClick)
        .event("Activate", &xbLabelEditRefer::Activate);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
