// The grid control: a self-drawn read-only table that shows one page of records pulled through
// its data source's slots. This file holds its record, window, page of lines, columns, styles,
// drawing and the calls for outside hosts; its moves are in gridmove.cpp.
#include <cstring>

#include "bridge/kit/gridcore.h"

using namespace zorv::kit;
using namespace zorv::kit::grid;

namespace {

// The grid keeps a page of lines, each with a record number and one text buffer holding all its
// cells. Lines are filled from the data source through its slots, drawn from that copy into a back
// buffer, and reach the window when it paints, or at once for a single line. The slots are asked
// only while the grid is bound, so a host adds columns and sets the events before xsGridSetActive.
// While updateLock is set nothing is drawn; xsGridEndUpdate then recomputes the layout and draws
// once.
constexpr const char* kGridClass = "WinXGridClass";
constexpr int kRowHeight = 20;
constexpr int kScrollWidth = 16;

// At least one byte, so a grid without columns still has valid line buffers. The result changes
// whenever a column is added, and the buffers must then be resized to match.
size_t lineBufferSize(const xsGrid* g) {
  int width = g->columns ? g->columns->totalDataWidth : 0;
  return size_t(width > 0 ? width : 1);
}

int gridSize(xsControl* c) {
  xsGrid* g = of(c);
  // A parent's anchor layout stores the new size before sizing the window: the lines that fit
  // tell a change of height as well.
  const int fullLinesBefore = g->fullLines;
  bool heightChanged = followClientSize(c).y != 0;
  geometry(g);
  heightChanged = heightChanged || g->fullLines != fullLinesBefore;
  placeScroll(g);
  if (heightChanged && g->bound && g->currentLine > g->fullLines) {
    xsGridLine& from = line(g, g->currentLine);
    xsGridLine& to = line(g, g->fullLines);
    // The text is copied and the pointer left alone, so each line keeps a buffer of its own.
    std::memcpy(to.text, from.text, lineBufferSize(g));
    to.record = from.record;
    if (&from != &to) clearLine(g, g->currentLine);
    g->currentLine = g->fullLines;
  }
  if (heightChanged && g->bound) {
    // The other lines are read again around the current one: none may keep a record it no
    // longer shows in its place.
    xsGridRefresh(c);
    return 1;
  }
  // Under a lock both steps are left to xsGridEndUpdate.
  if (!c->updateLock) {
    fitColumns(g);
    xsGridDraw(c);
  }
  return 1;
}

// Serves both gaining and losing focus, because the current cell's brush and text colour depend on
// it.
int gridFocus(xsControl* c) {
  xsGridDraw(c);
  return 1;
}

int gridPaint(xsControl* c, HDC dc) {
  xsBackBufferPaint(c, dc);
  updateScrollVisible(of(c));
  return 1;
}

// The cells of one line, in the line's rectangle; `style` is kept from cell to cell.
void drawCells(xsGrid* g, HDC dc, int n, int& style) {
  const xsGridLine& ln = line(g, n);
  const xsGridScheme* scheme = g->scheme;
  const xsCellStyles* styles = g->cellStyles;
  for (int j = 1; j <= g->columns->count; ++j) {
    const xsColumn* col = g->columns->columns[j - 1];
    if (g->OnCellStyle) style = g->OnCellStyle(&g->ctl, g->ctl.ownerObject, ln.record, j);
    // A style number out of range falls back to style 0, which exists because xsGridInit adds one
    // style to every grid.
    const xsCellStyle* cell = styles->styles[style >= 0 && style < styles->count ? style : 0];
    // A font set for the whole grid overrides the fonts of the cell styles; the callers have
    // already selected it.
    if (!g->font) SelectObject(dc, cell->font);
    COLORREF color = cell->color1;
    // The current cell gets its own background, and color2 or color3 for its text depending on
    // focus. The box starts one pixel inside so that the column line on its left stays visible.
    if (n == g->currentLine && j == g->currentColumn) {
      RECT face{col->left + 1, ln.top, col->right, ln.bottom};
      FillRect(dc, &face, g->ctl.focused ? scheme->currentFocusedBrush : scheme->currentUnfocusedBrush);
      color = g->ctl.focused ? cell->color2 : cell->color3;
    }
    SetTextColor(dc, color);
    RECT r{col->left + 2, ln.top, col->right - 2, ln.bottom};
    const char* text = ln.text + col->dataOffset;
    // The length is capped at the column's width, because the next column's text follows in the
    // same buffer.
    DrawText(dc, text, int(strnlen(text, size_t(col->dataWidth > 0 ? col->dataWidth : 0))), &r, scheme->textFormat);
  }
}

void columnLines(xsGrid* g, HDC dc, int top, int bottom) {
  const int count = g->columns->count;
  // The line at the right of the last column is drawn only while the scroll bar is shown.
  const bool lastToo = scrollShown(g);
  for (int j = 0; j < count; ++j) {
    if (j == count - 1 && !lastToo) break;
    MoveToEx(dc, g->columns->columns[j]->right, top, nullptr);
    LineTo(dc, g->columns->columns[j]->right, bottom);
  }
}

// Counts up to the first empty line, so it relies on the filled lines standing together at the top
// of the page.
int countFilled(xsGrid* g) {
  int filled = 0;
  while (filled < g->lineCount && g->lines[filled].record > 0) ++filled;
  return filled;
}

void setLineTop(xsGrid* g, int n) {
  xsGridLine& ln = line(g, n);
  ln.top = headerHeight(g) + (n - 1) * g->rowHeight;
  ln.bottom = ln.top + g->rowHeight;
}

}  // namespace

