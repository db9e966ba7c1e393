// The scroll container's presses, their repeat (500 ms, then 25 ms) and its guard against
// re-entering its notification; the tab set's clicks.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

using test::at;
using test::newForm;

// The timer id of the bar's repeat. The tests send WM_TIMER with it themselves and read the
// interval back, so nothing waits for real time.
constexpr UINT_PTR kRepeat = 1;

struct Notified {
  int action, position;
  bool operator==(const Notified&) const = default;
};
std::vector<Notified> notified;
// The current nesting of the notification and the greatest seen; a single re-entry would raise
// deepest to 2.
int depth = 0, deepest = 0;

// The action and position are recorded before the nested messages go out, so each entry shows what
// the bar told at the moment of the call.
int note(xsScroll* s) {
  ++depth;
  deepest = std::max(deepest, depth);
  notified.push_back({s->action, s->position});
  // A notification that presses and ticks again must not come back in here.
  SendMessage(s->ctl.hwnd, WM_TIMER, kRepeat, 0);
  // This press falls on the up arrow. If it were acted on, the position would step back and the
  // run 2, 3, 4 that the repeat test expects would break.
  SendMessage(s->ctl.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(8, 2));
  --depth;
  return 1;
}

class Scrolls : public ::testing::Test {
protected:
  void SetUp() override {
    form = newForm("Scrolled", 100, 240);
    ASSERT_EQ(xsFormCreate(form), 1);
    scroll = make<xsScroll>();
    scroll->vertical = 1;
    scroll->ctl.visible = 1;
    scroll->ctl.x = 0;
    scroll->ctl.width = 16;
    scroll->ctl.height = 200;
    scroll->notify = note;
    scroll->pageStep = 10;
    ASSERT_EQ(xsScrollCreate(scroll, form), 1);
    xsScrollSetRange(scroll, 1, 100);
    xsScrollSetPosition(scroll, 1);
    // Setting the range and position may notify too, so the records are emptied last and each test
    // starts from nothing.
    notified.clear();
    depth = deepest = 0;
  }
  // The fixture made the record itself, so it releases it after xsScrollDestroy, and only then
  // destroys the parent window.
  void TearDown() override {
    xsScrollDestroy(scroll);
    release(scroll);
    DestroyWindow(form->hwnd);
  }
  HWND bar() { return scroll->ctl.hwnd; }

  xsControl* form = nullptr;
  xsScroll* scroll = nullptr;
};

