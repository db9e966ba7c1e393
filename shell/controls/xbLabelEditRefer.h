// The reference edit (xbLabelEditRefer): an edit whose button, click key or a typed value on
// leaving opens the script's reference book for the field (RunReferFromShell). Built on xbEdit
// until the labelled edit with button lands; it keeps that class's button events.
#pragma once
#include <QRect>
#include <string>

#include "shell/controls/xbEdit.h"

namespace zorv {

class TApolloTable;

class xbLabelEditRefer : public xbEdit {
  ZORV_UI_PUBLISHED(xbLabelEditRefer)
public:
  explicit xbLabelEditRefer(ui::Component* owner = nullptr);

  // Settings the script reads through the property callbacks; the edit itself keeps them only.
  std::string NewHint, TypeFindFieldName, ReferCaption, ReferSortParam, SearchMenuNameVar, ColumnsTune,
      FilterCondition, FindFieldName, FindFieldValue, OutFieldsArray, OutControlsArray, PutFieldsArray, TableName,
      xReferId;
  int32_t ReferWidth = 500, ReferHeight = 400;
  int64_t FindFieldType = 0;  // tfCharacterString
  bool UseStandartHint = true, IsHarbourRefer = true, IsMustEnter = false, EnabledButton = true;
  TApolloTable* ListDataSet = nullptr;
  ui::Component* PrevControl = nullptr;
  ui::EventHandler OnSelect, OnCancel, BeforeButtonClick, Activate;

  // The button action: the button events, then the script's reference; `cancel` true when the
  // reference chose nothing.
  void DoButtonClick(bool& cancel);
  // The script's reference for this field; true when the user chose a value.
  bool RunReferFromShell(bool handEntry);
  void CheckExit(bool& cancel) override;
  // Arms an exclusion rectangle (0: the form's cancel button, 1: the previous control) in screen
  // coordinates: leaving towards it once does not start the reference.
  void ArmExclusion(int which, const QRect& screenRect);
  bool Busy() const { return busy_; }
  // Set while any reference edit's script reference runs.
  static bool& ReferenceRunning();

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

private:
  struct Exclusion {
    QRect rect;
    bool armed = false;
  };
  Exclusion exclusions_[2];
  bool exitCheckEnabled_ = true, busy_ = false, handEntry_ = false;
};

}  // namespace zorv
