/*
 * Keeps pens, brushes, fonts, bitmaps, regions and other GDI objects behind numeric handles. The
 * Create functions build an object and pass it to addObject, which puts it in one table shared by
 * the whole program; findObject turns a handle back into a shared pointer, so an object in use
 * outlives the deletion of its handle. Stock objects are made together on first request and stay
 * in the table when deleted. Fonts and bitmap painters are prepared when first used, not when
 * created.
 */
#include "platform/gdi/objects.h"

#include "platform/base/handles.h"
#include "platform/gdi/errors.h"
#include "platform/gdi/fonts.h"
#include "platform/ui/colors.h"

#include <cstdio>
#include <cstring>

namespace zorv::gdi {
namespace {

// Ids start above every system colour index + 1 that a class brush may hold.
constexpr HANDLE kIdBase = 0x10000;

base::HandleTable<GdiObject>& table() {
  // Never deleted, so handles still resolve while static objects are destroyed at exit.
  static auto* t = new base::HandleTable<GdiObject>;
  return *t;
}

// Marks the object before it enters the table, so removeObject leaves it there from the start.
template <class T>
HANDLE addStock(std::shared_ptr<T> object) {
  object->stock = true;
  return addObject(std::move(object));
}

std::shared_ptr<Brush> solidBrush(COLORREF color) {
  auto b = std::make_shared<Brush>();
  b->color = color;
  return b;
}

std::shared_ptr<Pen> newPen(int style, int width, COLORREF color) {
  auto p = std::make_shared<Pen>();
  p->style = style;
  // GDI draws a pen of width 0 one pixel wide, so the width is raised to at least 1.
  p->width = std::max(width, 1);
  p->color = color;
  return p;
}

LOGFONT logFont(int height, int weight, const char* face) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
  return lf;
}

// Both arrays are indexed by the Windows numbers. A stock number that is not filled in here keeps
// handle 0, and GetStockObject returns that.
struct Stock {
  HGDIOBJ objects[DEFAULT_GUI_FONT + 1] = {};
  HBRUSH sysBrushes[31] = {};
  Stock() {
    objects[WHITE_BRUSH] = addStock(solidBrush(RGB(255, 255, 255)));
    objects[LTGRAY_BRUSH] = addStock(solidBrush(RGB(192, 192, 192)));
    objects[GRAY_BRUSH] = addStock(solidBrush(RGB(128, 128, 128)));
    objects[DKGRAY_BRUSH] = addStock(solidBrush(RGB(64, 64, 64)));
    objects[BLACK_BRUSH] = addStock(solidBrush(RGB(0, 0, 0)));
    auto null = std::make_shared<Brush>();
    null->type = Brush::Null;
    objects[NULL_BRUSH] = addStock(null);
    objects[WHITE_PEN] = addStock(newPen(PS_SOLID, 1, RGB(255, 255, 255)));
    objects[BLACK_PEN] = addStock(newPen(PS_SOLID, 1, RGB(0, 0, 0)));
    objects[NULL_PEN] = addStock(newPen(PS_NULL, 1, 0));
    auto system = std::make_shared<Font>();
    // A positive height is that of the whole cell, a negative one that of the characters without
    // the internal leading, as in the -11 of the GUI font below.
    system->log = logFont(16, FW_BOLD, "System");
    objects[SYSTEM_FONT] = addStock(system);
    auto gui = std::make_shared<Font>();
    gui->log = logFont(-11, FW_NORMAL, "Tahoma");
    objects[DEFAULT_GUI_FONT] = addStock(gui);
    for (int i = 0; i < 31; ++i) {
      auto b = std::make_shared<Brush>();
      // The brush holds the index and not the colour, so solidColor looks the colour up each time
      // it is used.
      b->sysColor = i;
      sysBrushes[i] = addStock(b);
    }
  }
};

Stock& stock() {
  // Built on the first request; C++ makes other threads wait until the constructor is done.
  static auto* s = new Stock;
  return *s;
}

}  // namespace

// The painter is made on first use and kept, so pen, clip and other settings stay from one use to
// the next and a caller must set what it relies on. Without antialiasing, edges stay free of
// blended pixels.
QPainter& Bitmap::paint() {
  if (!painter) {
    painter = std::make_unique<QPainter>(&image);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::TextAntialiasing, false);
  }
  return *painter;
}

