// The number edit with a calculator (xbLabelEditCalc): its click keys open the calculator window
// beside the field, without waiting; the value comes back with Tab or when the window closes.
#pragma once
#include <functional>

#include "shell/controls/xbLabelEditButton.h"

namespace zorv {

class xbLabelEditCalc : public xbLabelEditButton {
  ZORV_UI_PUBLISHED(xbLabelEditCalc)
public:
  explicit xbLabelEditCalc(ui::Component* owner = nullptr);
  ~xbLabelEditCalc() override;

  // Never shown: the calculator opens by the keys only.
  bool VisibleButton() const override { return false; }
  void SetVisibleButton(bool) override {}
  void DoButtonClick(bool& cancel) override;
  // The calculator's value into the field (floats as they are, other numbers rounded half to
  // even) or the text, then OnSelect.
  void TakeValue(double value);

  ui::EventHandler OnSelect;

private:
  void CalculatorClosed(int modalResult);
  void Detach();
  std::function<void(int)> savedClose_;
  bool attached_ = false;
};

}  // namespace zorv
