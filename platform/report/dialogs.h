// The window of a dialog page while a report is prepared: the page's controls as child widgets,
// a button's script and modal result, and the modal result a script may set before it is shown.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

namespace zorv::report {

class TfrEngine;
class TfrPage;
class TfrView;

// Runs a control's event script with the control as the current object. An error is shown in a
// box (nothing may leave a slot of the event loop) and the answer is false.
bool RunControlScript(TfrEngine& engine, TfrView& control, const std::vector<std::string>& script);

class TfrDialogForm : public QDialog {
public:
  // Creates the controls' windows. `engine` runs the buttons' scripts.
  TfrDialogForm(TfrPage& page, TfrEngine& engine, QWidget* parent);
  ~TfrDialogForm() override;

  TfrPage& Page() const { return page_; }
  // The modal result a script set (ModalResult := mrOk); 0 while none.
  int ScriptModalResult = 0;
  // The page's activation handler: runs its activation script.
  std::function<void(TfrPage* sender)> OnActivate;
  // Shows the window modally; a result the script set already is the answer without showing it.
  int ShowModal();
  // Copies what the user entered into the controls' objects.
  void ReadControls();

private:
  void CreateControls(TfrEngine& engine);
  void ForgetWidgets();
  TfrPage& page_;
};

}  // namespace zorv::report
