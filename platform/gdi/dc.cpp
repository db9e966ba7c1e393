/*
 * Turns an HDC into a canvas call: a drawing function finds its context through onCanvas, forwards
 * its arguments, and answers a fixed failure value when the id is dead. Contexts are registered by
 * addDeviceContext, which puts a RecordingCanvas round the canvas when a log is given, so the
 * drawing functions need not know whether they are recorded. Pointers that the canvas takes by
 * reference are checked for null here. The rectangle helpers at the end touch no context and treat
 * right and bottom as lying outside.
 */
#include "platform/gdi/dc.h"

#include "platform/gdi/errors.h"

#include <cstring>

namespace zorv::gdi {
namespace {

// A null text becomes an empty view whatever the count. A negative count means NUL-terminated;
// DrawText passes one on, while TextOut and GetTextExtentPoint32 refuse it beforehand.
std::string_view textOf(const char* text, int count) {
  if (!text) return {};
  return count < 0 ? std::string_view(text) : std::string_view(text, size_t(count));
}

// Runs `f` on the context's canvas, holding the context for the length of the call.
template <class R, class F>
R onCanvas(HDC dc, R failed, F&& f) {
  auto context = deviceContextOf(dc);
  return context ? R(f(*context->canvas)) : failed;
}

}  // namespace

HDC addDeviceContext(DeviceContext::Type type, std::shared_ptr<Canvas> canvas, HWND window,
                     std::shared_ptr<OpLog> log) {
  auto dc = std::make_shared<DeviceContext>();
  dc->type = type;
  dc->window = window;
  dc->log = log;
  dc->canvas = log ? std::make_shared<RecordingCanvas>(std::move(canvas), log) : std::move(canvas);
  return addObject(dc);
}

std::shared_ptr<DeviceContext> deviceContextOf(HDC dc) { return objectOf<DeviceContext>(dc); }

void removeDeviceContext(HDC dc) { removeObject(dc); }

HDC CreateRecordingDC(int width, int height) {
  // The canvas starts without a target, and the fresh log makes addDeviceContext wrap it. The cast
  // below to RecordingCanvas is valid only because of that wrap.
  HDC dc = addDeviceContext(DeviceContext::Memory, std::make_shared<QtCanvas>(nullptr, true), 0,
                            std::make_shared<OpLog>());
  HBITMAP bitmap = CreateBitmap(width, height);
  auto context = deviceContextOf(dc);
  // Selected past the log, so that the log holds only what the test draws.
  static_cast<RecordingCanvas&>(*context->canvas).inner().selectObject(bitmap);
  // Only the id goes; the canvas holds the selected bitmap by shared pointer, so it lasts as long
  // as it stays selected.
  DeleteObject(bitmap);
  return dc;
}

std::shared_ptr<OpLog> recordingLog(HDC dc) {
  auto context = deviceContextOf(dc);
  return context ? context->log : nullptr;
}

HDC CreateCompatibleDC(HDC reference) {
  // Stays null for a zero reference, giving a context that does not record. A recording reference
  // hands on its log, so drawing into a back buffer and the transfer from it end up in one
  // sequence.
  std::shared_ptr<OpLog> log;
  if (reference) {
    auto context = deviceContextOf(reference);
    if (!context) {
      setLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    log = context->log;
  }
  return addDeviceContext(DeviceContext::Memory, std::make_shared<QtCanvas>(nullptr, true), 0, log);
}

HBITMAP CreateCompatibleBitmap(HDC reference, int width, int height) {
  // Always in colour, also for a memory context that still holds its first bitmap.
  if (reference && !deviceContextOf(reference)) return 0;
  return CreateBitmap(width, height);
}

BOOL DeleteDC(HDC dc) {
  auto context = deviceContextOf(dc);
  // Window contexts are refused and keep their id; they are given back through ReleaseDC instead.
  if (!context || context->type == DeviceContext::Window) return FALSE;
  if (context->type != DeviceContext::Screen) removeDeviceContext(dc);  // the screen's is shared
  return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  return onCanvas(dc, 0, [&](Canvas& c) { return c.selectObject(object); });
}

HGDIOBJ GetCurrentObject(HDC dc, ObjectKind kind) {
  return onCanvas(dc, 0, [&](Canvas& c) { return c.currentObject(kind); });
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  return onCanvas(dc, CLR_INVALID, [&](Canvas& c) { return c.setTextColor(color); });
}
COLORREF GetTextColor(HDC dc) {
  return onCanvas(dc, CLR_INVALID, [&](Canvas& c) { return c.textColor(); });
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
  return onCanvas(dc, CLR_INVALID, [&](Canvas& c) { return c.setBkColor(color); });
}
COLORREF GetBkColor(HDC dc) {
  return onCanvas(dc, CLR_INVALID, [&](Canvas& c) { return c.bkColor(); });
}
int SetBkMode(HDC dc, int mode) {
  return onCanvas(dc, 0, [&](Canvas& c) { return c.setBkMode(mode); });
}
int GetBkMode(HDC dc) {
  return onCanvas(dc, 0, [&](Canvas& c) { return c.bkMode(); });
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  return onCanvas(dc, FALSE, [&](Canvas& c) {
    POINT p = c.moveTo(x, y);
    if (previous) *previous = p;
    return TRUE;
  });
}
BOOL LineTo(HDC dc, int x, int y) {
  return onCanvas(dc, FALSE, [&](Canvas& c) { return BOOL(c.lineTo(x, y)); });
}
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  return onCanvas(dc, FALSE, [&](Canvas& c) { return BOOL(c.rectangle(left, top, right, bottom)); });
}
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  return onCanvas(dc, FALSE, [&](Canvas& c) { return BOOL(c.roundRect(left, top, right, bottom, width, height)); });
}
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!rect) return FALSE;
  return onCanvas(dc, FALSE, [&](Canvas& c) { return BOOL(c.fillRect(*rect, brush)); });
}
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
  return onCanvas(dc, FALSE, [&](Canvas& c) { return BOOL(c.fillRgn(region, brush)); });
}
BOOL PolyBezier(HDC dc, const POINT* points, DWORD count) {
  return onCanvas(dc, FALSE, [&](Canvas& c) { return BOOL(c.polyBezier(points, int(count))); });
}
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  return onCanvas(dc, CLR_INVALID, [&](Canvas& c) { return c.setPixel(x, y, color); });
}
COLORREF GetPixel(HDC dc, int x, int y) {
  return onCanvas(dc, CLR_INVALID, [&](Canvas& c) { return c.getPixel(x, y); });
}
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
  if (!rect) return FALSE;
  BOOL done = onCanvas(dc, FALSE, [&](Canvas& c) { return BOOL(c.drawFrameControl(*rect, type, state)); });
  // Adjusted after drawing, so the button itself is drawn at full size, and only if that succeeded
  // with both flags set. A rect of {0,0,20,20} comes back as {2,2,18,18}.
  if (done && (state & DFCS_BUTTONPUSH) && (state & DFCS_ADJUSTRECT)) InflateRect(rect, -2, -2);
  return done;
}
BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (!rect) return FALSE;
  return onCanvas(dc, FALSE, [&](Canvas& c) { return BOOL(c.drawFocusRect(*rect)); });
}
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  return onCanvas(dc, FALSE, [&](Canvas& c) { return BOOL(c.drawIcon(x, y, icon, 0, 0)); });
}
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT) {
  return onCanvas(dc, FALSE, [&](Canvas& c) { return BOOL(c.drawIcon(x, y, icon, width, height)); });
}

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
  // A count of -1 would make textOf read up to the NUL, so it is turned away here.
  if (count < 0) return FALSE;
  return onCanvas(dc, FALSE, [&](Canvas& c) { return BOOL(c.extTextOut(x, y, 0, nullptr, textOf(text, count), nullptr)); });
}
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                const int* dx) {
  return onCanvas(dc, FALSE, [&](Canvas& c) { return BOOL(c.extTextOut(x, y, options, rect, textOf(text, int(count)), dx)); });
}
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format) {
  if (!rect) return 0;
  return onCanvas(dc, 0, [&](Canvas& c) { return c.drawText(textOf(text, count), *rect, format); });
}
BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size) {
  if (!size || count < 0) return FALSE;
  return onCanvas(dc, FALSE, [&](Canvas& c) {
    *size = c.textExtent(textOf(text, count));
    return TRUE;
  });
}

BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  // A zero source is allowed and reaches the canvas as null, for operations that need no source; a
  // dead id fails instead. `from` keeps the source context alive while the canvas works with its
  // raw pointer.
  auto from = source ? deviceContextOf(source) : nullptr;
  if (source && !from) return FALSE;
  return onCanvas(dc, FALSE, [&](Canvas& c) {
    return BOOL(c.bitBlt(x, y, width, height, from ? from->canvas.get() : nullptr, sx, sy, rop));
  });
}
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  return onCanvas(dc, FALSE, [&](Canvas& c) { return BOOL(c.patBlt(x, y, width, height, rop)); });
}
BOOL TransparentBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw,
                    int sh, UINT transparent) {
  auto from = deviceContextOf(source);
  if (!from) return FALSE;
  return onCanvas(dc, FALSE, [&](Canvas& c) {
    return BOOL(c.transparentBlt(x, y, width, height, from->canvas.get(), sx, sy, sw, sh, transparent));
  });
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(RECT* rect) { return SetRect(rect, 0, 0, 0, 0); }
BOOL CopyRect(RECT* to, const RECT* from) {
  if (!to || !from) return FALSE;
  *to = *from;
  return TRUE;
}
// Null counts as empty, and so does a rectangle with no width or height or with reversed edges.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }
BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx, r->right += dx, r->top += dy, r->bottom += dy;
  return TRUE;
}
// Negative amounts shrink, and nothing stops the edges from crossing: {0,0,2,2} by -2 gives
// {2,2,0,0}, which IsRectEmpty reports as empty.
BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx, r->right += dx, r->top -= dy, r->bottom += dy;
  return TRUE;
}
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // Built in a local first, so `out` may be the same rectangle as `a` or `b`. {0,0,10,10} and
  // {5,5,20,20} give {5,5,10,10}; rectangles that merely touch give an empty one, and `out` is
  // then zeroed.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *out = RECT{};
    return FALSE;
  }
  *out = r;
  return TRUE;
}
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // An empty rectangle adds nothing, wherever it lies: {0,0,0,0} with {5,5,9,9} gives {5,5,9,9},
  // not {0,0,9,9}. With both empty, `out` becomes a copy of `b` and the answer is FALSE.
  if (IsRectEmpty(a)) return CopyRect(out, b) && !IsRectEmpty(b);
  if (IsRectEmpty(b)) return CopyRect(out, a);
  *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}
BOOL PtInRect(const RECT* r, POINT p) {
  // Left and top edges are inside, right and bottom outside, so neighbouring cells never both
  // claim a point: x = 8 is outside {0,0,8,16}.
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

}  // namespace zorv::gdi
