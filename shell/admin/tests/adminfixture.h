// A fresh demo installation with its application server in this process on loopback, and the
// data module's system connection logged in as the administrator: the ground of the administration windows' tests.
// The server's headers come before Qt's, whose keywords they use as names.
#pragma once
#include "demo/dbfwrite.h"
#include "demo/installation.h"
#include "server/tests/demoserver.h"
#include "server/tests/wireclient.h"
#ifdef ZORV_VM_FOLDER
#include "server/vmhost.h"
#endif

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

#include <QLineEdit>
#include <QRadioButton>
#include <map>
#include "platform/archive/acecalls.h"
#include "shell/admin/fEnterprise.h"
#include "shell/admin/registerfolder.h"
#include "shell/core/QtText.h"
#include "shell/core/DataModule.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/tests/shelltest.h"
#include "shell/database/ZrvConn.h"

namespace zorv::testing {

class AdminTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(DM, nullptr);
    demo::InstallOptions o;
    o.folder = InstallationFolder();
    auto made = demo::makeInstallation(o);
    ASSERT_TRUE(made.ok) << made.error;
    adminPassword = made.adminPassword;
    clerkPassword = made.clerkPassword;
    server = StartInstallationServer(InstallationFolder(), 0, {}, Scripts());
    ASSERT_NE(server, nullptr);
    ActiveConfig.SERVER_NAME = "127.0.0.1";
    ActiveConfig.SERVER_PORT = server->port();
    ActiveConfig.SERVER_USER = "ADMIN";
    pro.DataBaseType = TDataBaseType::dbtPro;
    if (!LogInFirst()) return;
    AttachDesktop(server->port(), adminPassword);
  }
  // The windows work on the data module's system connection to the server at `port`, logged in as
  // the administrator.
  void AttachDesktop(uint16_t port, const std::string& password) {
    ActiveConfig.SERVER_NAME = "127.0.0.1";
    ActiveConfig.SERVER_PORT = port;
    ActiveConfig.SERVER_USER = "ADMIN";
    DM = new TDM();
    ASSERT_TRUE(Connect(DM->ZrvCnnPro, "ADMIN", password)) << U(DM->ZrvCnnPro.ErrMessage());
    ActiveConfig.DB_PRO_PATH = base::withTrailingSeparator(DM->ZrvCnnPro.SrvNetPath());
    ActiveConfig.DB_PRO_LOCAL_PATH = DM->ZrvCnnPro.SrvLocalPath();
    ActiveConfig.UserId = DM->ZrvCnnPro.UserGuid;
    ActiveConfig.TempPath = base::withTrailingSeparator(dir / "tmp");
    std::filesystem::create_directories(dir / "tmp");
    ActiveConfig.CurrentVersion = demo::kBaseVersion;
    Ext.CallACEAdd = &::CallACEAdd;
    Ext.CallACEExtract = &::CallACEExtract;
    Ext.CallACEReadComment = &::CallACEReadComment;
  }
  // The script VM of the server (none by default: script calls are refused).
  virtual std::shared_ptr<IScriptHost> Scripts() { return nullptr; }
#ifdef ZORV_VM_FOLDER
  // The VM over the installation's own server scripts, for fixtures whose server runs them.
  std::shared_ptr<IScriptHost> InstallationScripts() {
    std::string error;
    auto vm = VmLibrary::load(&error, ZORV_VM_FOLDER);
    if (vm) vm->setScriptPath(InstallationFolder() + "/scripts");
    return vm;
  }
