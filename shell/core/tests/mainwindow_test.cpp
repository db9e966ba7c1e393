// The main window offscreen: record commands by key to the active script window, the code editor,
// the login actions, [HotKeys], the installing warning, the window list; the UI requests of four
// script threads while a modal dialog runs; the hint; the console windows' messages; closing.
#include <QCloseEvent>
#include <QDialog>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <latch>
#include <thread>

#include "platform/base/inifile.h"
#include "platform/gdi/windows.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/FormsList.h"
#include "shell/core/GControls.h"
#include "shell/core/HostChannel.h"
#include "shell/core/LoginLoop.h"
#include "shell/core/MainActions.h"
#include "shell/core/QtText.h"
#include "shell/core/ShellStart.h"
#include "shell/core/fTree.h"
#include "shell/core/UIRequests.h"
#include "shell/core/Z5Settings.h"
#include "mainwindow.h"

namespace zorv {
namespace {

using testing::FakeScriptWindow;
using testing::MainWindowTest;
using Commands = std::vector<std::pair<int32_t, std::string>>;

class ShellMainWindow : public MainWindowTest {};

TEST_F(ShellMainWindow, KeysGiveRecordCommandsToTheActiveScriptWindow) {
  FakeScriptWindow* w = OpenScriptWindow();
  ASSERT_EQ(main->ActiveMdiChild(), w);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int32_t tag;
    const char* text;
  } cases[] = {
      {Qt::Key_F10, Qt::NoModifier, 31, "F10"},          {Qt::Key_F4, Qt::NoModifier, 1, "F4"},
      {Qt::Key_F8, Qt::NoModifier, 5, "F8"},             {Qt::Key_Home, Qt::ControlModifier, 11, "Ctrl+Home"},
      {Qt::Key_F7, Qt::AltModifier, 103, "Alt+F7"},      {Qt::Key_F12, Qt::AltModifier, 17, "Alt+F6"},
      {Qt::Key_F6, Qt::ControlModifier, 18, "Ctrl+F6"},  {Qt::Key_6, Qt::ControlModifier, 171, "Ctrl+6"},
  };
  for (const Case& c : cases) {
    w->commands.clear();
    QTest::keyClick(w->edit, c.key, c.modifiers);
    EXPECT_EQ(w->commands, (Commands{{c.tag, c.text}})) << c.text;
  }
  // A button the window hides does nothing.
  w->commands.clear();
  w->SetHiddenToolbarButtons("actGoFirst;actRecordsSave");
  QTest::keyClick(w->edit, Qt::Key_F10);
  EXPECT_TRUE(w->commands.empty());
  QTest::keyClick(w->edit, Qt::Key_F4);
  EXPECT_EQ(w->commands, (Commands{{1, "F4"}}));
}

// Another top-level window of the process (the debugger's frame, a window it owns) keeps its keys:
// F10 there steps the script and must not save the form open in the main window.
TEST_F(ShellMainWindow, KeysTypedInAnotherTopLevelWindowAreNotTheShells) {
  FakeScriptWindow* w = OpenScriptWindow();
  QWidget frame;
  auto* frameEdit = new QLineEdit(&frame);
  QWidget pane(&frame, Qt::Tool);
  auto* paneEdit = new QLineEdit(&pane);
  frame.show();
  pane.show();
  for (QWidget* edit : {static_cast<QWidget*>(frameEdit), static_cast<QWidget*>(paneEdit)}) {
    QTest::keyClick(edit, Qt::Key_F10);
    QTest::keyClick(edit, Qt::Key_F4);
  }
  EXPECT_TRUE(w->commands.empty());
  QTest::keyClick(w->edit, Qt::Key_F10);
  EXPECT_EQ(w->commands, (Commands{{31, "F10"}}));
}

// While a modal dialog runs, the main window's shortcuts stay out of it: the tree's own (as the
// shortcut settings assign it) too, so a key sequence field there takes the key.
TEST_F(ShellMainWindow, AModalDialogTakesTheKeysOfTheMainWindowsShortcuts) {
  OpenScriptWindow();
  TMainActions& a = main->Actions();
  a.SetShortCut(*a.Find("actShowHideTree"), ui::textToShortCut("Ctrl+Q"));
  QDialog dialog;
  auto* field = new QKeySequenceEdit(&dialog);
  dialog.setModal(true);
  dialog.show();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(TreeWindow(), nullptr) << "the tree was not opened";
  EXPECT_EQ(field->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ShellMainWindow, ARecordCommandGoesToTheCodeEditorWhileOneIsOpen) {
  FakeScriptWindow* w = OpenScriptWindow();
  QWidget editor;
  std::vector<uintptr_t> heard;
  ui::WindowId id = ui::registerWindow(&editor, 0, [&](uint32_t m, uintptr_t wp, intptr_t) {
    if (m == ui::msg::EditorCommand) heard.push_back(wp);
    return intptr_t(0);
  });
  ui::sendMessage(ActiveConfig.MainWnd, wm::CodeEditor, 1, intptr_t(id));
  EXPECT_TRUE(main->Actions()["actSerchEditCompile"]->isVisible());
  QTest::keyClick(w->edit, Qt::Key_F10);
  EXPECT_EQ(heard, (std::vector<uintptr_t>{31}));
  EXPECT_TRUE(w->commands.empty());
  QTest::keyClick(w->edit, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(heard, (std::vector<uintptr_t>{31})) << "a run-time form runs only its record, service and designer keys";
  FakeScriptWindow* console = OpenScriptWindow(TWindowKind::ConsoleScript);
  QTest::keyClick(console->edit, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(heard, (std::vector<uintptr_t>{31, 200})) << "Ctrl+F searches in the editor";
  delete console->MdiWindow();
  QApplication::processEvents();
  main->MdiArea()->setActiveSubWindow(w->MdiWindow());
  ui::sendMessage(ActiveConfig.MainWnd, wm::CodeEditor, 0, 0);
  EXPECT_FALSE(main->Actions()["actSerchEditCompile"]->isVisible());
  QTest::keyClick(w->edit, Qt::Key_F10);
  EXPECT_EQ(w->commands, (Commands{{31, "F10"}}));
}

TEST_F(ShellMainWindow, OtherWindowsTakeNoRecordCommandsButAllowTheLoginActionsOnlyWithTheTree) {
  TMainActions& a = main->Actions();
  auto loginEnabled = [&] {
    main->UpdateActions();
    return a.Find("actSelectDataBase")->Enabled && a.Find("actSelectEnterprise")->Enabled;
  };
  EXPECT_TRUE(loginEnabled()) << "no window";
  FakeScriptWindow* notepad = OpenScriptWindow(TWindowKind::Notepad);
  EXPECT_FALSE(loginEnabled()) << "a window besides the tree";
  QTest::keyClick(notepad->edit, Qt::Key_F10);
  EXPECT_TRUE(notepad->commands.empty()) << "the record commands are for script windows";
  delete notepad->MdiWindow();
  QApplication::processEvents();
  FakeScriptWindow* tree = OpenScriptWindow(TWindowKind::Tree);
  EXPECT_TRUE(loginEnabled()) << "the tree alone";
  OpenScriptWindow();
  EXPECT_FALSE(loginEnabled()) << "the tree and one task window";
  (void)tree;
}

// "Выбрать шаблон по умолчанию" chosen with no form open does nothing and is disabled; once a form
// is active, the menu offers it again.
TEST_F(ShellMainWindow, AMenuEnablesItsCommandsForTheWindowActiveWhenItOpens) {
  TMainActions& a = main->Actions();
  for (const char* name : {"actReportsDefaultTempl", "actReportsCurrent"}) a[name]->trigger();
  EXPECT_FALSE(a["actReportsDefaultTempl"]->isEnabled()) << "no window to take the command";
  FakeScriptWindow* w = OpenScriptWindow();
  QMenu* service = main->findChild<QMenu*>("popService");
  ASSERT_NE(service, nullptr);
  service->popup(QPoint(0, 0));
  QApplication::processEvents();
  for (const char* name : {"actReportsDefaultTempl", "actReportsCurrent"})
    EXPECT_TRUE(a[name]->isEnabled()) << name;
  service->close();
  a["actReportsDefaultTempl"]->trigger();
  EXPECT_EQ(w->commands, (Commands{{64, ""}}));
}

// "Главное меню" in the file menu is ticked while the tree window is there, also when the login made
// it: the tick came only from the command itself.
TEST_F(ShellMainWindow, TheTreeCommandIsTickedWhileTheTreeIsThere) {
  QAction* tree = main->Actions()["actShowHideTree"];
  QMenu* file = main->findChild<QMenu*>("popFile");
  ASSERT_NE(file, nullptr);
  auto ticked = [&] {
    file->popup(QPoint(0, 0));
    QApplication::processEvents();
    file->close();
    return tree->isChecked();
  };
  CreateTreeWindow();  // as the login does
  EXPECT_TRUE(ticked());
  tree->trigger();
  EXPECT_EQ(TreeWindow(), nullptr);
  EXPECT_FALSE(ticked());
  DestroyTreeWindow();
}

// A window's kept placement fits the screen it opens on; a maximised one takes the work area even
// without a window manager; the placement is kept again when it closes.
TEST_F(ShellMainWindow, AKeptPlacementFitsTheScreenAndIsKeptAgain) {
  const QRect work = ui::screenWorkArea();
  QWidget form;
  form.setProperty("windowClass", "TPlacedForm");
  struct Case {
    std::string kept;
    QRect expected;
  } cases[] = {
      {"10;20;300;200;0", QRect(10, 20, 300, 200)},
      {"10;20;" + std::to_string(work.width() + 500) + ";" + std::to_string(work.height() + 400) + ";0", work},
      {std::to_string(work.right() - 50) + ";0;300;200;0", QRect(work.right() - 299, 0, 300, 200)},
      {"10;10;800;600;2", work},
  };
  for (const Case& c : cases) {
    WriteRegValue("TPlacedForm", c.kept, kRootUser, kKeyShell);
    GetFormState(&form, "");
    EXPECT_EQ(form.geometry(), c.expected) << c.kept;
  }
  form.setWindowState(Qt::WindowNoState);
  form.setGeometry(30, 40, 320, 240);
  SetFormState(&form);
  EXPECT_EQ(ReadRegValue("TPlacedForm", kRootUser, kKeyShell, ""), "30;40;320;240;0");
}

// A dialog shows in the middle of its screen, not over the window that owns it; one its owner
// placed stays where it was put.
TEST_F(ShellMainWindow, ADialogIsCentredOnTheScreenUnlessItsOwnerPlacedIt) {
  ui::centreDialogsOnScreen();
  const QRect work = ui::screenWorkArea();
  QWidget owner;
  owner.setGeometry(work.left(), work.top(), 200, 150);
  owner.show();
  QDialog dialog(&owner);
  dialog.resize(240, 120);
  dialog.show();
  QApplication::processEvents();
  const QRect shown = dialog.frameGeometry();
  EXPECT_LE((shown.center() - work.center()).manhattanLength(), 2)
      << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height() << " in " << work.x() << ","
      << work.y() << " " << work.width() << "x" << work.height();
  dialog.hide();
  QDialog placed(&owner);
  placed.setGeometry(work.left() + 5, work.top() + 7, 100, 80);
  placed.show();
  QApplication::processEvents();
  EXPECT_EQ(placed.geometry().topLeft(), QPoint(work.left() + 5, work.top() + 7));
}

TEST_F(ShellMainWindow, HotKeysOfTheIniFileReplaceTheShortcuts) {
  {
    base::IniFile ini(ActiveConfig.IniFile);
    ini.writeString("HotKeys", "actRecordsSave", "Shift+F2");
    ini.writeString("HotKeys", "actRecordsNewRecord", "Ins");
  }
  main->LoadHotKeys();
  TMainActions& a = main->Actions();
  EXPECT_EQ(a.Find("actRecordsSave")->ShortCut, ui::textToShortCut("Shift+F2"));
  EXPECT_EQ(a.Find("actRecordsDelete")->ShortCut, 0) << "a command the section does not name loses its key";
  EXPECT_EQ(a.Find("actFilterContextContinue")->ShortCut, ui::textToShortCut("Ctrl+F7")) << "one of the three kept";
  EXPECT_EQ(a.Find("actReportDesignerOnAllSystem")->ShortCut, ui::textToShortCut("Alt+PgDn"));
  FakeScriptWindow* w = OpenScriptWindow();
  QTest::keyClick(w->edit, Qt::Key_F10);
  EXPECT_TRUE(w->commands.empty());
  QTest::keyClick(w->edit, Qt::Key_F2, Qt::ShiftModifier);
  EXPECT_EQ(w->commands, (Commands{{31, "Shift+F2"}}));
}

// The settings file of a first session holds the log-in's user list and no keys of its own: the
// commands keep their built-in keys and F7, F10 still reach the window.
TEST_F(ShellMainWindow, ASettingsFileWithoutHotKeysKeepsTheBuiltInShortcuts) {
  ASSERT_TRUE(SetIniValues("USERS", {"ADMIN", W("Кассир")}));
  main->LoadHotKeys();
  TMainActions& a = main->Actions();
  for (const char* name : {"actSearch", "actRecordsSave", "actRecordsDelete"})
    EXPECT_NE(a.Find(name)->ShortCut, 0) << name;
  FakeScriptWindow* w = OpenScriptWindow();
  QTest::keyClick(w->edit, Qt::Key_F7);
  QTest::keyClick(w->edit, Qt::Key_F10);
  EXPECT_EQ(w->commands, (Commands{{61, "F7"}, {31, "F10"}}));
}

TEST_F(ShellMainWindow, WhileChangesAreInstalledEveryActionOnlyWarns) {
  FakeScriptWindow* w = OpenScriptWindow();
  ActiveConfig.ChangesInstalling = true;
  QTest::keyClick(w->edit, Qt::Key_F10);
  EXPECT_TRUE(w->commands.empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Функции ЗОРВ-5 временно недоступны. Идёт установка пакета изменений.");
  main->Actions()["actWindowCascade"]->trigger();
  EXPECT_EQ(boxes.size(), 2u);
}

// "Окно": horizontally the windows lie one above another across the whole client, vertically side
// by side down its whole height, a maximised one among them too.
TEST_F(ShellMainWindow, TheWindowMenuTilesHorizontallyAndVerticallyAsItSays) {
  QMdiSubWindow* a = OpenScriptWindow()->MdiWindow();
  QMdiSubWindow* b = OpenScriptWindow()->MdiWindow();
  b->showMaximized();
  const QRect client = a->mdiArea()->viewport()->rect();
  const int halfWidth = client.width() / 2, halfHeight = client.height() / 2;
  struct Case {
    const char* action;
    QRect first, second;
  } cases[] = {
      {"actWindowHorizontal", QRect(0, 0, client.width(), halfHeight),
       QRect(0, halfHeight, client.width(), client.height() - halfHeight)},
      {"actWindowVertical", QRect(0, 0, halfWidth, client.height()),
       QRect(halfWidth, 0, client.width() - halfWidth, client.height())},
  };
  for (const Case& c : cases) {
    main->Actions()[c.action]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(a->geometry(), c.first) << c.action;
    EXPECT_EQ(b->geometry(), c.second) << c.action;
    EXPECT_FALSE(b->isMaximized()) << c.action;
  }
  EXPECT_TRUE(boxes.empty());
}

// The program form binds no script editor: its menu command says so.
TEST_F(ShellMainWindow, TheScriptEditorCommandSaysThereIsNoneWhenNoneIsBound) {
  ASSERT_EQ(Ext.InitCppIDE, nullptr);
  main->Actions()["actRunXBA"]->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Редактор сценариев в этой сборке отсутствует.");
}

TEST_F(ShellMainWindow, TheWindowListFollowsTheWindows) {
  FakeScriptWindow* a = OpenScriptWindow();
  a->setWindowTitle(Q(W("Накладная")));
  FakeScriptWindow* b = OpenScriptWindow();
  b->setWindowTitle(Q(W("Счёт")));
  QApplication::processEvents();
  ASSERT_EQ(main->TaskBar()->Count(), 2);
  EXPECT_EQ(main->TaskBar()->Item(0).Caption, W("Накладная")) << "captions follow their windows";
  EXPECT_EQ(main->TaskBar()->Selected(), 1);
  std::vector<QAction*> items;
  for (QAction* item : main->WindowMenu()->actions())
    if (item->objectName().startsWith("xxxMenuItem")) items.push_back(item);
  auto checked = [&] {
    std::vector<QObject*> windows;
    for (QAction* item : items)
      if (item->isChecked()) windows.push_back(item->data().value<QObject*>());
    return windows;
  };
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(checked(), std::vector<QObject*>{b}) << "the active window's item is checked";
  // Chosen in the menu, a window comes to the front without activation: the check stays.
  items[0]->trigger();
  EXPECT_EQ(checked(), std::vector<QObject*>{b});
  QMdiArea* area = b->MdiWindow()->mdiArea();
  ASSERT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), a->MdiWindow());
  // A click into the active window, now below, brings it to the front again.
  QTest::mouseClick(b->edit, Qt::LeftButton);
  EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).last(), b->MdiWindow());
  // Minimising a shell window hides it; it comes back through the window list.
  b->SysCommand(ui::msg::sc::Minimize);
  EXPECT_TRUE(b->IsHidden);
  EXPECT_FALSE(b->isVisible());
  delete a->MdiWindow();
  QApplication::processEvents();
  EXPECT_EQ(main->TaskBar()->Count(), 1);
}

// A report preview registers itself with the window list as it shows and goes as it closes: the
// task bar and the window menu follow.
TEST_F(ShellMainWindow, AReportPreviewIsInTheTaskBarAndTheWindowMenuWhileItShows) {
  OpenScriptWindow();
  QWidget preview;
  preview.setProperty("windowClass", "TfrPreviewForm");
  preview.setWindowTitle(Q(W("Остатки товаров")));
  preview.show();
  auto menuItems = [&] {
    QStringList captions;
    for (QAction* item : main->WindowMenu()->actions())
      if (item->objectName().startsWith("xxxMenuItem")) captions << item->text();
    return captions;
  };
  DoActionOnFRForm(&preview, 0, nullptr);
  DoActionOnFRForm(&preview, 0, nullptr);  // once only
  ASSERT_EQ(main->TaskBar()->Count(), 2);
  EXPECT_EQ(main->TaskBar()->Item(1).Caption, W("Остатки товаров"));
  EXPECT_EQ(menuItems(), (QStringList{"script", Q(W("Остатки товаров"))}));
  DoActionOnFRForm(&preview, 2, nullptr);
  EXPECT_FALSE(preview.isVisible());
  EXPECT_EQ(main->TaskBar()->Count(), 2) << "a hidden preview stays in the list";
  DoActionOnFRForm(&preview, 1, nullptr);
  EXPECT_EQ(main->TaskBar()->Count(), 1);
  EXPECT_EQ(menuItems(), (QStringList{"script"}));
}

// The close query asks the bridge kit's MDI children to close, each through its own close query.
// The kit's forms need a script application of the bridge; its window class over the real window
// layer stands for them here.
TEST_F(ShellMainWindow, TheCloseQueryClosesTheKitsMdiWindowsUnlessOneRefuses) {
  using namespace gdi;
  static bool refuse = false;
  static std::vector<HWND> asked;
  WNDCLASS kit{};
  kit.lpszClassName = kKitMdiChildClass;
  kit.lpfnWndProc = [](HWND hwnd, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_CLOSE) {
      asked.push_back(hwnd);
      if (refuse) return 0;
    }
    return DefMDIChildProc(hwnd, m, w, l);
  };
  RegisterClass(&kit);
  WNDCLASS plain{};
  plain.lpszClassName = "KitFrame";
  plain.lpfnWndProc = DefWindowProc;
  RegisterClass(&plain);
  HWND frame = CreateWindowEx(0, "KitFrame", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, 0, nullptr);
  CLIENTCREATESTRUCT ccs;
  HWND client = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD, 0, 0, 300, 200, frame, 0, 0, &ccs);
  HWND a = CreateMDIWindow(kKitMdiChildClass, "a", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, client, 0, 0);
  HWND b = CreateMDIWindow(kKitMdiChildClass, "b", WS_OVERLAPPEDWINDOW, 10, 10, 100, 80, client, 0, 0);
  ASSERT_TRUE(a && b);
  Neighbours().Scripts.LongTimeModeState = [] { return 0; };

  refuse = true;
  main->close();
  EXPECT_TRUE(main->isVisible()) << "a kit window refused";
  EXPECT_EQ(asked, std::vector<HWND>{a}) << "the walk stops at the first that stays";
  EXPECT_TRUE(IsWindow(a) && IsWindow(b));

  refuse = false;
  asked.clear();
  // A console window keeps the main window (and the test program's event loops) alive afterwards.
  OpenScriptWindow(TWindowKind::ConsoleScript);
  main->close();
  EXPECT_EQ(asked, (std::vector<HWND>{a, b}));
  EXPECT_FALSE(IsWindow(a) || IsWindow(b));
  EXPECT_TRUE(ActiveConfig.GlobalClose) << "past the kit's windows to the end of all windows";
  DestroyWindow(frame);
  UnregisterClass(kKitMdiChildClass, 0);
  UnregisterClass("KitFrame", 0);
}

