// Buttons and check boxes: each style and state drawn on a recording context against a golden
// log, and pressing by mouse and keyboard.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

using test::cp;
using test::golden;
using test::newForm;

// Draws straight into a recording context of the control's size, so no window is needed. The log
// is copied into a string before DeleteDC, while the context still exists.
std::string drawn(xsControl* button, int (*draw)(xsControl*, HDC)) {
  HDC dc = CreateRecordingDC(button->width, button->height);
  draw(button, dc);
  std::string log = logText(*recordingLog(dc));
  DeleteDC(dc);
  return log;
}

// Flags overlap on purpose: "disabled" also has the other three set, so its row proves that
// disabling outranks them, and "pressed" does the same against hot and focused.
struct State {
  const char* name;
  int enabled, pressed, hot, focused;
};
// Each state as its flags; where several apply the first in the kit's order wins.
constexpr State kStates[] = {
    {"disabled", 0, 1, 1, 1}, {"pressed", 1, 1, 1, 1}, {"hot", 1, 0, 1, 1},
    {"focused", 1, 0, 0, 1},  {"normal", 1, 0, 0, 0},
};

// Writes the fields directly, without messages or a repaint, so the next draw sees exactly these
// flags and no event handler runs.
void setState(xsControl* c, const State& s) {
  c->enabled = s.enabled;
  as<xsButton>(c)->pressed = s.pressed;
  c->mouseInside = s.hot;
  c->focused = s.focused;
}

// Three styles in five states give 15 sections, and the arrow adds a sixteenth. They are joined
// into one log and compared as a whole, so the order of the loops and of kStates is part of the
// golden file.
TEST(Buttons, EveryStyleInEveryStateDrawsAsItsGoldenLog) {
  xsControl* form = newForm("Buttons", 200, 100);
  xsControl* button = xsButtonInit(form, "save", cp("Записать").c_str());
  xsControlMove(button, 0, 0, 90, 24, 0);
  std::string log;
  for (int style = 0; style < 3; ++style) {
    EXPECT_EQ(xsButtonSetStyle(button, style), 1);
    for (const State& s : kStates) {
      setState(button, s);
      log += "# style " + std::to_string(style) + " " + s.name + "\n" + drawn(button, xsButtonDraw);
    }
  }
  // With the menu arrow the caption gives way to a small triangle.
  setState(button, kStates[4]);
  // The loop ended with style 2, which is why the heading names that style and why the unknown
  // style 7 is later expected to leave buttonStyles[2] in use.
  as<xsButton>(button)->menuArrow = 1;
  log += "# style 2 normal with arrow\n" + drawn(button, xsButtonDraw);
  EXPECT_EQ(log, golden("buttons.log", log));
  // An unknown style keeps the one in use.
  EXPECT_EQ(xsButtonSetStyle(button, 7), 1);
  EXPECT_EQ(as<xsButton>(button)->buttonStyle, &resources().buttonStyles[2]);
  // The context 1 is no real handle; a null button has to be turned away before it is used.
  EXPECT_EQ(xsButtonDraw(nullptr, 1), 0);
  EXPECT_EQ(xsButtonInit(form, "", "x"), nullptr);
  EXPECT_EQ(xsButtonInit(form, "x", nullptr), nullptr);
  xsControlFree(form);
}

TEST(Buttons, ACheckedCheckBoxDrawsItsMarkAlsoWhenDisabled) {
  xsControl* form = newForm("Checks", 200, 100);
  xsControl* check = xsCheckInit(form, "paid", cp("Оплачен").c_str());
  xsControlMove(check, 0, 0, 90, 20, 0);
  EXPECT_EQ(check->ownerForm, form);
  as<xsButton>(check)->checked = 1;
  check->enabled = 0;
  std::string log = drawn(check, xsCheckDraw);
  // The box is 14 by 14 and centred in the height of 20: (20 - 14) / 2 = 3 above it, so it ends at
  // 17.
  EXPECT_NE(log.find("Rectangle({0,3,14,17})"), std::string::npos) << log;
  EXPECT_NE(log.find("SelectObject(pen(2,#000000))"), std::string::npos) << log;
  EXPECT_NE(log.find("SetTextColor(#808080)"), std::string::npos) << log;  // style 2, disabled
  xsControlFree(form);
}

// Shared by the tests below because the click callback is a plain function; pressable sets it back
// to 0.
int clicks = 0;
int countClick(xsControl* c, void* owner) {
  EXPECT_EQ(owner, c->ownerObject);
  ++clicks;
  return 1;
}

struct Pressable {
  xsControl* form;
  xsControl* button;
};

