// The reference edit against the real VM: the exact reference call, hand entry on leaving, a
// must-enter field that keeps the focus, and no second reference while one runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "controlstest.h"
#include "formroot.h"
#include "scriptcontrolstest.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/Registration.h"
#include "shell/controls/Styles.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEditRefer.h"
#include "shell/controls/xbReferCaller.h"
#include "shell/controls/EditorHooks.h"
#include "shell/core/FormsList.h"
#include "shell/core/Neighbours.h"
#include "shell/core/fMainConsole.h"
#include <QCursor>
#include <QWindow>
#include "shell/controls/fCalculator.h"
#include "shell/controls/fCalendar.h"
#include "platform/base/dates.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/windowids.h"

namespace zorv::testing {
namespace {

const char* const kHint = "F2-C\xEF\xF0\xE0\xE2\xEE\xF7\xED\xE8\xEA";  // Latin C

class ReferTest : public ScriptControlsTest {
protected:
  void SetUp() override {
    ScriptControlsTest::SetUp();
    root = std::make_unique<ScriptFormRoot>();
    root->resize(300, 200);
    root->HBForm = NewObject("GridFormNew");
    refer = new xbLabelEditRefer(root.get());
    refer->setName("edClient");
    refer->setParent(root.get());
    refer->SetVisibleButton(true);
    edit = refer->Edit();
    next = new xbEdit(root.get());
    next->setName("edNext");
    next->setParent(root.get());
    next->move(0, 40);
    root->show();
    QApplication::setActiveWindow(root.get());
    edit->setFocus();
    QApplication::processEvents();
    GridLog();
  }
  void TearDown() override {
    root.reset();
    ScriptControlsTest::TearDown();
  }
  void Answer(bool chosen) { xbsCall(0, "SetReferAnswer", {XbsArg::Bool(chosen)}); }

  std::unique_ptr<ScriptFormRoot> root;
  xbLabelEditRefer* refer = nullptr;
  xbEdit* edit = nullptr;  // the reference edit's own
  xbEdit* next = nullptr;
};

TEST_F(ReferTest, F2GivesTheExactCall) {
  EventLog events;
  refer->OnSelect = events.Handler();
  refer->SetText("42");
  QTest::keyClick(edit, Qt::Key_F2);
  EXPECT_EQ(GridLog(), "Refer O|edClient||||_Select||1|42|U;");
  EXPECT_FALSE(xbLabelEditRefer::ReferenceRunning());
}

TEST_F(ReferTest, TheButtonAndTheClickKeysStartTheReferenceFromTheButton) {
  refer->SetText("7");
  refer->SetClickKeysAlternate("F4");
  // The click takes the focus to the button for a moment (the hint goes and comes back).
  QTest::mouseClick(refer->Button(), Qt::LeftButton);
  EXPECT_EQ(GridLog(), "Status ;Refer O|edClient||||||1|7|U;Status " + std::string(kHint) + ";");
  EXPECT_TRUE(edit->hasFocus());
  QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
  QTest::keyClick(edit, Qt::Key_F4);
  EXPECT_EQ(GridLog(), "Refer O|edClient||||||1|7|U;Refer O|edClient||||||1|7|U;");
}

TEST_F(ReferTest, TabAfterTypingStartsTheReferenceOnlyWithATypeFindField) {
  QTest::keyClicks(edit, "Ivan");
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus());
  EXPECT_EQ(GridLog(), "Status ;") << "no reference without TypeFindFieldName";

