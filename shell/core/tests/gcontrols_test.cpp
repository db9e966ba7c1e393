// The main window's self-drawn bars: the tab strip's scroll buttons, its one cut of long captions
// for drawing and for the scroll decision, selection by click, the menu mode's drop-downs and
// caption buttons; the status bar's progress.
#include <QMenu>
#include <QTest>

#include "platform/base/qttext.h"
#include "platform/ui/messages.h"
#include "shell/core/GControls.h"
#include "shelltest.h"

namespace zorv {
namespace {

// Builds the tab strip and the status bar without a parent, gives them a size and checks them by
// what they report after clicks and calls. Clicks go through Qt's mouse events, so the hit areas
// are tested along with the handlers. Positions are counted from the right edge or taken from
// TabRects(), because caption widths depend on the font. Captions are in the one-byte code page
// that W() makes, which lets a cut be written as a substr.
class ShellBars : public testing::ShellTest {
protected:
  // The bars are 21 pixels high, so y = 10 is their middle and x alone decides what is hit.
  void Click(TPages& pages, int x) { QTest::mouseClick(&pages, Qt::LeftButton, {}, QPoint(x, 10)); }
};

TEST_F(ShellBars, TheStripScrollsWhenItsTabsDoNotFit) {
  TPages pages(nullptr);
  pages.resize(200, 21);
  for (int i = 0; i < 10; ++i) pages.AddPage(W("Окно номер ") + std::to_string(i));
  ASSERT_TRUE(pages.ScrollButtons());
  const int w = pages.width(), h = pages.height();
  // Each arrow is about as wide as the strip is high. At 200 by 21 the right one takes the last 21
  // pixels, so x = 176 is in the left one and x = 195 in the right one.
  Click(pages, w - h - 3);  // the left arrow shows one later tab
  EXPECT_EQ(pages.FirstVisible(), 1);
  Click(pages, w - h - 3);
  EXPECT_EQ(pages.FirstVisible(), 2);
  Click(pages, w - 5);  // the right one shows one earlier
  EXPECT_EQ(pages.FirstVisible(), 1);
  // From 1 the first click goes to 0 and the second must change nothing.
  Click(pages, w - 5);
  Click(pages, w - 5);
  EXPECT_EQ(pages.FirstVisible(), 0) << "not below the first tab";
  EXPECT_EQ(pages.Selected(), 0) << "a click on the arrows selects no tab";

  TPages few(nullptr);
  few.resize(800, 21);
  few.AddPage("A");
  few.AddPage("B");
  EXPECT_FALSE(few.ScrollButtons());
}

TEST_F(ShellBars, ShortNamesAreCutOnceForDrawingAndForTheScrollDecision) {
  ActiveConfig.ShortTaskNames = true;
  const std::string caption = W("Журнал хозяйственных операций");  // 29 characters
  TPages pages(nullptr);
  pages.resize(1000, 21);
  pages.AddPage(caption);
  EXPECT_EQ(pages.ShownCaption(0), caption.substr(0, 20));
  // Measured in the strip's own font, so the limits below hold whatever font the machine has.
  const int shown = pages.fontMetrics().horizontalAdvance(QString::fromStdString(base::cp1251ToUtf8(caption.substr(0, 20))));
  // The cut caption needs its text width plus 16 pixels: this width just fits, and the one tried
  // next is a pixel short.
  pages.resize(2 + shown + 14, 21);
  pages.RedrawAll();
  EXPECT_FALSE(pages.ScrollButtons()) << "the cut caption fits";
  pages.resize(2 + shown + 13, 21);
  pages.RedrawAll();
  EXPECT_TRUE(pages.ScrollButtons()) << "the decision counts the same cut";

  pages.SetMenuMode(true);
  EXPECT_EQ(pages.ShownCaption(0), caption) << "menus are never cut";
}

TEST_F(ShellBars, ClicksSelectTabsAndAnEmptyCaptionStillTakesThirtyPixels) {
  TPages pages(nullptr);
  pages.resize(600, 21);
  pages.AddPage("");
  pages.AddPage(W("Склад"));
  std::vector<QRect> tabs = pages.TabRects();
  // The sum is used because QRect::right() is one less than the true edge.
  EXPECT_EQ(tabs[0].x() + tabs[0].width(), 30);
  int changes = 0;
  pages.OnChange = [&](TPages&) { ++changes; };
  Click(pages, tabs[1].center().x());
  EXPECT_EQ(pages.Selected(), 1);
  Click(pages, tabs[1].center().x());
  EXPECT_EQ(changes, 1) << "a click on the selected tab reports nothing";

  // In menu mode a tab without a drop-down selects nothing; no caption buttons without a
  // maximised child.
  TPages menu(nullptr);
  menu.resize(600, 21);
  menu.SetMenuMode(true);
  menu.SetFlat(true);
  menu.AddPage(W("Файл"));
  // 0 stands for no button reported.
  uintptr_t command = 0;
  menu.ChildMaximized = [] { return false; };
  menu.OnCaptionButton = [&](uintptr_t c) { command = c; };
  Click(menu, menu.TabRects()[0].center().x());
  EXPECT_EQ(menu.Selected(), -1);
  Click(menu, menu.width() - 5);
  EXPECT_EQ(command, 0u);
  menu.ChildMaximized = [] { return true; };
  // At width 600, x = 595 hits the close button, and x = 574, one 21-pixel button further left,
  // hits restore.
  Click(menu, menu.width() - 5);
  EXPECT_EQ(command, ui::msg::sc::Close);
  Click(menu, menu.width() - 21 - 5);
  EXPECT_EQ(command, ui::msg::sc::Restore);
}

TEST_F(ShellBars, TheStatusBarsProgress) {
  TStBar bar(nullptr);
  bar.resize(500, 21);
  bar.SetTexts({W("Сервер"), W("Пользователь")});
  EXPECT_TRUE(bar.ProgressRect().isNull()) << "no progress shown at first";
  bar.SetProgressMax(200);
  bar.SetProgress(100);
  QRect half = bar.ProgressRect();
  EXPECT_GT(half.width(), 0);
  bar.SetProgress(500);
  EXPECT_EQ(bar.Progress(), 200) << "a position above the maximum is the maximum";
  // At 200 of 200 the bar is full, twice its width at 100; one pixel is allowed for rounding.
  EXPECT_NEAR(bar.ProgressRect().width(), 2 * half.width(), 1);
  // A zero maximum has to give an empty bar, not a division by zero.
  bar.SetProgressMax(0);
  bar.SetProgress(7);
  EXPECT_EQ(bar.ProgressRect().width(), 0);
  bar.SetAnimate(true);
  EXPECT_TRUE(bar.Animating());
  bar.SetProgress(-1);
  EXPECT_FALSE(bar.Animating());
  // A null rectangle means no bar at all, unlike the zero width above, where the bar is merely
  // empty.
  EXPECT_TRUE(bar.ProgressRect().isNull()) << "the bar vanishes and stays hidden";
}

}  // namespace
}  // namespace zorv
