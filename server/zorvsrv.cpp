// zorvsrv: the application server program. Runs in the foreground (or under systemd), one
// instance per installation; SIGTERM, SIGINT or the control message 2750 stop it cleanly.
//   zorvsrv            serve the installation of $ZORV_HOME (default: the folder above bin/)
//   zorvsrv /INSTALL   write the systemd unit;  /UNINSTALL  remove it
//   zorvsrv /STOP      ask the running server to stop
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/base/codepage.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/vm/serverexports.h"
#include "server/appserver.h"
#include "server/brokerhost.h"
#include "server/messages.h"
#include "server/password.h"
#include "server/srvprocess.h"
#include "server/vmhost.h"
#include "server/xusers.h"
#include "server/xutil.h"
#include "server/zorvmsg.h"

#define ZORV_EXPORT extern "C" __attribute__((visibility("default")))

using namespace zorv;

// A script's message box: the text goes to the client of the calling session, or to the log when
// the session has none.
ZORV_EXPORT int D_MBox(int /*ignored*/, const char* text) { return scriptMessageBox(text); }

// A script's error message to a client (push 2014); handle 0 writes it to the log.
ZORV_EXPORT int Send_Message(intptr_t connection, const char* text) { return scriptSendMessage(connection, text); }

ZORV_SRV_EXPORT_CHECK(D_MBox);
ZORV_SRV_EXPORT_CHECK(Send_Message);

