// Message boxes, progress, busy panel, long operations and the installing flag: from script
// threads through the main window's requests, on the UI thread directly, and with no main window.
#include <QApplication>
#include <QWidget>
#include <chrono>
#include <thread>

#include "fakemain.h"
#include "shell/core/DataModule.h"
#include "shell/core/FormsList.h"
#include "shell/core/Neighbours.h"
#include "shell/core/ShellModule.h"
#include "shell/core/fMainConsole.h"
#include "shell/core/tests/scriptsession.h"
#include "shell/core/tests/shelltest.h"
#include "shell/scriptforms/callbacks/Conventions.h"
#include "shell/scriptforms/callbacks/Exports.h"
#include "shell/scriptforms/callbacks/Messages.h"


namespace zorv {
namespace {

using testing::FakeMainWindow;
using testing::OnScriptThread;
using testing::ShellTest;

class HostMessages : public ShellTest {
protected:
  // The clock set by a test refers to its local variable, and long-operation mode is process-wide,
  // so both are put back here before the next test can read them.
  void TearDown() override {
    hostcb::SetLongTimeClock(nullptr);
    SetLongTimeModeOff();
    ShellTest::TearDown();
  }
  // Captions are turned back with U so that they compare with the plain literals in the tests.
  std::string Caption(size_t i) const { return U(boxes.at(i).caption); }
  std::vector<std::string> Buttons(size_t i) const {
    std::vector<std::string> out;
    for (auto& b : boxes.at(i).buttons) out.push_back(U(b.caption));
    return out;
  }
};

// The script thread's call becomes one request to the main window, and the box is answered on the
// UI thread while the script waits. Yes comes back as -1, no as 0. Default index 1 points at
// "Нет".
TEST_F(HostMessages, AScriptThreadsQuestionRunsOnTheUiThread) {
  FakeMainWindow main;
  std::thread::id uiThread = std::this_thread::get_id(), boxThread;
  answerBox = [&](const ui::MessageBoxParams&) -> std::optional<int> {
    boxThread = std::this_thread::get_id();
    return ui::mrYes;  // "Да"
  };
  EXPECT_EQ(OnScriptThread([] { return YesNoMsg2(W("Удалить?").c_str(), 1, 0, -1); }), -1);
  EXPECT_EQ(boxThread, uiThread);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Caption(0), "ВОПРОС");
  EXPECT_EQ(Buttons(0), (std::vector<std::string>{"Да", "Нет"}));
  EXPECT_EQ(boxes[0].defaultButton, 1) << "default by index into (Да, Нет, Отмена)";
  EXPECT_EQ(U(boxes[0].text), "Удалить?");
  ASSERT_EQ(main.seen.size(), 1u);
  EXPECT_EQ(main.seen[0].Kind, 2u);
  EXPECT_TRUE(main.seen[0].Flag1);

  // The same call on the UI thread itself runs at once.
  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return ui::mrNo; };
  EXPECT_EQ(YesNoMsg2(nullptr, 0, 0, 0), 0);
  EXPECT_EQ(boxes.back().text, "") << "a null text is the empty text";
}

// YesNoCancelMsg2 passes the dialog's code through unchanged, while the others reduce it to yes or
// no. A positive answer counts just for its own question: mrOk is -1 for OkCancelMsg2 but 0 for
// YesNoMsg2, and mrYes the other way round. ConfirmMsg2 says 1 where YesNoMsg2 says -1.
TEST_F(HostMessages, AnswersOfEachQuestion) {
  FakeMainWindow main;
  struct Case {
    int answer;
    int32_t yesNoCancel, yesNo, okCancel;
    uint8_t confirm;
  } cases[] = {
      {ui::mrYes, ui::mrYes, -1, 0, 1},
      {ui::mrNo, ui::mrNo, 0, 0, 0},
      {ui::mrOk, ui::mrOk, 0, -1, 0},
      {ui::mrCancel, ui::mrCancel, 0, 0, 0},
  };
  for (const Case& c : cases) {
    answerBox = [&](const ui::MessageBoxParams&) -> std::optional<int> { return c.answer; };
    EXPECT_EQ(YesNoCancelMsg2("q", 0, 0, 0), c.yesNoCancel);
    EXPECT_EQ(YesNoMsg2("q", 0, 0, 0), c.yesNo);
    EXPECT_EQ(OkCancelMsg2("q", 0, 0, 0), c.okCancel);
    EXPECT_EQ(ConfirmMsg2("q", 0, 0, 0), c.confirm);
  }
}

