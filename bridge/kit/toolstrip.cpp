// Tool strips: light horizontal strips with their own window procedure. The tool strip shows
// picture buttons framed when hot or pressed, shows an item's hint after the pointer rests on it
// for 850 ms, and reports clicks by item index; the status strip shows texts between lines.
#include <algorithm>
#include <cstring>
#include <string>

#include "bridge/kit/kitcore.h"
#include "platform/base/codepage.h"

using namespace zorv::kit;

namespace {

constexpr const char* kStripClass = "xsTabWindowClass";
constexpr UINT_PTR kHintTimer = 256;
constexpr UINT kHintDelay = 850;
// xsToolStripPaint, xsStatusStripPaint and itemAt start walking the items from this same offset
// and step by width plus gap. They have to agree, or the pointer would hit a different item from
// the one drawn under it.
constexpr int kStripFirstX = 2;

struct ToolStripLook {
  HBRUSH background, face, pressedFace, hotFace;
  HPEN frame, pressedFrame, hotFrame;
};
struct StatusStripLook {
  HBRUSH background;
  HPEN separator;
  HFONT font;
};
// Shared by the strips of each sort, filled by the startup functions and emptied by the shutdown
// functions. The painters use these handles without checking them, so startup has to run before a
// strip is painted.
ToolStripLook toolLook;
StatusStripLook statusLook;

// Gives null until makeStrip has stored the record, so messages sent from inside CreateWindowEx
// find none. xsTabStripFree sets it back to null to cut the window off from the record.
xsTabStrip* stripOf(HWND hwnd) { return reinterpret_cast<xsTabStrip*>(GetWindowLongPtr(hwnd, GWL_USERDATA)); }

bool endsWithNoCase(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  // The size test comes first because text.size() - n would wrap around for a text shorter than
  // the tail. For "BACK.ICO" and ".ico", n is 4 and the last four of eight characters are
  // compared.
  return text.size() >= n && zorv::base::equalNoCase1251(text.substr(text.size() - n), tail);
}

// "RES:NAME" is a bitmap resource of the library, "*.ico" is not loaded, anything else a file.
HBITMAP loadPicture(const char* name) {
  if (!name) return 0;
  const std::string text = name;
  if (text.size() > 3 && zorv::base::equalNoCase1251(text.substr(0, 4), "RES:"))
    return HBITMAP(LoadImage(0, text.c_str() + 4, IMAGE_BITMAP, 0, 0, 0));
  if (endsWithNoCase(text, ".ico")) return 0;
  return HBITMAP(LoadImage(0, name, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}

// Replaces the bitmap, its measured size and the stored name together. When the load fails the
// name is still kept, with a size of 0 by 0 and a null bitmap, which xsToolStripPaint skips.
void setPicture(xsTabStripItem* item, const char* name) {
  if (item->bitmap) DeleteObject(item->bitmap);
  item->bitmap = loadPicture(name);
  item->bitmapWidth = item->bitmapHeight = 0;
  if (item->bitmap) {
    BITMAP description;
    GetObject(item->bitmap, sizeof description, &description);
    item->bitmapWidth = description.bmWidth;
    item->bitmapHeight = description.bmHeight;
  }
  // The comparison is of pointers, not of text. Passing the item's own stored name reloads the
  // picture, and releasing that string first would leave copyText reading freed memory.
  if (name != item->picture) {
    release(item->picture);
    item->picture = copyText(name);
  }
  item->pictureLength = item->picture ? int(std::strlen(item->picture)) : 0;
}

// Frees the item and what it holds but leaves the strip's array alone, so the caller has to drop
// the pointer from s->items or release the array as well.
void stripFreeItem(xsTabStripItem* item) {
  if (item->bitmap) DeleteObject(item->bitmap);
  release(item->picture);
  release(item->hint);
  release(item->text);
  release(item);
}

// Only x is tested, and the gap after an item belongs to no item. With two items of width 20 and
// gap 4, the first answers for x from 3 to 21, the second starts at 26 and answers for 27 to 45.
xsTabStripItem* itemAt(xsTabStrip* s, int x) {
  int start = kStripFirstX;
  for (int i = 0; i < s->count; ++i) {
    xsTabStripItem* item = s->items[i];
    if (x > start && x < start + item->width) return item;
    start += item->gap + item->width;
  }
  return nullptr;
}

// Cancels a hint that is still waiting as well as one already on the screen. The two flags make
// repeated calls harmless, which matters because several messages in a row may end up here.
void hideHint(xsTabStrip* s) {
  if (s->hintTimer) KillTimer(s->ctl.hwnd, kHintTimer);
  s->hintTimer = 0;
  if (s->hintShown) xsHintHide();
  s->hintShown = 0;
}

// Setting a timer with an id the window already uses replaces it, so a new call starts the full
// delay again and does not add a second timer.
void startHintTimer(xsTabStrip* s) {
  SetTimer(s->ctl.hwnd, kHintTimer, kHintDelay, nullptr);
  s->hintTimer = 1;
}

// Painting goes to the back buffer and reaches the window in one copy, so half-drawn items never
// show.
void paintAndCopy(xsTabStrip* s) {
  if (s->paint) s->paint(s);
  copyBackBufferToWindow(&s->ctl);
}

// Goes through the whole strip and not just s->hot, because WM_LBUTTONDOWN marks an item as
// pressed without making it the hot one.
void clearMarks(xsTabStrip* s) {
  for (int i = 0; i < s->count; ++i) s->items[i]->pressed = s->items[i]->hot = 0;
  s->hot = nullptr;
}

void makeHot(xsTabStrip* s, xsTabStripItem* item, WPARAM keys) {
  s->hot = item;
  if (!item) return;
  item->hot = 1;
  // The comparison is exact: with Shift or Ctrl held down as well, keys carries more bits than
  // MK_LBUTTON and the item turns hot but not pressed.
  item->pressed = keys == MK_LBUTTON ? 1 : 0;
  if (item->hint) startHintTimer(s);
}

// The strip takes the mouse capture on the first move over it. Only with the capture does it still
// get moves once the pointer has left, and that is how it learns to drop the hot look.
void hover(xsTabStrip* s, WPARAM keys, LPARAM l) {
  HWND hwnd = s->ctl.hwnd;
  xsTabStripItem* item = itemAt(s, GET_X_LPARAM(l));
  if (!s->captured) {
    SetCapture(hwnd);
    s->captured = 1;
    makeHot(s, item, keys);
  } else if (LOWORD(l) >= unsigned(s->ctl.width) || HIWORD(l) >= unsigned(s->ctl.height)) {
    // Outside, negative coordinates included (read as unsigned).
    ReleaseCapture();
    // ReleaseCapture has already sent WM_CAPTURECHANGED through stripProc, which resets s->hot but
    // not the marks on the items. clearMarks is therefore still needed before the repaint below.
    s->captured = 0;
    hideHint(s);
    clearMarks(s);
  } else if (item != s->hot) {
    // s->hot is null while the pointer is over a gap, so there may be no old item to unmark.
    if (s->hot) s->hot->hot = s->hot->pressed = 0;
    hideHint(s);
    makeHot(s, item, keys);
  } else if (item && item->hint && !s->hintShown && !s->hintTimer) {
    // Reached when the pointer moves on over the same item after a click or a repaint took its
    // hint away: the wait begins anew.
    startHintTimer(s);
  }
  paintAndCopy(s);
}

LRESULT stripProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  xsTabStrip* s = stripOf(hwnd);
  if (!s) return DefWindowProc(hwnd, m, w, l);
  switch (m) {
    case WM_SIZE:
      hideHint(s);
      if (s->paint) {
        s->ctl.x = 0;
        followClientSize(&s->ctl);
        paintAndCopy(s);
      }
      break;
    case WM_PAINT:
      // Validating the window replaces BeginPaint and EndPaint. Without it the update region would
      // stay and Windows would keep sending WM_PAINT.
      ValidateRect(hwnd, nullptr);
      copyBackBufferToWindow(&s->ctl);
      if (s->hintShown) hideHint(s);
      break;
    // Reports the background as erased, since the copy from the back buffer covers the window;
    // erasing first would make it flicker.
    case WM_ERASEBKGND: return 1;
    case WM_TIMER:
      if (w == kHintTimer) {
        // A window timer repeats until it is killed, so this makes it fire once per wait.
        KillTimer(hwnd, kHintTimer);
        s->hintTimer = 0;
        // The pointer may have gone to a gap while the timer message was on its way, so the hot
        // item and its hint are tested again here.
        if (s->hot && s->hot->hint) {
          POINT at;
          GetCursorPos(&at);
          // Moves the hint down by half the cursor's height so that the pointer does not cover it:
          // 16 pixels for a cursor 32 high.
          at.y += GetSystemMetrics(SM_CYCURSOR) / 2;
          s->hintAt = at;
          xsHintShow(at, s->hot->hint);
          s->hintShown = 1;
        }
      }
      break;
    case WM_MOUSEMOVE: hover(s, w, l); break;
    case WM_LBUTTONDOWN:
      hideHint(s);
      if (xsTabStripItem* item = itemAt(s, GET_X_LPARAM(l))) item->pressed = 1;
      paintAndCopy(s);
      break;
    case WM_LBUTTONUP: {
      hideHint(s);
      xsTabStripItem* item = itemAt(s, GET_X_LPARAM(l));
      if (item) item->pressed = 0;
      paintAndCopy(s);
      // The button is already drawn as released and the capture given back before the command
      // runs, so a command that opens a window or runs for long does not find the mouse held by
      // the strip.
      if (s->command && item) {
        ReleaseCapture();
        hideHint(s);
        s->command(s, item->index);
        return 0;  // the command may have freed the strip
      }
      break;
    }
    // Comes when another window takes the capture and also from the strip's own ReleaseCapture.
    // Clearing captured lets the next move over the strip take the capture again.
    case WM_CAPTURECHANGED:
      s->captured = 0;
      hideHint(s);
      s->hot = nullptr;
      break;
    default: break;
  }
  return DefWindowProc(hwnd, m, w, l);
}

// Returns a record even when the window could not be made; hwnd is then null and there is no back
// buffer. The painters return 0 for such a strip and xsTabStripFree still frees it.
xsTabStrip* makeStrip(HWND parent, int x, int y, int width, int height, int visible, int kind, const char* name,
                      xsTabStripPaintFn paint) {
  auto* s = make<xsTabStrip>();
  xsControl* c = &s->ctl;
  c->x = x, c->y = y, c->width = width, c->height = height;
  c->visible = visible ? 1 : 0;
  c->enabled = 1;
  c->name = copyText(name);
  s->stripKind = kind;
  s->paint = paint;
  HWND hwnd = CreateWindowEx(0, kStripClass, name, WS_CHILD | (visible ? WS_VISIBLE : 0), x, y, width, height, parent, 0,
                             0, nullptr);
  c->hwnd = hwnd;
  c->parentHwnd = parent;
  if (hwnd) {
    SetWindowLongPtr(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(s));
    makeBackBuffer(c);
  }
  return s;
}

}  // namespace

namespace zorv::kit {

bool toolStripStartup() {
  // A COLORREF holds blue, green and red from the high byte down, so 0xD8E9EC is red 0xEC, green
  // 0xE9 and blue 0xD8.
  toolLook.background = CreateSolidBrush(0xD8E9EC);
  toolLook.face = CreateSolidBrush(0xD8E9EC);
  toolLook.pressedFace = CreateSolidBrush(0x9CADB0);
  toolLook.hotFace = CreateSolidBrush(0xF0F0F0);
  toolLook.frame = CreatePen(PS_SOLID, 1, 0xA0A0A0);
  toolLook.pressedFrame = CreatePen(PS_SOLID, 1, 0x6E6E6E);
  toolLook.hotFrame = CreatePen(PS_SOLID, 1, 0xAAAAAA);
  return registerKitClass(kStripClass, 0, stripProc, 0, LoadCursor(0, IDC_ARROW));
}

// The strips have to be gone by now: Windows does not unregister a class that still has windows.
// Emptying the look afterwards keeps a second call from deleting the same handles again.
void toolStripShutdown() {
  for (HGDIOBJ object : {toolLook.background, toolLook.face, toolLook.pressedFace, toolLook.hotFace, toolLook.frame,
                         toolLook.pressedFrame, toolLook.hotFrame})
    if (object) DeleteObject(object);
  toolLook = ToolStripLook{};
  UnregisterClass(kStripClass, 0);
}

// Registers no window class. Status strips use the class that toolStripStartup registers, so that
// function has to run too before one is created.
bool statusStripStartup() {
  statusLook.background = CreateSolidBrush(0xD8E9EC);
  statusLook.separator = CreatePen(PS_SOLID, 1, 0xA0A0A0);
  statusLook.font = CreateFont(12, 4, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  return true;
}

void statusStripShutdown() {
  for (HGDIOBJ object : {statusLook.background, statusLook.separator, statusLook.font})
    if (object) DeleteObject(object);
  statusLook = StatusStripLook{};
}

}  // namespace zorv::kit

XSKIT_API xsTabStrip* xsToolStripCreate(HWND parent, int x, int y, int width, int height, int visible) {
  return makeStrip(parent, x, y, width, height, visible, XS_STRIP_TOOLS, "ToolBar", xsToolStripPaint);
}

XSKIT_API xsTabStrip* xsStatusBarCreate(HWND parent, int x, int y, int width, int height, int visible) {
  xsTabStrip* s = makeStrip(parent, x, y, width, height, visible, XS_STRIP_STATUS, "StatusBar", xsStatusStripPaint);
  // The font is selected once and stays in the memory DC. xsStatusStripPaint selects none itself,
  // and both its drawing and its measuring depend on this one.
  if (s->ctl.backBuffer) SelectObject(s->ctl.backBuffer->memoryDc, statusLook.font);
  return s;
}

// Appends an item and returns its index, or -1 without a strip. Nothing is repainted, so a caller
// can add several items and then call xsTabStripRedraw once.
XSKIT_API int xsTabStripAddItem(xsTabStrip* s, int width, int kind, int gap, const char* picture, int autoWidth,
                                const char* text, const char* hint) {
  if (!s) return -1;
  auto* item = make<xsTabStripItem>();
  item->width = width;
  item->kind = kind;
  item->gap = gap;
  item->autoWidth = autoWidth;
  item->text = copyText(text);
  item->hint = copyText(hint);
  item->textLength = text ? int(std::strlen(text)) : 0;
  item->hintLength = hint ? int(std::strlen(hint)) : 0;
  setPicture(item, picture);
  item->index = s->count;
  // The array grows by one pointer per item, and reallocate is given the old and new sizes in
  // bytes: with three items and 8-byte pointers, 24 and 32.
  const size_t old = size_t(s->count) * sizeof(xsTabStripItem*);
  s->items = static_cast<xsTabStripItem**>(reallocate(s->items, old, old + sizeof(xsTabStripItem*)));
  s->items[s->count++] = item;
  return item->index;
}

XSKIT_API int xsTabStripSetPicture(xsTabStrip* s, int index, const char* picture) {
  if (!s || index < 0 || index >= s->count) return 0;
  setPicture(s->items[index], picture);
  return 1;
}

XSKIT_API int xsTabStripRemoveItem(xsTabStrip* s, int index) {
  if (!s || index < 0 || index >= s->count) return 0;
  xsTabStripItem* item = s->items[index];
  // The hot pointer has to go before the item is freed, or the next mouse move would write through
  // it.
  if (s->hot == item) s->hot = nullptr;
  std::memmove(s->items + index, s->items + index + 1, size_t(s->count - index - 1) * sizeof(xsTabStripItem*));
  s->count -= 1;
  // Later items move down by one, and their stored index must follow since it is what the command
  // receives. Removing index 1 of 4 moves two pointers, and the former items 2 and 3 become 1 and
  // 2.
  for (int i = index; i < s->count; ++i) s->items[i]->index = i;
  stripFreeItem(item);
  // The pointer is set to null along with the release, so that the next xsTabStripAddItem grows
  // from an empty array and not from freed memory.
  if (s->count == 0) {
    release(s->items);
    s->items = nullptr;
  } else {
    s->items = static_cast<xsTabStripItem**>(
        reallocate(s->items, size_t(s->count + 1) * sizeof(xsTabStripItem*), size_t(s->count) * sizeof(xsTabStripItem*)));
  }
  return 1;
}

// With copy at 0 only the back buffer changes; the window shows the result at its next copy, for
// example on WM_PAINT.
XSKIT_API int xsTabStripRedraw(xsTabStrip* s, int copy) {
  if (!s) return 0;
  if (s->paint) s->paint(s);
  if (copy) {
    copyBackBufferToWindow(&s->ctl);
    if (s->hintShown) hideHint(s);
  }
  return 1;
}

XSKIT_API int xsTabStripFree(xsTabStrip* s) {
  if (!s) return 0;
  HWND hwnd = s->ctl.hwnd;
  if (hwnd && GetCapture() == hwnd) {
    SetWindowLongPtr(hwnd, GWL_USERDATA, 0);  // the capture's end no longer reaches the record
    ReleaseCapture();
  }
  if (hwnd) KillTimer(hwnd, kHintTimer);
  if (s->hintShown) xsHintHide();
  for (int i = 0; i < s->count; ++i) stripFreeItem(s->items[i]);
  release(s->items);
  // The window may already be gone, destroyed together with its parent; the record is freed either
  // way. Clearing the user data first sends the messages of DestroyWindow to DefWindowProc, since
  // the items no longer exist.
  if (hwnd && IsWindow(hwnd)) {
    SetWindowLongPtr(hwnd, GWL_USERDATA, 0);
    DestroyWindow(hwnd);
  }
  s->ctl.hwnd = 0;
  freeBackBuffer(&s->ctl);
  release(s->ctl.name);
  release(s);
  return 1;
}

XSKIT_API int xsToolStripPaint(xsTabStrip* s) {
  if (!s || !s->ctl.backBuffer || !s->ctl.backBuffer->memoryDc) return 0;
  HDC dc = s->ctl.backBuffer->memoryDc;
  const int h = s->ctl.height;
  HGDIOBJ oldFont = SelectObject(dc, resources().font);
  RECT all{0, 0, s->ctl.width, h};
  FillRect(dc, &all, toolLook.background);
  HGDIOBJ oldPen = SelectObject(dc, toolLook.frame);
  HGDIOBJ oldBrush = SelectObject(dc, toolLook.face);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0x000000);
  int x = kStripFirstX;
  for (int i = 0; i < s->count; ++i) {
    const xsTabStripItem* item = s->items[i];
    if (item->kind == XS_STRIP_BUTTON) {
      // Pressed wins over hot, and makeHot can set both at once.
      SelectObject(dc, item->pressed ? toolLook.pressedFrame : item->hot ? toolLook.hotFrame : toolLook.frame);
      SelectObject(dc, item->pressed ? toolLook.pressedFace : item->hot ? toolLook.hotFace : toolLook.face);
      Rectangle(dc, x, 2, x + item->width, h - 2);
      // The picture is given a square, item->width on both sides, whatever the strip's height.
      if (item->bitmap)
        xsDrawPicture(dc, x + 2, 4, item->width, item->width, item->bitmap, item->bitmapWidth, item->bitmapHeight, 1, 0);
      if (item->text) {
        RECT text{x + 2, 2, x + item->width - 4, h - 4};
        DrawText(dc, item->text, -1, &text, DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
      }
    } else {
      SelectObject(dc, toolLook.frame);
      // Other kinds are drawn as an upright line in the middle of their width. An item 8 wide at x
      // 50 has its middle at 54 and fills columns 53 and 54, since Rectangle leaves out the right
      // edge.
      const int middle = x + item->width / 2;
      Rectangle(dc, middle - 1, 2, middle + 1, h - 2);
    }
    x += item->gap + item->width;
  }
  // The old objects go back so that the shared pens and brushes are not left selected: GDI does
  // not delete a pen or brush that is still selected in a DC.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  return 1;
}

XSKIT_API int xsStatusStripPaint(xsTabStrip* s) {
  if (!s || !s->ctl.backBuffer || !s->ctl.backBuffer->memoryDc) return 0;
  HDC dc = s->ctl.backBuffer->memoryDc;
  const int h = s->ctl.height;
  RECT all{0, 0, s->ctl.width, h};
  FillRect(dc, &all, statusLook.background);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0x000000);
  HGDIOBJ oldPen = SelectObject(dc, statusLook.separator);
  // One letter gives the line height of the font, so texts share a baseline whatever they contain.
  // In a strip 20 high with a line of 12, they are drawn at y 4.
  SIZE capital;
  GetTextExtentPoint32(dc, "W", 1, &capital);
  int x = kStripFirstX;
  for (int i = 0; i < s->count; ++i) {
    xsTabStripItem* item = s->items[i];
    if (i > 0) {
      // The line goes in the middle of the gap before this item. After an item of width 50 with
      // gap 10, x is 62 and the line stands at 57.
      const int line = x - s->items[i - 1]->gap / 2;
      MoveToEx(dc, line, 2, nullptr);
      LineTo(dc, line, h - 2);
    }
    const char* text = item->text ? item->text : "";
    TextOut(dc, x, (h - capital.cy) / 2, text, int(std::strlen(text)));
    // The measured width is written back into the item during painting. The positions of the items
    // after it, and the hit test in itemAt, therefore follow from the last paint.
    if (item->autoWidth) {
      SIZE extent;
      GetTextExtentPoint32(dc, text, int(std::strlen(text)), &extent);
      item->width = extent.cx;
    }
    x += item->gap + item->width;
  }
  SelectObject(dc, oldPen);
  return 1;
}
