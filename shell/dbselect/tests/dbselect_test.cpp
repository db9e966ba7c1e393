// The login dialog on a fresh demo installation: the application server runs in this process on
// loopback; the dialog logs in on its own system and work connections, offscreen.
// The server's headers come before Qt's, whose keywords they use as names.
#include "demo/dbfwrite.h"
#include "platform/base/paths.h"
#include "shell/admin/tests/adminfixture.h"

#include <QTest>
#include "shell/admin/restoreplace.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/QtText.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/fAbout.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/ZrvEnv.h"
#include "shell/database/zorvtable.h"
#include "shell/dbselect/dbSelect.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

namespace zorv {
namespace {

std::vector<std::string> initArgs;
int32_t RecordInitDatabases(const char* proPath, const char* enterpriseGuid, const char* localServer, const char*,
                            const char* dbFolder, const char*, const char* userId, const char* roleGuid,
                            const char* enterpriseName, const char* dbType, const char*, const char* typeTune,
                            ui::WindowId, int32_t mode) {
  initArgs = {proPath, enterpriseGuid, localServer, dbFolder, userId, roleGuid, enterpriseName, dbType, typeTune,
              std::to_string(mode)};
  return 0;
}

class LoginDialog : public testing::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    ActiveConfig.SERVER_USER.clear();
    work.DataBaseType = TDataBaseType::dbtWork;
    for (TZrvConnection* c : {&pro, &work}) {
      c->ShutdownWaitMs = 0;
      c->OnServerMessage = [](TZrvConnection&, const std::string&) {};
    }
    initArgs.clear();
    Ext.InitDatabases = RecordInitDatabases;
  }
  void TearDown() override {
    Ext.InitDatabases = nullptr;
    Disconnect(work);
    AdminTest::TearDown();
  }
  bool LogInFirst() const override { return false; }
  // The user page filled and confirmed.
  static bool Confirm(TFormDBSelect& form, const std::string& user, const std::string& password) {
    if (!form.Prepare()) return false;
    form.cbUser->setEditText(Q(user));
    form.Edit3->setText(Q(password));
    QTest::mouseClick(form.btnOk, Qt::LeftButton);
    return true;
  }
  // The same; the dialog's result, every box reported as a failure.
  int LogInAs(TFormDBSelect& form, const std::string& user, const std::string& password) {
    if (!Confirm(form, user, password)) return -1;
    for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
    return form.Result();
  }

  TZrvConnection work;
};

TEST_F(LoginDialog, AdministratorReachesTheOnlyRoleWithoutTheRolesPage) {
  TFormDBSelect form({&pro, &work}, true);
  ASSERT_EQ(LogInAs(form, "ADMIN", adminPassword), 1) << U(ErrorLog());
  const TActiveConfig& c = ActiveConfig;
  const std::string demoFolder = inst / "data/DEMO/";
  EXPECT_EQ(c.DB_WORK_GUID, demo::kDemoDatabaseGuid);
  EXPECT_EQ(c.ROLE_GUID, demo::kDemoRoleGuid);
  EXPECT_EQ(c.RoleName, W("Кладовщик"));
  EXPECT_EQ(c.DB_WORK_NAME, W("Демо-Торг"));
  EXPECT_EQ(c.DB_WORK_TYPETUNE, "1");
  EXPECT_EQ(c.DB_WORK_ID, 1);
  EXPECT_EQ(c.DbFolder, demoFolder);
  EXPECT_EQ(base::toLinuxPath(c.DB_PRO_PATH), demo::serverPartFolder(inst.path()) );
  EXPECT_EQ(c.UserId, demo::kAdminGuid);
  EXPECT_EQ(c.UserCode, demo::kAdminGuid) << "the report store's key of the user";
  EXPECT_EQ(c.SERVER_USER, "ADMIN");
  EXPECT_TRUE(SavedConfigTaken);
  EXPECT_EQ(work.OpenDatabaseGuid(), demo::kDemoDatabaseGuid);

  // The bridge got the login values in their order.
  EXPECT_EQ(initArgs, (std::vector<std::string>{c.DB_PRO_PATH, demo::kDemoDatabaseGuid, "N", demoFolder,
                                                demo::kAdminGuid, demo::kDemoRoleGuid, c.DB_WORK_NAME, "N", "1", "0"}));

  // The role's tree and the left menu's groups are open.
  ASSERT_NE(TFormDBSelect::TreeTable(), nullptr);
  EXPECT_EQ(TFormDBSelect::TreeTable()->RecordCount(), 19)
      << "the subsystem, the nine tasks the storekeeper may use, the administration folder and its eight";
  ASSERT_NE(TFormDBSelect::GroupsTable(), nullptr);
  EXPECT_EQ(TFormDBSelect::GroupsTable()->RecordCount(), 2);

  // Remembered for the next start: the user (first in the list); never the password.
  EXPECT_EQ(ReadRegValue("LastUser", kRootUser, kKeyShell, ""), "ADMIN");
  EXPECT_EQ(ReadRegValue("LastPass", kRootUser, kKeyShell, ""), "");
  std::vector<std::string> users;
  ASSERT_TRUE(GetIniValue("USERS", &users));
  ASSERT_FALSE(users.empty());
  EXPECT_EQ(users[0], "ADMIN");
  EXPECT_EQ(ReadRegValue("ROLEGUID", kRootUser, kKeyShell, ""), demo::kDemoRoleGuid);
}