namespace zorv::kit::grid {

// These wrappers give 0 when the grid is not bound or the slot is empty. Callers therefore treat a
// record number of 0 as no record.
int recNo(xsGrid* g) { return g->bound && g->RecNo ? g->RecNo(&g->ctl, g->ctl.ownerObject) : 0; }
int skip(xsGrid* g, int n) { return g->bound && g->Skip ? g->Skip(&g->ctl, g->ctl.ownerObject, n) : 0; }
int goTop(xsGrid* g) { return g->bound && g->GoTop ? g->GoTop(&g->ctl, g->ctl.ownerObject) : 0; }
int goBottom(xsGrid* g) { return g->bound && g->GoBottom ? g->GoBottom(&g->ctl, g->ctl.ownerObject) : 0; }
int goTo(xsGrid* g, int record) { return g->bound && g->GoTo ? g->GoTo(&g->ctl, g->ctl.ownerObject, record) : 0; }
int recCount(xsGrid* g) { return g->bound && g->RecCount ? g->RecCount(&g->ctl, g->ctl.ownerObject) : 0; }

int headerHeight(const xsGrid* g) { return g->columns && g->columns->headerVisible ? g->columns->headerHeight : 0; }

// The page holds one line more than fits in full, and that extra line does not count here: with 11
// filled and 10 full lines the answer is 10.
int lastShownLine(const xsGrid* g) { return g->filledLines < g->fullLines ? g->filledLines : g->fullLines; }

void geometry(xsGrid* g) {
  int full = (g->ctl.height - headerHeight(g)) / g->rowHeight;
  if (full < 1) full = 1;
  g->fullLines = full;
  g->lineCount = full + 1;
  if (g->lineCount <= g->allocatedLines) return;
  // The array only grows. Lines beyond lineCount stay allocated after the grid shrinks, which is
  // why clearing, resizing and freeing the buffers go by allocatedLines.
  g->lines = static_cast<xsGridLine*>(reallocate(g->lines, size_t(g->allocatedLines) * sizeof(xsGridLine),
                                                 size_t(g->lineCount) * sizeof(xsGridLine)));
  for (int i = g->allocatedLines; i < g->lineCount; ++i) {
    g->lines[i].top = (i + 1) * g->rowHeight;
    g->lines[i].bottom = g->lines[i].top + g->rowHeight;
    g->lines[i].text = static_cast<char*>(allocate(lineBufferSize(g)));
  }
  g->allocatedLines = g->lineCount;
}

// Record 0 is what marks a line as empty; drawing and counting test the record, not the text.
void clearLine(xsGrid* g, int n) {
  xsGridLine& ln = line(g, n);
  std::memset(ln.text, 0, lineBufferSize(g));
  ln.record = 0;
}

void clearAll(xsGrid* g) {
  // Lines past lineCount are cleared too, so a page that grows later does not bring back old
  // records.
  for (int n = 1; n <= g->allocatedLines; ++n) clearLine(g, n);
}

// Reads whatever record the data source stands on, so the caller must move the source there first.
// Without a record the line is left empty.
void fillLine(xsGrid* g, int n) {
  xsGridLine& ln = line(g, n);
  const int record = recNo(g);
  std::memset(ln.text, 0, lineBufferSize(g));
  ln.record = record > 0 ? record : 0;
  if (record <= 0 || !g->CellText) return;
  for (int j = 1; j <= g->columns->count; ++j) {
    const xsColumn* col = g->columns->columns[j - 1];
    // A column without width has no room even for the terminator.
    if (col->dataWidth < 1) continue;
    // For a column of width 20 at offset 30 the source may write 19 characters, and the terminator
    // goes to offset 49. It is set after the call, so the cell ends there whatever the source
    // wrote.
    g->CellText(&g->ctl, g->ctl.ownerObject, record, j, ln.text + col->dataOffset, col->dataWidth - 1);
    ln.text[col->dataOffset + col->dataWidth - 1] = 0;
  }
}

// Rotates the line structures together with their text pointers, so the first line's buffer is
// reused for the last and nothing is allocated. The old top and bottom values travel along, so
// setLineTop must run before a line is drawn.
void shiftUp(xsGrid* g) {
  xsGridLine first = g->lines[0];
  std::memmove(g->lines, g->lines + 1, size_t(g->lineCount - 1) * sizeof(xsGridLine));
  g->lines[g->lineCount - 1] = first;
  clearLine(g, g->lineCount);
}

void shiftDown(xsGrid* g) {
  xsGridLine last = g->lines[g->lineCount - 1];
  std::memmove(g->lines + 1, g->lines, size_t(g->lineCount - 1) * sizeof(xsGridLine));
  g->lines[0] = last;
  clearLine(g, 1);
}

void setScrollMax(xsGrid* g) {
  // An unbound grid gets the range 1 to 1, as there are no records to count.
  if (g->scroll) xsScrollSetRange(g->scroll, 1, g->bound ? recCount(g) : 1);
}

void updateScrollPosition(xsGrid* g) {
  if (g->scroll) scrollMoveTo(g->scroll, currentRecord(g));
}

bool scrollShown(xsGrid* g) { return g->scroll && g->scroll->ctl.hwnd && g->scroll->ctl.visible; }

void updateScrollVisible(xsGrid* g) {
  if (!g->scroll || !g->scroll->ctl.hwnd) return;
  // The bar is needed only when the records outnumber the full lines; the partly visible line does
  // not count as room.
  const int show = g->bound && recCount(g) > g->fullLines ? 1 : 0;
  // This runs on every paint, so an unchanged state returns before ShowWindow.
  if (show == g->scroll->ctl.visible) return;
  g->scroll->ctl.visible = show;
  ShowWindow(g->scroll->ctl.hwnd, show ? SW_SHOW : SW_HIDE);
}

void placeScroll(xsGrid* g) {
  if (!g->scroll) return;
  const int top = headerHeight(g);
  // One page step of the bar equals the full lines, so geometry must have run first.
  g->scroll->pageStep = g->fullLines;
  g->scroll->ctl.x = g->ctl.width - kScrollWidth;
  g->scroll->ctl.y = top;
  if (g->scroll->ctl.hwnd)
    MoveWindow(g->scroll->ctl.hwnd, g->ctl.width - kScrollWidth, top, kScrollWidth, g->ctl.height - top, TRUE);
}

// The columns give up 16 pixels while the bar is shown, so its visibility has to be settled before
// this is called.
void fitColumns(xsGrid* g) { xsColumnsFit(g->columns, g->ctl.width, 1, scrollShown(g) ? kScrollWidth : 0); }

// Redraws one line in the back buffer and, if asked, copies just that strip to the window without
// waiting for a paint message.
void drawLine(xsGrid* g, int n, bool toWindow) {
  xsControl* c = &g->ctl;
  if (c->updateLock || !c->backBuffer || !c->backBuffer->memoryDc || n < 1 || n > g->lineCount) return;
  HDC dc = c->backBuffer->memoryDc;
  const xsGridScheme* scheme = g->scheme;
  setLineTop(g, n);
  const xsGridLine& ln = line(g, n);
  HGDIOBJ oldPen = SelectObject(dc, scheme->linePen);
  HGDIOBJ oldFont = SelectObject(dc, g->font ? g->font : scheme->font);
  SetBkMode(dc, TRANSPARENT);
  RECT area{0, ln.top, c->width, ln.bottom};
  FillRect(dc, &area, scheme->backgroundBrush);
  int style = 0;
  if (ln.record > 0) drawCells(g, dc, n, style);
  columnLines(g, dc, ln.top, ln.bottom);
  MoveToEx(dc, 0, ln.top, nullptr);
  LineTo(dc, c->width, ln.top);
  // Filling the line's background also covered the border at both sides, so the border is drawn
  // again.
  RECT all{0, 0, c->width, c->height};
  xsDrawBorder(dc, &all, c->borderSides);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  // This line may just have been filled or emptied, so the count is taken anew.
  g->filledLines = countFilled(g);
  if (!c->hwnd || !toWindow) return;
  HDC window = GetDC(c->hwnd);
  // The extra pixel row takes in the rule at the top of the next line.
  BitBlt(window, 0, ln.top, c->width, g->rowHeight + 1, dc, 0, ln.top, SRCCOPY);
  ReleaseDC(c->hwnd, window);
}

// Moves the picture below the header by one row: up for a negative direction, otherwise down. This
// spares redrawing the lines that only change place. The row that becomes free still shows its old
// pixels until its line is drawn.
void scrollImage(xsGrid* g, int direction) {
  xsControl* c = &g->ctl;
  if (c->updateLock || !c->backBuffer || !c->backBuffer->memoryDc) return;
  HDC dc = c->backBuffer->memoryDc;
  const int header = headerHeight(g);
  const int height = c->height - header - g->rowHeight;
  if (height <= 0) return;
  if (direction < 0) BitBlt(dc, 0, header, c->width, height, dc, 0, header + g->rowHeight, SRCCOPY);
  else BitBlt(dc, 0, header + g->rowHeight, c->width, height, dc, 0, header, SRCCOPY);
  if (c->hwnd) InvalidateRect(c->hwnd, nullptr, FALSE);
}

}  // namespace zorv::kit::grid

