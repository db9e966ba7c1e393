// GDI objects (pens, brushes, fonts, bitmaps, regions, icons, cursors, device contexts) held as
// ids in one handle table. An id is checked for liveness and kind on every use; a deleted object
// stays alive for whoever still has it selected, so nothing dangles.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <memory>
#include <string>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <Qt>

#include "platform/gdi/windefs.h"

namespace zorv::gdi {

enum class ObjectKind : int { Pen = 1, Brush, Font, Bitmap, Region, Dc, Icon, Cursor, Menu };

struct GdiObject {
  virtual ~GdiObject() = default;
  virtual ObjectKind kind() const = 0;
  bool stock = false;  // stock objects survive DeleteObject
};

struct Pen final : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Pen;
  ObjectKind kind() const override { return kKind; }
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

// Pixels that device contexts draw into: a bitmap, a window's surface or the screen overlay.
// One painter per image serves every context that draws into it; it ends before the image is
// replaced, so no painter outlives its pixels.
struct Bitmap final : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Bitmap;
  ObjectKind kind() const override { return kKind; }
  explicit Bitmap(QImage pixels = {}) : image(std::move(pixels)) {}
  ~Bitmap() override { painter.reset(); }

  QPainter& paint();
  void endPaint() { painter.reset(); }
  void replace(QImage pixels) {
    endPaint();
    image = std::move(pixels);
  }
  // Called once after the first change since the last `clean()`: windows use it to schedule a
  // repaint of their widget.
  void changed() {
    if (onChange && !dirty.exchange(true)) onChange();
  }
  void clean() { dirty = false; }

  QImage image;  // RGB32, or premultiplied ARGB32 for the screen overlay
  std::unique_ptr<QPainter> painter;
  std::function<void()> onChange;
  std::atomic<bool> dirty{false};
};

struct Brush final : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Brush;
  ObjectKind kind() const override { return kKind; }
  enum Type { Solid, Null, Pattern } type = Solid;
  COLORREF color = 0;
  int sysColor = -1;                // a system-colour brush follows the palette
  std::shared_ptr<Bitmap> pattern;  // a copy of the bitmap it was made from
  COLORREF solidColor() const;
};

struct FontFace;
struct Font final : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Font;
  ObjectKind kind() const override { return kKind; }
  LOGFONT log;
  std::shared_ptr<FontFace> face() const;  // realised on first use

private:
  mutable std::shared_ptr<FontFace> face_;
  mutable std::once_flag once_;
};

struct Region final : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Region;
  ObjectKind kind() const override { return kKind; }
  QRegion region;
};

struct Icon final : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Icon;
  ObjectKind kind() const override { return kKind; }
  QImage image;  // premultiplied ARGB32
};

struct Cursor final : GdiObject {
  static constexpr ObjectKind kKind = ObjectKind::Cursor;
  ObjectKind kind() const override { return kKind; }
  Qt::CursorShape shape = Qt::ArrowCursor;
};

// Registers an object; the id is never 0 and never a small number, so class brushes given as
// a system colour index + 1 are told apart from brush ids.
HANDLE addObject(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> findObject(HANDLE handle);
template <class T>
std::shared_ptr<T> objectOf(HANDLE handle) {
  auto object = findObject(handle);
  return object && object->kind() == T::kKind ? std::static_pointer_cast<T>(object) : nullptr;
}
// Drops the id (stock objects stay); false for an id that is not live.
bool removeObject(HANDLE handle);

// A short description for operation logs: "pen(solid,1,#89AFD1)", "brush(#DFE8FF)".
std::string describeObject(HANDLE handle);
std::string colorText(COLORREF color);  // "#RRGGBB"

// Pixel value of a colour for an RGB32 image.
inline uint32_t pixelOf(COLORREF c) {
  return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF colorOfPixel(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

// The image format of every bitmap that device contexts draw into.
constexpr QImage::Format kSurfaceFormat = QImage::Format_RGB32;

// --- The Win32 calls ---

HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH GetSysColorBrush(int index);
COLORREF GetSysColor(int index);
HGDIOBJ GetStockObject(int which);
HFONT CreateFontIndirect(const LOGFONT* log);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* face);
HBITMAP CreateBitmap(int width, int height);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
BOOL DeleteObject(HGDIOBJ object);
// Bitmap (BITMAP) and font (LOGFONT) descriptions; the size written, 0 on failure.
int GetObject(HGDIOBJ object, int size, void* out);
BOOL DestroyIcon(HICON icon);

}  // namespace zorv::gdi
