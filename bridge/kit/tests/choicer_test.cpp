// The choicer's stepping (keys, wheel, the arrow picture's halves, indexes set from outside),
// its items' values, its drawing; the combo's text and its button pressed by the keyboard.
#include <gtest/gtest.h>

#include <string>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

using test::key;

// Each test gets a fresh form with a choicer of 120 by 22 holding three items without values,
// added once the window exists. Only the form's window is destroyed at the end; the tests free
// nothing themselves.
class Choicer : public ::testing::Test {
protected:
  void SetUp() override {
    form = test::newForm("Choicer", 300, 200);
    choicer = xsChoicerInit(form, nullptr);
    xsControlMove(choicer, 10, 10, 120, 22, 0);
    ASSERT_EQ(xsFormCreate(form), 1);
    for (const char* text : {"one", "two", "three"}) xsChoicerAddItem(choicer, text, nullptr);
  }
  void TearDown() override { DestroyWindow(form->hwnd); }
  // Counted from 1, with 0 for no item.
  int current() { return xsChoicerGetIndexItem(choicer); }

  xsControl* form = nullptr;
  xsControl* choicer = nullptr;
};

TEST_F(Choicer, SteppingWrapsRoundAtBothEnds) {
  EXPECT_STREQ(choicer->name, "Choicer");
  EXPECT_EQ(choicer->kind, XS_KIND_CHOICER);
  EXPECT_EQ(current(), 1);  // the first item added became current
  EXPECT_EQ(xsChoicerSetIndexItem(choicer, 3), 1);
  // With three items, next goes from 3 to 1 and previous from 1 back to 3.
  EXPECT_EQ(xsChoicerSetNextItem(choicer), 1);
  EXPECT_EQ(xsChoicerSetPrevItem(choicer), 3);
  // The two setters refuse an index past the end differently, -1 here and 0 from xsChoicerSetItem,
  // and the current item stays at 3 in both cases.
  EXPECT_EQ(xsChoicerSetIndexItem(choicer, 4), -1);
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(xsChoicerSetItem(choicer, 4), 0);
  EXPECT_EQ(xsChoicerSetItem(nullptr, 1), 0);
  EXPECT_EQ(xsChoicerSetItem(choicer, 2), 1);
  EXPECT_EQ(current(), 2);
  // Index 0 is taken and shows no text.
  const std::string log = test::recordBackBuffer(choicer, [&] { xsChoicerSetIndexItem(choicer, 0); });
  EXPECT_EQ(log.find("DrawText"), std::string::npos) << log;
  EXPECT_NE(log.find("TransparentBlt(99,1,18x18,dc(19x19)"), std::string::npos) << log;  // the arrows, 19 x 19 cut to 18
}

TEST_F(Choicer, KeysWheelAndTheArrowHalvesStep) {
  SetFocus(choicer->hwnd);
  struct Step {
    const char* what;
    std::function<void()> act;
    int expected;
  };
  // The arrow picture covers x from 99 up to 117, so w - 10 = 110 hits it and w - 30 = 90 misses.
  // In a height of 22, y = 5 falls in the upper half and y = 15 in the lower.
  const int w = choicer->width;
  // The steps form one chain from item 1, each starting where the last one stopped: 2, 3, 1, 1, 3,
  // 2, 3, 2, 3, 3. Adding or moving a step changes the expected numbers after it.
  const Step steps[] = {
      {"space typed", [&] { SendMessage(choicer->hwnd, WM_CHAR, ' ', 0), SendMessage(choicer->hwnd, WM_KEYUP, 0x20, 0); }, 2},
      {"down", [&] { key(choicer->hwnd, Qt::Key_Down); }, 3},
      {"down wraps", [&] { key(choicer->hwnd, Qt::Key_Down); }, 1},
      {"shift+up does nothing", [&] { key(choicer->hwnd, Qt::Key_Up, Qt::ShiftModifier); }, 1},
      {"up wraps", [&] { key(choicer->hwnd, Qt::Key_Up); }, 3},
      {"wheel away", [&] { SendMessage(choicer->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0); }, 2},
      {"wheel towards", [&] { SendMessage(choicer->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0); }, 3},
      {"upper half", [&] { SendMessage(choicer->hwnd, WM_LBUTTONUP, 0, test::at(w - 10, 5)); }, 2},
      {"lower half", [&] { SendMessage(choicer->hwnd, WM_LBUTTONUP, 0, test::at(w - 10, 15)); }, 3},
      {"left of the picture", [&] { SendMessage(choicer->hwnd, WM_LBUTTONUP, 0, test::at(w - 30, 5)); }, 3},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(current(), s.expected) << s.what;
  }
}

