// The scroll container: the kit's own scroll bar, vertical or horizontal. It scrolls nothing
// itself; it reports each change of position to its owner through its notification, never
// re-entering it, and repeats a held press after 500 ms, then every 25 ms.
#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace {

// Turns mouse input on a self-drawn bar into a clamped position and tells the owner through a
// callback. A press is sorted by where it falls: arrows and track step the position and start a
// timer, while the thumb follows the pointer until release. Sorting, stepping and drawing all rest
// on the same thumb place, worked out from the scale, so the scale must be renewed when the length
// or range changes. The picture is made in the back buffer and copied out on paint.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeat = 500, kNextRepeat = 25;
constexpr int kArrowSize = 16;

xsScroll* scrollOf(HWND hwnd) { return reinterpret_cast<xsScroll*>(GetWindowLongPtr(hwnd, GWL_USERDATA)); }

int scrollLength(const xsScroll* s) { return s->vertical ? s->ctl.height : s->ctl.width; }
int breadth(const xsScroll* s) { return s->vertical ? s->ctl.width : s->ctl.height; }

void computeTrack(xsScroll* s) {
  s->trackLength = scrollLength(s) - s->arrowSize;
  const int range = s->maximum - s->minimum;
  s->scale = double(s->trackLength) / (range != 0 ? range : 1);
}

// Where the thumb starts along the bar, kept between the two arrows.
int thumbStart(const xsScroll* s, int position) {
  // On a bar 116 long with scale 1.0 and minimum 0, position 50 starts at 66, while position 100
  // would start at 116 and is held at 84.
  int start = int((position - s->minimum) * s->scale) + s->arrowSize;
  const int highest = scrollLength(s) - 2 * s->arrowSize;
  if (start > highest) start = highest;
  // Tested last, so on a bar too short for both limits the thumb sits right after the first arrow.
  if (start < s->arrowSize) start = s->arrowSize;
  return start;
}

int clampPosition(const xsScroll* s, int position) {
  if (position < s->minimum) return s->minimum;
  if (position > s->maximum) return s->maximum;
  return position;
}

// While the owner's callback runs, busy makes scrollWndProc pass over new presses, thumb drags and
// timer repeats.
void notify(xsScroll* s) {
  if (!s->notify) return;
  s->busy = 1;
  s->notify(s);
  s->busy = 0;
}

// A rectangle along the bar, turned for a horizontal one.
RECT along(const xsScroll* s, int from, int to) {
  return s->vertical ? RECT{0, from, breadth(s), to} : RECT{from, 0, to, breadth(s)};
}

void triangle(const xsScroll* s, HDC dc, int base, int tip, int offset) {
  // A filled triangle drawn as rows that narrow towards the tip.
  const int a = s->arrowSize;
  const int rows = base > tip ? base - tip : tip - base;
  for (int r = 0; r <= rows; ++r) {
    const int along = base > tip ? base - r : base + r;
    // With arrows of 16 and base 9, tip 6, the rows run from 5 to 11, 6 to 10, 7 to 9 and 8 to 9.
    int left = 5 + (r * (a / 2 - 5)) / (rows ? rows : 1);
    int right = a - 5 - (r * (a / 2 - 5)) / (rows ? rows : 1);
    // LineTo leaves out its end point, so the tip needs a right end one past the left to show a
    // pixel.
    if (right <= left) right = left + 1;
    if (s->vertical) {
      MoveToEx(dc, left, offset + along, nullptr);
      LineTo(dc, right, offset + along);
    } else {
      MoveToEx(dc, offset + along, left, nullptr);
      LineTo(dc, offset + along, right);
    }
  }
}

