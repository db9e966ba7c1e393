// The script debugger in the real program: `zorv5 -D` on a real X server (Xvfb) against the demo
// installation, driven from outside as a developer drives it. The debugger opens with the program;
// a breakpoint in the system library's turnover listing holds the script when the cashier opens
// it; F10 and F11 typed on the code view step over and into a function; Shift+F5 typed on the call
// stack hides and shows the SET pane and leaves the script held; a local's value and an array's
// element are read from the variables pane (its edit box copied to the clipboard); F5 runs the
// listing to its menu. With the debugger closed, a run-time error of the same script opens it at
// the failing line. The pane positions below are those of the debugger's default layout on its
// default frame (994 x 738). Skipped, saying why, where an X tool is missing.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "demo/tests/golden.h"
#include "desktoptest.h"
#include "platform/base/registry.h"

namespace zorv {
namespace {

using testing::Desktop;
using testing::OnPath;

// Where things are in the debugger's frame, in its window's coordinates.
struct At {
  int x, y;
};
constexpr At kCodeView{300, 200};      // the source window's code view
constexpr At kStackRow{450, 590};      // the call stack's first row, its function column
constexpr At kVarsRow1{70, 590};       // the variables tree's first row; the others 18 below
constexpr int kVarsRowHeight = 18;
constexpr At kVarsEdit{200, 720};      // the edit box under the variables tree
constexpr At kSetsHeader{830, 382};    // the SET pane's grid header
constexpr At kExitButton{110, 32};     // the tool strip's "Выход"
constexpr int kGutterX = 21;           // the code view's line numbers
constexpr int kCodeLineHeight = 16;

class DebuggerSession : public Desktop {
protected:
  DebuggerSession() { screen_ = "2048x800x24"; }

  void SetUp() override {
    Desktop::SetUp();
    if (IsSkipped()) return;
    if (!OnPath("xclip")) GTEST_SKIP() << "xclip is not installed (tools/setup installs it)";
    userReg_ = dir / "user.reg";
    config_ = dir / "config";
    tmp_ = dir / "tmp";
    std::filesystem::create_directories(config_);
    std::filesystem::create_directories(tmp_);
    base::RegistryHive(userReg_).setString("Software\\Zorv\\Zorv5\\33", "PanelsSetting", std::string("0\x0a" "01"));
    // A breakpoint in the system library's TurnoverRows, on the line that asks the group of the
    // first balance's good.
    library_ = inst->dir / "bin/bsys.prg";
    rows_ = LineOf("FUNCTION TurnoverRows(");
    group_ = LineOf("STATIC FUNCTION GroupOfGood(");
    ASSERT_GT(rows_, 0);
    ASSERT_GT(group_, 0);
    breakpoints_ = inst->dir / "bin/bsys.OPT";
    std::ofstream(breakpoints_, std::ios::binary) << "[OPTIONS]\r\n" << rows_ + 12 << "=BREAKPNT\r\n";
  }
  void TearDown() override {
    if (program_.started() && program_.poll() == -1) {
      ::kill(program_.pid(), SIGTERM);
      for (int i = 0; i < 300 && program_.poll() == -1; ++i) base::sleepMs(10);
    }
    std::error_code ec;
    std::filesystem::remove(breakpoints_, ec);
    Desktop::TearDown();
  }

  // The 1-based line of the library that begins with `text`.
  int LineOf(const std::string& text) {
    std::ifstream in(library_);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      ++n;
      if (line.rfind(text, 0) == 0) return n;
    }
    return 0;
  }

  void Start() {
    std::string error;
    program_ = base::ChildProcess::start(
        {"env", "-u", "QT_QPA_PLATFORM", "DISPLAY=" + display_, "ZORV_MACHINE_REG=" + (inst->dir / "etc/machine.reg"),
         "ZORV_USER_REG=" + userReg_, "ZORV_SCRIPT_PATH=" + (inst->dir / "bin"), "TMPDIR=" + tmp_,
         "XDG_CONFIG_HOME=" + config_, testing::Bin("zorv5"), "-D", "-UКассир", "-P" + inst->clerkPassword},
        &error);
    ASSERT_TRUE(program_.started()) << error;
    debugger_ = WaitWindow("RUNTIME DEBUG v1.0", 60);
    ASSERT_FALSE(debugger_.empty()) << "-D did not open the debugger";
    window_ = WaitWindow("ЗОРВ-5 /", 60);
    ASSERT_FALSE(window_.empty()) << "the main window did not show";
    // Side by side: the main window at the left as the desktop test has it, the debugger beside.
    ASSERT_TRUE(X("xdotool", {"windowmove", window_, "0", "0"}));
    ASSERT_TRUE(X("xdotool", {"windowsize", window_, "1024", "768"}));
    ASSERT_TRUE(X("xdotool", {"windowmove", debugger_, "1040", "0"}));
    base::sleepMs(1500);
  }

