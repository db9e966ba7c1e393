// "Создание архива базы данных": packs the database folder of a registered enterprise into an
// archive whose comment names the enterprise, holding the database exclusively on the server
// while it packs.
#pragma once
#include "shell/admin/fArcCustom.h"

namespace zorv {

class TfrmArcEnterprise : public TfrmArcCustom {
public:
  explicit TfrmArcEnterprise(QWidget* owner = nullptr);
  // Fills the enterprise list from the register (the enterprise in use chosen).
  bool Prepare();
  bool Run();
  void btnRunArchivateClick();
};

bool StartArcEnterprise();

}  // namespace zorv
