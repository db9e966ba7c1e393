// Boxes of glyph codes in the character plane, and the frame kinds scripts set directly: plain
// kinds, background kinds and the one active frame that every other write keeps.
#include <algorithm>
#include <string>

#include "bridge/console/Console.h"
#include "bridge/console/VmCall.h"

namespace zorv::bridge {
namespace {

// Glyph codes of box pieces (the renderer draws them as lines).
enum BoxCode : uint8_t {
  kTopLeft = 1,
  kBottomRight = 2,
  kBottom = 3,
  kTop = 4,
  kTopRight = 5,
  kBottomLeft = 6,
  kRight = 7,
  kLeft = 8,
  kLineH = 12,
  kLineV = 16,
};

bool RowOk(int r) { return r >= 0 && r < kConsoleRows; }
bool ColOk(int c) { return c >= 0 && c < kConsoleCols; }

struct Painter {
  BlueScreen& s;
  uint8_t attribute;
  void put(int r, int c, uint8_t ch) { PutCellLocked(s, r, c, ch, attribute, kPlainKind); }
  // A run of one code between two columns, both ends included, cut to the screen.
  void run(int r, int from, int to, uint8_t ch) {
    for (int c = std::max(from, 0); c <= std::min(to, kConsoleCols - 1); ++c) put(r, c, ch);
  }
};

// The rectangle of box codes; a run between two corners stays between them.
void BoxRect(Painter& p, int top, int left, int bottom, int right, bool fill) {
  if (!ColOk(left) && !ColOk(right) && !RowOk(top) && !RowOk(bottom)) return;
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  const int height = bottom - top + 1, width = right - left + 1;
  if (RowOk(top)) {
    if (height > 1 && width > 1) p.put(top, left, kTopLeft);
    p.run(top, left + 1, width > 1 ? right - 1 : left + 1, kTop);
    if (height > 1 && right > left) p.put(top, right, kTopRight);
  }
  if (fill && height > 2 && width > 2) {
    for (int r = top + 1; r <= bottom - 1; ++r) {
      p.put(r, left, kLeft);
      p.run(r, left + 1, right - 1, ' ');
      p.put(r, right, kRight);
    }
  } else {
    for (int r = width == 1 ? top : top + 1; r <= (right - left <= 1 ? bottom : bottom - 1); ++r) {
      p.put(r, left, kLeft);
      if (width > 1) p.put(r, right, kRight);
    }
  }
  if (height == 1 || width == 1) return;
  if (RowOk(bottom)) {
    p.put(bottom, left, kBottomLeft);
    p.run(bottom, left + 1, right - 1, kBottom);
    p.put(bottom, right, kBottomRight);
  }
}

// A box: a line for one row or one column, otherwise the rectangle; the screen cursor goes inside.
void Box(DynVMSession* vm, int top, int left, int bottom, int right, uint8_t lineH, uint8_t lineV, bool fill) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  {
    std::lock_guard lock(c->screen->lock);
    Painter p{*c->screen, c->attribute()};
    if (top == bottom) {
      if (top >= 0) {
        int a = std::clamp(left, 0, kConsoleCols - 1), b = std::clamp(right, 0, kConsoleCols - 1);
        p.run(top, std::min(a, b), std::max(a, b), lineH);
      }
    } else if (left == right) {
      if (ColOk(left)) {
        int a = std::clamp(top, 0, kConsoleRows - 1), b = std::clamp(bottom, 0, kConsoleRows - 1);
        for (int r = std::min(a, b); r <= std::max(a, b); ++r) p.put(r, left, lineV);
      }
    } else {
      BoxRect(p, top, left, bottom, right, fill);
    }
  }
  SetScreenCursor(vm, top <= 0 ? 1 : top + 1, left <= 0 ? 1 : left + 1);
}

// A frame text as the box drawing reads it: padded to eight with its last character.
std::string FrameText(const char* text, size_t length) {
  std::string frame(text, std::min<size_t>(length, 9));
  if (frame.empty()) frame = std::string(9, ' ');
  while (frame.size() < 8) frame += frame.back();
  return frame;
}

}  // namespace
}  // namespace zorv::bridge

