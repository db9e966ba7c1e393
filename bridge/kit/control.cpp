// The control record's life and its tree: children, names, focus movement, key bindings, the
// background picture, creation and freeing of a tree, and anchoring of children.
#include <cstring>
#include <vector>

#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace zorv::kit {

// Ties each window to a record through the window's user data and keeps the records in a tree of
// child arrays. A control first joins its parent's array, then gets its window once the parent's
// window exists, and may draw through a back buffer. The order of the child array is also the
// order in which the focus moves. Freeing runs the other way: children go first, then what the
// control owns, and last its destroy slot.
xsControl* recordOf(HWND hwnd) {
  return hwnd ? reinterpret_cast<xsControl*>(GetWindowLongPtr(hwnd, GWL_USERDATA)) : nullptr;
}

// A handle alone is not enough, since the system may have given it to another window; the user
// data must still name this very record.
bool stillAlive(HWND hwnd, const xsControl* control) {
  return hwnd && IsWindow(hwnd) && recordOf(hwnd) == control;
}

// Prefers the direct parent, then the owner form, then the window handle stored in the record, so
// a control without a parent record can still sit in a given window.
HWND hostWindowOf(const xsControl* control) {
  if (control->parent && control->parent->hwnd) return control->parent->hwnd;
  if (control->ownerForm && control->ownerForm->hwnd) return control->ownerForm->hwnd;
  return control->parentHwnd;
}

// Reads position, size and visibility from the record, so they must be set first. On failure the
// error is shown and the record keeps its old handles.
HWND createControlWindow(xsControl* control, DWORD exStyle, const char* className, DWORD style) {
  HWND parent = hostWindowOf(control);
  if (control->visible) style |= WS_VISIBLE;
  HWND hwnd = CreateWindowEx(exStyle, className, "", WS_CHILD | style, control->x, control->y, control->width,
                             control->height, parent, 0, 0, nullptr);
  if (!hwnd) {
    xsShowLastError();
    return 0;
  }
  control->hwnd = hwnd;
  control->parentHwnd = parent;
  SetWindowLongPtr(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(control));
  return hwnd;
}

void joinParent(xsControl* control, xsControl* parent) {
  control->parent = parent;
  if (!parent) return;
  // The form is handed down: a control inside a panel gets the panel's owner form, and a parent
  // without one counts as the form itself.
  control->ownerForm = parent->ownerForm ? parent->ownerForm : parent;
  ControlAddChild(parent, control, nullptr);
}

// Changes the record and leaves an existing window where it is.
void placeControl(xsControl* control, int x, int y, int width, int height, int visible) {
  control->x = x;
  control->y = y;
  control->width = width;
  control->height = height;
  control->visible = visible ? 1 : 0;
}

// Returns how much the client area grew, for instance 20 and 0 when 100 by 50 became 120 by 50.
// The difference must be taken before the new size overwrites the old one.
POINT followClientSize(xsControl* control) {
  RECT client;
  GetClientRect(control->hwnd, &client);
  POINT change{client.right - control->width, client.bottom - control->height};
  control->width = client.right;
  control->height = client.bottom;
  if (control->backBuffer) {
    control->backBuffer->width = control->width;
    control->backBuffer->height = control->height;
    xsBackBufferResize(control->backBuffer);
  }
  return change;
}

void makeBackBuffer(xsControl* control) {
  if (!control->backBuffer) control->backBuffer = make<xsBackBuffer>();
  xsBackBuffer* buffer = control->backBuffer;
  buffer->windowDc = GetDC(control->hwnd);
  buffer->width = control->width;
  buffer->height = control->height;
  xsBackBufferCreate(buffer);
}

void releaseBackBufferWindowDc(xsControl* control) {
  xsBackBuffer* buffer = control->backBuffer;
  if (!buffer || !buffer->windowDc) return;
  // Only a context that GetDC made for this window is given back; an own context stays with its window.
  auto context = deviceContextOf(buffer->windowDc);
  if (context && context->type == DeviceContext::Window && !context->own && context->window == control->hwnd)
    ReleaseDC(control->hwnd, buffer->windowDc);
  // Cleared in either case, so a second call cannot give the same context back twice.
  buffer->windowDc = 0;
}

