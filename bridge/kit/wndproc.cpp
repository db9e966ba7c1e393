// The shared window procedure of every kit window and its MDI child variant: window messages
// become calls of the record's handler slots; the state flags and modifier keys are kept
// current, script key bindings run, popup menus show, windowless children are painted, forms are
// asked whether they may close, and records are freed when their windows die.
#include <vector>

#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace {

constexpr int VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12;

bool down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

void refreshModifiers(xsControl* c) {
  c->altDown = down(VK_MENU);
  c->shiftDown = down(VK_SHIFT);
  c->ctrlDown = down(VK_CONTROL);
}

SessionGate sessionGate = nullptr;
int pendingCharacter = 0;

// Runs the bindings of `control` for the key on its VM, through the session gate; answers whether
// one ran and the value the last one returned.
bool runBindings(xsControl* control, int key, intptr_t* result) {
  if (!control->vm) return false;
  // A binding may rebind keys or close the form: run a snapshot of the items.
  std::vector<VMItem*> items;
  for (int i = 0; i < control->keyCount; ++i)
    if (control->keys[i]->key == key) items.push_back(control->keys[i]->item);
  if (items.empty()) return false;
  void* owner = control->ownerObject;
  auto run = [&](DynVMSession* vm) {
    for (VMItem* item : items) {
      int32_t callArea = 0;
      *result = ExecuteMethod(vm, &callArea, item, "", "%p", reinterpret_cast<intptr_t>(owner), 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0);
    }
  };
  if (sessionGate) return sessionGate(control, run);
  run(control->vm);
  return true;
}

// The bindings of the control, then, when none ran or the last answered 0, its owner form's.
void keyDispatch(xsControl* c, HWND hwnd, WPARAM wParam) {
  int key = xsBlueTranslateKey(c->ctrlDown, c->altDown, c->shiftDown, int(wParam), c->lastKeyChar);
  xsControl* form = c->ownerForm;
  HWND formWindow = form ? form->hwnd : 0;
  intptr_t kept = 0;
  bool ran = runBindings(c, key, &kept);
  if (c->isForm || !form || (ran && kept != 0)) return;
  if (ran && !stillAlive(hwnd, c)) return;
  // The owner form may be a windowless container's form that is not made yet: ask only when it lives.
  if (formWindow && !stillAlive(formWindow, form)) return;
  intptr_t ignored = 0;
  runBindings(form, key, &ignored);
}

int closeQuery(xsForm* f, WPARAM wParam) {
  xsControl* c = &f->ctl;
  int cancel = 0;
  if (wParam == 0 && c->onCloseQuery) {
    c->onCloseQuery(c, 0, &cancel);
    if (cancel) return 1;
  }
  if (!f->modal) return 0;
  // A modal form ends its run instead of dying; the host closes it afterwards. One end per run:
  // a second close must not end the loop outside this one.
  if (!f->modalEndPosted && PostThreadMessage(GetCurrentThreadId(), XS_MODAL_END, 0, 0)) f->modalEndPosted = 1;
  return 1;
}

void onDestroy(xsControl* c, HWND hwnd) {
  if (c->isForm) {
    auto* f = as<xsForm>(c);
    if (f->destroyDeferred && !f->destroyPending) {
      f->destroyPending = 1;
      return;
    }
  }
  SetWindowLongPtr(hwnd, GWL_USERDATA, 0);
  bool mainForm = false;
  if (c->isForm) {
    xsApplication* app = as<xsForm>(c)->application;
    if (app && app->mainForm == c) {
      mainForm = true;
      app->mainForm = nullptr;
    }
  } else if (c->parent) {
    // A control that dies on its own leaves its parent's children, so the parent never frees it twice.
    ControlRemoveChild(c->parent, c);
  }
  xsControlFree(c);
  if (mainForm) PostQuitMessage(0);
}

void paint(xsControl* c, HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  if (c->backgroundBrush) {
    RECT all{0, 0, c->width, c->height};
    FillRect(dc, &all, c->backgroundBrush);
    if (c->onPaint) c->onPaint(c, dc);
  } else if (c->paint) {
    c->paint(c, dc);
  }
  for (int i = 0; i < c->childCount; ++i) {
    xsControl* child = c->children[i];
    if (!child || !child->paint || child->hwnd || !child->visible) continue;
    HDC windowDc = GetDC(hwnd);
    child->paint(child, windowDc);
    ReleaseDC(hwnd, windowDc);
  }
  EndPaint(hwnd, &ps);
}