  // Starts the program and opens the turnover listing from the tree: held at `line` of TurnoverRows.
  void OpenListingHeldAt(int line) {
    Start();
    if (HasFatalFailure()) return;
    Click(window_, 284, 159);
    base::sleepMs(700);
    Click(window_, 390, 207, 2);
    ASSERT_TRUE(WaitHeldAt("TURNOVERROWS", line, 30)) << "no stop at the breakpoint, line " << line << ": " << seen_;
  }

  void Click(const std::string& window, int x, int y, int times = 1) {
    ASSERT_TRUE(X("xdotool", {"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "--repeat",
                              std::to_string(times), "--delay", "80", "1"}));
    base::sleepMs(300);
  }
  void InDebugger(At at, int times = 1) { Click(debugger_, at.x, at.y, times); }
  // Keys typed on the keyboard (xdotool's names: F10, shift+F5, ctrl+Insert ...).
  void Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"key", "--delay", "120"});
    ASSERT_TRUE(X("xdotool", keys));
    base::sleepMs(700);
  }
  std::string Clipboard() {
    std::string out;
    X("xclip", {"-o", "-selection", "clipboard"}, &out);
    return out;
  }
  void SetClipboard(const std::string& text) {
    ASSERT_TRUE(X("sh", {"-c", "printf '%s' '" + text + "' | xclip -i -selection clipboard"}));
  }
  // A cell of the call stack's first row copied by Ctrl+Insert (column 1 the function, 2 the line).
  std::string StackCell(int column) {
    SetClipboard("-");
    InDebugger(kStackRow);
    std::vector<std::string> keys = {"Home"};
    for (int i = 1; i < column; ++i) keys.push_back("Right");
    keys.push_back("ctrl+Insert");
    Keys(keys);
    return Copied();
  }
  // Waits until the call stack's first row names `function` at `line` (the script held there).
  bool WaitHeldAt(const std::string& function, int line, int seconds) {
    const std::string where = std::to_string(line) + ":";
    for (int i = 0; i < seconds; ++i) {
      const std::string name = StackCell(1), at = StackCell(2);
      seen_ = name + " " + at;
      if (name == function && at.rfind(where, 0) == 0) return true;
      base::sleepMs(700);
    }
    return false;
  }
  // The value the edit box under the variables tree shows for the selected node.
  // A slow program may fill the box after the keys selected its text (the value comes from the
  // held script), which leaves nothing selected to copy: then the box is selected and copied again.
  std::string ShownValue() {
    std::string text = "-";
    for (int i = 0; i < 5 && text == "-"; ++i) {
      SetClipboard("-");
      InDebugger(kVarsEdit);
      Keys({"Home", "shift+End", "ctrl+c"});
      text = Copied();
    }
    return text;
  }
  // What the program copied after the clipboard was set to "-": a slow program (a sanitizer build,
  // a busy machine) takes the clipboard some time after the keys, so it is read again for up to 10 s.
  std::string Copied() {
    std::string text = Clipboard();
    for (int i = 0; i < 50 && text == "-"; ++i) {
      base::sleepMs(200);
      text = Clipboard();
    }
    return text;
  }
  // The debugger's picture once the SET pane's header pixel does (`same`) or does not match
  // `colour`, read again for up to 10 s while the program repaints.
  QImage SetsHeaderPicture(const std::string& name, QRgb colour, bool same) {
    QImage picture;
    for (int i = 0; i < 20; ++i) {
      picture = DebuggerPicture(name);
      if (picture.isNull() || (picture.pixel(kSetsHeader.x, kSetsHeader.y) == colour) == same) break;
      base::sleepMs(500);
    }
    return picture;
  }
  // The middle of the code view's current line (its background 0xF0F0 in the picture), 0 for none.
  static int CurrentLineY(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y)
      if (picture.pixel(kCodeView.x, y) == qRgb(0xF0, 0xF0, 0x00)) return y + kCodeLineHeight / 2;
    return 0;
  }
  static std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  QImage DebuggerPicture(const std::string& name) {
    Shot(debugger_, name);
    return demo::golden::Load(shots_ + "/" + name + ".xwd");
  }

  std::string userReg_, config_, tmp_, library_, breakpoints_, window_, debugger_;
  std::string seen_;  // the call stack's first row as last read
  int rows_ = 0, group_ = 0;
  base::ChildProcess program_;
};