// May be called twice: xsControlFree calls it while the control still has its handle, and a
// destroy slot that calls it again finds no buffer.
void freeBackBuffer(xsControl* control) {
  if (!control->backBuffer) return;
  xsBackBufferFree(control->backBuffer);
  releaseBackBufferWindowDc(control);
  release(control->backBuffer);
  control->backBuffer = nullptr;
}

void detachControl(xsControl* control) {
  if (stillAlive(control->hwnd, control)) {
    // The link is cut before the window goes, so messages sent during its destruction no longer
    // find the record.
    SetWindowLongPtr(control->hwnd, GWL_USERDATA, 0);
    DestroyWindow(control->hwnd);
  }
  control->hwnd = 0;
  if (control->parent) ControlRemoveChild(control->parent, control);
}

// Puts the picture on the screen at once, without waiting for a paint message.
void copyBackBufferToWindow(xsControl* control) {
  if (!control->hwnd || !control->backBuffer || !control->backBuffer->memoryDc) return;
  HDC dc = GetDC(control->hwnd);
  BitBlt(dc, 0, 0, control->width, control->height, control->backBuffer->memoryDc, 0, 0, SRCCOPY);
  ReleaseDC(control->hwnd, dc);
}

// BeginPaint and EndPaint mark the window as painted; without them the system would keep sending
// paint messages.
void paintFromBackBuffer(HWND hwnd, xsControl* control) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  xsBackBufferPaint(control, dc);
  EndPaint(hwnd, &ps);
}

// The first match decides: disabled beats pressed, then the mouse, then the focus. The control
// must be a record laid out as xsButton, because pressed is read through a cast.
int buttonState(const xsControl* control) {
  if (!control->enabled) return XS_STATE_DISABLED;
  if (reinterpret_cast<const xsButton*>(control)->pressed) return XS_STATE_PRESSED;
  if (control->mouseInside) return XS_STATE_HOT;
  if (control->focused) return XS_STATE_FOCUSED;
  return XS_STATE_NORMAL;
}

namespace {

bool isCandidate(const xsControl* c) { return c && c->tabStop && c->enabled && c->hwnd; }
bool isWrapCandidate(const xsControl* c) { return c && c->enabled && c->hwnd; }

// The focus is read back because a window may refuse it or a handler may pass it on; the result
// tells where it really ended.
int focusOn(xsControl* c) {
  SetFocus(c->hwnd);
  return GetFocus() == c->hwnd ? 1 : 0;
}

// The siblings the focus moves among: the owner form's children; for a control in a container
// that its owner form does not hold (a pane of a frame), that container's children.
struct Siblings {
  xsControl** children;
  int count, index;
};
// The control must have an owner form; the focus functions check that first. A control found in
// neither list is treated as if it stood at index 0 of the form.
Siblings siblingsOf(xsControl* control) {
  xsControl* form = control->ownerForm;
  const int index = xsControlIndex(control);
  xsControl* parent = control->parent;
  if (index < 0 && parent && parent != form && xsControlIndex(parent) < 0)
    for (int i = 0; i < parent->childCount; ++i)
      if (parent->children[i] == control) return Siblings{parent->children, parent->childCount, i};
  return Siblings{form->children, form->childCount, index < 0 ? 0 : index};
}

// Copies the block into a new grip of the control's VM, so the binding does not depend on the
// caller's item. The VM must not be null.
VMItem* gripOf(xsControl* control, VMItem* block) {
  VMItem* grip = gcGripGet(control->vm, nullptr);
  itemCopy(grip, block);
  return grip;
}

}  // namespace
}  // namespace zorv::kit

// Returns the slot taken, or -1 on failure. A full array grows by one; otherwise a slot freed
// earlier is used again. With A, B and C in three slots, removing B leaves A, C and an empty slot,
// and the next child goes to index 2.
XSKIT_API int ControlAddChild(xsControl* parent, xsControl* child, const int32_t* rect) {
  if (!parent || !child) return -1;
  int index;
  if (parent->childCount >= parent->childCapacity) {
    size_t old = size_t(parent->childCapacity) * sizeof(xsControl*);
    parent->childCapacity += 1;
    parent->children = static_cast<xsControl**>(
        reallocate(parent->children, old, size_t(parent->childCapacity) * sizeof(xsControl*)));
    index = parent->childCount;
  } else {
    index = -1;
    for (int i = 0; i < parent->childCapacity; ++i)
      if (!parent->children[i]) {
        index = i;
        break;
      }
    // Reached when the count says there is room but no slot is empty, that is, when count and
    // array disagree.
    if (index < 0) {
      MessageBox(0, cp1251("Ошибка добавления child control").c_str(), "ControlAddChild", MB_OK);
      return -1;
    }
  }
  parent->children[index] = child;
  if (rect) {
    child->x = rect[0];
    child->y = rect[1];
    if (child->hwnd) MoveWindow(child->hwnd, rect[0], rect[1], rect[2], rect[3], FALSE);
  }
  parent->childCount += 1;
  return index;
}

