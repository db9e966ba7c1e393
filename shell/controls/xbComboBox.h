// The shell's combo boxes: xbComboBox (a key that drops the list, status-bar texts on entry and
// exit, a text kept while no item is chosen) and xbLabelCombo (a dotted caption with an
// xbComboBox to its right, forwarding the combo's events as its own).
#pragma once
#include <QComboBox>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/controls/xbControl.h"

namespace zorv {

class xbComboBox : public xbWidget<QComboBox> {
  ZORV_UI_PUBLISHED(xbComboBox)
public:
  enum TComboBoxStyle : int64_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

  explicit xbComboBox(ui::Component* owner = nullptr);

  // The chosen item's text, or the last text assigned while no item is chosen.
  std::string Text() const;
  void SetText(std::string text);
  // The edit part shows only while the combo is enabled.
  void SetEnabled(bool value);
  int64_t Style() const { return style_; }
  void SetStyle(int64_t style);
  std::vector<std::string> Items() const;
  void SetItems(const std::vector<std::string>& items);

  uint16_t ClickKey = 113;
  std::string NewHint;
  bool UseStandartHint = false;
  ui::Color BorderColor = ui::clWindowText, DisabledColor = ui::clBtnFace, DisabledFontColor = ui::clWindowText;
  bool Ctl3D = true;
  enum TBevelKind : int64_t { bkNone, bkTile, bkSoft, bkFlat };
  int64_t BevelKind = bkNone;
  ui::Color Color = ui::clWindow, ColorBorder = ui::rgb(0x7F, 0x9D, 0xB9), ColorArrow = ui::clBlack,
            ColorArrowBackground = ui::clBtnFace;
  ui::EventHandler OnChange, OnDropDown, OnSelect, OnCloseUp;

  void showPopup() override;
  void hidePopup() override;

protected:
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  void StatusText(const std::string& text);
  std::string assigned_;
  int64_t style_ = csDropDown;
};

class xbLabelCombo : public xbWidget<QWidget> {
  ZORV_UI_PUBLISHED(xbLabelCombo)
public:
  explicit xbLabelCombo(ui::Component* owner = nullptr);
  ~xbLabelCombo() override;

  xbComboBox* Combo() const { return combo_; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  int LabelWidth() const { return labelWidth_; }
  void SetLabelWidth(int value);
  void SetEnabled(bool value);
  void SetNewHint(std::string hint);
  void SetUseStandartHint(bool value);
  // The caption with its dotted leader, as painted.
  std::string ShownCaption() const;

  std::string NewHint;
  bool UseStandartHint = true;
  ui::Color Color = ui::clWindow;
  bool ParentColor = true, ParentBackground = false;
  // Kept for stored forms; the inner combo has its own.
  bool Sorted = false, AutoCloseUp = false, AutoComplete = true, AutoDropDown = false;
  int64_t CharCase = 0;
  int32_t DropDownCount = 8, ItemHeight = 13, MaxLength = 0;
  ui::Color DisabledColor = ui::clBtnFace, DisabledFontColor = ui::clWindowText, BorderColor = ui::clWindowText;
  ui::EventHandler OnChange, OnDropDown, OnSelect, OnCloseUp;

protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override { e->ignore(); }
  void keyReleaseEvent(QKeyEvent* e) override { e->ignore(); }
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override { QWidget::focusOutEvent(e); }

private:
  void Layout();
  xbComboBox* combo_ = nullptr;
  std::string caption_;
  int labelWidth_ = 0;
  ui::Font labelFontCopy_;
};

}  // namespace zorv
