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
  int64_t Alignment = 1;  // taRightJustify: the button left of the caption
  bool Ctl3D = true;

protected:
  void paintEvent(QPaintEvent* e) override;
};

}  // namespace zorv