TEST_F(DebuggerSession, StopsStepsShowsTheValuesAndOpensAgainOnAnError) {
  // The turnover listing: its rows are counted before its menu comes, and the breakpoint holds them.
  OpenListingHeldAt(rows_ + 12);
  if (HasFatalFailure()) return;

  // F11 typed on the code view: into GroupOfGood; then F10 there, twice. (A key typed while the
  // script runs steps at once: each waits for the stop before.)
  struct Step {
    const char* key;
    const char* function;
    int line;
  } steps[] = {{"F11", "GROUPOFGOOD", group_ + 1}, {"F10", "GROUPOFGOOD", group_ + 2}, {"F10", "GROUPOFGOOD", group_ + 3}};
  for (const Step& step : steps) {
    InDebugger(kCodeView);
    Keys({step.key});
    ASSERT_TRUE(WaitHeldAt(step.function, step.line, 10)) << step.key << " did not stop at " << step.line << ": " << seen_;
  }

  // Shift+F5 typed on the call stack hides the SET pane, again shows it; the script stays held.
  const QImage shown = DebuggerPicture("debugger-1-sets-shown");
  InDebugger(kStackRow);
  Keys({"shift+F5"});
  ASSERT_FALSE(shown.isNull());
  const QImage hidden = SetsHeaderPicture("debugger-2-sets-hidden", shown.pixel(kSetsHeader.x, kSetsHeader.y), false);
  ASSERT_FALSE(hidden.isNull());
  EXPECT_NE(shown.pixel(kSetsHeader.x, kSetsHeader.y), hidden.pixel(kSetsHeader.x, kSetsHeader.y)) << "the SET pane stayed";
  EXPECT_TRUE(WaitHeldAt("GROUPOFGOOD", group_ + 3, 2)) << "Shift+F5 let the script go";
  InDebugger(kStackRow);
  Keys({"shift+F5"});
  const QRgb header = shown.pixel(kSetsHeader.x, kSetsHeader.y);
  EXPECT_EQ(SetsHeaderPicture("debugger-3-sets-back", header, true).pixel(kSetsHeader.x, kSetsHeader.y), header);

  // The locals: aRows, cGood, nArea, cGroup. nArea holds the balances' work area (the goods are
  // in area 1, the balances in 2); aRows[1][1] the first goods group's code.
  InDebugger({kVarsRow1.x, kVarsRow1.y + 2 * kVarsRowHeight});
  EXPECT_EQ(ShownValue(), "2");
  InDebugger(kVarsRow1);
  Keys({"Right", "Down", "Right", "Down"});
  EXPECT_EQ(ShownValue(), "0001");
  Shot(debugger_, "debugger-4-values");

  // Shift+F11 steps out, back after the call; a click on the line number of the call takes its
  // breakpoint away (one line above the current one); F5 then runs the listing to its menu.
  InDebugger(kCodeView);
  Keys({"shift+F11"});
  ASSERT_TRUE(WaitHeldAt("TURNOVERROWS", rows_ + 13, 10)) << seen_;
  const int current = CurrentLineY(DebuggerPicture("debugger-5-stepped-out"));
  ASSERT_GT(current, 0) << "no current line in the code view";
  Click(debugger_, kGutterX, current - kCodeLineHeight);
  EXPECT_EQ(ReadFile(breakpoints_), "[OPTIONS]\r\n") << "the breakpoint stayed";
  InDebugger(kCodeView);
  Keys({"F5"});
  const std::string menu = WaitWindow("Порядок строк", 20);
  ASSERT_FALSE(menu.empty()) << "the listing did not go on to its menu";
  base::sleepMs(500);
  Keys({"Escape"});  // the menu refused: the listing ends
  ASSERT_TRUE(WaitGone("Порядок строк", 10));

  // The debugger closed (the tool strip's "Выход"), a run-time error in the same script opens it
  // again at the failing line: the goods groups' table is not there.
  InDebugger(kExitButton);
  ASSERT_TRUE(WaitGone("RUNTIME DEBUG", 10)) << "the debugger did not close";
  struct Away {  // the table is back whatever happens
    std::string file;
    explicit Away(std::string f) : file(std::move(f)) { std::filesystem::rename(file, file + ".away"); }
    ~Away() { std::filesystem::rename(file + ".away", file); }
  } away(inst->dir / "data/DEMO/grpgoods.dbf");
  Click(window_, 390, 207, 2);
  debugger_ = WaitWindow("RUNTIME DEBUG v1.0", 30);
  ASSERT_FALSE(debugger_.empty()) << "the error did not open the debugger";
  ASSERT_TRUE(X("xdotool", {"windowmove", debugger_, "1040", "0"}));
  base::sleepMs(1000);
  EXPECT_TRUE(WaitHeldAt("TURNOVERROWS", rows_ + 2, 20)) << "not held at the failing line " << rows_ + 2;
  Shot(debugger_, "debugger-6-post-mortem");
  // Going on lets the error take its course; the program stays.
  InDebugger(kCodeView);
  Keys({"F5"});
  base::sleepMs(1000);
  EXPECT_EQ(program_.poll(), -1) << "the program ended";
}

