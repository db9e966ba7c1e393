// The application server program on a fresh demo installation at a free loopback port, one per
// test suite; a suite may change the installation before the server starts. Connect() gives the
// data module with both connections logged in as the administrator and the demo enterprise open.
#pragma once
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "platform/base/paths.h"
#include "platform/base/tests/loopback.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "platform/ui/numbers.h"
#include "shell/core/DataModule.h"
#include "shell/database/zorvtable.h"
#include "shelltest.h"

namespace zorv::testing {

inline const char* const kDemoDatabase = "{5D1A6C2E-0000-4000-8000-0000000000DB}";
inline const char* const kDemoSubsystem = "{5D1A6C2E-0000-4000-8000-00000000B001}";
inline const char* const kDemoRole = "{5D1A6C2E-0000-4000-8000-00000000A001}";

using base::testing::FreePort;
using base::testing::Listens;

inline std::string Bin(const char* program) { return base::joinPath(base::programFolder(), program); }

struct Installation {
  base::testing::TempDir dir;
  std::string home;  // the installation's folder: `dir`, or a folder in it
  std::string password;
  std::string clerkPassword;  // the cashier's
  int port = 0;
  base::ChildProcess server;
};

class ServerTest : public ShellTest {
protected:
  static inline Installation* inst = nullptr;

  // Makes the installation (in `folder` of the test's folder when one is named), lets `prepare`
  // change it, and starts the server.
  static void StartServer(const std::function<void(const base::testing::TempDir&)>& prepare,
                          const std::string& folder = {}) {
    inst = new Installation;
    inst->home = folder.empty() ? inst->dir.path() : inst->dir / folder;
    std::string out;
    ASSERT_EQ(base::runProcess({Bin("zorv_demo_make"), inst->home}, &out), 0) << out;
    size_t at = out.find("first password: ");
    ASSERT_NE(at, std::string::npos) << out;
    inst->password = out.substr(at + 16, out.find(' ', at + 16) - at - 16);
    if (size_t clerk = out.find("first password: ", at + 16); clerk != std::string::npos)
      inst->clerkPassword = out.substr(clerk + 16, out.find(' ', clerk + 16) - clerk - 16);
    inst->port = FreePort();
    base::RegistryHive machine(inst->home + "/etc/machine.reg");
    machine.setString("SOFTWARE\\ZORV\\Zorv5\\33", "port", std::to_string(inst->port));
    for (const char* key : {"Software\\Zorv\\Zorv5\\33", "Software\\Zorv\\Zorv5\\34"})
      machine.setString(key, "uPort", std::to_string(inst->port));
    if (prepare) prepare(inst->dir);
    ::setenv("ZORV_HOME", inst->home.c_str(), 1);
    std::string error;
    inst->server = base::ChildProcess::start({Bin("zorvsrv")}, &error);
    ASSERT_TRUE(inst->server.started()) << error;
    for (int i = 0; i < 3000 && !Listens(inst->port) && inst->server.poll() == -1; ++i) base::sleepMs(10);
    ASSERT_TRUE(Listens(inst->port)) << "the server did not listen";
  }
  static void StopServer() {
    if (!inst) return;
    if (inst->server.started() && !inst->server.ended()) {
      ::kill(inst->server.pid(), SIGTERM);
      for (int i = 0; i < 3000 && inst->server.poll() == -1 && !inst->server.ended(); ++i) base::sleepMs(10);
    }
    delete inst;
    inst = nullptr;
    ::unsetenv("ZORV_HOME");
  }

  void SetUp() override {
    ShellTest::SetUp();
    ActiveConfig.SERVER_NAME = "127.0.0.1";
    ActiveConfig.SERVER_PORT = inst->port;
  }
  void TearDown() override {
    delete DM;
    DM = nullptr;
    ShellTest::TearDown();
  }

  // The data module with both connections logged in as the administrator, the demo open.
  void Connect() {
    DM = new TDM();
    for (TZrvConnection* c : {&DM->ZrvCnnPro, &DM->ZrvCnn}) {
      c->Host = "127.0.0.1";
      c->Port = inst->port;
      c->SetUser("ADMIN");
      c->Password = inst->password;
      c->ShutdownWaitMs = 0;
      c->SetActive(true);
      ASSERT_TRUE(c->LoggedIn()) << c->ErrMessage();
    }
    ASSERT_TRUE(DM->ZrvCnn.zs_OpenDataBase(kDemoDatabase, inst->dir.path() + "/data/DEMO/"));
  }

  // Logged in as the login leaves the shell: both connections, the demo's role and enterprise
  // with its folder, the role's workplace loaded.
  void LogInToDemo() {
    Connect();
    ActiveConfig.ROLE_GUID = kDemoRole;
    ActiveConfig.DB_WORK_GUID = kDemoDatabase;
    ActiveConfig.DbFolder = inst->dir.path() + "/data/DEMO/";
    LoadWorkplace(kDemoRole);
  }

  // What the login does with a role once its enterprise is open: the tree table from the menu-tree
  // request with its three orders, then the groups of the left menu, kept where a subsystem of the
  // tree or a group below them is.
  static void LoadWorkplace(const std::string& role) {
    const std::string zero = "{00000000-0000-0000-0000-000000000000}";
    TZorvTable* tree = DM->CreateDSStruct();
    tree->Close();
    tree->SetZorvConnection(&DM->ZrvCnn);
    std::string path;
    ASSERT_TRUE(DM->ZrvCnn.zs_GetUserTree(role, path)) << DM->ZrvCnn.ErrMessage();
    ASSERT_TRUE(tree->SaveAndOpenTmpFile(path, "treestct"));
    tree->AddIndex("PK_ID", "ID", {.unique = true});
    tree->AddIndex("IDX_PARENT", "IDPARENT;ORDERBY");
    tree->AddIndex("IDX_SVRID", "SVRID");
    tree->SetIndexName("IDX_PARENT");

    TZorvTable* groups = DM->GettbLeftMenu2();
    groups->Close();
    ASSERT_TRUE(groups->OpenTmpTable("SVRGroups", "where ID_PARENT <> \"0\" order by ORDERBY"));
    groups->AddIndex("PK_ID", "ID_GROUP", {.unique = true});
    groups->AddIndex("IDX_PARENT", "ID_PARENT;ORDERBY");
    groups->SetIndexName("IDX_PARENT");
    std::set<std::string> subsystems;
    for (tree->First(); !tree->Eof(); tree->Next())
      if (std::string(ui::trimBlanks(tree->FieldByName("IDPARENT").AsString())) == "0")
        subsystems.insert(std::string(ui::trimBlanks(tree->FieldByName("ID").AsString())));
    auto text = [&](const char* field) { return std::string(ui::trimBlanks(groups->FieldByName(field).AsString())); };
    for (groups->First(); !groups->Eof();) {
      if (text("ID_PARENT") != zero && !subsystems.count(text("ID_GROUP"))) groups->DeleteRecord();
      else groups->Next();
    }
    std::set<std::string> parents;
    for (groups->First(); !groups->Eof(); groups->Next()) parents.insert(text("ID_PARENT"));
    for (groups->First(); !groups->Eof();) {
      if (text("ID_PARENT") == zero && !parents.count(text("ID_GROUP"))) groups->DeleteRecord();
      else groups->Next();
    }
    tree->First();
  }
};

}  // namespace zorv::testing
