// The column model that grids and tree views share, its fitting to a width and its header, and
// the cell style lists.
#include <algorithm>
#include <cstring>

#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace {
// Keeps columns as a chain of pixel edges, where each new column starts at the right edge of the
// one before, and refits, draws and drags those edges. A drag runs in steps: hovering near an edge
// takes the mouse capture, beginning draws an inverted line, moving shifts it, and ending erases
// it and returns its x. That x can go to columnsDropProportional, which turns it into new widths,
// and the release gives back capture and cursor. Cell styles are a separate list, each entry
// owning its font.
constexpr int kHeaderLineHeight = 20;
constexpr int kHeaderTexts = 3;
}  // namespace

XSKIT_API xsColumns* xsColumnsCreate(void) {
  auto* columns = make<xsColumns>();
  columns->headerVisible = 1;
  columns->headerLines = 1;
  columns->headerLineHeight = kHeaderLineHeight;
  columns->headerHeight = kHeaderLineHeight;
  columns->proportional = 1;
  return columns;
}

// Returns the new count, which is also the 1-based number of the column. The data offset is the
// sum of the data widths added before: widths 4, 8 and 2 give offsets 0, 4 and 12.
XSKIT_API int xsColumnsAdd(xsColumns* columns, int value, int dataWidth, int pixelWidth, const char* header1,
                           const char* header2, const char* header3) {
  if (!columns) return 0;
  size_t old = size_t(columns->count) * sizeof(xsColumn*);
  columns->columns = static_cast<xsColumn**>(reallocate(columns->columns, old, old + sizeof(xsColumn*)));
  auto* column = make<xsColumn>();
  column->value = value;
  column->dataWidth = dataWidth;
  column->width = pixelWidth;
  column->dataOffset = columns->totalDataWidth;
  column->headers = static_cast<char**>(allocate(kHeaderTexts * sizeof(char*)));
  const char* texts[kHeaderTexts] = {header1, header2, header3};
  int given = 0;
  for (int i = 0; i < kHeaderTexts; ++i) {
    column->headers[i] = copyText(texts[i]);
    if (texts[i]) ++given;
  }
  // The header grows to the largest number of texts given for one column and never shrinks here:
  // two texts make 2 lines and, at 20 pixels a line, a height of 40.
  if (given > columns->headerLines) {
    columns->headerLines = given;
    columns->headerHeight = given * columns->headerLineHeight;
  }
  column->left = columns->count ? columns->columns[columns->count - 1]->right : 0;
  column->right = column->left + pixelWidth;
  columns->columns[columns->count++] = column;
  columns->totalDataWidth += dataWidth;
  return columns->count;
}

// Scales the present widths so that their proportions survive a change of size. Widths 100, 200
// and 100 with clientWidth 799 and nothing reserved give 800 available and a scale of 2, so the
// right edges land at 200, 600 and 800. Returns 0 when there is nothing to fit or no room.
XSKIT_API int xsColumnsFit(xsColumns* columns, int clientWidth, int includeLast, int reservedWidth) {
  if (!columns) return 0;
  const int available = clientWidth + 1 - reservedWidth;
  if (columns->count == 0 || available < 1) return 0;
  xsColumn** cols = columns->columns;
  if (columns->count == 1) {
    if (columns->proportional) {
      cols[0]->width = available;
      cols[0]->right = available;
    }
    return 1;
  }
  // Without proportional fitting the last column alone takes up the spare room; if the columns
  // already reach past the available width, nothing changes.
  if (!columns->proportional) {
    xsColumn* last = cols[columns->count - 1];
    if (available >= last->right) {
      last->width = available - last->left;
      last->right = available;
    }
    return 1;
  }
  // With includeLast zero the last column stays out of both the sum and the scaling.
  const int n = includeLast ? columns->count : columns->count - 1;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += cols[i]->width;
  // Guards the division below against columns that have no width at all.
  if (sum <= 0) return 0;
  const double scale = available / sum;
  for (int i = 0; i < n; ++i) {
    xsColumn* c = cols[i];
    c->width *= scale;
    c->left = i ? cols[i - 1]->right : 0;
    // Edges are whole pixels, and a column is drawn at least 3 wide so that it can still be
    // grabbed.
    c->right = c->left + (c->width < 3.0 ? 3 : int(c->width));
  }
  return 1;
}

