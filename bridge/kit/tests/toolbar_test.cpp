// The tool bar: where its elements land, the hot element and clicks by key, the red cross of a
// disabled button, progress, locked updates, and the room a form's bars take.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

using test::cp;
using test::shownBoxes;

// Counts how often part occurs in a drawing log. Each search resumes one character after the last
// hit, so overlapping matches count too.
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ToolBar : public ::testing::Test {
protected:
  void SetUp() override {
    form = test::newForm("Bars", 500, 200);
    // The bar is set up and given its height before the form is created, and creating the form
    // then makes the bar's window as well. The height of 40 enters the expected coordinates in the
    // tests.
    bar = xsToolBarInit(form, "tools", XS_BAR_TOP);
    bar->height = 40;
    ASSERT_EQ(xsFormCreate(form), 1);
    ASSERT_NE(bar->hwnd, 0u);
  }
  // Only the form is destroyed by hand; the bar's window is its child and goes with it.
  void TearDown() override { DestroyWindow(form->hwnd); }
  xsToolBar* b() { return as<xsToolBar>(bar); }
  xsToolBarElement* element(int i) { return b()->elements[i]; }

  xsControl* form = nullptr;
  xsControl* bar = nullptr;
};

TEST_F(ToolBar, ElementsFollowEachOtherWithTheirGaps) {
  xsToolBarElementAdd(bar, nullptr, "open", XS_BAR_BUTTON, 1);
  xsToolBarElementAdd(bar, nullptr, "sep", XS_BAR_SEPARATOR, 0);
  xsToolBarElementAdd(bar, "Ready", "state", XS_BAR_LABEL, 1);
  EXPECT_EQ(element(0)->rect.left, 5);
  EXPECT_EQ(element(0)->rect.top, 4);  // centred: (40 - 32) / 2
  // The left margin is 5, a button is 32 wide, a separator 2, and a gap of 6 follows each. The
  // separator therefore starts at 43 and the label at 51.
  EXPECT_EQ(element(1)->rect.left, 5 + 32 + 6);
  EXPECT_EQ(element(2)->rect.left, 5 + 32 + 6 + 2 + 6);
  EXPECT_EQ(element(2)->flags, XS_BAR_TEXT);
  EXPECT_EQ(xsToolBarGetIndexByKey(bar, "state"), 2);
  EXPECT_EQ(xsToolBarGetIndexByKey(bar, "STATE"), -1);  // keys compare with their case
  EXPECT_EQ(xsToolBarElementInsert(bar, 99, nullptr, "end", XS_BAR_BUTTON, 0), 1);  // clamped to the end
  EXPECT_EQ(xsToolBarGetIndexByKey(bar, "end"), 3);
  // A missing key and a kind of 0 are both refused and add nothing. The bar keeps four elements, 0
  // to 3, which is why -1 and 4 are the bad indexes tried below.
  EXPECT_EQ(xsToolBarElementAdd(bar, "x", nullptr, XS_BAR_BUTTON, 0), 0);
  EXPECT_EQ(xsToolBarElementAdd(bar, "x", "k", 0, 0), 0);
  EXPECT_EQ(xsToolBarElementVisible(bar, 0, 0), 1);  // hidden: the others move left
  EXPECT_EQ(element(1)->rect.left, 5);
  for (int bad : {-1, 4}) {
    EXPECT_EQ(xsToolBarIsElement(bar, bad), 0);
    EXPECT_EQ(xsToolBarElementVisible(bar, bad, 1), 0);
    EXPECT_EQ(xsToolBarElementRemove(bar, bad), 0);
    EXPECT_EQ(xsToolBarLabelText(bar, bad, "t"), 0);
    EXPECT_EQ(xsToolBarLabelPicture(bar, bad, "none.ico"), 0);
  }
  // Places close up after a removal: the label found at 2 before is at 1 now, so an index kept
  // across a removal is stale, while the key still finds the element.
  EXPECT_EQ(xsToolBarElementRemove(bar, 0), 1);
  EXPECT_EQ(xsToolBarGetIndexByKey(bar, "state"), 1);
  EXPECT_EQ(xsToolBarClear(bar), 1);  // every element goes
  EXPECT_EQ(b()->count, 0);
  EXPECT_EQ(xsToolBarIsElement(bar, 0), 0);
}

