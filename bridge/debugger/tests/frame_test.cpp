// The frame offscreen, started as the program starts it (the kit starts with it): a stop shows the
// source window at the current line with its breakpoint mark, the call stack and the variables;
// keys typed on the windows (F10 and F11 in the code view, Shift+F-keys in the panes) step and
// toggle panes; the variables keep what was opened and selected across stops; the work-area
// pages; a run-time error with the debugger closed opens it at the failing line; closing it while
// a script is held on the GUI thread; a hidden pane's dock place kept in the settings; a breakpoint
// changed in one session's window holds for every session of the file; the VM's own boxes shown
// while the debugger is open; the whole frame is saved as a picture and its parts found in it;
// a caller chosen in the call stack, files changed on the disk, header clicks that sort, a
// dialog closed while a script's modal window is up, and the work-area pane's bar.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTextBrowser>
#include <QApplication>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include "bridge/debugger/codewindow.h"
#include "bridge/debugger/dbgdialogs.h"
#include "bridge/debugger/dbgframe.h"
#include "bridge/debugger/dbgmenu.h"
#include "bridge/debugger/dbgvartree.h"
#include "bridge/debugger/debugger.h"
#include "bridge/debugger/tests/dbgtest.h"
#include "bridge/kit/tests/kittest.h"
#include "platform/base/codepage.h"
#include "platform/gdi/resources.h"
#include "platform/gdi/windows.h"
#include "platform/ui/windowids.h"
#include "utility/trimbo.h"

namespace zorv {
namespace {

using namespace zorv::gdi;

const char* kFrameScript = R"(
FUNCTION FrameMain()
  LOCAL nCount := 1
  nCount := nCount + 1
  nCount := nCount * 10
RETURN Helper(nCount)

FUNCTION Helper(n)
RETURN n + 1
)";

const char* kArrayScript = R"(
FUNCTION ArrayMain()
  LOCAL aRows := {{"A", 1}, {"B", 2}}, nSum := 0, cCode := " T01  "
  nSum := nSum + aRows[1][2]
  aRows[2][2] := 20
  nSum := nSum + aRows[2][2]
  nSum := nSum + ArrayHelper(nSum)
RETURN nSum

FUNCTION ArrayHelper(n)
  LOCAL nTwice := n * 2
RETURN nTwice
)";

const char* kErrorScript = R"(
FUNCTION FailMain()
  LOCAL nBase := 5
  nBase := nBase + 1
  nBase := nBase + "x"
RETURN nBase
)";

const char* kClassScript = R"(
CLASS Box FROM Shape
  DATA nW INIT 3
  DATA nH INIT 4
  METHOD Area() INLINE ::nW * ::nH
  METHOD Broken() INLINE ::nW + "x"
  METHOD Total()
  METHOD _Total(v)
ENDCLASS

METHOD Total() CLASS Box
RETURN ::nW + ::nH

METHOD _Total(v) CLASS Box
  ::nW := v
RETURN v

FUNCTION BoxMain()
  LOCAL oBox := Box():New()
  oBox:nW := 5
RETURN oBox:nW

CLASS Shape
  DATA nSides INIT 4
ENDCLASS
)";

QRgb rgbOf(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

xsTreeNode* node(const char* name) {
  xsTree* tree = kit::as<xsTreeView>(dbgFrameWindow()->trvVars)->tree;
  for (xsTreeNode* n = tree ? tree->firstRoot : nullptr; n; n = n->next)
    if (n->texts && std::string(n->texts[0]) == name) return n;
  return nullptr;
}

// The module of the held thread's innermost frame.
dbgModule* heldModule(const dbgtest::Held& h) {
  std::lock_guard g(dbgState().lock);
  return dbgState().current ? dbgState().current->frames[h.depth].module : nullptr;
}

// Types a key on a window, as the keyboard gives it, and lets the windows take it.
void typeOn(HWND hwnd, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(widgetOf(hwnd), key, modifiers);
  kit::test::drain();
}

// Serves the windows until `done` or ten seconds passed: the frame's timers come when nothing
// else waits.
template <class Done>
void serveUntil(Done done) {
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !done() && std::chrono::steady_clock::now() < deadline;) {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class Frame : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    scripts_ = new dbgtest::ScriptFolder;
    scripts_->write("framemod.prg", kFrameScript);
    scripts_->write("framemod.OPT", "[OPTIONS]\r\n4=BREAKPNT\r\n");
    scripts_->write("framecls.prg", kClassScript);
    scripts_->write("framecls.OPT", "[OPTIONS]\r\n20=BREAKPNT\r\n");
    scripts_->write("framearr.prg", kArrayScript);
    scripts_->write("framearr.OPT", "[OPTIONS]\r\n4=BREAKPNT\r\n");
    scripts_->write("frameerr.prg", kErrorScript);
    scripts_->write("framewa.prg", "\nFUNCTION AreaMain()\n  LOCAL cDir := \"" + scripts_->path() +
                                       "\"\n"
                                       "  DBCREATE(cDir + \"/wa\", {{\"CODE\", \"C\", 4, 0}, {\"QTY\", \"N\", 5, 0}})\n"
                                       "  USE (cDir + \"/wa\") ALIAS WA NEW EXCLUSIVE\n"
                                       "  APPEND BLANK\n"
                                       "  REPLACE CODE WITH \"X1\", QTY WITH 7\n"
                                       "  GO TOP\n"
                                       "  cDir := \"\"\n"
                                       "  USE\n"
                                       "RETURN 1\n");
    scripts_->write("framewa.OPT", "[OPTIONS]\r\n9=BREAKPNT\r\n");
  }
  static void TearDownTestSuite() { delete scripts_; }
  void SetUp() override {
    vmSetScriptPath(scripts_->path().c_str());
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    dbgState().settingsPath.clear();
    // the panes where the picture shows them: stack and variables at the bottom, side by side
    dbgSettings s;
    const int32_t work[4] = {0, 0, 1000, 740};
    dbgDefaultSettings(s, work);
    s.panes[PANE_STACK] = {0, 0, 300, 160, 1, 4, 1, 1, 300, 160};
    s.panes[PANE_VARS] = {0, 0, 300, 160, 1, 4, 1, 2, 300, 160};
    std::filesystem::create_directories(dir_.path() + "/zorv5");
    ASSERT_TRUE(dbgSaveSettingsFile(dir_.path() + "/zorv5/xsDebug.ini", s));
  }
  void TearDown() override {
    debugStop();
    kit::test::drain();
  }
  static dbgtest::ScriptFolder* scripts_;
  dbgtest::ScriptFolder dir_;
};
dbgtest::ScriptFolder* Frame::scripts_ = nullptr;

TEST_F(Frame, AStopShowsTheSourceStackAndValuesAndF10AdvancesOneLine) {
  ASSERT_EQ(debugRun(), 1);
  EXPECT_EQ(debugRun(), 0);  // a second start only shows the frame
  ASSERT_NE(dbgFrameWindow(), nullptr);
  dbgtest::ScriptThread script("framemod", "FrameMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  EXPECT_EQ(h.line, 4);
  kit::test::drain();

  dbgModule* module = heldModule(h);
  dbgSourceWindow* w = dbgSourceOf(module);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->view, nullptr);
  EXPECT_EQ(w->view->currentLine, 3);
  EXPECT_EQ(w->view->lines[3].breakpoint, 1);
  arsSet* stack = dbgFrameWindow()->grStack->set;
  ASSERT_EQ(arsRecCount(stack), 1);
  EXPECT_STREQ(arsGetDataPtr(stack, 1, 1), "FRAMEMAIN");
  ASSERT_NE(node("NCOUNT"), nullptr);
  EXPECT_STREQ(node("NCOUNT")->texts[1], "1");

  // F10 typed in the code view (the window layer gives it as a system key): one line on, the
  // changed value marked
  typeOn(w->view->hwnd, Qt::Key_F10);
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  EXPECT_EQ(h.line, 5);
  kit::test::drain();
  EXPECT_EQ(w->view->currentLine, 4);
  ASSERT_NE(node("NCOUNT"), nullptr);
  EXPECT_STREQ(node("NCOUNT")->texts[1], "2");
  EXPECT_EQ(node("NCOUNT")->style, 2);
  EXPECT_EQ(arsRecCount(dbgFrameWindow()->grSets->set), 60);

  const QImage picture = widgetOf(dbgFrameWindow()->main->hwnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const std::string file = std::string(ZORV_DEBUGGER_OUTPUT_DIR) + "/debugger_stop.png";
  EXPECT_TRUE(picture.save(QString::fromStdString(file), "PNG")) << file;
  auto pixel = [&](HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    ScreenToClient(dbgFrameWindow()->main->hwnd, &p);
    return picture.pixel(p.x, p.y);
  };
  const dbgCodeView& v = *w->view;
  const int currentRow = v.currentLine - v.firstVisible, markRow = 3 - v.firstVisible;
  EXPECT_EQ(pixel(v.hwnd, v.width - 5, currentRow * v.lineHeight + 2), rgbOf(0xF0F0));  // the current line
  EXPECT_EQ(pixel(v.hwnd, v.lineHeight / 2, markRow * v.lineHeight + v.lineHeight / 2), rgbOf(200));  // the mark
  EXPECT_EQ(pixel(v.hwnd, v.width - 5, (currentRow + 1) * v.lineHeight + 2), qRgb(255, 255, 255));
  EXPECT_TRUE(IsWindowVisible(dbgFrameWindow()->panes[PANE_STACK]->hwnd));

  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 21);
  // The script gone on, the view no longer marks its line as the held one.
  auto currentLineColour = [&] {
    return widgetOf(v.hwnd)->grab().toImage().pixel(v.width - 5, currentRow * v.lineHeight + 2);
  };
  serveUntil([&] { return currentLineColour() == qRgb(255, 255, 255); });
  EXPECT_EQ(currentLineColour(), qRgb(255, 255, 255));
}

