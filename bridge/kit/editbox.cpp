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
constexpr UINT kEditCut = 768, kEditCopy = 769, kEditPaste = 770, kEditDelete = 1524, kEditSelectAll = 1525;
constexpr int kPasteLimit = 65535;
constexpr const char* kCtrlWordEnds = "()+,-./[\\]|";

// One set of drawing objects for all edit boxes, made by editBoxStartup and deleted by
// editBoxShutdown.
struct EditLook {
  HFONT font;
  COLORREF text = 0x000000, selectedBack = 0x000000, selectedText = 0xFFFFFF;
  HPEN frame;
};
EditLook editLook;

xsEditBox* editOf(xsControl* c) { return as<xsEditBox>(c); }
int editLength(const xsEditBox* e) { return e->text ? e->text->length : 0; }
// Gives an empty string for a missing buffer, so measuring and drawing need no null test.
const char* editText(const xsEditBox* e) { return e->text && e->text->text ? e->text->text : ""; }
// The longest text that typing and pasting make.
int limit(const xsEditBox* e) { return e->maximum - 1; }
bool editHasSelection(const xsEditBox* e) { return e->selStart != e->selEnd; }

// Pixel width of the first count characters. It is right only while editLook.font is selected into
// dc, which indexAt and xsEditBoxPaint see to.
int extent(HDC dc, const xsEditBox* e, int count) {
  if (count <= 0) return 0;
  SIZE size;
  GetTextExtentPoint32(dc, editText(e), count, &size);
  return size.cx;
}

// Ends the selection and brings the caret back inside the text. The anchor lands on the caret, so
// the next Shift move or mouse drag selects from there.
void editCollapse(xsEditBox* e) {
  e->caret = std::clamp(e->caret, 0, editLength(e));
  e->selStart = e->selEnd = e->anchor = e->caret;
}

// The anchor is set only when a selection begins and then stays put while the caret moves to
// either side of it. From caret 3, Shift+Right twice selects 3 to 5; Shift+Home then selects 0 to
// 3.
void selectTo(xsEditBox* e, int caret) {
  if (!editHasSelection(e)) e->anchor = e->caret;
  e->caret = std::clamp(caret, 0, editLength(e));
  e->selStart = std::min(e->anchor, e->caret);
  e->selEnd = std::max(e->anchor, e->caret);
}

void editDeleteSelection(xsEditBox* e) {
  if (!editHasSelection(e)) return;
  xsTextDel(e->text, e->selStart, e->selEnd - e->selStart);
  e->caret = e->selStart;
  editCollapse(e);
}

void editCopy(xsEditBox* e) {
  if (editHasSelection(e)) ClipboardSetText(std::string(editText(e) + e->selStart, size_t(e->selEnd - e->selStart)).c_str());
}

void editPaste(xsEditBox* e) {
  // Bounds the allocation at 65536 bytes, of which the read below is offered one less.
  const int size = std::min(ClipboardGetSize(), kPasteLimit + 1);
  if (size <= 1) return;  // nothing on the clipboard
  std::string pasted(size_t(size), '\0');
  if (!ClipboardGetText(pasted.data(), size - 1)) return;
  // Cut at the first zero byte, so that the size used for the room and the caret is that of the
  // real text.
  pasted.resize(std::strlen(pasted.c_str()));
  // The selection goes before the room is counted, so the characters it frees can be used. With a
  // maximum of 10, a full box of 9 characters with 4 selected takes 4 pasted ones.
  editDeleteSelection(e);
  // A paste is cut to what the box may still hold.
  const int room = std::max(limit(e) - editLength(e), 0);
  if (int(pasted.size()) > room) pasted.resize(size_t(room));
  xsTextInsert(e->text, e->caret, pasted.c_str(), 0);
  e->caret += int(pasted.size());
}

