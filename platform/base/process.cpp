/*
 * Starts programs through posix_spawn and turns their wait statuses into exit codes, beside small
 * wrappers for ids, time, names and the environment. The ways of starting share spawn and differ
 * in who collects the child: startProcess gives the pid to a detached thread, ChildProcess leaves
 * it to poll until the object is dropped, and runProcess blocks in waitFor. Each child needs a
 * single owner, because its status can be collected only once.
 */
#include "platform/base/process.h"
#include "platform/base/text.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace zorv::base {
namespace {

// Borrows the characters of `args`, so those strings must outlive this object and stay unchanged.
// The closing null pointer marks the end of the list for posix_spawn.
struct SpawnArgs {
  std::vector<char*> argv;
  explicit SpawnArgs(const std::vector<std::string>& args) {
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
  }
};

// posix_spawn from an argument vector: no shell ever sees the arguments. A program name without a
// slash is looked up on PATH as execvp does.
int spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program to start";
    return -1;
  }
  SpawnArgs args(argv);
  pid_t pid = -1;
  int rc = argv[0].find('/') == std::string::npos
               ? ::posix_spawnp(&pid, args.argv[0], actions, nullptr, args.argv.data(), environ)
               : ::posix_spawn(&pid, args.argv[0], actions, nullptr, args.argv.data(), environ);
  // The spawn functions return the error number itself rather than -1 with errno, so rc is what
  // gets turned into text.
  if (rc != 0) {
    if (error) *error = "cannot start " + argv[0] + ": " + systemErrorText(rc);
    return -1;
  }
  return pid;
}

// Exit status 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137, the same as a program that
// exits with 137 itself.
int exitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return exitCode(status);
}

}  // namespace

uint32_t currentProcessId() { return static_cast<uint32_t>(::getpid()); }

uint32_t currentThreadId() {
  static std::atomic<uint32_t> next{1};
  thread_local const uint32_t id = next.fetch_add(1);
  return id;
}

uint64_t tickCount() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string computerName() {
  char buf[256] = {};
  // The last byte is never offered to gethostname, so the zeroed buffer stays terminated even if a
  // long name is cut.
  if (::gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf;
}

std::string userName() {
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  // A missing entry also returns 0, with `found` left null. The name points into buf and is copied
  // into the result before buf goes.
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_name) return pw.pw_name;
  return getEnv("USER", "");
}

std::string getEnv(const char* name, const char* def) {
  const char* v = std::getenv(name);
  return v ? v : def;
}

int startProcess(const std::vector<std::string>& argv, std::string* error) {
  int pid = spawn(argv, nullptr, error);
  // Nobody waits for a started program (as with CreateProcess); a detached reaper keeps it from
  // lingering as a zombie.
  if (pid > 0) std::thread([pid] { waitFor(pid); }).detach();
  return pid;
}

ChildProcess::~ChildProcess() {
  // Once poll has collected the status, the system may reuse the pid, so an ended child must not
  // be waited for again.
  if (pid_ > 0 && !ended_) {
    int pid = pid_;
    std::thread([pid] { waitFor(pid); }).detach();
  }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), ended_(other.ended_), code_(other.code_) {
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The temporary takes over the old child and, if it still runs, hands it to a reaper at the
    // end of this block.
    ChildProcess dropped(std::move(*this));
    pid_ = other.pid_;
    ended_ = other.ended_;
    code_ = other.code_;
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess ChildProcess::start(const std::vector<std::string>& argv, std::string* error) {
  ChildProcess c;
  c.pid_ = spawn(argv, nullptr, error);
  return c;
}

int ChildProcess::poll() {
  if (ended_ || pid_ <= 0) return code_;
  int status = 0;
  pid_t r;
  do {
    // WNOHANG gives 0 while the child runs; neither branch below then applies and code_ stays -1.
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    ended_ = true;
    code_ = exitCode(status);
  } else if (r < 0) {
    ended_ = true;  // not our child any more: nothing to learn
  }
  return code_;
}

int runProcess(const std::vector<std::string>& argv, std::string* output) {
  if (!output) {
    int pid = spawn(argv, nullptr, nullptr);
    return pid < 0 ? -1 : waitFor(pid);
  }
  output->clear();
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of started programs; the dup2 copy on standard output lacks
  // the flag and survives.
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  int pid = spawn(argv, &actions, nullptr);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  char buf[4096];
  // Drained before waiting, since a child blocked on a full pipe would never exit. End of file
  // needs every write end closed, hence the parent's own close above.
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output->append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  return waitFor(pid);
}

}  // namespace zorv::base