XSKIT_API int ControlRemoveChild(xsControl* parent, xsControl* child) {
  if (!parent || !child) return -1;
  for (int i = 0; i < parent->childCapacity; ++i) {
    if (parent->children[i] != child) continue;
    // Closes the gap and keeps the order of the others, since the focus moves in that order. The
    // capacity stays as it is, with an empty slot at the end.
    for (int j = i; j + 1 < parent->childCapacity; ++j) parent->children[j] = parent->children[j + 1];
    parent->children[parent->childCapacity - 1] = nullptr;
    parent->childCount -= 1;
    return i;
  }
  return -1;
}

XSKIT_API int xsControlSetName(xsControl* control, const char* name) {
  if (!control) return 0;
  release(control->name);
  control->name = copyText(name);
  return 1;
}

// Looks at the form's direct children; a control inside a panel or other container gives -1, which
// siblingsOf relies on.
XSKIT_API int xsControlIndex(xsControl* control) {
  if (!control || !control->ownerForm) return -1;
  xsControl* form = control->ownerForm;
  for (int i = 0; i < form->childCount; ++i)
    if (form->children[i] == control) return i;
  return -1;
}

// From B among A, B and C it tries C and then A, never B itself. Returns 1 when the focus really
// arrived and 0 when no sibling could take it.
XSKIT_API int xsFocusNext(xsControl* control) {
  if (!control || !control->ownerForm) return 0;
  const Siblings s = siblingsOf(control);
  for (int i = s.index + 1; i < s.count; ++i)
    if (isCandidate(s.children[i])) return focusOn(s.children[i]);
  // On the way round the tab-stop flag is not asked for.
  for (int i = 0; i < s.index; ++i)
    if (isWrapCandidate(s.children[i])) return focusOn(s.children[i]);
  return 0;
}

// The mirror of xsFocusNext: down to the first sibling, then from the last one back to the
// control.
XSKIT_API int xsFocusPrev(xsControl* control) {
  if (!control || !control->ownerForm) return 0;
  const Siblings s = siblingsOf(control);
  for (int i = s.index - 1; i >= 0; --i)
    if (isCandidate(s.children[i])) return focusOn(s.children[i]);
  for (int i = s.count - 1; i > s.index; --i)
    if (isWrapCandidate(s.children[i])) return focusOn(s.children[i]);
  return 0;
}

// Begins with the control itself and goes on to later siblings, without going round to the start.
XSKIT_API int xsFocusCurrent(xsControl* control) {
  if (!control || !control->ownerForm) return 0;
  const Siblings s = siblingsOf(control);
  for (int i = s.index; i < s.count; ++i)
    if (isCandidate(s.children[i])) return focusOn(s.children[i]);
  return 0;
}

XSKIT_API int xsControlEnable(xsControl* control, int enable) {
  if (!control) return 0;
  control->enabled = enable;
  if (control->hwnd) EnableWindow(control->hwnd, enable ? TRUE : FALSE);
  return 1;
}

// With move zero the record alone changes, which suits a control whose window is not made yet or
// is placed later. Negative sizes are stored as 0.
XSKIT_API int xsControlMove(xsControl* control, int x, int y, int width, int height, int move) {
  if (!control) return 0;
  control->x = x;
  control->y = y;
  control->width = width < 0 ? 0 : width;
  control->height = height < 0 ? 0 : height;
  if (move && control->hwnd) MoveWindow(control->hwnd, x, y, width, height, TRUE);
  return 1;
}

XSKIT_API int xsControlInvalidate(xsControl* control) {
  if (control && control->hwnd) InvalidateRect(control->hwnd, nullptr, FALSE);
  return 1;
}

XSKIT_API int xsControlRefresh(xsControl* control) { return xsControlInvalidate(control); }

