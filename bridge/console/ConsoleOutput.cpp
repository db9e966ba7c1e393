// Output into the planes: runs of cells, the teletype behind the print statements, region scrolling,
// the output functions of scripts and the alternate, extra and printer files.
#include <algorithm>
#include <cstring>

#include "bridge/console/Console.h"
#include "bridge/console/Renderer.h"
#include "bridge/console/VmCall.h"

namespace zorv::bridge {
namespace {

// Turns the text of scripts and the VM into cells of the console's planes and copies print
// statements to files and the printer. Positioned text is cut at the right edge, while WriteCon
// wraps and scrolls; both reach the planes through WriteCells. A write moves the screen cursor,
// and GetCursor later carries that position into the logical cursor, so consecutive writes join
// up. The planes are changed under the screen's lock, and the colour is taken from the console at
// the time of the write.
constexpr size_t kTeletypeRun = 512;

// One run of cells on a row; cells past the right edge are cut on every row.
template <class KindOf>
void PutRun(BlueScreen& s, int col, int row, uint8_t attribute, const char* text, size_t length, KindOf kindOf) {
  // Held for the whole run, so nobody who takes the same lock finds it half written.
  std::lock_guard lock(s.lock);
  for (size_t i = 0; i < length; ++i) {
    long c = long(col) + long(i);
    if (c >= kConsoleCols) break;
    PutCellLocked(s, row, int(c), uint8_t(text[i]), attribute, kindOf(i));
  }
}

// A handle of -1 means no file is open. The file error is saved and put back, so echoing output
// doesn't change the error a script reads after its own file work.
void WriteFile(int32_t handle, const char* text, size_t length) {
  if (handle == -1 || !length) return;
  int saved = fsError();
  fsWriteLarge(handle, text, length);
  fsSetError(saved);
}

// The number is cut to a byte before the zero test, so a missing parameter and 256 both give
// kPlainKind, while 258 gives 2.
uint8_t KindParam(DynVMSession* vm, int n) {
  uint8_t kind = uint8_t(int64_t(ParamDouble(vm, n)));
  return kind ? kind : kPlainKind;
}

// The parameter as text as the VM writes it.
struct ItemText {
  const char* text = "";
  size_t length = 0;
  explicit ItemText(DynVMSession* vm, int n) {
    VMItem* item = ParamItem(vm, n);
    int freeReq = 0;
    char* t = itemString(vm, item, &length, &freeReq);
    if (t) text = t;
    // Here text points into this object's own string, so an ItemText must outlive the write that
    // uses it and should not be copied.
    if (freeReq) owned.assign(text, length), text = owned.data();
  }
  std::string owned;
};

void PutsAtCursor(DynVMSession* vm, const char* text, size_t length) {
  WriteAtCursor(vm, text, length, kPlainKind, kPlainKind, kPlainKind);
}

// The writer of DEVOUT: the screen, or the printer when the device is the printer.
void DevOutText(DynVMSession* vm, const char* text, size_t length) {
  if (!DeviceIsPrinter(vm)) {
    PutsAtCursor(vm, text, length);
    return;
  }
  PrinterWrite(vm, text, length);
  // WriteCon and the cursor know nothing of the printer, so the column is counted here for devMove
  // to work out its next move. It is a 16-bit count and wraps.
  if (BlueConsole* c = ConsoleOf(vm)) c->printerCol = uint16_t(c->printerCol + length);
}

// Every active output: console, alternate file, extra file, printer.
void ConOutAll(DynVMSession* vm, const char* text, size_t length) {
  // Without SET values only the console is written. The extra file has no switch of its own: its
  // handle alone decides, since WriteFile skips -1.
  VMSets* sets = vm->sets;
  if (!sets || sets->console) WriteCon(vm, text, length);
  if (!sets) return;
  if (sets->alternate) WriteFile(sets->alternateHandle, text, length);
  WriteFile(sets->extraHandle, text, length);
  if (sets->printer && sets->printerHandle != -1) {
    PrinterWrite(vm, text, length);
    if (BlueConsole* c = ConsoleOf(vm)) c->printerCol = uint16_t(c->printerCol + length);
  }
}

using Writer = void (*)(DynVMSession*, const char*, size_t);

void ConItemOut(DynVMSession* vm, int n, Writer writer) {
  VMItem* item = ParamItem(vm, n);
  // The print statements write logicals as .T. or .F.; for DEVOUT they go through the VM's own
  // text conversion instead. The writer's address tells the two cases apart.
  if (writer != DevOutText && item && itemType(item) == VM_IT_LOGICAL) {
    writer(vm, itemGetL(item) ? ".T." : ".F.", 3);
    return;
  }
  ItemText t(vm, n);
  if (t.length) writer(vm, t.text, t.length);
}

// DISPOUT and GRIDDISPOUT: at the cursor; with a colour text the logical column follows the text.
void DispOut(DynVMSession* vm, uint8_t first, uint8_t middle, uint8_t last) {
  int count = vmParamCount(vm);
  if (const char* colour = xsParC(vm, 2); colour && count >= 2) {
    // Must stay alive across the write, because WriteAtCursor asks the console for its colour
    // while it runs.
    ColourOverride use(vm, colour);
    ItemText t(vm, 1);
    WriteAtCursor(vm, t.text, t.length, first, middle, last);
    // WriteAtCursor moves only the screen cursor, so the logical column is advanced here. From
    // column 10, five characters bring it to 15. The count stops at a zero byte, unlike the number
    // of cells written.
    if (BlueConsole* c = ConsoleOf(vm); c && t.length) c->cursorCol = int16_t(c->cursorCol + strnlen(t.text, t.length));
  } else if (count >= 1) {
    ItemText t(vm, 1);
    WriteAtCursor(vm, t.text, t.length, first, middle, last);
  }
}

// DISPOUTAT and its kin: at (row, col) from the first two parameters; the cursor stays.
void DispOutAt(DynVMSession* vm, uint8_t first, uint8_t middle, uint8_t last) {
  int row = xsParNI(vm, 1), col = xsParNI(vm, 2);
  if (const char* colour = xsParC(vm, 4)) {
    ColourOverride use(vm, colour);
    ItemText t(vm, 3);
    WriteAt(vm, row, col, t.text, t.length, first, middle, last);
  } else if (vmParamCount(vm) >= 3) {
    ItemText t(vm, 3);
    WriteAt(vm, row, col, t.text, t.length, first, middle, last);
  }
}

}  // namespace

void WriteCells(DynVMSession* vm, int col, int row, uint8_t attribute, const char* text, size_t length,
                uint8_t first, uint8_t middle, uint8_t last) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c || !text || !length) return;
  // The last cell is tested first: a run of one cell gets the last kind, and a run of three gets
  // first, middle, last.
  PutRun(*c->screen, col, row, attribute, text, length,
         [&](size_t i) { return i + 1 == length ? last : i == 0 ? first : middle; });
}