// A console-mode window whose script did not start (kind 107) goes with its frame, without asking
// its script; a number that names any other window frees nothing.
TEST_F(ShellMainWindow, AConsoleWindowWhoseScriptDidNotStartIsFreed) {
  std::vector<QWidget*> forgotten;
  Neighbours().Scripts.ForgetVM = [&](QWidget* w) { forgotten.push_back(w); };
  FakeScriptWindow* console = OpenScriptWindow(TWindowKind::ConsoleScript);
  FakeScriptWindow* form = OpenScriptWindow(TWindowKind::ScriptForm);
  QPointer<QWidget> consoleAlive(console), frame(console->MdiWindow()), formAlive(form);
  for (intptr_t id : {intptr_t(ui::windowIdOf(form)), intptr_t(ActiveConfig.MainWnd), intptr_t(ui::windowIdOf(console))}) {
    TTHVar r;
    r.Kind = 107;
    r.Obj = id;
    SendUIRequest(r);
  }
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(consoleAlive.isNull()) << "freed";
  EXPECT_TRUE(frame.isNull()) << "with its frame";
  EXPECT_EQ(forgotten, std::vector<QWidget*>{console}) << "its script is not asked";
  EXPECT_FALSE(formAlive.isNull()) << "another kind of window stays";
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(main->TaskBar()->Count(), 1) << "the window list follows";
}