namespace zorv::kit {

bool gridStartup() {
  // There is one scheme for all grids, and each grid only points at it. The colours are COLORREF
  // values with blue in the high byte, so 0xD1AF89 is red 0x89, green 0xAF, blue 0xD1.
  xsGridScheme& s = resources().grid;
  s.frame = 0xD1AF89;
  s.background = 0xFFFFFF;
  s.headerBackground = 0xFFC7A8;
  s.headerText = 0x000000;
  s.currentFocused = 0x850000;
  s.currentUnfocused = 0x747069;
  s.cellText = 0x000000;
  s.lines = 0xD1AF89;
  s.framePen = CreatePen(PS_SOLID, 1, s.frame);
  s.linePen = CreatePen(PS_SOLID, 1, s.lines);
  s.backgroundBrush = CreateSolidBrush(s.background);
  s.headerBrush = CreateSolidBrush(s.headerBackground);
  s.currentFocusedBrush = CreateSolidBrush(s.currentFocused);
  s.currentUnfocusedBrush = CreateSolidBrush(s.currentUnfocused);
  s.font = CreateFont(14, 5, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  s.textFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
  // Windows sends double-click messages only to classes with CS_DBLCLKS, and the leftDoubleClick
  // slot depends on them.
  return registerKitClass(kGridClass, CS_OWNDC | CS_DBLCLKS, controlWndProc, 0, LoadCursor(0, IDC_ARROW));
}

void gridShutdown() {
  xsGridScheme& s = resources().grid;
  for (HGDIOBJ object : {s.framePen, s.linePen, s.backgroundBrush, s.headerBrush, s.currentFocusedBrush,
                         s.currentUnfocusedBrush, s.font})
    if (object) DeleteObject(object);
  // Resetting the scheme drops the deleted handles, so a second shutdown finds nothing to delete.
  s = xsGridScheme{};
  UnregisterClass(kGridClass, 0);
}

}  // namespace zorv::kit

// Builds the record and its slots but no window; that is left to xsGridCreate.
XSKIT_API xsControl* xsGridInit(xsControl* parent, const char* name, int scroll) {
  auto* g = make<xsGrid>();
  xsControl* c = &g->ctl;
  c->kind = XS_KIND_GRID;
  c->tabStop = 1;
  c->visible = 1;
  c->enabled = 1;
  c->borderSides = XS_BORDER_ALL;
  c->anchor = 3;
  c->name = copyText(name ? name : "");
  g->rowHeight = kRowHeight;
  g->currentLine = 1;
  g->currentColumn = 1;
  g->redrawToWindow = 1;
  g->scrollFlag = scroll ? 1 : 0;
  g->columns = xsColumnsCreate();
  // Two numbers: the direction first, then the column, as xsGridSetObyInfo writes them and the
  // header drawing reads them.
  g->sortMark = static_cast<int32_t*>(allocate(2 * sizeof(int32_t)));
  c->backBuffer = make<xsBackBuffer>();
  // Without the scroll flag the pointer stays null, and the functions that use the bar test for
  // that.
  if (scroll) {
    g->scroll = make<xsScroll>();
    g->scroll->vertical = 1;
    g->scroll->notify = scrollNotify;
  }
  g->scheme = &resources().grid;
  g->cellStyles = xsCellStylesCreate();
  // This is style 0, the one drawCells falls back to, so the list must never be without it.
  xsCellStylesAdd(g->cellStyles, "MS Sans Serif", 5, 14, 0, 0x000000, 0xFFFFFF, 0xFFFFFF);
  c->keyDown = keyHandler;
  c->wheel = keyHandler;
  c->leftDown = leftDown;
  c->leftUp = leftUp;
  c->mouseMove = mouseMove;
  c->leftDoubleClick = doubleClick;
  c->setFocus = gridFocus;
  c->killFocus = gridFocus;
  c->size = gridSize;
  c->paint = gridPaint;
  c->destroy = xsGridDestroy;
  c->create = xsGridCreate;
  joinParent(c, parent);
  return c;
}

XSKIT_API int xsGridCreate(xsControl* c) {
  if (!c) return 0;
  // A second call finds the window in place and reports success without making another.
  if (c->hwnd && IsWindow(c->hwnd)) return 1;
  if (!createControlWindow(c, WS_EX_CONTROLPARENT | WS_EX_NOPARENTNOTIFY, kGridClass,
                           WS_CLIPCHILDREN | WS_TABSTOP))
    return 0;
  // The order matters: gridSize at the end places the scroll bar's window and draws into the back
  // buffer, so both are made before it.
  makeBackBuffer(c);
  if (xsScroll* scroll = of(c)->scroll) xsScrollCreate(scroll, c);
  gridSize(c);
  return 1;
}

XSKIT_API xsControl* xsGridMake(xsControl* parent, int x, int y, int width, int height, int visible, const char* name,
                                int scroll) {
  xsControl* c = xsGridInit(parent, name, scroll);
  placeControl(c, x, y, width, height, visible);
  xsGridCreate(c);
  return c;
}

XSKIT_API int xsGridDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  xsGrid* g = of(*address);
  // The host's data is freed first, while the grid is still whole. After gridClose the slot and
  // the object are both null, so this call is skipped.
  if (g->Destroy && g->ctl.ownerObject) g->Destroy(g->ctl.ownerObject);
  // Every allocated line owns a text buffer, including those beyond the present page, and the
  // buffers go before the array that holds their pointers.
  for (int i = 0; i < g->allocatedLines; ++i) release(g->lines[i].text);
  release(g->lines);
  xsColumnsFree(g->columns);
  if (g->ctl.backBuffer) {
    xsBackBufferFree(g->ctl.backBuffer);
    release(g->ctl.backBuffer);
  }
  if (g->scroll) {
    xsScrollDestroy(g->scroll);
    release(g->scroll);
  }
  xsCellStylesFree(g->cellStyles);
  release(g->sortMark);
  release(g);
  *address = nullptr;
  return 1;
}