LRESULT procedure(HWND hwnd, UINT m, WPARAM w, LPARAM l, bool mdi) {
  auto passOn = [&] { return mdi ? DefMDIChildProc(hwnd, m, w, l) : DefWindowProc(hwnd, m, w, l); };
  xsControl* c = recordOf(hwnd);
  if (!c) return passOn();
  const int x = GET_X_LPARAM(l), y = GET_Y_LPARAM(l);
  switch (m) {
    case WM_DESTROY: onDestroy(c, hwnd); break;
    case WM_SIZE:
      if (c->size) c->size(c);
      break;
    case WM_SETFOCUS:
      c->focused = 1;
      if (c->setFocus) c->setFocus(c);
      if (!mdi && stillAlive(hwnd, c) && !c->isForm && c->ownerForm)
        c->ownerForm->focusedChild = xsControlIndex(c);
      break;
    case WM_KILLFOCUS:
      c->focused = 0;
      if (c->killFocus) c->killFocus(c);
      break;
    case WM_ENABLE:
      if (!mdi && c->enable) c->enable(c, int(w));
      break;
    case WM_PAINT: paint(c, hwnd); break;
    case WM_CLOSE:
      if (c->isForm) {
        if (closeQuery(as<xsForm>(c), w)) return 0;
        if (mdi) DestroyWindow(hwnd);
      }
      break;
    case WM_ERASEBKGND:
      if (c->eraseBackground) c->eraseBackground(c, HDC(w));
      return 1;
    case WM_GETMINMAXINFO:
      if (c->isForm && l) {
        auto* info = reinterpret_cast<MINMAXINFO*>(l);
        info->ptMinTrackSize = POINT{as<xsForm>(c)->minTrackWidth, as<xsForm>(c)->minTrackHeight};
      }
      break;
    case WM_CONTEXTMENU:
      if (c->popupMenu) {
        xsPopupMenuShow(c->popupMenu, c, x, y);
        return 0;  // shown here: the parent does not show its own as well
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A key is translated as a key even when a character came just before it.
      c->lastKeyChar = 0;
      refreshModifiers(c);
      keyDispatch(c, hwnd, w);
      if (stillAlive(hwnd, c) && c->keyDown) {
        // The translated key's character travels in the scan-code byte of lParam.
        const int kept = pendingCharacter;
        pendingCharacter = int((l >> 16) & 0xFF);
        c->keyDown(c, int(w));
        pendingCharacter = kept;
      }
      break;
    case WM_KEYUP:
      if (c->keyUp) c->keyUp(c, int(w));
      break;
    case WM_CHAR:
    case WM_SYSCHAR:
      c->lastKeyChar = 1;
      refreshModifiers(c);
      keyDispatch(c, hwnd, w);
      if (stillAlive(hwnd, c) && c->character) c->character(c, int(w));
      break;
    case WM_COMMAND:
      if (c->command) c->command(c, LOWORD(w));
      return 0;
    case WM_MOUSEMOVE:
      if (!c->mouseInside) {
        TRACKMOUSEEVENT track = resources().tracking;
        track.hwndTrack = hwnd;
        TrackMouseEvent(&track);
      }
      refreshModifiers(c);
      c->leftButton = (w & MK_LBUTTON) != 0;
      c->middleButton = (w & MK_MBUTTON) != 0;
      c->rightButton = (w & MK_RBUTTON) != 0;
      if (c->mouseMove) c->mouseMove(c, x, y);
      break;
    case WM_LBUTTONDOWN:
      if (c->leftDown) c->leftDown(c, x, y);
      break;
    case WM_LBUTTONUP:
      if (c->leftUp) c->leftUp(c, x, y);
      break;
    case WM_LBUTTONDBLCLK:
      if (!mdi && c->leftDoubleClick) c->leftDoubleClick(c, x, y);
      break;
    case WM_RBUTTONDOWN:
      if (!mdi && c->rightDown) c->rightDown(c, x, y);
      break;
    case WM_RBUTTONUP:
      if (!mdi && c->rightUp) c->rightUp(c, x, y);
      break;
    case WM_RBUTTONDBLCLK:
      if (!mdi && c->rightDoubleClick) c->rightDoubleClick(c, x, y);
      break;
    case WM_MBUTTONDOWN:
      if (c->middleDown) c->middleDown(c, x, y);
      break;
    case WM_MBUTTONUP:
      if (c->middleUp) c->middleUp(c, x, y);
      break;
    case WM_MOUSEWHEEL:
      if (!mdi) {
        c->ctrlDown = (w & MK_CONTROL) != 0;
        c->shiftDown = (w & MK_SHIFT) != 0;
        c->lastKeyChar = 0;
      }
      if (c->wheel) c->wheel(c, GET_WHEEL_DELTA_WPARAM(w) > 0 ? 38 : 40);
      break;
    case WM_MOUSEHOVER:
      c->mouseInside = 1;
      if (c->hover) c->hover(c);
      break;
    case WM_MOUSELEAVE:
      c->mouseInside = 0;
      if (c->leave) c->leave(c);
      break;
    default: break;
  }
  return passOn();
}

}  // namespace

namespace zorv::kit {

void setSessionGate(SessionGate gate) { sessionGate = gate; }

int keyDownCharacter() { return pendingCharacter; }

LRESULT controlWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure(hwnd, message, wParam, lParam, false);
}

LRESULT mdiChildWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure(hwnd, message, wParam, lParam, true);
}

}  // namespace zorv::kit
