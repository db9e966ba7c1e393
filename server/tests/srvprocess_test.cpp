// The server program's process services: one instance, the same-user control socket, the unit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "platform/base/paths.h"
#include "platform/base/tests/tempdir.h"
#include "server/srvprocess.h"

using namespace zorv;
using zorv::base::testing::TempDir;

TEST(ServerProcess, OneInstancePerLockFile) {
  TempDir dir;
  auto first = std::make_unique<srvproc::InstanceLock>(dir / "zorvsrv.lock");
  EXPECT_TRUE(first->held());
  EXPECT_FALSE(srvproc::InstanceLock(dir / "zorvsrv.lock").held());
  first.reset();
  EXPECT_TRUE(srvproc::InstanceLock(dir / "zorvsrv.lock").held());
}

TEST(ServerProcess, ControlSocketAnswersItsOwnUserAndRefusesASecondListener) {
  TempDir dir;
  const std::string path = dir / "zorvsrv.sock";
  srvproc::ControlSocket control;
  ASSERT_TRUE(control.listen(path));
  std::thread server([&] {
    for (int i = 0; i < 2; ++i)
      control.serveOne([](std::string_view line) { return line == "2750" ? std::string("0") : std::string("?"); });
  });
  EXPECT_EQ(srvproc::sendControl(path, "2750"), "0");
  // A second server finds the first one answering and does not take its socket over.
  srvproc::ControlSocket second;
  std::string error;
  EXPECT_FALSE(second.listen(path, &error));
  server.join();
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(srvproc::sendControl(dir / "none.sock", "2750"));
}

TEST(ServerProcess, InstallWritesTheUnitOnceAndUninstallRemovesIt) {
  TempDir dir;
  ::setenv("ZORV_SYSTEMD_DIR", (dir / "units").c_str(), 1);
  std::string where;
  ASSERT_TRUE(srvproc::installUnit("/opt/zorv/bin/zorvsrv", "/opt/zorv", &where));
  EXPECT_EQ(where, dir / "units/zorv5-server.service");
  auto text = base::readFile(where);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("ExecStart=\"/opt/zorv/bin/zorvsrv\"\n"), std::string::npos);
  EXPECT_NE(text->find("Environment=\"ZORV_HOME=/opt/zorv\"\n"), std::string::npos);
  // Installed already: left as it is.
  EXPECT_TRUE(srvproc::installUnit("/elsewhere/zorvsrv", "/elsewhere", &where));
  EXPECT_EQ(base::readFile(where), text);
  EXPECT_TRUE(srvproc::uninstallUnit(&where));
  EXPECT_FALSE(base::fileExists(where));
  EXPECT_TRUE(srvproc::uninstallUnit(&where)) << "nothing to remove is no failure";
  ::unsetenv("ZORV_SYSTEMD_DIR");
}