// No FakeMainWindow is created, so there is nothing to put a question to. The calls must return 0
// at once from either thread, and neither block nor open a box.
TEST_F(HostMessages, WithoutAMainWindowEveryAnswerIsNothing) {
  EXPECT_EQ(YesNoMsg2("q", 0, 0, 0), 0);
  EXPECT_EQ(ConfirmMsg2("q", 0, 0, 0), 0);
  EXPECT_EQ(OnScriptThread([] { return YesNoCancelMsg2("q", 0, 0, 0); }), 0);
  EXPECT_EQ(D_MBox("c", "t", 4), 0);
  EXPECT_TRUE(boxes.empty());
}

// The low four bits choose the buttons, the next four the icon. In 0x03 | 0x20 the 3 gives three
// buttons and the 0x20 the question mark; pressing the last, "Отмена", answers 2. The bits for the
// default button change nothing: 0x01 | 0x100 asks for the second, and defaultButton stays 0.
TEST_F(HostMessages, MBoxMapsTheWindowsButtonBitsOntoTheShellsButtons) {
  FakeMainWindow main;
  struct Case {
    int32_t flags;
    std::vector<std::string> buttons;
    int defaultButton;
    ui::MessageIcon icon;
    int32_t lastCode;  // the Windows code of the last button
  } cases[] = {
      // the shell's dialog has only its own buttons: the Windows sets map onto them
      {0x00, {"OK"}, 0, ui::MessageIcon::None, 1},
      {0x01 | 0x100, {"OK", "Отмена"}, 0, ui::MessageIcon::None, 2},
      {0x02 | 0x200 | 0x10, {"OK"}, 0, ui::MessageIcon::Error, 1},
      {0x03 | 0x20, {"Да", "Нет", "Отмена"}, 0, ui::MessageIcon::Question, 2},
      {0x04 | 0x20, {"Да", "Нет"}, 0, ui::MessageIcon::Question, 7},
      {0x05 | 0x30, {"Да", "Нет"}, 0, ui::MessageIcon::Warning, 7},
      {0x06 | 0x40 | 0x300, {"Да", "Нет"}, 0, ui::MessageIcon::Information, 7},
      {0x07, {"Да", "Нет", "Отмена"}, 0, ui::MessageIcon::None, 2},
  };
  for (const Case& c : cases) {
    // The fixture's boxes add up over a test, so they are cleared to keep this case's box at index
    // 0.
    boxes.clear();
    // Presses the last button by returning the shell's own result code; D_MBox has to translate
    // that into the Windows code compared below.
    answerBox = [](const ui::MessageBoxParams& p) -> std::optional<int> { return p.buttons.back().result; };
    int32_t answer = OnScriptThread([&] { return D_MBox(W("Заголовок").c_str(), W("Текст").c_str(), c.flags); });
    ASSERT_EQ(boxes.size(), 1u) << c.flags;
    EXPECT_EQ(Buttons(0), c.buttons) << c.flags;
    EXPECT_EQ(boxes[0].defaultButton, c.defaultButton) << c.flags;
    EXPECT_EQ(boxes[0].icon, c.icon) << c.flags;
    EXPECT_EQ(Caption(0), "Заголовок");
    EXPECT_TRUE(boxes[0].buttonsBelow);
    EXPECT_EQ(answer, c.lastCode) << "the Windows code of the button pressed";
  }
}

