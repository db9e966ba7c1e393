// The analytic-account edit against the real VM: every typed key decided by the script's mask
// (append, overwrite, separator skip, Backspace), the button's structured choice, the exit check,
// and the commands written as properties.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controlstest.h"
#include "formroot.h"
#include "scriptcontrolstest.h"
#include "scriptrows.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/FlatButton.h"
#include "shell/controls/xbEdit.h"
#include "shell/controls/xbLabelEditAnalitRefer.h"

namespace zorv::testing {
namespace {

enum Mode { kMask = 0, kRefuseAll = 1, kTakeAll = 2 };

class AnalitTest : public ScriptControlsTest {
protected:
  void SetUp() override {
    ScriptControlsTest::SetUp();
    root = std::make_unique<ScriptFormRoot>();
    root->resize(300, 200);
    root->HBForm = NewObject("GridFormNew");
    edit = new xbLabelEditAnalitRefer(root.get());
    edit->setName("edSchet");
    edit->setParent(root.get());
    edit->InitMask = "99-999";
    edit->UseStandartHint = false;
    next = new xbEdit(root.get());
    next->setParent(root.get());
    next->move(0, 40);
    root->show();
    QApplication::setActiveWindow(root.get());
  }
  void TearDown() override {
    root.reset();
    ScriptControlsTest::TearDown();
  }
  // Binds a script object of the mode, enables typing and puts the caret.
  void Start(Mode mode, const std::string& text, int caret) {
    script = NewObject("AnalitNew", {XbsArg::Int(mode)});
    edit->SetScriptObject(script);
    edit->SetEnabledEdit(true);
    edit->SetText(text);
    edit->Edit()->setFocus();
    edit->Edit()->setCursorPosition(caret);
    GridLog();
  }
  std::string Typed(const std::string& keys) {
    for (char k : keys) {
      if (k == '\b') QTest::keyClick(edit->Edit(), Qt::Key_Backspace);
      else QTest::keyClicks(edit->Edit(), QString(QChar(k)));
    }
    return edit->GetText();
  }

