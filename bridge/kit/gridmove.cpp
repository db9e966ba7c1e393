// The grid's moves through its data source: re-reading the page around the current record,
// re-anchoring, keys, the mouse (including column border drags) and the scroll container's
// actions. Every move leaves the data source on the grid's current record.
#include <algorithm>

#include "bridge/kit/gridcore.h"
#include "platform/ui/keys.h"

using namespace zorv::kit;
using namespace zorv::kit::grid;

namespace {

namespace vk = zorv::ui::vk;

int filledCount(xsGrid* g) {
  int filled = 0;
  for (int n = 1; n <= g->lineCount; ++n)
    if (line(g, n).record > 0) ++filled;
  return filled;
}

// The page around the current line's record (the refresh algorithm); draws nothing.
void readPage(xsGrid* g) {
  if (g->currentLine < 1 || g->currentLine > g->lineCount || currentRecord(g) < 1) {
    clearAll(g);
    int record = recNo(g);
    if (record < 1) record = goTop(g);
    g->currentLine = 1;
    if (record > 0) {
      fillLine(g, 1);
      for (int n = 2; n <= g->lineCount && skip(g, 1) >= 1; ++n) fillLine(g, n);
    }
    goTo(g, currentRecord(g));
    return;
  }
  int anchor = currentRecord(g);
  const int found = goTo(g, anchor);
  if (found == -1) anchor = goBottom(g);
  else if (found == -2) anchor = goTop(g);
  else if (found >= 1) anchor = found;  // a source that lands elsewhere anchors the page there
  if (anchor < 1) {
    clearAll(g);
    g->currentLine = 1;
    return;
  }
  // Upward from the current line.
  goTo(g, anchor);
  bool startReached = false;
  int n = g->currentLine;
  for (;;) {
    fillLine(g, n);
    if (n == 1) break;
    if (skip(g, -1) < 1) {
      startReached = true;
      break;
    }
    --n;
  }
  if (startReached && n > 1) {
    // The first record goes to line 1; the lines it filled move up with it.
    const int distance = n - 1;
    for (int k = n; k <= g->currentLine; ++k) std::swap(g->lines[k - 1 - distance], g->lines[k - 1]);
    g->currentLine -= distance;
  }
  // Downward from the current line.
  goTo(g, anchor);
  bool endReached = false;
  n = g->currentLine;
  while (n < g->lineCount) {
    if (skip(g, 1) < 1) {
      endReached = true;
      break;
    }
    fillLine(g, ++n);
  }
  for (int k = n + 1; k <= g->lineCount; ++k) clearLine(g, k);
  // A page that ends early takes records from before its first line while there are any.
  if (endReached && !startReached) {
    while (filledCount(g) < g->fullLines) {
      goTo(g, line(g, 1).record);
      if (skip(g, -1) < 1) break;
      shiftDown(g);
      fillLine(g, 1);
      if (g->currentLine < g->fullLines) ++g->currentLine;
    }
    goTo(g, anchor);
  }
  goTo(g, currentRecord(g));
}

// Re-reads the page, then the scroll container and the picture follow.
void refresh(xsGrid* g) {
  if (!g->lines) geometry(g);
  if (g->bound) setScrollMax(g);
  readPage(g);
  if (!g->bound) setScrollMax(g);
  updateScrollPosition(g);
  updateScrollVisible(g);
  fitColumns(g);
  xsGridDraw(&g->ctl);
}

void redrawAll(xsGrid* g) { xsGridDraw(&g->ctl); }

// One line down on the last full line: the page scrolls. False when there is no next record.
bool scrollDownOneLine(xsGrid* g) {
  const int current = currentRecord(g);
  if (skip(g, 1) < 1) {
    goTo(g, current);
    return false;
  }
  const int partialRecord = line(g, g->lineCount).record;
  if (partialRecord > 0) {
    // The new last line needs the record after the one that moves up from it.
    const bool more = skip(g, 1) >= 1;
    shiftUp(g);
    if (more) fillLine(g, g->lineCount);
    else goTo(g, partialRecord);
  } else {
    shiftUp(g);
    fillLine(g, g->currentLine);
  }
  goTo(g, currentRecord(g));
  if (g->lineCount < 4) {
    redrawAll(g);
  } else {
    // The moved image is copied to the window by the paint it asked for.
    scrollImage(g, -1);
    drawLine(g, g->currentLine - 1, false);  // the line that was current loses its mark
    drawLine(g, g->fullLines, false);
    drawLine(g, g->lineCount, false);
    if (g->currentLine != g->fullLines) drawLine(g, g->currentLine, false);
  }
  return true;
}

bool moveDown(xsGrid* g) {
  if (g->currentLine >= g->fullLines) return scrollDownOneLine(g);
  const int current = currentRecord(g);
  if (skip(g, 1) < 1) {
    goTo(g, current);
    return false;
  }
  const int old = g->currentLine++;
  fillLine(g, g->currentLine);
  drawLine(g, old);
  drawLine(g, g->currentLine);
  return true;
}

bool moveUp(xsGrid* g) {
  const int current = currentRecord(g);
  if (skip(g, -1) < 1) {
    goTo(g, current);
    return false;
  }
  if (g->currentLine == 1) {
    shiftDown(g);
    fillLine(g, 1);
    if (g->lineCount < 4) {
      redrawAll(g);
    } else {
      scrollImage(g, 1);
      drawLine(g, 2, false);
      drawLine(g, 1, false);
    }
    return true;
  }
  const int old = g->currentLine--;
  fillLine(g, g->currentLine);
  drawLine(g, old);
  drawLine(g, g->currentLine);
  return true;
}

// The current line becomes another line of the page; the data source follows.
void moveWithinPage(xsGrid* g, int to) {
  const int old = g->currentLine;
  g->currentLine = to;
  goTo(g, currentRecord(g));
  fillLine(g, to);
  drawLine(g, old);
  drawLine(g, to);
}

void pageDown(xsGrid* g) {
  const int last = lastShownLine(g);
  if (g->currentLine < last) {
    moveWithinPage(g, last);
  } else if (g->currentLine >= g->fullLines) {
    if (skip(g, g->fullLines - 1) == -1) goBottom(g);
    fillLine(g, g->currentLine);
    refresh(g);
  }
}

void pageUp(xsGrid* g) {
  if (g->currentLine == 1) {
    if (skip(g, 1 - g->fullLines) == -2) goTop(g);
    fillLine(g, 1);
    refresh(g);
  } else {
    moveWithinPage(g, 1);
  }
}

void toEdge(xsGrid* g, bool top) {
  g->currentLine = top ? 1 : g->fullLines;
  if (top) goTop(g);
  else goBottom(g);
  fillLine(g, g->currentLine);
  refresh(g);
}

void rowChanged(xsGrid* g) {
  if (g->OnRowChange) g->OnRowChange(g->ctl.ownerObject, &g->ctl, currentRecord(g));
  updateScrollPosition(g);
}

// A scroll container's thumb let go at a record.
void thumbAt(xsGrid* g, int record) {
  if (record == currentRecord(g)) return;
  const int first = line(g, 1).record;
  const int lastLine = lastShownLine(g);
  const int last = lastLine >= 1 ? line(g, lastLine).record : 0;
  xsScroll* s = g->scroll;
  if (first > 0 && record >= first && record <= last) {
    // The page's records are taken as consecutive.
    g->currentLine = std::clamp(record - first + 1, 1, lastLine);
    goTo(g, currentRecord(g));
  } else if (record <= s->minimum) {
    g->currentLine = 1;
    goTop(g);
  } else if (record >= s->maximum) {
    g->currentLine = g->fullLines;
    goBottom(g);
  } else {
    g->currentLine = record < first ? 1 : g->fullLines;
    goTo(g, record);
  }
  fillLine(g, g->currentLine);
  refresh(g);
}

ColumnDrag gridMoveColumnDrag(xsGrid* g) {
  return ColumnDrag{&g->ctl, g->columns, &g->capture, &g->resizing, g->dragLine, &g->hoverColumn, headerHeight(g)};
}

bool gridMoveInHeaderBand(xsGrid* g, int y) {
  const int header = headerHeight(g);
  return header && y > 0 && y < header;
}

}  // namespace

