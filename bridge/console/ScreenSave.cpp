// Saving a rectangle of the screen into a text and putting it back: characters with their colours
// (two bytes a cell), or frame kinds (one byte a cell). A byte 0 in a text leaves its cell as it is.
#include <algorithm>
#include <string>

#include "bridge/console/Console.h"
#include "bridge/console/VmCall.h"

namespace zorv::bridge {
namespace {

struct Region {
  int top = 0, left = 0, bottom = 0, right = 0;
  // Both ends belong to the region, hence the + 1: rows 2 to 4 and columns 10 to 19 give 3 * 10 =
  // 30 cells. The ends must be in order, which ParamRange sees to.
  size_t cells() const { return size_t(bottom - top + 1) * size_t(right - left + 1); }
};

// Parameters n and n + 2 as the two ends of a range within 0 .. max, smaller first.
void ParamRange(DynVMSession* vm, int* first, int* second, int max, int n) {
  // A parameter that is not numeric falls back to the outer edge, so a script that passes no
  // coordinates gets the whole screen.
  int a = ParamNumeric(vm, n) ? xsParNI(vm, n) : 0;
  int b = ParamNumeric(vm, n + 2) ? xsParNI(vm, n + 2) : max;
  // Clamping comes before ordering: with max 24, the ends 30 and 5 become 24 and 5, then the range
  // 5 to 24.
  a = std::clamp(a, 0, max);
  b = std::clamp(b, 0, max);
  *first = std::min(a, b);
  *second = std::max(a, b);
}

Region ParamRegion(DynVMSession* vm, const BlueConsole& c) {
  Region r;
  ParamRange(vm, &r.top, &r.bottom, c.rows - 1, 1);
  // Without the check a console of no columns would give an upper bound of -1, below the lower
  // bound 0, which std::clamp does not allow.
  ParamRange(vm, &r.left, &r.right, c.cols < 1 ? 0 : c.cols - 1, 2);
  return r;
}

template <class Visit>
void ForEachCell(const Region& r, Visit visit) {
  // Two numbers run side by side: the cell's index in the screen arrays, whose rows are
  // kConsoleCols wide whatever the console shows, and its position in the text, which is packed by
  // region. Save and restore must walk in this same order.
  size_t position = 0;
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col) visit(row * kConsoleCols + col, position++);
}

// The text of the fifth parameter: only its own bytes are read.
std::string_view RestoreText(DynVMSession* vm) {
  // The length comes from the item, not from a search for the end, since saved texts may hold zero
  // bytes.
  if (vmParamCount(vm) < 5) return {};
  const char* text = xsParC(vm, 5);
  return text ? std::string_view(text, itemGetCLen(ParamItem(vm, 5))) : std::string_view();
}

}  // namespace
}  // namespace zorv::bridge

using namespace zorv::bridge;

ZORV_BRIDGE_EXPORT void SAVESCREEN(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  Region r = ParamRegion(vm, *c);
  // The parameters are read and the text is allocated before the lock is taken, so it is held only
  // while cells are copied.
  std::string text(r.cells() * 2, '\0');
  {
    BlueScreen& s = *c->screen;
    std::lock_guard lock(s.lock);
    ForEachCell(r, [&](int i, size_t at) {
      text[2 * at] = char(s.chars[i]);
      text[2 * at + 1] = char(s.attrs[i]);
    });
  }
  itemPutCL(Result(vm), text.data(), text.size());
}

ZORV_BRIDGE_EXPORT void SAVESCREENEXT(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  Region r = ParamRegion(vm, *c);
  std::string text(r.cells(), '\0');
  {
    BlueScreen& s = *c->screen;
    std::lock_guard lock(s.lock);
    ForEachCell(r, [&](int i, size_t at) { text[at] = char(s.kinds[i]); });
  }
  itemPutCL(Result(vm), text.data(), text.size());
}