XSKIT_API VMItem* xsControlSetKey(xsControl* control, int key, VMItem* block) {
  // Bindings live in the control's VM: without one there is nothing to hold the block.
  if (!control || !block || !control->vm) return nullptr;
  for (int i = 0; i < control->keyCount; ++i) {
    xsKeyBinding* binding = control->keys[i];
    if (binding->key != key) continue;
    // The replaced grip is handed to the caller and not released here; null means the key had no
    // binding before.
    VMItem* old = binding->item;
    binding->item = gripOf(control, block);
    return old;
  }
  size_t old = size_t(control->keyCount) * sizeof(xsKeyBinding*);
  control->keys = static_cast<xsKeyBinding**>(reallocate(control->keys, old, old + sizeof(xsKeyBinding*)));
  auto* binding = make<xsKeyBinding>();
  binding->key = key;
  binding->item = gripOf(control, block);
  control->keys[control->keyCount++] = binding;
  return nullptr;
}

// Takes the binding out and hands its grip to the caller, who then has to see to its release. Null
// means the key was not bound.
XSKIT_API VMItem* xsControlRemoveKey(xsControl* control, int key) {
  if (!control) return nullptr;
  for (int i = 0; i < control->keyCount; ++i) {
    xsKeyBinding* binding = control->keys[i];
    if (binding->key != key) continue;
    VMItem* item = binding->item;
    release(binding);
    for (int j = i; j + 1 < control->keyCount; ++j) control->keys[j] = control->keys[j + 1];
    control->keyCount -= 1;
    if (control->keyCount == 0) {
      release(control->keys);
      // xsControlSetKey grows the array from this pointer, so it must not keep pointing to
      // released memory.
      control->keys = nullptr;
    }
    return item;
  }
  return nullptr;
}

