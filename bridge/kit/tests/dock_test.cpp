// The MDI main window and its docks: the frame's layout with bars and sites, panes docked into
// rows and shared, splitters and their limits, panes dragged between sites and to nowhere, the
// close box, refused insertions, and the whole frame going without leaving anything behind.
#include <gtest/gtest.h>

#include <string>

#include "bridge/kit/dockcore.h"
#include "bridge/kit/tests/kittest.h"
#include "platform/gdi/screen.h"

namespace zorv::kit {
namespace {

using test::at;

// A window's rectangle in the frame's client coordinates, as (x, y, width, height).
RECT inFrame(HWND hwnd, HWND frame) {
  RECT r;
  GetWindowRect(hwnd, &r);
  POINT topLeft{r.left, r.top};
  ScreenToClient(frame, &topLeft);
  return RECT{topLeft.x, topLeft.y, r.right - r.left, r.bottom - r.top};
}

class MdiFrame : public ::testing::Test {
protected:
  void SetUp() override {
    main = xsMdiMainInit();
    main->x = 50, main->y = 50, main->width = 600, main->height = 400;
    toolBar = xsToolBarInit(main, "tools", XS_BAR_TOP);
    toolBar->height = 30;
    statusBar = xsToolBarInit(main, "status", XS_BAR_STATUS);
    statusBar->height = 20;
    ASSERT_EQ(xsMdiMainCreate(0, main), main);
    ShowWindow(main->hwnd, SW_SHOW);
    test::drain();
    f = as<xsForm>(main);
    left = reinterpret_cast<xsDockSite*>(f->dockLeft);
    right = reinterpret_cast<xsDockSite*>(f->dockRight);
    bottom = reinterpret_cast<xsDockSite*>(f->dockBottom);
    ASSERT_TRUE(left && right && bottom);
  }
  void TearDown() override {
    if (IsWindow(main->hwnd)) DestroyWindow(main->hwnd);
    test::drain();
  }
  xsControl* pane(const char* caption, int docking = 1) {
    xsControl* p = xsToolWndInit(0, docking, caption, main);
    xsControlMove(p, 0, 0, 200, 300, 0);
    EXPECT_EQ(xsToolWndCreate(p), 1);
    return p;
  }
  RECT client() { return inFrame(f->mdiClient, main->hwnd); }
  xsToolWnd* tool(xsControl* c) { return as<xsToolWnd>(c); }
  // Length of a docked pane's entry along its row.
  int length(xsControl* c) {
    const RECT& r = tool(c)->entry->rect;
    return tool(c)->side == XS_DOCK_BOTTOM ? r.right - r.left : r.bottom - r.top;
  }

