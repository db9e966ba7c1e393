// The code view's window: a back buffer as wide as 256 characters, drawn line by line with the
// gutter, the current line, breakpoint marks, token colours and the find match.
#include "bridge/debugger/codewindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bridge/debugger/dbgcore.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/windows.h"

namespace zorv {

using namespace zorv::gdi;

namespace {

// Puts a dbgCodeView behind a window: messages and keys change its fields, DrawCodeView renders
// the rows into an off-screen buffer and invalidates the window, and WM_PAINT copies that buffer.
// The view hangs on the window's user data, which is empty during creation and cleared before
// destruction, so the window procedure tests it for null. Sideways scrolling needs no wider
// drawing, since the buffer already holds 256 characters a line and the copy just starts further
// right.
constexpr const char* kClass = "dbgEditWindowClass";
// Colours are 0x00BBGGRR, so 200 is a dark red and 0xF0F0 a yellow.
constexpr COLORREF kBackground = 0xFFFFFF, kCurrentLine = 0xF0F0, kGutter = 0xD8E9EC, kNumber = 0x000000,
                   kBreakpoint = 200, kGutterLine = 0xA0A0A0;
constexpr int VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
              VK_RIGHT = 0x27, VK_DOWN = 0x28;

// Created at first use and shared by the views, so a view's clean-up must not delete it.
HFONT codeFont() {
  static HFONT font = CreateFont(16, 8, 0, 0, 400, 0, 0, 0, 204, 0, 0, 0, 0, "Courier New");
  return font;
}

// Takes the debugger's lock, which is not recursive: drawing while already holding it would
// deadlock. The hook side releases it before sending a stop to the frame.
bool stoppedNow() {
  std::lock_guard g(dbgState().lock);
  return dbgState().stopped != 0;
}

void fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  HBRUSH brush = CreateSolidBrush(c);
  RECT rc{l, t, r, b};
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

void makeBackBuffer(dbgCodeView& v) {
  if (v.backDC) {
    // A bitmap cannot be deleted while selected into a device context, so the original one goes
    // back first.
    SelectObject(v.backDC, v.oldBitmap);
    DeleteObject(v.backBitmap);
    DeleteDC(v.backDC);
  }
  HDC screen = GetDC(v.hwnd);
  v.backDC = CreateCompatibleDC(screen);
  // Made from the window's context, because a fresh memory context holds a monochrome bitmap and
  // would yield another. Sizes of at least 1 cover a window shrunk to nothing.
  v.backBitmap = CreateCompatibleBitmap(screen, std::max(1, CodeViewBufferWidth(v)), std::max(1, v.height));
  v.oldBitmap = SelectObject(v.backDC, v.backBitmap);
  ReleaseDC(v.hwnd, screen);
  SelectObject(v.backDC, codeFont());
}

LRESULT codeViewProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  dbgCodeView* v = CodeViewOf(hwnd);
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even without a view; otherwise the area would stay invalid and
      // WM_PAINT would keep coming.
      HDC dc = BeginPaint(hwnd, &ps);
      if (v) PaintCodeView(*v, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // Claims the background as erased, which avoids flicker, since the buffer copy covers it.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      if (v) {
        // The order matters: the buffer takes its size from the fields set here, and a new buffer
        // has no picture until it is drawn.
        CodeViewSetSize(*v, LOWORD(l), HIWORD(l));
        makeBackBuffer(*v);
        DrawCodeView(*v);
      }
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:  // F10 comes as a system key, and so does any key with Alt
      if (v) {
        int key = int(w);
        // Bit 29 of a key message tells that Alt is down. Modifiers are added to the key code, so
        // Ctrl+Home becomes 0x24 + 0x4000 = 0x4024.
        const bool alt = (l & (1 << 29)) != 0;
        if (GetKeyState(0x10) < 0) key += kShift;
        if (GetKeyState(0x11) < 0) key += kCtrl;
        if (alt) key += kAlt;
        const bool handled = CodeViewKey(*v, key) != 0;
        // A system key without Alt (F10) is the view's; what it does not take goes on.
        if (handled || (m == WM_SYSKEYDOWN && !alt)) return 0;
      }
      break;
    case WM_SETFOCUS:
      if (v && v->onFocus) v->onFocus(*v);
      break;
    case WM_LBUTTONDOWN:
      if (v) {
        SetFocus(hwnd);
        int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
        // A click in the gutter goes to its callback and leaves the caret where it was.
        if (v->gutterShown && x < v->gutterWidth) {
          if (v->onGutter) v->onGutter(*v, x, y);
        } else {
          v->caretRow = std::clamp(y / v->lineHeight, 0, std::max(0, int(v->lines.size()) - 1 - v->firstVisible));
          // With a gutter of 53, 8-pixel characters and no scrolling, x = 90 gives (90 - 63) / 8 =
          // column 3. The column may lie beyond the line's end.
          v->caretCol = std::max(0, (x + v->hOffset - (v->gutterShown ? v->gutterWidth + 10 : 0)) / v->charWidth);
          if (v->onClick) v->onClick(*v, x, y);
        }
        DrawCodeView(*v);
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (v) {
        // The signed high word makes downward turns negative. One notch of 120 scrolls one line,
        // and the caret keeps its row in the window.
        int notches = int(int16_t(HIWORD(w))) / 120;
        int last = std::max(0, int(v->lines.size()) - v->visibleLines);
        v->firstVisible = std::clamp(v->firstVisible - notches, 0, last);
        if (v->afterKey) v->afterKey(*v, notches > 0 ? VK_PRIOR : VK_NEXT);
        DrawCodeView(*v);
      }
      return 0;
    case DBGM_ADDLINE:
      if (v) {
        // The message carries a pointer and a length; the text is copied, so the sender's buffer
        // need not outlive the call.
        CodeViewAppendLine(*v, reinterpret_cast<const char*>(w), int(l));
        DrawCodeView(*v);
      }
      return 1;
    default: break;
  }
  return DefWindowProc(hwnd, m, w, l);
}

}  // namespace

