/*
 * Tests the session's application server with a temporary connection and shows the outcome as a
 * message. The command line's server, user and password are used up by the first probe. Errors
 * from callbacks, exceptions and the version check meet in one text, and an empty text means
 * available.
 */
#include "shell/core/DBSelectStandIn.h"

#include <cstring>

#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/texts.h"

namespace zorv {

std::string ProbeApplicationServer(bool* available) {
  TActiveConfig& c = ActiveConfig;
  *available = false;
  if (!c.CmdServer.empty()) {
    c.SERVER_NAME = c.CmdServer;
    c.CmdServer.clear();
  }
  TZrvConnection probe;
  probe.Host = c.SERVER_NAME;
  probe.Port = c.SERVER_PORT;
  probe.ShutdownWaitMs = 0;
  std::string error;
  probe.OnError = [&](TZrvConnection&, TDataBaseType, uint32_t, const std::string&, const std::string& message) {
    // Keeps the first error, since later ones may only follow from it.
    if (error.empty()) error = message;
  };
  probe.OnServerMessage = [](TZrvConnection&, const std::string&) {};  // "log in first" and the like
  try {
    if (!c.CmdUser.empty()) {
      probe.SetUser(c.CmdUser);
      probe.Password = c.CmdPassword;
      // Overwrites the characters before clear, which by itself only resets the length.
      std::fill(c.CmdPassword.begin(), c.CmdPassword.end(), '\0');
      c.CmdPassword.clear();
      c.CmdUser.clear();
      probe.SetActive(true);
      if (!probe.Active() && error.empty()) error = probe.ErrMessage();
    } else {
      probe.Connect();
    }
    if (error.empty()) {
      VersionReply v{};
      bool matches = probe.ServerVersionMatches(&v);
      // A mismatch counts only after a login; a probe that merely connected still reports the
      // server as available.
      if (probe.LoggedIn() && !matches && error.empty())
        error = W("Версия клиентской части не соответствует версии серверной части!");
    }
  } catch (const std::exception& e) {
    if (error.empty()) error = e.what();
  }
  try {
    probe.SetActive(false);
  } catch (...) {
  }
  if (!error.empty()) return error;
  *available = true;
  return W("Сервер приложений ") + c.SERVER_NAME + ":" + std::to_string(c.SERVER_PORT) +
         W(" доступен. Вход в систему появится с диалогом подключения.");
}

int StartDBSelectStandIn(int /*mode*/) {
  bool available = false;
  std::string text = ProbeApplicationServer(&available);
  if (auto* main = MainConsole()) main->UpdateStatusBar();
  ShowMessage(text, available ? diInformation : diStop);
  return 2;
}

}  // namespace zorv
