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

  // True when the list is not empty; a register the server did not give is said once and marked
  // (ListRead false), never taken for an empty one.
  bool RefreshEntList();
  bool ListRead() const { return listRead_; }
  bool StartDelEnt();
  void Button1Click();

  QTreeWidget* LW1 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::vector<TBaseType> records_;
  bool listRead_ = false;
};

bool StartDelEnt();

}  // namespace zorv