TEST_F(ToolBar, TheHotElementClicksByKeyAndADisabledOneIsCrossedOut) {
  QTemporaryDir dir;
  QImage picture(32, 32, QImage::Format_RGB32);
  picture.fill(Qt::green);
  const std::string file = dir.filePath("p.bmp").toStdString();
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "BMP"));
  xsImageList* list = xsImageListCreate(32, 32);
  xsImageListAddImage(list, file.c_str());
  xsToolBarSetImageList(bar, list);
  xsToolBarElementAdd(bar, nullptr, "run", XS_BAR_BUTTON, 1);
  xsToolBarElementAdd(bar, nullptr, "stop", XS_BAR_BUTTON, 1);
  // Set straight on the record, which draws nothing by itself; the cross appears with the next
  // redraw.
  element(1)->enabled = 0;
  static std::vector<std::string> clicked;
  clicked.clear();
  b()->onClick = [](xsControl*, const char* key) { return clicked.emplace_back(key), 1; };
  SendMessage(bar->hwnd, WM_MOUSEMOVE, 0, test::at(20, 20));
  EXPECT_EQ(b()->hot, 0);
  SendMessage(bar->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, test::at(20, 20));
  // The release both tells the click and redraws the bar, so recording this one message catches
  // the hot frame and the cross together. The frame is the button's rectangle, 5, 4, 37, 36, grown
  // by one pixel on each side.
  const std::string log = test::recordBackBuffer(bar, [&] { SendMessage(bar->hwnd, WM_LBUTTONUP, 0, test::at(20, 20)); });
  EXPECT_EQ(clicked, (std::vector<std::string>{"run"}));
  EXPECT_NE(log.find("RoundRect({4,3,38,37},2,2)"), std::string::npos) << log;  // the hot frame
  EXPECT_NE(log.find("pen(2,#FF0000)"), std::string::npos) << log;            // the red cross
  // The second button starts at 5 + 32 + 6 = 43 with its top at 4, and the cross begins 4 pixels
  // inside that corner.
  EXPECT_NE(log.find("MoveToEx(47,8)"), std::string::npos) << log;
  SendMessage(bar->hwnd, WM_MOUSEMOVE, 0, test::at(60, 20));  // over the disabled one
  EXPECT_EQ(b()->hot, -1);
  SendMessage(bar->hwnd, WM_LBUTTONUP, 0, test::at(60, 20));
  EXPECT_EQ(clicked.size(), 1u);
  // The pointer goes back over the enabled button first, so that leaving has a hot element to
  // clear.
  SendMessage(bar->hwnd, WM_MOUSEMOVE, 0, test::at(20, 20));
  SendMessage(bar->hwnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(b()->hot, -1);
  // The test owns the list, and the bar lives on until TearDown. The bar's pointer is cleared
  // before the list is destroyed, so that the bar is not left with a dangling one.
  xsToolBarSetImageList(bar, nullptr);
  b()->imageList = nullptr;
  xsImageListDestroy(list);
}

TEST_F(ToolBar, ProgressFillsItsShareAndLockedChangesDrawOnce) {
  xsToolBarElementAdd(bar, nullptr, "p", XS_BAR_PROGRESS, 0);
  // For a progress element fixedWidth is the full value, not a width in pixels: 5 of 10 fills half
  // the track.
  element(0)->fixedWidth = 10;
  element(0)->value = 5;
  // The track starts at 9, the margin of 5 plus 4, and takes the rest of the bar. For a width of
  // 500 that is 491 pixels; half is 245, so the fill ends at 254.
  const int space = bar->width - 5 - 4;
  // EndUpdate draws even with no BeginUpdate before it, so it serves here as a plain redraw.
  std::string log = test::recordBackBuffer(bar, [&] { xsToolBarEndUpdate(bar); });
  const std::string half = "FillRect({9,8," + std::to_string(9 + space / 2) + ",34},brush(#C7DEFB))";
  EXPECT_NE(log.find(half), std::string::npos) << half << "\n" << log;
  element(0)->value = 50;  // never past the end
  log = test::recordBackBuffer(bar, [&] { xsToolBarEndUpdate(bar); });
  EXPECT_NE(log.find("FillRect({9,8," + std::to_string(9 + space) + ",34}"), std::string::npos) << log;

  log = test::recordBackBuffer(bar, [&] {
    xsToolBarBeginUpdate(bar);
    for (int i = 0; i < 10; ++i) xsToolBarElementAdd(bar, nullptr, ("k" + std::to_string(i)).c_str(), XS_BAR_BUTTON, 0);
    // The log is read while the update is still locked. A rectangle starting at 0,0 marks one
    // drawing of the whole bar, so ten additions must have left none yet, and the unlock then adds
    // exactly one.
    EXPECT_EQ(count(logText(*recordingLog(bar->backBuffer->memoryDc)), "Rectangle({0,0,"), 0);
    xsToolBarEndUpdate(bar);
  });
  EXPECT_EQ(count(log, "Rectangle({0,0,"), 1);
}

TEST(ToolBars, AFormsBarsTakeTheirRoomAndGiveItBack) {
  xsControl* form = test::newForm("Room", 400, 300);
  xsControl* top = xsToolBarInit(form, "top", XS_BAR_TOP);
  xsControl* status = xsToolBarInit(form, "status", XS_BAR_STATUS);
  top->height = 30;
  status->height = 20;
  shownBoxes().clear();
  // A place of 2 is refused with a message box, but the control is still made and stays a child of
  // the form, which the count of children at the end relies on.
  xsControl* wrong = xsToolBarInit(form, "wrong", 2);
  ASSERT_EQ(shownBoxes().size(), 1u);
  EXPECT_EQ(shownBoxes()[0].text, cp("StatusBar:Create, неверная привязка!"));
  EXPECT_EQ(shownBoxes()[0].caption, "Error");
  xsFormBars* bars = as<xsForm>(form)->bars;
  EXPECT_EQ(bars->toolBar, top);
  EXPECT_EQ(bars->statusBar, status);  // the wrong one is linked nowhere
  ASSERT_EQ(xsFormCreate(form), 1);
  EXPECT_EQ(bars->topHeight, 30);
  // The two bars take 30 + 20 = 50 pixels from the form's height. Destroying the status bar gives
  // its 20 back, which leaves -30.
  EXPECT_EQ(bars->heightChange, -50);
  EXPECT_EQ(top->kind, XS_KIND_BAR);
  EXPECT_EQ(status->kindWord, XS_BAR_STATUS);
  // The destroy call takes the address of a pointer, so it is handed a copy. After it, status
  // still holds the old address and must not be followed.
  xsControl* gone = status;
  EXPECT_EQ(xsToolBarDestroy(&gone), 1);
  EXPECT_EQ(bars->statusBar, nullptr);
  EXPECT_EQ(bars->heightChange, -30);
  EXPECT_EQ(form->childCount, 2);  // the top bar and the wrong one
  (void)wrong;
  DestroyWindow(form->hwnd);
}

}  // namespace
}  // namespace zorv::kit
