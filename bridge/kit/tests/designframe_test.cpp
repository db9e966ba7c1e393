// The design frame: the zone and cursor under the pointer, dragging by zone, painting the wrapped
// control at the frame's size with its handles; the font description.
#include <gtest/gtest.h>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

class DesignFrame : public ::testing::Test {
protected:
  void SetUp() override {
    form = test::newForm("Design", 400, 300);
    frame = xsDesContInit(form);
    xsControlMove(frame, 50, 40, 100, 60, 0);
    ASSERT_EQ(xsFormCreate(form), 1);
    ASSERT_NE(frame->hwnd, 0u);
  }
  void TearDown() override { DestroyWindow(form->hwnd); }
  xsDesCont* f() { return as<xsDesCont>(frame); }
  void hover(int x, int y) { SendMessage(frame->hwnd, WM_MOUSEMOVE, 0, test::at(x, y)); }
  void drag(int fromX, int fromY, int dx, int dy) {
    hover(fromX, fromY);
    SendMessage(frame->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(fromX, fromY));
    SendMessage(frame->hwnd, WM_MOUSEMOVE, MK_LBUTTON, test::at(fromX + dx, fromY + dy));
    SendMessage(frame->hwnd, WM_LBUTTONUP, 0, test::at(fromX + dx, fromY + dy));
  }
  RECT bounds() { return RECT{frame->x, frame->y, frame->width, frame->height}; }

  xsControl* form = nullptr;
  xsControl* frame = nullptr;
};

TEST_F(DesignFrame, ThePointerShowsTheCursorOfItsZone) {
  struct Case {
    int x, y, zone, cursor;
  };
  const Case cases[] = {
      {2, 2, 7, IDC_SIZENWSE},   {50, 30, 5, IDC_SIZEALL}, {97, 30, 6, IDC_SIZEWE},
      {50, 57, 2, IDC_SIZENS},   {97, 2, 9, IDC_SIZENESW}, {30, 2, 5, IDC_SIZEALL},  // between the handles
      {97, 57, 3, IDC_SIZENWSE},
  };
  for (const Case& c : cases) {
    hover(c.x, c.y);
    EXPECT_EQ(f()->zone, c.zone) << c.x << "," << c.y;
    EXPECT_EQ(SetCursor(0), LoadCursor(0, c.cursor)) << c.x << "," << c.y;
    f()->zone = 0;  // so that the next zone is a change
  }
}

TEST_F(DesignFrame, DraggingMovesOrResizesByZone) {
  drag(50, 30, 10, 5);  // inside: moved, same size
  EXPECT_EQ(bounds(), (RECT{60, 45, 100, 60}));
  drag(50, 57, 0, 12);  // bottom: 12 taller
  EXPECT_EQ(bounds(), (RECT{60, 45, 100, 72}));
  drag(97, 36, 20, 0);  // right
  EXPECT_EQ(bounds(), (RECT{60, 45, 120, 72}));
  drag(2, 2, 30, 30);  // top-left does not drag
  EXPECT_EQ(bounds(), (RECT{60, 45, 120, 72}));
  // The top edge follows the pointer over several moves.
  hover(60, 3);
  SendMessage(frame->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(60, 3));
  SendMessage(frame->hwnd, WM_MOUSEMOVE, MK_LBUTTON, test::at(60, -7));
  SendMessage(frame->hwnd, WM_MOUSEMOVE, MK_LBUTTON, test::at(60, -2));  // the frame moved up under it
  SendMessage(frame->hwnd, WM_LBUTTONUP, 0, test::at(60, -2));
  EXPECT_EQ(bounds(), (RECT{60, 30, 120, 87}));
  EXPECT_EQ(GetCapture(), 0u);
  RECT window;
  GetWindowRect(frame->hwnd, &window);
  POINT corner{window.left, window.top};
  ScreenToClient(form->hwnd, &corner);
  EXPECT_EQ(corner.x, 60);
  EXPECT_EQ(corner.y, 30);
}

TEST_F(DesignFrame, PaintsTheWrappedControlAtItsSizeAndTheHandles) {
  HDC dc = CreateRecordingDC(100, 60);
  EXPECT_EQ(xsDesContPaint(frame, dc), 1);
  const std::string alone = logText(*recordingLog(dc));
  EXPECT_EQ(alone,
            "SelectObject(brush(#8080FF)) -> brush(#FFFFFF)\n"
            "Rectangle({92,26,100,34})\nRectangle({46,52,54,60})\nRectangle({92,52,100,60})\n"
            "SelectObject(brush(#FFFFFF)) -> brush(#8080FF)\n");
  DeleteDC(dc);
  xsControl* button = xsButtonInit(form, "b", "Caption");
  xsControlMove(button, 7, 8, 30, 20, 0);
  f()->wrapped = button;
  dc = CreateRecordingDC(100, 60);
  xsDesContPaint(frame, dc);
  EXPECT_NE(logText(*recordingLog(dc)).find("Rectangle({0,0,100,60})"), std::string::npos);
  DeleteDC(dc);
  EXPECT_EQ(bounds().left, 50);
  EXPECT_EQ(button->x, 7);  // its header is its own again
  EXPECT_EQ(button->width, 30);
  EXPECT_EQ(xsDesContPaint(nullptr, dc), 0);
}

TEST(FontDescription, NamesTahomaEight) {
  xsFont* font = xsFontInit(1, 2, 3);
  EXPECT_STREQ(font->face, "Tahoma");
  EXPECT_EQ(font->size, 8);
  EXPECT_EQ(xsFontDestroy(&font), 1);
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(xsFontDestroy(&font), 0);
}

}  // namespace
}  // namespace zorv::kit