void WriteAtCursor(DynVMSession* vm, const char* text, size_t length, uint8_t first, uint8_t middle, uint8_t last) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  int r = 0, col = 0;
  GetCursor(vm, &r, &col);
  // A console with no width set (cols below 1) skips the bounds test and the cut; PutRun still
  // stops at kConsoleCols.
  if (c->cols < 1 || (col >= 0 && col < c->cols && r >= 0 && r < c->rows)) {
    size_t n = length;
    // With 80 columns, five characters at column 78 are cut to two. The kinds are dealt out after
    // the cut, so the last visible cell still gets the closing kind.
    if (c->cols >= 1) n = std::min(n, size_t(c->cols - col));
    WriteCells(vm, col, r, c->attribute(), text, n, first, middle, last);
  }
  // Advances by the full length, even when the text was cut or not shown: five characters from
  // column -3 write nothing but leave the cursor at column 2. A target outside the planes is
  // ignored by SetScreenCursor, and the cursor stays where it was.
  SetScreenCursor(vm, r, int(col + long(length)));
}

void WriteAt(DynVMSession* vm, int row, int col, const char* text, size_t length, uint8_t first, uint8_t middle,
             uint8_t last) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  if (c->cols < 1 || (col >= 0 && col < c->cols && row >= 0 && row < c->rows)) {
    size_t n = length;
    if (c->cols >= 1) n = std::min(n, size_t(c->cols - col));
    WriteCells(vm, col, row, c->attribute(), text, n, first, middle, last);
  }
  // The logical cursor is not touched here, but the next GetCursor takes over this position if the
  // logical cursor lies on the screen.
  SetScreenCursor(vm, row, int(col + long(length)));
}

