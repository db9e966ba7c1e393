// The labelled edit (xbLabelEdit): a caption painted on the left, an inner xbEdit on the right,
// and the inner edit's properties and events forwarded so that forms and scripts treat the pair
// as one control. The button, reference, calculator and calendar edits build on its virtual steps.
#pragma once
#include <QWidget>
#include <cstdint>
#include <string>

#include "shell/controls/ScriptLinked.h"
#include "shell/controls/xbControl.h"

namespace zorv {

class TDataSource;
class xbEdit;

class xbLabelEdit : public xbWidget<QWidget>, public ScriptLinked {
  ZORV_UI_PUBLISHED(xbLabelEdit)
public:
  enum TCaptionExtender : int64_t { ceNone, ceSpaceDot, ceBottomLine, ceCustomText };

  explicit xbLabelEdit(ui::Component* owner = nullptr);
  ~xbLabelEdit() override;

  xbEdit* Edit() const { return edit_; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  int64_t CaptionExtender() const { return extender_; }
  // Any extender but ceCustomText clears the custom text.
  void SetCaptionExtender(int64_t value);
  const std::string& CaptionCustomText() const { return customText_; }
  // Ignored unless the extender is ceCustomText.
  void SetCaptionCustomText(std::string text);
  // The caption followed by the extender text fifty times, as painted.
  const std::string& ShownCaption() const { return shown_; }
  int LabelWidth() const { return labelWidth_; }
  // Lays the control out at once and rebuilds the caption.
  void SetLabelWidth(int value);
  const std::string& DisplayFormat() const { return displayFormat_; }
  // Kept; from a stored form it is the inner edit's edit mask, from a script the bound field's
  // display format (length and decimals of number entry).
  void SetDisplayFormat(std::string format);
  void SetEnabled(bool value);

  // The inner edit's values (empty when it is gone).
  std::string GetText() const;
  void SetText(const std::string& text);
  TDataSource* GetDataSource() const;
  TDataSource* DataSource() const { return GetDataSource(); }
  void SetDataSource(TDataSource* source);
  ui::Font& GetLabelFont() { return Font; }
  // The script variable object the form linked to this control (0 when unbound).
  void SetScriptObject(int32_t handle);
  int32_t GetScriptObject() const;
  void LinkScriptObject(int32_t handle) override { SetScriptObject(handle); }
  // The inner edit has the focus.
  bool Focused() const;

  virtual void SetReadOnly(bool value);
  virtual void DoChange();
  virtual void SetBorderColor(ui::Color value);
  // Runs before the inner edit is left; Cancel keeps the focus there. Fires OnBeforeExit (the
  // published event would otherwise never run); an override that fires it itself does not call
  // this one.
  virtual void CheckExit(bool& cancel);

  ui::Color ButtonsColor = ui::clBtnFace;  // stored only
  ui::EventHandler OnChange, OnLabelClick, OnBeforeExit;

protected:
  // The inner edit's key events, seen by the labelled edit; false swallows the key.
  virtual bool EditKeyDown(int& vk, int shift);
  virtual bool EditKeyUp(int& vk, int shift);
  // Places the inner edit (and, in descendants, the button).
  virtual void Layout();
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  // Keys reach the control only from the inner edit, whose events already fired: passed on.
  void keyPressEvent(QKeyEvent* e) override { e->ignore(); }
  void keyReleaseEvent(QKeyEvent* e) override { e->ignore(); }
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override { QWidget::focusOutEvent(e); }

  xbEdit* edit_ = nullptr;

private:
  void RebuildCaption();

  std::string caption_, customText_, shown_, displayFormat_;
  int64_t extender_ = ceSpaceDot;
  int labelWidth_ = 0;
  ui::Font labelFontCopy_;  // what LabelFont hands out: writes to it go nowhere
};

}  // namespace zorv