TEST_F(Scrolls, AHeldArrowRepeatsAfter500ThenEvery25Milliseconds) {
  // The press itself steps from 1 to 2 before any tick. The two ticks that follow give 3 and 4,
  // and the one sent after the release adds nothing.
  SendMessage(bar(), WM_LBUTTONDOWN, MK_LBUTTON, at(8, 195));  // the down arrow
  EXPECT_EQ(scroll->forwardPressed, 1);
  EXPECT_EQ(timerInterval(bar(), kRepeat), 500u);
  SendMessage(bar(), WM_TIMER, kRepeat, 0);
  EXPECT_EQ(timerInterval(bar(), kRepeat), 25u);
  SendMessage(bar(), WM_TIMER, kRepeat, 0);
  EXPECT_EQ(timerInterval(bar(), kRepeat), 25u);
  SendMessage(bar(), WM_LBUTTONUP, 0, at(8, 195));
  EXPECT_EQ(timerInterval(bar(), kRepeat), 0u);  // the release stops the repeat
  EXPECT_EQ(scroll->forwardPressed, 0);
  SendMessage(bar(), WM_TIMER, kRepeat, 0);  // a tick already queued does nothing now
  EXPECT_EQ(notified, (std::vector<Notified>{{XS_SCROLL_LINE_FORWARD, 2}, {XS_SCROLL_LINE_FORWARD, 3},
                                             {XS_SCROLL_LINE_FORWARD, 4}}));
  EXPECT_EQ(deepest, 1);  // never re-entered
  EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(Scrolls, PagesArrowsAndTheThumbMoveThePositionWithinTheRange) {
  SendMessage(bar(), WM_LBUTTONDOWN, MK_LBUTTON, at(8, 5));  // the up arrow at the top: stays 1
  SendMessage(bar(), WM_LBUTTONUP, 0, at(8, 5));
  // The thumb is still at the top for position 1, so y 150 lies past it, and one page takes the
  // position to 1 + 10 = 11.
  SendMessage(bar(), WM_LBUTTONDOWN, MK_LBUTTON, at(8, 150));  // below the thumb: a page
  SendMessage(bar(), WM_LBUTTONUP, 0, at(8, 150));
  ASSERT_EQ(notified.size(), 2u);
  EXPECT_EQ(notified[0], (Notified{XS_SCROLL_LINE_BACK, 1}));
  EXPECT_EQ(notified[1], (Notified{XS_SCROLL_PAGE_FORWARD, 11}));
  // The thumb follows the pointer by the scale and tells each move.
  notified.clear();
  // This recorder sends no messages of its own, so only the drag below reaches the bar.
  scroll->notify = [](xsScroll* s) {
    notified.push_back({s->action, s->position});
    return 1;
  };
  // The thumb's top is the first arrow plus the scaled distance from the minimum. At position 11
  // that is 10 steps of about 1.86, cut to 18 pixels past the arrow.
  const int thumb = int((scroll->position - scroll->minimum) * scroll->scale) + scroll->arrowSize;
  SendMessage(bar(), WM_LBUTTONDOWN, MK_LBUTTON, at(8, thumb + 2));
  EXPECT_EQ(scroll->thumbPressed, 1);
  // The capture keeps the moves coming to the bar when the pointer is far outside it, as at y 5000
  // below.
  EXPECT_EQ(GetCapture(), bar());
  SendMessage(bar(), WM_MOUSEMOVE, MK_LBUTTON, at(8, thumb + 2 + 38));  // 38 pixels: 20 steps of 1.86
  SendMessage(bar(), WM_MOUSEMOVE, MK_LBUTTON, at(8, 5000));
  SendMessage(bar(), WM_LBUTTONUP, 0, at(8, 5000));
  // The first move gives 11 + 20 = 31. The second runs far past the end and is held at the
  // maximum, 100. The release adds no entry.
  EXPECT_EQ(notified, (std::vector<Notified>{{XS_SCROLL_THUMB, 31}, {XS_SCROLL_THUMB, 100}}));
  EXPECT_EQ(timerInterval(bar(), kRepeat), 0u);  // the thumb does not repeat
}

// With both ends at 5 there is no span to divide the track by, so the scale becomes the whole
// track, 184. The thumb's offset is (5 - 5) * 184 = 0, and the position is pulled from 1 up to 5.
TEST_F(Scrolls, AnEmptyRangeKeepsTheThumbAtTheFirstArrow) {
  xsScrollSetRange(scroll, 5, 5);
  EXPECT_DOUBLE_EQ(scroll->scale, scroll->trackLength);
  EXPECT_EQ(scroll->trackLength, 200 - 16);
  EXPECT_EQ(scroll->position, 5);
}

std::vector<int> tabClicks;
int noteTab(xsControl*, void*, int tab) {
  tabClicks.push_back(tab);
  return 1;
}

// AddTab answers numbers from 1, and current and the click callback use the same numbers, while
// the tabs array starts at 0.
TEST(TabSets, AClickSelectsTheTabUnderItAndTellsTheHost) {
  xsControl* form = newForm("Tabs", 300, 100);
  ASSERT_EQ(xsFormCreate(form), 1);
  xsControl* tabs = xsTabSetMake(form, 0, 0, 300, 20, 1, nullptr);
  EXPECT_STREQ(tabs->name, "TabSet1");
  auto* t = as<xsTabSet>(tabs);
  t->onTabClick = noteTab;
  tabClicks.clear();
  SendMessage(tabs->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));  // no tabs: nothing
  EXPECT_EQ(t->ops->AddTab(tabs, test::cp("Стек").c_str(), 1), 1);
  EXPECT_EQ(t->ops->AddTab(tabs, "", 2), 2);
  t->ops->Redraw(tabs);
  const RECT first = t->tabs[0]->rect, second = t->tabs[1]->rect;
  EXPECT_EQ(first.left, 0);
  EXPECT_EQ(second.left, first.right);
  EXPECT_EQ(second.right - second.left, 30);  // no text: 10 + 20
  EXPECT_EQ(first.bottom, 17);
  SendMessage(tabs->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(second.left + 3, 5));
  EXPECT_EQ(t->current, 2);
  // This x is the first tab's right edge and the second's left edge. Tab 2 is already current, so
  // current alone could not show a wrong hit; a second 2 in the list of clicks would.
  SendMessage(tabs->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(first.right, 5));  // on the border: nothing
  EXPECT_EQ(t->current, 2);
  SendMessage(tabs->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(1, 5));
  EXPECT_EQ(t->current, 1);
  EXPECT_EQ(tabClicks, (std::vector<int>{2, 1}));
  DestroyWindow(form->hwnd);
}

}  // namespace
}  // namespace zorv::kit