XSKIT_API int xsGridBeginUpdate(xsControl* c) {
  if (!c) return 0;
  // The lock is a flag, not a counter: after nested calls the first xsGridEndUpdate releases it.
  c->updateLock = 1;
  return 1;
}

XSKIT_API int xsGridEndUpdate(xsControl* c) {
  if (!c) return 0;
  xsGrid* g = of(c);
  c->updateLock = 0;
  // Each step uses the one before: the number of full lines decides whether the bar shows, and the
  // bar decides how much width the columns get.
  geometry(g);
  placeScroll(g);
  updateScrollVisible(g);
  fitColumns(g);
  xsGridDraw(c);
  return 1;
}

XSKIT_API int xsGridAddColumn(xsControl* c, int kind, int dataWidth, int pixelWidth, const char* title1,
                              const char* title2, const char* title3) {
  if (!c) return 0;
  xsGrid* g = of(c);
  // The size must be taken before the column is added, because reallocate needs the old size as
  // well as the new one.
  const size_t oldSize = lineBufferSize(g);
  int count = xsColumnsAdd(g->columns, kind, dataWidth, pixelWidth, title1, title2, title3);
  for (int i = 0; i < g->allocatedLines; ++i)
    g->lines[i].text = static_cast<char*>(reallocate(g->lines[i].text, oldSize, lineBufferSize(g)));
  if (!c->updateLock) {
    geometry(g);
    fitColumns(g);
  }
  return count;
}

