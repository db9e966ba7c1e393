// Keys of a shown run-time form: the plus and minus hot keys, Enter as Tab, look-up events.
#include <QTest>

#include "formtest.h"
#include "shell/controls/DBTreeView.h"
#include "shell/controls/fCalculator.h"

namespace zorv::testing {
namespace {

const char* const kDialog =
    "object frmDialog: TForm\n  Width = 300\n  Height = 200\n"
    "  object e1: xbEdit\n    Left = 8\n    Top = 8\n  end\n"
    "  object e2: xbEdit\n    Left = 8\n    Top = 40\n  end\n"
    "  object Grid1: xbGrid\n    Left = 8\n    Top = 70\n    Width = 200\n    Height = 80\n  end\n"
    "  object lk: xbLabelEditButton\n    Left = 150\n    Top = 8\n  end\n"
    "  object tv: xbDBTreeView\n    Left = 210\n    Top = 70\n    NextControlByEnter = False\n  end\nend\n";

class KeyTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    form = Open(kDialog);
    form->SetModalVisible(false, true);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    TakeLog();
  }
  void TearDown() override {
    form.reset();
    FormTest::TearDown();
  }
  QWidget* Widget(const char* name) { return form->findComponent(name)->widget(); }
  std::unique_ptr<TfrmUnit> form;
};

TEST_F(KeyTest, PlusRunsItsCommandOnlyWhereTheGridWouldNotTakeIt) {
  auto* grid = static_cast<xbGrid*>(form->findComponent("Grid1"));
  form->SetActiveControl(grid);
  struct Case {
    bool readOnly;
    const char* log;
    int passed;
  } cases[] = {{true, "CheckRights 9000;Form_InnerEvent 9000;", 0}, {false, "Grid1_KeyDown 107 0;", 1}};
  for (const Case& c : cases) {
    grid->ReadOnly = c.readOnly;
    int before = grid->keysPassed;
    QTest::keyClick(grid, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(TakeLog(), c.log);
    EXPECT_EQ(grid->keysPassed - before, c.passed);
  }
}

// The calculator left open beside one form serves the control of the form where Alt+Z was pressed
// last: its Tab never writes into a window the user has left.
TEST_F(KeyTest, CalculatorHandsItsValueToTheFormItWasCalledFromLast) {
  std::unique_ptr<TfrmUnit> second = Open(kDialog);
  second->SetModalVisible(false, true);
  struct Step {
    TfrmUnit* form;
    char digit;
  } steps[] = {{form.get(), '7'}, {second.get(), '3'}};
  for (const Step& s : steps) {
    s.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.form));
    QWidget* edit = s.form->findComponent("e1")->widget();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Z, Qt::AltModifier);
    TfrmCalculator* calc = TfrmCalculator::Current();
    ASSERT_NE(calc, nullptr);
    calc->PressKey(' ');
    calc->PressKey(s.digit);
    QTest::keyClick(calc->findChild<QWidget*>("keypad"), Qt::Key_Tab);
  }
  for (const Step& s : steps)
    EXPECT_EQ(ui::getPropertyText(*s.form->findComponent("e1"), "Text"), std::string(1, s.digit));
}

