/*
 * Joins a line edit and two tool buttons into one control that reports first through a
 * std::function, then through an event handler. Clicks and F2 meet in ButtonClicked, text changes
 * come from the edit's own signal, and the event filter on ctrlEdit watches keys and focus. Losing
 * the focus to a widget outside the frame runs Validate, and a refusal sends the focus back.
 * LayoutParts places the children and has to run after a change of size or of the second button's
 * visibility.
 */
#include "shell/controls/zco/zcoFrameEditButton.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/ui/controls.h"

namespace zorv {

std::function<void(QWidget&)>& ZcoColourSchemeHook() {
  static std::function<void(QWidget&)> hook;
  return hook;
}

void ApplyColourScheme(QWidget& widget) {
  if (auto& hook = ZcoColourSchemeHook()) hook(widget);
}

TNVFrameEditButton::TNVFrameEditButton(ui::Component* owner, QWidget* parent)
    : QFrame(parent), ui::Component(owner), color_(ui::clWindow) {
  resize(149, 18);
  ctrlEdit = new QLineEdit(this);
  ctrlEdit->setObjectName("ctrlEdit");
  ctrlButton = new QToolButton(this);
  ctrlButton->setObjectName("ctrlButton");
  ctrlButton2 = new QToolButton(this);
  ctrlButton2->setObjectName("ctrlButton2");
  for (QToolButton* b : {ctrlButton, ctrlButton2}) {
    b->setText("...");
    b->setFocusPolicy(Qt::NoFocus);
  }
  // Hidden before LayoutParts runs below, since the edit's width depends on it.
  ctrlButton2->hide();
  setFocusProxy(ctrlEdit);
  setFocusPolicy(Qt::StrongFocus);
  ctrlEdit->installEventFilter(this);
  connect(ctrlButton, &QToolButton::clicked, this, [this] { ButtonClicked(1); });
  connect(ctrlButton2, &QToolButton::clicked, this, [this] { ButtonClicked(2); });
  // The signal also comes for SetText, so OnChange runs for text set by code as well as typed
  // text, though not when the new text equals the old.
  connect(ctrlEdit, &QLineEdit::textChanged, this, [this] {
    if (OnChange) OnChange();
    ui::EventArgs args;
    args.sender = this;
    ui::fireEvent(OnChangeEvent, args);
  });
  LayoutParts();
  ApplyColourScheme(*this);
}

TNVFrameEditButton::~TNVFrameEditButton() { destroyComponents(); }

std::string TNVFrameEditButton::GetText() const { return base::fromQString(ctrlEdit->text()); }

void TNVFrameEditButton::SetText(const std::string& text) {
  ctrlEdit->setText(base::toQString(text));
}

void TNVFrameEditButton::SetColor(ui::Color color) {
  color_ = color;
  QPalette p = ctrlEdit->palette();
  p.setColor(QPalette::Base, ui::toQColor(color));
  ctrlEdit->setPalette(p);
}

void TNVFrameEditButton::SetReadOnly(bool flag) { ctrlEdit->setReadOnly(flag); }

void TNVFrameEditButton::SetButton2Visible(bool flag) {
  ctrlButton2->setVisible(flag);
  LayoutParts();
}

void TNVFrameEditButton::SetEnabled(bool flag) {
  ctrlEdit->setEnabled(flag);
  ctrlButton->setEnabled(flag);
  ctrlButton2->setEnabled(flag);
  setEnabled(flag);
}

void TNVFrameEditButton::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  LayoutParts();
}

void TNVFrameEditButton::LayoutParts() {
  // Buttons keep their place at the right edge (130 and 111 of 149); the edit ends one pixel
  // before the leftmost visible button.
  const int w = width(), h = height();
  ctrlButton->setGeometry(w - 19, 0, 18, h);
  ctrlButton2->setGeometry(w - 38, 0, 18, h);
  // isHidden tells the explicit hide state; isVisible would be false for both buttons until the
  // window shows. At width 149 the edit gets 129 pixels with one button and 110 with two.
  const int left = ctrlButton2->isHidden() ? ctrlButton->x() : ctrlButton2->x();
  ctrlEdit->setGeometry(0, 0, std::max(0, left - 1), h);
}

void TNVFrameEditButton::ButtonClicked(int index) {
  if (OnButtonClick) OnButtonClick(index);
  ui::EventArgs args;
  args.sender = this;
  args.index = index;
  ui::fireEvent(OnButtonClickEvent, args);
}

// The event handler is asked only when the callback has not cancelled already; with neither set
// the focus may leave.
bool TNVFrameEditButton::Validate() {
  if (!OnValidation && !OnValidationEvent.assigned()) return true;
  bool cancel = false;
  if (OnValidation) OnValidation(cancel);
  if (!cancel && OnValidationEvent.assigned()) {
    ui::EventArgs args;
    args.sender = this;
    ui::fireEvent(OnValidationEvent, args);
    cancel = args.cancel;
  }
  return !cancel;
}

bool TNVFrameEditButton::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ctrlEdit) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
        // F2 is swallowed even with the button disabled, so it does not reach the edit.
        if (ctrlButton->isEnabled()) ButtonClicked(1);
        return true;
      }
      // Cleared again on entry, so after the edit is left the flag tells whether Tab or Backtab
      // was pressed during that stay.
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) tabFlag_ = true;
    } else if (event->type() == QEvent::FocusIn) {
      tabFlag_ = false;
    } else if (event->type() == QEvent::FocusOut && !validating_) {
      QWidget* next = QApplication::focusWidget();
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Leaving the frame (not a pop-up or another window taking the focus for a while, nor the
      // frame's form going out of sight: it is closing, and nothing can keep the focus there).
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && ctrlEdit->isVisible() &&
          (!next || !isAncestorOf(next))) {
        // A handler may open a message box, which moves the focus again; the flag keeps a second
        // FocusOut from starting another check.
        validating_ = true;
        const bool ok = Validate();
        validating_ = false;
        // The focus change is still under way here, so the return waits for the event loop; with
        // ctrlEdit as context the call is dropped if the edit is destroyed first.
        if (!ok) QTimer::singleShot(0, ctrlEdit, [edit = ctrlEdit] { edit->setFocus(Qt::OtherFocusReason); });
      }
    }
  }
  return QFrame::eventFilter(watched, event);
}

const ui::ClassInfo& TNVFrameEditButton::staticClassInfo() {
  // Built on the first call and kept for the life of the process, so references to it stay valid.
  static ui::ClassInfo* info = [] {
    auto* ip = new ui::ClassInfo("TNVFrameEditButton", &ui::Component::staticClassInfo());
    ui::ClassInfo& i = *ip;
    ui::ClassBuilder<TNVFrameEditButton> b(i);
    ui::publishControlProperties(b);
    b.colour("Color", &TNVFrameEditButton::color_);
    b.text("Text", [](const TNVFrameEditButton& e) { return e.GetText(); },
           [](TNVFrameEditButton& e, std::string v) { e.SetText(v); });
    b.event("OnButtonClick", &TNVFrameEditButton::OnButtonClickEvent)
        .event("OnChange", &TNVFrameEditButton::OnChangeEvent)
        .event("OnValidation", &TNVFrameEditButton::OnValidationEvent);
    return ip;
  }();
  return *info;
}

const ui::ClassInfo& TNVEditButton::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ip = new ui::ClassInfo("TNVEditButton", &TNVFrameEditButton::staticClassInfo());
    ui::ClassInfo& i = *ip;
    ui::ClassBuilder<TNVEditButton>(i).creatable();
    return ip;
  }();
  return *info;
}

}  // namespace zorv