  xsControl* main = nullptr;
  xsForm* f = nullptr;
  xsControl* toolBar = nullptr;
  xsControl* statusBar = nullptr;
  xsDockSite *left = nullptr, *right = nullptr, *bottom = nullptr;
};

TEST_F(MdiFrame, BarsAndTheMdiClientShareTheClientArea) {
  RECT area;
  GetClientRect(main->hwnd, &area);
  ASSERT_EQ(area.right, 600);
  ASSERT_EQ(area.bottom, 400);
  EXPECT_EQ(f->bars->topHeight, 30);
  EXPECT_EQ(f->bars->heightChange, -50);
  EXPECT_EQ(client(), (RECT{0, 30, 600, 350}));
  EXPECT_EQ(inFrame(statusBar->hwnd, main->hwnd), (RECT{0, 380, 600, 20}));
  EXPECT_EQ(inFrame(toolBar->hwnd, main->hwnd), (RECT{0, 0, 600, 30}));
  EXPECT_EQ(left->ctl.visible, 1);  // shown, with no width yet
  EXPECT_EQ(right->ctl.visible, 0);
  EXPECT_EQ(xsMdiMainResize(nullptr), 0);
  // The frame grows: the client and the bars follow.
  MoveWindow(main->hwnd, 50, 50, 700, 500, TRUE);
  test::drain();
  EXPECT_EQ(client(), (RECT{0, 30, 700, 450}));
  EXPECT_EQ(inFrame(statusBar->hwnd, main->hwnd), (RECT{0, 480, 700, 20}));
}

TEST_F(MdiFrame, PanesDockIntoRowsAndShareThem) {
  xsControl* one = pane("One");
  EXPECT_EQ(tool(one)->side, XS_DOCK_LEFT);
  EXPECT_EQ(left->thickness, 150);  // a new row
  EXPECT_EQ(left->rowCount, 1);
  EXPECT_EQ(client(), (RECT{150, 30, 450, 350}));
  // Six pixels in at the row's ends and its interior side, three more at the far end.
  EXPECT_EQ(inFrame(one->hwnd, main->hwnd), (RECT{6, 30 + 6, 138, 350 - 6 - 9}));
  EXPECT_EQ(tool(one)->closeBox, (RECT{138 - 15, 4, 138 - 5, 14}));

  xsControl* two = pane("Two", 2);  // made as a child, docked by the host below the first
  RECT oneRect;
  GetWindowRect(one->hwnd, &oneRect);
  POINT lower{oneRect.left + 20, oneRect.bottom - 20};
  EXPECT_EQ(xsDockInsertToolWnd(left, two, &lower, XS_DOCK_JOIN_ROW), 1);
  EXPECT_EQ(left->firstRow->paneCount, 2);
  EXPECT_EQ(left->firstRow->first->toolWnd, one);
  EXPECT_EQ(length(one), 175);
  EXPECT_EQ(length(two), 175);
  EXPECT_EQ(tool(two)->rowNumber, 1);
  EXPECT_EQ(tool(two)->entry->number, 2);

  // The splitter between them never leaves a pane under 25 pixels.
  const RECT band = tool(one)->entry->splitter;
  const int x = 60, y = (band.top + band.bottom) / 2;
  SendMessage(left->ctl.hwnd, WM_MOUSEMOVE, 0, at(x, y));
  EXPECT_EQ(left->grabbedKind, XS_SPLIT_PANE);
  SendMessage(left->ctl.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
  EXPECT_TRUE(screenOverlayShown());
  SendMessage(left->ctl.hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(x, -500));
  SendMessage(left->ctl.hwnd, WM_LBUTTONUP, 0, at(x, -500));
  EXPECT_FALSE(screenOverlayShown());
  EXPECT_EQ(length(one), 25);
  EXPECT_EQ(length(two), 325);

  // Removing one of two: the other takes the whole row.
  EXPECT_EQ(xsDockRemoveToolWnd(left, one, 1), 1);
  EXPECT_EQ(tool(one)->side, 0);
  EXPECT_EQ(tool(one)->lastSide, XS_DOCK_LEFT);
  EXPECT_EQ(GetParent(one->hwnd), main->hwnd);  // a window of its own, owned by the frame
  EXPECT_EQ(length(two), 350);
  EXPECT_EQ(tool(two)->entry->number, 1);
  // Removing the last pane of the last row hides the site and gives its room back.
  EXPECT_EQ(xsDockRemoveToolWnd(left, two, 0), 1);
  EXPECT_EQ(left->rowCount, 0);
  EXPECT_EQ(left->ctl.visible, 0);
  EXPECT_EQ(client(), (RECT{0, 30, 600, 350}));
  DestroyWindow(one->hwnd);
  DestroyWindow(two->hwnd);
}

TEST_F(MdiFrame, ARowSplitterStopsTwentyFivePixelsFromTheFrameEdge) {
  pane("One");
  const int x = 147, y = 100;  // the row's splitter band along its interior edge
  SendMessage(left->ctl.hwnd, WM_MOUSEMOVE, 0, at(x, y));
  ASSERT_EQ(left->grabbedKind, XS_SPLIT_ROW);
  EXPECT_EQ(GetCapture(), left->ctl.hwnd);
  SendMessage(left->ctl.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
  SendMessage(left->ctl.hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(-300, y));
  SendMessage(left->ctl.hwnd, WM_LBUTTONUP, 0, at(-300, y));
  EXPECT_EQ(left->firstRow->size, 25);
  EXPECT_EQ(left->thickness, 25);
  EXPECT_EQ(client().left, 25);
  SendMessage(left->ctl.hwnd, WM_MOUSEMOVE, 0, at(22, y));
  SendMessage(left->ctl.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(22, y));
  SendMessage(left->ctl.hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(900, y));
  SendMessage(left->ctl.hwnd, WM_LBUTTONUP, 0, at(900, y));
  EXPECT_EQ(left->thickness, 600 - 25);
  EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(MdiFrame, DragsDockElsewhereFloatOrDoNothing) {
  xsControl* one = pane("One");
  const HWND hwnd = one->hwnd;
  auto dragBy = [&](POINT to) {  // `to` in the frame's client coordinates
    SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(30, 8));
    POINT p = to;
    ClientToScreen(main->hwnd, &p);
    ScreenToClient(hwnd, &p);
    SendMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(p.x, p.y));
    SendMessage(hwnd, WM_LBUTTONUP, 0, at(p.x, p.y));
  };
  const RECT before = inFrame(hwnd, main->hwnd);
  POINT onePixel{before.left + 30 + 1, before.top + 8};
  dragBy(onePixel);  // a click
  EXPECT_EQ(tool(one)->side, XS_DOCK_LEFT);
  EXPECT_EQ(inFrame(hwnd, main->hwnd), before);
  dragBy(POINT{75, 200});  // inside the row it is in: it stays
  EXPECT_EQ(tool(one)->side, XS_DOCK_LEFT);
  EXPECT_EQ(inFrame(hwnd, main->hwnd), before);
  EXPECT_FALSE(screenOverlayShown());

  dragBy(POINT{580, 200});  // near the right edge: a new row in the right site
  EXPECT_EQ(tool(one)->side, XS_DOCK_RIGHT);
  EXPECT_EQ(left->ctl.visible, 0);
  EXPECT_EQ(right->ctl.visible, 1);
  EXPECT_EQ(right->thickness, 150);
  EXPECT_EQ(client(), (RECT{0, 30, 450, 350}));

  dragBy(POINT{300, 200});  // over the MDI client: it floats
  EXPECT_EQ(tool(one)->side, 0);
  EXPECT_EQ(right->ctl.visible, 0);
  EXPECT_EQ(GetParent(hwnd), main->hwnd);  // owned by the frame, above it

  // Escape ends a drag where it is.
  SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE, 0);
  EXPECT_TRUE(screenOverlayShown());
  EXPECT_EQ(GetCapture(), hwnd);
  SendMessage(hwnd, WM_KEYDOWN, 0x1B, 0);
  EXPECT_FALSE(screenOverlayShown());
  EXPECT_EQ(GetCapture(), 0u);
  // A double click on its caption takes it back where it was last docked.
  SendMessage(hwnd, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
  EXPECT_EQ(tool(one)->side, XS_DOCK_RIGHT);
  SendMessage(hwnd, WM_LBUTTONDBLCLK, 0, at(30, 8));
  EXPECT_EQ(tool(one)->side, 0);
  DestroyWindow(hwnd);
}

// The keyboard types into the focus, wherever it was when the drag began: Escape typed there
// ends the drag, the pane stays where it was and the keys go back to where they went.
TEST_F(MdiFrame, EscapeTypedDuringADragEndsItWhereverTheFocusWas) {
  xsControl* other = pane("Other");
  xsControl* edit = xsEditBoxInit(other, "edit");
  xsControlMove(edit, 0, 20, 100, 20, 1);
  xsEditBoxCreate(edit);
  xsControl* one = pane("One");
  xsControl* floating = pane("Floating", 0);
  xsControlMove(floating, 300, 200, 150, 100, 1);
  struct Case {
    xsControl* pane;
    bool byCaption;  // else by the window's move command
  } cases[] = {{one, true}, {floating, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(tool(c.pane)->caption);
    const HWND hwnd = c.pane->hwnd;
    const int side = tool(c.pane)->side;
    RECT before;
    GetWindowRect(hwnd, &before);
    SetFocus(edit->hwnd);
    if (c.byCaption) SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(30, 8));
    else SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE, 0);
    POINT away{300, 300};
    ClientToScreen(main->hwnd, &away);
    ScreenToClient(hwnd, &away);
    SendMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(away.x, away.y));
    ASSERT_TRUE(screenOverlayShown());
    test::key(GetFocus(), Qt::Key_Escape);
    EXPECT_FALSE(screenOverlayShown());
    EXPECT_EQ(GetCapture(), 0u);
    SendMessage(hwnd, WM_LBUTTONUP, 0, at(away.x, away.y));
    EXPECT_EQ(tool(c.pane)->side, side);
    RECT after;
    GetWindowRect(hwnd, &after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(GetFocus(), edit->hwnd);
  }
}

// A pane's controls hand the focus on among themselves, not among the frame's bars.
TEST_F(MdiFrame, TabMovesTheFocusAmongAPanesControls) {
  xsControl* p = xsToolWndInit(0, 1, "Vars", main);
  xsControlMove(p, 0, 0, 200, 300, 0);
  xsControl* tree = xsTreeViewInit(p, "tree");
  xsControlMove(tree, 0, 0, 200, 200, 0);
  xsControl* tabs = xsTabSetInit(p, "tabs");
  xsControlMove(tabs, 0, 200, 200, 18, 0);
  xsControl* edit = xsEditBoxInit(p, "edit");
  xsControlMove(edit, 0, 220, 200, 20, 0);
  ASSERT_EQ(xsToolWndCreate(p), 1);
  xsTreeViewSetTree(tree, xsTreeCreate(), 1);
  struct Case {
    xsControl* from;
    int key;
    Qt::KeyboardModifiers modifiers;
    xsControl* to;
  } cases[] = {
      {tree, Qt::Key_Tab, Qt::NoModifier, edit},      // the tab set takes no tab stop
      {edit, Qt::Key_Tab, Qt::NoModifier, tree},      // round the end
      {tree, Qt::Key_Backtab, Qt::ShiftModifier, edit},
      {edit, Qt::Key_Up, Qt::NoModifier, tree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from->name);
    SetFocus(c.from->hwnd);
    test::key(c.from->hwnd, c.key, c.modifiers);
    EXPECT_EQ(GetFocus(), c.to->hwnd);
  }
  DestroyWindow(p->hwnd);
}

// A floating pane draws its own caption: its children sit below it, a drag on it moves the pane
// or docks it, a double click on it docks it back where it was last docked; its edges size it.
TEST_F(MdiFrame, AFloatingPaneIsMovedAndDockedByItsOwnCaption) {
  xsControl* p = xsToolWndInit(0, 0, "Float", main);
  xsControlMove(p, 120, 140, 200, 150, 0);
  xsControl* inner = xsEditBoxInit(p, "inner");
  xsControlMove(inner, 0, 0, 200, 150, 0);
  inner->anchor = 15;
  ASSERT_EQ(xsToolWndCreate(p), 1);
  const HWND hwnd = p->hwnd;
  EXPECT_EQ(GetParent(hwnd), main->hwnd);  // owned by the frame, above it
  EXPECT_EQ(inner->y, dock::kCaption);
  EXPECT_EQ(inner->height, 150 - dock::kCaption);
  const std::string drawn = test::recordBackBuffer(p, [&] { dock::drawPane(tool(p)); });
  EXPECT_NE(drawn.find("Float"), std::string::npos) << drawn;
  auto screenRect = [&] {
    RECT r;
    GetWindowRect(hwnd, &r);
    return r;
  };
  // where it stands is its floating rectangle, which its host keeps of it
  auto kept = [&] {
    const xsToolWnd* t = tool(p);
    return RECT{t->floatX, t->floatY, t->floatX + t->floatWidth, t->floatY + t->floatHeight};
  };
  EXPECT_EQ(kept(), screenRect());
  // a drag on the caption over nothing moves it
  const RECT before = screenRect();
  SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(40, 8));
  SendMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(70, 28));
  SendMessage(hwnd, WM_LBUTTONUP, 0, at(70, 28));
  EXPECT_EQ(tool(p)->side, 0);
  EXPECT_EQ(screenRect().left, before.left + 30);
  EXPECT_EQ(screenRect().top, before.top + 20);
  EXPECT_EQ(kept(), screenRect());
  // its bottom-right corner sizes it, and its children follow
  const RECT moved = screenRect();
  SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(198, 148));
  SendMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(238, 168));
  SendMessage(hwnd, WM_LBUTTONUP, 0, at(238, 168));
  EXPECT_EQ(screenRect().right - screenRect().left, (moved.right - moved.left) + 40);
  EXPECT_EQ(screenRect().bottom - screenRect().top, (moved.bottom - moved.top) + 20);
  EXPECT_EQ(inner->height, 170 - dock::kCaption);
  EXPECT_EQ(kept(), screenRect());
  const RECT floating = screenRect();
  // dropped by its caption near the frame's left edge it docks there, below its caption band
  POINT drop{8, 200};
  ClientToScreen(main->hwnd, &drop);
  ScreenToClient(hwnd, &drop);
  SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(40, 8));
  SendMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(drop.x, drop.y));
  SendMessage(hwnd, WM_LBUTTONUP, 0, at(drop.x, drop.y));
  EXPECT_EQ(tool(p)->side, XS_DOCK_LEFT);
  EXPECT_EQ(inner->y, dock::kCaption);
  // a double click undocks it where it floated last; one on its own caption docks it back
  SendMessage(hwnd, WM_LBUTTONDBLCLK, 0, at(30, 8));
  EXPECT_EQ(tool(p)->side, 0);
  EXPECT_EQ(screenRect(), floating);
  SendMessage(hwnd, WM_LBUTTONDBLCLK, 0, at(30, 8));
  EXPECT_EQ(tool(p)->side, XS_DOCK_LEFT);
  DestroyWindow(hwnd);
}