// Esc in a window of the main window closes its frame with it; a window that refuses to close (the
// workplace tree) stays whole. Hiding only the window left an empty frame.
TEST_F(ShellMainWindow, EscClosesAWindowWithItsFrameOrLeavesItWhole) {
  struct Refusing : FakeScriptWindow {
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
  };
  FakeScriptWindow* a = OpenScriptWindow();
  auto* stays = new Refusing();
  stays->ShowAsMdiChild();
  QApplication::processEvents();
  QPointer<QMdiSubWindow> frameA = a->MdiWindow(), frameStays = stays->MdiWindow();
  ASSERT_TRUE(frameA && frameStays);
  QTest::keyClick(a->edit, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(frameA.isNull() || !frameA->isVisible()) << "the frame goes with its window";
  QTest::keyClick(stays->edit, Qt::Key_Escape);
  QApplication::processEvents();
  ASSERT_FALSE(frameStays.isNull());
  EXPECT_TRUE(frameStays->isVisible());
  EXPECT_TRUE(stays->isVisible()) << "the refusing window is not hidden inside its frame";
}

// The MDI frame's close key as the window system gives it: Ctrl+F4 closes the active window and
// only that one, also with several windows open (each frame's menu binds the key too).
TEST_F(ShellMainWindow, CtrlF4ClosesTheActiveWindow) {
  FakeScriptWindow* a = OpenScriptWindow();
  FakeScriptWindow* b = OpenScriptWindow();
  QApplication::processEvents();
  QPointer<QMdiSubWindow> frameA = a->MdiWindow(), frameB = b->MdiWindow();
  ASSERT_TRUE(frameA && frameB);
  main->MdiArea()->setActiveSubWindow(frameB);
  b->edit->setFocus();
  QTest::keyClick(b->edit, Qt::Key_F4, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_TRUE(frameB.isNull() || !frameB->isVisible()) << "the active window goes with its frame";
  ASSERT_FALSE(frameA.isNull());
  EXPECT_TRUE(frameA->isVisible());
  main->MdiArea()->setActiveSubWindow(frameA);
  a->edit->setFocus();
  QTest::keyClick(a->edit, Qt::Key_F4, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_TRUE(frameA.isNull() || !frameA->isVisible());
}

// Ctrl+F6 that no command takes is the window system's MDI key: the next window (Shift: the previous
// one) becomes active, the workplace tree and the notepad included. In a run-time form it stays the
// filter's cancel. It did nothing outside the forms.
TEST_F(ShellMainWindow, CtrlF6NoCommandTakesActivatesTheNextWindow) {
  FakeScriptWindow* form = OpenScriptWindow();
  FakeScriptWindow* tree = OpenScriptWindow(TWindowKind::Tree);
  FakeScriptWindow* notepad = OpenScriptWindow(TWindowKind::Notepad);
  struct Case {
    FakeScriptWindow* from;
    Qt::KeyboardModifiers modifiers;
    FakeScriptWindow* active;
  } cases[] = {{notepad, Qt::ControlModifier, form},
               {tree, Qt::ControlModifier, notepad},
               {notepad, Qt::ControlModifier | Qt::ShiftModifier, tree},
               {form, Qt::ControlModifier, form}};
  for (const Case& c : cases) {
    main->MdiArea()->setActiveSubWindow(c.from->MdiWindow());
    c.from->edit->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(main->ActiveMdiChild(), c.from);
    form->commands.clear();
    QTest::keyClick(c.from->edit, Qt::Key_F6, c.modifiers);
    QApplication::processEvents();
    EXPECT_EQ(main->ActiveMdiChild(), c.active) << "case " << &c - cases;
    if (c.from == form) {
      EXPECT_EQ(form->commands, (Commands{{18, "Ctrl+F6"}})) << "the form's filter is cancelled";
    }
  }
}

// A lost connection closes the script windows before the login comes again: each goes with its
// frame (freeing only the window left an empty frame in the main window); other windows stay.
TEST_F(ShellMainWindow, ALostConnectionClosesTheScriptWindowsWithTheirFrames) {
  FakeScriptWindow* form = OpenScriptWindow(TWindowKind::ScriptForm);
  FakeScriptWindow* other = OpenScriptWindow(TWindowKind::Notepad);
  QPointer<QWidget> formAlive(form), otherAlive(other);
  QPointer<QMdiSubWindow> frame(form->MdiWindow()), otherFrame(other->MdiWindow());
  ASSERT_TRUE(frame && otherFrame);
  CloaeAllForms();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(formAlive.isNull());
  EXPECT_TRUE(frame.isNull()) << "the frame goes with its window";
  EXPECT_FALSE(otherAlive.isNull());
  EXPECT_FALSE(otherFrame.isNull());
  EXPECT_EQ(main->MdiArea()->subWindowList(), QList<QMdiSubWindow*>{otherFrame.data()});
}

// The connection is lost while an administration window runs its modal loop, with a window of
// another kind open beside it: both close, and the login comes only once the modal loop has
// returned and its window is gone, never on top of it. A change of user asked for while a window
// of the session is open is refused with a word why; the tree and the notepad do not count.
TEST_F(ShellMainWindow, ANewLoginComesOnlyOnceTheWindowsOfTheSessionBeforeAreGone) {
  struct Seen {
    bool adminWindow, otherShown, sessionWindowShown;
  };
  std::vector<Seen> logins;
  QPointer<QWidget> admin;
  FakeScriptWindow* cube = OpenScriptWindow(TWindowKind::Cube);
  QPointer<QWidget> cubeAlive(cube);
  Neighbours().StartDBSelect = [&](int) {
    logins.push_back({!admin.isNull(), cubeAlive && cubeAlive->isVisible(), SessionWindowsOpen()});
    return 2;
  };
  bool putOff = true;
  QTimer::singleShot(0, main, [&] {
    // What the lost connection does, inside the administration window's loop.
    CloaeAllForms();
    ShowdbSelect(false, 1);
    putOff = logins.empty();
    // A window left open is closed here, so that the checks below tell it.
    if (admin) QMetaObject::invokeMethod(admin, "reject", Qt::QueuedConnection);
  });
  {
    TZ5CustomSysForm window(main);
    admin = &window;
    window.exec();
  }
  EXPECT_TRUE(putOff) << "no login on top of the administration window's loop";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !logins.empty(); }, 5000)) << "the login once the window is gone";
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_FALSE(logins[0].adminWindow);
  EXPECT_FALSE(logins[0].otherShown);
  EXPECT_FALSE(logins[0].sessionWindowShown);

  logins.clear();
  boxes.clear();
  OpenScriptWindow(TWindowKind::Notepad);
  EXPECT_FALSE(ShowdbSelect(false, 1));
  EXPECT_EQ(logins.size(), 1u) << "the notepad holds nothing of the session";
  OpenScriptWindow(TWindowKind::ScriptForm);
  EXPECT_FALSE(ShowdbSelect(false, 1));
  EXPECT_EQ(logins.size(), 1u) << "refused while a task's window is open";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Перед сменой пользователя или предприятия закройте открытые окна.");
  QuitRequested = false;
}