namespace {

std::string programPath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void say(const std::string& text1251) { std::fprintf(stderr, "%s\n", base::cp1251ToUtf8(text1251).c_str()); }

int failStart(const xsettings& settings, const std::string& program) {
  settings.writeStartupErrors(program);
  if (!settings.startupErrors().empty()) say(settings.startupErrors());
  // A log that could not be written (its folder missing) is no place to send anyone.
  if (base::fileExists(serverLog().path()))
    say(w1251("Сервер не запущен; подробности в ") + base::diskNameTo1251(serverLog().path()));
  else say(w1251("Сервер не запущен."));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Each connection's script session holds blocks of a megabyte; a fixed threshold keeps them in
  // their own mappings, so that memory goes back to the system when the connection ends.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  const std::string program = programPath();
  const std::string home = base::installationFolder();
  const std::string run = base::joinPath(home, "tmp");
  const std::string controlPath = base::joinPath(run, "zorvsrv.sock");
  xsettings::removeStartupErrors(program);
  serverLog().setPath(xsettings::defaultLogPath());

  if (argc > 1) {
    std::string arg = upper(argv[1]);
    std::string where;
    if (arg == "/INSTALL") {
      bool ok = srvproc::installUnit(program, home, &where);
      std::printf("%s %s\n", ok ? "unit written:" : "cannot write the unit", where.c_str());
      return ok ? 0 : 1;
    }
    if (arg == "/UNINSTALL") {
      bool ok = srvproc::uninstallUnit(&where);
      std::printf("%s %s\n", ok ? "unit removed:" : "cannot remove the unit", where.c_str());
      return ok ? 0 : 1;
    }
    if (arg == "/STOP") {
      auto answer = srvproc::sendControl(controlPath, std::to_string(srvproc::kStop));
      std::printf("%s\n", answer ? "stop requested" : "no server is running for this installation");
      return answer ? 0 : 1;
    }
    const bool help = arg == "--HELP" || arg == "-H" || arg == "/?" || arg == "/HELP";
    if (!help) std::fprintf(stderr, "unknown argument %s\n", argv[1]);
    std::fprintf(help ? stdout : stderr,
                 "usage: zorvsrv [/INSTALL | /UNINSTALL | /STOP]\n"
                 "  without an argument: serves the installation ZORV_HOME names until stopped\n"
                 "  /INSTALL    writes the system service unit that starts this server\n"
                 "  /UNINSTALL  removes that unit\n"
                 "  /STOP       stops the server running for this installation\n");
    return help ? 0 : 2;
  }

  // Over a file-size limit (ulimit -f) a write fails with EFBIG and the request reports it; the
  // signal it also raises would end the server and every user's session with it.
  ::signal(SIGXFSZ, SIG_IGN);
  // Every connection and every table a user has open takes a descriptor; the soft limit a session
  // starts with (often 1024) is no measure of a server's load, the hard one is.
  if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  // Signals are taken by the main loop only; every thread started later inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  int sigfd = ::signalfd(-1, &signals, SFD_CLOEXEC);

  // The settings first: a folder that holds no installation is left as it is.
  xsettings settings;
  const std::string machineFile = base::registry(base::Hive::LocalMachine).path();
  if (!settings.load()) {
    settings.add_error_start_server(
        strformat(w1251("Настройки сервера читаются из файла %s; папку установки задаёт переменная окружения "
                        "ZORV_HOME (сейчас: %s).\n").c_str(),
                  base::diskNameTo1251(machineFile).c_str(), base::diskNameTo1251(home).c_str()));
    return failStart(settings, program);
  }
  if (!settings.check_key_file(machineFile)) return failStart(settings, program);

  std::filesystem::create_directories(run);
  ::chmod(run.c_str(), 0700);  // the lock and the control socket are the server's alone
  srvproc::InstanceLock instance(base::joinPath(run, "zorvsrv.lock"));
  if (!instance.held()) {
    say(w1251("На этом компьютере сервер ЗОРВ 5 уже работает!"));
    return 1;
  }
  // The log's file as the disk names it: its folder comes from the settings in Windows-1251.
  serverLog().setPath(base::resolveForCreate(settings.logPath()));
  serverLog().setRotation(settings.values().logMaxBytes, 3);
  const ServerSettings& s = settings.values();

  // The data folder first: when it is missing, what lies in it cannot load either, and the
  // folder is what to name.
  if (!settings.startup_folder_check()) return failStart(settings, program);
  // One server to a data folder, whichever installation names it: the named locks (a document
  // open once, a user blocked) live in the server, and a second one would not see the first's.
  // The settings name the folder in Windows-1251; the disk may hold it in UTF-8.
  srvproc::InstanceLock dataFolder(base::joinPath(resolve_path(s.localTemp), "zorvsrv.lock"));
  if (!dataFolder.held()) {
    say(strformat(w1251("Папку данных %s уже обслуживает другой сервер ЗОРВ 5.").c_str(),
                  base::diskNameTo1251(base::toLinuxPath(s.localFolder)).c_str()));
    return 1;
  }
  auto catalogue = std::make_shared<xmsgcatalog>();
  std::string catalogueFile = base::joinPath(base::programFolder(), "ZorvMsg.dat");
  if (!base::fileExists(catalogueFile)) catalogueFile = s.localFolder + "ZorvMsg.dat";
  if (!catalogue->load_zorvmsg_dat(catalogueFile)) {
    settings.add_error_start_server(msg::kDataLoadError);
    return failStart(settings, program);
  }
  if (!settings.check_version_sps()) return failStart(settings, program);

  ServerParts parts;
  parts.catalogue = catalogue;
  parts.users = std::make_shared<xusers>(s.localFolder + "users.dbf",
                                         password::systemKey(base::registry(base::Hive::LocalMachine)));
  std::string vmError;
  auto vm = VmLibrary::load(&vmError);
  if (!vm) {
    settings.add_error_start_server(w1251("Ошибка загрузки zorvvm\n"));
    serverLog().debug_print(vmError + "\r\n");
    return failStart(settings, program);
  }
  vm->setScriptPath(base::joinPath(home, "scripts"));
  parts.scripts = vm;
  parts.broker = makeBroker();

  const std::string address = base::registry(base::Hive::LocalMachine).readString(xsettings::kKey, "address", "");
  xserver server(std::move(settings), std::move(parts));
  if (!server.start(address)) {
    if (!server.startFailure().empty()) say(server.startFailure());
    say(w1251("Ошибка старта сервера; подробности в ") + base::diskNameTo1251(serverLog().path()));
    return 1;
  }
  srvproc::ControlSocket control;
  std::string controlError;
  if (!control.listen(controlPath, &controlError)) std::fprintf(stderr, "%s\n", controlError.c_str());

  std::printf("zorvsrv listens on %s:%u (installation %s, log %s)\n", address.empty() ? "*" : address.c_str(),
              server.port(), home.c_str(), serverLog().path().c_str());
  std::printf("Stop it with Ctrl+C, `kill -TERM %d` or `ZORV_HOME=%s %s /STOP`.\n", static_cast<int>(::getpid()),
              home.c_str(), program.c_str());
  std::fflush(stdout);

  std::string adminWindow = server.settings().values().adminWindow;
  while (!server.stopRequested()) {
    pollfd p[2] = {{sigfd, POLLIN, 0}, {control.fd(), POLLIN, 0}};
    int n = ::poll(p, control.fd() >= 0 ? 2 : 1, 800);
    if (n <= 0) continue;
    if (p[0].revents & POLLIN) {
      signalfd_siginfo info;
      if (::read(sigfd, &info, sizeof info) == sizeof info) server.requestStop();
    }
    if (control.fd() >= 0 && (p[1].revents & POLLIN))
      control.serveOne([&](std::string_view line, bool& stay) -> std::string {
        int code = std::atoi(std::string(line.substr(0, 4)).c_str());
        switch (code) {
          case srvproc::kStopIfRunning:
          case srvproc::kStop:
            server.requestStop();
            return "0";
          case srvproc::kCloseAfterStop:
            return server.stopRequested() ? "0" : "1";
          case srvproc::kAdminWindow:
            // The administration client registers itself: it hears that the server has started
            // (the answer) and, later, that it has stopped.
            adminWindow = std::string(line.size() > 5 ? line.substr(5) : std::string_view());
            stay = true;
            return std::to_string(srvproc::kStarted);
          default:
            return line == "PING" ? "PONG" : "?";
        }
      });
  }
  std::printf("zorvsrv stopping...\n");
  // The stop removes the connections' result tables while its time allows; whatever is left (a
  // file system that discards freed blocks takes milliseconds a file) the next start removes, so
  // a stop under load ends in seconds.
  bool clean = server.stop();
  server.settings().writeStartupErrors(program);
  serverLog().debug_print(w1251("Сервер остановлен.\r\n"));
  control.notify(std::to_string(srvproc::kStopped));
  std::printf("zorvsrv stopped%s.\n", clean ? "" : " (some connections did not end in time)");
  return clean ? 0 : 1;
}
