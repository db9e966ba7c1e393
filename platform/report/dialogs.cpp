/*
 * Builds a live window from a dialog page's control objects and runs their scripts. The
 * constructor makes a child widget for each control and connects its event; the event leads to
 * RunControlScript, which makes the control current for the run. ReadControls copies the entered
 * values back and has to come before the form is destroyed, because destruction clears the widget
 * pointers.
 */
#include "platform/report/dialogs.h"

#include <QPushButton>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/report/engine.h"
#include "platform/report/text.h"
#include "platform/ui/dialogs.h"

namespace zorv::report {

bool RunControlScript(TfrEngine& engine, TfrView& control, const std::vector<std::string>& script) {
  CurrentState& current = frCurrent();
  // Put back after a normal run and after a caught error alike, so a script started inside another
  // leaves the outer one its current object.
  TfrView* previous = current.view;
  current.view = &control;
  bool done = true;
  try {
    if (!script.empty()) engine.RunObjectScript(script, control.Name);
  } catch (const std::exception& e) {
    done = false;
    ui::MessageBoxParams box;
    box.caption = W("Ошибка");
    box.text = e.what();
    box.icon = ui::MessageIcon::Error;
    ui::messageBox(box);
  }
  current.view = previous;
  return done;
}

TfrDialogForm::TfrDialogForm(TfrPage& page, TfrEngine& engine, QWidget* parent) : QDialog(parent), page_(page) {
  setWindowTitle(base::toQString(page.Caption));
  resize(page.Width, page.Height);
  // A constructor that throws gets no destructor call, so the clearing done by ~TfrDialogForm is
  // needed here too.
  try {
    CreateControls(engine);
  } catch (...) {
    // The windows made so far go with the dialog: no control may keep a pointer to one.
    ForgetWidgets();
    throw;
  }
}

void TfrDialogForm::CreateControls(TfrEngine& engine) {
  for (const auto& object : page_.Objects) {
    auto* control = dynamic_cast<TfrControl*>(object.get());
    if (!control) continue;
    QWidget* widget = control->CreateWidget(this);
    widget->setGeometry(control->x, control->y, control->dx, control->dy);
    widget->setEnabled(control->Enabled);
    widget->setVisible(control->Visible);
    if (auto* button = dynamic_cast<TfrButtonControl*>(control)) {
      connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this, [this, button, &engine] {
        // An empty script counts as success, so a plain button still closes the window; a failed
        // script keeps it open whatever ModalResult says.
        if (RunControlScript(engine, *button, button->Script) && button->ModalResult != ui::mrNone)
          done(button->ModalResult);
      });
    } else {
      control->ConnectEvent([control, &engine] {
        if (!control->Script.empty()) RunControlScript(engine, *control, control->Script);
      });
    }
  }
}

TfrDialogForm::~TfrDialogForm() { ForgetWidgets(); }

void TfrDialogForm::ForgetWidgets() {
  for (const auto& object : page_.Objects)
    if (auto* control = dynamic_cast<TfrControl*>(object.get())) control->Widget = nullptr;
}

int TfrDialogForm::ShowModal() {
  if (ScriptModalResult != ui::mrNone) {
    setResult(ScriptModalResult);
    return ScriptModalResult;
  }
  return ui::runModal(*this);
}

void TfrDialogForm::ReadControls() {
  for (const auto& object : page_.Objects)
    if (auto* control = dynamic_cast<TfrControl*>(object.get())) control->ReadWidget();
}

}  // namespace zorv::report
