// The console-mode script window offscreen: its size from the shell's cell settings, the keys,
// clicks and commands it hands the script, closing, the panel's buttons and menus, the list view,
// the memo's place, the caret, and the callbacks that reach it by id through a stand-in main window.
#include <gtest/gtest.h>

#include <cstring>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPageLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "platform/base/codepage.h"
#include "platform/base/tests/tempdir.h"
#include "platform/gdi/dc.h"
#include "platform/ui/messages.h"
#include "platform/ui/windowids.h"
#include "shell/core/Z5ConstTyp.h"
#include "platform/vm/hostcatalogue.h"
#include "shell/scriptforms/console/ConsoleLinks.h"
#include "shell/scriptforms/console/ScriptConsoleHooks.h"
#include "shell/scriptforms/console/fHBWin.h"

extern "C" {
zorv::dsfunc::dcreate_child_form dcreate_child_form;
zorv::dsfunc::ddestroy_child_form ddestroy_child_form;
zorv::dsfunc::dBlueInit dBlueInit;
zorv::dsfunc::daddbutton daddbutton;
zorv::dsfunc::daddmenu daddmenu;
zorv::dsfunc::denablebutton denablebutton;
zorv::dsfunc::denablemenu denablemenu;
zorv::dsfunc::DCreateListView DCreateListView;
zorv::dsfunc::DHideListView DHideListView;
zorv::dsfunc::DVisibleListView DVisibleListView;
zorv::dsfunc::DColsListView DColsListView;
zorv::dsfunc::DFillListView DFillListView;
zorv::dsfunc::DCreateMemo DCreateMemo;
zorv::dsfunc::DHideMemo DHideMemo;
zorv::dsfunc::DGetMemoText DGetMemoText;
zorv::dsfunc::DGetMemoTextSized DGetMemoTextSized;
zorv::dsfunc::DInsertMemoText DInsertMemoText;
zorv::dsfunc::DGetMemoTextLength DGetMemoTextLength;
zorv::dsfunc::dmouserow dmouserow;
zorv::dsfunc::dmousecol dmousecol;
zorv::dsfunc::vmstop vmstop;
}

namespace zorv {
namespace {

DynVMSession* const kVm = reinterpret_cast<DynVMSession*>(uintptr_t(0x1000));

std::string Cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

class HBWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleLinks();
    ConsoleLinks& l = Links();
    l.ReadKey = [this](DynVMSession*, int32_t key, const char* text) {
      keys.push_back(key);
      if (text) texts.push_back(text);
    };
    l.Resize = [](DynVMSession*, int32_t, double, double) { return gdi::HFONT(0); };
    l.Paint = [](DynVMSession*, gdi::HDC) { return 1; };
    l.SetClient = [this](DynVMSession*, void* client) { clients.push_back(uintptr_t(client)); };
    l.WorkArea = [] { return QRect(0, 0, 1600, 1200); };
    ActiveConfig.ConsoleCellWidth = 10;
    ActiveConfig.ConsoleCellHeight = 16;
    ActiveConfig.ConsoleFontKind = 1;
    // The main window's part of the road: 0x4C8 makes the window, 0x4CA closes it, 108 detaches it.
    mainWindow = new QWidget;
    ActiveConfig.MainWnd = ui::registerWindow(mainWindow, 0, [](uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
      if (m == ui::msg::CreateScriptWindow) {
        auto& r = *reinterpret_cast<TTHVar*>(l);
        QWidget* window = CreateConsoleWindow(reinterpret_cast<DynVMSession*>(w), r.Str1, r.Str2, r.Str3);
        return intptr_t(ui::windowIdOf(window));
      }
      if (m == ui::msg::CloseScriptWindow) ConsoleClosedByScript(ui::findWindow(ui::WindowId(w)));
      if (m == ui::msg::HostRequest) {
        auto& r = *reinterpret_cast<TTHVar*>(w);
        if (r.Kind == 108) ConsoleForgetVM(ui::findWindow(ui::WindowId(r.Obj)));
      }
      return 0;
    });
  }
  void TearDown() override {
    std::vector<QPointer<TfrmHBWin>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* s = dynamic_cast<TfrmHBWin*>(w)) windows.emplace_back(s);
    for (auto& w : windows) delete w.data();
    ui::unregisterWindow(ActiveConfig.MainWnd);
    ActiveConfig.MainWnd = 0;
    delete mainWindow;
    ResetConsoleLinks();
  }
  // A window made as a script makes it, shown.
  TfrmHBWin* Open() {
    uint32_t id = dcreate_child_form(kVm, "node", "sub", "01-02-2003");
    TfrmHBWin* w = ScriptWindowOf(id);
    if (w) w->show();
    keys.clear();
    return w;
  }

  QWidget* mainWindow = nullptr;
  std::vector<int32_t> keys;
  std::vector<std::string> texts;
  std::vector<uintptr_t> clients;
};

