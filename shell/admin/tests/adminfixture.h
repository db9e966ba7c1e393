// A fresh demo installation with its application server in this process on loopback, and the
// system connection logged in as the administrator: the ground of the administration windows' tests.
// The server's headers come before Qt's, whose keywords they use as names.
#pragma once
#include "demo/installation.h"
#include "server/tests/demoserver.h"

#include "shell/core/Z5ConstTyp.h"
#include "shell/core/tests/shelltest.h"
#include "shell/database/ZrvConn.h"

namespace zorv::testing {

class AdminTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    demo::InstallOptions o;
    o.folder = inst.path();
    auto made = demo::makeInstallation(o);
    ASSERT_TRUE(made.ok) << made.error;
    adminPassword = made.adminPassword;
    server = StartInstallationServer(inst.path(), 0);
    ASSERT_NE(server, nullptr);
    ActiveConfig.SERVER_NAME = "127.0.0.1";
    ActiveConfig.SERVER_PORT = server->port();
    ActiveConfig.SERVER_USER = "ADMIN";
    pro.DataBaseType = TDataBaseType::dbtPro;
    if (LogInFirst()) ASSERT_TRUE(Connect(pro, "ADMIN", adminPassword)) << U(pro.ErrMessage());
  }
  // The login dialog's tests log in themselves.
  virtual bool LogInFirst() const { return true; }
  void TearDown() override {
    Disconnect(pro);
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

  base::testing::TempDir inst;
  std::string adminPassword;
  std::unique_ptr<xserver> server;
  TZrvConnection pro;
};

}  // namespace zorv::testing