// The program ended from its own menu ("Файл", "Выход", "Да") closes the debugger that -D opened,
// as the debugger's own "Выход" does: it keeps the place the developer gave its frame.
TEST_F(DebuggerSession, TheProgramsEndClosesTheDebuggerWhichKeepsItsPlace) {
  Start();
  if (HasFatalFailure()) return;
  Click(window_, 23, 10);
  base::sleepMs(500);
  Keys({"Up", "Return"});
  ASSERT_FALSE(WaitWindow("^ЗОРВ-5$", 20).empty()) << "no question before the end";
  Keys({"Return"});
  for (int i = 0; i < 600 && program_.poll() == -1; ++i) base::sleepMs(100);
  ASSERT_NE(program_.poll(), -1) << "the program did not end";
  const std::string record = ReadFile(config_ + "/zorv5/xsDebug.ini");
  ASSERT_EQ(record.size(), 700u) << "the debugger kept no settings";
  int32_t left = 0;  // the frame's normal left edge: the record's eighth number
  std::memcpy(&left, record.data() + 7 * sizeof left, sizeof left);
  EXPECT_EQ(left, 1040);
}

// The listing's order menu is a modal window of the program. While the script waits in it the
// debugger still takes clicks and keys: F8 typed on its code view stops the script at the line
// after the menu once the menu is answered.
TEST_F(DebuggerSession, StopNowReachesTheDebuggerWhileTheScriptWaitsInAModalMenu) {
  // The breakpoint on the listing's first line, which runs once.
  std::ofstream(breakpoints_, std::ios::binary) << "[OPTIONS]\r\n" << rows_ + 1 << "=BREAKPNT\r\n";
  const int afterMenu = LineOf("      nOrder := Val(cChoice)");
  ASSERT_GT(afterMenu, 0);
  OpenListingHeldAt(rows_ + 1);
  if (HasFatalFailure()) return;
  InDebugger(kCodeView);
  Keys({"F5"});
  const std::string menu = WaitWindow("Порядок строк", 20);
  ASSERT_FALSE(menu.empty()) << "the listing did not go on to its menu";
  InDebugger(kCodeView);
  Keys({"F8"});
  Click(menu, 50, 8);  // the first order, taken with Enter
  Keys({"Return"});
  EXPECT_TRUE(WaitHeldAt("TURNOVERLISTING", afterMenu, 20)) << "F8 did not stop the script after the menu: " << seen_;
}

}  // namespace
}  // namespace zorv