XSKIT_API int xsGridRefresh(xsControl* c) {
  if (!c) return 0;
  refresh(of(c));
  return 1;
}

XSKIT_API int xsGridSync(xsControl* c) {
  if (!c) return 0;
  xsGrid* g = of(c);
  if (!g->bound) return 0;
  if (!g->lines) geometry(g);
  int record = recNo(g);
  if (record == -1 || record == -2) record = recCount(g);
  g->currentLine = record != 0 ? g->lineCount / 2 : 1;
  line(g, g->currentLine).record = record;
  refresh(g);
  return 1;
}

namespace zorv::kit::grid {

int keyHandler(xsControl* c, int key) {
  xsGrid* g = of(c);
  if (!g->bound || !g->lines) return 0;
  switch (key) {
    case vk::Down:
      setScrollMax(g);
      if (moveDown(g)) rowChanged(g);
      break;
    case vk::Up:
      setScrollMax(g);
      if (moveUp(g)) rowChanged(g);
      break;
    case vk::Next:
    case vk::Prior:
      if (c->altDown || c->shiftDown) break;
      setScrollMax(g);
      if (c->ctrlDown) toEdge(g, key == vk::Prior);
      else if (key == vk::Next) pageDown(g);
      else pageUp(g);
      rowChanged(g);
      break;
    case vk::Home:
    case vk::End:
    case vk::Left:
    case vk::Right: {
      const int count = g->columns->count;
      if (key == vk::Home) g->currentColumn = 1;
      else if (key == vk::End && count >= 2) g->currentColumn = count;
      else if (key == vk::Left && g->currentColumn > 1) --g->currentColumn;
      else if (key == vk::Right && g->currentColumn < count) ++g->currentColumn;
      drawLine(g, g->currentLine);
      break;
    }
    case vk::Return:
      if (g->OnEnter) g->OnEnter(c, c->ownerObject, currentRecord(g));
      break;
    default: break;
  }
  if (g->OnKey) g->OnKey(c->ownerObject, c, currentRecord(g), key);
  return 1;
}

int leftDown(xsControl* c, int x, int y) {
  xsGrid* g = of(c);
  SetFocus(c->hwnd);
  if (columnDragBegin(gridMoveColumnDrag(g), y)) return 1;
  const int header = headerHeight(g);
  if (!g->bound || !g->lines || y < header || g->filledLines < 1) return 1;
  const int clicked = (y - header) / g->rowHeight + 1;
  const int oldRecord = currentRecord(g);
  if (clicked < g->currentLine) {
    if (skip(g, clicked - g->currentLine) >= 1) g->currentLine = clicked;
  } else if (clicked > g->currentLine) {
    if (g->currentLine >= g->fullLines && line(g, g->lineCount).record > 0) {
      scrollDownOneLine(g);
    } else {
      const int target = std::min(clicked, lastShownLine(g));
      if (target > g->currentLine && skip(g, target - g->currentLine) >= 1) g->currentLine = target;
    }
  }
  for (int j = 1; j <= g->columns->count; ++j) {
    const xsColumn* col = g->columns->columns[j - 1];
    if (col->left < x && x < col->right) g->currentColumn = j;
  }
  goTo(g, currentRecord(g));
  updateScrollPosition(g);
  xsGridDraw(c);
  // The record is what changed for the owner, also when a click scrolled the page under the line.
  if (currentRecord(g) != oldRecord && g->OnRowChange) g->OnRowChange(c->ownerObject, c, currentRecord(g));
  return 1;
}

int mouseMove(xsControl* c, int x, int y) {
  xsGrid* g = of(c);
  const ColumnDrag drag = gridMoveColumnDrag(g);
  if (g->resizing) {
    columnDragMove(drag, x);
    return 1;
  }
  if (!c->leftButton && columnDragHover(drag, x, y)) return 1;
  columnDragRelease(drag);
  return 1;
}

int leftUp(xsControl* c, int x, int y) {
  xsGrid* g = of(c);
  const int count = g->columns->count;
  if (g->resizing) {
    const ColumnDrag drag = gridMoveColumnDrag(g);
    columnsDropProportional(g->columns, g->hoverColumn, columnDragEnd(drag), c->width);
    columnDragRelease(drag);
    xsGridDraw(c);
    return 1;
  }
  if (gridMoveInHeaderBand(g, y) && g->OnHeaderClick)
    for (int j = 1; j <= count; ++j) {
      const xsColumn* col = g->columns->columns[j - 1];
      if (col->left < x && x < col->right) g->OnHeaderClick(c, c->ownerObject, j);
    }
  return 1;
}

int doubleClick(xsControl* c, int, int) {
  xsGrid* g = of(c);
  if (g->bound && g->OnEnter) g->OnEnter(c, c->ownerObject, currentRecord(g));
  return 1;
}

int scrollNotify(xsScroll* scroll) {
  auto* g = of(scroll->ctl.parent);
  if (!g || !g->bound || !g->lines) return 0;
  setScrollMax(g);
  switch (scroll->action) {
    case XS_SCROLL_LINE_BACK:
      if (moveUp(g)) rowChanged(g);
      break;
    case XS_SCROLL_LINE_FORWARD:
      if (moveDown(g)) rowChanged(g);
      break;
    case XS_SCROLL_PAGE_BACK:
      pageUp(g);
      rowChanged(g);
      break;
    case XS_SCROLL_PAGE_FORWARD:
      pageDown(g);
      rowChanged(g);
      break;
    case XS_SCROLL_THUMB: thumbAt(g, scroll->position); break;
    default: break;
  }
  setScrollMax(g);
  return 1;
}

}  // namespace zorv::kit::grid