// A caller chosen in the call stack by its keys shows where it stands: its line in the source
// window and its variables, the keys staying on the stack; the innermost frame chosen again
// shows the held line.
TEST_F(Frame, ACallerChosenInTheCallStackShowsItsLineAndVariables) {
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framemod", "FrameMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  for (int line : {5, 6, 9}) {  // into Helper
    dbgStepInto();
    ASSERT_TRUE(dbgtest::waitHeld(h, &script));
    ASSERT_EQ(h.line, line);
  }
  kit::test::drain();
  dbgSourceWindow* w = dbgSourceOf(heldModule(h));
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->view, nullptr);
  EXPECT_EQ(w->view->currentLine, 8);
  HWND stack = dbgFrameWindow()->grStack->grid->hwnd;
  SetFocus(stack);
  typeOn(stack, Qt::Key_Down);
  EXPECT_EQ(w->view->currentLine, 5);  // FrameMain stands at its call of Helper
  EXPECT_EQ(GetFocus(), stack);
  ASSERT_NE(node("NCOUNT"), nullptr);
  EXPECT_STREQ(node("NCOUNT")->texts[1], "20");
  typeOn(stack, Qt::Key_Up);
  EXPECT_EQ(w->view->currentLine, 8);
  EXPECT_EQ(GetFocus(), stack);
  ASSERT_NE(node("N"), nullptr);
  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 21);
}

// Files changed on the disk while a script is held (by an editor, by another session's debugger)
// show when the user clicks into the source text again: the new text, and the new breakpoints,
// at which the script then stops.
TEST_F(Frame, FilesChangedOnTheDiskShowWhenTheSourceTextIsClickedAgain) {
  const std::string text = "\nFUNCTION FocMain()\n  LOCAL n := 1\n  n := n + 1\n  n := n * 10\nRETURN n\n";
  const std::string source = scripts_->write("framefoc.prg", text);
  const std::string marks = scripts_->write("framefoc.OPT", "[OPTIONS]\r\n4=BREAKPNT\r\n");
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framefoc", "FocMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  ASSERT_EQ(h.line, 4);
  kit::test::drain();
  dbgSourceWindow* w = dbgSourceOf(heldModule(h));
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->view, nullptr);
  SetFocus(dbgFrameWindow()->grStack->grid->hwnd);
  kit::test::drain();
  ASSERT_NE(GetFocus(), w->view->hwnd);
  scripts_->write("framefoc.prg", text + "// after\n");
  scripts_->write("framefoc.OPT", "[OPTIONS]\r\n4=BREAKPNT\r\n5=BREAKPNT\r\n");
  const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5);
  std::filesystem::last_write_time(source, later);
  std::filesystem::last_write_time(marks, later);
  QTest::mouseClick(widgetOf(w->view->hwnd), Qt::LeftButton, {}, QPoint(w->view->gutterWidth + 40, 5));
  kit::test::drain();
  EXPECT_EQ(GetFocus(), w->view->hwnd);
  const auto& lines = w->view->lines;
  EXPECT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines.size() > 6 ? std::string(lines[6].text, size_t(lines[6].length)) : "", "// after");
  EXPECT_EQ(lines.size() > 4 ? lines[4].breakpoint : 0, 1);
  dbgContinue();
  if (dbgtest::waitHeld(h, &script)) {
    EXPECT_EQ(h.line, 5);
    dbgContinue();
  } else {
    ADD_FAILURE() << "the script did not stop at the mark set on the disk";
  }
  script.join();
  EXPECT_EQ(script.result(), 20);
}

// Clicks on the SET listing's header sort it while a script is held: ascending, descending,
// then unsorted; the next stop writes the rows in the chosen order, the listed order once unsorted.
TEST_F(Frame, HeaderClicksSortTheSetListingAcrossStops) {
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framemod", "FrameMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  kit::test::drain();
  arsGrid* sets = dbgFrameWindow()->grSets;
  auto* grid = kit::as<xsGrid>(sets->grid);
  const xsColumn* name = grid->columns->columns[0];
  auto clickName = [&] {
    QTest::mouseClick(widgetOf(sets->grid->hwnd), Qt::LeftButton, {}, QPoint((name->left + name->right) / 2, 4));
    kit::test::drain();
  };
  auto row = [&](int r) { return std::string(arsGetDataPtr(sets->set, r, 1)); };
  ASSERT_EQ(row(5), "BELL");
  clickName();
  EXPECT_EQ(row(5), "BACKGROUNDTASKS");
  EXPECT_EQ(grid->sortMark[1], 1);
  EXPECT_EQ(grid->sortMark[0], 1);
  clickName();
  EXPECT_EQ(row(1), "WRAP");
  dbgStepOver();
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  kit::test::drain();
  EXPECT_EQ(row(1), "WRAP");
  EXPECT_EQ(arsRecCount(sets->set), 60);
  clickName();
  EXPECT_EQ(grid->sortMark[0], 0);
  dbgStepOver();
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  kit::test::drain();
  EXPECT_EQ(row(1), "ALTERNATE");
  EXPECT_EQ(row(5), "BELL");
  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 21);
}

// A debugger dialog closed while a script waits in a modal window of its own (a choice menu)
// hands the keys back to the code view they were typed in: F9 then sets the mark there instead
// of reaching the script's window.
TEST_F(Frame, AGoToClosedWhileAScriptsModalWindowIsUpLeavesTheKeysInTheCodeView) {
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framemod", "FrameMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  kit::test::drain();
  dbgSourceWindow* w = dbgSourceOf(heldModule(h));
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->view, nullptr);
  dbgCodeView& v = *w->view;
  QDialog menu;  // the script's choice menu
  menu.setWindowModality(Qt::ApplicationModal);
  menu.resize(200, 100);
  menu.show();
  kit::test::drain();
  QTest::mouseClick(widgetOf(v.hwnd), Qt::LeftButton, {}, QPoint(v.gutterWidth + 40, 2));
  kit::test::drain();
  dbgSetDialogHook([](QDialog* d, int id) {
    auto* edit = d->findChild<QLineEdit*>("1018");
    if (id != 124 || !edit) return -1;
    QTimer::singleShot(0, d, [d, edit] {
      edit->setText("6");
      d->accept();
    });
    return -1;  // shown as the user sees it
  });
  typeOn(v.hwnd, Qt::Key_G, Qt::ControlModifier);
  dbgSetDialogHook(nullptr);
  EXPECT_EQ(v.firstVisible + v.caretRow + 1, 6);
  QWidget* keys = QApplication::focusWidget();
  EXPECT_EQ(keys, widgetOf(v.hwnd));
  if (keys) QTest::keyClick(keys, Qt::Key_F9);
  kit::test::drain();
  EXPECT_EQ(v.lines[5].breakpoint, 1);
  if (v.lines[5].breakpoint) typeOn(v.hwnd, Qt::Key_F9);  // the file as it was
  menu.hide();
  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 21);
}

