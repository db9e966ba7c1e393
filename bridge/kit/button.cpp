// Push buttons and check boxes: one record, five visual states (disabled, pressed, hot, focused,
// normal) and three colour styles each; pressed by the left button or by Enter and Space.
#include "bridge/kit/kitcore.h"
#include "platform/ui/keys.h"

using namespace zorv::kit;

namespace {

namespace vk = zorv::ui::vk;
// Each name is used three times, to register the class, to create windows of it and to unregister
// it, and must be the same in all.
constexpr const char* kButtonClass = "WinXButtonWndClass";
constexpr const char* kCheckClass = "WinXCheckWndClass";

bool nonEmpty(const char* text) { return text && *text; }
// Both the press and the release are tested with this, so a modifier held at either moment
// prevents the click.
bool buttonPressKey(const xsControl* c, int key) {
  return (key == vk::Return || key == vk::Space) && !c->altDown && !c->shiftDown && !c->ctrlDown;
}

// The repaint is requested before the host's handler runs, and the control is not touched after
// it.
int invalidateAndCall(xsControl* c, xsNotifyEvent event) {
  xsControlInvalidate(c);
  if (event) event(c);
  return 1;
}

// Enter or Space only presses the button; the click waits for the release in buttonOnKeyUp. Arrows
// and Tab move the focus. The host's handler sees the key in every case, after the button has
// acted on it.
int buttonOnKeyDown(xsControl* c, int key) {
  auto* b = as<xsButton>(c);
  if (buttonPressKey(c, key)) {
    SetCapture(c->hwnd);
    b->pressed = 1;
    xsControlInvalidate(c);
  } else if (key == vk::Down) {
    xsFocusNext(c);
  } else if (key == vk::Up) {
    xsFocusPrev(c);
  } else if (key == vk::Tab) {
    if (c->shiftDown) xsFocusPrev(c);
    else xsFocusNext(c);
  }
  if (c->onKeyDown) c->onKeyDown(c, key);
  return 1;
}

// The release of any key ends a press, but only a plain Enter or Space clicks. If Space goes down
// alone and Shift is held when it comes up, the button rises without a click.
int buttonOnKeyUp(xsControl* c, int key) {
  auto* b = as<xsButton>(c);
  bool wasPressed = b->pressed != 0;
  if (wasPressed) {
    ReleaseCapture();
    b->pressed = 0;
    xsControlInvalidate(c);
  }
  // A release clicks only what its own key pressed (Ctrl+Space pressed nothing).
  if (!wasPressed || !buttonPressKey(c, key)) return 1;
  // The capture and the pressed state are already gone here, so the handler finds the button up.
  // The key-up handler is called only when there is no click handler.
  if (c->onClick) c->onClick(c, c->ownerObject);
  else if (c->onKeyUp) c->onKeyUp(c, key);
  return 1;
}

int buttonOnLeftDown(xsControl* c, int x, int y) {
  SetFocus(c->hwnd);
  // The capture brings the release to this button even if the pointer has left it by then;
  // otherwise the button would stay pressed.
  SetCapture(c->hwnd);
  as<xsButton>(c)->pressed = 1;
  xsControlInvalidate(c);
  if (c->onLeftDown) c->onLeftDown(c, x, y);
  return 1;
}

int buttonOnLeftUp(xsControl* c, int x, int y) {
  auto* b = as<xsButton>(c);
  // A release with no press before it, or whose press a key release has already ended, does
  // nothing.
  if (!b->pressed) return 1;
  ReleaseCapture();
  b->pressed = 0;
  xsControlInvalidate(c);
  // Letting go outside the button cancels the click, though the press has been undone and
  // repainted.
  if (!xsPointInControl(x, y, c)) return 1;
  if (c->onClick) c->onClick(c, c->ownerObject);
  else if (c->onLeftUp) c->onLeftUp(c, x, y);
  return 1;
}

int onHover(xsControl* c) { return invalidateAndCall(c, c->onMouseEnter); }
int buttonOnLeave(xsControl* c) { return invalidateAndCall(c, c->onMouseLeave); }
int buttonOnSetFocus(xsControl* c) { return invalidateAndCall(c, c->onGotFocus); }
int buttonOnKillFocus(xsControl* c) { return invalidateAndCall(c, c->onLostFocus); }
int buttonOnSize(xsControl* c) {
  if (c->onResized) c->onResized(c);
  return 1;
}

// The part common to buttons and check boxes. It returns null without a parent, a name or a
// caption. The callers add the style, the paint, create and destroy slots, and the link to the
// parent.
xsButton* makeButton(xsControl* parent, const char* name, const char* caption) {
  if (!parent || !nonEmpty(name) || !nonEmpty(caption)) return nullptr;
  auto* b = make<xsButton>();
  xsControl* c = &b->ctl;
  c->anchor = 3;
  c->tabStop = 1;
  c->visible = 1;
  c->enabled = 1;
  c->name = copyText(name);
  // The record owns this copy: replaceCaption and xsButtonDestroy release it.
  b->caption = copyText(caption);
  c->keyDown = buttonOnKeyDown;
  c->keyUp = buttonOnKeyUp;
  c->leftDown = buttonOnLeftDown;
  c->leftUp = buttonOnLeftUp;
  c->setFocus = buttonOnSetFocus;
  c->killFocus = buttonOnKillFocus;
  c->size = buttonOnSize;
  c->hover = onHover;
  c->leave = buttonOnLeave;
  c->enable = xsButtonEnable;
  return b;
}

int replaceCaption(xsControl* c, const char* caption) {
  if (!c) return 0;
  auto* b = as<xsButton>(c);
  release(b->caption);
  b->caption = copyText(caption);
  xsControlInvalidate(c);
  return 1;
}

void deleteStyle(xsButtonStyle& s) {
  for (int i = 0; i < XS_STATES; ++i) {
    DeleteObject(s.pens[i]);
    DeleteObject(s.brushes[i]);
  }
  // Clearing the entry leaves no deleted handles in the shared resources, which the buttons point
  // into.
  s = xsButtonStyle{};
}

}  // namespace