// The main window learns the server part's database version at the log-in: before it the server
// part is not known.
// The dialog offers the last user as saved: in Windows-1251, or in UTF-8 from a settings file
// written elsewhere; a Latin name as it is.
TEST_F(LoginDialog, TheLastUserIsOfferedReadableWhateverItsFileHolds) {
  for (const std::string& saved : {std::string(demo::kClerkName()), std::string("Кассир"), std::string("ADMIN")}) {
    WriteRegValue("LastUser", saved, kRootUser, kKeyShell);
    TFormDBSelect form({&pro, &work}, true);
    EXPECT_EQ(form.cbUser->currentText(), saved == "ADMIN" ? QString("ADMIN") : QString("Кассир"))
        << base::cp1251ToUtf8(saved);
  }
}

TEST_F(LoginDialog, TheDatabaseVersionIsReadFromTheServerPartLoggedInto) {
  ActiveConfig.VerVer.clear();
  TfrmMainConsole main;
  EXPECT_EQ(ActiveConfig.VerVer, "");
  TFormDBSelect form({&pro, &work}, true);
  ASSERT_EQ(LogInAs(form, "ADMIN", adminPassword), 1) << U(ErrorLog());
  std::string first = base::readFile(base::joinPath(demo::serverPartFolder(inst.path()), "ver.ver")).value_or("");
  first = first.substr(0, first.find_first_of("\r\n"));
  ASSERT_NE(first, "");
  EXPECT_EQ(ActiveConfig.VerVer, first);
  EXPECT_EQ(AboutVersionText().substr(0, 3), "3.4");
}

// A server of another version: the user reads why, and the dialog ends with "cancelled" instead
// of staying open on a login that cannot go on.
TEST_F(LoginDialog, AServerOfAnotherVersionEndsTheDialogWithItsWarning) {
  const auto servicePack = ActiveConfig.SpNumber;
  ActiveConfig.SpNumber = servicePack + 1;
  TFormDBSelect form({&pro, &work}, true);
  ASSERT_TRUE(form.Prepare());
  form.show();
  form.cbUser->setEditText("ADMIN");
  form.Edit3->setText(Q(adminPassword));
  QTest::mouseClick(form.btnOk, Qt::LeftButton);
  ActiveConfig.SpNumber = servicePack;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, W("Версия клиентской части не соответствует версии серверной части!"));
  EXPECT_EQ(form.Result(), 2);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(ActiveConfig.DB_WORK_GUID.empty());
}