TEST_F(MdiFrame, TheCloseBoxHidesAPaneAndShowingBringsItBackToItsRow) {
  xsControl* one = pane("One");
  xsControl* two = pane("Two");
  EXPECT_EQ(left->rowCount, 2);  // the second came back to the left site in a new row
  const RECT box = tool(two)->closeBox;
  SendMessage(two->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(box.left + 2, box.top + 2));
  EXPECT_EQ(tool(two)->closePressed, 1);
  SendMessage(two->hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(box.left - 20, box.top + 2));  // out: the press is off
  EXPECT_EQ(tool(two)->closePressed, 0);
  SendMessage(two->hwnd, WM_LBUTTONUP, 0, at(box.left + 2, box.top + 2));
  EXPECT_TRUE(IsWindowVisible(two->hwnd));
  SendMessage(two->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(box.left + 2, box.top + 2));
  SendMessage(two->hwnd, WM_LBUTTONUP, 0, at(box.left + 2, box.top + 2));
  EXPECT_FALSE(IsWindowVisible(two->hwnd));
  EXPECT_EQ(tool(two)->entry, nullptr);
  EXPECT_EQ(left->rowCount, 1);
  EXPECT_EQ(xsToolWndShowHide(two), 1);
  EXPECT_EQ(left->rowCount, 2);
  EXPECT_EQ(tool(two)->side, XS_DOCK_LEFT);
  // A host's own close command takes the place of the kit's.
  static int closes = 0;
  xsToolWndSetCloseHook([](xsControl*) { return ++closes; });
  SendMessage(one->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(tool(one)->closeBox.left + 2, 6));
  SendMessage(one->hwnd, WM_LBUTTONUP, 0, at(tool(one)->closeBox.left + 2, 6));
  xsToolWndSetCloseHook(nullptr);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(IsWindowVisible(one->hwnd));
}