XSKIT_API int xsColumnsDrawHeader(xsColumns* columns, HDC dc, const RECT* rect, HBRUSH brush, COLORREF textColor,
                                  int sortColumn, int sortDirection, HPEN pen) {
  if (!columns || !columns->headerVisible || !rect) return 0;
  RECT area = *rect;
  area.bottom = area.top + columns->headerHeight;
  FillRect(dc, &area, brush);
  SetTextColor(dc, textColor);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  for (int line = 0; line < columns->headerLines && line < kHeaderTexts; ++line) {
    int top = area.top + line * columns->headerLineHeight;
    for (int i = 0; i < columns->count; ++i) {
      xsColumn* c = columns->columns[i];
      const char* text = c->headers[line] ? c->headers[line] : "";
      RECT cell{c->left, top, c->right, top + columns->headerLineHeight};
      DrawText(dc, text, -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
  }
  SetBkMode(dc, oldMode);
  if (sortColumn >= 1 && sortColumn <= columns->count) {
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const int x = columns->columns[sortColumn - 1]->right - 10;
    const int y = columns->headerHeight / 2;
    const int step = sortDirection == 1 ? -1 : 1;  // direction 1 points up
    const int lengths[] = {7, 5, 3};
    for (int k = 0; k < 3; ++k) {
      MoveToEx(dc, x + k, y + k * step, nullptr);
      LineTo(dc, x + k + lengths[k], y + k * step);
    }
    // The tip is set as a pixel and not drawn with the pen, so the pen's colour has to be looked
    // up.
    auto penObject = objectOf<Pen>(pen);
    SetPixel(dc, x + 3, y + 3 * step, penObject ? penObject->color : 0);
    SelectObject(dc, oldPen);
  }
  return 1;
}

// The columns own their header texts, so the texts go before the array that holds them, and the
// array before the column.
XSKIT_API int xsColumnsFree(xsColumns* columns) {
  if (!columns) return 0;
  for (int i = 0; i < columns->count; ++i) {
    xsColumn* c = columns->columns[i];
    for (int k = 0; k < kHeaderTexts; ++k) release(c->headers[k]);
    release(c->headers);
    release(c);
  }
  release(columns->columns);
  release(columns);
  return 1;
}

XSKIT_API xsCellStyles* xsCellStylesCreate(void) { return make<xsCellStyles>(); }

// Returns the new count, which serves as the 1-based number of the style. In flags, 2 makes the
// font bold, 4 italic and 8 underlined, so 6 is bold italic.
XSKIT_API int xsCellStylesAdd(xsCellStyles* styles, const char* face, int fontWidth, int fontHeight, int flags,
                              COLORREF color1, COLORREF color2, COLORREF color3) {
  if (!styles) return 0;
  char faceName[32] = {};
  // At most 31 characters are copied into the zeroed buffer, so a longer face name is cut and
  // still ends in a zero.
  if (face) std::strncpy(faceName, face, 31);
  auto* style = make<xsCellStyle>();
  style->color1 = color1;
  style->color2 = color2;
  style->color3 = color3;
  style->font = CreateFont(fontHeight, fontWidth, 0, 0, (flags & 2) ? FW_BOLD : FW_NORMAL, (flags & 4) ? 1 : 0,
                           (flags & 8) ? 1 : 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, faceName);
  size_t old = size_t(styles->count) * sizeof(xsCellStyle*);
  styles->styles = static_cast<xsCellStyle**>(reallocate(styles->styles, old, old + sizeof(xsCellStyle*)));
  styles->styles[styles->count++] = style;
  return styles->count;
}

XSKIT_API int xsCellStylesFree(xsCellStyles* styles) {
  if (!styles) return 0;
  for (int i = 0; i < styles->count; ++i) {
    DeleteObject(styles->styles[i]->font);
    release(styles->styles[i]);
  }
  release(styles->styles);
  release(styles);
  return 1;
}

namespace zorv::kit {

namespace {

// Inverts the pixels under the line, so a second call at the same place restores them. Each call
// that draws the line therefore needs one that erases it before the rectangle changes.
void invertLine(const ColumnDrag& d) {
  HDC dc = GetDC(d.control->hwnd);
  HGDIOBJ old = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  PatBlt(dc, d.line[0], d.line[1], d.line[2], d.line[3], PATINVERT);
  SelectObject(dc, old);
  ReleaseDC(d.control->hwnd, dc);
}

bool columnsInHeaderBand(const ColumnDrag& d, int y) { return d.headerHeight && y > 0 && y < d.headerHeight; }

}  // namespace

// Finds an edge within one pixel of the mouse: for a right edge at 100, x of 99, 100 or 101
// counts. The first match wins when narrow columns lie close together.
bool columnDragHover(const ColumnDrag& d, int x, int y) {
  if (!columnsInHeaderBand(d, y)) return false;
  int hover = 0;
  for (int j = 1; j <= d.columns->count && !hover; ++j) {
    const int right = d.columns->columns[j - 1]->right;
    if (right - 2 < x && x < right + 2) hover = j;
  }
  if (!hover) return false;
  *d.hover = hover;
  // Capture and cursor are taken once per hover; taking them again would overwrite the saved
  // cursor with the sizing one.
  if (!d.capture->active) {
    SetCapture(d.control->hwnd);
    d.capture->active = 1;
    d.capture->savedCursor = SetCursor(resources().sizeWE);
  }
  return true;
}

// Starts from an edge that columnDragHover has found; without its capture and column number there
// is no drag.
bool columnDragBegin(const ColumnDrag& d, int y) {
  if (!columnsInHeaderBand(d, y) || !d.capture->active || !*d.hover) return false;
  const xsColumn* col = d.columns->columns[*d.hover - 1];
  // The line is kept as x, y, width and height: one pixel wide, and one pixel short of the control
  // at top and bottom.
  d.line[0] = col->right - 1;
  d.line[1] = 1;
  d.line[2] = 1;
  d.line[3] = d.control->height - 2;
  invertLine(d);
  *d.resizing = 1;
  return true;
}

void columnDragMove(const ColumnDrag& d, int x) {
  const int count = d.columns->count, j = *d.hover;
  const xsColumn* col = d.columns->columns[j - 1];
  // The line must stay inside the dragged column and its right neighbour, clear of their outer
  // edges. The last column has no neighbour, so it may grow up to twice its right edge.
  const int high = j < count ? d.columns->columns[j]->right - 2 : 2 * col->right;
  if (x <= col->left + 2 || x >= high) return;
  invertLine(d);
  d.line[0] = x;
  invertLine(d);
}

int columnDragEnd(const ColumnDrag& d) {
  invertLine(d);
  // The place is read before the line is cleared. The hovered column number is left alone for the
  // caller, until columnDragRelease resets it.
  const int at = d.line[0];
  *d.resizing = 0;
  std::fill(d.line, d.line + 4, 0);
  return at;
}

void columnDragRelease(const ColumnDrag& d) {
  *d.hover = 0;
  if (!d.capture->active) return;
  ReleaseCapture();
  d.capture->active = 0;
  SetCursor(d.capture->savedCursor);
}

// An inner edge moves between two neighbours, so their common width stays the same and the other
// columns do not move.
void columnsDropProportional(xsColumns* columns, int j, int at, int clientWidth) {
  const int count = columns->count;
  if (j >= 1 && j < count) {
    xsColumn* col = columns->columns[j - 1];
    xsColumn* next = columns->columns[j];
    col->right = at;
    next->left = at;
    col->width = col->right - col->left;
    next->width = next->right - next->left;
  } else if (j == count && count >= 2) {
    const xsColumn* last = columns->columns[count - 1];
    // Dragging the last edge resizes the whole set. With clientWidth 400, the last edge at 400 and
    // a drop at 380, the new width is 380 and all columns shrink in proportion.
    int width = at + clientWidth - last->right;
    // Holds the total a few pixels under the client width: 4 columns in 400 pixels may take at
    // most 391.
    const int limit = clientWidth - 3 * count + 3;
    if (width > limit) width = limit;
    xsColumnsFit(columns, width - 1, 1, 0);  // fitting adds one pixel to the width it is given
  }
}

}  // namespace zorv::kit