// A script thread's box that reaches the real main window while the lost-connection message is up
// (served by that message's modal loop) waits until the message and the login after it are done;
// it never opens over them.
TEST_F(HostMessages, AScriptsBoxWaitsForTheLostConnectionMessageAndTheLogin) {
  auto* main = new TfrmMainConsole();
  std::vector<std::string> order;  // UI thread
  std::atomic<bool> scriptDone{false};
  std::thread script;
  // The script thread stands still until the UI thread serves its request, so the wait has to run
  // the requests and Qt's events itself. The bound ends the waiting when the condition never comes
  // true.
  auto serveUntil = [](const std::function<bool()>& done, int boundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      ui::processRequests();
      QApplication::processEvents();
      std::this_thread::yield();
    }
  };
  Neighbours().StartDBSelect = [&](int) {
    order.push_back("login");
    return 0;
  };
  answerBox = [&](const ui::MessageBoxParams& p) -> std::optional<int> {
    const std::string text = U(p.text);
    // Other boxes are answered with OK and left out of the order, so that just the three steps
    // under test are compared.
    if (text != "Нет соединения с сервером." && text != "Скрипт") return ui::mrOk;
    order.push_back(text);
    if (text == "Нет соединения с сервером.") {
      // The thread starts inside the answer to the lost-connection box, which is the moment when
      // that message is still up.
      script = std::thread([&] {
        WarningMsg2(W("Скрипт").c_str(), 0, 1);
        scriptDone = true;
      });
      // A box opened over this one would be answered while this one is still up.
      serveUntil([&] { return order.size() > 1; }, 500);
    }
    return ui::mrOk;
  };
  AfterLostConnection(W("Нет соединения с сервером."), diExclamation, 1, "test");
  // The message and the login are over by now, and the script's box still waits to be served. It
  // has to be served before the join, since the UI thread serves nothing while it joins.
  serveUntil([&] { return scriptDone.load(); }, 10000);
  script.join();
  EXPECT_EQ(order, (std::vector<std::string>{"Нет соединения с сервером.", "login", "Скрипт"}));
  delete main;
  FormsList().Clear();
}

// A script's D_MBOX and SEND_MESSAGE in the desktop: through the desktop's own exports with their
// own argument lists, found in the program that hosts the VM.
class ScriptMessages : public testing::ScriptSessionTest {
protected:
  void SetUp() override {
    ScriptSessionTest::SetUp();
    Load("messages");
  }
  void TearDown() override {
    // The host handle is global to the VM, so it is taken back before the session ends and a later
    // test starts without a host.
    dynvmAppInit(nullptr, nullptr, nullptr);
    ScriptSessionTest::TearDown();
  }
  // Answers with what the script function returns; the tests read the reason for a failure from
  // vmLastError.
  intptr_t Run(const std::string& call) { return OnScriptThread([&] { return RunBdllFunction(vm, call.c_str()); }); }
};

TEST_F(ScriptMessages, ReachTheDesktopsBoxesAndFailLoudlyWithoutThem) {
  FakeMainWindow main;
  answerBox = [](const ui::MessageBoxParams& p) -> std::optional<int> { return p.buttons.back().result; };

  // No host program handed over: nothing shows the text, and the script hears so.
  dynvmAppInit(nullptr, nullptr, nullptr);
  // With no host the two script functions can't find the exports they need. They answer -1 and
  // leave an error text, so a message that nobody saw is not taken for a shown one.
  for (const char* call : {"messages Box x", "messages ErrorText x"}) {
    EXPECT_EQ(Run(call), -1) << call;
    EXPECT_NE(std::string(vmLastError(vm)).find("offers no"), std::string::npos) << vmLastError(vm);
  }
  EXPECT_TRUE(boxes.empty());

  dynvmAppInit(ShellModuleHandle(), nullptr, nullptr);
  // 1 is the Windows code of the OK button, so the answer has come back through D_MBox to the
  // script.
  EXPECT_EQ(Run("messages Box " + W("Склад")), 1) << vmLastError(vm);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Склад");
  EXPECT_EQ(boxes[0].caption, "");
  ASSERT_EQ(boxes[0].buttons.size(), 1u);
  EXPECT_EQ(boxes[0].buttons[0].caption, "OK");
  EXPECT_EQ(boxes[0].icon, ui::MessageIcon::None);

  // This one goes by a request to the main window, which is why it is checked in main.seen and not
  // in boxes.
  EXPECT_EQ(Run("messages ErrorText " + W("Нет_связи")), 0) << vmLastError(vm);
  ASSERT_FALSE(main.seen.empty());
  EXPECT_EQ(main.seen.back().Kind, 6u) << "the error box";
  EXPECT_EQ(U(main.seen.back().Str1), "Нет_связи");
}