namespace zorv::kit {

// Builds the pens and brushes once for each style and state; all buttons share them until
// buttonShutdown. The column in each row is the state index that buttonState returns.
bool buttonStartup() {
  struct Row {
    COLORREF text[XS_STATES];
    COLORREF pens[XS_STATES];
    int penWidths[XS_STATES];
    COLORREF brushes[XS_STATES];
  };
  // Colours are COLORREF values, with blue in the high byte and red in the low one: 0xA3791C is
  // red 1C, green 79, blue A3.
  static const Row kStyles[3] = {
      {{0x969696, 0, 0, 0xFFFFFF, 0},
       {0x850000, 0xA3791C, 0x894002, 0x850000, 0xA3791C},
       {1, 1, 1, 1, 1},
       {0xFFF8F4, 0xC5A084, 0xFFF8F4, 0x894002, 0xC5A084}},
      {{0x808080, 0, 0, 0, 0},
       {0x808080, 0x808080, 0, 0, 0},
       {1, 3, 1, 1, 1},
       {0xC8D0D4, 0xC8D0D4, 0xC8D0D4, 0xC8D0D4, 0xC8D0D4}},
      {{0x808080, 0, 0, 0, 0},
       {0xA3793A, 0x850000, 0xA3793A, 0xA3793A, 0xA3793A},
       {1, 3, 1, 1, 1},
       {0xFFFFFF, 0xFFE8DF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}},
  };
  Resources& r = resources();
  for (int s = 0; s < 3; ++s)
    for (int i = 0; i < XS_STATES; ++i) {
      r.buttonStyles[s].text[i] = kStyles[s].text[i];
      r.buttonStyles[s].pens[i] = CreatePen(PS_SOLID, kStyles[s].penWidths[i], kStyles[s].pens[i]);
      r.buttonStyles[s].brushes[i] = CreateSolidBrush(kStyles[s].brushes[i]);
    }
  return registerKitClass(kButtonClass, 0, controlWndProc, 0, LoadCursor(0, IDC_ARROW));
}

void buttonShutdown() {
  for (auto& s : resources().buttonStyles) deleteStyle(s);
  UnregisterClass(kButtonClass, 0);
}

// Check styles have no brushes, and all their pens are one pixel wide; the face of a pressed box
// is made in xsCheckDraw.
bool checkStartup() {
  static const COLORREF kText[3][XS_STATES] = {
      {0x969696, 0, 0, 0xFFFFFF, 0}, {0x808080, 0, 0, 0, 0}, {0x808080, 0, 0, 0, 0}};
  static const COLORREF kPens[3][XS_STATES] = {{0x850000, 0xA3791C, 0x894002, 0x850000, 0xA3791C},
                                               {0x808080, 0x808080, 0, 0, 0},
                                               {0xA3793A, 0x850000, 0xA3793A, 0xA3793A, 0xA3793A}};
  Resources& r = resources();
  for (int s = 0; s < 3; ++s)
    for (int i = 0; i < XS_STATES; ++i) {
      r.checkStyles[s].text[i] = kText[s][i];
      r.checkStyles[s].pens[i] = CreatePen(PS_SOLID, 1, kPens[s][i]);
    }
  return registerKitClass(kCheckClass, 0, controlWndProc, 0, LoadCursor(0, IDC_ARROW));
}

void checkShutdown() {
  for (auto& s : resources().checkStyles) {
    for (HPEN pen : s.pens) DeleteObject(pen);
    s = xsCheckStyle{};
  }
  UnregisterClass(kCheckClass, 0);
}

}  // namespace zorv::kit

