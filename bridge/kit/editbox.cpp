// The edit box: a self-drawn one-line editor over a text buffer, with a caret that the text
// scrolls to keep in sight, keyboard and mouse selection, insert and overwrite modes, clipboard
// commands and a context menu. Typing and pasting stop one short of the maximum length.
#include <algorithm>
#include <cstring>
#include <string>

#include "bridge/kit/kitcore.h"
#include "platform/ui/keys.h"
#include "utility/trimbo.h"

using namespace zorv::kit;
namespace vk = zorv::ui::vk;

namespace {

constexpr const char* kEditClass = "XS_EDITBOX_CLASS";
constexpr UINT kCut = 768, kCopy = 769, kPaste = 770, kDelete = 1524, kSelectAll = 1525;
constexpr int kPasteLimit = 65535;
constexpr const char* kCtrlWordEnds = "()+,-./[\\]|";

struct EditLook {
  HFONT font;
  COLORREF text = 0x000000, selectedBack = 0x000000, selectedText = 0xFFFFFF;
  HPEN frame;
};
EditLook look;

xsEditBox* of(xsControl* c) { return as<xsEditBox>(c); }
int length(const xsEditBox* e) { return e->text ? e->text->length : 0; }
const char* text(const xsEditBox* e) { return e->text && e->text->text ? e->text->text : ""; }
// The longest text that typing and pasting make.
int limit(const xsEditBox* e) { return e->maximum - 1; }
bool hasSelection(const xsEditBox* e) { return e->selStart != e->selEnd; }

int extent(HDC dc, const xsEditBox* e, int count) {
  if (count <= 0) return 0;
  SIZE size;
  GetTextExtentPoint32(dc, text(e), count, &size);
  return size.cx;
}

void collapse(xsEditBox* e) {
  e->caret = std::clamp(e->caret, 0, length(e));
  e->selStart = e->selEnd = e->anchor = e->caret;
}

void selectTo(xsEditBox* e, int caret) {
  if (!hasSelection(e)) e->anchor = e->caret;
  e->caret = std::clamp(caret, 0, length(e));
  e->selStart = std::min(e->anchor, e->caret);
  e->selEnd = std::max(e->anchor, e->caret);
}

void deleteSelection(xsEditBox* e) {
  if (!hasSelection(e)) return;
  xsTextDel(e->text, e->selStart, e->selEnd - e->selStart);
  e->caret = e->selStart;
  collapse(e);
}

void copy(xsEditBox* e) {
  if (hasSelection(e)) ClipboardSetText(std::string(text(e) + e->selStart, size_t(e->selEnd - e->selStart)).c_str());
}

void paste(xsEditBox* e) {
  const int size = std::min(ClipboardGetSize(), kPasteLimit + 1);
  if (size <= 1) return;  // nothing on the clipboard
  std::string pasted(size_t(size), '\0');
  if (!ClipboardGetText(pasted.data(), size - 1)) return;
  pasted.resize(std::strlen(pasted.c_str()));
  deleteSelection(e);
  // A paste is cut to what the box may still hold.
  const int room = std::max(limit(e) - length(e), 0);
  if (int(pasted.size()) > room) pasted.resize(size_t(room));
  xsTextInsert(e->text, e->caret, pasted.c_str(), 0);
  e->caret += int(pasted.size());
}

void typeCharacter(xsEditBox* e, char ch) {
  deleteSelection(e);
  const char one[2] = {ch, 0};
  if (e->insertMode) {
    if (length(e) >= limit(e)) return;
    xsTextInsert(e->text, e->caret, one, 0);
  } else {
    if (e->caret >= limit(e)) return;
    xsTextInsert(e->text, e->caret, one, 1);
  }
  e->caret += 1;
}

void repaint(xsControl* c) { xsEditBoxPaint(c, 0); }

// --- Keys ---

int wordBack(const xsEditBox* e) {
  int p = e->caret - 1;
  while (p > 0 && text(e)[p - 1] != ' ') --p;
  return std::max(p, 0);
}

int wordForward(const xsEditBox* e) {
  int p = e->caret;
  while (p < length(e) && text(e)[p] != ' ') ++p;
  if (p < length(e)) ++p;
  return std::min(p, limit(e) - 1 < 0 ? 0 : limit(e) - 1);
}

void move(xsEditBox* e, int to, bool extend) {
  if (extend) {
    selectTo(e, to);
  } else {
    e->caret = to;
    collapse(e);
  }
}

void command(xsEditBox* e, UINT id);

void onKey(xsControl* c, int key, bool isChar) {
  xsEditBox* e = of(c);
  const bool shift = c->shiftDown, ctrl = c->ctrlDown;
  if (isChar) {
    const auto ch = static_cast<unsigned char>(key);
    if (ch == 8) {
      if (hasSelection(e)) {
        deleteSelection(e);
      } else if (e->caret > 0) {
        xsTextDel(e->text, e->caret - 1, 1);
        e->caret -= 1;
      }
      collapse(e);
    } else if (ch >= 32) {
      typeCharacter(e, char(ch));
      collapse(e);
    }
    return;
  }
  switch (key) {
    case vk::Tab:
      if (shift) xsFocusPrev(c);
      else xsFocusNext(c);
      return;
    case vk::Up: xsFocusPrev(c); return;
    case vk::Down: xsFocusNext(c); return;
    case vk::Home: move(e, 0, shift); return;
    case vk::End: move(e, length(e), shift); return;
    case vk::Left: move(e, ctrl ? wordBack(e) : std::max(e->caret - 1, 0), shift); return;
    case vk::Right: move(e, ctrl ? wordForward(e) : std::min(e->caret + 1, length(e)), shift); return;
    case vk::Insert:
      if (ctrl) command(e, kCopy);
      else if (shift) command(e, kPaste);
      else e->insertMode = !e->insertMode;
      return;
    case vk::Delete:
      if (shift) {
        command(e, kCut);
      } else if (hasSelection(e)) {
        deleteSelection(e);
      } else if (e->caret < length(e)) {
        xsTextDel(e->text, e->caret, 1);
        collapse(e);
      }
      return;
    case 'C':
    case 'X':
    case 'V':
      if (ctrl) {
        command(e, key == 'C' ? kCopy : key == 'X' ? kCut : kPaste);
        return;
      }
      break;
    case vk::Shift:
    case vk::Control:
    case vk::Menu: return;
    default: break;
  }
  collapse(e);
}

int onKeyDown(xsControl* c, int key) {
  xsEditBox* e = of(c);
  if (e->beforeKey && !e->beforeKey(c, &key, 0)) return 1;
  onKey(c, key, false);
  repaint(c);
  return 1;
}

int onCharacter(xsControl* c, int key) {
  onKey(c, key, true);
  repaint(c);
  return 1;
}

int onKeyUp(xsControl* c, int key) {
  xsEditBox* e = of(c);
  if (e->keyUpHook) e->keyUpHook(c, &key, 0);
  repaint(c);
  return 1;
}

// --- Mouse, menu, focus ---

int indexAt(xsControl* c, int x) {
  xsEditBox* e = of(c);
  if (!c->backBuffer || !c->backBuffer->memoryDc) return 0;
  HDC dc = c->backBuffer->memoryDc;
  HGDIOBJ old = SelectObject(dc, look.font);
  const int at = x - e->scrollOffset - 2;
  int best = 0, bestDistance = std::abs(at);
  for (int i = 1; i <= length(e); ++i) {
    const int distance = std::abs(extent(dc, e, i) - at);
    if (distance < bestDistance) best = i, bestDistance = distance;
  }
  SelectObject(dc, old);
  return best;
}

int onLeftDown(xsControl* c, int x, int y) {
  xsEditBox* e = of(c);
  SetFocus(c->hwnd);
  SetCapture(c->hwnd);
  e->selecting = 1;
  e->lastMouse = POINT{x, y};
  e->caret = indexAt(c, x);
  collapse(e);
  repaint(c);
  return 1;
}

int onMouseMove(xsControl* c, int x, int y) {
  xsEditBox* e = of(c);
  if (!e->selecting || !c->leftButton) return 1;
  e->lastMouse = POINT{x, y};
  e->caret = indexAt(c, x);
  e->selStart = std::min(e->anchor, e->caret);
  e->selEnd = std::max(e->anchor, e->caret);
  repaint(c);
  return 1;
}

int onLeftUp(xsControl* c, int, int) {
  xsEditBox* e = of(c);
  if (e->selecting && GetCapture() == c->hwnd) ReleaseCapture();
  e->selecting = 0;
  return 1;
}

bool endsWord(char ch, bool ctrl) { return ch == ' ' || (ctrl && std::strchr(kCtrlWordEnds, ch)); }

int onDoubleClick(xsControl* c, int x, int) {
  xsEditBox* e = of(c);
  const int at = std::min(indexAt(c, x), length(e));
  const bool ctrl = c->ctrlDown;
  // The character under the pointer: the one that starts at the nearest boundary to its left.
  int i = at < length(e) ? at : at - 1;
  if (i < 0 || endsWord(text(e)[i], ctrl)) {
    e->caret = std::max(at, 0);
    collapse(e);
  } else {
    int start = i, end = i;
    while (start > 0 && !endsWord(text(e)[start - 1], ctrl)) --start;
    while (end < length(e) && !endsWord(text(e)[end], ctrl)) ++end;
    e->anchor = e->selStart = start;
    e->caret = e->selEnd = end;
  }
  repaint(c);
  return 1;
}

int onRightUp(xsControl* c, int x, int y) {
  xsEditBox* e = of(c);
  if (!e->contextMenu) return 1;
  const bool selection = hasSelection(e);
  for (UINT id : {kCut, kCopy, kDelete})
    EnableMenuItem(e->contextMenu, id, selection ? MF_ENABLED : MF_DISABLED | MF_GRAYED);
  EnableMenuItem(e->contextMenu, kPaste, MF_ENABLED);
  POINT at{x, y};
  ClientToScreen(c->hwnd, &at);
  TrackPopupMenu(e->contextMenu, TPM_LEFTALIGN, at.x, at.y, 0, c->hwnd, nullptr);
  return 1;
}

void command(xsEditBox* e, UINT id) {
  switch (id) {
    case kCut:
      copy(e);
      deleteSelection(e);
      break;
    case kCopy: copy(e); break;
    case kDelete: deleteSelection(e); break;
    case kPaste: paste(e); break;
    case kSelectAll:
      e->anchor = e->selStart = 0;
      e->caret = e->selEnd = length(e);
      return;
    default: return;
  }
  collapse(e);
}

int onCommand(xsControl* c, int id) {
  command(of(c), UINT(id));
  repaint(c);
  return 1;
}

int onWheel(xsControl* c, int key) {
  xsEditBox* e = of(c);
  e->caret = std::clamp(e->caret + (key == 38 ? -1 : 1), 0, length(e));
  collapse(e);
  repaint(c);
  return 1;
}

int onSetFocus(xsControl* c) {
  repaint(c);
  return 1;
}

int onKillFocus(xsControl* c) {
  DestroyCaret();
  repaint(c);
  return 1;
}

int onSize(xsControl* c) {
  followClientSize(c);
  repaint(c);
  return 1;
}

int onPaint(xsControl* c, HDC dc) { return xsBackBufferPaint(c, dc); }
int onErase(xsControl* c, HDC) { return xsEditBoxPaint(c, 0); }

HMENU makeContextMenu() {
  HMENU menu = CreatePopupMenu();
  const UINT off = MF_STRING | MF_DISABLED | MF_GRAYED;
  AppendMenu(menu, off, kCut, cp1251("Вырезать").c_str());
  AppendMenu(menu, off, kCopy, cp1251("Копировать").c_str());
  AppendMenu(menu, MF_STRING, kPaste, cp1251("Вставить").c_str());
  AppendMenu(menu, off, kDelete, cp1251("Удалить").c_str());
  AppendMenu(menu, MF_SEPARATOR, 0, "-");
  AppendMenu(menu, MF_STRING, kSelectAll, cp1251("Выделить всё").c_str());
  return menu;
}

}  // namespace

