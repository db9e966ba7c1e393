/*
 * Handles an edit whose code is filled in place under a mask, with the linked script object as
 * judge. Key presses are caught in eventFilter before the inner edit sees them, and typed
 * characters go through MaskKey, which asks the script about positions and rewrites the text
 * itself. When the edit is left with MakeChecking on, Left has the script check the code, then
 * takes the corrected one, returns the focus, or puts back the value remembered in entered_ on
 * entry.
 */
#include "shell/controls/xbLabelEditAnalitRefer.h"

#include <QKeyEvent>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/xbEdit.h"
#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"

namespace zorv {

xbLabelEditAnalitRefer::xbLabelEditAnalitRefer(ui::Component* owner) : xbLabelEditRefer(owner) {
  SetEnabledEdit(false);
  if (edit_) edit_->installEventFilter(this);
}

xbLabelEditAnalitRefer::~xbLabelEditAnalitRefer() {
  if (edit_) edit_->removeEventFilter(this);
}

bool xbLabelEditAnalitRefer::AcceptsAt(const std::string& text, char key, int position) {
  return xbsCall(GetScriptObject(), "grMaskCorrectInput",
                 {XbsArg::Text(InitMask), XbsArg::Text(text), XbsArg::Text(std::string(1, key)), XbsArg::Int(position)},
                 "%s%s%s%i") != 0;
}

bool xbLabelEditAnalitRefer::MaskKey(char key) {
  if (!edit_) return false;
  std::string text = GetText();
  int caret = edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
  bool erase = key == '\b' || key == '.';
  // Positions sent to the script count from 1. With the caret at 3, erasing asks about position 3,
  // the character before the caret, and typing asks about 4, the one after it. A refused key is
  // still reported as handled.
  if (!AcceptsAt(text, key, erase ? caret : caret + 1)) return true;
  int step = 0;
  if (erase) {
    if (caret >= 1) {
      // A blank replaces the erased character instead of closing the gap, so later characters keep
      // their mask positions: "12.34" with the caret at 2 becomes "1 .34".
      text[size_t(caret - 1)] = ' ';
      step = -1;
    }
  } else {
    if (caret < int(text.size())) text[size_t(caret)] = key;
    else text += key;
    step = 1;
  }
  if (step == 0) return true;
  // With "12.34", typing at caret 1 moves it to 2 and asks about position 3, the dot; if that is
  // refused, the caret goes on to 3. Erasing at caret 4 moves it to 3, asks about the same dot and
  // goes on to 2.
  caret += step;
  // A position the mask does not take for this key (a separator) is jumped over.
  if (!AcceptsAt(text, key, caret + step + (erase ? 1 : 0))) caret += step;
  SetText(text);
  edit_->deselect();
  edit_->setCursorPosition(std::clamp(caret, 0, int(text.size())));
  return true;
}

bool xbLabelEditAnalitRefer::eventFilter(QObject* watched, QEvent* e) {
  if (watched == edit_ && e->type() == QEvent::FocusIn) {
    // A window or menu giving the focus back is no entering.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
    data::Field* field = edit_->Field();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
      entered_ = field ? std::optional(field->AsString()) : std::nullopt;
  }
  if (watched != edit_ || e->type() != QEvent::KeyPress) return xbLabelEditRefer::eventFilter(watched, e);
  auto* key = static_cast<QKeyEvent*>(e);
  bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  // Tested ahead of ForOperTProvodka and the modifiers, so Delete is consumed in those cases too.
  if (key->key() == Qt::Key_Delete) {
    // The edit's own key-down handling runs; the field never deletes with Delete.
    int vk = ui::vkOf(*key);
    EditKeyDown(vk, ui::shiftStateOf(key->modifiers()));
    return true;
  }
  if (ForOperTProvodka || !plain) return false;
  std::string typed = key->key() == Qt::Key_Backspace ? std::string("\b") : TextOf(key->text());
  // Without the unsigned cast a byte of 0x80 or more could be negative and pass for a control
  // character.
  if (typed.size() != 1 || (typed[0] != '\b' && uint8_t(typed[0]) < 0x20)) return false;
  int vk = ui::vkOf(*key);
  if (!EditKeyDown(vk, ui::shiftStateOf(key->modifiers()))) return true;
  // The press is consumed here and never reaches the inner edit, whose key-press event would
  // otherwise be forwarded, so the handler is fired directly.
  if (OnKeyPress.assigned()) {
    ui::EventArgs a;
    a.sender = this;
    a.text = typed;
    ui::fireEvent(OnKeyPress, a);
  }
  MaskKey(typed[0]);
  return true;
}

void xbLabelEditAnalitRefer::TakeCorrectCode() {
  std::string code = xbsCallText(GetScriptObject(), "GetCorrectAnalit");
  TDataSource* source = GetDataSource();
  data::DataSet* ds = source ? source->Source.GetDataSet() : nullptr;
  bool bound = ds && edit_ && edit_->Field();
  if (bound && ds->State() == data::DataSetState::Browse) ds->Edit();
  SetText(code);
  if (bound && edit_) edit_->Field()->SetAsString(code);
  if (bound && (ds->State() == data::DataSetState::Edit || ds->State() == data::DataSetState::Insert)) ds->Post();
}

void xbLabelEditAnalitRefer::SetgrSchet(std::string account) {
  grSchet_ = std::move(account);
  TakeCorrectCode();
}

void xbLabelEditAnalitRefer::RunfrmRefer(bool handEntry) {
  if (!OnScriptForm(this) || !IsHarbourRefer) return;
  // As the reference edit calls it, without touching the reference-running flag.
  bool running = ReferenceRunning();
  // Holds the flag only for the duration of the call; DoButtonClick passes it to the
  // BeforeButtonClick handler.
  handEnter_ = handEntry;
  RunReferFromShell(handEntry);
  handEnter_ = false;
  ReferenceRunning() = running;
}

void xbLabelEditAnalitRefer::DoButtonClick(bool& cancel) {
  if (ReferenceRunning()) return;
  FireCancellable(BeforeButtonClickAnalit, cancel, handEnter_);
  if (cancel) return;
  Fire(Activate);
  if (!MakeChecking) return xbLabelEditRefer::DoButtonClick(cancel);
  int32_t object = GetScriptObject();
  xbsCall(object, "RunAnalitStructForm");
  if (xbsCall(object, "CheckPressedButton") == 1) SetText(xbsCallText(object, "GetCorrectAnalit"));
}

void xbLabelEditAnalitRefer::TakeBackRefused(const std::string& refused) {
  data::Field* field = edit_ ? edit_->Field() : nullptr;
  data::DataSet* ds = field ? field->GetDataSet() : nullptr;
  if (!ds || !entered_) return;
  // Only the refused text itself: a code the script wrote during its check stays.
  if (base::trimmedRight(field->AsString()) != base::trimmedRight(refused)) return;
  // Entered as "10" and refused as "99", the field goes back to "10", but only while the data set
  // is in edit or insert state.
  if (field->AsString() != *entered_ &&
      (ds->State() == data::DataSetState::Edit || ds->State() == data::DataSetState::Insert))
    field->SetAsString(*entered_);
  edit_->Link().Reset();
}

void xbLabelEditAnalitRefer::Left() {
  if (!MakeChecking) return xbLabelEditRefer::Left();
  int32_t object = GetScriptObject();
  // Read before the check, since the script may change the text while it runs and TakeBackRefused
  // must compare with what was refused.
  const std::string checked = GetText();
  if (xbsCall(object, "CheckAnalitForCorrectInput", {XbsArg::Bool(true)}, "%b") != 1)
    return TakeBackRefused(checked);
  if (xbsCall(object, "CheckPressedButton") == 1) {
    TakeCorrectCode();
    xbLabelEditRefer::Left();
  } else if (edit_ && edit_->isEnabled()) {
    // The check passed but the button answer was not 1: the user stays in the edit and the base
    // class's leaving step is skipped.
    edit_->setFocus();
  }
}

const ui::ClassInfo& xbLabelEditAnalitRefer::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbLabelEditAnalitRefer", &xbLabelEditRefer::staticClassInfo());
    // RunfrmRefer is an action in the form of a property: writing it runs the reference with the
    // written value as the hand-entry flag, and it reads as false.
    ui::ClassBuilder<xbLabelEditAnalitRefer>(*ci)
        .creatable()
        .text("InitMask", &xbLabelEditAnalitRefer::InitMask)
        .text("grSchet", &xbLabelEditAnalitRefer::grSchet, &xbLabelEditAnalitRefer::SetgrSchet)
        .notStored()
        .boolean("MakeChecking", &xbLabelEditAnalitRefer::MakeChecking)
        .boolean(
            "RunfrmRefer", [](const xbLabelEditAnalitRefer&) { return false; },
            [](xbLabelEditAnalitRefer& c, bool v) { c.RunfrmRefer(v); })
        .notStored()
        .boolean("ForOperTProvodka", &xbLabelEditAnalitRefer::ForOperTProvodka)
        .event("BeforeButtonClick", &xbLabelEditAnalitRefer::BeforeButtonClickAnalit)
        // The object the script links to the edit (LINKCONTROL); every mask and check call goes to it.
        .integer(
            "ScriptObject", [](const xbLabelEditAnalitRefer& c) { return int64_t(c.GetScriptObject()); },
            [](xbLabelEditAnalitRefer& c, int64_t v) { c.SetScriptObject(int32_t(v)); })
        .notStored();
    return ci;
  }();
  return *info;
}

}  // namespace zorv