// Scripts report progress in tight loops, and a request for each call would cross threads every
// time. Here the position swings between 500 and 501 of 1000, which at this scale is the same
// pixel, so a million calls send nothing. The step to 900 does move the bar and sends one request.
TEST_F(HostMessages, UnchangedProgressSendsNothing) {
  FakeMainWindow main;
  ActiveConfig.ProgressScale = 2.5f;
  ActiveConfig.ProgressMax = 1000;
  ActiveConfig.ProgressPos = 500;
  OnScriptThread([] {
    for (int i = 0; i < 1000000; ++i) ProgressUpdate2(nullptr, 0, 500 + (i & 1));
    return 0;
  });
  EXPECT_EQ(main.requests, 0) << "the bar would not move by a pixel";
  OnScriptThread([] { return ProgressUpdate2(nullptr, 0, 900); });
  ASSERT_EQ(main.requests, 1);
  EXPECT_EQ(main.seen[0].Kind, 9u);
  EXPECT_EQ(main.seen[0].Value64, 900);

  ActiveConfig.ProgressMax = 0;  // nothing started: no bar to move, no division by zero
  OnScriptThread([] { return ProgressUpdate2(nullptr, 0, 10); });
  EXPECT_EQ(main.requests, 1);
}

TEST_F(HostMessages, ProgressStartsUnlessClosing) {
  FakeMainWindow main;
  // While the program is closing, starting, moving and hiding the bar all answer 0 and send
  // nothing, until DCancelGlobalClose clears the flag.
  ActiveConfig.GlobalClose = true;
  EXPECT_EQ(ProgressInit2(nullptr, 0, 100, 0, "x"), 0);
  EXPECT_EQ(ProgressUpdate2(nullptr, 0, 50), 0);
  EXPECT_EQ(ProgressHide2(), 0);
  EXPECT_EQ(main.requests, 0);
  DCancelGlobalClose();
  EXPECT_FALSE(ActiveConfig.GlobalClose);
  // The maximum arrives as a low and a high 32-bit half. The low half must be taken as unsigned
  // bits: -2612 is 0xFFFFF5CC, and under a high half of -1 it makes the 64-bit -2612. Below, 0x10
  // and 0x2 make 0x200000010.
  OnScriptThread([] { return ProgressInit2(nullptr, 0, -2612, -1, W("Загрузка").c_str()); });
  ASSERT_EQ(main.requests, 1);
  EXPECT_EQ(main.seen[0].Kind, 8u);
  EXPECT_EQ(main.seen[0].Value64, -2612) << "the two halves make the 64-bit maximum";
  EXPECT_EQ(U(main.seen[0].Str1), "Загрузка");
  ProgressInit2(nullptr, 0, 0x10, 0x2, "");
  EXPECT_EQ(main.seen[1].Value64, 0x200000010);
}

// The clock counts milliseconds, and the state goes by whole minutes since the start. At 10
// minutes and 59.999 seconds ten whole minutes have passed and the state is still 1; one
// millisecond later it is 2. With the mode off it is 0 whatever the clock says.
TEST_F(HostMessages, LongOperationStateByMinutes) {
  int64_t now = 1'700'000'000'000;
  hostcb::SetLongTimeClock([&] { return now; });
  EXPECT_EQ(GetLongTimeModeState(), 0);
  SetLongTimeModeOn();
  for (int minutes : {0, 5, 9, 10}) {
    now = 1'700'000'000'000 + int64_t(minutes) * 60000 + 59999;
    EXPECT_EQ(GetLongTimeModeState(), 1) << minutes;
  }
  now = 1'700'000'000'000 + 11 * 60000;
  EXPECT_EQ(GetLongTimeModeState(), 2);
  SetLongTimeModeOff();
  EXPECT_EQ(GetLongTimeModeState(), 0);
}

