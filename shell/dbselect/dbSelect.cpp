#include "shell/dbselect/dbSelect.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <fcntl.h>
#include <set>
#include <unistd.h>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "shell/admin/admin.h"
#include "shell/admin/adminutil.h"
#include "shell/admin/fEnterprise.h"
#include "shell/admin/restoreplace.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/LoginLoop.h"
#include "shell/core/Neighbours.h"
#include "shell/core/QtText.h"
#include "shell/core/StoredProc.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/Z5Utils.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/fTree.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/ZrvServerDLL.h"
#include "shell/database/texts.h"
#include "shell/database/zorvtable.h"
#include "shell/dbselect/editorbutton.h"
#include "platform/base/guid.h"
#include "platform/sql/literal.h"

namespace zorv {
namespace {

std::string NewEnterpriseText() { return W("Создать новое предприятие"); }
std::string NotFoundText() { return W("Сервер базы данных не найден"); }

std::string Trimmed(const std::string& s) { return base::trimmed(s); }

void Status(const std::string& text) {
  if (auto* main = MainConsole()) main->ProgressUpdateCaption(text);
}

std::unique_ptr<TZorvTable>& TreeTableSlot() {
  static std::unique_ptr<TZorvTable> table;
  return table;
}
std::unique_ptr<TZorvTable>& GroupsTableSlot() {
  static std::unique_ptr<TZorvTable> table;
  return table;
}

// The item's role record; the "create" node carries none.
constexpr int kRoleRole = Qt::UserRole + 1;

}  // namespace

// The tree window reads the data module's tables; a dialog run without one keeps its own.
TZorvTable* TFormDBSelect::TreeTable() { return DM ? DM->CreateDSStruct() : TreeTableSlot().get(); }
TZorvTable* TFormDBSelect::GroupsTable() { return DM ? DM->GettbLeftMenu2() : GroupsTableSlot().get(); }

namespace {

// A fresh table for the tree or the groups: the data module's, closed, or a new one of our own.
TZorvTable* FreshTable(std::unique_ptr<TZorvTable>& own, TZorvTable* moduleTable, TZrvConnection* connection) {
  if (moduleTable) {
    moduleTable->Close();
    moduleTable->SetZorvConnection(connection);
    return moduleTable;
  }
  own = std::make_unique<TZorvTable>();
  own->SetZorvConnection(connection);
  return own.get();
}

}  // namespace

TFormDBSelect::TFormDBSelect(DBSelectConnections connections, bool askUser, QWidget* parent)
    : QDialog(parent), cnn_(connections) {
  setWindowTitle(Q(W("Подключение")));
  setObjectName("FormDBSelect");
  resize(424, 313);
  auto* layout = new QVBoxLayout(this);

  pnlUser = new QWidget(this);
  pnlUser->setObjectName("pnlUser");
  auto* user = new QVBoxLayout(pnlUser);
  edSvr = new QLineEdit(pnlUser);
  edSvr->setObjectName("edSvr");
  edSvr->setReadOnly(true);
  cbUser = new QComboBox(pnlUser);
  cbUser->setObjectName("cbUser");
  cbUser->setEditable(true);
  Edit3 = new QLineEdit(pnlUser);
  Edit3->setObjectName("Edit3");
  Edit3->setEchoMode(QLineEdit::Password);
  for (auto [label, w] : {std::pair{W("Сервер:"), static_cast<QWidget*>(edSvr)}, {W("Пользователь:"), cbUser},
                          {W("Пароль:"), Edit3}}) {
    user->addWidget(new QLabel(Q(label), pnlUser));
    user->addWidget(w);
  }
  layout->addWidget(pnlUser);

  pnlDB = new QWidget(this);
  pnlDB->setObjectName("pnlDB");
  auto* db = new QVBoxLayout(pnlDB);
  tvRoles = new QTreeWidget(pnlDB);
  tvRoles->setObjectName("tvRoles");
  tvRoles->setHeaderHidden(true);
  db->addWidget(tvRoles);
  layout->addWidget(pnlDB);

  auto* bottom = new QHBoxLayout;
  btnBack = new QPushButton(Q(W("<< Назад")), this);
  btnBack->setObjectName("btnBack");
  btnOk = new QPushButton("OK", this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton(Q(W("Отмена")), this);
  btnCancel->setObjectName("btnCancel");
  bottom->addWidget(btnBack);
  bottom->addStretch();
  bottom->addWidget(btnOk);
  bottom->addWidget(btnCancel);
  layout->addLayout(bottom);
  btnBack->hide();

  connect(btnOk, &QPushButton::clicked, this, [this] { act_OKExecute(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Finish(2); });
  connect(btnBack, &QPushButton::clicked, this, [this] { SetActiveFrame(0); });
  connect(tvRoles, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (act_OKEnabled()) act_OKExecute();
  });
  connect(tvRoles, &QTreeWidget::currentItemChanged, this, [this] { UpdateOk(); });
  connect(cbUser, &QComboBox::editTextChanged, this, [this] {
    // A new user name takes no password with it.
    if (cbUser->hasFocus()) Edit3->clear();
    UpdateOk();
  });
  connect(edSvr, &QLineEdit::textChanged, this, [this](const QString& text) {
    TActiveConfig& c = ActiveConfig;
    c.SERVER_NAME = FromQ(text);
    c.LocalServer = base::equalNoCase1251(c.SERVER_NAME, mGetComputerName());
  });

  // The start values: server, users of the ini file with the last one, the last role. No password
  // is kept between runs.
  TActiveConfig& c = ActiveConfig;
  edSvr->setText(Q(c.SERVER_NAME));
  lastRole_ = ReadRegValue("ROLEGUID", kRootUser, kKeyShell, "");
  WriteRegValue("LastPass", "", kRootUser, kKeyShell);
  std::vector<std::string> users;
  GetIniValue("USERS", &users);
  if (users.empty()) users.push_back("admin");
  for (const auto& u : users) cbUser->addItem(Q(u));
  cbUser->setCurrentIndex(0);
  // Kept in Windows-1251; a name saved in UTF-8 (a settings file edited by hand or written by an
  // older installer) is taken as the text it is rather than shown as mojibake.
  std::string last = base::diskNameTo1251(ReadRegValue("LastUser", kRootUser, kKeyShell, ""));
  if (!last.empty()) cbUser->setEditText(Q(last));
  applyUser_ = true;
  if (!askUser && cnn_.work && cnn_.work->Active()) applyUser_ = false;
  SetActiveFrame(0);
}

// The roles hang on the tree items as plain pointers: freed with the window (the items go later).
TFormDBSelect::~TFormDBSelect() { FreeRoles(); }

bool TFormDBSelect::Prepare() {
  if (!applyUser_) {
    // A logged-in user changes enterprise: straight to the roles.
    ReadRolesOrWarn();
    ClearFillTree();
    SetActiveFrame(1);
  }
  if (result_ == 0) ApplyCommandLine();
  return result_ == 0;
}

void TFormDBSelect::SetResult(int r) { result_ = r; }

void TFormDBSelect::Finish(int r) {
  result_ = r;
  if (isVisible()) done(r);
  else RememberRole();
}

void TFormDBSelect::RememberRole() {
  // The role chosen last is offered first next time.
  if (const TZorvRole* role = RoleOf(tvRoles->currentItem())) WriteRegValue("ROLEGUID", role->RoleGuid, kRootUser, kKeyShell);
}

void TFormDBSelect::done(int r) {
  RememberRole();
  QDialog::done(r);
}

const TZorvRole* TFormDBSelect::RoleOf(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  auto* role = static_cast<TZorvRole*>(item->data(0, kRoleRole).value<void*>());
  return role;
}

void TFormDBSelect::SetActiveFrame(int page) {
  page_ = page;
  pnlUser->setVisible(page == 0);
  tvRoles->setEnabled(page == 1);
  btnBack->setVisible(page == 1);
  if (page == 0) cbUser->setFocus();
  else if (isVisible()) tvRoles->setFocus();
  UpdateOk();
}

bool TFormDBSelect::act_OKEnabled() const {
  if (page_ == 0) return !Trimmed(FromQ(cbUser->currentText())).empty();
  QTreeWidgetItem* item = tvRoles->currentItem();
  return item && item->childCount() == 0;
}

void TFormDBSelect::UpdateOk() { btnOk->setEnabled(act_OKEnabled()); }

void TFormDBSelect::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F11) {
    // The server name may be changed only on the user page.
    if (page_ == 0) {
      edSvr->setReadOnly(false);
      edSvr->setFocus();
      edSvr->selectAll();
      serverUnlocked_ = true;
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFormDBSelect::act_OKExecute() {
  if (!act_OKEnabled()) return;
  if (page_ == 0) {
    ConnectServer();
    // A result set on the way (a server of another version) ends the dialog with it.
    if (result_ != 0) {
      if (isVisible()) done(result_);
      return;
    }
    ApplyCommandLine();
    return;
  }
  OpenChosenEnterprise();
}

void TFormDBSelect::ConnectServer() {
  TActiveConfig& c = ActiveConfig;
  TZrvConnection& pro = *cnn_.pro;
  try {
    Status(W("Соединение с сервером приложений"));
    const bool wasOpen = pro.Active();
    const std::string oldHost = pro.Host, oldUser = pro.User(), oldPassword = pro.Password;
    const int oldPort = pro.Port;
    if (wasOpen) {
      roles_.reset();
      pro.SetActive(false);
    }
    pro.Host = c.SERVER_NAME;
    pro.Port = c.SERVER_PORT;
    pro.SetUser(FromQ(cbUser->currentText()));
    pro.Password = FromQ(Edit3->text());
    pro.SetActive(true);
    if (!pro.Active()) {
      std::string message = pro.ErrMessage();
      if (wasOpen) {
        pro.Host = oldHost;
        pro.Port = oldPort;
        pro.SetUser(oldUser);
        pro.Password = oldPassword;
        pro.SetActive(true);
      }
      throw Z5ShowWarning(message.empty() ? NotFoundText() : message);
    }

    // The server must be of this client's version. An older or newer client is not replaced from
    // the server: the mismatch is reported and the login ends.
    VersionReply version{};
    const bool matches = pro.ServerVersionMatches(&version);
    if (!matches) {
      SetResult(2);
      throw Z5ShowWarning(W("Версия клиентской части не соответствует версии серверной части!"));
    }

    std::string folder = c.LocalServer ? pro.SrvLocalPath() : pro.SrvNetPath();
    c.DB_PRO_PATH = base::withTrailingSeparator(folder);
    auto found = base::findExisting(c.DB_PRO_PATH);
    if (!found || !base::folderExists(*found))
      throw Z5ShowWarning(W("Не найден путь к серверной части с клиентского рабочего места."));
    const std::string probe = base::joinPath(*found, "pro.exist");
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw Z5ShowWarning(W("Каталог с серверной частью доступен только на чтение."));
    ::close(fd);
    ::unlink(probe.c_str());

    if (static_cast<int64_t>(version.servicePack) != c.SpNumber) {
      SetResult(2);
      throw Z5ShowWarning(W("Версия клиентской части не соответствует версии серверной части!"));
    }
    c.DB_PRO_LOCAL_PATH = pro.SrvLocalPath();
    if (!pro.CheckValidDatabase(c.DB_PRO_PATH + "ZORV5PRO.DBC")) {
      Status("");
      return;
    }

    bool created = false;
    for (;;) {
      int count = pro.zs_GetCountDB();
      if (count == -1) {
        Status("");
        return;
      }
      if (base::findExisting(base::joinPath(base::parentPath(base::toLinuxPath(*found)), "BACKUP_PRO/label.pro"))) {
        SetResult(3);
        Finish(3);
        return;
      }
      if (count > 0) break;
      int answer = ShowDialog({dbYes, dbNo}, dbYes, diQuestion, std::nullopt,
                              W("Картотека предприятий пуста.") + "``" + W("Перейти в режим создания базы данных?"));
      if (answer != kResultYes) {
        Finish(2);
        return;
      }
      // The enterprise card is a neighbour of its own; until it answers, nothing was created.
      StartEnt(0, Trimmed(FromQ(cbUser->currentText())));
      if (pro.zs_GetCountDB() <= 0) {
        Finish(2);
        return;
      }
      created = true;
    }

    Status(W("Получение списка ролей"));
    ReadRolesOrWarn();
    ClearFillTree();
    int nodes = 0;
    for (QTreeWidgetItemIterator it(tvRoles); *it; ++it) ++nodes;
    if (nodes != 1 || created) {
      auto* item = new QTreeWidgetItem(QStringList(Q(NewEnterpriseText())));
      tvRoles->insertTopLevelItem(0, item);
    } else {
      SetActiveFrame(1);
      tvRoles->setCurrentItem(tvRoles->topLevelItem(0));
      act_OKExecute();
      Status("");
      return;
    }
    SetActiveFrame(1);
    Status("");
  } catch (...) {
    Status("");
    ReportException(NotFoundText());
  }
}

bool TFormDBSelect::GetUserRoles() {
  rolesFailure_.clear();
  try {
    TZorvServerDLL sp;
    sp.SetZorvConnection(cnn_.pro);
    sp.SetProcName("sp\\getuserroles");
    sp.ProcParams = {{"cUser", TParamType::ptInput, data::FieldType::String, data::Value(cnn_.pro->UserGuid)},
                     {"cRetVal", TParamType::ptInputOutput, data::FieldType::String, data::Value(std::string("x"))}};
    TZorvTable* table = nullptr;
    if (!sp.ExecuteSPR(table)) return false;
    roles_.reset(table);
    return roles_ != nullptr;
  } catch (const std::exception& e) {
    rolesFailure_ = e.what();
    return false;
  } catch (...) {
    return false;
  }
}

void TFormDBSelect::ReadRolesOrWarn() {
  // The server's reason goes the connection's usual road (the data module's box, or its steps for
  // a lost connection) and is said once; nothing is guessed after it.
  ServerReasonWatch watch(*cnn_.pro);
  if (GetUserRoles()) return;
  if (watch.Noted()) watch.Raise(NotFoundText());
  throw Z5ShowWarning(rolesFailure_.empty() ? NotFoundText() : rolesFailure_);
}

void TFormDBSelect::FreeRoles() {
  std::vector<QTreeWidgetItem*> items;
  for (int i = 0; i < tvRoles->topLevelItemCount(); ++i) items.push_back(tvRoles->topLevelItem(i));
  auto freeRoles = [this](QTreeWidgetItem* item, auto&& self) -> void {
    delete RoleOf(item);
    for (int i = 0; i < item->childCount(); ++i) self(item->child(i), self);
  };
  for (auto* item : items) freeRoles(item, freeRoles);
}

void TFormDBSelect::ClearFillTree() {
  FreeRoles();
  tvRoles->clear();
  FillTreeLevel("0", nullptr);
  for (int i = 0; i < tvRoles->topLevelItemCount(); ++i) {
    const TZorvRole* top = RoleOf(tvRoles->topLevelItem(i));
    if (top) FillTreeLevel(top->ID, tvRoles->topLevelItem(i));
  }
  SelectFirst();
}

void TFormDBSelect::FillTreeLevel(const std::string& key, QTreeWidgetItem* parent) {
  if (!roles_) return;
  // The rows of the level in table order (the order of the parent index within one key).
  std::vector<TZorvRole> level;
  for (roles_->First(); !roles_->Eof(); roles_->Next()) {
    TZorvRole r;
    r.ID = Trimmed(roles_->FieldByName("ID").AsString());
    r.ID_PARENT = Trimmed(roles_->FieldByName("ID_PARENT").AsString());
    r.CName = Trimmed(roles_->FieldByName("CNAME").AsString());
    r.RoleGuid = r.ID;
    if (r.ID_PARENT == key) level.push_back(r);
  }
  for (size_t i = 0; i < level.size(); ++i) {
    if (parent && i + 1 == level.size() && parent->childCount() == 0) {
      // An enterprise with exactly one role is chosen as that role.
      delete RoleOf(parent);
      parent->setData(0, kRoleRole, QVariant::fromValue<void*>(new TZorvRole(level[i])));
      continue;
    }
    auto* item = new QTreeWidgetItem(QStringList(Q(level[i].CName)));
    item->setData(0, kRoleRole, QVariant::fromValue<void*>(new TZorvRole(level[i])));
    if (parent) parent->addChild(item);
    else tvRoles->addTopLevelItem(item);
  }
}

void TFormDBSelect::SetLastSelectedNode() {
  lastRole_ = ReadRegValue("ROLEGUID", kRootUser, kKeyShell, "");
  SelectFirst();
}

void TFormDBSelect::SelectFirst() {
  QTreeWidgetItem* firstLeaf = nullptr;
  for (QTreeWidgetItemIterator it(tvRoles); *it; ++it) {
    const TZorvRole* role = RoleOf(*it);
    if (role && !lastRole_.empty() && role->RoleGuid == lastRole_) {
      tvRoles->setCurrentItem(*it);
      return;
    }
    if (!firstLeaf && (*it)->childCount() == 0) firstLeaf = *it;
  }
  if (firstLeaf) tvRoles->setCurrentItem(firstLeaf);
}

void TFormDBSelect::ApplyCommandLine() {
  TActiveConfig& c = ActiveConfig;
  if (page_ == 1) {
    if (c.CmdEnterprise.empty()) return;
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < tvRoles->topLevelItemCount() && !found; ++i)
      if (FromQ(tvRoles->topLevelItem(i)->text(0)) == c.CmdEnterprise) found = tvRoles->topLevelItem(i);
    c.CmdEnterprise.clear();
    if (found && found->childCount() > 0) {
      QTreeWidgetItem* role = nullptr;
      for (int i = 0; i < found->childCount(); ++i)
        if (FromQ(found->child(i)->text(0)) == c.CmdRole) role = found->child(i);
      found = role;
    }
    c.CmdRole.clear();
    if (found) {
      tvRoles->setCurrentItem(found);
      act_OKExecute();
    }
    return;
  }
  bool any = false;
  if (!c.CmdServer.empty()) {
    edSvr->setText(Q(c.CmdServer));
    c.CmdServer.clear();
    any = true;
  }
  if (!c.CmdPassword.empty()) {
    Edit3->setText(Q(c.CmdPassword));
    std::fill(c.CmdPassword.begin(), c.CmdPassword.end(), '\0');
    c.CmdPassword.clear();
    any = true;
  }
  if (!c.CmdUser.empty()) {
    c.SERVER_USER = c.CmdUser;
    cbUser->setEditText(Q(c.CmdUser));
    c.CmdUser.clear();
    any = true;
  }
  if (any) act_OKExecute();
}

void TFormDBSelect::OpenChosenEnterprise() {
  QTreeWidgetItem* item = tvRoles->currentItem();
  const TZorvRole* role = RoleOf(item);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct CursorBack {
    ~CursorBack() { QApplication::restoreOverrideCursor(); }
  } cursorBack;
  try {
    if (!role) {
      StartEnt(0, Trimmed(FromQ(cbUser->currentText())));
      SetActiveFrame(0);
      ConnectServer();
      return;
    }
    TActiveConfig& c = ActiveConfig;
    if (!base::isGuidText(role->ID_PARENT) || !base::isGuidText(role->ID))
      throw Z5ShowWarning(W("Для базы данных не определены роли."));
    // The server part is known only now: its database version (the about window, the archive
    // comments) is read from it here.
    if (TfrmMainConsole* main = MainConsole()) main->SetVer();
    TakeSavedConfig();
    c.DB_WORK_GUID = role->ID_PARENT;
    c.ROLE_GUID = role->ID;
    c.RoleName = role->CName;
    c.DB_WORK_ALIAS = FromQ(item->text(0));

    TZrvConnection& work = *cnn_.work;
    TZrvConnection& pro = *cnn_.pro;
    if (work.Active()) {
      work.zs_CloseDatabase();
      work.SetActive(false);
    }
    work.Host = c.SERVER_NAME;
    work.Port = c.SERVER_PORT;
    if (applyUser_) {
      work.SetUser(FromQ(cbUser->currentText()));
      work.Password = FromQ(Edit3->text());
    }
    Status(W("Открытие выбранного предприятия"));
    work.SetActive(true);
    if (!work.Active()) throw Z5ShowWarning(work.ErrMessage().empty() ? NotFoundText() : work.ErrMessage());

    // The register row of the enterprise with its industry setting.
    TZorvTable label;
    label.SetZorvConnection(&pro);
    const std::string path = pro.zs_GetSQLTMP(
        "SELECT L.*, T.TypeTune FROM label AS L, branchtune AS T WHERE L.LBL_TUNE = T.GUIDTUNE AND L.lbl_guid==" +
        sql::foxString(c.DB_WORK_GUID));
    if (path.empty() || !base::findExisting(base::toLinuxPath(path)))
      throw Z5ShowWarning(W("Не удалось получить данные о базе данных!"));
    if (!label.SaveAndOpenTmpFile(path, "label")) throw Z5ShowWarning(W("Не удалось получить данные о базе данных!"));
    label.First();
    if (label.Eof()) {
      label.Close();
      throw Z5ShowWarning(W("Для базы данных не определены роли."));
    }
    auto field = [&](const char* name) { return Trimmed(label.FieldByName(name).AsString()); };
    c.DB_WORK_SRVPTH = field("LBL_SRVPTH");
    c.DB_WORK_PATH = field("LBL_PATH");
    c.DB_WORK_NAME = field("LBL_NAME");
    c.DB_WORK_REM = field("LBL_REM");
    c.DB_WORK_ETYPE = base::upper1251(field("LBL_ETYPE"));
    c.DB_WORK_TYPE = field("LBL_TYPE");
    c.DB_WORK_ID = static_cast<int32_t>(label.FieldByName("LBL_ID").AsInteger());
    c.DB_WORK_TUNE = field("LBL_TUNE");
    c.DB_WORK_TYPETUNE = field("TYPETUNE");
    label.Close();
    if (DM) DM->LastErrorCode = 0;

    char writable = pro.CheckPath(c.DB_WORK_SRVPTH);
    if (writable == 'N') {
      Status("");
      AskBadDatabasePath();
      return;
    }
    if (writable != 'Y')
      throw Z5ShowWarning(W("Работа с выбранным предприятием невозможна.") + "``" + W("Папка в которой оно содержится ") +
                          "\"" + c.DB_WORK_SRVPTH + "\"" + W(" имеет атрибут только для чтения."));
    c.DbFolder = c.LocalServer ? c.DB_WORK_SRVPTH : c.DB_WORK_PATH;
    if (!c.LocalServer && !base::findExisting(base::toLinuxPath(c.DB_WORK_PATH)))
      throw Z5ShowWarning(W("Работа с выбранным предприятием невозможна.") + "``" +
                          W("Пути, по которым оно располагается, не позволяют открывать его по сети."));
    // A restore into this enterprise that a killed desktop left half way is finished before it opens;
    // one that cannot be finished keeps it closed rather than open on a mix of old and new files.
    if (auto folder = base::findExisting(base::toLinuxPath(c.DbFolder)))
      if (const std::string left = FinishCutOffRestore(*folder); !left.empty())
        throw Z5ShowWarning(W("Работа с выбранным предприятием невозможна.") + "``" +
                            W("Восстановление его из архива не завершено: не удалось переместить файлы из папки ") +
                            Quoted(base::diskNameTo1251(left)) + ".");

    Status(W("Инициализация подсистем"));
    c.UserId = pro.UserGuid;
    // The report store keys each user's default templates and dialog values, and signs the
    // templates saved, by this code: without it every user shared one set.
    c.UserCode = c.UserId;
    // The user's hint and name, by named columns (the stored password is not the client's).
    TZorvTable users;
    users.SetZorvConnection(&pro);
    const std::string usersPath = pro.zs_GetSQLTMP("SELECT ID, NAME, HINT FROM users WHERE ID==" + sql::foxString(c.UserId));
    if (!usersPath.empty() && users.SaveAndOpenTmpFile(usersPath, "users")) {
      users.First();
      if (!users.Eof()) {
        c.UserHint = Trimmed(users.FieldByName("HINT").AsString());
        c.SERVER_USER = Trimmed(users.FieldByName("NAME").AsString());
      }
      users.Close();
    }

    LoginInitResult = 0;
    if (!work.CheckValidDatabase(base::withTrailingSeparator(c.DbFolder) + "zorv5.dbc")) return;
    if (!work.zs_OpenDataBase(c.DB_WORK_GUID, c.DB_WORK_PATH)) throw Z5ShowWarning(work.ErrMessage());
    if (DM && DM->LastErrorCode == 0x80047537u) {
      // The broker failed while opening the enterprise's database.
      Status("");
      AskBadDatabasePath();
      return;
    }
    // The login's completion, the same in both forms: the library hands the values to the bridge,
    // the program runs its main script; an interrupted indexing is recovered first when the user
    // says so. A refused start keeps the dialog open on the record of before the choice.
    if (CompleteLogin() != 0) {
      Status("");
      SetLastSelectedNode();
      return;
    }

    c.ReportEnvDirty = true;
    Status(W("Формирование дерева подсистем"));
    // The workplace of a login before (another user, role or enterprise) goes; the shell makes it
    // anew from this role's tree.
    DestroyTreeWindow();
    std::string treePath;
    if (!work.zs_GetUserTree(c.ROLE_GUID, treePath))
      throw Z5ShowWarning(W("Список подсистем для данной роли недоступен."));
    TZorvTable* tree = FreshTable(TreeTableSlot(), DM ? DM->CreateDSStruct() : nullptr, &work);
    if (!tree->SaveAndOpenTmpFile(treePath, "treestct")) throw Z5ShowWarning(W("Список подсистем для данной роли недоступен."));
    tree->IsTmpTable = true;
    // The orders the tree window walks by.
    tree->AddIndex("PK_ID", "ID", {.unique = true});
    tree->AddIndex("IDX_PARENT", "IDPARENT;ORDERBY");
    tree->AddIndex("IDX_SVRID", "SVRID");
    const bool editorButton = TakeEditorButtonRecords(*tree);
    if (TfrmMainConsole* main = MainConsole()) main->SetEditorButtonVisible(editorButton);
    tree->SetIndexName("IDX_PARENT");
    BuildLeftMenu();
    Status("");

    std::string userName = Trimmed(FromQ(cbUser->currentText()));
    std::vector<std::string> list{userName};
    for (int i = 0; i < cbUser->count(); ++i)
      if (!base::equalNoCase1251(FromQ(cbUser->itemText(i)), userName)) list.push_back(FromQ(cbUser->itemText(i)));
    SetIniValues("USERS", list);
    WriteRegValue("LastUser", userName, kRootUser, kKeyShell);
    if (serverUnlocked_) WriteRegValue("uHost", c.SERVER_NAME, kRootMachine, kKeyShell);
    c.SERVER_USER = userName;
    Finish(1);
  } catch (...) {
    Status("");
    ReportException("TFormDBSelect.act_OKExecute 2");
  }
}

void TFormDBSelect::AskBadDatabasePath() {
  std::string buttons = W("'Создать/Подключить БД' 0 'Редактировать путь к БД' 1 'Отмена' 2");
  if (QApplication::queryKeyboardModifiers() & Qt::ShiftModifier) buttons += W(" 'Удалить' 3");
  int answer = ShowDialogEx(W("Ошибка"), W("В картотеке предприятий неправильно указан путь к БД (отсутствует zorv5.dbc)"),
                            buttons, diStop);
  TActiveConfig& c = ActiveConfig;
  if (answer == 3) {
    std::vector<data::Value> values{data::Value(c.DB_WORK_GUID), data::Value(int64_t(0)), data::Value(std::string())};
    CallServerProc("SP\\deleteent", true, values, 2);
    SetActiveFrame(0);
  } else if (answer == 0 || answer == 1) {
    if (answer == 0) {
      c.DB_WORK_GUID.clear();
      c.DB_WORK_PATH.clear();
      c.DB_WORK_SRVPTH.clear();
      c.DB_WORK_ALIAS.clear();
      c.DB_WORK_NAME.clear();
      c.DB_WORK_ETYPE.clear();
      c.DB_WORK_TYPE.clear();
      c.DB_WORK_ID = 0;
      c.ROLE_GUID.clear();
    }
    StartEnt(answer, std::string());
  }
  // The enterprise in use before this choice is the one in use again.
  RestoreSavedConfig();
  c.DbFolder = c.LocalServer ? c.DB_WORK_SRVPTH : c.DB_WORK_PATH;
  if (!c.DB_WORK_GUID.empty() && !c.DB_WORK_PATH.empty() && cnn_.work->Active())
    cnn_.work->zs_OpenDataBase(c.DB_WORK_GUID, c.DB_WORK_PATH);
}

void TFormDBSelect::BuildLeftMenu() {
  try {
    std::unique_ptr<TZorvTable> own;
    TZorvTable* groups = FreshTable(own, DM ? DM->GettbLeftMenu2() : nullptr, cnn_.pro);
    if (!groups->OpenTmpTable("SVRGroups", "where ID_PARENT <> \"0\" order by ORDERBY"))
      throw std::runtime_error(W("Неудалось получить список групп!"));
    std::set<std::string> topNodes;
    TZorvTable* tree = TreeTable();
    for (tree->First(); !tree->Eof(); tree->Next())
      if (Trimmed(tree->FieldByName("IDPARENT").AsString()) == "0") topNodes.insert(Trimmed(tree->FieldByName("ID").AsString()));
    // A sub-group must be a top node of the role's tree; a root group must keep a sub-group.
    struct Group {
      int recNo;
      std::string id, parent;
    };
    std::vector<Group> all;
    for (groups->First(); !groups->Eof(); groups->Next())
      all.push_back({groups->RecNo(), Trimmed(groups->FieldByName("ID_GROUP").AsString()),
                     Trimmed(groups->FieldByName("ID_PARENT").AsString())});
    std::set<std::string> parentsKept;
    std::vector<int> removed;
    for (const auto& g : all) {
      if (g.parent == base::kNullGuid) continue;
      if (topNodes.count(g.id)) parentsKept.insert(g.parent);
      else removed.push_back(g.recNo);
    }
    for (const auto& g : all)
      if (g.parent == base::kNullGuid && !parentsKept.count(g.id)) removed.push_back(g.recNo);
    for (int recNo : removed) {
      groups->SetRecNo(recNo);
      groups->DeleteRecord();
    }
    groups->AddIndex("PK_ID", "ID_GROUP", {.unique = true});
    groups->AddIndex("IDX_PARENT", "ID_PARENT;ORDERBY");
    groups->SetIndexName("IDX_PARENT");
    tree->First();
    if (own) GroupsTableSlot() = std::move(own);
  } catch (const std::exception& e) {
    LogError("TFormDBSelect.BuildLeftMenu: " + std::string(e.what()));
  }
}

int StartDBSelect(int mode, DBSelectConnections connections) {
  try {
    // Mode 1 asks for the user and password; mode 0 goes to the roles while the work connection is open.
    TFormDBSelect form(connections, mode != 0, MainConsole());
    if (form.Prepare()) form.exec();
    if (form.Result() == 1) RearmErrorLogEnvironment();
    return form.Result() == 0 ? 2 : form.Result();
  } catch (...) {
    ReportException("FormDBSelect.FormCreate");
    return -1;
  }
}

int StartDBSelect(int mode) {
  if (!DM) return -1;
  return StartDBSelect(mode, {&DM->ZrvCnnPro, &DM->ZrvCnn});
}

void InitDBSelect() {
  Neighbours().StartDBSelect = [](int mode) { return StartDBSelect(mode); };
  // The windows the login opens (the enterprise card) and the administration windows.
  InitAdmin();
}

}  // namespace zorv