// A record of run kind 8 in the role's tree asks for the main window's script editor button; it is
// no task, and leaves the tree table.
TEST_F(LoginDialog, ARecordOfRunKindEightShowsTheEditorButtonAndLeavesTheTree) {
  // The last task of the administration folder, which the catalogue knows and only the
  // administrator's role may use, becomes a record of run kind 8.
  const std::string file = inst / "data/DEMO/treestct.dbf";
  demo::DbfTable t = demo::readDbf(base::readFile(file).value_or(""));
  ASSERT_FALSE(t.rows.empty());
  t.rows.back()[6] = "8";
  ASSERT_TRUE(demo::writeDbf(file, t.fields, t.rows));
  // Deleted records hidden, as the program's data module sets the engine before its log-in (the
  // server marks deleted the tree records it finds no function for); shown again afterwards.
  struct HiddenDeleted {
    TZrvEnv env;
    HiddenDeleted() {
      env.ApplyLocal = true;
      env.SetDeleted(true);
    }
    ~HiddenDeleted() { env.SetDeleted(false); }
  } hidden;
  for (bool withRecord : {true, false}) {
    if (!withRecord) {
      // The next log-in, to a role whose tree has no such record, hides the button again.
      Disconnect(work);
      Disconnect(pro);
    }
    TfrmMainConsole main;
    main.SetEditorButtonVisible(!withRecord);
    TFormDBSelect form({&pro, &work}, true);
    const std::string user = withRecord ? std::string("ADMIN") : demo::kClerkName();
    ASSERT_EQ(LogInAs(form, user, withRecord ? adminPassword : clerkPassword), 1) << U(ErrorLog());
    TZorvTable* tree = TFormDBSelect::TreeTable();
    ASSERT_NE(tree, nullptr);
    int count = 0;
    for (tree->First(); !tree->Eof(); tree->Next()) {
      EXPECT_NE(tree->FieldByName("TYPERUN").AsInteger(), 8);
      ++count;
    }
    if (withRecord) {
      EXPECT_EQ(count, 18) << "the tasks only";
    }
    EXPECT_EQ(main.EditorButtonVisible(), withRecord);
  }
}

TEST_F(LoginDialog, AUserWithOneRoleHasThatRoleRememberedWhoeverCameBefore) {
  // The other user's role is the one remembered before each log-in.
  // Typed into the dialog, or given on the command line (the dialog never shows).
  struct Case {
    std::string user, password, role, before;
    bool commandLine;
  };
  for (const Case& u : {Case{demo::kClerkName(), clerkPassword, demo::kClerkRoleGuid, demo::kDemoRoleGuid, false},
                        Case{"ADMIN", adminPassword, demo::kDemoRoleGuid, demo::kClerkRoleGuid, false},
                        Case{demo::kClerkName(), clerkPassword, demo::kClerkRoleGuid, demo::kDemoRoleGuid, true}}) {
    WriteRegValue("ROLEGUID", u.before, kRootUser, kKeyShell);
    Disconnect(work);
    Disconnect(pro);
    if (u.commandLine) {
      ActiveConfig.CmdUser = u.user;
      ActiveConfig.CmdPassword = u.password;
    }
    TFormDBSelect form({&pro, &work}, true);
    if (u.commandLine) {
      EXPECT_FALSE(form.Prepare()) << "logged in before the dialog shows";
    } else {
      ASSERT_TRUE(form.Prepare());
      form.cbUser->setEditText(Q(u.user));
      form.Edit3->setText(Q(u.password));
      QTest::mouseClick(form.btnOk, Qt::LeftButton);
    }
    for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
    boxes.clear();
    ASSERT_EQ(form.Result(), 1) << U(u.user) << " " << U(ErrorLog());
    EXPECT_EQ(ActiveConfig.ROLE_GUID, u.role) << U(u.user);
    EXPECT_EQ(ReadRegValue("ROLEGUID", kRootUser, kKeyShell, ""), u.role) << U(u.user);
  }
}

TEST_F(LoginDialog, WrongPasswordStaysOnTheUserPageWithTheServersText) {
  TFormDBSelect form({&pro, &work}, true);
  ASSERT_TRUE(form.Prepare());
  form.cbUser->setEditText("ADMIN");
  form.Edit3->setText("wrong");
  QTest::mouseClick(form.btnOk, Qt::LeftButton);

  EXPECT_EQ(form.Result(), 0);
  EXPECT_EQ(form.Page(), 0);
  EXPECT_FALSE(pro.Active());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(pro.ErrMessage().empty());
  EXPECT_EQ(boxes[0].text, pro.ErrMessage());
  EXPECT_TRUE(ActiveConfig.DB_WORK_GUID.empty());

  // The right password afterwards goes through.
  boxes.clear();
  form.Edit3->setText(Q(adminPassword));
  QTest::mouseClick(form.btnOk, Qt::LeftButton);
  for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
  EXPECT_EQ(form.Result(), 1);
}