// --- Buttons ---

XSKIT_API xsControl* xsButtonInit(xsControl* parent, const char* name, const char* caption) {
  xsButton* b = makeButton(parent, name, caption);
  if (!b) return nullptr;
  xsControl* c = &b->ctl;
  c->ownerForm = parent;
  // A pointer into the shared resources and not a copy, so the button never frees its style.
  b->buttonStyle = &resources().buttonStyles[0];
  c->paint = xsButtonDraw;
  c->draw = xsButtonDraw;
  c->create = xsButtonCreate;
  c->destroy = xsButtonDestroy;
  // Linked last, when all slots of the control are filled.
  ControlAddChild(parent, c, nullptr);
  return c;
}

XSKIT_API int xsButtonCreate(xsControl* button) {
  if (!button) return 0;
  // Calling this again with a live window succeeds without a second window or a second onCreated.
  if (button->hwnd && IsWindow(button->hwnd)) return 1;
  if (!createControlWindow(button, WS_EX_TRANSPARENT, kButtonClass, WS_CLIPSIBLINGS | WS_TABSTOP)) return 0;
  if (button->onCreated) button->onCreated(button);
  xsControlInvalidate(button);
  return 1;
}

// Takes the address of the caller's pointer so that it can be set to null; a second call through
// the same pointer then returns 0.
XSKIT_API int xsButtonDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  xsControl* c = *address;
  // The host hears of the end first, while the caption and the record can still be read.
  if (c->onDestroyed) c->onDestroyed(c);
  release(as<xsButton>(c)->caption);
  release(c);
  *address = nullptr;
  return 1;
}

XSKIT_API int xsButtonSetCaption(xsControl* button, const char* caption) { return replaceCaption(button, caption); }

// Serves as the enable slot. It repaints and passes the new value on to the host, but does not
// write the enabled field itself.
XSKIT_API int xsButtonEnable(xsControl* button, int enable) {
  if (!button) return 0;
  xsControlInvalidate(button);
  if (button->onEnabledChanged) button->onEnabledChanged(button, enable);
  return 1;
}

XSKIT_API int xsButtonSetStyle(xsControl* button, int style) {
  if (!button) return 0;
  // A style outside 0 to 2 is ignored and the call still returns 1. No repaint is requested, so a
  // new style shows at the next paint.
  if (style >= 0 && style <= 2) as<xsButton>(button)->buttonStyle = &resources().buttonStyles[style];
  return 1;
}

// One state index picks the pen, the brush and the text colour, so the three always belong
// together.
XSKIT_API int xsButtonDraw(xsControl* button, HDC dc) {
  if (!button || !dc) return 0;
  auto* b = as<xsButton>(button);
  const xsButtonStyle* style = b->buttonStyle ? b->buttonStyle : &resources().buttonStyles[0];
  const int state = buttonState(button);
  const int w = button->width, h = button->height;
  // The previous objects are kept and put back at the end: the caller gets its device context as
  // it was, and no shared pen or brush stays selected in it.
  HGDIOBJ oldPen = SelectObject(dc, style->pens[state]);
  HGDIOBJ oldBrush = SelectObject(dc, style->brushes[state]);
  HGDIOBJ oldFont = SelectObject(dc, b->pressed ? resources().boldFont : resources().font);
  Rectangle(dc, 0, 0, w, h);
  if (b->caption) {
    RECT text{2, 2, w - 2, h - 2};
    // Keeps the caption clear of the arrow. At width 100 the text ends at 83 and the arrow starts
    // at 85.
    if (b->menuArrow) text.right -= 15;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, style->text[state]);
    DrawText(dc, b->caption, -1, &text, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  }
  if (b->menuArrow) {
    HPEN arrowPen = CreatePen(PS_SOLID, 1, style->text[state]);
    HGDIOBJ previous = SelectObject(dc, arrowPen);
    // The arrow is 8 wide and 4 high, centred vertically. In a button of 100 by 24 it runs from
    // (85, 10) to (93, 10), down to its tip at (89, 14) and back.
    const int m = (h - 4) / 2;
    MoveToEx(dc, w - 15, m, nullptr);
    LineTo(dc, w - 7, m);
    LineTo(dc, w - 11, m + 4);
    LineTo(dc, w - 15, m);
    // A pen has to be out of the device context before it is deleted.
    SelectObject(dc, previous);
    DeleteObject(arrowPen);
  }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  // The host paints last, over the finished button and with the original objects selected again.
  if (button->onPaint) button->onPaint(button, dc);
  return 1;
}

