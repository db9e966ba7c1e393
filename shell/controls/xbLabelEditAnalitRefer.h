// The analytic-account reference edit (xbLabelEditAnalitRefer): the reference edit whose code is
// made of segments laid out by a mask only the script knows. Every typed key is the script's to
// accept at its position (grMaskCorrectInput); the edit then overwrites or appends, never inserts.
// The button runs the script's structured choice and the exit asks the script to check the code.
#pragma once
#include <optional>
#include <string>

#include "shell/controls/xbLabelEditRefer.h"

namespace zorv {

class xbLabelEditAnalitRefer : public xbLabelEditRefer {
  ZORV_UI_PUBLISHED(xbLabelEditAnalitRefer)
public:
  explicit xbLabelEditAnalitRefer(ui::Component* owner = nullptr);
  ~xbLabelEditAnalitRefer() override;

  std::string InitMask;
  bool MakeChecking = true;
  bool ForOperTProvodka = false;  // typing is not the script's to control
  // This class's own slot; the inherited one fires only in the plain reference action.
  ui::EventHandler BeforeButtonClickAnalit;

  const std::string& grSchet() const { return grSchet_; }
  // Stores the account and shows the script's corrected code (posted when the edit is bound).
  void SetgrSchet(std::string account);
  // Opens the script's reference: hand entry ("0") when `handEntry`, else as from the button.
  void RunfrmRefer(bool handEntry);

  void DoButtonClick(bool& cancel) override;
  void Left() override;
  // One typed key through the script's mask (Backspace and "." erase); the key itself never
  // reaches the edit. False when the key is not one this handling takes.
  bool MaskKey(char key);

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  bool AcceptsAt(const std::string& text, char key, int position);
  // Puts the script's corrected code into the edit, through the data set when it is bound.
  void TakeCorrectCode();
  // A code the script refused on leaving does not stay in the record: the field gets back what
  // it held when the edit was entered, and the edit shows it.
  void TakeBackRefused(const std::string& refused);

  std::string grSchet_;
  std::optional<std::string> entered_;  // the bound field's value when the edit was entered
};

}  // namespace zorv