XSKIT_API int xsGridSetActive(xsControl* c, int active) {
  if (!c) return 0;
  xsGrid* g = of(c);
  // Any non-zero value becomes 1, so the comparison with `bound` is reliable and a repeated call
  // does not reload the page.
  active = active ? 1 : 0;
  if (g->bound == active) return 1;
  // Set before the refresh, since the slot wrappers answer 0 for a grid that is not bound.
  g->bound = active;
  if (g->allocatedLines) clearAll(g);
  if (active) {
    g->currentLine = 1;
    xsGridRefresh(c);
  } else {
    setScrollMax(g);
    xsGridDraw(c);
  }
  return 1;
}

XSKIT_API int xsGridSetObyInfo(xsControl* c, int column, int direction) {
  if (!c) return 0;
  xsGrid* g = of(c);
  if (g->sortMark[0] == direction && g->sortMark[1] == column) return 1;
  g->sortMark[0] = direction;
  g->sortMark[1] = column;
  xsGridDraw(c);
  return 1;
}

XSKIT_API int xsGridAddCellStyle(xsControl* c, int, const char* face, int width, int height, int flags,
                                 COLORREF color1, COLORREF color2, COLORREF color3) {
  if (!c) return 0;
  return xsCellStylesAdd(of(c)->cellStyles, face, width, height, flags, color1, color2, color3);
}

