// The memo: lines of text drawn off screen on a fixed cell grid, with a caret, an ordered
// selection, two kit scroll bars and a clipboard menu. It starts read-only (script output);
// an owner that clears the flag gets a small editor with insert and overwrite modes. Style 1
// colours each piece of a line by the marker before it ("|2error|1 text").
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/kit/kitcore.h"
#include "platform/ui/keys.h"
#include "utility/trimbo.h"

using namespace zorv::kit;
namespace vk = zorv::ui::vk;

namespace {

// Holds the text as an array of separately allocated lines and keeps a picture of the visible part
// in a back buffer. xsMemoInit hooks the handlers into the control record and xsMemoCreate makes
// the window, bars and menu, using the class and drawing objects from memoStartup. Key, mouse and
// menu handlers change lines, caret and selection, bring the caret back into range, then call
// memoRedraw; painting merely copies the buffer. Lines and columns count from 0, while scroll
// positions are in pixels, so most geometry converts between the two through the cell size.
constexpr const char* kMemoClass = "XS_MEMO_CLASS";
constexpr int kBar = 16;  // the scroll bars' breadth
constexpr int kDefaultLineHeight = 14, kDefaultCharWidth = 8;
// The context menu is built with these ids and memoOnCommand switches on them, so both must use
// the same set.
constexpr UINT kMemoCut = 768, kCopy = 769, kPaste = 770, kDelete = 1524, kSelectAll = 1525;
constexpr const char* kWordStops = " ;,:.()[]";

// One set of drawing objects shared by the memos, made in memoStartup and deleted in memoShutdown.
struct MemoLook {
  HFONT font, boldFont;
  HBRUSH corner;
  HPEN frame;
  COLORREF text = 0x000000, background = 0xFFFFFF;
};
MemoLook memoLook;

xsMemo* memoOf(xsControl* c) { return as<xsMemo>(c); }
// Zero or negative sizes fall back to the default. The result is used as a divisor in memoDraw and
// positionAt, so it must stay above zero; the same goes for charWidth.
int lineHeight(const xsMemo* m) { return m->lineHeight > 0 ? m->lineHeight : kDefaultLineHeight; }
int charWidth(const xsMemo* m) { return m->charWidth > 0 ? m->charWidth : kDefaultCharWidth; }
// In pixels, not lines. A memo without its bar counts as unscrolled.
int vpos(const xsMemo* m) { return m->vScroll ? m->vScroll->position : 0; }
int hpos(const xsMemo* m) { return m->hScroll ? m->hScroll->position : 0; }
bool editable(const xsMemo* m) { return !m->readOnly; }

// --- Lines ---

xsMemoLine* newLine(const char* text, int length) {
  auto* line = make<xsMemoLine>();
  // Capacity includes a byte for the terminator: a line of 5 characters takes 6.
  line->capacity = length + 1;
  line->text = static_cast<char*>(allocate(size_t(line->capacity)));
  if (length) std::memcpy(line->text, text, size_t(length));
  line->length = length;
  return line;
}

void freeLine(xsMemoLine* line) {
  release(line->text);
  release(line);
}

// Grows the buffer when needed and does not shrink it. With capacity 6, a text of 5 characters
// fits, while 6 characters need 7 and get a new buffer. The old content is lost then, so text must
// be a copy, as lineText gives, and not a view of the line.
void setLine(xsMemoLine* line, const std::string& text) {
  if (int(text.size()) + 1 > line->capacity) {
    release(line->text);
    line->capacity = int(text.size()) + 1;
    line->text = static_cast<char*>(allocate(size_t(line->capacity)));
  }
  std::memcpy(line->text, text.data(), text.size());
  line->text[text.size()] = 0;
  line->length = int(text.size());
}

std::string lineText(const xsMemo* m, int n) { return std::string(m->lines[n]->text, size_t(m->lines[n]->length)); }
// Answers 0 for a line that does not exist, so callers can ask about the caret's line in an empty
// memo.
int memoLineLength(const xsMemo* m, int n) { return n >= 0 && n < m->lineCount ? m->lines[n]->length : 0; }

// Takes over the line, which removeLines, xsMemoClear or freeParts later frees. The index may run
// from 0 to lineCount; at lineCount nothing is moved and the line is appended.
void insertLine(xsMemo* m, int at, xsMemoLine* line) {
  const size_t old = size_t(m->lineCount) * sizeof(xsMemoLine*);
  m->lines = static_cast<xsMemoLine**>(reallocate(m->lines, old, old + sizeof(xsMemoLine*)));
  std::memmove(m->lines + at + 1, m->lines + at, size_t(m->lineCount - at) * sizeof(xsMemoLine*));
  m->lines[at] = line;
  m->lineCount += 1;
}

void removeLines(xsMemo* m, int from, int count) {
  for (int i = from; i < from + count; ++i) freeLine(m->lines[i]);
  std::memmove(m->lines + from, m->lines + from + count, size_t(m->lineCount - from - count) * sizeof(xsMemoLine*));
  m->lineCount -= count;
}

// A cleared memo has no lines at all, but the editing functions index the caret's line, so they
// call this first.
void ensureOneLine(xsMemo* m) {
  if (m->lineCount == 0) insertLine(m, 0, newLine("", 0));
}

// --- Caret and selection ---

bool memoHasSelection(const xsMemo* m) {
  return m->selStartLine != m->selEndLine || m->selStartColumn != m->selEndColumn;
}

// An empty selection is one whose two ends are equal; both are put on the caret.
void memoCollapse(xsMemo* m) {
  m->selStartLine = m->selEndLine = m->caretLine;
  m->selStartColumn = m->selEndColumn = m->caretColumn;
}

// Strict order: two equal positions are not before each other, so select does not swap them.
bool memoBefore(int line1, int column1, int line2, int column2) {
  return line1 < line2 || (line1 == line2 && column1 < column2);
}

// Sets the selection between two positions in order.
void select(xsMemo* m, int line1, int column1, int line2, int column2) {
  if (memoBefore(line2, column2, line1, column1)) std::swap(line1, line2), std::swap(column1, column2);
  m->selStartLine = line1, m->selStartColumn = column1;
  m->selEndLine = line2, m->selEndColumn = column2;
}

// The line is settled before the column, because the column's limit is that line's length. In an
// empty memo both end at 0.
void clampCaret(xsMemo* m) {
  if (m->caretLine >= m->lineCount) m->caretLine = m->lineCount > 0 ? m->lineCount - 1 : 0;
  if (m->caretLine < 0) m->caretLine = 0;
  const int length = memoLineLength(m, m->caretLine);
  if (m->caretColumn > length) m->caretColumn = length;
  if (m->caretColumn < 0) m->caretColumn = 0;
}

void makeCaret(xsMemo* m) {
  if (!m->ctl.hwnd) return;
  // One pixel wide in insert mode, a whole cell in overwrite mode. A change of mode therefore
  // needs a new caret.
  CreateCaret(m->ctl.hwnd, 0, m->insertMode ? 1 : charWidth(m), lineHeight(m));
  ShowCaret(m->ctl.hwnd);
}

void placeCaret(xsMemo* m) {
  // The caret belongs to the thread's input queue, so a memo without focus would move the caret of
  // another window.
  if (!m->ctl.focused) return;
  SetCaretPos(m->caretColumn * charWidth(m) - hpos(m) + 2, m->caretLine * lineHeight(m) - vpos(m) + 2);
}

void setScrollRange(xsMemo* m) {
  // The vertical range is the height of the whole text in pixels. The horizontal one is not
  // derived from the text; scrollTo widens it on demand.
  if (m->vScroll) xsScrollSetRange(m->vScroll, 0, lineHeight(m) * m->lineCount);
}

void scrollTo(xsScroll* s, int position) {
  if (!s) return;
  // The range is widened first, so that a caret beyond the present maximum, as in a very long
  // line, can still be reached.
  if (position > s->maximum) xsScrollSetRange(s, s->minimum, position);
  scrollMoveTo(s, position);
}

// Moves the scroll positions just enough to show the caret (the bars keep their 16 pixels).
void keepCaretVisible(xsMemo* m) {
  const int lh = lineHeight(m), cw = charWidth(m);
  const int y = m->caretLine * lh, x = m->caretColumn * cw;
  const int height = m->ctl.height - kBar - 4, width = m->ctl.width - kBar - 4;
  if (y < vpos(m)) scrollTo(m->vScroll, y);
  else if (height > 0 && y + lh > vpos(m) + height) scrollTo(m->vScroll, y + lh - height);
  if (x < hpos(m)) scrollTo(m->hScroll, x);
  else if (width > 0 && x + cw > hpos(m) + width) scrollTo(m->hScroll, x + cw - width);
}

// --- Drawing ---

void textRun(xsMemo* m, HDC dc, int x, int y, const char* text, int count) {
  if (count <= 0) return;
  // Each character is forced to advance one cell whatever the font's own widths. Caret placement
  // and mouse hits compute with the same cells and would drift from the text otherwise.
  std::vector<int> advances(size_t(count), charWidth(m));
  ExtTextOut(dc, x, y, 0, nullptr, text, UINT(count), advances.data());
}

// Draws the visible part in normal colours, then the selected part again on top in swapped
// colours. The caller makes sure that the line is longer than firstColumn.
void drawPlainLine(xsMemo* m, HDC dc, int n, int firstColumn, int columns, int y) {
  const xsMemoLine* line = m->lines[n];
  const int cw = charWidth(m);
  const int count = std::min(line->length - firstColumn, columns);
  // A partly scrolled cell starts left of the edge: with hpos 20 and cells of 8, firstColumn is 2
  // and x0 is 16 - 20 + 2 = -2.
  const int x0 = firstColumn * cw - hpos(m) + 2;
  SetBkColor(dc, memoLook.background);
  SetTextColor(dc, memoLook.text);
  textRun(m, dc, x0, y, line->text + firstColumn, count);
  if (!memoHasSelection(m) || n < m->selStartLine || n > m->selEndLine) return;
  int from = firstColumn, to = firstColumn + count;
  // Only the first and last selected lines are cut; lines between them keep the full visible
  // range.
  if (n == m->selStartLine) from = std::max(from, m->selStartColumn);
  if (n == m->selEndLine) to = std::min(to, m->selEndColumn);
  if (to <= from) return;
  SetBkColor(dc, memoLook.text);
  SetTextColor(dc, memoLook.background);
  textRun(m, dc, x0 + (from - firstColumn) * cw, y, line->text + from, to - from);
}

// Each piece after a "|" starts with its colour code; the code takes its cell but is not drawn.
void drawMarkedLine(xsMemo* m, HDC dc, int n, int firstColumn, int y) {
  const xsMemoLine* line = m->lines[n];
  if (line->length <= firstColumn) return;
  const std::string visible(line->text + firstColumn, size_t(line->length - firstColumn));
  int column = firstColumn;
  size_t start = 0;
  // Ends because the last piece sets end to the size, which puts start one past it.
  while (start <= visible.size()) {
    size_t end = visible.find('|', start);
    if (end == std::string::npos) end = visible.size();
    const std::string piece = visible.substr(start, end - start);
    if (!piece.empty()) {
      HFONT font = memoLook.boldFont;
      COLORREF color = 0;
      bool known = true;
      switch (piece[0]) {
        case '1': font = memoLook.font, color = 0x000000; break;
        // Colours are in COLORREF order, with red in the lowest byte: 0x0000FF is red and 0xFF0000
        // is blue.
        case '2': color = 0x0000FF; break;
        case '3': color = 0x008C00; break;
        case '8': color = 0xA000A0; break;
        case '9': color = 0xFF0000; break;
        default: known = false;
      }
      // A piece with an unknown code is not drawn, but its width is still counted below, so later
      // pieces keep their places.
      if (known) {
        SelectObject(dc, font);
        SetTextColor(dc, color);
        textRun(m, dc, column * charWidth(m) - hpos(m) + 2, y, piece.data() + 1, int(piece.size()) - 1);
      }
    }
    // The bar takes no cell, the code does. In "|2error|1 text" the word "error" is drawn from
    // column 0, column grows by 6, and " text" starts at column 6.
    column += int(piece.size());
    start = end + 1;
  }
}

// Draws into the back buffer only; the screen changes when memoOnPaint copies it. Without a buffer
// there is nothing to do.
void memoDraw(xsMemo* m) {
  xsControl* c = &m->ctl;
  if (!c->backBuffer || !c->backBuffer->memoryDc) return;
  HDC dc = c->backBuffer->memoryDc;
  const int lh = lineHeight(m), cw = charWidth(m);
  RECT area{1, 1, c->width, c->height};
  FillRect(dc, &area, HBRUSH(GetStockObject(WHITE_BRUSH)));
  if (m->style != XS_MEMO_PLAIN && m->style != XS_MEMO_MARKED) {
    char text[64];
    std::snprintf(text, sizeof text, cp1251("Неверный стиль: %d").c_str(), m->style);
    xsMessageBox(text, cp1251("Ошибка, xsMemo").c_str(), MB_OK);
    return;
  }
  // At height 200 with 14 pixel lines this gives 14. The loop includes its upper bound and so
  // draws 15 rows, which covers a line cut by the lower edge. The extra column serves the same
  // purpose.
  const int firstLine = vpos(m) / lh, lines = c->height / lh;
  const int firstColumn = hpos(m) / cw, columns = c->width / cw + 1;
  HGDIOBJ oldFont = SelectObject(dc, m->style == XS_MEMO_PLAIN && m->font ? m->font : memoLook.font);
  // Plain style needs opaque text, since the selection shows through the background colour of its
  // cells.
  const int oldMode = SetBkMode(dc, m->style == XS_MEMO_PLAIN ? OPAQUE : TRANSPARENT);
  for (int n = firstLine; n <= firstLine + lines && n < m->lineCount; ++n) {
    const int y = n * lh - vpos(m) + 2;
    if (m->style == XS_MEMO_MARKED) drawMarkedLine(m, dc, n, firstColumn, y);
    else if (m->lines[n]->length > firstColumn) drawPlainLine(m, dc, n, firstColumn, columns, y);
  }
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  HGDIOBJ oldPen = SelectObject(dc, memoLook.frame);
  // The empty brush lets Rectangle draw the frame without filling over the text.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 0, 0, c->width, c->height);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

// Both steps are needed: the first refreshes the buffer, the second has the window copy it.
void memoRedraw(xsMemo* m) {
  memoDraw(m);
  xsControlInvalidate(&m->ctl);
}

// --- Clipboard and editing ---

std::string selectedText(const xsMemo* m) {
  if (!memoHasSelection(m)) return {};
  if (m->selStartLine == m->selEndLine)
    return lineText(m, m->selStartLine).substr(size_t(m->selStartColumn), size_t(m->selEndColumn - m->selStartColumn));
  std::string text = lineText(m, m->selStartLine).substr(size_t(m->selStartColumn));
  // Lines are joined with CR LF and no break follows the last. From "abc" and "def", a selection
  // from 0:1 to 1:2 gives "bc", a break and "de".
  for (int n = m->selStartLine + 1; n < m->selEndLine; ++n) text += "\r\n" + lineText(m, n);
  text += "\r\n" + lineText(m, m->selEndLine).substr(0, size_t(m->selEndColumn));
  return text;
}

void memoCopy(xsMemo* m) {
  if (memoHasSelection(m)) ClipboardSetText(selectedText(m).c_str());
}

// Does nothing in a read-only memo, so callers need not test for that. The caret ends where the
// selection began.
void memoDeleteSelection(xsMemo* m) {
  if (!memoHasSelection(m) || !editable(m)) return;
  const int sl = m->selStartLine, sc = m->selStartColumn, el = m->selEndLine, ec = m->selEndColumn;
  std::string first = lineText(m, sl);
  if (sl == el) {
    setLine(m->lines[sl], first.erase(size_t(sc), size_t(ec - sc)));
  } else {
    setLine(m->lines[sl], first.substr(0, size_t(sc)) + lineText(m, el).substr(size_t(ec)));
    removeLines(m, sl + 1, el - sl);
  }
  m->caretLine = sl;
  m->caretColumn = sc;
  memoCollapse(m);
}

// Inserts at the caret: LFs are dropped and each CR opens a new line. The caret stays.
void insertAtCaret(xsMemo* m, const char* text) {
  // One piece per line, so text without a CR stays a single piece. A lone LF does not break: "a",
  // LF, "b" becomes "ab".
  std::vector<std::string> pieces(1);
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') continue;
    if (*p == '\r') pieces.emplace_back();
    else pieces.back() += *p;
  }
  ensureOneLine(m);
  // The substr calls below throw when the caret column is beyond the line's end.
  clampCaret(m);
  const std::string line = lineText(m, m->caretLine);
  const std::string head = line.substr(0, size_t(m->caretColumn)), rest = line.substr(size_t(m->caretColumn));
  if (pieces.size() == 1) {
    setLine(m->lines[m->caretLine], head + pieces[0] + rest);
    return;
  }
  setLine(m->lines[m->caretLine], head + pieces.front());
  for (size_t i = 1; i < pieces.size(); ++i) {
    // What stood right of the caret moves to the end of the last inserted line.
    const std::string text1 = i + 1 == pieces.size() ? pieces[i] + rest : pieces[i];
    insertLine(m, m->caretLine + int(i), newLine(text1.data(), int(text1.size())));
  }
}

// Does not remove the selection; callers delete it first where it should be replaced.
void memoPaste(xsMemo* m) {
  if (!editable(m)) return;
  const int size = ClipboardGetSize();
  if (size <= 0) return;
  // The extra zero byte ends the string even when the clipboard text fills the whole size.
  std::string text(size_t(size) + 1, '\0');
  if (!ClipboardGetText(text.data(), size)) return;
  insertAtCaret(m, text.c_str());
  setScrollRange(m);
}

void memoTypeCharacter(xsMemo* m, char ch) {
  ensureOneLine(m);
  std::string line = lineText(m, m->caretLine);
  // Overwrite mode has no character to replace at the end of a line, so it inserts there too.
  if (m->insertMode || m->caretColumn >= int(line.size())) line.insert(size_t(m->caretColumn), 1, ch);
  else line[size_t(m->caretColumn)] = ch;
  setLine(m->lines[m->caretLine], line);
  m->caretColumn += 1;
}

// Splits the caret's line: the left part stays and the rest becomes the next line, with the caret
// at its start. Callers check editable first.
void newLineAtCaret(xsMemo* m) {
  memoDeleteSelection(m);
  ensureOneLine(m);
  const std::string line = lineText(m, m->caretLine);
  const std::string rest = line.substr(size_t(m->caretColumn));
  setLine(m->lines[m->caretLine], line.substr(0, size_t(m->caretColumn)));
  insertLine(m, m->caretLine + 1, newLine(rest.data(), int(rest.size())));
  m->caretLine += 1;
  m->caretColumn = 0;
}

void backspace(xsMemo* m) {
  if (m->lineCount == 0) return;
  if (m->caretColumn > 0) {
    std::string line = lineText(m, m->caretLine);
    setLine(m->lines[m->caretLine], line.erase(size_t(m->caretColumn - 1), 1));
    m->caretColumn -= 1;
  } else if (m->insertMode && m->caretLine > 0) {
    // Read before the lines are merged, because the caret must land on the seam: joining "abc" and
    // "de" puts it at column 3.
    const int join = memoLineLength(m, m->caretLine - 1);
    setLine(m->lines[m->caretLine - 1], lineText(m, m->caretLine - 1) + lineText(m, m->caretLine));
    removeLines(m, m->caretLine, 1);
    m->caretLine -= 1;
    m->caretColumn = join;
  }
}

// The caret stays put. At the end of a line the next one is pulled up, but only in insert mode, as
// with backspace.
void deleteAtCaret(xsMemo* m) {
  if (m->lineCount == 0) return;
  std::string line = lineText(m, m->caretLine);
  if (m->caretColumn < int(line.size())) {
    setLine(m->lines[m->caretLine], line.erase(size_t(m->caretColumn), 1));
  } else if (m->insertMode && m->caretLine + 1 < m->lineCount) {
    setLine(m->lines[m->caretLine], line + lineText(m, m->caretLine + 1));
    removeLines(m, m->caretLine + 1, 1);
  }
}

void selectAll(xsMemo* m) {
  if (m->lineCount == 0) return;
  select(m, 0, 0, m->lineCount - 1, memoLineLength(m, m->lineCount - 1));
}

// --- Keyboard ---

bool isWordStop(char c) { return c && std::strchr(kWordStops, c) != nullptr; }
// Answers 0 outside the line. isWordStop tests for 0 itself, since strchr would otherwise find the
// terminator of its list.
char charAt(const xsMemo* m, int line, int column) {
  return column >= 0 && column < memoLineLength(m, line) ? m->lines[line]->text[column] : 0;
}

// With Shift the selection's side at the old caret follows the caret to its new place.
void extendFrom(xsMemo* m, int oldLine, int oldColumn) {
  int anchorLine = oldLine, anchorColumn = oldColumn;
  // The end away from the old caret is the anchor. With 0:2 to 0:6 selected and the caret moving
  // from 0:6 to 0:7, the anchor is 0:2 and the result is 0:2 to 0:7. Without a selection the old
  // caret is the anchor.
  if (memoHasSelection(m)) {
    const bool atStart = oldLine == m->selStartLine && oldColumn == m->selStartColumn;
    anchorLine = atStart ? m->selEndLine : m->selStartLine;
    anchorColumn = atStart ? m->selEndColumn : m->selStartColumn;
  }
  select(m, anchorLine, anchorColumn, m->caretLine, m->caretColumn);
}

// Shift+Home and Shift+End: answers false (after the box) when the caret lies inside a
// selection of several lines, where neither of its sides is on the caret's line.
bool selectToLineEdge(xsMemo* m, int oldColumn, bool home) {
  const int edge = home ? 0 : memoLineLength(m, m->caretLine);
  if (!memoHasSelection(m) || m->selStartLine == m->selEndLine) {
    extendFrom(m, m->caretLine, oldColumn);
    return true;
  }
  // Home and End do not change the line, so the caret's line tells which side of the selection to
  // move to the edge.
  if (m->caretLine == m->selStartLine) {
    select(m, m->selStartLine, edge, m->selEndLine, m->selEndColumn);
  } else if (m->caretLine == m->selEndLine) {
    select(m, m->selStartLine, m->selStartColumn, m->selEndLine, edge);
  } else {
    const char* text = home ? "MEMO::SELECT::HOME Курсор в середине выделения!"
                            : "MEMO::SELECT::END Курсор в середине выделения!";
    xsMessageBox(cp1251(text).c_str(), cp1251("Ошибка").c_str(), MB_OK);
    return false;
  }
  return true;
}

// What a key handler asks of afterKey: Redraw drops the selection, KeepSelection redraws with it,
// and Nothing leaves caret, selection and picture alone. Gone means the record may no longer exist
// and must not be used.
enum class After { Redraw, KeepSelection, Nothing, Gone };

After character(xsMemo* m, int code) {
  const auto ch = static_cast<unsigned char>(code);
  // Ctrl+C also arrives as character 3. Any other answer would collapse the selection that was
  // just copied.
  if (ch == 3) return After::Nothing;
  if (ch == '\r') {
    if (editable(m)) newLineAtCaret(m);
  } else if (ch >= 32 && editable(m)) {
    memoTypeCharacter(m, char(ch));
  }
  return After::Redraw;
}

After key(xsMemo* m, int code) {
  xsControl* c = &m->ctl;
  const bool shift = c->shiftDown, ctrl = c->ctrlDown;
  // Saved before any movement, because extendFrom needs the old caret to tell which end of the
  // selection moves.
  const int oldLine = m->caretLine, oldColumn = m->caretColumn;
  switch (code) {
    case vk::Shift:
    case vk::Control:
    case vk::Menu: return After::Nothing;
    case vk::Back:
      if (editable(m)) backspace(m);
      return After::Redraw;
    case vk::Delete:
      if (editable(m)) deleteAtCaret(m);
      return After::Redraw;
    case vk::End:
    case vk::Home: {
      const bool home = code == vk::Home;
      m->caretColumn = home ? 0 : memoLineLength(m, m->caretLine);
      if (!shift) return After::Redraw;
      const HWND hwnd = c->hwnd;
      if (!selectToLineEdge(m, oldColumn, home)) {
        // The memo's form may have closed while the box was up.
        if (!stillAlive(hwnd, c)) return After::Gone;
        // The selection was left unchanged, so the caret goes back to match it.
        m->caretColumn = oldColumn;
      }
      return After::KeepSelection;
    }
    case vk::Left:
    case vk::Right: {
      const int step = code == vk::Left ? -1 : 1;
      // The loop steps before it tests, so it moves even from a word stop. In "one two" Ctrl+Right
      // goes from column 0 to the space at 3, then to the end at 7. It does not leave the line.
      if (ctrl) {
        // Word steps stop where the character right of the caret ends a word.
        do m->caretColumn += step;
        while (m->caretColumn > 0 && m->caretColumn < memoLineLength(m, m->caretLine) &&
               !isWordStop(charAt(m, m->caretLine, m->caretColumn)));
        // A step left from column 0 gives -1, which is brought back to 0 here.
        m->caretColumn = std::clamp(m->caretColumn, 0, memoLineLength(m, m->caretLine));
        if (!shift) return After::Redraw;
        select(m, oldLine, oldColumn, m->caretLine, m->caretColumn);
        return After::KeepSelection;
      }
      // At either end of a line the caret crosses to the neighbouring line, if there is one.
      if (step < 0 && m->caretColumn == 0 && m->caretLine > 0) {
        m->caretLine -= 1;
        m->caretColumn = memoLineLength(m, m->caretLine);
      } else if (step > 0 && m->caretColumn >= memoLineLength(m, m->caretLine) && m->caretLine + 1 < m->lineCount) {
        m->caretLine += 1;
        m->caretColumn = 0;
      } else {
        m->caretColumn += step;
      }
      clampCaret(m);
      if (!shift) return After::Redraw;
      extendFrom(m, oldLine, oldColumn);
      return After::KeepSelection;
    }
    case vk::Up:
    case vk::Down:
      m->caretLine += code == vk::Up ? -1 : 1;
      // On a shorter line the column is cut to that line's length, and the old column is not
      // remembered.
      clampCaret(m);
      if (!shift) return After::Redraw;
      extendFrom(m, oldLine, oldColumn);
      return After::KeepSelection;
    // Three uses: with Ctrl it copies, with Shift it pastes over the selection, and alone it
    // switches between insert and overwrite.
    case vk::Insert:
      if (ctrl) {
        memoCopy(m);
        return After::Nothing;
      }
      if (shift) {
        memoDeleteSelection(m);
        memoPaste(m);
        return After::Redraw;
      }
      m->insertMode = !m->insertMode;
      if (c->focused) makeCaret(m);
      return After::Redraw;
    case 'C':
      // Without Ctrl this is an ordinary letter, which is typed later through memoOnCharacter.
      if (!ctrl) return After::Redraw;
      memoCopy(m);
      return After::Nothing;
    case 'V':
      if (ctrl && editable(m)) {
        memoDeleteSelection(m);
        memoPaste(m);
      }
      return After::Redraw;
    case 'X':
      if (ctrl && editable(m)) {
        memoCopy(m);
        memoDeleteSelection(m);
      }
      return After::Redraw;
    default:
      // Enter's key-down leaves the selection to its character, which deletes it.
      return keyDownCharacter() == '\r' ? After::Nothing : After::Redraw;
  }
}

// The order matters: the caret must be in range before the scroll is computed, and its pixel place
// depends on the new scroll. The selection collapses onto the final caret, and the picture is
// drawn last.
void afterKey(xsMemo* m, After after) {
  if (after == After::Nothing) return;
  clampCaret(m);
  keepCaretVisible(m);
  placeCaret(m);
  if (after == After::Redraw) memoCollapse(m);
  setScrollRange(m);
  memoRedraw(m);
}

int memoOnKeyDown(xsControl* c, int code) {
  xsMemo* m = memoOf(c);
  const After after = key(m, code);
  // Leaves before touching c, which may already be released.
  if (after == After::Gone) return 1;
  afterKey(m, after);
  c->lastKeyChar = 0;
  return 1;
}

int memoOnCharacter(xsControl* c, int code) {
  xsMemo* m = memoOf(c);
  c->lastKeyChar = 1;
  afterKey(m, character(m, code));
  c->lastKeyChar = 0;
  return 1;
}

int memoOnKeyUp(xsControl* c, int) { return xsControlInvalidate(c); }

// --- Mouse, menu, focus, size ---

void positionAt(xsMemo* m, int x, int y, int* line, int* column) {
  *line = (y + vpos(m)) / lineHeight(m);
  // A point below the text selects the last line and one above it the first; likewise a point past
  // the end of a line gives that line's end.
  if (*line >= m->lineCount) *line = m->lineCount > 0 ? m->lineCount - 1 : 0;
  if (*line < 0) *line = 0;
  *column = std::clamp((x + hpos(m)) / charWidth(m), 0, memoLineLength(m, *line));
}

int memoOnLeftDown(xsControl* c, int x, int y) {
  xsMemo* m = memoOf(c);
  // Focus comes first, because setting it creates the caret that placeCaret then moves. The
  // capture keeps mouse moves coming while a drag is outside the window.
  SetFocus(c->hwnd);
  SetCapture(c->hwnd);
  positionAt(m, x, y, &m->caretLine, &m->caretColumn);
  // The anchor stays fixed for the whole drag; memoOnMouseMove selects from it to the present
  // caret.
  m->anchorLine = m->caretLine;
  m->anchorColumn = m->caretColumn;
  memoCollapse(m);
  placeCaret(m);
  memoRedraw(m);
  return 1;
}

int memoOnMouseMove(xsControl* c, int x, int y) {
  xsMemo* m = memoOf(c);
  // Ignores moves that are not part of a drag begun in this memo.
  if (!c->leftButton || GetCapture() != c->hwnd) return 1;
  positionAt(m, x, y, &m->caretLine, &m->caretColumn);
  select(m, m->anchorLine, m->anchorColumn, m->caretLine, m->caretColumn);
  placeCaret(m);
  memoRedraw(m);
  return 1;
}

int memoOnLeftUp(xsControl* c, int, int) {
  // Releases the capture only if this memo holds it, so another window's capture is left alone.
  if (GetCapture() == c->hwnd) ReleaseCapture();
  return 1;
}

int memoOnRightUp(xsControl* c, int x, int y) {
  xsMemo* m = memoOf(c);
  if (!m->contextMenu) return 1;
  const bool selection = memoHasSelection(m);
  // Items are set anew each time the menu opens, since selection and read-only state may have
  // changed.
  auto enable = [&](UINT id, bool on) { EnableMenuItem(m->contextMenu, id, on ? MF_ENABLED : MF_DISABLED | MF_GRAYED); };
  enable(kCopy, selection);
  enable(kMemoCut, selection && editable(m));
  enable(kDelete, selection && editable(m));
  enable(kPaste, editable(m));
  POINT at{x, y};
  ClientToScreen(c->hwnd, &at);
  // The menu does not return the choice here; it is sent to the window as a command and reaches
  // memoOnCommand.
  TrackPopupMenu(m->contextMenu, TPM_LEFTALIGN, at.x, at.y, 0, c->hwnd, nullptr);
  return 1;
}

int memoOnCommand(xsControl* c, int id) {
  xsMemo* m = memoOf(c);
  switch (UINT(id)) {
    case kMemoCut:
      memoCopy(m);
      memoDeleteSelection(m);
      break;
    case kCopy: memoCopy(m); break;
    case kPaste:
      // In a read-only memo both calls return without changing the text.
      memoDeleteSelection(m);
      memoPaste(m);
      break;
    case kDelete: memoDeleteSelection(m); break;
    case kSelectAll: selectAll(m); break;
    default: return 1;
  }
  clampCaret(m);
  setScrollRange(m);
  placeCaret(m);
  memoRedraw(m);
  return 1;
}

// The caret exists only while the memo has focus: made here, destroyed in memoOnKillFocus.
int memoOnSetFocus(xsControl* c) {
  xsMemo* m = memoOf(c);
  makeCaret(m);
  placeCaret(m);
  return 1;
}

int memoOnKillFocus(xsControl*) {
  DestroyCaret();
  return 1;
}

int memoOnWheel(xsControl*, int) { return 1; }

int memoOnPaint(xsControl* c, HDC dc) {
  if (!c->backBuffer || !c->backBuffer->memoryDc) return 0;
  // The caret is drawn straight on the screen, so copying over it would leave traces. Hiding is
  // counted, so each HideCaret needs the ShowCaret below.
  HideCaret(c->hwnd);
  // The strips under the two bars are left out; the square where they meet is filled separately.
  BitBlt(dc, 0, 0, c->width - kBar, c->height - kBar, c->backBuffer->memoryDc, 0, 0, SRCCOPY);
  RECT corner{c->width - kBar, c->height - kBar, c->width, c->height};
  FillRect(dc, &corner, memoLook.corner);
  ShowCaret(c->hwnd);
  return 1;
}

int memoOnSize(xsControl* c) {
  xsMemo* m = memoOf(c);
  // Must come first: the bar positions and the drawing below use the new width and height.
  followClientSize(c);
  // A size message can come before xsMemoCreate has made the bars, hence the handle tests.
  if (m->vScroll && m->vScroll->ctl.hwnd)
    MoveWindow(m->vScroll->ctl.hwnd, c->width - kBar, 0, kBar, std::max(c->height - kBar, 0), TRUE);
  if (m->hScroll && m->hScroll->ctl.hwnd)
    MoveWindow(m->hScroll->ctl.hwnd, 0, c->height - kBar, std::max(c->width - kBar, 0), kBar, TRUE);
  memoRedraw(m);
  return 1;
}

int memoScrolled(xsScroll* s) {
  auto* m = memoOf(s->ctl.parent);
  placeCaret(m);
  memoRedraw(m);
  return 1;
}

void makeBar(xsMemo* m, xsScroll* s, bool vertical) {
  xsControl* c = &m->ctl;
  s->vertical = vertical ? 1 : 0;
  s->arrowSize = kBar;
  s->ctl.visible = 1;
  s->ctl.x = vertical ? c->width - kBar : 0;
  s->ctl.y = vertical ? 0 : c->height - kBar;
  // Never shorter than one bar's breadth, even when the memo is still very small.
  s->ctl.width = vertical ? kBar : std::max(c->width - kBar, kBar);
  s->ctl.height = vertical ? std::max(c->height - kBar, kBar) : kBar;
  s->notify = memoScrolled;
  // A starting range. xsMemoCreate then sets the vertical one from the line count, while the
  // horizontal one stays at 500 until scrollTo needs more.
  xsScrollSetRange(s, 0, 500);
  xsScrollSetPosition(s, 0);
  xsScrollCreate(s, c);
}

HMENU memoMakeContextMenu() {
  HMENU menu = CreatePopupMenu();
  const UINT off = MF_STRING | MF_DISABLED | MF_GRAYED;
  AppendMenu(menu, off, kMemoCut, cp1251("Вырезать").c_str());
  AppendMenu(menu, off, kCopy, cp1251("Копировать").c_str());
  AppendMenu(menu, off, kPaste, cp1251("Вставить").c_str());
  AppendMenu(menu, off, kDelete, cp1251("Удалить").c_str());
  AppendMenu(menu, MF_SEPARATOR, 0, "-");
  AppendMenu(menu, MF_STRING, kSelectAll, cp1251("Выделить всё").c_str());
  return menu;
}

// Frees the lines, bars and menu but not the record. The pointers are cleared so that vpos and
// hpos read as 0 and nothing is freed twice.
void freeParts(xsMemo* m) {
  for (int i = 0; i < m->lineCount; ++i) freeLine(m->lines[i]);
  release(m->lines);
  m->lines = nullptr;
  m->lineCount = 0;
  for (xsScroll** s : {&m->vScroll, &m->hScroll}) {
    if (!*s) continue;
    xsScrollDestroy(*s);
    release(*s);
    *s = nullptr;
  }
  if (m->contextMenu) DestroyMenu(m->contextMenu);
  m->contextMenu = 0;
}

}  // namespace

