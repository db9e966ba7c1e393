// The program's control painting: the drawing table's push and pop-up button painters get the
// button's state, the own drawing steps, a disabled edit's text, the dotted leaders, the check box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <string>
#include <vector>

#include "bridge/console/DrawFunctions.h"
#include "platform/gdi/adopt.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/windows.h"
#include "platform/ui/windowids.h"
#include "program/forms/ControlPaint.h"
#include "shell/controls/ControlVariants.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbCheckBox.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEditCalend.h"
#include "shell/controls/xbLabelEditRefer.h"
#include "shell/controls/xbPopupButton.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/Z5Form.h"

namespace zorv::testing {
namespace {

// Checks button, edit, label and check box painting along two routes. With the drawing table
// filled, RecordButton takes the place of the button painters and appends what it receives to
// calls; otherwise PaintLog records the paint on the widget's device context and the tests search
// its text for fragments. The fixture installs the program's painting and the table before a test
// and puts the old state back afterwards. Because calls is shared, it is emptied in SetUp and
// again between paints inside a test. Text and layout helpers are also called directly, without a
// paint.
struct PainterCall {
  bool dcGiven = false;
  std::vector<int32_t> numbers;  // left, top, right, bottom, enabled, default, pressed, focused, arrow
  std::string caption;
};
std::vector<PainterCall> calls;

// The table holds plain addresses, so nothing checks this parameter list against the caller's:
// change it only together with the painter's signature there. The caption is copied into a
// std::string, so the record stays valid after the call, and a null caption would not be allowed.
int32_t RecordButton(gdi::HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, const char* caption,
                     int32_t enabled, int32_t emphasised, int32_t pressed, int32_t focused, int32_t arrowWidth) {
  calls.push_back({dc != 0, {left, top, right, bottom, enabled, emphasised, pressed, focused, arrowWidth}, caption});
  return 1;
}

class ProgramPaintTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The copy has to be taken before InstallControlPaint, or TearDown would restore the installed
    // painting instead of the earlier one.
    saved_ = ControlVariants();
    forms::InstallControlPaint();
    calls.clear();
    // Both entries lead to the same recorder, so a recorded call does not say which entry was
    // used; the arrow width does, 0 for the push button and 15 for the pop-up button.
    table_[draw::kButton] = reinterpret_cast<uintptr_t>(&RecordButton);
    table_[draw::kDropDown] = reinterpret_cast<uintptr_t>(&RecordButton);
    BridgeDrawFunctions() = table_;
  }
  void TearDown() override {
    ControlVariants() = saved_;
    // The table is a member of the fixture, so the shared pointer must be cleared before the
    // fixture is destroyed.
    BridgeDrawFunctions() = nullptr;
  }
  // The calls the widget's paint made on its own device context.
  static std::string PaintLog(QWidget& w) {
    // The order matters: the widget needs a window handle first, recording must be on before
    // grab() paints, and the log is read last. grab() renders at once, so the widget need not be
    // shown.
    gdi::HWND id = gdi::adoptWidget(&w);
    gdi::recordWindow(id);
    (void)w.grab();
    return gdi::windowLog(id);
  }

  TControlVariants saved_;
  uintptr_t table_[draw::kEntries] = {};
};

TEST_F(ProgramPaintTest, PushButtonPainterGetsTheButtonsState) {
  xbButton button;
  button.Ctl3D = false;
  button.SetCaption("Print");
  button.resize(80, 24);
  button.SetDefault(true);
  (void)button.grab();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].dcGiven);
  EXPECT_EQ(calls[0].caption, "Print");
  // The first four numbers are the whole button, 80 by 24. True is passed as -1 and false as 0, so
  // enabled and default read -1, while pressed, focused and the arrow width read 0.
  EXPECT_EQ(calls[0].numbers, (std::vector<int32_t>{0, 0, 80, 24, -1, -1, 0, 0, 0}));

  calls.clear();
  button.SetDefault(false);
  button.setEnabled(false);
  (void)button.grab();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].numbers, (std::vector<int32_t>{0, 0, 80, 24, 0, 0, 0, 0, 0}));

  // With Ctl3D the button is the platform's standard push button.
  calls.clear();
  button.Ctl3D = true;
  (void)button.grab();
  EXPECT_TRUE(calls.empty());
}