TEST_F(HBWinTest, ItsSizeComesFromTheShellsCellSettings) {
  TfrmHBWin* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size(), QSize(810, 425));
  EXPECT_NEAR(w->cellWidth(), 10.1377, 1e-4);
  EXPECT_NEAR(w->cellHeight(), 16.0643, 1e-4);
  EXPECT_EQ(w->periodStart(), "01/02/2003");
  EXPECT_EQ(w->panel()->geometry(), QRect(0, 400, 810, 25));

  w->resize(799, 423);
  int32_t kind = 0;
  double cw = 0, ch = 0;
  EXPECT_EQ(dBlueInit(w->handle(), &kind, &cw, &ch), 1);
  EXPECT_NEAR(cw, 10.0, 1e-5);
  EXPECT_NEAR(ch, 398 / 24.9, 1e-5);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(dBlueInit(0, &kind, &cw, &ch), 0);
  EXPECT_EQ(dBlueInit(12345, &kind, &cw, &ch), 0);
}

TEST_F(HBWinTest, KeysReachTheScriptAsKeyCodes) {
  TfrmHBWin* w = Open();
  QWidget* sink = w->keySink();
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* text;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, "\r", {13}},
      {Qt::Key_F5, Qt::NoModifier, "", {-4}},
      {Qt::Key_Shift, Qt::ShiftModifier, "", {}},
      {Qt::Key_A, Qt::NoModifier, "a", {97}},
      {Qt::Key_F5, Qt::ControlModifier, "", {-24}},
      {Qt::Key_F4, Qt::ControlModifier, "", {-23}},
      {Qt::Key_Up, Qt::NoModifier, "", {5, -2016}},
      {Qt::Key_Left, Qt::NoModifier, "", {19}},
      {Qt::Key_Backspace, Qt::NoModifier, "\b", {8}},
      {Qt::Key_Backspace, Qt::ControlModifier, "", {127}},
      // Modifiers and the Russian layout as X hands them over: Ctrl+Ф keeps its letter as text.
      {Qt::Key_F1, Qt::ShiftModifier, "", {-10}},
      {Qt::Key_F1, Qt::AltModifier, "", {-30}},
      {Qt::Key_Backtab, Qt::ShiftModifier, "", {271}},
      {Qt::Key_Return, Qt::ShiftModifier, "\r", {434}},
      {Qt::Key_X, Qt::AltModifier, "x", {301}},
      {Qt::Key_A, Qt::ControlModifier, "\x01", {501}},
      {Qt::Key(0x424), Qt::ControlModifier, "ф", {501}},
      {Qt::Key(0x427), Qt::AltModifier, "ч", {301}},
      {Qt::Key(0x424), Qt::NoModifier, "ф", {244}},
      {Qt::Key(0x401), Qt::ShiftModifier, "Ё", {168}},
  };
  for (const Case& c : cases) {
    keys.clear();
    QKeyEvent press(QEvent::KeyPress, c.key, c.mods, QString::fromUtf8(c.text));
    QApplication::sendEvent(sink, &press);
    QKeyEvent release(QEvent::KeyRelease, c.key, c.mods, QString::fromUtf8(c.text));
    QApplication::sendEvent(sink, &release);
    EXPECT_EQ(keys, c.want) << c.key;
  }
  EXPECT_TRUE(w->isVisible());
}

TEST_F(HBWinTest, MouseAndWheel) {
  TfrmHBWin* w = Open();
  w->resize(839, 436);  // cells of about 10.5 x 16.5
  QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(50, 40));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(keys, (std::vector<int32_t>{1004, 1002}));
  QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(50, 40));
  EXPECT_EQ(dmousecol(kVm, w->handle()), 4);
  EXPECT_EQ(dmouserow(kVm, w->handle()), 2);
  keys.clear();
  QWheelEvent down(QPointF(5, 5), QPointF(5, 5), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &down);
  QWheelEvent up(QPointF(5, 5), QPointF(5, 5), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &up);
  EXPECT_EQ(keys, (std::vector<int32_t>{24, 5}));
}