// ---- UI requests of script threads ----------------------------------------------------------

struct BridgeFake {
  static inline std::atomic<bool> makeWindow{true};
  static inline std::vector<std::string> modules;
  static void StartGrayForm(const char* module, const char*, int32_t, int32_t) {
    modules.push_back(module);
    if (makeWindow) (new FakeScriptWindow())->ShowAsMdiChild();
  }
};

TEST_F(ShellMainWindow, RequestsOfFourScriptThreadsWhileAModalDialogRuns) {
  ShellNeighbours& n = Neighbours();
  n.Reports.RunDesigner = [](const std::string& s1, const std::string&, const std::string&, int32_t k) {
    return int32_t(s1.size()) + k;
  };
  n.Scripts.ChoiceMenu = [](const std::string& items, intptr_t, bool) { return "menu:" + items; };
  std::vector<QWidget*> shownModal;
  n.Scripts.SetModalVisible = [&](QWidget* w, bool modal, bool visible) {
    if (modal && visible) shownModal.push_back(w);
  };
  Ext.StartGrayForm = &BridgeFake::StartGrayForm;
  BridgeFake::modules.clear();
  std::atomic<intptr_t> hostAnswer{0};
  std::vector<uint32_t> hostHeard;
  std::mutex hostMutex;
  HostChannelListener host(77, [&](uint32_t m, uintptr_t, intptr_t l, const std::string&) {
    std::lock_guard lock(hostMutex);
    hostHeard.push_back(m == ui::msg::CopyData ? uint32_t(l) : m);
    return m == ui::msg::CopyData ? hostAnswer.load() : intptr_t(0);
  });
  ASSERT_TRUE(host.listening()) << host.error();

  struct BoxCase {
    uint32_t kind;
    intptr_t obj;
    std::string str3;
    intptr_t result;
    const char* caption;
    ui::MessageIcon icon;
  };
  const BoxCase boxCases[] = {
      {1, 1, "", 7, "ВОПРОС", ui::MessageIcon::Question},           // "Нет" by default
      {2, 0, "", 6, "ВОПРОС", ui::MessageIcon::Question},
      {3, 1, "", 2, "ПОДТВЕРЖДЕНИЕ", ui::MessageIcon::Question},    // "Отмена"
      {4, 9, "", 6, "ПОДТВЕРЖДЕНИЕ", ui::MessageIcon::Question},    // outside the table: the first
      {5, 7, "'Раз' 5 'Два' 9 DEFAULT", 9, "Свой", ui::MessageIcon::None},
      {6, 0, "", 0, "ОШИБКА", ui::MessageIcon::Error},
      {7, 0, "", 0, "ВНИМАНИЕ", ui::MessageIcon::Warning},
  };
  std::vector<intptr_t> boxResults(std::size(boxCases));
  int32_t designerResult = -1;
  bool designerReleased = false;
  std::vector<std::string> choices;
  std::vector<intptr_t> formResults;
  std::latch boxesDone(1), threadsDone(4);
  ActiveConfig.Busy = true;

  QDialog modal;
  QTimer::singleShot(0, [&] {
    std::thread([&] {  // 1: message boxes, answered by ui's hook
      for (size_t i = 0; i < std::size(boxCases); ++i) {
        TTHVar r;
        r.Kind = boxCases[i].kind;
        r.Obj = boxCases[i].obj;
        r.Str1 = boxCases[i].kind == 5 ? W("Свой") : W("текст");
        r.Str2 = W("текст");
        r.Str3 = W(boxCases[i].str3);
        boxResults[i] = SendUIRequest(r);
      }
      boxesDone.count_down();
      threadsDone.count_down();
    }).detach();
    std::thread([&] {  // 2: the report designer, posted; its completion releases the sender
      TTHVar r;
      r.Kind = 18;
      r.Str1 = "abc";
      r.Int1 = 4;
      auto done = PostUIRequest(r);
      designerReleased = done->wait(std::chrono::seconds(30));
      designerResult = r.ResultInt;
      threadsDone.count_down();
    }).detach();
    std::thread([&] {  // 3: choice menus through a host window, after the boxes (a host hides them)
      boxesDone.wait();
      ui::send([] { ActiveConfig.HostWnd = 77; });
      for (intptr_t answer : {intptr_t(3), intptr_t(-1), intptr_t(0)}) {
        hostAnswer = answer;
        TTHVar r;
        r.Kind = 20;
        r.Str1 = "A;B;C";
        SendUIRequest(r);
        choices.push_back(r.Str1);
      }
      ui::send([] { ActiveConfig.HostWnd = 0; });
      threadsDone.count_down();
    }).detach();
    std::thread([&] {  // 4: module forms through the bridge, then the task's window is up
      for (int32_t modal : {0, 1}) {
        TTHVar r;
        r.Kind = 105;
        r.Str1 = "Main\\frmA";
        r.Int1 = modal;
        formResults.push_back(SendUIRequest(r));
      }
      BridgeFake::makeWindow = false;
      TTHVar r;
      r.Kind = 105;
      r.Str1 = "Main\\frmNone";
      formResults.push_back(SendUIRequest(r));
      BridgeFake::makeWindow = true;
      ui::sendMessage(ActiveConfig.MainWnd, ui::msg::HostRequest, 0, ui::msg::TaskWindowUp);
      threadsDone.count_down();
    }).detach();
    std::thread([&] {
      threadsDone.wait();
      ui::post([&] { modal.done(0); });
    }).detach();
  });
  modal.exec();
  threadsDone.wait();

  ASSERT_EQ(boxes.size(), std::size(boxCases));
  for (size_t i = 0; i < std::size(boxCases); ++i) {
    EXPECT_EQ(boxResults[i], boxCases[i].result) << "kind " << boxCases[i].kind;
    EXPECT_EQ(U(boxes[i].caption), boxCases[i].caption) << "kind " << boxCases[i].kind;
    EXPECT_EQ(boxes[i].icon, boxCases[i].icon) << "kind " << boxCases[i].kind;
  }
  EXPECT_TRUE(designerReleased);
  EXPECT_EQ(designerResult, 7);
  EXPECT_EQ(choices, (std::vector<std::string>{"3", "", "menu:A;B;C"}));
  EXPECT_EQ(hostHeard, (std::vector<uint32_t>{2128, 2129, 2128, 2129, 2128, 2129}));
  ASSERT_EQ(formResults.size(), 3u);
  EXPECT_NE(formResults[0], 0);
  EXPECT_EQ(ui::findWindow(ui::WindowId(formResults[0])), FormsList().Item(FormsList().Count() - 2));
  EXPECT_NE(formResults[1], 0);
  EXPECT_EQ(formResults[2], 0) << "the bridge made no window";
  ASSERT_EQ(shownModal.size(), 1u) << "only the form started with Int1 0 is shown by the shell";
  EXPECT_EQ(ui::windowIdOf(shownModal[0]), ui::WindowId(formResults[0]));
  EXPECT_FALSE(ActiveConfig.Busy) << "2612 ended the busy state";
  Ext.StartGrayForm = nullptr;
}