// The teletype: a run of printable bytes is written where the run began; CR, LF, BS and a wrap
// end a run, and a row below the screen scrolls the whole screen up.
void WriteCon(DynVMSession* vm, const char* text, size_t length) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c || !text) return;
  const int maxRow = c->rows - 1, maxCol = c->cols - 1;
  int row = 0, col = 0;
  GetCursor(vm, &row, &col);
  // A cursor left below or to the right of the screen is pulled back to the edge. Negative
  // positions are kept and handled by the loop below.
  if (row > maxRow || col > maxCol) {
    row = std::min(row, maxRow);
    col = std::min(col, maxCol);
    SetCursor(vm, row, col);
  }
  char run[kTeletypeRun];
  size_t runLength = 0;
  int runRow = row, runCol = col;
  bool newline = false;
  // Writes the pending run before any scrolling, so that its cells move up with the rest. With 25
  // rows, a line feed on row 24 makes row 25; the screen then scrolls by one and row returns to
  // 24.
  auto flush = [&] {
    if (runLength && runRow >= 0)
      WriteCells(vm, runCol, runRow, c->attribute(), run, runLength, kPlainKind, kPlainKind, kPlainKind);
    runLength = 0;
    if (row > maxRow) {
      Scroll(vm, 0, 0, maxRow, maxCol, row - maxRow, 0);
      row = maxRow;
      col = 0;
    } else if (row < 0 && newline) {
      // Above the screen the row doesn't advance on a line feed, so the screen is scrolled by one
      // for it instead.
      Scroll(vm, 0, 0, maxRow, maxCol, 1, 0);
    }
    newline = false;
    SetScreenCursor(vm, row, col);
  };
  auto add = [&](char byte, int at) {
    // The start is noted with the first byte only, since row and col have moved on by the time the
    // run is flushed.
    if (!runLength) runRow = row, runCol = at;
    run[runLength++] = byte;
  };
  auto lineFeed = [&] {
    col = 0;
    if (row >= 0) ++row;
    newline = true;
  };
  for (size_t i = 0; i < length; ++i) {
    char byte = text[i];
    switch (byte) {
      case 7:
        // A bell is dropped without ending the run, so the bytes around it stay adjacent.
        break;
      case 8:
        if (col > 0) {
          // Only the position moves; the cell stepped onto keeps its character. At column 0 it
          // goes to the last column of the row above, and at the top left nothing happens.
          --col;
        } else if (maxCol > 0 && row > 0) {
          col = maxCol;
          --row;
        } else {
          break;
        }
        flush();
        break;
      case 10:
        lineFeed();
        flush();
        break;
      case 13:
        col = 0;
        // CR LF is taken as one step, which saves a flush in between. A lone CR returns to column
        // 0, and later text overwrites the row.
        if (i + 1 < length && text[i + 1] == 10) {
          ++i;
          lineFeed();
        }
        flush();
        break;
      default: {
        int at = col++;
        if (maxCol > 0 && col > maxCol) {
          // The byte is added before the line feed so that the run is noted on the old row. With
          // 80 columns, the byte at column 79 wraps at once, so a CR LF right after a full row
          // leaves an empty row.
          add(byte, at);
          lineFeed();
          flush();
        } else if (col <= 0) {
          // A byte left of the screen is not shown; it moves the output to column 0 of the next
          // row.
          lineFeed();
          flush();
        } else {
          add(byte, at);
          if (runLength == kTeletypeRun) flush();
        }
      }
    }
  }
  flush();
}