#endif
  // The login dialog's tests log in themselves.
  virtual bool LogInFirst() const { return true; }
  void TearDown() override {
    Ext.CallACEAdd = nullptr;
    Ext.CallACEExtract = nullptr;
    Ext.CallACEReadComment = nullptr;
    Disconnect(pro);
    if (DM) {
      Disconnect(DM->ZrvCnn);
      Disconnect(DM->ZrvCnnPro);
      delete DM;
      DM = nullptr;
    }
    if (server) server->stop();
    ShellTest::TearDown();
  }

  bool Connect(TZrvConnection& c, const std::string& user, const std::string& password) {
    c.ShutdownWaitMs = 0;
    c.OnServerMessage = [](TZrvConnection&, const std::string&) {};
    c.Host = ActiveConfig.SERVER_NAME;
    c.Port = ActiveConfig.SERVER_PORT;
    c.SetUser(user);
    c.Password = password;
    c.SetActive(true);
    return c.Active();
  }
  static void Disconnect(TZrvConnection& c) {
    try {
      c.SetActive(false);
    } catch (...) {
    }
  }

  // The rows of a table of the server part (or any DBF file), by field name, trimmed.
  static std::vector<std::map<std::string, std::string>> Rows(const std::string& file) {
    std::vector<std::map<std::string, std::string>> out;
    auto bytes = base::readFile(file);
    if (!bytes) return out;
    demo::DbfTable t = demo::readDbf(*bytes);
    for (size_t r = 0; r < t.rows.size(); ++r) {
      if (r < t.deleted.size() && t.deleted[r]) continue;
      std::map<std::string, std::string> row;
      for (size_t i = 0; i < t.fields.size() && i < t.rows[r].size(); ++i)
        row[base::upper1251(t.fields[i].name)] = base::trimmed(t.rows[r][i]);
      out.push_back(row);
    }
    return out;
  }
  // A message text as the message dialog shows it (its paragraph breaks as line ends).
  static std::string Shown(std::string text) {
    for (size_t at; (at = text.find("``")) != std::string::npos;) text.replace(at, 2, "\n");
    return text;
  }
  // A working enterprise made by the enterprise card from the reference archive; its GUID. The
  // desktops reach its folder by `network` when given (the server always by `folder`).
  std::string CreateEnterprise(const std::string& name, const std::string& folder, const std::string& network = {}) {
    TfrmEnterprise card("");
    if (!card.Prepare(0)) return {};
    card.les1->setText(Q(folder));
    card.le1->setText(Q(network.empty() ? folder : network));
    card.le3->setText(Q(name));
    card.Button1Click();
    boxes.clear();
    return RegisterRow(name)["LBL_GUID"];
  }
  // Registers a restored folder as the restore window does, through the card in connect mode,
  // clicking its button here in place of the modal run.
  static bool ConnectByCard(const std::string& local, const std::string& network,
                            std::shared_ptr<RegistrationTurn> turn) {
    TfrmEnterprise card("");
    card.rb3->click();
    card.LendTurn(std::move(turn));
    if (!card.Prepare(0, local, network)) return false;
    card.Button1Click();
    return card.result() == QDialog::Accepted;
  }
  // A desktop at another workstation, logged in as the administrator; working in the enterprise
  // `guid` when one is given.
  std::unique_ptr<WireClient> OtherWorkstation(const char* name, const char* workstation, const std::string& guid = {}) {
    auto other = std::make_unique<WireClient>(server->port());
    auto login = other->request(cmd::Login, encodeLoginRequest({adminPassword, "ADMIN", name, "20261213", workstation}));
    EXPECT_TRUE(login && login->data.starts_with("Y")) << name;
    if (!guid.empty()) {
      auto opened = other->request(cmd::OpenDatabase, "N" + guid);
      EXPECT_TRUE(opened && opened->data == "Y") << name;
    }
    return other;
  }
  std::map<std::string, std::string> RegisterRow(const std::string& name) {
    for (auto& row : Rows(ServerPart() + "label.dbf"))
      if (row["LBL_NAME"] == name) return row;
    return {};
  }
  std::string ServerPart() const { return demo::serverPartFolder(InstallationFolder()); }
  // The installation's folder on disk (the temporary folder itself unless a fixture names another).
  virtual std::string InstallationFolder() const { return inst.path(); }

  base::testing::TempDir inst;
  std::string adminPassword, clerkPassword;
  std::unique_ptr<xserver> server;
  TZrvConnection pro;
};

}  // namespace zorv::testing