// The work-area pane's list and pages lie in a panel with a bar between them: the bar dragged to
// the left narrows the list, and the pages and their tabs take the room.
TEST_F(Frame, TheBarBetweenTheWorkAreaListAndItsPagesMovesThem) {
  ASSERT_EQ(debugRun(), 1);
  kit::test::drain();
  const dbgFrameParts* f = dbgFrameWindow();
  ASSERT_NE(f->panelWA, nullptr);
  xsControl *list = f->grWAList->grid, *page = f->grWAStruct->grid;
  const int listWidth = list->width, pageX = page->x, pageWidth = page->width, tabX = f->tabWA->x;
  const int bar = list->x + list->width, from = bar + 2, to = from - 30;
  auto at = [](int x, int y) { return LPARAM((y << 16) | (x & 0xFFFF)); };
  SendMessage(f->panelWA->hwnd, WM_MOUSEMOVE, 0, at(from, 40));
  SendMessage(f->panelWA->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(from, 40));
  SendMessage(f->panelWA->hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(to, 40));
  SendMessage(f->panelWA->hwnd, WM_LBUTTONUP, 0, at(to, 40));
  const int moved = to - bar;
  EXPECT_EQ(list->width, listWidth + moved);
  EXPECT_EQ(page->x, pageX + moved);
  EXPECT_EQ(page->width, pageWidth - moved);
  EXPECT_EQ(f->tabWA->x, tabX + moved);
}

TEST_F(Frame, ClosingReleasesAHeldScriptAndDockedPanesComeBack) {
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framemod", "FrameMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  auto* stack = kit::as<xsToolWnd>(dbgFrameWindow()->panes[PANE_STACK]);
  EXPECT_EQ(stack->side, 4);
  // hidden and shown again, the pane goes back to its place at the bottom
  EXPECT_EQ(ToolStackShowHide(dbgFrameWindow()->panes[PANE_STACK]), 0);
  EXPECT_EQ(ToolStackShowHide(dbgFrameWindow()->panes[PANE_STACK]), 1);
  EXPECT_EQ(stack->side, 4);
  // the system's Close does nothing
  SendMessage(dbgFrameWindow()->main->hwnd, WM_CLOSE, 0, 0);
  ASSERT_NE(dbgFrameWindow(), nullptr);
  debugStop();
  EXPECT_EQ(dbgFrameWindow(), nullptr);
  script.join();
  EXPECT_EQ(script.result(), 21);
  // the placements went back into the file: the call stack at the bottom, row 1, place 1
  dbgSettings back;
  const int32_t work[4] = {0, 0, 1000, 740};
  dbgLoadSettings(dir_.path() + "/zorv5/xsDebug.ini", back, work);
  EXPECT_EQ(back.panes[PANE_STACK].side, 4);
  EXPECT_EQ(back.panes[PANE_STACK].row, 1);
  EXPECT_EQ(back.panes[PANE_VARS].side, 4);
  EXPECT_EQ(back.panes[PANE_VARS].position, 2);
  EXPECT_EQ(back.panes[PANE_VARS].visible, 1);
}

// A script held on the GUI thread itself (a form's event runs there): "Выход" on the tool strip,
// served by the held script's own wait, closes the debugger and lets the script go on; nothing
// waits for that script meanwhile.
TEST_F(Frame, ClosingWhileAScriptIsHeldOnTheGuiThreadLetsItGoOn) {
  ASSERT_EQ(debugRun(), 1);
  vmIsPublicScriptFunction("framemod", "FrameMain");
  DynVMSession* vm = dynvmCreate(0, 0);
  bool held = false;
  QTimer user;  // what the user does while the script is held: runs inside the script's wait
  QObject::connect(&user, &QTimer::timeout, [&] {
    {
      std::lock_guard g(dbgState().lock);
      if (!dbgState().stopped || dbgState().runFlag || !dbgState().stoppedVm) return;
    }
    held = true;
    user.stop();
    dbgCommand(5);  // the tool strip's "Выход"
  });
  user.start(5);
  QTimer watchdog;  // a close that waits for the script under it never returns: fail loudly
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    std::fprintf(stderr, "the debugger's close waited for the script held beneath it\n");
    std::_Exit(1);
  });
  watchdog.start(60000);
  const intptr_t result = ExecuteMethod(vm, nullptr, nullptr, "FrameMain", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0);
  watchdog.stop();
  EXPECT_TRUE(held);
  EXPECT_EQ(result, 21);
  EXPECT_EQ(dbgFrameWindow(), nullptr);
  dynvmSessionDestroy(vm);
  // Opened again, the debugger holds the next run as before.
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framemod", "FrameMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  EXPECT_EQ(h.line, 4);
  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 21);
}

TEST_F(Frame, MenuCommandsShowTheirBoxesAndPanes) {
  ASSERT_EQ(debugRun(), 1);
  kit::test::shownBoxes().clear();
  EXPECT_EQ(dbgMenuCommand(40029), 1);
  EXPECT_EQ(dbgMenuCommand(40008), 1);
  ASSERT_EQ(kit::test::shownBoxes().size(), 2u);
  EXPECT_EQ(kit::test::shownBoxes()[0].text, base::utf8ToCp1251("Отладчик системы ЗОРВ 5."));
  EXPECT_EQ(kit::test::shownBoxes()[0].caption, base::utf8ToCp1251("О программе..."));
  EXPECT_EQ(kit::test::shownBoxes()[1].text, base::utf8ToCp1251("Данная функция ещё не реализована."));
  // The VM's own box, raised on a script's thread while the debugger is open, is shown and
  // answered with the button taken.
  std::atomic<int> answer{-1};
  std::thread script([&] { answer = MsgBox(base::utf8ToCp1251("Удалить?").c_str(), "ZV", MB_YESNO); });
  while (answer == -1) {
    QCoreApplication::processEvents();
    ui::processRequests();
  }
  script.join();
  ASSERT_EQ(kit::test::shownBoxes().size(), 3u);
  EXPECT_EQ(kit::test::shownBoxes()[2].text, base::utf8ToCp1251("Удалить?"));
  EXPECT_EQ(answer, IDYES);
  kit::test::shownBoxes().clear();
  HWND sets = dbgFrameWindow()->panes[PANE_SETS]->hwnd;
  EXPECT_TRUE(IsWindowVisible(sets));  // docked and shown by default
  EXPECT_EQ(dbgMenuCommand(40026), 1);
  EXPECT_FALSE(IsWindowVisible(sets));
  EXPECT_EQ(dbgMenuCommand(12345), 0);
  EXPECT_EQ(dbgFrameWindow()->strip->count, 13);  // no timing item while the option is off
}

// The help comes from the installation, also one in a folder with Russian letters; a missing file
// is told rather than nothing happening.
TEST_F(Frame, TheHelpOpensFromTheInstallationAndAMissingOneIsTold) {
  ASSERT_EQ(debugRun(), 1);
  const std::string home = scripts_->path() + "/Установка";
  std::filesystem::create_directories(home + "/help");
  ::setenv("ZORV_HOME", home.c_str(), 1);
  kit::test::shownBoxes().clear();
  EXPECT_EQ(dbgMenuCommand(40028), 1);
  ASSERT_EQ(kit::test::shownBoxes().size(), 1u);
  EXPECT_EQ(base::cp1251ToUtf8(kit::test::shownBoxes()[0].text), "Файл справки не найден:\n" + home + "/help/debugger.html");

  scripts_->write("Установка/help/debugger.html", "<html><body><p>Справка отладчика</p></body></html>");
  kit::test::shownBoxes().clear();
  EXPECT_EQ(dbgMenuCommand(40028), 1);
  kit::test::drain();
  ::unsetenv("ZORV_HOME");
  EXPECT_TRUE(kit::test::shownBoxes().empty());
  QString shown;
  QTextBrowser* view = nullptr;
  for (QWidget* w : QApplication::allWidgets())
    if (auto* browser = qobject_cast<QTextBrowser*>(w)) {
      shown += browser->toPlainText();
      if (browser->isVisible()) view = browser;
    }
  EXPECT_TRUE(shown.contains(QString::fromUtf8("Справка отладчика"))) << shown.toStdString();
  ASSERT_NE(view, nullptr);

  // The page is seen on the window, which is called so; Esc in the page closes it.
  QPointer<QWidget> window = view->window();
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Справка"));
  const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int dark = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < 100;
  EXPECT_GT(dark, 20);
  const HWND help = HWND(ui::windowIdOf(window));
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &esc);
  kit::test::drain();  // the key, then the close it posts
  kit::test::drain();
  EXPECT_FALSE(IsWindow(help));
  EXPECT_TRUE(window.isNull() || !window->isVisible());

  // A folder the kit cannot name (a letter outside its code page) is told, not shown as an empty window.
  const std::string far = scripts_->path() + "/Установка Ω";
  std::filesystem::create_directories(far + "/help");
  scripts_->write("Установка Ω/help/debugger.html", "<html><body><p>Справка</p></body></html>");
  ::setenv("ZORV_HOME", far.c_str(), 1);
  kit::test::shownBoxes().clear();
  EXPECT_EQ(dbgMenuCommand(40028), 1);
  kit::test::drain();
  ::unsetenv("ZORV_HOME");
  ASSERT_EQ(kit::test::shownBoxes().size(), 1u);
  const std::string told = base::utf8ToCp1251("Файл справки не найден:\n" + far + "/help/debugger.html");
  EXPECT_EQ(kit::test::shownBoxes()[0].text, told);  // the box speaks the code page: Ω is a "?" there
  for (QWidget* w : QApplication::allWidgets())
    if (auto* browser = qobject_cast<QTextBrowser*>(w)) {
      EXPECT_FALSE(browser->isVisible());
    }
}