void drawBar(xsScroll* s) {
  if (!s->ctl.backBuffer || !s->ctl.backBuffer->memoryDc) return;
  HDC dc = s->ctl.backBuffer->memoryDc;
  const ScrollLook& look = resources().scroll;
  const int a = s->arrowSize, len = scrollLength(s);
  HGDIOBJ oldPen = SelectObject(dc, look.outline);
  HGDIOBJ oldBrush = SelectObject(dc, s->backPressed ? look.pressedArrow : look.arrow);
  RECT first = along(s, 0, a);
  Rectangle(dc, first.left, first.top, first.right, first.bottom);
  SelectObject(dc, s->forwardPressed ? look.pressedArrow : look.arrow);
  RECT last = along(s, len - a, len);
  Rectangle(dc, last.left, last.top, last.right, last.bottom);
  const int start = thumbStart(s, s->position);
  // The track is filled in two pieces around the thumb, which is drawn between them afterwards.
  RECT before = along(s, a, start), after = along(s, start + a, len - a);
  FillRect(dc, &before, look.track);
  FillRect(dc, &after, look.track);
  SelectObject(dc, look.thumb);
  RECT thumb = along(s, start, start + a);
  Rectangle(dc, thumb.left, thumb.top, thumb.right, thumb.bottom);
  SelectObject(dc, look.mark);
  triangle(s, dc, a - 7, 6, 0);
  triangle(s, dc, 6, a - 7, len - a);
  // The look's brushes and pens must not stay selected, as scrollShutdown deletes them.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  if (s->ctl.hwnd) InvalidateRect(s->ctl.hwnd, nullptr, FALSE);
}

// What a press at `at` along the bar does.
int actionAt(const xsScroll* s, int at) {
  const int a = s->arrowSize, len = scrollLength(s), start = thumbStart(s, s->position);
  // With length 116 and the thumb at 66: 0 to 15 is the back arrow, 16 to 65 a page back, 66 to 81
  // the thumb, 82 to 99 a page forward, and from 100 the forward arrow.
  if (at < a) return XS_SCROLL_LINE_BACK;
  if (at >= len - a) return XS_SCROLL_LINE_FORWARD;
  if (at < start) return XS_SCROLL_PAGE_BACK;
  if (at >= start + a) return XS_SCROLL_PAGE_FORWARD;
  return XS_SCROLL_THUMB;
}

// Moves the position for a line or page action; a page stops where the thumb reaches the pointer.
void scrollStep(xsScroll* s, int action, int at) {
  const int old = s->position;
  int position = old;
  switch (action) {
    case XS_SCROLL_LINE_BACK: position = old - 1; break;
    case XS_SCROLL_LINE_FORWARD: position = old + 1; break;
    // With scale 1.0, minimum 0, position 50, a page of 45 and the pointer at 40, the jump to 5
    // would end the thumb at 37, so it is moved up to 9, where the thumb ends at 41 and covers the
    // pointer.
    case XS_SCROLL_PAGE_BACK:
      position = old - s->pageStep;
      while (position < old && thumbStart(s, position) + s->arrowSize <= at) ++position;
      break;
    // The mirror case: the position is lowered until the thumb no longer starts beyond the
    // pointer, and never below where it was.
    case XS_SCROLL_PAGE_FORWARD:
      position = old + s->pageStep;
      while (position > old && thumbStart(s, position) > at) --position;
      break;
    default: return;
  }
  // The owner is told even when the clamp leaves the position as it was, for instance on a line
  // back at the minimum.
  s->position = clampPosition(s, position);
  notify(s);
}

int pointerAlong(const xsScroll* s, LPARAM l) { return s->vertical ? GET_Y_LPARAM(l) : GET_X_LPARAM(l); }

// Ends any kind of press, so the flags, capture and timer are cleared together and the arrows are
// redrawn unpressed.
void stopPress(xsScroll* s) {
  s->backPressed = s->forwardPressed = s->thumbPressed = 0;
  s->action = 0;
  if (s->capture) {
    ReleaseCapture();
    s->capture = 0;
  }
  KillTimer(s->ctl.hwnd, kRepeatTimer);
  s->timer = 0;
  drawBar(s);
}

