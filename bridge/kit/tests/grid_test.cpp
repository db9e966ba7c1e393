// The grid over an array record set of 1,000 records: which record each line shows, where the
// set's cursor is and which row changes the owner hears, through keys, re-anchoring, a refresh
// after a deletion, the scroll container's thumb and the mouse.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstdio>
#include <vector>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

using test::newForm;

// 10 full lines below a 20-pixel header, and the partial eleventh.
constexpr int kGridHeight = 20 + 10 * 20 + 10;

std::vector<int> rowChanges;
int noteRowChange(void* object, xsControl* grid, int record) {
  EXPECT_EQ(object, grid->ownerObject);
  rowChanges.push_back(record);
  return 1;
}
std::vector<int> keysHeard;
int noteKey(void*, xsControl*, int, int key) {
  keysHeard.push_back(key);
  return 1;
}

class ArsGrid : public ::testing::Test {
protected:
  void SetUp() override {
    form = newForm("Grid", 400, 300);
    ASSERT_EQ(xsFormCreate(form), 1);
    const int32_t rect[4] = {10, 10, 300, kGridHeight};
    handle = arsGridCreate(form, rect, "list", 1);
    ASSERT_NE(handle->grid, nullptr);
    grid = handle->grid;
    set = handle->set;
    xsGridBeginUpdate(grid);
    arsGridAddColumn(handle, 1, 6, 60, "No", nullptr, nullptr);
    arsGridAddColumn(handle, 2, 12, 120, "Name", nullptr, nullptr);
    xsGridEndUpdate(grid);
    char text[24];  // "item " and any int
    for (int i = 1; i <= 1000; ++i) {
      int r = arsAddRecord(set);
      std::snprintf(text, sizeof text, "%04d", i);
      arsSetFieldValue(set, r, 1, text);
      std::snprintf(text, sizeof text, "item %d", i);
      arsSetFieldValue(set, r, 2, text);
    }
    g()->OnRowChange = noteRowChange;
    g()->OnKey = noteKey;
    arsGridReset(handle);
    arsGridShow(handle);
    rowChanges.clear();
    keysHeard.clear();
  }
  void TearDown() override { DestroyWindow(form->hwnd); }

  xsGrid* g() { return as<xsGrid>(grid); }
  // The record of each line, 1 to the line count.
  std::vector<int> lines() {
    std::vector<int> out;
    for (int n = 0; n < g()->lineCount; ++n) out.push_back(g()->lines[n].record);
    return out;
  }
  static std::vector<int> range(int from, int to, int empty = 0) {
    std::vector<int> out;
    for (int r = from; r <= to; ++r) out.push_back(r);
    for (int i = 0; i < empty; ++i) out.push_back(0);
    return out;
  }
  std::string lineText(int n, int column) {
    const xsColumn* c = g()->columns->columns[column - 1];
    return g()->lines[n - 1].text + c->dataOffset;
  }
  // A key as the keyboard gives it, modifiers noted.
  void press(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* widget = widgetOf(grid->hwnd);
    QKeyEvent down(QEvent::KeyPress, qtKey, modifiers);
    QKeyEvent up(QEvent::KeyRelease, qtKey, modifiers);
    QCoreApplication::sendEvent(widget, &down);
    QCoreApplication::sendEvent(widget, &up);
    test::drain();
  }

  xsControl* form = nullptr;
  arsGrid* handle = nullptr;
  xsControl* grid = nullptr;
  arsSet* set = nullptr;
};

