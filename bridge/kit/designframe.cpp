// The design frame wraps a control for form design: it draws the control at the frame's size with
// three sizing handles, shows the sizing cursor of the zone under the pointer, and moves or
// resizes itself while the left button drags. Also the font description for outside hosts.
#include <cstring>

#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace {

constexpr const char* kFrameClass = "WND_DESCONT";
constexpr int kBand = 8;

struct FrameLook {
  COLORREF handle = 0xFF8080, second = 0xFF0000;
  HBRUSH handleBrush, secondBrush;
  HCURSOR cursors[10];  // by zone
};
FrameLook designLook;

xsDesCont* designOf(xsControl* c) { return as<xsDesCont>(c); }

// 0 top or left band, 1 middle, 2 bottom or right, -1 none.
int band(int at, int length) {
  const int middle = (length - kBand) / 2;
  if (at >= 0 && at < kBand) return 0;
  if (at >= length - kBand && at < length) return 2;
  if (at >= middle && at < middle + kBand) return 1;
  return -1;
}

// Zones as on a numeric keypad: 7 8 9 along the top, 1 2 3 along the bottom, 5 inside.
int zoneAt(const xsControl* c, int x, int y) {
  static const int kZones[3][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
  const int row = band(y, c->height), column = band(x, c->width);
  return row < 0 || column < 0 ? 5 : kZones[row][column];
}

int designOnMouseMove(xsControl* c, int mx, int my) {
  xsDesCont* f = designOf(c);
  if (!c->leftButton) {
    const int zone = zoneAt(c, mx, my);
    if (zone != f->zone) {
      f->zone = zone;
      SetCursor(designLook.cursors[zone]);
    }
    return 1;
  }
  if (GetCapture() != c->hwnd) return 1;
  const int dx = mx - f->pressX, dy = my - f->pressY;
  int x = c->x, y = c->y, width = c->width, height = c->height;
  switch (f->zone) {
    case 2: height = f->startHeight + dy; break;
    case 3:
      width = f->startWidth + dx;
      height = f->startHeight + dy;
      break;
    case 5: x += dx, y += dy; break;
    case 6: width = f->startWidth + dx; break;
    case 8:
      // The top edge follows the pointer: the frame moves under it, so the change is taken
      // from the frame as it is now.
      y += dy;
      height -= dy;
      break;
    default: return 1;
  }
  xsControlMove(c, x, y, width, height, 1);
  InvalidateRect(c->hwnd, nullptr, TRUE);
  return 1;
}

int designOnLeftDown(xsControl* c, int x, int y) {
  xsDesCont* f = designOf(c);
  f->pressX = x;
  f->pressY = y;
  f->startX = c->x;
  f->startY = c->y;
  f->startWidth = c->width;
  f->startHeight = c->height;
  c->focused = 1;
  SetCapture(c->hwnd);
  return 1;
}

int designOnLeftUp(xsControl* c, int, int) {
  c->leftButton = 0;
  if (GetCapture() == c->hwnd) ReleaseCapture();
  return 1;
}

}  // namespace

namespace zorv::kit {

bool designFrameStartup() {
  designLook.handleBrush = CreateSolidBrush(designLook.handle);
  designLook.secondBrush = CreateSolidBrush(designLook.handle);
  const int shapes[10] = {IDC_ARROW,    IDC_SIZENESW, IDC_SIZENS, IDC_SIZENWSE, IDC_SIZEWE,
                          IDC_SIZEALL, IDC_SIZEWE,   IDC_SIZENWSE, IDC_SIZENS, IDC_SIZENESW};
  for (int zone = 0; zone < 10; ++zone) designLook.cursors[zone] = LoadCursor(0, shapes[zone]);
  return registerKitClass(kFrameClass, 0, controlWndProc, 0, 0);
}

void designFrameShutdown() {
  for (HGDIOBJ object : {designLook.handleBrush, designLook.secondBrush})
    if (object) DeleteObject(object);
  designLook = FrameLook{};
  UnregisterClass(kFrameClass, 0);
}

}  // namespace zorv::kit

XSKIT_API xsControl* xsDesContInit(xsControl* parent) {
  if (!parent) return nullptr;
  auto* f = make<xsDesCont>();
  xsControl* c = &f->ctl;
  c->tabStop = 1;
  c->anchor = 3;
  c->visible = 1;
  c->enabled = 1;
  c->parent = parent;
  c->ownerForm = parent;
  c->create = xsDesContCreate;
  c->destroy = xsDesContDestroy;
  c->paint = xsDesContPaint;
  c->mouseMove = designOnMouseMove;
  c->leftDown = designOnLeftDown;
  c->leftUp = designOnLeftUp;
  ControlAddChild(parent, c, nullptr);
  return c;
}

XSKIT_API int xsDesContCreate(xsControl* c) {
  if (!c) return 0;
  if (c->hwnd && IsWindow(c->hwnd)) return 1;
  if (!createControlWindow(c, WS_EX_TRANSPARENT, kFrameClass, WS_TABSTOP)) return 0;
  if (c->onCreated) c->onCreated(c);
  return 1;
}

XSKIT_API int xsDesContDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  xsControl* c = *address;
  if (c->onDestroyed) c->onDestroyed(c);
  detachControl(c);
  release(c->name);
  release(c);
  *address = nullptr;
  return 1;
}

XSKIT_API int xsDesContPaint(xsControl* c, HDC dc) {
  if (!c || !dc) return 0;
  xsDesCont* f = designOf(c);
  if (xsControl* wrapped = f->wrapped) {
    // The wrapped control draws itself at the frame's size, then gets its own header back.
    const xsControl saved = *wrapped;
    wrapped->x = wrapped->y = 0;
    wrapped->width = c->width;
    wrapped->height = c->height;
    if (wrapped->draw) wrapped->draw(wrapped, dc);
    else if (wrapped->paint) wrapped->paint(wrapped, dc);
    *wrapped = saved;
  }
  HGDIOBJ oldBrush = SelectObject(dc, designLook.handleBrush);
  const int w = c->width, h = c->height;
  Rectangle(dc, w - kBand, (h - kBand) / 2, w, (h - kBand) / 2 + kBand);
  Rectangle(dc, (w - kBand) / 2, h - kBand, (w - kBand) / 2 + kBand, h);
  Rectangle(dc, w - kBand, h - kBand, w, h);
  SelectObject(dc, oldBrush);
  return 1;
}

XSKIT_API xsFont* xsFontInit(int, int, int) {
  auto* font = make<xsFont>();
  std::strcpy(font->face, "Tahoma");
  font->size = 8;
  return font;
}

XSKIT_API int xsFontDestroy(xsFont** address) {
  if (!address || !*address) return 0;
  release(*address);
  *address = nullptr;
  return 1;
}