void press(xsScroll* s, int at) {
  xsControl* owner = s->ctl.parent;
  if (owner && owner->hwnd && GetFocus() != owner->hwnd) SetFocus(owner->hwnd);
  const int action = actionAt(s, at);
  s->action = action;
  SetCapture(s->ctl.hwnd);
  s->capture = 1;
  // A thumb press takes no step and starts no timer; it records the pointer and position that
  // later moves are measured from.
  if (action == XS_SCROLL_THUMB) {
    s->thumbPressed = 1;
    s->pressPointer = at;
    s->pressPosition = s->position;
    return;
  }
  s->backPressed = action == XS_SCROLL_LINE_BACK;
  s->forwardPressed = action == XS_SCROLL_LINE_FORWARD;
  scrollStep(s, action, at);
  // Set after the first step, so the 500 ms count from when the owner has dealt with it.
  s->timer = UINT(SetTimer(s->ctl.hwnd, kRepeatTimer, kFirstRepeat, nullptr));
  drawBar(s);
}

void repeat(xsScroll* s) {
  if (!s->action || s->action == XS_SCROLL_THUMB) return;
  // Setting a timer with the same window and id replaces it, which shortens the interval from the
  // first delay to the repeat rate.
  SetTimer(s->ctl.hwnd, kRepeatTimer, kNextRepeat, nullptr);
  // WM_TIMER carries no pointer position, so it is asked for and turned into client coordinates.
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(s->ctl.hwnd, &p);
  const int at = s->vertical ? p.y : p.x;
  // Arrows repeat while held; a page repeats while the pointer stays on its side of the thumb.
  const bool arrow = s->action == XS_SCROLL_LINE_BACK || s->action == XS_SCROLL_LINE_FORWARD;
  if (arrow || actionAt(s, at) == s->action) scrollStep(s, s->action, at);
  drawBar(s);
}

}  // namespace

namespace zorv::kit {

bool scrollStartup() {
  ScrollLook& look = resources().scroll;
  look.arrow = CreateSolidBrush(0xD8E9EC);
  look.pressedArrow = CreateSolidBrush(0xAFB7C0);
  look.thumb = CreateSolidBrush(0xD8E9EC);
  look.track = CreateSolidBrush(0xF0F0F0);
  look.outline = CreatePen(PS_SOLID, 1, 0xA0A0A0);
  look.trackPen = CreatePen(PS_SOLID, 1, 0xF0F0F0);
  look.mark = CreatePen(PS_SOLID, 1, 0x000000);
  return true;
}

void scrollShutdown() {
  ScrollLook& look = resources().scroll;
  // Includes the class background, which is made during kit start-up and not in scrollStartup.
  // Clearing the look afterwards keeps a second call from deleting the same handles.
  for (HGDIOBJ object : {look.arrow, look.pressedArrow, look.thumb, look.track, look.outline, look.trackPen,
                         look.mark, look.classBackground})
    if (object) DeleteObject(object);
  look = ScrollLook{};
}

LRESULT scrollWndProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  xsScroll* s = scrollOf(hwnd);
  // The record is attached after CreateWindowEx returns and detached before DestroyWindow, so
  // messages sent during either call go to the default handling.
  if (!s) return DefWindowProc(hwnd, m, w, l);
  switch (m) {
    case WM_SIZE: {
      followClientSize(&s->ctl);
      computeTrack(s);
      drawBar(s);
      return 0;
    }
    case WM_PAINT: paintFromBackBuffer(hwnd, &s->ctl); return 0;
    // Claims the erase as done, since painting copies the finished picture and a background fill
    // would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
      if (!s->busy) press(s, pointerAlong(s, l));
      return 0;
    case WM_MOUSEMOVE:
      if (!s->busy && s->thumbPressed) {
        const int at = pointerAlong(s, l);
        // Measured from the press and not from the last move, so rounding does not add up: at
        // scale 2.0, 30 pixels from the press is always 15 steps from pressPosition.
        s->position = clampPosition(s, s->pressPosition + int((at - s->pressPointer) / s->scale));
        notify(s);
        drawBar(s);
      }
      return 0;
    case WM_LBUTTONUP:
      if (!s->busy) stopPress(s);
      return 0;
    case WM_TIMER:
      // The press holds the capture, so its release always ends the repeat here.
      if (w == kRepeatTimer && !s->busy) repeat(s);
      return 0;
    default: return DefWindowProc(hwnd, m, w, l);
  }
}

}  // namespace zorv::kit

