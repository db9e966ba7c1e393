// Tool strips: hover with its hint delay, leaving, clicks by index, pictures by name, removing
// items, the status strip's drawing, and freeing a strip that holds the capture.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "bridge/kit/tests/kittest.h"
#include "platform/gdi/screen.h"

namespace zorv::kit {
namespace {

using test::at;

// Each test gets a fresh strip of three buttons. Each is 24 wide with a gap of 4, starting at 2,
// so the second begins at 2 + 24 + 4 = 30.
class ToolStrip : public ::testing::Test {
protected:
  void SetUp() override {
    frame = CreateWindowEx(0, "XS_BLUE_CLASS", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, 0, 0, 0, nullptr);
    strip = xsToolStripCreate(frame, 0, 0, 300, 28, 1);
    ASSERT_NE(strip->ctl.hwnd, 0u);
    // Buttons at 2..26, 30..54 and 58..82.
    xsTabStripAddItem(strip, 24, XS_STRIP_BUTTON, 4, nullptr, 0, nullptr, "First");
    xsTabStripAddItem(strip, 24, XS_STRIP_BUTTON, 4, nullptr, 0, nullptr, "Second");
    // The only button with text and without a hint. The hover test needs the missing hint, and the
    // drawing check needs the text.
    xsTabStripAddItem(strip, 24, XS_STRIP_BUTTON, 4, nullptr, 0, "3", nullptr);
  }
  void TearDown() override {
    // Freeing the strip also destroys its window, so it goes before the frame that is its parent.
    if (strip) xsTabStripFree(strip);
    DestroyWindow(frame);
  }
  HWND hwnd() { return strip->ctl.hwnd; }
  xsTabStripItem* item(int i) { return strip->items[i]; }

