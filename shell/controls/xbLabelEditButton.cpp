/*
 * Puts a button at the right end of a labelled edit and leads mouse clicks and click keys into one
 * overridable action, DoButtonClick. The button's OnClick finds the published ButtonClick method
 * by name and key releases arrive in EditKeyUp; both go on to ButtonClicked, which does nothing
 * while the button or its parent is disabled. EditKeyUp also recognises the clearing keys and
 * hands them to ClearAction, which empties either the listed fields of the bound data set or the
 * plain text. Layout shares the width between label, edit and button, and has to run again
 * whenever the button is shown or hidden.
 */
#include "shell/controls/xbLabelEditButton.h"

#include <QMouseEvent>
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/ui/keys.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/ControlVariants.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbEdit.h"
#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {
namespace {

constexpr uint16_t kF2 = 113;
constexpr uint16_t kAltDown = ui::scAlt | ui::vk::Down;

// The button at the edit's end: releasing the left button over it sends the focus into the edit.
class EditEndButton : public xbButton {
public:
  EditEndButton(ui::Component* owner, xbLabelEditButton& edit) : xbButton(owner), edit_(edit) {}

protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    bool left = e->button() == Qt::LeftButton;
    xbButton::mouseReleaseEvent(e);
    // The button has the NoFocus policy, so a click alone would leave the focus elsewhere. It
    // moves only after the base class has handled the release, and only to an inner edit able to
    // take it.
    xbEdit* inner = edit_.Edit();
    if (left && inner && !inner->hasFocus() && inner->isEnabled() && inner->isVisible()) inner->setFocus();
  }

private:
  xbLabelEditButton& edit_;
};

// Text becomes an empty string, numbers zero and booleans false rather than null; only the types
// not named here go through Clear.
void ClearField(data::Field& f) {
  using data::FieldType;
  switch (f.DataType()) {
    case FieldType::String:
    case FieldType::FixedChar:
      f.SetAsString("");
      break;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
      f.SetAsInteger(0);
      break;
    case FieldType::Float:
    case FieldType::Currency:
      f.SetAsFloat(0);
      break;
    case FieldType::Boolean:
      f.SetAsBoolean(false);
      break;
    default:
      f.Clear();
  }
}

}  // namespace

xbLabelEditButton::xbLabelEditButton(ui::Component* owner) : xbLabelEdit(owner) {
  resize(212, 21);
  button_ = new EditEndButton(this, *this);
  button_->setParentComponent(this);
  button_->SetRoundedButton(false);
  button_->setFocusPolicy(Qt::NoFocus);
  button_->EditButton = true;
  button_->resize(kButtonWidth, height());
  button_->hide();
  // Bound by name to the ButtonClick method published in staticClassInfo, so the two spellings
  // must agree.
  button_->OnClick = {this, "ButtonClick"};
  SetClickKeysAlternate("F2;Alt+Down");
  Layout();
}

xbLabelEditButton::~xbLabelEditButton() {
  // The member is emptied before the delete, so that anything called back meanwhile, such as
  // Layout or EnabledButton, finds null and not a dying button.
  xbButton* b = button_;
  button_ = nullptr;
  delete b;
}

bool xbLabelEditButton::EnabledButton() const {
  // With a null ancestor Qt looks for an explicit disable all the way up to the window, so a
  // disabled container further out counts too.
  return button_ && button_->isEnabledTo(nullptr) && (!parentWidget() || parentWidget()->isEnabled());
}

void xbLabelEditButton::SetEnabledButton(bool value) {
  if (button_) button_->setEnabled(value);
}

bool xbLabelEditButton::EnabledEdit() const {
  return edit_ && edit_->isEnabledTo(nullptr) && (!parentWidget() || parentWidget()->isEnabled());
}

void xbLabelEditButton::SetEnabledEdit(bool value) {
  if (edit_) edit_->setEnabled(value);
}

// isHidden reports only the button's own state, while isVisible is also false until the form is
// shown. Layout needs the former to reserve the room before that.
bool xbLabelEditButton::VisibleButton() const { return button_ && !button_->isHidden(); }

void xbLabelEditButton::SetVisibleButton(bool value) {
  if (button_) button_->setVisible(value);
  Layout();
}

void xbLabelEditButton::SetClickKeysAlternate(std::string text) {
  alternateText_ = std::move(text);
  alternate_.clear();
  std::vector<std::string> items;
  Split(";", alternateText_, items, true);
  for (const std::string& item : items) alternate_.push_back(base::upper1251(base::trimBlanks(item)));
  // IsClickKey searches by bisection and so needs the sorted order. Both sides are upper-cased, so
  // case does not matter: "F2;Alt+Down" is kept as ALT+DOWN, F2.
  std::sort(alternate_.begin(), alternate_.end());
  alternate_.erase(std::unique(alternate_.begin(), alternate_.end()), alternate_.end());
}

bool xbLabelEditButton::IsClickKey(uint16_t shortCut) const {
  // F2 and Alt+Down press the button even when neither ClickKey nor the alternate list names them.
  if (shortCut == ClickKey || shortCut == kF2 || shortCut == kAltDown) return true;
  std::string name = base::upper1251(ui::shortCutToText(shortCut));
  return !name.empty() && std::binary_search(alternate_.begin(), alternate_.end(), name);
}

void xbLabelEditButton::DoButtonClick(bool& cancel) {
  // Cancel is only passed on to the caller: Activate fires whatever BeforeButtonClick answered.
  FireCancellable(BeforeButtonClick, cancel, handEnter_);
  Fire(Activate);
}

