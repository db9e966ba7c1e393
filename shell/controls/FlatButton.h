// The shell's flat push button (TFlatButton), its form-file class xbButton, and the panel xbPanel.
#pragma once
#include <QFrame>
#include <QWidget>
#include <cstdint>
#include <string>

#include "shell/controls/xbControl.h"

namespace zorv {

class TFlatButton : public xbWidget<QWidget> {
  ZORV_UI_PUBLISHED(TFlatButton)
public:
  enum class State { Up, Disabled, Pressed, Exclusive };
  enum TransparentModeKind : int64_t { tmAlways, tmNotFocused, tmNone };

  explicit TFlatButton(ui::Component* owner = nullptr);

  std::string Caption() const { return caption_; }
  void SetCaption(std::string caption);
  // The caption as painted: "OK" typed in any mix of Latin and Cyrillic letters shows upper-cased.
  std::string ShownCaption() const;
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel = false;
  bool Down() const { return down_; }
  void SetDown(bool value);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool value);
  bool RoundedButton() const { return rounded_; }
  void SetRoundedButton(bool value);
  int32_t ModalResult = 0;
  int64_t TransparentMode = tmNone;
  ui::Color Color = ui::rgb(235, 234, 225), ColorFocused = ui::rgb(235, 234, 225), ColorDown = ui::rgb(217, 214, 197),
            ColorBorder = ui::rgb(160, 150, 131), ColorHighLight = ui::clWhite, ColorShadow = ui::clBlack;
  bool ParentColor = true;
  State state() const { return state_; }
  // Marked as the button of an edit (the button at the right end of a labelled edit).
  bool EditButton = false;

  // The click: the form's modal result, the "bEdit" grid rule, then OnClick.
  virtual void Click();
  void click() { Click(); }
  // Enter and Esc of a window: clicks the button that acts as default or the cancel button;
  // true when the key was taken.
  static bool DialogKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers);
  // Whether Enter clicks this button now: the focused flat button, else the one marked Default.
  bool ActsAsDefault() const;

protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

private:
  void UpdateRegion();
  void NotifyGroup();
  void GroupNotified(TFlatButton& sender);

  std::string caption_;
  bool default_ = false, down_ = false, allowAllUp_ = false, rounded_ = true;
  bool pressed_ = false;  // a left press on the button waits for its release
  int groupIndex_ = 0;
  State state_ = State::Up;
};

class xbButton : public TFlatButton {
  ZORV_UI_PUBLISHED(xbButton)
public:
  explicit xbButton(ui::Component* owner = nullptr);
  ui::Color ButtonColor = ui::clBtnFace;
  bool Ctl3D = true;
  // Pixels at the right that the caption is not centred in (the pop-up button's arrow part).
  int32_t ArrowWidth = 0;
};

// The glyph of an edit's button: three points centred in the button, grey when disabled.
void PaintEditButtonGlyph(QWidget& button);

class xbPanel : public xbWidget<QFrame> {
  ZORV_UI_PUBLISHED(xbPanel)
public:
  explicit xbPanel(ui::Component* owner = nullptr);
  std::string Caption;
  ui::Color Color = ui::clBtnFace;
  bool ParentColor = false;
  int64_t BevelInner = 0, BevelOuter = 2, Alignment = 2;  // bvNone, bvRaised, taCenter
  int32_t BevelWidth = 1, BorderWidth = 0;

protected:
  void paintEvent(QPaintEvent* e) override;

private:
  // True when the bridge's panel painter drew the panel.
  bool PaintByBridge();
};

}  // namespace zorv