// The server gives its reason for not listing the roles (here: its disk takes no more, a file-size
// limit standing in for a full disk): the user reads that reason alone, shown by the data module's
// error road as in the program or by the dialog itself, never followed by "not found".
TEST_F(LoginDialog, TheServersReasonForNoRolesIsShownAlone) {
  for (bool dataModule : {true, false}) {
    if (dataModule) DM = new TDM();
    TZrvConnection& system = dataModule ? DM->ZrvCnnPro : pro;
    TZrvConnection& enterprise = dataModule ? DM->ZrvCnn : work;
    for (TZrvConnection* c : {&system, &enterprise}) c->ShutdownWaitMs = 0;
    boxes.clear();
    {
      TFormDBSelect form({&system, &enterprise}, true);
      ASSERT_TRUE(form.Prepare());
      form.cbUser->setEditText("ADMIN");
      form.Edit3->setText(Q(adminPassword));
      {
        base::testing::FileSizeLimit full(400);  // the roles table's header alone is more
        QTest::mouseClick(form.btnOk, Qt::LeftButton);
      }
      EXPECT_EQ(form.Result(), 0) << dataModule;
      EXPECT_EQ(form.Page(), 0) << dataModule;
      ASSERT_EQ(boxes.size(), 1u) << dataModule;
      const std::string said = Shown(boxes[0].text);
      EXPECT_TRUE(said.starts_with(W("Не удалось сохранить файл ")) && said.ends_with(W(": недостаточно места на диске")))
          << dataModule << ": " << U(said);
      EXPECT_TRUE(ActiveConfig.DB_WORK_GUID.empty());
    }
    Disconnect(system);
    Disconnect(enterprise);
    if (dataModule) {
      delete DM;
      DM = nullptr;
    }
  }
}

TEST_F(LoginDialog, TwoRolesShowTheRolesPageAndChooseTheLastRole) {
  // A second role of the administrator in the demo enterprise.
  const std::string second = "{7A1C0E55-0000-4000-8000-00000000AB02}";
  const std::string pro = demo::serverPartFolder(inst.path());
  ASSERT_TRUE(demo::writeDbf(pro + "roles.dbf", {{"ID", 'C', 38}, {"ID_LABEL", 'C', 38}, {"NAME", 'C', 60}},
                             {{demo::kDemoRoleGuid, demo::kDemoDatabaseGuid, W("Кладовщик")},
                              {second, demo::kDemoDatabaseGuid, W("Бухгалтер")}}));
  ASSERT_TRUE(demo::writeDbf(pro + "userroles.dbf", {{"ID_USER", 'C', 38}, {"ID_ROLE", 'C', 38}},
                             {{demo::kAdminGuid, demo::kDemoRoleGuid}, {demo::kAdminGuid, second}}));
  WriteRegValue("ROLEGUID", second, kRootUser, kKeyShell);

  TFormDBSelect form({&this->pro, &work}, true);
  ASSERT_TRUE(form.Prepare());
  form.cbUser->setEditText("ADMIN");
  form.Edit3->setText(Q(adminPassword));
  QTest::mouseClick(form.btnOk, Qt::LeftButton);
  for (const auto& b : boxes) ADD_FAILURE() << U(b.text);

  EXPECT_EQ(form.Result(), 0);
  ASSERT_EQ(form.Page(), 1);
  // The create node first, then the enterprise with its two roles; it cannot be chosen itself.
  ASSERT_EQ(form.tvRoles->topLevelItemCount(), 2);
  EXPECT_EQ(FromQ(form.tvRoles->topLevelItem(0)->text(0)), W("Создать новое предприятие"));
  QTreeWidgetItem* enterprise = form.tvRoles->topLevelItem(1);
  ASSERT_EQ(enterprise->childCount(), 2);
  ASSERT_NE(form.tvRoles->currentItem(), nullptr);
  EXPECT_EQ(FromQ(form.tvRoles->currentItem()->text(0)), W("Бухгалтер"));
  form.tvRoles->setCurrentItem(enterprise);
  EXPECT_FALSE(form.btnOk->isEnabled());
  form.tvRoles->setCurrentItem(enterprise->child(0));
  EXPECT_TRUE(form.btnOk->isEnabled());
  QTest::mouseClick(form.btnOk, Qt::LeftButton);
  for (const auto& b : boxes) ADD_FAILURE() << U(b.text);
  EXPECT_EQ(form.Result(), 1);
}

