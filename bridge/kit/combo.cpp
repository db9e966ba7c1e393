// The combo: a one-line text with a small "+" button at its right end that Enter or Space press
// and release; the release fires the click event. What the button offers is the owner's business.
#include <algorithm>
#include <cstring>

#include "bridge/kit/kitcore.h"
#include "platform/ui/keys.h"

using namespace zorv::kit;
namespace vk = zorv::ui::vk;

namespace {

// Draws a text and a button straight into the context it is given, without a back buffer, and
// turns a key press and release into a click. The key-down handler sets the pressed flag and takes
// the capture; the key-up handler undoes both and then calls onClick. Focus, size and hover
// changes just invalidate the window, and the next paint reads the state from the record.
// comboStartup must have made the shared pens, brushes and fonts before that.
constexpr const char* kComboClass = "XS_COMBO_CLASS";

struct ComboLook {
  COLORREF pen = 0xA3791C, penFocused = 0x850000;
  COLORREF normal = 0xC8C8FF, focused = 0xFFF8F4, inside = 0xC8FFFF;
  COLORREF buttonText = 0, buttonTextFocused = 0, text = 0, white = 0xFFFFFF;
  HPEN penNormal, penFocus;
  HBRUSH brushNormal, brushFocused, brushInside;
  HFONT font;
};
ComboLook comboLook;

xsCombo* comboOf(xsControl* c) { return as<xsCombo>(c); }

bool comboPressKey(const xsControl* c, int key) {
  return (key == vk::Return || key == vk::Space) && !c->altDown && !c->ctrlDown && !c->shiftDown;
}

int comboOnPaint(xsControl* c, HDC dc) {
  xsCombo* combo = comboOf(c);
  const int w = c->width, h = c->height;
  // The first font put aside here is the one restored at the end; the button's font is selected
  // later without being saved.
  HGDIOBJ oldFont = SelectObject(dc, comboLook.font);
  Rectangle(dc, 0, 0, w, h);
  if (combo->text[0]) {
    RECT text{2, 2, w - 22, h - 2};
    SIZE measured;
    GetTextExtentPoint32(dc, combo->text, int(std::strlen(combo->text)), &measured);
    // A long text shows its end.
    if (text.right - text.left + 2 < measured.cx + 10) text.left = text.right - measured.cx - 10;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, comboLook.text);
    DrawText(dc, combo->text, -1, &text, DT_SINGLELINE | DT_VCENTER);
  }
  HGDIOBJ oldPen = SelectObject(dc, c->focused ? comboLook.penFocus : comboLook.penNormal);
  // A mouse inside wins over the focus in the button's fill, while the frame and the sign follow
  // the focus alone.
  HGDIOBJ oldBrush = SelectObject(dc, c->mouseInside ? comboLook.brushInside
                                      : c->focused   ? comboLook.brushFocused
                                                     : comboLook.brushNormal);
  SelectObject(dc, resources().font);
  Rectangle(dc, w - 20, 0, w, h);
  SetTextColor(dc, c->focused ? comboLook.buttonTextFocused : comboLook.buttonText);
  RECT button{w - 20, 0, w, h};
  DrawText(dc, "+", 1, &button, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  return 1;
}

int comboOnKeyDown(xsControl* c, int key) {
  if (!comboPressKey(c, key)) return 1;
  // The capture lasts from the press to the next key release, where comboOnKeyUp gives it back.
  SetCapture(c->hwnd);
  comboOf(c)->pressed = 1;
  return xsControlInvalidate(c);
}

int comboOnKeyUp(xsControl* c, int key) {
  xsCombo* combo = comboOf(c);
  const bool wasPressed = combo->pressed != 0;
  // The release of whatever key comes first ends the press; if it is not Enter or Space without a
  // modifier, no click follows.
  if (wasPressed) {
    ReleaseCapture();
    combo->pressed = 0;
  }
  xsControlInvalidate(c);
  // Only a release of the combo's own press clicks: an Enter that closed a box or moved the focus
  // here was pressed somewhere else.
  if (wasPressed && comboPressKey(c, key) && c->onClick) c->onClick(c, c->ownerObject);
  return 1;
}

int comboNothing(xsControl*, int, int) { return 1; }
int invalidate(xsControl* c) { return xsControlInvalidate(c); }
int invalidateAt(xsControl* c, int, int) { return xsControlInvalidate(c); }

}  // namespace

namespace zorv::kit {

bool comboStartup() {
  comboLook.penNormal = CreatePen(PS_SOLID, 1, comboLook.pen);
  comboLook.penFocus = CreatePen(PS_SOLID, 1, comboLook.penFocused);
  comboLook.brushNormal = CreateSolidBrush(comboLook.normal);
  comboLook.brushFocused = CreateSolidBrush(comboLook.focused);
  comboLook.brushInside = CreateSolidBrush(comboLook.inside);
  comboLook.font = CreateFont(14, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  return registerKitClass(kComboClass, 0, controlWndProc, HBRUSH(15), LoadCursor(0, IDC_ARROW));
}

void comboShutdown() {
  for (HGDIOBJ object : {comboLook.penNormal, comboLook.penFocus, comboLook.brushNormal, comboLook.brushFocused, comboLook.brushInside, comboLook.font})
    if (object) DeleteObject(object);
  // Drops the deleted handles along with the rest, so a second shutdown has nothing left to
  // delete.
  comboLook = ComboLook{};
  UnregisterClass(kComboClass, 0);
}

}  // namespace zorv::kit

// A text is required: null gives no combo at all. The second argument is ignored.
XSKIT_API xsControl* xsComboInit(xsControl* parent, void*, const char* text) {
  if (!text) return nullptr;
  auto* combo = make<xsCombo>();
  xsControl* c = &combo->ctl;
  c->visible = 1;
  c->enabled = 1;
  c->anchor = 3;
  combo->capacity = XS_COMBO_TEXT;
  // Copies at most XS_COMBO_TEXT - 1 characters; a longer text is cut.
  std::strncpy(combo->text, text, XS_COMBO_TEXT - 1);
  c->create = xsComboCreate;
  c->destroy = xsComboDestroy;
  c->paint = comboOnPaint;
  c->keyDown = comboOnKeyDown;
  c->keyUp = comboOnKeyUp;
  c->leftDown = invalidateAt;
  c->leftUp = comboNothing;
  c->mouseMove = comboNothing;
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

// Returns 1 for a window that already stands, so a repeated call does not make a second one.
// Position, size and visibility are taken from the record and must be set before.
XSKIT_API int xsComboCreate(xsControl* c) {
  if (!c) return 0;
  if (c->hwnd && IsWindow(c->hwnd)) return 1;
  HWND parent = hostWindowOf(c);
  HWND hwnd = CreateWindowEx(WS_EX_TRANSPARENT, kComboClass, "", WS_CHILD | WS_TABSTOP | (c->visible ? WS_VISIBLE : 0),
                             c->x, c->y, c->width, c->height, parent, 0, 0, nullptr);
  if (!hwnd) return 0;
  c->hwnd = hwnd;
  c->parentHwnd = parent;
  // Links the window back to its record, which is how recordOf and stillAlive know it.
  SetWindowLongPtr(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(c));
  return 1;
}

XSKIT_API int xsComboDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  xsControl* c = *address;
  // Has to come before the record is released, because it needs both the window handle and the
  // parent.
  detachControl(c);
  release(c->name);
  freeBackBuffer(c);
  release(c);
  *address = nullptr;
  return 1;
}