  refer->TypeFindFieldName = "NAME";
  edit->setFocus();
  QTest::keyClicks(edit, "Pet");
  GridLog();
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_EQ(GridLog(), "Refer O|edClient||||||0|Pet|U;Status ;");
  EXPECT_TRUE(next->hasFocus());
}

TEST_F(ReferTest, AnEmptyMustEnterFieldKeepsTheFocusWhenNothingIsChosen) {
  refer->IsMustEnter = true;
  Answer(false);
  QTest::keyClick(edit, Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
  std::string log = GridLog();
  EXPECT_EQ(log.find("Refer O|edClient||||||0||U;"), 0u) << log;
  Answer(true);
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus());
}

TEST_F(ReferTest, NoReferenceWhileOneRunsAndNoneOffAScriptForm) {
  xbLabelEditRefer::ReferenceRunning() = true;
  QTest::keyClick(edit, Qt::Key_F2);
  xbLabelEditRefer::ReferenceRunning() = false;
  EXPECT_EQ(GridLog(), "");

  // Elsewhere the button events fire and the script is not asked.
  FormRoot plain;
  xbLabelEditRefer other(&plain);
  EventLog events;
  other.setName("edOther");
  other.BeforeButtonClick = events.Handler();
  other.Activate = events.Handler();
  bool cancel = false;
  other.DoButtonClick(cancel);
  EXPECT_EQ(events.Take(), "edOther;edOther;");
  EXPECT_EQ(GridLog(), "");
}

// The main window's mouse hook over a form with a Cancel button and a previous control: a click on
// either leaves the must-enter field without the reference; a click elsewhere (the previous
// control's label included) starts it, and the script's "no" keeps the click from landing.
TEST_F(ReferTest, TheMainWindowsHookSparesTheCancelButtonAndThePreviousControl) {
  auto main = std::make_unique<TfrmMainConsole>();
  main->show();
  QApplication::processEvents();
  InstallEditorHooks();
  auto* cancel = new xbButton(root.get());
  cancel->setParent(root.get());
  cancel->setGeometry(200, 150, 80, 25);
  cancel->show();
  Neighbours().Editors.CancelButton = [&](QWidget* form) -> QWidget* { return form == root.get() ? cancel : nullptr; };
  auto* previous = new xbLabelEditRefer(root.get());
  previous->setName("edPrev");
  previous->setParent(root.get());
  previous->setGeometry(0, 80, 260, 21);
  previous->SetLabelWidth(100);
  previous->show();
  refer->PrevControl = previous;
  refer->IsMustEnter = true;
  Answer(false);
  // Through the window, as the window system delivers a click.
  auto click = [&](QWidget* target, QPoint at) {
    QCursor::setPos(target->mapToGlobal(at));
    QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, target->mapTo(root.get(), at));
    QApplication::processEvents();
  };
  auto focusField = [&] {
    root->activateWindow();
    QApplication::setActiveWindow(root.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == edit; }));
    GridLog();
  };

  focusField();
  click(cancel, QPoint(40, 12));
  EXPECT_EQ(GridLog().find("Refer"), std::string::npos) << "towards the Cancel button";

  focusField();
  click(previous->Edit(), QPoint(5, 5));
  EXPECT_EQ(GridLog().find("Refer"), std::string::npos) << "towards the previous control";
  EXPECT_TRUE(previous->Edit()->hasFocus());

  focusField();
  click(next, QPoint(5, 5));
  EXPECT_NE(GridLog().find("Refer O|edClient||||||0||U;"), std::string::npos);
  EXPECT_TRUE(edit->hasFocus()) << "the script chose nothing: the click is swallowed";
  EXPECT_FALSE(next->hasFocus());

  // The previous control's label is outside its rectangle: the reference starts.
  click(previous, QPoint(10, 10));
  EXPECT_NE(GridLog().find("Refer O|edClient||||||0||U;"), std::string::npos);
  EXPECT_TRUE(edit->hasFocus());
  main.reset();
  ActiveConfig.GlobalClose = false;
  FormsList().Clear();
}

TEST_F(ReferTest, ReferCallerOpensTheGridReferenceAndAnswersWithTheScript) {
  xbReferCaller caller(root.get());
  caller.setName("rcGoods");
  EventLog events;
  caller.OnCancel = events.Handler();
  for (bool chosen : {true, false}) {
    Answer(chosen);
    EXPECT_EQ(caller.Execute(), chosen);
    EXPECT_EQ(GridLog(), "Refer O|rcGoods|||||_Cancel|1||C;");
  }
  // Through the published method, as the script's export calls it.
  Answer(true);
  ui::EventArgs a;
  (*caller.classInfo().findMethod("Execute"))(caller, a);
  EXPECT_EQ(a.result, 1);
  caller.TypeRefer = xbReferCaller::trForm;
  EXPECT_FALSE(caller.Execute());
}

