// Labels: windowless captions that their parent paints, in five colours by state.
#include <cstring>

#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace {

// A label is a record with a caption, a rectangle in its host window's coordinates and its own set
// of colours. Drawing picks one colour from the enabled, hover and alternate states, and falls
// back to the shared table where the label's own entry is -1. Start-up fills that table, so it has
// to run before labels draw. Hover and caption changes do not draw directly: they invalidate an
// area and leave the drawing to the next paint.
constexpr int32_t kDefaultColors[XS_LABEL_COLORS] = {0x000000, 0xFF0000, 0x0000FF, 0x00FF00, 0x646464};
constexpr int kLineStep = 16;

// Other labels are not invalidated here; they take their hot or normal colour at whatever paint
// comes next.
int invalidateIfAlternate(xsControl* c) {
  if (as<xsLabel>(c)->alternate) xsLabelRefresh(c);
  return 1;
}

// The window the label is painted on.
HWND paintedOn(xsControl* c) { return c->hwnd ? c->hwnd : hostWindowOf(c); }

}  // namespace

namespace zorv::kit {

bool labelStartup() {
  std::memcpy(resources().labelColors, kDefaultColors, sizeof kDefaultColors);
  return true;
}

}  // namespace zorv::kit

XSKIT_API xsControl* xsLabelInit(xsControl* parent, const char* name, const char* caption) {
  if (!parent || !name || !*name || !caption || !*caption) return nullptr;
  auto* label = make<xsLabel>();
  xsControl* c = &label->ctl;
  // -1 means "use the shared colour", looked up at each draw. The zero-filled record would
  // otherwise mean black.
  for (auto& color : label->colors) color = -1;
  label->caption = copyText(caption);
  label->captionLength = int32_t(std::strlen(caption));
  c->name = copyText(name);
  c->visible = 1;
  c->enabled = 1;
  c->anchor = 3;
  c->ownerForm = parent;
  c->parent = parent;
  c->paint = xsLabelDraw;
  c->destroy = xsLabelDestroy;
  c->hover = invalidateIfAlternate;
  c->leave = invalidateIfAlternate;
  ControlAddChild(parent, c, nullptr);
  return c;
}

XSKIT_API int xsLabelDraw(xsControl* c, HDC dc) {
  if (!c || !dc) return 0;
  auto* label = as<xsLabel>(c);
  if (!label->caption) return 1;
  // Disabled wins over hover: a disabled label under the mouse still gets the disabled colour.
  int index = !c->enabled       ? XS_LABEL_DISABLED
              : c->mouseInside ? (label->alternate ? XS_LABEL_HOT_ALT : XS_LABEL_HOT)
                               : (label->alternate ? XS_LABEL_NORMAL_ALT : XS_LABEL_NORMAL);
  int32_t color = label->colors[index] == -1 ? resources().labelColors[index] : label->colors[index];
  HGDIOBJ oldFont = SelectObject(dc, resources().font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, COLORREF(color));
  // The context belongs to the window the label lies on, so the rectangle starts at the label's
  // position and not at 0.
  RECT r{c->x, c->y, c->x + c->width, c->y + c->height};
  // The exclusive or flips word wrapping: a format of 0 wraps, while one that contains
  // DT_WORDBREAK does not.
  DrawText(dc, label->caption, -1, &r, label->format ^ DT_WORDBREAK);
  SelectObject(dc, oldFont);
  return 1;
}

XSKIT_API int xsLabelDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  release(as<xsLabel>(*address)->caption);
  release(*address);
  *address = nullptr;
  return 1;
}

// A null caption is allowed: the length becomes 0 and the label draws nothing.
XSKIT_API int xsLabelSetCaption(xsControl* c, const char* caption) {
  if (!c) return 0;
  auto* label = as<xsLabel>(c);
  release(label->caption);
  label->caption = copyText(caption);
  label->captionLength = caption ? int32_t(std::strlen(caption)) : 0;
  if (c->hwnd) {
    InvalidateRect(c->hwnd, nullptr, FALSE);
    DoEvents();
  } else {
    // A windowless label shows its new caption with its parent's next paint.
    xsLabelRefresh(c);
  }
  return 1;
}

// Only stores the colour, which shows at the next paint; -1 returns the entry to the shared table.
XSKIT_API int xsLabelSetColor(xsControl* c, int index, int color) {
  if (!c || index < 0 || index >= XS_LABEL_COLORS) return 0;
  as<xsLabel>(c)->colors[index] = color;
  return 1;
}

// Copies the values, so the label no longer follows later changes to the shared table.
XSKIT_API int xsLabelDefaultColors(xsControl* c) {
  if (!c) return 0;
  std::memcpy(as<xsLabel>(c)->colors, resources().labelColors, sizeof kDefaultColors);
  return 1;
}

// On entry left and top hold the largest width and height allowed. On return they are unchanged,
// and right and bottom hold the resulting width and height, not coordinates.
XSKIT_API int xsLabelTextSize(xsControl* c, const char* text, RECT* rect) {
  if (!c || !text || !rect) return 0;
  const int maxWidth = rect->left, maxHeight = rect->top;
  if (maxWidth < 1) return 0;  // nothing fits a width below one pixel
  HWND window = paintedOn(c);
  HDC dc = GetDC(window);
  RECT measured{rect->left, rect->top, rect->left, rect->top};
  DrawText(dc, text, -1, &measured, DT_CALCRECT);
  ReleaseDC(window, dc);
  int width = measured.right - measured.left;
  int height = measured.bottom - measured.top;
  if (width > maxWidth) {
    // The added height is computed from the width, not measured: text of 250 by 16 with a limit of
    // 100 gives 16 + 16 * (2 - 1) = 32.
    height += kLineStep * (width / maxWidth - 1);
    width = maxWidth;
  }
  if (height > maxHeight) height = maxHeight;
  *rect = RECT{rect->left, rect->top, width, height};
  return 1;
}

XSKIT_API int xsLabelRefresh(xsControl* c) {
  if (!c) return 0;
  RECT r{c->x, c->y, c->x + c->width, c->y + c->height};
  HWND window = hostWindowOf(c);
  // The background must be erased too, because the text is drawn transparently and the old caption
  // would show through.
  if (window) InvalidateRect(window, &r, TRUE);
  return 1;
}