TEST_F(ProgramPaintTest, PopupButtonPainterGetsTheArrowWidthExceptOnScriptWindows) {
  // Declared before the button so that it is destroyed after it; a parent going first would delete
  // a child that lives on the stack.
  TZ5Form scriptWindow(nullptr, TWindowKind::ScriptForm);
  xbPopupButton button;
  button.SetCaption("Menu");
  button.resize(100, 22);
  (void)button.grab();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].numbers.back(), 15);

  calls.clear();
  button.setParent(&scriptWindow);
  std::string log = PaintLog(button);
  EXPECT_TRUE(calls.empty()) << "a script window's pop-up button is drawn by the program";
  EXPECT_NE(log.find("DrawFrameControl"), std::string::npos) << log;
  // The arrow: its first line 4 pixels inside the arrow part, at half the height.
  EXPECT_NE(log.find("MoveToEx(89,11)"), std::string::npos) << log;
  // The button is 100 wide and its arrow part 15, so that part starts at 85 and the line at 85 + 4
  // = 89; half of the height 22 gives 11. LineTo leaves out its end point, so the line covers 89
  // to 95, seven pixels.
  EXPECT_NE(log.find("LineTo(96,11)"), std::string::npos) << log;
  button.setParent(nullptr);
}

TEST_F(ProgramPaintTest, OwnPushButtonWithoutPainter) {
  // Without a table the program has to draw the button itself; Ctl3D stays false below because a
  // true value would select the platform's standard button.
  BridgeDrawFunctions() = nullptr;
  xbButton button;
  button.Ctl3D = false;
  button.SetCaption("OK");
  button.resize(75, 25);
  button.setEnabled(false);
  std::string log = PaintLog(button);
  EXPECT_NE(log.find("DrawFrameControl({0,0,75,25},4,PUSH|INACTIVE|ADJUSTRECT|FLAT|MONO)"), std::string::npos) << log;
  // A disabled caption twice: raised in the highlight colour, then in the shadow colour.
  size_t first = log.find("DrawText('OK'", log.find("CALCRECT") + 1);
  // The search starts behind the CALCRECT flag, so the DrawText that merely measures the caption
  // is not taken for one of the two drawn ones. Were there no CALCRECT, npos + 1 would wrap to 0
  // and the search would start at the beginning.
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("DrawText('OK'", first + 1), std::string::npos) << log;
}

TEST_F(ProgramPaintTest, DisabledPasswordEditShowsOnlyThatCharacter) {
  xbEdit edit;
  edit.resize(120, 21);
  edit.setText("secret");
  edit.SetPasswordChar('*');
  edit.DisabledFontColor = ui::rgb(0x12, 0x34, 0x56);
  edit.setEnabled(false);
  std::string log = PaintLog(edit);
  EXPECT_NE(log.find("SetTextColor(#123456)"), std::string::npos) << log;
  EXPECT_NE(log.find("'******'"), std::string::npos) << log;
  // The whole log is searched, so the plain text may not reach a measuring call either.
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
  EXPECT_EQ(forms::DisabledEditText(edit), "******");

  struct Case {
    int64_t charCase;
    const char* shown;
  } cases[] = {{xbEdit::ecNormal, "Abc"}, {xbEdit::ecUpperCase, "ABC"}, {xbEdit::ecLowerCase, "abc"}};
  // Character 0 turns the masking off; with '*' still set the cases below would give stars instead
  // of letters.
  edit.SetPasswordChar(0);
  edit.setText("Abc");
  for (const Case& c : cases) {
    edit.CharCase = c.charCase;
    EXPECT_EQ(forms::DisabledEditText(edit), c.shown);
  }
}

TEST_F(ProgramPaintTest, DisabledEditTextPlacedByAlignment) {
  xbEdit edit;
  edit.resize(120, 21);
  edit.setText("12");
  edit.setEnabled(false);
  edit.SetAlignment(1);
  std::string log = PaintLog(edit);
  const std::string measured = "GetTextExtentPoint32('12') -> ";
  size_t extent = log.find(measured);
  ASSERT_NE(extent, std::string::npos) << log;
  // The text width depends on the font, so it is read from the log; stoi stops at the first
  // character after the number.
  int width = std::stoi(log.substr(extent + measured.size()));
  // Right: client width less the text, the left margin (border 1) and 1.
  std::string expected = "ExtTextOut(" + std::to_string(120 - width - 1 - 1) + ",1,";
  // A text 14 wide, for example, would start at 120 - 14 - 1 - 1 = 104.
  EXPECT_NE(log.find(expected), std::string::npos) << log;
}

