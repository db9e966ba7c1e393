// The base window's arithmetic: MulDiv, the bottom band of buttons and panels, the scaling of
// recorded controls at scales 10, 12 and 14 on screens 800 and 1024 wide, a whole form scaled,
// and next and previous window with a calculator in the window list.
#include <QPushButton>

#include "shell/core/Z5Form.h"
#include "shelltest.h"

namespace zorv {
namespace {

TEST(ShellScaling, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, want;
  } cases[] = {{10, 12, 10, 12}, {5, 3, 2, 8},     {-5, 3, 2, -8}, {7, 14, 10, 10}, {1, 1, 2, 1},
               {33, 13, 10, 43}, {65, 12, 10, 78}, {3, 3, 0, -1},  {-1, 1, 2, -1},  {100000, 30000, 10000, 300000}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(ShellScaling, TheBottomBandTellsPanelsChildrenAndButtonsApart) {
  struct Case {
    const char *cls, *parent, *form;
    int top, parentTop, height, caption, scale, want;
  } cases[] = {
      {"xbPanel", "", "frmA", 350, 0, 400, 20, 10, 1},           // 400 - 350 < 70
      {"xbPanel", "", "frmA", 320, 0, 400, 20, 10, 0},           // 80 is not below 70
      {"xbPanel", "", "frmA", 320, 0, 400, 30, 10, 1},           // a tall caption: band 2*30+32 = 92
      {"xbButton", "xbPanel", "frmA", 5, 350, 400, 20, 10, 2},   // the parent panel's top counts
      {"xbButton", "xbPanel", "frmA", 350, 5, 400, 20, 10, 0},
      {"xbButton", "", "frmA", 340, 0, 400, 20, 10, 3},          // 60 < 65
      {"xbPopupButton", "", "frmA", 330, 0, 400, 20, 10, 0},     // 70 is not below 65
      {"xbButton", "", "FrmContextFilter", 340, 0, 400, 20, 10, 0},
      {"xbPanel", "", "FrmContextFilter", 350, 0, 400, 20, 10, 1},
      {"xbButton", "", "frmA", 300, 0, 480, 20, 14, 3},          // 480 - 420 = 60 < 91
      {"xbEdit", "", "frmA", 390, 0, 400, 20, 10, 0},            // no button, no panel
  };
  for (const Case& c : cases) {
    TBandInput in{c.cls, c.parent, c.form, c.top, c.parentTop, c.height, c.caption, c.scale};
    EXPECT_EQ(BandKind(in), c.want) << c.cls << " in " << c.parent << " at " << c.top;
  }
}

TEST(ShellScaling, RecordsScaleByTheirBand) {
  struct Case {
    int kind, num, screen;
    TScaleRecord record;  // L, T, W, H
    TScaledBounds want;
    int recordTop, recordHeight;  // the record afterwards
  } cases[] = {
      // Scale 10: a plain control keeps its place and width and loses one pixel of height.
      {0, 10, 1024, {{}, 8, 16, 100, 21}, {8, 16, 100, 20, 10}, 16, 21},
      // A bottom panel at scale 10 keeps its record.
      {1, 10, 1024, {{}, 0, 300, 400, 40}, {0, 300, 400, 38, 10}, 300, 40},
      // Scale 12 on a wide screen: the panel loses 5 pixels of height and goes 5 up, then 12/10.
      {1, 12, 1024, {{}, 0, 300, 400, 40}, {0, 354, 480, 40, 12}, 295, 35},
      // Scale 12 on a screen of 800: the bottom band takes 11/10 and loses 3 pixels only there.
      {1, 12, 800, {{}, 0, 300, 400, 40}, {0, 330, 440, 42, 11}, 300, 40},
      {1, 11, 800, {{}, 0, 300, 400, 40}, {0, 327, 440, 38, 11}, 297, 37},
      // Scale 14 on 1024: the bottom band takes 13/10, everything else 14/10.
      {0, 14, 1024, {{}, 10, 20, 100, 21}, {14, 28, 140, 28, 14}, 20, 21},
      {2, 14, 1024, {{}, 10, 8, 75, 25}, {13, 11, 98, 30, 13}, 8, 25},
      {3, 14, 1024, {{}, 300, 340, 75, 25}, {427, 476, 98, 30, 13}, 340, 25},
      // A panel no higher than 3 pixels keeps its height and takes the normal scale.
      {1, 14, 1024, {{}, 10, 300, 100, 3}, {14, 420, 140, 3, 13}, 300, 3},
  };
  for (Case& c : cases) {
    TScaledBounds b = ScaleBounds(c.record, c.kind, c.num, c.screen);
    EXPECT_EQ(std::tie(b.left, b.top, b.width, b.height, b.num2),
              std::tie(c.want.left, c.want.top, c.want.width, c.want.height, c.want.num2))
        << "kind " << c.kind << " scale " << c.num << " screen " << c.screen;
    EXPECT_EQ(c.record.Top, c.recordTop);
    EXPECT_EQ(c.record.Height, c.recordHeight);
  }
  // A second scaling starts from the changed record: 35 pixels are not above 35.
  TScaleRecord panel{{}, 0, 300, 400, 40};
  ScaleBounds(panel, 1, 12, 1024);
  TScaledBounds again = ScaleBounds(panel, 1, 12, 1024);
  EXPECT_EQ(panel.Height, 35);
  EXPECT_EQ(again.top, 354);
}

TEST(ShellScaling, AFormScalesItsRecordedControls) {
  ActiveConfig = TActiveConfig{};
  ActiveConfig.Scale = 12;
  TZ5Form form;
  form.resize(400, 300);
  // Run-time forms give their controls a font in pixels; a point size counts 96 pixels per inch.
  QFont pixels("MS Sans Serif");
  pixels.setPixelSize(11);
  form.setFont(pixels);
  auto* edit = new QWidget(&form);
  edit->setProperty("windowClass", "xbLabelEdit");
  edit->setProperty("LabelWidth", 60);
  edit->setGeometry(10, 20, 150, 21);
  auto* ok = new QPushButton(&form);
  ok->setProperty("windowClass", "xbButton");
  ok->setGeometry(300, 20, 75, 25);
  QFont points = ok->font();
  points.setPointSize(10);
  ok->setFont(points);
  form.CollectControls();
  ASSERT_EQ(form.ScaleRecords.size(), 2u);
  EXPECT_EQ(form.ScaleBaseWidth, 400);
  form.ApplyScale();
  EXPECT_EQ(form.size(), QSize(480, 360));
  EXPECT_EQ(edit->geometry(), QRect(12, 24, 180, 24));
  EXPECT_EQ(edit->property("LabelWidth").toInt(), 72);
  EXPECT_EQ(ok->geometry(), QRect(360, 24, 90, 29)) << "a button high up is no bottom-band button";
  EXPECT_EQ(edit->font().family(), "Tahoma");
  // The text grows with the bounds, in pixels whatever the screen's resolution: 11 px are 8 points,
  // 10 at 120 %, 13 px; 10 points become 12, 16 px.
  EXPECT_EQ(edit->font().pixelSize(), 13);
  EXPECT_EQ(ok->font().pixelSize(), 16);
  ActiveConfig = TActiveConfig{};
}

TEST(ShellScaling, AControlInsideAPanelIsBandedByThePanelsRecordedTop) {
  // A panel in the middle of the window and a button in it: neither is in the bottom band. The
  // panel is moved down first; the button's test must not take the panel's new place for its top.
  ActiveConfig = TActiveConfig{};
  ActiveConfig.Scale = 14;
  TZ5Form form;
  form.resize(400, 300);
  auto* panel = new QWidget(&form);
  panel->setProperty("windowClass", "xbPanel");
  panel->setGeometry(0, 200, 400, 60);
  auto* button = new QPushButton(panel);
  button->setProperty("windowClass", "xbButton");
  button->setGeometry(10, 10, 75, 25);
  form.CollectControls();
  form.ApplyScale();
  EXPECT_EQ(panel->geometry(), QRect(0, 280, 560, 83));
  EXPECT_EQ(button->geometry(), QRect(14, 14, 105, 34)) << "scaled as any control, not as one of the bottom band";
  ActiveConfig = TActiveConfig{};
}

TEST(ShellScaling, NextAndPreviousWindowFollowTheCalculatorRules) {
  using S = TWindowStep;
  struct Case {
    std::vector<bool> calculators;
    int active;
    bool next;
    S::Action action;
    int index;
  } cases[] = {
      {{false, true}, 0, true, S::Calculator, 1},                  // (1) from the first to a calculator second
      {{true, false, false}, 2, true, S::Calculator, 0},           // (2) from the last around to a calculator
      {{false, false, true, false}, 1, true, S::CalculatorOnly, 2}, // (3) a middle window's successor
      {{false, false, false}, 1, true, S::Standard, -1},
      {{true}, 0, true, S::Calculator, 0},                         // the only window is the calculator
      {{false, false, true}, 0, false, S::Calculator, 2},          // previous from the first to the last
      {{false, true, false}, 2, false, S::Calculator, 1},          // previous from the last
      {{false}, 0, false, S::Standard, -1},                        // the only window: the MDI command
      {{false, true, false}, -1, true, S::Standard, -1},           // the active child is not in the list
  };
  for (const Case& c : cases) {
    S step = NextWindowStep(c.calculators, c.active, c.next);
    EXPECT_EQ(step.action, c.action) << "active " << c.active << (c.next ? " next" : " previous");
    if (c.action != S::Standard) EXPECT_EQ(step.index, c.index);
  }
}

}  // namespace
}  // namespace zorv