namespace zorv::kit {

// Does not notify the owner, and redraws only if the thumb lands on another pixel.
void scrollMoveTo(xsScroll* s, int position) {
  const int before = thumbStart(s, s->position);
  s->position = clampPosition(s, position);
  if (thumbStart(s, s->position) != before) drawBar(s);
}

}  // namespace zorv::kit

XSKIT_API int xsScrollCreate(xsScroll* s, xsControl* owner) {
  if (!s) return 0;
  s->ctl.parent = owner;
  // Zero means not set: arrow size, width and height each fall back to 16.
  if (!s->arrowSize) s->arrowSize = kArrowSize;
  if (!s->ctl.width) s->ctl.width = kArrowSize;
  if (!s->ctl.height) s->ctl.height = kArrowSize;
  HWND parent = owner ? owner->hwnd : 0;
  DWORD style = (parent ? WS_CHILD : WS_POPUP) | (s->ctl.visible ? WS_VISIBLE : 0);
  HWND hwnd = CreateWindowEx(0, "dbgScrollWindowClass", "", style, s->ctl.x, s->ctl.y, s->ctl.width, s->ctl.height,
                             parent, 0, 0, nullptr);
  if (!hwnd) {
    xsShowLastError();
    return 0;
  }
  s->ctl.hwnd = hwnd;
  s->ctl.parentHwnd = parent;
  SetWindowLongPtr(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(s));
  // The WM_SIZE sent during creation came before the record was attached, so the buffer, scale and
  // first picture are made here.
  makeBackBuffer(&s->ctl);
  computeTrack(s);
  drawBar(s);
  return 1;
}

XSKIT_API int xsScrollDestroy(xsScroll* s) {
  if (!s) return 0;
  if (s->ctl.hwnd && IsWindow(s->ctl.hwnd)) {
    // Detached first, so messages during the teardown cannot reach the back buffer once it is
    // freed. The xsScroll record itself is left to the caller.
    SetWindowLongPtr(s->ctl.hwnd, GWL_USERDATA, 0);
    KillTimer(s->ctl.hwnd, kRepeatTimer);
  }
  if (s->ctl.backBuffer) {
    xsBackBufferFree(s->ctl.backBuffer);
    releaseBackBufferWindowDc(&s->ctl);
    release(s->ctl.backBuffer);
    s->ctl.backBuffer = nullptr;
  }
  if (s->ctl.hwnd && IsWindow(s->ctl.hwnd)) DestroyWindow(s->ctl.hwnd);
  s->ctl.hwnd = 0;
  return 1;
}

XSKIT_API int xsScrollDraw(xsScroll* s) {
  if (!s) return 0;
  drawBar(s);
  return 1;
}

// A maximum below the minimum is raised to it, and the position is pulled into the new range.
// Nothing is redrawn or notified; xsScrollDraw shows the change.
XSKIT_API int xsScrollSetRange(xsScroll* s, int minimum, int maximum) {
  if (!s) return 0;
  s->minimum = minimum;
  s->maximum = maximum < minimum ? minimum : maximum;
  s->position = clampPosition(s, s->position);
  computeTrack(s);
  return 1;
}

// Unlike scrollMoveTo, this leaves the picture as it is until the next draw.
XSKIT_API int xsScrollSetPosition(xsScroll* s, int position) {
  if (!s) return 0;
  s->position = clampPosition(s, position);
  return 1;
}
