/*
 * Checks the shell's message dialogs from their public calls down to the functions that parse a
 * button list and compute a layout. The fixture hooks the point where a dialog goes modal, records
 * what it shows, then either plays scripted keys and clicks inside the modal loop or lets a
 * callback answer in its place. Tests compare the returned code with the recorded state. Because
 * the hook and ActiveConfig are shared by the whole process, state set for one call carries over
 * to the next unless it is put back. The DialogSpec tests need no window and call the parser and
 * the layout directly.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <sstream>

#include "controlstest.h"
#include "platform/ui/dialogs.h"
#include "shell/controls/ControlsModule.h"
#include "shell/controls/DialogSpec.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/fDialog.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/MessageDialogs.h"
#include "shell/core/Z5Dialogs.h"

// Declared here by hand. With C linkage the symbol carries no parameter types, so the linker will
// not notice if this signature drifts from the definition.
extern "C" int32_t FR_Z5ShowMessage(const char* caption, const char* text);

namespace zorv::testing {
namespace {

// Windows-1251 caption of the button table (kYes and kNo: controlstest.h).
const std::string kCancel = "\xCE\xF2\xEC\xE5\xED\xE0";

// Every dialog the test opens is answered by `actions`, run one after another inside the
// dialog's modal loop: "enter", "esc", "close", "click:<caption>". What the window showed is kept.
class DialogTest : public ControlsTest {
protected:
  // The hook runs before the dialog's own loop. Returning nullopt lets that loop start, while
  // returning a number answers the call at once. Dialogs of other classes pass through uncounted
  // and unrecorded.
  void SetUp() override {
    ControlsTest::SetUp();
    InitControls();
    previous_ = ui::setModalHook([this](QDialog& d) -> std::optional<int> {
      auto* dialog = dynamic_cast<TfrmDialog*>(&d);
      if (!dialog) return std::nullopt;
      ++shown;
      modalDuring = ActiveConfig.ModalForm;
      title = dialog->windowTitle().toStdString();
      text = dialog->laText->text().toStdString();
      captions.clear();
      for (xbButton* b : dialog->Buttons) captions.push_back(b->Caption());
      if (onDialog) return onDialog(*dialog);
      // A zero timer fires only once the modal loop is processing events, so the first action
      // meets a dialog that is really running. With the dialog as context, the timer is dropped if
      // the dialog is destroyed first.
      QTimer::singleShot(0, dialog, [this, dialog] { Act(*dialog, 0); });
      return std::nullopt;
    });
  }
  // The installed hook captures this fixture, so the previous one must return before the fixture
  // dies. HostWnd is cleared here too, since a test that stops early would otherwise leave later
  // dialogs suppressed.
  void TearDown() override {
    ui::setModalHook(previous_);
    MessageDialogs() = {};
    ActiveConfig.HostWnd = 0;
  }
  // Plays action i, then queues action i + 1 as a new event, so the dialog handles the effects of
  // one before the next. A dialog that has closed ends the chain, and later actions are not
  // played.
  void Act(TfrmDialog& dialog, size_t i) {
    if (!dialog.isVisible()) return;
    // Without this a dialog that no action closes would hold the modal loop forever. The code -99
    // is expected by no case, so the test fails instead of hanging.
    if (i >= actions.size()) return dialog.done(-99);  // still open after the last action
    const std::string& a = actions[i];
    // Keys go to the focused child, as they would from a user, so the way Enter and Esc travel
    // from a button to the dialog is tested as well.
    QWidget* target = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
    if (a == "enter") QTest::keyClick(target, Qt::Key_Return);
    else if (a == "esc") QTest::keyClick(target, Qt::Key_Escape);
    else if (a == "close") dialog.close();
    else if (a.rfind("click:", 0) == 0)
      for (xbButton* b : dialog.Buttons)
        if (b->Caption() == a.substr(6)) QTest::mouseClick(b, Qt::LeftButton);
    QTimer::singleShot(0, &dialog, [this, &dialog, i] { Act(dialog, i + 1); });
  }

  std::vector<std::string> actions;
  // When set, this replaces the scripted actions: the hook returns its answer directly, so a
  // callback that needs real geometry has to show the dialog itself.
  std::function<std::optional<int>(TfrmDialog&)> onDialog;
  // Counts dialogs over the whole test, not per call. A test that expects none must reset it after
  // earlier calls.
  int shown = 0;
  QWidget* modalDuring = nullptr;
  std::string title, text;
  std::vector<std::string> captions;

private:
  ui::ModalHook previous_;
};

// The result is the code of the pressed button. The close box gives 2 whatever the buttons are,
// while Esc presses the cancel button: with Yes and No, Esc gives 7 but closing gives 2.
TEST_F(DialogTest, ShowDialogAnswersByButtonCodeKeyAndCloseBox) {
  struct Case {
    std::vector<int> codes;
    int defaultCode;
    std::vector<std::string> actions;
    int result;
  } cases[] = {
      {{dbOk}, dbOk, {"enter"}, 1},
      {{dbOk}, dbOk, {"esc"}, 1},  // a lone button is default and cancel
      {{dbOk}, dbOk, {"close"}, 2},
      {{dbYes, dbNo}, dbYes, {"enter"}, 6},
      {{dbYes, dbNo}, dbYes, {"esc"}, 7},
      {{dbYes, dbNo}, dbYes, {"close"}, 2},
      {{dbYes, dbNo, dbCancel}, dbYes, {"esc"}, 2},
      {{dbOk, dbRetry}, dbOk, {"esc", "close"}, 2},  // no cancel button: Esc does nothing
      {{dbApply, dbOk}, dbApply, {"enter"}, 12},      // "Применить" closes
      {{dbYes, dbNo}, dbYes, {"click:" + kNo}, 7},
      {{dbAbort, dbIgnore, dbHelp}, dbHelp, {"enter"}, 9},
  };
  for (const Case& c : cases) {
    actions = c.actions;
    EXPECT_EQ(ShowDialog(c.codes, c.defaultCode, diQuestion, std::string("Q"), "text"), c.result)
        << ::testing::PrintToString(c.actions) << " on " << ::testing::PrintToString(c.codes);
  }
}

TEST_F(DialogTest, TextCaptionAndTheModalSlot) {
  ActiveConfig.Title = "Title";
  QWidget marker;
  ActiveConfig.ModalForm = &marker;
  ActiveConfig.Busy = true;
  actions = {"enter"};
  ShowDialog({dbOk}, dbOk, diInformation, std::nullopt, "one``two```three");
  EXPECT_EQ(title, "Title");
  // Backtick pairs are taken from the left as line breaks, so of three in a row the first two
  // break the line and the third stays as text.
  EXPECT_EQ(text, "one\ntwo\n`three");
  EXPECT_NE(modalDuring, &marker);
  EXPECT_NE(modalDuring, nullptr);
  EXPECT_EQ(ActiveConfig.ModalForm, &marker) << "restored after the call";
  EXPECT_FALSE(ActiveConfig.Busy) << "the dialog clears the script threads' busy flag";
  // The slot points at a local widget, so it is emptied before that widget goes out of scope.
  ActiveConfig.ModalForm = nullptr;
  EXPECT_EQ(ShowOkDialog("x", diStop), 1);
  EXPECT_EQ(captions, std::vector<std::string>{"OK"});
}

// A box has no owner window: once it closes, the window that was active before is active again and
// its focused control gets the keys (a Tab left an edit unchecked when no window was active).
TEST_F(DialogTest, TheWindowActiveBeforeTheBoxIsActiveAgain) {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  new QLineEdit(&window);
  ASSERT_TRUE(ShowActive(window));
  edit->setFocus();
  // The unary plus turns each lambda into a plain function pointer. Two lambdas have different
  // types and could not share one braced list otherwise.
  for (auto ask : {+[] { ShowDialog({dbOk}, dbOk, diExclamation, std::nullopt, "x"); },
                   +[] { ShowDialogEx(std::string("Q"), "x", "'OK' 1 DEFAULT", diExclamation); }}) {
    actions = {"enter"};
    ask();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(edit->hasFocus());
  }
}

// A one-line message keeps its icon whole: below it the button bar, beside it the text.
TEST_F(DialogTest, TheIconIsShownWholeWithButtonsBelowOrBeside) {
  for (bool below : {true, false}) {
    QRect icon, column, bar, grabbed;
    onDialog = [&](TfrmDialog& d) -> std::optional<int> {
      d.show();
      QApplication::processEvents();
      // The image's geometry is relative to its column. Shifting it by the column's position puts
      // it in the same coordinates as the column's own rectangle.
      icon = d.Image->geometry().translated(d.paLeft->pos());
      column = d.paLeft->geometry();
      bar = d.paButtons->geometry();
      // The visible region is clipped by the parent widgets, so an icon cut by its column would
      // measure less than 32 by 32 here even though its geometry is intact.
      grabbed = d.Image->visibleRegion().boundingRect();
      return 1;
    };
    ShowDialog({dbOk}, dbOk, diInformation, std::nullopt, "one line", below);
    EXPECT_EQ(icon.size(), QSize(32, 32)) << below;
    EXPECT_TRUE(column.contains(icon)) << below;
    EXPECT_EQ(grabbed.size(), QSize(32, 32)) << "the icon is not cut, buttons below: " << below;
    if (below) {
      EXPECT_LT(icon.bottom(), bar.top());
    }
  }
}

// The answer is the pressed button's tag. Esc and the close box answer with the tag of the CANCEL
// button, 5 in the A and B cases. Where several buttons have none marked, closing gives -1.
TEST_F(DialogTest, ShowDialogExAnswersWithTags) {
  struct Case {
    const char* spec;
    std::vector<std::string> actions;
    int result;
  } cases[] = {
      {"'\xC2\xFB\xEF\xEE\xEB\xED\xE8\xF2\xFC' 0 '\xCE\xF2\xEC\xE5\xED\xE0' 1", {"click:\xC2\xFB\xEF\xEE\xEB\xED\xE8\xF2\xFC"}, 0},
      {"'\xC2\xFB\xEF\xEE\xEB\xED\xE8\xF2\xFC' 0 '\xCE\xF2\xEC\xE5\xED\xE0' 1", {"click:\xCE\xF2\xEC\xE5\xED\xE0"}, 1},
      {"'\xC2\xFB\xEF\xEE\xEB\xED\xE8\xF2\xFC' 0 '\xCE\xF2\xEC\xE5\xED\xE0' 1", {"close"}, -1},  // no CANCEL
      {"'\xCE\xEA' 0", {"enter"}, 0},
      {"'\xCE\xEA' 0", {"esc"}, 0},
      {"'A' 5 CANCEL 'B' 7 default", {"enter"}, 7},
      {"'A' 5 CANCEL 'B' 7 DEFAULT", {"esc"}, 5},
      {"'A' 5 CANCEL 'B' 7 DEFAULT", {"close"}, 5},
      {"'No number' 'B' 2 DEFAULT", {"click:No number", "click:B"}, 2},  // no tag: the first click does not close
      // No buttons at all: a lone "OK" answers 0 whichever way the window closes.
      {"", {"enter"}, 0},
      {"", {"esc"}, 0},
      {" ", {"close"}, 0},
      {"", {"click:OK"}, 0},
  };
  for (const Case& c : cases) {
    actions = c.actions;
    EXPECT_EQ(ShowDialogEx(std::string("Q"), "t", c.spec, diInformation), c.result) << c.spec;
  }
  shown = 0;
  EXPECT_EQ(ShowDialogEx(std::string("Q"), "t", "'A' 0 W", diInformation), -1);
  EXPECT_EQ(ShowDialogEx(std::string("Q"), "t", "'A 0", diInformation), -1);
  EXPECT_EQ(shown, 0) << "a malformed button list shows nothing";
}

// A huge error text scrolls inside a window that stays on the screen, so its buttons can be pressed.
TEST_F(DialogTest, AHugeTextScrollsAndTheButtonsStayOnTheScreen) {
  std::string huge;
  while (huge.size() < 60000) huge += "Error text of the server ";
  QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (bool below : {true, false}) {
    QRect window, button;
    int textHeight = 0, shownHeight = 0;
    onDialog = [&](TfrmDialog& d) -> std::optional<int> {
      d.show();
      QApplication::processEvents();
      window = d.geometry();
      // Mapped to global coordinates because it is compared with the screen's rectangle, not with
      // the window's.
      button = QRect(d.Buttons.back()->mapToGlobal(QPoint(0, 0)), d.Buttons.back()->size());
      textHeight = d.laText->height();
      shownHeight = d.laText->visibleRegion().boundingRect().height();
      // The last button is No, so a click that reaches it leaves 7 as the dialog's result, and the
      // callback hands that on as the answer.
      QTest::mouseClick(d.Buttons.back(), Qt::LeftButton);
      return d.result();
    };
    EXPECT_EQ(ShowDialog({dbYes, dbNo}, dbYes, diStop, std::nullopt, huge, below), 7) << below;
    EXPECT_TRUE(screen.contains(window)) << below << ": " << window.width() << "x" << window.height();
    EXPECT_TRUE(screen.contains(button)) << below;
    EXPECT_LT(shownHeight, textHeight) << "the text scrolls, buttons below: " << below;
    EXPECT_EQ(text.size(), huge.size()) << "the whole text is kept";
  }
  // Replaces the earlier callback, which refers to variables of the finished loop and must not run
  // again.
  onDialog = [&](TfrmDialog& d) -> std::optional<int> {
    EXPECT_EQ(d.findChild<QScrollArea*>(), nullptr) << "a short text does not scroll";
    return 1;
  };
  ShowDialog({dbOk}, dbOk, diStop, std::nullopt, "short");
}

// With a host window set, the plain dialogs return 0 without opening, while ShowDialogEx still
// asks and returns the tag. With the host cleared, a null caption is accepted and Esc answers 7,
// the No button.
TEST_F(DialogTest, UnderAHostWindowOnlyShowDialogExShows) {
  ActiveConfig.HostWnd = 77;
  actions = {"enter"};
  EXPECT_EQ(ShowDialog({dbYes, dbNo}, dbYes, diQuestion, std::nullopt, "t"), 0);
  EXPECT_EQ(ShowOkDialog("t", diInformation), 0);
  EXPECT_EQ(FR_Z5ShowMessage("c", "t"), 0);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(ShowDialogEx(std::string("Q"), "t", "'A' 3", diInformation), 3);
  EXPECT_EQ(shown, 1);
  ActiveConfig.HostWnd = 0;
  actions = {"esc"};
  EXPECT_EQ(FR_Z5ShowMessage(nullptr, "t"), 7);
  EXPECT_EQ(captions, (std::vector<std::string>{kYes, kNo}));
}

// Ticks are driven by hand, so nothing waits for a timer. After tick n the caption shows 21 - n:
// 20 after the first, 1 after the twentieth, and 0 after the last, when the default button's
// result ends the loop.
TEST_F(DialogTest, CountDownPressesTheDefaultButton) {
  std::vector<std::string> seen;
  onDialog = [&](TfrmDialog& d) -> std::optional<int> {
    for (int i = 0; i < 21 && d.result() == 0; ++i) {
      d.Tick();
      seen.push_back(d.Buttons[0]->Caption());
    }
    return d.result();
  };
  EXPECT_EQ(ShowDialog({dbOk}, dbOk, diInformation, std::nullopt, "t", true, true, 21), 1);
  ASSERT_EQ(seen.size(), 21u);
  EXPECT_EQ(seen.front(), "OK (20)");
  EXPECT_EQ(seen[19], "OK (1)");
  EXPECT_EQ(seen.back(), "OK (0)");
}

// A numbered button's modal result is its tag plus one, so tag 0 gives 1 and still closes the
// dialog. Without a number the result stays 0, which does not close. Width -1 means none was
// given, and a lone button becomes both default and cancel.
TEST(DialogSpec, ButtonListGrammar) {
  struct Case {
    const char* spec;
    const char* parsed;  // caption/tag/result/width and D, C marks, ";" between buttons; "!" malformed
  } cases[] = {
      {"'A' 0 'B' 1", "A/0/1/-1;B/1/2/-1;"},
      {"'Lone'", "Lone/0/0/-1DC;"},
      {"'It''s' 3 W=120", "It's/3/4/120DC;"},
      {"'A' 1 Width = 90 CANCEL 'B' -2 DEFAULT", "A/1/2/90C;B/-2/-1/-1D;"},
      {"'A' 1 whatever , 'B' 2", "A/1/2/-1;B/2/3/-1;"},  // other tokens skipped
      {"'A' 1 W", "!"},
      {"'A' 1 W=", "!"},
      {"'A' 1 Width 5", "!"},
      {"'unterminated", "!"},
      {"5 'A'", "!"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    try {
      for (const DialogButtonSpec& b : ParseButtonSpec(c.spec))
        out << b.caption << "/" << b.tag << "/" << b.modalResult << "/" << b.width << (b.isDefault ? "D" : "")
            << (b.isCancel ? "C" : "") << ";";
    } catch (const DialogSpecError& e) {
      out << "!";
      // The reason reaches the user's box: Russian, in the system's code page.
      const std::string why = e.what();
      // The cast matters: where char is signed, these bytes are negative and the comparison would
      // never hold.
      EXPECT_TRUE(std::any_of(why.begin(), why.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0xC0; }))
          << c.spec << ": " << why;
    }
    EXPECT_EQ(out.str(), c.parsed) << c.spec;
  }
}

// With buttons below, each takes its width plus 4, so three of 80 need 252. With buttons beside
// the text, all take the widest width, 116, the bar adds 10 to make 126, and rows are 25 apart,
// which puts the second at 2 + 25 = 27.
TEST(DialogSpec, LayoutFormulas) {
  DialogLayoutInput below{37, 37, 200, 13, {80, 116}, true};
  DialogLayout l = LayoutDialog(below);
  EXPECT_EQ(l.clientWidth, 247);   // max(37 + 200 + 10, 84 + 120)
  EXPECT_EQ(l.clientHeight, 72);   // max(30 + 13 + 10, 37 + 5 + 30): the icon whole above the bar
  ASSERT_EQ(l.buttons.size(), 2u);
  EXPECT_EQ(l.buttons[1].left, 247 - 2 - 116);       // the last stands rightmost
  EXPECT_EQ(l.buttons[0].left, 247 - 2 - 116 - 4 - 80);
  EXPECT_EQ(l.buttons[0].top, 5);
  DialogLayoutInput narrow{0, 0, 20, 13, {80, 80, 80}, true};
  EXPECT_EQ(LayoutDialog(narrow).clientWidth, 252) << "the buttons' row is wider than the text";
  EXPECT_EQ(LayoutDialog(narrow).clientHeight, 53) << "no icon: the text's height";
  DialogLayoutInput tall{37, 37, 200, 60, {80}, true};
  EXPECT_EQ(LayoutDialog(tall).clientHeight, 100) << "a text taller than the icon";
  DialogLayoutInput right{37, 37, 200, 13, {80, 116}, false};
  l = LayoutDialog(right);
  EXPECT_EQ(l.clientWidth, 37 + 200 + 116 + 20);
  EXPECT_EQ(l.clientHeight, 60);  // max(2 * 25 + 10, 23, 42)
  EXPECT_EQ(l.barWidth, 126);
  EXPECT_EQ(l.buttons[1].top, 27);
  EXPECT_EQ(l.buttons[1].width, 116) << "every button as wide as the widest";
  EXPECT_EQ(DialogButtonWidth(30), 80);
  EXPECT_EQ(DialogButtonWidth(60), 96);
}

// The cancel button is dbCancel if present, else dbNo, else a lone button of any code. Zero stands
// for no cancel button, the case in which Esc does nothing.
TEST(DialogSpec, CancelButtonChoice) {
  auto cancelOf = [](std::vector<int> codes) {
    for (const DialogButtonSpec& b : ButtonsFromCodes(codes, 0))
      if (b.isCancel) return b.tag;
    return 0;
  };
  EXPECT_EQ(cancelOf({dbYes, dbNo, dbCancel}), dbCancel);
  EXPECT_EQ(cancelOf({dbYes, dbNo}), dbNo);
  EXPECT_EQ(cancelOf({dbOk, dbRetry}), 0);
  EXPECT_EQ(cancelOf({dbRetry}), dbRetry);
}

}  // namespace
}  // namespace zorv::testing