TEST_F(LoginDialog, MissingEnterpriseFolderOffersRepairAndPutsTheRecordBack) {
  // The register points the demo enterprise at a folder that is not there.
  const std::string missing = inst / "data/GONE/";
  ASSERT_TRUE(demo::writeDbf(
      demo::serverPartFolder(inst.path()) + "label.dbf",
      {{"LBL_GUID", 'C', 38}, {"PARENT_ID", 'C', 38}, {"LBL_CODE", 'C', 10}, {"LBL_ID", 'N', 10},
       {"LBL_PATH", 'C', 200}, {"LBL_SRVPTH", 'C', 200}, {"LBL_ACTIVE", 'L', 1}, {"LBL_ETYPE", 'C', 1},
       {"LBL_TYPE", 'C', 1}, {"CARD_ID", 'C', 38}, {"LBL_NAME", 'C', 100}, {"LBL_TUNE", 'C', 38}, {"LBL_REM", 'C', 100}},
      {{demo::kDemoDatabaseGuid, "{00000000-0000-0000-0000-000000000000}", "DEMO", "1", missing, missing, "T", "1",
        "N", "{00000000-0000-0000-0000-000000000000}", "Demo", "{5D1A6C2E-0000-4000-8000-00000000E001}", ""}}));
  answerBox = [](const ui::MessageBoxParams& p) -> std::optional<int> { return p.buttons.back().result; };
  TFormDBSelect form({&pro, &work}, true);
  ASSERT_TRUE(Confirm(form, "ADMIN", adminPassword));

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, W("В картотеке предприятий неправильно указан путь к БД (отсутствует zorv5.dbc)"));
  ASSERT_EQ(boxes[0].buttons.size(), 3u);  // "Удалить" only while Shift is held
  EXPECT_EQ(boxes[0].buttons[2].caption, W("Отмена"));
  EXPECT_EQ(form.Result(), 0);
  EXPECT_TRUE(ActiveConfig.DB_WORK_GUID.empty());
  EXPECT_FALSE(SavedConfigTaken);
}

// A restore into the enterprise that stopped while it put the unpacked files in place (here at a
// file where the archive has a folder) is finished when the enterprise is opened next; while it
// cannot be finished, the enterprise does not open.
TEST_F(LoginDialog, ARestoreLeftHalfPlacedIsFinishedWhenTheEnterpriseOpens) {
  const std::string demo = inst / "data/DEMO", notes = demo + "/notes.txt", blocked = demo + "/sub";
  ASSERT_TRUE(base::writeFileAtomic(notes, "before"));
  ASSERT_TRUE(base::writeFileAtomic(blocked, "a file where the archive has a folder"));
  std::string staged;
  {
    RestoreStaging staging(demo);
    ASSERT_EQ(staging.error(), 0);
    staged = base::parentPath(staging.UnpackInto());
    ASSERT_TRUE(base::writeFileAtomic(staging.UnpackInto() + "/notes.txt", "restored"));
    ASSERT_TRUE(base::writeFileAtomic(staging.UnpackInto() + "/sub/x.txt", "restored"));
    ASSERT_NE(staging.Place(), 0);
  }
  {
    TFormDBSelect form({&pro, &work}, true);
    ASSERT_TRUE(Confirm(form, "ADMIN", adminPassword));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Shown(W("Работа с выбранным предприятием невозможна.``Восстановление его из архива не "
                                     "завершено: не удалось переместить файлы из папки '") +
                                   staged + "'."));
    EXPECT_NE(form.Result(), 1);
    EXPECT_NE(work.OpenDatabaseGuid(), demo::kDemoDatabaseGuid);
  }
  boxes.clear();
  std::filesystem::remove(blocked);

  TFormDBSelect form({&pro, &work}, true);
  ASSERT_EQ(LogInAs(form, "ADMIN", adminPassword), 1) << U(ErrorLog());
  EXPECT_EQ(base::readFile(notes), "restored");
  EXPECT_EQ(base::readFile(demo + "/sub/x.txt"), "restored");
  for (const auto& entry : std::filesystem::directory_iterator(demo))
    EXPECT_NE(entry.path().extension(), ".is_tmp") << entry.path();
}

}  // namespace
}  // namespace zorv