namespace zorv::kit {

bool editBoxStartup() {
  look.font = CreateFont(14, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier");
  look.frame = CreatePen(PS_SOLID, 1, 0xA0A0A0);
  return registerKitClass(kEditClass, CS_DBLCLKS, controlWndProc, 0, LoadCursor(0, IDC_ARROW));
}

void editBoxShutdown() {
  for (HGDIOBJ object : {look.font, look.frame})
    if (object) DeleteObject(object);
  look = EditLook{};
  UnregisterClass(kEditClass, 0);
}

}  // namespace zorv::kit

XSKIT_API xsControl* xsEditBoxInit(xsControl* parent, const char* name) {
  auto* e = make<xsEditBox>();
  xsControl* c = &e->ctl;
  c->kind = XS_KIND_EDIT_BOX;
  c->visible = 1;
  c->enabled = 1;
  c->tabStop = 1;
  c->anchor = 3;
  e->insertMode = 1;
  e->maximum = XS_EDIT_MAXIMUM;
  c->name = copyText(name);
  c->backBuffer = make<xsBackBuffer>();
  e->text = xsTextCreate(32);
  e->contextMenu = makeContextMenu();
  c->keyDown = onKeyDown;
  c->keyUp = onKeyUp;
  c->character = onCharacter;
  c->leftDown = onLeftDown;
  c->leftUp = onLeftUp;
  c->rightUp = onRightUp;
  c->leftDoubleClick = onDoubleClick;
  c->mouseMove = onMouseMove;
  c->setFocus = onSetFocus;
  c->killFocus = onKillFocus;
  c->size = onSize;
  c->wheel = onWheel;
  c->paint = onPaint;
  c->draw = xsEditBoxPaint;
  c->eraseBackground = onErase;
  c->command = onCommand;
  c->create = xsEditBoxCreate;
  c->destroy = xsEditBoxDestroy;
  joinParent(c, parent);
  return c;
}

XSKIT_API int xsEditBoxCreate(xsControl* c) {
  if (!c) return 0;
  if (c->hwnd && IsWindow(c->hwnd)) return 1;
  if (!createControlWindow(c, WS_EX_CONTROLPARENT | WS_EX_TOPMOST, kEditClass, WS_TABSTOP)) {
    // The record leaves its parent before it goes, so the parent never frees it again.
    xsEditBoxDestroy(&c);
    return 0;
  }
  makeBackBuffer(c);
  repaint(c);
  return 1;
}

XSKIT_API int xsEditBoxDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  xsControl* c = *address;
  xsEditBox* e = of(c);
  detachControl(c);
  release(c->name);
  freeBackBuffer(c);
  xsTextDestroy(&e->text);
  if (e->contextMenu) DestroyMenu(e->contextMenu);
  release(e);
  *address = nullptr;
  return 1;
}

