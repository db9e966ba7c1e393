// The shell's data-aware check box (xbCheckBox): checked when the field's text is one of the
// ValueChecked texts; clicking writes the first ValueChecked or ValueUnchecked text at once.
#pragma once
#include <QCheckBox>
#include <string>

#include "platform/data/dataset.h"
#include "shell/controls/xbControl.h"

namespace zorv {

class TDataSource;

class xbCheckBox : public xbWidget<QCheckBox> {
  ZORV_UI_PUBLISHED(xbCheckBox)
public:
  explicit xbCheckBox(ui::Component* owner = nullptr);
  ~xbCheckBox() override;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  const std::string& DataField() const { return link_.FieldName(); }
  void SetDataField(std::string name) { link_.SetFieldName(std::move(name)); }
  const std::string& ValueChecked() const { return valueChecked_; }
  void SetValueChecked(std::string value);
  const std::string& ValueUnchecked() const { return valueUnchecked_; }
  void SetValueUnchecked(std::string value);
  bool ReadOnly() const { return link_.ReadOnly(); }
  void SetReadOnly(bool value) { link_.SetReadOnly(value); }
  int64_t Alignment = 1;  // taRightJustify: the box left of the caption
  bool Ctl3D = true;

  // What the field says: a Boolean's value, else whether its text is one of ValueChecked.
  bool FieldState() const;

protected:
  void nextCheckState() override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  void DataChange();
  void UpdateData();

  TDataSource* dataSource_ = nullptr;
  data::FieldDataLink link_;
  std::string valueChecked_ = "True", valueUnchecked_ = "False";
};

}  // namespace zorv