TEST_F(ShellMainWindow, ProgressStatusAndTheReportRequestsWithoutAnEnvironment) {
  TTHVar r;
  r.Kind = 8;
  r.Str1 = W("Загрузка");
  r.Value64 = -2612;
  SendUIRequest(r);
  EXPECT_EQ(main->PanelText(3), W("Загрузка"));
  EXPECT_TRUE(main->StatusBar()->Animating()) << "an unknown length runs by itself";
  r.Kind = 11;
  SendUIRequest(r);
  EXPECT_FALSE(main->StatusBar()->Animating());
  EXPECT_EQ(main->PanelText(3), "");
  r.Kind = 12;
  r.Str1 = W("Готово");
  SendUIRequest(r);
  EXPECT_EQ(main->PanelText(3), W("Готово"));

  int services = 0;
  Neighbours().Reports.Service = [&](int sub, const TTHVar&, TTHVar& caller) -> intptr_t {
    ++services;
    caller.Str2 = "written";
    return sub + 100;
  };
  Neighbours().SetReportEnvironment = [] { return false; };
  TTHVar report;
  report.Kind = 15;
  EXPECT_EQ(SendUIRequest(report, 5), 0) << "no environment: nothing runs";
  EXPECT_EQ(services, 0);
  Neighbours().SetReportEnvironment = [] { return true; };
  EXPECT_EQ(SendUIRequest(report, 5), 105);
  EXPECT_EQ(report.Str2, "written");
  EXPECT_EQ(SendUIRequest(report, 19), 119) << "a template into a file";
  EXPECT_EQ(SendUIRequest(report, 20), 0) << "no sub-code 20";
}