COLORREF CodeViewTokenColour(int kind) {
  switch (kind) {
    case TOK_STRING: return 0x800000;
    case TOK_NUMBER: return 0x0008C8;
    case TOK_OPERATOR: return 0xAA00AA;
    case TOK_KEYWORD:
    case TOK_FUNCTION: return 0xFF0000;
    case TOK_COMMENT: return 0x808000;
    case TOK_OPEN_STRING: return 0x0000FF;
    case TOK_DIRECTIVE: return 0x008000;
    default: return 0x000000;
  }
}

bool dbgRegisterCodeViewClass() {
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = codeViewProc;
  wc.lpszClassName = kClass;
  return RegisterClass(&wc) != 0;
}

void dbgUnregisterCodeViewClass() { UnregisterClass(kClass, 0); }

dbgCodeView* CodeViewOf(HWND hwnd) { return reinterpret_cast<dbgCodeView*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

// Needs the window class registered, otherwise it returns null. The cell is measured before
// CodeViewSetSize, which derives visible rows and gutter from it, and the buffer comes last
// because it needs those sizes.
dbgCodeView* CreateCodeView(HWND parent, int x, int y, int width, int height, bool visible) {
  auto* v = new dbgCodeView;
  DWORD style = (parent ? WS_CHILD : WS_OVERLAPPED) | (visible ? WS_VISIBLE : 0);
  v->hwnd = CreateWindowEx(0, kClass, "", style, x, y, width, height, parent, 0, 0, nullptr);
  if (!v->hwnd) {
    delete v;
    return nullptr;
  }
  HDC dc = GetDC(v->hwnd);
  HGDIOBJ old = SelectObject(dc, codeFont());
  SIZE size{8, 16};
  GetTextExtentPoint32(dc, "A", 1, &size);
  SelectObject(dc, old);
  ReleaseDC(v->hwnd, dc);
  v->charWidth = std::max(1, int(size.cx));
  v->lineHeight = std::max(1, int(size.cy));
  CodeViewSetSize(*v, width, height);
  SetWindowLongPtr(v->hwnd, GWLP_USERDATA, LONG_PTR(v));
  makeBackBuffer(*v);
  return v;
}

void DestroyCodeView(dbgCodeView* v) {
  if (!v) return;
  // The window may already be gone with its parent. If not, the link is cut first so that messages
  // sent during destruction do not reach the view; the buffer is freed in both cases.
  if (IsWindow(v->hwnd)) {
    SetWindowLongPtr(v->hwnd, GWLP_USERDATA, 0);
    DestroyWindow(v->hwnd);
  }
  if (v->backDC) {
    SelectObject(v->backDC, v->oldBitmap);
    DeleteObject(v->backBitmap);
    DeleteDC(v->backDC);
  }
  ClearCodeView(*v);
  delete v;
}

void ResizeCodeView(dbgCodeView& v, int x, int y, int width, int height) { MoveWindow(v.hwnd, x, y, width, height, TRUE); }

// Redraws the whole buffer from the view's fields, first bringing firstVisible into range. The
// comment flag is worked out for the top line and then carried from token to token down the rows.
void DrawCodeView(dbgCodeView& v) {
  if (!v.backDC) return;
  const int count = int(v.lines.size());
  v.firstVisible = std::clamp(v.firstVisible, 0, std::max(0, count - 1));
  const int textX = v.gutterShown ? v.gutterWidth + 10 : 0;
  const int fullWidth = textX + 256 * v.charWidth;
  const bool stopped = stoppedNow();
  fill(v.backDC, 0, 0, fullWidth, v.height, kBackground);
  int comment = CodeViewCommentStateAt(v, v.firstVisible);
  SetBkMode(v.backDC, TRANSPARENT);
  // The "<=" draws one row more than fits whole, for the partly visible one at the bottom.
  for (int row = 0; row <= v.visibleLines && v.firstVisible + row < count; ++row) {
    const int index = v.firstVisible + row;
    const dbgLine& line = v.lines[size_t(index)];
    const int top = row * v.lineHeight, bottom = top + v.lineHeight;
    // The current line is highlighted only while a script is stopped; the transparent text mode
    // lets this colour show behind the characters.
    if (index == v.currentLine && stopped) fill(v.backDC, 0, top, fullWidth, bottom, kCurrentLine);
    if (v.gutterShown) {
      fill(v.backDC, 0, top, v.gutterWidth, bottom, kGutter);
      HPEN pen = CreatePen(0, 1, kGutterLine);
      HGDIOBJ oldPen = SelectObject(v.backDC, pen);
      MoveToEx(v.backDC, v.gutterWidth - 1, top, nullptr);
      LineTo(v.backDC, v.gutterWidth - 1, bottom);
      SelectObject(v.backDC, oldPen);
      DeleteObject(pen);
      char number[16];
      std::snprintf(number, sizeof number, "%4d", line.number);
      SetTextColor(v.backDC, kNumber);
      TextOut(v.backDC, v.lineHeight, top, number, int(std::strlen(number)));
      if (line.breakpoint) {
        // A line height of 16 gives an inset of 3, so the mark is a 10-pixel square left of the
        // number.
        int inset = v.lineHeight / 5;
        fill(v.backDC, inset, top + inset, v.lineHeight - inset, bottom - inset, kBreakpoint);
      }
    }
    int pos = 0, len = 0;
    for (int guard = 0; guard < 4096; ++guard) {
      const int start = pos;
      int kind = CodeViewScanToken(line.text, line.length, &pos, &len, &comment);
      if (kind == TOK_END) break;
      SetTextColor(v.backDC, v.colouring ? CodeViewTokenColour(kind) : 0);
      // Placed by character count, not by measured text, so find marks and caret columns line up
      // only with a fixed-pitch font.
      TextOut(v.backDC, textX + start * v.charWidth, top, line.text + start, len);
    }
    if (index == v.findLine) {
      const int x0 = textX + (v.findFirst - 1) * v.charWidth, x1 = textX + v.findLast * v.charWidth;
      // Inverts the finished pixels: columns 5 to 7 at 8 pixels each cover 32 to 56 from the text
      // start.
      PatBlt(v.backDC, x0, top, x1 - x0, v.lineHeight, DSTINVERT);
    }
  }
  InvalidateRect(v.hwnd, nullptr, FALSE);
}

// Counts the gutter even when hidden, so showing it needs no larger buffer.
int CodeViewBufferWidth(const dbgCodeView& v) { return v.gutterWidth + 10 + 256 * v.charWidth; }

void PaintCodeView(dbgCodeView& v, HDC dc) {
  if (!v.backDC) return;
  const int fixed = v.gutterShown ? v.gutterWidth + 10 : 0;
  BitBlt(dc, 0, 0, fixed, v.height, v.backDC, 0, 0, SRCCOPY);
  // The gutter is copied separately above, so it stays put while hOffset shifts the text.
  BitBlt(dc, fixed, 0, std::max(0, v.width - fixed), v.height, v.backDC, fixed + v.hOffset, 0, SRCCOPY);
}

int CodeViewKey(dbgCodeView& v, int key) {
  if ((key & 0xFF00 & ~(kShift | kCtrl | kAlt)) != 0) return 0;
  // Runs before the counts below are taken, so they reflect what the callback changed.
  if (v.beforeKey) v.beforeKey(v, key);
  const int count = int(v.lines.size());
  const int lastFirst = std::max(0, count - v.visibleLines);
  const int lastRow = std::max(0, std::min(v.visibleLines, count - v.firstVisible) - 1);
  bool handled = true;
  switch (key) {
    case VK_PRIOR:
      // The first press goes to the edge row of the window, the next one scrolls by a page.
      if (v.caretRow > 0) v.caretRow = 0;
      else v.firstVisible = std::max(0, v.firstVisible - v.visibleLines);
      break;
    case VK_NEXT:
      if (v.caretRow < lastRow) v.caretRow = lastRow;
      else v.firstVisible = std::min(lastFirst, v.firstVisible + v.visibleLines);
      break;
    case VK_HOME: v.caretCol = 0, v.hOffset = 0; break;
    case VK_END: {
      int line = v.firstVisible + v.caretRow;
      v.caretCol = line < count ? v.lines[size_t(line)].length : 0;
      // Two columns are kept free behind the end: with room for 40, a 50-character line scrolls by
      // 10 characters.
      int room = (v.width - (v.gutterShown ? v.gutterWidth + 10 : 0)) / v.charWidth - 2;
      v.hOffset = std::max(0, v.caretCol - room) * v.charWidth;
      break;
    }
    case VK_LEFT:
      if (v.caretCol > 0) --v.caretCol;
      if (v.caretCol * v.charWidth < v.hOffset) v.hOffset = std::max(0, v.hOffset - v.charWidth);
      break;
    case VK_RIGHT: {
      ++v.caretCol;
      int room = (v.width - (v.gutterShown ? v.gutterWidth + 10 : 0)) / v.charWidth;
      if (v.caretCol * v.charWidth >= v.hOffset + room * v.charWidth) v.hOffset += v.charWidth;
      break;
    }
    case VK_UP:
      if (v.caretRow > 0) --v.caretRow;
      else if (v.firstVisible > 0) --v.firstVisible;
      break;
    case VK_DOWN:
      if (v.caretRow < lastRow) ++v.caretRow;
      else if (v.firstVisible < lastFirst) ++v.firstVisible;
      break;
    case VK_HOME + kCtrl: v.firstVisible = 0, v.caretRow = 0; break;
    case VK_END + kCtrl:
      v.firstVisible = lastFirst;
      v.caretRow = std::max(0, count - 1 - v.firstVisible);
      break;
    case VK_LEFT + kCtrl:
    // Counted as handled though nothing moves, so the key does not go on to the default window
    // procedure.
    case VK_RIGHT + kCtrl: break;
    default: handled = false; break;
  }
  // Called for unhandled keys as well, and before the redraw, so its changes to the view are drawn
  // too.
  if (v.afterKey) v.afterKey(v, key);
  DrawCodeView(v);
  return handled ? 1 : 0;
}

}  // namespace zorv