void xbLabelEditButton::ButtonClicked() {
  if (!EnabledButton()) return;
  bool cancel = false;
  DoButtonClick(cancel);
}

void xbLabelEditButton::ClearAction() {
  // Clearing is writing: a read-only edit keeps its field and the fields cleared with it.
  if (edit_ && edit_->ReadOnly()) return;
  if (edit_ && edit_->isEnabled() && edit_->focusPolicy() != Qt::NoFocus && edit_->isVisible()) edit_->setFocus();
  TDataSource* source = GetDataSource();
  data::DataSet* ds = source ? source->Source.GetDataSet() : nullptr;
  // With a data set the text is not cleared directly: the fields are emptied and the edit is told
  // to show them again. An inactive set or an empty ClearFields changes nothing, yet
  // OnClearButtonClick still fires.
  if (ds) {
    if (ds->Active() && !ClearFields.empty()) {
      bool any = false;
      std::vector<std::string> items;
      Split(";", ClearFields, items, true);
      for (const std::string& item : items) {
        std::string name(base::trimLeftBlanks(item));
        data::Field* f = ds->FindField(name);
        // A name skipped here does not count in `any`, so a list of only such names causes no
        // refresh.
        if (!f && ControlVariants().ClearOnlyFieldsOfTheSet) continue;
        any = true;
        if (f) {
          if (ds->State() == data::DataSetState::Browse) ds->Edit();
          ClearField(*f);
        } else {
          // A field the set does not have is the script object's to clear; its answer is not used.
          // Without one nothing is called: a plain function of that name is no stand-in for it.
          TApolloTable* table = source->DataSet();
          if (table && table->xbsClassPointer)
            xbsCall(table->xbsClassPointer, "ds_PutValue", {XbsArg::Text(name), XbsArg::Text("")}, "%s%s");
        }
      }
      if (any) {
        if (edit_) edit_->DataChange();
        ds->Refresh();
      }
    }
  } else if (edit_) {
    edit_->clear();
  }
  Fire(OnClearButtonClick);
}

bool xbLabelEditButton::EditKeyUp(int& vk, int shift) {
  // The low byte carries the key and the shift flags are added to it: F2 without modifiers gives
  // 113.
  uint16_t shortCut = uint16_t(ui::shiftStateToShortCut(shift) | (vk & 0xFF));
  // Click keys are tested before the clearing keys, so a key set for both presses the button.
  // OnKeyboardCallRefer fires even when ButtonClicked then finds the button disabled.
  if (IsClickKey(shortCut)) {
    Fire(OnKeyboardCallRefer);
    ButtonClicked();
    return true;
  }
  bool noModifier = (shift & (ui::ssShift | ui::ssCtrl | ui::ssAlt)) == 0;
  if (edit_) {
    // Empty text counts as wholly selected, so Delete clears the fields there too. With only a
    // part selected the key goes on to xbLabelEdit.
    bool wholeSelected = edit_->text().isEmpty() || edit_->selectedText() == edit_->text();
    if (shortCut == ClearButtonClickKey || (vk == ui::vk::Delete && noModifier && wholeSelected) ||
        (vk == ui::vk::Back && noModifier && edit_->text().isEmpty())) {
      ClearAction();
      return true;
    }
  }
  return xbLabelEdit::EditKeyUp(vk, shift);
}

void xbLabelEditButton::Layout() {
  xbLabelEdit::Layout();
  if (!edit_ || !button_) return;
  int w = width();
  if (VisibleButton()) {
    button_->setGeometry(w - kButtonWidth, 0, kButtonWidth, height());
    // Edit and button share one pixel column: at width 212 without a label the edit covers 0 to
    // 195 and the button starts at 195. Raising the button keeps it on top there.
    edit_->setGeometry(LabelWidth(), 0, w - (kButtonWidth - 1) - LabelWidth(), height());
    button_->raise();
  } else {
    button_->resize(0, button_->height());
    edit_->setGeometry(LabelWidth(), 0, w - LabelWidth(), height());
  }
}

const ui::ClassInfo& xbLabelEditButton::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbLabelEditButton", &xbLabelEdit::staticClassInfo());
    ui::ClassBuilder<xbLabelEditButton> b(*ci);
    b.creatable()
        .shortCut("ClickKey", &xbLabelEditButton::ClickKey)
        .text("ClickKeysAlternate", &xbLabelEditButton::ClickKeysAlternate, &xbLabelEditButton::SetClickKeysAlternate)
        .shortCut("ClearButtonClickKey", &xbLabelEditButton::ClearButtonClickKey)
        .text("ClearFields", &xbLabelEditButton::ClearFields)
        .boolean("EnabledEdit", &xbLabelEditButton::EnabledEdit, &xbLabelEditButton::SetEnabledEdit)
        .boolean("EnabledButton", &xbLabelEditButton::EnabledButton, &xbLabelEditButton::SetEnabledButton)
        .boolean("VisibleButton", [](const xbLabelEditButton& c) { return c.VisibleButton(); },
                 [](xbLabelEditButton& c, bool v) { c.SetVisibleButton(v); })
        .event("Activate", &xbLabelEditButton::Activate)
        .event("BeforeButtonClick", &xbLabelEditButton::BeforeButtonClick)
        .event("OnClearButtonClick", &xbLabelEditButton::OnClearButtonClick)
        .event("OnKeyboardCallRefer", &xbLabelEditButton::OnKeyboardCallRefer)
        .method("ButtonClick", [](xbLabelEditButton& c, ui::EventArgs&) { c.ButtonClicked(); });
    return ci;
  }();
  return *info;
}

}  // namespace zorv
