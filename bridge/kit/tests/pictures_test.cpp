// The hover hint on the screen overlay, images and image lists loaded from bitmap files, popup
// menus shown on the context-menu message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <QTemporaryDir>

#include <vector>

#include "bridge/kit/tests/kittest.h"
#include "platform/gdi/screen.h"

namespace zorv::kit {
namespace {

using test::cp;
using test::newForm;
using test::shownBoxes;

// Saves a solid blue BMP of the given size and returns its full path. A failed save is only
// recorded as a test failure, and the path comes back all the same. The file goes with the
// temporary directory, so dir must outlive every load from that path.
std::string writeBitmap(const QTemporaryDir& dir, const char* name, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  const std::string path = dir.filePath(name).toStdString();
  EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
  return path;
}

TEST(Hints, ASecondHintTakesTheFirstOffTheScreen) {
  xsHintShow(POINT{100, 100}, "first");
  EXPECT_TRUE(screenOverlayShown());
  // Copied, because the next hint writes its own rectangle into the same shared field.
  const RECT first = resources().hint.covered;
  EXPECT_EQ(first.left, 100);
  EXPECT_GT(first.right, 106);
  xsHintShow(POINT{400, 300}, "second\thint");
  QImage overlay = screenOverlay();
  // An alpha of 0 just inside the old corner means that the first hint's pixels were erased, not
  // merely left behind.
  EXPECT_EQ(qAlpha(overlay.pixel(first.left + 1, first.top + 1)), 0);  // the first is gone
  EXPECT_NE(qAlpha(overlay.pixel(401, 301)), 0);
  // The screen window takes only the hint's own rectangle: a desktop without a compositor
  // shows a translucent window's empty pixels black.
  const RECT second = resources().hint.covered;
  // The overlay's widget is found by its traits: visible, top-level and with a translucent
  // background. Another such window open at the same time could be picked instead.
  QWidget* shown = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->testAttribute(Qt::WA_TranslucentBackground)) shown = window;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->mask(), QRegion(second.left, second.top, second.right - second.left, second.bottom - second.top));
  EXPECT_EQ(xsHintHide(), 0);
  EXPECT_FALSE(screenOverlayShown());
  // Hiding again with no hint up also answers 0, so the result does not tell whether there was a
  // hint.
  EXPECT_EQ(xsHintHide(), 0);
}

// Image numbers start at 1 while the pictures array starts at 0, so image 1 is pictures[0]. With
// two images added, 0 and 3 are the nearest numbers out of range, and both give null.
TEST(Images, AnImageListLoadsOnFirstUseAndTriesAMissingFileAgain) {
  QTemporaryDir dir;
  writeBitmap(dir, "one.bmp", 16, 12);
  xsImageList* list = xsImageListCreate(16, 16);
  EXPECT_EQ(xsImageListAddImage(list, dir.filePath("one.bmp").toStdString().c_str()), 1);
  const std::string later = dir.filePath("later.bmp").toStdString();
  // The file does not exist yet. Adding only takes the path and hands out the next number.
  EXPECT_EQ(xsImageListAddImage(list, later.c_str()), 2);
  EXPECT_EQ(list->pictures[0]->bitmap, 0u);  // nothing loaded yet
  EXPECT_EQ(xsImageListGetPicture(list, 0), nullptr);
  EXPECT_EQ(xsImageListGetPicture(list, 3), nullptr);
  xsPicture* one = xsImageListGetPicture(list, 1);
  ASSERT_NE(one, nullptr);
  EXPECT_NE(one->bitmap, 0u);
  EXPECT_EQ(one->description.bmWidth, 16);
  EXPECT_EQ(one->description.bmHeight, 12);
  EXPECT_EQ(xsImageListGetBitmap(list, 2), 0u);  // missing for now
  writeBitmap(dir, "later.bmp", 8, 8);
  // The failed load was not kept as a final answer, so the same number works once the file is
  // there.
  EXPECT_NE(xsImageListGetBitmap(list, 2), 0u);  // tried again
  xsImageListDestroy(list);
}

TEST(Images, AnImageControlShowsItsBitmapAndNamesAMissingOne) {
  QTemporaryDir dir;
  const std::string path = writeBitmap(dir, "logo.bmp", 20, 10);
  xsControl* form = newForm("Pictured", 200, 100);
  xsControl* image = xsImageInit(form, "logo");
  xsControlMove(image, 5, 5, 40, 30, 0);
  ASSERT_EQ(xsFormCreate(form), 1);
  EXPECT_EQ(xsImageLoad(image, path.c_str()), 1);
  EXPECT_EQ(as<xsImage>(image)->bitmapWidth, 20);
  // The list of boxes is shared between tests, so it is emptied to count only the box of the
  // failed load.
  shownBoxes().clear();
  EXPECT_EQ(xsImageLoad(image, "/no/such/picture.bmp"), 0);
  ASSERT_EQ(shownBoxes().size(), 1u);
  EXPECT_EQ(shownBoxes()[0].caption, cp("Не найдена картинка."));
  EXPECT_EQ(shownBoxes()[0].text, "/no/such/picture.bmp");
  // A background picture that does not load leaves none.
  EXPECT_EQ(xsControlSetBkGndPicture(form, "/no/such/back.bmp"), 0);
  EXPECT_EQ(form->backgroundBrush, 0u);
  EXPECT_EQ(xsControlSetBkGndPicture(form, path.c_str()), 1);
  EXPECT_NE(form->backgroundBrush, 0u);
  DestroyWindow(form->hwnd);
}

