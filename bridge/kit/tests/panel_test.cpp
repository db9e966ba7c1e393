// Panels: a splitter dragged with the mouse moves the children on either side of it, the drag
// frame comes and goes on the screen overlay, and a resize carries the splitters along.
#include <gtest/gtest.h>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

using test::at;
using test::newForm;

struct Split {
  xsControl* form;
  xsControl* panel;
  xsControl* above;
  xsControl* below;
  xsControl* label;
};

// A panel filling a 300 x 200 form, a horizontal splitter of 4 pixels at y 100, a child above
// it (0..100), one below it (104..154) and a windowless label below it too.
Split split() {
  Split s;
  s.form = newForm("Split", 300, 200);
  s.panel = xsPanelInit(s.form, "Panes");
  xsControlMove(s.panel, 0, 0, 300, 200, 0);
  s.above = xsButtonInit(s.panel, "above", "A");
  s.below = xsButtonInit(s.panel, "below", "B");
  s.label = xsLabelInit(s.panel, "note", "N");
  xsControlMove(s.above, 0, 0, 100, 100, 0);
  xsControlMove(s.below, 0, 104, 100, 50, 0);
  xsControlMove(s.label, 120, 110, 50, 20, 0);
  EXPECT_EQ(xsFormCreate(s.form), 1);
  EXPECT_EQ(xsPanelAddSplitter(s.panel, 0, 100, 4, 1), 1);
  return s;
}

// Hover over the splitter, press, move to y (none: no move at all), release.
void dragSplitter(xsControl* panel, int fromY, int toY) {
  SendMessage(panel->hwnd, WM_MOUSEMOVE, 0, at(50, fromY));
  SendMessage(panel->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(50, fromY));
  if (toY >= 0) SendMessage(panel->hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(50, toY));
  SendMessage(panel->hwnd, WM_LBUTTONUP, 0, at(50, toY));
}

int childHeight(xsControl* c) {
  RECT r;
  GetClientRect(c->hwnd, &r);
  return r.bottom;
}

TEST(Panels, ASplitterDropFrom100To130MovesTheChildrenAndLeavesTheOverlayClean) {
  Split s = split();
  auto* p = as<xsPanel>(s.panel);
  SendMessage(s.panel->hwnd, WM_MOUSEMOVE, 0, at(50, 102));
  EXPECT_EQ(p->current, p->splitters[0]);
  EXPECT_EQ(p->capture.active, 1);
  SendMessage(s.panel->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(50, 102));
  EXPECT_TRUE(screenOverlayShown());  // the frame is on the screen while dragging
  SendMessage(s.panel->hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(50, 130));
  EXPECT_TRUE(screenOverlayShown());
  SendMessage(s.panel->hwnd, WM_LBUTTONUP, 0, at(50, 130));
  EXPECT_FALSE(screenOverlayShown());
  EXPECT_EQ(s.above->height, 130);
  EXPECT_EQ(s.below->y, 134);
  EXPECT_EQ(s.below->height, 20);
  EXPECT_EQ(childHeight(s.above), 130);
  EXPECT_EQ(childHeight(s.below), 20);
  EXPECT_EQ(s.label->y, 110);  // windowless: not moved
  EXPECT_EQ(p->splitters[0]->top, 130);
  EXPECT_EQ(p->splitters[0]->bottom, 134);
  EXPECT_EQ(p->current, nullptr);
  EXPECT_EQ(GetCapture(), 0u);
  DestroyWindow(s.form->hwnd);
}

TEST(Panels, ADropWhereItStartedMovesNothingAndTheFrameStops25PixelsFromTheEdge) {
  Split s = split();
  dragSplitter(s.panel, 102, -1);
  // The frame starts at the splitter's top and was never moved: nothing moves.
  EXPECT_EQ(s.above->height, 100);
  EXPECT_EQ(s.below->y, 104);
  // Far below the form: the frame stops 25 pixels above the bottom of the panel's parent window,
  // and the child below, pushed past its height, is left empty rather than negative.
  RECT parent;
  GetWindowRect(s.form->hwnd, &parent);
  POINT stop{0, parent.bottom - 25};
  ScreenToClient(s.panel->hwnd, &stop);
  dragSplitter(s.panel, 102, 400);
  EXPECT_EQ(s.above->height, stop.y);
  EXPECT_GT(stop.y - 100, 50);
  EXPECT_EQ(s.below->height, 0);
  EXPECT_EQ(childHeight(s.below), 0);
  EXPECT_FALSE(screenOverlayShown());
  DestroyWindow(s.form->hwnd);
}

TEST(Panels, AResizeWidensHorizontalSplittersAndMovesAnchoredChildren) {
  Split s = split();
  s.below->anchor = 6;
  MoveWindow(s.panel->hwnd, 0, 0, 330, 200, TRUE);
  EXPECT_EQ(s.panel->width, 330);
  EXPECT_EQ(as<xsPanel>(s.panel)->splitters[0]->right, 330);
  EXPECT_EQ(s.below->x, 30);
  EXPECT_EQ(s.above->x, 0);
  EXPECT_EQ(s.panel->backBuffer->bitmapWidth, 330);
  const HDC windowDc = s.panel->backBuffer->windowDc;
  ASSERT_NE(deviceContextOf(windowDc), nullptr);
  DestroyWindow(s.form->hwnd);
  EXPECT_EQ(deviceContextOf(windowDc), nullptr);  // the panel gave its window's context back
}

}  // namespace
}  // namespace zorv::kit
