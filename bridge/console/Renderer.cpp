// The renderer: the drawing table and the style switch, the per-console back buffer and font, the
// paint path (planes copied under the console's lock, drawn into the back buffer row by row from
// the bottom and cell by cell from the right, then copied out in one transfer), and the repaint
// notice, posted once until the window has taken it.
#include "bridge/console/Renderer.h"

#include <QWidget>
#include <array>
#include <memory>
#include <cmath>
#include <cstring>

#include "bridge/console/InternalFuncs.h"
#include "bridge/console/Painters.h"
#include "platform/gdi/windows.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/windowids.h"

using namespace zorv::gdi;
namespace paint = zorv::bridge::paint;

// The table: colours and painters as the style fills them, 0 where an entry is empty.
extern "C" {
// Slots hold either a colour or a function address, so a reader must know which kind an index has.
// Static storage starts at zero, so until the first SetStyle the drawing calls find no painter and
// draw nothing.
__attribute__((visibility("default"))) uintptr_t DrawFunctions[zorv::draw::kEntries] = {};
}

namespace zorv::bridge {
namespace {

int currentStyle = 0;

// The entry that paints each glyph code; 0 for a code the text painter writes.
constexpr auto kGlyphEntries = [] {
  // Values are indexes into DrawFunctions, and several codes may share one: 3 and 4 both go to
  // entry 31. Code 65 is not listed, stays 0 and goes to the text painter. Zero can serve as that
  // mark because the lowest entry used here is 5.
  std::array<uint8_t, 256> e{};
  const std::pair<int, int> map[] = {
      {1, 27},   {2, 17},   {3, 31},   {4, 31},   {5, 16},   {6, 26},   {7, 15},   {8, 15},   {11, 23},
      {12, 23},  {14, 19},  {15, 11},  {16, 11},  {17, 21},  {18, 33},  {24, 5},   {25, 6},   {29, 7},
      {128, 12}, {130, 13}, {133, 14}, {134, 24}, {138, 18}, {139, 20}, {140, 22}, {142, 25}, {143, 28},
      {144, 29}, {145, 30}, {146, 32}, {148, 34}, {155, 35}, {156, 36}, {157, 37}, {158, 8},  {159, 9},
      {176, 10}};
  for (auto [code, entry] : map) e[size_t(code)] = uint8_t(entry);
  return e;
}();

// Stores a painter's address as a table value; a null painter becomes 0, the mark of an empty
// entry.
template <class F>
uintptr_t Slot(F* fn) {
  return reinterpret_cast<uintptr_t>(fn);
}

void FillConsoleStyle() {
  paint::BuildPalette();
  uintptr_t* t = DrawFunctions;
  // Clearing first removes what the windowed style put in entries this style doesn't fill: frames,
  // buttons, panel and header. Otherwise DrawFrames would go on calling windowed painters whose
  // drawing objects have been cleaned up.
  std::memset(t, 0, sizeof DrawFunctions);
  t[draw::kCleanUp] = Slot(paint::CleanUpConsole);
  t[draw::kNormalBackground] = paint::kPalette[1];
  t[draw::kNormalText] = paint::kPalette[15];
  t[draw::kSelectedBackground] = paint::kPalette[7];
  t[draw::kSelectedText] = paint::kPalette[0];
  // The glyph tables are indexed by the same entry number as DrawFunctions, not from zero, so no
  // offset is subtracted.
  for (int i = draw::kFirstGlyph; i <= draw::kLastGlyph; ++i) t[i] = Slot(paint::kConsoleGlyphs[i]);
  t[draw::kText] = Slot(paint::ConsoleText);
  t[draw::kForm] = Slot(paint::ConsoleForm);
}

void FillWindowedStyle() {
  paint::BuildWindowed();
  uintptr_t* t = DrawFunctions;
  std::memset(t, 0, sizeof DrawFunctions);
  t[draw::kCleanUp] = Slot(paint::CleanUpWindowed);
  t[draw::kNormalBackground] = paint::kCellColour;
  t[draw::kNormalText] = RGB(0, 0, 0);
  t[draw::kSelectedBackground] = paint::kSelectedColour;
  t[draw::kSelectedText] = RGB(0xFF, 0xFF, 0xFF);
  for (int i = draw::kFirstGlyph; i <= draw::kLastGlyph; ++i) t[i] = Slot(paint::kWindowedGlyphs[i]);
  for (int i = draw::kFirstFrame; i <= draw::kLastFrame; ++i) t[i] = Slot(paint::kWindowedFrames[i]);
  t[draw::kText] = Slot(paint::WindowedText);
  t[draw::kButton] = Slot(paint::Button);
  t[draw::kDropDown] = Slot(paint::DropDownButton);
  t[draw::kPanel] = Slot(paint::Panel);
  t[draw::kForm] = Slot(paint::WindowedForm);
  t[draw::kHeader] = Slot(paint::Header);
}

// The host's main window repaints in the new style.
void InvalidateHost() {
  if (!VmAppRecord || !VmAppRecord[2]) return;
  // Only the id is captured. The widget is looked up when the posted call runs on the UI thread,
  // so a window that has gone by then is skipped instead of being reached through a stale pointer.
  auto id = ui::WindowId(reinterpret_cast<uintptr_t>(VmAppRecord[2]));
  ui::post([id] {
    if (QWidget* w = ui::findWindow(id)) w->update();
  });
}

// A row from planes given as copies or as the console's own, right to left.
void PaintRow(HDC dc, const uint8_t* chars, const uint8_t* attrs, const uint8_t* kinds, int row, int firstCol,
              int lastCol, double cellWidth, double cellHeight) {
  // Edges are computed from the cell number and not by adding up rounded widths, so errors don't
  // accumulate and neighbours share an edge. With a width of 8.5, column 1 covers 8 to 17 and
  // column 2 covers 17 to 25.
  const int top = int(row * cellHeight), bottom = int((row + 1) * cellHeight);
  // The last column is included. A cell is drawn after its right neighbour, so whatever it paints
  // past its own right edge stays on top.
  for (int col = lastCol; col >= firstCol; --col) {
    const int i = row * kConsoleCols + col;
    // The high half of the attribute is the background and the low half the foreground: 0x1F gives
    // background 1 and foreground 15.
    DrawByStyle(dc, int(col * cellWidth), top, int((col + 1) * cellWidth), bottom, attrs[i] >> 4, attrs[i] & 0x0F,
                chars[i], kinds[i]);
  }
}

// A private snapshot of one screen, indexed like the console's planes by row * kConsoleCols +
// column. Callers allocate it on the heap, which keeps three full planes off the stack.
struct Planes {
  uint8_t chars[kConsoleCells], attrs[kConsoleCells], kinds[kConsoleCells];
};

// The lock is held only for the three copies, so threads writing to the screen don't wait for the
// drawing. The planes are copied under one lock and therefore belong together; later changes
// appear with the next paint.
void CopyPlanes(BlueScreen& s, Planes& p) {
  std::lock_guard lock(s.lock);
  std::memcpy(p.chars, s.chars, sizeof p.chars);
  std::memcpy(p.attrs, s.attrs, sizeof p.attrs);
  std::memcpy(p.kinds, s.kinds, sizeof p.kinds);
}

HFONT Resize(DynVMSession* vm, int32_t fontKind, double cellWidth, double cellHeight) {
  auto holder = AcquireConsole(vm);
  if (!holder) return 0;
  BlueConsole& c = *holder;
  HWND window = c.window.load();
  if (!window) return 0;
  RECT client;
  GetClientRect(window, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  // With the same client size, font kind and cell size, the existing buffer and font are kept and
  // no repaint is requested. The cell sizes are compared exactly, so even a tiny difference
  // rebuilds everything.
  if (width == c.clientWidth && height == c.clientHeight && fontKind == c.fontKind &&
      cellWidth == c.madeCellWidth && cellHeight == c.madeCellHeight && c.screen->dc)
    return c.font;
  // This resets the client size to zero, so the new measurements must be stored after it.
  ReleaseConsoleDrawing(c);
  c.clientWidth = width, c.clientHeight = height;
  c.fontKind = fontKind, c.madeCellWidth = cellWidth, c.madeCellHeight = cellHeight;
  HDC windowDc = GetDC(window);
  HDC memory = CreateCompatibleDC(windowDc);
  // A window with an empty client area still gets a bitmap of at least 1 by 1.
  c.bitmap = CreateCompatibleBitmap(windowDc, std::max(width, 1), std::max(height, 1));
  if (HGDIOBJ old = SelectObject(memory, c.bitmap)) DeleteObject(old);
  // Liberation Mono stands for the system's fixed face of kind 0, DejaVu Sans Mono for the
  // console face of kinds 1 and -1.
  const char* face = fontKind == 1 || fontKind == -1 ? "DejaVu Sans Mono" : "Liberation Mono";
  // Fractions are cut off for the font, a height of 17.6 becoming 17, while cells are still placed
  // by the full fractional size stored below.
  c.font = CreateFont(int(cellHeight), int(cellWidth), 0, 0, fontKind == -1 ? FW_BOLD : FW_DONTCARE, 0, 0, 0,
                      RUSSIAN_CHARSET, OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS, NONANTIALIASED_QUALITY,
                      VARIABLE_PITCH, face);
  if (HGDIOBJ old = SelectObject(memory, c.font)) DeleteObject(old);
  ReleaseDC(window, windowDc);
  {
    std::lock_guard lock(c.screen->lock);
    c.screen->cellWidth = cellWidth;
    c.screen->cellHeight = cellHeight;
  }
  c.screen->dc = memory;
  // BlueRefresh turns back while this flag is false, so it must be set before the call that asks
  // for the new buffer's first repaint.
  c.hasBackBuffer = true;
  BlueRefresh(vm, 1);
  return c.font;
}

// The repaint notice on the UI thread, with the cursor as it is when the window takes it.
void DeliverRefresh(const std::weak_ptr<BlueConsole>& weak) {
  // The console may have been released between the posting and this call; then there is nothing to
  // notify.
  auto c = weak.lock();
  if (!c) return;
  // Cleared before the cursor is read and the window told, so a refresh arriving from here on
  // posts a new notice. Cleared at the end, it would swallow changes made during the delivery.
  c->repaintPosted = false;
  WPARAM wParam;
  LPARAM lParam;
  {
    std::lock_guard lock(c->screen->lock);
    // Sign extension to 16 bits keeps a negative position recognisable, -1 becoming 0xFFFF, and
    // the unsigned step stops it from spilling into the other half. Row 5, column 10 gives
    // 0x0005000A.
    auto row = uint16_t(int16_t(int8_t(c->screen->cursorRow)));
    auto col = uint16_t(int16_t(int8_t(c->screen->cursorCol)));
    wParam = (WPARAM(row) << 16) | col;
    lParam = LPARAM(c->cursorShape);
  }
  // Sent after the block above has released the lock, because painting takes the same lock in
  // CopyPlanes.
  if (HWND window = c->window.load()) SendMessage(window, kConsoleRepaintMessage, wParam, lParam);
  if (HWND control = c->controlWindow.load()) InvalidateRect(control, nullptr, FALSE);
}

}  // namespace

// The flag falls first, so BlueRefresh stops accepting requests. The device context goes before
// the bitmap and font, which are still selected into it. Handles are zeroed as they are deleted,
// so a second call finds nothing to free, and the missing context makes the next Resize rebuild.
void ReleaseConsoleDrawing(BlueConsole& c) {
  c.hasBackBuffer = false;
  if (c.screen && c.screen->dc) DeleteDC(std::exchange(c.screen->dc, 0));
  if (c.bitmap) DeleteObject(std::exchange(c.bitmap, 0));
  if (c.font) DeleteObject(std::exchange(c.font, 0));
  c.clientWidth = c.clientHeight = 0;
}

// Uses the same edge formula as PaintRow, so the rectangle matches the painted cell. Column 3, row
// 2 at 8.5 by 16 gives left 25, top 32, right 34, bottom 48.
RECT CellRect(int column, int row, double cellWidth, double cellHeight) {
  return RECT{int(column * cellWidth), int(row * cellHeight), int((column + 1) * cellWidth),
              int((row + 1) * cellHeight)};
}

int CurrentStyle() { return currentStyle; }

}  // namespace zorv::bridge

using namespace zorv;
using namespace zorv::bridge;

// Unknown styles change nothing: the current style and its objects stay.
ZORV_CONSOLE_EXPORT void SetStyle(int32_t style) {
  if (style != 1 && style != 2) return;
  // The outgoing style's clean-up has to run before the fill overwrites its entry. On the first
  // call the entry is empty and nothing is cleaned. Setting the current style again also goes
  // through clean-up and rebuild.
  if (auto cleanUp = draw::EntryOf<draw::CleanUpFn>(DrawFunctions, draw::kCleanUp)) cleanUp();
  if (style == 1)
    FillConsoleStyle();
  else
    FillWindowedStyle();
  currentStyle = style;
  InvalidateHost();
}

ZORV_CONSOLE_EXPORT uintptr_t* GetDrawFunctions() { return DrawFunctions; }

// The back buffer is made on the UI thread, whichever thread asks.
ZORV_CONSOLE_EXPORT HFONT BlueResize(DynVMSession* vm, int32_t fontKind, double cellWidth, double cellHeight) {
  if (!vm) return 0;
  // A caller already on the UI thread runs the work directly instead of sending it to itself, and
  // so does a process that has no UI thread.
  if (ui::isUiThread() || !ui::hasUiThread()) return Resize(vm, fontKind, cellWidth, cellHeight);
  return ui::sendFor([&] { return Resize(vm, fontKind, cellWidth, cellHeight); }, HFONT(0));
}

ZORV_CONSOLE_EXPORT int32_t BluePaint(DynVMSession* vm, HDC dc) {
  auto c = AcquireConsole(vm);
  // Returns 0 with nothing drawn until the console has a window and BlueResize has made its back
  // buffer.
  if (!c || !c->window.load() || !c->screen->dc) return 0;
  auto planes = std::make_unique<Planes>();
  CopyPlanes(*c->screen, *planes);
  const double cw = c->screen->cellWidth, ch = c->screen->cellHeight;
  for (int row = kConsoleRows - 1; row >= 0; --row)
    PaintRow(c->screen->dc, planes->chars, planes->attrs, planes->kinds, row, 0, kConsoleCols - 1, cw, ch);
  // The size is the one measured by the last Resize, which is also the size the bitmap was made
  // for.
  BitBlt(dc, 0, 0, c->clientWidth, c->clientHeight, c->screen->dc, 0, 0, SRCCOPY);
  return 1;
}

// Posted once until the window takes it: a burst of refreshes makes one repaint, and the session's
// thread never waits for the window.
ZORV_CONSOLE_EXPORT int32_t BlueRefresh(DynVMSession* vm, int32_t) {
  auto c = AcquireConsole(vm);
  if (!c || !c->hasBackBuffer.load()) return 0;
  // The exchange sets the flag and tests it in one step, so of several threads refreshing at once
  // only one posts. The others get 1, as their changes will be picked up by the pending notice.
  if (c->repaintPosted.exchange(true)) return 1;
  // The weak reference lets a console be released while its notice is still waiting.
  std::weak_ptr<BlueConsole> weak = c;
  auto done = ui::post([weak] { DeliverRefresh(weak); });
  // A cancelled post never reaches DeliverRefresh, which normally clears the flag. Left set, it
  // would block later refreshes of this console.
  if (done->cancelled()) c->repaintPosted = false;
  return 1;
}

// Redraws one row in the back buffer only. Nothing is copied to the window and no notice is
// posted, and a row outside the screen is ignored.
ZORV_CONSOLE_EXPORT void BlueDrawLine(DynVMSession* vm, int32_t row) {
  auto c = AcquireConsole(vm);
  if (!c || !c->screen->dc || row < 0 || row >= kConsoleRows) return;
  auto planes = std::make_unique<Planes>();
  CopyPlanes(*c->screen, *planes);
  PaintRow(c->screen->dc, planes->chars, planes->attrs, planes->kinds, row, 0, kConsoleCols - 1,
           c->screen->cellWidth, c->screen->cellHeight);
}

ZORV_CONSOLE_EXPORT int32_t DrawByStyle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        int32_t background, int32_t foreground, int32_t character, int32_t frameKind) {
  const uint8_t code = uint8_t(character);
  int32_t result = 0;
  if (int entry = kGlyphEntries[code]) {
    if (auto painter = draw::EntryOf<draw::GlyphPainter>(DrawFunctions, entry))
      result = painter(dc, left, top, right, bottom, background, foreground, uint8_t(frameKind));
  } else if (auto text = draw::EntryOf<draw::TextPainter>(DrawFunctions, draw::kText)) {
    result = text(dc, left, top, right, bottom, background, foreground, code, uint8_t(frameKind));
  }
  // The kind is read as a signed byte, so 0, 1 and 128 to 255 draw no frame. A frame goes over the
  // glyph just painted, and its result replaces the glyph's.
  if (int8_t(frameKind) > 1) return DrawFrames(dc, left, top, right, bottom, frameKind);
  return result;
}

