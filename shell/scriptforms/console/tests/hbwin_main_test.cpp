// The script window inside the real main window, with the hooks the deliverables install: made as
// an MDI child for 0x4C8 (or modal while a modal window is up), the main window's record commands
// and keys reaching the script, its period shown, the choice menu behind both requests, and the
// window ended by its script.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "platform/base/codepage.h"
#include "platform/ui/keys.h"
#include "shell/core/FormsList.h"
#include "shell/core/tests/mainwindow.h"
#include "platform/vm/hostcatalogue.h"
#include "shell/scriptforms/callbacks/CallbackNeighbours.h"
#include "shell/scriptforms/console/ConsoleLinks.h"
#include "shell/scriptforms/console/ScriptConsoleHooks.h"
#include "shell/scriptforms/console/fHBWin.h"

extern "C" {
zorv::dsfunc::dcreate_child_form dcreate_child_form;
zorv::dsfunc::ddestroy_child_form ddestroy_child_form;
zorv::dsfunc::ShowHideF10 ShowHideF10;
}

namespace zorv {
namespace {

DynVMSession* const kMainVm = reinterpret_cast<DynVMSession*>(uintptr_t(0x1000));

class ConsoleInMainWindow : public testing::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    InstallScriptConsoleHooks();
    ResetConsoleLinks();
    ConsoleLinks& l = Links();
    l.ReadKey = [this](DynVMSession*, int32_t key, const char*) { keys.push_back(key); };
    l.Resize = [](DynVMSession*, int32_t, double, double) { return gdi::HFONT(0); };
    l.Paint = [](DynVMSession*, gdi::HDC) { return 1; };
    l.SetClient = [](DynVMSession*, void*) {};
    ActiveConfig.ConsoleCellWidth = 10;
    ActiveConfig.ConsoleCellHeight = 16;
  }
  void TearDown() override {
    ResetConsoleLinks();
    hostcb::ResetCallbackServices();
    MainWindowTest::TearDown();
  }
  TfrmHBWin* Open() {
    TfrmHBWin* w = ScriptWindowOf(dcreate_child_form(kMainVm, "node", "sub", "01-02-2003"));
    QApplication::processEvents();
    keys.clear();
    return w;
  }
  std::vector<int32_t> keys;
};