// A sysColor of 0 or more wins over the brush's own colour.
COLORREF Brush::solidColor() const { return sysColor >= 0 ? GetSysColor(sysColor) : color; }

std::shared_ptr<FontFace> Font::face() const {
  // Fonts can be shared between threads, so the face is realised exactly once. log must be final
  // by then, as a later change to it would have no effect.
  std::call_once(once_, [&] { face_ = realiseFont(log); });
  return face_;
}

HANDLE addObject(std::shared_ptr<GdiObject> object) {
  // Read before the move: within one call the arguments may be evaluated in either order, and the
  // pointer could already be empty.
  int kind = int(object->kind());
  // Table id 5, for example, becomes handle 0x10005, and findObject takes the base off again.
  return table().add(std::move(object), kind) + kIdBase;
}

std::shared_ptr<GdiObject> findObject(HANDLE handle) {
  // Small values are not objects: a class brush may hold a system colour index + 1 in place of a
  // handle.
  if (handle <= kIdBase) return nullptr;
  return table().get(handle - kIdBase);
}

// Returns true for a stock object too but leaves it in the table, as deleting one does no harm in
// GDI. For others the handle dies at once, while code that holds the shared pointer can finish
// with the object.
bool removeObject(HANDLE handle) {
  auto object = findObject(handle);
  if (!object) return false;
  if (!object->stock) table().remove(handle - kIdBase);
  return true;
}

std::string colorText(COLORREF c) {
  // Room for exactly "#", six hex digits and the terminator: RGB(192, 192, 192) gives "#C0C0C0".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

// Gives a short text for a handle: "none" for 0 and "dead" for another value that finds no object.
// The casts rely on kind() naming the object's real type.
std::string describeObject(HANDLE handle) {
  auto object = findObject(handle);
  if (!object) return handle ? "dead" : "none";
  switch (object->kind()) {
    case ObjectKind::Pen: {
      auto& p = static_cast<Pen&>(*object);
      if (p.style == PS_NULL) return "pen(null)";
      return "pen(" + std::to_string(p.width) + "," + colorText(p.color) + ")";
    }
    case ObjectKind::Brush: {
      auto& b = static_cast<Brush&>(*object);
      if (b.type == Brush::Null) return "brush(null)";
      if (b.type == Brush::Pattern)
        return "brush(pattern " + std::to_string(b.pattern->image.width()) + "x" +
               std::to_string(b.pattern->image.height()) + ")";
      // Tested before the colour, because a system brush does not use its own colour field.
      if (b.sysColor >= 0) return "brush(sys " + std::to_string(b.sysColor) + ")";
      return "brush(" + colorText(b.color) + ")";
    }
    case ObjectKind::Font: {
      auto& f = static_cast<Font&>(*object).log;
      return "font('" + std::string(f.lfFaceName) + "'," + std::to_string(f.lfHeight) + "x" +
             std::to_string(f.lfWidth) + "," + std::to_string(f.lfWeight) + ")";
    }
    case ObjectKind::Bitmap: {
      auto& b = static_cast<Bitmap&>(*object);
      return "bitmap(" + std::to_string(b.image.width()) + "x" + std::to_string(b.image.height()) + ")";
    }
    case ObjectKind::Region: return "region";
    case ObjectKind::Dc: return "dc";
    case ObjectKind::Icon: return "icon";
    case ObjectKind::Cursor: return "cursor";
    case ObjectKind::Menu: return "menu";
  }
  return "?";
}

HPEN CreatePen(int style, int width, COLORREF color) {
  // Dashed and dotted styles become solid; PS_NULL alone is kept.
  return addObject(newPen(style == PS_NULL ? PS_NULL : PS_SOLID, width, color));
}

HBRUSH CreateSolidBrush(COLORREF color) { return addObject(solidBrush(color)); }

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto source = objectOf<Bitmap>(bitmap);
  if (!source) {
    setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto b = std::make_shared<Brush>();
  b->type = Brush::Pattern;
  // The brush keeps its own pixels: the bitmap may be deleted or drawn on afterwards.
  b->pattern = std::make_shared<Bitmap>(source->image.copy());
  return addObject(b);
}

COLORREF GetSysColor(int index) {
  // A system colour is passed as 0xFF in the top byte and the index in the low one, so index 15
  // becomes 0xFF00000F.
  QColor c = ui::toQColor(ui::Color(0xFF000000u | unsigned(index & 0xFF)));
  return RGB(c.red(), c.green(), c.blue());
}

HBRUSH GetSysColorBrush(int index) {
  // The bound matches the size of sysBrushes; other indexes give 0.
  if (index < 0 || index >= 31) return 0;
  return stock().sysBrushes[index];
}

HGDIOBJ GetStockObject(int which) {
  if (which < 0 || which > DEFAULT_GUI_FONT) return 0;
  return stock().objects[which];
}

HFONT CreateFontIndirect(const LOGFONT* log) {
  if (!log) return 0;
  auto f = std::make_shared<Font>();
  f->log = *log;
  // The caller's face name may fill the whole field without a terminator, so the last byte is
  // forced to 0 before the name is read as a string.
  f->log.lfFaceName[sizeof f->log.lfFaceName - 1] = 0;
  return addObject(f);
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* face) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = BYTE(italic);
  lf.lfUnderline = BYTE(underline);
  lf.lfStrikeOut = BYTE(strikeOut);
  lf.lfCharSet = BYTE(charSet);
  lf.lfOutPrecision = BYTE(outPrecision);
  lf.lfClipPrecision = BYTE(clipPrecision);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitchAndFamily);
  // A null face leaves the name as LOGFONT starts it. The copy stops one byte short of the field,
  // and CreateFontIndirect sets that last byte.
  if (face) std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
  return CreateFontIndirect(&lf);
}

