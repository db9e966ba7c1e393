// The password change against the real server: the old password is checked there, the new one is
// what logs in afterwards.
#include "shell/admin/tests/adminfixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/base/tests/tempdir.h"
#include "shell/admin/fPassChange.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5Settings.h"

namespace zorv {
namespace {

class PassChange : public testing::AdminTest {
protected:
  // Types the three fields and presses OK; true when the window closed with OK.
  bool Change(const std::string& oldPassword, const std::string& newPassword, const std::string& confirmation) {
    TfrmPassChange form(&DM->ZrvCnnPro);
    form.show();
    form.edOldPass->setText(Q(oldPassword));
    form.edNewPass->setText(Q(newPassword));
    form.edConfirmationPas->setText(Q(confirmation));
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    return !form.isVisible() && form.result() == QDialog::Accepted;
  }
  bool LogsIn(const std::string& password) {
    TZrvConnection other;
    bool ok = Connect(other, "ADMIN", password);
    Disconnect(other);
    return ok;
  }
};

TEST_F(PassChange, ServerChecksTheOldPasswordAndTheNewOneLogsIn) {
  struct Case {
    std::string oldPassword, newPassword, confirmation, message;
  } refused[] = {
      {adminPassword, "fresh", "Fresh", W("Поля \"Новый пароль\" и \"Подтверждение\" не совпадают.")},
      {"not it", "fresh", "fresh", W("Неверно указан старый пароль.")},
      {adminPassword, "seventeen chars!!", "seventeen chars!!", W("Пароль не может быть длиннее 16 символов.")},
  };
  for (const Case& c : refused) {
    boxes.clear();
    EXPECT_FALSE(Change(c.oldPassword, c.newPassword, c.confirmation)) << U(c.message);
    ASSERT_EQ(boxes.size(), 1u) << U(c.message);
    EXPECT_EQ(boxes[0].text, c.message);
  }
  EXPECT_TRUE(LogsIn(adminPassword)) << "nothing changed so far";

  boxes.clear();
  // A trailing blank of the old password does not count, as at log-in.
  EXPECT_TRUE(Change(adminPassword + " ", "sixteen chars!!!", "sixteen chars!!!"));
  for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
  EXPECT_FALSE(LogsIn(adminPassword));
  EXPECT_TRUE(LogsIn("sixteen chars!!!"));

  // Cancel changes nothing and asks nothing.
  TfrmPassChange form(&DM->ZrvCnnPro);
  form.show();
  form.edOldPass->setText("sixteen chars!!!");
  QTest::mouseClick(form.btnCancel, Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_TRUE(LogsIn("sixteen chars!!!"));
  EXPECT_EQ(ReadRegValue("LastPass", kRootUser, kKeyShell, ""), "");
}

// The connections of the session keep the password they logged in with, to log in again (another
// enterprise chosen in the login dialog logs the enterprise's connection in anew): after a change
// they log in with the new one, as the user now must.
TEST_F(PassChange, TheSessionLogsInAgainWithTheNewPassword) {
  ASSERT_TRUE(Connect(DM->ZrvCnn, "ADMIN", adminPassword)) << U(DM->ZrvCnn.ErrMessage());
  ASSERT_TRUE(Change(adminPassword, "renewed", "renewed"));
  for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
  for (TZrvConnection* c : {&DM->ZrvCnnPro, &DM->ZrvCnn}) {
    Disconnect(*c);
    c->SetActive(true);
    EXPECT_TRUE(c->Active()) << U(c->ErrMessage());
  }
  EXPECT_TRUE(LogsIn("renewed"));
}

// The server fails to keep the new password (its disk takes no more): one message tells it,
// whether the connection has the data module's error road or none, and the old password stays.
TEST_F(PassChange, AFailureOfTheServerIsToldOnce) {
  const auto road = DM->ZrvCnnPro.OnError;
  for (bool dataModule : {true, false}) {
    SCOPED_TRACE(dataModule ? "the data module's road" : "no road");
    DM->ZrvCnnPro.OnError = dataModule ? road : nullptr;
    boxes.clear();
    bool changed = true;
    {
      base::testing::FileSizeLimit full(64);
      changed = Change(adminPassword, "fresh", "fresh");
    }
    DM->ZrvCnnPro.OnError = road;
    EXPECT_FALSE(changed);
    std::string all;
    for (const auto& b : boxes) all += "[" + U(b.text) + "] ";
    EXPECT_EQ(boxes.size(), 1u) << all;
  }
  EXPECT_TRUE(LogsIn(adminPassword));
}

}  // namespace
}  // namespace zorv