namespace zorv::kit {

bool memoStartup() {
  // The glyphs are 6 wide while the default cell is 8; textRun spaces them to the cell.
  memoLook.font = CreateFont(14, 6, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier");
  memoLook.boldFont = CreateFont(14, 6, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier");
  memoLook.corner = CreateSolidBrush(0xD8E9EC);
  memoLook.frame = CreatePen(PS_SOLID, 1, 0xA0A0A0);
  return registerKitClass(kMemoClass, 0, controlWndProc, HBRUSH(15), LoadCursor(0, IDC_ARROW));
}

// Memos must be gone by now: their back buffers have the shared font selected, and GDI objects
// must not be deleted while in use.
void memoShutdown() {
  for (HGDIOBJ object : {memoLook.font, memoLook.boldFont, memoLook.corner, memoLook.frame})
    if (object) DeleteObject(object);
  memoLook = MemoLook{};
  UnregisterClass(kMemoClass, 0);
}

}  // namespace zorv::kit

// Builds the record and its handler table without a window. It joins the parent last, when all
// fields are set.
XSKIT_API xsControl* xsMemoInit(xsControl* parent, const char* name) {
  auto* m = make<xsMemo>();
  xsControl* c = &m->ctl;
  c->anchor = 3;
  c->visible = 1;
  c->enabled = 1;
  c->name = copyText(name);
  c->backBuffer = make<xsBackBuffer>();
  m->vScroll = make<xsScroll>();
  m->hScroll = make<xsScroll>();
  m->insertMode = 1;
  m->readOnly = 1;
  m->style = XS_MEMO_PLAIN;
  c->create = xsMemoCreate;
  c->destroy = xsMemoDestroy;
  c->paint = memoOnPaint;
  c->leftDown = memoOnLeftDown;
  c->leftUp = memoOnLeftUp;
  c->rightUp = memoOnRightUp;
  c->mouseMove = memoOnMouseMove;
  c->keyDown = memoOnKeyDown;
  c->keyUp = memoOnKeyUp;
  c->character = memoOnCharacter;
  c->setFocus = memoOnSetFocus;
  c->killFocus = memoOnKillFocus;
  c->size = memoOnSize;
  c->command = memoOnCommand;
  c->wheel = memoOnWheel;
  joinParent(c, parent);
  return c;
}

XSKIT_API int xsMemoCreate(xsControl* c) {
  if (!c) return 0;
  // A second call for a living window changes nothing, while a handle whose window is gone leads
  // to a new one.
  if (c->hwnd && IsWindow(c->hwnd)) return 1;
  xsMemo* m = memoOf(c);
  if (!createControlWindow(c, WS_EX_CONTROLPARENT | WS_EX_TOPMOST, kMemoClass, WS_TABSTOP)) return 0;
  // The buffer must exist before memoOnSize at the end draws the first picture.
  makeBackBuffer(c);
  SelectObject(c->backBuffer->memoryDc, memoLook.font);
  if (!m->vScroll) m->vScroll = make<xsScroll>();
  if (!m->hScroll) m->hScroll = make<xsScroll>();
  makeBar(m, m->vScroll, true);
  makeBar(m, m->hScroll, false);
  setScrollRange(m);
  if (!m->contextMenu) m->contextMenu = memoMakeContextMenu();
  memoOnSize(c);
  return 1;
}

// Takes the address of the caller's pointer so that it can be cleared. The control lies inside the
// memo record, so releasing m ends c as well; the parts c points to must go first.
XSKIT_API int xsMemoDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  xsMemo* m = memoOf(*address);
  xsControl* c = &m->ctl;
  freeParts(m);
  release(c->name);
  if (c->backBuffer) {
    xsBackBufferFree(c->backBuffer);
    releaseBackBufferWindowDc(c);
    release(c->backBuffer);
  }
  release(m);
  *address = nullptr;
  return 1;
}

// Neither redraws nor resets the scroll range; xsMemoSetText does both after filling the memo
// again.
XSKIT_API int xsMemoClear(xsControl* c) {
  if (!c) return 0;
  xsMemo* m = memoOf(c);
  for (int i = 0; i < m->lineCount; ++i) freeLine(m->lines[i]);
  release(m->lines);
  m->lines = nullptr;
  m->lineCount = 0;
  // Nothing is left for the caret or a selection to point into.
  m->caretLine = m->caretColumn = 0;
  m->anchorLine = m->anchorColumn = 0;
  memoCollapse(m);
  return 1;
}

// Splits at each LF and drops a CR just before it. "a", CR LF, "b", LF gives three lines: "a", "b"
// and an empty one. Null or empty text gives one empty line.
XSKIT_API int xsMemoSetText(xsControl* c, const char* text) {
  if (!c) return 0;
  xsMemo* m = memoOf(c);
  xsMemoClear(c);
  const char* start = text ? text : "";
  for (;;) {
    const char* end = std::strchr(start, '\n');
    const char* stop = end ? end : start + std::strlen(start);
    int length = int(stop - start);
    if (end && length > 0 && start[length - 1] == '\r') --length;
    insertLine(m, m->lineCount, newLine(start, length));
    if (!end) break;
    start = end + 1;
  }
  setScrollRange(m);
  memoRedraw(m);
  return 1;
}

// Counts characters without line breaks, which fits xsMemoGetText, as that adds none either. Add
// one for the terminator when sizing a buffer.
XSKIT_API int xsMemoGetTextLength(xsControl* c) {
  if (!c) return -1;
  xsMemo* m = memoOf(c);
  int total = 0;
  for (int i = 0; i < m->lineCount; ++i) total += m->lines[i]->length;
  return total;
}

XSKIT_API int xsMemoGetText(xsControl* c, char* buffer, int capacity) {
  if (!c || !buffer || capacity < 1) return 0;
  xsMemo* m = memoOf(c);
  int at = 0;
  // Lines are joined without a separator and cut to leave room for the terminator: "abc" and "def"
  // with capacity 5 give "abcd".
  for (int i = 0; i < m->lineCount && at < capacity - 1; ++i) {
    const int n = std::min(m->lines[i]->length, capacity - 1 - at);
    std::memcpy(buffer + at, m->lines[i]->text, size_t(n));
    at += n;
  }
  buffer[at] = 0;
  return 1;
}

// Works in a read-only memo too, which lets the program write output there. The caret does not
// advance, so a second insert lands before the first.
XSKIT_API int xsMemoInsText(xsControl* c, const char* text) {
  if (!c || !text) return 0;
  xsMemo* m = memoOf(c);
  insertAtCaret(m, text);
  setScrollRange(m);
  memoRedraw(m);
  return 1;
}

XSKIT_API int xsMemoInsTextHome(xsControl* c, const char* text) {
  if (!c || !text) return 0;
  xsMemo* m = memoOf(c);
  // Done before the inserts, because new lines at the top shift the numbers the selection refers
  // to.
  memoCollapse(m);
  std::string piece;
  auto pushFirst = [&] { insertLine(m, 0, newLine(piece.data(), int(piece.size()))); };
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') continue;
    if (*p == '\r') {
      // Each finished line goes above the previous one, so the text ends up reversed: "a", CR, "b"
      // puts "b" over "a".
      pushFirst();
      piece.clear();
    } else {
      piece += *p;
    }
  }
  // The remainder is pushed even if empty, so text ending in a break leaves a blank line on top.
  pushFirst();
  setScrollRange(m);
  memoRedraw(m);
  return 1;
}

// Stores the style unchecked and without redrawing; memoDraw reports an unknown one at the next
// drawing.
XSKIT_API int xsMemoSetType(xsControl* c, int style) {
  if (!c) return -1;
  memoOf(c)->style = style;
  return style;
}

// Any nonzero value counts as read-only. The flag stops user edits, not the text functions of this
// interface.
XSKIT_API int xsMemoSetReadOnly(xsControl* c, int readOnly) {
  if (!c) return 0;
  memoOf(c)->readOnly = readOnly ? 1 : 0;
  return 1;
}
