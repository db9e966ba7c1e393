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
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include "demo/installation.h"
#include "demo/tests/golden.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "desktoptest.h"
#include "shell/core/DataModule.h"
#include "shell/database/zorvtable.h"

namespace zorv {
namespace {

using testing::Desktop;
using testing::OnPath;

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
  std::optional<std::string> lastUser;
  for (int i = 0; i < 300 && !lastUser; ++i) {
    base::sleepMs(100);
    lastUser = base::RegistryHive(userReg).getString("Software\\Zorv\\Zorv5\\33", "LastUser");
  }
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
    // The program's temporary folder, where the invoice's PDF goes.
    tmp_ = dir / "tmp";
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
  const std::string done = WaitWindow("ВНИМАНИЕ", 20);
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
  const std::string saved = WaitWindow("ВНИМАНИЕ", 20);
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

}  // namespace
}  // namespace zorv
