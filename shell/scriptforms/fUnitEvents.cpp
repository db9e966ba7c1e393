// The event forwarders of the run-time form: each turns an event of a component (or of the form)
// into a call of the script object's method named after the component and the event.
#include <QApplication>
#include <QPointer>

#include "platform/base/codepage.h"
#include "platform/ui/keys.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbPopupButton.h"
#include "shell/scriptforms/fUnit.h"
#include "shell/scriptforms/fUnitMethods.h"

namespace zorv {
namespace {

using Args = ui::EventArgs;

std::string SenderName(const Args& a) {
  auto* c = dynamic_cast<ui::Component*>(a.sender);
  return c ? c->name() : std::string();
}

int32_t ShiftBits(const Args& a) { return ui::shiftStateToShortCut(a.shift); }

void Call(TfrmUnit& f, const std::string& method, const std::vector<XbsArg>& args = {},
          const std::vector<void*>& refs = {}) {
  intptr_t result = 0;
  f.CallFormMethod(method, args, refs, {}, result);
}

// Key down and up: the key by reference, written back (16 bits), so a script may swallow it.
void ForwardKey(TfrmUnit& f, Args& a, const std::string& method) {
  uint16_t key = uint16_t(a.key);
  Call(f, method, {XbsArg::Word(key), XbsArg::Int(ShiftBits(a))}, {&key, nullptr});
  a.key = key;
}

void ForwardMouse(TfrmUnit& f, Args& a, const std::string& method) {
  Call(f, method, {XbsArg::Int(a.button), XbsArg::Int(ShiftBits(a)), XbsArg::Int(a.x), XbsArg::Int(a.y)});
}

// A "pb" cell set to false first; the event's Cancel becomes the script's answer.
void ForwardCancel(TfrmUnit& f, Args& a, const std::string& method, bool withHandEnter) {
  a.cancel = false;
  int32_t cell = 0;
  std::vector<XbsArg> args{XbsArg::Bool(false)};
  if (withHandEnter) args.push_back(XbsArg::Bool(a.flag));
  Call(f, method, args, {&cell});
  a.cancel = cell != 0;
}

void xbMouseUp(TfrmUnit& f, Args& a) {
  std::string name = SenderName(a);
  if (f.ClickPending) {
    if (f.ScriptHasMethod(name + "_Click")) Call(f, name + "_Click");
    if (!f.ForwardMouseUp)
      if (auto* control = dynamic_cast<xbControl*>(a.sender)) control->OnMouseUp = {};
    f.ClickPending = false;
  }
  if (f.ForwardMouseUp) ForwardMouse(f, a, name + "_MouseUp");
  f.ForwardMouseUp = true;
}

// A button's click reaches the script from its mouse-up: disabled meanwhile, so a second click
// cannot start the script method again while it runs.
void xbClick(TfrmUnit& f, Args& a) {
  auto* button = dynamic_cast<xbButton*>(a.sender);
  if (!button) return Call(f, SenderName(a) + "_Click");
  QPointer<TfrmUnit> form(&f);
  QPointer<xbButton> alive(button);
  f.ClickPending = true;
  f.ForwardMouseUp = button->OnMouseUp.assigned();
  if (!f.ForwardMouseUp) {
    bool popup = dynamic_cast<xbPopupButton*>(button) != nullptr;
    button->OnMouseUp = {&f, "xbMouseUp"};
    if (!popup) {
      button->setEnabled(false);
      button->setProperty(kClickHeld, true);
    }
    Args up;
    up.sender = button;
    up.button = ui::mbLeft;
    xbMouseUp(f, up);
    if (!form || !alive) return;
    if (!popup) {
      // Enabled again, unless the script disabled it meanwhile (a posted document's "Провести").
      const QVariant wanted = button->property(kEnabledAfterClick);
      button->setProperty(kClickHeld, QVariant());
      button->setProperty(kEnabledAfterClick, QVariant());
      button->setEnabled(!wanted.isValid() || wanted.toBool());
      // The focus comes back to the button unless the script put it into another window (a window
      // it opened): that one stays in front.
      QWidget* focused = QApplication::focusWidget();
      bool stayed = !focused || focused == button || f.isAncestorOf(focused);
      if (stayed && f.isActiveWindow() && button->isVisible() && button->focusPolicy() != Qt::NoFocus)
        button->setFocus();
    }
  }
  if (!form || !alive || !f.UseInterfaces) return;
  std::string upper = base::upper1251(button->name());
  if ((upper == "BTNOK" && button->ModalResult == 1) || (upper == "BTNCANCEL" && button->ModalResult == 2)) {
    f.CloseReason = upper == "BTNOK" ? 0 : 1;
    Args esc;
    esc.sender = f.actEsc;
    ui::fireEvent(ui::EventHandler{&f, "actEscExecute"}, esc);
  }
}

// Events whose script method receives the form object only.
const char* const kSenderOnly[] = {
    // controls
    "DblClick", "Enter", "Exit", "MouseEnter", "MouseLeave", "Change", "CloseUp", "DropDown", "Select", "Cancel",
    "Show", "Resize", "Hide", "ColEnter", "ColExit", "EditButtonClick", "Activate", "Popup", "StateChange",
    "UpdateData", "Close", "FolderChange", "SelectionChange", "TypeChange", "KeyboardCallRefer",
    "ClearButtonClick", "ContextPopup", "ColumnMoved", "DataChange", "ClickCheck", "RebuildTree",
    // data sets
    "AfterCancel", "AfterClose", "AfterDelete", "AfterEdit", "AfterInsert", "AfterOpen", "AfterPost",
    "AfterScroll", "AfterRefresh", "BeforeRefresh", "BeforeCancel", "BeforeClose", "BeforeDelete", "BeforeEdit",
    "BeforeInsert", "BeforeOpen", "BeforePost", "BeforeScroll", "CalcFields", "NewRecord", "DeleteError",
    "EditError", "PostError", "FilterRecord", "CanClose",
    // tree views
    "Collapsed", "Expanded", "Deletion", "GetSelectedIndex", "Collapsing", "Expanding", "Editing", "Edited",
    "Compare", "CreateNodeClass", "CustomDraw", "CustomDrawItem", "Changing", "EditingNode", "EditNode",
    // the header's sections
    "SectionTrack", "SectionResize"};

// Form events whose script method receives the form object only (their own values are not passed).
const char* const kFormSenderOnly[] = {"Activate",    "Click",          "DblClick",         "Deactivate",
                                       "Hide",        "Paint",          "Resize",           "Show",
                                       "MouseDown",   "MouseUp",        "MouseMove",        "MouseWheel",
                                       "MouseWheelDown", "MouseWheelUp", "ContextPopup",     "ConstrainedResize",
                                       "CanResize",   "ShortCut"};

}  // namespace

void PublishForwarders(ui::ClassBuilder<TfrmUnit>& b) {
  b.method("xbKeyDown", [](TfrmUnit& f, Args& a) { ForwardKey(f, a, SenderName(a) + "_KeyDown"); })
      .method("xbKeyUp", [](TfrmUnit& f, Args& a) { ForwardKey(f, a, SenderName(a) + "_KeyUp"); })
      .method("xbKeyPress",
              [](TfrmUnit& f, Args& a) { Call(f, SenderName(a) + "_KeyPress", {XbsArg::Text(a.text.substr(0, 1))}); })
      .method("xbMouseDown", [](TfrmUnit& f, Args& a) { ForwardMouse(f, a, SenderName(a) + "_MouseDown"); })
      .method("xbMouseMove",
              [](TfrmUnit& f, Args& a) {
                Call(f, SenderName(a) + "_MouseMove", {XbsArg::Int(ShiftBits(a)), XbsArg::Int(a.x), XbsArg::Int(a.y)});
              })
      .method("xbMouseUp", xbMouseUp)
      .method("xbClick", xbClick)
      .method("xbCellClick",
              [](TfrmUnit& f, Args& a) {
                auto* column = dynamic_cast<ui::CollectionItem*>(a.item);
                Call(f, SenderName(a) + "_CellClick", {XbsArg::Int(column ? column->id() : 0)});
              })
      .method("xbTitleClick", [](TfrmUnit& f, Args& a) { Call(f, SenderName(a) + "_TitleClick"); })
      .method("xbBeforeButtonClick",
              [](TfrmUnit& f, Args& a) { ForwardCancel(f, a, SenderName(a) + "_BeforeButtonClick", true); })
      .method("xbBeforeExit", [](TfrmUnit& f, Args& a) { ForwardCancel(f, a, SenderName(a) + "_BeforeExit", false); })
      // An edit with buttons: which button (1 the first, F2; 2 the second), and its exit check.
      .method("xbButtonClick",
              [](TfrmUnit& f, Args& a) { Call(f, SenderName(a) + "_ButtonClick", {XbsArg::Int(a.index)}); })
      .method("xbValidation", [](TfrmUnit& f, Args& a) { ForwardCancel(f, a, SenderName(a) + "_Validation", false); })
      .method("xbBeforeSort",
              [](TfrmUnit& f, Args& a) { Call(f, SenderName(a) + "_BeforeSort", {XbsArg::Text(a.text)}); })
      .method("xbAfterSort",
              [](TfrmUnit& f, Args& a) { Call(f, SenderName(a) + "_AfterSort", {XbsArg::Text(a.text)}); });
  for (const char* event : kSenderOnly) {
    std::string suffix = std::string("_") + event;
    b.method(std::string("xb") + event, [suffix](TfrmUnit& f, Args& a) { Call(f, SenderName(a) + suffix); });
  }
  b.method("xbFormKeyDown", [](TfrmUnit& f, Args& a) { ForwardKey(f, a, "Form_KeyDown"); })
      .method("xbFormKeyUp", [](TfrmUnit& f, Args& a) { ForwardKey(f, a, "Form_KeyUp"); })
      .method("xbFormKeyPress",
              [](TfrmUnit& f, Args& a) { Call(f, "Form_KeyPress", {XbsArg::Text(a.text.substr(0, 1))}); })
      .method("xbFormDestroy", [](TfrmUnit&, Args&) {})
      .method("xbFormInnerEvent", [](TfrmUnit& f, Args& a) {
        int32_t command = a.index;
        a.result = f.xbFormInnerEvent(command);
        a.index = command;
      });
  for (const char* event : kFormSenderOnly) {
    std::string method = std::string("Form_") + event;
    b.method(std::string("xbForm") + event, [method](TfrmUnit& f, Args&) { Call(f, method); });
  }
}

}  // namespace zorv