// The argument says whether the shell is enabled, so it is the reverse of the flag: 0 turns
// ChangesInstalling on, 1 turns it off. The answer equals the flag's new state.
TEST_F(HostMessages, InstallingFlag) {
  EXPECT_EQ(DEnableZorv5(0), 1);
  EXPECT_TRUE(ActiveConfig.ChangesInstalling);
  EXPECT_EQ(DEnableZorv5(1), 0);
  EXPECT_FALSE(ActiveConfig.ChangesInstalling);
}

TEST_F(HostMessages, BusyPanelOnAFormFromAScriptThread) {
  FakeMainWindow main;
  QWidget form;
  form.resize(400, 300);
  form.show();
  uint32_t id = ui::registerWindow(&form);
  OnScriptThread([&] {
    DShowBusyPanel(id, W("Подождите...").c_str());
    return 0;
  });
  EXPECT_EQ(OnScriptThread([&] { return DIsBusyPanel(id); }), 1);
  // The panel is a child of the form and is found by its object name, so renaming it breaks this
  // lookup and the one in the next test.
  QWidget* panel = form.findChild<QWidget*>("BusyPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->x(), (400 - panel->width()) / 2) << "centred";
  OnScriptThread([&] {
    DHideBusyPanel(id);
    return 0;
  });
  EXPECT_EQ(DIsBusyPanel(id), 0);
  EXPECT_EQ(DIsBusyPanel(id + 1000), 0) << "a dead id has no panel";
}

// Id 0 stands for no form: the panel then gets a window of its own, kept in
// ActiveConfig.BusyWindow. Hiding must clear that pointer and enable the windows that showing
// disabled, or the user could not go on working.
TEST_F(HostMessages, BusyWindowGivesBackTheOtherWindows) {
  QWidget other;
  other.show();
  DShowBusyPanel(0, "busy");
  ASSERT_NE(ActiveConfig.BusyWindow, nullptr);
  EXPECT_FALSE(other.isEnabled()) << "the other windows wait while it is up";
  EXPECT_NE(ActiveConfig.BusyWindow->findChild<QWidget*>("BusyPanel"), nullptr);
  DHideBusyPanel(0);
  EXPECT_EQ(ActiveConfig.BusyWindow, nullptr);
  EXPECT_TRUE(other.isEnabled());
}


// Four threads ask 25 questions each, mixed with progress and long-operation calls that use shared
// state. All 100 must be answered with -1, none lost or swapped.
TEST_F(HostMessages, ScriptThreadsAskAtOnce) {
  FakeMainWindow main;
  answerBox = [](const ui::MessageBoxParams&) -> std::optional<int> { return ui::mrYes; };
  ActiveConfig.ProgressScale = 1.0f;
  // With a maximum of 100, the positions t * 25 + i run from 0 to 99 and stay within the bar.
  ActiveConfig.ProgressMax = 100;
  // The four threads are started and joined on a script thread, because the UI thread must stay
  // free to answer their questions. Joined on the UI thread, they would wait for it and it for
  // them.
  int yes = OnScriptThread([] {
    std::atomic<int> answers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&answers, t] {
        for (int i = 0; i < 25; ++i) {
          if (YesNoMsg2("q", 0, 0, 0) == -1) ++answers;
          ProgressUpdate2(nullptr, 0, t * 25 + i);
          GetLongTimeModeState();
        }
      });
    for (auto& th : threads) th.join();
    return answers.load();
  });
  EXPECT_EQ(yes, 100);
  EXPECT_EQ(boxes.size(), 100u) << "each box on the UI thread, one after another";
}

}  // namespace
}  // namespace zorv
