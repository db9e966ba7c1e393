// The server program's process services: one instance, the same-user control socket, the unit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/ioctl.h>
#include <net/if.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/wait.h>

#include <cstring>

#include <chrono>
#include <thread>

#include "demo/installation.h"
#include "wireclient.h"

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "platform/base/tests/tempdir.h"
#include "server/srvprocess.h"
#include "server/xsettings.h"

using namespace zorv;
using zorv::base::testing::TempDir;

namespace {

// Runs the server program for the installation at `home` until it ends; its exit status (-1 when
// it did not exit) and what it said on its error output.
int runToEnd(const std::string& home, std::string* said) {
  const std::string program = base::joinPath(base::programFolder(), "zorvsrv");
  std::string env = "ZORV_HOME=" + home;
  char* envp[] = {env.data(), nullptr};
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  char pattern[] = "/tmp/zorvsrv-said-XXXXXX";
  int out = ::mkstemp(pattern);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  pid_t pid = 0;
  int status = 0;
  bool ran = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp) == 0 && ::waitpid(pid, &status, 0) == pid;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out);
  if (said) *said = base::readFile(pattern).value_or("");
  ::unlink(pattern);
  return ran && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A loopback port nobody listens on just now (0 if none was found).
int freePort() {
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
               ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  ::close(probe);
  return bound ? ntohs(a.sin_port) : 0;
}

// A demo installation in `folder` whose server is to listen on a free loopback port: the port, 0
// when none was found or the installation could not be made.
int demoOnAFreePort(const std::string& folder) {
  demo::InstallOptions o;
  o.folder = folder;
  o.port = freePort();
  return o.port != 0 && demo::makeInstallation(o).ok ? o.port : 0;
}

