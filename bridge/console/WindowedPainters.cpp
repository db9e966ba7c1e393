// The windowed look (style 2): light-blue cells, box pieces as etched lines (a line and a light line
// beside it), the active frame in a 2-pixel dark-blue pen with rounded corners, characters coloured
// by their cell's frame kind, and field and grid frames around cells.
#include <utility>

#include "bridge/console/CellGeometry.h"
#include "bridge/console/Painters.h"

namespace zorv::bridge::paint {
namespace {

// Supplies the painters and tables for one console style. A glyph painter fills its cell, takes
// the centre and edges from Cell, and strokes line pieces through Draw, StrokeH or StrokeV, with
// the frame kind choosing between etched lines and the active pen. Frame painters fill nothing and
// add lines around what is already painted, so they belong after the text and glyphs. WindowedText
// picks its colours from the frame kind and the foreground. The painters share the handles in
// objects, which BuildWindowed creates and CleanUpWindowed deletes, so painting is valid only
// between those two calls.
constexpr int32_t kActive = 255;
// With this kind Horizontal and UpRight draw in the foreground's palette pen, and WindowedText
// leaves the context's background colour alone.
constexpr int32_t kForegroundLines = 254;

// Filling erases what the cell held, so this comes before any stroke. A painter that adds to a
// cell already drawn builds a Cell directly instead, as DoubleVerticalLeft does.
Cell PrepareWindowedCell(HDC dc, int l, int t, int r, int b) {
  RECT cell{l, t, r, b};
  FillRect(dc, &cell, objects.cell);
  return Cell(l, t, r, b);
}

// The pen stays selected afterwards; each call selects its own, so strokes do not depend on the
// one before.
void Draw(HDC dc, HPEN pen, int x1, int y1, int x2, int y2) {
  SelectObject(dc, pen);
  Line(dc, x1, y1, x2, y2);
}

// A horizontal (vertical) stroke: the line pen with the light pen one pixel below (to the right),
// or, in the active frame, once in the active pen. lightFirst draws the light line first.
void StrokeH(HDC dc, int y, int x1, int x2, bool active, bool lightFirst = false) {
  // The active pen is two pixels wide and takes the place of both etched lines, so no light line
  // is drawn.
  if (active) return Draw(dc, objects.active, x1, y, x2, y);
  if (lightFirst) Draw(dc, objects.light, x1, y + 1, x2, y + 1);
  Draw(dc, objects.line, x1, y, x2, y);
  if (!lightFirst) Draw(dc, objects.light, x1, y + 1, x2, y + 1);
}

void StrokeV(HDC dc, int x, int y1, int y2, bool active, bool lightFirst = false) {
  if (active) return Draw(dc, objects.active, x, y1, x, y2);
  if (lightFirst) Draw(dc, objects.light, x + 1, y1, x + 1, y2);
  Draw(dc, objects.line, x, y1, x, y2);
  if (!lightFirst) Draw(dc, objects.light, x + 1, y1, x + 1, y2);
}

// A rounded corner of the active frame.
void Curve(HDC dc, POINT a, POINT b, POINT c, POINT d) {
  // The array belongs to the thread, so painters on different threads do not overwrite each
  // other's points. PolyBezier reads the first and last point as the ends of the curve and the two
  // between as controls that pull it towards the corner.
  static thread_local POINT points[4];
  points[0] = a, points[1] = b, points[2] = c, points[3] = d;
  SelectObject(dc, objects.active);
  PolyBezier(dc, points, 4);
}

#define STYLE2_GLYPH(name) \
  int32_t name(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t, [[maybe_unused]] int32_t fg, \
               [[maybe_unused]] int32_t kind)
#define CELL const Cell g = PrepareWindowedCell(dc, l, t, r, b)

STYLE2_GLYPH(CornerDownRight) {  // ╔ as an etched ┌
  CELL;
  if (kind == kActive) {
    // The curve runs from the middle of the bottom edge to the right edge near mid-height, where
    // the active strokes of the neighbouring cells carry on.
    Curve(dc, {g.cx, g.B}, {g.cx - 1, g.cy + 1}, {g.cx + 2, g.cy}, {g.R, g.cy - 1});
  } else {
    Draw(dc, objects.line, g.cx, g.cy, g.R, g.cy);
    Draw(dc, objects.line, g.cx, g.cy, g.cx, g.B);
    // The light line lies below and to the right of the dark one, which for this corner is the
    // inside. For CornerUpLeft the same rule puts it outside the corner.
    Draw(dc, objects.light, g.cx + 1, g.cy + 1, g.R, g.cy + 1);
    Draw(dc, objects.light, g.cx + 1, g.cy + 1, g.cx + 1, g.B);
  }
  return 1;
}
STYLE2_GLYPH(CornerUpLeft) {  // ╝ as an etched ┘
  CELL;
  if (kind == kActive) {
    Curve(dc, {g.cx, g.T}, {g.cx, g.cy - 2}, {g.cx - 2, g.cy}, {g.L, g.cy - 1});
  } else {
    Draw(dc, objects.line, g.cx, g.T, g.cx, g.cy);
    Draw(dc, objects.line, g.cx, g.cy, g.L - 1, g.cy);
    Draw(dc, objects.light, g.cx + 1, g.T, g.cx + 1, g.cy + 1);
    Draw(dc, objects.light, g.L, g.cy + 1, g.cx + 1, g.cy + 1);
  }
  return 1;
}
STYLE2_GLYPH(EdgeHorizontal) {  // ═
  CELL;
  StrokeH(dc, g.cy, g.L, g.R, kind == kActive);
  return 1;
}
STYLE2_GLYPH(CornerDownLeft) {  // ╗ as an etched ┐
  CELL;
  if (kind == kActive) {
    Curve(dc, {g.cx, g.B}, {g.cx, g.cy + 1}, {g.cx - 1, g.cy}, {g.L, g.cy - 1});
  } else {
    Draw(dc, objects.line, g.L, g.cy, g.cx, g.cy);
    Draw(dc, objects.line, g.cx, g.cy, g.cx, g.B);
    Draw(dc, objects.light, g.L, g.cy + 1, g.cx, g.cy + 1);
    Draw(dc, objects.light, g.cx + 1, g.cy, g.cx + 1, g.B);
  }
  return 1;
}
STYLE2_GLYPH(CornerUpRight) {  // ╚ as an etched └
  CELL;
  if (kind == kActive) {
    Curve(dc, {g.cx, g.T}, {g.cx - 1, g.cy - 1}, {g.cx + 1, g.cy}, {g.R, g.cy - 1});
  } else {
    Draw(dc, objects.line, g.cx, g.T, g.cx, g.cy);
    Draw(dc, objects.line, g.cx, g.cy, g.R, g.cy);
    Draw(dc, objects.light, g.cx + 1, g.T, g.cx + 1, g.cy);
    Draw(dc, objects.light, g.cx, g.cy + 1, g.R, g.cy + 1);
  }
  return 1;
}
STYLE2_GLYPH(EdgeVertical) {  // ║
  CELL;
  StrokeV(dc, g.cx, g.T, g.B, kind == kActive);
  return 1;
}
STYLE2_GLYPH(Horizontal) {  // ─; the foreground's pen for kind 254
  CELL;
  // The mask keeps the index within the sixteen palette pens: a foreground of 0x1E uses pen 14.
  // The light line below does not depend on the kind.
  Draw(dc, kind == kForegroundLines ? objects.palettePen[fg & 15] : objects.line, g.L, g.cy, g.R, g.cy);
  Draw(dc, objects.light, g.L, g.cy + 1, g.R, g.cy + 1);
  return 1;
}
STYLE2_GLYPH(UpRight) {  // └; the foreground's pen for kind 254
  CELL;
  HPEN pen = kind == kForegroundLines ? objects.palettePen[fg & 15] : objects.line;
  Draw(dc, pen, g.cx, g.T, g.cx, g.cy);
  Draw(dc, pen, g.cx, g.cy, g.R, g.cy);
  Draw(dc, objects.light, g.cx + 1, g.T, g.cx + 1, g.cy);
  Draw(dc, objects.light, g.cx, g.cy + 1, g.R, g.cy + 1);
  return 1;
}
STYLE2_GLYPH(Vertical) {  // │
  CELL;
  StrokeV(dc, g.cx, g.T, g.B, false);
  return 1;
}
STYLE2_GLYPH(DownHorizontal) {  // ┬, ╦, ╤
  CELL;
  // The stem goes first and the horizontal stroke last, so in the active frame the thick line runs
  // unbroken across the top of the stem.
  Draw(dc, objects.light, g.cx + 1, g.cy, g.cx + 1, g.B);
  Draw(dc, objects.line, g.cx, g.cy, g.cx, g.B);
  StrokeH(dc, g.cy, g.L, g.R, kind == kActive, true);
  return 1;
}
STYLE2_GLYPH(UpHorizontal) {  // ┴, ╩, ╧
  CELL;
  Draw(dc, objects.line, g.cx, g.T, g.cx, g.cy);
  Draw(dc, objects.light, g.cx + 1, g.T, g.cx + 1, g.cy);
  StrokeH(dc, g.cy, g.L, g.R, kind == kActive);
  return 1;
}
STYLE2_GLYPH(VerticalLeft) {  // ┤, ╢
  CELL;
  // The branch is drawn before the vertical stroke, which then passes over its end and stays
  // whole; in the active frame only the vertical takes the active pen.
  Draw(dc, objects.light, g.L, g.cy + 1, g.cx + 1, g.cy + 1);
  Draw(dc, objects.line, g.L, g.cy, g.cx + 1, g.cy);
  StrokeV(dc, g.cx, g.T, g.B, kind == kActive, true);
  return 1;
}
STYLE2_GLYPH(DoubleVerticalLeft) {  // ╣
  // VerticalLeft fills the cell and draws the first pass. The etched lines then go on top, so even
  // in the active frame a dark and a light line lie over the thick stroke.
  VerticalLeft(dc, l, t, r, b, 0, fg, kind);
  const Cell g(l, t, r, b);
  Draw(dc, objects.line, g.L, g.cy, g.cx, g.cy);
  Draw(dc, objects.line, g.cx, g.T, g.cx, g.B);
  Draw(dc, objects.light, g.L, g.cy + 1, g.cx - 1, g.cy + 1);
  Draw(dc, objects.light, g.cx + 1, g.T, g.cx + 1, g.B);
  return 1;
}
STYLE2_GLYPH(Cross) {  // ┼, ╬, ╫
  CELL;
  // Both light lines come before the dark ones. In the other order the light horizontal would cut
  // the dark vertical at (cx, cy + 1), and the light vertical the dark horizontal at (cx + 1, cy).
  Draw(dc, objects.light, g.L, g.cy + 1, g.R, g.cy + 1);
  Draw(dc, objects.light, g.cx + 1, g.T, g.cx + 1, g.B);
  Draw(dc, objects.line, g.L, g.cy, g.R, g.cy);
  Draw(dc, objects.line, g.cx, g.T, g.cx, g.B);
  return 1;
}
STYLE2_GLYPH(DownLeft) {  // ┐
  CELL;
  Draw(dc, objects.line, g.L, g.cy, g.cx, g.cy);
  Draw(dc, objects.line, g.cx, g.cy, g.cx, g.B);
  Draw(dc, objects.light, g.L, g.cy + 1, g.cx, g.cy + 1);
  Draw(dc, objects.light, g.cx + 1, g.cy, g.cx + 1, g.B);
  return 1;
}
STYLE2_GLYPH(VerticalRight) {  // ├, ╟, ╠
  CELL;
  // Here the vertical comes first and the branch starts at cx + 1, so the dark branch crosses the
  // vertical's light line and joins the dark one.
  StrokeV(dc, g.cx, g.T, g.B, kind == kActive, true);
  Draw(dc, objects.light, g.cx + 1, g.cy + 1, g.R, g.cy + 1);
  Draw(dc, objects.line, g.cx + 1, g.cy, g.R, g.cy);
  return 1;
}
STYLE2_GLYPH(UpLeft) {  // ┘
  CELL;
  Draw(dc, objects.line, g.cx, g.T, g.cx, g.cy);
  Draw(dc, objects.line, g.cx, g.cy, g.L - 1, g.cy);
  Draw(dc, objects.light, g.cx + 1, g.T, g.cx + 1, g.cy + 1);
  Draw(dc, objects.light, g.L, g.cy + 1, g.cx + 1, g.cy + 1);
  return 1;
}
STYLE2_GLYPH(DownRight) {  // ┌
  CELL;
  Draw(dc, objects.line, g.cx, g.cy, g.R, g.cy);
  Draw(dc, objects.line, g.cx, g.cy, g.cx, g.B);
  Draw(dc, objects.light, g.cx + 1, g.cy + 1, g.R, g.cy + 1);
  Draw(dc, objects.light, g.cx + 1, g.cy + 1, g.cx + 1, g.B);
  return 1;
}
// The check mark takes its fill and pen from the cell's frame kind.
STYLE2_GLYPH(CheckMark) {
  // Kinds outside 1, 5-7 and 8-10 get neither fill nor pen: the mark then goes over the existing
  // cell in the pen the context holds. The tick is a short stroke down to (cx, B - 4) and a longer
  // one up to the right.
  const Cell g(l, t, r, b);
  RECT cell{l, t, r, b};
  HBRUSH fill = 0;
  HPEN pen = 0;
  if (kind == 1) fill = objects.cell, pen = objects.palettePen[0];
  else if (kind >= 5 && kind <= 7) fill = objects.paletteBrush[15], pen = objects.palettePen[0];
  else if (kind >= 8 && kind <= 10) fill = objects.paletteBrush[1], pen = objects.palettePen[15];
  if (fill) FillRect(dc, &cell, fill);
  if (pen) SelectObject(dc, pen);
  Line(dc, g.L + 1, g.cy, g.cx, g.B - 4);
  Line(dc, g.cx, g.B - 4, g.R - 2, g.T + 2);
  return 1;
}
STYLE2_GLYPH(BlackUpLeft) {  // ┘ in the black pen
  CELL;
  Draw(dc, objects.palettePen[0], g.cx, g.T, g.cx, g.cy);
  Draw(dc, objects.palettePen[0], g.cx, g.cy, g.L, g.cy);
  return 1;
}
// The arrows show plain: glyph and background both in the cell colour.
int32_t PlainGlyph(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, unsigned char glyph) {
  PrepareWindowedCell(dc, l, t, r, b);
  // Both colours remain in the context after the return, so a Shade painted next would take them
  // over.
  SetTextColor(dc, kCellColour);
  SetBkColor(dc, kCellColour);
  FontGlyph(dc, l, t, r, b, glyph);
  return 1;
}
STYLE2_GLYPH(UpArrow) { return PlainGlyph(dc, l, t, r, b, 24); }
STYLE2_GLYPH(DownArrow) { return PlainGlyph(dc, l, t, r, b, 25); }
STYLE2_GLYPH(LeftRightArrow) { return PlainGlyph(dc, l, t, r, b, 29); }
// The shade in whatever colours the context holds from the cell painted before.
STYLE2_GLYPH(Shade) {
  PrepareWindowedCell(dc, l, t, r, b);
  FontGlyph(dc, l, t, r, b, 176);
  return 1;
}

#undef CELL
#undef STYLE2_GLYPH

// The bounds are those of the framed cell. Lines at L - 1 and at B fall into the cell to the left
// and the one below, because a filled rectangle leaves out its right and bottom edges. Painting
// those neighbours later would wipe the lines.
#define FRAME(name)                                                                                 \
  int32_t name(HDC dc, [[maybe_unused]] int32_t L, [[maybe_unused]] int32_t T, [[maybe_unused]] int32_t R, \
               [[maybe_unused]] int32_t B, int32_t)
#define LINE(x1, y1, x2, y2) Draw(dc, objects.line, x1, y1, x2, y2)

// Kinds 5, 6 and 7 draw the top and bottom of a field, and only 7 adds a vertical edge, at the
// right.
FRAME(Frame5) {
  LINE(L - 1, T, R, T), LINE(L, B, R, B);
  return 1;
}
FRAME(Frame6) {
  LINE(L, T, R, T), LINE(L, B, R, B);
  return 1;
}
FRAME(Frame7) {
  LINE(L - 1, T, R, T), LINE(R - 1, T, R - 1, B), LINE(L - 1, B, R, B);
  return 1;
}
// Kinds 11, 12 and 13 are the left end, middle and right end of a closed box. Its bottom line sits
// at B - 1, inside the cell, unlike the one of kinds 5 to 7.
FRAME(Frame11) {
  LINE(L, T, R, T), LINE(L, T, L, B - 1), LINE(L, B - 1, R, B - 1);
  return 1;
}
FRAME(Frame12) {
  LINE(L, T, R, T), LINE(L, B - 1, R, B - 1);
  return 1;
}
FRAME(Frame13) {
  LINE(L, T, R, T), LINE(R - 1, T, R - 1, B - 1), LINE(L, B - 1, R, B - 1);
  return 1;
}
FRAME(FrameTop) {
  LINE(L, T, R, T);
  return 1;
}
FRAME(Frame32) {
  LINE(L - 1, T, R, T), LINE(R - 1, T, R - 1, B);
  return 1;
}
FRAME(Frame33) {
  LINE(L - 1, T, R, T), LINE(L - 1, T, L - 1, B);
  return 1;
}
FRAME(Frame35) {
  LINE(L, T, R - 1, T), LINE(R - 1, T, R - 1, B);
  return 1;
}
FRAME(Frame36) {
  LINE(L - 1, T, L - 1, B);
  return 1;
}
FRAME(Frame38) {
  LINE(R - 1, T, R - 1, B);
  return 1;
}
// The system draws the button over the whole cell, and its result is passed on instead of a fixed
// 1.
int32_t SystemButton(HDC dc, int32_t L, int32_t T, int32_t R, int32_t B, UINT state) {
  RECT cell{L, T, R, B};
  return DrawFrameControl(dc, &cell, DFC_BUTTON, state);
}
FRAME(Radio) { return SystemButton(dc, L, T, R, B, DFCS_BUTTONRADIO); }
FRAME(RadioChecked) { return SystemButton(dc, L, T, R, B, DFCS_BUTTONRADIO | DFCS_CHECKED); }
FRAME(Check) { return SystemButton(dc, L, T, R, B, DFCS_BUTTONCHECK); }
FRAME(CheckChecked) { return SystemButton(dc, L, T, R, B, DFCS_BUTTONCHECK | DFCS_CHECKED); }

#undef LINE
#undef FRAME

}  // namespace

// The position in the list is the entry number, so an insertion would move every later glyph to a
// wrong painter. The glyphs end at 37 and the frame entries start at 38. Characters that look
// alike in this style share a painter.
const GlyphTable kWindowedGlyphs = {{
    nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 5 */ UpArrow, DownArrow, LeftRightArrow, CheckMark, BlackUpLeft, Shade,
    /* 11 */ Vertical, VerticalLeft, VerticalLeft, DoubleVerticalLeft, EdgeVertical, CornerDownLeft,
    /* 17 */ CornerUpLeft, DownLeft, UpRight, UpHorizontal, DownHorizontal, VerticalRight, Horizontal, Cross,
    /* 25 */ VerticalRight, CornerUpRight, CornerDownRight, UpHorizontal, DownHorizontal,
    /* 30 */ VerticalRight, EdgeHorizontal, Cross, UpHorizontal,
    /* 34 */ DownHorizontal, Cross, UpLeft, DownRight,
}};

// Entry 38 + (kind - 2) for kinds 2-7, 44 + (kind - 10) for 10-13, 48 + (kind - 22) for 22-38.
const FrameTable kWindowedFrames = [] {
  // Entries not assigned below stay empty, such as 38 to 40 (kinds 2 to 4) and 63 (kind 37). Kind
  // 35, for example, gives 48 + (35 - 22) = 61, its own Frame35.
  FrameTable t{};
  t[41] = Frame5, t[42] = Frame6, t[43] = Frame7;
  t[45] = Frame11, t[46] = Frame12, t[47] = Frame13;
  t[52] = Radio, t[53] = RadioChecked, t[54] = Check, t[55] = CheckChecked;
  t[56] = FrameTop, t[57] = FrameTop, t[58] = Frame32, t[59] = Frame33, t[60] = FrameTop;
  t[61] = Frame35, t[62] = Frame36, t[64] = Frame38;
  return t;
}();

int32_t WindowedText(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t, int32_t fg, int32_t ch,
                     int32_t kind) {
  fg &= 15;
  // Kinds not matched below keep black text on the cell colour. Otherwise the kind sets the
  // background and, for 2-7, 8-10 and 254, the foreground chooses the text colour: kind 5 with
  // foreground 0x1B is masked to 11 and gives the bright blue on white.
  COLORREF back = kCellColour, text = 0;
  bool setBack = true;
  if (kind >= 2 && kind <= 7) {
    back = RGB(255, 255, 255);
    text = fg == 1                  ? kPalette[1]
           : fg == 3 || fg == 12    ? kPalette[fg]
           : fg == 7 || fg == 10    ? kPalette[2]
           : fg == 11 || fg == 14   ? RGB(0x2E, 0x2E, 0xFF)
                                    : RGB(0, 0, 0);
  } else if (kind >= 8 && kind <= 10) {
    back = kPalette[1];
    text = fg == 2 ? RGB(0, 0xFF, 0) : fg == 4 ? RGB(0xFF, 0, 0) : fg == 11 ? kPalette[11] : RGB(0xFF, 0xFF, 0xFF);
  } else if (kind >= 11 && kind <= 13) {
    back = RGB(255, 255, 255);
  } else if (kind >= 30 && kind <= 38) {
    back = kFaceColour;
  } else if (kind == 254) {
    setBack = false;
    text = fg == 11 ? RGB(0, 0x96, 0x96) : fg == 14 ? RGB(0x96, 0x96, 0) : fg == 15 ? RGB(0x64, 0x64, 0x64) : kPalette[fg];
  }
  if (setBack) SetBkColor(dc, back);
  SetTextColor(dc, text);
  char c = char(ch);
  // An underscore is drawn one pixel higher, and its rectangle grows by that row. ETO_OPAQUE fills
  // the rectangle with the background colour, so for kind 254 the fill is whatever colour the
  // context already had.
  RECT cell{l, c == '_' ? t - 1 : t, r, b};
  ExtTextOut(dc, l, cell.top, ETO_CLIPPED | ETO_OPAQUE, &cell, &c, 1, nullptr);
  return 1;
}

int32_t WindowedForm(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, intptr_t, intptr_t) {
  RECT area{l, t, r, b};
  return FillRect(dc, &area, objects.cell);
}

void BuildWindowed() {
  // Each assignment overwrites a handle without deleting it, so run CleanUpWindowed before
  // building again.
  BuildPalette();
  objects.cell = CreateSolidBrush(kCellColour);
  objects.face = CreateSolidBrush(kFaceColour);
  objects.white = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  objects.light2 = CreateSolidBrush(RGB(0xF2, 0xF4, 0xFF));
  objects.line2 = CreateSolidBrush(kLineColour);
  objects.dark2 = CreateSolidBrush(kDarkColour);
  objects.line = CreatePen(PS_SOLID, 1, kLineColour);
  objects.light = CreatePen(PS_SOLID, 1, RGB(0xFF, 0xFF, 0xFF));
  objects.active = CreatePen(PS_SOLID, 2, kPalette[1]);
  objects.dark = CreatePen(PS_SOLID, 1, kDarkColour);
  objects.pale = CreatePen(PS_SOLID, 1, RGB(0xF2, 0xF4, 0xFF));
  objects.cellPen = CreatePen(PS_SOLID, 1, kCellColour);
  objects.facePen = CreatePen(PS_SOLID, 1, kFaceColour);
}

void CleanUpWindowed() {
  CleanUpConsole();
  // This list has to match the objects made in BuildWindowed; one added there and not here would
  // leak. Swapping in 0 before deletion means a second call does not pass on a handle already
  // deleted.
  for (HGDIOBJ* o : {&objects.cell, &objects.face, &objects.white, &objects.light2, &objects.line2, &objects.dark2,
                     &objects.line, &objects.light, &objects.active, &objects.dark, &objects.pale, &objects.cellPen,
                     &objects.facePen})
    DeleteObject(std::exchange(*o, 0));
}

}  // namespace zorv::bridge::paint
