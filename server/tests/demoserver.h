// The application server of an installation, in the test's own process: its settings, message
// catalogue and users from the installation, the database broker over the SQL engine, listening
// on loopback.
#pragma once
#include <memory>
#include <string>

#include "platform/base/registry.h"
#include "server/appserver.h"
#include "server/brokerhost.h"
#include "server/password.h"
#include "server/xusers.h"
#include "server/zorvmsg.h"

namespace zorv::testing {

// Null when the installation's settings or catalogue cannot be read or the server does not start.
// Port 0: a free one (xserver::port() tells which).
// `scripts`: the script VM that runs the installation's server scripts (none: script calls refused).
inline std::unique_ptr<xserver> StartInstallationServer(const std::string& installation, uint16_t port,
                                                        ServerLimits limits = {},
                                                        std::shared_ptr<IScriptHost> scripts = nullptr) {
  base::RegistryHive machine(installation + "/etc/machine.reg"), user(installation + "/user.reg");
  xsettings settings;
  if (!settings.load(machine, user)) return nullptr;
  settings.values().port = port;
  ServerParts parts;
  parts.broker = makeBroker();
  auto catalogue = std::make_shared<xmsgcatalog>();
  if (!catalogue->load_zorvmsg_dat(settings.values().localFolder + "ZorvMsg.dat")) return nullptr;
  parts.catalogue = catalogue;
  parts.scripts = std::move(scripts);
  parts.users = std::make_shared<xusers>(settings.values().localFolder + "users.dbf", password::systemKey(machine));
  auto server = std::make_unique<xserver>(std::move(settings), std::move(parts), limits);
  if (!server->start("127.0.0.1")) return nullptr;
  return server;
}

}  // namespace zorv::testing