TEST_F(ProgramPaintTest, CenterTextRectCentresInThePartLeftOfTheExtraWidth) {
  gdi::HDC dc = gdi::CreateRecordingDC(200, 50);
  gdi::SIZE size{};
  gdi::GetTextExtentPoint32(dc, "Text", 4, &size);
  gdi::RECT r{10, 5, 110, 35};
  // The rectangle goes in as the area and comes back as the text's own box. For a text 25 wide the
  // left edge becomes 10 + (100 - 15 - 25) / 2 = 40 and the right edge 65.
  forms::CenterTextRect(dc, "Text", r, 15, 0);
  EXPECT_EQ(r.right - r.left, size.cx);
  EXPECT_EQ(r.left, 10 + (100 - 15 - size.cx) / 2);
  EXPECT_EQ(r.top, 5 + (30 - (r.bottom - r.top)) / 2);
  gdi::DeleteDC(dc);
}

TEST_F(ProgramPaintTest, FillLabelWithRepeatsTheFillerToTheWidth) {
  QFont font = QApplication::font();
  QFontMetrics metrics(font);
  std::string shown = forms::FillLabelWithDots(font, 150, "Name");
  ASSERT_GT(shown.size(), 4u);
  EXPECT_EQ(shown.substr(0, 4), "Name");
  // Filling stops at the first repeat that reaches the width, so the result may be wider than 150
  // by less than one filler.
  EXPECT_GE(metrics.horizontalAdvance(QString::fromStdString(shown)), 150);
  // One " ." less is still short of the width.
  EXPECT_LT(metrics.horizontalAdvance(QString::fromStdString(shown.substr(0, shown.size() - 2))), 150);
  // An empty filler or an empty label comes back unchanged: there is nothing to repeat, or nothing
  // to lead from.
  EXPECT_EQ(forms::FillLabelWith(font, 150, "Name", ""), "Name");
  EXPECT_EQ(forms::FillLabelWith(font, 150, "", " ."), "");
  // A filler that measures nothing ends.
  EXPECT_LE(forms::FillLabelWith(font, 150, "Name", "\u200b").size(), 4u + 500 * 3);
}

TEST_F(ProgramPaintTest, CheckBoxBoxAndFocus) {
  xbCheckBox box;
  box.resize(100, 17);
  box.setText("Paid");
  box.setChecked(true);
  std::string log = PaintLog(box);
  // The box is 13 pixels square and centred in the height: (17 - 13) / 2 = 2. The text begins at
  // 20, 5 pixels after the box ends.
  EXPECT_NE(log.find("DrawFrameControl({2,2,15,15},4,CHECKED)"), std::string::npos) << log;
  EXPECT_NE(log.find("DrawText('Paid',{20,4,100,17}"), std::string::npos) << log;
  box.Alignment = 0;
  box.setEnabled(false);
  log = PaintLog(box);
  // Alignment 0 moves the box to the right end with the same margin of 2: it ends at 100 - 2 = 98
  // and starts at 98 - 13 = 85.
  EXPECT_NE(log.find("DrawFrameControl({85,2,98,15},4,CHECKED|INACTIVE)"), std::string::npos) << log;
}

TEST_F(ProgramPaintTest, RequiredEditsMayNotBeLeftBlank) {
  xbEdit plain;
  xbLabelEditCalend calendar;
  xbLabelEditRefer reference;
  // Blanks alone count as empty, and so does a calendar text holding just its dots and blanks. An
  // empty reference edit passes even when required, since leaving it is answered by opening its
  // list instead.
  struct Case {
    xbEdit* edit;
    bool required;
    const char* text;
    bool mayLeave;
  } cases[] = {
      {&plain, true, "   ", false},          {&plain, true, "x", true},
      {&plain, false, "", true},              {calendar.Edit(), true, "  .  .    ", false},
      {calendar.Edit(), true, "01.02.2024", true}, {reference.Edit(), true, "", true},
  };
  for (const Case& c : cases) {
    c.edit->Required = c.required;
    c.edit->setText(c.text);
    EXPECT_EQ(forms::RequiredEditFilled(*c.edit), c.mayLeave) << c.text;
  }
}

}  // namespace
}  // namespace zorv::testing