XSKIT_API int xsGridSetStyle(xsControl*, int) { return 1; }

XSKIT_API int xsGridDraw(xsControl* c) {
  if (!c || c->updateLock || !c->backBuffer || !c->backBuffer->memoryDc) return 0;
  xsGrid* g = of(c);
  // Covers a grid that is drawn before its first sizing, when there is no page of lines yet.
  if (!g->lines) geometry(g);
  HDC dc = c->backBuffer->memoryDc;
  const xsGridScheme* scheme = g->scheme;
  HGDIOBJ oldPen = SelectObject(dc, scheme->framePen);
  HGDIOBJ oldBrush = SelectObject(dc, scheme->backgroundBrush);
  HGDIOBJ oldFont = SelectObject(dc, g->font ? g->font : scheme->font);
  RECT all{0, 0, c->width, c->height};
  FillRect(dc, &all, scheme->backgroundBrush);
  const int header = headerHeight(g);
  if (header)
    xsColumnsDrawHeader(g->columns, dc, &all, scheme->headerBrush, scheme->headerText, g->sortMark[1],
                        g->sortMark[0], scheme->framePen);
  SelectObject(dc, scheme->linePen);
  SetTextColor(dc, scheme->cellText);
  SetBkMode(dc, TRANSPARENT);
  int filled = 0, style = 0;
  for (int n = 1; n <= g->lineCount; ++n) {
    // Filled lines stand together at the top, so the first empty one ends the page.
    if (line(g, n).record <= 0) break;
    ++filled;
    setLineTop(g, n);
    drawCells(g, dc, n, style);
  }
  g->filledLines = filled;
  columnLines(g, dc, 0, c->height);
  // The rules are drawn for all lines, empty ones too, so a grid without records still shows its
  // rows.
  for (int n = 1; n <= g->lineCount; ++n) {
    const int y = header + (n - 1) * g->rowHeight;
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, c->width, y);
  }
  xsDrawBorder(dc, &all, c->borderSides);
  // The pens, brushes and fonts are shared or belong to others, so the old objects go back into
  // the device context.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  updateScrollVisible(g);
  // No erase is requested, because painting copies the finished back buffer. With redrawToWindow
  // off only the buffer changes.
  if (g->redrawToWindow && c->hwnd) InvalidateRect(c->hwnd, nullptr, FALSE);
  return 1;
}