// The form sees each key before its controls, once, also when the control lets it through (F11 in
// an edit on a page of a page control), with its character in the scripts' code page and its
// release.
TEST_F(FormTest, TheFormHearsEachKeyOnceWithItsCharacterAndItsRelease) {
  int32_t keys = NewObject("FormKeysNew");
  auto form = Open(FixturePath("doc.dfm"), keys);
  form->SetModalVisible(false, true);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  static_cast<xbPageControl*>(form->findComponent("Pages"))->setCurrentIndex(1);
  QWidget* edit = form->findComponent("edName")->widget();
  edit->setFocus();
  ASSERT_TRUE(edit->hasFocus());
  TakeLog(keys);
  QTest::keyClick(edit, Qt::Key_F11);
  EXPECT_EQ(TakeLog(keys), "Down 122 0;Up 122;");
  QKeyEvent press(QEvent::KeyPress, 0x0416, Qt::NoModifier, QString::fromUtf8("ж"));
  QApplication::sendEvent(edit, &press);
  QKeyEvent release(QEvent::KeyRelease, 0x0416, Qt::NoModifier, QString::fromUtf8("ж"));
  QApplication::sendEvent(edit, &release);
  const std::string log = TakeLog(keys);
  EXPECT_NE(log.find("Press 230;"), std::string::npos) << log;
  EXPECT_EQ(log.find("Press"), log.rfind("Press")) << log;
  EXPECT_NE(log.find("Up "), std::string::npos) << log;
  EXPECT_EQ(static_cast<xbEdit*>(form->findComponent("edName"))->text(), QString::fromUtf8("ж"));
  // A script that shows a box on the release takes the focus away meanwhile: still heard once,
  // also from a grid, which lets the release through to the form.
  static_cast<xbPageControl*>(form->findComponent("Pages"))->setCurrentIndex(0);
  QWidget* grid = form->findComponent("Grid1")->widget();
  grid->setFocus();
  ASSERT_TRUE(grid->hasFocus());
  DuringCall() = [&](const VmCall& c) {
    if (c.method == "Form_KeyUp") grid->clearFocus();
  };
  QTest::keyClick(grid, Qt::Key_F11);
  DuringCall() = nullptr;
  EXPECT_EQ(TakeLog(keys), "Down 122 0;Up 122;");
}

TEST_F(KeyTest, EnterMovesToTheNextControl) {
  Widget("e1")->setFocus();
  ASSERT_TRUE(Widget("e1")->hasFocus());
  QTest::keyClick(Widget("e1"), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Widget("e2")->hasFocus());
  EXPECT_FALSE(form->EnterPending);
}

// A tree whose NextControlByEnter is off keeps Enter for itself (its node opens), any other
// control passes the focus on.
TEST_F(KeyTest, ATreeKeepingEnterIsNotMovedFrom) {
  auto* tree = dynamic_cast<TDBTreeView*>(form->findComponent("tv"));
  ASSERT_NE(tree, nullptr);
  ASSERT_FALSE(tree->NextControlByEnter);
  tree->setFocus();
  ASSERT_TRUE(tree->hasFocus());
  QTest::keyClick(tree, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_TRUE(tree->hasFocus());
  EXPECT_FALSE(form->EnterPending);
  tree->NextControlByEnter = true;
  QTest::keyClick(tree, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_FALSE(tree->hasFocus());
}

TEST_F(KeyTest, LookupCancelComesBackFromTheScript) {
  auto* lk = static_cast<xbLabelEditButton*>(form->findComponent("lk"));
  ASSERT_TRUE(lk->BeforeButtonClick.assigned());
  for (bool cancel : {true, false}) {
    Set("zerokey", XbsArg::Bool(cancel));
    ui::EventArgs a;
    a.sender = lk;
    a.cancel = true;
    a.flag = true;
    ui::fireEvent(lk->BeforeButtonClick, a);
    EXPECT_EQ(a.cancel, cancel);
    EXPECT_EQ(TakeLog(), "lk_BeforeButtonClick .F. .T.;");
  }
  auto calls = CallsOf("lk_BeforeButtonClick");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].format, "%p%pb%b");
}

TEST_F(KeyTest, UserFiltersOfTheActiveGrid) {
  EXPECT_EQ(form->GetUserFilters(), "");  // no grid active
  auto* grid = static_cast<xbGrid*>(form->findComponent("Grid1"));
  grid->IdGrid.clear();  // the script answers a grid without an identity
  form->SetActiveControl(grid);
  EXPECT_EQ(form->GetUserFilters(), "k1;First;1;k2;Second;0");
}

TEST_F(KeyTest, ShownWithoutVisibilityStaysHidden) {
  auto f = Open(kDialog);
  f->SetModalVisible(false, false);
  EXPECT_TRUE(f->Shown);
  EXPECT_FALSE(f->isVisible());
}

}  // namespace
}  // namespace zorv::testing