ZORV_BRIDGE_EXPORT void RESTSCREEN(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  std::string_view text = RestoreText(vm);
  if (!c || text.empty()) return;
  Region r = ParamRegion(vm, *c);
  BlueScreen& s = *c->screen;
  std::lock_guard lock(s.lock);
  ForEachCell(r, [&](int i, size_t at) {
    // A text shorter than the region fills what it can. With 5 bytes, positions 0 and 1 are put;
    // position 2 would need byte 5 and is left alone.
    if (2 * at + 1 >= text.size() || !text[2 * at]) return;
    // The text carries no frame kinds, so the cell goes in with kPlainKind; RESTSCREENEXT brings
    // kinds back from its own text.
    PutCellLocked(s, i / kConsoleCols, i % kConsoleCols, uint8_t(text[2 * at]), uint8_t(text[2 * at + 1]), kPlainKind);
  });
}

ZORV_BRIDGE_EXPORT void RESTSCREENEXT(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  std::string_view text = RestoreText(vm);
  if (!c || text.empty()) return;
  // The text does not record its region, so the script must give the same coordinates as when
  // saving.
  Region r = ParamRegion(vm, *c);
  BlueScreen& s = *c->screen;
  std::lock_guard lock(s.lock);
  ForEachCell(r, [&](int i, size_t at) {
    if (at < text.size() && text[at]) s.kinds[i] = uint8_t(text[at]);
  });
}

ZORV_CONSOLE_EXPORT int32_t gtRectSize(DynVMSession* vm, uint32_t top, uint32_t left, uint32_t bottom, uint32_t right,
                                       uint32_t* size) {
  // The return value is 0 on each path; the answer is in *size, untouched when there is no
  // console. Rows 0 to 24 and columns 0 to 79 give 25 * 80 * 2 = 4000.
  if (!ConsoleOf(vm) || !size) return 0;
  *size = uint32_t(uint16_t(uint16_t(bottom) - uint16_t(top) + 1)) *
          uint32_t(uint16_t(uint16_t(right) - uint16_t(left) + 1)) * 2;
  return 0;
}

// The VM's own saves: the caller's buffer holds gtRectSize bytes; cells off the screen are passed
// over in both directions.
ZORV_CONSOLE_EXPORT int32_t gtSave(DynVMSession* vm, uint32_t top, uint32_t left, uint32_t bottom, uint32_t right,
                                   char* buffer) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c || !buffer) return 0;
  BlueScreen& s = *c->screen;
  std::lock_guard lock(s.lock);
  size_t at = 0;
  // Coordinates are cut to 16 bits as in gtRectSize, while the counters are int, so a bound of
  // 65535 still ends the loop.
  for (int row = uint16_t(top); row <= int(uint16_t(bottom)); ++row)
    for (int col = uint16_t(left); col <= int(uint16_t(right)); ++col, at += 2)
      if (row < kConsoleRows && col < kConsoleCols) {
        // The offset also advances for cells off the screen, whose bytes in the buffer stay as
        // they were.
        buffer[at] = char(s.chars[row * kConsoleCols + col]);
        buffer[at + 1] = char(s.attrs[row * kConsoleCols + col]);
      }
  return 0;
}

ZORV_CONSOLE_EXPORT int32_t gtRest(DynVMSession* vm, uint32_t top, uint32_t left, uint32_t bottom, uint32_t right,
                                   const char* buffer) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c || !buffer) return 0;
  BlueScreen& s = *c->screen;
  std::lock_guard lock(s.lock);
  size_t at = 0;
  // No test for a zero character is made here, unlike in RESTSCREEN: each pair goes to
  // PutCellLocked.
  for (int row = uint16_t(top); row <= int(uint16_t(bottom)); ++row)
    for (int col = uint16_t(left); col <= int(uint16_t(right)); ++col, at += 2)
      PutCellLocked(s, row, col, uint8_t(buffer[at]), uint8_t(buffer[at + 1]), kPlainKind);
  return 0;
}
