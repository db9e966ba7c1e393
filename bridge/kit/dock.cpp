// Dock sites: the left, right and bottom edges of a frame where tool windows live in rows. Rows
// stack from the frame's interior outward; the panes of a row share its length. Splitters
// between rows and between panes are dragged with an inverted bar on the screen.
#include <algorithm>
#include <vector>

#include "bridge/kit/dockcore.h"

using namespace zorv::kit;
using namespace zorv::kit::dock;

namespace {

constexpr const char* kSiteClass = "WinXBDockClass";
constexpr int kNewRowSize = 150;
// Distance in pixels, measured across the site, within which a drop counts as aimed at a row's
// edge and opens a new row there.
constexpr int kEdgeZone = 25;

xsDockScheme schemes[2];
// Borrowed from the caller of xsDockCreateSites, so that struct must outlive the sites: siteProc
// writes null into its slots as sites are destroyed.
xsDockSites* lastSites = nullptr;  // the debugger frame's, for panes without an owner

// The user data stays null until xsDockSiteCreate stores the site, which happens after
// CreateWindowEx returns, so callers must expect null during creation.
xsDockSite* siteOf(HWND hwnd) { return reinterpret_cast<xsDockSite*>(GetWindowLongPtr(hwnd, GWL_USERDATA)); }

// --- Geometry along and across a site ---

bool vertical(const xsDockSite* s) { return s->side != XS_DOCK_BOTTOM; }
int siteLength(const xsDockSite* s) { return vertical(s) ? s->ctl.height : s->ctl.width; }

// Turns site coordinates into x and y, so the rest of the code needs no case per side. Across 0 to
// 150 and along 0 to 400 gives {0, 0, 150, 400} on the left or right and {0, 0, 400, 150} at the
// bottom.
RECT makeRect(const xsDockSite* s, int across0, int across1, int along0, int along1) {
  return vertical(s) ? RECT{across0, along0, across1, along1} : RECT{along0, across0, along1, across1};
}
int alongStart(const xsDockSite* s, const RECT& r) { return vertical(s) ? r.top : r.left; }
int alongEnd(const xsDockSite* s, const RECT& r) { return vertical(s) ? r.bottom : r.right; }
int acrossOf(const xsDockSite* s, const RECT& r) { return vertical(s) ? r.right - r.left : r.bottom - r.top; }
int alongOf(const xsDockSite* s, const RECT& r) { return alongEnd(s, r) - alongStart(s, r); }
int alongAt(const xsDockSite* s, POINT p) { return vertical(s) ? p.y : p.x; }
int acrossAt(const xsDockSite* s, POINT p) { return vertical(s) ? p.x : p.y; }

// The edges of a row toward the frame's interior and away from it.
int interiorEdge(const xsDockSite* s, const xsDockRow* r) {
  return s->side == XS_DOCK_LEFT ? (vertical(s) ? r->rect.right : r->rect.bottom) : (vertical(s) ? r->rect.left : r->rect.top);
}
int exteriorEdge(const xsDockSite* s, const xsDockRow* r) {
  return s->side == XS_DOCK_LEFT ? r->rect.left : (vertical(s) ? r->rect.right : r->rect.bottom);
}

std::vector<xsDockEntry*> entriesOf(const xsDockRow* r) {
  std::vector<xsDockEntry*> entries;
  for (xsDockEntry* e = r->first; e; e = e->next) entries.push_back(e);
  return entries;
}

// Rebuilds all numbers and counts from the links, starting at 1, and points each pane back at its
// entry. It must run after every change to the lists: targetFor later finds a pane's old row by
// the number stored here.
void renumber(xsDockSite* s) {
  int n = 0;
  for (xsDockRow* r = s->firstRow; r; r = r->next) {
    r->number = ++n;
    int k = 0;
    for (xsDockEntry* e = r->first; e; e = e->next) {
      e->number = ++k;
      xsToolWnd* pane = toolOf(e->toolWnd);
      pane->rowNumber = n;
      pane->entry = e;
    }
    r->paneCount = k;
  }
  s->rowCount = n;
}

// Places rows, their splitters, the entries and the panes' windows from the row sizes and the
// entries' lengths (the last entry of a row takes what the others leave).
void layoutRows(xsDockSite* s) {
  const int length = siteLength(s);
  // The first row is the innermost. On the left that means the right end, so rows are placed from
  // the thickness downward: two rows of 150 get 150 to 300 and then 0 to 150. The other sides
  // count up from 0.
  int position = s->side == XS_DOCK_LEFT ? s->thickness : 0;
  for (xsDockRow* r = s->firstRow; r; r = r->next) {
    int a0, a1;
    if (s->side == XS_DOCK_LEFT) a0 = position - r->size, a1 = position, position = a0;
    else a0 = position, a1 = position + r->size, position = a1;
    r->rect = makeRect(s, a0, a1, 0, length);
    const int inside = r->prev ? 3 : 6;
    // The splitter lies on the row's interior edge, since dragging it resizes this row. For a
    // second left row spanning 0 to 150 it covers 147 to 156.
    const int edge = s->side == XS_DOCK_LEFT ? a1 : a0;
    r->splitter = s->side == XS_DOCK_LEFT ? makeRect(s, edge - inside, edge + 6, 0, length)
                                          : makeRect(s, edge - 6, edge + inside, 0, length);
    // Insets across the row leave room for the splitters: 6 at an outermost or innermost edge, 3
    // where another row adjoins. A single left row from 0 to 150 gives its pane 6 to 144.
    const int innerInset = r->prev ? 3 : 6, outerInset = 3 + (r->next ? 0 : 3);
    const int w0 = s->side == XS_DOCK_LEFT ? a0 + outerInset : a0 + innerInset;
    const int w1 = s->side == XS_DOCK_LEFT ? a1 - innerInset : a1 - outerInset;
    int along = 0;
    for (xsDockEntry* e = r->first; e; e = e->next) {
      // Only the length of the old rectangle is read before it is replaced, so callers may store a
      // rectangle with the right length at any offset. The last entry gets 0 if the others already
      // fill the site.
      const int size = e->next ? alongOf(s, e->rect) : std::max(length - along, 0);
      e->rect = makeRect(s, a0, a1, along, along + size);
      // Six pixels centred on the boundary with the next pane. The last entry gets an empty
      // rectangle, which no point can hit.
      e->splitter = e->next ? makeRect(s, a0, a1, along + size - 3, along + size + 3) : RECT{};
      const int nearInset = e->prev ? 3 : 6, farInset = (e->next ? 3 : 6) + 3;
      const RECT window = makeRect(s, w0, w1, along + nearInset, along + size - farInset);
      xsToolWnd* pane = toolOf(e->toolWnd);
      // Kept after the pane leaves, so that targetFor and xsDockInsertToolWnd can bring it back to
      // its old place and size.
      pane->lastDocked = e->rect;
      if (pane->ctl.hwnd)
        MoveWindow(pane->ctl.hwnd, window.left, window.top, std::max(int(window.right - window.left), 0),
                   std::max(int(window.bottom - window.top), 0), TRUE);
      along += size;
    }
  }
}

// Fills only the back buffer and asks for a repaint; WM_PAINT then copies it to the window.
// Without a memory DC it does nothing.
void paintSite(xsDockSite* s) {
  xsControl* c = &s->ctl;
  if (!c->backBuffer || !c->backBuffer->memoryDc) return;
  RECT all{0, 0, c->width, c->height};
  FillRect(c->backBuffer->memoryDc, &all, s->scheme->brush);
  if (c->hwnd) InvalidateRect(c->hwnd, nullptr, FALSE);
}

void showSite(xsDockSite* s, bool show) {
  s->ctl.visible = show ? 1 : 0;
  if (s->ctl.hwnd) ShowWindow(s->ctl.hwnd, show ? SW_SHOWNA : SW_HIDE);
}

// Links an empty row before the given one, or at the end when that is null, and adds its size to
// the thickness. The site's window is not resized here: the caller must insert an entry, lay out
// the rows and call layoutFrame.
xsDockRow* newRow(xsDockSite* s, xsDockRow* before, int size) {
  auto* r = make<xsDockRow>();
  r->site = s;
  r->size = size;
  if (before) {
    r->next = before;
    r->prev = before->prev;
    if (before->prev) before->prev->next = r;
    else s->firstRow = r;
    before->prev = r;
  } else {
    // Following the address of each link lets the same code append to an empty list, where the
    // link is firstRow itself.
    xsDockRow** link = &s->firstRow;
    xsDockRow* last = nullptr;
    while (*link) last = *link, link = &(*link)->next;
    *link = r;
    r->prev = last;
  }
  s->thickness += size;
  return r;
}

// A null predecessor puts the entry at the head of the row. The count is raised here, and shareRow
// relies on that.
void insertEntry(xsDockRow* r, xsDockEntry* after, xsDockEntry* e) {
  e->row = r;
  e->prev = after;
  e->next = after ? after->next : r->first;
  if (e->next) e->next->prev = e;
  if (after) after->next = e;
  else r->first = e;
  r->paneCount += 1;
}

// Takes an entry out of its row: its length goes to its neighbours, or the row goes with its
// last pane (and the site hides when it has no row left).
void removeEntry(xsDockSite* s, xsDockEntry* e) {
  xsDockRow* r = e->row;
  if (r->paneCount <= 1) {
    if (r->prev) r->prev->next = r->next;
    else s->firstRow = r->next;
    if (r->next) r->next->prev = r->prev;
    // The thickness is the sum of the row sizes, so it must shrink with the row before layoutRows
    // places the left side's rows from it.
    s->thickness -= r->size;
    // The pane had the row alone: coming back, it opens a new row in that place.
    toolOf(e->toolWnd)->rowNumber = -r->number;
    release(r);
    if (!s->firstRow) {
      s->thickness = 0;
      showSite(s, false);
    }
  } else {
    // Between two neighbours the length is split in halves, the odd pixel going to the next one:
    // 101 becomes 50 and 51. At an end of the row the single neighbour takes it all.
    const int length = alongOf(s, e->rect);
    auto grow = [&](xsDockEntry* n, int by) { n->rect = makeRect(s, 0, acrossOf(s, n->rect), alongStart(s, n->rect), alongEnd(s, n->rect) + by); };
    if (e->prev && e->next) {
      grow(e->prev, length / 2);
      grow(e->next, length - length / 2);
    } else {
      grow(e->prev ? e->prev : e->next, length);
    }
    if (e->prev) e->prev->next = e->next;
    else r->first = e->next;
    if (e->next) e->next->prev = e->prev;
    r->paneCount -= 1;
  }
  // The pane drops its pointer before the entry is released. Renumbering comes after the unlinking
  // and no longer reaches this pane, which therefore keeps its old row number, negative if it had
  // the row alone.
  xsToolWnd* pane = toolOf(e->toolWnd);
  pane->entry = nullptr;
  release(e);
  renumber(s);
  layoutRows(s);
}

// Gives a new pane its length in a row: the others give up equal shares, keeping 25 pixels each.
void shareRow(xsDockSite* s, xsDockRow* r, xsDockEntry* added, int wanted) {
  // The added entry must already be linked in, because it is counted in paneCount and subtracted
  // here.
  const int others = r->paneCount - 1;
  if (others <= 0) {
    added->rect = makeRect(s, 0, 0, 0, siteLength(s));
    return;
  }
  // With 100 wanted from two panes of 200 and 40, each is asked for 50: the first gives 50, the
  // second only 15 to keep its 25, and the new pane gets 65.
  const int share = wanted / others;
  int given = 0;
  for (xsDockEntry* e = r->first; e; e = e->next) {
    if (e == added) continue;
    const int length = alongOf(s, e->rect);
    const int take = std::clamp(length - kMinimum, 0, share);
    e->rect = makeRect(s, 0, 0, 0, length - take);
    given += take;
  }
  added->rect = makeRect(s, 0, 0, 0, given);
}

// Where a pane goes: a row and the entry it follows, or a new row before a given one (null:
// after the last).
struct Target {
  bool valid = true;
  xsDockRow* row = nullptr;
  xsDockEntry* after = nullptr;
  bool newRow = false;
  xsDockRow* before = nullptr;
};

// Only picks a place and changes nothing. The pointers in the result are good until rows or
// entries are next removed, so the pane must have left its old row before this is called.
Target targetFor(xsDockSite* s, xsToolWnd* pane, const POINT* at, int mode) {
  Target t;
  if (mode != XS_DOCK_JOIN_ROW && mode != XS_DOCK_NEW_ROW && mode != XS_DOCK_RETURN) return Target{false};
  // In an empty site each accepted mode means the same: open the first row.
  if (!s->firstRow) {
    t.newRow = true;
    return t;
  }
  POINT p{};
  if (at) {
    p = *at;
    ScreenToClient(s->ctl.hwnd, &p);
  }
  if (mode == XS_DOCK_JOIN_ROW && at) {
    // A point outside all rows falls back to the innermost row, and one outside all panes to the
    // place after the last.
    t.row = s->firstRow;
    for (xsDockRow* r = s->firstRow; r; r = r->next)
      if (PtInRect(&r->rect, p)) t.row = r;
    std::vector<xsDockEntry*> entries = entriesOf(t.row);
    t.after = entries.back();
    for (xsDockEntry* e : entries) {
      const int a = alongAt(s, p);
      if (a < alongStart(s, e->rect) || a >= alongEnd(s, e->rect)) continue;
      // The half of the pane under the pointer decides. For a pane from 100 to 300, a drop at 150
      // goes before it and one at 250 after it; before the first pane the predecessor is null,
      // which means the head of the row.
      const bool nearLeading = a - alongStart(s, e->rect) < alongEnd(s, e->rect) - a;
      t.after = nearLeading ? e->prev : e;
    }
    return t;
  }
  if (mode == XS_DOCK_NEW_ROW && at) {
    t.newRow = true;
    t.before = s->firstRow;
    const int a = acrossAt(s, p);
    for (xsDockRow* r = s->firstRow; r; r = r->next) {
      // Near the interior edge the new row goes inward of this one, near the exterior edge outward
      // of it, where a null next row means appending. Away from all edges it becomes the
      // innermost.
      if (std::abs(a - interiorEdge(s, r)) <= kEdgeZone) return t.before = r, t;
      if (std::abs(a - exteriorEdge(s, r)) <= kEdgeZone) return t.before = r->next, t;
    }
    return t;
  }
  // Back to its old row after the pane it followed, or a new innermost row.
  if (pane->lastSide == s->side && !IsRectEmpty(&pane->lastDocked)) {
    // A negative number marks a pane that had its row alone: -2 opens a new row before the present
    // row 2, or after the last row if there is no row 2.
    if (pane->rowNumber < 0) {
      t.newRow = true;
      for (xsDockRow* r = s->firstRow; r; r = r->next)
        if (r->number == -pane->rowNumber) t.before = r;
      return t;
    }
    for (xsDockRow* r = s->firstRow; r; r = r->next)
      if (r->number == pane->rowNumber) t.row = r;
    // The row it shared no longer exists under that number, so the caller refuses the insertion.
    if (!t.row) return Target{false};
    for (xsDockEntry* e = t.row->first; e; e = e->next)
      if (alongStart(s, e->rect) < alongStart(s, pane->lastDocked)) t.after = e;
    return t;
  }
  t.newRow = true;
  t.before = s->firstRow;
  return t;
}

void refuse() { xsMessageBox("InsetrNewRow", "InsetrNewRow", MB_OK); }

// --- Splitter drag ---

void invertBar(xsDockSite* s) {
  // PATINVERT is undone by repeating it, so the same call draws and erases the bar. The bar
  // rectangle must not change between the two calls, and barDrawn records which state the screen
  // is in. The screen DC lets the bar leave the site's window.
  HDC screen = GetDC(0);
  HBRUSH brush = CreateSolidBrush(0x969696);
  HGDIOBJ old = SelectObject(screen, brush);
  PatBlt(screen, s->bar.left, s->bar.top, s->bar.right - s->bar.left, s->bar.bottom - s->bar.top, PATINVERT);
  SelectObject(screen, old);
  DeleteObject(brush);
  ReleaseDC(0, screen);
}

void releaseSplitter(xsDockSite* s) {
  if (!s->capture.active) return;
  // Cleared first because ReleaseCapture sends WM_CAPTURECHANGED to siteProc before it returns.
  s->capture.active = 0;
  if (GetCapture() == s->ctl.hwnd) ReleaseCapture();
  SetCursor(s->capture.savedCursor);
}

// Whether a drag moves x (a band taller than wide) or y.
bool dragsX(const RECT& band) { return band.bottom - band.top > band.right - band.left; }

// Runs on each move without the left button and picks the splitter under the pointer, a row's own
// splitter before those between its panes. The capture is taken already while hovering, so that
// the site hears when the pointer leaves it; splitterPress works only on what was grabbed here.
void splitterHover(xsDockSite* s, POINT p) {
  s->grabbedKind = XS_SPLIT_NONE;
  s->grabbedRow = nullptr;
  s->grabbedEntry = nullptr;
  for (xsDockRow* r = s->firstRow; r && !s->grabbedKind; r = r->next) {
    if (PtInRect(&r->splitter, p)) {
      s->grabbedKind = XS_SPLIT_ROW, s->grabbedRow = r, s->grabbedSplitter = r->splitter;
      break;
    }
    if (!PtInRect(&r->rect, p)) continue;
    for (xsDockEntry* e = r->first; e; e = e->next)
      if (e->next && PtInRect(&e->splitter, p)) {
        s->grabbedKind = XS_SPLIT_PANE, s->grabbedRow = r, s->grabbedEntry = e, s->grabbedSplitter = e->splitter;
        break;
      }
  }
  if (!s->grabbedKind) {
    releaseSplitter(s);
    return;
  }
  HCURSOR cursor = dragsX(s->grabbedSplitter) ? resources().sizeWE : resources().sizeNS;
  // The old cursor is saved only when the capture is taken. Saving it on later moves would store
  // the sizing cursor instead.
  if (!s->capture.active) {
    SetCapture(s->ctl.hwnd);
    s->capture.active = 1;
    s->capture.savedCursor = SetCursor(cursor);
  } else {
    SetCursor(cursor);
  }
}

// The bar's screen rectangle with its moving coordinate at `at` (screen).
RECT barAt(const xsDockSite* s, int at) {
  // Keeps the splitter's extent across the drag, but is always 6 pixels thick around the given
  // position, whatever the thickness of the splitter itself.
  RECT band = s->grabbedSplitter;
  POINT topLeft{band.left, band.top}, bottomRight{band.right, band.bottom};
  ClientToScreen(s->ctl.hwnd, &topLeft);
  ClientToScreen(s->ctl.hwnd, &bottomRight);
  if (dragsX(band)) return RECT{at - 3, topLeft.y, at + 3, bottomRight.y};
  return RECT{topLeft.x, at - 3, bottomRight.x, at + 3};
}

int barPosition(const xsDockSite* s) {
  return dragsX(s->grabbedSplitter) ? (s->bar.left + s->bar.right) / 2 : (s->bar.top + s->bar.bottom) / 2;
}

// The range the bar may move in, in screen coordinates.
void barLimits(xsDockSite* s, int* low, int* high) {
  HWND frame = s->ctl.parentHwnd;
  RECT client{};
  GetClientRect(frame, &client);
  POINT origin{0, 0};
  ClientToScreen(frame, &origin);
  // Between two panes the bar stays a minimum length inside the outer ends of both, so neither can
  // be dragged below it.
  if (s->grabbedKind == XS_SPLIT_PANE) {
    const xsDockEntry* e = s->grabbedEntry;
    RECT span{};
    UnionRect(&span, &e->rect, &e->next->rect);
    POINT a{span.left, span.top}, b{span.right, span.bottom};
    ClientToScreen(s->ctl.hwnd, &a);
    ClientToScreen(s->ctl.hwnd, &b);
    *low = (vertical(s) ? a.y : a.x) + kMinimum;
    *high = (vertical(s) ? b.y : b.x) - kMinimum;
    return;
  }
  if (vertical(s)) {
    *low = origin.x + kMinimum;
    *high = origin.x + client.right - kMinimum;
    // The order is left, right, bottom. A visible site on the other side of the frame takes its
    // thickness off the range, so the two cannot be dragged over each other.
    xsDockSite* all[3];
    sitesOfOwner(s->ctl.ownerForm, all);
    xsDockSite* opposite = s->side == XS_DOCK_LEFT ? all[1] : all[0];
    if (opposite && opposite->ctl.visible) {
      if (s->side == XS_DOCK_LEFT) *high -= opposite->thickness;
      else *low += opposite->thickness;
    }
  } else {
    // A bottom row may grow up to the strip at the top of a form owner, if it has bars; otherwise
    // up to the top of the client area.
    int strip = 0;
    if (xsControl* owner = s->ctl.ownerForm; owner && owner->isForm && as<xsForm>(owner)->bars)
      strip = as<xsForm>(owner)->bars->topHeight;
    *low = origin.y + strip + kMinimum;
    *high = origin.y + client.bottom - kMinimum;
  }
}

void splitterPress(xsDockSite* s) {
  if (!s->grabbedKind || !s->capture.active) return;
  const RECT band = s->grabbedSplitter;
  POINT middle{(band.left + band.right) / 2, (band.top + band.bottom) / 2};
  ClientToScreen(s->ctl.hwnd, &middle);
  // The bar starts exactly on the splitter's middle, so a click without a move yields a change of
  // 0 in splitterRelease.
  s->bar = barAt(s, dragsX(band) ? middle.x : middle.y);
  s->grabbedSplitter = band;
  invertBar(s);
  s->barDrawn = 1;
}

// Where the grabbed splitter's middle is on the screen along the drag.
int bandPosition(const xsDockSite* s) {
  const RECT band = s->grabbedSplitter;
  POINT middle{(band.left + band.right) / 2, (band.top + band.bottom) / 2};
  ClientToScreen(s->ctl.hwnd, &middle);
  return dragsX(band) ? middle.x : middle.y;
}

void splitterMove(xsDockSite* s, POINT p) {
  if (!s->barDrawn) return;
  ClientToScreen(s->ctl.hwnd, &p);
  int low, high;
  barLimits(s, &low, &high);
  // The upper bound is raised to the lower one when the frame is too small for both, since
  // std::clamp needs them in order.
  const int at = std::clamp(dragsX(s->grabbedSplitter) ? int(p.x) : int(p.y), low, std::max(low, high));
  // Erase at the old place, move, draw at the new: any other order leaves a stray bar on the
  // screen.
  invertBar(s);
  s->bar = barAt(s, at);
  invertBar(s);
}

void splitterRelease(xsDockSite* s) {
  if (!s->barDrawn) return;
  invertBar(s);
  // Cleared before releaseSplitter, whose WM_CAPTURECHANGED would otherwise invert the bar once
  // more.
  s->barDrawn = 0;
  const int moved = barPosition(s) - bandPosition(s);
  if (s->grabbedKind == XS_SPLIT_ROW && s->grabbedRow) {
    xsDockRow* r = s->grabbedRow;
    // Moving right widens a left row, but narrows a right one, and moving down narrows a bottom
    // one. A right row of 150 with the bar moved by -30 becomes 180.
    const int change = s->side == XS_DOCK_LEFT ? moved : -moved;
    const int size = std::max(r->size + change, kMinimum);
    s->thickness += size - r->size;
    r->size = size;
  } else if (s->grabbedKind == XS_SPLIT_PANE && s->grabbedEntry) {
    xsDockEntry* e = s->grabbedEntry;
    const int a = alongOf(s, e->rect), b = alongOf(s, e->next->rect);
    // What one pane gains the other loses. With lengths 100 and 60 and a minimum of 25, the move
    // is held between -75 and 35.
    const int change = std::clamp(moved, kMinimum - a, b - kMinimum);
    e->rect = makeRect(s, 0, 0, 0, a + change);
    e->next->rect = makeRect(s, 0, 0, 0, b - change);
  }
  releaseSplitter(s);
  layoutRows(s);
  paintSite(s);
  layoutFrame(s);
}

// A site's length changed: each row's panes share the change, none below 25 pixels.
void shareLengthChange(xsDockSite* s, int change) {
  for (xsDockRow* r = s->firstRow; r; r = r->next) {
    std::vector<xsDockEntry*> entries = entriesOf(r);
    if (entries.empty()) continue;
    // The first pane also takes the remainder of the division: 10 over three panes gives 4, 3 and
    // 3, and -10 gives -4, -3 and -3. Where the minimum gets in the way, layoutRows settles the
    // difference in the last pane.
    const int each = change / int(entries.size());
    int rest = change - each * int(entries.size());
    for (xsDockEntry* e : entries) {
      const int length = std::max(alongOf(s, e->rect) + each + rest, kMinimum);
      rest = 0;
      e->rect = makeRect(s, 0, 0, 0, length);
    }
  }
}

// Frees rows and entries but not the panes, which are only told that they have no entry. Each next
// pointer is read before its node is released.
void freeRows(xsDockSite* s) {
  for (xsDockRow* r = s->firstRow; r;) {
    xsDockRow* nextRow = r->next;
    for (xsDockEntry* e = r->first; e;) {
      xsDockEntry* next = e->next;
      toolOf(e->toolWnd)->entry = nullptr;
      release(e);
      e = next;
    }
    release(r);
    r = nextRow;
  }
  s->firstRow = nullptr;
  s->rowCount = 0;
}

LRESULT siteProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  xsDockSite* s = siteOf(hwnd);
  // Covers the messages sent during creation, before the site is attached, and those after
  // WM_DESTROY has detached it.
  if (!s) return DefWindowProc(hwnd, m, w, l);
  const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  switch (m) {
    case WM_DESTROY: {
      // The window owns the site. It is detached first, then each pointer to it in the form and in
      // lastSites is cleared, and only then is it released.
      SetWindowLongPtr(hwnd, GWL_USERDATA, 0);
      freeRows(s);
      if (xsControl* owner = s->ctl.ownerForm; owner && owner->isForm) {
        auto* f = as<xsForm>(owner);
        for (xsControl** slot : {&f->dockLeft, &f->dockRight, &f->dockBottom})
          if (*slot == &s->ctl) *slot = nullptr;
      }
      if (lastSites) {
        for (xsDockSite** slot : {&lastSites->left, &lastSites->right, &lastSites->bottom})
          if (*slot == s) *slot = nullptr;
        if (!lastSites->left && !lastSites->right && !lastSites->bottom) lastSites = nullptr;
      }
      freeBackBuffer(&s->ctl);
      release(s);
      return DefWindowProc(hwnd, m, w, l);
    }
    case WM_SIZE: {
      // The old length has to be read before followClientSize updates the control, or the change
      // would come out as 0.
      const int before = siteLength(s);
      followClientSize(&s->ctl);
      shareLengthChange(s, siteLength(s) - before);
      layoutRows(s);
      paintSite(s);
      return 0;
    }
    case WM_PAINT: paintFromBackBuffer(hwnd, &s->ctl); return 0;
    // Claims the background as erased; the back buffer covers it, and erasing first would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE:
      if (w & MK_LBUTTON) splitterMove(s, p);
      else splitterHover(s, p);
      return 0;
    case WM_LBUTTONDOWN: splitterPress(s); return 0;
    case WM_LBUTTONUP: splitterRelease(s); return 0;
    case WM_CAPTURECHANGED:
      // Whatever took the capture ends a drag: its bar leaves the screen.
      if (s->barDrawn) invertBar(s), s->barDrawn = 0;
      s->capture.active = 0;
      return 0;
    default: return DefWindowProc(hwnd, m, w, l);
  }
}

}  // namespace