TEST_F(MdiFrame, ARefusedInsertionDocksNothingAndTheProcessGoesOn) {
  xsControl* one = pane("One", 0);  // floating
  test::shownBoxes().clear();
  EXPECT_EQ(xsDockInsertToolWnd(left, one, nullptr, 7), 0);
  ASSERT_EQ(test::shownBoxes().size(), 1u);
  EXPECT_EQ(test::shownBoxes()[0].text, "InsetrNewRow");
  EXPECT_EQ(tool(one)->side, 0);
  EXPECT_EQ(left->rowCount, 0);
  EXPECT_EQ(xsDockInsertToolWnd(nullptr, one, nullptr, XS_DOCK_RETURN), 0);
  EXPECT_EQ(xsDockSetStyle(nullptr, 1), 0);
  DestroyWindow(one->hwnd);
}

TEST(Docks, SitesOfAFrameWithoutARecordAndTheirPanes) {
  HWND frame = CreateWindowEx(0, "XS_BLUE_CLASS", "", WS_POPUP, 0, 0, 500, 300, 0, 0, 0, nullptr);
  xsDockSites sites{frame, nullptr, nullptr, nullptr};
  ASSERT_EQ(xsDockCreateSites(&sites), 1);
  EXPECT_EQ(sites.left->side, XS_DOCK_LEFT);
  EXPECT_EQ(sites.bottom->ctl.y, 300);
  // A pane without an owner frame uses these sites.
  xsControl* pane = xsToolWndInit(frame, 2, "Alone", nullptr);
  xsControlMove(pane, 0, 0, 100, 100, 0);
  ASSERT_EQ(xsToolWndCreate(pane), 1);
  xsDockSite* found[3];
  dock::sitesFor(as<xsToolWnd>(pane), found);
  EXPECT_EQ(found[2], sites.bottom);
  EXPECT_EQ(xsDockInsertToolWnd(sites.bottom, pane, nullptr, XS_DOCK_RETURN), 1);
  EXPECT_EQ(sites.bottom->thickness, 150);
  EXPECT_EQ(as<xsToolWnd>(pane)->closeBox, (RECT{4, 3, 14, 13}));  // a side caption
  DestroyWindow(frame);
  EXPECT_EQ(sites.left, nullptr);  // the sites went with their frame
  EXPECT_EQ(sites.bottom, nullptr);
}

}  // namespace
}  // namespace zorv::kit