  std::unique_ptr<ScriptFormRoot> root;
  xbLabelEditAnalitRefer* edit = nullptr;
  xbEdit* next = nullptr;
  int32_t script = 0;
};

TEST_F(AnalitTest, ConstructionDisablesTypingUntilTheScriptAllows) {
  EXPECT_FALSE(edit->EnabledEdit());
  EXPECT_TRUE(edit->MakeChecking);
  EXPECT_EQ(ui::getPropertyOrdinal(*edit, "RunfrmRefer"), 0);
}

// The script links its object to the edit by name, as the linking host callback sets it; the
// mask questions then reach that object (not a plain function of the same name).
TEST_F(AnalitTest, TheObjectLinkedByTheScriptAnswersTheMask) {
  Start(kMask, "  -   ", 0);
  edit->SetScriptObject(0);
  ui::setPropertyOrdinal(*edit, "ScriptObject", script);
  EXPECT_EQ(ui::getPropertyOrdinal(*edit, "ScriptObject"), script);
  EXPECT_EQ(Typed("4"), "4 -   ");
  EXPECT_EQ(GridLog(), "Mask 1;Mask 2;");
}

TEST_F(AnalitTest, EveryKeyIsTheMasksDecision) {
  struct Case {
    Mode mode;
    const char* start;
    int caret;
    const char* keys;
    const char* text;
    int caretAfter;
  } cases[] = {
      {kMask, "  -   ", 0, "12", "12-   ", 3},        // overwrite; the separator is jumped over
      {kMask, "  -   ", 0, "12345", "12-345", 6},
      {kMask, "12-345", 4, "\b", "12- 45", 2},        // erase before the caret, then over the separator
      {kMask, "12-345", 4, "\b\b", "1 - 45", 1},      // back over the separator
      {kMask, "12-345", 0, "x", "12-345", 0},         // a letter the mask does not take
      {kTakeAll, "12", 2, "3", "123", 3},             // at the end: appended
      {kTakeAll, "12", 0, "\b", "12", 0},             // Backspace at 0 does nothing
      {kTakeAll, "12-3", 4, ".", "12- ", 3},          // "." erases too
      {kRefuseAll, "12-345", 2, "99\b", "12-345", 2}, // refused: nothing changes
  };
  for (const Case& c : cases) {
    Start(c.mode, c.start, c.caret);
    EXPECT_EQ(Typed(c.keys), c.text) << c.start << " + " << c.keys;
    EXPECT_EQ(edit->Edit()->cursorPosition(), c.caretAfter) << c.start << " + " << c.keys;
  }
  // The questions asked: the position after the caret, then the one beyond the step.
  Start(kMask, "  -   ", 1);
  (void)Typed("5");
  EXPECT_EQ(GridLog(), "Mask 2;Mask 3;");
}

// Bound to a record: a code the script accepts on leaving is posted; one it refuses does not stay
// in the record (a later post would store it), the edit shows the record's code again.
TEST_F(AnalitTest, ACodeRefusedOnLeavingStaysOutOfTheRecord) {
  ScriptDataset rows =
      OpenScriptDataset(NewRowTable({{"SCHET", 'C', 6, 0, ""}}, {{data::Value(std::string("60-001"))}}), true);
  auto* source = new TDataSource(root.get());
  source->SetDataSet(rows.ds.get());
  edit->SetDataSource(source);
  ui::setPropertyText(*edit, "DataField", "SCHET");
  script = NewObject("AnalitNew", {XbsArg::Int(kMask)});
  edit->SetScriptObject(script);
  edit->SetEnabledEdit(true);
  auto typeAndLeave = [&](const char* keys) {
    edit->Edit()->setFocus();
    edit->Edit()->setCursorPosition(0);
    (void)Typed(keys);
    QTest::keyClick(edit->Edit(), Qt::Key_Tab);
    QApplication::processEvents();
  };
  auto stored = [&] { return rows.ds->FieldByName("SCHET").AsString(); };
  ASSERT_EQ(edit->GetText(), "60-001");
  GridLog();

  xbsCall(script, "Answer", {XbsArg::Text(""), XbsArg::Int(1), XbsArg::Int(0)});
  typeAndLeave("99");
  EXPECT_NE(GridLog().find("CheckAnalitForCorrectInput"), std::string::npos);
  EXPECT_EQ(stored(), "60-001");
  EXPECT_EQ(edit->GetText(), "60-001");
  if (rows.ds->State() != data::DataSetState::Browse) rows.ds->Post();
  EXPECT_EQ(stored(), "60-001");

  xbsCall(script, "Answer", {XbsArg::Text("41-001"), XbsArg::Int(1), XbsArg::Int(1)});
  typeAndLeave("41");
  EXPECT_EQ(rows.ds->State(), data::DataSetState::Browse);
  EXPECT_EQ(stored(), "41-001");
  EXPECT_EQ(edit->GetText(), "41-001");
}

TEST_F(AnalitTest, DeleteIsSwallowedAndFreeTypingSkipsTheScript) {
  Start(kTakeAll, "12-345", 0);
  QTest::keyClick(edit->Edit(), Qt::Key_Delete);
  EXPECT_EQ(edit->GetText(), "12-345");
  edit->ForOperTProvodka = true;
  edit->Edit()->setCursorPosition(6);
  QTest::keyClicks(edit->Edit(), "7");
  EXPECT_EQ(edit->GetText(), "12-3457");
  EXPECT_EQ(GridLog(), "");
}

TEST_F(AnalitTest, TheButtonRunsTheStructuredChoiceAndTheExitAsksTheScript) {
  Start(kMask, "  -   ", 0);
  xbsCall(script, "Answer", {XbsArg::Text("01-001"), XbsArg::Int(1), XbsArg::Int(1)});
  EventLog events;
  edit->BeforeButtonClickAnalit = events.Handler();
  edit->BeforeButtonClick = events.Handler();  // the inherited slot stays silent
  bool cancel = false;
  edit->DoButtonClick(cancel);
  EXPECT_EQ(events.Take(), "edSchet;");
  EXPECT_EQ(GridLog(), "RunAnalitStructForm;CheckPressedButton;GetCorrectAnalit;");
  EXPECT_EQ(edit->GetText(), "01-001");

  // Leaving: checked, corrected, then left.
  EventLog exits;
  edit->OnExit = exits.Handler();
  QTest::keyClick(edit->Edit(), Qt::Key_Tab);
  EXPECT_EQ(GridLog(), "CheckAnalitForCorrectInput L;CheckPressedButton;GetCorrectAnalit;");
  EXPECT_EQ(exits.Take(), "edSchet;");
  // A check that is not passed keeps the focus and fires no OnExit.
  xbsCall(script, "Answer", {XbsArg::Text("01-001"), XbsArg::Int(0), XbsArg::Int(1)});
  edit->Edit()->setFocus();
  GridLog();
  QTest::keyClick(edit->Edit(), Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitFor([&] { return edit->Edit()->hasFocus(); }));
  EXPECT_EQ(exits.Take(), "");
}

TEST_F(AnalitTest, CommandsWrittenAsProperties) {
  Start(kMask, "", 0);
  xbsCall(script, "Answer", {XbsArg::Text("62-100"), XbsArg::Int(1), XbsArg::Int(1)});
  ui::setPropertyText(*edit, "grSchet", "62");
  EXPECT_EQ(edit->GetText(), "62-100");
  EXPECT_EQ(ui::getPropertyText(*edit, "grSchet"), "62");
  // RunfrmRefer opens the reference each time it is written; True is hand entry.
  GridLog();
  ui::setPropertyOrdinal(*edit, "RunfrmRefer", 1);
  ui::setPropertyOrdinal(*edit, "RunfrmRefer", 0);
  EXPECT_EQ(GridLog(), "Refer O|edSchet||||||0|62-100|U;Refer O|edSchet||||||1|62-100|U;");
  EXPECT_EQ(ui::getPropertyOrdinal(*edit, "RunfrmRefer"), 0);
  EXPECT_FALSE(xbLabelEditRefer::ReferenceRunning());
}

}  // namespace
}  // namespace zorv::testing