TEST_F(Frame, MenuBarEntriesOpenTheirItemsAndRunTheChosenOne) {
  ASSERT_EQ(debugRun(), 1);
  xsTabStrip* menu = dbgFrameWindow()->menu;
  ASSERT_NE(menu, nullptr);
  const char* captions[] = {"Файл", "Вид", "Настройки", "Отладка", "Окна", "Справка"};
  ASSERT_EQ(menu->count, 6);
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(menu->items[i]->text, base::utf8ToCp1251(captions[i]).c_str());
  std::vector<MenuItem> shown;
  UINT answer = 0;
  auto previous = setPopupMenuHook([&](const std::vector<MenuItem>& items) -> std::optional<UINT> {
    shown = items;
    return answer;
  });
  auto click = [&](int entry) {
    int x = 2 + menu->items[entry]->width / 2;  // the middle of its caption
    for (int i = 0; i < entry; ++i) x += menu->items[i]->width + menu->items[i]->gap;
    SendMessage(menu->ctl.hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(x, 5));
    SendMessage(menu->ctl.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
  };
  struct Case {
    int entry;
    std::vector<UINT> ids;
    const char* first;
  } cases[] = {
      {0, {40002, 0, 40009, 0, 40001}, "Открыть"},
      {1, {40023, 40024, 40025, 40026, 40027}, "Стек вызовов\tShift+F2"},
      {2, {40021}, "Опции отладки"},
      {3, {40007, 40004, 40005, 40006, 0, 40022, 40008}, "Продолжить выполнение программы\tF5"},
      {4, {}, nullptr},  // no source window open
      {5, {40028, 0, 40029}, "Вызов справки"},
  };
  for (const auto& c : cases) {
    shown.clear();
    click(c.entry);
    std::vector<UINT> ids;
    for (const auto& item : shown) ids.push_back(item.id);
    EXPECT_EQ(ids, c.ids) << c.entry;
    if (c.first && !shown.empty()) {
      EXPECT_EQ(shown[0].text, base::utf8ToCp1251(c.first));
    }
  }
  // the chosen item runs its command: "Переменные окружения" shows the SETs pane
  HWND sets = dbgFrameWindow()->panes[PANE_SETS]->hwnd;
  EXPECT_TRUE(IsWindowVisible(sets));
  answer = 40026;
  click(1);
  EXPECT_FALSE(IsWindowVisible(sets));
  setPopupMenuHook(previous);
}

TEST_F(Frame, TheMenuAndToolStripsFollowTheFramesWidth) {
  ASSERT_EQ(debugRun(), 1);
  const dbgFrameParts* parts = dbgFrameWindow();
  HWND bar = GetParent(parts->strip->ctl.hwnd);
  ASSERT_EQ(GetParent(parts->menu->ctl.hwnd), bar);
  auto widthOf = [](HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return int(r.right);
  };
  for (int frameWidth : {1400, 900, 1300}) {
    MoveWindow(parts->main->hwnd, 0, 0, frameWidth, 700, TRUE);
    kit::test::drain();
    EXPECT_GT(widthOf(bar), 800) << frameWidth;
    EXPECT_EQ(widthOf(parts->menu->ctl.hwnd), widthOf(bar)) << frameWidth;
    EXPECT_EQ(widthOf(parts->strip->ctl.hwnd), widthOf(bar)) << frameWidth;
  }
}

TEST_F(Frame, TimingOptionAddsAndRemovesTheTimingItem) {
  ASSERT_EQ(debugRun(), 1);
  static bool showTiming;
  dbgSetDialogHook([](QDialog* d, int id) {
    if (id != 118) return 0;
    auto* box = d->findChild<QCheckBox*>("1019");
    if (!box) return 0;
    box->setChecked(showTiming);
    return 1;
  });
  xsTabStrip* strip = dbgFrameWindow()->strip;
  EXPECT_EQ(strip->count, 13);
  showTiming = true;
  dbgMenuCommand(40021);
  ASSERT_EQ(strip->count, 14);
  EXPECT_STREQ(strip->items[13]->text, base::utf8ToCp1251("Время выполнения: 0.00 c").c_str());
  dbgTimingReport(false);
  const std::string hint = strip->items[13]->hint ? strip->items[13]->hint : "";
  EXPECT_NE(hint.find(base::utf8ToCp1251("... последнего:\t\t 0.00 с")), std::string::npos) << hint;
  showTiming = false;
  dbgMenuCommand(40021);
  EXPECT_EQ(strip->count, 13);
  dbgSetDialogHook(nullptr);
}

TEST_F(Frame, ObjectMembersShowPropertiesAndInlineMethodsByTheOptions) {
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framecls", "BoxMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  EXPECT_EQ(h.line, 20);
  kit::test::drain();
  xsControl* view = dbgFrameWindow()->trvVars;
  auto members = [&]() {
    dbgShowFrameVars(h.depth);
    xsTreeNode* box = node("OBOX");
    std::map<std::string, std::string> out;
    if (!box) return out;
    xsTreeViewSetSelectedItem(view, box);
    if (!box->expanded) typeOn(view->hwnd, Qt::Key_Right);  // Right opens it
    for (xsTreeNode* n = box->firstChild; n; n = n->next) out[n->texts[0]] = n->texts[1] ? n->texts[1] : "";
    return out;
  };
  struct Case {
    int runSetGet, runInline, classFunctions;
    std::map<std::string, std::string> expected;  // members looked for
    std::vector<std::string> absent;
  } cases[] = {
      {1, 1, 1, {{"NW", "3"}, {"NH", "4"}, {"NSIDES", "4"}, {"TOTAL", "7"}, {"AREA", "12"}, {"BROKEN", ""},
                 {"::SHAPE() super", ""}}, {"_TOTAL()"}},
      {0, 0, 1, {{"NW", "3"}, {"TOTAL (не вычислялось)", ""}, {"::AREA () inline", ""}}, {"TOTAL", "AREA"}},
      {0, 0, 0, {{"NW", "3"}, {"NH", "4"}}, {"TOTAL (не вычислялось)", "::AREA () inline", "AREA", "TOTAL", "::SHAPE() super"}},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard g(dbgState().lock);
      dbgState().settings.runSetGet = c.runSetGet;
      dbgState().settings.runInline = c.runInline;
      dbgState().settings.showClassFunctions = c.classFunctions;
      dbgState().settings.showPrivate = 0;
    }
    auto shown = members();
    for (const auto& [name, value] : c.expected) {
      auto it = shown.find(base::utf8ToCp1251(name));
      ASSERT_NE(it, shown.end()) << name << " (case " << c.runSetGet << c.runInline << c.classFunctions << ")";
      EXPECT_EQ(it->second, value) << name;
    }
    for (const auto& name : c.absent) EXPECT_EQ(shown.count(base::utf8ToCp1251(name)), 0u) << name;
  }
  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 5);  // evaluating the members changed nothing of the script's
}


