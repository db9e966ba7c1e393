// The shell's message dialog window (TfrmDialog): one window per question, made and freed
// inside the call that asks it.
#pragma once
#include <QDialog>
#include <QFont>
#include <optional>
#include <string>
#include <vector>

#include "shell/controls/DialogSpec.h"

class QLabel;
class QScrollArea;
class QTimer;

namespace zorv {

class xbButton;
class xbPanel;

class TfrmDialog : public QDialog {
public:
  TfrmDialog();

  xbPanel* paButtons;
  xbPanel* paLeft;
  xbPanel* xbPanel1;
  QLabel* Image;
  QLabel* laText;
  std::vector<xbButton*> Buttons;

  // Icon kinds 1 information, 2 question, 3 exclamation, 4 stop; any other none.
  void SetIcon(int kind);
  // The text with back-quote pairs already turned into line breaks.
  void SetText(const std::string& text1251);
  void AddButtons(const DialogButtons& buttons);
  // Sizes the window and places the buttons, below the text or in a column at its right.
  void Arrange(bool buttonsBelow);
  // Counts down on the default button; each Tick is one second, the last clicks the button.
  void StartCountDown(int seconds);
  void Tick();
  bool ClosedByBox() const { return closedByBox_; }
  xbButton* CancelButton() const;

  // The dialog's flows; the session's modal-window slot points here while one runs.
  static int Execute(const std::vector<int>& codes, int defaultCode, int icon, const std::string& caption,
                     const std::string& text, bool buttonsBelow, bool countDown, int seconds);
  static int ExecuteEx(const std::string& caption, const std::string& text, const std::string& spec, int icon,
                       bool buttonsBelow);

protected:
  void reject() override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

private:
  // The answer of ui's message box hook for this dialog as it stands, if one answers.
  std::optional<int> AnsweredByHook(const std::string& caption, const std::string& text) const;

  bool closedByBox_ = false;
  QScrollArea* scroll_ = nullptr;  // holds laText when the text does not fit on the screen
  QTimer* timer_ = nullptr;
  xbButton* countDownButton_ = nullptr;
  std::string countDownCaption_;
  int secondsLeft_ = 0;
};

// "OK" alone as default and cancel button, the session's title, buttons below: 1, or 2 from the
// close box; 0 under a host window.
int ShowOkDialog(const std::string& text, int icon);

// The font every message dialog copies to its text; UI request 13 sets name and size.
QFont& MessageDialogFont();
void SetMessageDialogFont(const std::string& name1251, int size);

}  // namespace zorv
