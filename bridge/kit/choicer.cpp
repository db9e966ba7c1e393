// The choicer: one item of a list shown at a time, with the arrow picture at its right end; the
// arrow keys, the space bar, the wheel and the picture's halves step through the items, wrapping
// round at both ends. Each item holds a copy of a script value in the choicer's VM.
#include "bridge/kit/kitcore.h"
#include "platform/ui/keys.h"

using namespace zorv::kit;
namespace vk = zorv::ui::vk;

namespace {

// Steps through a list of texts and draws the chosen one into an off-screen buffer, which the
// paint handler copies to the window. The init function fills the record's handler slots; creation
// makes the window and a small buffer, and the size handler then brings the buffer to the client
// size. Keys, wheel and clicks end in choicerStep, which moves the 1-based current number and
// redraws. Pens, brushes and font are shared by the choicers, so choicerStartup has to run before
// one is created.
constexpr const char* kChoicerClass = "WinXChoicerWndClass";

// The handles stay null until choicerStartup makes them, and choicerShutdown brings the record
// back to that state.
struct ChoicerLook {
  COLORREF frame = 0xA0A0A0, frameFocused = 0xD1AF89, fill = 0xFFFFFF, fill2 = 0xF0F0F0;
  COLORREF text = 0, textFocused = 0, extra1 = 0xFFC7A8, extra2 = 0xCC9966;
  HPEN pen, penFocused;
  HBRUSH brush, brush2;
  HFONT font;
};
ChoicerLook choicerLook;

xsChoicer* choicerOf(xsControl* c) { return as<xsChoicer>(c); }

int choicerDraw(xsControl* c) {
  // Without a memory context there is nothing to draw on, so a number set before the window exists
  // is just stored.
  if (!c->backBuffer || !c->backBuffer->memoryDc) return 0;
  xsChoicer* ch = choicerOf(c);
  HDC dc = c->backBuffer->memoryDc;
  const int w = c->width, h = c->height;
  HGDIOBJ oldPen = SelectObject(dc, c->focused ? choicerLook.penFocused : choicerLook.pen);
  HGDIOBJ oldBrush = SelectObject(dc, choicerLook.brush);
  HGDIOBJ oldFont = SelectObject(dc, choicerLook.font);
  SetBkMode(dc, TRANSPARENT);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, choicerLook.brush);
  // current may be -1 (no item added yet) or 0 (set by a caller); neither may reach items[current
  // - 1].
  if (ch->count > 0 && ch->current >= 1 && ch->current <= ch->count && ch->items[ch->current - 1]->text) {
    SetTextColor(dc, c->focused ? choicerLook.textFocused : choicerLook.text);
    RECT text{2, 2, w - 22, h - 4};
    DrawText(dc, ch->items[ch->current - 1]->text, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
  // The picture is loaded anew at each draw, so it must be deleted below or every redraw would
  // leave a bitmap behind.
  if (HBITMAP arrows = HBITMAP(LoadImage(0, "IDB_CHOICE", IMAGE_BITMAP, 0, 0, 0))) {
    BITMAP description;
    GetObject(arrows, sizeof description, &description);
    xsDrawPicture(dc, w - 21, (h - description.bmHeight) / 2, 18, 18, arrows, description.bmWidth,
                  description.bmHeight, 1, 0);
    DeleteObject(arrows);
  }
  xsDrawBorder(dc, &all, XS_BORDER_ALL);
  // The old objects go back in because the shared pens, brush and font must not be selected in a
  // context when choicerShutdown deletes them.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  // The drawing so far is in memory; the invalidation brings the paint that copies it. Nothing is
  // erased first, since the copy covers the window.
  if (c->hwnd) InvalidateRect(c->hwnd, nullptr, FALSE);
  return 1;
}

// Moves by one and wraps: with 3 items a step forward from 3 gives 1 and a step back from 1 gives
// 3. From 0, forward gives 1 and back gives the last item. An empty list keeps its number and is
// not redrawn.
int choicerStep(xsControl* c, int direction) {
  xsChoicer* ch = choicerOf(c);
  if (ch->count == 0) return ch->current;
  if (direction < 0) ch->current = ch->current <= 1 ? ch->count : ch->current - 1;
  else ch->current = ch->current >= ch->count ? 1 : ch->current + 1;
  choicerDraw(c);
  return ch->current;
}

int choicerOnKeyUp(xsControl* c, int key) {
  // A Space typed (its character came before the release), not with Alt.
  if (key == vk::Space && c->lastKeyChar && !c->altDown && !c->ctrlDown && !c->shiftDown && choicerOf(c)->count > 0)
    choicerStep(c, 1);
  if (c->altDown || c->ctrlDown || c->shiftDown) return 1;
  if (key == vk::Up) choicerStep(c, -1);
  else if (key == vk::Down) choicerStep(c, 1);
  return 1;
}

int choicerOnWheel(xsControl* c, int key) {
  choicerStep(c, key == 38 ? -1 : 1);
  return 1;
}

int choicerOnLeftDown(xsControl* c, int, int) {
  // Takes the focus so that the arrow keys reach the choicer after a click; the step itself waits
  // for the button's release.
  SetFocus(c->hwnd);
  return 1;
}

int choicerOnLeftUp(xsControl* c, int x, int y) {
  // In a window 100 wide and 24 high, x from 81 to 99 hits the picture; y from 1 to 11 steps back
  // and y from 12 to 23 steps forward.
  if (y > 0 && y < c->height && x > c->width - 20 && x < c->width) choicerStep(c, y < c->height / 2 ? -1 : 1);
  return 1;
}

int choicerNothing(xsControl*, int, int) { return 1; }
// Serves both gaining and losing the focus, because the drawing picks its colours from c->focused.
int choicerOnFocus(xsControl* c) { return choicerDraw(c); }

int choicerOnSize(xsControl* c) {
  followClientSize(c);
  return choicerDraw(c);
}

int choicerOnPaint(xsControl* c, HDC dc) { return xsBackBufferPaint(c, dc); }

int destroyChoicer(xsControl** address) {
  if (!address || !*address) return 0;
  xsControl* c = *address;
  xsChoicer* ch = choicerOf(c);
  // The window and the parent's link go first, while the record is still whole; c lies inside ch,
  // so neither may be used after ch is released.
  detachControl(c);
  for (int i = 0; i < ch->count; ++i) {
    xsChoicerItem* item = ch->items[i];
    // The values are grips of the choicer's VM: they go back to it with their items.
    if (item->value && c->vm) xItemRelease(c->vm, item->value);
    release(item->text);
    release(item);
  }
  release(ch->items);
  release(c->name);
  freeBackBuffer(c);
  release(ch);
  *address = nullptr;
  return 1;
}

}  // namespace

namespace zorv::kit {

bool choicerStartup() {
  choicerLook.pen = CreatePen(PS_SOLID, 1, choicerLook.frame);
  choicerLook.penFocused = CreatePen(PS_SOLID, 1, choicerLook.frameFocused);
  choicerLook.brush = CreateSolidBrush(choicerLook.fill);
  choicerLook.brush2 = CreateSolidBrush(choicerLook.fill2);
  choicerLook.font = CreateFont(14, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier");
  return registerKitClass(kChoicerClass, 0, controlWndProc, HBRUSH(15), LoadCursor(0, IDC_ARROW));
}

void choicerShutdown() {
  for (HGDIOBJ object : {choicerLook.pen, choicerLook.penFocused, choicerLook.brush, choicerLook.brush2, choicerLook.font})
    if (object) DeleteObject(object);
  // Clears the handles too, so that a second shutdown finds nothing to delete.
  choicerLook = ChoicerLook{};
  UnregisterClass(kChoicerClass, 0);
}

}  // namespace zorv::kit

XSKIT_API xsControl* xsChoicerInit(xsControl* parent, const char* name) {
  auto* ch = make<xsChoicer>();
  xsControl* c = &ch->ctl;
  c->tabStop = 1;
  c->kind = XS_KIND_CHOICER;
  // No item is current until xsChoicerAddItem adds the first one.
  ch->current = -1;
  c->anchor = 3;
  c->name = copyText(name ? name : "Choicer");
  c->visible = 1;
  c->enabled = 1;
  c->backBuffer = make<xsBackBuffer>();
  c->keyUp = choicerOnKeyUp;
  c->leftDown = choicerOnLeftDown;
  c->leftUp = choicerOnLeftUp;
  c->leftDoubleClick = choicerNothing;
  c->setFocus = choicerOnFocus;
  c->killFocus = choicerOnFocus;
  c->size = choicerOnSize;
  c->mouseMove = choicerNothing;
  c->destroy = destroyChoicer;
  c->paint = choicerOnPaint;
  c->create = xsChoicerCreate;
  c->wheel = choicerOnWheel;
  joinParent(c, parent);
  return c;
}

XSKIT_API int xsChoicerCreate(xsControl* c) {
  if (!c) return 0;
  // A repeated call leaves a living window and its buffer as they are.
  if (c->hwnd && IsWindow(c->hwnd)) return 1;
  if (!createControlWindow(c, WS_EX_CONTROLPARENT | WS_EX_TRANSPARENT | WS_EX_NOPARENTNOTIFY, kChoicerClass,
                           WS_CLIPCHILDREN | WS_TABSTOP))
    return 0;
  if (!c->backBuffer) c->backBuffer = make<xsBackBuffer>();
  c->backBuffer->windowDc = GetDC(c->hwnd);
  // A provisional size for making the buffer; choicerOnSize below reads the client area, resizes
  // the buffer and draws the first picture.
  c->backBuffer->width = c->backBuffer->height = 10;
  xsBackBufferCreate(c->backBuffer);
  return choicerOnSize(c);
}

XSKIT_API int xsChoicerAddItem(xsControl* c, const char* text, VMItem* value) {
  if (!c) return 0;
  xsChoicer* ch = choicerOf(c);
  auto* item = make<xsChoicerItem>();
  item->number = ch->count + 1;
  item->text = copyText(text ? text : "");
  // The value is copied into a grip of the choicer's own VM, which destroyChoicer gives back.
  // Without a VM the item is added with its text alone.
  if (value && c->vm) {
    item->value = gcGripGet(c->vm, nullptr);
    itemCopy(item->value, value);
  }
  const size_t old = size_t(ch->count) * sizeof(xsChoicerItem*);
  ch->items = static_cast<xsChoicerItem**>(reallocate(ch->items, old, old + sizeof(xsChoicerItem*)));
  ch->items[ch->count++] = item;
  // The first item becomes current by itself; later ones change neither the choice nor the
  // picture.
  if (ch->count == 1) {
    ch->current = 1;
    if (c->hwnd) choicerDraw(c);
  }
  return ch->count;
}

// Returns the number that was current before, or -1 for a null control or a number outside
// 0..count. Zero is accepted and shows no text.
XSKIT_API int xsChoicerSetIndexItem(xsControl* c, int n) {
  if (!c || n < 0 || n > choicerOf(c)->count) return -1;
  const int previous = choicerOf(c)->current;
  choicerOf(c)->current = n;
  choicerDraw(c);
  return previous;
}

XSKIT_API int xsChoicerGetIndexItem(xsControl* c) { return c ? choicerOf(c)->current : 0; }
XSKIT_API int xsChoicerSetPrevItem(xsControl* c) { return c ? choicerStep(c, -1) : 0; }
XSKIT_API int xsChoicerSetNextItem(xsControl* c) { return c ? choicerStep(c, 1) : 0; }

// Unlike xsChoicerSetIndexItem this does not redraw, so the window keeps the old text until the
// next draw, and the result just tells whether the number was accepted.
XSKIT_API int xsChoicerSetItem(xsControl* c, int n) {
  if (!c || n < 0 || n > choicerOf(c)->count) return 0;
  choicerOf(c)->current = n;
  return 1;
}
