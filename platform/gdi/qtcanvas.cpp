/*
 * Draws GDI lines, shapes, text, button frames and pixel copies into a bitmap, partly by writing
 * 32-bit pixels directly and partly through QPainter. The selected pen, brush and font supply the
 * colours and glyphs, and in a memory context the selected bitmap is also the drawing target. Both
 * drawing paths clip to bounds(), and the direct writes rely on it to stay inside the pixel
 * buffer. Solid fills, thin straight lines and glyphs take the direct path, while wide lines,
 * curves, patterns and icons go through painter(), which first resets state shared with other
 * contexts. Once pixels are written, changed() lets the bitmap's owner schedule a repaint.
 */
#include "platform/gdi/canvas.h"
#include "platform/gdi/fonts.h"

#include <QApplication>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cstring>

namespace zorv::gdi {
namespace {

// GDI addresses pixel centres with integer coordinates; Qt puts them at half-pixels. Shapes that
// QPainter fills are moved so that the pixels GDI lights are the ones lit: by half a pixel for
// odd pen widths, not at all for even ones (a 2-pixel line at y covers y - 1 and y).
constexpr double kHalf = 0.5;
// A 3-pixel pen at y = 10 is centred on 10.5 and covers 9 to 12 in Qt's coordinates, which is
// pixel rows 9, 10 and 11.
double shiftFor(int penWidth) { return penWidth % 2 == 0 ? 0.0 : kHalf; }

// Turns a negative extent into a positive one over the same span: x = 10, w = -4 becomes x = 6, w
// = 4. The origin has to move before the sign flips, or it would move the wrong way.
QRect normalized(int x, int y, int w, int h) {
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  return QRect(x, y, w, h);
}

// RECT's right and bottom are exclusive, whereas QRect::right() and bottom() name the last pixel
// inside. Passing a width and height keeps the two conventions apart.
QRect rectOf(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The row is neither range-checked nor format-checked: y must already be clipped to the image, and
// pixels must be 32 bits wide. The non-const scanLine() also detaches an image that shares its
// data, so a copy held elsewhere isn't changed.
uint32_t* row(QImage& image, int y) { return reinterpret_cast<uint32_t*>(image.scanLine(y)); }

std::shared_ptr<Bitmap> oneByOne() {
  QImage image(1, 1, kSurfaceFormat);
  image.fill(Qt::black);
  return std::make_shared<Bitmap>(std::move(image));
}

}  // namespace

// The target is ignored for a memory context, which makes its own. The pen, brush and font slots
// are filled here because pen(), brush() and face() dereference them without a check.
QtCanvas::QtCanvas(std::shared_ptr<Bitmap> target, bool memory) : memory_(memory) {
  auto select = [](Selected& s, HGDIOBJ h) {
    s.handle = h;
    s.object = findObject(h);
  };
  select(pen_, GetStockObject(BLACK_PEN));
  select(brush_, GetStockObject(WHITE_BRUSH));
  select(font_, GetStockObject(SYSTEM_FONT));
  if (memory_) {
    // A memory context starts with a bitmap of one pixel, which callers select out and delete.
    auto one = oneByOne();
    // The slot and target_ share this one bitmap, and it is registered so that the first
    // selectObject() of another bitmap can hand back a handle for it.
    bitmap_.object = one;
    bitmap_.handle = addObject(one);
    target_ = one;
  } else {
    // This may be null, which is why the drawing methods test target_ before using it.
    target_ = std::move(target);
  }
}

QtCanvas::~QtCanvas() = default;

// The unchecked casts here and below hold because selectObject() puts an object only into the slot
// for its kind.
const Pen& QtCanvas::pen() const { return static_cast<const Pen&>(*pen_.object); }
const Brush& QtCanvas::brush() const { return static_cast<const Brush&>(*brush_.object); }
// The pointer returned by Font::face() is a temporary, so the reference lasts only while the font
// itself keeps the face. Don't hold it across a font selection.
const FontFace& QtCanvas::face() const { return *static_cast<const Font&>(*font_.object).face(); }

// Puts the object into the slot for its kind and returns the handle it displaces, which callers
// pass back later to restore the old selection. A handle that is not live, or a kind that can't be
// selected, gives 0 and changes nothing.
HGDIOBJ QtCanvas::selectObject(HGDIOBJ handle) {
  auto object = findObject(handle);
  if (!object) return 0;
  Selected* slot = nullptr;
  switch (object->kind()) {
    case ObjectKind::Pen: slot = &pen_; break;
    case ObjectKind::Brush: slot = &brush_; break;
    case ObjectKind::Font: slot = &font_; break;
    case ObjectKind::Bitmap:
      if (!memory_) return 0;  // only memory contexts take bitmaps
      slot = &bitmap_;
      break;
    default: return 0;
  }
  HGDIOBJ previous = slot->handle;
  slot->handle = handle;
  slot->object = std::move(object);
  // Drawing goes to target_, not to the slot, so the two must change together.
  if (slot == &bitmap_) target_ = std::static_pointer_cast<Bitmap>(bitmap_.object);
  return previous;
}

// The handle is the one given at selection. It may have been deleted since, although the slot
// still keeps its object alive.
HGDIOBJ QtCanvas::currentObject(ObjectKind kind) const {
  switch (kind) {
    case ObjectKind::Pen: return pen_.handle;
    case ObjectKind::Brush: return brush_.handle;
    case ObjectKind::Font: return font_.handle;
    case ObjectKind::Bitmap: return bitmap_.handle;
    default: return 0;
  }
}

// Only the low 24 bits are kept, so flag bits in the top byte never reach the stored colour or the
// value returned by the next call.
COLORREF QtCanvas::setTextColor(COLORREF color) { return std::exchange(textColor_, color & 0xFFFFFF); }
COLORREF QtCanvas::setBkColor(COLORREF color) { return std::exchange(bkColor_, color & 0xFFFFFF); }
// An unknown mode leaves the current one in place and returns 0.
int QtCanvas::setBkMode(int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return std::exchange(bkMode_, mode);
}

POINT QtCanvas::moveTo(int x, int y) { return std::exchange(position_, POINT{x, y}); }

// Without a target the result is empty, so code that tests it for emptiness first never reaches
// the null target_. A clip that extends past the image is cut back to it.
QRect QtCanvas::bounds() const {
  QRect r = target_ ? target_->image.rect() : QRect();
  return clip_ ? r.intersected(*clip_) : r;
}

// The bitmap's painter is shared by the contexts drawing into it, so clip, composition mode and
// transform may be left over from another call. Pen and brush are not reset: callers set them
// before drawing outlines or shapes. target_ must not be null.
QPainter& QtCanvas::painter() {
  QPainter& p = target_->paint();
  p.setClipRect(bounds());
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setTransform(QTransform());
  return p;
}

void QtCanvas::changed() { target_->changed(); }

// Writes the pixels without QPainter, so the clip is applied here by hand. QRect::bottom() is the
// last row inside, hence the <= in the loop.
void QtCanvas::fillSolid(const QRect& area, COLORREF color) {
  QRect r = area.intersected(bounds());
  if (r.isEmpty()) return;
  uint32_t pixel = pixelOf(color);
  QImage& image = target_->image;
  for (int y = r.top(); y <= r.bottom(); ++y) std::fill_n(row(image, y) + r.left(), r.width(), pixel);
  changed();
}

// A solid brush is asked for its colour at each fill, so a system-colour brush picks up palette
// changes.
void QtCanvas::fillWithBrush(const QRect& area, const Brush& b) {
  switch (b.type) {
    case Brush::Null: return;
    case Brush::Solid: fillSolid(area, b.solidColor()); return;
    case Brush::Pattern: {
      QRect r = area.intersected(bounds());
      if (r.isEmpty()) return;
      // Neighbouring areas filled in separate calls therefore join without a seam.
      painter().fillRect(r, QBrush(b.pattern->image));  // the pattern starts at the origin
      changed();
      return;
    }
  }
}

// Draws a one-pixel line that includes its start and leaves out its end, so joined segments don't
// draw their common point twice.
void QtCanvas::solidLine(int x0, int y0, int x1, int y1, COLORREF color) {
  QRect b = bounds();
  if (b.isEmpty()) return;
  uint32_t pixel = pixelOf(color);
  QImage& image = target_->image;
  if (y0 == y1) {  // the common case: a span without its last pixel
    if (y0 < b.top() || y0 > b.bottom() || x0 == x1) return;
    // Works out the inclusive span for either direction: 2 to 5 gives pixels 2 to 4, and 5 to 2
    // gives pixels 3 to 5. The end point is the one dropped both times.
    int from = x0 < x1 ? x0 : x1 + 1, to = x0 < x1 ? x1 - 1 : x0;
    from = std::max(from, b.left()), to = std::min(to, b.right());
    if (from <= to) std::fill_n(row(image, y0) + from, to - from + 1, pixel);
  } else if (x0 == x1) {
    if (x0 < b.left() || x0 > b.right()) return;
    int from = y0 < y1 ? y0 : y1 + 1, to = y0 < y1 ? y1 - 1 : y0;
    from = std::max(from, b.top()), to = std::min(to, b.bottom());
    for (int y = from; y <= to; ++y) row(image, y)[x0] = pixel;
  } else {
    // Bresenham, every point but the last.
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    // dy is kept negative, so err balances the two axes. From (0,0) to (3,1), dx = 3, dy = -1 and
    // err starts at 2; the loop lights (0,0), (1,0) and (2,1), then stops on reaching (3,1).
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    for (int x = x0, y = y0; x != x1 || y != y1;) {
      // Points outside are stepped over rather than cut off beforehand, so a clipped line lights
      // the same pixels as an unclipped one.
      if (b.contains(x, y)) row(image, y)[x] = pixel;
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, x += sx;
      if (e2 <= dx) err += dx, y += sy;
    }
  }
  changed();
}

// Unlike solidLine(), this covers the end point too, and the round caps extend past both ends by
// half the pen width.
void QtCanvas::wideLine(int x0, int y0, int x1, int y1) {
  const Pen& p = pen();
  QPainter& qp = painter();
  qp.setPen(QPen(QBrush(QColor(GetRValue(p.color), GetGValue(p.color), GetBValue(p.color))), p.width,
                 Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  qp.setBrush(Qt::NoBrush);
  double s = shiftFor(p.width);
  qp.drawLine(QPointF(x0 + s, y0 + s), QPointF(x1 + s, y1 + s));
  changed();
}

// The position moves before any check, so a null pen or a missing target still advances it for the
// next segment.
bool QtCanvas::lineTo(int x, int y) {
  POINT from = std::exchange(position_, POINT{x, y});
  if (!target_) return false;
  const Pen& p = pen();
  if (p.style == PS_NULL) return true;
  if (p.width <= 1)
    solidLine(from.x, from.y, x, y, p.color);
  else
    wideLine(from.x, from.y, x, y);
  return true;
}

// Right and bottom are exclusive once the corners are in order. With (0, 0, 10, 10) and a thin
// pen, the frame lies on rows and columns 0 and 9 and the brush fills 1 to 8; with a null pen the
// brush fills 0 to 8.
bool QtCanvas::rectangle(int left, int top, int right, int bottom) {
  if (!target_) return false;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const Pen& p = pen();
  if (p.style == PS_NULL) {  // no frame: the figure is one pixel smaller each way
    fillWithBrush(QRect(left, top, right - left - 1, bottom - top - 1), brush());
    return true;
  }
  fillWithBrush(QRect(left + 1, top + 1, right - left - 2, bottom - top - 2), brush());
  // With a zero width, right - 1 would lie to the left of left, so there is no frame to draw.
  if (right - left < 1 || bottom - top < 1) return true;
  if (p.width <= 1) {
    // solidLine() leaves out its end, so passing right or bottom stops at the last pixel inside.
    // Corners are written twice, which does no harm because pixels are replaced, not blended.
    solidLine(left, top, right, top, p.color);
    solidLine(left, bottom - 1, right, bottom - 1, p.color);
    solidLine(left, top, left, bottom, p.color);
    solidLine(right - 1, top, right - 1, bottom, p.color);
  } else {
    QPainter& qp = painter();
    // The square cap and miter join keep the corners sharp; QPen's defaults would bevel them.
    qp.setPen(QPen(QBrush(QColor(GetRValue(p.color), GetGValue(p.color), GetBValue(p.color))),
                   p.width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    qp.setBrush(Qt::NoBrush);
    double s = shiftFor(p.width);
    // The outline runs through the middle of the border pixels, hence the - 1: from 0 to 10 with a
    // 3-pixel pen it runs from 0.5 to 9.5, centred on columns 0 and 9.
    qp.drawRect(QRectF(left + s, top + s, right - left - 1, bottom - top - 1));
    changed();
  }
  return true;
}

// Fill and outline are drawn by one QPainter call, so both follow the same curve. Unlike
// rectangle(), it does not put swapped corners in order.
bool QtCanvas::roundRect(int left, int top, int right, int bottom, int width, int height) {
  if (!target_) return false;
  const Pen& p = pen();
  const Brush& b = brush();
  QPainter& qp = painter();
  if (p.style == PS_NULL)
    qp.setPen(Qt::NoPen);
  else
    qp.setPen(QPen(QBrush(QColor(GetRValue(p.color), GetGValue(p.color), GetBValue(p.color))),
                   p.width > 1 ? p.width : 0));
  if (b.type == Brush::Null)
    qp.setBrush(Qt::NoBrush);
  else if (b.type == Brush::Pattern)
    qp.setBrush(QBrush(b.pattern->image));
  else {
    COLORREF c = b.solidColor();
    qp.setBrush(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
  }
  double s = shiftFor(p.width);
  // width and height are the full axes of the corner ellipse, while Qt wants radii, so both are
  // halved.
  qp.drawRoundedRect(QRectF(left + s, top + s, right - left - 1, bottom - top - 1),
                     width / 2.0, height / 2.0);
  changed();
  return true;
}

bool QtCanvas::fillRect(const RECT& rect, HBRUSH brush) {
  auto b = objectOf<Brush>(brush);
  if (!b || !target_) return false;
  fillWithBrush(rectOf(rect), *b);
  return true;
}

// A QRegion is made of rectangles that don't overlap, so no pixel is filled twice. An empty region
// succeeds without drawing.
bool QtCanvas::fillRgn(HRGN region, HBRUSH brush) {
  auto r = objectOf<Region>(region);
  auto b = objectOf<Brush>(brush);
  if (!r || !b || !target_) return false;
  for (const QRect& part : r->region) fillWithBrush(part, *b);
  return true;
}

// Takes a start point and then three points per curve, so valid counts are 4, 7, 10 and so on.
// Seven points give curves starting at i = 1 and i = 4. The current position is neither used nor
// moved.
bool QtCanvas::polyBezier(const POINT* points, int count) {
  if (!points || count < 4 || (count - 1) % 3 != 0 || !target_) return false;
  const Pen& p = pen();
  if (p.style == PS_NULL) return true;
  double s = shiftFor(p.width);
  auto at = [&](int i) { return QPointF(points[i].x + s, points[i].y + s); };
  QPainterPath path(at(0));
  for (int i = 1; i + 2 < count; i += 3) path.cubicTo(at(i), at(i + 1), at(i + 2));
  QPainter& qp = painter();
  // Width 0 is Qt's cosmetic pen, always one device pixel wide.
  qp.setPen(QPen(QBrush(QColor(GetRValue(p.color), GetGValue(p.color), GetBValue(p.color))),
                 p.width > 1 ? p.width : 0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  qp.setBrush(Qt::NoBrush);
  qp.drawPath(path);
  changed();
  return true;
}

// Pixels outside the clip are refused with CLR_INVALID, just like those outside the image.
COLORREF QtCanvas::setPixel(int x, int y, COLORREF color) {
  if (!target_ || !bounds().contains(x, y)) return CLR_INVALID;
  row(target_->image, y)[x] = pixelOf(color);
  changed();
  return color & 0xFFFFFF;
}

// Reading ignores the clip and is limited only by the image. constScanLine() avoids the copy that
// scanLine() would make of shared pixels.
COLORREF QtCanvas::getPixel(int x, int y) {
  if (!target_ || !target_->image.rect().contains(x, y)) return CLR_INVALID;
  return colorOfPixel(reinterpret_cast<const uint32_t*>(target_->image.constScanLine(y))[x]);
}

bool QtCanvas::drawFrameControl(const RECT& rect, UINT type, UINT state) {
  if (type != DFC_BUTTON || !target_) return false;
  QRect area = rectOf(rect);
  if (state & DFCS_BUTTONPUSH) {
    if (area.isEmpty()) return false;
    QStyleOptionButton option;
    option.rect = area;
    option.state = (state & DFCS_INACTIVE) ? QStyle::State_None : QStyle::State_Enabled;
    option.state |= (state & DFCS_PUSHED) ? QStyle::State_Sunken : QStyle::State_Raised;
    if (state & DFCS_FLAT) option.features |= QStyleOptionButton::Flat;
    QPainter& qp = painter();
    // QApplication::style() needs an application object, so without one a plain grey button is
    // painted by hand.
    if (qApp) {
      QApplication::style()->drawControl(QStyle::CE_PushButtonBevel, &option, &qp);
    } else {
      qp.fillRect(area, QColor(0xF0, 0xF0, 0xF0));
      qp.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
      qp.setBrush(Qt::NoBrush);
      qp.drawRect(QRectF(area).adjusted(kHalf, kHalf, -kHalf, -kHalf));
    }
    changed();
    return true;
  }
  // Radio buttons and check boxes are square, at most 13 pixels wide and centred. In a 20 by 17
  // area the side is 13 and the offset is 3 across and 2 down. Below 5 pixels the call fails.
  int side = std::min({area.width(), area.height(), 13});
  if (side < 5) return false;
  QRect box(area.left() + (area.width() - side) / 2, area.top() + (area.height() - side) / 2, side, side);
  QColor face = (state & DFCS_INACTIVE) || (state & DFCS_PUSHED) ? QColor(0xF0, 0xF0, 0xF0) : Qt::white;
  QColor frame(0x80, 0x80, 0x80), mark = (state & DFCS_INACTIVE) ? QColor(0x80, 0x80, 0x80) : Qt::black;
  QPainter& qp = painter();
  if (state & DFCS_BUTTONRADIO) {
    qp.setPen(QPen(frame, 0));
    qp.setBrush(face);
    qp.drawEllipse(QRectF(box.left() + kHalf, box.top() + kHalf, side - 1, side - 1));
    if (state & DFCS_CHECKED) {
      qp.setPen(Qt::NoPen);
      qp.setBrush(mark);
      double c = side / 2.0;
      qp.drawEllipse(QPointF(box.left() + c, box.top() + c), side / 5.0, side / 5.0);
    }
  } else {
    // The fill stays one pixel inside the box, leaving the border to the frame drawn next.
    qp.fillRect(box.adjusted(1, 1, -1, -1), face);
    qp.setPen(QPen(frame, 0));
    qp.setBrush(Qt::NoBrush);
    qp.drawRect(QRectF(box.left() + kHalf, box.top() + kHalf, side - 1, side - 1));
    if (state & DFCS_CHECKED) {
      qp.setPen(QPen(mark, 2));
      // The tick's points are laid out on a 13-pixel box and scaled down with it; at full size s
      // is 1.
      double s = side / 13.0;
      QPointF o(box.left(), box.top());
      qp.drawPolyline(QPolygonF({o + QPointF(3 * s, 6.5 * s), o + QPointF(5.5 * s, 9 * s),
                                 o + QPointF(10 * s, 3.5 * s)}));
    }
  }
  changed();
  return true;
}

// Inverts every second pixel of the border, so a second call with the same rectangle and clip
// erases the first.
bool QtCanvas::drawFocusRect(const RECT& rect) {
  if (!target_) return false;
  QRect area = rectOf(rect).intersected(bounds());
  if (area.isEmpty()) return false;
  QImage& image = target_->image;
  auto invert = [&image](int x, int y) {
    // The pattern depends on image coordinates, not on the rectangle's corner, so a repeated call
    // hits the same pixels.
    if ((x + y) % 2) return;
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    // The top byte is left alone because it is not part of the colour.
    line[x] ^= 0x00FFFFFF;
  };
  // No pixel may be inverted twice, or it would vanish. The rows take the corners, the columns
  // start and stop one pixel inside them, and the equality tests cover areas one pixel high or
  // wide.
  for (int x = area.left(); x <= area.right(); ++x) {
    invert(x, area.top());
    if (area.bottom() != area.top()) invert(x, area.bottom());
  }
  for (int y = area.top() + 1; y < area.bottom(); ++y) {
    invert(area.left(), y);
    if (area.right() != area.left()) invert(area.right(), y);
  }
  changed();
  return true;
}

// A width or height that is not positive falls back to the icon's own, separately for each side.
// The image is scaled to fit and blended by its alpha.
bool QtCanvas::drawIcon(int x, int y, HICON icon, int width, int height) {
  auto i = objectOf<Icon>(icon);
  if (!i || !target_) return false;
  QSize size(width > 0 ? width : i->image.width(), height > 0 ? height : i->image.height());
  painter().drawImage(QRect(QPoint(x, y), size), i->image);
  changed();
  return true;
}

// y is the top of the text line, not the baseline. Any non-zero ink value sets the full text
// colour, without blending. Callers must have checked target_, and dx, if given, needs one entry
// per byte of text.
void QtCanvas::drawGlyphs(int x, int y, std::string_view text, const int* dx, const QRect& clip) {
  const FontFace& f = face();
  QRect b = clip.intersected(bounds());
  uint32_t pixel = pixelOf(textColor_);
  QImage& image = target_->image;
  int penX = x;
  for (size_t i = 0; i < text.size(); ++i) {
    // Without the cast, bytes above 127 could become negative indexes.
    const Glyph& g = f.glyph(static_cast<unsigned char>(text[i]));
    int gx = penX + g.left, gy = y + g.top;
    QRect box = QRect(gx, gy, g.width, g.height).intersected(b);
    for (int yy = box.top(); yy <= box.bottom(); ++yy) {
      // The ink row counts from the glyph's own top, not from the clipped box: with gy = 10 and a
      // box starting at 12, reading starts at row 2.
      const uint8_t* ink = &g.ink[size_t(yy - gy) * g.width];
      uint32_t* out = row(image, yy);
      for (int xx = box.left(); xx <= box.right(); ++xx)
        if (ink[xx - gx]) out[xx] = pixel;
    }
    // The pen also advances past clipped glyphs, so later ones and the underline keep their place.
    penX += dx ? dx[i] : g.advance;
  }
  if (f.underline) fillSolid(QRect(x, y + f.ascent + 1, penX - x, 1).intersected(b), textColor_);
  if (f.strikeOut) fillSolid(QRect(x, y + f.ascent - f.ascent / 3, penX - x, 1).intersected(b), textColor_);
  changed();
}

// The opaque option fills the whole rectangle whatever the background mode; only without it does
// an opaque mode paint the cell behind the text. Either fill must come before the glyphs.
bool QtCanvas::extTextOut(int x, int y, UINT options, const RECT* rect, std::string_view text,
                          const int* dx) {
  if (!target_) return false;
  const FontFace& f = face();
  QRect clip = (options & ETO_CLIPPED) && rect ? rectOf(*rect) : target_->image.rect();
  if ((options & ETO_OPAQUE) && rect) {
    fillSolid(rectOf(*rect), bkColor_);
  } else if (bkMode_ == OPAQUE && !text.empty()) {
    // This must add up the same advances as drawGlyphs(), or the background would not match the
    // text drawn on it.
    int width = 0;
    if (dx)
      for (size_t i = 0; i < text.size(); ++i) width += dx[i];
    else
      width = f.textWidth(text.data(), text.size());
    fillSolid(QRect(x, y, width, f.height).intersected(clip), bkColor_);
  }
  drawGlyphs(x, y, text, dx, clip);
  return true;
}

SIZE QtCanvas::textExtent(std::string_view text) {
  const FontFace& f = face();
  return SIZE{f.textWidth(text.data(), text.size()), f.height};
}

// Lays the text out into lines, then either measures or draws them. With DT_CALCRECT it changes
// only rect's right and bottom, and this works without a target because target_ is checked
// afterwards.
int QtCanvas::drawText(std::string_view text, RECT& rect, UINT format) {
  const FontFace& f = face();
  std::vector<TextLine> lines = layoutText(f, text, rect.right - rect.left, format);
  int lineHeight = f.height;
  int total = int(lines.size()) * lineHeight;
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const auto& l : lines) widest = std::max(widest, l.width);
    rect.right = rect.left + widest;
    rect.bottom = rect.top + total;
    return total;
  }
  if (!target_) return 0;
  int y = rect.top;
  // Vertical alignment applies to single-line text only. A 16-pixel line centred in a 30-pixel
  // rectangle starts 7 below the top.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect.top + (rect.bottom - rect.top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = rect.bottom - lineHeight;
  }
  QRect clip = (format & DT_NOCLIP) ? target_->image.rect() : rectOf(rect);
  for (const auto& line : lines) {
    int x = rect.left;
    if (format & DT_CENTER) x = rect.left + (rect.right - rect.left - line.width) / 2;
    else if (format & DT_RIGHT) x = rect.right - line.width;
    if (bkMode_ == OPAQUE) fillSolid(QRect(x, y, line.width, lineHeight).intersected(clip), bkColor_);
    drawGlyphs(x, y, line.text, nullptr, clip);
    // A negative index, or one past the end of the line, means that no character is underlined.
    if (line.underline >= 0 && line.underline < int(line.text.size())) {
      int ux = x + f.textWidth(line.text.data(), size_t(line.underline));
      int uw = f.glyph(static_cast<unsigned char>(line.text[size_t(line.underline)])).advance;
      fillSolid(QRect(ux, y + f.ascent + 1, uw, 1).intersected(clip), textColor_);
    }
    y += lineHeight;
  }
  // Measured from the top of the rectangle, so it includes the offset from vertical alignment: 7 +
  // 16 = 23 for the centred line above.
  return y - rect.top;
}

// Only SRCCOPY reads the source; other operations go to patBlt() with the selected brush.
bool QtCanvas::bitBlt(int x, int y, int width, int height, Canvas* source, int sx, int sy, DWORD rop) {
  if (rop != SRCCOPY) return patBlt(x, y, width, height, rop);
  if (!target_ || !source || !source->target()) return false;
  QImage& dst = target_->image;
  const QImage& src = source->target()->image;
  // Clip the destination, then the source, moving the other side along.
  QRect to = QRect(x, y, width, height).intersected(bounds());
  // For x = -5, width 20 and sx = 0, the destination is cut to 0 to 14 and the source becomes 5 to
  // 19. If the source is 10 wide, 5 to 9 remain, and the next line cuts the destination to 0 to 4.
  QRect from = to.translated(sx - x, sy - y).intersected(src.rect());
  to = from.translated(x - sx, y - sy);
  if (to.isEmpty()) return true;
  // Raw rows can be copied only when both sides store pixels alike; otherwise QPainter converts
  // them.
  if (src.format() == dst.format() && src.depth() == 32) {
    bool same = &src == &dst;
    // Overlapping rows of one image: walk away from the overlap.
    bool upward = same && to.top() > from.top();
    for (int i = 0; i < to.height(); ++i) {
      // Moving an image down by one row must copy the last row first, or row 1 would be
      // overwritten before it is copied to row 2. Overlap within a row is handled by memmove.
      int r = upward ? to.height() - 1 - i : i;
      const uint32_t* in = reinterpret_cast<const uint32_t*>(src.constScanLine(from.top() + r)) + from.left();
      uint32_t* out = row(dst, to.top() + r) + to.left();
      std::memmove(out, in, size_t(to.width()) * 4);
    }
  } else {
    QPainter& qp = painter();
    // Source mode replaces the destination instead of blending by alpha. The next painter() call
    // sets the mode back.
    qp.setCompositionMode(QPainter::CompositionMode_Source);
    qp.drawImage(to.topLeft(), src, from);
  }
  changed();
  return true;
}

// Negative extents are accepted and flipped. Raster operations not listed here return false, which
// bitBlt() passes on.
bool QtCanvas::patBlt(int x, int y, int width, int height, DWORD rop) {
  if (!target_) return false;
  QRect r = normalized(x, y, width, height).intersected(bounds());
  const Brush& b = brush();
  switch (rop) {
    case PATCOPY: fillWithBrush(r, b); return true;
    case BLACKNESS: fillSolid(r, 0); return true;
    case WHITENESS: fillSolid(r, RGB(255, 255, 255)); return true;
    case PATINVERT:
    case DSTINVERT: {
      if (r.isEmpty() || (rop == PATINVERT && b.type == Brush::Null)) return true;
      QImage& image = target_->image;
      const QImage* pattern = rop == PATINVERT && b.type == Brush::Pattern ? &b.pattern->image : nullptr;
      // The mask covers the colour bits only, so the top byte survives, and applying the same
      // inversion twice restores the pixels.
      uint32_t mask = rop == DSTINVERT ? 0xFFFFFFu : pixelOf(b.solidColor()) & 0xFFFFFFu;
      for (int yy = r.top(); yy <= r.bottom(); ++yy) {
        uint32_t* out = row(image, yy);
        for (int xx = r.left(); xx <= r.right(); ++xx) {
          uint32_t m = mask;
          // The tile is anchored at the image origin, as in fillWithBrush(). Clipping has made xx
          // and yy non-negative, so the remainders are valid positions.
          if (pattern) m = pattern->pixel(xx % pattern->width(), yy % pattern->height()) & 0xFFFFFFu;
          out[xx] ^= m;
        }
      }
      changed();
      return true;
    }
    default: return false;
  }
}

// Copies with stretching, skipping pixels of the key colour. The source is read directly as 32-bit
// pixels, so it must be in such a format. Unlike patBlt(), it refuses sizes that are not positive.
bool QtCanvas::transparentBlt(int x, int y, int width, int height, Canvas* source, int sx, int sy,
                              int sw, int sh, COLORREF transparent) {
  if (!target_ || !source || !source->target() || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
    return false;
  const QImage& src = source->target()->image;
  QImage& dst = target_->image;
  QRect b = bounds();
  uint32_t key = pixelOf(transparent) & 0xFFFFFFu;
  for (int j = 0; j < height; ++j) {
    // Picks the nearest source row by integer division: stretching 4 rows to 8, j = 5 reads row 5
    // * 4 / 8 = 2. Columns work the same way.
    int ty = y + j, fy = sy + j * sh / height;
    if (ty < b.top() || ty > b.bottom() || fy < 0 || fy >= src.height()) continue;
    const uint32_t* in = reinterpret_cast<const uint32_t*>(src.constScanLine(fy));
    uint32_t* out = row(dst, ty);
    for (int i = 0; i < width; ++i) {
      int tx = x + i, fx = sx + i * sw / width;
      if (tx < b.left() || tx > b.right() || fx < 0 || fx >= src.width()) continue;
      uint32_t p = in[fx];
      // The key is compared without the top byte, whose value may differ between sources, and the
      // written pixel is made opaque.
      if ((p & 0xFFFFFFu) != key) out[tx] = p | 0xFF000000u;
    }
  }
  changed();
  return true;
}

}  // namespace zorv::gdi
