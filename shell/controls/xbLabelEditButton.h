// The labelled edit with a button at its right end (xbLabelEditButton): short cuts that press
// it, the button action descendants override, and the clear action that empties the edit or the
// data-set fields behind it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell/controls/xbLabelEdit.h"

namespace zorv {

class xbButton;

class xbLabelEditButton : public xbLabelEdit {
  ZORV_UI_PUBLISHED(xbLabelEditButton)
public:
  static constexpr int kButtonWidth = 17;

  explicit xbLabelEditButton(ui::Component* owner = nullptr);
  ~xbLabelEditButton() override;

  xbButton* Button() const { return button_; }
  // True only while the button and the parent are enabled.
  bool EnabledButton() const;
  void SetEnabledButton(bool value);
  bool EnabledEdit() const;
  void SetEnabledEdit(bool value);
  virtual bool VisibleButton() const;
  virtual void SetVisibleButton(bool value);
  const std::string& ClickKeysAlternate() const { return alternateText_; }
  // Keeps the text and its items (trimmed, sorted, once each).
  void SetClickKeysAlternate(std::string text);
  // Whether the short cut presses the button: ClickKey, F2, Alt+Down, or a name in the list.
  bool IsClickKey(uint16_t shortCut) const;

  // The button action: BeforeButtonClick, then Activate. Descendants call it first and stop
  // when Cancel is set.
  virtual void DoButtonClick(bool& cancel);
  // Empties the edit, or the ClearFields of its data set, then fires OnClearButtonClick.
  void ClearAction();

  uint16_t ClickKey = 113, ClearButtonClickKey = 16430;
  std::string ClearFields;
  ui::EventHandler BeforeButtonClick, Activate, OnClearButtonClick, OnKeyboardCallRefer;

protected:
  bool EditKeyUp(int& vk, int shift) override;
  void Layout() override;
  // Set while a descendant runs the action for a value typed by hand.
  bool handEnter_ = false;

private:
  void ButtonClicked();

  xbButton* button_ = nullptr;
  std::string alternateText_;
  std::vector<std::string> alternate_;  // upper-cased names
};

}  // namespace zorv
