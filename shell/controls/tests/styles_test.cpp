/*
 * Checks the colour arithmetic, the shared scheme built with it, and how that scheme reaches the
 * controls. The first test pins the rounding of darkened colours, and the second expects three of
 * the same results among the scheme's stored values. The later tests compare freshly built
 * controls with ColorScheme(), so a changed scheme colour has to stay consistent from the
 * arithmetic to the palette. The last test swaps a process-wide hook and has to leave it empty
 * again.
 */
#include <gtest/gtest.h>

#include <QHeaderView>

#include "controlstest.h"
#include "shell/controls/ControlsModule.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/Styles.h"
#include "shell/controls/xbGrid.h"
#include "shell/controls/xbMemo.h"
#include "shell/core/Z5ConstTyp.h"

namespace zorv::testing {
namespace {

// Each channel is scaled on its own. Exact halves separate this rule from its neighbours: rounding
// up would make 178.5 into 179, truncating would make 157.5 into 157. Other fractions go to the
// nearest value, as 188 * 0.7 = 131.6 gives 132.
TEST(DarkenColor, RoundsHalvesToEven) {
  struct Case {
    ui::Color in;
    int percent;
    ui::Color out;
  } cases[] = {
      {ui::rgb(223, 232, 255), 70, ui::rgb(156, 162, 178)},  // 178.5 -> 178
      {ui::rgb(148, 177, 225), 70, ui::rgb(104, 124, 158)},  // 157.5 -> 158
      {ui::rgb(188, 207, 240), 70, ui::rgb(132, 145, 168)},
      {ui::rgb(255, 0, 1), 50, ui::rgb(128, 0, 0)},          // 127.5 -> 128, 0.5 -> 0
      {ui::rgb(10, 20, 30), 100, ui::rgb(10, 20, 30)},
  };
  for (const Case& c : cases) EXPECT_EQ(DarkenColor(c.in, c.percent), c.out) << std::hex << c.in;
}

TEST_F(ControlsTest, SchemeHoldsItsColoursPensAndBrushes) {
  const TColorScheme& a = ColorScheme();
  EXPECT_EQ(a.FormColor, ui::rgb(223, 232, 255));
  EXPECT_EQ(a.SchemeColor3, ui::rgb(148, 177, 225));
  EXPECT_EQ(a.SchemeAccentColor, ui::rgb(0, 0, 200));
  // The dark colours are 70 percent versions: this one of FormColor, SchemeDarkColor3 of
  // SchemeColor3.
  EXPECT_EQ(a.SchemeDarkColor1, ui::rgb(156, 162, 178));
  EXPECT_EQ(a.SchemeDarkColor2, ui::rgb(132, 145, 168));
  EXPECT_EQ(a.SchemeDarkColor3, ui::rgb(104, 124, 158));
  const TColorScheme& t = ColorScheme();
  EXPECT_EQ(t.SchemePen3.color(), ui::toQColor(a.SchemeColor3));
  EXPECT_EQ(t.SchemePen3.width(), 1);
  EXPECT_EQ(t.SchemeBrush1.color(), ui::toQColor(a.FormColor));
}

TEST_F(ControlsTest, NewControlsCarryTheSchemeByClass) {
  xbButton button;
  EXPECT_EQ(button.Color, ui::clWhite);
  EXPECT_EQ(button.ColorDown, ColorScheme().FormColor);
  EXPECT_EQ(button.ColorFocused, ColorScheme().FormColor);
  EXPECT_EQ(button.ColorBorder, ColorScheme().SchemeAccentColor);
  EXPECT_EQ(button.ColorHighLight, ColorScheme().SchemeColor3);
  EXPECT_EQ(button.ColorShadow, ColorScheme().SchemeColor3);
  // The scheme class also changes the size: 21 high, against 25 for the plain button below.
  EXPECT_EQ(button.height(), 21);
  // A plain flat button keeps its own colours: the scheme is the form-file class's.
  TFlatButton flat;
  EXPECT_EQ(flat.ColorDown, ui::rgb(217, 214, 197));
  EXPECT_EQ(flat.size(), QSize(75, 25));
  xbPanel panel;
  EXPECT_EQ(panel.Color, ColorScheme().FormColor);
}

// The grid and the memo publish the colours the scheme sets and show them: the grid's captions in
// RGB(168,199,255), its current row navy with white text, no indicator column; the memo white with
// a border in the scheme's third colour.
TEST_F(ControlsTest, TheGridAndTheMemoShowTheSchemesColours) {
  xbGrid grid;
  EXPECT_EQ(ui::getPropertyOrdinal(grid, "FixedColor"), ui::rgb(168, 199, 255));
  EXPECT_EQ(ui::getPropertyOrdinal(grid, "ColorActiveCursor"), ui::rgb(0, 0, 128));
  EXPECT_EQ(ui::getPropertyOrdinal(grid, "ColorActiveCursorFont"), ui::clWhite);
  EXPECT_FALSE(grid.Options & xbGrid::dgIndicator);
  // Qt keeps separate colours for active and inactive windows, so both are checked: the current
  // row must look the same when the window loses activation.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    EXPECT_EQ(grid.palette().color(group, QPalette::Highlight), QColor(0, 0, 128));
    EXPECT_EQ(grid.palette().color(group, QPalette::HighlightedText), QColor(Qt::white));
  }
  // name() gives the colour as "#a8c7ff", so the style sheet has to spell it in that form for the
  // search to find it.
  EXPECT_NE(grid.horizontalHeader()->styleSheet().indexOf(QColor(168, 199, 255).name()), -1);
  // A form file or a script may set them by name.
  ui::setPropertyOrdinal(grid, "ColorActiveCursor", ui::clRed);
  EXPECT_EQ(grid.palette().color(QPalette::Active, QPalette::Highlight), QColor(255, 0, 0));

  xbMemo memo;
  EXPECT_EQ(ui::getPropertyOrdinal(memo, "ColorFlat"), ui::clWhite);
  EXPECT_EQ(ui::getPropertyOrdinal(memo, "ColorFocused"), ui::clWhite);
  EXPECT_EQ(ui::getPropertyOrdinal(memo, "ColorBorder"), ColorScheme().SchemeColor3);
  EXPECT_EQ(memo.palette().color(QPalette::Active, QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(memo.palette().color(QPalette::Active, QPalette::WindowText), ui::toQColor(ColorScheme().SchemeColor3));
  EXPECT_EQ(memo.frameShape(), QFrame::Box);
  ui::setPropertyOrdinal(memo, "ColorFlat", ui::rgb(223, 232, 255));
  EXPECT_EQ(memo.palette().color(QPalette::Active, QPalette::Base), QColor(223, 232, 255));
}

TEST_F(ControlsTest, CommonControlsTakeTheSchemeThroughTheirHook) {
  xbPanel panel;
  // A new panel already has the scheme's colour, so red is set first to make a later application
  // visible.
  panel.Color = ui::clRed;
  ApplyColourScheme(panel);  // no hook yet: nothing happens
  EXPECT_EQ(panel.Color, ui::clRed);
  InstallSchemeInCommonControls();
  ApplyColourScheme(panel);
  EXPECT_EQ(panel.Color, ColorScheme().FormColor);
  // The hook outlives this test, and the "no hook yet" step above depends on finding it empty.
  ZcoColourSchemeHook() = nullptr;
}

}  // namespace
}  // namespace zorv::testing