// The menu callbacks capture nothing and write to these two lists. What they hold outlives the
// menu and carries over into the next test, which has to clear them before it counts.
std::vector<std::pair<int, intptr_t>> commands;
std::vector<intptr_t> releasedValues;

// Both callbacks read the item's value while the item still exists, so the tests can check it
// after the menu is freed.
void recordWhatTheMenuTells(xsPopupMenu* menu) {
  menu->OnCommand = [](xsPopupMenu*, int number, xsMenuItem* item) {
    commands.push_back({number, item->value});
    return 1;
  };
  menu->OnRelease = [](xsPopupMenu*, int, xsMenuItem* item) {
    releasedValues.push_back(item->value);
    return 1;
  };
}

TEST(PopupMenus, TheContextMenuShowsTopLevelItemsAndTellsTheChoice) {
  xsControl* form = newForm("Menus", 200, 100);
  ASSERT_EQ(xsFormCreate(form), 1);
  xsPopupMenu* menu = xsPopupMenuCreate(nullptr, nullptr);
  EXPECT_STREQ(menu->name, "MenuPopUp1");
  xsMenuItem* copy = xsPopupMenuAddItem(menu, nullptr, cp("Копировать").c_str(), 0, 0, 11);
  xsPopupMenuAddItem(menu, nullptr, "-", 0, 0, 0);
  xsPopupMenuAddItem(menu, copy, "hidden sub-item", 0, 0, 13);
  xsPopupMenuAddItem(menu, nullptr, cp("Вставить").c_str(), 0, 0, 12);
  // The sub-item belongs to the first item and takes no top-level place. The last item is
  // therefore third, at index 2 with number 3, and that number is the id the hook sees and
  // returns.
  EXPECT_EQ(menu->items[2]->number, 3);
  recordWhatTheMenuTells(menu);
  xsControlSetPopupMenu(form, menu);
  std::vector<MenuItem> shown;
  // The hook stands in for the user: it gets the items about to be shown and returns the chosen
  // id. The earlier hook is put back right after the message, so later menus are not answered
  // here.
  auto previous = setPopupMenuHook([&](const std::vector<MenuItem>& items) -> std::optional<UINT> {
    shown = items;
    return 3;
  });
  SendMessage(form->hwnd, WM_CONTEXTMENU, form->hwnd, MAKELPARAM(50, 60));
  setPopupMenuHook(previous);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, cp("Копировать"));
  EXPECT_EQ(shown[1].flags & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_EQ(shown[2].id, 3u);
  EXPECT_EQ(commands, (std::vector<std::pair<int, intptr_t>>{{3, 12}}));
  EXPECT_EQ(xsPopupMenuShow(menu, nullptr, 0, 0), 0);
  // The form's end destroys its menu; items with a value are released, sub-items first.
  DestroyWindow(form->hwnd);
  // 13 comes before 11 because it is a sub-item of that item, and 12 follows. The separator was
  // added with value 0 and leaves no entry.
  EXPECT_EQ(releasedValues, (std::vector<intptr_t>{13, 11, 12}));
}

// The owner's window may go while its menu is up (its script ended, its host closed the form):
// the menu is freed once, after it is taken down, and its choice is dropped.
TEST(PopupMenus, AMenuWhoseControlGoesWhileItIsShownIsFreedAfterwards) {
  commands.clear();
  releasedValues.clear();
  xsControl* form = newForm("Menus", 200, 100);
  ASSERT_EQ(xsFormCreate(form), 1);
  xsPopupMenu* menu = xsPopupMenuCreate(nullptr, nullptr);
  xsPopupMenuAddItem(menu, nullptr, cp("Копировать").c_str(), 0, 0, 21);
  recordWhatTheMenuTells(menu);
  xsControlSetPopupMenu(form, menu);
  // The handle is copied first because the hook ends the form, and the check after it needs only
  // the handle's value.
  HWND window = form->hwnd;
  auto previous = setPopupMenuHook([&](const std::vector<MenuItem>&) -> std::optional<UINT> {
    DestroyWindow(window);
    EXPECT_TRUE(releasedValues.empty());  // still shown
    // A valid choice: with the control still alive it would have recorded number 1 with value 21,
    // so the empty command list shows that it was dropped.
    return 1;
  });
  SendMessage(window, WM_CONTEXTMENU, window, MAKELPARAM(10, 10));
  setPopupMenuHook(previous);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(releasedValues, (std::vector<intptr_t>{21}));
}

}  // namespace
}  // namespace zorv::kit
