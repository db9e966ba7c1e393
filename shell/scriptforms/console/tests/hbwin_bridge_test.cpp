// A console script in the real VM with the real bridge library, its window this shell's: the
// script's CHILD_FORM_CREATE makes the window through the callbacks, the window's size makes the
// console's cells, its keys reach the script's INKEY, and CHILD_FORM_DESTROY ends it.
#include <dlfcn.h>
#include <atomic>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "bridge/console/ShellEntries.h"
#include "platform/base/codepage.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/messages.h"
#include "platform/ui/windowids.h"
#include "platform/vm/zorvvm.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/fTree.h"
#include "shell/core/tests/mainwindow.h"
#include "shell/scriptforms/console/ConsoleLinks.h"
#include "shell/scriptforms/console/ScriptConsoleHooks.h"
#include "shell/scriptforms/console/fHBWin.h"

namespace zorv {
namespace {

// The bridge names every host callback this program lacks in a box; the test answers them quietly.
int QuietBox(const char*, const char*, int) { return 1; }
VMDebugHooks quietHooks = [] {
  VMDebugHooks h{};
  h.msgBox = QuietBox;
  return h;
}();

void* Bridge() {
  static void* library = [] {
    void* l = dlopen(FENSTRA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    vmAddNativeLibrary(FENSTRA_LIBRARY);
    vmSetScriptPath(BRIDGE_FIXTURES);
    dbgSetRuntimeDebug(&quietHooks);
    // The program is the host module: the bridge binds the script-window callbacks in it.
    dynvmAppInit(dlopen(nullptr, RTLD_NOW), nullptr, nullptr);
    return l;
  }();
  return library;
}

template <class F>
F Fn(const char* name) {
  return reinterpret_cast<F>(dlsym(Bridge(), name));
}

// A test that bound the UI thread afresh drops the requests it left, and leaves the thread bound as
// the test program had it: the tests after it in the same process need their UI thread.
void LeaveUiThreadBound() {
  ui::unbindUiThread();
  ui::bindUiThread();
}

// The console window's links to the bridge this test loaded.
void LinkTheBridge() {
  ResetConsoleLinks();
  Links().ReadKey = [](DynVMSession* vm, int32_t key, const char* name) {
    Fn<decltype(&::DReadKey)>("DReadKey")(vm, key, name);
  };
  Links().Resize = [](DynVMSession* vm, int32_t kind, double w, double h) {
    return Fn<decltype(&::BlueResize)>("BlueResize")(vm, kind, w, h);
  };
  Links().Paint = [](DynVMSession* vm, gdi::HDC dc) { return Fn<decltype(&::BluePaint)>("BluePaint")(vm, dc); };
  Links().SetClient = [](DynVMSession* vm, void* client) { vmSetClient(vm, client); };
  Links().RunBlock = [](DynVMSession* vm, VMItem* block) { Fn<decltype(&::DRunBlock)>("DRunBlock")(vm, block); };
  Links().ReleaseBlock = [](DynVMSession* vm, VMItem* grip) { Fn<decltype(&::DReleaseBlock)>("DReleaseBlock")(vm, grip); };
  Links().WorkArea = [] { return QRect(0, 0, 1600, 1200); };
}

// Counts the paints of the widget it watches.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class ScriptWindowRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Bridge(), nullptr) << dlerror();
    LinkTheBridge();
    ActiveConfig.ConsoleCellWidth = 10;
    ActiveConfig.ConsoleCellHeight = 16;
    mainWindow_ = new QWidget;
    ActiveConfig.MainWnd = ui::registerWindow(mainWindow_, 0, [](uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
      if (m == ui::msg::CreateScriptWindow) {
        auto& r = *reinterpret_cast<TTHVar*>(l);
        auto* vm = reinterpret_cast<DynVMSession*>(w);
        QWidget* window = CreateConsoleWindow(vm, r.Str1, r.Str2, r.Str3);
        ui::WindowId id = ui::windowIdOf(window);
        vmSetClient(vm, reinterpret_cast<void*>(uintptr_t(id)));
        window->show();
        return intptr_t(id);
      }
      if (m == ui::msg::CloseScriptWindow) ConsoleClosedByScript(ui::findWindow(ui::WindowId(w)));
      return 0;
    });
    vm_ = dynvmCreate(0, 2);
    RunBdllFunction(vm_, "bridge.prg Show");
    RunBdllFunction(vm_, "console.prg Keys");
    Fn<int32_t (*)(DynVMSession*)>("LoadInternalFuncs")(vm_);
  }
  void TearDown() override {
    dynvmSessionDestroy(vm_);
    ui::unregisterWindow(ActiveConfig.MainWnd);
    ActiveConfig.MainWnd = 0;
    delete mainWindow_;
    ResetConsoleLinks();
  }
  std::string Run(const std::string& call) {
    int32_t area = 0;
    auto answer = reinterpret_cast<const char*>(ExecuteMethod(vm_, &area, nullptr, "Run", "%s",
                                                              reinterpret_cast<intptr_t>(call.c_str()), 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    return area && answer ? answer : "failed";
  }

  // The script's console and its window, as CONSOLE_INIT and CHILD_FORM_CREATE make them.
  QPointer<TfrmHBWin> OpenWindow() {
    Run("CONSOLE_INIT()");
    const std::string made = Run("CHILD_FORM_CREATE('node', 'sub')");
    if (made.rfind("N:", 0) != 0) return nullptr;
    return ScriptWindowOf(uint32_t(std::stoul(made.substr(2))));
  }
  void EndWindow() {
    EXPECT_EQ(Run("CHILD_FORM_DESTROY()"), "N:1");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::string Public(const char* name) {
    VMItem* value = vmMemvarGet(vm_, xdynsymFindName(vm_, name));
    return value && (itemType(value) & VM_IT_STRING) ? itemGetCPtr(value) : std::string("?");
  }

  QWidget* mainWindow_ = nullptr;
  DynVMSession* vm_ = nullptr;
};

TEST_F(ScriptWindowRoad, AScriptOpensItsWindowReadsItsKeysAndEndsIt) {
  Run("CONSOLE_INIT()");
  std::string made = Run("CHILD_FORM_CREATE('node', 'sub')");
  ASSERT_EQ(made.rfind("N:", 0), 0u) << made;
  QPointer<TfrmHBWin> window = ScriptWindowOf(uint32_t(std::stoul(made.substr(2))));
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(window->size(), QSize(810, 425));
  EXPECT_EQ(uintptr_t(vm_->hostConsole), uintptr_t(window->handle()));

  QTest::keyClick(window->keySink(), Qt::Key_Return);
  QTest::keyClick(window->keySink(), Qt::Key_F5);
  QTest::keyClick(window->keySink(), Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(Run("Keys(4)"), "C:13,-4,97,0");

  // The close box asks the script (Esc) and the window stays.
  window->close();
  EXPECT_EQ(Run("Keys(1)"), "C:27");
  EXPECT_FALSE(window.isNull());

  Run("DISPOUTAT(0, 0, 'painted')");
  window->repaint();

  EXPECT_EQ(Run("CHILD_FORM_DESTROY()"), "N:1");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(vm_->hostConsole, nullptr);
}

// The window paints when the console changes and then rests: its own paint asks for no further
// one, so a console waiting for a key costs the desktop no processor time.
TEST_F(ScriptWindowRoad, APaintedConsoleAsksForNoFurtherPaint) {
  PaintCounter counter;
  QPointer<TfrmHBWin> window = OpenWindow();
  ASSERT_FALSE(window.isNull());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  window->installEventFilter(&counter);
  Run("DISPOUTAT(0, 0, 'painted')");
  Run("CONSOLEREFRESH()");
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_GE(counter.paints, 1);
  counter.paints = 0;
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  EndWindow();
}

// The editor laid over the console's cells writes in the console's own font: one character a cell.
TEST_F(ScriptWindowRoad, TheEditorWritesInTheConsolesFont) {
  QPointer<TfrmHBWin> window = OpenWindow();
  ASSERT_FALSE(window.isNull());
  Run("CREATEMEMO(2, 2, 10, 40, 'text', 2, 0)");
  ASSERT_NE(window->memo(), nullptr);
  const QFontMetrics metrics(window->memo()->font());
  EXPECT_EQ(metrics.horizontalAdvance(QString(10, 'i')), metrics.horizontalAdvance(QString(10, 'W')));
  EXPECT_NEAR(metrics.horizontalAdvance(QString(10, 'W')) / 10.0, window->cellWidth(), 1.0);
  EndWindow();
}

// A button's code block runs on the script's own thread, at its next key poll, and the window
// then shows what the block wrote.
TEST_F(ScriptWindowRoad, AButtonsBlockRunsWhenTheScriptPollsItsKeys) {
  PaintCounter counter;
  Run("CONSOLE_INIT()");
  std::string made = Run("CHILD_FORM_CREATE('node', 'sub')");
  ASSERT_EQ(made.rfind("N:", 0), 0u) << made;
  TfrmHBWin* window = ScriptWindowOf(uint32_t(std::stoul(made.substr(2))));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  Run("MarkBlock()");
  VMItem* block = vmMemvarGet(vm_, xdynsymFindName(vm_, "BLK"));
  ASSERT_NE(block, nullptr);
  auto add = reinterpret_cast<int32_t (*)(DynVMSession*, uint32_t, const char*, int32_t, int32_t, VMItem*,
                                          const char*, int32_t)>(dlsym(RTLD_DEFAULT, "daddbutton"));
  ASSERT_NE(add, nullptr);
  add(vm_, window->handle(), "Mark", 0, 0, block, "", 1);
  auto buttons = window->panel()->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  buttons[0]->click();
  buttons[0]->click();
  EXPECT_EQ(Public("MARKER"), "");  // nothing runs on the window's thread
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  window->installEventFilter(&counter);
  EXPECT_EQ(Run("Keys(1)"), "C:0");
  EXPECT_EQ(Public("MARKER"), "xx");
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_GE(counter.paints, 1) << "the window repaints after the blocks ran";
  window->removeEventFilter(&counter);
  Run("CHILD_FORM_DESTROY()");
}

// A removed button gives its code block back on the session's thread: a click made before the
// removal still runs at the next key poll, and the grip goes back after it.
TEST_F(ScriptWindowRoad, ARemovedButtonGivesItsBlockBack) {
  Run("CONSOLE_INIT()");
  std::string made = Run("CHILD_FORM_CREATE('node', 'sub')");
  ASSERT_EQ(made.rfind("N:", 0), 0u) << made;
  TfrmHBWin* window = ScriptWindowOf(uint32_t(std::stoul(made.substr(2))));
  ASSERT_NE(window, nullptr);
  std::vector<VMItem*> released;
  Links().ReleaseBlock = [&released](DynVMSession* vm, VMItem* grip) {
    released.push_back(grip);
    Fn<decltype(&::DReleaseBlock)>("DReleaseBlock")(vm, grip);
  };
  Run("MarkBlock()");
  VMItem* block = vmMemvarGet(vm_, xdynsymFindName(vm_, "BLK"));
  ASSERT_NE(block, nullptr);
  auto add = reinterpret_cast<int32_t (*)(DynVMSession*, uint32_t, const char*, int32_t, int32_t, VMItem*,
                                          const char*, int32_t)>(dlsym(RTLD_DEFAULT, "daddbutton"));
  auto hide = reinterpret_cast<void (*)(DynVMSession*, uint32_t)>(dlsym(RTLD_DEFAULT, "dhidebuttons"));
  ASSERT_TRUE(add && hide);
  for (int round = 0; round < 3; ++round) add(vm_, window->handle(), "Mark", 0, 0, block, "", 1);
  auto buttons = window->panel()->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 3);
  buttons[0]->click();
  hide(vm_, window->handle());
  EXPECT_TRUE(window->panel()->findChildren<QPushButton*>().isEmpty());
  ASSERT_EQ(released.size(), 3u) << "one grip for each button";
  EXPECT_NE(released[0], block) << "the window's own grip, not the script's value";
  EXPECT_EQ(Run("Keys(1)"), "C:0");
  EXPECT_EQ(Public("MARKER"), "x");
  Run("CHILD_FORM_DESTROY()");
}

// The script window a script thread makes, serving the UI thread's events meanwhile; null after
// 5 s or once the script is done.
TfrmHBWin* WaitForScriptWindow(const std::atomic<bool>& done) {
  for (int i = 0; i < 500 && !done; ++i) {
    QTest::qWait(10);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* hb = dynamic_cast<TfrmHBWin*>(w)) return hb;
  }
  return nullptr;
}

// A task's script runs on its own thread: the window is made on the UI thread, a real key
// pressed in it ends the script's wait, and the script closes its window.
TEST_F(ScriptWindowRoad, AScriptOnItsOwnThreadWaitsForARealKey) {
  ui::bindUiThread();
  std::atomic<bool> done{false};
  std::string answer;
  std::thread script([&] {
    answer = Run("WaitOneKey()");
    done = true;
  });
  QPointer<TfrmHBWin> window = WaitForScriptWindow(done);
  ASSERT_FALSE(window.isNull());
  QTest::qWait(50);
  QTest::keyClick(window->keySink(), Qt::Key_Escape);
  for (int i = 0; i < 500 && !done; ++i) QTest::qWait(10);
  EXPECT_TRUE(done.load());
  if (!done) {
    window->close();
    xvmQuit(vm_);
  }
  script.join();
  EXPECT_EQ(answer, "C:27");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  LeaveUiThreadBound();
}

// A task's script that returns without CHILD_FORM_DESTROY: its session ends on the script's
// thread; a key and a repaint reaching the window after that call nothing, and the window closes.
TEST_F(ScriptWindowRoad, AWindowWhoseScriptEndedWithoutEndingItClosesItself) {
  static std::atomic<int> ends;
  ends = 0;
  auto counted = [](DynVMSession*, void*) { ++ends; };
  vmAddSessionEndListener(counted, nullptr);
  ui::bindUiThread();
  ASSERT_EQ(dynvmRunThread("{|| LeaveWindowOpen() }", nullptr, nullptr), 1);
  std::atomic<bool> never{false};
  QPointer<TfrmHBWin> window = WaitForScriptWindow(never);
  ASSERT_FALSE(window.isNull());
  QTest::qWait(50);
  QTest::keyClick(window->keySink(), Qt::Key_Escape);
  // The window hears of the end by a queued call: until this thread serves its events again, the
  // window is there with the ended session.
  // The script's own requests to the UI thread are still served (a slow script thread may make one
  // after the key); the queued call is not.
  for (int i = 0; i < 500 && ends == 0; ++i) {
    ui::processRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ends.load(), 1);
  ASSERT_FALSE(window.isNull());
  QTest::keyClick(window->keySink(), Qt::Key_A);
  window->resize(window->size() + QSize(8, 8));
  window->repaint();
  for (int i = 0; i < 1000 && !window.isNull(); ++i) QTest::qWait(10);
  EXPECT_TRUE(window.isNull());
  vmRemoveSessionEndListener(counted, nullptr);
  LeaveUiThreadBound();
}

// A session ending on another thread while the window makes its console's font waits for that
// call, then the window closes.
TEST_F(ScriptWindowRoad, ASessionsEndWaitsForTheWindowsCallWithIt) {
  ui::bindUiThread();
  Run("CONSOLE_INIT()");
  std::string made = Run("CHILD_FORM_CREATE('node', 'sub')");
  ASSERT_EQ(made.rfind("N:", 0), 0u) << made;
  QPointer<TfrmHBWin> window = ScriptWindowOf(uint32_t(std::stoul(made.substr(2))));
  ASSERT_FALSE(window.isNull());
  std::atomic<bool> painting{false}, ended{false}, endedWhilePainting{false};
  auto resize = Links().Resize;
  Links().Resize = [&](DynVMSession* vm, int32_t kind, double w, double h) {
    painting = true;
    for (int i = 0; i < 20 && !endedWhilePainting; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      endedWhilePainting = ended.load();
    }
    return resize(vm, kind, w, h);
  };
  std::thread ending([&] {
    for (int i = 0; i < 5000 && !painting; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dynvmSessionDestroy(std::exchange(vm_, nullptr));
    ended = true;
  });
  window->ApplyStyle();  // the console's font for the window's cells, made by the bridge
  ending.join();
  EXPECT_TRUE(painting.load());
  EXPECT_FALSE(endedWhilePainting.load());
  EXPECT_TRUE(ended.load());
  for (int i = 0; i < 1000 && !window.isNull(); ++i) QTest::qWait(10);
  EXPECT_TRUE(window.isNull());
  LeaveUiThreadBound();
}

// The key the task's script read, as it left it in the shared data; empty before.
std::string TaskKey() {
  SharedDataLock();
  int32_t type = 0;
  void* v = SharedDataGet(0, "TASKKEY", &type);
  std::string key = type == 3 && v ? static_cast<const char*>(v) : "";
  SharedDataUnLock();
  return key;
}

// The workplace tree's task in the real main window: the tree's own thread start runs the task's
// main function on a script thread of its own; its window is an MDI child of the main window.
class TreeTaskInTheMainWindow : public testing::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NE(Bridge(), nullptr) << dlerror();
    InstallScriptConsoleHooks();
    LinkTheBridge();
    ActiveConfig.ConsoleCellWidth = 10;
    ActiveConfig.ConsoleCellHeight = 16;
    DynVMSession* loader = dynvmCreate(0, 2);
    ASSERT_EQ(RunBdllFunction(loader, CONSOLE_TASK_SCRIPT " Loaded"), 1) << vmLastError(loader);
    Fn<int32_t (*)(DynVMSession*)>("LoadInternalFuncs")(loader);
    dynvmSessionDestroy(loader);
    ui::bindUiThread();
    // What the program binds from the VM library.
    Ext.dynvmRunThread = &dynvmRunThread;
    Ext.vmSetClient = &vmSetClient;
  }
  void TearDown() override {
    Ext.dynvmRunThread = nullptr;
    Ext.vmSetClient = nullptr;
    LeaveUiThreadBound();
    ResetConsoleLinks();
    MainWindowTest::TearDown();
  }
  // The task's window once its script has made it; null after 5 s.
  static TfrmHBWin* TaskWindow() {
    for (int i = 0; i < 500; ++i) {
      for (QWidget* w : QApplication::allWidgets())
        if (auto* hb = dynamic_cast<TfrmHBWin*>(w)) return hb;
      QTest::qWait(10);
    }
    return nullptr;
  }
  static std::string WaitTaskKey() {
    std::string key;
    for (int i = 0; i < 500 && (key = TaskKey()).empty(); ++i) QTest::qWait(10);
    return key;
  }
};

// A real key, or the close box, ends the task's INKEY(0); the script ends its window, frame and all.
TEST_F(TreeTaskInTheMainWindow, ARealKeyOrTheCloseBoxEndsTheTask) {
  TfrmTree tree(nullptr);
  TSubSystemData node;
  node.Id = "{5D1A6C2E-0000-4000-8000-0000000C0001}";
  node.svrid = "{5D1A6C2E-0000-4000-8000-0000000C0002}";
  node.TypeRun = 3;
  node.Params = "turnover";
  enum class End { Escape, CloseBox };
  for (End end : {End::Escape, End::CloseBox}) {
    SharedDataSet("TASKKEY", "");
    tree.StartForm(&node);
    QPointer<TfrmHBWin> window = TaskWindow();
    ASSERT_FALSE(window.isNull());
    ASSERT_NE(window->MdiWindow(), nullptr);
    QTest::qWait(50);
    if (end == End::Escape) QTest::keyClick(window->keySink(), Qt::Key_Escape);
    else window->MdiWindow()->close();
    EXPECT_EQ(WaitTaskKey(), "27");
    // The frame goes a turn of the event loop after the window.
    for (int i = 0; i < 1000 && (!window.isNull() || !main->MdiArea()->subWindowList().isEmpty()); ++i)
      QTest::qWait(10);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(main->MdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(ActiveConfig.Busy);
  }
}

// "Выход" confirmed while a task loops without reading keys: closing its window only gave it Esc, and
// so did the first ending; asked again, the program stops the script, its table keeps the record and
// the program ends.
TEST_F(TreeTaskInTheMainWindow, TheProgramsEndStopsATaskThatNeverEnds) {
  Neighbours().Scripts.LongTimeModeState = [] { return 0; };
  const std::string table = dir / "endless.dbf";
  SharedDataSet("TASKTABLE", table.c_str());
  SharedDataSet("TASKKEY", "");
  QPointer<TfrmTree> tree = new TfrmTree(nullptr);  // the main window's close frees it
  TSubSystemData node;
  node.Id = "{5D1A6C2E-0000-4000-8000-0000000C0001}";
  node.svrid = "{5D1A6C2E-0000-4000-8000-0000000C0002}";
  node.TypeRun = 3;
  node.Params = "endless";
  tree->StartForm(&node);
  QPointer<TfrmHBWin> window = TaskWindow();
  ASSERT_FALSE(window.isNull());
  ASSERT_EQ(WaitTaskKey(), "looping");
  window->MdiWindow()->close();
  QTest::qWait(50);
  ASSERT_FALSE(window.isNull()) << "the close box only puts Esc for the script";

  main->close();  // "Да" to the question: the script gets Esc again, which it does not read
  ASSERT_EQ(boxes.size(), 1u);
  QTest::qWait(100);
  ASSERT_FALSE(window.isNull()) << "the first ending does not cut a script short";
  ASSERT_TRUE(main->isVisible());
  main->close();  // asked again: the script is stopped, no second question
  for (int i = 0; i < 1000 && (!window.isNull() || main->isVisible()); ++i) QTest::qWait(10);
  EXPECT_TRUE(window.isNull());
  EXPECT_FALSE(main->isVisible()) << "the program ends once the script has stopped";
  EXPECT_EQ(boxes.size(), 1u);

  const std::string bytes = dir.read("endless.dbf");
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(uint8_t(bytes[4]), 1) << "one record in the header";
  EXPECT_NE(bytes.find("    7"), std::string::npos);
  delete tree;
}

}  // namespace
}  // namespace zorv