// Gives a live button of 80 by 24 with a counting click handler, owned by the form. The caller
// ends the test with DestroyWindow on the form.
Pressable pressable() {
  xsControl* form = newForm("Press", 200, 100);
  xsControl* button = xsButtonInit(form, "go", "Go");
  xsControlMove(button, 10, 10, 80, 24, 0);
  button->onClick = countClick;
  button->ownerObject = form;
  EXPECT_EQ(xsFormCreate(form), 1);
  clicks = 0;
  return {form, button};
}

TEST(Buttons, AReleaseOutsideRepaintsUnpressedAndClicksNothing) {
  auto [form, button] = pressable();
  // Recording starts before the press, so the log covers the pressed look as well as what follows
  // it.
  recordWindow(button->hwnd);
  SendMessage(button->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(5, 5));
  EXPECT_EQ(as<xsButton>(button)->pressed, 1);
  EXPECT_EQ(GetCapture(), button->hwnd);
  EXPECT_EQ(GetFocus(), button->hwnd);
  // Painting waits in the queue; without draining it here the pressed look might never be drawn
  // before the release.
  test::drain();
  std::string whilePressed = windowLog(button->hwnd);
  EXPECT_NE(whilePressed.rfind("font('Tahoma',14x6,700)"), std::string::npos);  // bold while pressed
  // The button is 80 wide, so x = 120 lies outside it. The capture taken on the press must be
  // given up here even though no click follows.
  SendMessage(button->hwnd, WM_LBUTTONUP, 0, test::at(120, 5));
  EXPECT_EQ(as<xsButton>(button)->pressed, 0);
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_EQ(clicks, 0);
  test::drain();
  // The log only grows, so cutting off the length it had while pressed leaves just the drawing
  // done after the release.
  std::string after = windowLog(button->hwnd).substr(whilePressed.size());
  EXPECT_NE(after.find("SelectObject(font('Tahoma',14x5,400))"), std::string::npos) << after;
  // Pressed and released inside: one click with the owner object.
  SendMessage(button->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(5, 5));
  SendMessage(button->hwnd, WM_LBUTTONUP, 0, test::at(6, 6));
  EXPECT_EQ(clicks, 1);
  // A release without a press clicks nothing.
  SendMessage(button->hwnd, WM_LBUTTONUP, 0, test::at(6, 6));
  EXPECT_EQ(clicks, 1);
  DestroyWindow(form->hwnd);
}

// Sends a whole key stroke and checks the button between its two halves: pressed after the key
// goes down only when no modifier is held. The click itself is left to the caller to count.
void keyToWidget(QWidget* widget, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
  QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
  QCoreApplication::sendEvent(widget, &press);
  test::drain();
  EXPECT_EQ(as<xsButton>(recordOf(ui::windowIdOf(widget)))->pressed, modifiers == Qt::NoModifier ? 1 : 0);
  QCoreApplication::sendEvent(widget, &release);
  test::drain();
}

TEST(Buttons, TheMouseResting1MillisecondOnAButtonMakesItHotUntilItLeaves) {
  auto [form, button] = pressable();
  static int entered = 0, left = 0;
  entered = left = 0;
  button->onMouseEnter = [](xsControl*) { return ++entered; };
  button->onMouseLeave = [](xsControl*) { return ++left; };
  QWidget* widget = widgetOf(button->hwnd);
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(widget->mapToGlobal(QPoint(5, 5))), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &move);
  // The hot state arrives through the event loop some time after the move, so the test polls it,
  // up to 2000 rounds with a millisecond's sleep in each, and stops as soon as it is set.
  for (int i = 0; i < 2000 && !button->mouseInside; ++i) {
    test::drain();
    QThread::msleep(1);
  }
  EXPECT_EQ(button->mouseInside, 1);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(buttonState(button), XS_STATE_HOT);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &leave);
  test::drain();
  EXPECT_EQ(button->mouseInside, 0);
  EXPECT_EQ(left, 1);
  DestroyWindow(form->hwnd);
}

TEST(Buttons, CtrlSpacePressesNothingAndSpaceClicks) {
  auto [form, button] = pressable();
  QWidget* widget = widgetOf(button->hwnd);
  // Ctrl+Space runs first, so the count of 1 after the plain space can only come from that space.
  keyToWidget(widget, Qt::Key_Space, Qt::ControlModifier, " ");
  EXPECT_EQ(clicks, 0);
  keyToWidget(widget, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(clicks, 1);
  keyToWidget(widget, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(clicks, 2);
  // Without a click event the key-up event hears the key.
  button->onClick = nullptr;
  static int keyUps = 0;
  // The handler receives the virtual key code, 0x20 for the space bar.
  button->onKeyUp = [](xsControl*, int k) {
    EXPECT_EQ(k, 0x20);
    return ++keyUps;
  };
  keyToWidget(widget, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(keyUps, 1);
  DestroyWindow(form->hwnd);
}

}  // namespace
}  // namespace zorv::kit
