// The data-aware memo (xbMemo): edits one text or memo field as lines. A memo field is loaded at
// once (AutoDisplay) or on Enter or a double click; leaving the memo writes and posts the record.
#pragma once
#include <QPlainTextEdit>
#include <string>

#include "platform/data/dataset.h"
#include "platform/ui/colors.h"
#include "shell/controls/xbControl.h"

namespace zorv {

class TDataSource;

class xbMemo : public xbWidget<QPlainTextEdit> {
  ZORV_UI_PUBLISHED(xbMemo)
public:
  explicit xbMemo(ui::Component* owner = nullptr);
  ~xbMemo() override;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  const std::string& DataField() const { return link_.FieldName(); }
  void SetDataField(std::string name);
  data::FieldDataLink& Link() { return link_; }
  bool ReadOnly() const { return link_.ReadOnly(); }
  void SetReadOnly(bool value);
  bool AutoDisplay() const { return autoDisplay_; }
  void SetAutoDisplay(bool value);
  std::string Text() const;
  void SetText(const std::string& text);
  bool Loaded() const { return loaded_; }

  // Loads a memo field into the lines (once per record).
  virtual void LoadMemo();

  ui::Color DisabledColor = ui::Color(0xFF00000Bu), DisabledFontColor = ui::clWindowText;
  // The flat look of the colour scheme: the background without the focus (ColorFlat) and with it
  // (ColorFocused), and a one-pixel border.
  ui::Color ColorFlat() const { return colorFlat_; }
  void SetColorFlat(ui::Color value);
  ui::Color ColorFocused() const { return colorFocused_; }
  void SetColorFocused(ui::Color value);
  ui::Color ColorBorder() const { return colorBorder_; }
  void SetColorBorder(ui::Color value);
  int64_t MaxLength = 0;     // 0: no limit
  bool WantReturns = true;
  ui::Component* ButtonToClick = nullptr;
  ui::EventHandler OnChange;

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  void DataChange();
  void EditingChange();
  void UpdateData();
  void TextChanged();
  bool IsMemoField() const;
  void ApplyColours();

  TDataSource* dataSource_ = nullptr;
  data::FieldDataLink link_;
  bool loaded_ = false, autoDisplay_ = true, settingText_ = false;
  ui::Color colorFlat_ = ui::clWindow, colorFocused_ = ui::clWindow, colorBorder_ = ui::clBtnShadow;
  bool bordered_ = false;
};

}  // namespace zorv
