// The text console of a script session: 80 x 25 cells in three planes (characters, colour
// attributes, frame kinds), two cursors, the colour table, the printer position and the keyboard
// queue. The session's own thread writes the planes; the window that shows them reads them on the
// UI thread under the screen's lock, and the window's keys reach the queue under its own lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/windefs.h"
#include "platform/vm/zorvvm.h"

#define ZORV_CONSOLE_EXPORT extern "C" __attribute__((visibility("default")))

struct DynVMSession;

// Makes the session's console (a console it had is dropped) and ends it; 0 when it had none.
ZORV_CONSOLE_EXPORT void console_init(DynVMSession* vm, int32_t flag);
ZORV_CONSOLE_EXPORT int32_t consoleTerm(DynVMSession* vm);
// Moves the output position: the cursor, or the printer head when the device is the printer.
ZORV_CONSOLE_EXPORT void devMove(DynVMSession* vm, int32_t row, int32_t col);

namespace zorv::bridge {

constexpr int kConsoleCols = 80;
constexpr int kConsoleRows = 25;
constexpr int kConsoleCells = kConsoleCols * kConsoleRows;

// Frame kinds the console itself writes: a plain cell and the active-frame mark that every other
// write keeps.
constexpr uint8_t kPlainKind = 1;
constexpr uint8_t kActiveFrameKind = 255;

// Key codes with a meaning of their own in the queue.
constexpr int32_t kKeyPushedText = -99;   // marks the place of a pushed text; never returned
constexpr int32_t kKeyFlush = -2016;      // empties the queue; never stored
constexpr int32_t kKeyMethodRequest = -2015;
constexpr int32_t kKeyEscape = 27;

struct BlueScreen {
  gdi::HDC dc = 0;  // the back buffer (UI thread only)
  double cellWidth = 0, cellHeight = 0;
  int32_t cols = kConsoleCols, rows = kConsoleRows;
  uint8_t attrs[kConsoleCells] = {};
  uint8_t chars[kConsoleCells] = {};
  uint8_t kinds[kConsoleCells] = {};
  int32_t cursorCol = 0, cursorRow = 0;
  int32_t mouseX = 0, mouseY = 0;
  int32_t cells = kConsoleCells;
  // The planes, the screen cursor and the cursor shape between the session's thread and the
  // window's.
  std::mutex lock;
};

// A text pushed by __KEYBOARD: its characters are delivered one by one from the first.
struct PushedText {
  std::string text;
  size_t next = 0;
};

struct KeyboardState {
  std::mutex lock;
  std::vector<int32_t> keys;  // the type-ahead buffer
  int32_t writeIndex = 0;
  int32_t readIndex = 0;
  int32_t lastKey = 0;
  int32_t waiting = 0;
  int32_t pendingKey = 0;  // the one key kept when the type-ahead size is 0
  std::vector<PushedText> pushed;
  int32_t eventMask = 0;
  VMItem* beforeBlock = nullptr;  // grips of the session
  VMItem* afterBlock = nullptr;
  std::vector<VMItem*> blocks;  // the window's code blocks, run at the session's next key poll
  std::vector<VMItem*> released;  // grips the window let go of, given back at the next key poll
};

struct BlueConsole {
  std::atomic<gdi::HWND> window{0};
  int32_t ready = 0;
  uint16_t printerRow = 0, printerCol = 0;
  // The renderer's: what the back buffer was made for (UI thread only), and whether one exists.
  int32_t clientWidth = 0, clientHeight = 0;
  int32_t fontKind = 0;
  double madeCellWidth = 0, madeCellHeight = 0;
  std::atomic<bool> hasBackBuffer{false};
  // A window of the bridge's own that shows the console and repaints on a refresh (0: none).
  std::atomic<gdi::HWND> controlWindow{0};
  char newline[3] = {13, 10, 0};
  char caption[255] = {};
  int32_t ownsColours = 0;
  int16_t cursorRow = 0, cursorCol = 0;  // the logical cursor
  int16_t cols = kConsoleCols, rows = kConsoleRows;
  uint16_t cursorShape = 0;  // under the screen's lock
  uint16_t colourIndex = 0;
  std::vector<uint32_t> colours;
  std::unique_ptr<BlueScreen> screen;
  gdi::HFONT font = 0;      // UI thread only
  gdi::HBITMAP bitmap = 0;  // UI thread only
  int32_t formShown = 0;
  KeyboardState keyboard;
  std::atomic<bool> repaintPosted{false};

