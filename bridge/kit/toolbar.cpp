// The tool bar control: a bar of picture buttons, separators, labels and progress indicators
// along the top (tool bar) or the bottom (status bar) of a form, drawn off screen. The element
// under the mouse is framed and a click reports the element's key. The form's bars block keeps
// both bars and the room they take from its MDI client.
#include <algorithm>
#include <cstring>

#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace {

constexpr const char* kToolBarClass = "XS_TOOLBAR_CLASS";
// The first element starts at x 5 and each visible one is followed by the gap, so two buttons 32
// wide stand at 5 and 43.
constexpr int kToolBarFirstX = 5, kGap = 6;

xsToolBar* toolBarOf(xsControl* c) { return as<xsToolBar>(c); }

// Null when the control has no parent or its parent is not a form. Such a bar still works, but
// takes no room from an MDI client.
xsFormBars* barsOf(xsControl* c) {
  xsControl* form = c->parent;
  return form && form->isForm ? as<xsForm>(form)->bars : nullptr;
}

bool validIndex(const xsToolBar* b, int index) { return index >= 0 && index < b->count; }

int textWidth(HDC dc, const char* text) {
  if (!text || !*text) return 0;
  SIZE size;
  GetTextExtentPoint32(dc, text, int(std::strlen(text)), &size);
  return size.cx;
}

// Only a picture label holds an icon handle in value, and the element owns it. A button's value is
// a number in the image list and a progress indicator's is its position, so those must not reach
// DestroyIcon.
void freeElement(xsToolBarElement* e) {
  if (e->type == XS_BAR_LABEL && e->flags == XS_BAR_PICTURE && e->value) DestroyIcon(HICON(e->value));
  release(e->text);
  release(e->key);
  release(e);
}

