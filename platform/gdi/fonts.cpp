#include "platform/gdi/fonts.h"

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace zorv::gdi {
namespace {

// Stand-ins from fonts-dejavu-core: both carry Cyrillic, the box pictures and the arrows.
constexpr const char* kMonospace = "DejaVu Sans Mono";
constexpr const char* kProportional = "DejaVu Sans";

constexpr const char* kMonospaceFaces[] = {"Courier", "Courier New", "Lucida Console", "Terminal",
                                           "Fixedsys", "System", "DejaVu Sans Mono", "Liberation Mono"};

// A monospace face that stands for itself when it is installed (fonts-liberation).
constexpr const char* kLiberationMono = "Liberation Mono";

// Code page 437 pictures of the control codes, as the OEM face draws them.
constexpr char16_t kOemPictures[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18: 24 up, 25 down, 29 both
};

bool isMonospaceFace(const std::string& face) {
  for (const char* m : kMonospaceFaces)
    if (base::equalNoCase1251(face, m)) return true;
  return false;
}

// The pixel size whose cell (ascent + descent) is the largest not above `cell`.
int pixelSizeForCell(QFont font, int cell) {
  // A font's cell is normally taller than its pixel size, so the search starts at `cell` and steps
  // down; it gives up at 1.
  int px = cell;
  while (px > 1) {
    font.setPixelSize(px);
    QFontMetrics fm(font);
    if (fm.ascent() + fm.descent() <= cell) break;
    --px;
  }
  return px;
}

// A fixed-pitch cell holds its character whole: ink that a stand-in draws past the advance is
// moved back inside, and what still does not fit is cut.
void fitIntoCell(Glyph& g, int cellHeight) {
  if (g.ink.empty()) return;
  // With an advance of 8, ink 7 wide at left 3 moves to left 1 and fits; ink 10 wide moves to 0
  // and loses its last 2 columns below.
  if (g.left + g.width > g.advance) g.left = std::max(0, g.advance - g.width);
  if (g.left < 0) g.left = 0;
  int x0 = 0, y0 = std::max(0, -g.top);
  int width = std::min(g.width, g.advance - g.left);
  // Rows outside the cell are dropped too: with a cell of 16, ink 20 high at top -2 gives y0 = 2
  // and min(20, 18) - 2 = 16 rows, starting at top 0.
  int height = std::min(g.height, cellHeight - g.top) - y0;
  if (width == g.width && height == g.height && y0 == 0) return;
  std::vector<uint8_t> ink(size_t(std::max(width, 0)) * std::max(height, 0));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ink[size_t(y) * width + x] = g.ink[size_t(y + y0) * g.width + x + x0];
  g.ink = std::move(ink);
  g.top += y0;
  g.width = std::max(width, 0), g.height = std::max(height, 0);
  if (g.ink.empty()) g.width = g.height = 0;
}

}  // namespace

char32_t oemCharOf(unsigned char byte) {
  if (byte < 0x20) return kOemPictures[byte];
  if (byte == 0x7F) return 0x2302;
  if (byte < 0x80) return byte;
  std::string utf8 = base::cp866ToUtf8(std::string(1, char(byte)));
  QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  return s.isEmpty() ? char32_t(0xFFFD) : char32_t(s.at(0).unicode());
}

std::string standInFace(const std::string& face) {
  if (base::equalNoCase1251(face, kLiberationMono) && QFontDatabase::hasFamily(kLiberationMono)) return kLiberationMono;
  return isMonospaceFace(face) ? kMonospace : kProportional;
}

char32_t FontFace::charOf(unsigned char byte) const {
  return oem ? oemCharOf(byte) : base::cp1251ToUnicode(byte);
}

const Glyph& FontFace::glyph(unsigned char byte) const {
  std::lock_guard lock(mutex_);
  // The glyph is held by pointer and not replaced once set, so the returned reference stays good
  // after the lock is released.
  if (auto& g = glyphs_[byte]) return *g;
  auto g = std::make_unique<Glyph>();
  QString text(QChar(char16_t(charOf(byte))));
  QFontMetrics fm(font);
  g->advance = fixedPitch ? averageWidth : fm.horizontalAdvance(text);
  // Drawn once on a scratch image with room all round; the ink is kept as a mask.
  int span = std::max(g->advance, height) + 2;
  // Advance 8 and height 16 give span 18, an image of 54 x 48 and a cell corner at (18, 16), which
  // leaves room for ink that overhangs the cell on each side.
  int ox = span, oy = height;
  QImage scratch(span * 3, height * 3, QImage::Format_ARGB32_Premultiplied);
  scratch.fill(0);
  {
    QPainter p(&scratch);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPointF(ox, oy + ascent), text);
  }
  // The bounds start inverted; a character without ink, such as a space, leaves x1 at -1 and gets
  // an advance but no mask.
  int x0 = scratch.width(), y0 = scratch.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < scratch.height(); ++y) {
    auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
    for (int x = 0; x < scratch.width(); ++x) {
      if (qAlpha(row[x]) < 128) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  if (x1 >= 0) {
    g->left = x0 - ox, g->top = y0 - oy;
    g->width = x1 - x0 + 1, g->height = y1 - y0 + 1;
    g->ink.resize(size_t(g->width) * g->height);
    for (int y = 0; y < g->height; ++y) {
      auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y0 + y));
      for (int x = 0; x < g->width; ++x) g->ink[size_t(y) * g->width + x] = qAlpha(row[x0 + x]) >= 128;
    }
  }
  if (fixedPitch) fitIntoCell(*g, height);
  glyphs_[byte] = std::move(g);
  return *glyphs_[byte];
}

