// A console screen of 80 x 25 cells of 8 x 16 pixels drawn as the console renderer draws it
// (every cell through ExtTextOut with opaque background, clipped to its cell), Cyrillic text in
// the cell font and a row of the OEM face's pictures, against a golden image.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cstdlib>
#include <set>
#include <string>

#include "platform/base/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/tests/consolepalette.h"
#include "platform/gdi/fonts.h"

namespace zorv::gdi {
namespace {

constexpr int kColumns = 80, kRows = 25, kCellWidth = 8, kCellHeight = 16;

constexpr const COLORREF* kPalette = test::kConsolePalette;

constexpr unsigned char kPictures[] = {24, 25, 29, 176};

std::string screenText() {
  return base::utf8ToCp1251(
      "Съешь же ещё этих мягких французских булок, да выпей чаю. ЭХ, ЖИЛ-БЫЛ ЁЖ: Щ Ц Д Й Ъ № 0123456789 ");
}

HFONT consoleFont() {
  return CreateFont(kCellHeight, kCellWidth, 0, 0, 0, 0, 0, 0, RUSSIAN_CHARSET, OUT_CHARACTER_PRECIS,
                    CLIP_CHARACTER_PRECIS, NONANTIALIASED_QUALITY, VARIABLE_PITCH, "Courier New");
}
HFONT glyphFont() {
  return CreateFont(kCellHeight, kCellWidth, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Terminal");
}

void drawCell(HDC dc, int column, int row, unsigned char ch, int attribute) {
  RECT cell{column * kCellWidth, row * kCellHeight, (column + 1) * kCellWidth, (row + 1) * kCellHeight};
  SetTextColor(dc, kPalette[attribute & 0x0F]);
  SetBkColor(dc, kPalette[attribute >> 4]);
  char c = char(ch);
  ExtTextOut(dc, cell.left, cell.top, ETO_OPAQUE | ETO_CLIPPED, &cell, &c, 1, nullptr);
}

QImage drawScreen() {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bitmap = CreateCompatibleBitmap(0, kColumns * kCellWidth, kRows * kCellHeight);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HFONT text = consoleFont(), pictures = glyphFont();
  HGDIOBJ oldFont = SelectObject(dc, text);
  std::string s = screenText();
  // Rows bottom to top, cells right to left, as the renderer walks them.
  for (int row = kRows - 2; row >= 0; --row)
    for (int column = kColumns - 1; column >= 0; --column) {
      int attribute = ((row % 8) << 4) | (15 - (row + column / 20) % 16);
      if ((attribute >> 4) == (attribute & 0x0F)) attribute ^= 0x08;
      drawCell(dc, column, row, static_cast<unsigned char>(s[size_t(row * 7 + column) % s.size()]), attribute);
    }
  SelectObject(dc, pictures);
  for (int column = kColumns - 1; column >= 0; --column)
    drawCell(dc, column, kRows - 1, kPictures[column % 4], 0x1E);
  SelectObject(dc, oldFont);
  QImage out = deviceContextOf(dc)->canvas->target()->image.copy();
  SelectObject(dc, oldBitmap);
  for (HGDIOBJ o : {HGDIOBJ(bitmap), HGDIOBJ(text), HGDIOBJ(pictures)}) DeleteObject(o);
  DeleteDC(dc);
  return out;
}

// Pixels whose colour differs by more than a little in any channel.
int differingPixels(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
          std::abs(qBlue(p) - qBlue(q)) > 8)
        ++count;
    }
  return count;
}

TEST(ConsoleScreen, MatchesTheGoldenImage) {
  QImage screen = drawScreen();
  ASSERT_EQ(screen.size(), QSize(640, 400));
  const QString golden = QString(ZORV_GDI_GOLDEN_DIR) + "/console80x25.png";
  if (std::getenv("ZORV_UPDATE_GOLDEN")) {
    QDir().mkpath(ZORV_GDI_GOLDEN_DIR);
    ASSERT_TRUE(screen.save(golden)) << golden.toStdString();
  }
  QImage expected(golden);
  ASSERT_FALSE(expected.isNull()) << "no golden image " << golden.toStdString()
                                  << " (ZORV_UPDATE_GOLDEN=1 writes it)";
  expected = expected.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(expected.size(), screen.size());
  // Small tolerance: another build of the stand-in font may move a few pixels of a glyph.
  int differing = differingPixels(screen, expected);
  if (differing > 0) screen.save("console80x25.actual.png");
  EXPECT_LE(differing, 640 * 400 / 200) << "see console80x25.actual.png";
}

TEST(ConsoleScreen, EveryGlyphStaysInsideItsCell) {
  // Drawn unclipped and transparent onto a clean sheet: any ink outside the cell would show.
  std::set<unsigned char> bytes;
  for (char c : screenText()) bytes.insert(static_cast<unsigned char>(c));
  for (int b = 0xC0; b <= 0xFF; ++b) bytes.insert(static_cast<unsigned char>(b));  // А..я
  bytes.insert(0xA8), bytes.insert(0xB8);                                           // Ё ё
  HDC dc = CreateRecordingDC(kCellWidth * 3, kCellHeight * 3);
  HBRUSH white = HBRUSH(GetStockObject(WHITE_BRUSH));
  RECT sheet{0, 0, kCellWidth * 3, kCellHeight * 3};
  SetBkMode(dc, TRANSPARENT);
  auto check = [&](HFONT font, unsigned char b) {
    SelectObject(dc, font);
    FillRect(dc, &sheet, white);
    char c = char(b);
    TextOut(dc, kCellWidth, kCellHeight, &c, 1);
    const QImage& image = deviceContextOf(dc)->canvas->target()->image;
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        if (colorOfPixel(image.pixel(x, y)) == RGB(255, 255, 255)) continue;
        ++ink;
        EXPECT_TRUE(QRect(kCellWidth, kCellHeight, kCellWidth, kCellHeight).contains(x, y))
            << "byte " << int(b) << " at " << x << "," << y;
      }
    return ink;
  };
  HFONT text = consoleFont(), pictures = glyphFont();
  for (unsigned char b : bytes) {
    if (b == ' ') continue;
    EXPECT_GT(check(text, b), 0) << int(b);
  }
  for (unsigned char b : kPictures) EXPECT_GT(check(pictures, b), 4) << int(b);
  DeleteObject(text);
  DeleteObject(pictures);
  DeleteDC(dc);
}

TEST(ConsoleScreen, TheOemFaceShowsItsPictures) {
  HFONT font = glyphFont();
  auto face = objectOf<Font>(font)->face();
  EXPECT_TRUE(face->oem);
  EXPECT_EQ(face->charOf(24), U'↑');
  EXPECT_EQ(face->charOf(25), U'↓');
  EXPECT_EQ(face->charOf(29), U'↔');
  EXPECT_EQ(face->charOf(176), U'░');
  EXPECT_EQ(face->charOf(0x80), U'А');  // CP866, not Windows-1251
  DeleteObject(font);
}

}  // namespace
}  // namespace zorv::gdi