XSKIT_API int xsControlSetBkGndPicture(xsControl* control, const char* fileName) {
  if (!control) return 0;
  if (control->backgroundBrush) {
    DeleteObject(control->backgroundBrush);
    control->backgroundBrush = 0;
  }
  // A null name takes the old picture away and returns 0, the same result as a failure.
  if (!fileName) return 0;
  HBITMAP picture = HBITMAP(LoadImage(0, fileName, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  if (!picture) {
    MessageBox(0, fileName, cp1251("Не найдена картинка.").c_str(), MB_OK);
    return 0;
  }
  control->backgroundBrush = CreatePatternBrush(picture);
  // The brush no longer needs the bitmap once it is made, and the bitmap goes even if making the
  // brush failed.
  DeleteObject(picture);
  return control->backgroundBrush ? 1 : 0;
}

// Links both ways and puts the menu in the control's care: xsControlFree destroys it. A menu set
// before is neither unlinked nor destroyed here.
XSKIT_API int xsControlSetPopupMenu(xsControl* control, xsPopupMenu* menu) {
  if (!control) return 0;
  control->popupMenu = menu;
  if (menu) menu->owner = control;
  return 1;
}

XSKIT_API int xsControlCreateTree(xsControl* control) {
  if (!control) return 0;
  // A form is passed over and just its children are made. A control's own window comes before its
  // children's, because hostWindowOf gives them this window as parent.
  if (!control->isForm && control->create) {
    control->create(control);
    // Windows are created without regard to the enabled flag, so it is applied afterwards.
    if (control->hwnd) EnableWindow(control->hwnd, control->enabled ? TRUE : FALSE);
  }
  for (int i = 0; i < control->childCount; ++i) {
    xsControl* child = control->children[i];
    if (!child) continue;
    child->parent = control;
    xsControlCreateTree(child);
    // A child whose window could not be made may have left the array (and be freed).
    if (i < control->childCount && control->children[i] != child) --i;
  }
  return 1;
}

XSKIT_API int xsControlFree(xsControl* control) {
  if (!control) return 0;
  if (control->backgroundBrush) {
    DeleteObject(control->backgroundBrush);
    control->backgroundBrush = 0;
  }
  // With the link cut, detachControl no longer takes the window for this control's own, so a
  // destroy slot that uses it leaves the window standing and just lets go of the handle.
  if (control->hwnd && IsWindow(control->hwnd)) SetWindowLongPtr(control->hwnd, GWL_USERDATA, 0);
  // The children leave the array before they go: a child's destroy slot that takes itself out
  // of its parent finds nothing to shift under this walk.
  xsControl** children = control->children;
  const int capacity = control->childCapacity;
  control->children = nullptr;
  control->childCount = control->childCapacity = 0;
  // Walks the capacity and not the count, since the array may hold empty slots.
  for (int i = 0; i < capacity; ++i)
    if (children[i]) xsControlFree(children[i]);
  release(children);
  release(control->name);
  // Name, keys and children are cleared once released, because the destroy slot may release the
  // same fields again.
  control->name = nullptr;
  for (int i = 0; i < control->keyCount; ++i) {
    if (control->vm) xItemRelease(control->vm, control->keys[i]->item);
    release(control->keys[i]);
  }
  release(control->keys);
  control->keys = nullptr;
  control->keyCount = 0;
  freeBackBuffer(control);
  if (control->popupMenu) xsPopupMenuDestroy(&control->popupMenu);
  // Must be last: the slot may free the record. It gets the address of a local copy, which it can
  // set to null without writing into freed memory. A control without a slot keeps its record.
  if (control->destroy) {
    xsControl* self = control;
    control->destroy(&self);
  }
  return 1;
}

// Moves children after their container grew by dx and dy. The anchor adds up the sides held: 1
// left, 2 top, 4 right, 8 bottom. Both opposite sides stretch the child, the far side alone moves
// it, and neither moves it by half. With dx 30 and dy 10, anchor 5 widens by 30 and moves down by
// 5.
XSKIT_API int xsControlLayout(xsControl** children, int count, int dx, int dy) {
  if (!children) return 0;
  // Whole-number halves: a growth of 5 moves a centred child by 2.
  const int hx = dx / 2, hy = dy / 2;
  for (int i = 0; i < count; ++i) {
    xsControl* c = children[i];
    if (!c) continue;
    int x = c->x, y = c->y, w = c->width, h = c->height;
    switch (c->anchor) {
      case 0: x += hx, y += hy; break;
      case 1: y += hy; break;
      case 2: x += hx; break;
      case 3: break;
      case 4: x += dx, y += hy; break;
      case 5: y += hy, w += dx; break;
      case 6: x += dx; break;
      case 7: w += dx; break;
      case 8: x += hx, y += dy; break;
      case 9: y += dy; break;
      case 10: x += hx, h += dy; break;
      case 11: h += dy; break;
      case 12: x += dx, y += dy; break;
      case 13: y += dy, w += dx; break;
      case 14: x += dx, h += dy; break;
      case 15: w += dx, h += dy; break;
      // A value outside 0..15 leaves the child untouched, window included.
      default: continue;
    }
    c->x = x;
    c->y = y;
    // A panel stores its new size itself when its window tells it (its size handler).
    if (c->kind != XS_KIND_PANEL) {
      c->width = w;
      c->height = h;
    }
    if (c->hwnd) MoveWindow(c->hwnd, x, y, w, h, TRUE);
  }
  return 1;
}

// The 0x8000 bit of GetKeyState is set while the key is held; the low bit, which tells the toggle
// state, is masked out. The same goes for the two below.
XSKIT_API int xsAltDown(void) { return (GetKeyState(0x12) & 0x8000) ? 1 : 0; }
XSKIT_API int xsCtrlDown(void) { return (GetKeyState(0x11) & 0x8000) ? 1 : 0; }
XSKIT_API int xsShiftDown(void) { return (GetKeyState(0x10) & 0x8000) ? 1 : 0; }

// The edges do not count as inside: between 0 and 10 only 1 to 9 match.
XSKIT_API int xsPointInRect(int x, int y, int left, int top, int right, int bottom) {
  return left < x && x < right && top < y && y < bottom ? 1 : 0;
}

// The point is relative to the control's own corner, and row 0 and column 0 count as outside, as
// in xsPointInRect.
XSKIT_API int xsPointInControl(int x, int y, xsControl* control) {
  if (!control) return 0;
  return 0 < x && x < control->width && 0 < y && y < control->height ? 1 : 0;
}

// Built from the size stored in the record, not asked from the window, so it also works before the
// window exists.
XSKIT_API int xsControlClientRect(RECT* rect, xsControl* control) {
  if (!rect || !control) return 0;
  *rect = RECT{0, 0, control->width, control->height};
  return 1;
}

XSKIT_API int xsControlBounds(RECT* rect, xsControl* control) {
  if (!rect || !control) return 0;
  *rect = RECT{control->x, control->y, control->width, control->height};
  return 1;
}
