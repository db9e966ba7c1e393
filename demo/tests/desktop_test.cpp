// The real desktop program on a real X server (Xvfb), driven from outside as a person drives it:
// the cashier logs in from the command line (typed in UTF-8), the main window comes up with the workplace, the
// window is closed by the keyboard and the exit question answered. Screenshots of each step are
// kept in the folder ZORV_SCREENSHOTS names (else beside the test's installation). Skipped, saying
// why, where Xvfb, xdotool or xwd is missing or no X server can start.
#include <sys/stat.h>

#include <filesystem>

#include "demo/installation.h"
#include "demo/tests/golden.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "servertest.h"

namespace zorv {
namespace {

bool OnPath(const char* program) {
  std::string out;
  return base::runProcess({"sh", "-c", std::string("command -v ") + program}, &out) == 0;
}

class Desktop : public testing::ServerTest {
protected:
  static void SetUpTestSuite() { StartServer(nullptr); }
  static void TearDownTestSuite() { StopServer(); }

  void SetUp() override {
    ServerTest::SetUp();
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (tools/setup installs it)";
    // A free display: one without a lock file.
    for (int n = 90; n < 140 && display_.empty(); ++n)
      if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) display_ = ":" + std::to_string(n);
    std::string error;
    xvfb_ = base::ChildProcess::start({"Xvfb", display_, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, &error);
    for (int i = 0; i < 500 && xvfb_.started() && xvfb_.poll() == -1 && !X("xdotool", {"getmouselocation"}); ++i)
      base::sleepMs(20);
    if (!xvfb_.started() || xvfb_.poll() != -1) GTEST_SKIP() << "no X server could start on " << display_ << " " << error;
    const char* kept = std::getenv("ZORV_SCREENSHOTS");
    shots_ = kept ? kept : inst->dir / "screenshots";
    std::filesystem::create_directories(shots_);
  }
  void TearDown() override {
    if (xvfb_.started() && xvfb_.poll() == -1) {
      ::kill(xvfb_.pid(), SIGTERM);
      for (int i = 0; i < 500 && xvfb_.poll() == -1; ++i) base::sleepMs(10);
    }
    ServerTest::TearDown();
  }

  // An X tool against our display; true when it succeeded.
  bool X(const std::string& tool, std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), {"env", "DISPLAY=" + display_, tool});
    return base::runProcess(args, out) == 0;
  }
  // A window's picture (the root's would show windows of a 32-bit visual black).
  void Shot(const std::string& window, const std::string& name) {
    std::string out;
    ASSERT_TRUE(X("sh", {"-c", "xwd -id " + window + " -silent > '" + shots_ + "/" + name + ".xwd'"}, &out)) << out;
  }
  // Waits until a top-level window whose name holds `title` is mapped; its id.
  std::string WaitWindow(const std::string& title, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      std::string out;
      if (X("xdotool", {"search", "--onlyvisible", "--name", title}, &out) && !out.empty())
        return out.substr(0, out.find('\n'));
      base::sleepMs(100);
    }
    return {};
  }

  std::string display_, shots_;
  base::ChildProcess xvfb_;
};

TEST_F(Desktop, TheCashierLogsInSeesTheWorkplaceAndLeaves) {
  const std::string userReg = dir / "user.reg";
  std::string error;
  base::ChildProcess program = base::ChildProcess::start(
      {"env", "-u", "QT_QPA_PLATFORM", "DISPLAY=" + display_, "ZORV_MACHINE_REG=" + (inst->dir / "etc/machine.reg"),
       "ZORV_USER_REG=" + userReg, "ZORV_SCRIPT_PATH=" + (inst->dir / "bin"), testing::Bin("zorv5"),
       "-UКассир", "-P" + inst->clerkPassword},
      &error);
  ASSERT_TRUE(program.started()) << error;
  const std::string window = WaitWindow("ЗОРВ-5 /", 60);
  ASSERT_FALSE(window.empty()) << "the main window did not show";
  // The login is done once the user and role are remembered.
  std::optional<std::string> lastUser;
  for (int i = 0; i < 300 && !lastUser; ++i) {
    base::sleepMs(100);
    lastUser = base::RegistryHive(userReg).getString("Software\\Zorv\\Zorv5\\33", "LastUser");
  }
  ASSERT_TRUE(lastUser.has_value()) << "no login was completed";
  EXPECT_EQ(*lastUser, demo::kClerkName());
  base::sleepMs(1000);  // the tree window lays out
  Shot(window, "1-logged-in");
  const demo::golden::Verdict main = demo::golden::Check(shots_ + "/1-logged-in.xwd", ZORV_DEMO_GOLDEN "/main-window.png");
  EXPECT_TRUE(main.matches) << main.message;
  // The subsystem opened by its arrow: the cashier's two tasks; a double click opens the goods.
  ASSERT_TRUE(X("xdotool", {"mousemove", "--window", window, "284", "151", "click", "1"}));
  base::sleepMs(500);
  Shot(window, "2-cashier-tasks");
  ASSERT_TRUE(X("xdotool", {"mousemove", "--window", window, "340", "171", "click", "--repeat", "2", "1"}));
  base::sleepMs(1500);
  Shot(window, "3-goods");

  // There is no window manager to close it: "Файл", its last item "Выход", then Enter on the
  // exit question takes its default answer, yes.
  ASSERT_TRUE(X("xdotool", {"mousemove", "--window", window, "23", "10", "click", "1"}));
  base::sleepMs(500);
  ASSERT_TRUE(X("xdotool", {"key", "Up", "Return"}));
  const std::string question = WaitWindow("^ЗОРВ-5$", 10);
  ASSERT_FALSE(question.empty()) << "no exit question";
  Shot(question, "4-exit-question");
  ASSERT_TRUE(X("xdotool", {"key", "Return"}));
  int code = -1;
  for (int i = 0; i < 300 && (code = program.poll()) == -1; ++i) base::sleepMs(100);
  EXPECT_EQ(code, 0) << "the program did not end after the exit question";
  if (code == -1) ::kill(program.pid(), SIGTERM);
}

}  // namespace
}  // namespace zorv
