// The reference edit against the real VM: the exact reference call, hand entry on leaving, a
// must-enter field that keeps the focus, and no second reference while one runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controlstest.h"
#include "formroot.h"
#include "scriptcontrolstest.h"
#include "shell/controls/DataSource.h"
#include "shell/controls/Registration.h"
#include "shell/controls/Styles.h"
#include "shell/controls/xbLabelEditRefer.h"
#include "shell/controls/xbReferCaller.h"

namespace zorv::testing {
namespace {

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
    next = new xbEdit(root.get());
    next->setName("edNext");
    next->setParent(root.get());
    next->move(0, 40);
    root->show();
    QApplication::setActiveWindow(root.get());
    refer->setFocus();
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
  xbEdit* next = nullptr;
};

TEST_F(ReferTest, F2GivesTheExactCall) {
  EventLog events;
  refer->OnSelect = events.Handler();
  refer->setText("42");
  QTest::keyClick(refer, Qt::Key_F2);
  EXPECT_EQ(GridLog(), "Refer O|edClient||||_Select||1|42|U;");
  EXPECT_FALSE(xbLabelEditRefer::ReferenceRunning());
}

TEST_F(ReferTest, TabAfterTypingStartsTheReferenceOnlyWithATypeFindField) {
  QTest::keyClicks(refer, "Ivan");
  QTest::keyClick(refer, Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus());
  EXPECT_EQ(GridLog(), "Status ;") << "no reference without TypeFindFieldName";

  refer->TypeFindFieldName = "NAME";
  refer->setFocus();
  QTest::keyClicks(refer, "Pet");
  GridLog();
  QTest::keyClick(refer, Qt::Key_Tab);
  EXPECT_EQ(GridLog(), "Refer O|edClient||||||0|Pet|U;Status ;");
  EXPECT_TRUE(next->hasFocus());
}

TEST_F(ReferTest, AnEmptyMustEnterFieldKeepsTheFocusWhenNothingIsChosen) {
  refer->IsMustEnter = true;
  Answer(false);
  QTest::keyClick(refer, Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitFor([&] { return refer->hasFocus(); }));
  std::string log = GridLog();
  EXPECT_EQ(log.find("Refer O|edClient||||||0||U;"), 0u) << log;
  Answer(true);
  QTest::keyClick(refer, Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus());
}

TEST_F(ReferTest, NoReferenceWhileOneRunsAndNoneOffAScriptForm) {
  xbLabelEditRefer::ReferenceRunning() = true;
  QTest::keyClick(refer, Qt::Key_F2);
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

}  // namespace
}  // namespace zorv::testing