TEST(ChoicerValues, ItemsHoldCopiesOfTheirValuesInTheChoicersVm) {
  DynVMSession* vm = dynvmCreate(0, 2);
  ASSERT_NE(vm, nullptr);
  xsControl* form = test::newForm("Values", 200, 100);
  xsControl* choicer = xsChoicerInit(form, "c");
  choicer->vm = vm;
  VMItem* number = vmMakeCodeBlock(vm, "{|| 1}");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(xsChoicerAddItem(choicer, nullptr, number), 1);
  // Items sit in the array from 0, although the call that added this one answered 1.
  xsChoicerItem* item = as<xsChoicer>(choicer)->items[0];
  EXPECT_STREQ(item->text, "");
  ASSERT_NE(item->value, nullptr);
  // A different pointer shows that the item holds its own copy, and running it next shows that the
  // copy is still a working code block.
  EXPECT_NE(item->value, number);
  EXPECT_EQ(ExecuteMethod(vm, nullptr, item->value, "", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(form->childCount, 1);
  // destroy clears the pointer it is given, so it gets a second variable; choicer itself keeps the
  // old address and must not be used afterwards.
  xsControl* freed = choicer;
  EXPECT_EQ(choicer->destroy(&freed), 1);  // releases the value with its item
  EXPECT_EQ(freed, nullptr);
  EXPECT_EQ(form->childCount, 0);
  xsControlFree(form);
  // The session goes last, because the item's value was made in it and had to be released first.
  dynvmSessionDestroy(vm);
}

TEST(Combo, KeepsItsFirst255CharactersAndClicksFromTheKeyboardOnly) {
  EXPECT_EQ(xsComboInit(nullptr, nullptr, nullptr), nullptr);
  xsControl* form = test::newForm("Combo", 300, 100);
  const std::string long300(300, 'w');
  xsControl* combo = xsComboInit(form, nullptr, long300.c_str());
  xsControlMove(combo, 5, 5, 150, 22, 0);
  // The capacity of 256 counts the terminator, so 300 characters are cut to 255.
  EXPECT_EQ(std::string(as<xsCombo>(combo)->text), std::string(255, 'w'));
  EXPECT_EQ(as<xsCombo>(combo)->capacity, 256);
  ASSERT_EQ(xsFormCreate(form), 1);
  ASSERT_NE(combo->hwnd, 0u);
  SetFocus(combo->hwnd);
  recordWindow(combo->hwnd);
  key(combo->hwnd, Qt::Key_Return);  // no click event: only a repaint
  EXPECT_NE(windowLog(combo->hwnd).find("DrawText('+'"), std::string::npos);
  EXPECT_EQ(as<xsCombo>(combo)->pressed, 0);
  static int clicks = 0;
  static void* clickedFor = nullptr;
  // The comma stores the owner before the raised count is returned. Both variables are static so
  // that a lambda without captures can reach them.
  combo->onClick = [](xsControl*, void* owner) { return clickedFor = owner, ++clicks; };
  combo->ownerObject = &clicks;
  key(combo->hwnd, Qt::Key_Space);
  key(combo->hwnd, Qt::Key_Return, Qt::ControlModifier);
  SendMessage(combo->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(140, 10));
  SendMessage(combo->hwnd, WM_LBUTTONUP, 0, test::at(140, 10));
  // Four attempts, one click: the plain space counts, while Ctrl+Enter and the mouse press and
  // release at x = 140, inside the width of 150, add nothing.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(clickedFor, &clicks);
  key(combo->hwnd, Qt::Key_Return);
  EXPECT_EQ(clicks, 2);
  // An Enter pressed on another window whose press brought the focus here (a box it closed, a
  // binding that moved the focus) does not click on its release.
  QWidget* formWidget = widgetOf(form->hwnd);
  // The two halves of the stroke go to different widgets, the press to the form and the release to
  // the combo, with the focus moved in between. The combo never saw the press, so the count stays
  // at 2.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(formWidget, &press);
  test::drain();
  SetFocus(combo->hwnd);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(widgetOf(combo->hwnd), &release);
  test::drain();
  EXPECT_EQ(clicks, 2);
  DestroyWindow(form->hwnd);
}

}  // namespace
}  // namespace zorv::kit