HBITMAP CreateBitmap(int width, int height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
    setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  QImage image(width, height, kSurfaceFormat);
  // QImage reports a failed allocation by being null.
  if (image.isNull()) {
    setLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  image.fill(Qt::black);
  return addObject(std::make_shared<Bitmap>(std::move(image)));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = std::make_shared<Region>();
  // Right and bottom are outside the region: (10, 10, 30, 20) covers 20 x 10 pixels, x from 10 to
  // 29. A rectangle with no area or with swapped sides still gives a valid handle, to an empty
  // region.
  if (right > left && bottom > top) r->region = QRegion(left, top, right - left, bottom - top);
  return addObject(r);
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : 0;
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  auto d = objectOf<Region>(dest);
  auto a = objectOf<Region>(src1);
  // RGN_COPY ignores the second source, so the first takes its place and the check below does not
  // fail on a 0 handle.
  auto b = mode == RGN_COPY ? a : objectOf<Region>(src2);
  if (!d || !a || !b) return ERROR_REGION;
  switch (mode) {
    // The result is complete before it is assigned, so dest may be the same region as a source.
    case RGN_AND: d->region = a->region.intersected(b->region); break;
    case RGN_OR: d->region = a->region.united(b->region); break;
    case RGN_XOR: d->region = a->region.xored(b->region); break;
    case RGN_DIFF: d->region = a->region.subtracted(b->region); break;
    case RGN_COPY: d->region = a->region; break;
    default: return ERROR_REGION;
  }
  if (d->region.isEmpty()) return NULLREGION;
  return d->region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL DeleteObject(HGDIOBJ object) {
  auto o = findObject(object);
  // Device contexts and menus are refused and stay in the table; a dead handle also gives FALSE.
  if (!o || o->kind() == ObjectKind::Dc || o->kind() == ObjectKind::Menu) return FALSE;
  return removeObject(object);
}

BOOL DestroyIcon(HICON icon) { return objectOf<Icon>(icon) ? removeObject(icon) : FALSE; }

// With a null out it returns the size the caller must provide. A buffer that is too small gets
// nothing and gives 0, as does an object that is neither a bitmap nor a font.
int GetObject(HGDIOBJ object, int size, void* out) {
  if (auto b = objectOf<Bitmap>(object)) {
    if (!out) return int(sizeof(BITMAP));
    if (size < int(sizeof(BITMAP))) return 0;
    BITMAP bm;
    bm.bmWidth = b->image.width();
    bm.bmHeight = b->image.height();
    bm.bmWidthBytes = LONG(b->image.bytesPerLine());
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 32;
    *static_cast<BITMAP*>(out) = bm;
    return int(sizeof(BITMAP));
  }
  if (auto f = objectOf<Font>(object)) {
    if (!out) return int(sizeof(LOGFONT));
    if (size < int(sizeof(LOGFONT))) return 0;
    *static_cast<LOGFONT*>(out) = f->log;
    return int(sizeof(LOGFONT));
  }
  return 0;
}

}  // namespace zorv::gdi
