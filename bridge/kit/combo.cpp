// The combo: a one-line text with a small "+" button at its right end that Enter or Space press
// and release; the release fires the click event. What the button offers is the owner's business.
#include <algorithm>
#include <cstring>

#include "bridge/kit/kitcore.h"
#include "platform/ui/keys.h"

using namespace zorv::kit;
namespace vk = zorv::ui::vk;

namespace {

constexpr const char* kComboClass = "XS_COMBO_CLASS";

struct ComboLook {
  COLORREF pen = 0xA3791C, penFocused = 0x850000;
  COLORREF normal = 0xC8C8FF, focused = 0xFFF8F4, inside = 0xC8FFFF;
  COLORREF buttonText = 0, buttonTextFocused = 0, text = 0, white = 0xFFFFFF;
  HPEN penNormal, penFocus;
  HBRUSH brushNormal, brushFocused, brushInside;
  HFONT font;
};
ComboLook look;

xsCombo* of(xsControl* c) { return as<xsCombo>(c); }

bool pressKey(const xsControl* c, int key) {
  return (key == vk::Return || key == vk::Space) && !c->altDown && !c->ctrlDown && !c->shiftDown;
}

int onPaint(xsControl* c, HDC dc) {
  xsCombo* combo = of(c);
  const int w = c->width, h = c->height;
  HGDIOBJ oldFont = SelectObject(dc, look.font);
  Rectangle(dc, 0, 0, w, h);
  if (combo->text[0]) {
    RECT text{2, 2, w - 22, h - 2};
    SIZE measured;
    GetTextExtentPoint32(dc, combo->text, int(std::strlen(combo->text)), &measured);
    // A long text shows its end.
    if (text.right - text.left + 2 < measured.cx + 10) text.left = text.right - measured.cx - 10;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, look.text);
    DrawText(dc, combo->text, -1, &text, DT_SINGLELINE | DT_VCENTER);
  }
  HGDIOBJ oldPen = SelectObject(dc, c->focused ? look.penFocus : look.penNormal);
  HGDIOBJ oldBrush = SelectObject(dc, c->mouseInside ? look.brushInside
                                      : c->focused   ? look.brushFocused
                                                     : look.brushNormal);
  SelectObject(dc, resources().font);
  Rectangle(dc, w - 20, 0, w, h);
  SetTextColor(dc, c->focused ? look.buttonTextFocused : look.buttonText);
  RECT button{w - 20, 0, w, h};
  DrawText(dc, "+", 1, &button, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  return 1;
}

int onKeyDown(xsControl* c, int key) {
  if (!pressKey(c, key)) return 1;
  SetCapture(c->hwnd);
  of(c)->pressed = 1;
  return xsControlInvalidate(c);
}

int onKeyUp(xsControl* c, int key) {
  xsCombo* combo = of(c);
  if (combo->pressed) {
    ReleaseCapture();
    combo->pressed = 0;
  }
  xsControlInvalidate(c);
  if (pressKey(c, key) && c->onClick) c->onClick(c, c->ownerObject);
  return 1;
}

int nothing(xsControl*, int, int) { return 1; }
int invalidate(xsControl* c) { return xsControlInvalidate(c); }
int invalidateAt(xsControl* c, int, int) { return xsControlInvalidate(c); }

}  // namespace

namespace zorv::kit {

bool comboStartup() {
  look.penNormal = CreatePen(PS_SOLID, 1, look.pen);
  look.penFocus = CreatePen(PS_SOLID, 1, look.penFocused);
  look.brushNormal = CreateSolidBrush(look.normal);
  look.brushFocused = CreateSolidBrush(look.focused);
  look.brushInside = CreateSolidBrush(look.inside);
  look.font = CreateFont(14, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  return registerKitClass(kComboClass, 0, controlWndProc, HBRUSH(15), LoadCursor(0, IDC_ARROW));
}

void comboShutdown() {
  for (HGDIOBJ object : {look.penNormal, look.penFocus, look.brushNormal, look.brushFocused, look.brushInside, look.font})
    if (object) DeleteObject(object);
  look = ComboLook{};
  UnregisterClass(kComboClass, 0);
}

}  // namespace zorv::kit

XSKIT_API xsControl* xsComboInit(xsControl* parent, void*, const char* text) {
  if (!text) return nullptr;
  auto* combo = make<xsCombo>();
  xsControl* c = &combo->ctl;
  c->visible = 1;
  c->enabled = 1;
  c->anchor = 3;
  combo->capacity = XS_COMBO_TEXT;
  std::strncpy(combo->text, text, XS_COMBO_TEXT - 1);
  c->create = xsComboCreate;
  c->destroy = xsComboDestroy;
  c->paint = onPaint;
  c->keyDown = onKeyDown;
  c->keyUp = onKeyUp;
  c->leftDown = invalidateAt;
  c->leftUp = nothing;
  c->mouseMove = nothing;
  c->size = invalidate;
  c->setFocus = invalidate;
  c->killFocus = invalidate;
  c->hover = invalidate;
  c->leave = invalidate;
  c->parent = parent;
  c->ownerForm = parent;
  if (parent) ControlAddChild(parent, c, nullptr);
  return c;
}

XSKIT_API int xsComboCreate(xsControl* c) {
  if (!c) return 0;
  if (c->hwnd && IsWindow(c->hwnd)) return 1;
  HWND parent = hostWindowOf(c);
  HWND hwnd = CreateWindowEx(WS_EX_TRANSPARENT, kComboClass, "", WS_CHILD | WS_TABSTOP | (c->visible ? WS_VISIBLE : 0),
                             c->x, c->y, c->width, c->height, parent, 0, 0, nullptr);
  if (!hwnd) return 0;
  c->hwnd = hwnd;
  c->parentHwnd = parent;
  SetWindowLongPtr(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(c));
  return 1;
}

XSKIT_API int xsComboDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  xsControl* c = *address;
  detachControl(c);
  release(c->name);
  freeBackBuffer(c);
  release(c);
  *address = nullptr;
  return 1;
}
