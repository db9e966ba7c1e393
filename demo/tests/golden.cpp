/*
 * Reads two pictures, counts the pixels that lie too far apart and turns the count into a verdict
 * with a message. Check is the full path: it loads the shot, then the golden, passes both to
 * Compare and saves the difference picture. Load tries Qt's own formats first and falls back to
 * the window dump reader. Failures travel as null images or as a false sameSize, so each step
 * tests the result of the one before it.
 */
#include "golden.h"

#include <QColor>
#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zorv::demo::golden {
namespace {

// Does no bounds check: the caller makes sure that four bytes exist at the offset. The bytes are
// read as unsigned, since a negative char would smear its sign over the higher bits.
uint32_t Card32(const QByteArray& bytes, int at) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData()) + at;
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// The X window dump: a header of big-endian 32-bit fields, the window's name, the colour map,
// then the rows of a ZPixmap.
QImage LoadXwd(const QByteArray& bytes) {
  constexpr int kFields = 25;
  if (bytes.size() < kFields * 4) return {};
  const uint32_t headerSize = Card32(bytes, 0), version = Card32(bytes, 4), format = Card32(bytes, 8);
  const uint32_t width = Card32(bytes, 16), height = Card32(bytes, 20), byteOrder = Card32(bytes, 28);
  const uint32_t bitsPerPixel = Card32(bytes, 44), bytesPerLine = Card32(bytes, 48);
  const uint32_t redMask = Card32(bytes, 56), greenMask = Card32(bytes, 60), blueMask = Card32(bytes, 64);
  const uint32_t colours = Card32(bytes, 76);
  constexpr uint32_t kZPixmap = 2, kVersion = 7;
  if (version != kVersion || format != kZPixmap || (bitsPerPixel != 24 && bitsPerPixel != 32)) return {};
  // A row may be longer than its pixels because of padding, but not shorter. The limit of 16384
  // keeps the product within 32 bits: 16384 * 4 is 65536.
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || bytesPerLine < width * (bitsPerPixel / 8))
    return {};
  // Each colour map entry takes 12 bytes. The sums are made in 64 bits so that large header values
  // cannot wrap round and pass the size test below.
  const uint64_t start = uint64_t(headerSize) + uint64_t(colours) * 12;
  if (start + uint64_t(bytesPerLine) * height > uint64_t(bytes.size())) return {};
  // Counts the zero bits below a channel's mask, so 0xFF0000 gives 16. The test for a zero mask
  // ends the loop, which would otherwise never find a set bit.
  auto shiftOf = [](uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return shift;
  };
  const int red = shiftOf(redMask), green = shiftOf(greenMask), blue = shiftOf(blueMask);
  const int pixelBytes = int(bitsPerPixel / 8);
  QImage image(int(width), int(height), QImage::Format_RGB32);
  for (uint32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint8_t*>(bytes.constData()) + start + uint64_t(y) * bytesPerLine;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + x * uint32_t(pixelBytes);
      uint32_t value = 0;
      for (int i = 0; i < pixelBytes; ++i)
        value |= uint32_t(p[i]) << (byteOrder == 0 ? 8 * i : 8 * (pixelBytes - 1 - i));  // 0: least significant first
      out[x] = qRgb(int((value & redMask) >> red), int((value & greenMask) >> green), int((value & blueMask) >> blue));
    }
  }
  return image;
}

}  // namespace

Comparison Compare(const QImage& shot, const QImage& golden, const Tolerance& tolerance) {
  Comparison c;
  // The null test matters when both images are null: their sizes are equal, and without it they
  // would go on to a division by zero pixels.
  c.sameSize = !shot.isNull() && shot.size() == golden.size();
  if (!c.sameSize) return c;
  // Both become 32-bit pixels so that the rows below can be read as QRgb whatever format the files
  // had.
  const QImage a = shot.convertToFormat(QImage::Format_RGB32), b = golden.convertToFormat(QImage::Format_RGB32);
  c.difference = QImage(a.size(), QImage::Format_RGB32);
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    auto* pd = reinterpret_cast<QRgb*>(c.difference.scanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int delta = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                  std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
      if (delta > tolerance.threshold) {
        ++c.differing;
        pd[x] = qRgb(255, 0, 0);
      } else {
        // Squeezes the shot's brightness into 192..255, black becoming 192 and white 255, so that
        // the red pixels stand out.
        const int grey = 192 + qGray(pa[x]) / 4;
        pd[x] = qRgb(grey, grey, grey);
      }
    }
  }
  c.fraction = double(c.differing) / (double(a.width()) * a.height());
  c.matches = c.fraction <= tolerance.fraction;
  return c;
}

QImage Load(const std::string& file) {
  QFile in(QString::fromStdString(file));
  if (!in.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = in.readAll();
  QImage image = QImage::fromData(bytes);
  return image.isNull() ? LoadXwd(bytes) : image;
}

Verdict Check(const std::string& shot, const std::string& goldenFile, const Tolerance& tolerance) {
  const std::string accept = "; if the new look is right, accept it with: zorv_demo_golden accept '" + shot + "' '" +
                             goldenFile + "'";
  // The shot is tested before the golden, and its failure carries no accept hint, since an
  // unreadable shot can't become a golden.
  const QImage picture = Load(shot);
  if (picture.isNull()) return {false, "the shot " + shot + " does not read"};
  const QImage golden = Load(goldenFile);
  if (golden.isNull()) return {false, "no golden " + goldenFile + accept};
  const Comparison c = Compare(picture, golden, tolerance);
  if (!c.sameSize) {
    char size[96];
    std::snprintf(size, sizeof size, "%dx%d, the golden %dx%d", picture.width(), picture.height(), golden.width(),
                  golden.height());
    return {false, "the shot " + shot + " is " + size + accept};
  }
  // Reached on a match too, so a passing check also saves a difference picture.
  const std::string diff = shot + ".diff.png";
  c.difference.save(QString::fromStdString(diff));
  char figures[160];
  std::snprintf(figures, sizeof figures, "%ld pixels (%.2f%%) differ by more than %d, %.2f%% allowed", c.differing,
                100 * c.fraction, tolerance.threshold, 100 * tolerance.fraction);
  if (c.matches) return {true, figures};
  return {false, "the shot " + shot + " differs from " + goldenFile + ": " + figures + " (see " + diff + ")" + accept};
}

}  // namespace zorv::demo::golden