// The windows' keys as the window layer gives them, Shift held: Shift+F2..F6 in a grid, the tree
// or the code view show and hide the panes and leave the script held; F11 steps in.
TEST_F(Frame, ShiftFKeysTypedOnThePanesToggleThemAndLeaveTheScriptHeld) {
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framearr", "ArrayMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  EXPECT_EQ(h.line, 4);
  kit::test::drain();
  const dbgFrameParts* f = dbgFrameWindow();
  struct Case {
    HWND typedOn;
    Qt::Key key;
    int pane;
  } cases[] = {
      {f->grStack->grid->hwnd, Qt::Key_F2, PANE_STACK}, {f->trvVars->hwnd, Qt::Key_F3, PANE_VARS},
      {f->grSets->grid->hwnd, Qt::Key_F4, PANE_WA},     {f->trvVars->hwnd, Qt::Key_F5, PANE_SETS},
      {f->grStack->grid->hwnd, Qt::Key_F6, PANE_IMMEDIATE},
  };
  for (const auto& c : cases) {
    HWND pane = f->panes[c.pane]->hwnd;
    ASSERT_TRUE(IsWindowVisible(pane)) << c.pane;
    typeOn(c.typedOn, c.key, Qt::ShiftModifier);
    EXPECT_FALSE(IsWindowVisible(pane)) << c.pane;
    std::lock_guard g(dbgState().lock);
    EXPECT_EQ(dbgState().runFlag, 0) << "Shift+F" << (c.key - Qt::Key_F1 + 1) << " let the script go";
  }
  // Shown again from the code view, each comes back where it was docked.
  dbgModule* module = heldModule(h);
  const HWND code = dbgSourceOf(module)->view->hwnd;
  for (const auto& c : cases) {
    typeOn(code, c.key, Qt::ShiftModifier);
    EXPECT_TRUE(IsWindowVisible(f->panes[c.pane]->hwnd)) << c.pane;
  }
  EXPECT_EQ(kit::as<xsToolWnd>(f->panes[PANE_STACK])->side, XS_DOCK_BOTTOM);
  EXPECT_EQ(kit::as<xsToolWnd>(f->panes[PANE_WA])->side, XS_DOCK_RIGHT);
  // F11 steps in: the next line of the same function
  typeOn(code, Qt::Key_F11);
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  EXPECT_EQ(h.line, 5);
  // F2 alone in a grid goes on to the end
  typeOn(f->grStack->grid->hwnd, Qt::Key_F2);
  script.join();
  EXPECT_EQ(script.result(), 63);
}

// What is typed into the immediate pane and entered is evaluated at the call stack's selected
// frame, its answer put on top of the pane's memo; an assignment to a name that no variable of the
// frame has makes a memory variable that the next expression reads.
TEST_F(Frame, TheImmediatePaneEvaluatesWhatIsTypedAtTheSelectedFrame) {
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framemod", "FrameMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  ASSERT_EQ(h.line, 4);
  kit::test::drain();
  const dbgFrameParts* f = dbgFrameWindow();
  const HWND edit = f->imEdit->hwnd;
  xsMemo* memo = kit::as<xsMemo>(f->imMemo);
  auto enter = [&](const char* text) {
    typeOn(edit, Qt::Key_Home);
    typeOn(edit, Qt::Key_End, Qt::ShiftModifier);
    typeOn(edit, Qt::Key_Delete);
    QTest::keyClicks(widgetOf(edit), text);
    kit::test::drain();
    typeOn(edit, Qt::Key_Return);
    return memo->lineCount > 0 ? std::string(memo->lines[0]->text) : std::string();
  };
  EXPECT_EQ(enter("nCount * 10 + 2"), "12   (N)");
  EXPECT_EQ(enter("x := 5"), "5   (N)");
  EXPECT_EQ(enter("? x + nCount"), "6   (N)");
  EXPECT_EQ(enter("Str(nCount, 3) + \"!\""), "  1!   (C:4)");
  EXPECT_EQ(enter("nCount +* )"), base::utf8ToCp1251("Ошибка в выражении."));
  EXPECT_EQ(enter("nCount + \"a\"").rfind(" Error : ", 0), 0u);
  const int lines = memo->lineCount;
  enter("   ");  // nothing to evaluate: nothing added
  EXPECT_EQ(memo->lineCount, lines);
  // Alt with a letter types nothing into the expression
  QTest::keyClick(widgetOf(edit), Qt::Key_F, Qt::AltModifier);
  QTest::keyClick(widgetOf(edit), Qt::Key_N);
  kit::test::drain();
  xsEditBox* box = kit::as<xsEditBox>(f->imEdit);
  EXPECT_STREQ(box->text && box->text->text ? box->text->text : "", "   n");
  {
    std::lock_guard g(dbgState().lock);
    EXPECT_EQ(dbgState().runFlag, 0) << "the evaluations let the script go";
  }

  // Into Helper: its own parameter, and the caller's local once the caller's row is selected.
  const HWND code = dbgSourceOf(heldModule(h))->view->hwnd;
  typeOn(code, Qt::Key_F10);
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  typeOn(code, Qt::Key_F10);
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  typeOn(code, Qt::Key_F11);
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  ASSERT_EQ(h.line, 9);
  kit::test::drain();
  EXPECT_EQ(enter("n + 1"), "21   (N)");
  typeOn(f->grStack->grid->hwnd, Qt::Key_Down);
  EXPECT_EQ(enter("nCount + x"), "25   (N)");
  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 21);
}

// An opened array and the selected element stay opened and selected across steps; the element's
// new value is marked and shown in the edit box.
TEST_F(Frame, TheVariablesKeepWhatWasOpenedAndSelectedAcrossStops) {
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framearr", "ArrayMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  kit::test::drain();
  const dbgFrameParts* f = dbgFrameWindow();
  xsControl* view = f->trvVars;
  const HWND tree = view->hwnd;
  xsTreeNode* rows = node("AROWS");
  ASSERT_NE(rows, nullptr);
  EXPECT_STREQ(rows->texts[1], "A(2)");
  xsTreeViewSetSelectedItem(view, rows);
  // open the rows, down to the second, open it, down to its number
  for (Qt::Key k : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down}) typeOn(tree, k);
  xsTree* model = kit::as<xsTreeView>(view)->tree;
  xsTreeNode* selected = model->current;
  ASSERT_NE(selected, nullptr);
  ASSERT_NE(selected->parent, nullptr);
  EXPECT_STREQ(selected->texts[0], "[     2]");
  EXPECT_STREQ(selected->parent->texts[0], "[     2]");
  EXPECT_STREQ(selected->texts[1], "2");
  dbgModule* module = heldModule(h);
  const HWND code = dbgSourceOf(module)->view->hwnd;
  for (int line : {5, 6}) {  // two steps: the second writes 20 into the element
    typeOn(code, Qt::Key_F10);
    ASSERT_TRUE(dbgtest::waitHeld(h, &script));
    EXPECT_EQ(h.line, line);
    kit::test::drain();
  }
  EXPECT_EQ(kit::as<xsTreeView>(view)->tree, model);  // the same model, updated in place
  EXPECT_EQ(model->current, selected);
  EXPECT_EQ(node("AROWS"), rows);
  EXPECT_EQ(rows->expanded, 1);
  EXPECT_EQ(selected->parent->expanded, 1);
  EXPECT_STREQ(selected->texts[1], "20");
  EXPECT_EQ(selected->style, 2);  // changed since the last stop
  EXPECT_STREQ(node("NSUM")->texts[1], "1");
  // The same as at the last stop: a number, and a text with blanks at its ends (as a character
  // field's value has them), which the tree shows trimmed.
  for (const char* same : {"NSUM", "CCODE"}) {
    ASSERT_NE(node(same), nullptr) << same;
    EXPECT_EQ(node(same)->style, 0) << same;
  }
  EXPECT_STREQ(node("CCODE")->texts[1], "T01");
  auto* edit = kit::as<xsEditBox>(f->editVar);
  ASSERT_TRUE(edit->text && edit->text->text);
  EXPECT_STREQ(edit->text->text, "20");  // the stop shows the selected element's new value
  typeOn(tree, Qt::Key_Up);  // away and back: the edit box follows the selection
  typeOn(tree, Qt::Key_Down);
  EXPECT_STREQ(edit->text->text, "20");
  // Ctrl+Insert copies the selected node's name
  typeOn(tree, Qt::Key_Insert, Qt::ControlModifier);
  char copied[64] = {};
  ClipboardGetText(copied, sizeof copied - 1);
  EXPECT_STREQ(copied, "[     2]");
  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 63);
}