// Draws one button and stores its rectangle, from which toolBarDraw takes the next x and hitTest
// finds the mouse.
void drawButton(xsToolBar* b, HDC dc, int index, xsToolBarElement* e, int x, int top) {
  xsControl* c = &b->ctl;
  const int w = b->elementWidth, h = b->elementHeight;
  const int text = textWidth(dc, e->text);
  int width = w;
  // With elements 32 wide and a text of 40 pixels, a text button is 44 wide and one with both is
  // 72. A nonzero fixedWidth overrides either, and a picture alone keeps the element width.
  if (e->flags == XS_BAR_TEXT) width = e->fixedWidth ? e->fixedWidth : text + 4;
  else if (e->flags == XS_BAR_BOTH) width = e->fixedWidth ? e->fixedWidth : text + w;
  e->rect = RECT{x, top, x + width, top + h};
  const bool hot = index == b->hot, pressed = hot && c->leftButton;
  // The frame lies one pixel outside the rectangle. Without a press the null brush leaves the
  // background visible inside it. Pen and brush are deleted only after the old ones are selected
  // back, because GDI must not lose an object that a device context still uses.
  if (hot) {
    HPEN blue = CreatePen(PS_SOLID, 1, 0xFF0000);
    HBRUSH fill = pressed ? CreateSolidBrush(0xAD634A) : 0;
    HGDIOBJ oldPen = SelectObject(dc, blue);
    HGDIOBJ oldBrush = SelectObject(dc, fill ? fill : GetStockObject(NULL_BRUSH));
    RoundRect(dc, x - 1, top - 1, x + width + 1, top + h + 1, 2, 2);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(blue);
    if (fill) DeleteObject(fill);
  }
  int textX = x;
  if (e->flags & XS_BAR_PICTURE) {
    xsPicture* picture = e->value ? xsImageListGetPicture(b->imageList, e->value) : nullptr;
    if (picture && picture->bitmap) {
      const int shift = pressed ? 1 : 0;
      xsDrawPicture(dc, x + shift, top + shift, w, h, picture->bitmap, picture->description.bmWidth,
                    picture->description.bmHeight, 1, 0);
    }
    // A disabled element keeps its picture under a red cross; hitTest passes over it, so it never
    // becomes hot.
    if (!e->enabled) {
      HPEN red = CreatePen(PS_SOLID, 2, 0x0000FF);
      HGDIOBJ oldPen = SelectObject(dc, red);
      MoveToEx(dc, x + 4, top + 4, nullptr);
      LineTo(dc, x + w - 4, top + h - 4);
      MoveToEx(dc, x + w - 4, top + 4, nullptr);
      LineTo(dc, x + 4, top + h - 4);
      SelectObject(dc, oldPen);
      DeleteObject(red);
    }
    textX += w;
  }
  if ((e->flags & XS_BAR_TEXT) && e->text) {
    RECT r{textX, top, textX + text + 4, top + h};
    DrawText(dc, e->text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
}

// Draws into the back buffer; answers false while the bar is locked or has no buffer.
bool toolBarDraw(xsToolBar* b) {
  xsControl* c = &b->ctl;
  if (b->updateLock || !c->backBuffer || !c->backBuffer->memoryDc) return false;
  HDC dc = c->backBuffer->memoryDc;
  // Only a brush made here is deleted at the end. The background brush belongs to the bar and
  // serves every later draw.
  HBRUSH made = b->background ? 0 : CreateSolidBrush(0xE79C7B);
  HPEN pen = CreatePen(PS_SOLID, 1, 0xAD634A);
  HGDIOBJ oldFont = SelectObject(dc, resources().font);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, b->background ? b->background : made);
  RECT all{0, 0, c->width, c->height};
  if (b->framed) Rectangle(dc, 0, 0, c->width, c->height);
  else FillRect(dc, &all, b->background ? b->background : made);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0x000000);
  int x = kToolBarFirstX;
  // Elements are centred vertically: a bar 40 high with elements 32 high puts them at 4.
  const int top = (c->height - b->elementHeight) / 2;
  for (int i = 0; i < b->count; ++i) {
    xsToolBarElement* e = b->elements[i];
    // A hidden element takes neither room nor gap. Its rectangle stays as last drawn, which is why
    // hitTest checks visible as well.
    if (!e->visible) continue;
    switch (e->type) {
      case XS_BAR_BUTTON:
        drawButton(b, dc, i, e, x, top);
        x = e->rect.right;
        break;
      case XS_BAR_SEPARATOR:
        e->rect = RECT{x, top, x + 2, top + b->elementHeight};
        RoundRect(dc, x, top, x + 2, top + b->elementHeight, 2, 2);
        x += 2;
        break;
      case XS_BAR_LABEL:
        if (e->flags == XS_BAR_PICTURE) {
          e->rect = RECT{x, top, x + b->elementWidth, top + b->elementHeight};
          if (e->value) DrawIcon(dc, x, top, HICON(e->value));
        } else {
          const int width = e->fixedWidth ? e->fixedWidth : textWidth(dc, e->text) + 4;
          e->rect = RECT{x, top, x + width, top + b->elementHeight};
          RECT r = e->rect;
          // DrawText centres vertically only in single-line mode, so a text with a carriage return
          // is drawn from the top over several lines.
          const bool lines = e->text && std::strchr(e->text, '\r');
          if (e->text) DrawText(dc, e->text, -1, &r, lines ? DT_NOPREFIX : DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        x = e->rect.right;
        break;
      case XS_BAR_PROGRESS: {
        // A progress indicator takes all the room left, so elements after it fall beyond the right
        // edge. Here fixedWidth is the maximum, not a width: in a bar 400 wide with x at 100,
        // space is 296, and value 25 of 100 fills from 104 to 178. The clamp keeps a value outside
        // the range within the indicator, and a maximum of 0 draws no filling.
        const int space = c->width - x - 4;
        e->rect = RECT{x + 4, 8, x + 4 + std::max(space, 0), c->height - 6};
        if (e->fixedWidth > 0 && space > 0) {
          const double share = std::clamp(double(e->value) / e->fixedWidth, 0.0, 1.0);
          RECT filled{x + 4, 8, x + 4 + int(space * share), c->height - 6};
          HBRUSH fill = CreateSolidBrush(0xFBDEC7);
          FillRect(dc, &filled, fill);
          DeleteObject(fill);
        }
        x = e->rect.right;
        break;
      }
      default: break;
    }
    x += kGap;
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  DeleteObject(pen);
  if (made) DeleteObject(made);
  return true;
}

// While the bar is locked nothing is drawn or invalidated; xsToolBarEndUpdate makes up for it.
void toolBarRedraw(xsToolBar* b) {
  if (toolBarDraw(b)) xsControlInvalidate(&b->ctl);
}

// Relies on the rectangles stored by the last draw. Separators, labels and progress indicators are
// found too, though only buttons show a frame; the gaps between elements answer -1.
int hitTest(const xsToolBar* b, int x, int y) {
  for (int i = 0; i < b->count; ++i) {
    const xsToolBarElement* e = b->elements[i];
    if (e->visible && e->enabled && xsPointInRect(x, y, e->rect.left, e->rect.top, e->rect.right, e->rect.bottom))
      return i;
  }
  return -1;
}

int toolBarOnMouseMove(xsControl* c, int x, int y) {
  xsToolBar* b = toolBarOf(c);
  const int hot = hitTest(b, x, y);
  // The picture changes only when the mouse passes to another element. Then the buffer is drawn
  // anew, but just the old and new elements are invalidated; validIndex drops the -1 that stands
  // for no element.
  if (hot == b->hot) return xsControlInvalidate(c);
  const int old = b->hot;
  b->hot = hot;
  toolBarDraw(b);
  for (int i : {old, hot})
    if (validIndex(b, i) && c->hwnd) InvalidateRect(c->hwnd, &b->elements[i]->rect, FALSE);
  return 1;
}

int toolBarOnLeftDown(xsControl* c, int, int) {
  c->leftButton = 1;
  toolBarRedraw(toolBarOf(c));
  return 1;
}

// The click goes to the element under the mouse at release, even if the button went down over
// another one. The window handle is copied before the callback because the control may be gone
// afterwards; neither c nor b may be read until stillAlive has answered.
int toolBarOnLeftUp(xsControl* c, int, int) {
  xsToolBar* b = toolBarOf(c);
  const HWND hwnd = c->hwnd;
  c->leftButton = 0;
  if (validIndex(b, b->hot) && b->onClick) b->onClick(c, b->elements[b->hot]->key);
  if (stillAlive(hwnd, c)) toolBarRedraw(b);  // the owner may have closed the form
  return 1;
}

int toolBarOnLeave(xsControl* c) {
  toolBarOf(c)->hot = -1;
  toolBarRedraw(toolBarOf(c));
  if (c->onMouseLeave) c->onMouseLeave(c);
  return 1;
}

// The owner hears of the new size before the bar is drawn, so whatever it changes in onResized is
// already in this drawing.
int toolBarOnSize(xsControl* c) {
  c->x = c->y = 0;
  followClientSize(c);
  if (c->onResized) c->onResized(c);
  toolBarRedraw(toolBarOf(c));
  return 1;
}

// The element owns its text and key, and freeElement releases both. Callers refuse a null key, so
// xsToolBarGetIndexByKey can compare without a check.
xsToolBarElement* newElement(const char* text, const char* key, int type, int value, int flags) {
  auto* e = make<xsToolBarElement>();
  e->text = copyText(text);
  e->key = copyText(key);
  e->visible = 1;
  e->enabled = 1;
  e->type = type;
  e->flags = flags;
  e->value = value;
  return e;
}

// The index must lie between 0 and count, where count appends. The hot index moves along with its
// element: hot 2 becomes 3 after an insertion at 1, while -1 stays.
void insertElement(xsToolBar* b, int index, xsToolBarElement* e) {
  const size_t old = size_t(b->count) * sizeof(xsToolBarElement*);
  b->elements = static_cast<xsToolBarElement**>(reallocate(b->elements, old, old + sizeof(xsToolBarElement*)));
  std::memmove(b->elements + index + 1, b->elements + index, size_t(b->count - index) * sizeof(xsToolBarElement*));
  b->elements[index] = e;
  b->count += 1;
  if (b->hot >= index) b->hot += 1;
  toolBarRedraw(b);
}

// The room a made bar took from its form's MDI client goes back when the bar goes.
void unlinkFromForm(xsControl* c) {
  xsFormBars* bars = barsOf(c);
  if (!bars) return;
  // A bar without a window never took any room, so there is nothing to give back. These sums
  // mirror the ones in xsToolBarCreate.
  const bool made = c->hwnd != 0;
  if (bars->toolBar == c) {
    bars->toolBar = nullptr;
    if (made) bars->topHeight -= c->height, bars->heightChange += c->height;
  } else if (bars->statusBar == c) {
    bars->statusBar = nullptr;
    if (made) bars->heightChange += c->height;
  }
}

}  // namespace

namespace zorv::kit {

bool toolBarStartup() {
  return registerKitClass(kToolBarClass, CS_OWNDC, controlWndProc, HBRUSH(15), LoadCursor(0, IDC_ARROW));
}

// Windows refuses to unregister a class while a window of it exists, so all bars must be destroyed
// before.
void toolBarShutdown() { UnregisterClass(kToolBarClass, 0); }

}  // namespace zorv::kit

// Builds the control and links it to the form, but makes no window; xsToolBarCreate does that. A
// wrong placement only shows a message: the control is still added to the form and returned, yet
// the bars block does not know it.
XSKIT_API xsControl* xsToolBarInit(xsControl* form, const char* name, int placement) {
  auto* b = make<xsToolBar>();
  xsControl* c = &b->ctl;
  c->parent = form;
  c->ownerForm = form && form->ownerForm ? form->ownerForm : form;
  c->anchor = 7;
  c->visible = 1;
  c->enabled = 1;
  c->kind = XS_KIND_BAR;
  c->kindWord = placement;
  c->name = copyText(name);
  c->backBuffer = make<xsBackBuffer>();
  // Zero would mark the first element as hot.
  b->hot = -1;
  b->framed = 1;
  c->width = form ? form->width : 0;
  b->elementWidth = b->elementHeight = 32;
  c->create = xsToolBarCreate;
  c->destroy = xsToolBarDestroy;
  c->paint = xsToolBarPaint;
  c->size = toolBarOnSize;
  c->mouseMove = toolBarOnMouseMove;
  c->leave = toolBarOnLeave;
  c->leftDown = toolBarOnLeftDown;
  c->leftUp = toolBarOnLeftUp;
  xsFormBars* bars = barsOf(c);
  if (placement == XS_BAR_TOP && bars) bars->toolBar = c;
  else if (placement == XS_BAR_STATUS && bars) bars->statusBar = c;
  else if (placement != XS_BAR_TOP && placement != XS_BAR_STATUS)
    xsMessageBox(cp1251("StatusBar:Create, неверная привязка!").c_str(), "Error", MB_OK);
  if (form) ControlAddChild(form, c, nullptr);
  return c;
}

XSKIT_API int xsToolBarCreate(xsControl* c) {
  if (!c) return 0;
  // A second call must stop here, or the bar's height would be taken from the client twice.
  if (c->hwnd && IsWindow(c->hwnd)) return 1;
  c->x = c->y = 0;
  if (c->ownerForm) c->width = c->ownerForm->width;
  if (!createControlWindow(c, WS_EX_CONTROLPARENT, kToolBarClass, WS_CLIPCHILDREN | WS_TABSTOP)) return 0;
  // Both bars shrink the client, but only the tool bar moves its top. With bars 40 high each,
  // topHeight grows by 40 and heightChange falls by 80.
  if (xsFormBars* bars = barsOf(c)) {
    if (bars->toolBar == c) bars->topHeight += c->height;
    if (bars->toolBar == c || bars->statusBar == c) bars->heightChange -= c->height;
  }
  // The buffer must exist before toolBarOnSize, which draws into it.
  makeBackBuffer(c);
  toolBarOnSize(c);
  return xsControlInvalidate(c);
}

XSKIT_API int xsToolBarDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  xsControl* c = *address;
  xsToolBar* b = toolBarOf(c);
  unlinkFromForm(c);
  detachControl(c);
  if (b->background) DeleteObject(b->background);
  release(c->name);
  freeBackBuffer(c);
  for (int i = 0; i < b->count; ++i) freeElement(b->elements[i]);
  release(b->elements);
  // The control is a member of the bar, so this frees c as well. The image list is left alone,
  // since the bar only borrows it.
  release(b);
  *address = nullptr;
  return 1;
}

XSKIT_API int xsToolBarElementAdd(xsControl* c, const char* text, const char* key, int type, int value) {
  if (!c || !key || !type) return 0;
  // For a label, a nonzero value just chooses text. With value 0 it is a picture label, empty
  // until xsToolBarLabelPicture gives it an icon.
  const int flags = type == XS_BAR_LABEL && value ? XS_BAR_TEXT : XS_BAR_PICTURE;
  insertElement(toolBarOf(c), toolBarOf(c)->count, newElement(text, key, type, value, flags));
  return 1;
}

XSKIT_API int xsToolBarElementInsert(xsControl* c, int index, const char* text, const char* key, int type,
                                     int value) {
  if (!c || !key || !type) return 0;
  // An index out of range is clamped: in a bar of three, -1 inserts at the front and 99 at the
  // end. Unlike xsToolBarElementAdd, a label's nonzero value is taken here as an icon handle,
  // which the element then owns.
  insertElement(toolBarOf(c), std::clamp(index, 0, toolBarOf(c)->count), newElement(text, key, type, value, XS_BAR_PICTURE));
  return 1;
}

XSKIT_API int xsToolBarElementRemove(xsControl* c, int index) {
  if (!c || !validIndex(toolBarOf(c), index)) return 0;
  xsToolBar* b = toolBarOf(c);
  freeElement(b->elements[index]);
  std::memmove(b->elements + index, b->elements + index + 1, size_t(b->count - index - 1) * sizeof(xsToolBarElement*));
  b->count -= 1;
  // Removing the hot element leaves none hot until the mouse moves; removing one before it shifts
  // the index, so hot 3 becomes 2 when 1 goes.
  if (b->hot == index) b->hot = -1;
  else if (b->hot > index) b->hot -= 1;
  toolBarRedraw(b);
  return 1;
}

XSKIT_API int xsToolBarBeginUpdate(xsControl* c) {
  if (!c) return 0;
  // A flag, not a counter: the first xsToolBarEndUpdate unlocks the bar however many times it was
  // locked.
  toolBarOf(c)->updateLock = 1;
  return 1;
}

XSKIT_API int xsToolBarEndUpdate(xsControl* c) {
  if (!c) return 0;
  toolBarOf(c)->updateLock = 0;
  toolBarRedraw(toolBarOf(c));
  return 1;
}

XSKIT_API int xsToolBarClear(xsControl* c) {
  if (!c) return 0;
  xsToolBar* b = toolBarOf(c);
  for (int i = 0; i < b->count; ++i) freeElement(b->elements[i]);
  release(b->elements);
  // The next insertion reallocates from this pointer, so it must not keep the released array.
  b->elements = nullptr;
  b->count = 0;
  b->hot = -1;
  toolBarRedraw(b);
  return 1;
}

// The comparison minds case, and of several equal keys the first is found.
XSKIT_API int xsToolBarGetIndexByKey(xsControl* c, const char* key) {
  if (!c || !key) return -1;
  for (int i = 0; i < toolBarOf(c)->count; ++i)
    if (std::strcmp(toolBarOf(c)->elements[i]->key, key) == 0) return i;
  return -1;
}

XSKIT_API int xsToolBarIsElement(xsControl* c, int index) { return c && validIndex(toolBarOf(c), index) ? 1 : 0; }

XSKIT_API int xsToolBarElementVisible(xsControl* c, int index, int visible) {
  if (!c || !validIndex(toolBarOf(c), index)) return 0;
  toolBarOf(c)->elements[index]->visible = visible ? 1 : 0;
  toolBarRedraw(toolBarOf(c));
  return 1;
}

XSKIT_API int xsToolBarLabelPicture(xsControl* c, int index, const char* iconFile) {
  if (!c || !validIndex(toolBarOf(c), index)) return 0;
  xsToolBarElement* e = toolBarOf(c)->elements[index];
  // The old icon goes before the new one is loaded. If the file cannot be loaded, value becomes 0
  // and a picture label keeps its place but shows nothing.
  if (e->value) DestroyIcon(HICON(e->value));
  e->value = int32_t(HICON(LoadImage(0, iconFile, IMAGE_ICON, 0, 0, LR_LOADFROMFILE)));
  toolBarRedraw(toolBarOf(c));
  return 1;
}

XSKIT_API int xsToolBarLabelText(xsControl* c, int index, const char* text) {
  if (!c || !validIndex(toolBarOf(c), index)) return 0;
  xsToolBarElement* e = toolBarOf(c)->elements[index];
  // The old text is released before the copy is made, so text must not point to the element's own
  // string.
  release(e->text);
  e->text = copyText(text);
  toolBarRedraw(toolBarOf(c));
  return 1;
}

XSKIT_API int xsToolBarBackgroundImage(xsControl* c, const char* bitmapFile) {
  if (!c || !bitmapFile) return 0;
  HBITMAP picture = HBITMAP(LoadImage(0, bitmapFile, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  if (!picture) return 0;  // the old background stays
  xsToolBar* b = toolBarOf(c);
  if (b->background) DeleteObject(b->background);
  // The pattern brush keeps its own copy of the picture, so the bitmap can be deleted at once.
  b->background = CreatePatternBrush(picture);
  DeleteObject(picture);
  toolBarRedraw(b);
  return 1;
}

XSKIT_API int xsToolBarSetImageList(xsControl* c, xsImageList* list) {
  if (!c || !list) return 0;
  // The list is neither copied nor freed here and must outlive its use by the bar. Nothing is
  // redrawn, so new pictures appear with the next drawing.
  toolBarOf(c)->imageList = list;
  return 1;
}

// Painting only copies the finished buffer; changes show because toolBarRedraw has drawn them
// there beforehand.
XSKIT_API int xsToolBarPaint(xsControl* c, HDC) {
  if (!c) return 0;
  copyBackBufferToWindow(c);
  return 1;
}

XSKIT_API int xsEditBoxDraw(xsControl* c, HDC ignored) { return xsToolBarPaint(c, ignored); }