int FontFace::textWidth(const char* text, size_t count) const {
  // The advance is the same for each byte here, so measuring draws no glyph.
  if (fixedPitch) return int(count) * averageWidth;
  int width = 0;
  for (size_t i = 0; i < count; ++i) width += glyph(static_cast<unsigned char>(text[i])).advance;
  return width;
}

std::shared_ptr<FontFace> realiseFont(const LOGFONT& log) {
  auto face = std::make_shared<FontFace>();
  std::string name(log.lfFaceName, strnlen(log.lfFaceName, sizeof log.lfFaceName));
  face->face = standInFace(name);
  face->fixedPitch = isMonospaceFace(name);
  face->oem = base::equalNoCase1251(name, "Terminal") || log.lfCharSet == OEM_CHARSET;
  face->underline = log.lfUnderline != 0;
  face->strikeOut = log.lfStrikeOut != 0;

  QFont font(QString::fromLatin1(face->face.c_str()));
  font.setStyleStrategy(QFont::NoAntialias);
  font.setWeight(QFont::Weight(std::clamp(log.lfWeight == 0 ? 400 : int(log.lfWeight), 100, 900)));
  font.setItalic(log.lfItalic != 0);

  // A positive height is the whole cell, a negative one the character (em) height, as in GDI.
  int cell = log.lfHeight > 0 ? log.lfHeight : 0;
  // Height 16 searches for the size whose cell fits 16 pixels, -16 asks for 16 pixels directly,
  // and 0 falls back to 13.
  int px = log.lfHeight > 0 ? pixelSizeForCell(font, cell) : log.lfHeight < 0 ? -log.lfHeight : 13;
  font.setPixelSize(std::max(px, 1));

  if (log.lfWidth > 0) {
    // Stretch until the average character is exactly as wide as asked.
    auto natural = [&] {
      QFontMetricsF fm(font);
      return face->fixedPitch ? fm.horizontalAdvance(QLatin1Char('0')) : fm.averageCharWidth();
    };
    double at100 = natural();
    // Stretch is a percentage: a natural width of 10 with 8 wanted gives 80. Rounding can leave it
    // a pixel off, so up to 8 steps of one percent follow; averageWidth is then the asked width
    // even if they did not reach it.
    int stretch = at100 > 0 ? int(std::lround(100.0 * log.lfWidth / at100)) : 100;
    for (int tries = 0; tries < 8; ++tries) {
      font.setStretch(std::clamp(stretch, 1, 4000));
      double w = natural();
      if (std::lround(w) == log.lfWidth) break;
      stretch += std::lround(w) < log.lfWidth ? 1 : -1;
    }
    face->averageWidth = log.lfWidth;
  } else {
    QFontMetrics fm(font);
    face->averageWidth = face->fixedPitch ? fm.horizontalAdvance(QLatin1Char('0')) : fm.averageCharWidth();
  }

  QFontMetrics fm(font);
  face->descent = fm.descent();
  face->height = cell > 0 ? cell : fm.ascent() + fm.descent();
  // Taken from the height, not from the font, so that ascent and descent fill the cell exactly: 16
  // with a descent of 3 gives 13.
  face->ascent = face->height - face->descent;
  face->font = font;
  return face;
}

LOGFONT logFontOf(const QFont& font) {
  LOGFONT log{};
  // Negative, since realiseFont reads that as a character height. A font sized in points is
  // converted at 96 dots per inch: 9 points give 12 pixels.
  log.lfHeight = -(font.pixelSize() > 0 ? font.pixelSize() : int(font.pointSizeF() * 96 / 72 + 0.5));
  log.lfWeight = font.bold() ? 700 : 400;
  log.lfItalic = font.italic();
  log.lfUnderline = font.underline();
  // Cut one byte short so that the zeroed array keeps a terminator.
  std::string face = base::fromQString(font.family()).substr(0, sizeof(log.lfFaceName) - 1);
  std::copy(face.begin(), face.end(), log.lfFaceName);
  return log;
}

}  // namespace zorv::gdi
