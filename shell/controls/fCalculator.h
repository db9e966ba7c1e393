// The calculator window (TfrmCalculator): a keypad and display, eight registers and a key help
// panel; one per process. Scripts run it modally (ShowCalculatorDialog); the calculator edit and
// the run-time form's calculator key attach it to a control and leave it open.
#pragma once
#include <QPointer>
#include <functional>
#include <string>

#include "shell/controls/CalcEngine.h"
#include "shell/core/Z5Form.h"

class QGroupBox;
class QLabel;
class QTableWidget;
class QTimer;

namespace zorv {

class xbButton;

class TfrmCalculator : public TZ5Form {
public:
  explicit TfrmCalculator(QWidget* owner = nullptr);
  ~TfrmCalculator() override;

  // The window that exists, or null.
  static TfrmCalculator* Current();
  // The existing window, or a new one owned by `owner`.
  static TfrmCalculator* Obtain(QWidget* owner);

  double Value() const { return engine_.Value(); }
  // The display shows an error (a division by zero, an overflow): there is no value to hand on.
  bool Error() const { return engine_.Error(); }
  void SetValue(double value);
  std::string DisplayText() const { return engine_.Display(); }
  // Runs the keypad's key: see CalcEngine::Key.
  bool PressKey(char key);

  bool HelpShown() const { return helpShown_; }
  void ShowHelp(bool shown);
  int CurrentRegister() const;
  std::string RegisterValue(int row) const;

  // The control whose value the calculator serves (null when none) and the window it lies in.
  void SetAssociatedControl(QWidget* control);
  QWidget* AssociatedControl() const { return associated_; }
  // Called by Tab with the value as text.
  std::function<void(const std::string& value)> OnCalcSelect;
  // The close handler: the modal result the window closed with.
  std::function<void(int modalResult)> OnClose;
  // The window's modal result: QDialog::Accepted for OK.
  int ModalResult() const { return result(); }

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

private:
  // The window's keys, seen before the keypad's; true when taken.
  bool WindowKey(int key, Qt::KeyboardModifiers modifiers);
  void UpdateDisplay();
  void Closed(int r);

  CalcEngine engine_;
  QLabel* display_ = nullptr;
  QWidget* keypad_ = nullptr;
  xbButton* btnOk_ = nullptr;
  QGroupBox* gbShortHelp_ = nullptr;
  QTableWidget* vleRegisters_ = nullptr;
  QTableWidget* vleShortHelp_ = nullptr;
  QTimer* caretTimer_ = nullptr;
  QPointer<QWidget> associated_;
  bool helpShown_ = true, caretOn_ = false, closed_ = false;
};

// Shows the calculator modally on `value`; on OK `value` receives the result and the answer is true.
bool ShowCalculatorDialog(double& value);

}  // namespace zorv