// --- Check boxes ---

XSKIT_API xsControl* xsCheckInit(xsControl* parent, const char* name, const char* caption) {
  xsButton* b = makeButton(parent, name, caption);
  if (!b) return nullptr;
  xsControl* c = &b->ctl;
  c->parent = parent;
  // The owner is the parent when that is a form, otherwise the form the parent belongs to.
  c->ownerForm = parent->isForm ? parent : parent->ownerForm;
  b->checkStyle = &resources().checkStyles[2];
  c->paint = xsCheckDraw;
  c->create = xsCheckCreate;
  c->destroy = xsCheckDestroy;
  // Replaces the slot that makeButton filled.
  c->enable = xsCheckEnable;
  ControlAddChild(parent, c, nullptr);
  return c;
}

XSKIT_API int xsCheckCreate(xsControl* check) {
  if (!check) return 0;
  if (check->hwnd && IsWindow(check->hwnd)) return 1;
  if (!createControlWindow(check, WS_EX_WINDOWEDGE | WS_EX_TRANSPARENT, kCheckClass, WS_TABSTOP)) return 0;
  if (check->onCreated) check->onCreated(check);
  xsControlInvalidate(check);
  return 1;
}

// A check box is the same record as a button, so the button's code can free it.
XSKIT_API int xsCheckDestroy(xsControl** check) { return xsButtonDestroy(check); }
XSKIT_API int xsCheckSetCaption(xsControl* check, const char* caption) { return replaceCaption(check, caption); }
XSKIT_API int xsCheckEnable(xsControl* check, int enable) { return xsButtonEnable(check, enable); }

XSKIT_API int xsCheckSetStyle(xsControl* check, int style) {
  if (!check) return 0;
  if (style >= 0 && style <= 2) as<xsButton>(check)->checkStyle = &resources().checkStyles[style];
  return 1;
}

XSKIT_API int xsCheckRefresh(xsControl* check) {
  if (!check) return 0;
  return xsControlInvalidate(check);
}

// The box is 14 pixels square and centred vertically. At height 20 it spans 3 to 17, and the mark
// goes from (3, 10) through (6, 13) to (12, 3).
XSKIT_API int xsCheckDraw(xsControl* check, HDC dc) {
  if (!check || !dc) return 0;
  auto* b = as<xsButton>(check);
  const xsCheckStyle* style = b->checkStyle ? b->checkStyle : &resources().checkStyles[2];
  const int state = buttonState(check);
  const int w = check->width, h = check->height;
  const int t = (h - 14) / 2;
  HGDIOBJ oldPen = SelectObject(dc, style->pens[state]);
  HGDIOBJ oldFont = SelectObject(dc, resources().font);
  // The pale red face exists only while the box is pressed. Otherwise the box is filled with
  // whatever brush the device context already holds.
  HBRUSH pressedFace = b->pressed ? CreateSolidBrush(0xC8C8FF) : 0;
  HGDIOBJ oldBrush = pressedFace ? SelectObject(dc, pressedFace) : 0;
  Rectangle(dc, 0, t, 14, t + 14);
  // Undone right after the rectangle; when no brush was made, there is none to restore.
  if (pressedFace) {
    SelectObject(dc, oldBrush);
    DeleteObject(pressedFace);
  }
  if (b->checked) {
    HPEN mark = CreatePen(PS_SOLID, 2, 0);
    HGDIOBJ previous = SelectObject(dc, mark);
    MoveToEx(dc, 3, h / 2, nullptr);
    LineTo(dc, 6, t + 10);
    LineTo(dc, 12, t);
    SelectObject(dc, previous);
    DeleteObject(mark);
  }
  if (b->caption) {
    // The caption starts two pixels to the right of the box.
    RECT text{16, 2, w - 2, h - 2};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, style->text[state]);
    DrawText(dc, b->caption, -1, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  if (check->onPaint) check->onPaint(check, dc);
  return 1;
}