using namespace zorv::bridge;

ZORV_BRIDGE_EXPORT void DISPBOX(DynVMSession* vm) {
  for (int n = 1; n <= 4; ++n)
    if (!ParamNumeric(vm, n)) return;
  int top = xsParNI(vm, 1), left = xsParNI(vm, 2), bottom = xsParNI(vm, 3), right = xsParNI(vm, 4);
  ColourOverride use(vm, xsParC(vm, 6));
  size_t length = 0;
  if (const char* text = xsParC(vm, 5)) {
    length = itemGetCLen(ParamItem(vm, 5));
    std::string frame = FrameText(text, length);
    Box(vm, top, left, bottom, right, uint8_t(frame[1]), uint8_t(frame[3]), frame.size() >= 9);
  } else if (ParamNumeric(vm, 5) && xsParNI(vm, 5) == 2) {
    Box(vm, top, left, bottom, right, 4, 8, false);
  } else {
    Box(vm, top, left, bottom, right, 12, 16, false);
  }
}

ZORV_BRIDGE_EXPORT void SETEXTATTRIBUTE(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  int row = xsParNI(vm, 1), col = xsParNI(vm, 2);
  const char* kinds = xsParC(vm, 3);
  if (!c || !kinds || row < 0 || row >= kConsoleRows || col < 0 || col >= kConsoleCols) return;
  size_t length = itemGetCLen(ParamItem(vm, 3));
  size_t start = size_t(row) * kConsoleCols + size_t(col);
  std::lock_guard lock(c->screen->lock);
  for (size_t i = 0; i < length && start + i < kConsoleCells; ++i) c->screen->kinds[start + i] = uint8_t(kinds[i]);
}

ZORV_BRIDGE_EXPORT void SETBACKGROUNDEXTATTRIBUTES(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  const char* kind = xsParC(vm, 5);
  if (!c || !kind) return;
  long top = long(xsParNL(vm, 1)), left = long(xsParNL(vm, 2)), bottom = long(xsParNL(vm, 3)),
       right = long(xsParNL(vm, 4));
  bool force = xsParNL(vm, 6) != 0;
  uint8_t value = uint8_t(kind[0]);
  std::lock_guard lock(c->screen->lock);
  for (long r = std::max(top, 0L); r <= std::min(bottom, long(kConsoleRows - 1)); ++r)
    for (long col = std::max(left, 0L); col <= std::min(right, long(kConsoleCols - 1)); ++col) {
      uint8_t& k = c->screen->kinds[r * kConsoleCols + col];
      if (force || k == kPlainKind || k == kActiveFrameKind) k = value;
    }
}

// Coordinates are held to the screen on both sides, so a frame partly off the screen marks the
// part that is on it.
ZORV_BRIDGE_EXPORT void DRAWACTIVEFRAME(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  auto row = [&](int n) { return int(std::clamp<int64_t>(xsParNL(vm, n), 0, kConsoleRows - 1)); };
  auto col = [&](int n) { return int(std::clamp<int64_t>(xsParNL(vm, n), 0, kConsoleCols - 1)); };
  int top = row(1), left = col(2), bottom = row(3), right = col(4);
  uint8_t* kinds = c->screen->kinds;
  std::lock_guard lock(c->screen->lock);
  for (int i = 0; i < kConsoleCells; ++i)
    if (kinds[i] == kActiveFrameKind) kinds[i] = kPlainKind;
  for (int x = left; x <= right; ++x) {
    kinds[top * kConsoleCols + x] = kActiveFrameKind;
    kinds[bottom * kConsoleCols + x] = kActiveFrameKind;
  }
  if (bottom >= top)
    for (int y = top; y <= bottom; ++y) {
      kinds[y * kConsoleCols + left] = kActiveFrameKind;
      kinds[y * kConsoleCols + right] = kActiveFrameKind;
    }
}
