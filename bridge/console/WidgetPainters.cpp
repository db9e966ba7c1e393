// The windowed look's widgets that the shell and the kit paint with: push and drop-down buttons,
// panels and column headers.
#include <cstring>

#include "bridge/console/Painters.h"
#include "platform/gdi/windows.h"

namespace zorv::bridge::paint {
namespace {

// Paints widgets straight into a device context with the shared pens and brushes in objects, which
// have to exist before a call. Button lays nested rounded rectangles and then centres its caption;
// DropDownButton runs Button first and adds the divider and arrow in the strip of arrowWidth
// pixels that Button kept clear of text. Panel and Header fill with the face brush and write text
// over it. Header opens and closes its own paint cycle on a window, while the others draw in the
// caller's context and leave pens, brushes and text colours changed there.
constexpr int kCorner = 10;

// A copy of the context's font in the given weight; 0 when the context has none.
HFONT Weighted(HDC dc, LONG weight) {
  // The caller owns the returned font and deletes it, after selecting another one into the
  // context.
  LOGFONT log;
  HGDIOBJ current = GetCurrentObject(dc, ObjectKind::Font);
  if (!current || !GetObject(current, sizeof log, &log)) return 0;
  log.lfWeight = weight;
  return CreateFontIndirect(&log);
}

}  // namespace

int32_t Button(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, const char* caption, int32_t enabled,
               int32_t emphasised, int32_t pressed, int32_t focused, int32_t arrowWidth) {
  RECT area{l, t, r, b};
  FillRect(dc, &area, objects.face);
  SelectObject(dc, objects.dark);
  SelectObject(dc, objects.white);
  // RoundRect outlines in the selected pen and fills with the selected brush, so the face colour
  // laid before it stays visible only outside the rounded corners.
  RoundRect(dc, area.left, area.top, area.right, area.bottom, kCorner, kCorner);
  RECT inner = area;
  if (emphasised || focused) {
    InflateRect(&inner, -1, -1);
    SelectObject(dc, objects.active);
    SelectObject(dc, objects.cell);
    RoundRect(dc, inner.left, inner.top, inner.right, inner.bottom, kCorner, kCorner);
  }
  if (pressed) {
    SelectObject(dc, objects.cell);
    RoundRect(dc, inner.left, inner.top, inner.right, inner.bottom, kCorner, kCorner);
    InflateRect(&inner, -1, -1);
  }
  InflateRect(&inner, 1, 1);
  if (emphasised) {
    inner = area;
    InflateRect(&inner, -1, -1);
  }
  // A pressed button moves its caption one pixel right and down; DropDownButton shifts its arrow
  // by the same amount.
  if (pressed) OffsetRect(&inner, 1, 1);
  if (!caption) return 1;
  HFONT bold = emphasised || focused ? Weighted(dc, FW_HEAVY) : 0;
  HGDIOBJ previous = bold ? SelectObject(dc, bold) : 0;
  RECT text{0, 0, 0, 0};
  // DT_CALCRECT only measures. It runs after the heavy font is selected, so the size fits the text
  // as drawn. With a room of 100 pixels, an arrowWidth of 16 and a text 40 wide, the caption
  // starts (84 - 40) / 2 = 22 pixels from the room's left.
  DrawText(dc, caption, -1, &text, DT_CALCRECT | DT_SINGLELINE);
  RECT room{inner.left, inner.top, inner.right - arrowWidth, inner.bottom};
  int w = text.right - text.left, h = text.bottom - text.top;
  int x = room.left + ((room.right - room.left) - w) / 2, y = room.top + ((room.bottom - room.top) - h) / 2;
  RECT placed{x, y, x + w, y + h};
  SelectObject(dc, objects.line);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled ? RGB(0, 0, 0) : kCellColour);
  DrawText(dc, caption, -1, &placed, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (bold) {
    // The heavy font must leave the context before it is deleted, since GDI objects may not be
    // deleted while selected.
    SelectObject(dc, previous);
    DeleteObject(bold);
  }
  return 1;
}

int32_t DropDownButton(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, const char* caption, int32_t enabled,
                       int32_t emphasised, int32_t pressed, int32_t focused, int32_t arrowWidth) {
  Button(dc, l, t, r, b, caption, enabled, emphasised, pressed, focused, arrowWidth);
  int left = r - arrowWidth, right = r, top = t, bottom = b;
  if (pressed) ++left, ++right, ++top, ++bottom;
  SelectObject(dc, objects.palettePen[0]);
  Line(dc, left, top + 4, left, bottom - 4);
  SelectObject(dc, enabled ? objects.palettePen[0] : objects.line);
  int y = pressed ? b / 2 : b / 2 - 1;
  // Each row is one pixel shorter at both ends, giving a triangle that points down. With r 100 and
  // arrowWidth 16, unpressed, the rows run 88 to 96, 89 to 95 and so on until both ends meet at
  // 92.
  for (int x1 = left + 4, x2 = right - 4; x1 <= x2; ++x1, --x2, ++y) Line(dc, x1, y, x2, y);
  return 1;
}

int32_t Panel(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, const char* caption, int32_t alignment) {
  RECT area{l, t, r, b};
  FillRect(dc, &area, objects.face);
  SetBkMode(dc, TRANSPARENT);
  if (!caption) return 1;
  UINT align = alignment == 1 ? DT_RIGHT : alignment == 2 ? DT_CENTER : DT_LEFT;
  DrawText(dc, caption, -1, &area, align | DT_VCENTER | DT_SINGLELINE);
  return 1;
}

int32_t Header(HWND window, int32_t l, int32_t t, int32_t r, int32_t b, HFONT font, const int32_t* widths,
               const char* const* captions, int32_t count) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return 0;
  SelectObject(dc, font);
  SelectObject(dc, objects.line);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  RECT area{l, t, r, b};
  FillRect(dc, &area, objects.face);
  SIZE letter;
  GetTextExtentPoint32(dc, "T", 1, &letter);
  int x = 0;
  for (int i = 0; i < count; ++i) {
    int end = x + (widths ? widths[i] : 0);
    // The last column stretches to r, and one that would end within two pixels of r or past it is
    // cut there. Widths 100, 50 and 80 with r 200 give columns 0-100, 100-150 and 150-200.
    if (i == count - 1 || end > r - 2) end = r;
    if (captions && captions[i]) {
      RECT column{x, 0, end, b};
      ExtTextOut(dc, x + 3, (b - letter.cy) / 2, ETO_CLIPPED, &column, captions[i], UINT(std::strlen(captions[i])),
                 nullptr);
    }
    Line(dc, x, 0, x, b);
    x = end;
  }
  EndPaint(window, &ps);
  return 1;
}

}  // namespace zorv::bridge::paint
