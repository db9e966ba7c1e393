// The tree view: draws a tree model (indentation, dotted lines, expand boxes, pictures, columns)
// off screen and moves, expands, collapses and selects by keys and mouse. The model's current
// node and its top and bottom rows are the view's position; the owner hears of a changed
// selection, of Enter, expansion and collapse, and may take keys first.
#include <algorithm>
#include <cstring>

#include "bridge/kit/kitcore.h"
#include "platform/base/codepage.h"
#include "platform/ui/keys.h"

using namespace zorv::kit;
namespace vk = zorv::ui::vk;

namespace {

constexpr const char* kTreeClass = "WinXTreeClass";
// The scroll bar window is 16 pixels wide and stands kScroll (17) from the right edge, which
// leaves one pixel column free beside it for the border.
constexpr int kRow = 18, kIndent = 18, kScroll = 17;

// One set of drawing objects shared by the tree views. treeViewStartup fills it and
// treeViewShutdown frees it, so no view may draw outside that span.
struct TreeLook {
  HPEN pen, boxPen, signPen;
  HBRUSH background, header, focused, unfocused;
  COLORREF headerText = 0x000000, text = 0x000000, dots = 0xC0C0C0;
  HFONT font;
};
TreeLook look;

xsTreeViewOps viewOps = {xsTreeViewClearAllNodes, xsTreeViewAddNode, xsTreeViewDelNode,
                         xsTreeViewAddColumn,     xsTreeViewSetColumnValue, xsTreeViewBeginUpdate,
                         xsTreeViewEndUpdate,     xsTreeViewRefresh,        xsTreeViewDraw,
                         nullptr};

xsTreeView* of(xsControl* c) { return as<xsTreeView>(c); }
int shownCount(const xsTreeView* v) { return v->tree ? v->tree->order->count : 0; }
bool manyColumns(const xsTreeView* v) { return v->columns->count >= 2; }
int headerHeight(const xsTreeView* v) { return v->columns->headerVisible ? v->columns->headerHeight : 0; }
// With two or more columns the rows start right under the header; a single column has no header
// here and gets a margin of 3 pixels instead.
int firstRowTop(const xsTreeView* v) { return manyColumns(v) ? v->columns->headerHeight : 3; }
// Counts the rows that fit whole: a height of 200 without a header gives (200 - 3) / 18 = 10. The
// floor of 1 keeps the paging arithmetic valid in a very low window.
int fullRows(const xsTreeView* v) { return std::max((v->ctl.height - firstRowTop(v)) / kRow, 1); }
// Rows count from 1 while the order array counts from 0. A row outside the order, or a view
// without a model, gives null.
xsTreeNode* nodeAt(const xsTreeView* v, int row) {
  return row >= 1 && row <= shownCount(v) ? v->tree->order->nodes[row - 1] : nullptr;
}

// Predicts the bottom row from the height without drawing, for moves made between two draws. From
// top row 5 with 10 full rows it is 14, or the last shown row if that comes first.
void recountBottom(xsTreeView* v) {
  xsTree* t = v->tree;
  t->bottomRow = std::min(shownCount(v), t->topRow + fullRows(v) - 1);
}

bool scrollShown(const xsTreeView* v) { return v->scroll && v->scroll->ctl.hwnd && v->scroll->ctl.visible; }

void updateScroll(xsTreeView* v) {
  xsScroll* s = v->scroll;
  if (!s || !s->ctl.hwnd) return;
  const int count = shownCount(v), rows = v->rowCount;
  // rowCount includes a slot for a cut row. At height 200 without a header it is 12, so the bar
  // appears from 11 nodes on, just when the 10 full rows no longer hold them. For 20 nodes the
  // maximum is 20 - 12 + 3 = 11, the top row that shows rows 11 to 20.
  const int show = count > rows - 2 ? 1 : 0;
  const int maximum = count >= rows ? count - rows + 3 : count;
  xsScrollSetRange(s, count ? 1 : 0, maximum);
  s->pageStep = rows;
  scrollMoveTo(s, v->tree ? v->tree->topRow : 0);
  // This runs on every draw, so the window is shown or hidden only when the state really changes.
  if (show != s->ctl.visible) {
    s->ctl.visible = show;
    ShowWindow(s->ctl.hwnd, show ? SW_SHOW : SW_HIDE);
  }
}

void layout(xsTreeView* v) {
  xsControl* c = &v->ctl;
  const int header = headerHeight(v);
  // The extra slot is for the row that the bottom edge cuts; drawRow records it too, so it can be
  // clicked.
  const int rows = std::max((c->height - header) / kRow + 1, 1);
  // A new count discards the old hit records; the next draw fills the new array.
  if (rows != v->rowCount) {
    release(v->rows);
    v->rows = static_cast<xsTreeRow*>(allocate(size_t(rows) * sizeof(xsTreeRow)));
    v->rowCount = rows;
  }
  if (v->scroll && v->scroll->ctl.hwnd) {
    v->scroll->ctl.x = c->width - kScroll;
    v->scroll->ctl.y = header;
    MoveWindow(v->scroll->ctl.hwnd, c->width - kScroll, header, 16, std::max(c->height - header, 0), TRUE);
  }
  // The bar's visibility must be settled before the columns are fitted, because a shown bar takes
  // kScroll pixels from their width.
  updateScroll(v);
  xsColumnsFit(v->columns, c->width, 1, scrollShown(v) ? kScroll : 0);
}

// --- Drawing ---

// Every second pixel of a horizontal or vertical line, its end left out as LineTo does.
void dotted(HDC dc, int x1, int y1, int x2, int y2) {
  if (y1 == y2)
    for (int x = x1; x < x2; x += 2) SetPixel(dc, x, y1, look.dots);
  else
    for (int y = y1; y < y2; y += 2) SetPixel(dc, x1, y, look.dots);
}

// The lines meet at x + 8, y + 8, the middle of the node's indent cell. The upper half is drawn if
// a parent or an earlier sibling lies above, so the first root has none; the lower half needs a
// later sibling.
void drawLines(HDC dc, const xsTreeNode* n, int x, int y) {
  if (n->parent || n->prev) dotted(dc, x + 8, y, x + 8, y + 8);
  if (n->next) dotted(dc, x + 8, y + 8, x + 8, y + kRow);
  dotted(dc, x + 8, y + 8, x + 17, y + 8);
  // An ancestor with a later sibling needs its line carried through this row. Its cell starts at
  // 18 * (level - 1) and the line is 8 further: for level 2, 18 * 2 - 10 = 26 = 18 + 8.
  for (const xsTreeNode* a = n->parent; a; a = a->parent)
    if (a->next) dotted(dc, kIndent * a->level - 10, y, kIndent * a->level - 10, y + kRow);
}

void drawBox(HDC dc, const xsTreeNode* n, int x, int y) {
  HGDIOBJ oldPen = SelectObject(dc, look.boxPen);
  HGDIOBJ oldBrush = SelectObject(dc, look.background);
  // Rectangle and LineTo leave out their end coordinates, so the box covers offsets 4 to 12 and
  // the sign 6 to 10, both centred on 8, where the dotted lines meet.
  Rectangle(dc, x + 4, y + 4, x + 13, y + 13);
  SelectObject(dc, look.signPen);
  MoveToEx(dc, x + 6, y + 8, nullptr);
  LineTo(dc, x + 11, y + 8);
  if (!n->expanded) {
    MoveToEx(dc, x + 8, y + 6, nullptr);
    LineTo(dc, x + 8, y + 11);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

// The picture of a node, drawn at x; answers its width (0 without one).
int drawPicture(xsTreeView* v, HDC dc, const xsTreeNode* n, int x, int y) {
  // Picture number 0 means no picture for that state.
  const int number = n->leaf ? v->leafPicture : n->expanded ? v->expandedPicture : v->collapsedPicture;
  xsPicture* picture = number ? xsImageListGetPicture(v->imageList, number) : nullptr;
  if (!picture || !picture->bitmap) return 0;
  const int w = picture->description.bmWidth, h = picture->description.bmHeight;
  xsDrawPicture(dc, x, y + (kRow - h) / 2, w, h, picture->bitmap, w, h, 1, 0);
  return w;
}

// A style number out of range falls back to style 0, so the list must never be empty;
// xsTreeViewInit adds the first style.
const xsCellStyle* styleOf(const xsTreeView* v, const xsTreeNode* n) {
  const xsCellStyles* styles = v->cellStyles;
  return styles->styles[n->style >= 0 && n->style < styles->count ? n->style : 0];
}

// Draws one display row and records in its slot where the box and the text lie, which is what
// onClick tests later. The row must exist in the order, since the node is used unchecked; the loop
// in draw sees to that.
void drawRow(xsTreeView* v, HDC dc, int row, int slot, int y) {
  xsControl* c = &v->ctl;
  xsTreeNode* n = nodeAt(v, row);
  xsTreeRow& record = v->rows[slot];
  record.node = n;
  const int x = kIndent * (n->level - 1);
  const bool current = row == v->tree->currentRow;
  const int areaEnd = manyColumns(v) ? v->columns->columns[0]->right : c->width;
  if (v->lines) drawLines(dc, n, x, y);
  if (!n->leaf) {
    drawBox(dc, n, x, y);
    record.box = RECT{x + 4, y + 4, x + 13, y + 13};
  }
  // The picture starts 18 pixels in, after the box, and the text follows it with a gap of 6. At
  // level 2 with a 16 pixel picture, x is 18, the picture stands at 36 and the text at 18 + 16 +
  // 24 = 58.
  const int textX = x + drawPicture(v, dc, n, x + 18, y) + 24;
  const xsCellStyle* style = styleOf(v, n);
  // The font has to be selected before the text is measured, or the highlight would have the width
  // of another font.
  SelectObject(dc, style->font);
  SIZE extent{};
  const char* text = n->texts[0] ? n->texts[0] : "";
  GetTextExtentPoint32(dc, text, int(std::strlen(text)), &extent);
  // A single column highlights and accepts clicks just around the text. With more columns the
  // highlight fills the row and a click anywhere in the row counts.
  RECT highlight{textX - 2, y, manyColumns(v) ? areaEnd : std::min(textX + extent.cx + 2, areaEnd), y + kRow};
  record.text = manyColumns(v) ? RECT{0, y, c->width, y + kRow} : highlight;
  if (current) {
    HGDIOBJ oldPen = SelectObject(dc, look.pen);
    HGDIOBJ oldBrush = SelectObject(dc, c->focused ? look.focused : look.unfocused);
    Rectangle(dc, highlight.left, highlight.top, highlight.right, highlight.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
  }
  SetTextColor(dc, current ? (c->focused ? style->color2 : style->color3) : style->color1);
  RECT area{textX, y, areaEnd, y + kRow};
  DrawText(dc, text, -1, &area, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  if (!manyColumns(v)) return;
  // Filling the other columns carries the highlight across the row and also covers lines, box or
  // picture of a deep node that ran past the first column.
  RECT rest{v->columns->columns[1]->left + 1, y, c->width, y + kRow};
  FillRect(dc, &rest, current ? (c->focused ? look.focused : look.unfocused) : look.background);
  // View and model keep separate column lists that can differ in length, so the loop stops at the
  // shorter one.
  for (int j = 2; j <= v->columns->count && j <= v->tree->columns->count; ++j) {
    const xsColumn* col = v->columns->columns[j - 1];
    RECT cell{col->left + 2, y, col->right - 2, y + kRow};
    DrawText(dc, n->texts[j - 1] ? n->texts[j - 1] : "", -1, &cell,
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
}

// Draws the whole view into the target, or into the back buffer when the target is null. Before
// the first layout there are no row slots and nothing is drawn.
void draw(xsTreeView* v, HDC target, bool invalidate) {
  xsControl* c = &v->ctl;
  HDC dc = target ? target : c->backBuffer && c->backBuffer->memoryDc ? c->backBuffer->memoryDc : 0;
  if (!dc || !v->rows) return;
  // Without a model the view shows its empty background and its header.
  xsTree* t = v->tree;
  // Clearing the records first keeps clicks below the last row from hitting nodes of an earlier
  // draw.
  std::fill(v->rows, v->rows + v->rowCount, xsTreeRow{});
  RECT all{0, 0, c->width, c->height};
  FillRect(dc, &all, look.background);
  SetTextColor(dc, look.text);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, look.font);
  if (t) {
    // A cleared model has top row 0, which is no valid row.
    if (t->topRow < 1) t->topRow = 1;
    t->bottomRow = t->topRow - 1;
    int slot = 0;
    for (int row = t->topRow, y = firstRowTop(v); row <= shownCount(v) && y < c->height && slot < v->rowCount;
         ++row, y += kRow, ++slot) {
      drawRow(v, dc, row, slot, y);
      // A cut row is drawn but does not count as the bottom row, so the key moves scroll it fully
      // into view.
      if (y + kRow <= c->height) t->bottomRow = row;
    }
  }
  // drawRow leaves the font of its cell style selected, so the view's own font is put back for the
  // header.
  SelectObject(dc, look.font);
  HGDIOBJ oldPen = SelectObject(dc, look.pen);
  if (v->columns->count > 0) {
    const int sort = t ? t->sort : 0;
    xsColumnsDrawHeader(v->columns, dc, &all, look.header, look.headerText, sort ? 1 : 0, sort, look.pen);
    const int header = headerHeight(v);
    for (int j = 0; j < v->columns->count; ++j) {
      MoveToEx(dc, v->columns->columns[j]->right, 0, nullptr);
      LineTo(dc, v->columns->columns[j]->right, c->height);
    }
    if (manyColumns(v))
      for (int y = header + kRow; y < c->height; y += kRow) {
        MoveToEx(dc, v->columns->columns[1]->left, y, nullptr);
        LineTo(dc, c->width, y);
      }
  }
  xsDrawBorder(dc, &all, c->borderSides);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  updateScroll(v);
  if (invalidate && c->hwnd) InvalidateRect(c->hwnd, nullptr, FALSE);
}

// Under an update lock nothing is drawn until xsTreeViewEndUpdate; xsTreeViewDraw calls draw
// directly and ignores the lock.
void redraw(xsTreeView* v) {
  if (!v->ctl.updateLock) draw(v, 0, true);
}

// --- Selection, expansion and moves ---

void notifySelect(xsTreeView* v, xsTreeNode* before) {
  xsTree* t = v->tree;
  // xsTreeViewRefresh passes savedNode itself as `before`. It arrives by value, so overwriting the
  // field here does not disturb the comparison below.
  t->savedNode = t->current;
  if (t->current != before && v->OnSelect) v->OnSelect(&v->ctl, v->ctl.ownerObject, t->current);
}

// Leaves and nodes already in the wanted state are skipped without a callback.
void setExpanded(xsTreeView* v, xsTreeNode* n, bool expand) {
  if (!n || n->leaf || bool(n->expanded) == expand) return;
  // The owner is called before the flag changes, so children it adds in OnExpand enter the display
  // order with the rebuild below. The node is still used after either callback and must not be
  // deleted there.
  if (expand && v->OnExpand) v->OnExpand(&v->ctl, v->ctl.ownerObject, n);
  if (!expand && v->OnCollapse) v->OnCollapse(&v->ctl, v->ctl.ownerObject, n);
  n->expanded = expand ? 1 : 0;
  treeRebuildOrder(v->tree);
  updateScroll(v);
  redraw(v);
}

// Keeps the current row between the top and bottom rows.
void bringIntoView(xsTreeView* v) {
  xsTree* t = v->tree;
  recountBottom(v);
  // Scrolls no further than needed: a row above the window becomes the top row, a row below it the
  // last full one. With 10 full rows, current row 15 gives top row 6.
  if (t->currentRow < t->topRow) t->topRow = std::max(t->currentRow, 1);
  else if (t->currentRow > t->bottomRow) t->topRow = std::max(t->currentRow - fullRows(v) + 1, 1);
  recountBottom(v);
}

void moveTo(xsTreeView* v, int row) {
  xsTree* t = v->tree;
  // The inner maximum keeps the clamp range valid for an empty order; the current node is then
  // null.
  t->currentRow = std::clamp(row, 1, std::max(shownCount(v), 1));
  t->current = nodeAt(v, t->currentRow);
}

// Works out the new row, and the top row where the window should scroll, then leaves it to moveTo
// and bringIntoView to apply and correct them. Left and Right return early when they only collapse
// or expand, as the selection then stays.
void keyMove(xsTreeView* v, int key) {
  xsTree* t = v->tree;
  const int count = shownCount(v);
  if (!count) return;
  recountBottom(v);
  // A page is one less than the full rows, so one line stays in sight. With rows 1 to 10 shown, a
  // page is 9, and Page Down from row 10 goes to 19 with row 10 on top.
  const int page = std::max(t->bottomRow - t->topRow, 1);
  int row = t->currentRow;
  xsTreeNode* n = t->current;
  switch (key) {
    case vk::Down:
      if (row < count) {
        if (row >= t->bottomRow) t->topRow += 1;
        row += 1;
      }
      break;
    case vk::Up:
      if (row > 1) {
        if (row <= t->topRow) t->topRow -= 1;
        row -= 1;
      }
      break;
    case vk::Next:
      row += page;
      if (row >= count) {
        row = count;
        // Shows the last page: with 20 rows and a page of 9 the top row is 11.
        t->topRow = std::max(count - page, 1);
      } else if (row > t->bottomRow) {
        t->topRow = t->bottomRow;
      }
      break;
    case vk::Prior:
      row = std::max(row - page, 1);
      if (row < t->topRow) t->topRow = std::max(t->topRow - page, 1);
      break;
    case vk::Left:
      if (!n) break;
      if (n->expanded && n->childCount > 0) {
        setExpanded(v, n, false);
        return;
      }
      // A node with nothing to collapse passes the selection to its parent; a root passes it to
      // the first row.
      row = n->parent ? treePositionOf(t, n->parent) : 1;
      break;
    case vk::Right:
      if (!n) break;
      // A collapsed node expands even without children, which gives OnExpand the chance to add
      // them. Pressing Right again steps to the first child, the next row in the order.
      if (!n->leaf && !n->expanded) {
        setExpanded(v, n, true);
        return;
      }
      if (n->expanded && n->childCount > 0) {
        if (row >= t->bottomRow) t->topRow += 1;
        row += 1;
      }
      break;
    default: return;
  }
  moveTo(v, row);
  bringIntoView(v);
  redraw(v);
}

// Serves key presses and the wheel alike. A nonzero answer from the owner's OnKey ends the
// handling.
int onKey(xsControl* c, int key) {
  xsTreeView* v = of(c);
  if (!v->tree) return 1;
  xsTree* t = v->tree;
  if (v->OnKey && v->OnKey(c, c->ownerObject, t->current, key)) return 1;
  // Taken after OnKey, so a selection the owner changed in that callback is not reported back to
  // it.
  xsTreeNode* before = t->current;
  switch (key) {
    case vk::Return:
      if (v->OnEnter) v->OnEnter(c, c->ownerObject, t->current);
      // The current node is read again because OnEnter may have changed it. Return expands but
      // never collapses.
      if (t->current && !t->current->expanded) setExpanded(v, t->current, true);
      return 1;
    case vk::Tab:
      if (c->shiftDown) xsFocusPrev(c);
      else xsFocusNext(c);
      return 1;
    default: keyMove(v, key);
  }
  notifySelect(v, before);
  return 1;
}

// --- Mouse ---

ColumnDrag columnDrag(xsTreeView* v) {
  // The pointers lead to the view's own fields, so the column functions shared with other code can
  // change the capture, the resizing flag and the hover column in place.
  return ColumnDrag{&v->ctl, v->columns, &v->capture, &v->resizing, v->dragLine, &v->columns->hoverColumn,
                    headerHeight(v)};
}

int onClick(xsControl* c, int x, int y) {
  xsTreeView* v = of(c);
  SetFocus(c->hwnd);
  if (!v->tree) return 1;
  xsTree* t = v->tree;
  if (headerHeight(v) && y < headerHeight(v)) {
    if (columnDragBegin(columnDrag(v), y)) return 1;
    for (int j = 1; j <= v->columns->count; ++j) {
      const xsColumn* col = v->columns->columns[j - 1];
      if (col->left < x && x < col->right) {
        // Clicks cycle the sorting from none to ascending, descending and none again. Whichever
        // column is hit, the model sorts by its first one; going back to none keeps the order last
        // reached.
        xsTreeViewSort(c, 0, t->sort == 1 ? 2 : t->sort == 2 ? 0 : 1);
        return 1;
      }
    }
    return 1;
  }
  xsTreeNode* before = t->current;
  for (int slot = 0; slot < v->rowCount; ++slot) {
    const xsTreeRow& record = v->rows[slot];
    if (!record.node) continue;
    // The box is tested on its own because with several columns the text rectangle covers the
    // whole row, box included.
    const bool onBox = !record.node->leaf && PtInRect(&record.box, POINT{x, y});
    if (!onBox && !PtInRect(&record.text, POINT{x, y})) continue;
    // The node is copied out because the expansion and the redraw refill the records that `record`
    // refers to; for the same reason the loop ends after a hit.
    xsTreeNode* hit = record.node;
    // draw put the top row in slot 0, so with top row 5 slot 3 is row 8.
    const int row = t->topRow + slot;
    t->current = hit;
    t->currentRow = row;
    if (row > t->bottomRow) t->topRow += 1;  // the partly shown last line comes into view
    if (onBox) setExpanded(v, hit, !hit->expanded);
    redraw(v);
    break;
  }
  notifySelect(v, before);
  return 1;
}

int onMouseMove(xsControl* c, int x, int y) {
  xsTreeView* v = of(c);
  const ColumnDrag drag = columnDrag(v);
  if (v->resizing) {
    columnDragMove(drag, x);
    return 1;
  }
  // Hovering is looked for while the left button is up; unless a column border takes the pointer,
  // the drag state is released.
  if (!c->leftButton && columnDragHover(drag, x, y)) return 1;
  columnDragRelease(drag);
  return 1;
}

int onLeftUp(xsControl* c, int, int) {
  xsTreeView* v = of(c);
  if (!v->resizing) return 1;
  const ColumnDrag drag = columnDrag(v);
  // Read before the drag ends, since columnDragEnd holds a pointer to this field.
  const int j = v->columns->hoverColumn;
  const int at = columnDragEnd(drag);
  xsColumns* columns = v->columns;
  if (columns->proportional) {
    columnsDropProportional(columns, j, at, c->width);
  } else if (j >= 1 && j <= columns->count) {
    // The dragged border moves and every later column moves with it.
    const int distance = at - columns->columns[j - 1]->right;
    // Dropping a border from 100 at 130 makes its column 30 wider and shifts the later ones by 30
    // with their widths kept. Since j counts from 1, index j below is already the column after it.
    columns->columns[j - 1]->right += distance;
    columns->columns[j - 1]->width = columns->columns[j - 1]->right - columns->columns[j - 1]->left;
    for (int k = j; k < columns->count; ++k) {
      columns->columns[k]->left += distance;
      columns->columns[k]->right += distance;
    }
  }
  columnDragRelease(drag);
  redraw(v);
  return 1;
}

int onMiddleUp(xsControl* c, int, int) {
  xsTreeView* v = of(c);
  // The middle button press went through onClick, which made the row under the pointer current, if
  // there was one; the release toggles whatever node is current now.
  if (v->tree && v->tree->current) setExpanded(v, v->tree->current, !v->tree->current->expanded);
  return 1;
}

int onDoubleClick(xsControl* c, int, int) {
  xsTreeView* v = of(c);
  if (v->tree && v->OnEnter) v->OnEnter(c, c->ownerObject, v->tree->current);
  return 1;
}

// Handles both gaining and losing the focus, since the highlight and text colours of the current
// row depend on it.
int onFocus(xsControl* c) {
  redraw(of(c));
  return 1;
}

int onSize(xsControl* c) {
  followClientSize(c);
  layout(of(c));
  redraw(of(c));
  return 1;
}

int onPaint(xsControl* c, HDC dc) { return xsBackBufferPaint(c, dc); }

int scrolled(xsScroll* s) {
  xsTreeView* v = of(s->ctl.parent);
  if (!v->tree) return 0;
  // Scrolling moves the window and not the selection, so the current row can leave sight until the
  // next key move brings it back.
  v->tree->topRow = std::max(s->position, 1);
  redraw(v);
  return 1;
}

// Frees the view and what it owns, then clears the caller's pointer. The control is part of the
// view, so its name and buffer go before the view does. The image list stays with the caller.
int destroyView(xsControl** address) {
  if (!address || !*address) return 0;
  xsControl* c = *address;
  xsTreeView* v = of(c);
  detachControl(c);
  xsColumnsFree(v->columns);
  release(v->rows);
  // Only a model the view was given to own goes with it.
  if (v->ownsTree) xsTreeDestroy(v->tree);
  if (v->scroll) {
    xsScrollDestroy(v->scroll);
    release(v->scroll);
  }
  xsCellStylesFree(v->cellStyles);
  release(c->name);
  freeBackBuffer(c);
  release(v);
  *address = nullptr;
  return 1;
}

bool textMatches(const char* text, const void* key) {
  // Equal pointers match at once, which also makes two nulls equal; a single null matches nothing.
  if (text == key) return true;
  if (!text || !key) return false;
  return zorv::base::equalNoCase1251(text, static_cast<const char*>(key));
}

// Column -1 compares the user data by address. Other columns count from 0 here, unlike the model's
// column calls, which count from 1.
bool matches(const xsTreeNode* n, const void* key, int column) {
  return column == -1 ? n->userData == key : textMatches(n->texts[column], key);
}

// Searches depth first through `first`, its later siblings and what lies below them. A search that
// is not deep enters expanded nodes only.
xsTreeNode* findFrom(xsTreeNode* first, const void* key, int column, bool deep) {
  for (xsTreeNode* n = first; n; n = n->next) {
    if (matches(n, key, column)) return n;
    if (deep || n->expanded)
      if (xsTreeNode* found = findFrom(n->firstChild, key, column, deep)) return found;
  }
  return nullptr;
}

bool badColumn(const xsTreeView* v, int column) {
  return !v->tree || column < -1 || column >= v->tree->columns->count;
}

}  // namespace

namespace zorv::kit {

// Must run before a view's window is created, as it registers the window class. Colours are in
// blue, green, red order, so 0x850000 is a dark blue.
bool treeViewStartup() {
  look.pen = CreatePen(PS_SOLID, 1, 0xD1AF89);
  look.boxPen = CreatePen(PS_SOLID, 1, 0x99A8AC);
  look.signPen = CreatePen(PS_SOLID, 1, 0x000000);
  look.background = CreateSolidBrush(0xFFFFFF);
  look.header = CreateSolidBrush(0xFFC7A8);
  look.focused = CreateSolidBrush(0x850000);
  look.unfocused = CreateSolidBrush(0x747069);
  look.font = CreateFont(14, 5, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  // Without CS_DBLCLKS the windows would get no double-click messages and onDoubleClick would
  // never run.
  return registerKitClass(kTreeClass, CS_OWNDC | CS_DBLCLKS, controlWndProc, 0, LoadCursor(0, IDC_ARROW));
}

// Runs after the last view window is gone, because a class with open windows cannot be
// unregistered. The reset leaves null handles, so a repeated call deletes nothing twice.
void treeViewShutdown() {
  for (HGDIOBJ object : {look.pen, look.boxPen, look.signPen, look.background, look.header, look.focused,
                         look.unfocused, look.font})
    if (object) DeleteObject(object);
  look = TreeLook{};
  UnregisterClass(kTreeClass, 0);
}

}  // namespace zorv::kit

// Builds the view and its parts without a window, so model, columns and styles can be set before
// xsTreeViewCreate.
XSKIT_API xsControl* xsTreeViewInit(xsControl* parent, const char* name) {
  auto* v = make<xsTreeView>();
  xsControl* c = &v->ctl;
  c->kind = XS_KIND_TREE_VIEW;
  c->borderSides = XS_BORDER_ALL;
  c->anchor = 3;
  c->visible = 1;
  c->enabled = 1;
  c->tabStop = 1;
  c->name = copyText(name);
  v->lines = 1;
  v->rowHeight = kRow;
  v->columns = xsColumnsCreate();
  // The header stays hidden until xsTreeViewAddColumn adds a second column.
  v->columns->headerVisible = 0;
  c->backBuffer = make<xsBackBuffer>();
  v->scroll = make<xsScroll>();
  v->ops = &viewOps;
  v->cellStyles = xsCellStylesCreate();
  // This becomes the fallback style of styleOf: black text, white on the highlight with or without
  // focus.
  xsCellStylesAdd(v->cellStyles, "MS Sans Serif", 5, 14, 0, 0x000000, 0xFFFFFF, 0xFFFFFF);
  c->keyDown = onKey;
  c->wheel = onKey;
  c->leftDown = onClick;
  c->middleDown = onClick;
  c->leftUp = onLeftUp;
  c->middleUp = onMiddleUp;
  c->leftDoubleClick = onDoubleClick;
  c->setFocus = onFocus;
  c->killFocus = onFocus;
  c->size = onSize;
  c->mouseMove = onMouseMove;
  c->paint = onPaint;
  c->destroy = destroyView;
  c->create = [](xsControl* view) { return xsTreeViewCreate(view) ? 1 : 0; };
  joinParent(c, parent);
  return c;
}

// Calling it again for a view whose window exists changes nothing.
XSKIT_API xsControl* xsTreeViewCreate(xsControl* c) {
  if (!c) return nullptr;
  if (c->hwnd && IsWindow(c->hwnd)) return c;
  xsTreeView* v = of(c);
  if (!createControlWindow(c, WS_EX_CONTROLPARENT | WS_EX_TOPMOST, kTreeClass,
                           WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP))
    return nullptr;
  // The back buffer and the scroll bar must exist before the onSize call at the end, which places
  // the bar, allocates the row slots and draws for the first time.
  makeBackBuffer(c);
  xsScroll* s = v->scroll;
  s->vertical = 1;
  s->arrowSize = 16;
  s->ctl.visible = 0;
  s->ctl.x = c->width - kScroll;
  s->ctl.width = 16;
  s->ctl.height = std::max(c->height, 16);
  s->notify = scrolled;
  xsScrollSetRange(s, 0, 100);
  xsScrollSetPosition(s, 0);
  xsScrollCreate(s, c);
  onSize(c);
  return c;
}

XSKIT_API xsControl* xsTreeViewMake(xsControl* parent, int x, int y, int width, int height, int visible,
                                    const char* name) {
  xsControl* c = xsTreeViewInit(parent, name);
  placeControl(c, x, y, width, height, visible);
  return xsTreeViewCreate(c);
}

// A previous model the view owned is destroyed unless the same one is set again; one it did not
// own stays with the caller. Ownership is ignored for a null model.
XSKIT_API int xsTreeViewSetTree(xsControl* c, xsTree* tree, int own) {
  if (!c) return 0;
  xsTreeView* v = of(c);
  if (v->ownsTree && v->tree != tree) xsTreeDestroy(v->tree);
  v->tree = tree;
  v->ownsTree = tree && own ? 1 : 0;
  if (tree) {
    if (tree->topRow < 1) tree->topRow = 1;
    // The model's present selection counts as known, so the next refresh does not report it as a
    // change.
    tree->savedNode = tree->current;
  }
  layout(v);
  redraw(v);
  return 1;
}

XSKIT_API int xsTreeViewSetImageList(xsControl* c, xsImageList* list, int expanded, int collapsed, int leaf) {
  if (!c) return 0;
  xsTreeView* v = of(c);
  v->imageList = list;
  v->expandedPicture = expanded;
  v->collapsedPicture = collapsed;
  v->leafPicture = leaf;
  return 1;
}

XSKIT_API int xsTreeViewBeginUpdate(xsControl* c) {
  if (!c) return 0;
  // The lock is a flag and not a counter: the first xsTreeViewEndUpdate ends nested updates too.
  c->updateLock = 1;
  if (of(c)->tree) of(c)->tree->savedNode = of(c)->tree->current;
  return 1;
}

XSKIT_API int xsTreeViewEndUpdate(xsControl* c) {
  if (!c) return 0;
  c->updateLock = 0;
  return xsTreeViewRefresh(c);
}

XSKIT_API int xsTreeViewRefresh(xsControl* c) {
  if (!c || !of(c)->tree) return 0;
  xsTreeView* v = of(c);
  treeRebuildOrder(v->tree);
  // The list may have shrunk above the old top row: top row 30 with 12 rows left becomes 12.
  if (v->tree->topRow > shownCount(v)) v->tree->topRow = std::max(shownCount(v), 1);
  layout(v);
  redraw(v);
  // Reports one selection change for the whole update, however many nodes came or went. Deleting
  // the saved node sets it to null, so its successor counts as a change.
  notifySelect(v, v->tree->savedNode);
  return 1;
}

// Sorts while keeping the view steady: the window stays if the same node is still on top and the
// current row did not move.
XSKIT_API int xsTreeViewSort(xsControl* c, int, int sort) {
  if (!c || !of(c)->tree) return 0;
  xsTreeView* v = of(c);
  xsTree* t = v->tree;
  const int oldTop = t->topRow, oldCurrent = t->currentRow;
  xsTreeNode* top = nodeAt(v, oldTop);
  xsTreeSort(t, 0, sort);
  const int rows = v->rowCount, count = shownCount(v);
  // A current node hidden under a collapsed ancestor gets row 0, so no row is highlighted.
  t->currentRow = t->current ? treePositionOf(t, t->current) : 0;
  if (count <= rows) {
    t->topRow = 1;
  } else if (!(nodeAt(v, oldTop) == top && t->currentRow == oldCurrent)) {
    // Near either end the window goes to that end, otherwise the current row is centred. With 12
    // slots and 100 rows, current row 5 gives top row 1, row 50 gives 44 and row 95 gives 90.
    if (t->currentRow < rows - 2) t->topRow = 1;
    else if (t->currentRow > count - (rows - 2)) t->topRow = count - rows + 2;
    else t->topRow = t->currentRow - rows / 2;
  }
  redraw(v);
  t->savedNode = t->current;
  // The owner is called even when the selected node is the same as before.
  if (v->OnSelect) v->OnSelect(c, c->ownerObject, t->current);
  return 1;
}

// The first root becomes the model's current node without OnSelect being called here; a later
// refresh reports it.
XSKIT_API xsTreeNode* xsTreeViewAddNode(xsControl* c, xsTreeNode* parent, int leaf, const char* text,
                                        void* userData, int style) {
  if (!c || !of(c)->tree) return nullptr;
  xsTreeNode* n = of(c)->tree->ops->AddNode(of(c)->tree, parent, leaf, text, userData, style);
  redraw(of(c));
  return n;
}

XSKIT_API int xsTreeViewDelNode(xsControl* c, xsTreeNode* node) {
  if (!c || !of(c)->tree || !node) return 0;
  // The model chooses the new current node itself; as with adding, OnSelect is left to a later
  // refresh.
  const int done = of(c)->tree->ops->DelNode(of(c)->tree, node);
  redraw(of(c));
  return done;
}

XSKIT_API int xsTreeViewClearAllNodes(xsControl* c) {
  if (!c || !of(c)->tree) return 0;
  of(c)->tree->ops->ClearAllNodes(of(c)->tree);
  redraw(of(c));
  return 1;
}

// Columns count from 1. Neither a redraw nor a new sort follows, so the new text shows with the
// next draw.
XSKIT_API int xsTreeViewSetColumnValue(xsControl* c, xsTreeNode* node, int column, const char* text) {
  if (!c || !of(c)->tree) return 0;
  return of(c)->tree->ops->SetColumnValue(of(c)->tree, node, column, text);
}

XSKIT_API int xsTreeViewAddColumn(xsControl* c, int kind, int width, int pixelWidth, const char* title1,
                                  const char* title2, const char* title3) {
  if (!c) return 0;
  xsTreeView* v = of(c);
  const int count = xsColumnsAdd(v->columns, kind, width, pixelWidth, title1, title2, title3);
  // The model has its first field from xsTreeCreate, so fields are added from the second column
  // on. The model refuses new fields once it has nodes, so columns come first.
  if (count >= 2) {
    v->columns->headerVisible = 1;
    if (v->tree) v->tree->ops->AddField(v->tree, width);
  }
  if (!c->updateLock) layout(v);
  return count;
}

XSKIT_API int xsTreeViewDraw(xsControl* c, HDC dc, int invalidate) {
  if (!c) return 0;
  draw(of(c), dc, invalidate != 0);
  return 1;
}

XSKIT_API xsTreeNode* xsTreeViewSetSelectedItem(xsControl* c, xsTreeNode* node) {
  if (!c || !of(c)->tree || !node) return nullptr;
  xsTreeView* v = of(c);
  xsTree* t = v->tree;
  xsTreeNode* previous = t->current;
  // Ancestors open without OnExpand being called.
  for (xsTreeNode* a = node->parent; a; a = a->parent) a->expanded = 1;
  // The order is rebuilt at once, so that a node under ancestors just opened is found.
  treeRebuildOrder(t);
  // A node that is not in this model has position 0 and leaves the selection alone. Otherwise it
  // is selected and scrolled to without a redraw or OnSelect, which are left to the caller's next
  // refresh.
  if (const int row = treePositionOf(t, node)) {
    t->current = node;
    t->currentRow = row;
    bringIntoView(v);
  }
  return previous;
}

XSKIT_API xsTreeNode* xsTreeViewFindNode(xsControl* c, xsTreeNode* start, const void* key, int, int column,
                                         int deep) {
  if (!c || badColumn(of(c), column)) return nullptr;
  return findFrom(start ? start : of(c)->tree->firstRoot, key, column, deep != 0);
}

// Looks at one level only, the children of `parent` or the roots when it is null, whether or not
// they are shown.
XSKIT_API xsTreeNode* xsTreeViewFindNodeFromChilds(xsControl* c, xsTreeNode* parent, const void* key, int,
                                                   int column) {
  if (!c || badColumn(of(c), column)) return nullptr;
  for (xsTreeNode* n = parent ? parent->firstChild : of(c)->tree->firstRoot; n; n = n->next)
    if (matches(n, key, column)) return n;
  return nullptr;
}

// In drawRow color1 is the normal text, color2 the current row with focus and color3 the current
// row without it.
XSKIT_API int xsTreeViewAddCellStyle(xsControl* c, const char* face, int width, int height, int flags,
                                     COLORREF color1, COLORREF color2, COLORREF color3) {
  if (!c) return 0;
  return xsCellStylesAdd(of(c)->cellStyles, face, width, height, flags, color1, color2, color3);
}
