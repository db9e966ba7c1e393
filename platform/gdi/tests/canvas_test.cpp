// GDI's drawing rules, each case drawn once on a recording context over the Qt back end: the log
// is compared with its golden text and the pixels are checked where GDI puts them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/fonts.h"

namespace zorv::gdi {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = 0, kRed = RGB(255, 0, 0),
                   kBlue = RGB(0, 0, 255);

// Returns a reference to the live image under the context, not a copy, so it must not be used
// after DeleteDC, and dc must name a context that still exists.
const QImage& pixels(HDC dc) { return deviceContextOf(dc)->canvas->target()->image; }
// Reads the image directly. GetPixel would be recorded, as the golden text of the TransparentBlt
// case shows, so a check made inside a draw function must use this to leave the log alone.
COLORREF at(HDC dc, int x, int y) { return colorOfPixel(pixels(dc).pixel(x, y)); }

// Every pixel of the image that is not `background`, as a set of points.
std::vector<QPoint> inked(HDC dc, COLORREF background) {
  std::vector<QPoint> out;
  const QImage& image = pixels(dc);
  // Points come out row by row, left to right within a row. The TransparentBlt case relies on that
  // order when it compares the result with {3,3}, {4,4}.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (colorOfPixel(image.pixel(x, y)) != background) out.emplace_back(x, y);
  return out;
}

// Text reaches GDI as Windows-1251 bytes, one per character: the two UTF-8 bytes of Ж become one,
// so text.size() is also the character count passed to ExtTextOut.
std::string cp1251(const char* utf8) { return base::utf8ToCp1251(utf8); }

HFONT cellFont(int height, int width, const char* face = "Courier New") {
  // Antialiasing is off so that glyph pixels carry the exact text colour; the tests count pixels
  // equal to yellow or black, and blended edges would not match. The caller owns the font and
  // deletes it.
  return CreateFont(height, width, 0, 0, FW_NORMAL, 0, 0, 0, RUSSIAN_CHARSET, OUT_CHARACTER_PRECIS,
                    CLIP_CHARACTER_PRECIS, NONANTIALIASED_QUALITY, VARIABLE_PITCH, face);
}

struct Case {
  // Becomes the suffix of the test's name, so it must be unique in kCases and hold only letters,
  // digits and underscores.
  const char* name;
  int width, height;
  // The calls made by draw alone produce the log that golden describes; check runs after that
  // comparison, on the same context, and reads the finished pixels.
  std::function<void(HDC)> draw;
  const char* golden;  // the log
  std::function<void(HDC)> check;
};

const Case kCases[] = {
    {"LineToLeavesItsEndPoint", 16, 4,
     [](HDC dc) {
       MoveToEx(dc, 0, 0, nullptr);
       LineTo(dc, 10, 0);
     },
     "MoveToEx(0,0)\nLineTo(10,0)\n",
     [](HDC dc) {
       for (int x = 0; x < 10; ++x) EXPECT_EQ(at(dc, x, 0), kBlack) << x;
       EXPECT_EQ(at(dc, 10, 0), kWhite);
       EXPECT_EQ(inked(dc, kWhite).size(), 10u);
     }},
    {"RectangleAndFillRectLeaveRightAndBottom", 12, 10,
     [](HDC dc) {
       HBRUSH red = CreateSolidBrush(kRed);
       HGDIOBJ old = SelectObject(dc, red);
       Rectangle(dc, 1, 1, 5, 4);
       // The old brush goes back before red is deleted, and this call is part of the golden log.
       // FillRect below takes its brush as an argument, so it doesn't need red selected.
       SelectObject(dc, old);
       RECT r{6, 1, 9, 4};
       FillRect(dc, &r, red);
       DeleteObject(red);
     },
     "SelectObject(brush(#FF0000)) -> brush(#FFFFFF)\nRectangle({1,1,5,4})\n"
     "SelectObject(brush(#FFFFFF)) -> brush(#FF0000)\nFillRect({6,1,9,4},brush(#FF0000))\n",
     [](HDC dc) {
       // The frame runs on x 1..4 and y 1..3; the inside takes the brush.
       for (int x = 1; x <= 4; ++x) {
         EXPECT_EQ(at(dc, x, 1), kBlack);
         EXPECT_EQ(at(dc, x, 3), kBlack);
       }
       EXPECT_EQ(at(dc, 2, 2), kRed);
       EXPECT_EQ(at(dc, 3, 2), kRed);
       EXPECT_EQ(at(dc, 5, 2), kWhite);
       EXPECT_EQ(at(dc, 2, 4), kWhite);
       // The fill covers x 6..8 and y 1..3.
       EXPECT_EQ(at(dc, 6, 1), kRed);
       EXPECT_EQ(at(dc, 8, 3), kRed);
       EXPECT_EQ(at(dc, 9, 2), kWhite);
       EXPECT_EQ(at(dc, 7, 4), kWhite);
       // The frame with its inside covers 4 x 3 pixels and the fill 3 x 3, so 21 pixels in the
       // whole image and no stray ink.
       EXPECT_EQ(inked(dc, kWhite).size(), size_t(4 * 3 + 3 * 3));
     }},
    {"TwoPixelPenCoversTheRowAboveAndItsOwn", 16, 10,
     [](HDC dc) {
       HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0x85));
       HGDIOBJ old = SelectObject(dc, pen);
       MoveToEx(dc, 3, 5, nullptr);
       LineTo(dc, 12, 5);
       SelectObject(dc, old);
       DeleteObject(pen);
     },
     "SelectObject(pen(2,#000085)) -> pen(1,#000000)\nMoveToEx(3,5)\nLineTo(12,5)\n"
     "SelectObject(pen(1,#000000)) -> pen(2,#000085)\n",
     [](HDC dc) {
       for (int x = 3; x < 12; ++x) {
         EXPECT_EQ(at(dc, x, 4), RGB(0, 0, 0x85)) << x;
         EXPECT_EQ(at(dc, x, 5), RGB(0, 0, 0x85)) << x;
         EXPECT_EQ(at(dc, x, 3), kWhite) << x;
         EXPECT_EQ(at(dc, x, 6), kWhite) << x;
       }
     }},
    {"PatInvertTwiceRestoresTheImage", 12, 12,
     [](HDC dc) {
       HBRUSH red = CreateSolidBrush(kRed);
       RECT r{0, 0, 6, 12};
       FillRect(dc, &r, red);
       HBRUSH grey = CreateSolidBrush(RGB(0x96, 0x96, 0x96));
       HGDIOBJ old = SelectObject(dc, grey);
       // The rectangle spans x 2..9 and y 2..7, so it crosses the edge between red (x 0..5) and
       // white (x 6 on). Both backgrounds have to be read here, since the second PatBlt wipes the
       // result out.
       PatBlt(dc, 2, 2, 8, 6, PATINVERT);
       // Each channel is XORed by itself: red FF,00,00 with 96,96,96 gives 69,96,96, and white
       // gives 69,69,69.
       EXPECT_EQ(at(dc, 3, 3), RGB(0xFF ^ 0x96, 0x96, 0x96));
       EXPECT_EQ(at(dc, 8, 3), RGB(0xFF ^ 0x96, 0xFF ^ 0x96, 0xFF ^ 0x96));
       PatBlt(dc, 2, 2, 8, 6, PATINVERT);
       SelectObject(dc, old);
       DeleteObject(grey);
       DeleteObject(red);
     },
     "FillRect({0,0,6,12},brush(#FF0000))\nSelectObject(brush(#969696)) -> brush(#FFFFFF)\n"
     "PatBlt(2,2,8x6,PATINVERT)\nPatBlt(2,2,8x6,PATINVERT)\n"
     "SelectObject(brush(#FFFFFF)) -> brush(#969696)\n",
     [](HDC dc) {
       EXPECT_EQ(at(dc, 3, 3), kRed);
       EXPECT_EQ(at(dc, 8, 3), kWhite);
       EXPECT_EQ(inked(dc, kWhite).size(), size_t(6 * 12));
     }},
    {"BitBltScrollsTheBackBufferUpOneRow", 4, 6,
     [](HDC dc) {
       // Each row gets its own shade, 0, 40, 80 up to 200, so a row that lands in the wrong place
       // shows up in the check.
       for (int y = 0; y < 6; ++y) SetPixel(dc, 1, y, RGB(y * 40, 0, 0));
       BitBlt(dc, 0, 0, 4, 5, dc, 0, 1, SRCCOPY);
     },
     "SetPixel(1,0,#000000)\nSetPixel(1,1,#280000)\nSetPixel(1,2,#500000)\nSetPixel(1,3,#780000)\n"
     "SetPixel(1,4,#A00000)\nSetPixel(1,5,#C80000)\nBitBlt(0,0,4x5,self,0,1,SRCCOPY)\n",
     [](HDC dc) {
       for (int y = 0; y < 5; ++y) EXPECT_EQ(at(dc, 1, y), RGB((y + 1) * 40, 0, 0)) << y;
       EXPECT_EQ(at(dc, 1, 5), RGB(200, 0, 0));  // the last row stays
       EXPECT_EQ(at(dc, 0, 2), kWhite);
     }},
    {"BitBltScrollsDownOverItselfToo", 4, 6,
     [](HDC dc) {
       for (int y = 0; y < 6; ++y) SetPixel(dc, 2, y, RGB(0, y * 40, 0));
       // Source rows 0..4 overlap destination rows 1..5. A plain copy from the top down would read
       // rows it had just written and spread row 0 over everything; the check expects row 5 to
       // hold the 160 of row 4.
       BitBlt(dc, 0, 1, 4, 5, dc, 0, 0, SRCCOPY);
     },
     "SetPixel(2,0,#000000)\nSetPixel(2,1,#002800)\nSetPixel(2,2,#005000)\nSetPixel(2,3,#007800)\n"
     "SetPixel(2,4,#00A000)\nSetPixel(2,5,#00C800)\nBitBlt(0,1,4x5,self,0,0,SRCCOPY)\n",
     [](HDC dc) {
       for (int y = 1; y < 6; ++y) EXPECT_EQ(at(dc, 2, y), RGB(0, (y - 1) * 40, 0)) << y;
     }},
    {"TransparentBltKeysTheTopLeftColour", 8, 8,
     [](HDC dc) {
       HDC picture = CreateCompatibleDC(dc);
       HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
       HGDIOBJ old = SelectObject(picture, bitmap);
       HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
       RECT all{0, 0, 4, 4};
       FillRect(picture, &all, magenta);
       SetPixel(picture, 1, 1, kBlue);
       SetPixel(picture, 2, 2, kBlue);
       // The key is read from the picture's own corner, magenta, so just the two blue pixels are
       // copied. Picture (1,1) and (2,2) move by the target offset of 2 to (3,3) and (4,4).
       TransparentBlt(dc, 2, 2, 4, 4, picture, 0, 0, 4, 4, GetPixel(picture, 0, 0));
       SelectObject(picture, old);
       DeleteObject(bitmap);
       DeleteObject(magenta);
       DeleteDC(picture);
     },
     // The memory context records into the same log.
     "SelectObject(bitmap(4x4)) -> bitmap(1x1)\nFillRect({0,0,4,4},brush(#FF00FF))\n"
     "SetPixel(1,1,#0000FF)\nSetPixel(2,2,#0000FF)\nGetPixel(0,0) -> #FF00FF\n"
     "TransparentBlt(2,2,4x4,dc(4x4),0,0,4x4,#FF00FF)\nSelectObject(bitmap(1x1)) -> bitmap(4x4)\n",
     [](HDC dc) {
       EXPECT_EQ(inked(dc, kWhite), (std::vector<QPoint>{{3, 3}, {4, 4}}));
       EXPECT_EQ(at(dc, 3, 3), kBlue);
     }},
    {"ExtTextOutOpaqueClippedStaysInItsCell", 40, 32,
     [](HDC dc) {
       // A font twice as wide as the cell: the glyph must not leave it.
       HFONT font = cellFont(16, 16);
       HGDIOBJ old = SelectObject(dc, font);
       SetTextColor(dc, RGB(255, 255, 0));
       SetBkColor(dc, RGB(0, 0, 0x85));
       RECT cell{8, 8, 16, 24};
       std::string text = cp1251("Ж");
       ExtTextOut(dc, 8, 8, ETO_OPAQUE | ETO_CLIPPED, &cell, text.data(), UINT(text.size()), nullptr);
       SelectObject(dc, old);
       DeleteObject(font);
     },
     "SelectObject(font('Courier New',16x16,400)) -> font('System',16x0,700)\n"
     "SetTextColor(#FFFF00)\nSetBkColor(#000085)\nExtTextOut(8,8,OPAQUE|CLIPPED,{8,8,16,24},'Ж')\n"
     "SelectObject(font('System',16x0,700)) -> font('Courier New',16x16,400)\n",
     [](HDC dc) {
       int yellow = 0;
       for (QPoint p : inked(dc, kWhite)) {
         EXPECT_TRUE(QRect(8, 8, 8, 16).contains(p)) << p.x() << "," << p.y();
         yellow += at(dc, p.x(), p.y()) == RGB(255, 255, 0);
       }
       EXPECT_EQ(inked(dc, kWhite).size(), size_t(8 * 16));
       EXPECT_GT(yellow, 8);  // the glyph is there
     }},
    {"DrawTextMeasuresBreaksAndCuts", 120, 80,
     [](HDC dc) {
       HFONT font = cellFont(16, 8);
       SelectObject(dc, font);
       RECT calc{0, 0, 0, 0};
       // DT_CALCRECT only measures and writes the size back: five characters of 8 pixels make 40,
       // one line makes 16.
       DrawText(dc, "Hello", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
       EXPECT_EQ(calc, (RECT{0, 0, 40, 16}));
       RECT wrap{0, 0, 60, 0};
       // In 60 pixels "aaa bbb" (56) fits, "ccc" stays alone on the second line because adding the
       // long word would take 96, and "dddddddd" (64) fills the third. Three lines of 16 give the
       // 48 returned.
       EXPECT_EQ(DrawText(dc, "aaa bbb ccc dddddddd", -1, &wrap, DT_CALCRECT | DT_WORDBREAK), 48);
       EXPECT_EQ(wrap, (RECT{0, 0, 64, 48}));  // the long word widens the rectangle
       RECT cut{0, 20, 48, 36};
       SetBkMode(dc, TRANSPARENT);
       DrawText(dc, "abcdefghij", -1, &cut, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
       RECT centre{0, 40, 120, 80};
       // The line is 16 high in a rectangle of 40, so it starts 12 below the top, at y 52. The
       // logged result 28 is its bottom measured from the rectangle's top, 12 + 16.
       DrawText(dc, "&Ok", -1, &centre, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
       DeleteObject(font);
     },
     "SelectObject(font('Courier New',16x8,400)) -> font('System',16x0,700)\n"
     "DrawText('Hello',{0,0,0,0},LEFT|SINGLELINE|CALCRECT) -> 16 {0,0,40,16}\n"
     "DrawText('aaa bbb ccc dddddddd',{0,0,60,0},LEFT|WORDBREAK|CALCRECT) -> 48 {0,0,64,48}\n"
     "SetBkMode(TRANSPARENT)\n"
     "DrawText('abcdefghij',{0,20,48,36},LEFT|SINGLELINE|NOPREFIX|END_ELLIPSIS) -> 16\n"
     "DrawText('&Ok',{0,40,120,80},CENTER|VCENTER|SINGLELINE) -> 28\n",
     [](HDC dc) {
       // "abc..." is 48 pixels: nothing right of the rectangle; the last dot is drawn.
       bool lastDot = false;
       for (QPoint p : inked(dc, kWhite)) {
         if (p.y() >= 20 && p.y() < 36) {
           EXPECT_LT(p.x(), 48);
         }
         if (p.y() >= 20 && p.y() < 36 && p.x() >= 40) lastDot = true;
       }
       EXPECT_TRUE(lastDot);
       // "Ok" centred: 16 pixels wide from x 52, on the line from y 52, "O" underlined.
       int underline = 0;
       for (int x = 52; x < 60; ++x) underline += at(dc, x, 52 + 13 + 1) == kBlack;
       EXPECT_EQ(underline, 8);
       for (QPoint p : inked(dc, kWhite)) {
         if (p.y() < 40) continue;
         EXPECT_TRUE(QRect(52, 52, 16, 16).contains(p)) << p.x() << "," << p.y();
       }
     }},
};

class CanvasRules : public ::testing::TestWithParam<Case> {};

TEST_P(CanvasRules, LogAndPixels) {
  const Case& c = GetParam();
  HDC dc = CreateRecordingDC(c.width, c.height);
  RECT all{0, 0, c.width, c.height};
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  // The white fill is itself recorded; clearing the log here keeps it out of the golden text. The
  // fill is needed because a new bitmap is black.
  recordingLog(dc)->clear();
  c.draw(dc);
  EXPECT_EQ(logText(*recordingLog(dc)), c.golden);
  c.check(dc);
  DeleteDC(dc);
}

INSTANTIATE_TEST_SUITE_P(Gdi, CanvasRules, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasObjects, SelectAnswersThePreviousObjectAndADeletedOneStaysUsable) {
  HDC dc = CreateRecordingDC(8, 8);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ first = SelectObject(dc, red);
  EXPECT_EQ(first, GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(red));  // still selected: drawing goes on with it
  MoveToEx(dc, 0, 0, nullptr);
  EXPECT_TRUE(LineTo(dc, 4, 0));
  EXPECT_EQ(GetPixel(dc, 3, 0), kRed);
  EXPECT_EQ(SelectObject(dc, red), 0u);  // the id is gone
  // The context held on to the deleted pen, and still reports its old id when another pen replaces
  // it.
  EXPECT_EQ(SelectObject(dc, first), red);
  // Stock objects survive deletion; unknown ids fail everywhere.
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_NE(objectOf<Brush>(GetStockObject(WHITE_BRUSH)), nullptr);
  EXPECT_FALSE(LineTo(12345, 1, 1));
  EXPECT_EQ(GetPixel(dc, 8, 0), CLR_INVALID);
  EXPECT_FALSE(DeleteDC(dc) && DeleteDC(dc));
}

TEST(CanvasObjects, ClassBrushNumbersAreNeverObjectIds) {
  HBRUSH b = CreateSolidBrush(kRed);
  // A window class may give a system colour number plus one in place of a brush, as
  // windows_test.cpp does with COLOR_BTNFACE + 1. Real ids must stay above that range or the two
  // couldn't be told apart.
  EXPECT_GT(b, 31u);
  EXPECT_EQ(objectOf<Brush>(COLOR_BTNFACE + 1), nullptr);
  DeleteObject(b);
}

TEST(CanvasObjects, FontsHonourCellHeightAndWidth) {
  struct Size {
    int height, width;
    const char* face;
  };
  for (Size s : {Size{16, 8, "Courier New"}, Size{14, 10, "Courier New"}, Size{20, 10, "Lucida Console"},
                 Size{16, 8, "Terminal"}, Size{14, 5, "Tahoma"}, Size{14, 6, "Courier"}}) {
    HFONT font = cellFont(s.height, s.width, s.face);
    auto face = objectOf<Font>(font)->face();
    EXPECT_EQ(face->height, s.height) << s.face;
    EXPECT_EQ(face->averageWidth, s.width) << s.face;
    HDC dc = CreateRecordingDC(4, 4);
    SelectObject(dc, font);
    SIZE extent;
    GetTextExtentPoint32(dc, "0000", 4, &extent);
    EXPECT_EQ(extent.cy, s.height);
    if (face->fixedPitch) {
      EXPECT_EQ(extent.cx, 4 * s.width);
    }
    DeleteDC(dc);
    DeleteObject(font);
  }
  LOGFONT lf;
  HFONT font = cellFont(-11, 0, "Tahoma");
  ASSERT_EQ(GetObject(font, sizeof lf, &lf), int(sizeof lf));
  // A negative height asks for character height rather than cell height, and GetObject must give
  // it back with its sign.
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_STREQ(lf.lfFaceName, "Tahoma");
  DeleteObject(font);
}

TEST(CanvasObjects, RegionDifferenceFillsAroundTheHoles) {
  HDC dc = CreateRecordingDC(10, 10);
  HRGN all = CreateRectRgn(0, 0, 10, 10);
  HRGN hole = CreateRectRgn(2, 2, 5, 5);
  // The region is both a source and the destination of the difference. Right and bottom edges are
  // exclusive, so the hole covers 2..4 in both directions: (4,4) keeps the bitmap's black and
  // (5,4) is filled.
  EXPECT_EQ(CombineRgn(all, all, hole, RGN_DIFF), COMPLEXREGION);
  HBRUSH red = CreateSolidBrush(kRed);
  FillRgn(dc, all, red);
  EXPECT_EQ(GetPixel(dc, 1, 1), kRed);
  EXPECT_EQ(GetPixel(dc, 4, 4), kBlack);  // a new bitmap is black
  EXPECT_EQ(GetPixel(dc, 5, 4), kRed);
  for (HGDIOBJ o : {all, hole, red}) DeleteObject(o);
  DeleteDC(dc);
}

}  // namespace
}  // namespace zorv::gdi