TEST_F(ConsoleInMainWindow, TheMainWindowMakesDrivesAndEndsTheWindow) {
  TfrmHBWin* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->MdiWindow(), nullptr) << "an MDI child of the main window";
  EXPECT_EQ(WindowKindOf(w), TWindowKind::ConsoleScript);
  EXPECT_GE(FormsList().IndexOf(w), 0);
  EXPECT_EQ(main->ActiveMdiChild(), w);
  EXPECT_EQ(w->size(), QSize(810, 425));
  EXPECT_NE(main->PeriodText.find("01/02/2003"), std::string::npos);

  // The main window's keys: its record commands, F10 once the script shows it.
  ShowHideF10(kMainVm, w->handle(), 1);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      {Qt::Key_Home, Qt::ControlModifier, {31}},  // actGoFirst
      {Qt::Key_F10, Qt::NoModifier, {-9}},        // actRecordsSave: the key-name code of "F10"
      {Qt::Key_F4, Qt::ControlModifier, {-23}},  // the script's key, not the frame's close
      {Qt::Key_A, Qt::NoModifier, {97}},
  };
  for (const Case& c : cases) {
    keys.clear();
    QTest::keyClick(w->keySink(), c.key, c.modifiers);
    EXPECT_EQ(keys, c.want) << c.key;
  }
  EXPECT_TRUE(w->isVisible());
  // Ctrl+Tab and Shift+Ctrl+Tab pressed as keys: the main window's key hook hands them to the
  // script, the MDI area does not cycle its windows with them.
  keys.clear();
  QTest::keyClick(w->keySink(), Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyClick(w->keySink(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(keys, (std::vector<int32_t>{404, 423}));
  EXPECT_EQ(main->ActiveMdiChild(), w);
  EXPECT_TRUE(Neighbours().Scripts.KeyUp(w, ui::vk::Up, 0));
  EXPECT_TRUE(keys.size() == 2u) << "the window hears its own key releases";

  // The close box asks the script; the script ends the window, frame and all.
  keys.clear();
  w->MdiWindow()->close();
  EXPECT_EQ(keys, (std::vector<int32_t>{27}));
  QPointer<TfrmHBWin> alive = w;
  ddestroy_child_form(kMainVm, w->handle());
  for (int i = 0; i < 3; ++i) QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(main->MdiArea()->subWindowList().isEmpty());
}

TEST_F(ConsoleInMainWindow, ComingBackToAWindowTellsItsScript) {
  TfrmHBWin* first = Open();
  TfrmHBWin* second = Open();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(main->ActiveMdiChild(), second);
  EXPECT_TRUE(keys.empty()) << "a window's first activation is no return";
  main->MdiArea()->setActiveSubWindow(first->MdiWindow());
  QApplication::processEvents();
  EXPECT_EQ(keys, (std::vector<int32_t>{13666}));
  keys.clear();
  ActiveConfig.DebugMode = true;
  main->MdiArea()->setActiveSubWindow(second->MdiWindow());
  QApplication::processEvents();
  EXPECT_TRUE(keys.empty()) << "nothing in debug mode";
}

TEST_F(ConsoleInMainWindow, WhileAModalWindowIsUpItShowsItselfModally) {
  Links().MainWindowEnabled = [] { return false; };
  TfrmHBWin* w = ScriptWindowOf(dcreate_child_form(kMainVm, "node", "sub", ""));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->MdiWindow(), nullptr);
  QPointer<TfrmHBWin> alive = w;
  bool modal = false;
  QTimer::singleShot(0, [&] {
    modal = alive && alive->isVisible() && alive->isModal();
    ddestroy_child_form(kMainVm, alive->handle());
  });
  for (int i = 0; i < 50 && alive; ++i) QTest::qWait(10);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(alive.isNull());
}

TEST_F(ConsoleInMainWindow, ReportCommandsReachTheReportLayerWithTheScriptsCategory) {
  TfrmHBWin* w = Open();
  ASSERT_NE(w, nullptr);
  Links().ReportGuid = [](DynVMSession*) { return std::string(" {CAT};{TPL};x "); };
  std::vector<std::string> calls;
  ReportHooks& reports = Neighbours().Reports;
  reports.SetTemplateDefault = [&](const std::string& category, int32_t mode) {
    calls.push_back("default|" + category + "|" + std::to_string(mode));
  };
  reports.RunDesigner = [&](const std::string& a, const std::string& b, const std::string& c, int32_t) {
    calls.push_back("designer|" + a + "|" + b + "|" + c);
    return 0;
  };
  w->DoCommand(64, "");
  w->DoCommand(62, "");
  EXPECT_EQ(calls, (std::vector<std::string>{"default|{CAT}|0", "designer|{CAT}|{TPL}|x"}));
  // No category in the answer: nothing is asked.
  calls.clear();
  Links().ReportGuid = [](DynVMSession*) { return std::string(";{TPL}"); };
  w->DoCommand(64, "");
  EXPECT_TRUE(calls.empty());
}

TEST_F(ConsoleInMainWindow, BothChoiceMenuRequestsOpenTheChoiceMenu) {
  // A text that makes no menu is refused by the menu itself, and logged there.
  EXPECT_EQ(Neighbours().Scripts.ChoiceMenu("x\x05M\x05", -1, false), "");
  EXPECT_NE(ErrorLog().find("TfrmGraBoxMenu.BuildMenuItems: "), std::string::npos);
  // The box shows the log's words to the user: they are Russian.
  EXPECT_NE(ErrorLog().find(base::utf8ToCp1251("в тексте меню недостаточно частей")), std::string::npos);
  std::filesystem::remove(dir / "state/zorv5/Errors.log");
  EXPECT_EQ(hostcb::CallbackServices().ExecGraBoxMenu("x\x05M\x05", 0, false), "");
  EXPECT_NE(ErrorLog().find("TfrmGraBoxMenu.BuildMenuItems: "), std::string::npos);
}

}  // namespace
}  // namespace zorv
