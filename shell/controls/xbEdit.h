// The shell's one-line data-aware edit (xbEdit): bound to a field through a field data link, with
// number entry for numeric fields, date completion, banned characters, a process-wide overwrite
// mode, and a cancellable step before the focus leaves in which the value is written.
#pragma once
#include <QLineEdit>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/data/dataset.h"
#include "shell/controls/NumberEntry.h"
#include "shell/controls/ScriptLinked.h"
#include "shell/controls/xbControl.h"

namespace zorv {

class TDataSource;
class TPopupList;

class xbEdit : public xbWidget<QLineEdit>, public ScriptLinked {
  ZORV_UI_PUBLISHED(xbEdit)
public:
  explicit xbEdit(ui::Component* owner = nullptr);
  ~xbEdit() override;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  const std::string& DataField() const { return link_.FieldName(); }
  void SetDataField(std::string name);
  data::Field* Field() const { return link_.GetField(); }
  data::FieldDataLink& Link() { return link_; }

  bool ReadOnly() const;
  void SetReadOnly(bool value);
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value);
  const std::string& EditMask() const { return editMask_; }
  void SetEditMask(std::string mask);

  // Number entry: decimals, and the display format that sets them with MaxLength.
  int Decimals() const { return decimals_; }
  void SetDecimals(int n);
  void SetDisplayFormat(const std::string& format);

  // Runs once before the focus leaves: OnBeforeExit, then the value goes to the field (or the
  // date is completed). False when it was refused; the focus then stays.
  virtual bool BeforeExit();
  // The first part of BeforeExit: OnBeforeExit, which may cancel the leaving.
  virtual void CheckExit(bool& cancel);
  // Leaving as the form does it when a command needs the value: BeforeExit, then OnExit.
  void DoExit();
  // Reads the field's value into the text again.
  void DataChange();

  std::string BannedChars;
  uint16_t PopupListClickKey = 0;
  bool Required = false, AutoSelect = true, AutoSize = true, Ctl3D = true;
  enum TEditCharCase : int64_t { ecNormal, ecUpperCase, ecLowerCase };
  enum TBorderStyle : int64_t { bsNone, bsSingle };
  int64_t CharCase = ecNormal, BorderStyle = bsSingle;
  // 0 left, 1 right, 2 centred.
  int64_t Alignment() const { return alignment_; }
  void SetAlignment(int64_t value);
  // The character shown for every character of the text; 0 shows the text.
  char PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char value);
  // Bound to a text or date field, or a date edit without a field: entering puts the caret at the
  // start instead of selecting the text.
  bool CaretToStartOnEnter() const;
  ui::Color BorderColor = ui::clWindowText, EnabledColor = ui::clWindow, EnabledFontColor = ui::clWindowText,
            DisabledColor = ui::clBtnFace, DisabledFontColor = ui::clWindowText, ColorFocused = ui::clWhite,
            ColorBorder = ui::clWindowText;
  ui::EventHandler OnChange, OnBeforeExit;
  // The completion list: items added by scripts, shown below the edit as the user types.
  void AddPopupListItems(const std::string& text);
  void ClearPopupList();
  // All items, or those that start with the word before the caret (hidden when it is empty).
  void ShowPopupList(bool all);
  void HidePopupList();
  bool PopupListShown() const;
  TPopupList* PopupList() const { return popupList_.get(); }
  // The help hint below the edit: its key is the edit's (or its first named parent's) name, "_"
  // and the form's name, its text the script's for that key.
  void ShowHelpHint();
  static void HideHelpHint();
  std::string HelpHintKey() const;
  // Set by the labelled edit around it; "today" for date completion (tests fix it).
  int32_t ScriptObject = 0;
  void LinkScriptObject(int32_t handle) override { ScriptObject = handle; }
  static std::function<int32_t()>& Today();
  // One overwrite mode for every edit of the process, on at start; Insert toggles it.
  static bool& OverwriteMode();

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  bool NumberField() const;
  bool DateEdit() const;
  void UpdateData();  // the text into the field; throws data::DataError when refused
  void Refuse(const std::string& message);
  void TextEdited();

  TDataSource* dataSource_ = nullptr;
  data::FieldDataLink link_;
  std::string editMask_;
  int maxLength_ = 0, decimals_ = 0;
  int64_t alignment_ = 0;
  char passwordChar_ = 0;
  bool ownReadOnly_ = false, beforeExitDone_ = false, settingText_ = false, typed_ = false;
  std::unique_ptr<TPopupList> popupList_;
};

}  // namespace zorv