// The work-area pane shows one page at a time, chosen by its tabs.
TEST_F(Frame, WorkAreaTabsShowTheirPageAlone) {
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framewa", "AreaMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  kit::test::drain();
  const dbgFrameParts* f = dbgFrameWindow();
  ASSERT_EQ(arsRecCount(f->grWAList->set), 1);
  EXPECT_STREQ(arsGetDataPtr(f->grWAList->set, 1, 2), "WA");
  auto* tabs = kit::as<xsTabSet>(f->tabWA);
  arsGrid* pages[3] = {f->grWAStruct, f->grWAIndex, f->grWAProperty};
  for (int page : {2, 3, 1}) {
    const RECT& r = tabs->tabs[page - 1]->rect;
    QTest::mouseClick(widgetOf(f->tabWA->hwnd), Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    kit::test::drain();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(IsWindowVisible(pages[i]->grid->hwnd) != 0, i + 1 == page) << page << " " << i;
  }
  // the fields page: the current record; the properties page: every row
  EXPECT_STREQ(arsGetDataPtr(f->grWAStruct->set, 1, 1), "CODE");
  EXPECT_STREQ(arsGetDataPtr(f->grWAStruct->set, 1, 2), "X1  ");
  QTest::mouseClick(widgetOf(f->tabWA->hwnd), Qt::LeftButton, {},
                    QPoint((tabs->tabs[2]->rect.left + tabs->tabs[2]->rect.right) / 2, 5));
  kit::test::drain();
  EXPECT_GE(arsRecCount(f->grWAProperty->set), 38);
  EXPECT_STREQ(arsGetDataPtr(f->grWAProperty->set, 1, 1), "BOF");
  dbgContinue();
  script.join();
}

// With the debugger closed, an error nothing of the script handles opens it on the failing line,
// the script held there with its stack and locals, the call stack shown.
TEST_F(Frame, ARunTimeErrorWithTheDebuggerClosedOpensItAtTheFailingLine) {
  ASSERT_EQ(debugRun(), 1);
  ASSERT_EQ(dbgCommand(5), 1);  // the tool strip's "Выход"
  // Until the frame has gone, bounded by time (a count of passes ends at once on a busy machine).
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       dbgFrameWindow() && std::chrono::steady_clock::now() < deadline;) {
    kit::test::drain();
    ui::processRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(dbgFrameWindow(), nullptr);
  dbgtest::ScriptThread script("frameerr", "FailMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  EXPECT_EQ(h.line, 5);
  kit::test::drain();
  const dbgFrameParts* f = dbgFrameWindow();
  ASSERT_NE(f, nullptr);
  dbgModule* module = heldModule(h);
  ASSERT_NE(dbgSourceOf(module), nullptr);
  EXPECT_EQ(dbgSourceOf(module)->view->currentLine, 4);
  EXPECT_TRUE(IsWindowVisible(f->panes[PANE_STACK]->hwnd));
  EXPECT_STREQ(arsGetDataPtr(f->grStack->set, 1, 1), "FAILMAIN");
  EXPECT_STREQ(arsGetDataPtr(f->grStack->set, 1, 2), "5:0");
  ASSERT_NE(node("NBASE"), nullptr);
  EXPECT_STREQ(node("NBASE")->texts[1], "6");
  dbgContinue();  // the error takes its course
  script.join();
  EXPECT_TRUE(script.done());
  // The program's own close at its end lets no error open the debugger again.
  debugStop();
  ASSERT_EQ(dbgFrameWindow(), nullptr);
  dbgtest::ScriptThread again("frameerr", "FailMain");
  EXPECT_FALSE(dbgtest::waitHeld(h, &again));
  again.join();
  EXPECT_EQ(dbgFrameWindow(), nullptr);
}

// Two sessions that loaded the same module: a breakpoint taken away in the window of the first
// one's stop no longer holds the second, and the second's window shows the marks as they are.
TEST_F(Frame, ABreakpointChangedInOneSessionsWindowHoldsForEverySessionOfTheFile) {
  ASSERT_EQ(debugRun(), 1);
  scripts_->write("framebp.prg", "\nFUNCTION LoopMain()\n  LOCAL i, n := 0\n  FOR i := 1 TO 3\n    n := n + i\n  NEXT\nRETURN n\n");
  scripts_->write("framebp.OPT", "[OPTIONS]\r\n5=BREAKPNT\r\n");
  dbgtest::Held h;
  dbgtest::ScriptThread first("framebp", "LoopMain");
  ASSERT_TRUE(dbgtest::waitHeld(h, &first));
  kit::test::drain();
  dbgSourceWindow* mine = dbgSourceOf(heldModule(h));
  ASSERT_NE(mine, nullptr);
  for (int stop = 2; stop <= 3; ++stop) {
    dbgContinue();
    ASSERT_TRUE(dbgtest::waitHeld(h, &first)) << stop;
  }
  dbgContinue();
  first.join();
  ASSERT_EQ(first.result(), 6);

  dbgtest::ScriptThread second("framebp", "LoopMain");
  ASSERT_TRUE(dbgtest::waitHeld(h, &second));
  kit::test::drain();
  dbgSourceWindow* theirs = dbgSourceOf(heldModule(h));
  ASSERT_NE(theirs, nullptr);
  ASSERT_NE(mine, theirs);
  SetLinePosition(*mine->view, 5, false);
  typeOn(mine->view->hwnd, Qt::Key_F9);
  EXPECT_EQ(mine->view->lines[4].breakpoint, 0);
  EXPECT_EQ(theirs->view->lines[4].breakpoint, 0);
  int stops = 0;
  for (dbgContinue(); dbgtest::waitHeld(h, &second); dbgContinue()) ++stops;
  EXPECT_EQ(stops, 0);
  second.join();
  EXPECT_EQ(second.result(), 6);
}

// A module whose file has a Russian name (UTF-8 on the disk): opened through "Открыть", a
// breakpoint set with F9 in its code view stops the next run of the module at that line, and the
// windows name the file readably.
TEST_F(Frame, ABreakpointSetInAModuleWithARussianNameStopsItsNextRun) {
  ASSERT_EQ(debugRun(), 1);
  scripts_->write("отладка.prg", "\nFUNCTION CyrMain()\n  LOCAL n := 1\n  n := n + 1\n  n := n * 3\nRETURN n\n");
  const std::string module = base::utf8ToCp1251("отладка");
  const std::string file = scripts_->path() + "/" + module + ".prg";  // as the system's text names it
  dbgtest::ScriptThread first(module.c_str(), "CyrMain");  // the session "Открыть" opens the file in
  first.join();
  ASSERT_EQ(first.result(), 6);
  static std::string chosen;
  chosen = file;
  dbgSetDialogHook([](QDialog* d, int) {
    auto* chooser = qobject_cast<QFileDialog*>(d);
    if (!chooser) return -1;
    chooser->selectFile(QString::fromStdString(base::cp1251ToUtf8(chosen)));
    return 1;
  });
  EXPECT_EQ(dbgMenuCommand(40002), 1);
  dbgSetDialogHook(nullptr);
  kit::test::drain();
  dbgModule* opened;
  {
    std::lock_guard g(dbgState().lock);
    ASSERT_NE(dbgState().current, nullptr);
    opened = dbgModuleByName(*dbgState().current, file);
  }
  dbgSourceWindow* shown = dbgSourceOf(opened);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->view, nullptr);
  char title[600] = {};
  GetWindowText(shown->hwnd, title, sizeof title);
  EXPECT_EQ(std::string(title), file);
  dbgCodeView* v = shown->view;
  SetLinePosition(*v, 5, false);
  typeOn(v->hwnd, Qt::Key_F9);
  EXPECT_EQ(v->lines[4].breakpoint, 1);
  EXPECT_TRUE(std::filesystem::exists(scripts_->path() + "/отладка.OPT"));  // named readably on the disk

  dbgtest::ScriptThread second(module.c_str(), "CyrMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &second));
  EXPECT_EQ(h.line, 5);
  kit::test::drain();
  dbgSourceWindow* w = dbgSourceOf(heldModule(h));
  ASSERT_NE(w, nullptr);
  GetWindowText(w->hwnd, title, sizeof title);
  EXPECT_EQ(std::string(title), file);
  dbgContinue();
  second.join();
  EXPECT_EQ(second.result(), 6);
}

// "Открыть" through the chooser: each readable file gets its window and its item in "Окна" (one
// in a folder with Russian letters); a file that cannot be read, or an open with no script to
// open it in, says so in a box and opens nothing.
TEST_F(Frame, OpenShowsEachChosenFileInItsWindowAndSaysWhenItCannot) {
  ASSERT_EQ(debugRun(), 1);
  std::filesystem::create_directories(scripts_->path() + "/Папка");
  const std::string plain = scripts_->write("frameopen.prg", "\nFUNCTION OpenMain()\nRETURN 7\n");
  scripts_->write("Папка/счёт.prg", "\nFUNCTION Bill()\nRETURN 1\n");
  scripts_->write("Папка/日本.prg", "\nFUNCTION Far()\nRETURN 1\n");  // no Windows-1251 name
  static std::string chosen;  // UTF-8, as the chooser gives it
  dbgSetDialogHook([](QDialog* d, int) {
    auto* chooser = qobject_cast<QFileDialog*>(d);
    if (!chooser) return -1;
    chooser->selectFile(QString::fromStdString(chosen));
    return 1;
  });
  auto open = [&](const std::string& utf8) {
    chosen = utf8;
    kit::test::shownBoxes().clear();
    EXPECT_EQ(dbgMenuCommand(40002), 1);
    kit::test::drain();
  };
  auto windows = [] {
    std::vector<std::string> titles;
    std::vector<MenuItem> shown;
    auto previous = setPopupMenuHook([&](const std::vector<MenuItem>& items) -> std::optional<UINT> {
      shown = items;
      return 0;
    });
    xsTabStrip* menu = dbgFrameWindow()->menu;
    int x = 2 + menu->items[kDbgWindowsEntry]->width / 2;
    for (int i = 0; i < kDbgWindowsEntry; ++i) x += menu->items[i]->width + menu->items[i]->gap;
    SendMessage(menu->ctl.hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(x, 5));
    SendMessage(menu->ctl.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
    setPopupMenuHook(previous);
    for (const auto& item : shown) titles.push_back(item.text);
    return titles;
  };

  open(plain);  // nothing runs yet: no script to open it in
  ASSERT_EQ(kit::test::shownBoxes().size(), 1u);
  EXPECT_EQ(kit::test::shownBoxes()[0].caption, base::utf8ToCp1251("Выбор файла для отладки."));
  EXPECT_TRUE(windows().empty());

  dbgtest::ScriptThread script("frameopen", "OpenMain");
  script.join();
  ASSERT_EQ(script.result(), 7);
  struct Case {
    std::string file;  // UTF-8
    bool opens;
  } cases[] = {
      {plain, true},
      {scripts_->path() + "/Папка/счёт.prg", true},
      {scripts_->path() + "/Папка/日本.prg", false},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    open(c.file);
    const std::string name = base::utf8ToCp1251(c.file);
    if (c.opens) {
      EXPECT_TRUE(kit::test::shownBoxes().empty()) << c.file;
      expected.push_back(name);
      std::vector<std::string> titles = windows();
      EXPECT_EQ(titles, expected) << c.file;
      HWND active = GetFocus();
      dbgSourceWindow* w = nullptr;
      for (const auto& t : titles)
        if (t == name) {
          std::lock_guard g(dbgState().lock);
          w = dbgSourceOf(dbgModuleByName(*dbgState().current, name));
        }
      ASSERT_NE(w, nullptr) << c.file;
      ASSERT_NE(w->view, nullptr);
      EXPECT_EQ(w->view->lines.size(), 4u) << c.file;  // its three lines and the last one, not an empty view
      EXPECT_EQ(active, w->view->hwnd);
    } else {
      ASSERT_EQ(kit::test::shownBoxes().size(), 1u) << c.file;
      EXPECT_EQ(kit::test::shownBoxes()[0].text, base::utf8ToCp1251("Не удалось открыть файл:\n") + name);
      EXPECT_EQ(windows(), expected);
    }
  }
  dbgSetDialogHook(nullptr);
}

// After F5 the panes keep nothing of the stop that is over while the script runs on, and the
// next stop fills them again.
TEST_F(Frame, ThePanesShowNoStopWhileTheScriptRunsOn) {
  const std::string flag = scripts_->path() + "/go.flag";
  scripts_->write("framerun.prg", "\nFUNCTION RunMain()\n  LOCAL nStep := 1, cFlag := \"" + flag +
                                      "\"\n  nStep := nStep + 1\n  DO WHILE !FILE(cFlag)\n  ENDDO\n"
                                      "  nStep := nStep + 1\nRETURN nStep\n");
  scripts_->write("framerun.OPT", "[OPTIONS]\r\n4=BREAKPNT\r\n7=BREAKPNT\r\n");
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framerun", "RunMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  ASSERT_EQ(h.line, 4);
  kit::test::drain();
  const dbgFrameParts& p = *dbgFrameWindow();
  ASSERT_EQ(arsRecCount(p.grStack->set), 1);
  ASSERT_NE(node("NSTEP"), nullptr);
  ASSERT_EQ(arsRecCount(p.grSets->set), 60);

  dbgSourceWindow* w = dbgSourceOf(heldModule(h));
  ASSERT_NE(w, nullptr);
  typeOn(w->view->hwnd, Qt::Key_F5);
  serveUntil([&] { return arsRecCount(p.grStack->set) == 0; });
  EXPECT_FALSE(script.done());  // still running, in its loop
  EXPECT_EQ(arsRecCount(p.grStack->set), 0);
  EXPECT_EQ(kit::as<xsTreeView>(p.trvVars)->tree, nullptr);
  EXPECT_EQ(arsRecCount(p.grSets->set), 0);

  scripts_->write("go.flag", "");
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  EXPECT_EQ(h.line, 7);
  kit::test::drain();
  EXPECT_EQ(arsRecCount(p.grStack->set), 1);
  ASSERT_NE(node("NSTEP"), nullptr);
  EXPECT_STREQ(node("NSTEP")->texts[1], "2");
  EXPECT_EQ(arsRecCount(p.grSets->set), 60);
  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 3);
}

// A long module stopped near its end: the source window's bars show where the view stands, the
// mouse on them scrolls the view (a dragged thumb, a click in the track), the view's keys and the
// wheel move them, and the square between them is grey.
TEST_F(Frame, TheSourceWindowsBarsScrollItsViewAndFollowItsKeys) {
  std::string text = "FUNCTION LongMain()\n  LOCAL n := 0\n";
  for (int i = 3; i < 300; ++i) text += "  n := n + 1  // " + std::string(size_t(i % 150), 'x') + "\n";
  scripts_->write("framelong.prg", text + "RETURN n\n");
  scripts_->write("framelong.OPT", "[OPTIONS]\r\n250=BREAKPNT\r\n");
  ASSERT_EQ(debugRun(), 1);
  dbgtest::ScriptThread script("framelong", "LongMain");
  dbgtest::Held h;
  ASSERT_TRUE(dbgtest::waitHeld(h, &script));
  ASSERT_EQ(h.line, 250);
  kit::test::drain();
  dbgSourceWindow* w = dbgSourceOf(heldModule(h));
  ASSERT_TRUE(w && w->view);
  dbgCodeView& v = *w->view;
  QWidget* window = widgetOf(w->hwnd);
  RECT r;
  GetClientRect(w->hwnd, &r);
  const int bar = 16, barsEnd = r.bottom - bar;  // the status strip lies under the bars
  // Where the thumb's middle is along a bar, read off the window's picture; -1 when there is none.
  auto thumb = [&](bool vertical) {
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int end = vertical ? barsEnd - bar : r.right - bar;
    int first = -1, last = -1;
    for (int at = bar + 1; at < end - bar; ++at) {
      const QRgb c = vertical ? picture.pixel(r.right - bar / 2, at) : picture.pixel(at, barsEnd - bar / 2);
      if (c == rgbOf(0xD8E9EC)) last = at, first = first < 0 ? at : first;
    }
    return first < 0 ? -1 : (first + last) / 2;
  };
  // The left button pressed at one point of the window and let go at another, as the mouse does.
  auto drag = [&](QPoint from, QPoint to) {
    QWidget* target = window->childAt(from);
    ASSERT_NE(target, nullptr);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent e(type, QPointF(target->mapFrom(window, at)), QPointF(window->mapToGlobal(at)), button, held,
                    Qt::NoModifier);
      QCoreApplication::sendEvent(target, &e);
      kit::test::drain();
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  };
  const int across = r.right - bar / 2, trackMiddle = (barsEnd - bar) / 2;
  const int low = thumb(true);
  ASSERT_GT(low, trackMiddle) << "no vertical bar, or its thumb does not show line " << v.firstVisible + 1;
  ASSERT_GT(v.firstVisible, 150);

  drag({across, low}, {across, 0});  // the thumb dragged to the top
  EXPECT_EQ(v.firstVisible, 0);
  EXPECT_LT(thumb(true), bar * 2);

  typeOn(v.hwnd, Qt::Key_End, Qt::ControlModifier);  // the last page
  const int lastFirst = int(v.lines.size()) - v.visibleLines;
  ASSERT_EQ(v.firstVisible, lastFirst);
  const int bottom = thumb(true);
  EXPECT_GT(bottom, trackMiddle);
  QWheelEvent wheel(QPointF(20, 20), QPointF(widgetOf(v.hwnd)->mapToGlobal(QPoint(20, 20))), QPoint(), QPoint(0, 120 * 30),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(widgetOf(v.hwnd), &wheel);
  kit::test::drain();
  EXPECT_EQ(v.firstVisible, lastFirst - 30);
  EXPECT_LT(thumb(true), bottom);
  drag({across, bar + 2}, {across, bar + 2});  // a click in the track above the thumb: a page back
  EXPECT_EQ(v.firstVisible, lastFirst - 30 - v.visibleLines);

  const int left = thumb(false);
  ASSERT_GE(left, bar) << "no horizontal bar";
  drag({left, barsEnd - bar / 2}, {left + 120, barsEnd - bar / 2});
  EXPECT_GT(v.hOffset, 0);
  EXPECT_GT(thumb(false), left + 60);
  typeOn(v.hwnd, Qt::Key_Home);
  EXPECT_EQ(v.hOffset, 0);
  EXPECT_EQ(thumb(false), left);

  const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(picture.pixel(r.right - bar / 2, barsEnd - bar / 2), qRgb(128, 128, 128));

  // Ctrl+G and Ctrl+F: what the user types takes the place of the value kept from the last time.
  dbgState().settings.gotoLine = 12;
  std::snprintf(dbgState().settings.findText, sizeof dbgState().settings.findText, "%s", "LOCAL");
  dbgSetDialogHook([](QDialog* d, int id) {
    auto* edit = d->findChild<QLineEdit*>(id == 124 ? "1018" : "1011");
    if (!edit) return -1;
    d->show();
    kit::test::drain();
    QTest::keyClicks(edit, id == 124 ? "20" : "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    d->hide();
    return 1;
  });
  typeOn(v.hwnd, Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(v.firstVisible + v.caretRow + 1, 20);
  typeOn(v.hwnd, Qt::Key_F, Qt::ControlModifier);
  EXPECT_STREQ(dbgState().settings.findText, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
  dbgSetDialogHook(nullptr);
  kit::test::shownBoxes().clear();  // the text is not in the module
  dbgContinue();
  script.join();
  EXPECT_EQ(script.result(), 297);
}

// Started where nothing started the kit before it, as the program starts it with -D: the kit
// starts with the debugger and the debugger's classes are registered with the kit's.
TEST_F(Frame, TheDebuggerStartsTheKitItIsMadeOf) {
  KitShutdown();
  ASSERT_EQ(KitStarted(), 0);
  ASSERT_EQ(debugRun(), 1);
  EXPECT_EQ(KitStarted(), 1);
  for (const char* name : {"dbgMDIMainWindowClass", "dbgEditWindowClass", "dbgEditFileWindowClass",
                           "dbgMdiChildWindowClass", "dbgControlWindowClass"}) {
    WNDCLASS wc;
    EXPECT_TRUE(GetClassInfo(0, name, &wc)) << name;
  }
  EXPECT_TRUE(kit::test::shownBoxes().empty() ||
              kit::test::shownBoxes().back().text != base::utf8ToCp1251("Ошибка создание окна отладчика!"));
}

// A pane hidden when the debugger closes keeps its dock place: it opens hidden, out of its row,
// and shown again it goes back there, sharing the row with the work areas or in a row of its own.
TEST_F(Frame, APaneHiddenAtTheCloseComesBackToItsDockPlace) {
  const int32_t work[4] = {0, 0, 1000, 740};
  const std::string file = dir_.path() + "/zorv5/xsDebug.ini";
  struct Case {
    const char* what;
    int row, position;
  } cases[] = {{"beside the work areas", 1, 2}, {"in a row of its own", 2, 1}};
  for (const Case& c : cases) {
    dbgSettings layout;
    dbgLoadSettings(file, layout, work);
    layout.panes[PANE_WA] = {0, 0, 300, 300, 1, 3, 1, 1, 300, 300};
    layout.panes[PANE_SETS] = {0, 0, 300, 200, 1, 3, c.row, c.position, 300, 200};
    ASSERT_TRUE(dbgSaveSettingsFile(file, layout));
    auto placed = [&](int visible) {
      dbgSettings back;
      dbgLoadSettings(file, back, work);
      const dbgPanePlacement& pl = back.panes[PANE_SETS];
      EXPECT_EQ(pl.visible, visible) << c.what;
      EXPECT_EQ(pl.side, 3) << c.what;
      EXPECT_EQ(pl.row, c.row) << c.what;
      EXPECT_EQ(pl.position, c.position) << c.what;
      EXPECT_EQ(back.panes[PANE_WA].row, 1) << c.what;
      EXPECT_GT(pl.width, 0) << c.what;
    };
    ASSERT_EQ(debugRun(), 1);
    EXPECT_EQ(dbgMenuCommand(40026), 1);  // "Вид", "Переменные окружения": hidden
    debugStop();
    placed(0);

    ASSERT_EQ(debugRun(), 1);
    auto* sets = kit::as<xsToolWnd>(dbgFrameWindow()->panes[PANE_SETS]);
    EXPECT_FALSE(IsWindowVisible(sets->ctl.hwnd)) << c.what;
    EXPECT_EQ(sets->entry, nullptr) << c.what;  // its room is the others'
    EXPECT_EQ(dbgMenuCommand(40026), 1);
    EXPECT_TRUE(IsWindowVisible(sets->ctl.hwnd)) << c.what;
    EXPECT_EQ(sets->side, 3) << c.what;
    ASSERT_NE(sets->entry, nullptr) << c.what;
    EXPECT_EQ(sets->entry->row->number, c.row) << c.what;
    EXPECT_EQ(sets->entry->number, c.position) << c.what;
    const RECT slot = sets->entry->rect;  // the length it had along the row, or its row's thickness
    EXPECT_NEAR(c.row == 1 ? slot.bottom - slot.top : slot.right - slot.left, c.row == 1 ? 200 : 300, 30) << c.what;
    debugStop();
    placed(1);
  }
}

// How each kind of a class's entries shows, by the options.
TEST(Members, EveryKindShowsAsItsOptionsSay) {
  dbgSettings all{}, none{};
  all.showClassFunctions = all.runSetGet = all.runInline = all.showPrivate = 1;
  struct Case {
    int kind;
    bool setter;
    const char* name;
    const char* withAll;   // text with every option on ("" not shown)
    const char* withNone;  // text with every option off
  } cases[] = {
      {0, true, "TOTAL", "TOTAL", ""},        {0, false, "RUN", "RUN()", ""},
      {1, false, "NW", "NW", "NW"},           {1, false, "_HIDDEN", "_HIDDEN", ""},
      {2, false, "COUNT", "COUNT class data", "COUNT class data"},
      {3, false, "AREA", "AREA", ""},          {3, false, "ISKINDOF", "::ISKINDOF () inline", ""},
      {4, false, "DRAW", "DRAW virtual", "DRAW virtual"},
      {5, false, "SHAPE", "::SHAPE() super", ""}, {6, false, "FAIL", "FAIL onerror", ""},
      {7, false, "DONE", "DONE destructor", "DONE destructor"},
      {8, false, "SIZE", "SIZE property", "SIZE property"},
      {9, false, "SIZE", "SIZE msg property", "SIZE msg property"},
      {10, false, "SIZE", "SIZE class property", "SIZE class property"},
      {42, false, "ODD", "ODD ???", "ODD ???"},
  };
  for (const auto& c : cases) {
    const VMMemberText m{c.name, c.kind, 1};
    const dbgMemberRow a = dbgMemberRowOf(m, c.setter, all), n = dbgMemberRowOf(m, c.setter, none);
    EXPECT_EQ(a.shown ? a.text : "", c.withAll) << c.kind << " " << c.name;
    EXPECT_EQ(n.shown ? n.text : "", c.withNone) << c.kind << " " << c.name;
  }
  dbgSettings setGetOff = all;
  setGetOff.runSetGet = 0;
  EXPECT_EQ(dbgMemberRowOf(VMMemberText{"TOTAL", 0, 0}, true, setGetOff).text, base::utf8ToCp1251("TOTAL (не вычислялось)"));
  EXPECT_EQ(dbgMemberRowOf(VMMemberText{"NW", 1, 2}, false, none).value, dbgMemberRow::Element);
  EXPECT_EQ(dbgMemberRowOf(VMMemberText{"AREA", 3, 0}, false, all).value, dbgMemberRow::Message);
}

}  // namespace
}  // namespace zorv
