// Tool windows: panes that live docked in a site's rows under an 18-pixel caption with a close
// box, or float as small top-level tool windows. The caption drags a pane between the sites and
// the floating state with a frame inverted on the screen; double clicks undock and dock back.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bridge/kit/dockcore.h"
#include "platform/ui/keys.h"

using namespace zorv::kit;
using namespace zorv::kit::dock;

namespace {

constexpr const char* kToolClass = "WinXToolWndClass";
// Distances in pixels: how near the edge of a row or site a drop opens a new row, how far outside
// a site it still counts, and the size of the mark drawn for a drop.
constexpr int kNewRowZone = 20, kBeyondSite = 50, kMark = 40;

struct ToolStyle {
  COLORREF dark, light, grip, caption, pressed;
  HPEN darkPen, lightPen, gripPen;
  HBRUSH captionBrush, pressedBrush;
};
// The index is the pane's style, 0 or 1. toolWindowStartup makes the pens and brushes, and the
// panes share them.
ToolStyle styles[2];
HFONT captionFont = 0;
// Called in place of xsToolWndShowHide when a close box is clicked. There is one hook for the
// panes together, not one for each.
int (*closeHook)(xsControl*) = nullptr;
std::vector<xsToolWnd*> livePanes;  // to tell them when their owner frame goes

// The one drag that can run at a time.
struct Drag {
  bool active = false;
  xsToolWnd* pane = nullptr;
  POINT start, now;
  RECT rect;            // the pane's rectangle on the screen as dragged
  int kind = 0;         // 0 none, 1 new row, 2 join a row
  xsDockSite* target = nullptr;
  int drawnKind = 0;    // what is on the screen now, to take it off again
  RECT drawn;
  POINT drawnAt;
  HWND focusBefore = 0;  // where the keys went before the drag took them
};
Drag drag;

// A style other than 1 falls back to the first set, so the index stays inside the array.
const ToolStyle& toolWndStyleOf(const xsToolWnd* p) { return styles[p->style == 1 ? 1 : 0]; }

// --- Caption and drawing ---

// Where the caption band lies: along the left edge in the bottom site, at the top elsewhere. A
// floating pane draws its own: the window layer cannot hand on a drag or a double click on a
// caption the desktop's window manager draws.
POINT captionOffset(int side) {
  if (side == XS_DOCK_BOTTOM) return POINT{kCaption, 0};
  return POINT{0, kCaption};
}

// The children make room for a caption band that moved from `from` to `to`: they move with it
// and give up (or take back) its room as their anchors say.
void moveCaption(xsControl* c, POINT from, POINT to) {
  // From the bottom site to the left one the band goes from (18, 0) to (0, 18). Children then move
  // 18 left and 18 down, and the layout is told of 18 more in width and 18 less in height.
  const int dx = to.x - from.x, dy = to.y - from.y;
  if ((!dx && !dy) || !c->childCount) return;
  for (int i = 0; i < c->childCount; ++i)
    if (xsControl* child = c->children[i]) child->x += dx, child->y += dy;
  xsControlLayout(c->children, c->childCount, -dx, -dy);
  for (int i = 0; i < c->childCount; ++i) {
    xsControl* child = c->children[i];
    if (child && child->hwnd && child->anchor > 15)  // not laid out above
      MoveWindow(child->hwnd, child->x, child->y, child->width, child->height, TRUE);
  }
}

// Has to run again after each change of width or side, because the box hangs on the right edge in
// the side sites: a pane 200 wide has it from x 185 to 195. A floating pane gets an empty
// rectangle, which no point can hit.
void placeCloseBox(xsToolWnd* p) {
  const int w = p->ctl.width;
  if (p->side == XS_DOCK_LEFT || p->side == XS_DOCK_RIGHT) p->closeBox = RECT{w - 15, 4, w - 5, 14};
  else if (p->side == XS_DOCK_BOTTOM) p->closeBox = RECT{4, 3, 14, 13};
  else p->closeBox = RECT{};
}

bool inCaption(const xsToolWnd* p, int x, int y) {
  if (p->side == XS_DOCK_BOTTOM) return x >= 0 && x < kCaption;
  return y >= 0 && y < kCaption;
}

// A floating pane is sized by its right and bottom edges: 1 right, 2 bottom, 3 the corner.
constexpr int kSizingEdge = 5, kFloatingMinimum = 60;
// The two edges combine as bits, so in a pane of 200 by 150 the point (196, 147) gives 1 | 2 = 3.
// Docked panes give 0, since they are not sized by their own edges.
int sizingEdgeAt(const xsToolWnd* p, int x, int y) {
  if (p->side) return 0;
  return (x >= p->ctl.width - kSizingEdge ? 1 : 0) | (y >= p->ctl.height - kSizingEdge ? 2 : 0);
}

// Draws the frame and caption into the given DC. The floating look returns early because it has a
// title text but no grip lines and no close box.
void drawInto(xsToolWnd* p, HDC dc) {
  const ToolStyle& s = toolWndStyleOf(p);
  const int w = p->ctl.width, h = p->ctl.height;
  RECT all{0, 0, w, h};
  FillRect(dc, &all, s.captionBrush);
  HGDIOBJ oldPen = SelectObject(dc, s.darkPen);
  if (!p->side) {  // floating: a frame, and the caption with its text above the children
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, w, h);
    SelectObject(dc, s.lightPen);
    Rectangle(dc, 1, 1, w - 1, h - 1);
    SelectObject(dc, s.gripPen);
    MoveToEx(dc, 2, kCaption - 1, nullptr);
    LineTo(dc, w - 2, kCaption - 1);
    SelectObject(dc, oldBrush);
    HGDIOBJ oldFont = SelectObject(dc, captionFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0x000000);
    RECT text{6, 2, w - 6, kCaption - 2};
    DrawText(dc, p->caption ? p->caption : "", -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    return;
  }
  MoveToEx(dc, 0, h - 1, nullptr);
  LineTo(dc, 0, 0);
  LineTo(dc, w, 0);
  SelectObject(dc, s.lightPen);
  MoveToEx(dc, 1, h - 2, nullptr);
  LineTo(dc, w - 2, h - 2);
  LineTo(dc, w - 2, 0);
  SelectObject(dc, s.gripPen);
  const bool top = p->side != XS_DOCK_BOTTOM;
  // Two grip lines run along the caption, lying across the top or standing in the left band. The
  // std::max keeps a line from running backwards in a very small pane: at width 22 it would
  // otherwise end at 2, left of its start at 6.
  for (int k : {7, 11}) {
    if (top) {
      MoveToEx(dc, 6, k, nullptr);
      LineTo(dc, std::max(w - 20, 6), k);
    } else {
      MoveToEx(dc, k, kCaption + 2, nullptr);
      LineTo(dc, k, std::max(h - 6, kCaption + 2));
    }
  }
  const RECT& box = p->closeBox;
  SelectObject(dc, s.darkPen);
  HGDIOBJ oldBrush = SelectObject(dc, p->closePressed ? s.pressedBrush : s.captionBrush);
  Rectangle(dc, box.left, box.top, box.right, box.bottom);
  MoveToEx(dc, box.left, box.top, nullptr);
  // LineTo does not draw its end point, so the strokes of the cross stop just short of the box's
  // corners.
  LineTo(dc, box.right - 1, box.bottom - 1);
  MoveToEx(dc, box.right - 1, box.top, nullptr);
  LineTo(dc, box.left, box.bottom - 1);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

// --- Drag frame on the screen ---

void invertRect(HDC dc, int left, int top, int right, int bottom) {
  if (right > left && bottom > top) PatBlt(dc, left, top, right - left, bottom - top, PATINVERT);
}

// The side bars begin below the top bar and end above the bottom one. If they overlapped, the
// corners would be inverted twice and vanish.
void invertOutline(HDC dc, const RECT& r, int thickness) {
  invertRect(dc, r.left, r.top, r.right, r.top + thickness);
  invertRect(dc, r.left, r.bottom - thickness, r.right, r.bottom);
  invertRect(dc, r.left, r.top + thickness, r.left + thickness, r.bottom - thickness);
  invertRect(dc, r.right - thickness, r.top + thickness, r.right, r.bottom - thickness);
}

RECT screenRectOf(HWND hwnd) {
  // Starts out empty, so a window that cannot be asked gives a zero rectangle and not random
  // values.
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

// Where a floating pane stands is its floating rectangle, kept as the user moves and sizes it:
// a host saves it from there, also for a pane that never docks.
void keepFloatingRect(xsToolWnd* p) {
  const HWND hwnd = p->ctl.hwnd;
  // A docked pane or a child window has its place from the site, and recording that would
  // overwrite the last real floating position.
  if (p->side || !hwnd || (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) return;
  const RECT r = screenRectOf(hwnd);
  p->floatX = r.left, p->floatY = r.top;
  p->floatWidth = r.right - r.left, p->floatHeight = r.bottom - r.top;
}

// Draws or removes the drag frame: a band across the site for a new row, a small square for
// joining a row, otherwise the pane's outline. Removing it takes a second call with exactly the
// same values.
void toolWndInvertFrame(int kind, const RECT& rect, POINT at, xsDockSite* site) {
  HDC screen = GetDC(0);
  HBRUSH brush = CreateSolidBrush(0x808080);
  // Mid grey flips the top bit of each colour channel, so black turns to 0x80 and white to 0x7F;
  // the frame stands out on both.
  HGDIOBJ old = SelectObject(screen, brush);
  if (kind == 1 && site) {
    const RECT s = screenRectOf(site->ctl.hwnd);
    // The band is centred on the pointer, kMark wide: with the pointer at x 300 it covers 280 to
    // 320 over the full height of a side site.
    const RECT band = site->side == XS_DOCK_BOTTOM ? RECT{s.left, at.y - kMark / 2, s.right, at.y + kMark / 2}
                                                   : RECT{at.x - kMark / 2, s.top, at.x + kMark / 2, s.bottom};
    invertOutline(screen, band, 2);
  } else if (kind == 2) {
    invertOutline(screen, RECT{at.x, at.y, at.x + kMark, at.y + kMark}, 1);
  } else {
    invertOutline(screen, rect, 4);
  }
  SelectObject(screen, old);
  DeleteObject(brush);
  ReleaseDC(0, screen);
}

// Keeps a copy of what was drawn, because the drag's own fields change before the frame has to be
// removed.
void showFrame() {
  toolWndInvertFrame(drag.kind, drag.rect, drag.now, drag.target);
  drag.drawnKind = drag.kind;
  drag.drawn = drag.rect;
  drag.drawnAt = drag.now;
}

// The site is passed in since the record keeps no copy of it. The caller has to hand over the site
// the frame was drawn with, before findTarget replaces it.
void hideFrame(xsDockSite* drawnSite) { toolWndInvertFrame(drag.drawnKind, drag.drawn, drag.drawnAt, drawnSite); }

// The site and kind of drop under a screen point.
void findTarget(xsToolWnd* p, POINT at, xsDockSite** site, int* kind) {
  *site = nullptr;
  *kind = 0;
  // Two passes: first the rows of the visible sites under the pointer, then the zones along the
  // sites' edges. A row that is hit wins over an edge zone. The second pass does not ask for
  // visibility, so a hidden site can still receive a pane.
  xsDockSite* sites[3];
  sitesFor(p, sites);
  for (xsDockSite* s : sites) {
    if (!s || !s->ctl.hwnd || !s->ctl.visible) continue;
    const RECT r = screenRectOf(s->ctl.hwnd);
    if (!PtInRect(&r, at)) continue;
    for (xsDockRow* row = s->firstRow; row; row = row->next) {
      // Row rectangles are in the site's client coordinates while the pointer is in screen
      // coordinates, hence the conversion of both corners.
      POINT a{row->rect.left, row->rect.top}, b{row->rect.right, row->rect.bottom};
      ClientToScreen(s->ctl.hwnd, &a);
      ClientToScreen(s->ctl.hwnd, &b);
      const RECT rowRect{a.x, a.y, b.x, b.y};
      if (!PtInRect(&rowRect, at)) continue;
      const bool across = s->side != XS_DOCK_BOTTOM;
      const int lo = across ? rowRect.left : rowRect.top, hi = across ? rowRect.right : rowRect.bottom;
      // Rows stand side by side in the left and right sites and are stacked in the bottom one, so
      // the distance is measured along x or y. For a row from 200 to 400, a drop at 215 or 385
      // makes a new row, and one at 300 joins it.
      const int v = across ? at.x : at.y;
      *site = s;
      *kind = v - lo <= kNewRowZone || hi - v <= kNewRowZone ? 1 : 2;
      return;
    }
  }
  for (xsDockSite* s : sites) {
    if (!s || !s->ctl.hwnd) continue;
    const RECT r = screenRectOf(s->ctl.hwnd);
    bool near = false;
    // Each zone covers a strip inside the outer edge and a wider one beyond the inner edge. A left
    // site from x 0 to 100 answers for 0 to 20 and 100 to 150; with no width at all it still
    // answers for 0 to 50.
    switch (s->side) {
      case XS_DOCK_LEFT:
        near = at.y >= r.top && at.y <= r.bottom &&
               ((at.x >= r.left && at.x <= r.left + kNewRowZone) || (at.x >= r.right && at.x <= r.right + kBeyondSite));
        break;
      case XS_DOCK_RIGHT:
        near = at.y >= r.top && at.y <= r.bottom &&
               ((at.x >= r.left - kBeyondSite && at.x <= r.left) || (at.x >= r.right - kNewRowZone && at.x <= r.right));
        break;
      case XS_DOCK_BOTTOM:
        near = at.x >= r.left && at.x <= r.right &&
               ((at.y >= r.top - kBeyondSite && at.y <= r.top) || (at.y >= r.bottom - kNewRowZone && at.y <= r.bottom));
        break;
      default: break;
    }
    if (near) {
      *site = s;
      *kind = 1;
      return;
    }
  }
}

void beginDrag(xsToolWnd* p, POINT at) {
  // A second drag would overwrite the record while the first frame is still inverted on the
  // screen. A locked pane cannot be dragged at all.
  if (drag.active || p->locked) return;
  drag = Drag{};
  drag.active = true;
  drag.pane = p;
  drag.start = drag.now = at;
  drag.rect = screenRectOf(p->ctl.hwnd);
  // The keys go to the focus, not to the capture: the pane takes them so that Escape reaches it.
  drag.focusBefore = GetFocus();
  if (drag.focusBefore != p->ctl.hwnd) SetFocus(p->ctl.hwnd);
  SetCapture(p->ctl.hwnd);
  // The first frame has to be drawn here, because dragTo begins by removing one.
  showFrame();
}

void dragTo(POINT at) {
  xsDockSite* drawnSite = drag.target;
  // The old frame is removed before anything in the record changes; the new one goes up only after
  // the target is known.
  hideFrame(drawnSite);
  drag.now = at;
  // The window itself stays put while dragging, so the frame is its rectangle plus the whole
  // distance from the start, not the last step. From start (100, 100) to (130, 90), a pane at (50,
  // 80) shows its frame at (80, 70).
  RECT r = screenRectOf(drag.pane->ctl.hwnd);
  OffsetRect(&r, at.x - drag.start.x, at.y - drag.start.y);
  drag.rect = r;
  findTarget(drag.pane, at, &drag.target, &drag.kind);
  showFrame();
}

// Ends the drag, and with drop set also carries it out. Escape and the loss of the capture pass
// false, which takes the frame away and leaves the pane where it was.
void endDrag(bool drop) {
  if (!drag.active) return;
  hideFrame(drag.target);
  Drag done = drag;
  // The record is emptied before the capture is released. ReleaseCapture sends WM_CAPTURECHANGED,
  // whose handler would otherwise call endDrag again and invert the frame a second time.
  drag = Drag{};
  xsToolWnd* p = done.pane;
  if (GetCapture() == p->ctl.hwnd) ReleaseCapture();
  const HWND focus = GetFocus();
  // The focus goes back only if the pane still has it or nobody does; a window that took it
  // meanwhile keeps it.
  if ((!focus || focus == p->ctl.hwnd) && done.focusBefore && IsWindow(done.focusBefore)) SetFocus(done.focusBefore);
  // A pointer that moved no more than a pixel either way made a click, not a drag.
  if (!drop || (std::abs(done.now.x - done.start.x) <= 1 && std::abs(done.now.y - done.start.y) <= 1)) return;
  // There are three outcomes: a target site docks the pane there, leaving the current one first;
  // no target undocks a docked pane; and a pane that was already floating simply moves to where
  // the frame stood.
  xsDockSite* current = siteOfSide(p, p->side);
  if (done.target) {
    if (p->entry && done.target == current) return;  // already docked there
    if (p->entry && current) xsDockRemoveToolWnd(current, &p->ctl, 0);
    xsDockInsertToolWnd(done.target, &p->ctl, &done.now, done.kind == 1 ? XS_DOCK_NEW_ROW : XS_DOCK_JOIN_ROW);
  } else if (p->entry && current) {
    xsDockRemoveToolWnd(current, &p->ctl, 1);
  } else if (!p->side) {
    MoveWindow(p->ctl.hwnd, done.rect.left, done.rect.top, done.rect.right - done.rect.left,
               done.rect.bottom - done.rect.top, TRUE);
    keepFloatingRect(p);
  }
}

// --- Window procedure ---

POINT screenPoint(HWND hwnd, LPARAM l) {
  // The coordinates are read as signed, since with the capture held the pointer may be left of or
  // above the pane.
  POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  ClientToScreen(hwnd, &p);
  return p;
}

// A floating pane being sized by an edge: one at a time.
struct Sizing {
  xsToolWnd* pane = nullptr;
  int edge = 0;
  POINT start;
  RECT startRect;
};
// Filled by WM_LBUTTONDOWN and emptied when the button comes up, the capture is lost or the pane
// is destroyed. sizing.pane is null while nothing is being sized.
Sizing sizing;

void sizeTo(POINT at) {
  // Works from the rectangle at the start and not the current one, so the minimum does not shift
  // the edge against the pointer. With edges 0 to 200 grabbed at 198, a pointer at 20 gives 60,
  // and going back to 150 gives 152.
  RECT r = sizing.startRect;
  if (sizing.edge & 1) r.right = std::max(r.left + kFloatingMinimum, r.right + at.x - sizing.start.x);
  if (sizing.edge & 2) r.bottom = std::max(r.top + kFloatingMinimum, r.bottom + at.y - sizing.start.y);
  MoveWindow(sizing.pane->ctl.hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  keepFloatingRect(sizing.pane);
}

void sizingCursor(int edge) {
  if (edge) SetCursor(edge == 1 ? resources().sizeWE : edge == 2 ? resources().sizeNS : LoadCursor(0, IDC_SIZENWSE));
}

void pressClose(xsToolWnd* p, bool pressed) {
  // Called on mouse moves, so it redraws only when the look really changes.
  if (p->closePressed == int(pressed)) return;
  p->closePressed = pressed ? 1 : 0;
  drawPane(p);
}

LRESULT toolProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  xsControl* c = recordOf(hwnd);
  if (!c) return DefWindowProc(hwnd, m, w, l);
  xsToolWnd* p = toolOf(c);
  // These hold a position only for the mouse messages; other messages use l for something else.
  const int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
  switch (m) {
    case WM_SIZE: {
      // The children are laid out by the change in size, so followClientSize has to report it
      // first. The close box is placed before the drawing that uses it.
      const POINT change = followClientSize(c);
      placeCloseBox(p);
      if (c->childCount) xsControlLayout(c->children, c->childCount, change.x, change.y);
      drawPane(p);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    // Closing only hides the pane. Its window and record stay, so xsToolWndShowHide can bring it
    // back.
    case WM_CLOSE: ShowWindow(hwnd, SW_HIDE); return 0;
    case WM_SHOWWINDOW: c->visible = w ? 1 : 0; return 0;
    case WM_LBUTTONDOWN:
      // The order of the tests matters: the close box lies inside the caption, and the right edge
      // of a floating pane crosses it. Testing the caption first would start a drag in both
      // places.
      if (p->side && PtInRect(&p->closeBox, POINT{x, y})) {
        SetCapture(hwnd);
        pressClose(p, true);
      } else if (const int edge = sizingEdgeAt(p, x, y); edge && !p->locked) {
        sizing = Sizing{p, edge, screenPoint(hwnd, l), screenRectOf(hwnd)};
        SetCapture(hwnd);
        sizingCursor(edge);
      } else if (inCaption(p, x, y)) {
        beginDrag(p, screenPoint(hwnd, l));
      }
      return 0;
    case WM_MOUSEMOVE:
      if (sizing.pane == p) {
        sizeTo(screenPoint(hwnd, l));
        sizingCursor(sizing.edge);
      } else if (drag.active && drag.pane == p) {
        dragTo(screenPoint(hwnd, l));
      } else if (GetCapture() == hwnd && p->side) {
        const bool inside = PtInRect(&p->closeBox, POINT{x, y});
        // On a locked pane the press lasts until the button comes up and only its look follows the
        // pointer. Otherwise leaving the box ends the press, and coming back does not renew it.
        if (p->locked) {
          pressClose(p, inside);  // the look follows the pointer
        } else if (!inside && p->closePressed) {
          pressClose(p, false);
          ReleaseCapture();
        }
      }
      return controlWndProc(hwnd, m, w, l);
    case WM_LBUTTONUP:
      if (sizing.pane == p) {
        sizeTo(screenPoint(hwnd, l));
        // Emptied before the capture is released, so the WM_CAPTURECHANGED that follows finds no
        // sizing to end.
        sizing = Sizing{};
        if (GetCapture() == hwnd) ReleaseCapture();
      } else if (drag.active && drag.pane == p) {
        dragTo(screenPoint(hwnd, l));  // the target where the button came up
        endDrag(true);
      } else if (p->closePressed) {
        // The box is drawn as released and the capture given back before the hook runs, because
        // the hook may hide the pane. The click counts only if the button came up inside the box.
        pressClose(p, false);
        if (GetCapture() == hwnd) ReleaseCapture();
        if (PtInRect(&p->closeBox, POINT{x, y})) (closeHook ? closeHook : xsToolWndShowHide)(c);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // l names the window that gains the capture. The pane taking its own capture again is not a
      // loss and does not end the drag.
      if (drag.active && drag.pane == p && l != LPARAM(hwnd)) endDrag(false);
      if (sizing.pane == p && l != LPARAM(hwnd)) sizing = Sizing{};
      return 0;
    case WM_KEYDOWN:
      if (drag.active && drag.pane == p && w == WPARAM(zorv::ui::vk::Escape)) {
        endDrag(false);
        return 0;
      }
      return controlWndProc(hwnd, m, w, l);
    case WM_LBUTTONDBLCLK:
      // A double click on a docked pane makes it float. On the caption of a floating one it goes
      // back to the side it was last docked at, if there was one.
      if (p->side && p->entry && !p->locked) xsDockRemoveToolWnd(siteOfSide(p, p->side), c, 1);
      else if (!p->side && inCaption(p, x, y) && !p->locked && p->lastSide)  // back where it was docked
        xsDockInsertToolWnd(siteOfSide(p, p->lastSide), c, nullptr, XS_DOCK_RETURN);
      return 0;
    case WM_NCLBUTTONDBLCLK:
      if (!p->side && !p->locked && p->lastSide)
        xsDockInsertToolWnd(siteOfSide(p, p->lastSide), c, nullptr, XS_DOCK_RETURN);
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off before the
      // comparison.
      if ((w & 0xFFF0) == SC_MOVE && !p->side && !drag.active) {
        POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        // Without a position in l, as when the command comes from the keyboard, the drag starts
        // from where the pointer is.
        if (!l) GetCursorPos(&at);
        beginDrag(p, at);
        return 0;
      }
      return DefWindowProc(hwnd, m, w, l);
    default: return controlWndProc(hwnd, m, w, l);
  }
}

// Installed as the record's destroy function. It takes the address of the caller's pointer so that
// it can set it to null, and returns 0 if there is nothing to destroy.
int destroyPane(xsControl** address) {
  if (!address || !*address) return 0;
  xsToolWnd* p = toolOf(*address);
  // The drag, the sizing, the row and the list may each still point at this pane. They have to let
  // go before the record is released.
  if (drag.pane == p) drag = Drag{};
  if (sizing.pane == p) sizing = Sizing{};
  if (p->entry) takeOutOfRow(p);
  std::erase(livePanes, p);
  release(p->caption);
  release(p->ctl.name);
  freeBackBuffer(&p->ctl);
  release(p);
  *address = nullptr;
  return 1;
}

}  // namespace

namespace zorv::kit::dock {

void setSide(xsToolWnd* p, int side) {
  // Comes before the new side is stored, because p->side still tells where the old band lay. The
  // close box and the drawing need the new side and so come after.
  moveCaption(&p->ctl, captionOffset(p->side), captionOffset(side));
  p->side = side;
  placeCloseBox(p);
  drawPane(p);
}

// Clears the pointers back to a frame that is going away, both in the live panes and, if the frame
// is a form, in its three sites. The form's own site pointers are cleared too.
void forgetFrame(xsControl* frame) {
  for (xsToolWnd* p : livePanes)
    if (p->ctl.ownerForm == frame) p->ctl.ownerForm = nullptr;
  if (!frame->isForm) return;
  auto* f = as<xsForm>(frame);
  for (xsControl** slot : {&f->dockLeft, &f->dockRight, &f->dockBottom}) {
    if (*slot) (*slot)->ownerForm = nullptr;
    *slot = nullptr;
  }
}

void drawPane(xsToolWnd* p) {
  xsControl* c = &p->ctl;
  // A pane without its window yet has no memory DC, so calls made early do nothing;
  // xsToolWndCreate draws it at the end.
  if (!c->backBuffer || !c->backBuffer->memoryDc) return;
  drawInto(p, c->backBuffer->memoryDc);
  // Nothing is drawn on the window here: it is only marked for repainting, without erasing, and
  // the finished picture follows with WM_PAINT.
  if (c->hwnd) InvalidateRect(c->hwnd, nullptr, FALSE);
}

}  // namespace zorv::kit::dock

namespace zorv::kit {

bool toolWindowStartup() {
  // One row per style, its columns in the order dark, light, grip, caption, pressed, as the loop
  // below reads them.
  const COLORREF values[2][5] = {{0x808080, 0xFFFFFF, 0xA0A0A0, 0xD8E9EC, 0xF0F0F0},
                                 {0xFF2828, 0x00FF00, 0xFF2828, 0xFFE7CE, 0xFFF0F0}};
  for (int i = 0; i < 2; ++i) {
    ToolStyle& s = styles[i];
    s.dark = values[i][0], s.light = values[i][1], s.grip = values[i][2];
    s.caption = values[i][3], s.pressed = values[i][4];
    s.darkPen = CreatePen(PS_SOLID, 1, s.dark);
    s.lightPen = CreatePen(PS_SOLID, 1, s.light);
    s.gripPen = CreatePen(PS_SOLID, 1, s.grip);
    s.captionBrush = CreateSolidBrush(s.caption);
    s.pressedBrush = CreateSolidBrush(s.pressed);
  }
  captionFont = CreateFont(14, 5, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  drag = Drag{};
  // Without CS_DBLCLKS the window would never get WM_LBUTTONDBLCLK, and double clicks could not
  // dock or undock a pane.
  return registerKitClass(kToolClass, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, toolProc, 0, LoadCursor(0, IDC_ARROW));
}

void toolWindowShutdown() {
  for (ToolStyle& s : styles) {
    for (HGDIOBJ object : {s.darkPen, s.lightPen, s.gripPen, s.captionBrush, s.pressedBrush})
      if (object) DeleteObject(object);
    s = ToolStyle{};
  }
  if (captionFont) DeleteObject(captionFont);
  captionFont = 0;
  closeHook = nullptr;
  UnregisterClass(kToolClass, 0);
}

}  // namespace zorv::kit

// Makes only the record. The window comes from xsToolWndCreate, set here as the create function,
// so position, size and children can be filled in before that.
XSKIT_API xsControl* xsToolWndInit(HWND parent, int docking, const char* caption, xsControl* ownerFrame) {
  auto* p = make<xsToolWnd>();
  xsControl* c = &p->ctl;
  c->kind = XS_KIND_TOOL_WINDOW;
  c->anchor = 15;
  c->visible = 1;
  c->enabled = 1;
  c->parentHwnd = parent;
  c->ownerForm = ownerFrame;
  c->backBuffer = make<xsBackBuffer>();
  c->paint = xsBackBufferPaint;
  c->create = xsToolWndCreate;
  c->destroy = destroyPane;
  p->docking = docking;
  p->caption = copyText(caption ? caption : "");
  // Stays listed until destroyPane, so that forgetFrame can reach the pane even when it is docked
  // nowhere.
  livePanes.push_back(p);
  return c;
}

XSKIT_API int xsToolWndCreate(xsControl* c) {
  if (!c) return 0;
  // A second call with a live window succeeds without doing anything.
  if (c->hwnd && IsWindow(c->hwnd)) return 1;
  xsToolWnd* p = toolOf(c);
  HWND parent = c->parentHwnd ? c->parentHwnd : c->ownerForm ? c->ownerForm->hwnd : 0;
  const DWORD clip = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (c->visible ? WS_VISIBLE : 0);
  // A floating pane draws its caption itself (no caption style) and stays above its owner frame.
  const DWORD style = p->docking ? WS_CHILD | clip : WS_POPUP | WS_THICKFRAME | clip;
  const DWORD exStyle = p->docking ? 0 : WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE;
  HWND owner = c->ownerForm ? c->ownerForm->hwnd : 0;
  // For a popup window this argument names the owner, not a parent, and Windows keeps an owned
  // window above its owner.
  HWND hwnd = CreateWindowEx(exStyle, kToolClass, p->caption, style, c->x, c->y, c->width, c->height,
                             p->docking ? parent : owner, 0, 0, nullptr);
  // On failure the record is unchanged and its create function is still set, so the call can be
  // made again.
  if (!hwnd) {
    xsShowLastError();
    return 0;
  }
  c->hwnd = hwnd;
  c->parentHwnd = parent;
  SetWindowLongPtr(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(c));
  makeBackBuffer(c);
  c->create = nullptr;  // the tree walk below must not make this window again
  // The children were placed in the whole pane: they make room for its caption band.
  moveCaption(c, POINT{0, 0}, captionOffset(p->side));
  xsControlCreateTree(c);
  // Only a docking value of 1 with an owner frame puts the pane into the left site at once.
  // Another value other than 0 makes a child window that waits to be docked by the host.
  if (p->docking == 1 && c->ownerForm)
    if (xsDockSite* left = siteOfSide(p, XS_DOCK_LEFT)) xsDockInsertToolWnd(left, c, nullptr, XS_DOCK_RETURN);
  // Does nothing if the pane has just been docked, as it then has a side or is a child window.
  keepFloatingRect(p);
  placeCloseBox(p);
  drawPane(p);
  return 1;
}

XSKIT_API int xsToolWndClientRect(xsControl* c, RECT* rect) {
  if (!c || !rect) return 0;
  // The area left for children, in the pane's own coordinates. A pane of 200 by 150 in the left
  // site gives (0, 18, 200, 150); std::max keeps the rectangle from turning inside out when the
  // pane is smaller than its caption.
  const POINT caption = captionOffset(toolOf(c)->side);
  *rect = RECT{caption.x, caption.y, std::max(int(caption.x), c->width), std::max(int(caption.y), c->height)};
  return 1;
}

XSKIT_API int xsToolWndSetStyle(xsControl* c, int style) {
  if (!c) return 0;
  toolOf(c)->style = style == 1 ? 1 : 0;
  drawPane(toolOf(c));
  return 1;
}

// Returns the state after the call: 1 if the pane is now visible, 0 if it is hidden or has no
// window.
XSKIT_API int xsToolWndShowHide(xsControl* c) {
  if (!c || !c->hwnd) return 0;
  xsToolWnd* p = toolOf(c);
  if (IsWindowVisible(c->hwnd)) {
    ShowWindow(c->hwnd, SW_HIDE);
    c->visible = 0;
    if (p->entry) {
      // The side is remembered before the pane leaves its row, since the next call uses it to find
      // the site to return to.
      p->lastSide = p->side;
      takeOutOfRow(p);
    }
    return 0;
  }
  // A pane that was docked goes back through its site, which has to make room for it again; a
  // floating one is just shown.
  if (p->side && p->lastSide) {
    if (xsDockSite* site = siteOfSide(p, p->lastSide)) xsDockInsertToolWnd(site, c, nullptr, XS_DOCK_RETURN);
  } else {
    ShowWindow(c->hwnd, SW_SHOW);
  }
  return IsWindowVisible(c->hwnd) ? 1 : 0;
}

// Passing null brings back the default, xsToolWndShowHide.
XSKIT_API void xsToolWndSetCloseHook(int (*hook)(xsControl*)) { closeHook = hook; }