void editTypeCharacter(xsEditBox* e, char ch) {
  editDeleteSelection(e);
  const char one[2] = {ch, 0};
  // Inserting lengthens the text, so the length is tested; overwriting is bounded by the caret
  // instead. With a maximum of 10 and 9 characters present, insert mode refuses another, while
  // overwrite mode still accepts one at caret 8.
  if (e->insertMode) {
    if (editLength(e) >= limit(e)) return;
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
  // Starting one character back lets a caret already at a word's start reach the word before. In
  // "ab cd", caret 5 goes to 3, and caret 3 goes to 0.
  int p = e->caret - 1;
  while (p > 0 && editText(e)[p - 1] != ' ') --p;
  return std::max(p, 0);
}

int wordForward(const xsEditBox* e) {
  int p = e->caret;
  while (p < editLength(e) && editText(e)[p] != ' ') ++p;
  // Steps over the space, to land on the next word's first letter: from 0 in "ab cd" the scan
  // stops at 2 and this makes it 3.
  if (p < editLength(e)) ++p;
  return std::min(p, limit(e) - 1 < 0 ? 0 : limit(e) - 1);
}

void move(xsEditBox* e, int to, bool extend) {
  if (extend) {
    selectTo(e, to);
  } else {
    e->caret = to;
    editCollapse(e);
  }
}

// Declared ahead because the keyboard shortcuts run the same commands as the context menu.
void command(xsEditBox* e, UINT id);

// Serves both key messages: with isChar false it handles movement and commands, with isChar true
// it handles Backspace and text. The callers repaint.
void editOnKey(xsControl* c, int key, bool isChar) {
  xsEditBox* e = editOf(c);
  const bool shift = c->shiftDown, ctrl = c->ctrlDown;
  if (isChar) {
    // Taken as unsigned, so that codes from 128 up, where code page 1251 has its Cyrillic letters,
    // pass the test for printable characters. Control codes other than Backspace fall through both
    // branches and change nothing.
    const auto ch = static_cast<unsigned char>(key);
    if (ch == 8) {
      if (editHasSelection(e)) {
        editDeleteSelection(e);
      } else if (e->caret > 0) {
        xsTextDel(e->text, e->caret - 1, 1);
        e->caret -= 1;
      }
      editCollapse(e);
    } else if (ch >= 32) {
      editTypeCharacter(e, char(ch));
      editCollapse(e);
    }
    return;
  }
  // Cases that return have settled the selection themselves. Those that break go on to the test at
  // the end, which may collapse it.
  switch (key) {
    case vk::Tab:
      if (shift) xsFocusPrev(c);
      else xsFocusNext(c);
      return;
    case vk::Up: xsFocusPrev(c); return;
    case vk::Down: xsFocusNext(c); return;
    case vk::Home: move(e, 0, shift); return;
    case vk::End: move(e, editLength(e), shift); return;
    case vk::Left: move(e, ctrl ? wordBack(e) : std::max(e->caret - 1, 0), shift); return;
    case vk::Right: move(e, ctrl ? wordForward(e) : std::min(e->caret + 1, editLength(e)), shift); return;
    case vk::Insert:
      if (ctrl) command(e, kEditCopy);
      else if (shift) command(e, kEditPaste);
      else e->insertMode = !e->insertMode;
      return;
    case vk::Delete:
      if (shift) {
        command(e, kEditCut);
      } else if (editHasSelection(e)) {
        editDeleteSelection(e);
      } else if (e->caret < editLength(e)) {
        xsTextDel(e->text, e->caret, 1);
        editCollapse(e);
      }
      return;
    case 'C':
    case 'X':
    case 'V':
      if (ctrl) {
        command(e, key == 'C' ? kEditCopy : key == 'X' ? kEditCut : kEditPaste);
        return;
      }
      // Without Ctrl these are plain letters, and their character message does the typing.
      break;
    // Pressing a modifier alone must keep the selection, or Shift would drop the one it is about
    // to extend.
    case vk::Shift:
    case vk::Control:
    case vk::Menu: return;
    default: break;
  }
  // A key that brings a printable character or Backspace leaves the selection to that character,
  // which replaces or deletes it; only keys without one collapse it here.
  const int ch = keyDownCharacter();
  if (ch >= 32 || ch == 8) return;
  editCollapse(e);
}

int editOnKeyDown(xsControl* c, int key) {
  xsEditBox* e = editOf(c);
  // The hook gets the key's address, so it may substitute another key; returning 0 swallows the
  // key with no edit and no repaint.
  if (e->beforeKey && !e->beforeKey(c, &key, 0)) return 1;
  editOnKey(c, key, false);
  repaint(c);
  return 1;
}

int editOnCharacter(xsControl* c, int key) {
  editOnKey(c, key, true);
  repaint(c);
  return 1;
}

int editOnKeyUp(xsControl* c, int key) {
  xsEditBox* e = editOf(c);
  if (e->keyUpHook) e->keyUpHook(c, &key, 0);
  repaint(c);
  return 1;
}

// --- Mouse, menu, focus ---

int indexAt(xsControl* c, int x) {
  xsEditBox* e = editOf(c);
  if (!c->backBuffer || !c->backBuffer->memoryDc) return 0;
  HDC dc = c->backBuffer->memoryDc;
  HGDIOBJ old = SelectObject(dc, editLook.font);
  // Turns a window position into one within the text, which painting starts at scrollOffset + 2.
  // With an offset of -16, x 30 becomes 44.
  const int at = x - e->scrollOffset - 2;
  // Finds the nearest boundary between characters, not the character hit. With characters 6 pixels
  // wide, position 10 is 4 from boundary 1 and 2 from boundary 2, so 2 wins; at 9 the tie keeps
  // the lower, 1.
  int best = 0, bestDistance = std::abs(at);
  for (int i = 1; i <= editLength(e); ++i) {
    const int distance = std::abs(extent(dc, e, i) - at);
    if (distance < bestDistance) best = i, bestDistance = distance;
  }
  SelectObject(dc, old);
  return best;
}

int editOnLeftDown(xsControl* c, int x, int y) {
  xsEditBox* e = editOf(c);
  SetFocus(c->hwnd);
  // Capture keeps the moves and the button release coming here when the pointer leaves the box
  // during a drag.
  SetCapture(c->hwnd);
  e->selecting = 1;
  e->lastMouse = POINT{x, y};
  e->caret = indexAt(c, x);
  // Also sets the anchor, from which editOnMouseMove measures the selection.
  editCollapse(e);
  repaint(c);
  return 1;
}

int editOnMouseMove(xsControl* c, int x, int y) {
  xsEditBox* e = editOf(c);
  if (!e->selecting || !c->leftButton) return 1;
  e->lastMouse = POINT{x, y};
  e->caret = indexAt(c, x);
  e->selStart = std::min(e->anchor, e->caret);
  e->selEnd = std::max(e->anchor, e->caret);
  repaint(c);
  return 1;
}

int editOnLeftUp(xsControl* c, int, int) {
  xsEditBox* e = editOf(c);
  if (e->selecting && GetCapture() == c->hwnd) ReleaseCapture();
  e->selecting = 0;
  return 1;
}

// Ctrl makes the words smaller: a double click on the first part of "foo.bar" selects all of it,
// but only "foo" with Ctrl held.
bool endsWord(char ch, bool ctrl) { return ch == ' ' || (ctrl && std::strchr(kCtrlWordEnds, ch)); }

int editOnDoubleClick(xsControl* c, int x, int) {
  xsEditBox* e = editOf(c);
  const int at = std::min(indexAt(c, x), editLength(e));
  const bool ctrl = c->ctrlDown;
  // The character under the pointer: the one that starts at the nearest boundary to its left.
  int i = at < editLength(e) ? at : at - 1;
  if (i < 0 || endsWord(editText(e)[i], ctrl)) {
    e->caret = std::max(at, 0);
    editCollapse(e);
  } else {
    int start = i, end = i;
    while (start > 0 && !endsWord(editText(e)[start - 1], ctrl)) --start;
    while (end < editLength(e) && !endsWord(editText(e)[end], ctrl)) ++end;
    e->anchor = e->selStart = start;
    e->caret = e->selEnd = end;
  }
  repaint(c);
  return 1;
}

int editOnRightUp(xsControl* c, int x, int y) {
  xsEditBox* e = editOf(c);
  if (!e->contextMenu) return 1;
  const bool selection = editHasSelection(e);
  // Refreshed at each opening, since the menu lives as long as the box while the selection comes
  // and goes.
  for (UINT id : {kEditCut, kEditCopy, kEditDelete})
    EnableMenuItem(e->contextMenu, id, selection ? MF_ENABLED : MF_DISABLED | MF_GRAYED);
  EnableMenuItem(e->contextMenu, kEditPaste, MF_ENABLED);
  POINT at{x, y};
  ClientToScreen(c->hwnd, &at);
  TrackPopupMenu(e->contextMenu, TPM_LEFTALIGN, at.x, at.y, 0, c->hwnd, nullptr);
  return 1;
}

void command(xsEditBox* e, UINT id) {
  switch (id) {
    case kEditCut:
      editCopy(e);
      editDeleteSelection(e);
      break;
    case kEditCopy: editCopy(e); break;
    case kEditDelete: editDeleteSelection(e); break;
    case kEditPaste: editPaste(e); break;
    case kEditSelectAll:
      e->anchor = e->selStart = 0;
      e->caret = e->selEnd = editLength(e);
      // Returns early, because the collapse after the switch would undo the selection just made.
      // The other known commands, copying included, end with none.
      return;
    default: return;
  }
  editCollapse(e);
}

int editOnCommand(xsControl* c, int id) {
  command(editOf(c), UINT(id));
  repaint(c);
  return 1;
}

int editOnWheel(xsControl* c, int key) {
  xsEditBox* e = editOf(c);
  // Key 38 moves the caret one character back, any other value one forward; painting then scrolls
  // the text to follow.
  e->caret = std::clamp(e->caret + (key == 38 ? -1 : 1), 0, editLength(e));
  editCollapse(e);
  repaint(c);
  return 1;
}

int editOnSetFocus(xsControl* c) {
  repaint(c);
  return 1;
}

int editOnKillFocus(xsControl* c) {
  // Painting without focus makes no caret but does not remove an existing one either, so it is
  // destroyed here.
  DestroyCaret();
  repaint(c);
  return 1;
}

int editOnSize(xsControl* c) {
  followClientSize(c);
  repaint(c);
  return 1;
}

int editOnPaint(xsControl* c, HDC dc) { return xsBackBufferPaint(c, dc); }
int onErase(xsControl* c, HDC) { return xsEditBoxPaint(c, 0); }

HMENU editMakeContextMenu() {
  HMENU menu = CreatePopupMenu();
  const UINT off = MF_STRING | MF_DISABLED | MF_GRAYED;
  AppendMenu(menu, off, kEditCut, cp1251("Вырезать").c_str());
  AppendMenu(menu, off, kEditCopy, cp1251("Копировать").c_str());
  AppendMenu(menu, MF_STRING, kEditPaste, cp1251("Вставить").c_str());
  AppendMenu(menu, off, kEditDelete, cp1251("Удалить").c_str());
  AppendMenu(menu, MF_SEPARATOR, 0, "-");
  AppendMenu(menu, MF_STRING, kEditSelectAll, cp1251("Выделить всё").c_str());
  return menu;
}

}  // namespace