XSKIT_API int gridSetObject(xsControl* c, void* object) {
  if (!c) return 0;
  // The grid hands this pointer back with every slot call and frees it only through the Destroy
  // slot.
  c->ownerObject = object;
  return 1;
}

XSKIT_API int gridSetEvents(xsControl* c, xsGridQuery recNo, xsGridMove skip, xsGridCellText cellText,
                            xsGridQuery bof, xsGridQuery eof, xsGridQuery goBottom, xsGridMove goTo, xsGridQuery goTop,
                            xsGridQuery recCount, xsGridFreeData destroy) {
  if (!c) return 0;
  xsGrid* g = of(c);
  // All ten slots are replaced together. A null one is allowed for the moves and counts, whose
  // wrappers then answer 0, and for the cell text, which fillLine tests.
  g->RecNo = recNo;
  g->Skip = skip;
  g->CellText = cellText;
  g->Bof = bof;
  g->Eof = eof;
  g->GoBottom = goBottom;
  g->GoTo = goTo;
  g->GoTop = goTop;
  g->RecCount = recCount;
  g->Destroy = destroy;
  return 1;
}

// Cuts the grid off from its host without calling Destroy, so the object stays the host's to free.
// The record and window live on until xsGridDestroy.
XSKIT_API int gridClose(xsControl* c) {
  if (!c) return 0;
  xsGrid* g = of(c);
  g->CellText = nullptr;
  g->Skip = g->GoTo = nullptr;
  g->GoTop = g->GoBottom = g->RecNo = g->Eof = g->Bof = g->RecCount = nullptr;
  g->Destroy = nullptr;
  g->OnCellStyle = nullptr;
  c->ownerObject = nullptr;
  // The window is hidden, not minimised: a child window has nowhere to be minimised to.
  c->visible = 0;
  if (c->hwnd) ShowWindow(c->hwnd, SW_HIDE);
  return 1;
}

XSKIT_API int xsVbString2CString(const char* source, char* target, int size) {
  if (!target || size < 1) return 0;
  int length = 0;
  // A Visual Basic string keeps its length in bytes in the four bytes before the text. A null
  // source counts as an empty string.
  if (source) std::memcpy(&length, source - sizeof(int32_t), sizeof(int32_t));
  // One byte is kept for the terminator: a length of 12 with a target of 10 copies 9 bytes and
  // writes the zero at index 9.
  int n = length < size - 1 ? length : size - 1;
  if (n < 0) n = 0;
  if (n) std::memcpy(target, source, size_t(n));
  target[n] = 0;
  return 1;
}
