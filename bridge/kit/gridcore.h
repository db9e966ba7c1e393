// Inside the grid: its page of line records, the calls of its data source, and the pieces that
// its drawing (grid.cpp) and its moves (gridmove.cpp) share. Lines are numbered from 1.
#pragma once
#include "bridge/kit/kitcore.h"

namespace zorv::kit::grid {

inline xsGrid* of(xsControl* c) { return as<xsGrid>(c); }

// The data source, through its slots: nothing is asked while the grid is unbound, and a slot
// that is missing answers 0.
int recNo(xsGrid* g);
int skip(xsGrid* g, int n);
int goTop(xsGrid* g);
int goBottom(xsGrid* g);
int goTo(xsGrid* g, int record);
int recCount(xsGrid* g);

inline xsGridLine& line(xsGrid* g, int n) { return g->lines[n - 1]; }
inline int currentRecord(xsGrid* g) { return g->currentLine >= 1 && g->currentLine <= g->lineCount ? line(g, g->currentLine).record : 0; }
int headerHeight(const xsGrid* g);
int lastShownLine(const xsGrid* g);  // the smaller of filled lines and full lines

// Recomputes full lines and line records (and grows the line array) from the height.
void geometry(xsGrid* g);
void clearLine(xsGrid* g, int n);
void clearAll(xsGrid* g);
// The data source's current record into line n.
void fillLine(xsGrid* g, int n);
// Line contents move by one: up (line n takes line n + 1's) or down; the freed end line is cleared.
void shiftUp(xsGrid* g);
void shiftDown(xsGrid* g);

// Scroll container: its range maximum, position and visibility.
void setScrollMax(xsGrid* g);
void updateScrollPosition(xsGrid* g);
bool scrollShown(xsGrid* g);
void updateScrollVisible(xsGrid* g);
void placeScroll(xsGrid* g);
void fitColumns(xsGrid* g);

// Redraws one line into the back buffer and copies it to the window at once (unless the whole
// window waits for a paint anyway).
void drawLine(xsGrid* g, int n, bool toWindow = true);
// Moves the back-buffer image of the rows below the header by one row (up: -1, down: +1).
void scrollImage(xsGrid* g, int direction);

// Handler slots and the scroll container's notification.
int keyHandler(xsControl* c, int key);
int leftDown(xsControl* c, int x, int y);
int leftUp(xsControl* c, int x, int y);
int mouseMove(xsControl* c, int x, int y);
int doubleClick(xsControl* c, int x, int y);
int scrollNotify(xsScroll* scroll);

}  // namespace zorv::kit::grid