TEST_F(HBWinTest, TheCloseBoxAsksTheScriptUntilTheScriptEndsTheWindow) {
  TfrmHBWin* w = Open();
  QPointer<TfrmHBWin> alive = w;
  w->close();
  w->close();
  EXPECT_EQ(keys, (std::vector<int32_t>{27, 27}));
  EXPECT_TRUE(w->isVisible());
  ddestroy_child_form(kVm, w->handle());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(clients, (std::vector<uintptr_t>{0}));  // detached from its VM as it closed

  // After vmstop the close box closes at once, sending nothing.
  TfrmHBWin* second = Open();
  alive = second;
  vmstop(second->handle());
  second->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(keys.empty());
}

TEST_F(HBWinTest, TheRepaintMessagePlacesTheCaret) {
  TfrmHBWin* w = Open();
  ui::sendMessage(w->handle(), ui::msg::ConsoleRepaint, 0x50003, 2);
  ASSERT_TRUE(w->caretShown());
  const float cw = w->cellWidth(), ch = w->cellHeight();
  const int height = int(ch / 2);
  EXPECT_EQ(w->caretRect(), QRect(int(3 * cw), int(6 * ch - float(height)) - 2, int(cw), height));
  ui::sendMessage(w->handle(), ui::msg::ConsoleRepaint, 0x50003, 1);
  EXPECT_EQ(w->caretRect().height(), 2);
  ui::sendMessage(w->handle(), ui::msg::ConsoleRepaint, 0x50003, 0);
  EXPECT_FALSE(w->caretShown());
}

// Of two console windows only the one the keys go to shows its caret: the console painted white,
// the caret is the inverted (black) cells under the cursor.
TEST_F(HBWinTest, OnlyTheWindowWithTheFocusShowsItsCaret) {
  Links().Paint = [](DynVMSession*, gdi::HDC dc) {
    gdi::PatBlt(dc, 0, 0, 2000, 2000, gdi::WHITENESS);
    return 1;
  };
  TfrmHBWin* first = Open();
  TfrmHBWin* second = Open();
  for (TfrmHBWin* w : {first, second}) ui::sendMessage(w->handle(), ui::msg::ConsoleRepaint, 0x50003, 2);
  auto caretDrawn = [](TfrmHBWin* w) {
    const QImage shot = w->grab().toImage();
    return QColor(shot.pixel(w->caretRect().center())) == Qt::black;
  };
  for (TfrmHBWin* focused : {first, second}) {
    focused->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(focused));
    focused->keySink()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(focused->keySink()->hasFocus());
    TfrmHBWin* other = focused == first ? second : first;
    EXPECT_TRUE(caretDrawn(focused)) << (focused == first ? "first" : "second");
    EXPECT_FALSE(caretDrawn(other)) << (focused == first ? "second" : "first");
  }
}