ZORV_CONSOLE_EXPORT int32_t DrawFrames(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                       int32_t frameKind) {
  const int kind = int8_t(frameKind);
  // Three ranges of kinds map to consecutive entries: 2 to 7 to 38 to 43, 10 to 13 to 44 to 47,
  // and 22 to 38 to 48 to 64. Kind 12, for example, uses entry 46. Kinds between the ranges have
  // no entry.
  int entry = kind >= 2 && kind <= 7 ? 38 + kind - 2 : kind >= 10 && kind <= 13 ? 44 + kind - 10
                                                   : kind >= 22 && kind <= 38   ? 48 + kind - 22
                                                                                : 0;
  auto painter = entry ? draw::EntryOf<draw::FramePainter>(DrawFunctions, entry) : nullptr;
  // Without a painter, as for frames in style 1, the kind is handed back unchanged.
  return painter ? painter(dc, left, top, right, bottom, uint8_t(frameKind)) : frameKind;
}

ZORV_CONSOLE_EXPORT int32_t DrawForm(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, intptr_t a,
                                     intptr_t b) {
  auto painter = draw::EntryOf<draw::FormPainter>(DrawFunctions, draw::kForm);
  return painter ? painter(dc, left, top, right, bottom, a, b) : 0;
}

ZORV_CONSOLE_EXPORT void DrawLine_OLD(HDC dc, const uint8_t* chars, const uint8_t* attrs, const uint8_t* kinds,
                                      int32_t firstCol, int32_t row, int32_t extra, int32_t, float cellWidth,
                                      float cellHeight) {
  if (!chars || !attrs || !kinds) return;
  // The extra count excludes the first cell, so 0 paints a single cell and kConsoleCols - 1 from
  // column 0 paints the whole row.
  PaintRow(dc, chars, attrs, kinds, row, firstCol, firstCol + extra, cellWidth, cellHeight);
}

ZORV_CONSOLE_EXPORT void DrawBuffer(HDC dc, const uint8_t* chars, const uint8_t* attrs, const uint8_t* kinds,
                                    float cellWidth, float cellHeight) {
  // Draws the caller's planes straight to the given context, with no lock and no back buffer. Each
  // plane must hold a full screen of kConsoleRows * kConsoleCols bytes and stay unchanged during
  // the call.
  if (!dc || !chars || !attrs || !kinds) return;
  for (int row = kConsoleRows - 1; row >= 0; --row)
    DrawLine_OLD(dc, chars, attrs, kinds, 0, row, kConsoleCols - 1, row, cellWidth, cellHeight);
}