TEST(ReferToolPosition, BesideAboveOrCentred) {
  const QRect screen(0, 0, 1000, 800);
  const QSize tool(200, 150);
  struct Case {
    std::optional<QRect> anchor;
    QPoint at;
  } cases[] = {
      {QRect(300, 100, 250, 21), {350, 122}},  // right edges together, one pixel below
      {QRect(300, 640, 250, 21), {350, 490}},  // the screen ends first: above
      {QRect(300, 629, 250, 21), {350, 651}},  // just fits below
      {std::nullopt, {400, 325}},               // no window: centred
  };
  for (const Case& c : cases) EXPECT_EQ(ReferToolPosition(c.anchor, tool, screen), c.at) << c.at.x() << "," << c.at.y();
}

TEST_F(ReferTest, ReferCallerRunsTheCalendarAndTheCalculator) {
  xbReferCaller caller(root.get());
  caller.setName("rcDate");
  EventLog events;
  caller.OnSelect = events.Handler();
  caller.OnCancel = events.Handler();
  xbEdit::Today() = [] { return base::julianFromYmd(2026, 5, 17); };
  struct Seen {
    QDate date;
    double value = 0;
    QPoint at;
  } seen;
  std::function<void(QDialog&)> choose;
  int answer = ui::mrOk;
  ui::setModalHook([&](QDialog& d) -> std::optional<int> {
    seen.at = d.pos();
    if (auto* cal = dynamic_cast<TfrmCalendar*>(&d)) seen.date = cal->Date();
    if (auto* calc = dynamic_cast<TfrmCalculator*>(&d)) seen.value = calc->Value();
    if (choose) choose(d);
    return answer;
  });

  // Not a date: today; no window named: centred; OK writes the chosen day back.
  caller.TypeRefer = xbReferCaller::trCalendar;
  caller.Value = "soon";
  choose = [](QDialog& d) { static_cast<TfrmCalendar&>(d).SetDate(QDate(2026, 2, 3)); };
  EXPECT_TRUE(caller.Execute());
  EXPECT_EQ(seen.date, QDate(2026, 5, 17));
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(seen.at.x(), screen.x() + (screen.width() - TfrmCalendar().width()) / 2);
  EXPECT_EQ(caller.Value, "03/02/2026");
  EXPECT_EQ(events.Take(), "rcDate;");

  // A date: the calendar starts on it beside the named window; Cancel keeps the value.
  caller.ControlHandle = ui::registerWindow(next);
  answer = ui::mrCancel;
  choose = nullptr;
  EXPECT_FALSE(caller.Execute());
  EXPECT_EQ(seen.date, QDate(2026, 2, 3));
  QRect anchor(next->mapToGlobal(QPoint(0, 0)), next->size());
  EXPECT_EQ(seen.at.x(), anchor.x() + anchor.width() - TfrmCalendar().width());
  EXPECT_EQ(caller.Value, "03/02/2026");
  EXPECT_EQ(events.Take(), "rcDate;");

  // The calculator on the value read as a number; OK writes the result as floats are written.
  caller.TypeRefer = xbReferCaller::trCalculator;
  caller.ControlHandle = 0;
  caller.Value = "12.5";
  answer = ui::mrOk;
  choose = [](QDialog& d) {
    auto& calc = static_cast<TfrmCalculator&>(d);
    for (char k : std::string("*4=")) calc.PressKey(k);
  };
  EXPECT_TRUE(caller.Execute());
  EXPECT_EQ(seen.value, 12.5);
  EXPECT_EQ(caller.Value, "50");
  caller.Value = "abc";
  choose = nullptr;
  answer = ui::mrCancel;
  EXPECT_FALSE(caller.Execute());
  EXPECT_EQ(seen.value, 0.0);
  EXPECT_EQ(caller.Value, "abc");
  EXPECT_EQ(events.Take(), "rcDate;rcDate;");
  ui::setModalHook(nullptr);
  xbEdit::Today() = [] { return base::today(); };
}

}  // namespace
}  // namespace zorv::testing
