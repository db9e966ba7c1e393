// The real desktop program on a real X server (Xvfb), driven from outside as a person drives it:
// the cashier logs in from the command line (typed in UTF-8), the main window comes up with the workplace, the
// window is closed by the keyboard and the exit question answered; the cashier finds a good, sells
// two goods by a new invoice (the balances seen from a second connection) and reads the turnover. Screenshots of each step are
// kept in the folder ZORV_SCREENSHOTS names (else beside the test's installation). Skipped, saying
// why, where Xvfb, xdotool or xwd is missing or no X server can start.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <QString>

#include "demo/dbfwrite.h"
#include "demo/installation.h"
#include "demo/tests/golden.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "desktoptest.h"
#include "shell/core/DataModule.h"
#include "shell/database/labelinfo.h"
#include "shell/database/zorvtable.h"

namespace zorv {
namespace {

using testing::Desktop;
using testing::OnPath;

// The user the desktop remembers once a log-in is done (the user registry's last user), waited for
// up to 30 s; none when no log-in was completed.
std::optional<std::string> WaitLastUser(const std::string& userReg) {
  std::optional<std::string> lastUser;
  for (int i = 0; i < 300 && !lastUser; ++i) {
    base::sleepMs(100);
    lastUser = base::RegistryHive(userReg).getString("Software\\Zorv\\Zorv5\\33", "LastUser");
  }
  return lastUser;
}

// The options in Russian, without a display or a server: the real program asked for --help.
TEST(DesktopProgram, HelpPrintsTheOptionsInRussianWithoutADisplay) {
  std::string out;
  ASSERT_EQ(base::runProcess({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", testing::Bin("zorv5"), "--help"}, &out), 0)
      << out;
  EXPECT_NE(out.find("Использование: zorv5"), std::string::npos) << out;
  for (const char* option : {"-U<имя>", "-P<пароль>", "-P-", "-S<сервер>", "-B<предприятие>", "-R<роль>", "-N<путь>",
                             "-D ", "-H<окно>"})
    EXPECT_NE(out.find(std::string("  ") + option), std::string::npos) << option;
}

// Without a desktop session, or with one that cannot be reached, the program says what it needs and
// ends with status 1 (not Qt's abort and core file).
TEST(DesktopProgram, WithoutADisplayItSaysWhatItNeeds) {
  for (const char* display : {"", ":1999"}) {
    std::string out;  // standard error too
    EXPECT_EQ(base::runProcess({"sh", "-c", "exec \"$@\" 2>&1", "sh", "env", "-u", "WAYLAND_DISPLAY", "-u",
                                "QT_QPA_PLATFORM", std::string("DISPLAY=") + display, testing::Bin("zorv5")},
                               &out),
              1)
        << display << ": " << out;
    EXPECT_NE(out.find("zorv5: не удалось открыть рабочий стол (DISPLAY=\"" + std::string(display) + "\""),
              std::string::npos)
        << out;
  }
}

// The installer writes an installation once, with the folders its help menu chooses from, and
// leaves an existing one alone.
TEST(DemoMake, WritesOnceWithTheHelpMenusFolders) {
  const std::filesystem::path top = std::filesystem::path(::testing::TempDir()) / "demo-make-once";
  std::filesystem::remove_all(top);
  std::string out;
  ASSERT_EQ(base::runProcess({testing::Bin("zorv_demo_make"), top.string(), "7799"}, &out), 0) << out;
  EXPECT_NE(out.find("Administrator: ADMIN, first password: "), std::string::npos) << out;
  for (const char* folder : {"Readme", "Client/News", "Client/Doc"})
    EXPECT_TRUE(std::filesystem::is_directory(top / folder)) << folder;
  const std::string readme = base::readFile((top / "Readme" / "demo.txt").string()).value_or("");
  for (const char* part : {"ADMIN", "\"Кассир\"", "Изменить пароль"})
    EXPECT_NE(readme.find(part), std::string::npos) << part << " in: " << readme;
  EXPECT_EQ(readme.find(out.substr(out.find("password: ") + 10, 12)), std::string::npos) << "no password in it";
  // Every script it holds is in Windows-1251, as the VM reads them: a file saved as UTF-8 shows
  // its messages as mojibake. (Russian text in Windows-1251 never decodes whole as UTF-8.)
  int scripts = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
    if (entry.path().extension() != ".prg") continue;
    ++scripts;
    const std::string text = base::readFile(entry.path().string()).value_or("");
    const bool high = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_FALSE(high && QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() == QByteArray::fromStdString(text))
        << entry.path() << " is UTF-8";
  }
  EXPECT_GT(scripts, 10);
  ASSERT_EQ(base::runProcess({testing::Bin("zorv_demo_make"), top.string()}, &out), 0) << out;
  EXPECT_NE(out.find("already holds an installation; nothing written."), std::string::npos) << out;
  std::filesystem::remove_all(top);
}

// An installation in a folder with Russian letters and a blank: the folders its settings, its register
// and the enterprises' label copies name are the system's text, Windows-1251, as their readers take
// them (the folder's UTF-8 bytes read as Windows-1251 showed as mojibake in the card and the status bar).
TEST(DemoMake, NamesACyrillicFolderInWindows1251WhereverItIsWritten) {
  const std::filesystem::path top = std::filesystem::path(::testing::TempDir()) / "Демо папка";
  std::filesystem::remove_all(top);
  std::string out;
  ASSERT_EQ(base::runProcess({testing::Bin("zorv_demo_make"), top.string(), "7799"}, &out), 0) << out;
  const std::string in1251 = base::utf8ToCp1251(top.string());
  base::RegistryHive machine((top / "etc/machine.reg").string());
  const std::string demoFolder = in1251 + "/data/DEMO/", newFolder = in1251 + "/data/NEW/";
  const demo::DbfTable labels = demo::readDbf(base::readFile((top / "data/PRO/label.dbf").string()).value_or(""));
  ASSERT_EQ(labels.rows.size(), 2u);
  struct Case {
    std::string where, read, written;
  } cases[] = {
      {"propath", machine.readString("SOFTWARE\\ZORV\\Zorv5\\33", "propath", ""), in1251 + "/data/PRO"},
      {"netpropath", machine.readString("SOFTWARE\\ZORV\\Zorv5\\33", "netpropath", ""), in1251 + "/data/PRO"},
      {"INSTALLDIR 33", machine.readString("Software\\Zorv\\Zorv5\\33", "INSTALLDIR", ""), in1251 + "/"},
      {"INSTALLDIR 34", machine.readString("Software\\Zorv\\Zorv5\\34", "INSTALLDIR", ""), in1251 + "/"},
      {"PathToForms 33", machine.readString("Software\\Zorv\\Zorv5\\33", "PathToForms", ""), in1251 + "/forms/"},
      {"PathToForms 34", machine.readString("Software\\Zorv\\Zorv5\\34", "PathToForms", ""), in1251 + "/forms/"},
      {"label.dbf LBL_PATH", labels.rows[0][4], demoFolder},
      {"label.dbf LBL_SRVPTH", labels.rows[1][5], newFolder},
      {"DEMO LabelInfo.dat", ReadLabelInfoDat("LBL_PATH", (top / "data/DEMO/LabelInfo.dat").string()), demoFolder},
      {"NEW LabelInfo.dat", ReadLabelInfoDat("LBL_SRVPTH", (top / "data/NEW/LabelInfo.dat").string()), newFolder},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read, c.written) << c.where << ": " << base::cp1251ToUtf8(c.read);
  std::filesystem::remove_all(top);
}

// The installer's arguments: an option is never taken for the folder to write, a port that is no
// port is refused before anything is written, --help answers.
TEST(DemoMake, OptionsAndBadPortsWriteNothing) {
  const std::filesystem::path cwd = std::filesystem::path(::testing::TempDir()) / "demo-make-args";
  std::filesystem::remove_all(cwd);
  std::filesystem::create_directories(cwd);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--help"}, 0, "usage:"},
      {{"-h"}, 0, "usage:"},
      {{"--force"}, 2, "unknown option --force"},
      {{}, 2, "usage:"},
      {{"inst", "http"}, 2, "the port must be a number from 1 to 65535, not \"http\""},
      {{"inst", "70000"}, 2, "not \"70000\""},
      {{"inst", "0"}, 2, "not \"0\""},
      {{"inst", "7733x"}, 2, "not \"7733x\""},
      {{"inst", "7733", "more"}, 2, "usage:"},
  };
  for (const Case& c : cases) {
    // Its messages to standard error too.
    std::vector<std::string> argv{"sh", "-c", "cd \"$0\" && exec \"$@\" 2>&1", cwd.string(),
                                  testing::Bin("zorv_demo_make")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(base::runProcess(argv, &out), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::is_empty(cwd)) << out;
  }
}

TEST_F(Desktop, TheCashierLogsInSeesTheWorkplaceAndLeaves) {
  const std::string userReg = dir / "user.reg";
  std::string error;
  base::ChildProcess program = StartDesktop(userReg, {"-UКассир", "-P" + inst->clerkPassword}, &error);
  ASSERT_TRUE(program.started()) << error;
  const std::string window = WaitWindow("ЗОРВ-5 /", 60);
  ASSERT_FALSE(window.empty()) << "the main window did not show";
  // The login is done once the user and role are remembered.
  const std::optional<std::string> lastUser = WaitLastUser(userReg);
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

// The demo installed in a folder with Russian letters and a blank, as users name theirs: the server
// starts in it, the cashier logs in, and the main window looks as it does in any other folder.
class DesktopInCyrillicFolder : public Desktop {
protected:
  static void SetUpTestSuite() { StartServer(nullptr, "Зорв папка"); }
};

TEST_F(DesktopInCyrillicFolder, TheCashierLogsInAndSeesTheWorkplace) {
  const std::string userReg = dir / "user.reg";
  std::string error;
  base::ChildProcess program = StartDesktop(userReg, {"-UКассир", "-P" + inst->clerkPassword}, &error);
  ASSERT_TRUE(program.started()) << error;
  // The server started in the folder and the log-in is done; then the workplace is laid out.
  EXPECT_EQ(WaitLastUser(userReg), std::optional<std::string>(demo::kClerkName())) << "the log-in was not completed";
  const std::string window = WaitWindow("ЗОРВ-5 /", 60);
  ASSERT_FALSE(window.empty()) << "the main window did not show";
  base::sleepMs(1000);
  Shot(window, "cyrillic-folder-logged-in");
  const demo::golden::Verdict main =
      demo::golden::Check(shots_ + "/cyrillic-folder-logged-in.xwd", ZORV_DEMO_GOLDEN "/main-window.png");
  EXPECT_TRUE(main.matches) << main.message;
  ::kill(program.pid(), SIGTERM);
  for (int i = 0; i < 300 && program.poll() == -1; ++i) base::sleepMs(100);
}

// The README's second step as written: no user on the command line, "ADMIN" typed into
// "Подключение" over the name it offers, the password, Enter; ADMIN's one role opens the workplace.
TEST_F(Desktop, TheAdministratorLogsInByTheDialogAsTheReadmeSays) {
  const std::string userReg = dir / "user.reg";
  std::string error;
  base::ChildProcess program = base::ChildProcess::start(
      {"env", "-u", "QT_QPA_PLATFORM", "DISPLAY=" + display_, "ZORV_MACHINE_REG=" + (inst->dir / "etc/machine.reg"),
       "ZORV_USER_REG=" + userReg, "ZORV_SCRIPT_PATH=" + (inst->dir / "bin"), testing::Bin("zorv5")},
      &error);
  ASSERT_TRUE(program.started()) << error;
  const std::string login = WaitWindow("Подключение", 60);
  ASSERT_FALSE(login.empty()) << "no login dialog";
  base::sleepMs(500);
  ASSERT_TRUE(X("xdotool", {"key", "--window", login, "ctrl+a"}));
  ASSERT_TRUE(X("xdotool", {"type", "--delay", "80", "ADMIN"}));
  ASSERT_TRUE(X("xdotool", {"key", "Tab"}));
  ASSERT_TRUE(X("xdotool", {"type", "--delay", "80", inst->password}));
  Shot(login, "0-login-typed");
  ASSERT_TRUE(X("xdotool", {"key", "Return"}));
  const std::string window = WaitWindow("ЗОРВ-5 /", 60);
  ASSERT_FALSE(window.empty()) << "the main window did not show";
  const std::optional<std::string> lastUser = WaitLastUser(userReg);
  ASSERT_TRUE(lastUser.has_value()) << "no login was completed";
  EXPECT_TRUE(base::equalNoCase1251(*lastUser, "ADMIN")) << *lastUser;
  base::sleepMs(1000);
  Shot(window, "0-admin-logged-in");
  ::kill(program.pid(), SIGTERM);
  for (int i = 0; i < 100 && program.poll() == -1; ++i) base::sleepMs(100);
}

// A session at 100 % scale on a 1024 x 768 main window: the windows then sit
// where these coordinates expect them (the form texts place them, the main window centres them).
class WorkplaceSession : public Desktop {
protected:
  void SetUp() override {
    Desktop::SetUp();
    if (IsSkipped()) return;
    userReg_ = dir / "user.reg";
    // The program's temporary folder, where the invoice's PDF goes; Russian letters in its name, as
    // a user's folders have them.
    tmp_ = dir / "Врем";
    std::filesystem::create_directories(tmp_);
    base::RegistryHive(userReg_).setString("Software\\Zorv\\Zorv5\\33", "PanelsSetting", std::string("0\x0a" "01"));
  }
  // The cashier from the command line; with `byTheDialog` ADMIN, as the README's first five minutes
  // have it: "ADMIN" typed over the pre-filled name of "Подключение" with real key events.
  void Start(bool byTheDialog = false) {
    std::string error;
    std::vector<std::string> args = {"env", "-u", "QT_QPA_PLATFORM", "DISPLAY=" + display_,
                                     "ZORV_MACHINE_REG=" + (inst->dir / "etc/machine.reg"), "ZORV_USER_REG=" + userReg_,
                                     "ZORV_SCRIPT_PATH=" + (inst->dir / "bin"), "TMPDIR=" + tmp_, testing::Bin("zorv5")};
    if (!byTheDialog) args.insert(args.end(), {"-UКассир", "-P" + inst->clerkPassword});
    program_ = base::ChildProcess::start(args, &error);
    ASSERT_TRUE(program_.started()) << error;
    if (byTheDialog) {
      const std::string login = WaitWindow("Подключение", 60);
      ASSERT_FALSE(login.empty()) << "no login dialog";
      base::sleepMs(500);
      ASSERT_TRUE(X("xdotool", {"key", "--window", login, "ctrl+a"}));
      ASSERT_TRUE(X("xdotool", {"type", "--delay", "80", "ADMIN"}));
      ASSERT_TRUE(X("xdotool", {"key", "Tab"}));
      ASSERT_TRUE(X("xdotool", {"type", "--delay", "80", inst->password}));
      ASSERT_TRUE(X("xdotool", {"key", "Return"}));
    }
    window_ = WaitWindow("ЗОРВ-5 /", 60);
    ASSERT_FALSE(window_.empty()) << "the main window did not show";
    // The whole window on the screen, status bar included: the README shows a shot of it.
    ASSERT_TRUE(X("xdotool", {"windowmove", window_, "0", "0"}));
    ASSERT_TRUE(X("xdotool", {"windowsize", window_, "1024", "768"}));
    base::sleepMs(1500);
  }
  void Click(int x, int y, const std::string& window = {}, int times = 1) {
    ASSERT_TRUE(X("xdotool", {"mousemove", "--window", window.empty() ? window_ : window, std::to_string(x),
                              std::to_string(y), "click", "--repeat", std::to_string(times), "--delay", "80", "1"}));
  }
  // A record of a choice list that comes up: clicked, then chosen by Enter.
  void ChooseRow(const std::string& title, int y) {
    const std::string list = WaitWindow(title, 10);
    ASSERT_FALSE(list.empty()) << "no list " << title;
    Click(150, y, list);
    base::sleepMs(300);
    ASSERT_TRUE(X("xdotool", {"key", "Return"}));
    base::sleepMs(1200);
  }
  // The store's balances by good, read through a connection of our own.
  std::map<std::string, double> Stock() {
    std::map<std::string, double> out;
    TZorvTable& t = DM->BT;
    t.Close();
    t.SetZorvConnection(&DM->ZrvCnn);
    if (!t.OpenTmpTable("stock", "where STORE = \"001\"")) return out;
    for (t.First(); !t.Eof(); t.Next())
      out[std::string(ui::trimBlanks(t.FieldByName("GOOD").AsString()))] = t.FieldByName("QTY").AsFloat();
    t.Close();
    return out;
  }
  std::vector<std::pair<std::string, double>> Lines(const std::string& num) {
    std::vector<std::pair<std::string, double>> out;
    TZorvTable& t = DM->BT;
    t.Close();
    t.SetZorvConnection(&DM->ZrvCnn);
    if (!t.OpenTmpTable("invline", "where NUM = \"" + num + "\"")) return out;
    for (t.First(); !t.Eof(); t.Next())
      out.emplace_back(std::string(ui::trimBlanks(t.FieldByName("GOOD").AsString())), t.FieldByName("QTY").AsFloat());
    t.Close();
    return out;
  }
  std::string userReg_, window_, tmp_;
  base::ChildProcess program_;
};

// The README's first five minutes as written: ADMIN logs in by the dialog, finds a good by typing,
// sells two goods (one quantity typed with a comma), posts, reads the invoice's PDF and the preview,
// the turnover listing, and leaves.
TEST_F(WorkplaceSession, TheFirstFiveMinutesAsTheReadmeSays) {
  Connect();
  const std::map<std::string, double> before = Stock();
  ASSERT_FALSE(before.empty());
  Start(true);
  if (HasFatalFailure()) return;
  Shot(window_, "e2e-1-logged-in");
  // ADMIN's subsystem "Склад" (its arrow at 284, 159) opens into rows of 16 pixels from "Товары".
  auto row = [](int n) { return 175 + 16 * n; };
  Click(284, 159);  // the subsystem opens
  base::sleepMs(700);
  Shot(window_, "e2e-1b-tree");
  // Goods: the grid's code column takes the letters typed and stands on the first good they begin.
  Click(340, row(0), {}, 2);
  base::sleepMs(2000);
  ASSERT_TRUE(X("xdotool", {"key", "Tab", "Tab", "Tab", "Tab"}));
  ASSERT_TRUE(X("xdotool", {"type", "--delay", "100", "T0015"}));
  base::sleepMs(800);
  Shot(window_, "e2e-2-goods-found");
  // F3 sorts by the code: the good found is still the current row, and in view (the grid's
  // selection, dark blue, shows), though the new order puts it far below the rows read first.
  ASSERT_TRUE(X("xdotool", {"key", "F3"}));
  ASSERT_TRUE(WaitWindow("Сортировать по", 10).size() > 0) << "no sort choice";
  ASSERT_TRUE(X("xdotool", {"key", "Return"}));  // "Код", the first choice
  base::sleepMs(1500);
  Shot(window_, "e2e-2a-goods-sorted");
  {
    const QImage sorted = demo::golden::Load(shots_ + "/e2e-2a-goods-sorted.xwd");
    ASSERT_FALSE(sorted.isNull());
    int selected = 0;
    for (int y = 0; y < sorted.height(); ++y)
      for (int x = 0; x < sorted.width(); ++x) {
        const QColor c = sorted.pixelColor(x, y);
        if (c.red() < 40 && c.green() < 40 && c.blue() > 100 && c.blue() < 170) ++selected;
      }
    EXPECT_GT(selected, 200) << "the current good is out of view after the sort";
  }
  // A digit typed into the price column finds by the price as the grid shows it, without an error.
  Click(657, 215);
  base::sleepMs(300);
  ASSERT_TRUE(X("xdotool", {"type", "--delay", "100", "1"}));
  base::sleepMs(800);
  Shot(window_, "e2e-2b-price-typed");
  EXPECT_EQ(ErrorLog().find("LTRIM"), std::string::npos) << U(ErrorLog());
  Click(281, 606);  // "Закрыть"
  base::sleepMs(1000);

  // A new invoice from the journal: a partner and two goods by choice, then posting.
  Click(350, row(2), {}, 2);  // "Накладные"
  base::sleepMs(2000);
  Shot(window_, "e2e-3-invoices");
  Click(215, 576);  // "Новая"
  base::sleepMs(2000);
  Click(391, 202);  // the partner's button
  ChooseRow("Контрагенты", 102);
  Click(224, 592);  // "Добавить товар"
  ChooseRow("Справочник товаров", 72);
  Click(224, 592);
  ChooseRow("Справочник товаров", 132);
  Shot(window_, "e2e-4-invoice");
  // The second line's quantity typed with a decimal comma: the digit typed into the number cell
  // starts its edit, Enter writes it.
  Click(596, 314);
  base::sleepMs(300);
  ASSERT_TRUE(X("xdotool", {"type", "--delay", "100", "2,5"}));
  ASSERT_TRUE(X("xdotool", {"key", "Return"}));
  base::sleepMs(1000);
  Shot(window_, "e2e-4b-quantity");
  Click(466, 592);  // "Провести"
  const std::string question = WaitWindow("ВОПРОС", 10);
  ASSERT_FALSE(question.empty()) << "no posting question";
  Shot(question, "e2e-5-question");
  ASSERT_TRUE(X("xdotool", {"key", "Return"}));
  const std::string done = WaitWindow("ИНФОРМАЦИЯ", 20);  // a task done: no warning
  ASSERT_FALSE(done.empty()) << "no answer of the posting";
  Shot(done, "e2e-6-posted");
  ASSERT_TRUE(X("xdotool", {"key", "Return"}));
  base::sleepMs(800);
  Shot(window_, "e2e-7-invoice-posted");

  // Seen from the second connection: the invoice posted, each good's balance less its quantity.
  std::vector<std::string> posted;
  TZorvTable& t = DM->BT;
  t.Close();
  t.SetZorvConnection(&DM->ZrvCnn);
  ASSERT_TRUE(t.OpenTmpTable("invoice", "where NUM >= \"W\" and POSTED"));
  for (t.First(); !t.Eof(); t.Next()) posted.push_back(std::string(ui::trimBlanks(t.FieldByName("NUM").AsString())));
  t.Close();
  ASSERT_EQ(posted.size(), 1u) << "one new invoice, posted";
  auto lines = Lines(posted[0]);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines[1].second, 2.5) << "the quantity typed with a comma";
  std::map<std::string, double> after = Stock(), expected = before;
  for (const auto& [good, qty] : lines) expected[good] -= qty;
  EXPECT_EQ(after, expected);

  // The invoice's print form into a PDF without the preview: the file's text holds the number, both
  // goods, the total and the total in words.
  Click(804, 592);  // "В PDF"
  const std::string saved = WaitWindow("ИНФОРМАЦИЯ", 20);
  ASSERT_FALSE(saved.empty()) << "no answer of the PDF";
  Shot(saved, "e2e-8-pdf-saved");
  ASSERT_TRUE(X("xdotool", {"key", "Return"}));
  base::sleepMs(500);
  const std::string pdf = tmp_ + "/zorv5-" + std::to_string(::getuid()) + "/Накладная " + posted[0] + ".pdf";
  std::string text;
  ASSERT_EQ(base::runProcess({"pdftotext", "-layout", pdf, "-"}, &text), 0) << pdf << "\n" << text;
  EXPECT_NE(text.find("Накладная № " + posted[0] + " от "), std::string::npos) << text;
  for (const auto& [good, qty] : lines) EXPECT_NE(text.find(good), std::string::npos) << good << "\n" << text;
  std::istringstream rows(text);
  bool inWords = false;
  for (std::string row; std::getline(rows, row) && !inWords;)
    inWords = row.find(" рубл") != std::string::npos && row.find(" копе") != std::string::npos;
  EXPECT_TRUE(inWords) << "no total in words\n" << text;

  // The print form in the preview, as the cashier sees it, against its golden; its "Закрыть"
  // closes it.
  Click(698, 592);  // "Печать"
  const std::string preview = WaitWindow("Предварительный просмотр", 20);
  ASSERT_FALSE(preview.empty()) << "no preview";
  base::sleepMs(1500);
  Shot(preview, "e2e-9-preview");
  const demo::golden::Verdict look =
      demo::golden::Check(shots_ + "/e2e-9-preview.xwd", ZORV_DEMO_GOLDEN "/desktop-invoice-preview.png");
  EXPECT_TRUE(look.matches) << look.message;
  Click(760, 14, preview);
  ASSERT_TRUE(WaitGone("Предварительный просмотр", 10)) << "the preview stays";

  Click(582, 592);  // the invoice's "Закрыть"
  base::sleepMs(1000);
  Click(446, 576);  // the journal's "Закрыть"
  base::sleepMs(1000);
  // The journal's place shows the empty client area again, as beside it.
  Shot(window_, "e2e-10-journal-closed");
  const QImage closed = demo::golden::Load(shots_ + "/e2e-10-journal-closed.xwd");
  ASSERT_FALSE(closed.isNull());
  EXPECT_EQ(closed.pixel(700, 300), closed.pixel(950, 300)) << "the journal did not close";
  // The console listing: its choice menu takes Enter, its screen is kept, Esc ends it.
  Click(390, row(5), {}, 2);  // "Оборотная ведомость"
  const std::string menu = WaitWindow("Порядок строк", 10);
  ASSERT_FALSE(menu.empty()) << "no choice menu of the listing";
  ASSERT_TRUE(X("xdotool", {"key", "Return"}));
  base::sleepMs(1500);
  Shot(window_, "e2e-11-turnover");
  ASSERT_TRUE(X("xdotool", {"key", "Escape"}));
  base::sleepMs(1000);

  // Logging out: "Файл", "Выход", the question's default answer.
  Click(23, 10);
  base::sleepMs(500);
  ASSERT_TRUE(X("xdotool", {"key", "Up", "Return"}));
  const std::string exitQuestion = WaitWindow("^ЗОРВ-5$", 10);
  ASSERT_FALSE(exitQuestion.empty()) << "no exit question";
  ASSERT_TRUE(X("xdotool", {"key", "Return"}));
  int code = -1;
  for (int i = 0; i < 300 && (code = program_.poll()) == -1; ++i) base::sleepMs(100);
  EXPECT_EQ(code, 0) << "the program did not end after the exit question";
  if (code == -1) ::kill(program_.pid(), SIGTERM);
}


// The administrator's session on a fresh demo installation, at a scale of the desktop (QT_SCALE_FACTOR):
// the open enterprise goes into an archive, comes back into a new folder as a new enterprise,
// is opened, reindexed with recovery, and its card edited and saved. Every message box on the way
// is looked at: one with the error or warning icon fails the test, and so does any window left
// open between the steps; the error log stays empty. The restored enterprise's tables read back
// equal to the original's. Each window's picture is kept ("admin-<percent>-<step>").
class AdminSession : public Desktop {
protected:
  virtual int Percent() const = 0;
  AdminSession() { screen_ = "1600x1200x24"; }
  int S(int logical) const { return int(logical * Percent() / 100.0 + 0.5); }
  std::string Name(const std::string& step) const { return "admin-" + std::to_string(Percent()) + "-" + step; }

  void SetUp() override {
    Desktop::SetUp();
    if (IsSkipped()) return;
    userReg_ = dir / "user.reg";
    base::RegistryHive(userReg_).setString("Software\\Zorv\\Zorv5\\33", "PanelsSetting", std::string("0\x0a" "01"));
    backup_ = dir / "backup";
    std::filesystem::create_directories(backup_);
  }
  void Start() {
    std::string error;
    program_ = base::ChildProcess::start(
        {"env", "-u", "QT_QPA_PLATFORM", "DISPLAY=" + display_, "QT_SCALE_FACTOR=" + std::to_string(Percent() / 100.0),
         "ZORV_MACHINE_REG=" + (inst->dir / "etc/machine.reg"), "ZORV_USER_REG=" + userReg_,
         "ZORV_SCRIPT_PATH=" + (inst->dir / "bin"), testing::Bin("zorv5"), "-UADMIN", "-P" + inst->password},
        &error);
    ASSERT_TRUE(program_.started()) << error;
    window_ = WaitWindow("ЗОРВ-5 /", 60);
    ASSERT_FALSE(window_.empty()) << "the main window did not show";
    // The log-in is done once the user is remembered.
    const std::optional<std::string> lastUser = WaitLastUser(userReg_);
    ASSERT_TRUE(lastUser.has_value()) << "no login was completed";
    ASSERT_TRUE(X("xdotool", {"windowmove", window_, "0", "0"}));
    ASSERT_TRUE(X("xdotool", {"windowsize", window_, std::to_string(S(1024)), std::to_string(S(768))}));
    base::sleepMs(1500);
    Shot(window_, Name("0-start"));
  }
  void TearDown() override {
    if (program_.started() && program_.poll() == -1) {
      ::kill(program_.pid(), SIGTERM);
      for (int i = 0; i < 100 && program_.poll() == -1; ++i) base::sleepMs(50);
    }
    Desktop::TearDown();
  }
  // A click at logical coordinates of a window.
  void Click(const std::string& window, int x, int y, int times = 1) {
    ASSERT_TRUE(X("xdotool", {"mousemove", "--window", window, std::to_string(S(x)), std::to_string(S(y)), "click",
                              "--repeat", std::to_string(times), "--delay", "80", "1"}));
  }
  void Type(const std::string& text) { ASSERT_TRUE(X("xdotool", {"type", "--delay", "20", text})); }
  void Key(const std::string& key) { ASSERT_TRUE(X("xdotool", {"key", key})); }
  // The visible top-level windows' titles.
  std::vector<std::string> Titles() {
    std::string out;
    X("sh", {"-c", "for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname $w; done"}, &out);
    std::vector<std::string> titles;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) titles.push_back(line);
    return titles;
  }
  // Only the main window is open: nothing was left behind, no box waits.
  void ExpectOnlyTheMainWindow(const std::string& after) {
    for (const std::string& t : Titles())
      if (t.rfind("ЗОРВ-5 /", 0) != 0) ADD_FAILURE() << "after " << after << " a window is open: " << t;
  }
  // The icon of a message box: the kind its colours say (the error icon is red, the warning
  // icon yellow, the information and question icons blue).
  static std::string IconKind(const QImage& box) {
    long red = 0, yellow = 0, blue = 0;
    for (int y = 0; y < std::min(box.height(), box.height() / 2 + 24); ++y)
      for (int x = 0; x < std::min(box.width(), 64); ++x) {
        const QColor c = box.pixelColor(x, y);
        if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++red;
        else if (c.red() > 200 && c.green() > 150 && c.blue() < 90) ++yellow;
        else if (c.blue() > 150 && c.red() < 120) ++blue;
      }
    if (red > 20) return "error";
    if (yellow > 20) return "warning";
    return blue > 20 ? "information" : "none";
  }
  // Waits for a message box (a window titled `title`), keeps its picture, fails when it carries the
  // error or warning icon, and answers it with Enter (its default button).
  void AnswerBox(const std::string& title, const std::string& step, int seconds = 20) {
    const std::string box = WaitWindow("^" + title + "$", seconds);
    ASSERT_FALSE(box.empty()) << "no box " << title << " at " << step;
    base::sleepMs(300);
    Shot(box, Name(step));
    const QImage picture = demo::golden::Load(shots_ + "/" + Name(step) + ".xwd");
    ASSERT_FALSE(picture.isNull());
    const std::string kind = IconKind(picture);
    EXPECT_EQ(kind, "information") << "the box at " << step << " (" << shots_ << "/" << Name(step) << ".xwd)";
    Key("Return");
    base::sleepMs(800);
  }
  // Whether a row of the workplace tree (its middle at logical y of the main window) shows an item:
  // enough of its pixels differ from the tree's background, as a person sees a line of text there.
  bool RowShown(int y) { return RowShown(window_, kTextLeft, y); }
  // The same for a row of any tree of a window whose text begins at logical x.
  bool RowShown(const std::string& window, int x, int y) {
    std::string out;
    const std::string probe = shots_ + "/" + Name("probe") + ".xwd";
    if (!X("sh", {"-c", "xwd -id " + window + " -silent > '" + probe + "'"}, &out)) return false;
    const QImage picture = demo::golden::Load(probe);
    std::filesystem::remove(probe);
    int marked = 0;
    for (int py = S(y - 5); py <= S(y + 5) && py < picture.height(); ++py)
      for (int px = S(x); px < S(x + 120) && px < picture.width(); ++px) {
        const QColor c = picture.pixelColor(px, py);
        if (std::abs(c.red() - 0xE8) + std::abs(c.green() - 0xEE) + std::abs(c.blue() - 0xE6) > 120) ++marked;
      }
    return marked > 20;
  }
  // Waits until the row shows an item (or, with `shown` false, shows none); false when it never did.
  bool WaitRow(int y, bool shown, int seconds) { return WaitRow(window_, kTextLeft, y, shown, seconds); }
  bool WaitRow(const std::string& window, int x, int y, bool shown, int seconds) {
    for (int i = 0; i < seconds * 5; ++i) {
      if (RowShown(window, x, y) == shown) return true;
      base::sleepMs(200);
    }
    return false;
  }
  // Opens the task at a place of the workplace tree, counted from the subsystem down with the tree
  // expanded, by the mouse as a person does, looking at the tree before each step: the subsystem's
  // and the folder's arrows only where their children do not show yet (the tree fills a node's
  // children as it opens, and an arrow clicked twice would close it again), then a double click on
  // the task's text.
  std::string OpenTask(int place, const std::string& title) {
    const int folderRow = kTopRow + kRowPitch * kAdminFolder, taskRow = kTopRow + kRowPitch * place;
    if (!RowShown(folderRow)) {
      Click(window_, kTopArrow, kTopRow);
      EXPECT_TRUE(WaitRow(folderRow, true, 20)) << "the subsystem did not open";
    }
    if (place > kAdminFolder && !RowShown(taskRow)) {
      Click(window_, kTopArrow + kIndent, folderRow);
      EXPECT_TRUE(WaitRow(taskRow, true, 20)) << "the folder did not open";
    }
    Click(window_, kTextLeft + 25 + (place > kAdminFolder ? kIndent : 0), taskRow, 2);
    const std::string w = WaitWindow(title, 20);
    if (!w.empty()) base::sleepMs(800);
    else Shot(window_, Name("no-window-" + std::to_string(place)));  // what showed instead
    return w;
  }
  // The tasks' places: the subsystem, its nine tasks, the folder "Администрирование", its five.
  static constexpr int kAdminFolder = 10, kCardTask = 11, kArchiveTask = 12, kRestoreTask = 13, kReindexTask = 14;
  // Where the workplace tree draws (logical pixels of the main window): the subsystem's row and its
  // arrow, the rows' pitch, a level's indent and where the subsystem's tasks' texts begin.
  static constexpr int kTopRow = 159, kTopArrow = 284, kRowPitch = 16, kIndent = 19, kTextLeft = 316;
  // The login dialog's roles tree: its first row and where the enterprises' names begin.
  static constexpr int kRolesTop = 27, kRolesLeft = 44;
  // The rows of every table of a folder, by file name.
  static std::map<std::string, demo::DbfTable> Tables(const std::string& folder) {
    std::map<std::string, demo::DbfTable> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().extension() == ".dbf" && e.path().filename() != "rolesright.dbf")
        out[e.path().filename().string()] = demo::readDbf(base::readFile(e.path().string()).value_or(""));
    return out;
  }
  // The registration gave the new enterprise's administrator role to the administrator, with the
  // rights the demo's own administrator role has in the folder, each once.
  void ExpectTheNewEnterpriseGranted(const std::string& folder) {
    const std::string pro = inst->dir / "data/PRO/";
    const demo::DbfTable labels = demo::readDbf(base::readFile(pro + "label.dbf").value_or(""));
    std::string enterprise;
    for (const auto& row : labels.rows)
      if (row.size() > 4 && row[4] == folder) enterprise = row[0];
    ASSERT_FALSE(enterprise.empty()) << "the restored enterprise is not registered";
    demo::DbfTable roles = demo::readDbf(base::readFile(pro + "roles.dbf").value_or(""));
    std::string role;
    for (const auto& row : roles.rows)
      if (row.size() > 1 && row[1] == enterprise) role = row[0];
    ASSERT_FALSE(role.empty()) << "the registration made no role";
    size_t links = 0;
    for (const auto& row : demo::readDbf(base::readFile(pro + "userroles.dbf").value_or("")).rows)
      links += row.size() > 1 && row[0] == demo::kAdminGuid && row[1] == role;
    EXPECT_EQ(links, 1u) << "the administrator holds the new role once";
    std::multiset<std::string> own, granted;
    for (const auto& row : demo::readDbf(base::readFile(folder + "rolesright.dbf").value_or("")).rows) {
      if (row[1] == demo::kDemoRoleGuid) own.insert(row[2] + row[3]);
      if (row[1] == role) granted.insert(row[2] + row[3]);
    }
    EXPECT_FALSE(granted.empty());
    EXPECT_EQ(granted, own) << "the new role has the rights of the folder's administrator role";
  }

  void RunAdministration() {
    Start();
    if (HasFatalFailure()) return;
    const std::string demoFolder = inst->dir / "data/DEMO/", copyFolder = inst->dir / "data/COPY/";
    // 1. The open enterprise into an archive.
    const std::string archive = OpenTask(kArchiveTask, "Создание архива базы данных");
    ASSERT_FALSE(archive.empty()) << "no archive window";
    Shot(archive, Name("1-archive"));
    Click(archive, 280, 115);
    Type(backup_ + "/demo");
    Key("Return");
    AnswerBox("ЗОРВ-5", "1-archive-made", 60);
    ASSERT_TRUE(base::fileExists(backup_ + "/demo.ace"));
    ExpectOnlyTheMainWindow("the archive");

    // 2. Restored into a new folder as a new enterprise, registered through the card.
    const std::string choice = OpenTask(kRestoreTask, "^Восстановить$");
    ASSERT_FALSE(choice.empty()) << "no file choice";
    Shot(window_, Name("0-tree"));
    Shot(choice, Name("2-choose-archive"));
    Type(backup_ + "/demo.ace");
    Key("Return");
    const std::string restore = WaitWindow("Восстановление базы данных из архива", 20);
    ASSERT_FALSE(restore.empty()) << "no restore window";
    base::sleepMs(800);
    Shot(restore, Name("2-restore"));
    Click(restore, 406, 216);
    Type(copyFolder);
    Click(restore, 406, 259);
    Type(copyFolder);
    Key("Return");
    const std::string card = WaitWindow("Создание базы данных", 30);
    ASSERT_FALSE(card.empty()) << "no enterprise card";
    base::sleepMs(800);
    Shot(card, Name("2-card-connect"));
    Key("Return");
    AnswerBox("ЗОРВ-5", "2-name-taken", 30);  // the copy's name is made unique
    AnswerBox("ЗОРВ-5", "2-registered", 30);
    ExpectOnlyTheMainWindow("the restore");
    ASSERT_TRUE(base::fileExists(copyFolder + "zorv5.dbc"));

    // 3. The new enterprise opened through "Файл" - "Выбрать предприятие...".
    ExpectTheNewEnterpriseGranted(copyFolder);
    if (HasFatalFailure()) return;
    Click(window_, 23, 10);
    base::sleepMs(500);
    Key("Down");
    Key("Down");
    Key("Down");
    Key("Return");
    // A logged-in user goes straight to the roles: the enterprises, each with one role standing
    // for that role; the restored one is taken by a double click.
    const std::string login = WaitWindow("^Подключение$", 20);
    ASSERT_FALSE(login.empty()) << "no login dialog";
    ASSERT_TRUE(WaitRow(login, kRolesLeft, kRolesTop + kRowPitch, true, 20)) << "the restored enterprise is not offered";
    Shot(login, Name("3-roles"));
    Click(login, kRolesLeft + 20, kRolesTop + kRowPitch, 2);
    ASSERT_TRUE(WaitGone("^Подключение$", 30)) << "the login dialog stays";
    base::sleepMs(1500);
    Shot(window_, Name("3-opened"));
    ExpectOnlyTheMainWindow("opening the restored enterprise");

    // 4. Its indexes rebuilt with recovery.
    const std::string reindex = OpenTask(kReindexTask, "Восстановление индексных файлов и целостности БД");
    ASSERT_FALSE(reindex.empty()) << "no reindex window";
    Shot(reindex, Name("4-reindex"));
    Click(reindex, 19, 314);  // "Восстанавливать целостность БД"
    const auto reindexStarted = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1);
    Key("Return");            // "Выполнить"
    const std::string progress = WaitWindow("Выполнение реиндексации", 20);
    ASSERT_FALSE(progress.empty()) << "no progress window";
    // The demo's tables are rebuilt in about a second: the progress window may be gone already,
    // so it is not pictured.
    AnswerBox("ИНФОРМАЦИЯ", "4-reindexed", 180);
    // Every table's indexes were rebuilt (the box says so in words, also when a table failed).
    int indexes = 0;
    for (const auto& e : std::filesystem::directory_iterator(copyFolder))
      if (e.path().extension() == ".cdx") {
        ++indexes;
        EXPECT_GE(e.last_write_time(), reindexStarted) << e.path().filename() << " was not rebuilt";
      }
    EXPECT_GT(indexes, 0);
    Shot(reindex, Name("4-reindex-done"));
    Key("Escape");
    base::sleepMs(800);
    ExpectOnlyTheMainWindow("the reindex");
    EXPECT_FALSE(base::fileExists(copyFolder + "recovery.txt"));
    EXPECT_EQ(base::readFile(copyFolder + "zorv5.dct"), base::readFile(inst->dir / "data/Recovery/Dbf/zorv5.dct"));

    // 5. Its card changed and saved.
    const std::string edit = OpenTask(kCardTask, "Редактировать карточку БД");
    ASSERT_FALSE(edit.empty()) << "no card";
    Shot(edit, Name("5-card"));
    Click(edit, 393, 196);
    Type("restored copy");
    Key("Return");  // "Сохранить"
    ASSERT_TRUE(WaitGone("Редактировать карточку БД", 20)) << "the card stays";
    base::sleepMs(800);
    ExpectOnlyTheMainWindow("saving the card");

    // What the steps left: the copy registered with the card's comment, in its own label copy too,
    // and its tables equal to the original's.
    const demo::DbfTable labels = demo::readDbf(base::readFile(inst->dir / "data/PRO/label.dbf").value_or(""));
    bool registered = false;
    for (const auto& row : labels.rows)
      if (row.size() > 12 && row[4] == copyFolder) {
        registered = true;
        EXPECT_EQ(row[12], "restored copy");
        EXPECT_EQ(row[10], W("Демо-Торг (1)"));
      }
    EXPECT_TRUE(registered);
    EXPECT_EQ(ReadLabelInfoDat("LBL_REM", copyFolder + "LabelInfo.dat"), "restored copy");
    const auto original = Tables(demoFolder), copy = Tables(copyFolder);
    ASSERT_FALSE(original.empty());
    ASSERT_EQ(copy.size(), original.size());
    for (const auto& [name, table] : original) {
      ASSERT_TRUE(copy.count(name)) << name;
      EXPECT_EQ(copy.at(name).rows, table.rows) << name;
      EXPECT_EQ(copy.at(name).deleted, table.deleted) << name;
    }
    EXPECT_EQ(ErrorLog(), "");
  }

  std::string userReg_, window_, backup_;
  base::ChildProcess program_;
};

class AdminAt100 : public AdminSession {
protected:
  int Percent() const override { return 100; }
};
class AdminAt140 : public AdminSession {
protected:
  int Percent() const override { return 140; }
};

TEST_F(AdminAt100, ArchiveRestoreOpenReindexAndCardWithoutAnErrorBox) { RunAdministration(); }
TEST_F(AdminAt140, ArchiveRestoreOpenReindexAndCardWithoutAnErrorBox) { RunAdministration(); }

}  // namespace
}  // namespace zorv