// Cells that receive no source cell become blanks of the current colour and kind 1, like a
// cleared region.
void Scroll(DynVMSession* vm, int top, int left, int bottom, int right, int rowsUp, int colsLeft) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  BlueScreen& s = *c->screen;
  const uint8_t attribute = c->attribute();
  const int width = right - left + 1;
  if (width <= 0 || bottom < top) return;
  const int shift = std::abs(colsLeft);
  // For columns 10 to 19 and colsLeft 3, readFrom is 13, writeTo 10 and readCount 7: 13 to 19 land
  // on 10 to 16, and 17 to 19 become blank. With -3, 10 to 16 land on 13 to 19. A shift of the
  // full width or more leaves nothing to copy.
  const int readFrom = colsLeft >= 0 ? left + colsLeft : left;
  const int writeTo = colsLeft >= 0 ? left : left - colsLeft;
  const int readCount = std::max(width - shift, 0);
  uint8_t chars[kConsoleCols], attrs[kConsoleCols], kinds[kConsoleCols];
  std::lock_guard lock(s.lock);
  auto visit = [&](int r) {
    int source = r + rowsUp;
    // A row moved straight up or down within the screen: each cell is the blank and then the
    // source cell, in one pass.
    if (rowsUp && !colsLeft && source >= top && source <= bottom && source >= 0 && source < kConsoleRows &&
        r >= 0 && r < kConsoleRows && left >= 0 && right < kConsoleCols) {
      for (int k = left; k <= right; ++k) {
        const int i = r * kConsoleCols + k, j = source * kConsoleCols + k;
        // A stored zero counts as an empty cell and arrives as a blank in the current colour.
        const uint8_t ch = s.chars[j];
        uint8_t kind = kPlainKind;
        if (ch) {
          s.chars[i] = ch, s.attrs[i] = s.attrs[j];
          if (s.kinds[j]) kind = s.kinds[j];
        } else {
          s.chars[i] = ' ', s.attrs[i] = attribute;
        }
        // A destination cell marked kActiveFrameKind keeps its mark; only its character and colour
        // change.
        if (s.kinds[i] != kActiveFrameKind) s.kinds[i] = kind;
      }
      return;
    }
    int n = 0;
    if ((rowsUp || colsLeft) && source >= top && source <= bottom && source >= 0 && source < kConsoleRows) {
      for (int k = 0; k < readCount && readFrom + k < kConsoleCols; ++k) {
        if (readFrom + k < 0) continue;
        int i = source * kConsoleCols + readFrom + k;
        // The source is copied out before the row is blanked, because in a purely sideways shift
        // source and destination are the same row.
        chars[n] = s.chars[i], attrs[n] = s.attrs[i], kinds[n] = s.kinds[i];
        ++n;
      }
    }
    for (int k = 0; k < width; ++k) PutCellLocked(s, r, left + k, ' ', attribute, kPlainKind);
    for (int k = 0; k < n; ++k) PutCellLocked(s, r, writeTo + k, chars[k], attrs[k], kinds[k]);
  };
  // Rows are visited so that a source is read before it is overwritten: moving up by one, row 0
  // takes row 1 before row 1 takes row 2. Moving down needs the opposite order.
  if (rowsUp >= 0)
    for (int r = top; r <= bottom; ++r) visit(r);
  else
    for (int r = bottom; r >= top; --r) visit(r);
}

}  // namespace zorv::bridge

using namespace zorv::bridge;

ZORV_CONSOLE_EXPORT int32_t gtRepChar(DynVMSession* vm, int32_t row, int32_t col, int32_t ch, uint32_t count) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return 0;
  // The count is cut to 16 bits, so 65536 writes nothing. Neither cursor moves.
  std::string run = std::string(size_t(uint16_t(count)), char(ch));
  PutRun(*c->screen, col, row, c->attribute(), run.data(), run.size(), [](size_t) { return kPlainKind; });
  return 0;
}

ZORV_CONSOLE_EXPORT int32_t gtScroll(DynVMSession* vm, int32_t top, int32_t left, int32_t bottom, int32_t right,
                                     int32_t rowsUp, int32_t colsLeft) {
  Scroll(vm, top, left, bottom, right, rowsUp, colsLeft);
  return 0;
}

ZORV_CONSOLE_EXPORT int32_t gtWriteCon(DynVMSession* vm, const char* text, uint32_t length) {
  WriteCon(vm, text, length);
  return 0;
}

ZORV_CONSOLE_EXPORT int32_t gtWriteAt(DynVMSession* vm, int32_t row, int32_t col, const char* text, uint32_t length) {
  WriteAt(vm, row, col, text, length, kPlainKind, kPlainKind, kPlainKind);
  return 0;
}

ZORV_CONSOLE_EXPORT int32_t gtPutsAtCursor(DynVMSession* vm, const char* text, uint32_t length) {
  WriteAtCursor(vm, text, length, kPlainKind, kPlainKind, kPlainKind);
  return 0;
}

// ---- VM-callable functions ----