XSKIT_API int xsEditBoxSetText(xsControl* c, const char* string) {
  if (!c) return 0;
  xsEditBox* e = of(c);
  if (c->hwnd && e->beforeSetText) {
    int veto = 0;
    e->beforeSetText(c, string, &veto);
    if (veto) return 1;
  }
  e->caret = e->selStart = e->selEnd = e->anchor = 0;
  e->scrollOffset = 0;
  if (string) xsTextSet(e->text, string);
  else xsTextClear(e->text);
  if (e->afterSetText) e->afterSetText(c);
  repaint(c);
  return 1;
}

XSKIT_API int xsEditBoxPaint(xsControl* c, HDC target) {
  if (!c || !c->backBuffer || !c->backBuffer->memoryDc) return 0;
  xsEditBox* e = of(c);
  HDC dc = c->backBuffer->memoryDc;
  const int w = c->width, h = c->height;
  HGDIOBJ oldFont = SelectObject(dc, look.font);
  const int caretExtent = extent(dc, e, e->caret);
  if (caretExtent + 10 > w - 4 + 2) e->scrollOffset = std::min((w - 2) - caretExtent - 10, 0);
  // A caret left of the text area brings the text back by steps of 8 pixels.
  while (e->scrollOffset < 0 && e->scrollOffset + caretExtent + 2 < 2) e->scrollOffset = std::min(e->scrollOffset + 8, 0);
  HGDIOBJ oldPen = SelectObject(dc, look.frame);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, 0, 0, w, h);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, look.text);
  RECT area{e->scrollOffset + 2, 2, w - 2, h - 2};
  DrawText(dc, text(e), length(e), &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (hasSelection(e) && (!e->hideSelection || c->focused)) {
    const int left = e->scrollOffset + 2 + extent(dc, e, e->selStart);
    RECT selected{left, 2, e->scrollOffset + 2 + extent(dc, e, e->selEnd), h - 2};
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, look.selectedBack);
    SetTextColor(dc, look.selectedText);
    SIZE cell;
    GetTextExtentPoint32(dc, "W", 1, &cell);
    ExtTextOut(dc, left, (h - cell.cy) / 2, ETO_OPAQUE | ETO_CLIPPED, &selected, text(e) + e->selStart,
               UINT(e->selEnd - e->selStart), nullptr);
    SetBkMode(dc, TRANSPARENT);
  }
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 0, 0, w, h);  // the frame over any text that ran into it
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  if (c->focused && c->hwnd) {
    CreateCaret(c->hwnd, 0, e->insertMode ? 1 : 8, h - 6);
    SetCaretPos(e->scrollOffset + caretExtent + 2, 3);
    ShowCaret(c->hwnd);
  }
  if (target) BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  else copyBackBufferToWindow(c);
  return 1;
}
