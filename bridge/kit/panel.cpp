// Panels: containers drawn off screen whose children follow their anchors, with splitter bars
// that the user drags; the drag frame is inverted in and out on the screen's context, and on the
// drop the children above the bar grow while those below move and shrink.
#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace {

// Runs a panel as a record that is set up first and given its window and back buffer later. Its
// splitter bars work as a small state machine fed by the mouse: hovering picks the current bar and
// takes the capture, a press shows the frame, moves shift it, and the release turns its last place
// into new child sizes. The capture state, current bar and drag rectangle in the record carry the
// drag between handlers. Drawing goes to the back buffer, which painting copies to the window.
constexpr const char* kPanelClass = "WinXPanelWndClass";
constexpr int kEdgeMargin = 25;

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// PATINVERT is an exclusive or, so a second call with the same rectangle wipes the frame off
// again. The drag fields must not change between the call that shows a frame and the one that
// removes it.
void panelInvertFrame(xsPanel* p) {
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  PatBlt(screen, p->dragX, p->dragY, p->dragWidth, p->dragHeight, PATINVERT);
  ReleaseDC(0, screen);
}

void releaseCapture(xsPanel* p) {
  if (!p->capture.active) return;
  ReleaseCapture();
  p->capture.active = 0;
  SetCursor(p->capture.savedCursor);
}

// A bar spans the panel, so a horizontal one is stretched by the change in width and a vertical
// one by the change in height, while its position and thickness stay.
int panelSize(xsControl* c) {
  auto* p = as<xsPanel>(c);
  const POINT change = followClientSize(c);
  const int dx = change.x, dy = change.y;
  for (int i = 0; i < p->splitterCount; ++i) {
    xsSplitter* s = p->splitters[i];
    if (s->horizontal) s->right += dx;
    else s->bottom += dy;
  }
  if (!c->updateLock) xsPanelDraw(c, 0);
  if (c->childCount) xsControlLayout(c->children, c->childCount, dx, dy);
  return 1;
}

// Where bars overlap, the one added first wins.
xsSplitter* splitterAt(xsPanel* p, int x, int y) {
  for (int i = 0; i < p->splitterCount; ++i) {
    xsSplitter* s = p->splitters[i];
    if (xsPointInRect(x, y, s->left, s->top, s->right, s->bottom)) return s;
  }
  return nullptr;
}

int panelLeftDown(xsControl* c, int, int) {
  auto* p = as<xsPanel>(c);
  xsSplitter* s = p->current;
  // The bar was picked and the capture taken while hovering, so a press elsewhere on the panel
  // starts no drag.
  if (!s || !p->capture.active) return 1;
  POINT origin{s->left, s->top};
  ClientToScreen(c->hwnd, &origin);
  p->dragX = origin.x;
  p->dragY = origin.y;
  // A horizontal bar starts at left 0, so its right edge is also its length; the same goes for the
  // bottom of a vertical one.
  p->dragWidth = s->horizontal ? s->right : s->right - s->left;
  p->dragHeight = s->horizontal ? s->bottom - s->top : s->bottom;
  panelInvertFrame(p);
  p->capture.frameShown = 1;
  return 1;
}

int panelMouseMove(xsControl* c, int x, int y) {
  auto* p = as<xsPanel>(c);
  if (c->leftButton) {
    // Only a drag that started on a splitter moves a frame.
    if (!p->capture.active || !p->capture.frameShown || !p->current) return 1;
    // Wipes the frame before dragX or dragY changes; the second call draws it at the new place.
    panelInvertFrame(p);
    POINT at{x, y};
    ClientToScreen(c->hwnd, &at);
    RECT bounds;
    GetWindowRect(c->parentHwnd ? c->parentHwnd : c->hwnd, &bounds);
    // With bounds from 100 to 500 on the screen, the frame stays between 125 and 475.
    if (p->current->horizontal) p->dragY = clamp(at.y, bounds.top + kEdgeMargin, bounds.bottom - kEdgeMargin);
    else p->dragX = clamp(at.x, bounds.left + kEdgeMargin, bounds.right - kEdgeMargin);
    panelInvertFrame(p);
    return 1;
  }
  if (!p->splitterCount) return 1;
  p->current = splitterAt(p, x, y);
  // Capturing on hover lets the panel see the move that takes the pointer off the bar, even onto a
  // child window, and put the cursor back.
  if (!p->capture.active && p->current) {
    SetCapture(c->hwnd);
    p->capture.active = 1;
    p->capture.savedCursor = SetCursor(p->current->horizontal ? resources().sizeNS : resources().sizeWE);
  } else if (p->capture.active && !p->current) {
    releaseCapture(p);
  }
  return 1;
}

// Moves the child windows on either side of a splitter moved by `diff` from `old`.
void moveChildren(xsControl* c, bool horizontal, int old, int diff) {
  for (HWND h = GetWindow(c->hwnd, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    xsControl* child = recordOf(h);
    if (!child) continue;
    int& position = horizontal ? child->y : child->x;
    int& extent = horizontal ? child->height : child->width;
    // For a bar dragged from 100 to 130, a child at 0 of size 100 grows to 130, while one at 104
    // of size 196 goes to 134 with size 166, so its far edge stays at 300.
    if (position <= old) {
      extent += diff;
    } else {
      position += diff;
      extent -= diff;
    }
    if (extent < 0) extent = 0;  // a bar dragged past a child leaves it empty, never negative
    MoveWindow(h, child->x, child->y, child->width, child->height, FALSE);
  }
}

int panelLeftUp(xsControl* c, int, int) {
  auto* p = as<xsPanel>(c);
  xsSplitter* s = p->current;
  if (!p->capture.frameShown || !s) return 1;
  panelInvertFrame(p);
  p->capture.frameShown = 0;
  POINT at{p->dragX, p->dragY};
  // The frame is kept in screen coordinates, but bars and children are placed in the panel's
  // client area.
  ScreenToClient(c->hwnd, &at);
  const int moved = s->horizontal ? at.y : at.x;
  const int old = s->horizontal ? s->top : s->left;
  if (moved != old) {
    const int diff = moved - old;
    moveChildren(c, s->horizontal != 0, old, diff);
    if (s->horizontal) {
      s->top += diff;
      s->bottom += diff;
    } else {
      s->left += diff;
      s->right += diff;
    }
  }
  releaseCapture(p);
  p->dragX = p->dragY = p->dragWidth = p->dragHeight = 0;
  p->current = nullptr;
  InvalidateRect(c->hwnd, nullptr, FALSE);
  return 1;
}

}  // namespace