  BlueConsole();
  ~BlueConsole();
  BlueConsole(const BlueConsole&) = delete;
  BlueConsole& operator=(const BlueConsole&) = delete;

  uint16_t colourCount() const { return uint16_t(colours.size()); }
  // The low byte of the current colour entry.
  uint8_t attribute() const { return colourIndex < colours.size() ? uint8_t(colours[colourIndex]) : 0x07; }
};

// The session's console on its own thread; null without one.
BlueConsole* ConsoleOf(DynVMSession* vm);
// The session's console from any thread, kept alive while the holder lives; null without one.
std::shared_ptr<BlueConsole> AcquireConsole(DynVMSession* vm);

// Stores a cell (the character 0 and cells off the screen are skipped); a kind of 0 leaves the
// cell's kind and the active-frame mark stays. The caller holds the screen's lock.
// Inline: a scroll stores every cell of the screen twice.
inline bool PutCellLocked(BlueScreen& s, int row, int col, uint8_t ch, uint8_t attribute, uint8_t kind) {
  if (col < 0 || row < 0 || col >= kConsoleCols || row >= kConsoleRows || ch == 0) return false;
  int i = row * kConsoleCols + col;
  s.chars[i] = ch;
  s.attrs[i] = attribute;
  if (kind && s.kinds[i] != kActiveFrameKind) s.kinds[i] = kind;
  return true;
}

// The cursor calls of the session's thread.
void SetScreenCursor(DynVMSession* vm, int row, int col);  // gt_SetPos
void SetCursor(DynVMSession* vm, int row, int col);        // gtSetPos
void GetCursor(DynVMSession* vm, int* row, int* col);      // gtGetPos

// Output primitives (the session's thread).
void WriteCells(DynVMSession* vm, int col, int row, uint8_t attribute, const char* text, size_t length,
                uint8_t first, uint8_t middle, uint8_t last);
void WriteAtCursor(DynVMSession* vm, const char* text, size_t length, uint8_t first, uint8_t middle, uint8_t last);
void WriteAt(DynVMSession* vm, int row, int col, const char* text, size_t length, uint8_t first, uint8_t middle,
             uint8_t last);
void WriteCon(DynVMSession* vm, const char* text, size_t length);  // the teletype
void Scroll(DynVMSession* vm, int top, int left, int bottom, int right, int rowsUp, int colsLeft);

// Colour strings.
int SetColorString(DynVMSession* vm, const char* text);
// The table as a colour string (at most 63 characters).
std::string GetColorString(DynVMSession* vm);
uint16_t ColorToN(const char* text);

// A colour string set for one write and put back afterwards.
class ColourOverride {
 public:
  ColourOverride(DynVMSession* vm, const char* colour);
  ~ColourOverride();
  ColourOverride(const ColourOverride&) = delete;
  ColourOverride& operator=(const ColourOverride&) = delete;

 private:
  DynVMSession* vm_;
  bool active_;
  std::string saved_;
};

// The keyboard queue (any thread: under the queue's lock).
void InkeyPut(DynVMSession* vm, int32_t key);
void InkeyReset(DynVMSession* vm, bool newArray);
// The session's SET KEY list freed; its blocks given back unless the session is ending (they go
// with it).
void SetKeyExit(DynVMSession* vm, bool releaseGrips = true);

// A text parameter or an array parameter's element; null when missing.
const char* ParamText(DynVMSession* vm, int n, size_t* length = nullptr);
// A number as a double: integers, doubles, logicals 0/1, a one-character text its code; else 0.
double ParamDouble(DynVMSession* vm, int n);
// The parameter counts as numeric (integer, long, double, date, or a one-character text).
bool ParamNumeric(DynVMSession* vm, int n);

// The printer file of the session's SET values, written without changing the script's file error.
void PrinterWrite(DynVMSession* vm, const char* text, size_t length);
bool DeviceIsPrinter(DynVMSession* vm);

}  // namespace zorv::bridge