TEST_F(ShellMainWindow, PluggedInRoutinesAnswerTheirKindsFromAnyThread) {
  std::vector<std::pair<uint32_t, intptr_t>> heard;
  bool onUiThread = true;
  auto routine = [&](const TTHVar& request, TTHVar& caller, intptr_t subCode) -> intptr_t {
    onUiThread = onUiThread && ui::isUiThread();
    heard.emplace_back(request.Kind, subCode);
    caller.Str2 = request.Str1 + "!";
    return request.Int1 * 2;
  };
  EXPECT_FALSE(RegisterUIRequest(60, routine)) << "nothing was plugged in before";
  EXPECT_FALSE(RegisterUIRequest(12, routine));
  TTHVar unknown, status;
  unknown.Kind = 60;
  unknown.Int1 = 21;
  unknown.Str1 = "a";
  status.Kind = 12;
  status.Str1 = "b";
  intptr_t answers[2] = {};
  std::atomic<bool> done{false};
  std::thread sender([&] {
    answers[0] = SendUIRequest(unknown, 3);
    answers[1] = SendUIRequest(status);
    done = true;
  });
  while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  sender.join();
  EXPECT_EQ(answers[0], 42);
  EXPECT_EQ(unknown.Str2, "a!");
  EXPECT_EQ(answers[1], 0);
  EXPECT_EQ(status.Str2, "b!");
  EXPECT_EQ(main->PanelText(3), "") << "the plugged routine answered in place of the window";
  EXPECT_EQ(heard, (std::vector<std::pair<uint32_t, intptr_t>>{{60, 3}, {12, 0}}));
  EXPECT_TRUE(onUiThread);

  // Taken back: the window's own handling again, and an unknown kind answers 0.
  EXPECT_TRUE(RegisterUIRequest(12, nullptr));
  EXPECT_TRUE(RegisterUIRequest(60, nullptr));
  SendUIRequest(status);
  EXPECT_EQ(main->PanelText(3), "b");
  EXPECT_EQ(SendUIRequest(unknown), 0);
  EXPECT_EQ(heard.size(), 2u);

  // A routine that throws is logged; the sender gets 0.
  RegisterUIRequest(60, [](const TTHVar&, TTHVar&, intptr_t) -> intptr_t { throw std::runtime_error("broken"); });
  EXPECT_EQ(SendUIRequest(unknown), 0);
  EXPECT_NE(ErrorLog().find("broken"), std::string::npos);
  RegisterUIRequest(60, nullptr);
}

