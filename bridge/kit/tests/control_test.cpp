// The control record and its tree: anchoring, focus movement, key bindings held in the VM, the
// child array, the column model's fitting and header, label measuring.
#include <gtest/gtest.h>

#include <array>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

using test::newForm;

// A bare control record of the kit's shared class, as the console makes its own.
xsControl* bareControl(int kind = 0) {
  auto* c = make<xsControl>();
  c->kind = kind;
  // The anchor table and the child array test count from this rectangle, so a changed number here
  // changes what they expect.
  c->x = 10, c->y = 20, c->width = 30, c->height = 40;
  return c;
}

// One anchor code with the rectangle expected after each of two changes of the parent's size. The
// arrays hold x, y, width and height in that order, the order in which the loop gathers the
// child's fields.
struct AnchorCase {
  int anchor;
  std::array<int, 4> grown;   // after (+10, +7)
  std::array<int, 4> shrunk;  // after (-5, -5)
};

// The codes work as four bits: 1 holds the left edge, 2 the top, 4 the right and 8 the bottom.
// Holding both edges of an axis changes the size, holding only the far edge moves the control by
// the full change, and holding neither moves it by half. Code 13 is 1 + 4 + 8, so on the growth
// the width goes from 30 to 40 and y from 20 to 27.
TEST(Anchors, SixteenCodesOnAGrowthAndAShrink) {
  // Start at (10, 20) sized 30 x 40; half of +10, +7 is 5, 3; half of -5 is -2 (towards zero).
  const AnchorCase cases[] = {
      {0, {15, 23, 30, 40}, {8, 18, 30, 40}},   {1, {10, 23, 30, 40}, {10, 18, 30, 40}},
      {2, {15, 20, 30, 40}, {8, 20, 30, 40}},   {3, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {4, {20, 23, 30, 40}, {5, 18, 30, 40}},   {5, {10, 23, 40, 40}, {10, 18, 25, 40}},
      {6, {20, 20, 30, 40}, {5, 20, 30, 40}},   {7, {10, 20, 40, 40}, {10, 20, 25, 40}},
      {8, {15, 27, 30, 40}, {8, 15, 30, 40}},   {9, {10, 27, 30, 40}, {10, 15, 30, 40}},
      {10, {15, 20, 30, 47}, {8, 20, 30, 35}},  {11, {10, 20, 30, 47}, {10, 20, 30, 35}},
      {12, {20, 27, 30, 40}, {5, 15, 30, 40}},  {13, {10, 27, 40, 40}, {10, 15, 25, 40}},
      {14, {20, 20, 30, 47}, {5, 20, 30, 35}},  {15, {10, 20, 40, 47}, {10, 20, 25, 35}},
  };
  for (const auto& c : cases) {
    for (bool grow : {true, false}) {
      // The layout writes its result into the record, so each run needs a fresh control that
      // starts from the same rectangle.
      xsControl* child = bareControl();
      child->anchor = uint16_t(c.anchor);
      xsControl* children[] = {nullptr, child};  // empty entries are passed over
      // The count covers the empty entry too: it is the length of the array, not the number of
      // controls in it.
      xsControlLayout(children, 2, grow ? 10 : -5, grow ? 7 : -5);
      const auto& want = grow ? c.grown : c.shrunk;
      EXPECT_EQ((std::array<int, 4>{child->x, child->y, child->width, child->height}), want)
          << "anchor " << c.anchor << (grow ? " grown" : " shrunk");
      release(child);
    }
  }
}

TEST(Anchors, APanelsWindowGrowsButItsStoredSizeWaitsForItsSizeMessage) {
  xsControl* form = newForm("AnchorForm", 300, 200);
  xsControl* panel = xsPanelInit(form, "Stretch");
  xsControlMove(panel, 5, 5, 100, 50, 0);
  panel->anchor = 15;
  ASSERT_EQ(xsFormCreate(form), 1);
  xsControl* children[] = {panel};
  SetWindowLongPtr(panel->hwnd, GWL_USERDATA, 0);  // keep its own size handler out of the way
  xsControlLayout(children, 1, 40, 20);
  RECT r;
  GetClientRect(panel->hwnd, &r);
  // Anchor 15 holds all four edges, so the whole change goes into the size: 100 + 40 by 50 + 20.
  EXPECT_EQ(r, (RECT{0, 0, 140, 70}));
  EXPECT_EQ(panel->width, 100);
  EXPECT_EQ(panel->height, 50);
  // The window gets its record back before the form is destroyed, so that messages sent during the
  // destruction can find it again.
  SetWindowLongPtr(panel->hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(panel));
  DestroyWindow(form->hwnd);
}

TEST(ControlTree, ChildArrayGrowsByOneAndClosesItsGaps) {
  xsControl* parent = bareControl();
  xsControl* a = bareControl();
  xsControl* b = bareControl();
  xsControl* c = bareControl();
  // The answer is the index at which the child was stored.
  EXPECT_EQ(ControlAddChild(parent, a, nullptr), 0);
  EXPECT_EQ(ControlAddChild(parent, b, nullptr), 1);
  const int32_t rect[4] = {7, 8, 99, 99};
  EXPECT_EQ(ControlAddChild(parent, c, rect), 2);
  EXPECT_EQ(parent->childCapacity, 3);
  EXPECT_EQ(c->x, 7);
  EXPECT_EQ(c->width, 30);  // the rectangle places; it does not size the record
  // Removal answers the index the child had. The later entries move down one place and the last
  // place becomes empty, so indexes taken before a removal no longer hold.
  EXPECT_EQ(ControlRemoveChild(parent, a), 0);
  EXPECT_EQ(parent->children[0], b);
  EXPECT_EQ(parent->children[1], c);
  EXPECT_EQ(parent->children[2], nullptr);
  EXPECT_EQ(ControlRemoveChild(parent, a), -1);
  EXPECT_EQ(ControlAddChild(parent, a, nullptr), 2);  // the freed place, no growth
  EXPECT_EQ(parent->childCapacity, 3);
  EXPECT_EQ(parent->childCount, 3);
  for (xsControl* each : {a, b, c}) release(each);
  // The child array is an allocation apart from the parent record and is released before it, while
  // the pointer can still be read.
  release(parent->children);
  release(parent);
}

TEST(ControlTree, AFullArrayThatClaimsRoomSaysSoAndStoresNothing) {
  xsControl* parent = bareControl();
  xsControl* a = bareControl();
  xsControl* b = bareControl();
  ControlAddChild(parent, a, nullptr);
  ControlAddChild(parent, b, nullptr);
  // Both places are taken, yet a count of 1 against a capacity of 2 promises a free one. The
  // search for an empty place then finds none, which is the only way into this error.
  parent->childCount = 1;  // a count that disagrees with the array
  // The list of boxes outlives a single test, so it is emptied to make the count below speak of
  // this call alone.
  test::shownBoxes().clear();
  EXPECT_EQ(ControlAddChild(parent, a, nullptr), -1);
  ASSERT_EQ(test::shownBoxes().size(), 1u);
  EXPECT_EQ(test::shownBoxes()[0].caption, "ControlAddChild");
  EXPECT_EQ(test::shownBoxes()[0].text, test::cp("Ошибка добавления child control"));
  EXPECT_EQ(parent->childCount, 1);
  for (xsControl* each : {a, b}) release(each);
  release(parent->children);
  release(parent);
}

TEST(ControlTree, MoveStoresNoNegativeSize) {
  xsControl* c = bareControl();
  EXPECT_EQ(xsControlMove(c, 1, 2, -4, 5, 1), 1);
  EXPECT_EQ(c->width, 0);
  EXPECT_EQ(c->height, 5);
  // A null control gets different answers: the move reports 0, the refresh 1.
  EXPECT_EQ(xsControlMove(nullptr, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(xsControlRefresh(nullptr), 1);
  release(c);
}

// The search starts from the control passed in, not from the window that has the focus. On the way
// to the end of the array it wants an enabled control with a tab stop; once it has gone round the
// end, being enabled is enough.
TEST(Focus, MovesAmongSiblingsAndWrapsOntoOneWithoutATabStop) {
  xsControl* form = newForm("FocusForm", 300, 120);
  xsControl* first = xsButtonInit(form, "first", "1");
  xsControl* second = xsButtonInit(form, "second", "2");
  xsControl* third = xsButtonInit(form, "third", "3");
  xsControlMove(first, 0, 0, 50, 20, 0);
  xsControlMove(second, 60, 0, 50, 20, 0);
  xsControlMove(third, 120, 0, 50, 20, 0);
  first->tabStop = 0;
  third->enabled = 0;
  ASSERT_EQ(xsFormCreate(form), 1);
  EXPECT_FALSE(IsWindowEnabled(third->hwnd));  // the create walk applies the enabled flag
  SetFocus(second->hwnd);
  // Forward: the third is disabled; round the end the first is taken without its tab stop.
  EXPECT_EQ(xsFocusNext(second), 1);
  EXPECT_EQ(GetFocus(), first->hwnd);
  // The form keeps the index of the child with the focus, here the first.
  EXPECT_EQ(form->focusedChild, 0);
  // Backward the first has no tab stop; round the end the third is disabled: nobody.
  EXPECT_EQ(xsFocusPrev(second), 0);
  EXPECT_EQ(GetFocus(), first->hwnd);
  EXPECT_EQ(xsFocusCurrent(first), 1);  // the first is no candidate: the next one after it
  EXPECT_EQ(GetFocus(), second->hwnd);
  // Alone with nobody to take it, the focus stays.
  first->enabled = 0;
  // Only the record's flag was changed, after the window had been made, and the first is still
  // passed over: the search goes by the record.
  EXPECT_EQ(xsFocusNext(second), 0);
  EXPECT_EQ(GetFocus(), second->hwnd);
  EXPECT_EQ(xsControlIndex(third), 2);
  DestroyWindow(form->hwnd);
}

TEST(KeyBindings, RebindingAKeyAnswersTheOldItemAndKeepsOneEntry) {
  DynVMSession* vm = dynvmCreate(0, 2);
  ASSERT_NE(vm, nullptr);
  xsControl* c = bareControl();
  c->vm = vm;
  VMItem* one = vmMakeCodeBlock(vm, "{|o| 1}");
  VMItem* two = vmMakeCodeBlock(vm, "{|o| 2}");
  ASSERT_TRUE(one && two);
  // A null answer means that the key had no binding before.
  EXPECT_EQ(xsControlSetKey(c, -1, one), nullptr);
  VMItem* old = xsControlSetKey(c, -1, two);
  ASSERT_NE(old, nullptr);
  EXPECT_NE(old, one);  // the binding held its own grip, a copy of the block
  // Running the block tells which one came back, as the pointer cannot: the result 1 belongs to
  // the first block.
  EXPECT_EQ(ExecuteMethod(vm, nullptr, old, "", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(c->keyCount, 1);
  EXPECT_EQ(xsControlSetKey(c, 28, one), nullptr);
  EXPECT_EQ(c->keyCount, 2);
  VMItem* removed = xsControlRemoveKey(c, -1);
  EXPECT_EQ(ExecuteMethod(vm, nullptr, removed, "", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 2);
  EXPECT_EQ(xsControlRemoveKey(c, -1), nullptr);
  VMItem* last = xsControlRemoveKey(c, 28);
  EXPECT_EQ(c->keyCount, 0);
  // Removing the last binding also gives up the array, so the pointer is null whenever this count
  // has fallen back to 0.
  EXPECT_EQ(c->keys, nullptr);
  EXPECT_EQ(xsControlSetKey(c, 5, nullptr), nullptr);
  // Items handed back by a rebinding or a removal belong to the caller, who releases them while
  // their VM still exists.
  for (VMItem* item : {old, removed, last}) xItemRelease(vm, item);
  // Without a VM nothing can hold the block.
  c->vm = nullptr;
  EXPECT_EQ(xsControlSetKey(c, 5, one), nullptr);
  EXPECT_EQ(c->keyCount, 0);
  release(c);
  dynvmSessionDestroy(vm);
}

TEST(Columns, ProportionalFittingAndItsThreePixelFloor) {
  xsColumns* columns = xsColumnsCreate();
  xsColumnsAdd(columns, 1, 10, 50, "A", nullptr, nullptr);
  xsColumnsAdd(columns, 2, 20, 50, "B", nullptr, nullptr);
  // A column's data begins where the data of the columns before it ends: the first takes 10, so
  // the second starts at 10 and the total is 10 + 20.
  EXPECT_EQ(columns->columns[1]->dataOffset, 10);
  EXPECT_EQ(columns->totalDataWidth, 30);
  xsColumnsFit(columns, 200, 1, 0);  // 201 available
  // The width keeps its fraction, 201 * 50 / 100 = 100.5, while the edges are whole pixels.
  EXPECT_DOUBLE_EQ(columns->columns[0]->width, 100.5);
  EXPECT_EQ(columns->columns[0]->left, 0);
  EXPECT_EQ(columns->columns[0]->right, 100);
  EXPECT_EQ(columns->columns[1]->left, 100);
  EXPECT_EQ(columns->columns[1]->right, 200);
  xsColumnsFree(columns);

  columns = xsColumnsCreate();
  xsColumnsAdd(columns, 1, 1, 1, nullptr, nullptr, nullptr);
  xsColumnsAdd(columns, 2, 1, 99, nullptr, nullptr, nullptr);
  xsColumnsFit(columns, 249, 1, 0);  // scale 2.5: the first column is 2.5 wide
  EXPECT_DOUBLE_EQ(columns->columns[0]->width, 2.5);
  // The floor applies to the edges only. The stored width stays 2.5, but the column covers 0 to 3
  // and the next one starts at 3.
  EXPECT_EQ(columns->columns[0]->right - columns->columns[0]->left, 3);
  EXPECT_EQ(columns->columns[1]->left, 3);
  EXPECT_EQ(xsColumnsFit(columns, -5, 1, 0), 0);  // nothing available
  xsColumnsFree(columns);

  // Not proportional: the last column takes what is left.
  columns = xsColumnsCreate();
  columns->proportional = 0;
  xsColumnsAdd(columns, 1, 1, 40, nullptr, nullptr, nullptr);
  xsColumnsAdd(columns, 2, 1, 40, nullptr, nullptr, nullptr);
  // The room is 119 + 1 - 16 = 104. The first column keeps its 40 and the second runs from 40 to
  // 104, although it asked for 40.
  xsColumnsFit(columns, 119, 1, 16);
  EXPECT_EQ(columns->columns[1]->right, 104);
  EXPECT_EQ(columns->columns[0]->right, 40);
  xsColumnsFree(columns);
}

TEST(Columns, HeaderLinesFollowTheNumberOfTextsGiven) {
  xsColumns* columns = xsColumnsCreate();
  xsColumnsAdd(columns, 1, 5, 30, nullptr, "second only", nullptr);
  // The lines count the texts given, not their positions: a lone second text still makes one line
  // of 20 pixels.
  EXPECT_EQ(columns->headerLines, 1);
  EXPECT_EQ(columns->headerHeight, 20);
  xsColumnsAdd(columns, 2, 5, 30, "a", "b", "c");
  // The column with the most texts sets the header for them all, here 3 lines of 20.
  EXPECT_EQ(columns->headerLines, 3);
  EXPECT_EQ(columns->headerHeight, 60);
  xsColumnsFree(columns);
}

TEST(Drawing, PicturesAreCopiedOrDrawnWithoutOneColour) {
  HBITMAP bitmap = CreateBitmap(20, 10);
  HDC memory = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  SetPixel(memory, 0, 0, RGB(255, 0, 255));
  // A bitmap can be selected into only one device context at a time, so it is taken out here
  // before the drawing calls use it.
  SelectObject(memory, old);
  DeleteDC(memory);
  struct Case {
    int mode;
    COLORREF given;
    const char* logged;
  };
  // Mode 0 copies over the whole 30 x 30 area asked for; the transparent modes draw at the
  // picture's own 20 x 10. Mode 1 ignores the given colour, mode 2 uses it.
  const Case cases[] = {
      {0, 0, "BitBlt(5,5,30x30,dc(20x10),0,0,SRCCOPY)"},
      {1, 0, "TransparentBlt(5,5,20x10,dc(20x10),0,0,20x10,#FF00FF)"},  // the top-left pixel
      {2, RGB(0, 255, 0), "TransparentBlt(5,5,20x10,dc(20x10),0,0,20x10,#00FF00)"},
  };
  for (const auto& c : cases) {
    // Each case records into its own context, so a line found in the log can only come from that
    // case. The log is read before the context is deleted.
    HDC dc = CreateRecordingDC(50, 50);
    EXPECT_EQ(xsDrawPicture(dc, 5, 5, 30, 30, bitmap, 20, 10, c.mode, c.given), 1);
    EXPECT_NE(logText(*recordingLog(dc)).find(c.logged), std::string::npos) << logText(*recordingLog(dc));
    DeleteDC(dc);
  }
  DeleteObject(bitmap);
}

TEST(Drawing, TheLastErrorIsShownWithItsSystemText) {
  test::shownBoxes().clear();
  // The error code is set right before the call, since other system calls in between could replace
  // it.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(xsShowLastError(), 1);
  ASSERT_EQ(test::shownBoxes().size(), 1u);
  EXPECT_EQ(test::shownBoxes()[0].caption, "Error");
  EXPECT_EQ(test::shownBoxes()[0].text, errorText(ERROR_FILE_NOT_FOUND));
}

TEST(Labels, TextSizeWrapsAtTheMaximumWidthAndRefusesAWidthBelowOne) {
  xsControl* form = newForm("LabelForm", 400, 100);
  xsControl* label = xsLabelInit(form, "caption", "x");
  ASSERT_EQ(xsFormCreate(form), 1);
  const std::string text(40, 'W');
  HDC dc = GetDC(form->hwnd);
  RECT one{0, 0, 0, 0};
  // This only measures: the single line's width and height come back in the rectangle and nothing
  // is drawn.
  DrawText(dc, text.c_str(), -1, &one, DT_CALCRECT);
  ReleaseDC(form->hwnd, dc);
  const int wide = one.right, high = one.bottom;
  ASSERT_GT(wide, 50);
  // A maximum of two fifths of the text's width: two and a half lines, one more line of 16.
  const int maximum = wide * 2 / 5;
  // The rectangle goes in with the largest width and height allowed and comes back with the
  // measured size.
  RECT r{maximum, 500, 0, 0};
  EXPECT_EQ(xsLabelTextSize(label, text.c_str(), &r), 1);
  EXPECT_EQ(r.right, maximum);
  // The division is in whole numbers: for a width of 100 the maximum is 40, 100 / 40 gives 2, and
  // 2 - 1 adds one line.
  EXPECT_EQ(r.bottom, high + 16 * (wide / maximum - 1));
  RECT cut{maximum, 10, 0, 0};
  xsLabelTextSize(label, text.c_str(), &cut);
  // The height passed in is a limit as well, so the wrapped text is cut to 10.
  EXPECT_EQ(cut.bottom, 10);
  RECT none{0, 100, 0, 0};
  EXPECT_EQ(xsLabelTextSize(label, text.c_str(), &none), 0);
  EXPECT_EQ(xsLabelTextSize(label, nullptr, &r), 0);
  DestroyWindow(form->hwnd);
}

TEST(Labels, ColoursByStateWithDefaultsForUnsetOnes) {
  xsControl* form = newForm("LabelColours", 100, 40);
  xsControl* label = xsLabelInit(form, "name", "text");
  EXPECT_EQ(xsLabelInit(form, "name", ""), nullptr);
  xsControlMove(label, 0, 0, 80, 20, 0);
  // Draws the label into a fresh recording and answers the first text colour set, as "#RRGGBB".
  // The 13 skips "SetTextColor(" and the 7 is the length of the colour; with no such call the
  // answer is empty.
  auto colourDrawn = [&] {
    HDC dc = CreateRecordingDC(100, 40);
    xsLabelDraw(label, dc);
    std::string log = logText(*recordingLog(dc));
    DeleteDC(dc);
    auto at = log.find("SetTextColor(");
    return at == std::string::npos ? std::string() : log.substr(at + 13, 7);
  };
  EXPECT_EQ(colourDrawn(), "#000000");
  label->enabled = 0;
  EXPECT_EQ(colourDrawn(), "#646464");
  EXPECT_EQ(xsLabelSetColor(label, 4, 0x0000FF), 1);
  EXPECT_EQ(colourDrawn(), "#FF0000");  // 0x0000FF is red
  // Index 5 is out of range and refused; 4, set above, is the colour of the disabled state.
  EXPECT_EQ(xsLabelSetColor(label, 5, 0), 0);
  label->enabled = 1;
  label->mouseInside = 1;
  as<xsLabel>(label)->alternate = 1;
  // No colour was set for this state, so the green is a default. The red set for the disabled
  // state plays no part once the label is enabled.
  EXPECT_EQ(colourDrawn(), "#00FF00");
  // The form never got a window in this test, so its record is freed directly instead of through
  // DestroyWindow.
  xsControlFree(form);
}

}  // namespace
}  // namespace zorv::kit