ZORV_BRIDGE_EXPORT void DISPOUT(DynVMSession* vm) { DispOut(vm, KindParam(vm, 3), KindParam(vm, 4), KindParam(vm, 5)); }
// The fixed kinds mark the first, middle and last cell of the text, where DISPOUT takes them from
// its parameters.
ZORV_BRIDGE_EXPORT void GRIDDISPOUT(DynVMSession* vm) { DispOut(vm, 2, 3, 4); }

ZORV_BRIDGE_EXPORT void DISPOUTAT(DynVMSession* vm) {
  DispOutAt(vm, KindParam(vm, 5), KindParam(vm, 6), KindParam(vm, 7));
}

ZORV_BRIDGE_EXPORT void GRIDDISPOUTAT(DynVMSession* vm) {
  // A logical true counts as 1 and a missing parameter as 0. A one-character string counts as its
  // byte code, so even "0" selects 8, 9, 10.
  if (ParamDouble(vm, 5) != 0)
    DispOutAt(vm, 8, 9, 10);
  else
    DispOutAt(vm, 5, 6, 7);
}

ZORV_BRIDGE_EXPORT void GETERDISPOUTAT(DynVMSession* vm) { DispOutAt(vm, 2, 3, 4); }

ZORV_BRIDGE_EXPORT void DEVOUT(DynVMSession* vm) {
  int count = vmParamCount(vm);
  // The device is moved before the colour is looked at or anything is written, and only when both
  // coordinates are numeric. devMove drives the screen cursor or the printer, matching the choice
  // DevOutText makes.
  if (count >= 4 && ParamNumeric(vm, 3) && ParamNumeric(vm, 4))
    devMove(vm, int32_t(xsParNL(vm, 3)), int32_t(xsParNL(vm, 4)));
  if (const char* colour = xsParC(vm, 2); colour && count >= 2) {
    ColourOverride use(vm, colour);
    ConItemOut(vm, 1, DevOutText);
  } else if (count >= 1) {
    ConItemOut(vm, 1, DevOutText);
  }
}

ZORV_BRIDGE_EXPORT void QQOUT(DynVMSession* vm) {
  int count = vmParamCount(vm);
  for (int i = 1; i <= count; ++i) {
    // The separator goes to the same outputs as the items, so files and printer keep the same
    // spacing as the screen.
    if (i > 1) ConOutAll(vm, " ", 1);
    ConItemOut(vm, i, ConOutAll);
  }
}

ZORV_BRIDGE_EXPORT void QOUT(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  ConOutAll(vm, c ? c->newline : "\r\n", 2);
  VMSets* sets = vm->sets;
  if (c && sets && sets->printer && sets->printerHandle != -1) {
    ++c->printerRow;
    // ConOutAll has just counted the two newline bytes as columns, so the column is set afresh.
    // The margin blanks go straight to the printer and are already included in this value.
    c->printerCol = uint16_t(sets->margin);
    if (sets->margin > 0) {
      std::string blanks(size_t(sets->margin), ' ');
      PrinterWrite(vm, blanks.data(), blanks.size());
    }
  }
  QQOUT(vm);
}

ZORV_BRIDGE_EXPORT void CONSOLEREFRESH(DynVMSession* vm) {
  if (ConsoleOf(vm)) BlueRefresh(vm, 0);
}

// The VM's CLS statement: blanks in the current colour, both cursors at the top left.
ZORV_BRIDGE_EXPORT void CLS(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  // A scroll by zero rows and columns copies nothing and just blanks the region.
  Scroll(vm, 0, 0, c->rows - 1, c->cols - 1, 0, 0);
  gtSetPos(vm, 0, 0);
}

// SCROLL([nTop], [nLeft], [nBottom], [nRight], [nRowsUp], [nColsLeft]): a missing corner is the
// screen's, the region is cut to the screen, a reversed one is left alone; no shift clears it.
ZORV_BRIDGE_EXPORT void SCROLL(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  auto param = [vm](int n, int missing) { return ParamNumeric(vm, n) ? xsParNI(vm, n) : missing; };
  // On 25 rows, a top of -2 becomes 0 and a bottom of 30 becomes 24. A parameter that isn't
  // numeric counts as missing.
  const int top = std::max(param(1, 0), 0), left = std::max(param(2, 0), 0);
  const int bottom = std::min(param(3, c->rows - 1), c->rows - 1), right = std::min(param(4, c->cols - 1), c->cols - 1);
  if (top > bottom || left > right) return;
  Scroll(vm, top, left, bottom, right, param(5, 0), param(6, 0));
}