// Whether a server answers on the port within five seconds.
bool comesUp(int port) {
  for (int i = 0; i < 500; ++i) {
    if (zorv::testing::WireClient(port).connected()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// What the other end writes into the pipe `fd` until it closes it; `fd` is closed then.
std::string readToEnd(int fd) {
  std::string all;
  char buf[512];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return all;
}

// A process that is killed part way (or, with `stay`, waits to be) while it writes `target` aside:
// its id and the name of the file it left.
std::pair<pid_t, std::string> writerCutShort(const std::string& target, bool stay) {
  int link[2];
  if (::pipe(link) != 0) return {-1, {}};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(link[0]);
    base::writeFileAside(target, [&](const std::string& aside, std::string*) {
      const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const bool told = fd >= 0 && ::write(fd, "half", 4) == 4 &&
                        ::write(link[1], aside.data(), aside.size()) == static_cast<ssize_t>(aside.size());
      ::close(link[1]);
      while (stay) ::pause();
      ::_exit(told ? 0 : 1);
      return true;
    });
    ::_exit(1);
  }
  ::close(link[1]);
  std::string aside = readToEnd(link[0]);
  if (pid > 0 && !stay) ::waitpid(pid, nullptr, 0);
  return {pid, aside};
}

// The server program of the installation at `home` in a process of its own, quiet and holding no
// descriptor of this one; with a resource limit set first when `resource` is given. Its id, or -1.
pid_t spawnServer(const std::string& home, std::optional<std::pair<int, rlimit>> resource = std::nullopt) {
  const std::string program = base::joinPath(base::programFolder(), "zorvsrv");
  std::string env = "ZORV_HOME=" + home;
  char* envp[] = {env.data(), nullptr};
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int quiet = ::open("/dev/null", O_WRONLY);
  bool ready = quiet >= 0 && ::dup2(quiet, 1) >= 0 && ::dup2(quiet, 2) >= 0 && ::close_range(3, ~0U, 0) == 0;
  if (ready && resource) ready = ::setrlimit(static_cast<__rlimit_resource_t>(resource->first), &resource->second) == 0;
  if (ready) ::execve(program.c_str(), argv, envp);
  ::_exit(127);
}

// A server started by a test: killed at the end of a test that did not stop it itself.
struct ServerReaper {
  pid_t pid;
  ~ServerReaper() {
    if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
  }
};

// Stops the server by SIGTERM: true when it ended of itself with status 0.
bool stopsCleanly(ServerReaper& server) {
  int status = 0;
  const bool ended = ::kill(server.pid, SIGTERM) == 0 && ::waitpid(server.pid, &status, 0) == server.pid;
  if (ended) server.pid = 0;
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// What a writer killed part way left aside in the temporary folder goes when the server starts;
// what a live one (a desktop sharing the folder) is writing stays, and so does a name only alike.
TEST(ServerProcess, AStartRemovesWhatAKilledWriterLeftAside) {
  TempDir dir;
  const int port = demoOnAFreePort(dir.path());
  ASSERT_NE(port, 0);
  const std::string tmp = dir / "data/PRO/TMP/";
  ASSERT_TRUE(base::folderExists(tmp));
  const auto [deadPid, dead] = writerCutShort(tmp + "{5D1A6C2E-0000-4000-8000-0000000000A1}.is_tmp", false);
  const auto [livePid, live] = writerCutShort(tmp + "{5D1A6C2E-0000-4000-8000-0000000000A2}.is_tmp", true);
  struct Reaper {  // a failed assertion leaves no process behind
    std::vector<pid_t> pids;
    ~Reaper() {
      for (pid_t p : pids)
        if (p > 0 && ::kill(p, SIGKILL) == 0) ::waitpid(p, nullptr, 0);
    }
  } reaper{{livePid}};
  ASSERT_GT(deadPid, 0);
  ASSERT_GT(livePid, 0);
  const std::string alike = tmp + "notes.~" + std::to_string(deadPid) + "-x";
  ASSERT_TRUE(base::writeFileAtomic(alike, "mine"));
  for (const auto& f : {dead, live, alike}) ASSERT_TRUE(base::fileExists(f)) << f;

  const std::string program = base::joinPath(base::programFolder(), "zorvsrv");
  auto server = base::ChildProcess::start({"/usr/bin/env", "ZORV_HOME=" + dir.path(), program});
  ASSERT_TRUE(server.started());
  reaper.pids.push_back(server.pid());
  ASSERT_TRUE(comesUp(port));
  // A request is answered only once the start has cleaned up.
  ASSERT_TRUE(zorv::testing::WireClient(port).request(cmd::Version, ""));
  EXPECT_FALSE(base::fileExists(dead)) << dead;
  EXPECT_TRUE(base::fileExists(live)) << live;
  EXPECT_TRUE(base::fileExists(alike)) << alike;
}

// Without an installation the program says what to do, which settings file it read and that
// ZORV_HOME names the installation folder, and leaves the folder as it was.
TEST(ServerProcess, WithoutAnInstallationTheProgramSaysWhereItLooked) {
  TempDir dir;
  std::string said;
  EXPECT_EQ(runToEnd(dir.path(), &said), 1);
  for (const std::string& part : {std::string("Hostcfg.exe"), dir / "etc/machine.reg", std::string("ZORV_HOME")})
    EXPECT_NE(said.find(part), std::string::npos) << part << " in: " << said;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The program's arguments: --help lists them, an unknown one is refused with the list and touches
// no installation.
TEST(ServerProcess, HelpListsTheArgumentsAndAnUnknownOneIsRefused) {
  TempDir dir;
  const std::string program = base::joinPath(base::programFolder(), "zorvsrv");
  for (auto [arg, status] : {std::pair{"--help", 0}, std::pair{"/?", 0}, std::pair{"/START", 2}, std::pair{"-x", 2}}) {
    std::string out;  // standard error too
    EXPECT_EQ(base::runProcess({"sh", "-c", "exec \"$@\" 2>&1", "sh", "env", "ZORV_HOME=" + dir.path(), program, arg}, &out),
              status) << arg;
    EXPECT_NE(out.find("usage: zorvsrv [/INSTALL | /UNINSTALL | /STOP]"), std::string::npos) << arg << ": " << out;
    EXPECT_EQ(out.find("unknown argument") != std::string::npos, status != 0) << arg << ": " << out;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A broker that cannot be set up (a damaged system database container) ends the start: status 1
// and the broker's reason.
TEST(ServerProcess, ABrokerThatCannotBeSetUpEndsTheStartWithStatusOne) {
  TempDir dir;
  demo::InstallOptions o;
  o.folder = dir.path();
  ASSERT_TRUE(demo::makeInstallation(o).ok);  // its port is never opened: the start ends before
  base::writeFileAtomic(dir / "data/PRO/ZORV5PRO.DBC", "this is no container");
  std::string said;
  EXPECT_EQ(runToEnd(dir.path(), &said), 1) << said;
  EXPECT_NE(said.find("ZORV5PRO.DBC"), std::string::npos) << said;
}

// A damaged installation in a folder of a Cyrillic name: the refusal says what is wrong, spells
// the folders as they are and sends nobody to a log that is not there.
TEST(ServerProcess, ARefusedStartSaysWhatIsWrongAndWhere) {
  namespace fs = std::filesystem;
  struct Case {
    const char* damage;
    std::function<void(const std::string& home)> apply;
    std::vector<std::string> said;  // a part that begins with "/" lies in the home folder
  } cases[] = {
      {"no data folder", [](const std::string& home) { fs::remove_all(home + "/data"); },
       {"Не найден каталог", "/data/PRO/"}},
      {"a port that is no number",
       [](const std::string& home) {
         base::RegistryHive(home + "/etc/machine.reg").setString("SOFTWARE\\ZORV\\Zorv5\\33", "port", "77x");
       },
       {"port: 77x", "/etc/machine.reg"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string home = dir / "Склад";
    demo::InstallOptions o;
    o.folder = home;
    ASSERT_TRUE(demo::makeInstallation(o).ok) << c.damage;  // its port is never opened
    c.apply(home);
    std::string said;
    EXPECT_EQ(runToEnd(home, &said), 1) << c.damage;
    for (const std::string& part : c.said) {
      const std::string whole = part[0] == '/' ? home + part : part;
      EXPECT_NE(said.find(whole), std::string::npos) << c.damage << ": " << whole << " in: " << said;
    }
    const std::string pointer = "подробности в ";
    if (auto at = said.find(pointer); at != std::string::npos) {
      std::string log = said.substr(at + pointer.size());
      log = log.substr(0, log.find('\n'));
      EXPECT_TRUE(base::fileExists(log)) << c.damage << ": " << said;
    }
  }
}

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
      control.serveOne([](std::string_view line, bool&) { return line == "2750" ? std::string("0") : std::string("?"); });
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

// The program itself on a demo installation: it serves, refuses a second instance, and SIGTERM
// stops it cleanly.
TEST(ServerProcess, ProgramServesRefusesASecondInstanceAndStopsOnSigterm) {
  TempDir dir;
  const int port = demoOnAFreePort(dir.path());
  ASSERT_NE(port, 0);

  const std::string program = base::joinPath(base::programFolder(), "zorvsrv");
  std::string home = "ZORV_HOME=" + dir.path();
  char* envp[] = {home.data(), nullptr};
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  // The installation's settings and server part are the server's user's alone; a key file that
  // others may read stops the start, and the message names it.
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(dir / "etc").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir / "data/PRO").permissions(), fs::perms::owner_all);
  for (const char* f : {"etc/machine.reg", "data/PRO/users.dbf"})
    EXPECT_EQ(fs::status(dir / f).permissions(), fs::perms::owner_read | fs::perms::owner_write) << f;
  ::chmod((dir / "etc/machine.reg").c_str(), 0644);
  std::string said;
  EXPECT_EQ(runToEnd(dir.path(), &said), 1);
  EXPECT_NE(said.find(dir / "etc/machine.reg"), std::string::npos) << said;
  ::chmod((dir / "etc/machine.reg").c_str(), 0600);

  pid_t first = 0;
  ASSERT_EQ(posix_spawn(&first, program.c_str(), &quiet, nullptr, argv, envp), 0);
  ASSERT_TRUE(comesUp(port));
  // An administration client registers itself on the control socket: it hears that the server
  // started, and later that it stopped.
  int admin = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un control{};
  control.sun_family = AF_UNIX;
  std::strncpy(control.sun_path, (dir / "tmp/zorvsrv.sock").c_str(), sizeof control.sun_path - 1);
  bool connected = false;  // the control socket opens just after the server's port
  for (int i = 0; i < 500 && !connected; ++i) {
    connected = ::connect(admin, reinterpret_cast<sockaddr*>(&control), sizeof control) == 0;
    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(connected);
  ASSERT_EQ(::send(admin, "2752\n", 5, MSG_NOSIGNAL), 5);
  auto line = [admin] {
    std::string l;
    char ch;
    while (::recv(admin, &ch, 1, 0) == 1 && ch != '\n') l += ch;
    return l;
  };
  EXPECT_EQ(line(), "2756");
  zorv::testing::WireClient c(port);
  EXPECT_EQ(c.request(cmd::ServerFolder, "")->data, dir / "data/PRO");
  EXPECT_EQ(c.request(cmd::AdminLogin, encodeAdminLoginRequest("HOST", "{11111111-2222-3333-4444-555555555555}"))->data, "Y");
  EXPECT_EQ(c.request(cmd::DatabaseCount, kDatabaseCountPayload)->data, "2") << "the demo and the new enterprise";
  EXPECT_EQ(c.request(cmd::ScriptCall, "Tdemo Total \"N\" \"1\" \"N\" \"2\" \"C\" \"x\" \"L\" \".F.\"")->data, "x: 2.00");
  // A script's message box and error message reach this client through the program's exports.
  c.pushes.clear();
  EXPECT_EQ(c.request(cmd::ScriptCall, "Tdemo Notice \"C\" \"" + base::utf8ToCp1251("Склад") + "\"")->data, "noticed");
  std::vector<std::pair<int, std::string>> pushed;
  for (const auto& f : c.pushes) pushed.emplace_back(f.code, f.body);
  EXPECT_EQ(pushed, (std::vector<std::pair<int, std::string>>{{push::Message, base::utf8ToCp1251("Склад")},
                                                              {push::Error, base::utf8ToCp1251("!Склад")}}));

  pid_t second = 0;
  int status = 0;
  ASSERT_EQ(posix_spawn(&second, program.c_str(), &quiet, nullptr, argv, envp), 0);
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "a second instance refuses to start";
  // Nor does the server of another installation whose settings name the same data folder (on
  // the first one's port, so that one that started regardless would end at once).
  TempDir other;
  demo::InstallOptions o;
  o.folder = other.path();
  o.port = static_cast<uint16_t>(port);
  ASSERT_TRUE(demo::makeInstallation(o).ok);
  base::RegistryHive otherSettings(other / "etc/machine.reg");
  for (const char* name : {"propath", "netpropath"})
    ASSERT_TRUE(otherSettings.setString("SOFTWARE\\ZORV\\Zorv5\\33", name, dir / "data/PRO"));
  std::string secondSaid;
  EXPECT_EQ(runToEnd(other.path(), &secondSaid), 1);
  EXPECT_NE(secondSaid.find("уже обслуживает другой сервер"), std::string::npos) << secondSaid;
  EXPECT_NE(secondSaid.find(dir / "data/PRO/"), std::string::npos) << secondSaid;

  ASSERT_EQ(::kill(first, SIGTERM), 0);
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(line(), "2755");
  ::close(admin);
  EXPECT_TRUE(c.closedByServer());
  EXPECT_FALSE(base::fileExists(dir / "tmp/zorvsrv.sock"));
  posix_spawn_file_actions_destroy(&quiet);
}

// Over a file-size limit (ulimit -f) a write fails: the request that wrote says so and the server
// goes on serving; the index it was rebuilding stays as it was.
TEST(ServerProcess, AFileSizeLimitFailsTheRequestNotTheServer) {
  TempDir dir;
  const int port = demoOnAFreePort(dir.path());
  ASSERT_NE(port, 0);
  constexpr rlim_t kLimit = 40 * 1024;
  const std::string index = dir / "data/DEMO/invline.cdx";
  const auto before = base::readFile(index);
  ASSERT_TRUE(before && before->size() > kLimit) << "the demo's largest index outgrows the limit";

  ServerReaper server{spawnServer(dir.path(), std::pair<int, rlimit>(RLIMIT_FSIZE, {kLimit, kLimit}))};
  ASSERT_GT(server.pid, 0);
  ASSERT_TRUE(comesUp(port));
  zorv::testing::WireClient c(port);
  ASSERT_EQ(c.request(cmd::AdminLogin, encodeAdminLoginRequest("HOST", "{11111111-2222-3333-4444-555555555555}"))->data, "Y");
  auto r = c.request(cmd::ScriptCall, zorv::testing::reindexCall(dir / "data/DEMO/"));
  ASSERT_TRUE(r) << "the server ended under the limit";
  bool named = false;
  for (const auto& push : c.pushes) named = named || push.body.find("invline.cdx") != std::string::npos;
  EXPECT_TRUE(named) << "a message names the index that could not be written";
  EXPECT_EQ(c.request(cmd::Version, "")->data, formatVersionReply(0));
  EXPECT_EQ(base::readFile(index), before);

  EXPECT_TRUE(stopsCleanly(server));
}

// Out of descriptors, a new peer hears why at once (push 2014) instead of waiting unanswered in the
// listener's queue; the log says so; the users at work go on, and once descriptors are free again
// the next peer logs in.
TEST(ServerProcess, OutOfDescriptorsANewPeerIsToldWhyAndTheUsersAtWorkGoOn) {
  TempDir dir;
  const int port = demoOnAFreePort(dir.path());
  ASSERT_NE(port, 0);
  constexpr rlim_t kLimit = 64;
  ServerReaper server{spawnServer(dir.path(), std::pair<int, rlimit>(RLIMIT_NOFILE, {kLimit, kLimit}))};
  ASSERT_GT(server.pid, 0);
  ASSERT_TRUE(comesUp(port));
  const std::string adminLogin = encodeAdminLoginRequest("HOST", "{11111111-2222-3333-4444-555555555555}");
  zorv::testing::WireClient atWork(port);
  ASSERT_EQ(atWork.request(cmd::AdminLogin, adminLogin)->data, "Y");

  // Silent peers from several addresses (each under its address's own bound) take what is left.
  std::vector<std::unique_ptr<zorv::testing::WireClient>> silent;
  for (uint32_t address = 0x7F000002; address < 0x7F00000A; ++address)
    for (int i = 0; i < 15; ++i) silent.push_back(std::make_unique<zorv::testing::WireClient>(port, address));
  const std::string told = base::utf8ToCp1251("Сервер не может принять подключение: исчерпан лимит открытых файлов");
  zorv::testing::WireClient late(port);
  late.waitMs = 5000;
  ASSERT_TRUE(late.send(cmd::AdminLogin, adminLogin));
  auto refusal = late.readFrame();
  ASSERT_TRUE(refusal) << "the peer waits unanswered";
  EXPECT_EQ(refusal->code, push::Error);
  EXPECT_EQ(refusal->body, told);
  EXPECT_TRUE(late.closedByServer());
  EXPECT_NE(base::readFile(dir / "data/PRO/TMP/ssrv.log").value_or("").find("out of file descriptors (limit 64)"),
            std::string::npos);
  EXPECT_EQ(atWork.request(cmd::Version, "")->data, formatVersionReply(0));

  silent.clear();
  std::optional<ReplyBody> next;
  for (int i = 0; i < 50 && !(next && next->data == "Y"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    zorv::testing::WireClient again(port);
    next = again.request(cmd::AdminLogin, adminLogin);
  }
  ASSERT_TRUE(next);
  EXPECT_EQ(next->data, "Y");

  EXPECT_TRUE(stopsCleanly(server));
}

// The soft limit of open files a session starts with is no measure of a server's load: the server
// takes what the hard limit allows, and as many silent peers as refused the one above leave room.
TEST(ServerProcess, TheServerTakesTheOpenFilesItsHardLimitAllows) {
  TempDir dir;
  const int port = demoOnAFreePort(dir.path());
  ASSERT_NE(port, 0);
  ServerReaper server{spawnServer(dir.path(), std::pair<int, rlimit>(RLIMIT_NOFILE, {64, 4096}))};
  ASSERT_GT(server.pid, 0);
  ASSERT_TRUE(comesUp(port));
  std::vector<std::unique_ptr<zorv::testing::WireClient>> silent;
  for (uint32_t address = 0x7F000002; address < 0x7F00000A; ++address)
    for (int i = 0; i < 15; ++i) silent.push_back(std::make_unique<zorv::testing::WireClient>(port, address));
  zorv::testing::WireClient late(port);
  auto r = late.request(cmd::AdminLogin, encodeAdminLoginRequest("HOST", "{11111111-2222-3333-4444-555555555555}"));
  ASSERT_TRUE(r) << "refused: " << (late.pushes.empty() ? std::string() : late.pushes.front().body);
  EXPECT_EQ(r->data, "Y");
  EXPECT_TRUE(stopsCleanly(server));
}

namespace {

// Makes this (single-threaded, forked) process the owner of a network of its own, with the same
// user inside, and its loopback up: there a socket may be dropped without a word to its peer.
// Empty when done, else why not.
std::string ownNetwork() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return std::string("unshare: ") + std::strerror(errno);
  auto put = [](const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY);
    const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) ::close(fd);
    return ok;
  };
  if (!put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !put("/proc/self/setgroups", "deny") ||
      !put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
    return "the user map could not be written";
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  ifr.ifr_flags = IFF_UP | IFF_RUNNING;
  const bool up = s >= 0 && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  if (s >= 0) ::close(s);
  return up ? std::string() : "the loopback could not be brought up";
}

}  // namespace

// A workstation that vanishes without closing its connection (switched off, its network gone)
// loses its slot and its locks within the installation's "dead_peer_seconds", not after the half
// hour of the application's keep-alive and the quarter hour the system then retries.
TEST(ServerProcess, APeerThatVanishesWithoutClosingLosesItsLocks) {
  TempDir dir;
  const int port = demoOnAFreePort(dir.path());
  ASSERT_NE(port, 0);
  ASSERT_TRUE(base::RegistryHive(dir / "etc/machine.reg").setString(xsettings::kKey, "dead_peer_seconds", "4"));
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    std::string outcome = ownNetwork();
    if (!outcome.empty()) {
      outcome = "skip: " + outcome;
    } else if (const pid_t server = spawnServer(dir.path()); server <= 0) {
      outcome = "the server did not start";
    } else if (!comesUp(port)) {
      outcome = "the server did not come up";
      ::kill(server, SIGKILL);
      ::waitpid(server, nullptr, 0);
    } else {
      auto logIn = [](zorv::testing::WireClient& c, std::string_view workstationGuid) {
        auto r = c.request(cmd::AdminLogin, encodeAdminLoginRequest("HOST", workstationGuid));
        return r && r->data == "Y";
      };
      zorv::testing::WireClient vanishing(port), other(port);
      auto lock = [](zorv::testing::WireClient& c) {
        auto r = c.request(cmd::Lock, encodeLockRequest(2, "VANISHING"));
        return r ? r->data : std::string("no reply");
      };
      if (!logIn(vanishing, "{11111111-2222-3333-4444-555555555501}") ||
          !logIn(other, "{11111111-2222-3333-4444-555555555502}") || lock(vanishing) != "Y0" || lock(other) != "N1") {
        outcome = "the two workstations could not log in and lock";
      } else {
        // In repair mode a socket closes without a word to its peer; first the server's last reply
        // is acknowledged (a retransmission would find the socket gone and end the connection).
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int repair = 1;
        if (::setsockopt(vanishing.fd(), IPPROTO_TCP, TCP_REPAIR, &repair, sizeof repair) != 0) {
          outcome = std::string("skip: TCP_REPAIR: ") + std::strerror(errno);
        } else {
          vanishing.close();
          std::string got;
          for (int i = 0; i < 100 && (got = lock(other)) != "Y0"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
          if (got != "Y0") outcome = "the vanished workstation still holds its lock after 20 seconds: " + got;
        }
      }
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
    [[maybe_unused]] ssize_t n = ::write(report[1], outcome.data(), outcome.size());
    ::_exit(0);
  }
  ::close(report[1]);
  const std::string outcome = readToEnd(report[0]);
  ::waitpid(child, nullptr, 0);
  if (outcome.starts_with("skip: ")) GTEST_SKIP() << "no network of its own here: " << outcome.substr(6);
  EXPECT_EQ(outcome, "");
}

// A log-in that arrives in time but must wait its turn (the back-off after wrong passwords) past the
// time a new connection has is answered with the reason, not dropped unanswered; the log says so,
// and at its turn the right password passes.
TEST(ServerProcess, ALogInThatMissesItsTurnHearsWhy) {
  TempDir dir;
  demo::InstallOptions o;
  o.folder = dir.path();
  o.port = static_cast<uint16_t>(freePort());
  const auto made = demo::makeInstallation(o);
  ASSERT_TRUE(o.port != 0 && made.ok);
  ASSERT_TRUE(base::RegistryHive(dir / "etc/machine.reg").setString(xsettings::kKey, "login_time_limit", "2"));
  ServerReaper server{spawnServer(dir.path())};
  ASSERT_GT(server.pid, 0);
  ASSERT_TRUE(comesUp(o.port));
  auto logIn = [](zorv::testing::WireClient& c, const std::string& password) {
    auto r = c.request(cmd::Login, encodeLoginRequest({password, demo::kClerkName(), "HOST", "20261216",
                                                       "{11111111-2222-3333-4444-555555555555}"}));
    return r ? r->data : std::string("no answer");
  };
  auto fresh = [&](const std::string& password) {
    zorv::testing::WireClient c(o.port);
    return logIn(c, password);
  };
  // Wrong passwords: each next attempt of the pair waits 250, 500, then 1000 ms.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fresh("wrong").substr(0, 1), "N");
  zorv::testing::WireClient early(o.port);  // its two seconds run from now
  EXPECT_EQ(fresh("wrong").substr(0, 1), "N");
  // The next turn is two seconds after that last failure: past what `early` has left.
  EXPECT_EQ(logIn(early, made.clerkPassword),
            "N" + base::utf8ToCp1251("Время ожидания входа в систему истекло. Повторите попытку позже."));
  auto logged = [&] { return base::readFile(dir / "data/PRO/TMP/ssrv.log").value_or("").find("when their time was up"); };
  for (int i = 0; i < 20 && logged() == std::string::npos; ++i)  // written just after the answer
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(logged(), std::string::npos);
  std::string later;
  for (int i = 0; i < 20 && later.substr(0, 1) != "Y"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    later = fresh(made.clerkPassword);
  }
  EXPECT_EQ(later.substr(0, 1), "Y") << later;

  EXPECT_TRUE(stopsCleanly(server));
}

// A script that runs on past the stop holds its connection's thread: the program gives up on it
// once, says so in the log before it says the server stopped, and ends without waiting again.
TEST(ServerProcess, AStopGivesUpOnARunningScriptOnce) {
  TempDir dir;
  const int port = demoOnAFreePort(dir.path());
  ASSERT_NE(port, 0);
  const std::string module = dir / "scripts/demo.prg";
  ASSERT_TRUE(base::writeFileAtomic(module, base::readFile(module).value_or("") +
                                                "\r\nFUNCTION Busy()\r\n  LOCAL t := Seconds()\r\n"
                                                "  Srv_SendMessageToClient(\"busy\")\r\n"
                                                "  DO WHILE Seconds() - t < 60\r\n  ENDDO\r\nRETURN \"done\"\r\n"));
  ServerReaper server{spawnServer(dir.path())};
  ASSERT_GT(server.pid, 0);
  ASSERT_TRUE(comesUp(port));
  zorv::testing::WireClient c(port);
  ASSERT_EQ(c.request(cmd::AdminLogin, encodeAdminLoginRequest("HOST", "{11111111-2222-3333-4444-555555555503}"))->data,
            "Y");
  ASSERT_TRUE(c.send(cmd::ScriptCall, "Tdemo Busy"));
  auto begun = c.readFrame();  // the script's word that it runs
  ASSERT_TRUE(begun && begun->code == push::Message && begun->body == "busy");
  int status = 0;
  ASSERT_EQ(::kill(server.pid, SIGTERM), 0);
  ASSERT_EQ(::waitpid(server.pid, &status, 0), server.pid);
  server.pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the thread left running is told by the status";
  const std::string log = base::readFile(dir / "data/PRO/TMP/ssrv.log").value_or("");
  const std::string gaveUp = "connection threads still running", stopped = base::utf8ToCp1251("Сервер остановлен.");
  const auto first = log.find(gaveUp);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(gaveUp, first + 1), std::string::npos) << log;
  EXPECT_GT(log.rfind(stopped), first) << log;
}