TEST_F(ShellMainWindow, TheHintAndTheConsoleWindowsMessages) {
  FakeScriptWindow* w = OpenScriptWindow();
  TTHVar hint;
  hint.Kind = 21;
  hint.Obj = intptr_t(w->Handle());
  hint.Int1 = 5;
  hint.Int2 = 6;
  hint.Str1 = W("подсказка");
  SendUIRequest(hint, 1);
  auto* shown = w->findChild<QLabel*>("TxHintWindow");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), Q(W("подсказка")));
  QTest::mouseClick(shown, Qt::LeftButton);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w->findChild<QLabel*>("TxHintWindow"), nullptr) << "a click hides it";

  // A console window made for a VM, and closed by its script.
  std::vector<std::string> made;
  QWidget* closedByScript = nullptr;
  Neighbours().Scripts.CreateConsoleWindow = [&](DynVMSession*, const std::string& a, const std::string& b,
                                                 const std::string& c) -> QWidget* {
    made = {a, b, c};
    auto* f = new FakeScriptWindow(TWindowKind::ConsoleScript);
    f->ShowAsMdiChild();
    return f;
  };
  Neighbours().Scripts.ClosedByScript = [&](QWidget* window) { closedByScript = window; };
  TTHVar create;
  create.Str1 = "node";
  create.Str2 = "sub";
  create.Str3 = "x";
  intptr_t id = ui::sendMessage(ActiveConfig.MainWnd, ui::msg::CreateScriptWindow, 0, reinterpret_cast<intptr_t>(&create));
  ASSERT_NE(id, 0);
  EXPECT_EQ(made, (std::vector<std::string>{"node", "sub", "x"}));
  QWidget* console = ui::findWindow(ui::WindowId(id));
  ui::sendMessage(ActiveConfig.MainWnd, ui::msg::CloseScriptWindow, uintptr_t(id), 0);
  EXPECT_EQ(closedByScript, console);
  Neighbours().Scripts.CreateConsoleWindow = [](DynVMSession*, const std::string&, const std::string&,
                                                const std::string&) -> QWidget* { return nullptr; };
  EXPECT_EQ(ui::sendMessage(ActiveConfig.MainWnd, ui::msg::CreateScriptWindow, 0, reinterpret_cast<intptr_t>(&create)), 0);
  EXPECT_NE(ErrorLog().find("TfrmMainConsole.WMZ6CREATEFORM: "), std::string::npos);

  // The client size outlives the handler; the bridge's own console notice is no request.
  auto* size = reinterpret_cast<const QSize*>(ui::sendMessage(ActiveConfig.MainWnd, wm::ClientSize, 0, 0));
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(*size, main->MdiArea()->viewport()->size());
  EXPECT_EQ(ui::sendMessage(ActiveConfig.MainWnd, ui::msg::ConsoleFormShown, uintptr_t(id), 1), 0);
}