TEST_F(HBWinTest, PanelButtonsAndTheirMenus) {
  TfrmHBWin* w = Open();
  w->resize(600, 425);
  daddbutton(kVm, w->handle(), "A", 0, 13, nullptr, "", 1);
  daddbutton(kVm, w->handle(), "B", 0, -4, nullptr, "", 1);
  daddbutton(kVm, w->handle(), "C", 1, 0, nullptr, "", 1);
  auto buttons = w->panel()->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_EQ(buttons[0]->geometry(), QRect(510, 2, 85, 21));
  EXPECT_EQ(buttons[1]->x(), 420);
  EXPECT_EQ(buttons[2]->x(), 330);
  buttons[0]->click();
  EXPECT_EQ(keys, (std::vector<int32_t>{13}));
  // Buttons stay at their distance from the right edge.
  w->resize(700, 425);
  EXPECT_EQ(buttons[0]->x(), 610);

  // A menu caption's short cut: the key clicks the item.
  EXPECT_NE(daddmenu(kVm, w->handle(), (Cp("Печать") + "\tCtrl-P").c_str(), 77, nullptr, "", 1), 0u);
  daddmenu(kVm, w->handle(), "Other", 78, nullptr, "", 1);
  keys.clear();
  QTest::keyClick(w->keySink(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(keys, (std::vector<int32_t>{77}));
  denablemenu(w->handle(), 78, 0);
  EXPECT_FALSE(w->menuItems()[1]->isEnabled());
  EXPECT_TRUE(w->menuItems()[0]->isEnabled());
  // A greyed item's short cut sends nothing, neither the item's key nor the key's own code.
  denablemenu(w->handle(), 77, 0);
  keys.clear();
  QTest::keyClick(w->keySink(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(keys, (std::vector<int32_t>{}));
  denablemenu(w->handle(), 77, 1);
  QTest::keyClick(w->keySink(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(keys, (std::vector<int32_t>{77}));

  denablebutton(w->handle(), 2, 0);
  EXPECT_TRUE(buttons[0]->isEnabled());
  EXPECT_FALSE(buttons[1]->isEnabled());
  denablebutton(w->handle(), 9, 0);  // no such position: nothing
}

TEST_F(HBWinTest, TheListViewUnderItsHeader) {
  TfrmHBWin* w = Open();
  w->resize(1000, 425);
  EXPECT_EQ(DVisibleListView(w->handle()), 0);
  DCreateListView(w->handle(), 3);
  EXPECT_EQ(DVisibleListView(w->handle()), -1);
  DColsListView(w->handle(), "Name;100;Sum;60");
  ASSERT_EQ(w->listView()->columnCount(), 2);
  EXPECT_EQ(w->listView()->columnWidth(0), 30);
  EXPECT_EQ(w->listView()->columnWidth(1), 140);
  EXPECT_EQ(w->header()->sectionSize(0), 30);
  EXPECT_EQ(w->header()->sectionSize(1), 140);
  EXPECT_EQ(w->header()->model()->headerData(1, Qt::Horizontal).toString(), "Sum");
  // A second column text changes nothing.
  DColsListView(w->handle(), "X;10");
  EXPECT_EQ(w->listView()->columnCount(), 2);
  EXPECT_EQ(w->header()->y(), int(3 * w->cellHeight()));

  DFillListView(w->handle(), "a\x01 b \x01" "c\x01" "d\x01");
  ASSERT_EQ(w->listView()->topLevelItemCount(), 2);
  EXPECT_EQ(w->listView()->topLevelItem(0)->text(1), "b");
  EXPECT_EQ(w->listView()->topLevelItem(1)->text(0), "c");
  EXPECT_EQ(w->listView()->topLevelItem(1)->text(1), "d");
  DFillListView(w->handle(), "e\x01");  // a short last row is padded
  ASSERT_EQ(w->listView()->topLevelItemCount(), 1);
  EXPECT_EQ(w->listView()->topLevelItem(0)->text(1), "");
  // Hidden while it holds the focus, the list hands the keys back to the console.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  w->listView()->setFocus();
  ASSERT_TRUE(w->listView()->hasFocus());
  DHideListView(w->handle());
  EXPECT_EQ(DVisibleListView(w->handle()), 0);
  EXPECT_TRUE(w->keySink()->hasFocus());
}

TEST_F(HBWinTest, TheMemoLiesOverItsCellsAndGivesItsTextBack) {
  TfrmHBWin* w = Open();
  DCreateMemo(w->handle(), 2, 5, 10, 60, 1, 3, "one\r\ntwo");
  ASSERT_NE(w->memo(), nullptr);
  const float cw = w->cellWidth(), ch = w->cellHeight();
  EXPECT_EQ(w->memo()->geometry(), QRect(int(5 * cw), int(2 * ch), int(56 * cw) + 1, int(9 * ch)));
  // The panel shows where the caret stands, and follows it.
  auto status = [w] {
    QString shown;
    for (auto* label : w->panel()->findChildren<QLabel*>())
      if (label->isVisibleTo(w->panel())) shown += label->text();
    return shown;
  };
  EXPECT_EQ(status(), QString::fromUtf8("Ряд: 2 Строка: 2"));
  EXPECT_EQ(DGetMemoTextLength(w->handle()), 8);
  char buffer[16] = {};
  int32_t column = -1, line = -1;
  EXPECT_EQ(DGetMemoTextSized(w->handle(), buffer, 4, &column, &line), 4);
  EXPECT_EQ(std::string(buffer), "one\r");
  EXPECT_EQ(column, 1);
  EXPECT_EQ(line, 1);
  // The system's argument list: as many characters as the length call answered, no more.
  char whole[16] = {};
  EXPECT_EQ(DGetMemoText(w->handle(), whole, &column, &line), 0);
  EXPECT_EQ(std::string(whole), "one\r\ntwo");
  DInsertMemoText(w->handle(), "longer text ");
  std::memset(whole, 0, sizeof whole);
  DGetMemoText(w->handle(), whole, &column, &line);
  EXPECT_EQ(std::strlen(whole), 8u) << "the room the caller made from the length";
  // However often it opens, one editor button.
  DCreateMemo(w->handle(), 2, 5, 10, 60, 0, 2, "x");
  auto editorButtons = [w] {
    int n = 0;
    for (auto* b : w->panel()->findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8("Редактор")) ++n;
    return n;
  };
  EXPECT_EQ(editorButtons(), 1);
  QTest::keyClick(w->memo(), Qt::Key_End);
  EXPECT_EQ(status(), QString::fromUtf8("Ряд: 2 Строка: 1"));
  // Closed while it holds the focus, the editor hands the keys back to the console.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  w->memo()->setFocus();
  ASSERT_TRUE(w->memo()->hasFocus());
  DHideMemo(w->handle());
  EXPECT_TRUE(w->keySink()->hasFocus());
  EXPECT_EQ(editorButtons(), 0);
  EXPECT_EQ(status(), QString());
  EXPECT_TRUE(w->menuItems().empty());
}

// The print and page set-up dialogs of a script window that closes while they are up (its script
// ended) go with it: nothing is freed twice and nothing is printed.
TEST_F(HBWinTest, ThePrintDialogsGoWithAWindowClosedWhileTheyAreUp) {
  ResetConsoleLinks();
  for (auto dialog : {&ConsoleLinks::PrintSetup, &ConsoleLinks::PageSetup}) {
    auto* owner = new QWidget;
    QPointer<QWidget> alive = owner;
    owner->show();
    QPrinter printer;
    bool asked = false;
    QTimer::singleShot(0, [&] {
      asked = qobject_cast<QDialog*>(QApplication::activeModalWidget()) != nullptr;
      delete owner;
    });
    EXPECT_FALSE((Links().*dialog)(printer, owner));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(alive.isNull());
  }
}

// The same through the window's own menu: its script ends while the page set-up or the print
// dialog is up, the window goes with its printer, and nothing touches either afterwards.
TEST_F(HBWinTest, AScriptWindowEndedUnderItsPrintDialogsGoesWithThem) {
  ResetConsoleLinks();
  for (const char* caption : {"Параметры страницы...", "Печать..."}) {
    SCOPED_TRACE(caption);
    TfrmHBWin* w = Open();
    ASSERT_NE(w, nullptr);
    QPointer<TfrmHBWin> alive = w;
    DCreateMemo(w->handle(), 2, 5, 10, 60, 0, 2, "text");
    bool asked = false;
    QTimer::singleShot(0, [&] {
      asked = qobject_cast<QDialog*>(QApplication::activeModalWidget()) != nullptr;
      ddestroy_child_form(kVm, w->handle());
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    QAction* item = nullptr;
    for (QAction* a : w->menuItems())
      if (a->text().startsWith(QString::fromUtf8(caption))) item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(alive.isNull());
  }
}

// The page chosen in the toolkit's own page set-up dialog reaches the window's printer.
TEST_F(HBWinTest, ThePageSetUpDialogSetsThePrinterItWasGiven) {
  ResetConsoleLinks();
  QWidget owner;
  owner.show();
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Portrait);
  QTimer::singleShot(0, [&] {
    auto* up = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(up, nullptr);
    auto* across = up->findChild<QRadioButton*>("landscape");
    ASSERT_NE(across, nullptr);
    across->click();
    up->accept();
  });
  EXPECT_TRUE(Links().PageSetup(printer, &owner));
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
}

TEST_F(HBWinTest, TheMemoPrintsWithItsPageSetUp) {
  TfrmHBWin* w = Open();
  DCreateMemo(w->handle(), 2, 5, 10, 60, 0, 2, "first line\r\nsecond line");
  base::testing::TempDir dir;
  const std::string pdf = dir / "memo.pdf";
  int setUps = 0, prints = 0;
  Links().PageSetup = [&](QPrinter& printer, QWidget*) {
    ++setUps;
    printer.setPageOrientation(QPageLayout::Landscape);
    return true;
  };
  Links().PrintSetup = [&](QPrinter& printer, QWidget*) {
    ++prints;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return prints == 1;  // the second print is cancelled
  };
  auto run = [w](const char* caption) {
    for (QAction* item : w->menuItems())
      if (item->text().startsWith(QString::fromUtf8(caption))) return item->trigger();
    ADD_FAILURE() << caption;
  };
  run("Параметры страницы...");
  QTest::keyClick(w->memo(), Qt::Key_P, Qt::ControlModifier);  // "Печать..." by its short cut
  EXPECT_EQ(setUps, 1);
  ASSERT_EQ(prints, 1);
  const std::string printed = dir.read("memo.pdf");
  EXPECT_EQ(printed.substr(0, 5), "%PDF-");
  // The page set-up holds for the print: A4 across (842 x 595 points).
  EXPECT_NE(printed.find("/MediaBox [0 0 842"), std::string::npos);
  std::filesystem::remove(pdf);
  run("Печать...");
  EXPECT_EQ(prints, 2);
  EXPECT_FALSE(std::filesystem::exists(pdf)) << "a cancelled print writes nothing";
}

TEST_F(HBWinTest, SystemCommandsOfItsFrame) {
  TfrmHBWin* w = Open();
  // Ctrl+F4 and Ctrl+F6 name the frame's close and next window: the script gets them instead.
  ui::sendMessage(w->handle(), ui::msg::SysCommand, ui::msg::sc::Close, 0x73);
  ui::sendMessage(w->handle(), ui::msg::SysCommand, ui::msg::sc::NextWindow, 0x75);
  EXPECT_EQ(keys, (std::vector<int32_t>{-23, -25}));
  EXPECT_TRUE(w->isVisible());
  // Any other close asks the script (Esc) and the window stays.
  keys.clear();
  ui::sendMessage(w->handle(), ui::msg::SysCommand, ui::msg::sc::Close, 0);
  EXPECT_EQ(keys, (std::vector<int32_t>{27}));
  EXPECT_TRUE(w->isVisible());
  // "Выбрать шрифт...": the cell size becomes the setting, and a changed font refits the window.
  w->resize(1012, 425);
  int asked = 0;
  Links().ChangeFont = [&] {
    ++asked;
    EXPECT_EQ(ActiveConfig.ConsoleCellWidth, 12);
    ActiveConfig.ConsoleCellWidth = 9;
    return true;
  };
  ui::sendMessage(w->handle(), ui::msg::SysCommand, 1234, 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(w->width(), 81 * 9);
}

TEST_F(HBWinTest, TheMainWindowsCommandsAndShortCuts) {
  TfrmHBWin* w = Open();
  const std::pair<int, int32_t> commands[] = {{1, -3},  {4, 13},  {5, -7},   {6, -2},   {11, 31},  {12, 5},
                                              {13, 24}, {14, 30}, {16, -5},  {17, -35}, {18, -25}, {39, -8},
                                              {40, -38}, {66, -38}, {61, -6}, {103, -36}, {173, -26}};
  for (auto& [tag, code] : commands) {
    keys.clear();
    w->DoCommand(tag, "");
    EXPECT_EQ(keys, std::vector<int32_t>{code}) << tag;
  }
  keys.clear();
  w->DoCommand(31, "F10");
  w->DoCommand(31, "NOKEY");
  w->DoCommand(2, "");
  EXPECT_EQ(keys, (std::vector<int32_t>{-9, -2612}));

  keys.clear();
  EXPECT_TRUE(w->ProcessShortCut(0x4009));  // Ctrl+Tab
  EXPECT_TRUE(w->ProcessShortCut(0x6009));  // Shift+Ctrl+Tab
  EXPECT_EQ(keys, (std::vector<int32_t>{404, 423}));
  EXPECT_FALSE(w->ProcessShortCut(0x0041));  // "A" is no key name
}

TEST_F(HBWinTest, AReportRequestDetachesTheWindowWhileItAsks) {
  TfrmHBWin* w = Open();
  int asked = 0;
  std::vector<std::string> reports;
  Links().ReportGuid = [&](DynVMSession*) {
    ++asked;
    return std::string(" {ID};two;three;four ");
  };
  Links().Report = [&](int tag, const std::string& id, const std::string& second, const std::string& third) {
    reports.push_back(std::to_string(tag) + "|" + id + "|" + second + "|" + third);
  };
  clients.clear();
  w->DoCommand(62, "");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(reports, (std::vector<std::string>{"62|{ID}|two|three;four"}));
  EXPECT_EQ(clients, (std::vector<uintptr_t>{0, w->handle()}));
  Links().ReportGuid = [](DynVMSession*) { return std::string("   "); };
  w->DoCommand(64, "");
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace zorv