namespace zorv::kit {

bool panelStartup() {
  PanelLook& look = resources().panel;
  look.frame = 0xA0A0A0;
  // Colours are in 0x00BBGGRR order: this one is red 0xEF, green 0xF7, blue 0xFD.
  look.fill = 0xFDF7EF;
  look.pen = CreatePen(PS_SOLID, 1, look.frame);
  look.brush = CreateSolidBrush(look.fill);
  return registerKitClass(kPanelClass, 0, controlWndProc, HBRUSH(COLOR_BTNFACE + 1), LoadCursor(0, IDC_ARROW));
}

void panelShutdown() {
  PanelLook& look = resources().panel;
  DeleteObject(look.pen);
  DeleteObject(look.brush);
  look = PanelLook{};
  UnregisterClass(kPanelClass, 0);
}

}  // namespace zorv::kit

// Makes the record and its handlers but no window; xsPanelCreate does that later.
XSKIT_API xsControl* xsPanelInit(xsControl* parent, const char* name) {
  auto* p = make<xsPanel>();
  xsControl* c = &p->ctl;
  c->visible = 1;
  c->enabled = 1;
  c->anchor = 3;
  c->kind = XS_KIND_PANEL;
  p->framed = 1;
  c->name = copyText(name ? name : "Panel1");
  c->backBuffer = make<xsBackBuffer>();
  c->create = xsPanelCreate;
  c->destroy = xsPanelDestroy;
  c->paint = xsBackBufferPaint;
  c->size = panelSize;
  c->leftDown = panelLeftDown;
  c->mouseMove = panelMouseMove;
  c->leftUp = panelLeftUp;
  joinParent(c, parent);
  return c;
}

XSKIT_API int xsPanelCreate(xsControl* panel) {
  if (!panel) return 0;
  if (panel->hwnd && IsWindow(panel->hwnd)) return 1;
  if (!createControlWindow(panel, 0, kPanelClass, WS_CLIPSIBLINGS | WS_CLIPCHILDREN)) return 0;
  // The back buffer must come before panelSize, whose drawing would otherwise find no target and
  // be skipped.
  makeBackBuffer(panel);
  panelSize(panel);
  return 1;
}

XSKIT_API int xsPanelDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  auto* p = as<xsPanel>(*address);
  for (int i = 0; i < p->splitterCount; ++i) release(p->splitters[i]);
  release(p->splitters);
  release(p);
  *address = nullptr;
  return 1;
}

// Returns the new number of bars, so the first one added gives 1. A horizontal bar at y 100 with
// thickness 4 covers 100 to 104 across the panel's present width.
XSKIT_API int xsPanelAddSplitter(xsControl* panel, int x, int y, int thickness, int horizontal) {
  if (!panel) return 0;
  auto* p = as<xsPanel>(panel);
  auto* s = make<xsSplitter>();
  if (horizontal) *s = xsSplitter{1, 0, y, panel->width, y + thickness, {}};
  else *s = xsSplitter{0, x, 0, x + thickness, panel->height, {}};
  size_t old = size_t(p->splitterCount) * sizeof(xsSplitter*);
  p->splitters = static_cast<xsSplitter**>(reallocate(p->splitters, old, old + sizeof(xsSplitter*)));
  p->splitters[p->splitterCount++] = s;
  return p->splitterCount;
}

XSKIT_API int xsPanelDraw(xsControl* panel, HDC dc) {
  if (!panel) return 0;
  if (panel->updateLock) return 1;
  // Without a given context the back buffer is used; having neither counts as success, with
  // nothing drawn.
  HDC target = dc ? dc : panel->backBuffer ? panel->backBuffer->memoryDc : 0;
  if (!target) return 1;
  const PanelLook& look = resources().panel;
  HGDIOBJ oldPen = SelectObject(target, look.pen);
  HGDIOBJ oldBrush = SelectObject(target, look.brush);
  if (as<xsPanel>(panel)->framed) {
    Rectangle(target, 0, 0, panel->width, panel->height);
  } else {
    RECT all{0, 0, panel->width, panel->height};
    FillRect(target, &all, look.brush);
  }
  // The shared pen and brush must be out of the context before panelShutdown deletes them.
  SelectObject(target, oldBrush);
  SelectObject(target, oldPen);
  RECT all{0, 0, panel->width, panel->height};
  if (panel->hwnd) InvalidateRect(panel->hwnd, &all, FALSE);
  return 1;
}

XSKIT_API int xsBackBufferPaint(xsControl* control, HDC dc) {
  if (!control || !control->backBuffer) return 0;
  BitBlt(dc, 0, 0, control->width, control->height, control->backBuffer->memoryDc, 0, 0, SRCCOPY);
  return 1;
}