namespace zorv::kit {

bool editBoxStartup() {
  editLook.font = CreateFont(14, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier");
  editLook.frame = CreatePen(PS_SOLID, 1, 0xA0A0A0);
  // CS_DBLCLKS is what makes Windows send double clicks to this class; without it
  // editOnDoubleClick would not run.
  return registerKitClass(kEditClass, CS_DBLCLKS, controlWndProc, 0, LoadCursor(0, IDC_ARROW));
}

void editBoxShutdown() {
  for (HGDIOBJ object : {editLook.font, editLook.frame})
    if (object) DeleteObject(object);
  // Clears the deleted handles, so a repeated shutdown finds nothing to delete.
  editLook = EditLook{};
  UnregisterClass(kEditClass, 0);
}

}  // namespace zorv::kit

// Makes the record and its callbacks but no window; xsEditBoxCreate adds that. The returned
// control is a member of the xsEditBox, so the two share one lifetime.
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
  e->contextMenu = editMakeContextMenu();
  c->keyDown = editOnKeyDown;
  c->keyUp = editOnKeyUp;
  c->character = editOnCharacter;
  c->leftDown = editOnLeftDown;
  c->leftUp = editOnLeftUp;
  c->rightUp = editOnRightUp;
  c->leftDoubleClick = editOnDoubleClick;
  c->mouseMove = editOnMouseMove;
  c->setFocus = editOnSetFocus;
  c->killFocus = editOnKillFocus;
  c->size = editOnSize;
  c->wheel = editOnWheel;
  c->paint = editOnPaint;
  c->draw = xsEditBoxPaint;
  c->eraseBackground = onErase;
  c->command = editOnCommand;
  c->create = xsEditBoxCreate;
  c->destroy = xsEditBoxDestroy;
  joinParent(c, parent);
  return c;
}

