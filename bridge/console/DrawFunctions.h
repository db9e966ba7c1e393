// The bridge's drawing table (GetDrawFunctions): 73 entries of painters and colours of the current
// drawing style, shared by the console renderer, the kit and the shell's self-drawn panels and
// headers. An empty entry is 0 and every caller skips it. Rectangles are (left, top, right,
// bottom) with the right and bottom edge exclusive.
#pragma once
#include <cstdint>

#include "platform/gdi/windefs.h"

namespace zorv::draw {

using gdi::COLORREF;
using gdi::HDC;
using gdi::HFONT;
using gdi::HWND;

constexpr int kEntries = 73;

// Entries by position.
enum Entry : int {
  kCleanUp = 0,             // CleanUpFn: deletes the style's pens and brushes
  kNormalBackground = 1,    // COLORREF
  kNormalText = 2,          // COLORREF
  kSelectedBackground = 3,  // COLORREF
  kSelectedText = 4,        // COLORREF
  kFirstGlyph = 5,          // 5 .. 37: GlyphPainter
  kLastGlyph = 37,
  kFirstFrame = 38,  // 38 .. 64: FramePainter (kinds 2-7, 10-13, 22-38)
  kLastFrame = 64,
  kText = 65,        // TextPainter
  kButton = 67,      // ButtonPainter
  kDropDown = 68,    // ButtonPainter
  kPageControl = 69,
  kPanel = 70,       // PanelPainter
  kForm = 71,        // FormPainter
  kHeader = 72,      // HeaderPainter
};

using CleanUpFn = void (*)();
using GlyphPainter = int32_t (*)(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 int32_t background, int32_t foreground, int32_t frameKind);
using FramePainter = int32_t (*)(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t frameKind);
using TextPainter = int32_t (*)(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t background,
                                int32_t foreground, int32_t character, int32_t frameKind);
// A push button (entry 67) or one with a drop-down part of arrowWidth pixels at its right (68).
using ButtonPainter = int32_t (*)(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  const char* caption, int32_t enabled, int32_t emphasised, int32_t pressed,
                                  int32_t focused, int32_t arrowWidth);
// alignment: 0 left, 1 right, 2 centred.
using PanelPainter = int32_t (*)(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 const char* caption, int32_t alignment);
using FormPainter = int32_t (*)(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, intptr_t a,
                                intptr_t b);
// Paints the whole header window: sections of the given widths with their captions.
using HeaderPainter = int32_t (*)(HWND window, int32_t left, int32_t top, int32_t right, int32_t bottom, HFONT font,
                                  const int32_t* widths, const char* const* captions, int32_t count);

// The table as GetDrawFunctions gives it.
using Table = const uintptr_t*;

template <class F>
F EntryOf(Table table, int index) {
  return table ? reinterpret_cast<F>(table[index]) : nullptr;
}

inline COLORREF ColourOf(Table table, int index) { return table ? COLORREF(table[index]) : 0; }

}  // namespace zorv::draw
