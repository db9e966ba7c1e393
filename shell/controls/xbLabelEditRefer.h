// The reference edit (xbLabelEditRefer): a labelled edit with button whose button, click keys or
// a typed value on leaving opens the script's reference book for the field (RunReferFromShell).
#pragma once
#include <QRect>
#include <string>

#include "shell/controls/xbLabelEditButton.h"

namespace zorv {

class TApolloTable;

// Whether the control sits on a script form (its owner is a TfrmUnit).
bool OnScriptForm(const ui::Component* c);

class xbLabelEditRefer : public xbLabelEditButton {
  ZORV_UI_PUBLISHED(xbLabelEditRefer)
public:
  explicit xbLabelEditRefer(ui::Component* owner = nullptr);

  // Settings the script reads through the property callbacks; the edit itself keeps them only.
  std::string NewHint, TypeFindFieldName, ReferCaption, ReferSortParam, SearchMenuNameVar, ColumnsTune,
      FilterCondition, FindFieldName, FindFieldValue, OutFieldsArray, OutControlsArray, PutFieldsArray, TableName,
      xReferId;
  int32_t ReferWidth = 500, ReferHeight = 400;
  int64_t FindFieldType = 0;  // tfCharacterString
  bool UseStandartHint = true, IsHarbourRefer = true, IsMustEnter = false;
  TApolloTable* ListDataSet = nullptr;
  ui::Component* PrevControl = nullptr;
  ui::EventHandler OnSelect, OnCancel;

  // The button action: the button events, then the script's reference; `cancel` true when the
  // reference chose nothing.
  void DoButtonClick(bool& cancel) override;
  // The script's reference for this field; true when the user chose a value.
  bool RunReferFromShell(bool handEntry);
  void CheckExit(bool& cancel) override;
  // Arms an exclusion rectangle (0: the form's cancel button, 1: the previous control) in screen
  // coordinates: leaving towards it once does not start the reference.
  void ArmExclusion(int which, const QRect& screenRect);
  bool Busy() const { return busy_; }
  // A typed look-up that the user cancelled: until the next one starts, leaving the edit does
  // not fire its exit event.
  bool LookupCancelled() const { return lookupCancelled_; }
  void SetLookupCancelled(bool value) { lookupCancelled_ = value; }
  // Set while any reference edit's script reference runs.
  static bool& ReferenceRunning();

  // The inner edit gets or loses the focus: the status hint, then OnEnter or OnExit.
  virtual void Entered();
  virtual void Left();

private:
  struct Exclusion {
    QRect rect;
    bool armed = false;
  };
  Exclusion exclusions_[2];
  bool exitCheckEnabled_ = true, busy_ = false, lookupCancelled_ = false;
};

}  // namespace zorv