namespace zorv::kit::dock {

void sitesFor(const xsToolWnd* pane, xsDockSite* sites[3]) { sitesOfOwner(pane->ctl.ownerForm, sites); }

// Fills left, right, bottom in that order, each possibly null. A form uses its own slots even when
// they are empty; lastSites serves only owners that are null or not forms.
void sitesOfOwner(const xsControl* owner, xsDockSite* sites[3]) {
  sites[0] = sites[1] = sites[2] = nullptr;
  if (owner && owner->isForm) {
    auto* f = reinterpret_cast<const xsForm*>(owner);
    sites[0] = reinterpret_cast<xsDockSite*>(f->dockLeft);
    sites[1] = reinterpret_cast<xsDockSite*>(f->dockRight);
    sites[2] = reinterpret_cast<xsDockSite*>(f->dockBottom);
  } else if (lastSites) {
    sites[0] = lastSites->left;
    sites[1] = lastSites->right;
    sites[2] = lastSites->bottom;
  }
}

xsDockSite* siteOfSide(const xsToolWnd* pane, int side) {
  xsDockSite* sites[3];
  sitesFor(pane, sites);
  return side == XS_DOCK_LEFT ? sites[0] : side == XS_DOCK_RIGHT ? sites[1] : side == XS_DOCK_BOTTOM ? sites[2] : nullptr;
}

// Only takes the entry out and lays out again. The pane's side, window style and parent stay as
// they are, unlike in xsDockRemoveToolWnd.
void takeOutOfRow(xsToolWnd* pane) {
  xsDockSite* s = siteOfSide(pane, pane->side);
  if (!s || !pane->entry) return;
  removeEntry(s, pane->entry);
  paintSite(s);
  layoutFrame(s);
}

// Sends the frame a size message with its present size, so that its own handler places the sites
// anew from their thickness. This is a direct call that may come back to siteProc as WM_SIZE, so
// callers do it last, once the rows are consistent.
void layoutFrame(xsDockSite* s) {
  HWND frame = s->ctl.parentHwnd;
  if (!IsWindow(frame)) return;
  RECT client;
  GetClientRect(frame, &client);
  SendMessage(frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

}  // namespace zorv::kit::dock

namespace zorv::kit {

// Must run before any site is created: sites point into these schemes and paint with their
// brushes.
bool dockSiteStartup() {
  const COLORREF backgrounds[2] = {0xD8E9EC, 0xFFD2B4};
  for (int i = 0; i < 2; ++i) {
    xsDockScheme& s = schemes[i];
    s.dark = 0x808080;
    s.light = 0xFFFFFF;
    s.background = backgrounds[i];
    s.darkPen = CreatePen(PS_SOLID, 1, s.dark);
    s.lightPen = CreatePen(PS_SOLID, 1, s.light);
    s.brush = CreateSolidBrush(s.background);
  }
  return registerKitClass(kSiteClass, CS_HREDRAW | CS_VREDRAW, siteProc, 0, LoadCursor(0, IDC_ARROW));
}

// Sites must be destroyed before this, since they still point to the schemes, and Windows does not
// unregister a class that has windows. The schemes are reset so that a second call deletes nothing
// twice.
void dockSiteShutdown() {
  for (xsDockScheme& s : schemes) {
    for (HGDIOBJ object : {s.darkPen, s.lightPen, s.brush})
      if (object) DeleteObject(object);
    s = xsDockScheme{};
  }
  lastSites = nullptr;
  UnregisterClass(kSiteClass, 0);
}

}  // namespace zorv::kit

// On success the site belongs to its window and is released by siteProc on WM_DESTROY, so callers
// must not release it. If the window cannot be created the result is null.
XSKIT_API xsDockSite* xsDockSiteCreate(HWND frame, int x, int y, int width, int height, int side) {
  auto* s = make<xsDockSite>();
  s->side = side;
  s->scheme = &schemes[0];
  s->ctl.x = x, s->ctl.y = y, s->ctl.width = width, s->ctl.height = height;
  s->ctl.visible = 1;
  s->ctl.enabled = 1;
  HWND hwnd = CreateWindowEx(WS_EX_CONTROLPARENT | WS_EX_TOPMOST, kSiteClass, "",
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x, y, width, height, frame, 0, 0, nullptr);
  if (!hwnd) {
    release(s);
    return nullptr;
  }
  s->ctl.hwnd = hwnd;
  s->ctl.parentHwnd = frame;
  SetWindowLongPtr(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(s));
  // The buffer has to exist before paintSite, which does nothing without one.
  makeBackBuffer(&s->ctl);
  paintSite(s);
  return s;
}

// The sites start with no thickness at their edges and grow as panes are inserted. A result of 0
// may still leave some of the three created and stored.
XSKIT_API int xsDockCreateSites(xsDockSites* sites) {
  if (!sites || !IsWindow(sites->frame)) return 0;
  RECT client;
  GetClientRect(sites->frame, &client);
  sites->left = xsDockSiteCreate(sites->frame, 0, 0, 0, client.bottom, XS_DOCK_LEFT);
  sites->right = xsDockSiteCreate(sites->frame, client.right, 0, 0, client.bottom, XS_DOCK_RIGHT);
  sites->bottom = xsDockSiteCreate(sites->frame, 0, client.bottom, client.right, 0, XS_DOCK_BOTTOM);
  lastSites = sites;
  return sites->left && sites->right && sites->bottom ? 1 : 0;
}

XSKIT_API int xsDockSetStyle(xsDockSite* site, int style) {
  if (!site) return 0;
  site->scheme = &schemes[style == 1 ? 1 : 0];
  paintSite(site);
  return 1;
}

XSKIT_API int xsDockInsertToolWnd(xsDockSite* s, xsControl* toolWnd, const POINT* at, int mode) {
  if (!s || !toolWnd) return 0;
  xsToolWnd* pane = toolOf(toolWnd);
  // A pane docked elsewhere leaves its row first.
  if (pane->entry) {
    xsDockSite* current = siteOfSide(pane, pane->side);
    if (current) removeEntry(current, pane->entry);
  }
  // Chosen after the removal above, which may release a row or an entry that the target would
  // otherwise point to.
  Target target = targetFor(s, pane, at, mode);
  if (!target.valid) {
    refuse();
    return 0;
  }
  HWND hwnd = toolWnd->hwnd;
  if (hwnd) {
    ShowWindow(hwnd, SW_HIDE);
    // Side 0 means floating. The screen rectangle is kept for xsDockRemoveToolWnd to restore, and
    // the style becomes that of a child before SetParent, as Windows requires.
    if (pane->side == 0) {
      RECT screen;
      GetWindowRect(hwnd, &screen);
      pane->floatX = screen.left, pane->floatY = screen.top;
      pane->floatWidth = screen.right - screen.left, pane->floatHeight = screen.bottom - screen.top;
      SetWindowLong(hwnd, GWL_STYLE, LONG(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
      SetWindowLong(hwnd, GWL_EXSTYLE, 0);
    }
    SetParent(hwnd, s->ctl.hwnd);
  }
  // Has to be worked out before layoutRows, which overwrites lastDocked with the new place.
  const bool returning = pane->lastSide == s->side && !IsRectEmpty(&pane->lastDocked);
  setSide(pane, s->side);
  auto* e = make<xsDockEntry>();
  e->toolWnd = toolWnd;
  if (target.newRow) {
    const int remembered = returning ? acrossOf(s, pane->lastDocked) : 0;
    target.row = newRow(s, target.before, remembered > 0 ? remembered : kNewRowSize);
    insertEntry(target.row, nullptr, e);
    // Alone in its row the pane gets the whole length, so the wanted length does not matter.
    shareRow(s, target.row, e, 0);
  } else {
    insertEntry(target.row, target.after, e);
    const int remembered = IsRectEmpty(&pane->lastDocked) ? 0 : alongOf(s, pane->lastDocked);
    // Without a remembered length the pane asks for an equal part: third in a site of 600 it wants
    // 200, and the other two give up to 100 each.
    shareRow(s, target.row, e, remembered > 0 ? remembered : siteLength(s) / target.row->paneCount);
  }
  renumber(s);
  layoutRows(s);
  if (hwnd) ShowWindow(hwnd, SW_SHOWNA);
  toolWnd->visible = 1;
  // The site may have been hidden when its last row went.
  showSite(s, true);
  paintSite(s);
  layoutFrame(s);
  return 1;
}

// Sets the length by trading with the next pane, or the previous one for the last in the row.
// Returns 0 when the pane is not docked or has no neighbour to trade with.
XSKIT_API int xsDockSetPaneLength(xsControl* toolWnd, int length) {
  xsToolWnd* pane = toolWnd ? toolOf(toolWnd) : nullptr;
  xsDockEntry* e = pane ? pane->entry : nullptr;
  xsDockEntry* other = e ? (e->next ? e->next : e->prev) : nullptr;
  if (!other || !e->row || !e->row->site) return 0;
  // As a drag of the splitter between the two: neither is left shorter than the minimum.
  xsDockSite* s = e->row->site;
  const int a = alongOf(s, e->rect), b = alongOf(s, other->rect);
  // With lengths 100 and 60 and a minimum of 25, asking for 500 gives a change of 35, so 135 and
  // 25. The inner maximum keeps the bounds in order when the neighbour is already too short.
  const int change = std::clamp(length - a, kMinimum - a, std::max(kMinimum - a, b - kMinimum));
  e->rect = makeRect(s, 0, 0, 0, a + change);
  other->rect = makeRect(s, 0, 0, 0, b - change);
  layoutRows(s);
  paintSite(s);
  layoutFrame(s);
  return 1;
}

// Turns a docked pane into a floating window. The given site must be the one that holds the pane,
// since its thickness and rows are updated; it is also remembered as the side to return to.
XSKIT_API int xsDockRemoveToolWnd(xsDockSite* s, xsControl* toolWnd, int show) {
  if (!s || !toolWnd) return 0;
  xsToolWnd* pane = toolOf(toolWnd);
  if (pane->entry) removeEntry(s, pane->entry);
  pane->lastSide = s->side;
  setSide(pane, 0);
  if (HWND hwnd = toolWnd->hwnd) {
    // It draws its own caption (the window layer cannot hand on drags of a window manager's) and
    // stays above the frame that owns it.
    SetWindowLong(hwnd, GWL_STYLE, LONG(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_THICKFRAME));
    SetWindowLong(hwnd, GWL_EXSTYLE, LONG(WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE));
    // With no owner form the parent is null, which makes the desktop the parent.
    SetParent(hwnd, toolWnd->ownerForm ? toolWnd->ownerForm->hwnd : 0);
    if (pane->floatWidth <= 0 || pane->floatHeight <= 0) {
      // Never floated before: it floats where it stands.
      RECT screen;
      GetWindowRect(hwnd, &screen);
      pane->floatX = screen.left, pane->floatY = screen.top;
      pane->floatWidth = std::max(int(screen.right - screen.left), 100);
      pane->floatHeight = std::max(int(screen.bottom - screen.top), 100);
    }
    RECT now;
    GetWindowRect(hwnd, &now);
    // The same size would bring no size message, and the caption must be laid out again.
    const int extra = now.right - now.left == pane->floatWidth && now.bottom - now.top == pane->floatHeight ? 1 : 0;
    MoveWindow(hwnd, pane->floatX, pane->floatY, pane->floatWidth, pane->floatHeight + extra, TRUE);
    if (show) ShowWindow(hwnd, SW_SHOW);
  }
  toolWnd->visible = show ? 1 : 0;
  paintSite(s);
  layoutFrame(s);
  return 1;
}
