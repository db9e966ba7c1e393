// The console look (style 1): cells in the 16 console colours, box pieces as thin and double lines,
// arrows and the shade from the "Terminal" font; the palette and the glyph font both styles use.
#include <mutex>
#include <utility>

#include "bridge/console/CellGeometry.h"
#include "bridge/console/Painters.h"

namespace zorv::bridge::paint {

// Paints single console cells with GDI. A glyph function fills its cell with the background brush,
// selects the foreground pen and draws line segments at positions worked out by Cell; arrows and
// the shade are characters drawn by FontGlyph, and ordinary characters go through ConsoleText.
// kConsoleGlyphs gives the glyph functions their slot numbers. They share the brushes and pens in
// objects, so BuildPalette has to run before anything is painted and CleanUpConsole after the last
// painting.
const COLORREF kPalette[16] = {
    RGB(0x00, 0x00, 0x00), RGB(0x00, 0x00, 0x85), RGB(0x00, 0x85, 0x00), RGB(0x00, 0x85, 0x85),
    RGB(0x85, 0x00, 0x00), RGB(0x85, 0x00, 0x85), RGB(0x85, 0x85, 0x00), RGB(0xC6, 0xC6, 0xC6),
    RGB(0x60, 0x60, 0x60), RGB(0x00, 0x00, 0xFF), RGB(0x60, 0xFF, 0x60), RGB(0x60, 0xFF, 0xFF),
    RGB(0xF8, 0x00, 0x26), RGB(0xFF, 0x60, 0xFF), RGB(0xFF, 0xFF, 0x00), RGB(0xFF, 0xFF, 0xFF),
};

// The handles are zero until BuildPalette fills them; each palette index has one brush and one
// pen.
StyleObjects objects{};

namespace {

// The glyph font, made for one cell rectangle and kept until a glyph goes into another.
std::mutex glyphFontMutex;
// Guarded by glyphFontMutex together with glyphFontRect, which must describe the cell this font
// was made for.
HFONT glyphFont = 0;
RECT glyphFontRect{};

// Fills the cell in its background and takes the foreground pen.
Cell PrepareConsoleCell(HDC dc, int l, int t, int r, int b, int bg, int fg) {
  RECT cell{l, t, r, b};
  FillRect(dc, &cell, objects.paletteBrush[bg & 15]);
  SelectObject(dc, objects.palettePen[fg & 15]);
  return Cell(l, t, r, b);
}

struct Segment {
  int x1, y1, x2, y2;
};

// N comes from the braced list itself, so a glyph can gain or lose a stroke without a count to
// keep in step.
template <size_t N>
void Lines(HDC dc, const Segment (&segments)[N]) {
  for (const Segment& s : segments) Line(dc, s.x1, s.y1, s.x2, s.y2);
}

// The last parameter is unnamed because these glyphs don't use it; it keeps the signature that the
// table expects.
#define STYLE1_GLYPH(name) int32_t name(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t bg, int32_t fg, int32_t)
#define CELL const Cell g = PrepareConsoleCell(dc, l, t, r, b, bg, fg)

// The glyphs in a namespace of their own: the windowed look names its glyphs alike, and a unity
// batch may hold both files.
namespace console {

// The outer corner joins the left and upper lines (xl, yu), the inner one the right and lower
// lines (xr, yd), which leaves an open channel between them.
STYLE1_GLYPH(DoubleDownRight) {  // ╔
  CELL;
  Lines(dc, {{g.xl, g.yu, g.R, g.yu}, {g.xl, g.yu, g.xl, g.B}, {g.xr, g.yd, g.R, g.yd}, {g.xr, g.yd, g.xr, g.B}});
  return 1;
}
STYLE1_GLYPH(DoubleUpLeft) {  // ╝
  CELL;
  // GDI strokes leave out their end point, so the leftward ones aim at L - 1 to colour column L
  // and meet the neighbouring cell without a gap.
  Lines(dc, {{g.xr, g.T, g.xr, g.yd}, {g.xr, g.yd, g.L - 1, g.yd}, {g.xl, g.T, g.xl, g.yu}, {g.xl, g.yu, g.L - 1, g.yu}});
  return 1;
}
STYLE1_GLYPH(DoubleHorizontal) {  // ═
  CELL;
  Lines(dc, {{g.L, g.yu, g.R, g.yu}, {g.L, g.yd, g.R, g.yd}});
  return 1;
}
STYLE1_GLYPH(DoubleDownLeft) {  // ╗
  CELL;
  Lines(dc, {{g.L, g.yu, g.xr, g.yu}, {g.xr, g.yu, g.xr, g.B}, {g.L, g.yd, g.xl, g.yd}, {g.xl, g.yd, g.xl, g.B}});
  return 1;
}
STYLE1_GLYPH(DoubleUpRight) {  // ╚
  CELL;
  Lines(dc, {{g.xl, g.T, g.xl, g.yd}, {g.xl, g.yd, g.R, g.yd}, {g.xr, g.T, g.xr, g.yu}, {g.xr, g.yu, g.R, g.yu}});
  return 1;
}
STYLE1_GLYPH(DoubleVertical) {  // ║
  CELL;
  Lines(dc, {{g.xl, g.T, g.xl, g.B}, {g.xr, g.T, g.xr, g.B}});
  return 1;
}
STYLE1_GLYPH(Horizontal) {  // ─
  CELL;
  Lines(dc, {{g.L, g.cy, g.R, g.cy}});
  return 1;
}
STYLE1_GLYPH(UpRight) {  // └
  CELL;
  Lines(dc, {{g.cx, g.T, g.cx, g.cy}, {g.cx, g.cy, g.R, g.cy}});
  return 1;
}
STYLE1_GLYPH(Vertical) {  // │
  CELL;
  Lines(dc, {{g.cx, g.T, g.cx, g.B}});
  return 1;
}
STYLE1_GLYPH(DownHorizontal) {  // ┬
  CELL;
  Lines(dc, {{g.L, g.cy, g.R, g.cy}, {g.cx, g.cy, g.cx, g.B}});
  return 1;
}
STYLE1_GLYPH(UpSingleHorizontalDouble) {  // ╧
  CELL;
  // The stem stops at the upper line, so the space between the two lines stays clear.
  Lines(dc, {{g.L, g.yu, g.R, g.yu}, {g.L, g.yd, g.R, g.yd}, {g.cx, g.T, g.cx, g.yu}});
  return 1;
}
STYLE1_GLYPH(VerticalLeft) {  // ┤
  CELL;
  Lines(dc, {{g.cx, g.T, g.cx, g.B}, {g.L, g.cy, g.cx, g.cy}});
  return 1;
}
STYLE1_GLYPH(DoubleVerticalSingleLeft) {  // ╢
  CELL;
  Lines(dc, {{g.xl, g.T, g.xl, g.B}, {g.xr, g.T, g.xr, g.B}, {g.L, g.cy, g.xl, g.cy}});
  return 1;
}
STYLE1_GLYPH(DoubleVerticalLeft) {  // ╣
  CELL;
  // The right line is whole, while the left one is broken between yu and yd where the arm opens
  // into it. The extra pixel in yu + 1 fills the corner, because the stroke from L to xl stops
  // just short of it.
  Lines(dc, {{g.xr, g.T, g.xr, g.B},
             {g.xl, g.T, g.xl, g.yu + 1},
             {g.xl, g.yd, g.xl, g.B},
             {g.L, g.yd, g.xl, g.yd},
             {g.L, g.yu, g.xl, g.yu}});
  return 1;
}
STYLE1_GLYPH(Cross) {  // ┼
  CELL;
  Lines(dc, {{g.L, g.cy, g.R, g.cy}, {g.cx, g.T, g.cx, g.B}});
  return 1;
}
STYLE1_GLYPH(DownLeft) {  // ┐
  CELL;
  Lines(dc, {{g.L, g.cy, g.cx, g.cy}, {g.cx, g.cy, g.cx, g.B}});
  return 1;
}
STYLE1_GLYPH(UpHorizontal) {  // ┴
  CELL;
  Lines(dc, {{g.L, g.cy, g.R, g.cy}, {g.cx, g.T, g.cx, g.cy}});
  return 1;
}
STYLE1_GLYPH(VerticalRight) {  // ├
  CELL;
  Lines(dc, {{g.cx, g.T, g.cx, g.B}, {g.cx, g.cy, g.R, g.cy}});
  return 1;
}
STYLE1_GLYPH(DoubleVerticalSingleRight) {  // ╟
  CELL;
  Lines(dc, {{g.xl, g.T, g.xl, g.B}, {g.xr, g.T, g.xr, g.B}, {g.xr, g.cy, g.R, g.cy}});
  return 1;
}
STYLE1_GLYPH(DoubleUpHorizontal) {  // ╩
  CELL;
  // Only the left stem needs yu + 1: at xr the horizontal stroke starts on the corner and colours
  // it itself.
  Lines(dc, {{g.L, g.yd, g.R, g.yd},
             {g.L, g.yu, g.xl, g.yu},
             {g.xr, g.yu, g.R, g.yu},
             {g.xl, g.T, g.xl, g.yu + 1},
             {g.xr, g.T, g.xr, g.yu}});
  return 1;
}
STYLE1_GLYPH(DoubleDownHorizontal) {  // ╦
  CELL;
  Lines(dc, {{g.L, g.yu, g.R, g.yu},
             {g.L, g.yd, g.xl, g.yd},
             {g.xr, g.yd, g.R, g.yd},
             {g.xl, g.yd, g.xl, g.B},
             {g.xr, g.yd, g.xr, g.B}});
  return 1;
}
STYLE1_GLYPH(DoubleVerticalRight) {  // ╠
  CELL;
  Lines(dc, {{g.xl, g.T, g.xl, g.B},
             {g.xr, g.T, g.xr, g.yu},
             {g.xr, g.yd, g.xr, g.B},
             {g.xr, g.yd, g.R, g.yd},
             {g.xr, g.yu, g.R, g.yu}});
  return 1;
}
STYLE1_GLYPH(DoubleCross) {  // ╬
  CELL;
  // Four separate corners around an open centre; no stroke crosses the channels.
  Lines(dc, {{g.L, g.yu, g.xl, g.yu},
             {g.L, g.yd, g.xl, g.yd},
             {g.xr, g.yu, g.R, g.yu},
             {g.xr, g.yd, g.R, g.yd},
             {g.xl, g.T, g.xl, g.yu + 1},
             {g.xr, g.T, g.xr, g.yu + 1},
             {g.xl, g.yd, g.xl, g.B},
             {g.xr, g.yd, g.xr, g.B}});
  return 1;
}
STYLE1_GLYPH(DownSingleHorizontalDouble) {  // ╤
  CELL;
  Lines(dc, {{g.L, g.yu, g.R, g.yu}, {g.L, g.yd, g.R, g.yd}, {g.cx, g.yd, g.cx, g.B}});
  return 1;
}
STYLE1_GLYPH(DoubleVerticalSingleHorizontal) {  // ╫
  CELL;
  // Unlike the one-sided pieces, the single line runs through both verticals and the space between
  // them.
  Lines(dc, {{g.xl, g.T, g.xl, g.B}, {g.xr, g.T, g.xr, g.B}, {g.L, g.cy, g.R, g.cy}});
  return 1;
}
STYLE1_GLYPH(UpLeft) {  // ┘
  CELL;
  Lines(dc, {{g.cx, g.T, g.cx, g.cy}, {g.cx, g.cy, g.L - 1, g.cy}});
  return 1;
}
STYLE1_GLYPH(DownRight) {  // ┌
  CELL;
  Lines(dc, {{g.cx, g.cy, g.R, g.cy}, {g.cx, g.cy, g.cx, g.B}});
  return 1;
}
STYLE1_GLYPH(CheckMark) {
  CELL;
  // The insets are fixed pixel counts and don't grow with the cell.
  Lines(dc, {{g.L + 1, g.cy, g.cx, g.B - 4}, {g.cx, g.B - 4, g.R - 2, g.T + 2}});
  return 1;
}

// The arrows and the shade: one character of the glyph font in the cell's colours.
int32_t Glyph(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t bg, int32_t fg, unsigned char glyph) {
  PrepareConsoleCell(dc, l, t, r, b, bg, fg);
  // Text output ignores the pen and takes the dc's text colours, so they are set besides the brush
  // and pen.
  SetTextColor(dc, kPalette[fg & 15]);
  SetBkColor(dc, kPalette[bg & 15]);
  FontGlyph(dc, l, t, r, b, glyph);
  return 1;
}
// In an OEM font such as "Terminal" the codes below 32 are pictures, so 24, 25 and 29 draw arrows
// here and don't act as control codes.
STYLE1_GLYPH(UpArrow) { return Glyph(dc, l, t, r, b, bg, fg, 24); }
STYLE1_GLYPH(DownArrow) { return Glyph(dc, l, t, r, b, bg, fg, 25); }
STYLE1_GLYPH(LeftRightArrow) { return Glyph(dc, l, t, r, b, bg, fg, 29); }
STYLE1_GLYPH(Shade) { return Glyph(dc, l, t, r, b, bg, fg, 176); }

}  // namespace console

#undef CELL
#undef STYLE1_GLYPH

}  // namespace

// The position is the meaning: inserting an entry shifts all later ones. Slots 0 to 4 are null and
// must not be called. From 11 on, the pieces follow the ascending order of their code page 437
// codes, from │ (179) to ┌ (218); ╝ appears twice, in slots 9 and 17.
const GlyphTable kConsoleGlyphs = {{
    nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 5 */ console::UpArrow, console::DownArrow, console::LeftRightArrow, console::CheckMark,
            console::DoubleUpLeft, console::Shade,
    /* 11 */ console::Vertical, console::VerticalLeft, console::DoubleVerticalSingleLeft,
             console::DoubleVerticalLeft, console::DoubleVertical, console::DoubleDownLeft,
    /* 17 */ console::DoubleUpLeft, console::DownLeft, console::UpRight, console::UpHorizontal,
             console::DownHorizontal, console::VerticalRight, console::Horizontal, console::Cross,
    /* 25 */ console::DoubleVerticalSingleRight, console::DoubleUpRight, console::DoubleDownRight,
             console::DoubleUpHorizontal, console::DoubleDownHorizontal,
    /* 30 */ console::DoubleVerticalRight, console::DoubleHorizontal, console::DoubleCross,
             console::UpSingleHorizontalDouble,
    /* 34 */ console::DownSingleHorizontalDouble, console::DoubleVerticalSingleHorizontal, console::UpLeft,
             console::DownRight,
}};

void FontGlyph(HDC dc, int l, int t, int r, int b, unsigned char glyph) {
  RECT cell{l, t, r, b};
  HFONT font;
  {
    std::lock_guard lock(glyphFontMutex);
    // The whole rectangle is compared, not just its size, so an equally large cell at another
    // place also gets a new font.
    if (!glyphFont || !(glyphFontRect == cell)) {
      if (glyphFont) DeleteObject(glyphFont);
      // The font takes its size from the cell: one 8 wide and 16 high asks for height 16 and width
      // 8.
      glyphFont = CreateFont(b - t, r - l, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Terminal");
      glyphFontRect = cell;
    }
    font = glyphFont;
  }
  HGDIOBJ previous = SelectObject(dc, font);
  char c = char(glyph);
  // The opaque rectangle paints the full cell in the background colour, even where the character
  // is smaller, and clipping keeps it off the neighbours.
  ExtTextOut(dc, l, t, ETO_OPAQUE | ETO_CLIPPED, &cell, &c, 1, nullptr);
  // The earlier font has to come back, because ConsoleText draws with whatever font the dc holds.
  SelectObject(dc, previous);
}

// Selects no font, so the caller must have put the text font into the dc. The opaque rectangle
// paints the background, which makes a separate fill needless.
int32_t ConsoleText(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t bg, int32_t fg, int32_t ch, int32_t) {
  SetTextColor(dc, kPalette[fg & 15]);
  SetBkColor(dc, kPalette[bg & 15]);
  RECT cell{l, t, r, b};
  char c = char(ch);
  ExtTextOut(dc, l, t, ETO_CLIPPED | ETO_OPAQUE, &cell, &c, 1, nullptr);
  return 1;
}

int32_t ConsoleForm(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, intptr_t, intptr_t) {
  RECT area{l, t, r, b};
  // Palette entry 1 is the dark blue. The result is that of FillRect, not a fixed 1 as in the
  // glyphs.
  return FillRect(dc, &area, objects.paletteBrush[1]);
}

// Overwrites the handles without deleting earlier ones, so a second call needs a CleanUpConsole
// before it.
void BuildPalette() {
  for (int i = 0; i < 16; ++i) {
    objects.paletteBrush[i] = CreateSolidBrush(kPalette[i]);
    objects.palettePen[i] = CreatePen(PS_SOLID, 1, kPalette[i]);
  }
}

void CleanUpConsole() {
  for (int i = 0; i < 16; ++i) {
    // The slot is zeroed as its handle is taken out, so a repeated clean-up finds no stale handle
    // to delete again.
    DeleteObject(std::exchange(objects.paletteBrush[i], 0));
    DeleteObject(std::exchange(objects.palettePen[i], 0));
  }
}

}  // namespace zorv::bridge::paint