  HWND frame = 0;
  xsTabStrip* strip = nullptr;
};

TEST_F(ToolStrip, HoverMovesTheHotMarkAndTheHintWaits850Ms) {
  SendMessage(hwnd(), WM_MOUSEMOVE, 0, at(10, 10));
  EXPECT_EQ(GetCapture(), hwnd());
  EXPECT_EQ(strip->hot, item(0));
  // 256 is the id of the hint's timer. An interval of 0 read back later means that the timer is
  // not running.
  EXPECT_EQ(timerInterval(hwnd(), 256), 850u);
  SendMessage(hwnd(), WM_MOUSEMOVE, 0, at(40, 10));
  EXPECT_EQ(strip->hot, item(1));
  EXPECT_EQ(item(0)->hot, 0);
  EXPECT_EQ(item(1)->hot, 1);
  EXPECT_EQ(timerInterval(hwnd(), 256), 850u);  // started again for the new item
  // The tick is sent by hand. It shows the hint and stops the timer, so the delay runs once for
  // each hover.
  SendMessage(hwnd(), WM_TIMER, 256, 0);
  EXPECT_EQ(strip->hintShown, 1);
  EXPECT_TRUE(screenOverlayShown());
  EXPECT_EQ(timerInterval(hwnd(), 256), 0u);
  SendMessage(hwnd(), WM_MOUSEMOVE, 0, at(70, 10));  // no hint there: no timer
  EXPECT_EQ(strip->hintShown, 0);
  EXPECT_FALSE(screenOverlayShown());
  EXPECT_EQ(timerInterval(hwnd(), 256), 0u);
  // The button state comes with the move itself: no press was sent, yet the item under the pointer
  // is marked pressed.
  SendMessage(hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(40, 10));
  EXPECT_EQ(item(1)->pressed, 1);
  // A negative x is outside the strip. Such a move can reach it only because it holds the capture,
  // and the strip lets the capture go here.
  SendMessage(hwnd(), WM_MOUSEMOVE, 0, at(-5, 10));  // left: every mark goes
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_EQ(strip->hot, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(item(i)->hot + item(i)->pressed, 0) << i;
}

// The command gets the item's place in the items array, counted from 0, so the second button
// reports 1.
TEST_F(ToolStrip, AClickReportsTheItemsIndex) {
  static std::vector<int> commands;
  commands.clear();
  strip->command = [](xsTabStrip*, int index) { return commands.push_back(index), 1; };
  SendMessage(hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(40, 10));
  SendMessage(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(40, 10));
  EXPECT_EQ(item(1)->pressed, 1);
  SendMessage(hwnd(), WM_LBUTTONUP, 0, at(40, 10));
  EXPECT_EQ(commands, std::vector<int>{1});
  EXPECT_EQ(item(1)->pressed, 0);
  EXPECT_EQ(GetCapture(), 0u);
  // The first button ends at 26 and the second starts at 30, so x 28 belongs to neither.
  SendMessage(hwnd(), WM_LBUTTONUP, 0, at(28, 10));  // in the gap: no item, no command
  EXPECT_EQ(commands.size(), 1u);
  // The frame checked is the second button's own rectangle. The text of the third, which spans 58
  // to 82, is drawn from 60 to 78, so it is inset by 2 on the left and 4 on the right.
  const std::string log = test::recordBackBuffer(&strip->ctl, [&] { xsTabStripRedraw(strip, 0); });
  EXPECT_NE(log.find("Rectangle({30,2,54,26})"), std::string::npos) << log;
  EXPECT_NE(log.find("DrawText('3',{60,2,78,24}"), std::string::npos) << log;
}

TEST_F(ToolStrip, PicturesLoadByTheirNamesAndItemsRenumberWhenOneGoes) {
  QTemporaryDir dir;
  QImage image(16, 15, QImage::Format_RGB32);
  image.fill(Qt::red);
  const std::string file = dir.filePath("pic.bmp").toStdString();
  ASSERT_TRUE(image.save(QString::fromStdString(file), "BMP"));
  struct Case {
    std::string name;
    int width;
  };
  // The resource prefix matches in either case and gives a bitmap 19 wide, while an icon name and
  // a missing file give none. Order matters: the icon follows a loaded bitmap, and the missing
  // file follows a loaded one, so a width or handle kept from the picture before would show.
  const Case cases[] = {{"RES:IDB_CHOICE", 19}, {"res:IDB_CHOICE", 19}, {"tool.ICO", 0}, {file, 16},
                        {dir.filePath("none.bmp").toStdString(), 0}};
  for (const Case& c : cases) {
    // The answer is 1 even when nothing loads, and the name is kept as given; only a bad index, as
    // with 3 below, answers 0.
    EXPECT_EQ(xsTabStripSetPicture(strip, 0, c.name.c_str()), 1);
    EXPECT_EQ(item(0)->bitmapWidth, c.width) << c.name;
    EXPECT_EQ(item(0)->bitmap != 0, c.width != 0) << c.name;
    EXPECT_EQ(std::string(item(0)->picture), c.name);
  }
  EXPECT_EQ(xsTabStripSetPicture(strip, 3, "RES:IDB_CHOICE"), 0);
  // The record is remembered before the removal to show that the same item, not a copy, moves from
  // place 2 to place 1 and is numbered again.
  xsTabStripItem* last = item(2);
  EXPECT_EQ(xsTabStripRemoveItem(strip, 1), 1);
  EXPECT_EQ(strip->count, 2);
  EXPECT_EQ(item(1), last);
  EXPECT_EQ(item(0)->index, 0);
  EXPECT_EQ(item(1)->index, 1);
  EXPECT_EQ(xsTabStripRemoveItem(strip, 5), 0);
  xsTabStripRemoveItem(strip, 0);
  xsTabStripRemoveItem(strip, 0);
  // Removing the last item gives up the array itself, so TearDown then frees a strip with no
  // items.
  EXPECT_EQ(strip->items, nullptr);
}

TEST(StatusStrip, TextsBetweenLinesAndWidthsThatFollowTheirText) {
  HWND frame = CreateWindowEx(0, "XS_BLUE_CLASS", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 60, 0, 0, 0, nullptr);
  xsTabStrip* status = xsStatusBarCreate(frame, 0, 0, 400, 20, 1);
  EXPECT_STREQ(status->ctl.name, "StatusBar");
  EXPECT_EQ(status->stripKind, XS_STRIP_STATUS);
  EXPECT_EQ(describeObject(GetCurrentObject(status->ctl.backBuffer->memoryDc, ObjectKind::Font)),
            "font('Tahoma',12x4,400)");
  xsTabStripAddItem(status, 100, 0, 10, nullptr, 1, "Ready", nullptr);
  xsTabStripAddItem(status, 80, 0, 6, nullptr, 0, "Line 1", nullptr);
  const std::string log = test::recordBackBuffer(&status->ctl, [&] { xsTabStripRedraw(status, 1); });
  const int readyWidth = status->items[0]->width;
  EXPECT_LT(readyWidth, 100);  // it follows its text
  // The second text starts after the left margin of 2, the first item's measured width and the gap
  // of 10. The line between them stands in the middle of the gap: with a width of 30, the text is
  // at 42 and the line at 37.
  const int second = 2 + 10 + readyWidth;
  EXPECT_NE(log.find("TextOut(2,"), std::string::npos) << log;
  EXPECT_NE(log.find("MoveToEx(" + std::to_string(second - 5) + ",2)"), std::string::npos) << log;
  EXPECT_NE(log.find("TextOut(" + std::to_string(second) + ","), std::string::npos) << log;
  // A strip freed while it holds the capture lets it go without hearing of it.
  SendMessage(status->ctl.hwnd, WM_MOUSEMOVE, 0, test::at(5, 5));
  EXPECT_EQ(GetCapture(), status->ctl.hwnd);
  // The handle is copied because the strip's record must not be read once it is freed.
  const HWND window = status->ctl.hwnd;
  EXPECT_EQ(xsTabStripFree(status), 1);
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_FALSE(IsWindow(window));
  DestroyWindow(frame);
}

}  // namespace
}  // namespace zorv::kit