TEST_F(ShellMainWindow, TheCloseQueryAsksAndWaitsForLongOperationsAndScriptWindows) {
  Neighbours().Scripts.LongTimeModeState = [] { return 0; };  // no long operation runs
  answerBox = [](const ui::MessageBoxParams&) { return ui::mrNo; };
  main->close();
  EXPECT_TRUE(main->isVisible()) << "\"Нет\" keeps the window";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U(boxes[0].text), "Завершить работу с системой ЗОРВ-5?");

  Neighbours().Scripts.LongTimeModeState = [] { return 1; };
  main->close();
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(U(boxes.back().text), "Происходит выполнение долгосрочной операции.\nПодождите пожалуйста некоторое время!");

  bool off = false;
  Neighbours().Scripts.LongTimeModeState = [] { return 2; };
  Neighbours().Scripts.SetLongTimeModeOff = [&] { off = true; };
  answerBox = nullptr;
  OpenScriptWindow(TWindowKind::ConsoleScript);
  main->close();
  EXPECT_TRUE(off);
  EXPECT_EQ(U(boxes.back().text).rfind("С начала выполнения долгосрочной операции прошло более 10 минут.", 0), 0u);
  EXPECT_TRUE(main->isVisible()) << "a console window is still open";
  EXPECT_TRUE(ActiveConfig.GlobalClose);
}

}  // namespace
}  // namespace zorv