// Calling it again while the window exists does nothing and reports success. After a result of 0
// for a non-null control the record has been freed, and the caller's pointer must not be used.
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
  xsEditBox* e = editOf(c);
  detachControl(c);
  release(c->name);
  freeBackBuffer(c);
  xsTextDestroy(&e->text);
  if (e->contextMenu) DestroyMenu(e->contextMenu);
  // Frees c as well, which lies inside e, so everything reached through either must be released
  // before this.
  release(e);
  *address = nullptr;
  return 1;
}

XSKIT_API int xsEditBoxSetText(xsControl* c, const char* string) {
  if (!c) return 0;
  xsEditBox* e = editOf(c);
  // The hook is asked only once a window exists. A veto keeps the old text, yet the call still
  // returns 1.
  if (c->hwnd && e->beforeSetText) {
    int veto = 0;
    e->beforeSetText(c, string, &veto);
    if (veto) return 1;
  }
  // Positions go to 0 before the text changes, since the old ones could lie beyond the end of a
  // shorter text.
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
  xsEditBox* e = editOf(c);
  HDC dc = c->backBuffer->memoryDc;
  const int w = c->width, h = c->height;
  HGDIOBJ oldFont = SelectObject(dc, editLook.font);
  const int caretExtent = extent(dc, e, e->caret);
  // Keeps 10 pixels free to the right of the caret. With w 100 and the caret 120 pixels into the
  // text, 130 exceeds 98, the offset becomes -32 and the caret shows at 90. The offset is never
  // positive, so short text stays at the left edge.
  if (caretExtent + 10 > w - 4 + 2) e->scrollOffset = std::min((w - 2) - caretExtent - 10, 0);
  // A caret left of the text area brings the text back by steps of 8 pixels.
  while (e->scrollOffset < 0 && e->scrollOffset + caretExtent + 2 < 2) e->scrollOffset = std::min(e->scrollOffset + 8, 0);
  HGDIOBJ oldPen = SelectObject(dc, editLook.frame);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, 0, 0, w, h);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, editLook.text);
  RECT area{e->scrollOffset + 2, 2, w - 2, h - 2};
  DrawText(dc, editText(e), editLength(e), &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (editHasSelection(e) && (!e->hideSelection || c->focused)) {
    // The selected part is drawn a second time over the full text, in its own colours, so its left
    // edge must use the same offset and widths as the first drawing.
    const int left = e->scrollOffset + 2 + extent(dc, e, e->selStart);
    RECT selected{left, 2, e->scrollOffset + 2 + extent(dc, e, e->selEnd), h - 2};
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, editLook.selectedBack);
    SetTextColor(dc, editLook.selectedText);
    SIZE cell;
    GetTextExtentPoint32(dc, "W", 1, &cell);
    // The top is worked out from the character height to match the vertical centring of DrawText
    // above; otherwise the selected letters would shift.
    ExtTextOut(dc, left, (h - cell.cy) / 2, ETO_OPAQUE | ETO_CLIPPED, &selected, editText(e) + e->selStart,
               UINT(e->selEnd - e->selStart), nullptr);
    SetBkMode(dc, TRANSPARENT);
  }
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 0, 0, w, h);  // the frame over any text that ran into it
  // oldBrush comes from the first of the two brush changes, so this restores the DC's own brush.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  if (c->focused && c->hwnd) {
    // A new caret replaces the former one and starts hidden, so each paint must place and show it
    // again. It is a thin bar in insert mode and 8 pixels wide in overwrite mode.
    CreateCaret(c->hwnd, 0, e->insertMode ? 1 : 8, h - 6);
    SetCaretPos(e->scrollOffset + caretExtent + 2, 3);
    ShowCaret(c->hwnd);
  }
  // The handlers here pass no target, which sends the finished picture straight to the control's
  // window.
  if (target) BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  else copyBackBufferToWindow(c);
  return 1;
}
