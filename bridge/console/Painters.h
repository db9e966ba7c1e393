// The painters of the drawing table: glyphs, characters, frames and widgets in the console look
// (style 1) and the windowed look (style 2), with the drawing objects each style owns.
#pragma once
#include <array>
#include <cstdint>

#include "bridge/console/DrawFunctions.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"

namespace zorv::bridge::paint {

using namespace zorv::gdi;

// The 16 console colours by the 4-bit colour of an attribute.
extern const COLORREF kPalette[16];

constexpr COLORREF kCellColour = RGB(0xDF, 0xE8, 0xFF);
constexpr COLORREF kFaceColour = RGB(0xA8, 0xC7, 0xFF);
constexpr COLORREF kLineColour = RGB(0x89, 0xAF, 0xD1);
constexpr COLORREF kDarkColour = RGB(0x3A, 0x79, 0xA3);
constexpr COLORREF kSelectedColour = RGB(0x08, 0x1E, 0x6A);

// The objects of the current style (zero while none is built).
struct StyleObjects {
  HBRUSH paletteBrush[16];
  HPEN palettePen[16];
  // Style 2 only.
  HBRUSH cell, face, white, light2, line2, dark2;
  HPEN line, light, active, dark, pale, cellPen, facePen;
};
extern StyleObjects objects;

void BuildPalette();
void BuildWindowed();
// The clean-up entries of the two styles.
void CleanUpConsole();
void CleanUpWindowed();

// The drawing table's painters by entry, for each style (null where the entry is empty).
using GlyphTable = std::array<draw::GlyphPainter, draw::kLastGlyph + 1>;
using FrameTable = std::array<draw::FramePainter, draw::kLastFrame + 1>;
extern const GlyphTable kConsoleGlyphs;
extern const GlyphTable kWindowedGlyphs;
extern const FrameTable kWindowedFrames;

int32_t ConsoleText(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t bg, int32_t fg, int32_t ch,
                    int32_t kind);
int32_t WindowedText(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t bg, int32_t fg, int32_t ch,
                     int32_t kind);

int32_t ConsoleForm(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, intptr_t, intptr_t);
int32_t WindowedForm(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, intptr_t, intptr_t);
int32_t Button(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, const char* caption, int32_t enabled,
               int32_t emphasised, int32_t pressed, int32_t focused, int32_t arrowWidth);
int32_t DropDownButton(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, const char* caption, int32_t enabled,
                       int32_t emphasised, int32_t pressed, int32_t focused, int32_t arrowWidth);
int32_t Panel(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, const char* caption, int32_t alignment);
int32_t Header(HWND window, int32_t l, int32_t t, int32_t r, int32_t b, HFONT font, const int32_t* widths,
               const char* const* captions, int32_t count);

// Drawing helpers shared by the painters.
inline void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}
// One character of the glyph font (made for the cell, kept until another cell size), opaque.
void FontGlyph(HDC dc, int l, int t, int r, int b, unsigned char glyph);

}  // namespace zorv::bridge::paint
