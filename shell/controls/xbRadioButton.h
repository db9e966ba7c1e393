// The shell's radio button (xbRadioButton): the platform's, in the colour scheme.
#pragma once
#include <QRadioButton>

#include "shell/controls/xbControl.h"

namespace zorv {

class xbRadioButton : public xbWidget<QRadioButton> {
  ZORV_UI_PUBLISHED(xbRadioButton)
public:
  explicit xbRadioButton(ui::Component* owner = nullptr);
  ui::Color ColorBorder = ui::clWindowText, ColorFocused = ui::clWindow;
};

}  // namespace zorv
