// "Изменение пароля": the logged-in user changes the password. The server checks the old password
// and stores the new one; the client never reads a stored password.
#pragma once
#include <string>

#include "shell/core/Z5Form.h"

class QLineEdit;
class QPushButton;

namespace zorv {

class TZrvConnection;

class TfrmPassChange : public TZ5CustomSysForm {
public:
  // `pro`: the system connection the user is logged in on.
  explicit TfrmPassChange(TZrvConnection* pro, QWidget* owner = nullptr);

  QLineEdit *edOldPass = nullptr, *edNewPass = nullptr, *edConfirmationPas = nullptr;
  QPushButton *btnOK = nullptr, *btnCancel = nullptr;

protected:
  // Closing with OK waits until the change went through.
  void done(int result) override;

private:
  bool FormCloseQuery();

  TZrvConnection* pro_;
};

// Runs the window modally over the data module's system connection; true when it closed with OK.
bool StartPassChange(QWidget* mainWindow);

}  // namespace zorv