TEST_F(ArsGrid, KeysMoveThePageTheCursorAndTellTheOwner) {
  EXPECT_EQ(g()->fullLines, 10);
  EXPECT_EQ(lines(), range(1, 11));
  EXPECT_EQ(lineText(3, 1), "0003");
  EXPECT_EQ(lineText(3, 2), "item 3");

  press(Qt::Key_Down);
  EXPECT_EQ(g()->currentLine, 2);
  EXPECT_EQ(set->current, 2);
  press(Qt::Key_PageDown);  // to the last full line of the page
  EXPECT_EQ(g()->currentLine, 10);
  EXPECT_EQ(set->current, 10);
  press(Qt::Key_PageDown);  // a page further, still on the last line
  EXPECT_EQ(lines(), range(10, 20));
  EXPECT_EQ(g()->currentLine, 10);
  EXPECT_EQ(set->current, 19);
  press(Qt::Key_Down);  // the page scrolls by a line
  EXPECT_EQ(lines(), range(11, 21));
  EXPECT_EQ(set->current, 20);
  EXPECT_EQ(lineText(10, 1), "0020");
  press(Qt::Key_PageUp);  // to line 1
  EXPECT_EQ(g()->currentLine, 1);
  EXPECT_EQ(set->current, 11);
  press(Qt::Key_Up);  // on line 1: the page comes down a line
  EXPECT_EQ(lines(), range(10, 20));
  EXPECT_EQ(set->current, 10);
  EXPECT_EQ(rowChanges, (std::vector<int>{2, 10, 19, 20, 11, 10}));

  rowChanges.clear();
  press(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(lines(), range(991, 1000, 1));
  EXPECT_EQ(g()->currentLine, 10);
  EXPECT_EQ(set->current, 1000);
  press(Qt::Key_Down);  // nothing after the last record
  EXPECT_EQ(set->current, 1000);
  EXPECT_EQ(set->eof, 0);
  EXPECT_EQ(g()->currentLine, 10);
  press(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(lines(), range(1, 11));
  EXPECT_EQ(g()->currentLine, 1);
  press(Qt::Key_Up);  // nothing before the first
  EXPECT_EQ(set->current, 1);
  EXPECT_EQ(lines(), range(1, 11));
  press(Qt::Key_PageDown, Qt::ShiftModifier);  // Shift with a page key does nothing
  EXPECT_EQ(set->current, 1);
  EXPECT_EQ(rowChanges, (std::vector<int>{1000, 1}));
  // OnKey heard every key that reached the grid.
  EXPECT_EQ(keysHeard.size(), 11u);
  EXPECT_EQ(keysHeard.back(), 34);
}

TEST_F(ArsGrid, AShorterGridKeepsItsCurrentRecordOnTheLastFullLine) {
  press(Qt::Key_PageDown);
  ASSERT_EQ(g()->currentLine, 10);
  MoveWindow(grid->hwnd, 10, 10, 300, kGridHeight - 60, TRUE);
  EXPECT_EQ(g()->fullLines, 7);
  EXPECT_EQ(g()->currentLine, 7);
  EXPECT_EQ(g()->lines[6].record, 10);
  EXPECT_EQ(lineText(7, 1), "0010");
  EXPECT_EQ(set->current, 10);
  press(Qt::Key_Down);  // and goes on from there
  EXPECT_EQ(set->current, 11);
  EXPECT_EQ(g()->lines[6].record, 11);
}

// The form lays out its children by their anchors, which stores their new size before their
// windows are sized: the grid still reads the page its new height shows.
TEST_F(ArsGrid, AGridAnchoredToItsFormFollowsTheFormsHeight) {
  struct Case {
    int pageDowns, heightChange, fullLines, currentLine, current;
    std::vector<int> lines;
  } cases[] = {
      {0, 100, 15, 1, 1, range(1, 16)},    // taller: the new lines show the next records
      {1, -60, 7, 7, 10, range(4, 11)},    // shorter: the current record stays on the last full line
      {2, 60, 13, 10, 19, range(10, 23)},  // taller again below the current line
  };
  grid->anchor = 15;
  RECT frame;
  GetWindowRect(form->hwnd, &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heightChange);
    press(Qt::Key_PageUp, Qt::ControlModifier);
    for (int i = 0; i < c.pageDowns; ++i) press(Qt::Key_PageDown);
    MoveWindow(form->hwnd, frame.left, frame.top, width, height + c.heightChange, TRUE);
    test::drain();
    EXPECT_EQ(g()->fullLines, c.fullLines);
    EXPECT_EQ(g()->currentLine, c.currentLine);
    EXPECT_EQ(set->current, c.current);
    EXPECT_EQ(lines(), c.lines);
    MoveWindow(form->hwnd, frame.left, frame.top, width, height, TRUE);
    test::drain();
  }
}

TEST_F(ArsGrid, SyncPutsTheSetsRecordOnTheMiddleLineOrTheLastAtTheEnd) {
  arsGoTo(set, 500);
  EXPECT_EQ(xsGridSync(grid), 1);
  EXPECT_EQ(g()->currentLine, 5);  // 11 line records / 2
  EXPECT_EQ(lines(), range(496, 506));
  EXPECT_EQ(set->current, 500);
  arsSkip(set, 1000);  // past the end
  xsGridSync(grid);
  EXPECT_EQ(lines(), range(991, 1000, 1));
  EXPECT_EQ(g()->currentLine, 10);
  EXPECT_EQ(set->current, 1000);
  EXPECT_TRUE(rowChanges.empty());
}

TEST_F(ArsGrid, ARefreshAfterTheAnchorWasDeletedShowsWhatTookItsPlace) {
  arsGoTo(set, 500);
  xsGridSync(grid);
  EXPECT_EQ(arsDelRecord(set), 1);  // record 500 goes; 501 becomes 500
  xsGridRefresh(grid);
  EXPECT_EQ(lines(), range(496, 506));
  EXPECT_EQ(g()->currentLine, 5);
  EXPECT_EQ(lineText(5, 1), "0501");
  EXPECT_EQ(lineText(4, 1), "0499");
  EXPECT_EQ(set->current, 500);
  // The last record deleted while it is the anchor: the page ends on the new last one.
  press(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(set->current, 999);
  EXPECT_EQ(arsDelRecord(set), 1);
  xsGridRefresh(grid);
  EXPECT_EQ(lines(), range(989, 998, 1));
  EXPECT_EQ(g()->currentLine, 10);
  EXPECT_EQ(set->current, 998);
  EXPECT_EQ(lineText(10, 1), "0999");
  EXPECT_EQ(rowChanges, (std::vector<int>{999}));
}

TEST_F(ArsGrid, TheThumbAndTheMouseMoveTheCurrentRecord) {
  xsScroll* scroll = g()->scroll;
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->ctl.visible, 1);  // 1000 records do not fit 10 lines
  EXPECT_EQ(scroll->maximum, 1000);
  scroll->action = XS_SCROLL_THUMB;
  scroll->position = 500;
  scroll->notify(scroll);  // after the page: the record goes to the last full line
  EXPECT_EQ(lines(), range(491, 501));
  EXPECT_EQ(g()->currentLine, 10);
  EXPECT_EQ(set->current, 500);
  scroll->position = 495;  // on the page: its line becomes current
  scroll->notify(scroll);
  EXPECT_EQ(g()->currentLine, 5);
  EXPECT_EQ(set->current, 495);
  EXPECT_TRUE(rowChanges.empty());  // the thumb tells no row change
  // A click on line 8 (below the header) and in the second column.
  SendMessage(grid->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(100, 20 + 7 * 20 + 5));
  EXPECT_EQ(g()->currentLine, 8);
  EXPECT_EQ(g()->currentColumn, 2);
  EXPECT_EQ(set->current, 498);
  EXPECT_EQ(rowChanges, (std::vector<int>{498}));
  EXPECT_EQ(GetFocus(), grid->hwnd);
  // Enter and a double click hand the current record to OnEnter.
  static std::vector<int> entered;
  entered.clear();
  g()->OnEnter = [](xsControl*, void*, int record) {
    entered.push_back(record);
    return 1;
  };
  press(Qt::Key_Return);
  SendMessage(grid->hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, test::at(100, 50));
  EXPECT_EQ(entered, (std::vector<int>{498, 498}));
}

TEST_F(ArsGrid, ColumnBordersAreDraggedInTheHeader) {
  xsColumns* columns = g()->columns;
  const int border = columns->columns[0]->right;
  SendMessage(grid->hwnd, WM_MOUSEMOVE, 0, test::at(border, 10));
  EXPECT_EQ(g()->hoverColumn, 1);
  EXPECT_EQ(g()->capture.active, 1);
  SendMessage(grid->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(border, 10));
  EXPECT_EQ(g()->resizing, 1);
  SendMessage(grid->hwnd, WM_MOUSEMOVE, MK_LBUTTON, test::at(border + 30, 10));
  SendMessage(grid->hwnd, WM_LBUTTONUP, 0, test::at(border + 30, 10));
  EXPECT_EQ(columns->columns[0]->right, border + 30);
  EXPECT_EQ(columns->columns[1]->left, border + 30);
  EXPECT_EQ(g()->resizing, 0);
  EXPECT_EQ(GetCapture(), 0u);
  // The last column's border: the whole row never grows past the width less 3 per column + 3.
  const int last = columns->columns[1]->right;
  SendMessage(grid->hwnd, WM_MOUSEMOVE, 0, test::at(last - 1, 10));
  ASSERT_EQ(g()->hoverColumn, 2);
  SendMessage(grid->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(last - 1, 10));
  SendMessage(grid->hwnd, WM_MOUSEMOVE, MK_LBUTTON, test::at(last + 150, 10));
  SendMessage(grid->hwnd, WM_LBUTTONUP, 0, test::at(last + 150, 10));
  EXPECT_LE(columns->columns[1]->right, grid->width - 3 * 2 + 3);
  // A click in the header band tells which column's title it was.
  static int headerColumn = 0;
  g()->OnHeaderClick = [](xsControl*, void*, int column) { return headerColumn = column; };
  SendMessage(grid->hwnd, WM_LBUTTONUP, 0, test::at(columns->columns[1]->left + 5, 10));
  EXPECT_EQ(headerColumn, 2);
}

TEST_F(ArsGrid, DrawingShowsTheHeaderTheSortMarkTheCurrentCellAndCellStyles) {
  EXPECT_EQ(xsGridAddCellStyle(grid, 0, "Courier New", 7, 16, 2, RGB(0, 128, 0), RGB(255, 255, 0), RGB(1, 2, 3)), 2);
  g()->OnCellStyle = [](xsControl*, void*, int, int column) { return column == 2 ? 1 : 0; };
  SetFocus(grid->hwnd);
  // Drawing into a recording context in place of the back buffer's.
  xsBackBuffer* buffer = grid->backBuffer;
  HDC kept = buffer->memoryDc;
  buffer->memoryDc = CreateRecordingDC(grid->width, grid->height);
  xsGridSetObyInfo(grid, 2, 1);  // draws: the sort mark in column 2, pointing up
  const std::string log = logText(*recordingLog(buffer->memoryDc));
  DeleteDC(buffer->memoryDc);
  buffer->memoryDc = kept;
  const int right = g()->columns->columns[1]->right;
  for (const std::string& part : {
           std::string("DrawText('No',"), std::string("DrawText('Name',"),
           "MoveToEx(" + std::to_string(right - 10) + ",10)", "MoveToEx(" + std::to_string(right - 8) + ",8)",
           std::string("FillRect({1,20,"),  // the current cell, focused
           std::string("brush(#000085)"), std::string("SelectObject(font('Courier New',16x7,700))"),
           std::string("SetTextColor(#008000)"), std::string("DrawText('item 2',"),
       })
    EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
}

TEST_F(ArsGrid, DestroyingTheArsGridTakesItsWindowAndSetAway) {
  HWND hwnd = grid->hwnd;
  ASSERT_EQ(form->childCount, 1);
  EXPECT_EQ(arsGridDestroy(handle), 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(form->childCount, 0);  // the form will not free it again
}

TEST(Grids, AnUnboundGridIgnoresKeysAndGridCloseHidesIt) {
  xsControl* form = newForm("Unbound", 300, 200);
  ASSERT_EQ(xsFormCreate(form), 1);
  xsControl* grid = xsGridMake(form, 0, 0, 200, 100, 1, "g", 0);
  xsGridAddColumn(grid, 1, 5, 50, "A", nullptr, nullptr);
  static int keys = 0;
  as<xsGrid>(grid)->OnKey = [](void*, xsControl*, int, int) { return ++keys; };
  SendMessage(grid->hwnd, WM_KEYDOWN, 40, 0);
  EXPECT_EQ(keys, 0);
  EXPECT_EQ(xsGridSync(grid), 0);
  EXPECT_EQ(xsGridDraw(grid), 1);
  EXPECT_EQ(gridClose(grid), 1);
  EXPECT_FALSE(IsWindowVisible(grid->hwnd));
  EXPECT_TRUE(IsWindow(grid->hwnd));
  DestroyWindow(form->hwnd);
}

// A data source of records 1..count answering through gridSetEvents' slots.
struct Counter {
  int count = 0, current = 0;
};
int cRecNo(xsControl*, void* o) { return static_cast<Counter*>(o)->current; }
int cSkip(xsControl*, void* o, int n) {
  auto* c = static_cast<Counter*>(o);
  int to = c->current + n;
  if (to > c->count) return c->current = c->count, -1;
  if (to < 1) return c->current = 1, -2;
  return c->current = to;
}
int cText(xsControl*, void*, int record, int, char* buffer, int size) {
  std::snprintf(buffer, size_t(size) + 1, "r%d", record);
  return 1;
}
int cFlag(xsControl*, void*) { return 0; }
int cBottom(xsControl*, void* o) { return static_cast<Counter*>(o)->current = static_cast<Counter*>(o)->count; }
int cGoTo(xsControl*, void* o, int n) {
  auto* c = static_cast<Counter*>(o);
  if (n > c->count) return -1;
  if (n < 1) return -2;
  return c->current = n;
}
int cTop(xsControl*, void* o) { return static_cast<Counter*>(o)->current = 1; }
int cCount(xsControl*, void* o) { return static_cast<Counter*>(o)->count; }
int destroyed = 0;
int cDestroy(void*) { return ++destroyed; }

TEST(Grids, AnOutsideHostsDataSourceThroughGridSetEvents) {
  xsControl* form = newForm("Hosted", 300, 200);
  ASSERT_EQ(xsFormCreate(form), 1);
  xsControl* grid = xsGridMake(form, 0, 0, 200, 20 + 3 * 20, 1, "g", 0);
  xsGridAddColumn(grid, 1, 8, 50, "A", nullptr, nullptr);
  Counter counter{2, 1};
  gridSetObject(grid, &counter);
  gridSetEvents(grid, cRecNo, cSkip, cText, cFlag, cFlag, cBottom, cGoTo, cTop, cCount, cDestroy);
  auto* g = as<xsGrid>(grid);
  EXPECT_EQ(g->RecNo, cRecNo);
  EXPECT_EQ(g->CellText, cText);
  EXPECT_EQ(g->GoTop, cTop);
  xsGridSetActive(grid, 1);
  // Fewer records than lines: they show from line 1.
  EXPECT_EQ(g->lines[0].record, 1);
  EXPECT_EQ(g->lines[1].record, 2);
  EXPECT_EQ(g->lines[2].record, 0);
  EXPECT_STREQ(g->lines[1].text, "r2");
  SendMessage(grid->hwnd, WM_KEYDOWN, 40, 0);
  SendMessage(grid->hwnd, WM_KEYDOWN, 40, 0);  // no third record
  EXPECT_EQ(g->currentLine, 2);
  EXPECT_EQ(counter.current, 2);
  // A source whose anchor is gone (-1 from GoTo) puts the page on its last record.
  g->lines[g->currentLine - 1].record = 7;
  xsGridRefresh(grid);
  EXPECT_EQ(g->lines[g->currentLine - 1].record, 2);
  destroyed = 0;
  DestroyWindow(form->hwnd);
  EXPECT_EQ(destroyed, 1);
}

TEST(Grids, CountedStringsCopyNoFurtherThanTheirLength) {
  struct {
    int32_t length = 5;
    char text[8] = {'h', 'e', 'l', 'l', 'o', 'X', 'Y', 'Z'};
  } counted;
  char target[16];
  std::fill(std::begin(target), std::end(target), '#');
  EXPECT_EQ(xsVbString2CString(counted.text, target, sizeof target), 1);
  EXPECT_STREQ(target, "hello");
  EXPECT_EQ(xsVbString2CString(counted.text, target, 3), 1);
  EXPECT_STREQ(target, "he");
  EXPECT_EQ(xsVbString2CString(counted.text, nullptr, 3), 0);
  EXPECT_EQ(xsVbString2CString(nullptr, target, 3), 1);
  EXPECT_STREQ(target, "");
}

}  // namespace
}  // namespace zorv::kit
