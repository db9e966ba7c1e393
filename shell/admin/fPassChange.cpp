/*
 * Asks for the old password and twice for the new one, and has the server change it over the
 * connection it was given. OK reaches done(), which lets the window close only after
 * FormCloseQuery succeeded, so a refusal leaves the user in front of the typed values. After a
 * success the new password is put into the data module's connections that log in under the same
 * user, as they would otherwise keep the old one.
 */
#include "shell/admin/fPassChange.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "shell/admin/adminutil.h"
#include "shell/core/DataModule.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/texts.h"

namespace zorv {

TfrmPassChange::TfrmPassChange(TZrvConnection* pro, QWidget* owner) : TZ5CustomSysForm(owner), pro_(pro) {
  setObjectName("frmPassChange");
  setWindowTitle(Q(W("Изменение пароля")));
  resize(316, 170);
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QGridLayout;
  int row = 0;
  for (auto [edit, name, caption] : {std::tuple{&edOldPass, "edOldPass", "Старый пароль: "},
                                     {&edNewPass, "edNewPass", "Новый пароль:  "},
                                     {&edConfirmationPas, "edConfirmationPas", "Подтверждение:"}}) {
    *edit = new QLineEdit(this);
    (*edit)->setObjectName(name);
    (*edit)->setEchoMode(QLineEdit::Password);
    fields->addWidget(new QLabel(Q(W(caption)), this), row, 0);
    fields->addWidget(*edit, row++, 1);
  }
  layout->addLayout(fields);
  auto* buttons = new QHBoxLayout;
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton(Q(W("Отмена")), this);
  btnCancel->setObjectName("btnCancel");
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmPassChange::FormCloseQuery() {
  try {
    const std::string newPassword = FromQ(edNewPass->text());
    // Compared before the connection is touched, so a typing slip does not reach the server. The
    // two fields only have to agree: an empty pair passes on to ChangePassword.
    if (newPassword != FromQ(edConfirmationPas->text()))
      throw Z5ShowWarning(W("Поля \"Новый пароль\" и \"Подтверждение\" не совпадают."));
    const std::string failed = W("Не удалось изменить пароль.");
    if (!pro_) throw Z5ShowWarning(failed);
    // A refusal of the request itself (a lost connection) is told by the connection's road once.
    ServerReasonWatch watch(*pro_);
    std::string reason;
    if (!pro_->ChangePassword(FromQ(edOldPass->text()), newPassword, reason)) {
      // A reason already noted by the watch is raised through it; otherwise the server's own text
      // is shown, or the general one when it is empty.
      if (watch.Noted()) watch.Raise(failed);
      throw Z5ShowWarning(reason.empty() ? failed : reason);
    }
    // The session's connections log in again with the password they keep (another enterprise
    // chosen, a reconnect): from now on that is the new one.
    for (TZrvConnection* c : {pro_, DM ? &DM->ZrvCnnPro : nullptr, DM ? &DM->ZrvCnn : nullptr})
      if (c && base::equalNoCase1251(c->User(), pro_->User())) c->Password = newPassword;
    return true;
  } catch (const std::exception& e) {
    // The warnings thrown above end here too: they are reported and become a plain false for
    // done().
    ReportException(e, "TfrmPassChange.FormCloseQuery");
    return false;
  }
}

void TfrmPassChange::done(int result) {
  // Returning without the base call keeps the modal loop running. A rejected window skips the
  // query and changes nothing.
  if (result == QDialog::Accepted && !FormCloseQuery()) return;
  // The typed passwords do not outlive the window's answer.
  for (QLineEdit* edit : {edOldPass, edNewPass, edConfirmationPas}) edit->clear();
  TZ5CustomSysForm::done(result);
}

bool StartPassChange(QWidget* mainWindow) {
  try {
    // Without a data module the form gets a null connection, and OK then answers with the general
    // failure.
    TfrmPassChange form(DM ? &DM->ZrvCnnPro : nullptr, mainWindow);
    return form.exec() == QDialog::Accepted;
  } catch (const std::exception& e) {
    ReportException(e, "StartPassChange");
    return false;
  }
}

}  // namespace zorv
