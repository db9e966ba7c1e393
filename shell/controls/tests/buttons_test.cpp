/*
 * Drives the flat buttons and the panel with simulated mouse and keyboard input, then checks their
 * state, click log, dialog result and painted pixels. ButtonWindow holds a text edit and named
 * buttons that write to one shared event log, so a single string shows both which buttons fired
 * and in what order. Reading the log with Take also empties it, which lets a test check one step
 * at a time. The last test swaps in its own drawing table to see which windows hand panel painting
 * to the bridge.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "bridge/console/DrawFunctions.h"
#include "controlstest.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/Styles.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Form.h"

namespace zorv::testing {
namespace {

// A plain window with flat buttons, each named and logging its clicks.
class ButtonWindow : public ControlsTest {
protected:
  xbButton* Add(const std::string& name, int left) {
    auto* b = new xbButton(nullptr);
    // Owned here until TearDown releases the pointer; from setParent on, the window is the
    // button's Qt parent as well.
    owned.emplace_back(b);
    b->setName(name);
    b->setParent(&window);
    b->move(left, 40);
    b->OnClick = events.Handler();
    return b;
  }
  void Show() {
    window.resize(400, 100);
    window.show();
    window.activateWindow();
    // Key events and focus depend on the window being active, so the tests wait for that before
    // sending input.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void TearDown() override {
    for (auto& b : owned) b.release();  // the window frees its children
  }
  // Declared before edit, whose initialiser passes this window as the parent; members are built in
  // declaration order.
  QWidget window;
  QLineEdit* edit = new QLineEdit(&window);
  EventLog events;
  std::vector<std::unique_ptr<xbButton>> owned;
};

// Each row gives the button flags, the focused widget, the key and the expected log. In the fourth
// row ok is the default, yet Enter clicks other because other has the focus; in the last row the
// focus is in the edit and Enter goes to other as the default.
TEST_F(ButtonWindow, EnterAndEscFollowTheDefaultAndCancelRules) {
  struct Case {
    const char* what;
    bool okDefault, okCancel, otherDefault;
    const char* focus;  // "edit" or a button name
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* clicked;
  } cases[] = {
      {"lone default-and-cancel button, Enter", true, true, false, "edit", Qt::Key_Return, {}, "ok;"},
      {"lone default-and-cancel button, Esc", true, true, false, "edit", Qt::Key_Escape, {}, "ok;"},
      {"keypad Enter counts as Enter", true, false, false, "edit", Qt::Key_Enter, Qt::KeypadModifier, "ok;"},
      {"the focused button wins over the default", true, false, false, "other", Qt::Key_Return, {}, "other;"},
      {"Ctrl+Enter does nothing", true, false, false, "edit", Qt::Key_Return, Qt::ControlModifier, ""},
      {"Shift+Esc does nothing", false, true, false, "edit", Qt::Key_Escape, Qt::ShiftModifier, ""},
      {"no cancel button: Esc does nothing", true, false, false, "edit", Qt::Key_Escape, {}, ""},
      {"the default goes where Default is", false, false, true, "edit", Qt::Key_Return, {}, "other;"},
  };
  xbButton* ok = Add("ok", 10);
  xbButton* other = Add("other", 100);
  Show();
  for (const Case& c : cases) {
    // All three flags are set anew for each row, so nothing carries over from the row before.
    ok->SetDefault(c.okDefault);
    ok->Cancel = c.okCancel;
    other->SetDefault(c.otherDefault);
    QWidget* target = std::string(c.focus) == "edit" ? static_cast<QWidget*>(edit) : other;
    target->setFocus();
    // Lets the focus change take effect before the key is sent; the log is cleared after it, so
    // only the key's own clicks are compared.
    QApplication::processEvents();
    events.log.clear();
    QTest::keyClick(target, c.key, c.mods);
    EXPECT_EQ(events.Take(), c.clicked) << c.what;
  }
}

TEST_F(ControlsTest, ModalResultClosesAPlainDialog) {
  QDialog dialog;
  auto* ok = new xbButton(nullptr);
  ok->setParent(&dialog);
  // The button has no OnClick, so the click can close the dialog only through this value, which
  // becomes the dialog's result.
  ok->ModalResult = 6;
  dialog.show();
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), 6);
  EXPECT_FALSE(dialog.isVisible());
}

// Both buttons share group 1 and one parent. Every click is logged even when it changes nothing: a
// goes down, b goes down and raises a, b stays down, and b comes up once AllowAllUp is set, which
// gives "a;b;b;b;".
TEST_F(ButtonWindow, GroupedButtonsToggleAndRaiseEachOther) {
  xbButton* a = Add("a", 10);
  xbButton* b = Add("b", 100);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  Show();
  QTest::mouseClick(a, Qt::LeftButton);
  EXPECT_TRUE(a->Down());
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down()) << "pressing the second raises the first";
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_TRUE(b->Down()) << "without AllowAllUp a down button stays down";
  EXPECT_EQ(b->state(), TFlatButton::State::Exclusive);
  b->SetAllowAllUp(true);
  EXPECT_TRUE(a->AllowAllUp()) << "the group takes the sender's AllowAllUp";
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(events.Take(), "a;b;b;b;");
  // Without a group index Down never sticks.
  xbButton* lone = Add("lone", 200);
  lone->SetDown(true);
  EXPECT_FALSE(lone->Down());
}

TEST_F(ButtonWindow, ReleaseOutsideDoesNotClickAndSpaceClicksOnRelease) {
  xbButton* ok = Add("ok", 10);
  Show();
  QTest::mousePress(ok, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(ok->state(), TFlatButton::State::Pressed);
  // The release goes to the same button but 5 pixels past its right edge, so the press is dropped
  // without a click.
  QTest::mouseRelease(ok, Qt::LeftButton, {}, QPoint(ok->width() + 5, 5));
  EXPECT_EQ(events.Take(), "");
  EXPECT_EQ(ok->state(), TFlatButton::State::Up);
  ok->setFocus();
  QTest::keyPress(ok, Qt::Key_Space);
  EXPECT_EQ(ok->state(), TFlatButton::State::Pressed);
  // The press alone must log nothing; the click belongs to the key release below.
  EXPECT_EQ(events.Take(), "");
  QTest::keyRelease(ok, Qt::Key_Space);
  EXPECT_EQ(events.Take(), "ok;");
}

// Only the shown text changes, and Caption returns what was set. The whole caption has to match,
// so "Okay" stays as it is, and letters keep their alphabet: in the mixed row the Latin O is kept
// while \xEA becomes \xCA.
TEST_F(ControlsTest, OkCaptionsShowUpperCasedInTheirOwnLetters) {
  struct Case {
    const char* caption;  // Windows-1251
    const char* shown;
  } cases[] = {
      {"Ok", "OK"}, {"ok", "OK"}, {"\xCE\xEA", "\xCE\xCA"},  // "Ок" -> "ОК"
      {"O\xEA", "O\xCA"},                                    // Latin O, Cyrillic к
      {"Okay", "Okay"}, {"No", "No"},
  };
  xbButton b;
  for (const Case& c : cases) {
    b.SetCaption(c.caption);
    EXPECT_EQ(b.ShownCaption(), c.shown) << c.caption;
    EXPECT_EQ(b.Caption(), c.caption);
  }
}

// The button is 80 by 25, so (1, 12) and (40, 1) fall inside the 3-pixel frame and (40, 8) falls
// on the face. Moving the focus to the edit must remove the frame and change the face colour.
TEST_F(ButtonWindow, FocusedButtonPaintsANavyFrameOnItsFace) {
  xbButton* ok = Add("ok", 10);
  ok->resize(80, 25);
  Show();
  ok->setFocus();
  QApplication::processEvents();
  QImage focused = ok->grab().toImage();
  QColor navy(0, 0, 128);
  EXPECT_EQ(focused.pixelColor(1, 12), navy) << "3-pixel frame at the left edge";
  EXPECT_EQ(focused.pixelColor(40, 1), navy) << "and at the top";
  EXPECT_EQ(focused.pixelColor(40, 8), ui::toQColor(ColorScheme().FormColor)) << "face in ColorDown";
  EXPECT_FALSE(ok->mask().contains(QPoint(0, 0))) << "rounded corner cut off";
  EXPECT_TRUE(ok->mask().contains(QPoint(40, 0)));
  edit->setFocus();
  QApplication::processEvents();
  QImage plain = ok->grab().toImage();
  EXPECT_EQ(plain.pixelColor(40, 8), QColor(Qt::white)) << "face in Color";
  EXPECT_NE(plain.pixelColor(1, 12), navy);
}

}  // namespace
}  // namespace zorv::testing

namespace zorv::testing {
namespace {

// What the bridge's panel painter was asked to draw.
std::string paintedPanel;
// Called through a plain address in the table, so it cannot capture anything and leaves its record
// in paintedPanel. The parameters have to match what the caller passes for this entry.
int32_t RecordPanel(gdi::HDC, int32_t left, int32_t top, int32_t right, int32_t bottom, const char* caption,
                    int32_t alignment) {
  paintedPanel = std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + "," +
                 std::to_string(bottom) + " " + caption + " " + std::to_string(alignment);
  return 1;
}

TEST_F(ControlsTest, PanelsOfConsoleWindowsAreDrawnByTheBridge) {
  uintptr_t table[draw::kEntries] = {};
  table[draw::kPanel] = reinterpret_cast<uintptr_t>(&RecordPanel);
  BridgeDrawFunctions() = table;
  for (TWindowKind kind : {TWindowKind::ConsoleScript, TWindowKind::ScriptForm}) {
    // Emptied for each window kind, so a script form that never calls the painter leaves "" and
    // not the console window's record.
    paintedPanel.clear();
    TZ5Form window(nullptr, kind);
    auto* panel = new xbPanel(nullptr);
    panel->setParent(&window);
    panel->Caption = "Totals";
    panel->Alignment = 0;
    panel->resize(120, 30);
    (void)panel->grab();
    EXPECT_EQ(paintedPanel, kind == TWindowKind::ConsoleScript ? "0,0,120,30 Totals 0" : "");
  }
  // The table is a local array, so the global pointer must be reset before the test returns.
  // EXPECT failures do not leave the function, so this line is still reached after one.
  BridgeDrawFunctions() = nullptr;
}

}  // namespace
}  // namespace zorv::testing
