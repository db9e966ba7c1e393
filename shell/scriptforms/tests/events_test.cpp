// The event forwarders: button clicks through the mouse-up, keys with their write-back.
#include <QTest>

#include "formtest.h"
#include "platform/ui/keys.h"

namespace zorv::testing {
namespace {

class EventTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    form = Open(FixturePath("doc.dfm"));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void TearDown() override {
    form.reset();
    FormTest::TearDown();
  }
  xbButton* Button(const char* name) { return static_cast<xbButton*>(form->findComponent(name)); }
  std::unique_ptr<TfrmUnit> form;
};

TEST_F(EventTest, ButtonClickRunsOnceWithTheButtonDisabled) {
  xbButton* save = Button("btnSave");
  std::vector<bool> enabledDuring;
  DuringCall() = [&](const VmCall& c) {
    if (c.method == "btnSave_Click") enabledDuring.push_back(save->isEnabled());
  };
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(TakeLog(), "btnSave_Click O;");
  EXPECT_EQ(enabledDuring, std::vector<bool>{false});
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(save->hasFocus());
  EXPECT_FALSE(save->OnMouseUp.assigned());
  EXPECT_FALSE(form->ClickPending);
  EXPECT_TRUE(form->ForwardMouseUp);
  auto clicks = CallsOf("btnSave_Click");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].format, "%p");
}

TEST_F(EventTest, ButtonWithMouseUpMethodClicksFromItsMouseUp) {
  xbButton* up = Button("btnUp");
  ASSERT_TRUE(up->OnMouseUp.assigned());
  QTest::mouseClick(up, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(5, 7));
  EXPECT_EQ(TakeLog(), "btnUp_Click;btnUp_MouseUp 0 24576 5 7;");
  EXPECT_TRUE(up->OnMouseUp.assigned());
  EXPECT_TRUE(up->isEnabled());
}

TEST_F(EventTest, KeyDownCarriesShortCutBitsAndAZeroedKeyStopsThere) {
  auto* grid = static_cast<xbGrid*>(form->findComponent("Grid1"));
  struct Case {
    Qt::KeyboardModifiers mods;
    bool zero;
    const char* log;
    int passed;
  } cases[] = {
      {Qt::ShiftModifier | Qt::ControlModifier, false, "Grid1_KeyDown 40 24576;", 1},
      {Qt::AltModifier, false, "Grid1_KeyDown 40 32768;", 1},
      {Qt::NoModifier, true, "Grid1_KeyDown 40 0;", 0},
  };
  for (const Case& c : cases) {
    Set("zerokey", XbsArg::Bool(c.zero));
    int before = grid->keysPassed;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, c.mods);
    QApplication::sendEvent(grid, &press);
    EXPECT_EQ(TakeLog(), c.log);
    EXPECT_EQ(grid->keysPassed - before, c.passed) << c.log;
  }
  auto calls = CallsOf("Grid1_KeyDown");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].format, "%p%pi%i");
}

TEST_F(EventTest, EventsOffCallsNothing) {
  form->EventsOff = true;
  QTest::mouseClick(Button("btnSave"), Qt::LeftButton);
  QTest::keyClick(form->findComponent("Grid1")->widget(), Qt::Key_Down);
  form->EventsOff = false;
  EXPECT_EQ(TakeLog(), "");
}

}  // namespace
}  // namespace zorv::testing
