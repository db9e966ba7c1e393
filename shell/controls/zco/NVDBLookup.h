// The report dialogs' lookup edit: its value is the key field of a row of a list data set, its
// text the row's list field; the "..." button opens the pick list under the edit. A design-time
// form chooses the key and list fields and the pick list's columns.
#pragma once
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "shell/controls/zco/zcoFrameEditButton.h"

namespace zorv {

class TNVDBLookupEdit;

class TNVDBLookupEditLink : public data::DataLink {
public:
  explicit TNVDBLookupEditLink(TNVDBLookupEdit* edit) : edit_(edit) {}
  data::Field* ListFieldObject = nullptr;
  data::Field* KeyFieldObject = nullptr;
  void ResolveFields();

protected:
  void ActiveChanged() override { ResolveFields(); }

private:
  TNVDBLookupEdit* edit_;
};

class TNVDBLookupEdit : public TNVEditButton {
  Q_OBJECT
  ZORV_UI_PUBLISHED(TNVDBLookupEdit)
public:
  explicit TNVDBLookupEdit(ui::Component* owner = nullptr, QWidget* parent = nullptr);
  ~TNVDBLookupEdit() override;

  data::DataSource* GetDataSource() const { return link_.GetDataSource(); }
  void SetDataSource(data::DataSource* source);
  const std::string& KeyField() const { return keyField_; }
  void SetKeyField(const std::string& name);
  const std::string& ListField() const { return listField_; }
  void SetListField(const std::string& name);
  std::string GridFieldLists, GridFieldCaptions;
  int GridDefaultCol = 0;
  bool SelectOnly() const { return selectOnly_; }
  void SetSelectOnly(bool flag);
  bool ValidationValue() const { return validationValue_; }
  void SetValidationValue(bool flag);
  bool PartialKey() const { return (options_ & 2) != 0; }
  void SetPartialKey(bool flag) { options_ = flag ? (options_ | 2) : (options_ & ~2); }
  bool CaseInsensitive() const { return (options_ & 1) != 0; }
  void SetCaseInsensitive(bool flag) { options_ = flag ? (options_ | 1) : (options_ & ~1); }
  bool Picked() const { return picked_; }

  data::Value GetValue() const;
  void SetValue(const data::Value& value);
  std::string GetDisplayText() const { return GetText(); }
  // Finds the stored value in the key field of the open list; never raises.
  virtual bool LookupText();
  // The pick list under the edit (the "..." buttons).
  void Pick();
  // The design-time form of grid fields; the modal result.
  int EditGridSettings();

  std::function<void()> OnClick;
  ui::EventHandler OnClickEvent;

private:
  data::LocateOptions Options() const;
  void TakeRow(data::DataSet& ds);
  void TextChanged();
  void CheckTyped(bool& cancel);
  void UpdateValidationHook();
  void SetTextQuietly(const std::string& text);
  void Click();

  TNVDBLookupEditLink link_;
  std::string keyField_, listField_;
  bool selectOnly_ = false, validationValue_ = false;
  int options_ = 3;
  data::Value value_;
  bool picked_ = false;
  bool quiet_ = false;
};

// One field of the list data set in the setting form.
struct TNVMDataSetting {
  bool Defined = false;
  std::string Caption, FieldName;
};

class TNVFormGridListSetting : public QDialog {
  Q_OBJECT
public:
  explicit TNVFormGridListSetting(TNVDBLookupEdit& edit, QWidget* parent = nullptr);
  QComboBox *cmbKeyField, *cmbDataField;
  QTableWidget* grid;
  QPushButton *btnOk, *btnCancel;
  std::vector<TNVMDataSetting> Settings;
  void ToggleDefined(int row);
  void SetCaption(int row, const std::string& caption);
  // Writes the choice back into the edit (OK).
  void Apply();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void ShowRow(int row);
  void SizeColumns();
  TNVDBLookupEdit& edit_;
};

}  // namespace zorv
