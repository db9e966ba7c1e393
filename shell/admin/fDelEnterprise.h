// "Удалить предприятие": removes chosen enterprises from the register (their databases stay on
// disk). The enterprise in use and the branches of registered enterprises are not offered.
#pragma once
#include <vector>

#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Form.h"

class QPushButton;
class QTreeWidget;

namespace zorv {

class TfrmDelEnterprise : public TZ5CustomSysForm {
public:
  explicit TfrmDelEnterprise(QWidget* owner = nullptr);

  // True when the list is not empty.
  bool RefreshEntList();
  bool StartDelEnt();
  void Button1Click();

  QTreeWidget* LW1 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr;

private:
  std::vector<TBaseType> records_;
};

bool StartDelEnt();

}  // namespace zorv
