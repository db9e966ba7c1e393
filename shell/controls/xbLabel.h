// The data-aware label (xbLabel): shows the display text of one field of its data source.
#pragma once
#include <QLabel>
#include <string>

#include "platform/data/dataset.h"
#include "shell/controls/xbControl.h"

namespace zorv {

class TDataSource;

class xbLabel : public xbWidget<QLabel> {
  ZORV_UI_PUBLISHED(xbLabel)
public:
  explicit xbLabel(ui::Component* owner = nullptr);
  ~xbLabel() override;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  const std::string& DataField() const { return link_.FieldName(); }
  void SetDataField(std::string name);
  std::string Caption() const { return caption_; }
  void SetCaption(std::string text);
  // The text shown: the field's display text without trailing blanks, the caption without a
  // data source.
  void DataChange();

  bool AutoSize = false, ShowAccelChar = false;

private:
  TDataSource* dataSource_ = nullptr;
  data::FieldDataLink link_;
  std::string caption_;
  bool missingFieldLogged_ = false;
};

}  // namespace zorv
